import fractions

import numpy as np
import pytest

import brevantis
from brevantis import _binding_convert_probe as probe

# The module exception of caller-supplied coordinates, whichever area adds it
# to the module.
COORDINATE_INPUT = "CoordinateInputError"


@pytest.mark.parametrize(
    "home, path, expected",
    [
        ("/home/u", "~", "/home/u"),
        ("/home/u", "~/a/b", "/home/u/a/b"),
        ("/home/u", "~/", "/home/u/"),
        ("/home/u", "~//x", "/home/u/x"),
        ("/home/u", "~user/x", "~user/x"),
        ("/home/u", "a/~/b", "a/~/b"),
        ("/home/u", "", ""),
        ("/home/u/", "~/x", "/home/u/x"),
    ],
)
def test_home_expansion(monkeypatch, home, path, expected):
    monkeypatch.setenv("HOME", home)
    assert probe("home", path) == expected


@pytest.mark.parametrize("path", ["~", "~/x"])
@pytest.mark.parametrize("home", [None, ""])
def test_home_expansion_without_home(monkeypatch, path, home):
    if home is None:
        monkeypatch.delenv("HOME")
    else:
        monkeypatch.setenv("HOME", home)
    with pytest.raises(ValueError, match=r"^cannot expand '~': HOME is not set$"):
        probe("home", path)


def test_user_expansion_normalises_through_pathlib(monkeypatch):
    monkeypatch.setenv("HOME", "/home/u")
    assert probe("user", "~/a//b/") == "/home/u/a/b"
    assert probe("user", "x/./y//") == "x/y"
    assert probe("user", "") == "."


def test_strict_decoding():
    assert probe("decode", "Cé".encode()) == "Cé"
    with pytest.raises(UnicodeDecodeError):
        probe("decode", b"C\xff")


@pytest.mark.parametrize(
    "value, rows, two_d, expected",
    [
        ([[0, 1, 2], [3, 4, 5]], 2, False, [[0.0, 1.0, 2.0], [3.0, 4.0, 5.0]]),
        (np.array([[1, 2], [3, 4]], dtype=np.int64), 2, True, [[1.0, 2.0], [3.0, 4.0]]),
        (np.arange(12.0).reshape(3, 4)[::-1, 1:], 3, False, [[9.0, 10.0, 11.0], [5.0, 6.0, 7.0], [1.0, 2.0, 3.0]]),
        (np.zeros((0, 3)), 0, False, []),
    ],
    ids=["nested-lists", "int64-2d", "strided-reversed", "empty"],
)
def test_coordinate_input_accepted(value, rows, two_d, expected):
    assert probe("coordinates", value, rows, two_d) == expected


@pytest.mark.parametrize(
    "value, rows, two_d, exc, message, attrs",
    [
        ([[0, 1]], 1, False, COORDINATE_INPUT,
         "3D coordinates must have shape (num_atoms, 3); row 0 has 2 columns",
         {"kind": "Shape", "dimension": "3D", "row": 0, "columns": 2, "expected_columns": "3"}),
        ([[0, 1, 2, 3]], 1, True, COORDINATE_INPUT,
         "2D coordinates must have shape (num_atoms, 2 or 3); row 0 has 4 columns", {"expected_columns": "2 or 3"}),
        (np.zeros((2, 4), dtype=object), 3, False, COORDINATE_INPUT,
         "3D coordinates row count mismatch: expected 3, got 2",
         {"kind": "RowCount", "expected": 3, "actual": 2, "domain": "coordinate_input"}),
        ([1.0, 2.0, 3.0], 1, False, TypeError, "3D coordinates must be a 2D numeric array: ", {}),
        ([], 0, True, TypeError, "2D coordinates must be a 2D numeric array: ", {}),
        ([["a", "b", "c"]], 1, False, TypeError, "3D coordinates must be a 2D numeric array: ValueError: ", {}),
    ],
    ids=["two-columns-3d", "four-columns-2d", "rows-before-cast", "flat", "empty-list", "text"],
)
def test_coordinate_input_refused(value, rows, two_d, exc, message, attrs):
    with pytest.raises(TypeError if exc is TypeError else Exception) as info:
        probe("coordinates", value, rows, two_d)
    if exc is COORDINATE_INPUT:
        assert type(info.value).__name__ == "CoordinateInputError" and type(info.value).__module__ == "brevantis"
    assert str(info.value).startswith(message)
    for name, expected in attrs.items():
        assert getattr(info.value, name) == expected


def test_coordinate_output_is_an_independent_array():
    rows = [[0.0, 1.0, 2.0], [3.0, 4.0, 5.0]]
    a = probe("numpy", rows)
    assert a.shape == (2, 3) and a.dtype == np.float64 and a.flags.writeable and a.flags.c_contiguous
    assert a.tolist() == rows
    a[0, 0] = 9.0
    assert probe("numpy", rows).tolist() == rows
    assert probe("numpy", []).shape == (0, 3)


