"""The persistent force-field evaluator from Python, with MMFF (whose
parameters this build has): factories, positions, fixed atoms, evaluation,
minimisation, the option classes and the error kinds."""

import math

import numpy as np
import pytest

import brevantis
from brevantis import (ForceFieldError, ForceFieldMinimizeParams, MmffForceFieldError, MmffForceFieldParams,
                       Molecule, MolecularForceFieldErrorKind as Kind, SdfReadParams, UffForceFieldError,
                       UffForceFieldParams, UffParameterErrorKind)

# Ethane, hydrogens after the carbons, off its minimum.
ETHANE_MOL = """ethane
  handwrit0101250000 3D

  8  7  0  0  0  0  0  0  0  0999 V2000
    0.0000    0.0000    0.0000 C   0  0  0  0  0  0  0  0  0  0  0  0
    1.5600    0.0000    0.0000 C   0  0  0  0  0  0  0  0  0  0  0  0
   -0.3600    1.0500    0.0000 H   0  0  0  0  0  0  0  0  0  0  0  0
   -0.4000   -0.5100    0.8800 H   0  0  0  0  0  0  0  0  0  0  0  0
   -0.3600   -0.5300   -0.9000 H   0  0  0  0  0  0  0  0  0  0  0  0
    1.9000   -1.0300    0.0200 H   0  0  0  0  0  0  0  0  0  0  0  0
    1.9300    0.5200    0.8900 H   0  0  0  0  0  0  0  0  0  0  0  0
    1.9000    0.5000   -0.9100 H   0  0  0  0  0  0  0  0  0  0  0  0
  1  2  1  0
  1  3  1  0
  1  4  1  0
  1  5  1  0
  2  6  1  0
  2  7  1  0
  2  8  1  0
M  END
"""
ETHANE = [[0, 0, 0], [1.56, 0, 0],
          [-0.36, 1.05, 0], [-0.40, -0.51, 0.88], [-0.36, -0.53, -0.90],
          [1.90, -1.03, 0.02], [1.93, 0.52, 0.89], [1.90, 0.50, -0.91]]
N = len(ETHANE)


def one_atom(symbol, charge_code=0):
    """A single atom off the origin (a block whose coordinates are all zero has none)."""
    return Molecule.from_mol_with_params(f"""{symbol}
  handwrit0101250000 3D

  1  0  0  0  0  0  0  0  0  0999 V2000
    0.5000    0.2500    1.0000 {symbol:<3} 0  {charge_code}  0  0  0  0  0  0  0  0  0  0
M  END
""", SdfReadParams(remove_hs=False))


def ethane(with_conformer=True):
    m = Molecule.from_mol_with_params(ETHANE_MOL, SdfReadParams(remove_hs=False))
    if not with_conformer:
        m.clear_3d_conformers_()
    return m


@pytest.fixture
def field():
    return ethane().mmff_force_field()


def notes(error):
    return getattr(error, "__notes__", [])


# ---- option classes ----

def test_option_defaults_come_from_the_registered_texts():
    p = ForceFieldMinimizeParams()
    assert (p.max_iterations, p.force_tolerance, p.energy_tolerance) == (200, 0.0001, 1e-06)
    u = UffForceFieldParams()
    assert (u.conformer_id, u.vdw_threshold, u.ignore_interfragment_interactions) == (None, 10.0, True)
    m = MmffForceFieldParams()
    assert (m.conformer_id, m.mmff_variant, m.non_bonded_threshold, m.ignore_interfragment_interactions) == (
        None, "MMFF94", 100.0, True)
    assert ForceFieldMinimizeParams.__text_signature__ == (
        "(*, max_iterations=..., force_tolerance=..., energy_tolerance=...)")
    assert UffForceFieldParams.__text_signature__ == (
        "(*, conformer_id=..., vdw_threshold=..., ignore_interfragment_interactions=...)")
    assert MmffForceFieldParams.__text_signature__ == (
        "(*, conformer_id=..., mmff_variant=..., non_bonded_threshold=..., ignore_interfragment_interactions=...)")
    assert ForceFieldMinimizeParams.__doc__.startswith("Writable configuration for persistent force-field "
                                                       "minimization")


