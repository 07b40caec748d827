"""The contract registry: the facts of each entry and the classes' rows."""

import sys
from collections import Counter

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


PARAMETER_CLASS_ORDER = """
MorganBondInvariantsGenerator MorganCallParams UffEvaluationParams MmffEvaluationParams MmffOptimizationParams
MmffConformerOptimizationParams TautomerParams TautomerScoreParams SmartsParseParams SubstructMatchParams
SmartsWriteParams McsParameters McsAtomCompareParameters McsBondCompareParameters SmilesWriteParams
CxSmilesWriteParams RandomSmilesWriteParams FragmentSmilesWriteParams FragmentCxSmilesWriteParams BioPdbReadParams
BioMoleculeParams BioReadParams BioMmcifWriteParams BioPdbWriteParams AtomPairParams AtomPairFingerprintParams
AtomPairAtomInvariantsGenerator TopologicalTorsionParams TopologicalTorsionFingerprintParams MorganParams
MorganFingerprintParams DistanceMatrixParams DistanceMatrix3dParams Coordinate2DParams AtomPositionParams
SanitizeParams KekulizeParams AromaticityParams ValenceParams RingSearchParams StructureTagParams
PotentialStereoParams CipLabelOptions MmffPropertiesParams UffOptimizationParams UffConformerOptimizationParams
AddHsParams RemoveHsParams SdfReadParams SmilesParseParams LegacyTopologicalTorsionParams
TopologicalTorsionCallParams AlignmentParameters BestAlignmentParameters CoordinateRmsdParameters
AllConformerRmsdParameters ConformerAlignmentParameters MaccsFingerprintParams AvalonFingerprintParams
LayeredFingerprintParams Coordinate2DInputParams Coordinate3DInputParams Replace3DCoordinatesParams EmbedParams
PatternFingerprintParams TopologicalFingerprintParams TopologicalFingerprintOutputRequest PdbWriteParams
Mol2ReadParams XyzWriteParams MolBlockWriteParams BatchExportParams BatchParams BatchQueryParams BatchImageParams
StereoisomerOptions MmffForceFieldParams UffForceFieldParams ForceFieldMinimizeParams ReactionParseParams
ReactionValidationParams ReactionSingleRunParams ReactionRunParams ReactionApplyParams
ReactionTemplateRemovalParams ReactionWriteParams InchiReadParams InchiWriteParams
""".split()

MANIFEST_ATTRIBUTES = {
    "FeatureSpec": ["name", "category", "docs"],
    "FunctionStatus": ["kind", "reference", "explanation"],
    "MoleculeOpSpec": ["method", "impl_fn", "output", "result_type", "domain", "kind", "access", "may_mutate",
                       "auto_remap", "derived_effects", "cip_state", "semantic_preconditions", "requires_mapping",
                       "status", "parity", "io_roundtrip"],
    "SupportMatrixEntry": ["feature", "operation"],
    "OperationInvariantEntry": ["operation", "profile"],
    "ParityMatrixEntry": ["operation", "feature", "profile", "reference_version"],
}


def _ids(doc):
    return {e["semantic_id"] for e in doc["entries"]}


def _pairs(doc):
    return list(sys.modules["_brevantis_configuration"].pairs(doc["entries"], doc["keywords"]))


def _statuses(kind):
    return sorted(r["semantic_id"] for r in facts() if r["status"].kind == kind)


def _fields(doc):
    return [f for e in doc["entries"] for f in e["python_fields"] or ()]


def _getters(doc):
    by_class = {}
    for e in doc["entries"]:
        if e["python_property"] == "getter":
            by_class.setdefault(e["semantic_id"].split(".")[0], []).append(e["python_name"])
    return by_class


