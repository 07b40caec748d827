import math

import pytest

import brevantis
from brevantis import (
    McsAtomComparator,
    McsAtomCompareParameters,
    McsBondComparator,
    McsBondCompareParameters,
    McsParameters,
    McsResult,
    Molecule,
    maximum_common_substructure,
    maximum_common_substructure_with_params,
)


def mols(*smiles):
    return [Molecule.from_smiles(s) for s in smiles]


@pytest.mark.parametrize(
    "smiles, options, atoms, bonds, smarts",
    [
        (("c1ccccc1", "Cc1ccccc1"), {}, 6, 6, "[#6]1:[#6]:[#6]:[#6]:[#6]:[#6]:1"),
        (("CCO", "CCCO"), {}, 3, 2, "[#6]-[#6]-[#8]"),
        (("CCO", "CCN"), {"atom_comparator": "any"}, 3, 2, "[#6]-[#6]-[#8,#7]"),
        (("C=CC", "CCC"), {"bond_comparator": McsBondComparator.Any}, 3, 2, "[#6]=,-[#6]-[#6]"),
        (("CCCCO", "CCCCO", "CCN"), {"threshold": 0.5}, 5, 4, "[#6]-[#6]-[#6]-[#6]-[#8]"),
        (("O=O", "CO"), {}, 1, 0, "[#8]"),
    ],
)
def test_mcs_sizes_and_smarts(smiles, options, atoms, bonds, smarts):
    result = maximum_common_substructure_with_params(mols(*smiles), McsParameters(**options))
    assert (result.atom_count, result.bond_count, result.completed) == (atoms, bonds, True)
    if smarts is not None:
        assert result.smarts == smarts
        assert brevantis.write_smarts(result.query, brevantis.SmartsWriteParams()) == smarts
    assert repr(result) == f"McsResult(atom_count={atoms}, bond_count={bonds}, completed=true)"


# Pairs where a ring of one molecule lies along a chain or a larger ring of
# the other: a strict search must not pair ring bonds with chain bonds.
@pytest.mark.parametrize(
    "smiles",
    [
        ("C1CCCCC1", "CCCCCC"),
        ("c1ccccc1CCCCCC", "C1CCCCC1c1ccccc1"),
        ("C1CCC2CCCCC2C1", "CCCCC1CCCCC1"),
        ("O=C1CCCCN1", "O=C(N)CCCCC"),
    ],
)
def test_strict_fused_ring_results_match_their_inputs(smiles):
    bonds = McsBondCompareParameters(match_fused_rings_strict=True)
    result = maximum_common_substructure_with_params(mols(*smiles), McsParameters(bond_compare_parameters=bonds))
    assert result.completed and result.query is not None
    for molecule in mols(*smiles):
        assert molecule.has_substruct_match(result.query), (result.smarts, molecule.to_smiles())


def test_result_reads_are_independent_copies():
    result = maximum_common_substructure(mols("c1ccccc1", "Cc1ccccc1"))
    assert result.query is not result.query
    assert result.degenerate == {}
    with pytest.raises(AttributeError):
        result.atom_count = 3
    with pytest.raises(TypeError):
        McsResult()


def test_store_all_keeps_degenerate_queries_instead_of_one():
    params = McsParameters(store_all=True, atom_comparator="any")
    result = maximum_common_substructure_with_params(mols("CCO", "CCN"), params)
    assert result.query is None and result.smarts == ""
    assert list(result.degenerate) == sorted(result.degenerate)
    assert "[#6]-[#6]-[#8,#7]" in result.degenerate


@pytest.mark.parametrize(
    "inputs, params, message",
    [
        ([], McsParameters(), "MCS requires at least two inputs, received 0"),
        (["CCO"], McsParameters(), "MCS requires at least two inputs, received 1"),
        (["CCO", "CC"], McsParameters(threshold=2.0), "MCS threshold must be at most 1.0"),
    ],
)
def test_input_checks_raise_mcs_error(inputs, params, message):
    with pytest.raises(brevantis.McsError) as info:
        maximum_common_substructure_with_params(mols(*inputs), params)
    assert str(info.value) == message
    assert (info.value.domain, info.value.kind) == ("mcs", "State")


