"""UFF evaluation and optimisation from Python: the option classes, the
result classes, the Molecule methods and their errors."""

import numpy as np
import pytest

import brevantis
from brevantis import (Molecule, UffConformerOptimizationParams, UffEvaluationParams, UffOptimizationParams,
                       UffParameterErrorKind)

ROWS = [[0, 0, 0], [1.54, 0, 0],
        [-0.36, 1.03, 0], [-0.36, -0.51, 0.89], [-0.36, -0.51, -0.89],
        [1.90, -1.03, 0], [1.90, 0.51, 0.89], [1.90, 0.51, -0.89]]


FIELDS = {
    UffEvaluationParams: ["vdw_threshold", "conformer_id", "ignore_interfragment_interactions"],
    UffOptimizationParams: ["max_iterations", "vdw_threshold", "conformer_id", "ignore_interfragment_interactions"],
    UffConformerOptimizationParams: ["num_threads", "max_iterations", "vdw_threshold",
                                     "ignore_interfragment_interactions"],
}


def ethane(conformers=1):
    m = Molecule.from_smiles("CC").with_hydrogens()
    for c in range(conformers):
        m.add_3d_conformer_([[x, y, z + 0.2 * c * x] for x, y, z in ROWS])
    return m


def missing_conformer_error(requested):
    # Without an identifier the first conformer is taken, so none may exist.
    m = ethane() if requested is not None else Molecule.from_smiles("CC")
    with pytest.raises(brevantis.OperationError) as caught:
        m.with_uff_optimized_with_params(UffOptimizationParams(conformer_id=requested))
    return caught.value.__cause__


# ---- option classes ----

@pytest.mark.parametrize("cls, signature, values, doc", [
    (UffEvaluationParams, "(vdw_threshold=10.0, conformer_id=None, ignore_interfragment_interactions=True)",
     {"vdw_threshold": 10.0, "conformer_id": None, "ignore_interfragment_interactions": True},
     "Writable configuration for UFF energy and gradient evaluation."),
    (UffOptimizationParams,
     "(max_iterations=1000, vdw_threshold=10.0, conformer_id=None, ignore_interfragment_interactions=True)",
     {"max_iterations": 1000, "vdw_threshold": 10.0, "conformer_id": None,
      "ignore_interfragment_interactions": True},
     "Writable configuration for single-conformer UFF minimization."),
    (UffConformerOptimizationParams,
     "(num_threads=1, max_iterations=1000, vdw_threshold=10.0, ignore_interfragment_interactions=True)",
     {"num_threads": 1, "max_iterations": 1000, "vdw_threshold": 10.0, "ignore_interfragment_interactions": True},
     "Writable configuration for multi-conformer UFF minimization."),
], ids=["evaluation", "optimization", "conformers"])
def test_option_class_defaults_signature_and_positions(cls, signature, values, doc):
    assert cls.__text_signature__ == signature
    assert cls.__doc__ == doc + (
        "\n\nSet fields in the constructor or assign them afterward. Omitted values use the\n"
        "documented constructor defaults; invalid assignments leave the previous value unchanged.")
    made = cls()
    assert {name: getattr(made, name) for name in values} == values
    # Every field may be given by position, in signature order.
    given = {name: (False if isinstance(v, bool) else 3 if v is None else v + 1) for name, v in values.items()}
    positional = cls(*given.values())
    for name, v in given.items():
        assert getattr(positional, name) == v
    assert type(positional.vdw_threshold) is float


def test_option_attribute_docs():
    assert UffOptimizationParams.conformer_id.__doc__ == (
        "Stored 3D conformer identifier used by this operation; not its position in the conformer list.")
    assert UffOptimizationParams.vdw_threshold.__doc__ == (
        "UFF van der Waals interaction threshold used during force-field construction.")
    assert UffConformerOptimizationParams.num_threads.__doc__ == (
        "Requested worker count; interpretation of zero follows the corresponding operation.")
    assert UffConformerOptimizationParams.max_iterations.__doc__ == (
        "Maximum iterations allowed by the optimizer or embedding algorithm.")
    assert UffEvaluationParams.ignore_interfragment_interactions.__doc__ == (
        "Whether force-field interactions between disconnected fragments are omitted.")


