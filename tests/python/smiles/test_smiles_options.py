import inspect
import weakref

import pytest

import brevantis
from brevantis import SmilesParseParams, SmilesWriteParams

PARSE_DEFAULTS = {
    "sanitize": True,
    "allow_cxsmiles": True,
    "strict_cxsmiles": True,
    "parse_name": True,
    "remove_hs": True,
    "skip_cleanup": False,
    "debug_parse": False,
    "replacements": {},
}
WRITE_DEFAULTS = {
    "isomeric_smiles": True,
    "kekule": False,
    "canonical": True,
    "clean_stereo": True,
    "rooted_at_atom": None,
    "all_bonds_explicit": False,
    "all_hydrogens_explicit": False,
    "include_dative_bonds": True,
    "ignore_atom_map_numbers": False,
}


@pytest.mark.parametrize("cls, defaults", [(SmilesParseParams, PARSE_DEFAULTS), (SmilesWriteParams, WRITE_DEFAULTS)])
def test_defaults(cls, defaults):
    p = cls()
    assert {name: getattr(p, name) for name in defaults} == defaults


def test_text_signatures_show_every_default():
    assert SmilesParseParams.__text_signature__ == (
        "(*, sanitize=True, allow_cxsmiles=True, strict_cxsmiles=True, parse_name=True, remove_hs=True, "
        "skip_cleanup=False, debug_parse=False, replacements=None)"
    )
    params = inspect.signature(SmilesWriteParams).parameters
    assert list(params) == list(WRITE_DEFAULTS)
    assert params["rooted_at_atom"].default is None
    assert SmilesWriteParams.__doc__.startswith("Writable configuration for SMILES serialization.")


def test_field_docs():
    assert SmilesWriteParams.kekule.__doc__ == "Whether aromatic systems are written with explicit single/double bonds."
    assert SmilesParseParams.replacements.__doc__ == "Text substitutions applied before parsing."


@pytest.mark.parametrize(
    "kwargs, exc, text, note",
    [
        ({"sanitize": 1}, TypeError, "'int' object is not an instance of 'bool'", "sanitize"),
        ({"debug_parse": 2}, TypeError, "'int' object is not an instance of 'bool'", "debug_parse"),
        ({"replacements": {"a": 1}}, TypeError, "'int' object is not an instance of 'str'", "replacements"),
        ({"replacements": [("a", "b")]}, TypeError, "'list' object is not an instance of 'dict'", "replacements"),
        ({"bogus": True}, TypeError, "SmilesParseParams.__new__() got an unexpected keyword argument 'bogus'", None),
    ],
)
def test_parse_params_constructor_errors(kwargs, exc, text, note):
    with pytest.raises(exc) as info:
        SmilesParseParams(**kwargs)
    assert str(info.value) == text
    assert getattr(info.value, "__notes__", []) == ([f"while processing '{note}'"] if note else [])


def test_constructor_takes_no_positional_argument():
    with pytest.raises(TypeError) as info:
        SmilesParseParams(True)
    assert str(info.value) == "SmilesParseParams.__new__() takes 0 positional arguments but 1 was given"


def test_first_failing_parameter_in_declaration_order_is_reported():
    with pytest.raises(TypeError) as info:
        SmilesWriteParams(kekule=1, isomeric_smiles=1.5)
    assert info.value.__notes__ == ["while processing 'isomeric_smiles'"]


@pytest.mark.parametrize(
    "value, exc, text",
    [
        (-1, OverflowError, "can't convert negative int to unsigned"),
        (2**64, OverflowError, "int too big to convert"),
        (1.0, TypeError, "'float' object cannot be interpreted as an integer"),
    ],
)
def test_rooted_at_atom_range(value, exc, text):
    with pytest.raises(exc) as info:
        SmilesWriteParams(rooted_at_atom=value)
    assert str(info.value) == text
    assert info.value.__notes__ == ["while processing 'rooted_at_atom'"]


@pytest.mark.parametrize("value, read", [(0, 0), (2**64 - 1, 2**64 - 1), (True, 1), (10**6, 10**6)])
def test_rooted_at_atom_values(value, read):
    assert SmilesWriteParams(rooted_at_atom=value).rooted_at_atom == read