# What the registry fixes of itself, read as a user reads it: its figures
# and the entries it names.
REGISTRY_FACTS = [
    ("parameter classes in registry order",
     lambda d: [e["python_name"] for e in d["entries"] if e["role"] == "parameter"], PARAMETER_CLASS_ORDER),
    ("parameter selectors", lambda d: sum(e["role"] == "parameter_selector" for e in d["entries"]), 17),
    ("module-level functions", lambda d: sum(e["owner"] == "module" for e in d["entries"]), 39),
    ("python fields", lambda d: len(_fields(d)), 472),
    ("fields with aliases", lambda d: [(f["name"], f["native_field"], f["aliases"], f["callback"])
                                       for f in _fields(d) if f["aliases"]],
     [("final_match", "extra_final_check", ["extra_final_check"], "final_match"),
      ("atom_match", "extra_atom_check", ["extra_atom_check"], "atom_match"),
      ("bond_match", "extra_bond_check", ["extra_bond_check"], "bond_match")]),
    ("property rows", lambda d: sum(len(e["properties"]) for e in d["entries"]), 70),
    ("error types listed under errors.", lambda d: sum(e["semantic_id"].startswith("errors.") for e in d["entries"]),
     10),
    ("document members", lambda d: {k: len(v) for k, v in d.items() if k != "entries"},
     {"javascript_aliases": 17, "keywords": 4, "python_adapters": 2, "python_aliases": 18,
      "python_collections": 1}),
    ("parity with the reference", lambda d: _statuses("Parity"),
     ["SparseCountFingerprint.fuzzy_and", "SparseCountFingerprint.fuzzy_or", "SparseCountFingerprint32.fuzzy_and",
      "SparseCountFingerprint32.fuzzy_or"]),
    ("parity with approved differences", lambda d: _statuses("ParityWithDifferences"),
     ["Molecule.to_svg", "Molecule.write_svg"]),
    ("manifest attributes as getters", _getters, MANIFEST_ATTRIBUTES),
    ("callables running a declared operation, under their own names",
     lambda d: sorted(r["semantic_id"] for r in facts()
                      if r["operation"] is not None and r["semantic_id"].endswith("." + r["operation"])),
     sorted(r["semantic_id"] for r in facts() if r["operation"] is not None)),
    ("operations outside Molecule", lambda d: [r["semantic_id"] for r in facts() if r["operation"] is not None
                                               and not r["semantic_id"].startswith("Molecule.")], ["Reaction.run"]),
    ("callables by owner", lambda d: Counter(e["owner"] for e in d["entries"] if e["item"] == "callable")["molecule"],
     412),
    ("adapters are no entries, what they are built from is",
     lambda d: [(a["type_semantic_id"] in _ids(d), a["type_semantic_id"][6:] + "." + a["name"] in _ids(d),
                 all(t in _ids(d) for t in a["targets"])) for a in d["python_adapters"]],
     [(True, False, True), (True, False, True)]),
    ("configurations carry their operation's capability",
     lambda d: {e["python_name"]: e["feature"] for e in d["entries"] if e["python_name"] in (
         "KekulizeParams", "AromaticityParams", "ValenceParams", "RingSearchParams", "StructureTagParams")},
     {"KekulizeParams": "cap-kekulize", "AromaticityParams": "cap-aromaticity", "ValenceParams": "cap-valence",
      "RingSearchParams": "cap-rings", "StructureTagParams": "cap-stereo"}),
    ("entries of the capabilities fixed in full",
     lambda d: {k: v for k, v in Counter(e["feature"] for e in d["entries"]).items()
                if k in ("cap-rings", "cap-kekulize", "cap-aromaticity", "cap-radicals", "cap-hydrogens",
                         "cap-alignment", "cap-descriptors", "cap-serialization")},
     {"cap-rings": 7, "cap-kekulize": 6, "cap-aromaticity": 7, "cap-radicals": 2, "cap-hydrogens": 11,
      "cap-alignment": 43, "cap-descriptors": 105, "cap-serialization": 3}),
    ("short-form pairs by owner", lambda d: Counter(base["owner"] for base, _, _ in _pairs(d)),
     {"molecule": 122, "type": 53, "module": 5}),
    ("configuration parameters of the pairs",
     lambda d: Counter(tuple(name for name, _ in configurations) for _, _, configurations in _pairs(d)),
     {("params",): 154, ("options",): 5, ("read",): 2, ("options", "params"): 17, ("params", "request"): 1,
      ("parse", "params"): 1}),
    ("native paths set their separators off",
     lambda d: [e["native_path"] for e in d["entries"]
                if e["semantic_id"] in ("Molecule.to_smiles", "MorganCallParams.new", "types.Molecule")],
     ["Molecule", "Molecule :: to_smiles", "MorganCallParams :: new"]),
    ("callable kinds", lambda d: sorted({r["callable_kind"] for r in facts() if r["callable_kind"] != NO_SIGNATURE}),
     [METHOD, ASSOCIATED, MODULE]),
]


@pytest.mark.parametrize("what, measure, expected", REGISTRY_FACTS, ids=[r[0] for r in REGISTRY_FACTS])
def test_registry_figures_and_named_entries(what, measure, expected):
    assert measure(document()) == expected


def test_declared_parity_names_its_reference():
    statuses = {r["semantic_id"]: r["status"] for r in facts()}
    fuzzy, svg = statuses["SparseCountFingerprint.fuzzy_or"], statuses["Molecule.to_svg"]
    assert fuzzy.reference and fuzzy.explanation is None
    assert svg.reference and "metadata namespace" in svg.explanation


def test_manifest_getters_read_their_receiver():
    entries = {e["semantic_id"]: e for e in document()["entries"]}
    rows = {r["semantic_id"]: r for r in facts()}
    entry, row = entries["MoleculeOpSpec.io_roundtrip"], rows["MoleculeOpSpec.io_roundtrip"]
    assert (entry["item"], entry["owner"], entry["receiver"], entry["parameters"], entry["output"],
            entry["feature"]) == ("callable", "type", "Shared", [], "builtins.bool", "metadata")
    assert (row["callable_kind"], row["effect"]) == (METHOD, READS)
    assert hasattr(brevantis.MoleculeOpSpec, entry["python_name"])


def test_a_reaction_run_takes_its_configuration_fields_as_keywords():
    reaction = brevantis.Reaction.from_smirks("[C:1][OH:2]>>[C:1]=[O:2]")
    diol = brevantis.Molecule.from_smiles("OCCO")
    assert len(reaction.run([diol])) == 2
    assert len(reaction.run([diol], max_products=1)) == 1
    assert len(reaction.run([diol], brevantis.ReactionRunParams(max_products=1))) == 1
    with pytest.raises(TypeError, match="mutually exclusive"):
        reaction.run([diol], brevantis.ReactionRunParams(), max_products=1)
