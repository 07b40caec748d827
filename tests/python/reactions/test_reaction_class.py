import numpy as np
import pytest

import brevantis as bv


def test_construction_states():
    empty = bv.Reaction()
    assert (empty.num_reactant_templates(), empty.num_product_templates(), empty.num_agent_templates()) == (0, 0, 0)
    assert not empty.is_initialized() and not empty.implicit_properties()
    assert empty.to_smirks() == ">>"
    with pytest.raises(TypeError):
        bv.Reaction(1)

    read = bv.Reaction.from_smirks("[C:1]=[O:2]>N>[C:1][O:2]")
    assert read.implicit_properties() and not read.is_initialized()
    assert (read.num_reactant_templates(), read.num_agent_templates(), read.num_product_templates()) == (1, 1, 1)

    built = bv.Reaction.from_templates(read.reactant_templates(), read.product_templates(), [])
    assert not built.implicit_properties()
    assert built.to_smirks() == "[C:1]=[O:2]>>[C:1][O:2]"
    assert bv.Reaction.from_templates([], [], []).to_smirks() == ">>"


@pytest.mark.parametrize(
    "args",
    [
        ("C", [], []),
        ([bv.Molecule.from_smiles("C")], [], []),
        ([], 3, []),
    ],
)
def test_from_templates_refuses_non_templates(args):
    with pytest.raises(TypeError):
        bv.Reaction.from_templates(*args)


def test_module_reader_and_static_reader_agree():
    text = "[C:1](=O)O.[N:2]>>[C:1](=O)[N:2]"
    assert bv.parse_smirks(text).to_smirks() == bv.Reaction.from_smirks(text).to_smirks() == text
    for reader in (bv.parse_smirks, bv.Reaction.from_smirks):
        with pytest.raises(bv.ReactionParseError) as info:
            reader("C>>O>>N")
        assert str(info.value) == "multi-step reactions not supported (found 4 separators)"
        assert info.value.kind == "MultiStep" and info.value.count == 4


def test_parse_error_names_the_template():
    with pytest.raises(bv.ReactionParseError) as info:
        bv.parse_smirks("C.N(>>C")
    err = info.value
    assert err.kind == "Smarts"
    assert err.role is bv.ReactionRole.Reactant
    assert (err.template, err.text) == (1, "N(")
    assert isinstance(err.__cause__, bv.SmartsParseError)


def test_template_index_error():
    r = bv.parse_smirks("C>>O")
    with pytest.raises(bv.ReactionModelError) as info:
        r.product_template(r.num_product_templates())
    err = info.value
    assert str(err) == "Product template index 1 is outside 1 templates"
    assert err.kind == "TemplateIndex" and err.role is bv.ReactionRole.Product
    assert (err.index, err.count) == (1, 1)
    with pytest.raises(OverflowError):
        r.reactant_template(-1)


def test_templates_are_copies():
    r = bv.parse_smirks("CC>>C")
    first, second = r.reactant_templates(), r.reactant_templates()
    assert first[0] is not second[0]
    assert len(r.reactant_template(0)) == 2


def test_edits_return_new_reactions():
    r = bv.parse_smirks("[C:1]>>[C:1]")
    q = bv.parse_smarts("N")
    more = r.with_reactant_template(q)
    assert more.num_reactant_templates() == 2 and not more.is_initialized()
    assert r.num_reactant_templates() == 1
    assert r.with_product_template(q).num_product_templates() == 2
    assert r.with_agent_template(q).to_smirks() == "[C:1]>N>[C:1]"
    assert not r.with_implicit_properties(False).implicit_properties()
    assert r.with_implicit_properties(np.bool_(True)).implicit_properties()
    with pytest.raises(TypeError):
        r.with_implicit_properties(1)

    params = bv.SubstructMatchParams(max_matches=5)
    edited = r.with_match_params(params)
    assert edited.match_params().max_matches == 5
    assert edited.match_params().final_match is None
    with pytest.raises(NotImplementedError, match="persistent Reaction callbacks are not yet projected"):
        r.with_match_params(bv.SubstructMatchParams(final_match=lambda *a: True))


def test_write_options():
    r = bv.parse_smirks("[O:2].[C:1]>>[C:1][O:2] |$A;B;C;D$|")
    assert r.to_smirks() == "[O:2].[C:1]>>[C:1][O:2]"
    assert r.to_smirks_with_params(bv.ReactionWriteParams(canonical=True)) == "[C:1].[O:2]>>[C:1][O:2]"
    assert r.to_smirks_with_params(bv.ReactionWriteParams(include_cx=True)) == r.to_smirks()
    cx = r.to_cx_smirks()
    assert cx == r.to_smirks() + " |$A;B;C;D$|"
    assert bv.parse_smirks(cx).to_cx_smirks() == cx
    none = bv.ReactionWriteParams(cx_fields=bv.CxSmilesFields.NONE)
    assert r.to_cx_smirks_with_params(none) == r.to_smirks()
    selections = [bv.ReactionCoordinateSelection.two_d(1)] * 5
    assert r.to_smirks_with_params(bv.ReactionWriteParams(coordinate_selections=selections)) == r.to_smirks()


