import pytest

import brevantis
from brevantis import AddHsParams, Molecule, RemoveHsParams, SmilesParseParams

REMOVE_DEFAULTS = {
    "remove_degree_zero": False,
    "remove_higher_degrees": False,
    "remove_only_h_neighbors": False,
    "remove_isotopes": False,
    "remove_and_track_isotopes": False,
    "remove_dummy_neighbors": False,
    "remove_defining_bond_stereo": False,
    "remove_with_wedged_bond": True,
    "remove_with_query": False,
    "remove_mapped": True,
    "remove_in_sgroups": True,
    "show_warnings": True,
    "remove_nonimplicit": True,
    "update_explicit_count": False,
    "remove_hydrides": False,
    "remove_nontetrahedral_neighbors": False,
    "sanitize": True,
}
ADD_DEFAULTS = {
    "explicit_only": False,
    "add_coords": False,
    "add_residue_info": False,
    "skip_queries": False,
    "only_on_atoms": None,
}


def with_hs(smiles):
    return Molecule.from_smiles_with_params(smiles, SmilesParseParams(remove_hs=False))


def settings(params, names):
    return {name: getattr(params, name) for name in names}


def test_option_defaults_and_signatures():
    assert settings(RemoveHsParams(), REMOVE_DEFAULTS) == REMOVE_DEFAULTS
    assert settings(AddHsParams(), ADD_DEFAULTS) == ADD_DEFAULTS
    assert RemoveHsParams.__doc__.split("\n")[0] == "Writable configuration for explicit hydrogen removal."
    assert AddHsParams.__doc__.split("\n")[0] == "Writable configuration for explicit hydrogen addition."
    assert AddHsParams.__text_signature__ == (
        "(*, explicit_only=False, add_coords=False, add_residue_info=False, skip_queries=False, only_on_atoms=None)"
    )
    assert RemoveHsParams() != RemoveHsParams()


def test_one_field_changes_alone():
    params = RemoveHsParams(remove_hydrides=True)
    assert settings(params, REMOVE_DEFAULTS) == {**REMOVE_DEFAULTS, "remove_hydrides": True}
    params.show_warnings = False
    assert settings(params, REMOVE_DEFAULTS) == {**REMOVE_DEFAULTS, "remove_hydrides": True, "show_warnings": False}


@pytest.mark.parametrize(
    "make, exc, message, note",
    [
        (lambda: RemoveHsParams(sanitize=1), TypeError, "'int' object is not an instance of 'bool'", "sanitize"),
        (lambda: RemoveHsParams(sanitize=None), TypeError, "'None' is not an instance of 'bool'", "sanitize"),
        (lambda: RemoveHsParams(remove_isotopes=0, sanitize="x"), TypeError, None, "remove_isotopes"),
        (lambda: AddHsParams(add_coords="yes"), TypeError, "'str' object is not an instance of 'bool'", "add_coords"),
        (lambda: AddHsParams(only_on_atoms="12"), TypeError, None, "only_on_atoms"),
        (lambda: AddHsParams(only_on_atoms={1}), TypeError, "'set' object is not an instance of 'Sequence'",
         "only_on_atoms"),
        (lambda: AddHsParams(only_on_atoms=[1.0]), TypeError, None, "only_on_atoms"),
        (lambda: AddHsParams(only_on_atoms=[-1]), OverflowError, None, "only_on_atoms"),
    ],
    ids=["int_flag", "none_flag", "first_failure_wins", "str_flag", "str_atoms", "set_atoms", "float_atom",
         "negative_atom"],
)
def test_constructor_refusals_name_the_argument(make, exc, message, note):
    with pytest.raises(exc) as info:
        make()
    if message is not None:
        assert str(info.value) == message
    assert info.value.__notes__ == [f"while processing '{note}'"]


def test_refused_assignments_leave_the_object_unchanged():
    params = RemoveHsParams()
    with pytest.raises(TypeError) as info:
        params.show_warnings = "no"
    assert info.value.__notes__ == ["while processing 'value'"]
    with pytest.raises(AttributeError, match="RemoveHsParams: unknown configuration field 'remove_hydride'"):
        params.remove_hydride = True
    with pytest.raises(AttributeError):
        del params.sanitize
    assert settings(params, REMOVE_DEFAULTS) == REMOVE_DEFAULTS
    with pytest.raises(TypeError):
        RemoveHsParams(True)


def test_only_on_atoms_keeps_order_and_repeats():
    assert AddHsParams(only_on_atoms=(3, 1, 3)).only_on_atoms == [3, 1, 3]
    assert AddHsParams(only_on_atoms=range(2)).only_on_atoms == [0, 1]
    params = AddHsParams(only_on_atoms=[])
    assert params.only_on_atoms == []
    params.only_on_atoms = [2]
    params.only_on_atoms.append(0)
    assert params.only_on_atoms == [2, 0]
    params.only_on_atoms = None
    assert params.only_on_atoms is None


def test_configuration_replace_swaps_records():
    a, b = RemoveHsParams(sanitize=False), RemoveHsParams(remove_hydrides=True)
    assert a._configuration_replace(b) is None
    assert (a.sanitize, a.remove_hydrides, b.sanitize, b.remove_hydrides) == (True, True, False, False)
    with pytest.raises(TypeError, match="'AddHsParams' object is not an instance of 'RemoveHsParams'"):
        a._configuration_replace(AddHsParams())


