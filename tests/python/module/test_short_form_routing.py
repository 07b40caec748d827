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


def test_every_short_form_takes_its_configuration_objects():
    """A short form either names its configuration parameters itself or is
    wrapped so that `f(P)` reaches the configured form; none is left taking
    keywords alone."""
    import inspect
    import sys

    import brevantis

    document = brevantis._binding_configuration_document()
    projection = sys.modules["_brevantis_configuration"]
    missing = []
    for base, _, configurations in projection.pairs(document["entries"], document.get("keywords")):
        owner_name = base["semantic_id"].rsplit(".", 1)[0]
        owner = brevantis if base["owner"] == "module" else getattr(brevantis, owner_name)
        short = inspect.getattr_static(owner, base["python_name"])
        short = getattr(short, "__func__", short)
        if getattr(short, "_configuration_contract", None) is not None:
            continue
        parameters = inspect.signature(getattr(owner, base["python_name"])).parameters
        missing += [f"{base['semantic_id']}({name})" for name, _ in configurations if name not in parameters]
    assert missing == []
