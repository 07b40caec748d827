"""MMFF energy, gradient and minimisation of stored 3D conformers from Python, and the option and result
classes of those methods."""

import math

import numpy as np
import pytest

import brevantis
from brevantis import (Molecule, MmffConformerOptimizationParams, MmffEvaluationParams, MmffForceFieldParams,
                       MmffOptimizationParams, MmffPropertiesParams, MmffVariant, SdfReadParams)

# Ethane, hydrogens after the carbons, somewhat off its minimum.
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

# A lone xenon atom, which MMFF cannot type (off the origin: a block whose
# coordinates are all zero has none).
XENON_MOL = """xenon
  handwrit0101250000 3D

  1  0  0  0  0  0  0  0  0  0999 V2000
    0.5000    0.2500    1.0000 Xe  0  0  0  0  0  0  0  0  0  0  0  0
M  END
"""

COMMON_DOC = ("\n\nSet fields in the constructor or assign them afterward. Omitted values use the\n"
              "documented constructor defaults; invalid assignments leave the previous value unchanged.")


def from_mol(block):
    return Molecule.from_mol_with_params(block, SdfReadParams(remove_hs=False))


def ethane(conformers=1):
    m = from_mol(ETHANE_MOL)
    start = m.coordinates_3d()
    for c in range(1, conformers):
        rows = start.copy()
        rows[2, 1] += 0.05 * c
        m.add_3d_conformer_(rows)
    return m


def notes(error):
    return getattr(error, "__notes__", [])


# ---- option classes ----

@pytest.mark.parametrize("cls, signature, sentence, defaults", [
    (MmffPropertiesParams, '(mmff_variant="MMFF94")', "MMFF atom typing and charge assignment",
     {"mmff_variant": "MMFF94"}),
    (MmffEvaluationParams,
     '(mmff_variant="MMFF94", non_bonded_threshold=100.0, conformer_id=None, ignore_interfragment_interactions=True)',
     "MMFF energy and gradient evaluation",
     {"mmff_variant": "MMFF94", "non_bonded_threshold": 100.0, "conformer_id": None,
      "ignore_interfragment_interactions": True}),
    (MmffOptimizationParams,
     '(mmff_variant="MMFF94", max_iterations=200, non_bonded_threshold=100.0, conformer_id=None, '
     'ignore_interfragment_interactions=True)',
     "single-conformer MMFF minimization",
     {"mmff_variant": "MMFF94", "max_iterations": 200, "non_bonded_threshold": 100.0, "conformer_id": None,
      "ignore_interfragment_interactions": True}),
    (MmffConformerOptimizationParams,
     '(num_threads=1, max_iterations=1000, mmff_variant="MMFF94", non_bonded_threshold=10.0, '
     'ignore_interfragment_interactions=True)',
     "multi-conformer MMFF minimization",
     {"num_threads": 1, "max_iterations": 1000, "mmff_variant": "MMFF94", "non_bonded_threshold": 10.0,
      "ignore_interfragment_interactions": True}),
    (MmffForceFieldParams,
     "(*, conformer_id=..., mmff_variant=..., non_bonded_threshold=..., ignore_interfragment_interactions=...)",
     "persistent MMFF evaluator construction",
     {"conformer_id": None, "mmff_variant": "MMFF94", "non_bonded_threshold": 100.0,
      "ignore_interfragment_interactions": True}),
], ids=["properties", "evaluation", "optimization", "conformers", "persistent"])
def test_option_class_surface(cls, signature, sentence, defaults):
    assert cls.__text_signature__ == signature
    assert cls.__doc__ == f"Writable configuration for {sentence}." + COMMON_DOC
    o = cls()
    assert {name: getattr(o, name) for name in defaults} == defaults
    assert [name for name in cls.__dict__ if name in defaults] == list(defaults)
    docs = {
        "mmff_variant": 'MMFF parameterization variant, normally "MMFF94" or "MMFF94s".',
        "non_bonded_threshold": "MMFF nonbonded interaction distance threshold in angstroms.",
        "conformer_id": "Stored 3D conformer identifier used by this operation; not its position in the conformer "
                        "list.",
        "ignore_interfragment_interactions": "Whether force-field interactions between disconnected fragments are "
                                             "omitted.",
        "max_iterations": "Maximum iterations allowed by the optimizer or embedding algorithm.",
        "num_threads": "Requested worker count; interpretation of zero follows the corresponding operation.",
    }
    assert {name: cls.__dict__[name].__doc__ for name in defaults} == {name: docs[name] for name in defaults}
    with pytest.raises(TypeError):
        type("Derived", (cls,), {})