def test_replacements_read_back_in_key_order():
    p = SmilesParseParams(replacements={"b": "2", "a": "1"})
    assert list(p.replacements) == ["a", "b"]
    native = SmilesParseParams._configuration_descriptors["replacements"]
    copy = native.__get__(p)
    copy["c"] = "3"
    assert native.__get__(p) == {"a": "1", "b": "2"}
    p.replacements = None
    assert p.replacements == {}


def test_assignment_rebuilds_and_keeps_identity_and_dict():
    p = SmilesWriteParams(rooted_at_atom=5)
    p.__dict__["extra"] = "kept"
    ident = id(p)
    p.kekule = True
    assert id(p) == ident
    assert p.extra == "kept"
    assert p.kekule is True and p.rooted_at_atom == 5
    p.rooted_at_atom = None
    assert p.rooted_at_atom is None


@pytest.mark.parametrize(
    "name, value, exc, text",
    [
        ("sanitize", 1, TypeError, "'int' object is not an instance of 'bool'"),
        ("replacements", {"a": 2}, TypeError, "'int' object is not an instance of 'str'"),
    ],
)
def test_failed_assignment_changes_nothing(name, value, exc, text):
    p = SmilesParseParams(replacements={"x": "y"})
    before = {n: getattr(p, n) for n in PARSE_DEFAULTS}
    with pytest.raises(exc) as info:
        setattr(p, name, value)
    assert str(info.value) == text
    assert info.value.__notes__ == ["while processing 'value'"]
    assert {n: getattr(p, n) for n in PARSE_DEFAULTS} == before


def test_deleting_a_field_is_refused():
    p = SmilesParseParams()
    with pytest.raises(AttributeError):
        del p.sanitize
    assert p.sanitize is True


def test_configuration_replace_swaps_configurations():
    a = SmilesWriteParams(kekule=True)
    b = SmilesWriteParams(canonical=False)
    assert a._configuration_replace(b) is None
    assert (a.kekule, a.canonical) == (False, False)
    assert (b.kekule, b.canonical) == (True, True)
    assert a._configuration_replace(a) is None
    assert (a.kekule, a.canonical) == (False, False)


@pytest.mark.parametrize(
    "value, text",
    [
        (42, "'int' object is not an instance of 'SmilesParseParams'"),
        (SmilesWriteParams(), "'SmilesWriteParams' object is not an instance of 'SmilesParseParams'"),
    ],
)
def test_configuration_replace_refuses_other_classes(value, text):
    p = SmilesParseParams(sanitize=False)
    with pytest.raises(TypeError) as info:
        p._configuration_replace(value)
    assert str(info.value) == text
    assert info.value.__notes__ == ["while processing 'value'"]
    assert p.sanitize is False


def test_borrowed_options_refuse_reads_and_assignments():
    p = SmilesWriteParams()
    probe = brevantis._binding_borrow_probe
    with pytest.raises(RuntimeError) as info:
        probe(p, True, lambda: p.kekule)
    assert str(info.value) == "Already mutably borrowed"
    with pytest.raises(RuntimeError) as info:
        probe(p, False, lambda: setattr(p, "kekule", True))
    assert str(info.value) == "Already borrowed"
    assert p.kekule is False
    other = SmilesWriteParams(kekule=True)
    with pytest.raises(RuntimeError):
        probe(other, False, lambda: p._configuration_replace(other))
    assert (p.kekule, other.kekule) == (False, True)


def test_option_objects_have_dict_and_weak_references_and_default_repr():
    p = SmilesParseParams()
    p.__dict__["note"] = 1
    assert p.__dict__ == {"note": 1}
    assert weakref.ref(p)() is p
    assert repr(p).startswith("<brevantis.SmilesParseParams object at ")


def test_molecule_has_neither_dict_nor_weak_references():
    m = brevantis.Molecule.new()
    with pytest.raises(AttributeError):
        m.note = 1
    with pytest.raises(TypeError):
        weakref.ref(m)