@pytest.mark.parametrize(
    "smiles, params, atoms",
    [
        ("CCO", AddHsParams(), 9),
        ("CCO", AddHsParams(only_on_atoms=[2]), 4),
        ("CCO", AddHsParams(only_on_atoms=[2, 2]), 4),
        ("CCO", AddHsParams(only_on_atoms=[]), 3),
        ("C[NH3+]", AddHsParams(explicit_only=True), 5),
        ("", AddHsParams(), 0),
    ],
    ids=["all", "one_atom", "repeated_atom", "no_atoms", "explicit_only", "empty"],
)
def test_adding_hydrogens(smiles, params, atoms):
    source = Molecule.from_smiles(smiles)
    before = source.num_atoms()
    assert source.with_hydrogens_with_params(params).num_atoms() == atoms
    assert source.num_atoms() == before
    assert source.add_hydrogens_with_params_(params) is None
    assert source.num_atoms() == atoms


def test_added_hydrogens_are_atoms_and_come_back_off():
    ethanol = Molecule.from_smiles("CCO")
    full = ethanol.with_hydrogens()
    assert [a.atomic_number() for a in full.atoms()][3:] == [1] * 6
    assert full.to_smiles() == with_hs("[H]OC([H])([H])C([H])([H])[H]").to_smiles()
    assert full.without_hydrogens().to_smiles() == "CCO"
    assert full.without_hydrogens_with_params(RemoveHsParams()).to_smiles() == "CCO"
    full.remove_hydrogens_()
    assert full.num_atoms() == 3
    # Coordinates for the new atoms come from the stored conformer.
    placed = ethanol.with_added_3d_conformer([[0, 0, 0], [1.5, 0, 0], [2, 1.2, 0]]).with_hydrogens(add_coords=True)
    assert placed.num_atoms() == 9


@pytest.mark.parametrize(
    "smiles, params, atoms",
    [
        ("[H]C([H])([H])[H]", RemoveHsParams(), 1),
        ("[H][H]", RemoveHsParams(), 2),
        ("[H]", RemoveHsParams(), 1),
        ("[H]", RemoveHsParams(remove_degree_zero=True), 0),
        ("[2H]C", RemoveHsParams(), 2),
        ("[2H]C", RemoveHsParams(remove_isotopes=True), 1),
        ("[H-].[Na+]", RemoveHsParams(), 2),
    ],
    ids=["methane", "dihydrogen", "isolated", "isolated_allowed", "deuterium_kept", "deuterium_removed",
         "hydride_kept"],
)
def test_removal_policy(smiles, params, atoms):
    assert with_hs(smiles).without_hydrogens_with_params(params).num_atoms() == atoms


# A hydrogen stays beside a square-planar or octahedral centre only while the
# centre's tag holds: a tag the chirality clean-up drops (fewer than two
# ligands, or more than the shape has room for) keeps no hydrogen in the
# graph, and the text reads back as written.
@pytest.mark.parametrize(
    "smiles, written",
    [
        ("[H][Pt@SP1]", "[PtH]"),
        ("[H][Fe@OH1]", "[FeH]"),
        ("[H][Pt@SP1](Cl)(Cl)(Cl)Cl", "[Cl][PtH]([Cl])([Cl])[Cl]"),
        ("[H][Pt@SP1][H]", "[H][Pt@SP1][H]"),
        ("[H][Pt@SP1]F", "[H][Pt@SP1][F]"),
    ],
    ids=["sp_alone", "oh_alone", "sp_overfull", "sp_two_hydrogens", "sp_two_ligands"],
)
def test_hydrogens_beside_non_tetrahedral_centres_follow_the_tag(smiles, written):
    m = Molecule.from_smiles(smiles)
    assert m.to_smiles() == written
    assert Molecule.from_smiles(written).to_smiles() == written


def test_keyword_short_forms_match_option_objects():
    m = with_hs("[H]OC([H])([H])C")
    assert m.without_hydrogens(sanitize=False).to_smiles() == m.without_hydrogens_with_params(
        RemoveHsParams(sanitize=False)).to_smiles()
    assert m.without_hydrogens().to_smiles() == "CCO"
    assert Molecule.from_smiles("CO").with_hydrogens(only_on_atoms=[1]).num_atoms() == 3


def test_an_atom_outside_the_molecule_fails_and_leaves_the_receiver():
    m = Molecule.from_smiles("CCO")
    with pytest.raises(brevantis.OperationError) as info:
        m.add_hydrogens_with_params_(AddHsParams(only_on_atoms=[9]))
    assert info.value.kind == "Hydrogen"
    assert str(info.value).startswith("hydrogen transformation failed: ")
    assert m.num_atoms() == 3


@pytest.mark.parametrize("smiles, rings", [("CCO", 0), ("c1ccccc1", 1), ("C1CC2CCC1C2", 2)])
def test_molecules_with_added_hydrogens_keep_their_rings_and_write(smiles, rings):
    copy = Molecule.from_smiles(smiles).with_hydrogens()
    in_place = Molecule.from_smiles(smiles)
    in_place.add_hydrogens_()
    for full in (copy, in_place):
        assert full.num_rings() == rings
        counts = full.to_mol().splitlines()[3]
        assert int(counts[:3]) == full.num_atoms()
