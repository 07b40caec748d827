"""The __cause__ chain of a raised error follows the sources its variants
report: a variant that reports none ends the chain at the error itself."""

import pytest

import brevantis
from brevantis import McsParameters, Molecule


def mcs_of(*smiles, **options):
    return lambda: brevantis.maximum_common_substructure_with_params(
        [Molecule.from_smiles(s) for s in smiles], McsParameters(**options))


@pytest.mark.parametrize("call, error, kind, chain", [
    (mcs_of("CCO"), brevantis.McsError, "State", []),
    (mcs_of("CCO", "CC", threshold=2.0), brevantis.McsError, "State", []),
    (lambda: Molecule.from_smiles("C1CC"), brevantis.SmilesError, "Parse", [("ValueError", None)]),
])
def test_cause_chain(call, error, kind, chain):
    with pytest.raises(error) as info:
        call()
    assert info.value.kind == kind
    links, cause = [], info.value.__cause__
    while cause is not None:
        links.append((type(cause).__name__, getattr(cause, "kind", None)))
        cause = cause.__cause__
    assert links == chain
