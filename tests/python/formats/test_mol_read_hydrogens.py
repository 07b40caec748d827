"""Molecules read from MOL blocks that carry their hydrogens: the hydrogens a
reading folds into counts leave the molecule as a SMILES reading would."""

import pytest

import brevantis

# Cyclopropyl cyclopropenyl dione with all hydrogens and 3D coordinates. The
# coordinates tag the cyclopropyl CH, which is no centre: the tag goes again,
# and the hydrogen kept to carry it goes with it.
DIONE_3D = (
    "\n"
    "  Brevantis          3D\n"
    "\n"
    " 18 19  0  0  0  0  0  0  0  0999 V2000\n"
    "    0.3391    1.8283    0.2908 O   0  0  0  0  0  0  0  0  0  0  0  0\n"
    "    0.3278    0.6199   -0.0745 C   0  0  0  0  0  0  0  0  0  0  0  0\n"
    "    1.5364    0.0500   -0.7456 C   0  0  0  0  0  0  0  0  0  0  0  0\n"
    "    2.7922    0.8047   -0.3590 C   0  0  0  0  0  0  0  0  0  0  0  0\n"
    "    2.5992   -0.6118    0.0856 C   0  0  0  0  0  0  0  0  0  0  0  0\n"
    "   -0.6506   -0.3531    0.3738 C   0  0  0  0  0  0  0  0  0  0  0  0\n"
    "   -0.2073   -1.4294    0.8479 O   0  0  0  0  0  0  0  0  0  0  0  0\n"
    "   -2.0781   -0.2369    0.1785 C   0  0  0  0  0  0  0  0  0  0  0  0\n"
    "   -3.1149    0.2117   -0.5205 C   0  0  0  0  0  0  0  0  0  0  0  0\n"
    "   -3.4102   -0.5180    0.7530 C   0  0  0  0  0  0  0  0  0  0  0  0\n"
    "    1.4178   -0.3238   -1.7803 H   0  0  0  0  0  0  0  0  0  0  0  0\n"
    "    3.4225    1.0362   -1.2478 H   0  0  0  0  0  0  0  0  0  0  0  0\n"
    "    2.7241    1.5647    0.4606 H   0  0  0  0  0  0  0  0  0  0  0  0\n"
    "    2.3383   -0.7817    1.1601 H   0  0  0  0  0  0  0  0  0  0  0  0\n"
    "    3.2429   -1.3789   -0.3831 H   0  0  0  0  0  0  0  0  0  0  0  0\n"
    "   -3.5762    0.9354   -1.1952 H   0  0  0  0  0  0  0  0  0  0  0  0\n"
    "   -3.8072    0.0718    1.5858 H   0  0  0  0  0  0  0  0  0  0  0  0\n"
    "   -3.8958   -1.4890    0.5699 H   0  0  0  0  0  0  0  0  0  0  0  0\n"
    "  1  2  2  0\n"
    "  2  3  1  0\n"
    "  3  4  1  0\n"
    "  4  5  1  0\n"
    "  2  6  1  0\n"
    "  6  7  2  0\n"
    "  6  8  1  0\n"
    "  8  9  2  0\n"
    "  9 10  1  0\n"
    "  5  3  1  0\n"
    " 10  8  1  0\n"
    "  3 11  1  0\n"
    "  4 12  1  0\n"
    "  4 13  1  0\n"
    "  5 14  1  0\n"
    "  5 15  1  0\n"
    "  9 16  1  0\n"
    " 10 17  1  0\n"
    " 10 18  1  0\n"
    "M  END\n"
)
DIONE = "O=C(C1CC1)C(=O)C1=CC1"


def metadata(molecule, recalculate):
    return [(m.explicit_valence(), m.implicit_hydrogens(), m.total_hydrogens())
            for m in molecule.atom_metadata(recalculate)]


