import pytest

import brevantis


def test_pdb_block_round_trip():
    mol = brevantis.Molecule.from_smiles("CC(=O)[O-]")
    text = mol.to_pdb()
    assert text.splitlines()[0] == "HETATM    1  C1  UNL     1       0.000   0.000   0.000  1.00  0.00           C  "
    back = brevantis.Molecule.from_pdb(text)
    assert back.to_smiles() == "CC(=O)[O-]"
    assert back.to_pdb() == text
    framed = mol.to_pdb_with_params(brevantis.PdbWriteParams(flavor=16 | 32))
    assert "TER       5      UNL     1 \n" in framed and framed.endswith("END\n")


def test_pdb_errors():
    params = brevantis.PdbWriteParams(
        coordinate_selection=brevantis.MolCoordinateSelection.three_d(1), all_conformers=True
    )
    with pytest.raises(brevantis.MolecularIoError, match="all_conformers cannot be combined"):
        brevantis.Molecule.from_smiles("C").to_pdb_with_params(params)
    missing = brevantis.PdbWriteParams(coordinate_selection=brevantis.MolCoordinateSelection.two_d(4))
    with pytest.raises(brevantis.MolecularIoError, match="^PDB output has no TwoD coordinate set with id 4$"):
        brevantis.Molecule.from_smiles("C").to_pdb_with_params(missing)
    with pytest.raises(brevantis.MolecularIoError, match="PDB input failed at line 1 during atom record"):
        brevantis.Molecule.from_pdb("ATOM      1  C1\n")
