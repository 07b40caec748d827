import sys

import pytest

import brevantis
from brevantis import BatchValidationError


def module_exception(name):
    """A class of the module's exception family, whether or not its area has added it yet."""
    stack = [BaseException]
    while stack:
        cls = stack.pop()
        if cls.__module__ == "brevantis" and cls.__name__ == name:
            return cls
        stack.extend(cls.__subclasses__())
    raise LookupError(name)


def test_batch_validation_error():
    assert issubclass(BatchValidationError, ValueError) and BatchValidationError.__module__ == "brevantis"
    assert BatchValidationError.__doc__ == (
        "Batch execution failed; errors() returns structured failures with original input indices.")
    e = BatchValidationError("boom")
    assert (e.error_count, e.reason, e.errors(), e.args, str(e)) == (0, None, [], ("boom",), "boom")
    e = BatchValidationError("boom", "3", reason="r", record_errors=("a",))
    first, second = e.errors(), e.errors()
    assert first == second == ["a"] and first is not second and e.error_count == 3
    first.append("b")
    assert e.errors() == ["a"]
    assert BatchValidationError("x", record_errors=()).errors() == []
    with pytest.raises(ValueError):
        BatchValidationError("x", error_count="many")


def test_accessors_read_the_recorded_context():
    uff = module_exception("UffParameterError")
    assert (uff.kind.__name__, uff.kind.__module__) == ("kind", "brevantis")
    assert uff.kind.__doc__ == "Return the kind context recorded by this error."
    pdb = module_exception("BioPdbReadError")
    assert pdb.line_number.__doc__ == "Return the line number context recorded by this error."
    e = module_exception("PropertyStringError").__new__(module_exception("PropertyStringError"))
    e.value_kind, e._kind = "int", "other"
    assert e.kind() == "int"
    with pytest.raises(AttributeError):
        module_exception("PropertyValueError")("x").expected()


def test_residue_error_constructor():
    cls = module_exception("ResidueCodeParseError")
    e = cls("XYZ")
    assert str(e) == "unknown residue code name 'XYZ'" and e.input() == "XYZ"
    with pytest.raises(TypeError, match="^input must be str$"):
        cls(5)


def test_force_field_properties():
    cls = module_exception("ForceFieldError")
    assert cls.atom_index.__doc__ == (
        "The atom index context recorded by this force-field error, or None when not applicable.")
    e = cls("x")
    e._atom_index = 4
    assert e.atom_index == 4
    with pytest.raises(AttributeError):
        e.atom_index = 5
    assert [n for n in ("kind", "requested") if isinstance(getattr(module_exception("UffForceFieldError"), n),
                                                            property)] == ["kind", "requested"]


def test_helper_modules_are_registered():
    for name in ("_brevantis_error_accessors", "_brevantis_residue_error", "_persistent_error_properties",
                 "_brevantis_configuration"):
        assert name in sys.modules
