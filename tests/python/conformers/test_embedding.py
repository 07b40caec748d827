import json

import numpy as np
import pytest

import brevantis as bv


def test_presets_and_defaults():
    default = bv.EmbedParams()
    assert default.random_seed == -1 and default.et_version == 2 and default.clear_conformers
    assert bv.EmbedParams.dg().to_json() == default.to_json() == bv.EmbedParams.new().to_json()
    v3, sr = bv.EmbedParams.etkdg_v3(), bv.EmbedParams.sr_etkdg_v3()
    assert (v3.use_macrocycle_torsions, v3.use_macrocycle14config, v3.use_small_ring_torsions) == (True, True, False)
    assert (sr.use_macrocycle_torsions, sr.use_macrocycle14config, sr.use_small_ring_torsions) == (False, False, True)
    kdg = bv.EmbedParams.kdg()
    assert kdg.use_basic_knowledge and not kdg.use_exp_torsion_angle_prefs and kdg.et_version == 1
    assert default.failures == []
    assert repr(default) == "EmbedParams(random_seed=-1, num_threads=1, prune_rms_thresh=-1, clear_conformers=true)"
    assert "prune_rms_thresh=NaN," in repr(bv.EmbedParams(prune_rms_thresh=float("nan")))


def test_json_round_trip_and_errors():
    params = bv.EmbedParams(random_seed=42, max_iterations=9, box_size_mult=-3.5, use_random_coords=True)
    text = params.to_json()
    assert text.startswith('{"basinThresh":"5","boundsMatForceScaling":"1","boxSizeMult":"-3.5",')
    assert json.loads(text)["randomSeed"] == "42"
    back = bv.EmbedParams().with_json(text)
    assert back.to_json() == text
    assert (back.random_seed, back.max_iterations, back.use_random_coords) == (42, 9, True)

    base = bv.EmbedParams()
    with pytest.raises(ValueError, match=r"^invalid embed parameters JSON: maxIterations must be an unsigned 32-bit integer$"):
        base.with_json('{"maxIterations": -1}')
    with pytest.raises(ValueError, match="invalid embed parameters JSON: .* at line 1 column"):
        base.with_json("{} x")
    with pytest.raises(ValueError, match="invalid embed parameters JSON: number overflow"):
        base.with_json('{"maxIterations": 47E472}')
    assert base.to_json() == bv.EmbedParams().to_json()  # the receiver is unchanged


def test_coord_map_field():
    params = bv.EmbedParams(coord_map={2: (1.5, 0, -1)})
    assert params.coord_map == {2: [1.5, 0.0, -1.0]}
    assert params.to_json().endswith(',"coordMap":{"2":[1.500000,0.000000,-1.000000]}}')
    assert bv.EmbedParams().with_json(params.to_json()).coord_map == {2: [1.5, 0.0, -1.0]}
    assert bv.EmbedParams().coord_map is None
    assert bv.EmbedParams(coord_map={}).to_json().endswith(',"coordMap":{}}')
    with pytest.raises(ValueError, match=r"expected a sequence of length 3 \(got 2\)"):
        bv.EmbedParams(coord_map={0: (1, 2)})
    with pytest.raises(TypeError, match="^'int' object is not an instance of 'Sequence'"):
        bv.EmbedParams(coord_map={0: 5})
    with pytest.raises(TypeError, match="^'list' object is not an instance of 'dict'"):
        bv.EmbedParams(coord_map=[(0, 0, 0)])


def test_a_non_finite_coordinate_is_written_as_text_the_reader_reads():
    text = bv.EmbedParams(coord_map={3: (float("nan"), float("inf"), 1.0)}).to_json()
    assert json.loads(text)["coordMap"] == {"3": ["NaN", "inf", 1.0]}
    back = bv.EmbedParams().with_json(text).coord_map[3]
    assert np.isnan(back[0]) and back[1:] == [float("inf"), 1.0]


def test_cpci_field_and_the_read_only_failures():
    params = bv.EmbedParams(cpci={(3, 1): 0.5, (1, 2): -1})
    assert params.cpci == {(1, 2): -1.0, (3, 1): 0.5}
    assert "cpci" not in params.to_json()
    with pytest.raises(ValueError, match=r"^expected tuple of length 2, but got tuple of length 3"):
        bv.EmbedParams(cpci={(1, 2, 3): 1.0})
    with pytest.raises(TypeError, match="^'int' object is not an instance of 'tuple'"):
        bv.EmbedParams(cpci={1: 1.0})
    with pytest.raises(OverflowError):
        bv.EmbedParams(cpci={(-1, 2): 1.0})
    assert params.failures == [] and params.failures is not params.failures
    with pytest.raises(AttributeError, match="^EmbedParams: unknown configuration field 'failures'$"):
        params.failures = [1]
    assert type(params).failures.__doc__ == "Counts of recorded embedding failures by failure-cause category."


def test_dg_bounds_matrix():
    bounds = bv.Molecule.from_smiles("CCO").dg_bounds_matrix()
    assert isinstance(bounds, np.ndarray) and bounds.shape == (3, 3) and bounds.dtype == np.float64
    assert np.all(np.diag(bounds) == 0)
    assert bounds[0, 1] > bounds[1, 0] > 0


def test_dg_bounds_matrix_of_an_empty_molecule():
    with pytest.raises(ValueError, match="^molecule has no atoms$"):
        bv.Molecule.from_smiles("").dg_bounds_matrix()
