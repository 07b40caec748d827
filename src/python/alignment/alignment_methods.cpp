// The alignment and RMSD methods of Molecule: the requests built from the
// option records (or their defaults), the reading bodies that call the
// alignment routines directly, and the bodies that run an alignment as a
// molecule operation in copy and in-place forms.

#include <limits>
#include <utility>

#include "operations/alignment/ops_alignment.hpp"
#include "operations/operation_errors.hpp"
#include "python/alignment/alignment_classes.hpp"
#include "python/binding/classes.hpp"
#include "python/binding/convert.hpp"
#include "python/binding/method_docs.hpp"
#include "python/binding/module.hpp"
#include "python/errors/errors.hpp"

namespace brevantis::py::alignment {

// Declared outside the unnamed namespace below, so that register_alignment at the end can call it
// under its qualified name.
int register_alignment_classes(PyObject* module);

namespace {

namespace al = ::brevantis::alignment;
using al::AlignmentError;
using operations::Molecule;
using operations::OperationError;

// ---- requests ----

// An empty weight list is no weight list.
std::optional<std::vector<double>> weights_of(const std::optional<std::vector<double>>& weights) {
  // Turning an empty list into nullopt lets the count checks below test for presence alone;
  // otherwise an empty list would be reported as 0 weights against the expected number.
  if (!weights || weights->empty()) return std::nullopt;
  return weights;
}

// Copies the record, so the caller's options stay untouched, and checks the weight count against
// the first atom map. With 5 pairs in that map and 4 weights the error is WeightCountMismatch{5,
// 4}. When no maps are given there is no length to compare with here, and the weights are passed
// on as they are.
std::expected<al::BestAlignmentParameters, AlignmentError> best_alignment_request(
    const BestAlignmentRecord& r) {
  al::BestAlignmentParameters p = r;
  p.weights = weights_of(r.weights);
  if (!p.atom_maps.empty() && p.weights && p.weights->size() != p.atom_maps.front().size())
    return std::unexpected(
        AlignmentError::WeightCountMismatch{p.atom_maps.front().size(), p.weights->size()});
  return p;
}

// Without a map the weights go one per probe atom.
std::expected<al::AlignmentParameters, AlignmentError> alignment_request(const al::AlignmentParameters& r,
                                                                         size_t probe_atoms) {
  al::AlignmentParameters p = r;
  // An empty map has to be cleared before the weight check. For a probe of 12 atoms with an empty
  // map and 12 weights, the expected count is then 12 and the request passes; with the map still
  // set it would be 0 and the same weights would be refused.
  if (p.atom_map && p.atom_map->empty()) p.atom_map.reset();
  p.weights = weights_of(r.weights);
  if (p.weights) {
    // One weight per mapped pair when a map is given, otherwise one per atom of the probe.
    const size_t expected = p.atom_map ? p.atom_map->size() : probe_atoms;
    if (p.weights->size() != expected)
      return std::unexpected(AlignmentError::WeightCountMismatch{expected, p.weights->size()});
  }
  return p;
}

// Cannot fail: the one change is that an empty weight list is removed, and no count is checked.
// The same holds for the next two request functions, which is why their callers use the results
// without an error branch.
al::ConformerAlignmentParameters conformer_alignment_request(const al::ConformerAlignmentParameters& r) {
  al::ConformerAlignmentParameters p = r;
  p.weights = weights_of(r.weights);
  return p;
}

al::CoordinateRmsdParameters coordinate_rmsd_request(const CoordinateRmsdRecord& r) {
  al::CoordinateRmsdParameters p = r;
  p.weights = weights_of(r.weights);
  return p;
}

al::AllConformerRmsdParameters all_conformer_request(const AllConformerRmsdRecord& r) {
  al::AllConformerRmsdParameters p = r;
  p.weights = weights_of(r.weights);
  return p;
}

// Gives the caller's record, or one default-constructed record per option type when the pointer is
// null. The static outlives the call, so the returned reference stays valid, and it is const
// because later calls share it; the request functions make a copy before they change anything.
template <class T>
const T& or_default(OrNone<T> params) {
  static const T defaults{};
  return params.value != nullptr ? *params.value : defaults;
}

// ---- reading bodies ----

std::expected<al::AlignmentResult, AlignmentError> best_alignment_body(const Molecule& probe,
                                                                       const Molecule& reference,
                                                                       const BestAlignmentRecord& record) {
  // The request is checked before any view of the molecules is taken, so a wrong weight count is
  // reported without starting the search.
  auto request = best_alignment_request(record);
  if (!request) return std::unexpected(std::move(request).error());
  return al::best_rmsd_to(operations::alignment_view(probe), operations::alignment_view(reference), *request);
}

// Runs the whole best alignment and keeps its RMSD alone, so it costs as much as
// best_alignment_body, fails in the same cases and gives the same number.
std::expected<double, AlignmentError> best_rmsd_body(const Molecule& probe, const Molecule& reference,
                                                     const BestAlignmentRecord& record) {
  auto result = best_alignment_body(probe, reference, record);
  if (!result) return std::unexpected(std::move(result).error());
  return result->rmsd;
}

std::expected<al::AlignmentResult, AlignmentError> alignment_transform_body(
    const Molecule& probe, const Molecule& reference, const al::AlignmentParameters& record) {
  // The probe's atom count is the number of weights expected when the record has no atom map.
  auto request = alignment_request(record, probe.topology().atom_count());
  if (!request) return std::unexpected(std::move(request).error());
  return al::alignment_transform(operations::alignment_view(probe), operations::alignment_view(reference),
                                 *request);
}

// Unlike the two alignment bodies above, this passes the weights on without a count check, since
// its request function has no failure result.
std::expected<double, AlignmentError> coordinate_rmsd_body(const Molecule& probe, const Molecule& reference,
                                                           const CoordinateRmsdRecord& record) {
  return al::coordinate_rmsd_to(operations::alignment_view(probe), operations::alignment_view(reference),
                                coordinate_rmsd_request(record));
}

std::expected<std::vector<al::ConformerRmsd>, AlignmentError> all_conformer_body(
    const Molecule& molecule, const AllConformerRmsdRecord& record) {
  return al::all_conformer_best_rmsds(operations::alignment_view(molecule), all_conformer_request(record));
}

// ---- operation bodies ----

template <class Result>
PyObject* molecule_and(std::expected<std::pair<Molecule, Result>, OperationError> r) {
  if (!r) return raise_error(r.error());
  Ref molecule(to_py(std::move(r->first)));
  // Each conversion is tested before the next step, so a null never reaches PyTuple_Pack. The
  // tuple takes references of its own, independent of the ones held here.
  if (!molecule) return nullptr;
  Ref result(to_py(std::move(r->second)));
  if (!result) return nullptr;
  return PyTuple_Pack(2, molecule.get(), result.get());
}

// Wraps an error found while building the request in the Alignment case of OperationError, so that
// a bad request and a failed operation reach raise_error as the same type.
OperationError request_failure(AlignmentError e) {
  return OperationError::Alignment{operations::AnyError::of(std::move(e))};
}

// The request is built from the probe, because the probe is the molecule that gets aligned and its
// atoms are what the weights count. On success the caller gets a tuple of the aligned copy and the
// result.
PyObject* with_alignment_body(const Molecule& probe, const Molecule& reference,
                              const al::AlignmentParameters& record) {
  auto request = alignment_request(record, probe.topology().atom_count());
  if (!request) return raise_error(request_failure(std::move(request).error()));
  return molecule_and(operations::with_alignment_to_with_params(probe, reference, *request));
}

// The reference may be the receiver itself, which is then aligned onto a
// snapshot of its value before the call.
PyObject* align_to_body(Molecule& self, PyObject* reference, const al::AlignmentParameters& record) {
  // The options are checked first, so a wrong weight count is reported even when the reference is
  // not a Molecule. The receiver has not been changed at this point.
  auto request = alignment_request(record, self.topology().atom_count());
  if (!request) return raise_error(request_failure(std::move(request).error()));
  std::optional<Molecule> snapshot;
  // The type test must come before the cast. The address of the wrapped value then tells whether
  // the reference is the receiver; if so, it is cloned directly, without asking for a shared
  // borrow on an object this call is already modifying.
  if (is_instance<Molecule>(reference) && &as_native<Molecule>(reference)->value == &self) {
    snapshot = self.clone();
  } else {
    if (!is_instance<Molecule>(reference)) {
      // A Python error already set by the type test is passed on as it is; the not-an-instance
      // error is raised when there is none.
      if (PyErr_Occurred()) return nullptr;
      not_instance(reference, "Molecule");
      return nullptr;
    }
    auto* obj = as_native<Molecule>(reference);
    // The guard's scope ends with this branch, so the shared borrow covers the clone and not the
    // alignment that follows.
    BorrowGuard guard;
    if (!guard.acquire_shared(obj->borrow)) return nullptr;
    snapshot = obj->value.clone();
  }
  // Each path that gets here has filled the snapshot. The operation reads that copy, so changing
  // the receiver cannot alter the reference halfway through.
  return to_py(operations::align_to_with_params_(self, *snapshot, *request));
}

// Needs no early return for the request, since conformer_alignment_request cannot fail; errors
// come from the operation alone and are raised in molecule_and.
PyObject* with_aligned_conformers_body(const Molecule& molecule,
                                       const al::ConformerAlignmentParameters& record) {
  return molecule_and(
      operations::with_aligned_conformers_with_params(molecule, conformer_alignment_request(record)));
}

// In-place counterpart of with_aligned_conformers_body: the molecule is changed directly, so the
// report is returned alone and not in a tuple. The error stays in the std::expected and is not
// raised here.
std::expected<al::ConformerAlignmentReport, OperationError> align_conformers_body(
    Molecule& molecule, const al::ConformerAlignmentParameters& record) {
  return operations::align_conformers_with_params_(molecule, conformer_alignment_request(record));
}

// ---- the wrappers: an optional form and a `_with_params` form each ----

auto best_rmsd_to(const Molecule& self, const Molecule& reference, OrNone<BestAlignmentRecord> params) {
  // The optional forms differ from the `_with_params` forms in or_default alone. Both reach the
  // same body, so equal options give equal results, and a change to the behaviour belongs in the
  // body.
  return best_rmsd_body(self, reference, or_default(params));
}
auto best_rmsd_to_with_params(const Molecule& self, const Molecule& reference,
                              const BestAlignmentRecord& params) {
  return best_rmsd_body(self, reference, params);
}
auto best_alignment_to(const Molecule& self, const Molecule& reference, OrNone<BestAlignmentRecord> params) {
  return best_alignment_body(self, reference, or_default(params));
}
auto best_alignment_to_with_params(const Molecule& self, const Molecule& reference,
                                   const BestAlignmentRecord& params) {
  return best_alignment_body(self, reference, params);
}
auto coordinate_rmsd_to(const Molecule& self, const Molecule& reference,
                        OrNone<CoordinateRmsdRecord> params) {
  return coordinate_rmsd_body(self, reference, or_default(params));
}
auto coordinate_rmsd_to_with_params(const Molecule& self, const Molecule& reference,
                                    const CoordinateRmsdRecord& params) {
  return coordinate_rmsd_body(self, reference, params);
}
auto alignment_transform_to(const Molecule& self, const Molecule& reference,
                            OrNone<al::AlignmentParameters> params) {
  return alignment_transform_body(self, reference, or_default(params));
}
auto alignment_transform_to_with_params(const Molecule& self, const Molecule& reference,
                                        const al::AlignmentParameters& params) {
  return alignment_transform_body(self, reference, params);
}
auto all_conformer_best_rmsds(const Molecule& self, OrNone<AllConformerRmsdRecord> params) {
  return all_conformer_body(self, or_default(params));
}
auto all_conformer_best_rmsds_with_params(const Molecule& self, const AllConformerRmsdRecord& params) {
  return all_conformer_body(self, params);
}
// Returns a finished Python object, because the body has already built the tuple or raised the
// error; the reading wrappers above return a std::expected instead.
PyObject* with_alignment_to(const Molecule& self, const Molecule& reference,
                            OrNone<al::AlignmentParameters> params) {
  return with_alignment_body(self, reference, or_default(params));
}
PyObject* with_alignment_to_with_params(const Molecule& self, const Molecule& reference,
                                        const al::AlignmentParameters& params) {
  return with_alignment_body(self, reference, params);
}
// The reference stays a raw object here, unlike in the copying forms, because align_to_body must
// be able to compare it with the receiver before borrowing it.
PyObject* align_to_(Molecule& self, PyObject* reference, OrNone<al::AlignmentParameters> params) {
  return align_to_body(self, reference, or_default(params));
}
PyObject* align_to_with_params_(Molecule& self, PyObject* reference, const al::AlignmentParameters& params) {
  return align_to_body(self, reference, params);
}
PyObject* with_aligned_conformers(const Molecule& self, OrNone<al::ConformerAlignmentParameters> params) {
  return with_aligned_conformers_body(self, or_default(params));
}
PyObject* with_aligned_conformers_with_params(const Molecule& self,
                                              const al::ConformerAlignmentParameters& params) {
  return with_aligned_conformers_body(self, params);
}
// Returns the std::expected of align_conformers_body, so this wrapper raises nothing itself, in
// contrast to align_to_.
auto align_conformers_(Molecule& self, OrNone<al::ConformerAlignmentParameters> params) {
  return align_conformers_body(self, or_default(params));
}
auto align_conformers_with_params_(Molecule& self, const al::ConformerAlignmentParameters& params) {
  return align_conformers_body(self, params);
}

constexpr ParamInfo kReference{"reference", "The reference molecule."};
// The third field gives the default shown for the argument. It belongs with wrappers that take
// OrNone; the `_with_params` forms use the next constant, which has no default because their
// record is required.
constexpr ParamInfo kOptionalParams{"params", "The alignment options, or None for the defaults.", "None"};
constexpr ParamInfo kAlignmentMethodsParams{"params", "The alignment options."};

// These texts are macros and not constants so that they stay string literals: the definitions
// below append further paragraphs by placing another literal next to them. Both forms of a method
// share one text, so an edit here changes the two together.
#define BV_TRANSFORM_DOC                                                                                   \
  "Return an alignment result containing RMSD and the transform for the supplied atom correspondence; do " \
  "not move either molecule."
#define BV_BEST_ALIGNMENT_DOC                                                                               \
  "Return the best fitted alignment RMSD and transform across the allowed atom correspondences; leave the " \
  "molecules unchanged."
#define BV_BEST_RMSD_DOC                                                                                  \
  "Return the smallest fitted RMSD to the reference over the allowed atom mappings, in angstroms; leave " \
  "both molecules unchanged."
#define BV_COORDINATE_RMSD_DOC \
  "Return coordinate RMSD to the reference without fitting or modifying either molecule."
#define BV_ALL_PAIRS_DOC \
  "Return best RMSDs for the stored conformer pairs using the configured mapping/symmetry policy."
// Verb phrases and not full sentences: BV_DOC_COPY and BV_DOC_IN_PLACE take them as arguments,
// which lets the copying and in-place methods share the wording.
#define BV_ALIGN_ACTION "align the selected conformer to the reference molecule"
#define BV_CONFORMERS_ACTION "align the selected stored conformers to a reference conformer"

// The function is a template argument and the parameter records follow in the order of its
// arguments after the receiver. Keep that order when a parameter is added, or names and
// descriptions end up on the wrong argument.
constexpr auto kTransform =
    def<alignment_transform_to>("alignment_transform_to",
                                BV_TRANSFORM_DOC
                                "\n\nThe result holds the RMSD, the 4x4 transform and the selected atom map; "
                                "with_alignment_to or align_to_ apply it.",
                                kReference, kOptionalParams);
constexpr auto kTransformWithParams = def<alignment_transform_to_with_params>(
    "alignment_transform_to_with_params", BV_TRANSFORM_DOC BV_DOC_WITH_PARAMS, kReference,
    kAlignmentMethodsParams);
constexpr auto kBestAlignment =
    def<best_alignment_to>("best_alignment_to", BV_BEST_ALIGNMENT_DOC, kReference, kOptionalParams);
constexpr auto kBestAlignmentWithParams = def<best_alignment_to_with_params>(
    "best_alignment_to_with_params", BV_BEST_ALIGNMENT_DOC BV_DOC_WITH_PARAMS, kReference,
    kAlignmentMethodsParams);
constexpr auto kBestRmsd = def<best_rmsd_to>("best_rmsd_to", BV_BEST_RMSD_DOC, kReference, kOptionalParams);
constexpr auto kBestRmsdWithParams = def<best_rmsd_to_with_params>(
    "best_rmsd_to_with_params", BV_BEST_RMSD_DOC BV_DOC_WITH_PARAMS, kReference, kAlignmentMethodsParams);
constexpr auto kCoordinateRmsd = def<coordinate_rmsd_to>(
    "coordinate_rmsd_to",
    BV_COORDINATE_RMSD_DOC
    "\n\nMeasures in the existing coordinate frames, over the enumerated atom maps with "
    "optional terminal-group symmetrization.",
    kReference, kOptionalParams);
constexpr auto kCoordinateRmsdWithParams = def<coordinate_rmsd_to_with_params>(
    "coordinate_rmsd_to_with_params", BV_COORDINATE_RMSD_DOC BV_DOC_WITH_PARAMS, kReference,
    kAlignmentMethodsParams);
// Takes a single parameter record, since the method compares conformers within the receiver and
// has no reference molecule.
constexpr auto kAllPairs = def<all_conformer_best_rmsds>(
    "all_conformer_best_rmsds", BV_ALL_PAIRS_DOC "\n\nCovers every ordered triangular conformer pair.",
    kOptionalParams);
constexpr auto kAllPairsWithParams = def<all_conformer_best_rmsds_with_params>(
    "all_conformer_best_rmsds_with_params", BV_ALL_PAIRS_DOC BV_DOC_WITH_PARAMS, kAlignmentMethodsParams);

// Defined ahead of the other three alignment methods because their `runs` calls name it, and a
// constexpr object must be declared before it is used. The wrapped function returns a bare
// PyObject*, which does not show an error type, so OperationError is stated here.
constexpr auto kWithAlignmentWithParams =
    def<with_alignment_to_with_params>("with_alignment_to_with_params", BV_DOC_COPY(BV_ALIGN_ACTION),
                                       kReference, kAlignmentMethodsParams)
        .reports<OperationError>();
constexpr auto kWithAlignment =
    def<with_alignment_to>(
        "with_alignment_to",
        BV_DOC_COPY(BV_ALIGN_ACTION) "\n\nThe source and reference molecules remain unchanged.", kReference,
        kOptionalParams)
        .runs(kWithAlignmentWithParams);
// The in-place forms also refer to the copying `_with_params` definition, so that one entry
// carries the error type for the whole group of four.
constexpr auto kAlignToWithParams =
    def<align_to_with_params_>("align_to_with_params_", BV_DOC_IN_PLACE(BV_ALIGN_ACTION), kReference,
                               kAlignmentMethodsParams)
        .runs(kWithAlignmentWithParams);
constexpr auto kAlignTo =
    def<align_to_>("align_to_", BV_DOC_IN_PLACE(BV_ALIGN_ACTION), kReference, kOptionalParams)
        .runs(kWithAlignmentWithParams);
// Plays the same part for the conformer methods: it states OperationError once, and the three
// definitions after it refer to it.
constexpr auto kWithConformersWithParams =
    def<with_aligned_conformers_with_params>("with_aligned_conformers_with_params",
                                             BV_DOC_COPY(BV_CONFORMERS_ACTION), kAlignmentMethodsParams)
        .reports<OperationError>();
constexpr auto kWithConformers =
    def<with_aligned_conformers>(
        "with_aligned_conformers",
        BV_DOC_COPY(BV_CONFORMERS_ACTION) "\n\nReturns the ordered source RMS report.", kOptionalParams)
        .runs(kWithConformersWithParams);
constexpr auto kAlignConformersWithParams =
    def<align_conformers_with_params_>("align_conformers_with_params_", BV_DOC_IN_PLACE(BV_CONFORMERS_ACTION),
                                       kAlignmentMethodsParams)
        .runs(kWithConformersWithParams);
constexpr auto kAlignConformers =
    def<align_conformers_>("align_conformers_",
                           BV_DOC_IN_PLACE(BV_CONFORMERS_ACTION) "\n\nReturns the ordered source RMS report.",
                           kOptionalParams)
        .runs(kWithConformersWithParams);

}  // namespace

// A definition above becomes part of this table through its own entry, so a new method needs both.
// The rows pair the optional form with its `_with_params` form, which makes a forgotten half easy
// to spot.
const MethodEntry kMoleculeAlignmentMethods[] = {
    method<kTransform>(),       method<kTransformWithParams>(),
    method<kBestAlignment>(),   method<kBestAlignmentWithParams>(),
    method<kBestRmsd>(),        method<kBestRmsdWithParams>(),
    method<kCoordinateRmsd>(),  method<kCoordinateRmsdWithParams>(),
    method<kAllPairs>(),        method<kAllPairsWithParams>(),
    method<kWithAlignment>(),   method<kWithAlignmentWithParams>(),
    method<kAlignTo>(),         method<kAlignToWithParams>(),
    method<kWithConformers>(),  method<kWithConformersWithParams>(),
    method<kAlignConformers>(), method<kAlignConformersWithParams>(),
};
// Taken from the array itself, so the count follows when entries are added or removed.
const size_t kMoleculeAlignmentMethodCount = std::size(kMoleculeAlignmentMethods);

}  // namespace brevantis::py::alignment

namespace brevantis::py {

// Adds the exception first and stops with -1 if that fails, leaving the classes unregistered;
// otherwise the outcome of the class registration is returned as it is.
int register_alignment(PyObject* module) {
  if (add_exception(module, Exc::AlignmentError) < 0) return -1;
  return alignment::register_alignment_classes(module);
}

}  // namespace brevantis::py