def test_arguments_by_position_in_signature_order():
    o = MmffOptimizationParams("MMFF94s", 50, 8.0, 3, False)
    assert (o.mmff_variant, o.max_iterations, o.non_bonded_threshold, o.conformer_id,
            o.ignore_interfragment_interactions) == ("MMFF94s", 50, 8.0, 3, False)
    e = MmffEvaluationParams("MMFF94s", 5, None, np.bool_(False))
    assert (e.mmff_variant, e.non_bonded_threshold, e.conformer_id, e.ignore_interfragment_interactions) == (
        "MMFF94s", 5.0, None, False)
    c = MmffConformerOptimizationParams(0, -5, "mmff94s")
    assert (c.num_threads, c.max_iterations, c.mmff_variant) == (0, -5, "mmff94s")
    with pytest.raises(TypeError, match="positional arguments but 6 were given"):
        MmffOptimizationParams("MMFF94", 1, 1.0, None, True, 0)
    with pytest.raises(TypeError):
        MmffForceFieldParams(None)


# conformer_id of the evaluation and optimisation classes is a signed
# 32-bit value whose negative values mean "none"; the persistent class takes
# any unsigned 64-bit value and refuses negative ones.
@pytest.mark.parametrize("cls", [MmffEvaluationParams, MmffOptimizationParams, MmffForceFieldParams])
@pytest.mark.parametrize("value, signed, unsigned", [
    (None, None, None),
    (0, 0, 0),
    (-1, None, OverflowError),
    (2147483647, 2147483647, 2147483647),
    (2147483648, OverflowError, 2147483648),
    (1099511627776, OverflowError, 1099511627776),
    (1.0, TypeError, TypeError),
], ids=["None", "zero", "negative", "largest signed", "past signed", "large", "float"])
def test_conformer_id(cls, value, signed, unsigned):
    expected = unsigned if cls is MmffForceFieldParams else signed
    o = cls(conformer_id=7)
    if isinstance(expected, type):
        with pytest.raises(expected) as caught:
            cls(conformer_id=value)
        assert "while processing 'conformer_id'" in notes(caught.value)
        with pytest.raises(expected) as caught:
            o.conformer_id = value
        assert "while processing 'value'" in notes(caught.value)
        assert o.conformer_id == 7
        if value == 2147483648:
            assert str(caught.value) == "number too large to fit in target type"
    else:
        assert cls(conformer_id=value).conformer_id == expected
        o.conformer_id = value
        assert o.conformer_id == expected


@pytest.mark.parametrize("name, value, stored", [
    ("max_iterations", 0, 0),
    ("max_iterations", -5, -5),
    ("max_iterations", True, 1),
    ("max_iterations", -2147483648, -2147483648),
    ("num_threads", 0, 0),
    ("num_threads", -3, -3),
    ("non_bonded_threshold", 5, 5.0),
    ("non_bonded_threshold", -1.5, -1.5),
    ("non_bonded_threshold", math.inf, math.inf),
    ("mmff_variant", "mmff94s", "mmff94s"),
    ("mmff_variant", "", ""),
    ("ignore_interfragment_interactions", np.bool_(False), False),
], ids=["zero iterations", "negative iterations", "bool iterations", "smallest iterations", "zero threads",
        "negative threads", "int threshold", "negative threshold", "infinite threshold", "lower-case variant",
        "empty variant", "numpy bool"])
def test_assignments_store_unchecked_values(name, value, stored):
    o = MmffConformerOptimizationParams()
    setattr(o, name, value)
    assert getattr(o, name) == stored and type(getattr(o, name)) is type(stored)
    assert getattr(MmffConformerOptimizationParams(**{name: value}), name) == stored


@pytest.mark.parametrize("name, value, error, text", [
    ("mmff_variant", MmffVariant.Mmff94s, TypeError, "'MmffVariant' object is not an instance of 'str'"),
    ("mmff_variant", None, TypeError, "'None' is not an instance of 'str'"),
    ("mmff_variant", 94, TypeError, "'int' object is not an instance of 'str'"),
    ("ignore_interfragment_interactions", 1, TypeError, "'int' object is not an instance of 'bool'"),
    ("max_iterations", 2.0, TypeError, None),
    ("max_iterations", None, TypeError, None),
    ("max_iterations", 2147483648, OverflowError, "number too large to fit in target type"),
    ("num_threads", -2147483649, OverflowError, "number too small to fit in target type"),
    ("non_bonded_threshold", "5", TypeError, None),
], ids=["enum member variant", "None variant", "int variant", "int for bool", "float count", "None count",
        "count too large", "threads too small", "text threshold"])
