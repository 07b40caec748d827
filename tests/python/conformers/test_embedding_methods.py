"""The conformer embedding methods of Molecule and their result classes."""

import warnings

import numpy as np
import pytest

import brevantis as bv

SINGLE = ["with_3d_conformer", "embed_3d_conformer_", "with_3d_conformer_result", "embed_3d_conformer_result_"]
MULTIPLE = ["with_3d_conformers", "embed_3d_conformers_", "with_3d_conformers_result",
            "embed_3d_conformers_result_"]


def call(molecule, name, params):
    """Runs `name`, or its _with_params form when `params` is given."""
    if params is not None:
        name = name[:-1] + "_with_params_" if name.endswith("_") else name + "_with_params"
    args = (2,) if "conformers" in name else ()
    return getattr(molecule, name)(*args, *([params] if params is not None else []))


ALL = [(name, with_params) for name in SINGLE + MULTIPLE for with_params in (False, True)]


def helium(conformers=0):
    """A lone atom with `conformers` stored 3D conformers, ids from 0."""
    m = bv.Molecule.from_smiles("[He]")
    for x in range(conformers):
        m.add_3d_conformer_([[float(x), 0.0, 0.0]])
    return m


def dg(**fields):
    params = bv.EmbedParams.dg()
    for key, value in fields.items():
        setattr(params, key, value)
    return params


@pytest.mark.parametrize("name, with_params", ALL, ids=[f"{n}{'+params' if p else ''}" for n, p in ALL])
def test_an_empty_molecule_fails_and_stays(name, with_params):
    m = bv.Molecule.from_smiles("")
    with pytest.raises(bv.OperationError) as caught:
        call(m, name, dg() if with_params else None)
    e = caught.value
    assert (e.domain, e.kind) == ("operation", "Conformer")
    # The conformer operation's own error, then the generation error it holds.
    chain = [(type(e), str(e)), (type(e.__cause__), str(e.__cause__)),
             (type(e.__cause__.__cause__), str(e.__cause__.__cause__)), e.__cause__.__cause__.__cause__]
    assert chain == [(bv.OperationError, "conformer operation failed: molecule has no atoms"),
                     (ValueError, "molecule has no atoms"), (ValueError, "molecule has no atoms"), None]
    assert len(m) == 0


@pytest.mark.parametrize("value, error, text", [
    (-1, OverflowError, "number too small to fit in target type"),
    (2 ** 32, OverflowError, "number too large to fit in target type"),
    ("2", TypeError, None),
], ids=["negative", "too large", "text"])
def test_num_confs_conversion(value, error, text):
    with pytest.raises(error) as caught:
        helium().with_3d_conformers(value)
    if text:
        assert str(caught.value) == text
    assert "while processing 'num_confs'" in caught.value.__notes__


def test_params_argument_forms():
    m = helium()
    with pytest.raises(TypeError) as caught:
        m.with_3d_conformer_with_params(None)
    assert "while processing 'params'" in caught.value.__notes__
    with pytest.raises(TypeError):
        m.with_3d_conformers_result(1, params=bv.UffForceFieldParams())
    # None selects the default record.
    assert m.with_3d_conformer(None).num_3d_conformers() == 1
    assert m.with_3d_conformer_with_params(params=dg(random_seed=1)).num_3d_conformers() == 1


def test_a_lone_atom_embeds_with_fresh_ids():
    source = helium(2)
    fresh = source.with_3d_conformers_result_with_params(2, dg(random_seed=3))
    assert isinstance(fresh, bv.EmbedMultipleConfsResult)
    assert (fresh.conf_ids(), fresh.generated_count(), fresh.requested_num_confs()) == ([0, 1], 2, 2)
    assert fresh.molecule().num_3d_conformers() == 2
    assert source.num_3d_conformers() == 2

    kept = source.with_3d_conformers_result_with_params(3, dg(random_seed=3, clear_conformers=False))
    assert kept.conf_ids() == [2, 3, 4]
    assert [c.id() for c in kept.molecule().conformers_3d()] == [0, 1, 2, 3, 4]
    assert repr(kept) == "EmbedMultipleConfsResult(requested_num_confs=3, generated_count=3)"


def test_single_results_and_in_place_forms():
    m = helium(1)
    result = m.embed_3d_conformer_result_with_params_(dg(random_seed=2, track_failures=True))
    assert (result.conf_id(), result.ok()) == (0, True)
    assert repr(result) == "EmbedMoleculeResult(conf_id=0, ok=true)"
    assert [c.id() for c in m.conformers_3d()] == [0]
    first, second = result.molecule(), result.molecule()
    assert first is not second and first.num_3d_conformers() == second.num_3d_conformers() == 1
    params_a, params_b = result.params(), result.params()
    assert params_a is not params_b and params_a.to_json() == params_b.to_json()
    assert len(params_a.failures) == 15
    params_a.random_seed = 99
    params_a.coord_map = {0: (0.0, 0.0, 0.0)}
    assert result.params().random_seed == 2
    assert len(params_a.failures) == 15  # an assignment moves its own field only
    assert callable(result.molecule)

    assert m.embed_3d_conformers_with_params_(2, dg(random_seed=2)) is None
    assert [c.id() for c in m.conformers_3d()] == [0, 1]
    assert m.embed_3d_conformer_with_params_(dg(random_seed=2, clear_conformers=False)) is None
    assert [c.id() for c in m.conformers_3d()] == [0, 1, 2]
    with pytest.raises(TypeError):
        bv.EmbedMoleculeResult()


