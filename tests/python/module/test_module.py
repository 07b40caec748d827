import json
import pathlib
import threading

import pytest

import brevantis


def test_module_attributes():
    assert brevantis.__version__ == "0.5.1-rc.4"
    assert brevantis._binding_profile == "canonical-bootstrap"
    assert brevantis.__doc__ == ""


ORDER = json.loads((pathlib.Path(__file__).with_name("module_order.json")).read_text())


def test_all_lists_every_added_name_once_in_order():
    """The body's own names, then each area's names in the order the areas
    run, then the projection's aliases and its declarations."""
    names = brevantis.__all__
    expected = (ORDER["body"] + [n for area in ORDER["areas"] for n in area["names"]] + ORDER["aliases"]
                + ["_configuration_declarations"])
    for area in ORDER["areas"]:
        start = names.index(area["names"][0])
        assert names[start:start + len(area["names"])] == area["names"], area["function"]
    assert names == expected
    assert len(names) == len(set(names))
    for name in names:
        assert hasattr(brevantis, name), name


PROBES = ["_binding_selftest", "_native_smiles_roundtrip", "_binding_borrow_probe", "_binding_convert_probe",
          "_binding_configuration_document", "_binding_registry_facts", "_stereoisomer_poison_lock_probe"]


@pytest.mark.parametrize("name", PROBES)
def test_private_probes_are_reachable_but_not_listed(name):
    assert callable(getattr(brevantis, name))
    assert name not in brevantis.__all__


def test_private_names_listed_in_all():
    assert [n for n in brevantis.__all__ if n.startswith("_")] == [
        "__version__", "_binding_profile", "_molecule_from_binary", "_configuration_declarations"]


def test_import_starts_no_thread():
    assert threading.active_count() == 1


def test_arguments_by_position_and_keyword():
    assert brevantis._binding_selftest(3) == (3, "")
    assert brevantis._binding_selftest(3, "x") == (3, "x")
    assert brevantis._binding_selftest(count=5, label="y") == (5, "y")
    assert brevantis._binding_selftest(5, None) == (5, "")


def test_function_text_signature_and_module():
    f = brevantis._binding_selftest
    assert f.__text_signature__ == "(count, label=None, *, fail=False)"
    assert f.__module__ == "brevantis"
    assert f.__self__ is brevantis


@pytest.mark.parametrize(
    "call, text, note",
    [
        (lambda: brevantis._binding_selftest(), "_binding_selftest() missing 1 required positional argument: 'count'", None),
        (lambda: brevantis._binding_selftest("3"), "'str' object cannot be interpreted as an integer", "count"),
        (lambda: brevantis._binding_selftest(1.5), "'float' object cannot be interpreted as an integer", "count"),
        (lambda: brevantis._binding_selftest(1, 2), "'int' object is not an instance of 'str'", "label"),
        (lambda: brevantis._binding_selftest(1, "a", True), "_binding_selftest() takes from 1 to 2 positional arguments but 3 were given", None),
        (lambda: brevantis._binding_selftest(1, bogus=1), "_binding_selftest() got an unexpected keyword argument 'bogus'", None),
        (lambda: brevantis._binding_selftest(1, count=1), "_binding_selftest() got multiple values for argument 'count'", None),
        (lambda: brevantis._binding_selftest(1, fail=1), "'int' object is not an instance of 'bool'", "fail"),
    ],
)
def test_argument_errors_name_the_argument(call, text, note):
    with pytest.raises(TypeError) as info:
        call()
    assert str(info.value) == text
    notes = getattr(info.value, "__notes__", [])
    assert notes == ([f"while processing '{note}'"] if note else [])


@pytest.mark.parametrize(
    "value, text",
    [(-1, "can't convert negative int to unsigned"), (2**64, "int too big to convert")],
)
def test_unsigned_arguments_out_of_range(value, text):
    with pytest.raises(OverflowError) as info:
        brevantis._binding_selftest(value)
    assert str(info.value) == text
    assert info.value.__notes__ == ["while processing 'count'"]


