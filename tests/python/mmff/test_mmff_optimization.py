"""MMFF energy, gradient and minimisation of stored 3D conformers from Python."""

import math

import pytest

import brevantis
from brevantis import (Molecule, MmffConformerOptimizationParams, MmffEvaluationParams,
                       MmffOptimizationParams)

# Ethane, hydrogens after the carbons, somewhat off its minimum.
ETHANE = [[0, 0, 0], [1.56, 0, 0],
          [-0.36, 1.05, 0], [-0.40, -0.51, 0.88], [-0.36, -0.53, -0.90],
          [1.90, -1.03, 0.02], [1.93, 0.52, 0.89], [1.90, 0.50, -0.91]]


def ethane(conformers=1):
    m = Molecule.from_smiles("CC").with_hydrogens()
    for c in range(conformers):
        rows = [list(r) for r in ETHANE]
        rows[2][1] += 0.05 * c
        m.add_3d_conformer_(rows)
    return m


def test_parameter_defaults():
    assert MmffOptimizationParams().max_iterations == 200
    assert MmffOptimizationParams().non_bonded_threshold == 100.0
    assert MmffOptimizationParams().conformer_id is None
    c = MmffConformerOptimizationParams()
    assert (c.max_iterations, c.non_bonded_threshold, c.num_threads) == (1000, 10.0, 1)
    assert MmffEvaluationParams().mmff_variant == "MMFF94"
    assert MmffEvaluationParams().ignore_interfragment_interactions is True


def test_energy_gradient_matches_a_finite_difference_and_leaves_the_molecule():
    m = ethane()
    eg = m.mmff_energy_gradient()
    assert math.isfinite(eg.energy())
    g = eg.gradient()
    assert len(g) == 3 * 8
    h = 1e-5
    for atom, axis in [(0, 0), (2, 1), (7, 2)]:
        shifted = []
        for sign in (1, -1):
            rows = [list(r) for r in ETHANE]
            rows[atom][axis] += sign * h
            probe = Molecule.from_smiles("CC").with_hydrogens()
            probe.add_3d_conformer_(rows)
            shifted.append(probe.mmff_energy_gradient().energy())
        assert g[3 * atom + axis] == pytest.approx((shifted[0] - shifted[1]) / (2 * h), rel=1e-4, abs=1e-4)
    assert m.mmff_energy_gradient().energy() == eg.energy()


def test_single_conformer_optimisation_lowers_the_energy():
    m = ethane()
    before = m.mmff_energy_gradient().energy()
    result = m.with_mmff_optimized()
    assert result.status_code() == 0 and result.needs_more() is False
    after = result.molecule().mmff_energy_gradient().energy()
    assert after < before
    # The result is marked prepared for MMFF; the source keeps its
    # coordinates and gains no property.
    assert result.molecule().property("_MMFFSanitized").as_int() == 1
    assert m.property("_MMFFSanitized") is None
    assert m.mmff_energy_gradient().energy() == before
    few = m.with_mmff_optimized_with_params(MmffOptimizationParams(max_iterations=1))
    assert few.status_code() == 1 and few.needs_more() is True


def test_all_conformers_reach_the_same_minimum():
    m = ethane(3)
    result = m.with_mmff_optimized_conformers_with_params(MmffConformerOptimizationParams(num_threads=2))
    outcomes = result.conformer_results()
    assert [o.status_code() for o in outcomes] == [0, 0, 0]
    assert all(o.needs_more() is False for o in outcomes)
    assert outcomes[1].energy() == pytest.approx(outcomes[0].energy(), abs=1e-3)
    assert result.molecule().num_3d_conformers() == 3


def test_errors():
    bare = Molecule.from_smiles("CC").with_hydrogens()
    with pytest.raises(brevantis.OperationError) as e:
        bare.with_mmff_optimized()
    assert "MMFF constructForceField requires a 3D conformer when conf_id=-1" in str(e.value)
    with pytest.raises(brevantis.OperationError) as e:
        ethane().mmff_energy_gradient_with_params(MmffEvaluationParams(conformer_id=3))
    assert "conf_id=3" in str(e.value)
    with pytest.raises(brevantis.OperationError) as e:
        ethane().with_mmff_optimized_with_params(MmffOptimizationParams(mmff_variant="mmff94"))
    assert "unknown MMFF variant" in str(e.value)
    with pytest.raises(TypeError):
        ethane().with_mmff_optimized_with_params(None)


def test_untyped_atoms_report_status_minus_one():
    m = Molecule.from_smiles("[Xe]")
    m.add_3d_conformer_([[0.0, 0.0, 0.0]])
    single = m.with_mmff_optimized()
    assert single.status_code() == -1 and single.needs_more() is False
    confs = m.with_mmff_optimized_conformers().conformer_results()
    assert [(c.status_code(), c.energy()) for c in confs] == [(-1, -1.0)]
    with pytest.raises(brevantis.OperationError) as e:
        m.mmff_energy_gradient()
    assert isinstance(e.value.__cause__, brevantis.MmffOptimizationError)
