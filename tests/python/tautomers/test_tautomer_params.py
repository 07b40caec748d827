import pytest

from brevantis import Molecule, TautomerParams

# (setting, a new value, a refused value, its exception)
SETTINGS = [
    ("max_tautomers", 7, -1, OverflowError),
    ("max_transforms", 4294967295, 4294967296, OverflowError),
    ("remove_sp3_stereo", False, 1, TypeError),
    ("remove_bond_stereo", False, None, TypeError),
    ("remove_isotopic_hydrogens", False, "no", TypeError),
    ("reassign_stereo", False, 0, TypeError),
]


def watch(view, progress):
    return True


def rank(view):
    return 0


@pytest.mark.parametrize("name, value, bad, error", SETTINGS)
def test_set_changes_the_receiver_and_refuses_bad_values(name, value, bad, error):
    params = TautomerParams.v1()
    before = getattr(params, name)
    assert getattr(params, "set_" + name)(value) is None
    assert getattr(params, name) == value
    with pytest.raises(error) as info:
        getattr(params, "set_" + name)(bad)
    assert "while processing 'value'" in info.value.__notes__[0]
    assert getattr(params, name) == value != before
    assert params.transform_count() == 36


@pytest.mark.parametrize("name, value, bad, error", SETTINGS)
def test_with_returns_a_changed_copy_and_leaves_the_receiver(name, value, bad, error):
    params = TautomerParams(callback=watch, scorer=rank, max_tautomers=3)
    params.set_max_transforms(9)
    copy = getattr(params, "with_" + name)(value)
    assert type(copy) is TautomerParams
    assert getattr(copy, name) == value
    for other, *_ in SETTINGS:
        if other != name:
            assert getattr(copy, other) == getattr(params, other)
    assert getattr(params, name) != value
    assert copy.callback is watch and copy.scorer is rank
    with pytest.raises(error):
        getattr(params, "with_" + name)(bad)


def test_copies_and_assignments_keep_the_catalogue_and_score_terms():
    only_keto = TautomerParams.from_transform_data([("keto", "[CX4!H0]-[C]=[O]", "", "")])
    assert only_keto.with_reassign_stereo(False).transform_count() == 1
    only_keto.max_tautomers = 5
    only_keto.callback = watch
    assert only_keto.transform_count() == 1
    assert only_keto.with_max_tautomers(2).callback is watch


def test_callable_slots_refuse_other_values_and_keep_the_previous_one():
    params = TautomerParams(callback=watch, scorer=rank)
    for attempt in (lambda: params.set_callback(5), lambda: params.set_scorer("x")):
        with pytest.raises(TypeError, match="expected a callable or None"):
            attempt()
    with pytest.raises(TypeError, match="expected a callable or None"):
        params.callback = 5
    with pytest.raises(TypeError, match="expected a callable or None"):
        TautomerParams(scorer=3)
    assert params.callback is watch and params.scorer is rank
    assert params.set_callback(None) is None and params.callback is None
    params.set_scorer(len)
    assert params.scorer is len


def test_set_callback_reaches_the_enumeration():
    seen = []
    params = TautomerParams()
    params.set_callback(lambda view, progress: seen.append(progress.num_transforms()) or False)
    Molecule.from_smiles("CC(C)=O").enumerate_tautomers_with_params(params.with_max_tautomers(10))
    assert seen


def test_configuration_replace_exchanges_everything():
    a = TautomerParams.v1().with_max_tautomers(4)
    a.set_callback(watch)
    b = TautomerParams(scorer=rank)
    assert a._configuration_replace(a) is None and a.max_tautomers == 4
    a._configuration_replace(b)
    assert (a.transform_count(), a.max_tautomers, a.callback, a.scorer) == (37, 1000, None, rank)
    assert (b.transform_count(), b.max_tautomers, b.callback, b.scorer) == (36, 4, watch, None)