def test_the_caller_params_are_not_changed_and_warnings_are_printed(capfd):
    params = dg(random_seed=5, track_failures=True)
    methane = bv.Molecule.from_smiles("C")
    methane.with_3d_conformer_with_params(params)
    assert params.failures == []
    assert capfd.readouterr().err == "Molecule does not have explicit Hs. Consider calling AddHs()\n"
    helium().with_3d_conformer_with_params(params)
    assert capfd.readouterr().err == ""


def test_embedded_coordinates_are_finite():
    m = helium().with_3d_conformer_with_params(dg(random_seed=8))
    assert np.all(np.isfinite(m.coordinates_3d(0)))


def test_pruning_drops_repeats_without_spending_ids():
    # Every conformer of a lone atom superposes exactly onto the first.
    result = helium().with_3d_conformers_result_with_params(3, dg(random_seed=1, prune_rms_thresh=0.5))
    assert (result.conf_ids(), result.generated_count(), result.requested_num_confs()) == ([0], 1, 3)
    kept = helium(1).with_3d_conformers_result_with_params(2, dg(random_seed=1, prune_rms_thresh=0.5,
                                                                   clear_conformers=False))
    assert kept.conf_ids() == [] and kept.molecule().num_3d_conformers() == 1


def test_two_dimensional_layouts_stay_and_results_are_independent():
    m = helium(1)
    m.set_2d_coordinates_([[1.0, 2.0]])
    result = m.embed_3d_conformer_result_with_params_(dg(random_seed=6))
    assert m.has_2d_coordinates() and np.array_equal(m.coordinates_2d(), [[1.0, 2.0]])
    assert [c.id() for c in m.conformers_3d()] == [0]
    copy = result.molecule()
    m.clear_3d_conformers_()
    assert copy.num_3d_conformers() == 1 and result.molecule().num_3d_conformers() == 1


# Labels a bicyclo[2.2.2]octane cage cannot hold: no attempt can embed it.
IMPOSSIBLE = "C[C@]12CC[C@@](C)(CC1)C2"
# The failure counters' causes, by index.
CAUSES = ["InitialCoordinates", "BoundsMinimization", "TetrahedralCenters", "ChiralVolumes", "FourthDimension",
          "Refinement", "FinalChiralBounds", "FinalCenterInVolume", "LinearDoubleBond", "DoubleBondStereo",
          "FinalChiralVolumes", "Timeout"]
PLAIN = [(name, with_params) for name, with_params in ALL if "result" not in name]


@pytest.mark.parametrize("name, with_params", PLAIN, ids=[f"{n}{'+params' if p else ''}" for n, p in PLAIN])
def test_plain_forms_warn_once_why_conformers_are_missing(name, with_params):
    impossible = bv.Molecule.from_smiles(IMPOSSIBLE).with_hydrogens()
    params = dg(random_seed=3, max_iterations=5, use_exp_torsion_angle_prefs=True, use_basic_knowledge=True)
    with pytest.warns(RuntimeWarning) as caught:
        call(impossible, name, params) if with_params else getattr(impossible, name)(
            *((2,) if "conformers" in name else ()), params)
    assert len(caught) == 1
    text = str(caught[0].message)
    count = 2 if "conformers" in name else 1
    assert text.startswith(f"{count} of {count} conformers could not be embedded; the last attempt ended at ")
    # The cause named is one the same run counts when asked to.
    cause = text.split(" ended at ")[1].split(":")[0]
    params.track_failures = True
    counted = impossible.with_3d_conformers_result_with_params(count, params).params().failures
    assert counted[CAUSES.index(cause)] > 0
    # A run that embeds every conformer, or loses some only to pruning, is silent.
    with warnings.catch_warnings():
        warnings.simplefilter("error")
        call(helium(), name, dg(random_seed=1, prune_rms_thresh=0.5))


def test_the_warning_can_be_made_an_error_and_results_report_counters_instead():
    impossible = bv.Molecule.from_smiles(IMPOSSIBLE).with_hydrogens()
    params = dg(random_seed=3, max_iterations=5, track_failures=True, use_exp_torsion_angle_prefs=True,
                use_basic_knowledge=True)
    with warnings.catch_warnings():
        warnings.simplefilter("error")
        with pytest.raises(RuntimeWarning, match="1 of 1 conformers could not be embedded"):
            impossible.with_3d_conformer_with_params(params)
        # The result forms say it through ok() and the counted causes.
        result = impossible.with_3d_conformer_result_with_params(params)
    assert not result.ok()
    failures = result.params().failures
    assert sum(failures) == 5  # every iteration failed, each counted once
    assert sum(failures[i] for i in (2, 3, 6, 7, 10)) > 0
