"""A short form sends a call the configured way exactly when a positional
argument is, by isinstance, one of its configuration classes: objects whose
class attribute claims such a class count as isinstance counts them."""

import pytest

from brevantis import Molecule, SubstructMatchParams, parse_smarts


class ClaimsByProperty:
    @property
    def __class__(self):
        return SubstructMatchParams


class ClaimsByHook:
    def __getattribute__(self, name):
        if name == "__class__":
            return SubstructMatchParams
        return object.__getattribute__(self, name)


class Unrelated:
    pass


@pytest.mark.parametrize("argument, configured", [
    (SubstructMatchParams(), True),
    (ClaimsByProperty(), True),
    (ClaimsByHook(), True),
    (Unrelated(), False),
    (object(), False),
])
def test_a_positional_argument_routes_as_isinstance_says(argument, configured):
    assert isinstance(argument, SubstructMatchParams) == configured
    molecule, query = Molecule.from_smiles("CCO"), parse_smarts("O")
    if isinstance(argument, SubstructMatchParams) and type(argument) is SubstructMatchParams:
        assert molecule.has_substruct_match(query, argument) is True
        return
    with pytest.raises(TypeError) as raised:
        molecule.has_substruct_match(query, argument)
    # The configured way checks the object itself; the direct way refuses
    # the extra argument.
    assert ("is not an instance of" in str(raised.value)) == configured
