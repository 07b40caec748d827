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
