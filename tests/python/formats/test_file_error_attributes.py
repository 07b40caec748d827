import pytest

import brevantis
from brevantis import MolBlockWriteParams, MolCoordinateSelection, Molecule, PdbWriteParams, XyzWriteParams

MOL = Molecule.from_smiles("CO").with_2d_coordinate_block([[0.0, 0.0], [1.5, 0.0]]).with_added_3d_conformer(
    [[0.0, 0.0, 0.0], [1.4, 0.0, 0.1]])


def mol_params(selection):
    return MolBlockWriteParams(coordinate_selection=selection)


@pytest.mark.parametrize(
    "call, kind, attributes, cause",
    [
        (lambda: MOL.to_mol(), "MolWrite",
         {"coordinate_kind": "AmbiguousCoordinates", "two_d": 1, "three_d": 1}, brevantis.MolWriteError),
        (lambda: MOL.to_mol_with_params(mol_params(MolCoordinateSelection.three_d(7))), "MolWrite",
         {"coordinate_kind": "MissingCoordinate", "dimension": "3d", "coordinate_id": 7}, brevantis.MolWriteError),
        (lambda: MOL.to_sdf_3d_with_params(mol_params(MolCoordinateSelection.two_d(0))), "MolWrite",
         {"coordinate_kind": "CoordinateDimensionMismatch"}, brevantis.MolWriteError),
        (lambda: MOL.to_xyz_with_params(XyzWriteParams(9)), "XyzWrite", {"conformer_id": 9},
         brevantis.XyzWriteError),
        (lambda: Molecule.from_xyz_block("2\nx\nC 0 0 0\nO 1 zz 0\n"), "XyzRead", {"value": "zz", "line": 3},
         brevantis.XyzReadError),
    ],
)
def test_file_errors_carry_what_the_held_error_says(call, kind, attributes, cause):
    with pytest.raises(brevantis.MolecularIoError) as raised:
        call()
    error = raised.value
    assert (error.domain, error.kind) == ("io", kind)
    assert {name: getattr(error, name) for name in attributes} == attributes
    assert type(error.__cause__) is cause
    assert not hasattr(error.__cause__, "kind")


def test_pdb_write_failure_has_its_own_error_as_cause():
    params = PdbWriteParams(coordinate_selection=MolCoordinateSelection.three_d(5))
    with pytest.raises(brevantis.MolecularIoError) as raised:
        MOL.to_pdb_with_params(params)
    assert raised.value.kind == "PdbWrite"
    cause = raised.value.__cause__
    assert type(cause) is brevantis.PdbWriteError
    assert (cause.domain, cause.kind, cause.dimension, cause.coordinate_id) == ("io", "MissingCoordinate", "3d", 5)
