import pytest

import brevantis

ACETATE = """@<TRIPOS>MOLECULE
acetate
 7 6 1 0 0
SMALL
GASTEIGER

@<TRIPOS>ATOM
      1 C1     0.0000    0.0000    0.0000 C.3   1 ACT1 -0.1
      2 C2     1.5000    0.0000    0.0000 C.2   1 ACT1  0.2
      3 O1     2.1000    1.1000    0.0000 O.co2 1 ACT1 -0.6
      4 O2     2.1000   -1.1000    0.0000 O.co2 1 ACT1 -0.6
      5 H1    -0.4000    1.0000    0.0000 H     1 ACT1  0.1
      6 H2    -0.4000   -0.5000    0.9000 H     1 ACT1  0.1
      7 H3    -0.4000   -0.5000   -0.9000 H     1 ACT1  0.1
@<TRIPOS>BOND
     1    1    2 1
     2    2    3 ar
     3    2    4 ar
     4    1    5 1
     5    1    6 1
     6    1    7 1
"""


def test_mol2_text_and_files(tmp_path):
    mol = brevantis.Molecule.from_mol2(ACETATE)
    assert mol.to_smiles() == "CC(=O)[O-]"
    assert mol.property("_TriposChargeType").as_string() == "GASTEIGER"
    path = tmp_path / "acetate.mol2"
    path.write_text(ACETATE)
    params = brevantis.Mol2ReadParams(remove_hs=False, variant="corina")
    assert params.variant == brevantis.Mol2Type.Corina
    assert brevantis.Molecule.read_mol2_with_params(str(path), params).num_atoms() == 7
    assert brevantis.Molecule.read_mol2(str(path)).num_atoms() == 4


def test_mol2_errors():
    with pytest.raises(brevantis.MolecularIoError, match="MOL2 read: MOL2 parse failed: No MOLECULE block found"):
        brevantis.Molecule.from_mol2("")
    with pytest.raises(brevantis.MolecularIoError, match="MOL2 found no molecule record"):
        brevantis.Molecule.from_mol2(ACETATE.replace("C.2  ", "N.3  "))


def mol2_text(atoms, bonds, extra=""):
    text = f"@<TRIPOS>MOLECULE\nm\n {len(atoms)} {len(bonds)} 1 0 0\nSMALL\nNO_CHARGES\n\n@<TRIPOS>ATOM\n"
    for i, (kind, x, y, z) in enumerate(atoms, 1):
        text += f"{i:7d} A{i:<4d} {x:9.4f} {y:9.4f} {z:9.4f} {kind:<6} 1 UNL1\n"
    text += "@<TRIPOS>BOND\n"
    for i, (a, b) in enumerate(bonds, 1):
        text += f"{i:6d} {a:4d} {b:4d} 1\n"
    return text + extra


def mol_block(atoms, bonds, charges=()):
    text = f"m\n  test\n\n{len(atoms):3d}{len(bonds):3d}  0  0  0  0  0  0  0  0999 V2000\n"
    for kind, x, y, z in atoms:
        symbol = kind.split(".")[0].capitalize()
        text += f"{x:10.4f}{y:10.4f}{z:10.4f} {symbol:<3} 0  0  0  0  0  0  0  0  0  0  0  0\n"
    for a, b in bonds:
        text += f"{a:3d}{b:3d}  1  0\n"
    for atom, charge in charges:
        text += f"M  CHG  1 {atom:3d} {charge:3d}\n"
    return text + "M  END\n"


def aqua_complex(metal):
    # The ion at the origin with six waters on the axes, their hydrogens
    # pointing away (O-H 0.96 A, H-O-H 104.5 degrees).
    atoms, bonds = [(metal, 0.0, 0.0, 0.0)], []
    for axis, sign, across in [(0, 1, 1), (0, -1, 1), (1, 1, 2), (1, -1, 2), (2, 1, 0), (2, -1, 0)]:
        oxygen = [0.0, 0.0, 0.0]
        oxygen[axis] = 2.0 * sign
        atoms.append(("O.3", *oxygen))
        o = len(atoms)
        for side in (1.0, -1.0):
            h = list(oxygen)
            h[axis] += 0.5877 * sign
            h[across] += 0.7591 * side
            atoms.append(("H", *h))
            bonds.append((o, len(atoms)))
    return atoms, bonds


KEEP_HS = brevantis.Mol2ReadParams(remove_hs=False)
KEEP_HS_MOL = brevantis.SdfReadParams(remove_hs=False)
WITH_IONS = brevantis.MmffEvaluationParams(ignore_interfragment_interactions=False)


def energy(molecule):
    return molecule.mmff_energy_gradient_with_params(WITH_IONS).energy()


