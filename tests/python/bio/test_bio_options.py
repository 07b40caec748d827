import numpy
import pytest

from brevantis import BioMoleculeParams, BioPdbWriteParams

WRITE_FIELDS = ["ter_records", "numbered_ter", "ter_ignores_type", "preserve_serial", "end_record"]


def test_pdb_write_options_by_position_and_keyword():
    assert [getattr(BioPdbWriteParams(), f) for f in WRITE_FIELDS] == [True, True, False, False, True]
    assert [getattr(BioPdbWriteParams(False, False), f) for f in WRITE_FIELDS] == [False, False, False, False, True]
    assert BioPdbWriteParams(end_record=numpy.bool_(False)).end_record is False
    assert BioPdbWriteParams.__text_signature__ == (
        "(ter_records=True, numbered_ter=True, ter_ignores_type=False, preserve_serial=False, end_record=True)"
    )
    assert BioPdbWriteParams.__doc__.startswith("Writable configuration for PDB text formatting.\n\nSet fields")
    with pytest.raises(TypeError):
        BioPdbWriteParams(1)


def test_pdb_write_assignment_writes_in_place():
    params = BioPdbWriteParams()
    params.end_record = False
    assert params.end_record is False
    with pytest.raises(TypeError) as info:
        params.end_record = 1
    assert "while processing 'value'" in info.value.__notes__[0]
    assert params.end_record is False
    with pytest.raises(AttributeError, match="unknown configuration field"):
        params.ter = True


def test_molecule_options():
    params = BioMoleculeParams()
    assert (params.sanitize, params.remove_hs, params.flavor, params.proximity_bonding) == (True, True, 0, True)
    params.flavor = 4294967295
    assert params.flavor == 4294967295
    for value, message in [(-1, "number too small"), (4294967296, "number too large")]:
        with pytest.raises(OverflowError, match=message):
            BioMoleculeParams(flavor=value)
        with pytest.raises(OverflowError, match=message):
            params.flavor = value
    assert params.flavor == 4294967295
    with pytest.raises(TypeError):
        BioMoleculeParams(remove_hs=0)
    with pytest.raises(TypeError):
        BioMoleculeParams(True)
    assert BioMoleculeParams.__text_signature__ == "(*, sanitize=True, remove_hs=True, flavor=0, proximity_bonding=True)"
    assert BioMoleculeParams.__doc__.startswith("Writable configuration for structural BIO-to-Molecule conversion.")
