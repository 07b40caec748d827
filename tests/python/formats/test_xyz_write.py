import pytest

import brevantis
from brevantis import Molecule, XyzWriteParams


def test_xyz_text_of_the_3d_conformer():
    mol = Molecule.from_smiles("O water").with_added_3d_conformer([[0.5, -1.0, 0.25]])
    assert mol.to_xyz() == "1\nwater\nO      0.500000   -1.000000    0.250000\n"
    assert mol.to_xyz_with_params(XyzWriteParams(precision=1)) == "1\nwater\nO      0.5   -1.0    0.2\n"
    assert Molecule.from_smiles("O").to_xyz() == ""
    with pytest.raises(brevantis.XyzWriteError, match="XYZ conformer id 4 was not found"):
        mol.to_xyz_with_params(XyzWriteParams(conformer_id=4))
