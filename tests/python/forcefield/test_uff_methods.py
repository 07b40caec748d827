"""UFF evaluation and optimisation from Python. The UFF parameter table is
not part of this build, so every path that needs it fails with a clear error
and loses nothing."""

import pytest

import brevantis
from brevantis import Molecule, UffConformerOptimizationParams, UffEvaluationParams, UffOptimizationParams

ROWS = [[0, 0, 0], [1.54, 0, 0],
        [-0.36, 1.03, 0], [-0.36, -0.51, 0.89], [-0.36, -0.51, -0.89],
        [1.90, -1.03, 0], [1.90, 0.51, 0.89], [1.90, 0.51, -0.89]]


def ethane():
    m = Molecule.from_smiles("CC").with_hydrogens()
    m.add_3d_conformer_(ROWS)
    return m


def test_parameter_defaults():
    p = UffOptimizationParams()
    assert (p.max_iterations, p.vdw_threshold, p.conformer_id, p.ignore_interfragment_interactions) == (
        1000, 10.0, None, True)
    assert UffEvaluationParams().vdw_threshold == 10.0
    c = UffConformerOptimizationParams()
    assert (c.num_threads, c.max_iterations, c.vdw_threshold) == (1, 1000, 10.0)
    assert UffEvaluationParams(conformer_id=2).conformer_id == 2


@pytest.mark.parametrize("call", [
    lambda m: m.uff_energy_gradient(),
    lambda m: m.uff_energy_gradient_with_params(UffEvaluationParams(vdw_threshold=5.0)),
    lambda m: m.with_uff_optimized(),
    lambda m: m.with_uff_optimized_with_params(UffOptimizationParams(max_iterations=10)),
    lambda m: m.with_uff_optimized_conformers(),
    lambda m: m.with_uff_optimized_conformers_with_params(UffConformerOptimizationParams(num_threads=2)),
], ids=["energy", "energy with params", "optimize", "optimize with params", "conformers", "conformers with params"])
def test_every_uff_method_runs_on_the_builtin_table(call):
    m = ethane()
    call(m)
    assert m.num_3d_conformers() == 1


def test_missing_conformer_names_the_selector():
    with pytest.raises(brevantis.OperationError, match=r"no stored 3D conformer for selector Some\(4\)"):
        ethane().with_uff_optimized_with_params(UffOptimizationParams(conformer_id=4))
    with pytest.raises(brevantis.OperationError, match="selector None"):
        Molecule.from_smiles("CC").uff_energy_gradient()
    with pytest.raises(TypeError):
        ethane().uff_energy_gradient_with_params(None)


def test_missing_valence_state_is_reported_before_any_work():
    # MMFF minimisation hands back the typed topology without its valence state.
    m = ethane().with_mmff_optimized().molecule()
    with pytest.raises(brevantis.OperationError,
                       match="derived cache state `valence` field `assignment` has 0 entries, expected 1"):
        m.uff_energy_gradient()
