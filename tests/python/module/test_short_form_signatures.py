"""Short forms that also take their configured twin's arguments report the
native short form's signature through inspect, class methods included."""

import inspect

import pytest

import brevantis


@pytest.mark.parametrize("owner, name, expected", [
    ("SdfReader", "open", "(path)"),
    ("SdfDataset", "open", "(path, index=None, build=None)"),
    ("MoleculeBatch", "read_sdf", "(path, errors=None, n_jobs=None, progress_bar=False)"),
    ("MoleculeBatch", "from_sdf_records", "(text, errors=None, n_jobs=None)"),
    ("Molecule", "read_sdf", "(path)"),
    ("Molecule", "from_inchi", "(text, params=None, *, sanitize=None, remove_hs=None)"),
])
def test_short_form_signature_is_the_native_one(owner, name, expected):
    assert str(inspect.signature(getattr(getattr(brevantis, owner), name))) == expected


def short_forms():
    for owner_name in dir(brevantis):
        owner = getattr(brevantis, owner_name)
        if isinstance(owner, type):
            for name, attribute in vars(owner).items():
                function = getattr(attribute, "__func__", None)
                if type(function).__name__ == "_ShortForm":
                    yield pytest.param(owner, name, id=f"{owner_name}.{name}")


@pytest.mark.parametrize("owner, name", list(short_forms()))
def test_every_class_level_short_form_matches_its_text_signature(owner, name):
    # The text signature names the class receiver "$cls"; a caller never passes it.
    text = getattr(owner, name).__text_signature__.replace("($cls, ", "(")
    assert str(inspect.signature(getattr(owner, name))) == text