@pytest.mark.parametrize("make, error, argument", [
    (lambda: ForceFieldMinimizeParams(5), TypeError, None),
    (lambda: ForceFieldMinimizeParams(max_iterations=-1), OverflowError, "max_iterations"),
    (lambda: ForceFieldMinimizeParams(max_iterations=2 ** 32), OverflowError, "max_iterations"),
    (lambda: UffForceFieldParams(conformer_id=-1), OverflowError, "conformer_id"),
    (lambda: UffForceFieldParams(ignore_interfragment_interactions=1), TypeError,
     "ignore_interfragment_interactions"),
    (lambda: MmffForceFieldParams(mmff_variant=94), TypeError, "mmff_variant"),
], ids=["positional", "negative count", "count too large", "negative id", "int for bool", "int for text"])
def test_option_conversion_failures(make, error, argument):
    with pytest.raises(error) as caught:
        make()
    if argument:
        assert f"while processing '{argument}'" in notes(caught.value)


def test_option_values_are_stored_unchecked_and_assignment_rebuilds():
    assert ForceFieldMinimizeParams(force_tolerance=-1.0).force_tolerance == -1.0
    assert MmffForceFieldParams(mmff_variant="MMFF95").mmff_variant == "MMFF95"
    assert UffForceFieldParams(conformer_id=None).conformer_id is None
    assert MmffForceFieldParams(ignore_interfragment_interactions=np.bool_(False)).ignore_interfragment_interactions \
        is False
    p = ForceFieldMinimizeParams()
    with pytest.raises(TypeError) as caught:
        p.max_iterations = "x"
    assert "while processing 'value'" in notes(caught.value)
    p.max_iterations = 500
    assert (p.max_iterations, p.force_tolerance) == (500, 1e-4)
    with pytest.raises(AttributeError, match="has no deleter"):
        del p.max_iterations

    a, b = ForceFieldMinimizeParams(max_iterations=1), ForceFieldMinimizeParams(max_iterations=2)
    a._configuration_replace(b)
    assert (a.max_iterations, b.max_iterations) == (2, 1)
    assert a._configuration_replace(a) is None and a.max_iterations == 2
    with pytest.raises(TypeError):
        a._configuration_replace(UffForceFieldParams())


# ---- error kinds ----

def test_error_kind_enumeration():
    names = [name for name, _ in Kind._enum_string_values]
    assert names == ["missing_conformer", "parameterization", "invalid_parameterization", "invalid_atom_index",
                     "invalid_fixed_atom", "coordinate_count", "coordinate_shape", "non_finite_coordinate",
                     "invalid_tolerance", "preparation", "construction", "initialization", "rings", "kernel"]
    assert all(member is getattr(Kind, member_name(member)) for _, member in Kind._enum_string_values)
    assert int(Kind.Kernel) == 13 and repr(Kind.Kernel) == "MolecularForceFieldErrorKind.Kernel"
    assert Kind.CoordinateShape == 6 and Kind.CoordinateShape != 5 and Kind.MissingConformer == 0
    assert Kind.CoordinateShape != "coordinate_shape"
    with pytest.raises(TypeError):
        Kind.Kernel < Kind.Rings
    with pytest.raises(TypeError):
        {Kind.Kernel}
    with pytest.raises(TypeError):
        Kind(3)
    assert not hasattr(Kind, "from_name")
    assert [(n, int(m)) for n, m in UffParameterErrorKind._enum_string_values] == [
        ("preparation", 0), ("parameter_table", 1), ("typing", 2)]
    assert repr(UffParameterErrorKind.ParameterTable) == "UffParameterErrorKind.ParameterTable"


def member_name(member):
    return repr(member).split(".", 1)[1]


# ---- factories ----

def test_factory_keyword_defaults_match_the_explicit_values():
    m = ethane()
    plain = m.mmff_force_field().energy()
    assert m.mmff_force_field(conformer_id=None, mmff_variant="MMFF94", non_bonded_threshold=100,
                              ignore_interfragment_interactions=True).energy() == plain
    assert m.mmff_force_field_with_params(MmffForceFieldParams()).energy() == plain
    assert m.mmff_force_field(conformer_id=0).energy() == plain
    assert math.isfinite(plain)
    with pytest.raises(TypeError):
        m.mmff_force_field(0)