@pytest.mark.parametrize("cls, name, value, stored", [
    (UffOptimizationParams, "conformer_id", -1, None),
    (UffOptimizationParams, "conformer_id", 2147483647, 2147483647),
    (UffEvaluationParams, "conformer_id", 0, 0),
    (UffEvaluationParams, "vdw_threshold", 5, 5.0),
    (UffEvaluationParams, "vdw_threshold", -np.inf, -np.inf),
    (UffEvaluationParams, "vdw_threshold", np.float32(2.5), 2.5),
    (UffOptimizationParams, "max_iterations", -5, -5),
    (UffOptimizationParams, "max_iterations", True, 1),
    (UffConformerOptimizationParams, "num_threads", 0, 0),
    (UffConformerOptimizationParams, "num_threads", -1, -1),
    (UffConformerOptimizationParams, "ignore_interfragment_interactions", np.bool_(False), False),
], ids=["negative id is none", "largest id", "zero id", "int threshold", "infinite threshold",
        "numpy threshold", "negative iterations", "true iterations", "zero threads", "negative threads",
        "numpy bool"])
def test_accepted_assignments(cls, name, value, stored):
    p = cls()
    setattr(p, name, value)
    assert getattr(p, name) == stored
    assert type(getattr(p, name)) is type(stored)
    assert getattr(cls(**{name: value}), name) == stored


@pytest.mark.parametrize("cls, name, value, error, text", [
    (UffOptimizationParams, "conformer_id", 2147483648, OverflowError, "number too large to fit in target type"),
    (UffEvaluationParams, "conformer_id", -2147483649, OverflowError, "number too small to fit in target type"),
    (UffEvaluationParams, "conformer_id", 1.0, TypeError, None),
    (UffOptimizationParams, "max_iterations", 2.0, TypeError, None),
    (UffConformerOptimizationParams, "num_threads", None, TypeError, None),
    (UffEvaluationParams, "vdw_threshold", "1.0", TypeError, None),
    (UffEvaluationParams, "vdw_threshold", None, TypeError, None),
    (UffOptimizationParams, "ignore_interfragment_interactions", 1, TypeError, None),
], ids=["id too large", "id too small", "float id", "float iterations", "none threads", "text threshold",
        "none threshold", "int flag"])
def test_refused_assignments_change_nothing(cls, name, value, error, text):
    p = cls()
    before = {n: getattr(p, n) for n in FIELDS[cls]}
    with pytest.raises(error) as caught:
        setattr(p, name, value)
    if text:
        assert str(caught.value) == text
    assert "while processing 'value'" in caught.value.__notes__
    assert {n: getattr(p, n) for n in FIELDS[cls]} == before
    with pytest.raises(error) as caught:
        cls(**{name: value})
    assert f"while processing '{name}'" in caught.value.__notes__


def test_configuration_replace_exchanges_everything():
    a, b = UffOptimizationParams(max_iterations=5), UffOptimizationParams(conformer_id=2)
    a._configuration_replace(b)
    assert (a.max_iterations, a.conformer_id, b.max_iterations, b.conformer_id) == (1000, 2, 5, None)
    with pytest.raises(TypeError):
        a._configuration_replace(UffEvaluationParams())


# ---- Molecule methods and results ----

def test_no_argument_forms_use_the_class_defaults():
    m = ethane()
    assert m.uff_energy_gradient().gradient() == m.uff_energy_gradient_with_params(UffEvaluationParams()).gradient()
    one, other = m.with_uff_optimized(), m.with_uff_optimized_with_params(UffOptimizationParams())
    assert (one.energy(), one.status_code()) == (other.energy(), other.status_code())
    one = m.with_uff_optimized_conformers()
    other = m.with_uff_optimized_conformers_with_params(UffConformerOptimizationParams())
    assert [r.energy() for r in one.conformer_results()] == [r.energy() for r in other.conformer_results()]


