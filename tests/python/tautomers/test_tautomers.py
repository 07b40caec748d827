import pytest

import brevantis
from brevantis import Molecule, TautomerParams
from brevantis import TautomerEnumerationStatus as Status


def smiles(text):
    return Molecule.from_smiles(text).to_smiles()


@pytest.mark.parametrize(
    "given, expected",
    [
        ("C=C(C)O", "CC(C)=O"),
        ("Oc1ccccn1", "O=c1cccc[nH]1"),
        ("CC(C)N=O", "CC(C)=NO"),
        ("O=C1C=CCC=C1", "Oc1ccccc1"),
    ],
)
def test_canonical_tautomer_is_the_best_scored_form(given, expected):
    source = Molecule.from_smiles(given)
    assert source.canonical_tautomer().to_smiles() == smiles(expected)
    assert source.canonical_tautomer_with_params(TautomerParams()).to_smiles() == smiles(expected)
    assert source.to_smiles() == smiles(given)


def test_enumeration_lists_forms_in_key_order_and_chooses_like_the_molecule():
    m = Molecule.from_smiles("Cc1cnc[nH]1")
    e = m.enumerate_tautomers()
    keys = e.canonical_smiles()
    assert e.status() == Status.Completed and e.status() == 0
    assert keys == sorted(keys) and (len(e), e.len(), e.is_empty()) == (len(keys), len(keys), False)
    assert {smiles("Cc1cnc[nH]1"), smiles("Cc1c[nH]cn1")} <= set(keys)
    assert [t.to_smiles() for t in e] == [t.to_smiles() for t in e.iter()] == keys
    assert [(k, t.to_smiles()) for k, t in e.entries()] == list(zip(keys, keys))
    assert e[-1].to_smiles() == e.get(len(e) - 1).to_smiles() == keys[-1]
    assert e[0] is not e[0] and e.get(len(e)) is None
    for bad, error in [(len(e), IndexError), (-len(e) - 1, IndexError), (slice(0, 1), TypeError), ("0", TypeError)]:
        with pytest.raises(error):
            e[bad]
    with pytest.raises(OverflowError):
        e.get(-1)
    assert e.modified_atoms() and e.modified_bonds()
    assert e.canonical_tautomer().to_smiles() == m.canonical_tautomer().to_smiles()


def test_limits_and_catalogues():
    acetone = Molecule.from_smiles("CC(C)=O")
    e = acetone.enumerate_tautomers_with_params(TautomerParams(max_transforms=1))
    assert (e.status(), len(e)) == (Status.MaxTransformsReached, 1)
    e = acetone.enumerate_tautomers_with_params(TautomerParams(max_tautomers=1))
    assert (e.status(), len(e)) == (Status.MaxTautomersReached, 1)
    assert repr(Status.MaxTautomersReached) == "TautomerEnumerationStatus.MaxTautomersReached"
    assert Status.Canceled == 3 and ("canceled", Status.Canceled) in Status._enum_string_values
    assert TautomerParams().transform_count() == 37
    assert TautomerParams.v1().transform_count() == 36
    assert TautomerParams.from_transform_file("").transform_count() == 37
    only_keto = TautomerParams.from_transform_data([("keto", "[CX4!H0]-[C]=[O]", "", "")])
    assert only_keto.transform_count() == 1
    assert len(acetone.enumerate_tautomers_with_params(only_keto)) == 2
    for data, exc, message in [
        ("keto", TypeError, "Can't extract `str` to `Vec`"),
        (5, TypeError, "'int' object is not an instance of 'Sequence'"),
        ([["k", "C", "", ""]], TypeError, "'list' object is not an instance of 'tuple'"),
        ([("k", "C", "")], ValueError, "expected tuple of length 4, but got tuple of length 3"),
        ([("k", "C", "", 1)], TypeError, "'int' object is not an instance of 'str'"),
    ]:
        with pytest.raises(exc) as refused:
            TautomerParams.from_transform_data(data)
        assert (str(refused.value), refused.value.__notes__) == (message, ["while processing 'data'"])
    with pytest.raises(brevantis.TautomerCatalogError, match="Charge symbol not recognised."):
        TautomerParams.from_transform_data([("bad", "[C]", "", "x")])
    with pytest.raises(brevantis.TautomerCatalogError, match="Bad input file /nonexistent"):
        TautomerParams.from_transform_file("/nonexistent/transforms.txt")


