import pytest

import brevantis
from brevantis import Molecule


@pytest.fixture
def ethanol():
    return Molecule.from_smiles("CCO")


@pytest.mark.parametrize(
    "value, text",
    [
        ("abc", "abc"),
        (2147483647, "2147483647"),
        (-5, "-5"),
        (2147483648, "2147483648"),
        (4294967295, "4294967295"),
        (True, "1"),
        (False, "0"),
        (0.1, "0.10000000000000001"),
        (1e20, "1e+20"),
        (1e16, "10000000000000000"),
        (0.0001, "0.0001"),
        (0.00001, "1.0000000000000001e-05"),
        (-0.0, "-0"),
        (float("inf"), "inf"),
        (float("-inf"), "-inf"),
        (float("nan"), "nan"),
        ([1, -2], "[1,-2]"),
        ([], "[]"),
        (["a", "b c"], "[a,b c]"),
    ],
)
def test_written_values_read_back_with_their_text_form(ethanol, value, text):
    m = ethanol.with_atom_property(1, "note", value)
    assert m.atom_property_string(1, "note") == text
    read = m.atom_property(1, "note")
    if value != value:
        assert read != read
    else:
        assert read == value and type(read) is type(value)


@pytest.mark.parametrize(
    "value, exc, message",
    [
        (4294967296, OverflowError, "atom property integer must fit i32 or u32"),
        (-2147483649, OverflowError, "atom property integer must fit i32 or u32"),
        ([1, "a"], TypeError, "atom property lists must contain only strings or only i32 integers"),
        ([True, 1], TypeError, "atom property lists must contain only strings or only i32 integers"),
        ([1.5], TypeError, "atom property lists must contain only strings or only i32 integers"),
        ((1, 2), TypeError, "atom property value must be bool, int, float, str, list[int] or list[str]"),
        (None, TypeError, "atom property value must be bool, int, float, str, list[int] or list[str]"),
    ],
)
def test_refused_values(ethanol, value, exc, message):
    with pytest.raises(exc, match=None) as info:
        ethanol.with_atom_property(0, "note", value)
    assert str(info.value) == message
    assert info.value.__notes__ == ["while processing 'value'"]


def test_int_list_items_must_fit_i32(ethanol):
    with pytest.raises(OverflowError) as info:
        ethanol.with_atom_property(0, "note", [1, 2**31])
    assert info.value.__notes__ == ["while processing 'value'"]


@pytest.mark.parametrize("key", ["", "_x", "molAtomMapNumber", "molParity", "dummyLabel"])
def test_reserved_keys_are_refused_for_writes(ethanol, key):
    with pytest.raises(brevantis.OperationError) as info:
        ethanol.with_atom_property(0, key, 1)
    e = info.value
    assert (e.domain, e.kind, e.key) == ("operation", "ReservedAtomPropertyKey", key)
    assert str(e) == f'"{key}" is a reserved atom property, not user metadata'


def test_reserved_keys_are_readable():
    m = Molecule.from_smiles("[CH3:4]C")
    assert m.atom_property(0, "molAtomMapNumber") in (None, 4)
    assert m.atom_property(0, "_absent") is None


@pytest.mark.parametrize("method", ["atom_property", "with_atom_property"])
def test_atom_index_out_of_range(ethanol, method):
    args = (3, "note") if method == "atom_property" else (3, "note", 1)
    with pytest.raises(brevantis.OperationError) as info:
        getattr(ethanol, method)(*args)
    e = info.value
    assert (e.kind, e.atom_index, e.atom_count) == ("AtomPropertyIndex", 3, 3)
    assert str(e) == "atom 3 is out of range for 3 atoms"


def test_copy_form_leaves_the_source_alone(ethanol):
    m = ethanol.with_atom_property(0, "note", "x")
    assert ethanol.atom_property(0, "note") is None
    assert m.atom_property(0, "note") == "x"


def test_in_place_form_changes_only_its_molecule(ethanol):
    copy = ethanol.with_atom_property(0, "other", 1)
    ethanol.set_atom_property_(0, "note", "x")
    assert ethanol.atom_property(0, "note") == "x"
    assert copy.atom_property(0, "note") is None


def test_rewriting_a_key_keeps_one_entry(ethanol):
    m = ethanol.with_atom_property(0, "note", 1).with_atom_property(0, "note", "two")
    assert m.atom_property(0, "note") == "two"


def test_projection_gives_none_for_missing_index_or_key(ethanol):
    assert ethanol.atom_property_string(3, "note") is None
    assert ethanol.atom_property_string(0, "note") is None
    assert ethanol.bond_property_string(2, "note") is None
    assert ethanol.bond_property_string(0, "note") is None


def test_absent_molecule_property_is_none(ethanol):
    assert ethanol.property("absent") is None


def test_property_value_to_text_refuses_other_objects():
    with pytest.raises(TypeError) as info:
        brevantis.property_value_to_text("x")
    assert info.value.__notes__ == ["while processing 'value'"]
