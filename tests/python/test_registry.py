"""The contract registry: the facts of each entry and the classes' rows."""

import pytest

import brevantis
from brevantis import _binding_configuration_document as document
from brevantis import _binding_registry_facts as facts

PRODUCES, CHANGES, READS, NO_SIGNATURE = 0, 1, 2, 255
METHOD, ASSOCIATED, MODULE = 0, 1, 2


@pytest.fixture(scope="module")
def by_id():
    rows = facts()
    entries = document()["entries"]
    assert [r["semantic_id"] for r in rows] == [e["semantic_id"] for e in entries]
    return {r["semantic_id"]: r for r in rows}


@pytest.mark.parametrize(
    "semantic_id, error_type, operation, kind, effect",
    [
        ("Molecule.sanitize_with_params", "OperationError", "sanitize_with_params", METHOD, PRODUCES),
        ("Molecule.sanitize_", "OperationError", "sanitize_", METHOD, CHANGES),
        ("Molecule.num_atoms", None, None, METHOD, READS),
        ("Molecule.to_smiles", "SmilesWriteError", None, METHOD, READS),
        ("Molecule.from_smiles", "SmilesMoleculeError", None, ASSOCIATED, PRODUCES),
        ("CoordinateZPolicy.from_name", "CoordinateInputError", None, ASSOCIATED, PRODUCES),
        ("search.parse_smarts", "SmartsParseError", None, MODULE, PRODUCES),
        ("version", None, None, MODULE, READS),
        ("types.Molecule", None, None, NO_SIGNATURE, NO_SIGNATURE),
    ],
)
def test_entry_facts(by_id, semantic_id, error_type, operation, kind, effect):
    row = by_id[semantic_id]
    assert (row["error_type"], row["operation"], row["callable_kind"], row["effect"]) == (
        error_type, operation, kind, effect)


def test_status_follows_the_operation_declaration(by_id):
    assert by_id["Molecule.with_atom_property"]["status"].kind == "Native"
    assert by_id["Molecule.sanitize_with_params"]["status"].kind == "Experimental"
    assert by_id["types.Molecule"]["status"].kind == "Experimental"


@pytest.mark.parametrize(
    "semantic_id, feature, role",
    [
        ("types.RotatableBondsOptions", "cap-descriptors", "parameter_selector"),
        ("types.CrippenTotals", "cap-descriptors", "result"),
        ("types.LabuteAsaContributions", "cap-descriptors", "result"),
        ("types.CoordinateZPolicy", "cap-transforms", "parameter_selector"),
        ("types.PropertyValueKind", "runtime", "value"),
        ("types.ParityPolicy", "metadata", "value"),
        ("search.maximum_common_substructure_with_params", "cap-search", None),
        ("property_value_to_text", "runtime", None),
    ],
)
def test_feature_and_role_rows(semantic_id, feature, role):
    entry = {e["semantic_id"]: e for e in document()["entries"]}[semantic_id]
    assert (entry["feature"], entry["role"]) == (feature, role)


def test_enumeration_results_are_declared_as_their_classes():
    entries = {e["semantic_id"]: e for e in document()["entries"]}
    assert entries["SdfPropertyList.target"]["output"] == "SdfPropertyListTarget"
    assert entries["CoordinateZPolicy.from_name"]["output"] == "CoordinateZPolicy"


def test_rotatable_bond_options_equal_only_their_own_members():
    options = brevantis.RotatableBondsOptions
    assert [int(m) for _, m in options._enum_string_values] == [0, 1, 2, 3]
    assert [t for t, _ in options._enum_string_values] == ["default", "non_strict", "strict", "strict_linkages"]
    assert repr(options.StrictLinkages) == "RotatableBondsOptions.StrictLinkages"
    assert options.Strict == options.Strict and options.Strict != options.NonStrict
    assert not (options.Strict == 2) and options.Strict != "strict"
    with pytest.raises(TypeError):
        options.Strict < options.StrictLinkages
    assert brevantis.PropertyValueKind.UInt == 2


@pytest.mark.parametrize("cls", [brevantis.RotatableBondsOptions, brevantis.CrippenTotals,
                                 brevantis.LabuteAsaContributions])
def test_descriptor_classes_have_no_constructor(cls):
    with pytest.raises(TypeError):
        cls()
