import pytest

import brevantis


def atoms(mol):
    return [a.element().symbol() for a in mol.atoms()]


def test_xyz_text_reads_atoms_and_one_conformer():
    mol = brevantis.Molecule.from_xyz_block("3\n  water  \nO 0 0 0\nH\t0.96\t0\t0\nH -0.24 0.93 0\n\n  \n")
    assert atoms(mol) == ["O", "H", "H"]
    assert mol.num_bonds() == 0
    assert mol.property("_FileComments").as_string() == "  water  "
    assert mol.to_xyz().splitlines()[3].split() == ["H", "0.960000", "0.000000", "0.000000"]

    empty = brevantis.Molecule.from_xyz_block("0\ncomment\n")
    assert empty.num_atoms() == 0 and empty.property("_FileComments") is None
    assert atoms(brevantis.Molecule.from_xyz_block("2\r\n\r\nCL 1 2 3\r\n* 0 0 0\n")) == ["Cl", "*"]
    # A count line of spaces alone counts no atoms; so does an empty one.
    for blank in ("\n", "   \ncomment\n"):
        assert brevantis.Molecule.from_xyz_block(blank).num_atoms() == 0
    zeros = brevantis.Molecule.from_xyz_block("1\n\nC 0.000 -0 +0.0\n")
    assert zeros.to_xyz().split()[2:] == ["0.000000", "-0.000000", "0.000000"]


@pytest.mark.parametrize(
    "text, message",
    [
        ("", "XYZ read: empty XYZ block"),
        ("1\t\n\nC 0 0 0\n", "XYZ read: unable to recognize the number of atoms: cannot convert '1\t' to unsigned int on line 0"),
        ("+1\n\nC 0 0 0\n", "cannot convert '+1' to unsigned int on line 0"),
        ("4294967296\n\n", "cannot convert '4294967296' to unsigned int on line 0"),
        ("2\n\nC 0 0 0\n", "XYZ read: EOF hit while reading atoms"),
        ("1\n\nC 1 2\n", "XYZ read: missing coordinates on line 2"),
        ("1\n\nC 1 2 3 4\n", "XYZ read: cannot convert '3 4' to double on line 2"),
        ("1\n\nC 1e2 0 0\n", "cannot convert '1e2' to double on line 2"),
        ("1\n\ncl 0 0 0\n", "XYZ read: Element 'cl' not found"),
        ("1\n\nC 0 0 0\nC 0 0 0\n", "XYZ read: More lines than expected"),
        ("0\n\nC 0 0 0\n", "More lines than expected"),
        ("1\n\nC 0 0 0\r", "cannot convert '0\r' to double on line 2"),
        ("1\n\nC 0 " + "9" * 400 + " 0\n", "cannot convert '" + "9" * 400 + "' to double on line 2"),
        ("1\n\nC 0 0." + "0" * 400 + "1 0\n", "cannot convert '0." + "0" * 400 + "1' to double on line 2"),
        ("1\n\nC 0 1e-400 0\n", "cannot convert '1e-400' to double on line 2"),
        ("1\n\nC 1,5 0 0\n", "cannot convert '1,5' to double on line 2"),
    ],
)
def test_malformed_xyz_text(text, message):
    with pytest.raises(brevantis.MolecularIoError) as raised:
        brevantis.Molecule.from_xyz_block(text)
    assert message in str(raised.value)


def test_xyz_files_round_trip(tmp_path):
    mol = brevantis.Molecule.from_xyz_block("2\nbond\nC 0.000000 0.000000 0.000000\nO 1.200000 0.000000 0.000000\n")
    path = tmp_path / "co.xyz"
    mol.write_xyz(str(path))
    back = brevantis.Molecule.read_xyz(str(path))
    assert atoms(back) == ["C", "O"] and back.to_xyz() == mol.to_xyz()
    with pytest.raises(brevantis.MolecularIoError, match="XYZ write: XYZ conformer id 7 was not found"):
        mol.write_xyz_with_params(str(path), brevantis.XyzWriteParams(conformer_id=7))
    assert path.read_text() == mol.to_xyz()
    with pytest.raises(brevantis.MolecularIoError, match=str(tmp_path / "no" / "x.xyz")):
        mol.write_xyz(str(tmp_path / "no" / "x.xyz"))
