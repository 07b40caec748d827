// The option and result classes of the path, layered, pattern and MACCS
// fingerprints, their Molecule methods and query functions, and the
// molecule hash.

#include <iterator>
#include <string>

#include "fingerprints/hash/hash_molecule.hpp"
#include "operations/molecule.hpp"
#include "python/binding/classes.hpp"
#include "python/binding/method_docs.hpp"
#include "python/binding/module.hpp"
#include "python/binding/options.hpp"
#include "python/errors/errors.hpp"
#include "python/fingerprints/fingerprint_classes.hpp"
#include "python/fingerprints/path_classes.hpp"
#include "python/smarts/query_graph_class.hpp"
#include "stereo/cip_ranks/cip_ranks.hpp"

namespace brevantis::py::fingerprints {
namespace {

namespace fp = ::brevantis::fingerprints;
using fp::Fingerprint;
using fp::topological::LayeredFingerprintParams;
using fp::topological::LayeredFingerprintResult;
using fp::maccs::MaccsFingerprintParams;
using fp::pattern::PatternFingerprintParams;
using fp::topological::TopologicalFingerprintOutputRequest;
using fp::topological::TopologicalFingerprintParams;
using fp::topological::TopologicalFingerprintResult;
using fp::topological::GraphView;
using model::query::QueryGraph;
using operations::Molecule;

// The wording covers two uses because the same text documents the request flag and the accessors
// on the two result classes.
constexpr const char* kAtomBitsDoc =
    "Atom-indexed fingerprint bit participation, or request flag enabling that sink.";
constexpr const char* kBitInfoDoc =
    "Map from fingerprint bit indices to contributing paths, or request flag enabling that sink.";

// Each entry ties a struct member to its Python name, default text and doc. The default is a
// string separate from the member's own initializer, so a changed default has to be edited in both
// places.
constexpr OptionField<TopologicalFingerprintParams> kTopologicalFields[] = {
    field<&TopologicalFingerprintParams::min_path>(
        "min_path", "1", "Minimum number of bonds in an enumerated fingerprint path."),
    field<&TopologicalFingerprintParams::max_path>(
        "max_path", "7", "Maximum number of bonds in an enumerated fingerprint path."),
    field<&TopologicalFingerprintParams::fp_size>("fp_size", "2048",
                                                  "Number of bins/bits in the folded fingerprint."),
    field<&TopologicalFingerprintParams::num_bits_per_feature>(
        "num_bits_per_feature", "2", "Number of hashed bit positions generated per path feature."),
    field<&TopologicalFingerprintParams::use_hs>(
        "use_hs", "True", "Whether explicit graph hydrogens participate in fingerprint paths."),
    field<&TopologicalFingerprintParams::target_density>(
        "target_density", "0.0", "Target on-bit density for optional iterative fingerprint folding."),
    field<&TopologicalFingerprintParams::min_size>("min_size", "128", "Minimum folded fingerprint width."),
    field<&TopologicalFingerprintParams::branched_paths>(
        "branched_paths", "True", "Whether branched subgraphs, not just linear paths, are included."),
    field<&TopologicalFingerprintParams::use_bond_order>(
        "use_bond_order", "True", "Whether bond-order weights are included in the calculation."),
    field<&TopologicalFingerprintParams::atom_invariants>(
        "atom_invariants", "None", "Atom-indexed invariants used for path fingerprint hashing."),
    field<&TopologicalFingerprintParams::from_atoms>(
        "from_atoms", "None",
        "Atom indices used as fingerprint starting centers; an omitted list uses all eligible atoms."),
};

// These flags become the last two arguments of topological_fingerprint. The names match the ones
// that result_atom_bits and result_bit_info report when an output was not requested.
constexpr OptionField<TopologicalFingerprintOutputRequest> kRequestFields[] = {
    field<&TopologicalFingerprintOutputRequest::atom_bits>("atom_bits", "False", kAtomBitsDoc),
    field<&TopologicalFingerprintOutputRequest::bit_info>("bit_info", "False", kBitInfoDoc),
};

// The default for layers is 2^32 - 1, a mask with all 32 bits set, so every known layer is on
// unless the caller narrows it.
constexpr OptionField<LayeredFingerprintParams> kLayeredFields[] = {
    field<&LayeredFingerprintParams::layers>(
        "layers", "4294967295", "Layer flags. Unknown high bits are retained and emit no components."),
    field<&LayeredFingerprintParams::min_path>("min_path", "1",
                                               "Minimum number of bonds in an enumerated fingerprint path."),
    field<&LayeredFingerprintParams::max_path>("max_path", "7",
                                               "Maximum number of bonds in an enumerated fingerprint path."),
    field<&LayeredFingerprintParams::fp_size>("fp_size", "2048", "Number of bins/bits in the folded fingerprint."),
    field<&LayeredFingerprintParams::atom_counts>(
        "atom_counts", "None", "Return atom-indexed feature participation counts, or None if this sink was not allocated."),
    field<&LayeredFingerprintParams::set_only_bits>(
        "set_only_bits", "None", "Optional projection mask, which must have exactly ``fp_size`` bits."),
    field<&LayeredFingerprintParams::branched_paths>(
        "branched_paths", "True", "Whether branched subgraphs, not just linear paths, are included."),
    field<&LayeredFingerprintParams::from_atoms>(
        "from_atoms", "None",
        "Atom indices used as fingerprint starting centers; an omitted list uses all eligible atoms."),
};

// The width is called n_bits here, while the topological and layered options call it fp_size;
// Python callers see these names.
constexpr OptionField<PatternFingerprintParams> kPatternFields[] = {
    field<&PatternFingerprintParams::n_bits>("n_bits", "2048", "Logical width of the fingerprint in bits."),
    field<&PatternFingerprintParams::tautomeric>(
        "tautomeric", "False", "Whether single, double, and aromatic bonds use tautomer-aware hashing."),
};

// Width is the sole MACCS option, and maccs_raw does without even that.
constexpr OptionField<MaccsFingerprintParams> kMaccsFields[] = {
    field<&MaccsFingerprintParams::n_bits>("n_bits", "166", "Logical width of the fingerprint in bits."),
};

// ---- result classes ----

Fingerprint result_fingerprint(const TopologicalFingerprintResult& self) { return self.fingerprint; }
// The method form of atom_bits treats an output that was not collected as an error; the getter on
// TopologicalFingerprintOutput gives None in the same case.
std::expected<std::vector<std::vector<uint32_t>>, fp::topological::TopologicalFingerprintError> result_atom_bits(
    const TopologicalFingerprintResult& self) {
  // An unset optional means the sink was never requested. A requested sink that came out empty is
  // still a value and passes this test.
  if (!self.atom_bits)
    return std::unexpected(fp::topological::TopologicalFingerprintError::OutputNotRequested{"atom_bits"});
  // Copies the lists, so the caller's data does not depend on the lifetime of the result object.
  return *self.atom_bits;
}
// Returns a new reference, or null with the Python error left pending. Shared by the result method
// and the output getter, which differ only in how they treat absent data.
PyObject* bit_info_dict(const TopologicalFingerprintResult::BitInfo& info) {
  Ref dict(PyDict_New());
  if (!dict) return nullptr;
  for (const auto& [bit, paths] : info) {
    Ref key(to_py(bit));
    Ref value(to_py(paths));
    // The null tests come first so that PyDict_SetItem is not reached with a failed conversion.
    // PyDict_SetItem takes references of its own, so key and value can be dropped after each pass.
    if (!key || !value || PyDict_SetItem(dict.get(), key.get(), value.get()) < 0) return nullptr;
  }
  // Hands ownership to the caller; on the early returns above the Ref still owns the partly filled
  // dict and drops it.
  return dict.release();
}
// Failure has two channels: the unexpected value says the output was not requested, while a null
// pointer inside a successful value means building the dict raised a Python error.
std::expected<PyObject*, fp::topological::TopologicalFingerprintError> result_bit_info(
    const TopologicalFingerprintResult& self) {
  if (!self.bit_info) return std::unexpected(fp::topological::TopologicalFingerprintError::OutputNotRequested{"bit_info"});
  return bit_info_dict(*self.bit_info);
}
constexpr auto kResultFingerprint =
    def<result_fingerprint>("fingerprint", "Return the bit fingerprint stored in this result.");
constexpr auto kResultAtomBits = def<result_atom_bits>("atom_bits", kAtomBitsDoc);
constexpr auto kResultBitInfo = def<result_bit_info>("bit_info", kBitInfoDoc);
constexpr MethodEntry kTopologicalResultMethods[] = {method<kResultFingerprint>(), method<kResultAtomBits>(),
                                                     method<kResultBitInfo>()};
// Both branches give the caller a new reference, hence Py_NewRef on None rather than the bare
// pointer.
PyObject* output_bit_info(const fp::topological::TopologicalFingerprintOutput& self) {
  return self.bit_info ? bit_info_dict(*self.bit_info) : Py_NewRef(Py_None);
}
// An empty optional is passed on as it is, so absence is not an error here as it is in
// result_atom_bits.
std::optional<std::vector<std::vector<uint32_t>>> output_atom_bits(
    const fp::topological::TopologicalFingerprintOutput& self) {
  return self.atom_bits;
}
// These are attributes, read without a call, whereas the same two names on
// TopologicalFingerprintResult are methods.
const GetSetEntry kTopologicalOutputGetSet[] = {getter<output_bit_info>("bit_info", kBitInfoDoc),
                                                getter<output_atom_bits>("atom_bits", kAtomBitsDoc)};

// Gives lowercase words, so the repr text shows true and false rather than Python's True and
// False.
const char* flag_text(bool b) { return b ? "true" : "false"; }
// Reports the width and whether each extra is present, not the data itself. A 2048-bit result
// without extras prints as TopologicalFingerprintResult(n_bits=2048, has_atom_bits=false,
// has_bit_info=false).
PyObject* topological_result_repr(PyObject* self) {
  const auto& r = as_native<TopologicalFingerprintResult>(self)->value;
  return to_py("TopologicalFingerprintResult(n_bits=" + std::to_string(r.fingerprint.n_bits()) +
               ", has_atom_bits=" + flag_text(r.atom_bits.has_value()) +
               ", has_bit_info=" + flag_text(r.bit_info.has_value()) + ")");
}
// PyType_Slot stores its function as a void pointer, hence the cast; the function must keep the
// exact reprfunc signature, since the compiler no longer checks it.
const PyType_Slot kTopologicalResultSlots[] = {
    {Py_tp_repr, reinterpret_cast<void*>(topological_result_repr)}};

Fingerprint layered_result_fingerprint(const LayeredFingerprintResult& self) { return self.fingerprint; }
// Counts that were not allocated come back as an empty optional instead of an error, unlike
// atom_bits on the topological result.
std::optional<std::vector<uint32_t>> layered_result_counts(const LayeredFingerprintResult& self) {
  return self.atom_counts;
}
constexpr auto kLayeredResultFingerprint =
    def<layered_result_fingerprint>("fingerprint", "Return the bit fingerprint stored in this result.");
constexpr auto kLayeredResultCounts = def<layered_result_counts>(
    "atom_counts",
    "Return atom-indexed feature participation counts, or None if this sink was not allocated.");
constexpr MethodEntry kLayeredResultMethods[] = {method<kLayeredResultFingerprint>(),
                                                 method<kLayeredResultCounts>()};
// Follows the topological repr, with the one optional sink that a layered result has.
PyObject* layered_result_repr(PyObject* self) {
  const auto& r = as_native<LayeredFingerprintResult>(self)->value;
  return to_py("LayeredFingerprintResult(n_bits=" + std::to_string(r.fingerprint.n_bits()) +
               ", has_atom_counts=" + flag_text(r.atom_counts.has_value()) + ")");
}
const PyType_Slot kLayeredResultSlots[] = {{Py_tp_repr, reinterpret_cast<void*>(layered_result_repr)}};

// Keeps bits that name no known layer, in line with the layers option, whose doc says such bits
// are retained and emit nothing.
fp::topological::LayeredFingerprintLayers layers_from_bits(uint32_t bits) {
  return fp::topological::LayeredFingerprintLayers::from_bits_retain(bits);
}
uint32_t layers_bits(const fp::topological::LayeredFingerprintLayers& self) { return self.bits; }
constexpr auto kLayersFromBits = def_static<layers_from_bits>(
    "from_bits_retain", "Construct a flag value preserving all supplied integer bits.",
    ParamInfo{"bits", "The mask."});
constexpr auto kLayersBits = def<layers_bits>("bits", "Return the underlying unsigned integer bit mask.");
// The static constructor and the reader form a pair: a mask goes in as an integer through one and
// comes out through the other.
constexpr MethodEntry kLayersMethods[] = {method<kLayersFromBits>(), method<kLayersBits>()};

// ---- Molecule methods ----

const rings::RingInfo* cached_rings(const Molecule& m) { return m.derived_cache().valid_ring_info_a(); }

// The fingerprint of a result, the rest dropped.
template <class R, class E>
std::expected<Fingerprint, E> fingerprint_only(std::expected<R, E> r) {
  // The error type is carried over unchanged, so dropping the extras does not alter which error
  // the caller gets.
  if (!r) return std::unexpected(std::move(r.error()));
  // Moving is fine because r was taken by value and ends here; it avoids copying the bit storage.
  return std::move(r->fingerprint);
}

// The two false arguments ask for neither atom_bits nor bit_info, so nothing is collected just to
// be thrown away by fingerprint_only.
std::expected<Fingerprint, fp::topological::TopologicalFingerprintError> topological_with_params(
    const Molecule& self, const TopologicalFingerprintParams& params) {
  return fingerprint_only(
      fp::topological::topological_fingerprint(GraphView::of(self.topology()), params, false, false));
}
// The empty braces build a default params struct, so a plain call follows the struct's own
// initializers and not the default text in kTopologicalFields.
std::expected<Fingerprint, fp::topological::TopologicalFingerprintError> topological_plain(const Molecule& self) {
  return topological_with_params(self, {});
}
// Keeps the whole result, extras included. The return type is deduced, so this definition has to
// stand above topological_output and the def entries that name it.
auto topological_output_with_params(const Molecule& self, const TopologicalFingerprintParams& params,
                                    const TopologicalFingerprintOutputRequest& request) {
  return fp::topological::topological_fingerprint(GraphView::of(self.topology()), params, request.atom_bits,
                                                  request.bit_info);
}
// Both the options and the request are defaults here, so the extras depend on the default flags of
// the request struct.
auto topological_output(const Molecule& self) { return topological_output_with_params(self, {}, {}); }

// The layered options carry their own atom_counts sink, so no separate request object is needed as
// in the topological case. Being auto, it must precede the wrappers below that call it.
auto layered_output_with_params(const Molecule& self, const LayeredFingerprintParams& params) {
  return fp::topological::layered::layered_fingerprint(GraphView::of(self.topology()), cached_rings(self), params);
}
auto layered_output(const Molecule& self) { return layered_output_with_params(self, {}); }
// Runs the full output path and then discards the counts, so the fingerprint is the same as the
// one in layered_output_with_params for equal options.
std::expected<Fingerprint, fp::topological::FingerprintEngineError> layered_with_params(
    const Molecule& self, const LayeredFingerprintParams& params) {
  return fingerprint_only(layered_output_with_params(self, params));
}
std::expected<Fingerprint, fp::topological::FingerprintEngineError> layered_plain(const Molecule& self) {
  return layered_with_params(self, {});
}

// Unpacks the options into plain arguments. Rings come from the molecule's cache and are not
// computed here; the query version passes null in that position.
auto pattern_with_params(const Molecule& self, const PatternFingerprintParams& params) {
  return fp::pattern::pattern_fingerprint(GraphView::of(self.topology()), cached_rings(self), params.n_bits,
                                          params.tautomeric);
}
auto pattern_plain(const Molecule& self) { return pattern_with_params(self, {}); }

// Takes the topology directly instead of a GraphView and also reads the valence cache. Both caches
// are handed on as pointers, without a check or a computation here.
auto maccs_with_params(const Molecule& self, const MaccsFingerprintParams& params) {
  return fp::maccs::maccs_fingerprint(self.topology(), cached_rings(self),
                                      self.derived_cache().valid_valence_cache(), params.n_bits);
}
auto maccs_plain(const Molecule& self) { return maccs_with_params(self, {}); }
// Calls maccs_keys instead of maccs_fingerprint and passes no width, so n_bits has no influence on
// this result.
auto maccs_raw(const Molecule& self) {
  return fp::maccs::maccs_keys(self.topology(), cached_rings(self),
                               self.derived_cache().valid_valence_cache());
}

// Derives the atom ranks itself and then hashes. It computes no missing valence: the caller must
// have prepared it, or the call ends in an error.
std::expected<uint64_t, fp::hash::MoleculeHashError> molecular_hash(const Molecule& self) {
  // Tested first, so an empty molecule reports EmptyMolecule even when its valence cache is
  // missing as well.
  if (self.topology().atom_count() == 0) return std::unexpected(fp::hash::MoleculeHashError::EmptyMolecule{});
  const valence::ValenceCache* valences = self.derived_cache().valid_valence_cache();
  // The ranking below dereferences this pointer, so the test has to come before it.
  if (valences == nullptr) return std::unexpected(fp::hash::MoleculeHashError::MissingPreparedValence{});
  auto ranks = stereo::cip_ranks::rank_atoms_by_cip_invariants(self.topology(), *valences);
  // Wraps the ranking error inside a hash error, so callers have one error type to handle while
  // the cause is kept.
  if (!ranks) return std::unexpected(fp::hash::MoleculeHashError::CipRanks{std::move(ranks.error())});
  // Ring info is passed on as found in the cache; it gets no check like the one for valence.
  return fp::hash::molecular_hash(self.topology(), cached_rings(self), *ranks);
}
// Supplied ranks replace the ranking step, so no valence cache is read. The ranks have to follow
// atom order, one for each atom; this wrapper passes them on unchecked.
std::expected<uint64_t, fp::hash::MoleculeHashError> molecular_hash_with_ranks(const Molecule& self,
                                                                         std::vector<uint32_t> ranks) {
  return fp::hash::molecular_hash(self.topology(), cached_rings(self), ranks);
}

#define BV_FP_DOC(kind, tail) BV_DOC_FINGERPRINT(kind, BV_FP_BITS, tail)
// Begins with a semicolon and ends with the full stop, so it takes the place of the plain "." tail
// in the doc macros.
#define BV_OUTPUT_TAIL "; include the requested atom/bit environment metadata."

constexpr ParamInfo kPathFingerprintsParams{"params", "The fingerprint options."};
constexpr ParamInfo kRequest{"request", "Which extra outputs to collect."};

// Each variant has a Python name of its own: _with_output keeps the extras and _with_params takes
// options, so the four topological entries cover both choices.
constexpr auto kTopological =
    def<topological_plain>("fingerprint_topological", BV_FP_DOC("topological", "."));
constexpr auto kTopologicalWithParams = def<topological_with_params>(
    "fingerprint_topological_with_params", BV_FP_DOC("topological", "."), kPathFingerprintsParams);
constexpr auto kTopologicalOutput =
    def<topological_output>("fingerprint_topological_with_output", BV_FP_DOC("topological", BV_OUTPUT_TAIL));
// The ParamInfo entries follow the order of the native arguments after self, here params and then
// request.
constexpr auto kTopologicalOutputWithParams = def<topological_output_with_params>(
    "fingerprint_topological_with_output_with_params", BV_FP_DOC("topological", BV_OUTPUT_TAIL),
    kPathFingerprintsParams, kRequest);
constexpr auto kLayered = def<layered_plain>("fingerprint_layered", BV_FP_DOC("layered", "."));
constexpr auto kLayeredWithParams = def<layered_with_params>(
    "fingerprint_layered_with_params", BV_FP_DOC("layered", "."), kPathFingerprintsParams);
constexpr auto kLayeredOutput =
    def<layered_output>("fingerprint_layered_with_output", BV_FP_DOC("layered", BV_OUTPUT_TAIL));
constexpr auto kLayeredOutputWithParams =
    def<layered_output_with_params>("fingerprint_layered_with_output_with_params",
                                    BV_FP_DOC("layered", BV_OUTPUT_TAIL), kPathFingerprintsParams);
constexpr auto kPattern = def<pattern_plain>("fingerprint_pattern", BV_FP_DOC("pattern", "."));
constexpr auto kPatternWithParams = def<pattern_with_params>(
    "fingerprint_pattern_with_params", BV_FP_DOC("pattern", "."), kPathFingerprintsParams);
constexpr auto kMaccs = def<maccs_plain>("fingerprint_maccs", BV_FP_DOC("maccs", "."));
constexpr auto kMaccsWithParams =
    def<maccs_with_params>("fingerprint_maccs_with_params", BV_FP_DOC("maccs", "."), kPathFingerprintsParams);
constexpr auto kMaccsRaw = def<maccs_raw>("fingerprint_maccs_raw", BV_FP_DOC("maccs", "."));
constexpr auto kMolecularHash =
    def<molecular_hash>("molecular_hash",
                        "Compute the original native 64-bit hash in legacy CIP rank order.\n"
                        "Requires already prepared valence; absent ordinary rings remain absent.");
constexpr auto kMolecularHashWithRanks = def<molecular_hash_with_ranks>(
    "molecular_hash_with_ranks", "Compute the same native hash with exactly one supplied rank per atom.",
    ParamInfo{"ranks", "One unsigned rank per atom."});

// ---- query functions ----

#define BV_QUERY_DOC(kind, tail) \
  "Compute " kind " fixed-width bit fingerprints for a QueryGraph without discarding its predicates" tail

// The unnamed first argument is the module object that a free function receives. A query graph
// supplies no ring info here, so null goes where the Molecule version passes its cache.
auto layered_query_output(PyObject*, const QueryGraph& query, const LayeredFingerprintParams& params) {
  return fp::topological::layered::layered_fingerprint(GraphView::of(query), nullptr, params);
}
// The module pointer is only threaded through to match the signature of the output version.
std::expected<Fingerprint, fp::topological::FingerprintEngineError> layered_query(
    PyObject* m, const QueryGraph& query, const LayeredFingerprintParams& params) {
  return fingerprint_only(layered_query_output(m, query, params));
}
// Differs from the Molecule version just in how the view is made; the topological generator takes
// no ring argument, so there is no null to pass.
auto topological_query_output(PyObject*, const QueryGraph& query, const TopologicalFingerprintParams& params,
                              const TopologicalFingerprintOutputRequest& request) {
  return fp::topological::topological_fingerprint(GraphView::of(query), params, request.atom_bits,
                                                  request.bit_info);
}
// The empty request stands for default flags, while topological_with_params passes two false
// values directly.
std::expected<Fingerprint, fp::topological::TopologicalFingerprintError> topological_query(
    PyObject* m, const QueryGraph& query, const TopologicalFingerprintParams& params) {
  return fingerprint_only(topological_query_output(m, query, params, {}));
}
auto pattern_query_with_params(PyObject*, const QueryGraph& query, const PatternFingerprintParams& params) {
  return fp::pattern::pattern_fingerprint(GraphView::of(query), nullptr, params.n_bits, params.tautomeric);
}
// Only the pattern query has a form without options; the layered and topological queries need
// params to be given.
auto pattern_query(PyObject* m, const QueryGraph& query) { return pattern_query_with_params(m, query, {}); }

constexpr ParamInfo kQuery{"query", "The query graph."};
constexpr auto kLayeredQuery = def_function<layered_query>(
    "fingerprint_layered_query_with_params", BV_QUERY_DOC("layered", "."), kQuery, kPathFingerprintsParams);
constexpr auto kLayeredQueryOutput = def_function<layered_query_output>(
    "fingerprint_layered_query_with_output_with_params", BV_QUERY_DOC("layered", BV_OUTPUT_TAIL), kQuery,
    kPathFingerprintsParams);
constexpr auto kTopologicalQuery =
    def_function<topological_query>("fingerprint_topological_query_with_params",
                                    BV_QUERY_DOC("topological", "."), kQuery, kPathFingerprintsParams);
constexpr auto kTopologicalQueryOutput = def_function<topological_query_output>(
    "fingerprint_topological_query_with_output_with_params", BV_QUERY_DOC("topological", BV_OUTPUT_TAIL),
    kQuery, kPathFingerprintsParams, kRequest);
constexpr auto kPatternQuery =
    def_function<pattern_query>("fingerprint_pattern_query", BV_QUERY_DOC("pattern", "."), kQuery);
constexpr auto kPatternQueryWithParams = def_function<pattern_query_with_params>(
    "fingerprint_pattern_query_with_params", BV_QUERY_DOC("pattern", "."), kQuery, kPathFingerprintsParams);
// A packed torsion score holds 9-bit atom codes, the first atom lowest:
// branch field (bits 0-2), pi electrons (3-4), atom type (5-8). The branch
// field is the branch count less 1 at the ends of the path and 2 inside.
PyObject* explain_path_score(PyObject*, uint64_t score, Default<uint64_t, 4> size) {
  // Sixteen entries match the 4-bit type field, so an index masked with 15 stays inside the table.
  // Order matters, because the position is the code stored in the score.
  static constexpr const char* kTypes[16] = {"B",  "C",  "N",  "O",  "F",  "Si", "P", "S",
                                             "Cl", "As", "Se", "Br", "Sb", "Te", "I", "*"};
  const uint64_t n = size.value;
  // PyTuple_New takes a signed length, so a larger value would turn negative in the cast.
  // PyErr_NoMemory sets MemoryError and returns null, which makes it usable as the return value.
  if (n > static_cast<uint64_t>(PY_SSIZE_T_MAX)) return PyErr_NoMemory();
  // A size of zero gives an empty tuple: the loop does not run, and n - 1 is not evaluated.
  Ref out(PyTuple_New(static_cast<Py_ssize_t>(n)));
  if (!out) return nullptr;
  for (uint64_t k = 0; k < n; ++k) {
    // The product cannot wrap: PyTuple_New has already refused lengths whose pointer array exceeds
    // the signed size range, which on 64-bit platforms keeps k below 2^60.
    const uint64_t shift = 9 * k;
    // Shifting a 64-bit value by 64 or more is undefined in C++, hence the test. Atom 7 has shift
    // 63 and sees a single bit; atom 8 would need 72, so from there on the code is 0.
    const uint32_t code = shift >= 64 ? 0u : static_cast<uint32_t>((score >> shift) & 511u);
    // Undoes the subtraction made when packing. With size 4, atoms 0 and 3 add 1 and atoms 1 and 2
    // add 2; with size 1 the lone atom counts as an end.
    const uint32_t offset = (k == 0 || k == n - 1) ? 1 : 2;
    // The tuple is type, branch count, pi electrons. For score 33 the first code is 33: 33 >> 5 is
    // 1, so "C"; 33 & 7 is 1, plus 1 gives 2; (33 >> 3) & 3 is 0, giving ("C", 2, 0). A zero code
    // inside the path gives ("B", 2, 0).
    PyObject* atom = Py_BuildValue("(sII)", kTypes[(code >> 5) & 15], (code & 7) + offset, (code >> 3) & 3);
    // Returning early is fine with a half-filled tuple: its remaining slots are null, which tuple
    // deallocation accepts.
    if (atom == nullptr) return nullptr;
    // The macro steals the reference to atom, so it must not be released here as well.
    PyTuple_SET_ITEM(out.get(), static_cast<Py_ssize_t>(k), atom);
  }
  return out.release();
}
constexpr auto kExplainPathScore = def_function<explain_path_score>(
    "explain_path_score", "Complete source decoding, including size zero and zero chunks after u64 ends.",
    ParamInfo{"score", "The packed path score."}, ParamInfo{"size", "Number of atoms to decode.", "4"});

// The function tables are split by family because each register function below adds its own table,
// together with the classes and errors of that family.
constexpr MethodEntry kTorsionPathScoreFunctions[] = {method<kExplainPathScore>()};
constexpr MethodEntry kLayeredQueryFunctions[] = {method<kLayeredQuery>(), method<kLayeredQueryOutput>()};
constexpr MethodEntry kPatternQueryFunctions[] = {method<kPatternQuery>(), method<kPatternQueryWithParams>()};
constexpr MethodEntry kTopologicalQueryFunctions[] = {method<kTopologicalQuery>(),
                                                      method<kTopologicalQueryOutput>()};

}  // namespace

// Stands outside the unnamed namespace, unlike the tables above. The register functions below do
// not touch it; a new Molecule method needs an entry here besides its def constant.
const MethodEntry kMoleculePathFingerprintMethods[] = {
    method<kTopological>(),
    method<kTopologicalWithParams>(),
    method<kTopologicalOutput>(),
    method<kTopologicalOutputWithParams>(),
    method<kLayered>(),
    method<kLayeredWithParams>(),
    method<kLayeredOutput>(),
    method<kLayeredOutputWithParams>(),
    method<kPattern>(),
    method<kPatternWithParams>(),
    method<kMaccs>(),
    method<kMaccsWithParams>(),
    method<kMaccsRaw>(),
    method<kMolecularHash>(),
    method<kMolecularHashWithRanks>(),
};
// Taken where the array bound is known, so a new entry changes the count with no second edit.
const size_t kMoleculePathFingerprintMethodCount = std::size(kMoleculePathFingerprintMethods);

}  // namespace brevantis::py::fingerprints

