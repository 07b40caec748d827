import pytest

import brevantis
from brevantis import (
    AtomSpec,
    BondSpec,
    Element,
    LigandRef,
    Molecule,
    MoleculeBuilder,
    SGroupBracket,
    SGroupCState,
    SubstanceGroup,
    SubstanceGroupId,
    SubstanceGroupKind,
)


def test_substance_group_kinds_compare_by_code_and_text():
    assert SubstanceGroupKind.Mer == SubstanceGroupKind.Mer
    assert SubstanceGroupKind.Generic("Data") != SubstanceGroupKind.Data
    assert SubstanceGroupKind.Generic("abc") != SubstanceGroupKind.Generic("ABC")
    assert SubstanceGroupKind.Generic("") == SubstanceGroupKind.Generic("")
    assert not (SubstanceGroupKind.Mer == 9) and SubstanceGroupKind.Mer != 9
    with pytest.raises(TypeError):
        SubstanceGroupKind.Mer < SubstanceGroupKind.Data
    assert SubstanceGroupKind.Generic("x").generic_value == "x"
    assert SubstanceGroupKind.Generic("").generic_value == ""
    assert SubstanceGroupKind.Superatom.generic_value is None
    with pytest.raises(AttributeError):
        SubstanceGroupKind.Generic("x").generic_value = "y"


def test_new_substance_group_is_empty():
    g = SubstanceGroup.new(SubstanceGroupId.new(5), SubstanceGroupKind.Superatom)
    assert g.id().index() == 5
    assert g.kind() == SubstanceGroupKind.Superatom
    assert g.display() is None
    assert (g.cstates(), g.head_crossing_bonds(), g.crossing_bond_correspondence()) == ([], [], [])


@pytest.mark.parametrize(
    "args, exc, note",
    [
        ((5, SubstanceGroupKind.Data), TypeError, "id"),
        ((SubstanceGroupId.new(0), "Data"), TypeError, "kind"),
    ],
)
def test_substance_group_argument_types(args, exc, note):
    with pytest.raises(exc) as info:
        SubstanceGroup.new(*args)
    assert info.value.__notes__ == [f"while processing '{note}'"]


def test_bracket_points():
    points = [[0, 1, 2], [3.5, 4, 5], [6, 7, 8]]
    assert SGroupBracket.new(points).points() == [[0.0, 1.0, 2.0], [3.5, 4.0, 5.0], [6.0, 7.0, 8.0]]


@pytest.mark.parametrize(
    "points, exc",
    [
        ([[0, 1, 2], [3, 4, 5]], ValueError),
        ([[0, 1], [3, 4, 5], [6, 7, 8]], ValueError),
        ("abc", TypeError),
        ([[0, 1, "x"]] * 3, TypeError),
    ],
)
def test_bracket_refuses_bad_points(points, exc):
    with pytest.raises(exc) as info:
        SGroupBracket.new(points)
    assert info.value.__notes__ == ["while processing 'points'"]


def test_cstate():
    c = SGroupCState.new(3, (1, 2, 3))
    assert (c.bond(), c.vector()) == (3, [1.0, 2.0, 3.0])
    assert all(type(v) is float for v in c.vector())
    with pytest.raises(OverflowError):
        SGroupCState.new(-1, (1, 2, 3))


@pytest.mark.parametrize("args, atom, implicit", [((), None, True), ((None,), None, True), ((0,), 0, False)])
def test_ligand_refs(args, atom, implicit):
    r = LigandRef(*args)
    assert (r.atom, r.is_implicit_hydrogen) == (atom, implicit)


def test_ligand_ref_keyword_and_bad_atom():
    assert LigandRef(atom=4).atom == 4
    with pytest.raises(OverflowError) as info:
        LigandRef(-1)
    assert info.value.__notes__ == ["while processing 'atom'"]


def test_ligand_ref_subclass_call_makes_an_instance_of_the_subclass():
    class Labelled(LigandRef):
        pass

    r = Labelled(7)
    assert type(r) is Labelled and (r.atom, r.is_implicit_hydrogen) == (7, False)
    assert Labelled().is_implicit_hydrogen
    assert type(LigandRef(7)) is LigandRef


def test_groups_without_constructors():
    for cls in (brevantis.StereoGroup, SubstanceGroup, SubstanceGroupId, brevantis.TemplateAttachment):
        with pytest.raises(TypeError):
            cls()


def builder_with_three_carbons():
    b = MoleculeBuilder.new()
    for _ in range(3):
        b.add_atom(AtomSpec(Element.from_symbol("C")))
    b.add_bond(BondSpec(0, 1, 1))
    return b


def test_builder_substance_groups_must_be_numbered_by_position():
    b = builder_with_three_carbons()
    with pytest.raises(brevantis.OperationError) as info:
        b.add_substance_group(SubstanceGroup.new(SubstanceGroupId.new(3), SubstanceGroupKind.Data))
    e = info.value
    assert (e.kind, str(e)) == ("InvalidTopology", "substance group at position 0 has id SubstanceGroupId(3), expected 0")
    added = b.add_substance_group(SubstanceGroup.new(SubstanceGroupId.new(0), SubstanceGroupKind.Generic("X")))
    assert added.index() == 0
    (g,) = b.substance_groups()
    assert g.kind() == SubstanceGroupKind.Generic("X")
    # A group read back goes in again unchanged, as the next position's id.
    b2 = builder_with_three_carbons()
    assert b2.add_substance_group(g).index() == 0


def test_stereo_groups_empty_by_default():
    assert builder_with_three_carbons().stereo_groups() == []


def test_template_attachment_order_absent_by_default():
    assert Molecule.from_smiles("CC").atom(0).template_attachment_order() is None