def test_transform_file(tmp_path):
    path = tmp_path / "transforms.txt"
    path.write_text("// keto only\n\nketo enol\t[CX4!H0]-[C] = [O]\n")
    assert TautomerParams.from_transform_file(str(path)).transform_count() == 1
    # A line that is not text names the failed decoding as the cause.
    path.write_bytes(b"// keto only\nketo\t[C]\xff\n")
    with pytest.raises(brevantis.TautomerCatalogError) as refused:
        TautomerParams.from_transform_file(str(path))
    e = refused.value
    assert (e.kind, str(e)) == ("InvalidUtf8", "tautomer catalog input is not UTF-8")
    assert str(e.__cause__) == "invalid utf-8 sequence of 1 bytes from index 8"


def test_score_parts():
    s = Molecule.from_smiles("CC(C)=O").tautomer_score()
    assert (s.ring(), s.substructure(), s.hetero_hydrogen(), s.total()) == (0, 5, 0, 5)
    assert Molecule.from_smiles("c1ccccc1").tautomer_score().total() == 250
    assert Molecule.from_smiles("CS").tautomer_score().hetero_hydrogen() == -1
    with pytest.raises(TypeError):
        brevantis.TautomerScore()


def test_score_terms_are_compared_by_name_pattern_and_weight():
    Term = brevantis.TautomerScoreTerm
    a = Term("keto", "[#6]=[#8]", 2)
    assert (a.name(), a.smarts(), a.score()) == ("keto", "[#6]=[#8]", 2)
    assert a == Term.new("keto", "[#6]=[#8]", 2)
    assert type(Term.new("k", "C", 1)) is Term
    assert a != Term("keto", "[#6]=[#8]", 3) and a != "keto"
    with pytest.raises(TypeError):
        a < a
    assert Term("x", "C", -(2**31)).score() == -(2**31)
    with pytest.raises(OverflowError, match="number too large to fit in target type"):
        Term("x", "C", 2**31)
    with pytest.raises(TypeError):
        Term(1, "C", 1)
    defaults = brevantis.default_tautomer_score_terms()
    assert defaults and all(isinstance(t, Term) for t in defaults)


def test_score_params_choose_the_terms():
    Term, Params = brevantis.TautomerScoreTerm, brevantis.TautomerScoreParams
    acetone = Molecule.from_smiles("CC(C)=O")
    default = acetone.tautomer_score()
    same = acetone.tautomer_score_with_params(Params())
    assert (same.substructure(), same.total()) == (default.substructure(), default.total())
    assert acetone.tautomer_score_with_params(Params([])).substructure() == 0
    methyl = Params(terms=(Term("methyl", "[CH3]", 3), Term("broken", "[C", 100), Term("empty", "", 7)))
    assert acetone.tautomer_score_with_params(methyl).substructure() == 6
    with pytest.raises(TypeError):
        acetone.tautomer_score_with_params(TautomerParams())

    p = Params()
    assert p.terms is None and Params([]).terms == []
    p.terms = [Term("a", "C", 1)]
    assert p.terms == [Term("a", "C", 1)]
    for bad, error in [("C", "Can't extract `str` to `Vec`"), (5, "Sequence"), ([1], "TautomerScoreTerm")]:
        with pytest.raises(TypeError, match=error):
            p.terms = bad
        assert p.terms == [Term("a", "C", 1)]

    assert p._configuration_replace(p) is None and len(p.terms) == 1
    left, right = Params([Term("a", "C", 1)]), Params([Term("b", "O", 2)])
    left._configuration_replace(right)
    assert (left.terms[0].name(), right.terms[0].name()) == ("b", "a")


