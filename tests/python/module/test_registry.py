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
        ("UffForceFieldParams.new", None, None, ASSOCIATED, PRODUCES),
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
        ("types.MorganInvariants", "cap-fingerprints", "parameter_selector"),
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


@pytest.mark.parametrize(
    "semantic_id, status, feature",
    [
        # Every form of an operation carries the operation's declaration.
        ("Molecule.with_2d_coordinate_block_with_params", "Native", "cap-transforms"),
        ("Molecule.with_2d_coordinate_block", "Native", "cap-transforms"),
        ("Molecule.set_2d_coordinates_", "Native", "cap-transforms"),
        ("Molecule.add_3d_conformer_with_params_", "Native", "cap-transforms"),
        ("Molecule.clear_3d_conformers_", "Native", "cap-transforms"),
        ("Molecule.set_atom_property_", "Native", "cap-transforms"),
        ("Molecule.set_atom_position_", "Experimental", "cap-transforms"),
        ("Molecule.sanitize_", "Experimental", "cap-sanitize"),
        ("Molecule.kekulize_bonds_", "Experimental", "cap-kekulize"),
        ("Molecule.with_assigned_aromaticity", "Experimental", "cap-aromaticity"),
        ("Molecule.assign_radicals_", "Experimental", "cap-radicals"),
        ("Molecule.assign_rings_", "Experimental", "cap-rings"),
        ("Molecule.assign_cip_labels_", "Experimental", "cap-stereo"),
        ("Molecule.remove_hydrogens_", "Experimental", "cap-hydrogens"),
        ("Molecule.murcko_scaffold", "Experimental", "cap-hashing"),
        ("Molecule.enumerate_stereoisomers", "Experimental", "cap-stereoisomers"),
        ("Molecule.with_atom_pair_atom_code", "Experimental", "cap-fingerprints"),
        # Methods that run no operation take their area's capability.
        ("Molecule.num_atoms", "Experimental", "runtime"),
        ("Molecule.to_smiles", "Experimental", "cap-smiles"),
        ("Molecule.to_cx_smiles", "Experimental", "cap-smiles"),
        ("Molecule.has_valence_violation", "Experimental", "cap-valence"),
        ("Molecule.coordinates_3d", "Experimental", "cap-conformer"),
        ("Molecule.detect_chemistry_problems", "Experimental", "cap-sanitize"),
        ("Molecule.fingerprint_morgan", "Experimental", "cap-fingerprints"),
        ("Molecule.has_substruct_match", "Experimental", "cap-search"),
        ("Molecule.to_xyz", "Experimental", "cap-io"),
    ],
)
def test_molecule_methods_carry_their_operation_status_and_feature(by_id, semantic_id, status, feature):
    entry = {e["semantic_id"]: e for e in document()["entries"]}[semantic_id]
    assert (by_id[semantic_id]["status"].kind, entry["feature"]) == (status, feature)


@pytest.mark.parametrize(
    "semantic_id, error_type",
    [
        ("Molecule.from_foreign", "OperationError"),
        ("Molecule.enumerate_stereoisomers", "OperationError"),
        ("Molecule.enumerate_stereoisomers_with_random_bits", "OperationError"),
        ("StereoisomerIterator.next", "OperationError"),
        ("Molecule.stereoisomer_count", "EnumerationError"),
        ("Molecule.find_chiral_centers", "StereoReadError"),
        ("MoleculeBuilder.set_2d_coordinates", "CoordinateInputError"),
        ("SdfDataset.open", "MolecularIoError"),
        ("Molecule.coordinates_3d", "ConformerLookupError"),
        ("Molecule.coordinates_2d", None),
        ("Molecule.add_3d_conformer_", "OperationError"),
    ],
)
def test_callables_building_their_own_results_declare_their_errors(by_id, semantic_id, error_type):
    assert by_id[semantic_id]["error_type"] == error_type


@pytest.mark.parametrize(
    "semantic_id, output",
    [("Molecule.num_atoms", "builtins.int"), ("Molecule.add_3d_conformer_", "builtins.int"),
     ("Molecule.coordinates_3d", "numpy.ndarray"), ("Molecule.conformers_3d", "object")],
)
def test_number_and_array_results_are_declared(semantic_id, output):
    entries = {e["semantic_id"]: e for e in document()["entries"]}
    assert entries[semantic_id]["output"] == output


def test_every_exception_class_of_the_module_is_one_error_entry():
    entries = document()["entries"]
    errors = {e["python_name"]: e for e in entries if e["role"] == "error"}
    assert len(errors) == sum(e["role"] == "error" for e in entries)
    module_errors = {n for n in brevantis.__all__
                     if isinstance(getattr(brevantis, n), type) and issubclass(getattr(brevantis, n), BaseException)
                     and n != "BatchValidationError"}
    assert set(errors) == module_errors
    assert all(e["item"] == "type" and e["owner"] == "type" and e["parameters"] is None for e in errors.values())


@pytest.mark.parametrize(
    "semantic_id, feature",
    [
        ("types.SdfError", "cap-io"),
        ("types.McsError", "cap-search"),
        ("types.OperationError", "runtime"),
        ("types.BioPdbReadError", "cap-bio"),
        ("errors.ReactionParseError", "cap-reaction"),
        ("errors.TopologicalTorsionPathScoreError", "cap-fingerprints"),
        ("errors.AtomCodeExplanationError", "cap-fingerprints"),
    ],
)
def test_error_entries_carry_their_area(semantic_id, feature):
    entry = {e["semantic_id"]: e for e in document()["entries"]}[semantic_id]
    assert (entry["feature"], entry["role"]) == (feature, "error")


