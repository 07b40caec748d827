import pytest

import brevantis
from brevantis import Molecule, TautomerParams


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
    assert e.status == "Completed"
    assert e.smiles == sorted(e.smiles)
    assert {smiles("Cc1cnc[nH]1"), smiles("Cc1c[nH]cn1")} <= set(e.smiles)
    assert [t.to_smiles() for t in e.tautomers] == e.smiles
    assert e.modified_atoms and e.modified_bonds
    assert e.canonical_tautomer().to_smiles() == m.canonical_tautomer().to_smiles()


def test_limits_and_catalogues():
    acetone = Molecule.from_smiles("CC(C)=O")
    e = acetone.enumerate_tautomers_with_params(TautomerParams(max_transforms=1))
    assert (e.status, len(e.smiles)) == ("MaxTransformsReached", 1)
    e = acetone.enumerate_tautomers_with_params(TautomerParams(max_tautomers=1))
    assert (e.status, len(e.smiles)) == ("MaxTautomersReached", 1)
    assert TautomerParams().transform_count() == 37
    assert TautomerParams.v1().transform_count() == 36
    assert TautomerParams.from_transform_file("").transform_count() == 37
    only_keto = TautomerParams.from_transform_data([("keto", "[CX4!H0]-[C]=[O]", "", "")])
    assert only_keto.transform_count() == 1
    assert len(acetone.enumerate_tautomers_with_params(only_keto).smiles) == 2
    with pytest.raises(TypeError):
        TautomerParams.from_transform_data("keto")
    with pytest.raises(brevantis.TautomerCatalogError, match="Charge symbol not recognised."):
        TautomerParams.from_transform_data([("bad", "[C]", "", "x")])
    with pytest.raises(brevantis.TautomerCatalogError, match="Bad input file /nonexistent"):
        TautomerParams.from_transform_file("/nonexistent/transforms.txt")


def test_transform_file(tmp_path):
    path = tmp_path / "transforms.txt"
    path.write_text("// keto only\n\nketo enol\t[CX4!H0]-[C] = [O]\n")
    assert TautomerParams.from_transform_file(str(path)).transform_count() == 1


def test_score_parts():
    s = Molecule.from_smiles("CC(C)=O").tautomer_score()
    assert (s.ring, s.substructure, s.hetero_hydrogen, s.total) == (0, 5, 0, 5)
    assert Molecule.from_smiles("c1ccccc1").tautomer_score().total == 250
    assert Molecule.from_smiles("CS").tautomer_score().hetero_hydrogen == -1


@pytest.mark.parametrize(
    "text",
    [
        "CC(=O)CC(C)=O",
        "Nc1nc2[nH]cnc2c(=O)[nH]1",
        "Cc1nnn[nH]1",
        "O=C1NC(=O)C(C)=CN1",
        "CC(=O)c1ccc(O)cc1N",
        "C[C@@H](O)CCC(C)=O",
    ],
)
def test_canonical_tautomer_does_not_depend_on_atom_order(text):
    expected = Molecule.from_smiles(text).canonical_tautomer().to_smiles()
    for shuffled in Molecule.from_smiles(text).to_random_smiles(6, 5):
        assert Molecule.from_smiles(shuffled).canonical_tautomer().to_smiles() == expected, shuffled


def test_callback_sees_progress_cancels_and_raises():
    acetone = Molecule.from_smiles("CC(C)=O")
    seen = []

    def watch(view, progress):
        seen.append((view.num_atoms(), progress.status(), progress.num_transforms(), progress.smiles()))
        return True

    e = acetone.enumerate_tautomers_with_params(TautomerParams(callback=watch))
    assert e.status == "Completed"
    assert seen and all(s[0] == 4 and s[1] == "Completed" for s in seen)
    assert seen[0][2] == 1 and seen[0][3] == [smiles("CC(C)=O")]

    calls = []
    e = acetone.enumerate_tautomers_with_params(TautomerParams(callback=lambda v, p: calls.append(1)))
    assert (e.status, len(e.smiles), len(calls)) == ("Canceled", 1, 1)

    def fail(view, progress):
        raise KeyError("from the callback")

    with pytest.raises(KeyError, match="from the callback"):
        acetone.enumerate_tautomers_with_params(TautomerParams(callback=fail))


def test_scorer_ranks_the_tautomers():
    acetone = Molecule.from_smiles("CC(C)=O")
    enol = smiles("C=C(C)O")
    prefer_enol = TautomerParams(scorer=lambda view: 10 if view.to_smiles() == enol else 0)
    assert acetone.canonical_tautomer_with_params(prefer_enol).to_smiles() == enol
    by_score = TautomerParams(scorer=lambda view: view.tautomer_score().total)
    assert acetone.canonical_tautomer_with_params(by_score).to_smiles() == smiles("CC(C)=O")
    with pytest.raises(OverflowError):
        acetone.canonical_tautomer_with_params(TautomerParams(scorer=lambda view: 2**31))
    with pytest.raises(TypeError):
        acetone.canonical_tautomer_with_params(TautomerParams(scorer=lambda view: 1.5))
    lowest = TautomerParams(scorer=lambda view: -(2**31))
    with pytest.raises(brevantis.OperationError, match="no tautomer candidate can be selected canonically"):
        acetone.canonical_tautomer_with_params(lowest)
    e = acetone.enumerate_tautomers()
    assert e.canonical_tautomer_with_params(prefer_enol).to_smiles() == enol
