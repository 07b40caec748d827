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


PLAIN = Molecule.from_smiles("CO")
STRUCTURE = brevantis.BioStructure.from_pdb(PLAIN.to_pdb())
BATCH = brevantis.MoleculeBatch.from_smiles_list(["CO"])


# An empty path names no file; every reader and writer says so with the
# path shown quoted, before the file system is touched.
@pytest.mark.parametrize(
    "call, error, message",
    [
        (lambda: PLAIN.write_xyz(""), brevantis.MolecularIoError, '"": No such file or directory'),
        (lambda: PLAIN.write_mol(""), brevantis.MolecularIoError, '"": No such file or directory'),
        (lambda: PLAIN.write_sdf(""), brevantis.MolecularIoError, '"": No such file or directory'),
        (lambda: PLAIN.write_sdf_files(""), brevantis.MolecularIoError, '"": directory does not exist'),
        (lambda: Molecule.read_xyz(""), brevantis.MolecularIoError, '"": No such file or directory'),
        (lambda: Molecule.read_mol(""), brevantis.MolecularIoError, '"": No such file or directory'),
        (lambda: Molecule.read_mol2(""), brevantis.MolecularIoError, '"": No such file or directory'),
        (lambda: Molecule.read_sdf(""), brevantis.MolecularIoError, '"": No such file or directory'),
        (lambda: brevantis.SdfDataset.open(""), brevantis.MolecularIoError, '"": No such file or directory'),
        (lambda: brevantis.SdfRecordStream.open(""), brevantis.MolecularIoError, '"": No such file or directory'),
        (lambda: BATCH.write_sdf(""), brevantis.BatchValidationError, 'batch.write_sdf: "": No such file'),
        (lambda: STRUCTURE.write_pdb(""), FileNotFoundError, 'failed to write "": No such file'),
        (lambda: STRUCTURE.write_mmcif(""), FileNotFoundError, 'mmCIF file "": No such file'),
        (lambda: brevantis.BioStructure.read(""), brevantis.BioReadError, 'Unknown format of "".'),
        (lambda: brevantis.BioStructure.read_with_format("", brevantis.BioCoordinateFormat.Pdb),
         FileNotFoundError, '"": No such file or directory'),
        (lambda: PLAIN.write_svg("", 10, 10), brevantis.DrawingWriteError, "No such file or directory"),
    ],
)
def test_an_empty_path_is_named_in_the_message(tmp_path, monkeypatch, call, error, message):
    monkeypatch.chdir(tmp_path)
    with pytest.raises(error) as raised:
        call()
    assert message in str(raised.value)
    assert list(tmp_path.iterdir()) == []