def test_refused_assignments_change_nothing(name, value, error, text):
    o = MmffOptimizationParams("MMFF94s", 50, 8.0, 3, False)
    if name == "num_threads":
        o = MmffConformerOptimizationParams(2, 50, "MMFF94s", 8.0, False)
    before = {k: getattr(o, k) for k in type(o).__dict__ if not k.startswith("_")}
    with pytest.raises(error) as caught:
        setattr(o, name, value)
    if text is not None:
        assert str(caught.value) == text
    assert "while processing 'value'" in notes(caught.value)
    assert {k: getattr(o, k) for k in before} == before
    with pytest.raises(error) as caught:
        type(o)(**{name: value})
    assert f"while processing '{name}'" in notes(caught.value)


def test_configuration_replace_and_unknown_fields():
    a, b = MmffOptimizationParams("MMFF94s", 10), MmffOptimizationParams(max_iterations=20)
    assert a._configuration_replace(b) is None
    assert (a.mmff_variant, a.max_iterations, b.mmff_variant, b.max_iterations) == ("MMFF94", 20, "MMFF94s", 10)
    a._configuration_replace(a)
    assert (a.mmff_variant, a.max_iterations) == ("MMFF94", 20)
    with pytest.raises(TypeError) as caught:
        a._configuration_replace(MmffEvaluationParams())
    assert "while processing 'value'" in notes(caught.value)
    c = MmffConformerOptimizationParams()
    with pytest.raises(AttributeError, match=r"^MmffConformerOptimizationParams: unknown configuration field "
                                             r"'conformer_id'$"):
        c.conformer_id = 1
    assert "conformer_id" not in vars(c)
    with pytest.raises(AttributeError):
        del c.num_threads
    assert c.num_threads == 1


# ---- energy and gradient ----

def test_energy_gradient_matches_a_finite_difference_and_leaves_the_molecule():
    m = ethane()
    start = m.coordinates_3d()
    eg = m.mmff_energy_gradient()
    assert math.isfinite(eg.energy())
    g = eg.gradient()
    assert len(g) == 3 * 8 and eg.gradient() is not g and eg.gradient() == g
    h = 1e-5
    for atom, axis in [(0, 0), (2, 1), (7, 2)]:
        shifted = []
        for sign in (1, -1):
            rows = start.copy()
            rows[atom, axis] += sign * h
            probe = from_mol(ETHANE_MOL)
            probe.clear_3d_conformers_()
            probe.add_3d_conformer_(rows)
            shifted.append(probe.mmff_energy_gradient().energy())
        assert g[3 * atom + axis] == pytest.approx((shifted[0] - shifted[1]) / (2 * h), rel=1e-4, abs=1e-4)
    assert m.mmff_energy_gradient().energy() == eg.energy()
    assert np.array_equal(m.coordinates_3d(), start)
    assert m.mmff_energy_gradient_with_params(MmffEvaluationParams()).gradient() == g
    assert m.mmff_energy_gradient_with_params(MmffEvaluationParams(conformer_id=-1)).energy() == eg.energy()


# ---- minimisation ----

def test_single_conformer_optimisation_lowers_the_energy_and_converges():
    m = ethane()
    before = m.mmff_energy_gradient().energy()
    result = m.with_mmff_optimized()
    assert result.status_code() == 0 and result.needs_more() is False
    assert repr(result) == "MmffOptimizeMoleculeResult(needs_more=0)"
    optimised = result.molecule()
    assert optimised is not result.molecule()
    after = optimised.mmff_energy_gradient()
    assert after.energy() < before
    assert max(abs(g) for g in after.gradient()) < 1e-2
    # The result is marked prepared for MMFF; the source keeps its
    # coordinates and gains no property.
    assert optimised.property("_MMFFSanitized").as_int() == 1
    assert m.property("_MMFFSanitized") is None
    assert m.mmff_energy_gradient().energy() == before
    same = m.with_mmff_optimized_with_params(MmffOptimizationParams())
    assert np.array_equal(same.molecule().coordinates_3d(), optimised.coordinates_3d())


@pytest.mark.parametrize("max_iterations, moves", [(1, True), (0, False), (-5, False)],
                         ids=["one", "zero", "negative"])
