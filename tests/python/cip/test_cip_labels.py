import pytest

import brevantis
from brevantis import CipLabelOptions, Molecule


def codes(m):
    atoms = {a: m.atom_property_string(a, "_CIPCode") for a in range(m.num_atoms())}
    bonds = {b: m.bond_property_string(b, "_CIPCode") for b in range(m.num_bonds())}
    return {k: v for k, v in atoms.items() if v}, {k: v for k, v in bonds.items() if v}


def test_copy_and_in_place_forms_label_the_same_way():
    source = Molecule.from_smiles("C/C=C/[C@@H](O)C(=O)O")
    copied = source.with_cip_labels()
    assert codes(copied) == codes(source.with_cip_labels_with_options(CipLabelOptions()))
    assert copied.atom_property_string(3, "_CIPNeighborOrder") is not None
    assert copied.cip_computed() and not source.cip_computed()
    source.assign_cip_labels_()
    assert codes(source) == codes(copied)
    assert codes(source)[0] == {3: "R"}


def test_selected_atoms_only_and_no_completion_mark():
    m = Molecule.from_smiles("C[C@@H](O)[C@H](O)[C@@H](O)C")
    labelled = m.with_cip_labels_with_options(CipLabelOptions(atoms=[1]))
    assert codes(labelled)[0][1] == "R" and codes(labelled)[0].get(3) == codes(m)[0].get(3)
    assert not labelled.cip_computed()


def test_options_record():
    o = CipLabelOptions()
    assert (o.atoms, o.bonds, o.max_recursive_iterations) == (None, None, 0)
    o = CipLabelOptions(atoms=[2, 2, 0], bonds=[], max_recursive_iterations=5)
    assert (o.atoms, o.bonds, o.max_recursive_iterations) == ([2, 2, 0], [], 5)
    with pytest.raises(TypeError):
        Molecule.from_smiles("C").with_cip_labels_with_options(object())


@pytest.mark.parametrize(
    "options, text",
    [
        (CipLabelOptions(atoms=[6]), "CIPLabeler atom index 6 is out of range for 6 atoms"),
        (CipLabelOptions(bonds=[0, 9]), "CIPLabeler bond index 9 is out of range for 5 bonds"),
        (CipLabelOptions(max_recursive_iterations=1), "Max Iterations Exceeded in CIP label calculation"),
    ],
)
def test_failures_leave_the_receiver_unchanged(options, text):
    m = Molecule.from_smiles("C[C@@H](O)[C@H](O)C")
    before = m.to_smiles(), codes(m)
    with pytest.raises(brevantis.OperationError) as info:
        m.assign_cip_labels_with_options_(options)
    assert str(info.value) == "CIP label assignment failed: " + text
    assert (m.to_smiles(), codes(m)) == before


# Labels worked out by hand from the sequence rules. A dummy atom has atomic
# number 0: it ranks below every real atom, hydrogen included (so an
# implicit hydrogen is not the lowest neighbour there), and two dummies tie
# whatever their isotopes.
@pytest.mark.parametrize(
    "smiles, expected",
    [
        ("*[C@H](F)Cl", {1: "S"}),
        ("*[C@@H](F)Cl", {1: "R"}),
        ("C[C@H](*)Cl", {1: "R"}),
        # The centre of "*[C@@H](F)Cl" with its hydrogen written out.
        ("[1H][C@](*)(F)Cl", {1: "R"}),
        ("[2H][C@](*)(F)Cl", {1: "R"}),
        # CH2* against CH3 at the next sphere: (H, H, *) is below (H, H, H).
        ("*C[C@H](C)O", {2: "R"}),
        ("*[C@H](*)F", {}),
        ("[1*][C@H]([2*])F", {}),
    ],
)
def test_centres_next_to_dummy_atoms(smiles, expected):
    assert codes(Molecule.from_smiles(smiles).with_cip_labels()) == (expected, {})


