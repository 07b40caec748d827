"""A short form called with the arguments its declared overloads take by
position gives what its configured form gives."""

import pytest

from brevantis import FingerprintAdditionalOutput, Molecule, parse_smarts


@pytest.fixture
def ethanol():
    return Molecule.from_smiles("CCO")


@pytest.mark.parametrize("short", [
    "fingerprint_morgan", "fingerprint_atom_pair_count", "fingerprint_topological_torsion_sparse",
])
def test_a_positional_none_means_the_default_record(ethanol, short):
    assert _value(getattr(ethanol, short)(None)) == _value(getattr(ethanol, short)())


def test_a_positional_output_is_filled(ethanol):
    output = FingerprintAdditionalOutput()
    output.allocate_atom_counts()
    by_position = ethanol.fingerprint_atom_pair(output)
    assert by_position.on_bits() == ethanol.fingerprint_atom_pair().on_bits()
    assert output.atom_counts() == [2, 2, 2]


def test_a_positional_none_for_a_record_after_data(ethanol):
    query = parse_smarts("O")
    assert ethanol.has_substruct_match(query, None) is True
    with pytest.raises(TypeError, match="params must be SubstructMatchParams"):
        ethanol.has_substruct_match(query, 3)


def test_more_positional_arguments_than_any_form_takes(ethanol):
    with pytest.raises(TypeError):
        ethanol.fingerprint_atom_pair(None, None, None)


def _value(fingerprint):
    if hasattr(fingerprint, "on_bits"):
        return fingerprint.on_bits()
    return fingerprint.nonzero_elements()
