"""Double bonds stereogenic together across a ring, in cages whose even
rings pass through one end more than once."""

import pytest

from brevantis import MolBlockWriteParams, Molecule, SdfFormat, SmilesWriteParams

# Bicyclo[3.3.1]nonane-3,9-diylidene in three atom orders: the one-atom
# bridge lies on two six-membered rings, across from C3 on only one.
CAGE_ORDERS = ["CC=C1C2CC(=CC)CC1CCC2", "CC=C1C2CCCC1CC(=CC)C2", "C1CC2CC(=CC)CC(C1)C2=CC"]


def double_bond_codes(text):
    lines = text.splitlines()
    atoms, bonds = int(lines[3][0:3]), int(lines[3][3:6])
    return sorted(line[9:12].strip() for line in lines[4 + atoms:4 + atoms + bonds] if line[6:9].strip() == "2")


@pytest.mark.parametrize("smiles", CAGE_ORDERS)
def test_unspecified_cage_pair_is_written_crossed_in_any_atom_order(smiles):
    text = Molecule.from_smiles(smiles).to_mol_with_params(MolBlockWriteParams(format=SdfFormat.V2000))
    assert double_bond_codes(text) == ["3", "3"]
    assert Molecule.from_mol(text).to_smiles() == Molecule.from_smiles(smiles).to_smiles()


def test_marked_cage_pairs_keep_their_configuration_from_every_root():
    for isomer in Molecule.from_smiles(CAGE_ORDERS[1]).enumerate_stereoisomers():
        canonical = isomer.to_smiles()
        assert "/" in canonical
        for root in range(isomer.num_atoms()):
            text = isomer.to_smiles_with_params(SmilesWriteParams(rooted_at_atom=root, canonical=False))
            assert Molecule.from_smiles(text).to_smiles() == canonical, (canonical, text)


# Ring-pair candidates beside marks that may or may not reach both ends of
# a candidate: pairs marked at both ends keep a configuration, while a
# carbonyl or a half-marked ylidene gives its pair nothing to read, with
# other double bonds marked in the same molecule or not. Read from SMILES
# and again from the MOL block written.
PAIR_MARKS = [
    ("C/C=C1\\CC/C(=C/C)CC1", "C/C=C1/CC/C(=C\\C)CC1"),
    ("C/C=C1\\CC/C(=C\\C)CC1", "C/C=C1/CC/C(=C/C)CC1"),
    ("C/C=C1/CCC(=CC)CC1", "CC=C1CCC(=CC)CC1"),
    ("C/C=C1\\CCC(=O)CC1", "CC=C1CCC(=O)CC1"),
    ("O=C1CCC(CC1)/C=C/C", "C/C=C/C1CCC(=O)CC1"),
    ("O=C1CCC(=O)CC1.C/C=C/C", "C/C=C/C.O=C1CCC(=O)CC1"),
    ("CC=C1CCC(=O)CC1.F/C=C/F", "CC=C1CCC(=O)CC1.F/C=C/F"),
]


@pytest.mark.parametrize("smiles,expected", PAIR_MARKS)
def test_ring_pairs_keep_only_marks_read_at_both_ends(smiles, expected):
    molecule = Molecule.from_smiles(smiles)
    assert molecule.to_smiles() == expected
    assert Molecule.from_mol(molecule.to_mol()).to_smiles() == expected