def test_tautomer_params_take_a_copy_of_the_score_terms():
    Term, Params = brevantis.TautomerScoreTerm, brevantis.TautomerScoreParams
    acetone = Molecule.from_smiles("CC(C)=O")
    enol = smiles("C=C(C)O")
    score_params = Params([Term("enol", "[OX2H]-[#6]=[#6]", 100)])
    settings = TautomerParams(score_params=score_params)
    score_params.terms = []
    assert settings.score_params.terms == [Term("enol", "[OX2H]-[#6]=[#6]", 100)]
    assert acetone.canonical_tautomer_with_params(settings).to_smiles() == enol
    assert TautomerParams().score_params.terms is None
    with pytest.raises(TypeError, match="TautomerScoreParams"):
        TautomerParams(score_params=[])


@pytest.mark.parametrize(
    "text",
    [
        "CC(=O)CC(C)=O",
        "Nc1nc2[nH]cnc2c(=O)[nH]1",
        "Cc1nnn[nH]1",
        "O=C1NC(=O)C(C)=CN1",
        "CC(=O)c1ccc(O)cc1N",
        "C[C@@H](O)CCC(C)=O",
        "O=C(O)c1cc2oc(-c3ccccc3)cc2[nH]1",
        "Cc1c(C(=O)OC2CCCC2C)[nH]c2c1C(=O)CCC2",
        "O/N=C1C(=C\\c2ccccc2)/N2CCC/1CC2",
    ],
    ids=[
        "diketone",
        "guanine",
        "tetrazole",
        "thymine",
        "aminophenol_ketone",
        "stereocentre",
        "ring_path_walked_from_either_end",
        "fused_ketone_ester",
        "mark_shared_by_two_double_bonds",
    ],
)
def test_tautomers_do_not_depend_on_atom_order(text):
    source = Molecule.from_smiles(text)
    forms = source.enumerate_tautomers().canonical_smiles()
    chosen = source.canonical_tautomer().to_smiles()
    for shuffled in source.to_random_smiles(6, 5):
        other = Molecule.from_smiles(shuffled)
        assert other.enumerate_tautomers().canonical_smiles() == forms, shuffled
        assert other.canonical_tautomer().to_smiles() == chosen, shuffled


@pytest.mark.parametrize(
    "text, limit",
    [("CC(=O)CC(=O)CC(=O)C", 3), ("CC(=O)CC(=O)CC(=O)C", 5), ("O=C1NC(=O)C(C)=CN1", 3)],
    ids=["triketone_3", "triketone_5", "thymine_3"],
)
def test_a_capped_enumeration_does_not_depend_on_atom_order(text, limit):
    settings = TautomerParams(max_tautomers=limit)
    source = Molecule.from_smiles(text)
    capped = source.enumerate_tautomers_with_params(settings)
    assert capped.status() == Status.MaxTautomersReached
    for shuffled in source.to_random_smiles(8, 5):
        other = Molecule.from_smiles(shuffled).enumerate_tautomers_with_params(settings)
        assert other.canonical_smiles() == capped.canonical_smiles(), shuffled


def test_callback_sees_progress_cancels_and_raises():
    acetone = Molecule.from_smiles("CC(C)=O")
    seen = []

    def watch(view, progress):
        entries = progress.entries()
        keys = [k for k, v in entries]
        assert keys == sorted(keys, key=str.encode)
        assert (progress.len(), len(progress), progress.is_empty()) == (len(keys), len(keys), not progress)
        # The entries hand out the progress's own view objects; a snapshot makes new ones.
        assert all(a is b for (_, a), (_, b) in zip(entries, progress.entries()))
        assert all(a is not b for (_, a), (_, b) in zip(entries, progress.to_owned().entries()))
        seen.append((view.num_atoms(), progress.status(), progress.num_transforms(), keys))
        kept.append(progress.to_owned())
        return True

    kept = []

    e = acetone.enumerate_tautomers_with_params(TautomerParams(callback=watch))
    assert e.status() == Status.Completed
    assert seen and all(s[0] == 4 and s[1] == Status.Completed for s in seen)
    assert seen[0][2] == 1 and seen[0][3] == [smiles("CC(C)=O")]
    # Snapshots taken in the callback keep what the callback saw.
    assert [(p.status(), p.num_transforms(), [k for k, _ in p.entries()]) for p in kept] == [s[1:] for s in seen]
    assert all(type(p) is brevantis.TautomerProgress and p.modified_atoms() == sorted(p.modified_atoms())
               for p in kept)

    calls = []
    e = acetone.enumerate_tautomers_with_params(TautomerParams(callback=lambda v, p: calls.append(1)))
    assert (e.status(), len(e), len(calls)) == (Status.Canceled, 1, 1)

    def fail(view, progress):
        raise KeyError("from the callback")

    with pytest.raises(KeyError, match="from the callback"):
        acetone.enumerate_tautomers_with_params(TautomerParams(callback=fail))


