"""A short form called with configuration keywords starts from the record it
means without a configuration object, which for some forms is not what the
class's constructor builds: the keywords change the fields they name and
nothing else."""

import numpy as np
import pytest

from brevantis import EmbedParams, Molecule, SubstructMatchParams, parse_smarts

EMBED_FIELDS = [name for name in EmbedParams._configuration_descriptors if name != "failures"]


def fields(params):
    return {name: getattr(params, name) for name in EMBED_FIELDS}


def etkdg(**changes):
    params = EmbedParams.etkdg_v3()
    for name, value in changes.items():
        setattr(params, name, value)
    return params


def coordinates(molecule):
    return [np.asarray(c.coordinates()) for c in molecule.conformers_3d()]


@pytest.fixture(scope="module")
def molecule():
    # A macrocycle with an amide: the torsion preferences and macrocycle terms
    # of the default record move its atoms.
    return Molecule.from_smiles("O=C1NCCCCCCCCCCC1").with_hydrogens()


def embedded(form, molecule, arguments, *record, **keywords):
    """The molecule a form leaves, and the record its result reports (None for
    plain forms)."""
    target = molecule.with_cleared_3d_conformers()
    result = getattr(target, form)(*arguments, *record, **keywords)
    if form.endswith("_"):
        return target, result.params() if result is not None else None
    if isinstance(result, Molecule):
        return result, None
    return result.molecule(), result.params()


@pytest.mark.parametrize("form, configured, arguments", [
    ("with_3d_conformer", "with_3d_conformer_with_params", ()),
    ("embed_3d_conformer_", "embed_3d_conformer_with_params_", ()),
    ("with_3d_conformer_result", "with_3d_conformer_result_with_params", ()),
    ("embed_3d_conformer_result_", "embed_3d_conformer_result_with_params_", ()),
    ("with_3d_conformers", "with_3d_conformers_with_params", (2,)),
    ("embed_3d_conformers_", "embed_3d_conformers_with_params_", (2,)),
    ("with_3d_conformers_result", "with_3d_conformers_result_with_params", (2,)),
    ("embed_3d_conformers_result_", "embed_3d_conformers_result_with_params_", (2,)),
])
def test_embedding_keywords_change_the_default_record(molecule, form, configured, arguments):
    by_keyword, reported = embedded(form, molecule, arguments, random_seed=42)
    by_record, reported_by_record = embedded(configured, molecule, arguments, etkdg(random_seed=42))
    first, second = coordinates(by_keyword), coordinates(by_record)
    assert len(first) == len(second) > 0
    assert all(np.array_equal(a, b) for a, b in zip(first, second))
    # The constructor's record (plain distance geometry) embeds otherwise.
    plain, _ = embedded(configured, molecule, arguments, EmbedParams(random_seed=42))
    assert not all(np.array_equal(a, b) for a, b in zip(first, coordinates(plain)))
    if reported is not None:
        # The run writes its attempt count back; every other field is the
        # record's.
        assert fields(reported) == fields(reported_by_record)
        assert reported.use_exp_torsion_angle_prefs and reported.random_seed == 42


def test_embedding_with_params_none_is_the_default_record(molecule):
    # params=None goes the configured way and means what leaving it out means.
    seeded = etkdg(random_seed=7)
    left_out = molecule.with_3d_conformer_result(seeded).params()
    assert fields(molecule.with_3d_conformer_result(params=None, random_seed=7).params()) == fields(left_out)


@pytest.mark.parametrize("form, configured, project", [
    ("substruct_match", "substruct_match_with_params", lambda match: match.atom_mapping()),
    ("has_substruct_match", "has_substruct_match_with_params", lambda found: found),
])
def test_first_match_keywords_change_the_first_match_record(form, configured, project):
    target, query = Molecule.from_smiles("OCC(O)CO"), parse_smarts("CO")
    record = SubstructMatchParams(max_matches=1, uniquify=False)
    by_keyword = getattr(target, form)(query, uniquify=False)
    assert project(by_keyword) == project(getattr(target, configured)(query, record))


def test_the_declared_records():
    from brevantis import _binding_default_record as declared

    parameter, first_match = declared("Molecule.substruct_match")
    assert (parameter, first_match.max_matches) == ("params", 1)
    parameter, embedding = declared("Molecule.embed_3d_conformers_result_")
    assert parameter == "params" and fields(embedding) == fields(EmbedParams.etkdg_v3())
    assert declared("Molecule.to_smiles") is None


STUB = '''
import builtins

class Molecule:
    def with_3d_conformer(self, params: typing.Optional[EmbedParams] = None) -> Molecule: ...
    def with_3d_conformer_with_params(self, params: EmbedParams) -> Molecule: ...
'''


def test_declared_keyword_defaults_are_the_records():
    import ast

    import brevantis

    keep = {"Molecule.with_3d_conformer", "Molecule.with_3d_conformer_with_params"}
    doc = brevantis._binding_configuration_document()
    entries = [e for e in doc["entries"] if e["item"] != "callable" or e["semantic_id"] in keep]
    text = brevantis._configuration_declarations(brevantis, STUB, dict(doc, entries=entries))
    keyword_form = [n for n in ast.walk(ast.parse(text)) if isinstance(n, ast.FunctionDef)
                    and n.name == "with_3d_conformer" and n.args.kwonlyargs][0]
    defaults = {a.arg: ast.literal_eval(d) for a, d in zip(keyword_form.args.kwonlyargs, keyword_form.args.kw_defaults)}
    record = EmbedParams.etkdg_v3()
    assert {name: defaults[name] for name in ("use_exp_torsion_angle_prefs", "use_basic_knowledge",
                                              "use_macrocycle_torsions", "random_seed")} == {
        "use_exp_torsion_angle_prefs": record.use_exp_torsion_angle_prefs, "use_basic_knowledge": True,
        "use_macrocycle_torsions": True, "random_seed": -1}
