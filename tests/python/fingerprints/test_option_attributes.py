"""Fingerprint option objects as a caller assigns them: integer widths, index
lists and their live views, nested generator settings and the layered mask."""

import pytest

from brevantis import (
    AtomPairFingerprintParams,
    AtomPairParams,
    Fingerprint,
    LayeredFingerprintParams,
    LegacyTopologicalTorsionParams,
    MorganCallParams,
    MorganFingerprintParams,
    MorganParams,
    PatternFingerprintParams,
    TopologicalFingerprintParams,
)

SMALL = "number too small to fit in target type"
LARGE = "number too large to fit in target type"


@pytest.mark.parametrize(
    "cls, field, value, read",
    [
        (MorganParams, "count_bounds", (5, 5, 1), [5, 5, 1]),
        (MorganParams, "count_bounds", [], []),
        (MorganParams, "count_bounds", None, [1, 2, 4, 8]),
        (AtomPairParams, "count_bounds", None, [1, 2, 4, 8]),
        (MorganCallParams, "from_atoms", (3, 1, 3), [3, 1, 3]),
        (MorganCallParams, "from_atoms", [], []),
        (MorganCallParams, "conformer_id", -5, -5),
        (MorganFingerprintParams, "conformer_id", 2**31 - 1, 2**31 - 1),
        (LegacyTopologicalTorsionParams, "ignore_atoms", range(3), [0, 1, 2]),
        (TopologicalFingerprintParams, "fp_size", True, 1),
        (TopologicalFingerprintParams, "target_density", 3, 3.0),
        (LayeredFingerprintParams, "layers", 0, 0),
        (PatternFingerprintParams, "n_bits", 2**32, 2**32),
    ],
)
def test_assigned_values_read_back_in_their_stored_form(cls, field, value, read):
    params = cls()
    setattr(params, field, value)
    got = getattr(params, field)
    assert got == read and isinstance(got, type(read))


@pytest.mark.parametrize(
    "cls, field, value, error, text",
    [
        (MorganParams, "radius", -1, OverflowError, SMALL),
        (MorganParams, "fp_size", 2**32, OverflowError, LARGE),
        (MorganParams, "radius", 2.0, TypeError, None),
        (MorganParams, "include_chirality", 1, TypeError, "'int' object is not an instance of 'bool'"),
        (MorganParams, "count_bounds", "1248", TypeError, None),
        (MorganCallParams, "ignore_atoms", [1, -1], OverflowError, SMALL),
        (MorganCallParams, "conformer_id", 2**31, OverflowError, LARGE),
        (MorganCallParams, "conformer_id", None, TypeError, None),
        (MorganFingerprintParams, "generator", 5, TypeError, "'int' object is not an instance of 'MorganParams'"),
        (MorganFingerprintParams, "invariants", "features", TypeError, None),
        (AtomPairParams, "use_2d", 0, TypeError, None),
        (TopologicalFingerprintParams, "atom_invariants", [0, -1], OverflowError, SMALL),
        (LayeredFingerprintParams, "set_only_bits", [1, 2], TypeError, None),
        (PatternFingerprintParams, "n_bits", -1, OverflowError, "can't convert negative int to unsigned"),
    ],
)
def test_refused_values_leave_the_object_as_it_was(cls, field, value, error, text):
    params = cls()
    before = getattr(params, field)
    with pytest.raises(error) as refused:
        setattr(params, field, value)
    if text is not None:
        assert str(refused.value) == text
    assert refused.value.__notes__ == ["while processing 'value'"]
    assert getattr(params, field) == before


def test_list_views_commit_their_edits_through_the_field():
    params = LegacyTopologicalTorsionParams(from_atoms=[1])
    view = params.from_atoms
    view.append(2)
    assert params.from_atoms == [1, 2] and params.from_atoms is view
    with pytest.raises(OverflowError, match=SMALL):
        view.append(-3)
    assert params.from_atoms == [1, 2] and list(view) == [1, 2]
    call = MorganCallParams(from_atoms=[1, 2])
    kept = call.from_atoms
    call.from_atoms = None
    kept.append(3)
    assert call.from_atoms is None and list(kept) == [1, 2, 3]


@pytest.mark.parametrize("owner_cls, name", [(MorganFingerprintParams, "radius"),
                                             (AtomPairFingerprintParams, "max_distance")])
def test_nested_generator_edits_reach_the_owner(owner_cls, name):
    owner = owner_cls()
    generator = owner.generator
    assert generator is owner.generator
    setattr(generator, name, 2)
    assert getattr(owner.generator, name) == 2 and getattr(generator, name) == 2
    with pytest.raises(OverflowError):
        setattr(generator, name, -1)
    assert getattr(owner.generator, name) == 2
    generator.count_bounds.append(16)
    assert list(owner.generator.count_bounds) == [1, 2, 4, 8, 16]


def test_an_assigned_generator_is_copied_in():
    standalone = MorganParams(radius=1)
    owner = MorganFingerprintParams(generator=standalone)
    standalone.radius = 5
    assert owner.generator.radius == 1
    owner.generator = None
    assert owner.generator.radius == 3


def test_the_layered_mask_is_a_private_copy():
    mask = Fingerprint.from_on_bits(1024, [1, 5])
    params = LayeredFingerprintParams(set_only_bits=mask)
    first, second = params.set_only_bits, params.set_only_bits
    assert first is not mask and first is not second
    assert (first.n_bits(), list(first.on_bits())) == (1024, [1, 5])
    params.fp_size = 4096
    assert list(params.set_only_bits.on_bits()) == [1, 5]
    params.set_only_bits = None
    assert params.set_only_bits is None
