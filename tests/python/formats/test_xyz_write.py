import pytest

import brevantis
from brevantis import Molecule, XyzWriteParams


def test_xyz_text_of_the_3d_conformer():
    mol = Molecule.from_smiles("O water").with_added_3d_conformer([[0.5, -1.0, 0.25]])
    assert mol.to_xyz() == "1\nwater\nO      0.500000   -1.000000    0.250000\n"
    assert mol.to_xyz_with_params(XyzWriteParams(precision=1)) == "1\nwater\nO      0.5   -1.0    0.2\n"
    assert Molecule.from_smiles("O").to_xyz() == ""
    with pytest.raises(brevantis.MolecularIoError, match="^XYZ write: XYZ conformer id 4 was not found$") as failed:
        mol.to_xyz_with_params(XyzWriteParams(4))
    assert failed.value.kind == "XyzWrite"
    assert type(failed.value.__cause__) is brevantis.XyzWriteError


@pytest.mark.parametrize(
    "args, kwargs, fields",
    [((), {}, (None, 6)), ((3,), {}, (3, 6)), ((3, 2), {}, (3, 2)), ((None,), {"precision": 1}, (None, 1)),
     ((), {"conformer_id": 2**64 - 1}, (2**64 - 1, 6))],
)
def test_xyz_params_take_positions_or_keywords(args, kwargs, fields):
    params = XyzWriteParams(*args, **kwargs)
    assert (params.conformer_id, params.precision) == fields


@pytest.mark.parametrize("args, error", [((1, 2, 3), TypeError), ((-1,), OverflowError), ((2**64,), OverflowError),
                                         ((0, 2**32), OverflowError), ((0, -1), OverflowError)])
def test_xyz_params_refuse(args, error):
    with pytest.raises(error):
        XyzWriteParams(*args)


@pytest.mark.parametrize("cls", [XyzWriteParams, brevantis.MolBlockWriteParams, brevantis.BioPdbReadParams])
def test_configuration_replace_is_documented_by_its_signature_alone(cls):
    method = cls._configuration_replace
    assert method.__text_signature__ == "($self, value)"
    assert not method.__doc__
