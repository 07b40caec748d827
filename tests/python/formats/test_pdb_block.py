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


@pytest.mark.parametrize(
    "xyz, field",
    [
        ("1\n\nC 10000 0 0\n", "PDB x coordinate 10000.000 does not fit its columns"),
        ("1\n\nC 0 0 -1000\n", "PDB z coordinate -1000.000 does not fit its columns"),
        ("100000\n\n" + "C 0 0 0\n" * 100000, "PDB serial number 100000 does not fit its columns"),
    ],
)
def test_pdb_fields_wider_than_their_columns_are_refused(xyz, field):
    mol = brevantis.Molecule.from_xyz_block(xyz)
    with pytest.raises(brevantis.MolecularIoError, match=f"^{field}$") as raised:
        mol.to_pdb()
    assert raised.value.kind == "PdbWrite"


def test_pdb_fields_at_their_widths_are_written_in_place():
    mol = brevantis.Molecule.from_xyz_block("2\n\nC 9999.999 -999.999 0\nC 0 0 0\n")
    line = mol.to_pdb().splitlines()[0]
    assert len(line) == 80 and line[30:54] == "9999.999-999.999   0.000"


def hetatm(serial, name, x, y, element):
    return f"HETATM{serial:5d} {name:<4} HOH A   1    {x:8.3f}{y:8.3f}{0.0:8.3f}  1.00  0.00          {element:>2}\n"


WATER = hetatm(1, "O", 0.0, 0.0, "O") + hetatm(2, "H1", 0.957, 0.0, "H") + hetatm(3, "H2", -0.24, 0.927, "H") + "END\n"


def test_pdb_text_becomes_the_molecule_of_the_structure_conversion():
    default = brevantis.Molecule.from_pdb(WATER)
    converted = brevantis.BioStructure.from_pdb(WATER).to_molecule()
    assert default.num_atoms() == converted.num_atoms() == 1
    kept = brevantis.Molecule.from_pdb_with_params(WATER, brevantis.BioMoleculeParams(remove_hs=False))
    assert kept.num_atoms() == 3
    assert type(kept) is brevantis.Molecule


def test_pdb_text_read_failures():
    with pytest.raises(brevantis.MolecularIoError) as info:
        brevantis.Molecule.from_pdb_with_params("ATOM      1  C1\n", brevantis.BioMoleculeParams())
    assert info.value.kind == "PdbRead"
    assert str(info.value).startswith("PDB input failed at line 1 during ")
    assert isinstance(info.value.__cause__, brevantis.BioPdbReadError)
    with pytest.raises(TypeError, match="params"):
        brevantis.Molecule.from_pdb_with_params(WATER, brevantis.PdbWriteParams())
    with pytest.raises(
        TypeError, match=r"^from_pdb_with_params\(\) missing 2 required positional arguments: 'text' and 'params'$"
    ):
        brevantis.Molecule.from_pdb_with_params()