def test_energy_gradient_result():
    m = ethane()
    result = m.uff_energy_gradient()
    assert isinstance(result.energy(), float) and result.energy() > 0
    first, second = result.gradient(), result.gradient()
    assert len(first) == 3 * m.num_atoms() and all(isinstance(g, float) for g in first)
    assert first == second and first is not second
    # The force of a bond stretched along x pulls its ends together.
    stretched = Molecule.from_smiles("[H][H]")
    stretched.add_3d_conformer_([[0, 0, 0], [1.2, 0, 0]])
    g = stretched.uff_energy_gradient().gradient()
    assert g[0] < 0 < g[3] and g[0] == -g[3]
    assert type(result).__doc__ == "UFF energy in kcal/mol and atom-ordered Cartesian energy derivatives."


def test_single_conformer_optimisation_leaves_the_source_alone():
    m = ethane(conformers=2)
    result = m.with_uff_optimized_with_params(UffOptimizationParams(conformer_id=1))
    assert not result.needs_more() and result.status_code() == 0
    assert repr(result) == f"UffOptimizationResult(needs_more=0, energy={result.energy()!r})"
    assert np.array_equal(m.coordinates_3d(1), np.array(ROWS) + [[0, 0, 0.2 * x] for x, _, _ in ROWS])
    out = result.molecule()
    assert np.array_equal(out.coordinates_3d(0), m.coordinates_3d(0))
    assert not np.allclose(out.coordinates_3d(1), m.coordinates_3d(1))
    assert out.uff_energy_gradient_with_params(UffEvaluationParams(conformer_id=1)).energy() == pytest.approx(
        result.energy())
    out.clear_3d_conformers_()
    assert result.molecule().num_3d_conformers() == 2


def test_iteration_limit_shows_in_the_status():
    short = ethane().with_uff_optimized_with_params(UffOptimizationParams(max_iterations=1))
    assert short.needs_more() and short.status_code() == 1
    assert repr(short).startswith("UffOptimizationResult(needs_more=1, energy=")
    # A negative limit allows no iteration: the energy is the starting one.
    none = ethane().with_uff_optimized_with_params(UffOptimizationParams(max_iterations=-5))
    assert none.status_code() == 1 and none.energy() == pytest.approx(ethane().uff_energy_gradient().energy())


@pytest.mark.parametrize("threads", [1, 2, 0, -1])
def test_every_conformer_is_optimised_in_order(threads):
    m = ethane(conformers=3)
    result = m.with_uff_optimized_conformers_with_params(UffConformerOptimizationParams(num_threads=threads))
    rows = result.conformer_results()
    assert [r.conformer_id() for r in rows] == [0, 1, 2]
    assert all(not r.needs_more() and r.status_code() == 0 for r in rows)
    assert repr(result) == "UffConformerOptimizationResult(conformers=3)"
    assert repr(rows[0]) == f"UffConformerResult(needs_more=0, energy={rows[0].energy()!r})"
    assert rows[0].energy() == pytest.approx(rows[1].energy(), abs=1e-3)
    out = result.molecule()
    for c in range(3):
        assert out.uff_energy_gradient_with_params(UffEvaluationParams(conformer_id=c)).energy() == pytest.approx(
            rows[c].energy())


def test_missing_conformers():
    e = missing_conformer_error(4)
    assert isinstance(e, brevantis.UffOptimizationError) and isinstance(e, ValueError)
    assert str(e) == "no stored 3D conformer for selector Some(4)"
    assert (e.domain, e.requested, e.__cause__) == ("uff_optimization", 4, None)
    assert repr(e.kind()) == "UffOptimizationErrorKind(MissingConformer { requested: Some(4) })"
    assert (e.kind().variant, e.kind().requested) == ("MissingConformer", 4)

    with pytest.raises(brevantis.OperationError) as caught:
        Molecule.from_smiles("CC").with_uff_optimized()
    assert str(caught.value) == "UFF optimization failed: no stored 3D conformer for selector None"
    assert caught.value.kind == "UffOptimization" and caught.value.__cause__.requested is None
    assert repr(caught.value.__cause__.kind()) == "UffOptimizationErrorKind(MissingConformer { requested: None })"

    with pytest.raises(brevantis.OperationError, match="selector None") as caught:
        Molecule.from_smiles("CC").uff_energy_gradient()
    assert caught.value.__cause__.kind().variant == "Evaluation"
    assert caught.value.__cause__.requested is None

    # Without a 3D conformer the template of all conformers cannot be built.
    with pytest.raises(brevantis.OperationError, match="SelectedThreeDimensionalConformerNotFound") as caught:
        Molecule.from_smiles("CC").with_uff_optimized_conformers()
    assert caught.value.__cause__.kind().variant == "ConformerOptimization"
    assert type(caught.value.__cause__.__cause__) is ValueError


