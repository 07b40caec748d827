"""What a failed stereoisomer enumeration raises from the Molecule methods."""

import pickle

import pytest

import brevantis
from brevantis import Molecule, StereoisomerOptions


def refusing(bits):
    raise ValueError("no bits")


@pytest.mark.parametrize("start", [
    lambda m: m.enumerate_stereoisomers_with_random_bits(StereoisomerOptions(max_isomers=3), refusing),
    lambda m: m.enumerate_stereoisomers_with_options(
        StereoisomerOptions(max_isomers=3, random_source=brevantis.StereoisomerRandomSource.from_random_bits(refusing))),
])
def test_a_failed_run_is_named_and_keeps_the_source_error(start):
    with pytest.raises(brevantis.EnumerationRunError) as raised:
        start(Molecule.from_smiles("CC(O)C(N)C(F)Cl")).next()
    error = raised.value
    assert (error.domain, error.kind) == ("stereoisomers", "Enumeration")
    restored = pickle.loads(pickle.dumps(error))
    assert (type(restored), restored.domain, restored.kind, str(restored)) == (
        brevantis.EnumerationRunError, "stereoisomers", "Enumeration", str(error))
    while error.__cause__ is not None:
        error = error.__cause__
    assert isinstance(error, ValueError) and str(error) == "no bits"