@pytest.mark.parametrize("call, error, argument", [
    (lambda m: m.mmff_force_field(conformer_id=-1, non_bonded_threshold="x"), OverflowError, "conformer_id"),
    (lambda m: m.mmff_force_field(non_bonded_threshold=None), TypeError, "non_bonded_threshold"),
    (lambda m: m.uff_force_field(vdw_threshold=None), TypeError, "vdw_threshold"),
    (lambda m: m.uff_force_field(ignore_interfragment_interactions=1), TypeError,
     "ignore_interfragment_interactions"),
    (lambda m: m.mmff_force_field_with_params(None), TypeError, "params"),
], ids=["negative id first", "None threshold", "None vdw", "int for bool", "None params"])
def test_factory_argument_errors(call, error, argument):
    with pytest.raises(error) as caught:
        call(ethane())
    assert f"while processing '{argument}'" in notes(caught.value)


def test_uff_factory_failures():
    with pytest.raises(UffForceFieldError) as caught:
        ethane(with_conformer=False).uff_force_field()
    e = caught.value
    assert str(e) == "no stored 3D conformer for selector None"
    assert (e.domain, e.kind, e.requested) == ("persistent_forcefield", Kind.MissingConformer, None)
    assert e.kind is Kind.MissingConformer
    with pytest.raises(UffForceFieldError, match=r"^no stored 3D conformer for selector Some\(4\)$") as caught:
        ethane().uff_force_field(conformer_id=4)
    assert caught.value.requested == 4


def empty_with_conformer():
    m = Molecule.from_smiles("")
    m.add_3d_conformer_(np.zeros((0, 3)))
    return m


def context(e):
    return (e.domain, e.kind, e.requested, e.atom_index, e.component, e.actual, e.expected)


# An MMFF factory failure is an MmffForceFieldError above the same failure as
# a ForceFieldError, which chains the error beneath it (if any). Each says what
# failed: the conformer asked for, the atom the typing left untyped.
@pytest.mark.parametrize("make, call, kind, requested, atom, message, beneath", [
    (ethane, lambda m: m.mmff_force_field(conformer_id=3), Kind.MissingConformer, 3, None,
     "MMFF constructForceField requires a 3D conformer when conf_id=3", ValueError),
    (lambda: ethane(with_conformer=False), lambda m: m.mmff_force_field(), Kind.MissingConformer, None, None,
     "MMFF constructForceField requires a 3D conformer when conf_id=-1", ValueError),
    (lambda: one_atom("Xe"), lambda m: m.mmff_force_field(), Kind.InvalidParameterization, None, 0,
     "MMFF typing found no atom type for atom 0 (Xe); untyped atoms: 1", brevantis.MmffMolPropertiesError),
    (ethane, lambda m: m.mmff_force_field(mmff_variant="mmff94s"), Kind.Parameterization, None, None,
     'unknown MMFF variant "mmff94s": expected "MMFF94" or "MMFF94s"', brevantis.MmffMolPropertiesError),
    (empty_with_conformer, lambda m: m.mmff_force_field_with_params(MmffForceFieldParams()), Kind.Construction,
     None, None, "NoPoints", ValueError),
], ids=["missing id", "no conformer", "untyped atom", "misspelt variant", "no atoms"])
def test_mmff_factory_failures(make, call, kind, requested, atom, message, beneath):
    with pytest.raises(MmffForceFieldError) as caught:
        call(make())
    e = caught.value
    assert isinstance(e, ValueError) and str(e) == message
    actual = requested if kind is Kind.MissingConformer else None
    assert context(e) == ("persistent_forcefield", kind, requested, atom, None, actual, None)
    assert e.kind is kind
    record = e.__cause__
    assert type(record) is ForceFieldError
    assert str(record) == message and context(record) == context(e)
    assert type(record.__cause__) is beneath and str(record.__cause__) == message
    if beneath is brevantis.MmffMolPropertiesError:
        assert record.__cause__.domain == "mmff_properties"
        assert record.__cause__.kind == ("UntypedAtom" if atom is not None else "UnknownVariant")


def test_evaluator_is_independent_of_the_molecule():
    m = ethane()
    field = m.mmff_force_field()
    field.set_position_(0, (0.3, 0.2, 0.1))
    field.minimize_()
    assert np.array_equal(m.coordinates_3d(), np.array(ETHANE, dtype=float))
    m.clear_3d_conformers_()
    assert field.positions().shape == (N, 3)


# ---- positions ----