def test_iteration_limit(max_iterations, moves):
    m = ethane()
    result = m.with_mmff_optimized_with_params(MmffOptimizationParams(max_iterations=max_iterations))
    assert (result.status_code(), result.needs_more()) == (1, True)
    assert repr(result) == "MmffOptimizeMoleculeResult(needs_more=1)"
    assert (not np.array_equal(result.molecule().coordinates_3d(), m.coordinates_3d())) == moves


def test_all_conformers_reach_the_same_minimum():
    m = ethane(3)
    result = m.with_mmff_optimized_conformers_with_params(MmffConformerOptimizationParams(num_threads=2))
    outcomes = result.conformer_results()
    assert [o.status_code() for o in outcomes] == [0, 0, 0]
    assert all(o.needs_more() is False for o in outcomes)
    assert outcomes[1].energy() == pytest.approx(outcomes[0].energy(), abs=1e-3)
    assert result.molecule().num_3d_conformers() == 3
    assert repr(result) == "MmffOptimizeMoleculeConfsResult(conformers=3)"
    energy = outcomes[0].energy()
    assert repr(outcomes[0]) == f"MmffOptimizeMoleculeConfResult(needs_more=0, energy={energy!r})"
    assert result.conformer_results()[0] is not outcomes[0]
    plain = m.with_mmff_optimized_conformers()
    assert [o.energy() for o in plain.conformer_results()] == pytest.approx([o.energy() for o in outcomes], abs=1e-6)
    stopped = m.with_mmff_optimized_conformers_with_params(MmffConformerOptimizationParams(max_iterations=-1))
    assert [o.status_code() for o in stopped.conformer_results()] == [1, 1, 1]


def test_errors():
    bare = Molecule.from_smiles("CC").with_hydrogens()
    with pytest.raises(brevantis.OperationError) as e:
        bare.with_mmff_optimized()
    assert "MMFF constructForceField requires a 3D conformer when conf_id=-1" in str(e.value)
    assert e.value.kind == "MmffOptimization"
    with pytest.raises(brevantis.OperationError) as e:
        ethane().mmff_energy_gradient_with_params(MmffEvaluationParams(conformer_id=3))
    assert "conf_id=3" in str(e.value)
    # A variant is named exactly; any other text is refused, never read as MMFF94.
    with pytest.raises(brevantis.OperationError) as e:
        ethane().with_mmff_optimized_with_params(MmffOptimizationParams(mmff_variant="mmff94"))
    assert "unknown MMFF variant" in str(e.value)
    cause = e.value.__cause__
    assert isinstance(cause, brevantis.MmffOptimizationError) and cause.kind == "MmffOptimization"
    with pytest.raises(TypeError) as e:
        ethane().with_mmff_optimized_with_params(None)
    assert "while processing 'params'" in notes(e.value)
    with pytest.raises(TypeError):
        ethane().mmff_energy_gradient_with_params(MmffOptimizationParams())


def embedded(smiles):
    return Molecule.from_smiles(smiles).with_hydrogens().with_3d_conformer(random_seed=3)


# A molecule some atom of which MMFF cannot type is no error for the
# optimisations (status -1, nothing minimised), and their results say which
# atom; the energy query fails naming it.
@pytest.mark.parametrize("make, atom, element", [
    (lambda: from_mol(XENON_MOL), 0, "Xe"),
    (lambda: embedded("Cl"), 1, "H"),
    (lambda: embedded("CCN(CC)CC(=O)Nc1c(C)cccc1C.Cl"), 40, "H"),
], ids=["xenon", "hydrogen chloride", "lidocaine hydrochloride"])
def test_untyped_atoms_report_status_minus_one(make, atom, element):
    m = make()
    reason = f"MMFF typing found no atom type for atom {atom} ({element}); untyped atoms: 1"
    single = m.with_mmff_optimized()
    assert single.status_code() == -1 and single.needs_more() is False
    assert single.setup_error() == reason
    assert repr(single) == "MmffOptimizeMoleculeResult(needs_more=-1)"
    many = m.with_mmff_optimized_conformers()
    assert [(c.status_code(), c.energy()) for c in many.conformer_results()] == [(-1, -1.0)]
    assert many.setup_error() == reason
    assert repr(many.conformer_results()[0]) == "MmffOptimizeMoleculeConfResult(needs_more=-1, energy=-1)"
    with pytest.raises(brevantis.OperationError) as e:
        m.mmff_energy_gradient()
    assert str(e.value) == "MMFF optimization failed: " + reason
    assert isinstance(e.value.__cause__, brevantis.MmffOptimizationError)