def test_capital_element_types_give_the_mmff94_energy_of_the_molecule():
    atoms = [("C.3", 0.0, 0.0, 0.0), ("CL", 1.78, 0.0, 0.0), ("H", -0.36, 1.03, 0.0),
             ("H", -0.36, -0.51, 0.89), ("H", -0.36, -0.51, -0.89)]
    bonds = [(1, 2), (1, 3), (1, 4), (1, 5)]
    capital = brevantis.Molecule.from_mol2_with_params(mol2_text(atoms, bonds), KEEP_HS)
    assert capital.to_smiles() == "[H]C([H])([H])Cl"
    typed = capital.mmff_properties()
    assert [typed.atom_type(i) for i in range(5)] == [1, 12, 5, 5, 5]
    mixed = [("Cl", *atoms[1][1:]) if i == 1 else a for i, a in enumerate(atoms)]
    assert energy(capital) == energy(brevantis.Molecule.from_mol2_with_params(mol2_text(mixed, bonds), KEEP_HS))
    from_mol = brevantis.Molecule.from_mol_with_params(mol_block(atoms, bonds), KEEP_HS_MOL)
    assert energy(capital) == pytest.approx(energy(from_mol), abs=1e-9)
    with pytest.raises(brevantis.MolecularIoError, match="Element 'QX' not found"):
        brevantis.Molecule.from_mol2(mol2_text([("QX", 0.0, 0.0, 0.0)], []))


@pytest.mark.parametrize("metal", ["Cu", "CU"])
def test_copper_aqua_complex(metal):
    atoms, bonds = aqua_complex(metal)
    reference = brevantis.Molecule.from_mol_with_params(mol_block(atoms, bonds, [(1, 2)]), KEEP_HS_MOL)
    charged = brevantis.Molecule.from_mol2_with_params(
        mol2_text(atoms, bonds, "@<TRIPOS>UNITY_ATOM_ATTR\n1 1\nAtomExpr +2\n"), KEEP_HS)
    assert charged.to_smiles() == reference.to_smiles() == "[Cu+2]." + ".".join(["[H]O[H]"] * 6)
    assert charged.mmff_properties().atom_type(0) == 98  # CU+2
    assert energy(charged) == pytest.approx(energy(reference), abs=1e-9)
    assert energy(charged) < -200.0


# Without formal charges the reader guesses from valences alone. An element
# whose valence list is "any" is never given a charge from it; the alkali and
# alkaline-earth ions take the charge of their one valence.
@pytest.mark.parametrize("metal, charge", [("Cu", 0), ("CU", 0), ("Fe", 0), ("Zn", 0), ("Co", 0),
                                           ("Na", 1), ("K", 1), ("Mg", 2), ("Ca", 2)])
def test_bare_ion_charge_guessed_from_valences(metal, charge):
    guessed = brevantis.Molecule.from_mol2(mol2_text([(metal, 0.0, 0.0, 0.0)], []))
    assert guessed.atom(0).formal_charge() == charge


def mol2_from_layout(smiles):
    """The molecule with its hydrogens and 2D layout as a Mol2 text (every z 0)."""
    block = brevantis.Molecule.from_smiles(smiles).with_hydrogens().with_2d_coordinates().to_mol()
    lines = block.splitlines()
    atoms, bonds = int(lines[3][:3]), int(lines[3][3:6])
    rows = [lines[4 + i].split() for i in range(atoms)]
    atom_rows = [(r[3], float(r[0]), float(r[1]), float(r[2])) for r in rows]
    bond_rows = [lines[4 + atoms + i].split() for i in range(bonds)]
    text = mol2_text(atom_rows, [(int(r[0]), int(r[1])) for r in bond_rows])
    # mol2_text writes single bonds; put the block's orders back.
    head, bond_part = text.split("@<TRIPOS>BOND\n")
    fixed = [f"{i:6d} {int(r[0]):4d} {int(r[1]):4d} {r[2]}" for i, r in enumerate(bond_rows, 1)]
    return head + "@<TRIPOS>BOND\n" + "\n".join(fixed) + "\n", atoms


# A flat layout makes the four-connected S and P centres square planar; their
# tags name bonds among all the molecule's bonds, which with the hydrogens
# kept lie far past the centre's own few.
@pytest.mark.parametrize("smiles", [
    "O=C1/C(=C/NC2CCS(=O)(=O)C2)c2ccccc2C(=O)N1c1ccccc1",
    "CS(=O)(=O)Nc1ccccc1",
    "CCOP(=O)(OCC)OCC",
    "CC(=O)Nc1ccc(O)cc1",
])
def test_mol2_with_hydrogens_kept_writes_the_molecule_read_without_them(smiles):
    text, atoms = mol2_from_layout(smiles)
    kept = brevantis.Molecule.from_mol2_with_params(text, KEEP_HS)
    assert kept.num_atoms() == atoms
    removed = brevantis.Molecule.from_mol2(text)
    assert brevantis.Molecule.from_smiles(kept.to_smiles()).to_smiles() == removed.to_smiles()


# The coordinates alone give a double bond its stereo, whether the
# hydrogens go before the stereo is assigned or stay.
@pytest.mark.parametrize("smiles", ["C/C=C/C", "C/C=C\\C", "O=C(O)/C=C\\c1ccccc1"])
@pytest.mark.parametrize("params", [brevantis.Mol2ReadParams(), KEEP_HS], ids=["removed", "kept"])
def test_double_bond_stereo_comes_from_the_coordinates(smiles, params):
    text, _ = mol2_from_layout(smiles)
    read = brevantis.Molecule.from_mol2_with_params(text, params)
    expected = brevantis.Molecule.from_smiles(smiles).to_smiles()
    assert brevantis.Molecule.from_smiles(read.to_smiles()).to_smiles() == expected