@pytest.mark.parametrize("atom_id, atom_index, actual, expected, cause", [
    (7 + 1, 8, 8, N, None),
    (N, N, N, N, None),
    (-1, -1, None, None, OverflowError),
    ("0", None, None, None, TypeError),
], ids=["past the end", "atom count", "negative", "text"])
def test_position_index_errors(field, atom_id, atom_index, actual, expected, cause):
    with pytest.raises(ForceFieldError) as caught:
        field.position(atom_id)
    e = caught.value
    assert e.kind is Kind.InvalidAtomIndex
    assert (e.atom_index, e.actual, e.expected, e.component, e.requested) == (atom_index, actual, expected, None,
                                                                             None)
    assert e.domain == "persistent_forcefield"
    if cause is None:
        assert str(e) == (f"force field InvalidAtomIndex: atom=Some({atom_index}), component=None, "
                          f"actual=Some({actual}), expected=Some({expected})")
        assert e.__cause__ is None
    else:
        assert str(e) == "InvalidAtomIndex: invalid persistent force field input"
        assert isinstance(e.__cause__, cause)


def test_positions_are_fresh_copies(field):
    first, second = field.positions(), field.positions()
    assert first is not second and first.dtype == np.float64 and first.shape == (N, 3)
    first[0, 0] = 99.0
    assert field.positions()[0, 0] == 0.0
    assert field.position(1) == (1.56, 0.0, 0.0)


@pytest.mark.parametrize("atom_id, position, kind, actual, expected, has_cause", [
    (0, [1.0, 2.0], Kind.CoordinateShape, 2, 3, False),
    (0, "abc", Kind.CoordinateShape, None, 3, True),
    (0, [1.0, "x", 2.0], Kind.CoordinateShape, None, 3, True),
    (N, [math.inf, 0, 0], Kind.InvalidAtomIndex, N, N, False),
], ids=["two values", "text", "not a number", "index before values"])
def test_set_position_errors_leave_positions(field, atom_id, position, kind, actual, expected, has_cause):
    before = field.positions()
    with pytest.raises(ForceFieldError) as caught:
        field.set_position_(atom_id, position)
    e = caught.value
    assert (e.kind, e.actual, e.expected) == (kind, actual, expected)
    assert (e.__cause__ is not None) == has_cause
    assert np.array_equal(field.positions(), before)


def test_set_position_accepts_numbers_and_checks_finiteness(field):
    field.set_position_(0, (1, 2, 3))
    assert field.position(0) == (1.0, 2.0, 3.0)
    field.set_position_(np.int64(1), np.array([0.0, 0.0, 1.5]))
    assert field.position(1) == (0.0, 0.0, 1.5)
    with pytest.raises(ForceFieldError) as caught:
        field.set_position_(3, [0.0, 0.0, math.nan])
    e = caught.value
    assert (e.kind, e.atom_index, e.component) == (Kind.NonFiniteCoordinate, 3, 2)
    assert str(e) == "force field NonFiniteCoordinate: atom=Some(3), component=Some(2), actual=None, expected=None"


@pytest.mark.parametrize("rows, kind, actual, expected", [
    ([c for row in ETHANE for c in row], Kind.CoordinateShape, 1, 2),
    (np.zeros((N, 2)), Kind.CoordinateShape, 2, 3),
    (np.zeros((N, 3, 1)), Kind.CoordinateShape, 3, 2),
    (ETHANE + [[0, 0, math.nan]], Kind.CoordinateCount, N + 1, N),
    ([[1, 2, 3], [1, 2]], Kind.CoordinateShape, None, 3),
], ids=["flat", "two columns", "three dimensions", "count before finiteness", "ragged"])
def test_set_positions_shape_errors(field, rows, kind, actual, expected):
    before = field.positions()
    with pytest.raises(ForceFieldError) as caught:
        field.set_positions_(rows)
    assert (caught.value.kind, caught.value.actual, caught.value.expected) == (kind, actual, expected)
    assert np.array_equal(field.positions(), before)


