import pytest

import brevantis

ETHANOL = (
    "ethanol\n  test\n\n"
    "  3  2  0  0  0  0  0  0  0  0999 V2000\n"
    "    0.0000    0.0000    0.0000 C   0  0  0  0  0  0  0  0  0  0  0  0\n"
    "    1.5000    0.0000    0.0000 C   0  0  0  0  0  0  0  0  0  0  0  0\n"
    "    3.0000    0.0000    0.0000 O   0  0  0  0  0  0  0  0  0  0  0  0\n"
    "  1  2  1  0\n  2  3  1  0\nM  END\n"
)


def test_mol_text_and_files_read_into_molecules(tmp_path):
    assert brevantis.Molecule.from_mol(ETHANOL).to_smiles() == "CCO"
    path = tmp_path / "two.sdf"
    path.write_text(ETHANOL + "> <id>\n1\n\n$$$$\n" + ETHANOL.replace("O   0", "N   0") + "$$$$\n")
    first = brevantis.Molecule.read_sdf(str(path))
    assert first.to_smiles() == "CCO"
    assert brevantis.Molecule.from_sdf(ETHANOL + "> <id>\n7\n\n$$$$\n").to_smiles() == "CCO"
    mol_path = tmp_path / "one.mol"
    mol_path.write_text(ETHANOL)
    assert brevantis.Molecule.read_mol(str(mol_path)).to_smiles() == "CCO"


def test_bad_input_raises_with_the_line_and_path(tmp_path):
    with pytest.raises(brevantis.SdfError, match="Element 'Xx' not found"):
        brevantis.Molecule.from_mol(ETHANOL.replace("O   0", "Xx  0"))
    with pytest.raises(brevantis.SdfError, match="Cannot process coordinates on line 5"):
        brevantis.Molecule.from_mol(ETHANOL.replace("0.0000    0.0000    0.0000 C", "0.0000    0.0000    0.00E0 C", 1))
    missing = tmp_path / "missing.sdf"
    with pytest.raises(brevantis.MolecularIoError) as raised:
        brevantis.Molecule.read_sdf(str(missing))
    assert str(missing) in str(raised.value)
    empty = tmp_path / "empty.sdf"
    empty.write_text("")
    with pytest.raises(brevantis.MolecularIoError, match="SDF found no molecule record"):
        brevantis.Molecule.read_sdf(str(empty))


def halomethane(stereo):
    return (
        "\n  test\n\n"
        "  4  3  0  0  0  0  0  0  0  0999 V2000\n"
        "    0.0000    0.0000    0.0000 C   0  0  0  0  0  0  0  0  0  0  0  0\n"
        "    0.0000    1.0000    0.0000 F   0  0  0  0  0  0  0  0  0  0  0  0\n"
        "   -0.8660   -0.5000    0.0000 Cl  0  0  0  0  0  0  0  0  0  0  0  0\n"
        "    0.8660   -0.5000    0.0000 Br  0  0  0  0  0  0  0  0  0  0  0  0\n"
        f"  1  2  1  {stereo}\n  1  3  1  0\n  1  4  1  0\nM  END\n"
    )


def test_wedge_and_hash_give_the_two_enantiomers():
    flat, wedge, hashed = (brevantis.Molecule.from_mol(halomethane(s)).to_smiles() for s in (0, 1, 6))
    assert "@" not in flat and "@" in wedge and "@" in hashed and wedge != hashed
    assert wedge.replace("@", "") == hashed.replace("@", "") == "F[CH](Cl)Br" and flat == "FC(Cl)Br"