@pytest.mark.parametrize(
    "value, cls, code",
    [
        (brevantis.BondOrder.DOUBLE, "BondOrder", 2),
        (2, "BondOrder", 2),
        ("double", "BondOrder", 2),
        (True, "BondOrder", 1),
        (brevantis.Hybridization.SP2, "BondOrder", 3),
        ("mmcif", "BioCoordinateFormat", 3),
        ("chemcomp", "BioCoordinateFormat", 5),
        ("aa", "ResidueInfoKind", 1),
        (12, "ResidueInfoKind", 12),
    ],
)
def test_enum_argument_codes(value, cls, code):
    assert probe("enum_argument", value, cls) == code


@pytest.mark.parametrize(
    "value, exc, message",
    [
        ("DOUBLE", ValueError, "invalid BondOrder string: DOUBLE"),
        ("Double", ValueError, "invalid BondOrder string: Double"),
        (2.0, TypeError, "expected BondOrder, str or integer code"),
        (None, TypeError, "expected BondOrder, str or integer code"),
    ],
)
def test_enum_argument_refused(value, exc, message):
    with pytest.raises(exc, match=f"^{message}$"):
        probe("enum_argument", value, "BondOrder")


def test_native_codes_become_members(monkeypatch):
    assert probe("enum_from_int", 21, "BondOrder") is brevantis.BondOrder.ZERO
    assert probe("enum_from_int", 255, "CipDescriptor") is None
    assert probe("enum_from_int", 2, "CipDescriptor") is brevantis.CipDescriptor.r
    with pytest.raises(ValueError):
        probe("enum_from_int", 22, "BondOrder")
    # The class is looked up at every call.
    monkeypatch.setattr(brevantis, "BondOrder", brevantis.BondStereo)
    assert probe("enum_from_int", 2, "BondOrder") is brevantis.BondStereo.STEREOZ


def test_molecule_sequences():
    ethanol, water = brevantis.Molecule.from_smiles("CCO"), brevantis.Molecule.from_smiles("O")
    assert probe("molecules", (m for m in [ethanol, water])) == 4
    assert probe("molecules", []) == 0
    with pytest.raises(TypeError) as info:
        probe("molecules", [ethanol, "O"])
    assert str(info.value) == "'str' object is not an instance of 'Molecule'"
    assert info.value.__notes__ == ["while processing 'molecules'"]

    def failing():
        yield ethanol
        raise KeyError("source")

    with pytest.raises(KeyError):
        probe("molecules", failing())
    with pytest.raises(RuntimeError) as info:
        brevantis._binding_borrow_probe(water, True, lambda: probe("molecules", [water]))
    assert str(info.value) == "Already mutably borrowed"


@pytest.mark.parametrize(
    "owner, name, signature",
    [
        ("Molecule", "from_foreign", "($cls, foreign_mol, sanitize=None)"),
        ("SdfDataset", "open", "($cls, path, index=None, build=None)"),
        ("SdfReader", "open", "($cls, path)"),
        ("MoleculeBatch", "read_sdf", "($cls, path, errors=None, n_jobs=None, progress_bar=False)"),
        ("MoleculeBatch", "from_sdf_records", "($cls, text, errors=None, n_jobs=None)"),
    ],
)
def test_class_methods_are_bound_to_their_class(owner, name, signature):
    cls = getattr(brevantis, owner)
    method = getattr(cls, name)
    assert method.__self__ is cls
    assert method.__text_signature__ == signature


def test_class_method_constructs_from_the_class(tmp_path):
    path = tmp_path / "two.sdf"
    path.write_text(brevantis.Molecule.from_smiles("CCO").to_mol() + "$$$$\n")
    reader = brevantis.SdfReader.open(str(path))
    assert type(reader) is brevantis.SdfReader


@pytest.mark.parametrize(
    "value, expected",
    [(3, 3.0), (np.int64(4), 4.0), (np.float32(0.5), 0.5), (fractions.Fraction(1, 4), 0.25)],
)
def test_reals_take_what_the_interpreter_turns_into_a_double(value, expected):
    params = brevantis.EmbedParams()
    params.box_size_mult = value
    assert params.box_size_mult == expected


@pytest.mark.parametrize("value", [None, "2.0", [2.0]])
def test_reals_refuse_what_the_interpreter_refuses(value):
    params = brevantis.EmbedParams()
    with pytest.raises(TypeError) as info:
        params.box_size_mult = value
    assert info.value.__notes__ == ["while processing 'value'"]
    assert params.box_size_mult == 2.0