def test_parse_options():
    p = bv.ReactionParseParams()
    assert (p.use_smiles, p.sanitize, p.replacements, p.allow_cxsmiles, p.strict_cxsmiles) == (
        False, False, {}, True, True)
    assert list(bv.ReactionParseParams(replacements={"b": "N", "a": "O"}).replacements) == ["a", "b"]
    with pytest.raises(TypeError):
        bv.ReactionParseParams(use_smiles=1)
    with pytest.raises(TypeError):
        bv.ReactionParseParams(replacements={1: "C"})

    smiles = bv.parse_smirks_with_params("c1ccccc1O>>X", bv.ReactionParseParams(use_smiles=True, replacements={"X": "CO"}))
    assert smiles.product_template(0).num_atoms() == 2
    no_cx = bv.ReactionParseParams(allow_cxsmiles=False)
    with pytest.raises(bv.ReactionParseError):
        bv.Reaction.from_smirks_with_params("C>>O|$A;B$|", no_cx)


def test_write_params_defaults_and_conversions():
    w = bv.ReactionWriteParams()
    assert (w.canonical, w.isomeric_smiles, w.rooted_at_atom, w.include_dative_bonds, w.include_cx) == (
        False, True, None, True, False)
    assert w.cx_fields == bv.CxSmilesFields.ALL and w.coordinate_selections == []
    with pytest.raises(OverflowError):
        bv.ReactionWriteParams(rooted_at_atom=-1)
    with pytest.raises(TypeError):
        bv.ReactionWriteParams(cx_fields=3)
    with pytest.raises(TypeError, match="Can't extract `str` to `Vec`|Sequence"):
        bv.ReactionWriteParams(coordinate_selections="ab")
    sel = bv.ReactionWriteParams(coordinate_selections=(bv.ReactionCoordinateSelection.auto(),))
    assert sel.coordinate_selections == [bv.ReactionCoordinateSelection.auto()]


def test_template_removal():
    r = bv.parse_smirks("[C:1]O.CCO>>[C:1]=O")
    out = r.without_unmapped_reactants()
    assert out.reaction.num_reactant_templates() == 1
    assert out.reaction.num_agent_templates() == 1
    assert [len(t) for t in out.removed_templates] == [3]
    assert out.reaction is not out.reaction
    assert r.num_reactant_templates() == 2

    params = bv.ReactionTemplateRemovalParams(threshold_unmapped_atoms=1, move_to_agent_templates=False)
    assert params.threshold_unmapped_atoms == 1.0
    strict = r.without_unmapped_reactants_with_params(params)
    assert strict.reaction.num_reactant_templates() == 0
    assert strict.reaction.num_agent_templates() == 0
    assert len(strict.removed_templates) == 2

    products = bv.parse_smirks("[C:1]>>[C:1].O").without_unmapped_products()
    assert products.reaction.to_smirks() == "[C:1]>O>[C:1]"
    agents = bv.parse_smirks("C>O.N>C").without_agents()
    assert agents.reaction.to_smirks() == "C>>C" and len(agents.removed_templates) == 2
    d = bv.ReactionTemplateRemovalParams()
    assert (d.threshold_unmapped_atoms, d.move_to_agent_templates) == (0.2, True)
    with pytest.raises(TypeError):
        bv.ReactionTemplateRemovalParams(move_to_agent_templates=1)


@pytest.mark.parametrize(
    "cls, names",
    [
        (bv.ReactionRole, ["Reactant", "Product", "Agent"]),
        (bv.ReactionValidationSeverity, ["Warning", "Error"]),
        (bv.ReactionValidationIssueKind,
         ["MissingReactants", "MissingProducts", "DuplicateReactantMap", "UnmappedReactant", "DuplicateProductMap",
          "MissingProductMapReactant", "UnmappedProduct", "UnmappedReactantMaps", "MultipleCharge",
          "MultipleHydrogenCount", "MultipleMass", "MultipleIsotope"]),
    ],
)
def test_enumerations(cls, names):
    members = [getattr(cls, n) for n in names]
    assert [int(m) for m in members] == list(range(len(names)))
    assert [repr(m) for m in members] == [f"{cls.__name__}.{n}" for n in names]
    assert [m for _, m in cls._enum_string_values] == members
    assert members[-1] == len(names) - 1
    with pytest.raises(TypeError):
        members[0] < members[-1]
    with pytest.raises(TypeError):
        hash(members[0])