def test_search_errors_reach_python_with_their_kind():
    with pytest.raises(brevantis.McsError) as info:
        maximum_common_substructure_with_params(mols("CCO", "CC"), McsParameters(initial_seed="[C"))
    assert info.value.kind == "InitialSeedParse"
    assert str(info.value) == "invalid MCS initial SMARTS: " + info.value.message
    with pytest.raises(TypeError):
        maximum_common_substructure("CCO")
    with pytest.raises(TypeError):
        maximum_common_substructure(m for m in mols("CC", "CC"))
    with pytest.raises(TypeError):
        maximum_common_substructure(mols("CC") + ["CC"])
    assert maximum_common_substructure(tuple(mols("CC", "CC"))).bond_count == 1
    with pytest.raises(TypeError):
        maximum_common_substructure_with_params(mols("CC", "CC"), None)


def test_nan_threshold_is_accepted():
    result = maximum_common_substructure_with_params(mols("CCO", "CCO"), McsParameters(threshold=math.nan))
    assert (result.atom_count, result.bond_count) == (3, 2)


def test_default_parameters_and_their_text():
    p = McsParameters()
    assert (p.store_all, p.maximize_bonds, p.threshold, p.timeout, p.verbose, p.initial_seed) == (
        False, True, 1.0, 0, False, "")
    assert p.atom_comparator is McsAtomComparator.Elements
    assert p.bond_comparator is McsBondComparator.Order
    assert repr(p) == (
        "McsParameters(McsParameters { store_all: false, maximize_bonds: true, threshold: 1.0, timeout: 0, "
        "verbose: false, atom_compare_parameters: McsAtomCompareParameters { match_valences: false, "
        "match_chiral_tag: false, match_formal_charge: false, ring_matches_ring_only: false, "
        "complete_rings_only: false, match_isotope: false, max_distance: -1.0 }, bond_compare_parameters: "
        "McsBondCompareParameters { ring_matches_ring_only: false, complete_rings_only: false, "
        "match_fused_rings: false, match_fused_rings_strict: false, match_stereo: false }, "
        'atom_comparator: AtomCompareElements, bond_comparator: BondCompareOrder, initial_seed: "" })'
    )


def test_parameter_conversions():
    assert McsParameters(atom_comparator="any_heavy_atom").atom_comparator is McsAtomComparator.AnyHeavyAtom
    assert "AtomCompareIsotopes" in repr(McsParameters(atom_comparator="isotopes"))
    assert 'initial_seed: "[#6]"' in repr(McsParameters(initial_seed="[#6]"))
    assert McsParameters(threshold=1).threshold == 1.0
    assert McsAtomCompareParameters(max_distance=2).max_distance == 2.0
    nested = McsAtomCompareParameters(match_valences=True)
    p = McsParameters(atom_compare_parameters=nested)
    nested.match_valences = False
    assert p.atom_compare_parameters.match_valences is True
    assert McsBondCompareParameters(match_fused_rings_strict=True).match_fused_rings is False
    with pytest.raises(ValueError, match="invalid McsAtomComparator string"):
        McsParameters(atom_comparator="Elements")
    with pytest.raises(TypeError, match="expected McsBondComparator or str"):
        McsParameters(bond_comparator=1)
    with pytest.raises(TypeError, match="expected McsAtomComparator or str"):
        McsParameters(atom_comparator=McsBondComparator.Any)
    with pytest.raises(OverflowError):
        McsParameters(timeout=-1)
    with pytest.raises(TypeError):
        McsParameters(initial_seed=None)
    with pytest.raises(TypeError):
        McsAtomCompareParameters(match_isotope=1)


def test_comparator_members():
    assert int(McsAtomComparator.AnyHeavyAtom) == 3
    assert int(McsBondComparator.OrderExact) == 2
    assert repr(McsBondComparator.Order) == "McsBondComparator.Order"
    assert McsAtomComparator.Any != McsBondComparator.Any
    assert McsAtomComparator._enum_string_values[2][1] is McsAtomComparator.Isotopes