def test_optimization_error_kinds_compare_by_variant_and_request():
    three, again, none = (missing_conformer_error(r).kind() for r in (3, 3, None))
    assert three == again and not three != again and three is not again
    assert three != none and not three == none
    assert three != "MissingConformer" and not three == 3
    with pytest.raises(TypeError):
        hash(three)
    with pytest.raises(TypeError):
        three < again
    with pytest.raises(TypeError):
        type(three)()
    assert type(three).__doc__ == "Stable categories; unavailable geometry is not a guessed 2D fallback."


def test_params_of_another_class_are_refused():
    with pytest.raises(TypeError) as caught:
        ethane().uff_energy_gradient_with_params(UffOptimizationParams())
    assert "while processing 'params'" in caught.value.__notes__
    with pytest.raises(TypeError):
        ethane().with_uff_optimized_with_params(None)


def test_missing_valence_state_is_reported_before_any_work():
    # MMFF minimisation hands back the typed topology without its valence state.
    m = ethane().with_mmff_optimized().molecule()
    message = "derived cache state `valence` field `assignment` has 0 entries, expected 1"
    with pytest.raises(brevantis.OperationError, match=message):
        m.uff_energy_gradient()
    with pytest.raises(brevantis.OperationError, match=message):
        m.with_uff_optimized_conformers()
    with pytest.raises(brevantis.UffParameterQueryError) as caught:
        m.uff_has_all_molecule_params()
    e = caught.value
    assert (str(e), e.domain, e.kind) == (message, "uff_parameters", "Cache")
    assert type(e.__cause__) is brevantis.OperationError and e.__cause__.kind == "InvalidDerivedCache"
    assert m.num_3d_conformers() == 1


@pytest.mark.parametrize("smiles, expected", [
    ("CC", True), ("c1ccccc1O", True), ("CS(=O)(=O)O", True), ("*C", False), ("C[Zn]C", False), ("", True),
], ids=["ethane", "phenol", "sulfonic acid", "dummy atom", "linear zinc", "no atoms"])
def test_uff_has_all_molecule_params(smiles, expected):
    assert Molecule.from_smiles(smiles).uff_has_all_molecule_params() is expected


def test_uff_parameter_error_kind_members():
    assert UffParameterErrorKind.Typing == 2 and int(UffParameterErrorKind.ParameterTable) == 1
    assert repr(UffParameterErrorKind.Preparation) == "UffParameterErrorKind.Preparation"
    assert [name for name, _ in UffParameterErrorKind._enum_string_values] == [
        "preparation", "parameter_table", "typing"]
    with pytest.raises(TypeError):
        hash(UffParameterErrorKind.Typing)
    assert issubclass(brevantis.UffParameterError, ValueError)
    assert issubclass(brevantis.UffParameterQueryError, ValueError)


def test_persistent_uff_evaluator_agrees_with_the_one_off_evaluation():
    m = ethane(conformers=2)
    once = m.uff_energy_gradient_with_params(UffEvaluationParams(conformer_id=1))
    evaluator = m.uff_force_field(conformer_id=1)
    assert evaluator.energy() == once.energy()
    assert np.array_equal(np.asarray(evaluator.gradient_unconstrained()).ravel(), once.gradient())
    outcome = evaluator.minimize_()
    assert outcome.converged and outcome.energy < once.energy()
    assert outcome.energy == pytest.approx(m.with_uff_optimized_with_params(
        UffOptimizationParams(conformer_id=1)).energy(), abs=1e-4)