def test_optimised_results_report_no_setup_error():
    m = embedded("CCO")
    assert m.with_mmff_optimized().setup_error() is None
    assert m.with_mmff_optimized_conformers().setup_error() is None


def test_result_classes():
    for cls, doc in [
        (brevantis.MmffEnergyGradient, "MMFF energy in kcal/mol and atom-ordered Cartesian energy derivatives."),
        (brevantis.MmffOptimizeMoleculeResult,
         "Molecule produced by single-conformer MMFF optimization with convergence/status information."),
        (brevantis.MmffOptimizeMoleculeConfResult,
         "MMFF result for one conformer: convergence/status and final energy in kcal/mol."),
        (brevantis.MmffOptimizeMoleculeConfsResult,
         "Molecule with optimized MMFF conformers plus their ordered optimization reports."),
    ]:
        assert cls.__doc__ == doc
        with pytest.raises(TypeError):
            cls()
    assert not hasattr(brevantis.MmffOptimizeMoleculeResult, "energy")
    assert not hasattr(brevantis.MmffOptimizeMoleculeConfResult, "conformer_id")
    assert brevantis.MmffOptimizeMoleculeResult.status_code.__doc__ == (
        "Optimizer status code; zero indicates convergence.")
    assert brevantis.MmffEnergyGradient.gradient.__doc__ == (
        "Return atom-ordered Cartesian energy derivatives in kcal/(mol angstrom); physical force is the negative "
        "gradient.")
    assert Molecule.with_mmff_optimized_with_params.__doc__ == (
        "Apply to a new molecule and return the result: optimize the selected stored 3D conformer with the "
        "selected MMFF variant. The source molecule is unchanged.")
    # The all-conformer defaults are not the single-conformer ones; the text says so after its first paragraph.
    for method in (Molecule.with_mmff_optimized_conformers, Molecule.with_mmff_optimized_conformers_with_params):
        first, defaults = method.__doc__.split("\n\n")
        assert first == ("Apply to a new molecule and return the result: optimize stored 3D conformers with MMFF and "
                         "return per-conformer outcomes. The source molecule is unchanged.")
        assert "10.0 angstroms" in defaults and "1000" in defaults
    assert Molecule.mmff_energy_gradient_with_params.__text_signature__ == "($self, params)"


def conformers_of(smiles, count, seed):
    params = brevantis.EmbedParams.etkdg_v3()
    params.random_seed = seed
    return Molecule.from_smiles(smiles).with_hydrogens().with_3d_conformers_with_params(count, params)


# Drug-sized molecules span more than the non-bonded cutoff, and their
# conformers bring different atom pairs within it: each conformer's energy is
# the one its own returned geometry has, so the lowest reported is the lowest.
@pytest.mark.parametrize("smiles", [
    "Cc1ccc(NC(=O)c2ccc(CN3CCN(C)CC3)cc2)cc1Nc1nccc(-c2cccnc2)n1",
    "CCCCCCCCOc1ccc(C(=O)NCCN(CC)CC)cc1",
    "CC(C)C[C@H](NC(=O)[C@@H](N)Cc1ccccc1)C(=O)O",
    "CC(C)Cc1ccc(C(C)C(=O)O)cc1",
], ids=["imatinib", "octyloxy benzamide", "dipeptide", "ibuprofen"])
@pytest.mark.parametrize("variant, threshold", [("MMFF94", 10.0), ("MMFF94s", 5.0)])
def test_each_conformer_reports_the_energy_of_its_returned_geometry(smiles, variant, threshold):
    m = conformers_of(smiles, 4, seed=11)
    params = MmffConformerOptimizationParams(mmff_variant=variant, non_bonded_threshold=threshold)
    result = m.with_mmff_optimized_conformers_with_params(params)
    reported = [o.energy() for o in result.conformer_results()]
    optimised = result.molecule()
    evaluated = [
        optimised.mmff_energy_gradient_with_params(MmffEvaluationParams(
            conformer_id=c.id(), mmff_variant=variant, non_bonded_threshold=threshold)).energy()
        for c in optimised.conformers_3d()]
    assert reported == pytest.approx(evaluated, rel=1e-6)
    assert np.argmin(reported) == np.argmin(evaluated)
    params.num_threads = 3
    threaded = m.with_mmff_optimized_conformers_with_params(params)
    assert [o.energy() for o in threaded.conformer_results()] == reported