# Allenes and cumulenes carry no stereo element the labeller knows (centres,
# double bonds, atropisomeric single bonds): the axis gets no label and the
# run does not fail; centres beside it are labelled as usual.
@pytest.mark.parametrize(
    "smiles, expected",
    [
        ("CC=[C@]=CC", {}),
        ("CC=[C@@]=CC", {}),
        ("ClC=[C@]=CCl", {}),
        ("C/C=C=C=C/C", {}),
        ("C/C=C=C=C\\C", {}),
        # Centres of like and of unlike configuration at the two ends.
        ("C[C@H](O)C=[C@]=C[C@@H](O)C", {1: "S", 6: "S"}),
        ("C[C@H](O)C=[C@]=C[C@H](O)C", {1: "S", 6: "R"}),
    ],
)
def test_allene_axes_get_no_label(smiles, expected):
    assert codes(Molecule.from_smiles(smiles).with_cip_labels()) == (expected, {})


# The spiro centre of spiro[4.4]nonane-1,6-dione with one heavy oxygen:
# C9(=18O) > C1(=O) > C6H2 > C4H2.
@pytest.mark.parametrize("smiles, label", [("O=C1CCC[C@]12CCCC2=[18O]", "S"), ("O=C1CCC[C@@]12CCCC2=[18O]", "R")])
def test_spiro_centre(smiles, label):
    assert codes(Molecule.from_smiles(smiles).with_cip_labels()) == ({5: label}, {})


# Centres and bonds whose ligands tie in constitution and differ only in
# space: the order of the atoms of two rings about a spiro centre, or the
# relative configuration of a ring's own pseudo-asymmetric centres. Their
# marks survive reading, and the labels come from rules 4 and 5 on the
# auxiliary descriptors of the ring centres (or rule 6 at a spiro centre).
# A 1,4-disubstituted cyclohexane ring is (1r,4r) when trans and (1s,4s)
# when cis, also inside a chain of such rings, since each ring atom ranks
# its own ring's arms by the mirror-image descriptors of the atom across.
@pytest.mark.parametrize(
    "smiles, expected",
    [
        # Spiro centres whose rings each hold one atom of either tied pair.
        ("O=C1CCN[C@]11NCCC1=O", ({5: "S"}, {})),
        ("O=C1CCN[C@@]11NCCC1=O", ({5: "R"}, {})),
        ("C1CCC2(C1)CC[C@]1(CCC3(CCCC3)C1)C2", ({7: "S"}, {})),
        # A spiro centre with both atoms of a tied pair in one ring has a
        # mirror plane: no configuration, no label.
        ("C1CC[C@]2(C1)CCCC2", ({}, {})),
        ("O[C@H]1CC[C@]2(CC1)CC[C@H](O)CC2", ({}, {})),
        # A spiro acetal between two configured dioxolanes.
        ("O[C@H]1O[C@@]2(O[C@H]1O)O[C@H]([C@H](O2)O)O", ({1: "S", 3: "R", 5: "R", 8: "R", 9: "S"}, {})),
        # A centre between a cis and a trans 3-hydroxycyclobutyl.
        ("O[C@@H]([C@H]1C[C@@H](C1)O)[C@@H]2C[C@@H](C2)O", ({1: "R", 2: "r", 4: "S", 7: "s", 9: "S"}, {})),
        ("O[C@@H]1CC[C@@H](C)CC1", ({1: "r", 4: "r"}, {})),
        ("O[C@H]1CC[C@@H](C)CC1", ({1: "s", 4: "s"}, {})),
        # Four trans rings and a cis one at the end.
        (
            "C[C@H]1CC[C@@H](CC1)[C@H]1CC[C@@H](CC1)[C@H]1CC[C@@H](CC1)[C@H]1CC[C@@H](CC1)[C@H]1CC[C@@H](C)CC1",
            ({1: "r", 4: "r", 7: "r", 10: "r", 13: "r", 16: "r", 19: "r", 22: "r", 25: "s", 28: "s"}, {}),
        ),
        # A bi(cyclohexylidene) tied at both ends of its double bond, written
        # two ways; one centre's other configuration gives the other isomer.
        ("C\\1/2=C3/CC[C@H]4CC.C1C[C@H]5CC.C4C/3.C2C5", ({4: "s", 9: "s"}, {0: "E"})),
        ("CC[C@H]1CC/C(=C2\\CC[C@@H](CC)CC2)CC1", ({2: "s", 9: "s"}, {5: "E"})),
        ("C\\1/2=C3/CC[C@@H]4CC.C1C[C@H]5CC.C4C/3.C2C5", ({4: "r", 9: "r"}, {0: "Z"})),
    ],
)
def test_labels_from_ring_configurations(smiles, expected):
    assert codes(Molecule.from_smiles(smiles).with_cip_labels()) == expected
