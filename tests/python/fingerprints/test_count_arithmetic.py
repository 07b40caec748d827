import pytest

import brevantis
from brevantis import SparseCountFingerprint, SparseCountFingerprint32

CLASSES = [SparseCountFingerprint32, SparseCountFingerprint]


def counts(cls, entries, length=10):
    out = cls.new(length)
    for index, value in entries.items():
        out.set_value(index, value)
    return out


@pytest.mark.parametrize("cls", CLASSES)
@pytest.mark.parametrize(
    "method, left, right, expected",
    [
        ("fuzzy_and", {1: 3, 2: -4, 5: 1}, {2: 7, 5: 2, 9: 1}, {2: -4, 5: 1}),
        ("fuzzy_or", {1: 3, 2: -4, 5: 1}, {2: 7, 5: 2, 9: -1}, {1: 3, 2: 7, 5: 2, 9: -1}),
        ("with_added", {1: 2}, {1: -2, 3: 4}, {3: 4}),
        ("with_subtracted", {1: 2}, {3: 4}, {1: 2, 3: -4}),
        ("with_subtracted", {1: 2, 4: 1}, {1: 2}, {4: 1}),
    ],
)
def test_element_wise_operations(cls, method, left, right, expected):
    a, b = counts(cls, left), counts(cls, right)
    result = getattr(a, method)(b)
    assert result.nonzero_elements() == expected
    assert result.length() == 10
    result.set_value(0, 9)
    assert a.nonzero_elements() == left and b.nonzero_elements() == right


@pytest.mark.parametrize("cls", CLASSES)
def test_scalar_results_keep_entries_that_become_zero(cls):
    a = counts(cls, {1: 2, 4: 5})
    shifted = a.with_added_scalar(-2)
    assert shifted.nonzero_elements() == {1: 0, 4: 3} and shifted.value(1) == 0
    assert shifted.fuzzy_and(counts(cls, {1: 7})).nonzero_elements() == {1: 0}
    assert a.with_multiplied_scalar(0).nonzero_elements() == {1: 0, 4: 0}
    assert a.with_subtracted_scalar(1).nonzero_elements() == {1: 1, 4: 4}
    assert counts(cls, {1: 7, 2: -7}).with_divided_scalar(2).nonzero_elements() == {1: 3, 2: -3}
    assert counts(cls, {1: 7}).with_divided_scalar(-1).nonzero_elements() == {1: -7}
    assert cls.new(10).with_divided_scalar(0).nonzero_elements() == {}
    assert cls.new(10).with_added_scalar(3).nonzero_elements() == {}


@pytest.mark.parametrize(
    "call, site",
    [
        (lambda c: counts(c, {1: 2147483647}).with_added(counts(c, {1: 1})), "SparseIntVect::operator+= accumulation"),
        (lambda c: counts(c, {1: -2}).with_subtracted(counts(c, {1: 2147483647})), "SparseIntVect::operator-= accumulation"),
        (lambda c: c.new(10).with_subtracted(counts(c, {1: -2147483648})), "SparseIntVect::operator-= negation"),
        (lambda c: counts(c, {1: 2147483647}).with_added_scalar(1), "SparseIntVect::operator+=(int)"),
        (lambda c: counts(c, {1: -2147483648}).with_subtracted_scalar(1), "SparseIntVect::operator-=(int)"),
        (lambda c: counts(c, {1: 1073741824}).with_multiplied_scalar(2), "SparseIntVect::operator*=(int)"),
        (lambda c: counts(c, {1: 1}).with_divided_scalar(0), "SparseIntVect::operator/=(int)"),
        (lambda c: counts(c, {1: -2147483648}).with_divided_scalar(-1), "SparseIntVect::operator/=(int)"),
        (lambda c: counts(c, {1: 2147483647, 2: 1, 3: -1}).total_value(), "SparseIntVect::getTotalVal accumulation"),
        (lambda c: counts(c, {1: -2147483648}).total_value(True), "SparseIntVect::getTotalVal abs"),
    ],
)
@pytest.mark.parametrize("cls", CLASSES)
def test_overflow_fails_instead_of_wrapping(cls, call, site):
    with pytest.raises(brevantis.FingerprintError) as e:
        call(cls)
    assert (e.value.kind, e.value.site) == ("UndefinedArithmetic", site)
    assert str(e.value) == f"undefined signed arithmetic at {site} (Brevantis safety boundary on a C++-undefined operation)"


@pytest.mark.parametrize("cls", CLASSES)
def test_totals_lengths_and_operand_types(cls):
    a = counts(cls, {1: -5, 2: 3})
    assert (a.total_value(), a.total_value(True)) == (-2, 8)
    with pytest.raises(brevantis.FingerprintError) as e:
        counts(cls, {}, 2048).fuzzy_or(counts(cls, {}, 1024))
    assert (e.value.kind, e.value.left, e.value.right) == ("BitLengthMismatch", 2048, 1024)
    other = SparseCountFingerprint if cls is SparseCountFingerprint32 else SparseCountFingerprint32
    with pytest.raises(TypeError):
        a.with_added(other.new(10))
    assert a.with_added(a).nonzero_elements() == {1: -10, 2: 6}
    assert cls.new.__doc__.splitlines()[-1] == f"Construct a {cls.__name__} value from the supplied inputs."