def test_set_positions_reads_any_layout(field):
    rows = np.array(ETHANE, dtype=float) + 0.25
    field.set_positions_(rows.astype(np.float32))
    assert np.allclose(field.positions(), rows)
    field.set_positions_(np.round(rows).astype(np.int64))
    assert np.array_equal(field.positions(), np.round(rows))
    field.set_positions_(np.ascontiguousarray(rows.T).T)
    assert np.array_equal(field.positions(), rows)
    field.set_positions_(rows[::-1].copy()[::-1])
    assert np.array_equal(field.positions(), rows)
    field.set_positions_([list(r) for r in ETHANE])
    assert np.array_equal(field.positions(), np.array(ETHANE, dtype=float))
    bad = rows.copy()
    bad[4, 1] = math.nan
    with pytest.raises(ForceFieldError) as caught:
        field.set_positions_(bad)
    assert (caught.value.kind, caught.value.atom_index, caught.value.component) == (Kind.NonFiniteCoordinate, 4, 1)
    assert np.array_equal(field.positions(), np.array(ETHANE, dtype=float))


# ---- fixed atoms, evaluation ----

def test_fixed_atoms(field):
    assert field.fixed_atoms() == ()
    field.set_fixed_atoms_([3, 1, 3])
    assert field.fixed_atoms() == (1, 3)
    with pytest.raises(ForceFieldError) as caught:
        field.set_fixed_atoms_([0, N, 1])
    e = caught.value
    assert (e.kind, e.atom_index, e.actual, e.expected) == (Kind.InvalidFixedAtom, N, N, N)
    assert field.fixed_atoms() == (1, 3)
    with pytest.raises(ForceFieldError) as caught:
        field.set_fixed_atoms_(5)
    assert caught.value.kind is Kind.InvalidFixedAtom and isinstance(caught.value.__cause__, TypeError)
    with pytest.raises(ForceFieldError) as caught:
        field.set_fixed_atoms_([0, -2])
    assert (caught.value.kind, caught.value.atom_index) == (Kind.InvalidFixedAtom, -2)
    field.set_fixed_atoms_(iter([]))
    assert field.fixed_atoms() == ()


def test_iteration_errors_and_reentry_are_refused(field):
    field.set_fixed_atoms_([1])

    def failing():
        yield 0
        raise KeyError("x")

    def reentering():
        yield 0
        field.fixed_atoms()

    class Index:
        def __index__(self):
            field.set_position_(0, (1.0, 2.0, 3.0))
            return 0

    for call, kind, name, cause, text in [
        (lambda: field.set_fixed_atoms_(failing()), Kind.InvalidFixedAtom, "InvalidFixedAtom", KeyError, "'x'"),
        (lambda: field.set_fixed_atoms_(reentering()), Kind.InvalidFixedAtom, "InvalidFixedAtom", RuntimeError,
         "Already mutably borrowed"),
        (lambda: field.position(Index()), Kind.InvalidAtomIndex, "InvalidAtomIndex", RuntimeError,
         "Already borrowed"),
    ]:
        with pytest.raises(ForceFieldError) as caught:
            call()
        e = caught.value
        assert (e.kind, e.atom_index, str(e)) == (kind, None, f"{name}: invalid persistent force field input")
        assert type(e.__cause__) is cause and str(e.__cause__) == text
    assert field.fixed_atoms() == (1,)
    assert field.position(0) == (0.0, 0.0, 0.0)


def test_constrained_gradient_zeroes_fixed_rows(field):
    energy = field.energy()
    free = field.gradient_unconstrained()
    field.set_fixed_atoms_([2])
    constrained = field.gradient()
    assert np.array_equal(constrained[2], np.zeros(3)) and np.any(free[2] != 0)
    assert np.array_equal(np.delete(constrained, 2, axis=0), np.delete(free, 2, axis=0))
    assert field.energy() == energy
    both = field.energy_gradient()
    assert both.energy == energy
    first, second = both.gradient, both.gradient
    assert first is not second and np.array_equal(first, constrained)
    h = 1e-5
    for atom, axis in [(0, 0), (5, 2)]:
        shifted = []
        for sign in (1, -1):
            rows = np.array(ETHANE, dtype=float)
            rows[atom, axis] += sign * h
            field.set_positions_(rows)
            shifted.append(field.energy())
        assert free[atom, axis] == pytest.approx((shifted[0] - shifted[1]) / (2 * h), rel=1e-4, abs=1e-4)


# ---- minimisation ----