def test_only_the_binary_form_is_native_platform():
    native = sorted(e["semantic_id"] for e in document()["entries"] if e["platform"] == "native")
    assert native == ["Molecule.from_binary", "Molecule.to_binary", "types.PickleError"]


def test_error_entries_keep_the_order_of_addition():
    ids = [e["semantic_id"] for e in document()["entries"]]
    # Added by the module body before any class, then after Molecule.
    assert ids.index("types.DrawingError") < ids.index("types.MolWriteError") < ids.index("types.Molecule")


def test_parameter_defaults_are_written_in_native_notation():
    texts = {p["default"] for e in document()["entries"] for p in e["parameters"] or () if p["default"]}
    assert {"none", "true", "false"} <= texts
    assert not texts & {"None", "True", "False"}
    assert not any(t.startswith("'") for t in texts)


NATIVE_ONLY = {
    **{f"types.{n}": "builtins.int" for n in ["PdbAtomSerial", "BioAtomId", "BioResidueId", "BioChainId",
                                              "BioEntityId", "BioModelId", "BioAssemblyId", "BioAltLocGroupId"]},
    "types.PdbChainId": "builtins.str",
    "types.ResidueName": "builtins.str",
    # The protein's hierarchy iterators come to Python as lists.
    **{f"types.Protein{n}Iter": f"list[Protein{n}Ref]" for n in ["Chain", "Residue", "Atom"]},
    "types.BatchRecord": "Molecule | BatchError",
}


def test_native_types_without_a_class_name_their_python_type():
    entries = document()["entries"]
    native = {e["semantic_id"]: e for e in entries if e["python_native"] is not None}
    assert {k: e["python_native"] for k, e in native.items()} == NATIVE_ONLY
    for e in native.values():
        role = "result" if e["python_native"].startswith("list[") else "value"
        assert (e["item"], e["owner"], e["role"], e["parameters"]) == ("type", "type", role, None)
        assert not hasattr(brevantis, e["python_name"])


def test_property_rows_name_attributes_of_their_types():
    entries = {e["semantic_id"]: e for e in document()["entries"]}
    owners = {k for k, e in entries.items() if e["properties"]}
    assert len(owners) == 20
    assert [p["name"] for p in entries["types.UffForceFieldError"]["properties"]] == ["kind", "requested"]
    assert entries["types.ForceFieldMinimizeOutcome"]["properties"] == [
        {"name": "converged", "type": "builtins.bool"}, {"name": "iterations", "type": "builtins.int"},
        {"name": "energy", "type": "builtins.float"}]
    for owner in owners:
        cls = getattr(brevantis, entries[owner]["python_name"])
        for p in entries[owner]["properties"]:
            assert hasattr(cls, p["name"]), (owner, p["name"])


def test_the_class_built_on_first_use_keeps_its_place_in_the_registry():
    before = [e["semantic_id"] for e in document()["entries"]]
    rows = brevantis.MoleculeBatch.from_smiles_list(["CCO", "CC"]).fingerprint_morgan_list()
    assert type(iter(rows)).__name__ == "FingerprintBatchIterator"
    assert [e["semantic_id"] for e in document()["entries"]] == before
    entry = {e["semantic_id"]: e for e in document()["entries"]}["types.FingerprintBatchIterator"]
    assert (entry["role"], entry["feature"]) == ("result", "cap-batch")
    assert not hasattr(brevantis, "FingerprintBatchIterator")


@pytest.mark.parametrize(
    "semantic_id, constructor, fields",
    [
        ("types.MorganCallParams", "MorganCallParams.new",
         ["from_atoms", "ignore_atoms", "custom_atom_invariants", "custom_bond_invariants", "conformer_id"]),
        ("types.LegacyTopologicalTorsionParams", "LegacyTopologicalTorsionParams.new",
         ["torsion_atom_count", "include_chirality", "fp_size", "bits_per_entry", "from_atoms", "ignore_atoms",
          "custom_atom_invariants"]),
        ("types.ForceFieldMinimizeParams", "ForceFieldMinimizeParams.new",
         ["max_iterations", "force_tolerance", "energy_tolerance"]),
        ("types.UffEvaluationParams", None, None),
        # A constructor belongs to parameter types only.
        ("types.AlignmentAtomMap", None, None),
    ],
)
def test_parameter_types_name_their_static_constructor(semantic_id, constructor, fields):
    entries = {e["semantic_id"]: e for e in document()["entries"]}
    entry = entries[semantic_id]
    assert entry["constructor"] == constructor
    if constructor is None:
        assert entry["fields"] is None
    else:
        assert [f["name"] for f in entry["fields"]] == fields
        assert entry["fields"] == entries[constructor]["parameters"]



@pytest.mark.parametrize(
    "semantic_id, defaults",
    [
        ("MmffForceFieldParams.new", {"conformer_id": "none", "mmff_variant": '"MMFF94"',
                                      "non_bonded_threshold": "100.0", "ignore_interfragment_interactions": "true"}),
        ("UffForceFieldParams.new", {"conformer_id": "none", "vdw_threshold": "10.0",
                                     "ignore_interfragment_interactions": "true"}),
        ("ForceFieldMinimizeParams.new", {"max_iterations": "200", "force_tolerance": "1e-4",
                                          "energy_tolerance": "1e-6"}),
    ],
)
def test_force_field_parameter_constructors_declare_the_defaults(semantic_id, defaults):
    entry = {e["semantic_id"]: e for e in document()["entries"]}[semantic_id]
    assert (entry["item"], entry["python_name"], entry["receiver"], entry["output"]) == (
        "callable", "__new__", None, semantic_id.removesuffix(".new"))
    assert {p["name"]: p["default"] for p in entry["parameters"]} == defaults
    assert list(defaults) == [p["name"] for p in entry["parameters"]]