def test_rings_perceived_for_the_run_serve_the_whole_run():
    # Removing hydrogens in place leaves no ring information in the molecule,
    # so each run perceives the rings itself and must build on them.
    m = Molecule.from_smiles("CC1CCC(O)CC1").with_hydrogens().with_3d_conformers_with_params(
        2, brevantis.EmbedParams(random_seed=11))
    m.remove_hydrogens_()
    cached = m.with_assigned_ring_families()
    runs = [lambda x: [(r.energy(), r.status_code()) for r in x.with_uff_optimized_conformers().conformer_results()],
            lambda x: (x.with_uff_optimized().energy(), x.with_uff_optimized().status_code()),
            lambda x: x.uff_energy_gradient().energy()]
    for run in runs:
        assert run(m) == pytest.approx(run(cached))


# Each conformer's van der Waals pairs within the threshold come from its own
# geometry: the energy reported is that of the returned conformer, so the
# lowest reported is the lowest. A small threshold makes the pairs differ
# between conformers of drug-sized molecules.
@pytest.mark.parametrize("smiles", [
    "Cc1ccc(NC(=O)c2ccc(CN3CCN(C)CC3)cc2)cc1Nc1nccc(-c2cccnc2)n1",
    "CCCCCCCCOc1ccc(C(=O)NCCN(CC)CC)cc1",
    "CC(C)C[C@H](NC(=O)[C@@H](N)Cc1ccccc1)C(=O)O",
], ids=["imatinib", "octyloxy benzamide", "dipeptide"])
@pytest.mark.parametrize("threshold", [10.0, 1.5])
def test_each_conformer_reports_the_energy_of_its_returned_geometry(smiles, threshold):
    params = brevantis.EmbedParams.etkdg_v3()
    params.random_seed = 11
    m = Molecule.from_smiles(smiles).with_hydrogens().with_3d_conformers_with_params(4, params)
    options = UffConformerOptimizationParams(vdw_threshold=threshold)
    result = m.with_uff_optimized_conformers_with_params(options)
    reported = [r.energy() for r in result.conformer_results()]
    optimised = result.molecule()
    evaluated = [optimised.uff_energy_gradient_with_params(
        UffEvaluationParams(conformer_id=r.conformer_id(), vdw_threshold=threshold)).energy()
        for r in result.conformer_results()]
    assert reported == pytest.approx(evaluated, rel=1e-6)
    assert np.argmin(reported) == np.argmin(evaluated)
    options.num_threads = 3
    threaded = m.with_uff_optimized_conformers_with_params(options)
    assert [r.energy() for r in threaded.conformer_results()] == reported


def test_five_coordinate_centres_take_their_axes_from_each_conformer():
    # Phosphorus pentafluoride twice: the second conformer has other fluorines
    # on the axis, so terms chosen from the first would hold it in a strained shape.
    ax, eq = 1.58, 1.53
    f = [[0, 0, ax], [0, 0, -ax], [eq, 0, 0], [-eq / 2, eq * 3**0.5 / 2, 0], [-eq / 2, -eq * 3**0.5 / 2, 0]]
    centre = [0.0, 0.0, 0.0]
    first = np.array([f[0], centre, f[1], f[2], f[3], f[4]])
    second = np.array([f[2], centre, f[3], f[0], f[1], f[4]])
    m = Molecule.from_smiles("FP(F)(F)(F)F").with_added_3d_conformer(first).with_added_3d_conformer(second)
    each = [m.with_uff_optimized_with_params(UffOptimizationParams(conformer_id=c)).energy() for c in (0, 1)]
    together = [r.energy() for r in m.with_uff_optimized_conformers().conformer_results()]
    assert together == pytest.approx(each, rel=1e-9)
    # A conformer whose fluorine sits on the centre has no axis to read.
    collapsed = first.copy()
    collapsed[0] = centre
    with pytest.raises(brevantis.OperationError, match=r"input_index: 1.*Initialize\(AngleDegeneratePoints\)"):
        Molecule.from_smiles("FP(F)(F)(F)F").with_added_3d_conformer(first).with_added_3d_conformer(
            collapsed).with_uff_optimized_conformers()