def test_scorer_ranks_the_tautomers():
    acetone = Molecule.from_smiles("CC(C)=O")
    enol = smiles("C=C(C)O")
    prefer_enol = TautomerParams(scorer=lambda view: 10 if view.to_smiles() == enol else 0)
    assert acetone.canonical_tautomer_with_params(prefer_enol).to_smiles() == enol
    by_score = TautomerParams(scorer=lambda view: view.tautomer_score().total())
    assert acetone.canonical_tautomer_with_params(by_score).to_smiles() == smiles("CC(C)=O")
    for score, side in ((2**31, "large"), (-(2**31) - 1, "small"), (2**70, "large"), (-(2**70), "small")):
        with pytest.raises(OverflowError, match=f"^number too {side} to fit in target type$"):
            acetone.canonical_tautomer_with_params(TautomerParams(scorer=lambda view: score))
    with pytest.raises(TypeError):
        acetone.canonical_tautomer_with_params(TautomerParams(scorer=lambda view: 1.5))
    # The lowest score still chooses a candidate: equal scores fall to the smaller key.
    lowest = TautomerParams(scorer=lambda view: -(2**31))
    assert acetone.canonical_tautomer_with_params(lowest).to_smiles() == smiles("C=C(C)O")
    assert brevantis.canonical_tautomer_from_molecules_with_params(
        [acetone, Molecule.from_smiles("CC(O)=C")], lowest).to_smiles() == smiles("C=C(C)O")
    e = acetone.enumerate_tautomers()
    assert e.canonical_tautomer_with_params(prefer_enol).to_smiles() == enol


def test_canonical_tautomer_from_molecules():
    forms = [Molecule.from_smiles(t) for t in ("C=C(C)O", "CC(C)=O")]
    enol = smiles("C=C(C)O")
    assert brevantis.canonical_tautomer_from_molecules(forms).to_smiles() == smiles("CC(C)=O")
    # A lone candidate is the choice as it stands.
    assert brevantis.canonical_tautomer_from_molecules(iter(forms[:1])).to_smiles() == enol
    prefer_enol = TautomerParams(scorer=lambda view: 10 if view.to_smiles() == enol else 0)
    chosen = brevantis.canonical_tautomer_from_molecules_with_params(tuple(forms), prefer_enol)
    assert chosen.to_smiles() == enol
    assert [m.to_smiles() for m in forms] == [enol, smiles("CC(C)=O")]
    with pytest.raises(brevantis.OperationError, match="no tautomer candidate can be selected canonically"):
        brevantis.canonical_tautomer_from_molecules([])
    with pytest.raises(TypeError):
        brevantis.canonical_tautomer_from_molecules([forms[0], "CC"])
    with pytest.raises(TypeError):
        brevantis.canonical_tautomer_from_molecules_with_params(forms, brevantis.TautomerScoreParams())

    def fail(view):
        raise KeyError("scorer")

    with pytest.raises(KeyError, match="scorer"):
        brevantis.canonical_tautomer_from_molecules_with_params(forms, TautomerParams(scorer=fail))


@pytest.mark.parametrize("text", ["Oc1ccccn1", "CC(=O)CC(C)=O", "O=C1NC=CC2=C1C=CN2"])
def test_ring_caches_lent_to_scorers_do_not_change_the_choice(text):
    m = Molecule.from_smiles(text)
    e = m.enumerate_tautomers()
    # A scorer that perceives rings on its view lends them back; one that
    # does not leaves the entries to perceive their own.
    perceiving = TautomerParams(scorer=lambda view: view.tautomer_score().total())
    counting = TautomerParams(scorer=lambda view: -view.num_atoms() - len(view.to_smiles()))
    for params in (perceiving, counting):
        expected = m.canonical_tautomer_with_params(params).to_smiles()
        assert m.with_assigned_ring_families().canonical_tautomer_with_params(params).to_smiles() == expected
        assert e.canonical_tautomer_with_params(params).to_smiles() == expected
        # Scoring twice, with the caches of the first run in hand, agrees.
        assert e.canonical_tautomer_with_params(params).to_smiles() == expected
    assert e.canonical_tautomer().to_smiles() == m.canonical_tautomer().to_smiles()
    assert m.canonical_tautomer_with_params(perceiving).to_smiles() == m.canonical_tautomer().to_smiles()


