import pytest

import brevantis
from brevantis import Molecule, MoleculeBuilder


@pytest.fixture
def benzene_properties():
    return Molecule.from_smiles("c1ccccc1").properties()


def test_sanitized_molecule_records_computed_properties(benzene_properties):
    p = benzene_properties
    assert list(p.props()) == ["_StereochemDone", "__computedProps", "numArom"]
    assert p.computed_prop_names() == ["numArom", "_StereochemDone"]
    assert p.is_prop_computed("numArom") and not p.is_prop_computed("absent")
    assert p.name() is None and p.sdf_data_fields() == [] and p.sdf_property_lists() == []


def test_property_values_of_each_reachable_kind(benzene_properties):
    count = benzene_properties.prop("numArom")
    assert (count.kind(), count.as_int()) == (1, 1)
    assert brevantis.property_value_to_text(count) == "1"
    computed = benzene_properties.prop("__computedProps")
    assert computed.kind() == 4
    assert brevantis.property_value_to_text(computed) == "[numArom,_StereochemDone]"
    assert benzene_properties.prop("absent") is None


def test_molecules_read_alike_keep_their_own_computed_properties():
    # Molecules read one after another hold equal computed integers; an edit
    # of one leaves the others as they were read.
    read = [Molecule.from_smiles(s) for s in ["c1ccccc1O", "c1ccccc1O", "c1ccc2ccccc2c1", "CCO"]]
    edited = read[0].to_builder().with_property("note", "1").build()
    for m, rings in zip(read, [1, 1, 2, 0]):
        p = m.properties()
        assert list(p.props()) == ["_StereochemDone", "__computedProps", "numArom"]
        assert p.computed_prop_names() == ["numArom", "_StereochemDone"]
        assert p.prop("numArom").as_int() == rings
    assert list(edited.properties().props()) == ["_StereochemDone", "__computedProps", "note", "numArom"]
    assert edited.properties().computed_prop_names() == ["numArom", "_StereochemDone"]


@pytest.mark.parametrize(
    "accessor, actual",
    [("as_uint", "Int"), ("as_double", "Int"), ("as_bool", "Int"), ("as_string", "Int"), ("as_int_vector", "Int")],
)
def test_accessors_never_convert_between_kinds(benzene_properties, accessor, actual):
    with pytest.raises(brevantis.PropertyValueError) as info:
        getattr(benzene_properties.prop("numArom"), accessor)()
    e = info.value
    assert (e.domain, e.kind, e._actual) == ("property", "KindMismatch", getattr(brevantis.PropertyValueKind, actual))
    assert str(e).startswith("property value has kind Int, expected ")


def test_builder_properties_and_names():
    b = MoleculeBuilder.new().with_name("x").with_property("b", "2").with_property("a", "1")
    b = b.with_sdf_data_field("K", "1").with_sdf_data_field("K", "2")
    p = b.properties()
    assert p.name() == "x"
    assert list(p.props()) == ["a", "b"]
    assert p.sdf_data_fields() == [("K", "1"), ("K", "2")]
    assert p.computed_prop_names() == []
    assert MoleculeBuilder.new().properties().sdf_data_fields() == []
    m = MoleculeBuilder.new().with_properties(p).build()
    assert m.properties().sdf_data_fields() == [("K", "1"), ("K", "2")]
    assert m.properties().name() == "x"


def test_snapshots_do_not_follow_the_molecule():
    m = MoleculeBuilder.new().with_property("a", "1").build()
    p = m.properties()
    b = m.to_builder().with_property("a", "2")
    assert p.prop("a").as_string() == "1"
    assert b.properties().prop("a").as_string() == "2"


def test_property_value_kind_members(benzene_properties):
    kind = benzene_properties.prop("numArom").kind()
    assert kind is brevantis.PropertyValueKind.Int and kind == 1
    assert repr(brevantis.PropertyValueKind.UInt) == "PropertyValueKind.UInt"
    assert [text for text, _ in brevantis.PropertyValueKind._enum_string_values] == [
        "string", "int", "u_int", "int_vector", "string_vector", "double", "bool"]