def test_minimisation_lowers_the_energy_and_holds_fixed_atoms(field):
    before = field.energy()
    field.set_fixed_atoms_([0])
    start = field.position(0)
    outcome = field.minimize_()
    assert outcome.converged is True and isinstance(outcome.iterations, int) and outcome.iterations > 0
    assert outcome.energy < before and outcome.energy == pytest.approx(field.energy())
    assert field.position(0) == start
    with pytest.raises(AttributeError):
        outcome.energy = 0.0


def test_minimize_keywords_match_the_params_form():
    a, b, c = (ethane().mmff_force_field() for _ in range(3))
    plain = a.minimize_()
    given = b.minimize_with_params_(ForceFieldMinimizeParams())
    other = c.minimize_(energy_tolerance=123.0)
    assert (plain.energy, plain.iterations, plain.converged) == (given.energy, given.iterations, given.converged)
    assert (plain.energy, plain.iterations) == (other.energy, other.iterations)
    assert np.array_equal(a.positions(), b.positions()) and np.array_equal(a.positions(), c.positions())


@pytest.mark.parametrize("tolerance", [0.0, -1.0, math.nan])
def test_bad_tolerance_fails_without_moving(field, tolerance):
    before = field.positions()
    with pytest.raises(ForceFieldError) as caught:
        field.minimize_(force_tolerance=tolerance)
    e = caught.value
    assert (e.kind, e.component, str(e)) == (Kind.InvalidTolerance, 0, "OptimizerBadTolerance")
    # The kernel error beneath is no module exception: a plain ValueError.
    assert type(e.__cause__) is ValueError and str(e.__cause__) == "OptimizerBadTolerance"
    assert np.array_equal(field.positions(), before)


@pytest.mark.parametrize("make", [
    lambda: one_atom("Cl", 5).mmff_force_field(),
    lambda: one_atom("Na", 3).uff_force_field(),
], ids=["MMFF chloride", "UFF sodium"])
def test_a_field_without_terms_is_at_its_minimum(make):
    field = make()
    for tolerance in (0.0, -1.0, math.nan, 1e-4):
        outcome = field.minimize_(force_tolerance=tolerance)
        assert (outcome.converged, outcome.iterations, outcome.energy) == (True, 0, 0.0)
    assert field.energy() == 0.0 and np.array_equal(field.gradient(), np.zeros((1, 3)))


def test_zero_iterations_leave_the_positions(field):
    before, energy = field.positions(), field.energy()
    outcome = field.minimize_(max_iterations=0)
    assert (outcome.converged, outcome.iterations, outcome.energy) == (False, 0, energy)
    assert np.array_equal(field.positions(), before)


# The evaluator builds the same force field as the one-shot methods.
@pytest.mark.parametrize("family", ["mmff", "uff"])
def test_evaluator_agrees_with_the_one_shot_evaluation(family):
    m = ethane()
    one_shot = getattr(m, f"{family}_energy_gradient")()
    field = getattr(m, f"{family}_force_field")()
    assert field.energy() == pytest.approx(one_shot.energy(), rel=1e-12, abs=1e-12)
    expected = np.array(one_shot.gradient()).reshape(N, 3)
    assert np.allclose(field.gradient(), expected, rtol=1e-12, atol=1e-12)
    both = field.energy_gradient()
    assert both.energy == field.energy() and np.array_equal(both.gradient, field.gradient())


@pytest.mark.parametrize("call, error", [
    (lambda f: f.minimize_(max_iterations=-1), OverflowError),
    (lambda f: f.minimize_(max_iterations=2 ** 32), OverflowError),
    (lambda f: f.minimize_with_params_(None), TypeError),
    (lambda f: f.minimize_(5), TypeError),
], ids=["negative", "too large", "None params", "positional"])
def test_minimize_argument_errors(field, call, error):
    with pytest.raises(error):
        call(field)


def test_class_surface():
    assert brevantis.MolecularForceField.__doc__.startswith("Owned persistent MMFF/UFF evaluator")
    with pytest.raises(TypeError):
        brevantis.MolecularForceField()
    with pytest.raises(TypeError):
        brevantis.ForceFieldMinimizeOutcome()
    assert brevantis.MolecularForceField.minimize_.__text_signature__ == (
        "($self, *, max_iterations=..., force_tolerance=..., energy_tolerance=...)")
    assert Molecule.uff_force_field.__text_signature__ == (
        "($self, *, conformer_id=..., vdw_threshold=..., ignore_interfragment_interactions=...)")