def test_mol_block_with_hydrogens_gives_the_canonical_smiles_of_its_molecule():
    expected = brevantis.Molecule.from_smiles(DIONE).to_smiles()
    assert expected == "O=C(C(=O)C1CC1)C1=CC1"
    read = brevantis.Molecule.from_mol(DIONE_3D)
    assert read.to_smiles() == expected
    # What the reading leaves is kept by copies without coordinates and by
    # the binary form alike.
    assert read.with_cleared_3d_conformers().to_smiles() == expected
    assert brevantis.Molecule.from_binary(read.to_binary()).to_smiles() == expected


@pytest.mark.parametrize("read", [
    pytest.param(lambda: brevantis.Molecule.from_mol(DIONE_3D), id="3D MOL block with hydrogens"),
    pytest.param(lambda: brevantis.Molecule.from_smiles("C[C@H](C)O"), id="SMILES tag on no centre"),
    pytest.param(lambda: brevantis.Molecule.from_smiles("O=C([C@@H]1CC1)C(=O)C1=CC1"),
                 id="SMILES tag on a ring CH"),
])
def test_stored_valences_match_a_fresh_perception(read):
    molecule = read()
    assert "@" not in molecule.to_smiles()
    assert metadata(molecule, False) == metadata(molecule, True)


# Drug-like molecules in which a CH whose branches are alike (two phenyls, a
# ring CH next to a tertiary amide nitrogen, the CH of a partly saturated
# ring, a bridgehead) gets a tag from the coordinates that does not last.
@pytest.mark.parametrize("smiles", [
    "O=C(NCCNC(=O)C(c1ccccc1)c1ccccc1)c1ccco1",
    "COc1ccc(CN(C(=O)CN2C(=O)COc3ccccc32)C2CCCC2)c(OC)c1",
    "CC1=C(C(=O)Nc2cccnc2)C(c2ccc(C(C)C)cc2)N2NC=NC2=N1",
    "O/N=C1C(=C\\c2ccccc2)/N2CCC/1CC2",
])
def test_embedded_molecule_reads_back_as_one_of_its_stereoisomers(smiles):
    molecule = brevantis.Molecule.from_smiles(smiles)
    completions = {isomer.to_smiles() for isomer in molecule.enumerate_stereoisomers_with_options(
        brevantis.StereoisomerOptions(max_isomers=4096))}
    embedded = molecule.with_hydrogens()
    embedded.embed_3d_conformers_with_params_(1, brevantis.EmbedParams.dg().with_json('{"randomSeed": 42}'))
    assert embedded.num_3d_conformers() == 1
    assert brevantis.Molecule.from_mol(embedded.to_mol()).to_smiles() in completions


def as_mol2(block):
    """The same atoms, coordinates and bonds as a Mol2 text with element types."""
    lines = block.splitlines()
    atoms, bonds = int(lines[3][:3]), int(lines[3][3:6])
    atom_rows = [lines[4 + i].split() for i in range(atoms)]
    bond_rows = [lines[4 + atoms + i].split() for i in range(bonds)]
    text = ["@<TRIPOS>MOLECULE", "dione", f"{atoms} {bonds} 0 0 0", "SMALL", "NO_CHARGES", "", "@<TRIPOS>ATOM"]
    text += [f"{i + 1} {r[3]}{i + 1} {r[0]} {r[1]} {r[2]} {r[3]} 1 MOL 0.0" for i, r in enumerate(atom_rows)]
    text += ["@<TRIPOS>BOND"]
    text += [f"{i + 1} {r[0]} {r[1]} {r[2]}" for i, r in enumerate(bond_rows)]
    return "\n".join(text) + "\n"


def test_mol2_text_with_hydrogens_gives_the_canonical_smiles_of_its_molecule():
    read = brevantis.Molecule.from_mol2(as_mol2(DIONE_3D))
    assert read.to_smiles() == "O=C(C(=O)C1CC1)C1=CC1"
