// The contract manifest: read-only views of the operation declarations and
// of the feature, support, parity and invariant tables, and the module
// functions that return or look them up. Everything here is declared
// metadata; nothing runs an operation or a comparison.

#include <array>
#include <string_view>

#include "diagnostics/fatal.hpp"
#include "operations/op_spec.hpp"
#include "python/binding/enums.hpp"
#include "python/binding/module.hpp"

namespace brevantis::py {

struct FeatureRow {
  std::string_view name;
  std::string_view category;
  std::string_view docs;
};

// Per operation declaration, in declaration order: its feature, its parity
// profile (empty where the policy is NotApplicable) and its invariant
// profile.
struct ManifestRow {
  const FeatureRow* feature;
  std::string_view parity_profile;
  std::string_view invariant_profile;
};

struct FeatureSpecView {
  const FeatureRow* row;
};
struct FeatureSpecIter {
  size_t position = 0;
};
struct MoleculeOpSpecView {
  const operations::MoleculeOpSpec* spec;
};
struct SupportMatrixEntry {
  size_t index;
};
struct ParityMatrixEntry {
  size_t index;
};
struct OperationInvariantEntry {
  size_t index;
};

template <>
struct EnumInfo<operations::ParityPolicy> {
  static constexpr const char* doc =
      "Declared reference-validation policy for an operation; does not indicate that any tests have run.";
  static constexpr EnumMember members[] = {{"NotApplicable", "not_applicable", 0},
                                           {"RequiredWhenSupported", "required_when_supported", 1},
                                           {"RequiredNow", "required_now", 2}};
};

BV_PY_CLASS(FeatureSpecView, "FeatureSpec", Plain);
BV_PY_CLASS(FeatureSpecIter, "FeatureSpecIter", Plain);
BV_PY_CLASS(MoleculeOpSpecView, "MoleculeOpSpec", Plain);
BV_PY_CLASS(SupportMatrixEntry, "SupportMatrixEntry", Plain);
BV_PY_CLASS(ParityMatrixEntry, "ParityMatrixEntry", Plain);
BV_PY_CLASS(OperationInvariantEntry, "OperationInvariantEntry", Plain);
BV_PY_CLASS(operations::FunctionStatus, "FunctionStatus", Plain);
BV_PY_CLASS(operations::ParityPolicy, "ParityPolicy", Plain);

namespace {

using operations::FunctionStatus;
using operations::MoleculeOpSpec;

constexpr FeatureRow kFeatures[] = {
    {"cap-transforms", "coordinates", "Detached coordinate transforms and atom-position replacement."},
    {"cap-hashing", "chemistry", "Source-distinct Murcko, ExtendedMurcko and MurckoDecompose scaffolds."},
    {"cap-stereoisomers", "chemistry",
     "Source-ordered lazy stereoisomer enumeration and upper-bound counts."},
    {"cap-reaction", "chemistry", "Source-backed reaction products and restricted in-place application."},
    {"cap-alignment", "coordinates", "Source-backed molecular and conformer alignment over detached values."},
    {"cap-conformer", "coordinates", "Source-backed distance geometry and independent 3D conformer storage."},
    {"cap-tautomer", "chemistry", "Source-backed ordered tautomer enumeration and canonical selection."},
    {"cap-forcefields", "forcefields", "Prepared UFF parameter queries and coordinate-only optimization."},
    {"cap-fingerprints", "fingerprints",
     "Fingerprint values and source-defined atom-code CIP transformation."},
    {"cap-sanitize", "chemistry",
     "Molecule sanitization and chemistry-problem detection over molecule topology."},
    {"cap-kekulize", "chemistry", "Kekule bond assignment over molecule topology."},
    {"cap-aromaticity", "chemistry", "Aromatic atom and bond assignment over molecule topology."},
    {"cap-valence", "chemistry", "Explicit- and implicit-valence assignment over molecule topology."},
    {"cap-radicals", "chemistry", "Automatic radical-electron assignment over molecule topology."},
    {"cap-rings", "chemistry", "Ring and ring-family assignment over molecule topology."},
    {"cap-stereo", "chemistry",
     "Chiral-tag assignment, potential-stereochemistry perception and CIP labelling over molecule topology."},
    {"cap-hydrogens", "chemistry", "Explicit-hydrogen topology transformations."},
    {"cap-depict", "coordinates",
     "Source-backed 2D coordinate generation without changing existing 3D conformers; full parity remains "
     "open for "
     "an upstream-undefined partial-fragment sampling path."},
};

// A missing name fails the build.
consteval const FeatureRow* feature(std::string_view name) {
  for (const FeatureRow& f : kFeatures) {
    if (f.name == name) return &f;
  }
  throw "unknown feature";
}

#define F(name) feature(name)
constexpr ManifestRow kRows[] = {
    {F("cap-transforms"), "", "atom_user_property"},
    {F("cap-transforms"), "fragments_reference_2026_03_6",
     "fragment_compacting_mapping_order_coordinates_and_source_cow"},
    {F("cap-transforms"), "largest_fragment_source_order_last_tie",
     "largest_fragment_mapping_and_source_cow"},
    {F("cap-hashing"), "murcko_scaffold_reference_2026_03_6",
     "scaffold_compacting_mapping_source_stereo_and_metadata"},
    {F("cap-hashing"), "net_scaffold_reference_2026_03_6",
     "scaffold_compacting_mapping_source_stereo_and_metadata"},
    {F("cap-hashing"), "murcko_decompose_reference_2026_03_6",
     "scaffold_compacting_mapping_source_stereo_and_metadata"},
    {F("cap-stereoisomers"), "python_stereoisomer_enumeration_reference",
     "lazy_stereoisomer_source_candidates"},
    {F("cap-stereoisomers"), "python_stereoisomer_enumeration_reference",
     "lazy_stereoisomer_source_candidates"},
    {F("cap-reaction"), "reaction_runner_reference_single_input",
     "reaction_reconstruction_checked_row_origins_ordered_product_sets"},
    {F("cap-reaction"), "reaction_runner_reference_multiple_inputs",
     "reaction_multi_input_checked_origins_ordered_product_sets"},
    {F("cap-reaction"), "reaction_runner_reference_multiple_inputs",
     "reaction_multi_input_checked_origins_ordered_product_sets"},
    {F("cap-reaction"), "reaction_runner_reference_restricted_apply",
     "reaction_apply_source_bool_compact_mapping_all_coordinate_sets"},
    {F("cap-alignment"), "with_alignment_to_reference", "coordinate_alignment_source_ordered_report"},
    {F("cap-alignment"), "with_aligned_conformers_reference", "coordinate_alignment_source_ordered_report"},
    {F("cap-conformer"), "conformer77_source_generation", "conformer77_preserve_2d_and_chemistry"},
    {F("cap-conformer"), "conformer77_source_generation", "conformer77_preserve_2d_and_chemistry"},
    {F("cap-conformer"), "conformer77_source_generation", "conformer77_preserve_2d_and_chemistry"},
    {F("cap-conformer"), "conformer77_source_generation", "conformer77_preserve_2d_and_chemistry"},
    {F("cap-tautomer"), "tautomer_current_v1_source_5000",
     "tautomer_source_quickcopy_and_canonical_restoration"},
    {F("cap-tautomer"), "tautomer_current_v1_source_5000",
     "tautomer_source_quickcopy_and_canonical_restoration"},
    {F("cap-forcefields"), "mmff_complete_optimization_reference", "mmff_preparation_and_coordinates_value"},
    {F("cap-forcefields"), "mmff_complete_optimization_reference", "mmff_preparation_and_coordinates_value"},
    {F("cap-fingerprints"), "atom_pair_atom_code_guarded_cip_reference", "weak_cip_label_assignment"},
    {F("cap-forcefields"), "uff_single_optimization_reference", "uff_coordinate_only_prepared_value"},
    {F("cap-forcefields"), "uff_conformer_optimization_reference",
     "uff_conformers_coordinate_only_prepared_value"},
    {F("cap-sanitize"), "sanitize_reference", "weak_sanitize_topology_state"},
    {F("cap-kekulize"), "kekulize_reference", "weak_kekulize_bond_assignment"},
    {F("cap-aromaticity"), "assign_aromaticity_reference", "weak_aromaticity_assignment"},
    {F("cap-valence"), "assign_valence_reference", "weak_valence_cache_assignment"},
    {F("cap-radicals"), "assign_radicals_reference", "weak_radical_assignment"},
    {F("cap-rings"), "fast_find_rings_reference", "weak_ring_cache_assignment"},
    {F("cap-tautomer"), "tautomer_score_symmetrize_sssr_reference", "weak_ring_cache_assignment"},
    {F("cap-tautomer"), "tautomer_score_symmetrize_sssr_reference", "weak_ring_cache_assignment"},
    {F("cap-rings"), "find_ring_families_reference", "weak_ring_family_cache_assignment"},
    {F("cap-stereo"), "assign_chiral_tags_from_structure_reference", "weak_structure_tag_assignment"},
    {F("cap-stereo"), "find_potential_stereo_reference", "weak_potential_stereo_cleanup"},
    {F("cap-stereo"), "assign_cip_labels_reference", "weak_cip_label_assignment"},
    {F("cap-hydrogens"), "add_hydrogens_reference", "strong_topology_with_coordinates"},
    {F("cap-hydrogens"), "remove_hydrogens_reference", "strong_topology_with_coordinates"},
    {F("cap-transforms"), "set_atom_position_reference", "coordinate_atom_position"},
    {F("cap-transforms"), "", "manual_coordinate_input"},
    {F("cap-transforms"), "", "manual_coordinate_input"},
    {F("cap-transforms"), "", "manual_coordinate_input"},
    {F("cap-transforms"), "", "manual_coordinate_input"},
    {F("cap-transforms"), "", "manual_coordinate_input"},
    {F("cap-depict"), "compute_2d_coordinates_reference", "coordinate_2d_layout"},
};
#undef F

std::span<const MoleculeOpSpec> specs() {
  auto all = operations::operation_specs();
  if (all.size() != std::size(kRows))
    fatal("the manifest rows and the operation declarations differ in number");
  return all;
}

bool has_parity(size_t i) { return specs()[i].parity != operations::ParityPolicy::NotApplicable; }

// Whether row i's feature appeared in an earlier row.
bool repeated_feature(size_t i) {
  for (size_t j = 0; j < i; ++j) {
    if (kRows[j].feature == kRows[i].feature) return true;
  }
  return false;
}

// ---- FeatureSpec ----

std::string_view feature_name(const FeatureSpecView& f) { return f.row->name; }
std::string_view feature_category(const FeatureSpecView& f) { return f.row->category; }
std::string_view feature_docs(const FeatureSpecView& f) { return f.row->docs; }

constexpr GetSetEntry kFeatureGetters[] = {
    getter<feature_name>("name", "Stored name of this value."),
    getter<feature_category>("category", "Category of this compiled public feature."),
    getter<feature_docs>("docs", "Description of the feature from its canonical declaration."),
};

// ---- FeatureSpecIter ----

PyObject* iter_self(PyObject* self) {
  BorrowGuard guard;
  if (!guard.acquire_shared(as_native<FeatureSpecIter>(self)->borrow)) return nullptr;
  return Py_NewRef(self);
}

PyObject* iter_next(PyObject* self) {
  auto* obj = as_native<FeatureSpecIter>(self);
  BorrowGuard guard;
  if (!guard.acquire_exclusive(obj->borrow)) return nullptr;
  size_t& position = obj->value.position;
  while (position < std::size(kRows)) {
    const size_t i = position++;
    if (!repeated_feature(i)) return wrap(FeatureSpecView{kRows[i].feature});
  }
  return nullptr;  // StopIteration
}

const PyType_Slot kIterSlots[] = {
    {Py_tp_iter, reinterpret_cast<void*>(&iter_self)},
    {Py_tp_iternext, reinterpret_cast<void*>(&iter_next)},
};

// ---- FunctionStatus ----

std::string_view status_kind(const FunctionStatus& s) { return s.kind(); }
std::optional<std::string_view> status_reference(const FunctionStatus& s) {
  if (auto* p = std::get_if<FunctionStatus::Parity>(&s.var)) return p->reference;
  if (auto* p = std::get_if<FunctionStatus::ParityWithDifferences>(&s.var)) return p->reference;
  return std::nullopt;
}
std::optional<std::string_view> status_explanation(const FunctionStatus& s) {
  if (auto* p = std::get_if<FunctionStatus::ParityWithDifferences>(&s.var)) return p->explanation;
  return std::nullopt;
}

constexpr GetSetEntry kStatusGetters[] = {
    getter<status_kind>(
        "kind",
        "Return the declared status: Parity, ParityWithDifferences, Native or Experimental; this is "
        "not a test-pass claim."),
    getter<status_reference>("reference",
                             "Reference library named by the function behavior commitment, or None for "
                             "native/experimental behavior."),
    getter<status_explanation>(
        "explanation", "Approved behavior difference explanation, or None when no difference is declared."),
};

// ---- MoleculeOpSpec ----

const MoleculeOpSpec& op(const MoleculeOpSpecView& v) { return *v.spec; }
std::string_view op_method(const MoleculeOpSpecView& v) { return op(v).method; }
std::string_view op_impl_fn(const MoleculeOpSpecView& v) { return op(v).impl_fn; }
std::string_view op_output(const MoleculeOpSpecView& v) { return enum_name(op(v).output); }
std::string_view op_result_type(const MoleculeOpSpecView& v) { return op(v).result_type; }
std::string_view op_domain(const MoleculeOpSpecView& v) { return enum_name(op(v).domain); }
std::string_view op_kind(const MoleculeOpSpecView& v) { return enum_name(op(v).kind); }
PyObject* op_access(const MoleculeOpSpecView& v) {
  return Py_BuildValue("{s:i,s:i}", "read", op(v).access.read.bits, "write", op(v).access.write.bits);
}
uint64_t op_may_mutate(const MoleculeOpSpecView& v) { return op(v).may_mutate.bits; }
uint64_t op_auto_remap(const MoleculeOpSpecView& v) { return op(v).auto_remap.bits; }
PyObject* op_derived_effects(const MoleculeOpSpecView& v) {
  const auto& e = op(v).derived_effects;
  return Py_BuildValue("{s:i,s:i,s:i,s:i}", "invalidate", e.invalidate.bits, "operation_defined",
                       e.operation_defined.bits, "preserve", e.preserve.bits, "recompute", e.recompute.bits);
}
std::string_view op_cip_state(const MoleculeOpSpecView& v) { return enum_name(op(v).cip_state); }
uint64_t op_semantic_preconditions(const MoleculeOpSpecView& v) { return op(v).semantic_preconditions.bits; }
std::string_view op_requires_mapping(const MoleculeOpSpecView& v) {
  return enum_name(op(v).requires_mapping);
}
FunctionStatus op_status(const MoleculeOpSpecView& v) { return op(v).status; }
PyObject* op_parity(const MoleculeOpSpecView& v) {
  return EnumClass<operations::ParityPolicy>::member(op(v).parity);
}
bool op_io_roundtrip(const MoleculeOpSpecView& v) { return op(v).io_roundtrip; }

constexpr GetSetEntry kOpGetters[] = {
    getter<op_method>("method", "Experimental method, or canonical operation name in operation metadata."),
    getter<op_impl_fn>(
        "impl_fn",
        "Implementation function name recorded by the operation declaration; not a callable Python "
        "entry point."),
    getter<op_output>("output", "Output multiplicity/category recorded by the operation declaration."),
    getter<op_result_type>("result_type", "Declared operation result type name."),
    getter<op_domain>("domain", "Chemical/API domain associated with the operation or error."),
    getter<op_kind>("kind", "Classification/discriminant of this value as defined by its owning type."),
    getter<op_access>(
        "access",
        "Declared topology-edit category of this operation.\nExact read/write block bit masks from the "
        "generated declaration."),
    getter<op_may_mutate>("may_mutate",
                          "Declared graph/coordinate/property blocks that the operation may change."),
    getter<op_auto_remap>("auto_remap",
                          "Whether the runtime automatically remaps referenced data for this operation."),
    getter<op_derived_effects>("derived_effects",
                               "Exact derived-state masks, including operation-defined transitions."),
    getter<op_cip_state>("cip_state", "Declared effect on cached CIP assignment state."),
    getter<op_semantic_preconditions>("semantic_preconditions",
                                      "Semantic preconditions declared for the operation."),
    getter<op_requires_mapping>("requires_mapping",
                                "Whether the operation must produce an atom/bond topology mapping."),
    getter<op_status>(
        "status",
        "Declared status of the operation/result; inspect the typed value rather than inferring success "
        "from a message."),
    getter<op_parity>("parity", "Declared reference-comparison policy; not a test execution result."),
    getter<op_io_roundtrip>("io_roundtrip", "Declared input/output preservation commitment."),
};

// ---- matrix entries ----

MoleculeOpSpecView op_at(size_t i) { return {&specs()[i]}; }
constexpr const char* kOwningFeatureDoc = "Owning compiled capability recorded for this declaration.";
constexpr const char* kProfileDoc = "Validation/reference profile recorded by this matrix entry.";

FeatureSpecView support_feature(const SupportMatrixEntry& e) { return {kRows[e.index].feature}; }
std::optional<MoleculeOpSpecView> support_operation(const SupportMatrixEntry& e) { return op_at(e.index); }
constexpr GetSetEntry kSupportGetters[] = {
    getter<support_feature>("feature", kOwningFeatureDoc),
    getter<support_operation>(
        "operation", "Return the operation declaration associated with this support entry, when available."),
};

MoleculeOpSpecView parity_operation(const ParityMatrixEntry& e) { return op_at(e.index); }
FeatureSpecView parity_feature(const ParityMatrixEntry& e) { return {kRows[e.index].feature}; }
std::string_view parity_profile(const ParityMatrixEntry& e) { return kRows[e.index].parity_profile; }
std::optional<std::string_view> parity_reference_version(const ParityMatrixEntry&) { return std::nullopt; }
constexpr GetSetEntry kParityGetters[] = {
    getter<parity_operation>("operation",
                             "Operation declaration whose reference comparison this entry declares."),
    getter<parity_feature>("feature", kOwningFeatureDoc),
    getter<parity_profile>("profile", kProfileDoc),
    getter<parity_reference_version>(
        "reference_version", "Reference version recorded for the comparison, or None when none is recorded."),
};

MoleculeOpSpecView invariant_operation(const OperationInvariantEntry& e) { return op_at(e.index); }
std::string_view invariant_profile(const OperationInvariantEntry& e) {
  return kRows[e.index].invariant_profile;
}
constexpr GetSetEntry kInvariantGetters[] = {
    getter<invariant_operation>("operation",
                                "Operation declaration whose invariant profile this entry declares."),
    getter<invariant_profile>("profile", kProfileDoc),
};

// ---- module functions ----

FeatureSpecIter feature_specs(PyObject*) { return {}; }

std::optional<FeatureSpecView> feature_spec(PyObject*, std::string_view name) {
  for (size_t i = 0; i < std::size(kRows); ++i) {
    if (!repeated_feature(i) && kRows[i].feature->name == name) return FeatureSpecView{kRows[i].feature};
  }
  return std::nullopt;
}

std::vector<MoleculeOpSpecView> all_operation_specs(PyObject*) {
  std::vector<MoleculeOpSpecView> out;
  for (const MoleculeOpSpec& s : specs()) out.push_back({&s});
  return out;
}

std::optional<MoleculeOpSpecView> one_operation_spec(PyObject*, std::string_view method) {
  for (const MoleculeOpSpec& s : specs()) {
    if (s.method == method) return MoleculeOpSpecView{&s};
  }
  return std::nullopt;
}

template <class Entry, bool ParityOnly>
std::vector<Entry> matrix(PyObject*) {
  std::vector<Entry> out;
  for (size_t i = 0; i < specs().size(); ++i) {
    if (!ParityOnly || has_parity(i)) out.push_back({i});
  }
  return out;
}

template <class Entry, bool ParityOnly>
std::optional<Entry> matrix_row(PyObject*, std::string_view method) {
  for (size_t i = 0; i < specs().size(); ++i) {
    if ((!ParityOnly || has_parity(i)) && specs()[i].method == method) return Entry{i};
  }
  return std::nullopt;
}

std::string_view version(PyObject*) { return BREVANTIS_VERSION; }

constexpr auto kFeatureSpecs = def_function<feature_specs>(
    "feature_specs", "Returns each feature referenced by the generated support matrix once.");
constexpr auto kFeatureSpec =
    def_function<feature_spec>("feature_spec", "Looks up a generated feature by its exact canonical name.",
                               ParamInfo{"name", "Exact feature name."});
constexpr auto kOperationSpecs = def_function<all_operation_specs>(
    "operation_specs", "Returns the generated operation declarations in declaration order.");
constexpr auto kOperationSpec = def_function<one_operation_spec>(
    "operation_spec", "Looks up a generated operation by its exact canonical method name.",
    ParamInfo{"method", "Exact operation method name."});
constexpr auto kSupportMatrix = def_function<matrix<SupportMatrixEntry, false>>(
    "support_matrix", "Returns the generated support matrix without copying its rows.");
constexpr auto kInvariantMatrix = def_function<matrix<OperationInvariantEntry, false>>(
    "operation_invariant_matrix",
    "Returns the generated operation-invariant matrix without copying its rows.");
constexpr auto kParityMatrix = def_function<matrix<ParityMatrixEntry, true>>(
    "parity_matrix", "Returns the generated parity matrix without copying its rows.");
constexpr auto kOperationInvariant = def_function<matrix_row<OperationInvariantEntry, false>>(
    "operation_invariant", "Looks up an invariant row by the exact generated operation method.",
    ParamInfo{"method", "Exact operation method name."});
constexpr auto kOperationParity = def_function<matrix_row<ParityMatrixEntry, true>>(
    "operation_parity", "Looks up a parity row by the exact generated operation method.",
    ParamInfo{"method", "Exact operation method name."});
constexpr auto kVersion = def_function<version>(
    "version", "Return the version identifier recorded by this value or implementation.");

constexpr MethodEntry kManifestFunctions[] = {
    method<kFeatureSpecs>(),  method<kFeatureSpec>(),        method<kOperationSpecs>(),
    method<kOperationSpec>(), method<kSupportMatrix>(),      method<kInvariantMatrix>(),
    method<kParityMatrix>(),  method<kOperationInvariant>(), method<kOperationParity>(),
};

// The manifest's own classes are entries of the feature they describe, and
// so is each of their attributes.
ClassSpec metadata(ClassSpec spec) {
  spec.feature = "metadata";
  spec.attributes_are_entries = true;
  return spec;
}

}  // namespace

const MethodEntry kVersionFunction[1] = {method<kVersion>()};

ClassSlot Class<FeatureSpecView>::slot;
const ClassSpec Class<FeatureSpecView>::spec = metadata(class_spec<FeatureSpecView>(
    "Read-only description of a compiled public feature selection.", {}, kFeatureGetters));
ClassSlot Class<FeatureSpecIter>::slot;
const ClassSpec Class<FeatureSpecIter>::spec = metadata(class_spec<FeatureSpecIter>(
    "Allocation-free, declaration-ordered projection of unique feature specs.", {}, {}, {}, kIterSlots));
ClassSlot Class<MoleculeOpSpecView>::slot;
const ClassSpec Class<MoleculeOpSpecView>::spec = metadata(class_spec<MoleculeOpSpecView>(
    "Read-only operation declaration metadata; inspecting it does not grant mutation or runtime access.", {},
    kOpGetters));
ClassSlot Class<SupportMatrixEntry>::slot;
const ClassSpec Class<SupportMatrixEntry>::spec = metadata(class_spec<SupportMatrixEntry>(
    "Read-only feature/support declaration associated with a public operation.", {}, kSupportGetters));
ClassSlot Class<ParityMatrixEntry>::slot;
const ClassSpec Class<ParityMatrixEntry>::spec = metadata(class_spec<ParityMatrixEntry>(
    "Read-only reference-comparison declaration for a public operation; not a test result.", {},
    kParityGetters));
ClassSlot Class<OperationInvariantEntry>::slot;
const ClassSpec Class<OperationInvariantEntry>::spec = metadata(class_spec<OperationInvariantEntry>(
    "Read-only invariant-validation profile associated with a public operation.", {}, kInvariantGetters));
ClassSlot Class<operations::FunctionStatus>::slot;
const ClassSpec Class<operations::FunctionStatus>::spec = metadata(class_spec<operations::FunctionStatus>(
    "Declared behavior commitment and reference library, not a test-pass result.", {}, kStatusGetters));
BV_PY_ENUM_CLASS(operations::ParityPolicy, Value, "metadata");

PyObject* function_status_object(const operations::FunctionStatus& status) { return to_py(status); }

const char* operation_feature(const operations::MoleculeOpSpec& op) {
  auto all = specs();
  for (size_t i = 0; i < all.size(); ++i) {
    // The feature names are literals, so their views end in a NUL.
    if (&all[i] == &op) return kRows[i].feature->name.data();
  }
  fatal("an operation declaration outside the declaration table");
}

int register_contract_manifest(PyObject* module) {
  if (add_class<FeatureSpecView>(module) < 0 || add_class<FeatureSpecIter>(module) < 0 ||
      add_class<MoleculeOpSpecView>(module) < 0 || add_class<SupportMatrixEntry>(module) < 0 ||
      add_class<OperationInvariantEntry>(module) < 0 || add_class<ParityMatrixEntry>(module) < 0 ||
      add_class<operations::FunctionStatus>(module) < 0 || add_class<operations::ParityPolicy>(module) < 0) {
    return -1;
  }
  return add_functions(module, kManifestFunctions);
}

}  // namespace brevantis::py