SMALL = "number too small to fit in target type"
LARGE = "number too large to fit in target type"
BEYOND_64 = "int too big to convert"


# A 64-bit integer is the interpreter's own conversion; a narrower one reads
# as a signed 64-bit integer first and then refuses what its width cannot hold.
@pytest.mark.parametrize(
    "make, value, text",
    [
        (lambda v: brevantis.XyzWriteParams(conformer_id=v), -1, "can't convert negative int to unsigned"),
        (lambda v: brevantis.XyzWriteParams(conformer_id=v), 2**64, BEYOND_64),
        (lambda v: brevantis.XyzWriteParams(precision=v), -1, SMALL),
        (lambda v: brevantis.XyzWriteParams(precision=v), 2**32, LARGE),
        (lambda v: brevantis.XyzWriteParams(precision=v), 2**63, BEYOND_64),
        (lambda v: brevantis.XyzWriteParams(precision=v), -(2**63) - 1, BEYOND_64),
        (lambda v: brevantis.SubstructMatchParams(num_threads=v), -(2**31) - 1, SMALL),
        (lambda v: brevantis.SubstructMatchParams(num_threads=v), 2**31, LARGE),
        (lambda v: brevantis.SubstructMatchParams(num_threads=v), 2**64, BEYOND_64),
    ],
)
def test_integer_widths_refuse_what_they_cannot_hold(make, value, text):
    with pytest.raises(OverflowError) as info:
        make(value)
    assert str(info.value) == text
    assert len(info.value.__notes__) == 1 and info.value.__notes__[0].startswith("while processing '")


def test_error_value_of_unconverted_type_becomes_value_error_with_its_cause():
    with pytest.raises(ValueError) as info:
        brevantis._binding_selftest(4, 'a"b', fail=True)
    exc = info.value
    assert type(exc) is ValueError
    assert str(exc) == 'atom 4 has invalid template attachment order: template attachment entry 1 repeats label "a\\"b" from entry 0'
    assert not hasattr(exc, "domain") and not hasattr(exc, "kind")
    cause = exc.__cause__
    assert type(cause) is brevantis.TemplateAttachmentOrderError
    assert str(cause) == 'template attachment entry 1 repeats label "a\\"b" from entry 0'
    assert not hasattr(cause, "kind")
    assert cause.__cause__ is None
    assert exc.__suppress_context__


@pytest.mark.parametrize(
    "name, base",
    [
        ("SmilesError", ValueError),
        ("SanitizeError", ValueError),
        ("OperationError", ValueError),
        ("DrawingWriteError", OSError),
        ("PdbWriteError", ValueError),
        ("ResidueCodeParseError", ValueError),
        ("UffOptimizationError", ValueError),
        ("UffParameterError", ValueError),
        ("UffParameterQueryError", ValueError),
    ],
)
def test_exception_classes(name, base):
    cls = getattr(brevantis, name)
    assert issubclass(cls, base)
    assert cls.__module__ == "brevantis"
    assert cls.__name__ == name
    assert cls.__doc__.endswith(".")


def test_exception_classes_are_listed_in_all():
    for name in ["PdbWriteError", "ResidueCodeParseError", "UffOptimizationError", "UffParameterError"]:
        assert name in brevantis.__all__


def test_exception_class_docs_are_the_given_sentences():
    assert brevantis.SmilesError.__doc__ == "SMILES text could not be parsed or chemically prepared as requested."
    assert brevantis.OperationError.__doc__ == (
        "A molecular operation failed validation or execution without committing partial changes."
    )


@pytest.mark.parametrize("cls", [brevantis.Molecule, brevantis.SmilesParseParams, brevantis.SmilesWriteParams])
def test_classes_cannot_be_subclassed(cls):
    assert cls.__module__ == "brevantis"
    with pytest.raises(TypeError):
        type("Sub", (cls,), {})