def test_views_outlive_their_run_and_source():
    kept = []

    def scorer(view):
        kept.append(view)
        return view.tautomer_score().total()

    m = Molecule.from_smiles("Oc1ccccn1")
    expected = {t.to_smiles() for t in m.enumerate_tautomers()}
    m.enumerate_tautomers().canonical_tautomer_with_params(TautomerParams(scorer=scorer))
    del m
    assert {v.to_smiles() for v in kept} == expected
    assert [v.num_atoms() for v in kept] == [7] * len(kept)
    scores = [v.tautomer_score().total() for v in kept]
    assert scores == [v.tautomer_score().total() for v in kept]


def test_a_view_reads_its_snapshot_like_a_molecule():
    kept = []
    m = Molecule.from_smiles("Oc1ccccn1")
    m.canonical_tautomer_with_params(TautomerParams(scorer=lambda view: kept.append(view) or 0))
    for view in kept:
        shown = Molecule.from_smiles(view.to_smiles())
        assert (view.num_atoms(), view.num_bonds()) == (7, 7)
        assert sorted(a.atomic_number() for a in view.atoms()) == sorted(a.atomic_number() for a in shown.atoms())
        assert [view.atom(i).atomic_number() for i in range(7)] == [a.atomic_number() for a in view.atoms()]
        assert [(b.begin(), b.end()) for b in view.bonds()] == \
            [(view.bond(i).begin(), view.bond(i).end()) for i in range(7)]
        assert [view.atom_degree(i) for i in range(7)] == [a.degree() for a in view.atoms()] == \
            [row.degree() for row in view.atom_metadata()]
        # The hydrogens of every form add up to those of the source.
        assert sum(row.total_hydrogens() for row in view.atom_metadata()) == 5
        assert (view.atom(7), view.bond(7), view.atom_degree(7)) == (None, None, None)
        owned = view.to_owned()
        assert isinstance(owned, brevantis.TautomerMoleculeView) and owned is not view
        assert owned.to_smiles() == view.to_smiles()
        assert isinstance(view.properties(), brevantis.MoleculeProperties)
    with pytest.raises(OverflowError):
        kept[0].atom(-1)
    with pytest.raises(TypeError):
        kept[0].bond("0")


def test_unsanitized_molecules_are_scored_with_their_own_valences():
    forms = [Molecule.from_smiles_with_params(t, brevantis.SmilesParseParams(sanitize=False))
             for t in ("C=C(C)O", "CC(C)=O")]
    by_score = TautomerParams(scorer=lambda view: view.tautomer_score().total())
    for params in (TautomerParams(), by_score):
        chosen = brevantis.canonical_tautomer_from_molecules_with_params(forms, params)
        assert chosen.to_smiles() == smiles("CC(C)=O")


@pytest.mark.parametrize(
    "text, moved",
    [
        ("CC(C)=O", None),
        ("Oc1ccccn1", None),
        ("Cc1cnc[nH]1", None),
        # The deuterium itself moves, so no atom is left with too many bonds.
        ("[2H]OC(C)=C", "[2H]CC(C)=O"),
    ],
)
def test_hydrogen_atoms_move_like_implicit_hydrogens(text, moved):
    plain = Molecule.from_smiles(text)
    with_hs = plain.with_hydrogens()
    forms = {t.without_hydrogens().to_smiles() for t in with_hs.enumerate_tautomers()}
    assert forms <= {t.to_smiles() for t in plain.enumerate_tautomers()}
    assert with_hs.canonical_tautomer().without_hydrogens().to_smiles() == plain.canonical_tautomer().to_smiles()
    if moved:
        assert smiles(moved) in forms and plain.canonical_tautomer().to_smiles() == smiles(moved)