namespace brevantis::py {

using namespace fingerprints;

namespace {
namespace fpn = ::brevantis::fingerprints;
}  // namespace

// Like the other register functions it returns a negative value on failure and stops at the first
// one. The error class is added before the function.
int register_torsion_path_score(PyObject* module) {
  if (add_exception(module, Exc::TopologicalTorsionPathScoreError) < 0) return -1;
  return add_functions(module, kTorsionPathScoreFunctions, "cap-fingerprints");
}

// MACCS has no free functions or result class to add, so the status of the last step is the status
// of the whole.
int register_maccs(PyObject* module) {
  if (add_class<fpn::maccs::MaccsFingerprintParams>(module) < 0) return -1;
  return add_exception(module, Exc::MaccsFingerprintError);
}

// The chain of || stops at the first failure, so no later registration runs while a Python error
// may be pending.
int register_layered_fingerprint(PyObject* module) {
  if (add_class<fpn::topological::LayeredFingerprintLayers>(module) < 0 ||
      add_class<fpn::topological::LayeredFingerprintParams>(module) < 0 ||
      add_class<fpn::topological::LayeredFingerprintResult>(module) < 0 ||
      add_exception(module, Exc::LayeredFingerprintError) < 0) {
    return -1;
  }
  return add_functions(module, kLayeredQueryFunctions, "cap-fingerprints");
}

// Adds the options class alone, as the pattern calls have no result class with extras.
int register_pattern_fingerprint(PyObject* module) {
  if (add_class<fpn::pattern::PatternFingerprintParams>(module) < 0 ||
      add_exception(module, Exc::PatternFingerprintError) < 0) {
    return -1;
  }
  return add_functions(module, kPatternQueryFunctions, "cap-fingerprints");
}

// Registers two output classes, one with accessor methods and one with attributes, so both forms
// of the extras have a Python type.
int register_topological_fingerprint(PyObject* module) {
  if (add_class<fpn::topological::TopologicalFingerprintParams>(module) < 0 ||
      add_class<fpn::topological::TopologicalFingerprintOutputRequest>(module) < 0 ||
      add_class<fpn::topological::TopologicalFingerprintOutput>(module) < 0 ||
      add_class<fpn::topological::TopologicalFingerprintResult>(module) < 0 ||
      add_exception(module, Exc::TopologicalFingerprintError) < 0) {
    return -1;
  }
  return add_functions(module, kTopologicalQueryFunctions, "cap-fingerprints");
}

// The molecule hash and the CIP ranks are computed here, beside the path
// fingerprints; their errors have no classes of their own to go with.
int register_hash_and_cip_rank_errors(PyObject* module) {
  if (add_exception(module, Exc::MoleculeHashError) < 0) return -1;
  return add_exception(module, Exc::CipRankError);
}
namespace fpc = ::brevantis::fingerprints;

// From here on come the static members of the classes named in path_classes.hpp. Each must be
// defined exactly once in the program, so they live in this source file. The slot is writable, the
// spec const.
ClassSlot Class<fpc::topological::TopologicalFingerprintParams>::slot;
// The field table is a template argument, so it must have static storage; it is found by its short
// name through the using directive for the fingerprints namespace.
const ClassSpec Class<fpc::topological::TopologicalFingerprintParams>::spec =
    option_class<fpc::topological::TopologicalFingerprintParams, kTopologicalFields>(
        BV_DOC_OPTIONS("topological path fingerprints"), "cap-fingerprints");

ClassSlot Class<fpc::topological::TopologicalFingerprintOutputRequest>::slot;
const ClassSpec Class<fpc::topological::TopologicalFingerprintOutputRequest>::spec =
    option_class<fpc::topological::TopologicalFingerprintOutputRequest, kRequestFields>(
        "Flags selecting atom-to-bit participation and bit-path metadata for a topological fingerprint.",
        "cap-fingerprints");

ClassSlot Class<fpc::topological::TopologicalFingerprintResult>::slot;
// The empty braces hold the places between the methods and the type slots; the first is where
// TopologicalFingerprintOutput puts its getters.
const ClassSpec Class<fpc::topological::TopologicalFingerprintResult>::spec =
    class_spec<fpc::topological::TopologicalFingerprintResult>(
        "Topological bit fingerprint plus the requested atom/bit-path metadata.", kTopologicalResultMethods,
        {}, {}, kTopologicalResultSlots);

ClassSlot Class<fpc::topological::TopologicalFingerprintOutput>::slot;
// The spec is const, yet two members need setting after class_spec has built it. A lambda called
// on the spot allows that and leaves the finished spec unchangeable.
const ClassSpec Class<fpc::topological::TopologicalFingerprintOutput>::spec = [] {
  ClassSpec spec = class_spec<fpc::topological::TopologicalFingerprintOutput>(
      "Typed provenance returned by the source ``atomBits`` and ``bitInfo`` outputs.", {},
      kTopologicalOutputGetSet);
  spec.role = ClassRole::Result;
  spec.feature = "cap-fingerprints";
  return spec;
}();

ClassSlot Class<fpc::topological::LayeredFingerprintParams>::slot;
const ClassSpec Class<fpc::topological::LayeredFingerprintParams>::spec =
    option_class<fpc::topological::LayeredFingerprintParams, kLayeredFields>(
        BV_DOC_OPTIONS("layered fingerprint generation"), "cap-fingerprints");

ClassSlot Class<fpc::topological::LayeredFingerprintResult>::slot;
const ClassSpec Class<fpc::topological::LayeredFingerprintResult>::spec = class_spec<fpc::topological::LayeredFingerprintResult>(
    "Layered bit fingerprint plus optional atom-count metadata requested by the call.", kLayeredResultMethods,
    {}, {}, kLayeredResultSlots);

// A plain class spec, not an option class: the type is a single integer mask with two methods and
// no field table.
ClassSlot Class<fpc::topological::LayeredFingerprintLayers>::slot;
const ClassSpec Class<fpc::topological::LayeredFingerprintLayers>::spec = class_spec<fpc::topological::LayeredFingerprintLayers>(
    "Bit mask selecting topology, bond order, atom type, ring size and aromaticity layers for layered "
    "fingerprints.",
    kLayersMethods);

ClassSlot Class<fpc::pattern::PatternFingerprintParams>::slot;
const ClassSpec Class<fpc::pattern::PatternFingerprintParams>::spec =
    option_class<fpc::pattern::PatternFingerprintParams, kPatternFields>(
        BV_DOC_OPTIONS("Pattern fingerprint generation"), "cap-fingerprints");

// The table has one entry, but MACCS still goes through option_class, so it is built in the same
// way as the other option types.
ClassSlot Class<fpc::maccs::MaccsFingerprintParams>::slot;
const ClassSpec Class<fpc::maccs::MaccsFingerprintParams>::spec =
    option_class<fpc::maccs::MaccsFingerprintParams, kMaccsFields>(BV_DOC_OPTIONS("MACCS key generation"),
                                                            "cap-fingerprints");

}  // namespace brevantis::py
