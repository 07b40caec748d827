// Conformer embedding from Python: the sixteen Molecule methods that embed
// one or several 3D conformers (copy or in place, plain or with a result
// object, default or given parameters) and the two result classes.

#include <string>

#include "operations/conformers/embedding.hpp"
#include "python/binding/classes.hpp"
#include "python/binding/convert.hpp"
#include "python/binding/method_docs.hpp"
#include "python/conformers/conformers_py.hpp"
#include "python/conformers/embedding_shortfall.hpp"

namespace brevantis::py {

namespace conformers_py {
namespace {

using ::brevantis::conformers::EmbedParams;
using operations::EmbedMoleculeResult;
using operations::EmbedMultipleConfsResult;
using operations::Molecule;
using operations::OperationError;

// The record the forms without given parameters embed with; their
// configuration keywords change this record, not the constructor's.
constexpr auto kDefaultRecord = &EmbedParams::etkdg_v3;

// Both branches give the operation a record of its own. A given record is cloned, so the caller's
// object is not the one worked on; with None, or with the argument left out, kDefaultRecord is
// called for a new ETKDGv3 record each time. That is a different preset function from the one
// behind EmbedParams.new().
EmbedParams chosen(OrNone<EmbedParams> params) {
  return params.value != nullptr ? params.value->clone() : kDefaultRecord();
}

// ---- result classes ----

constexpr const char* kMoleculeDoc =
    "Return the molecule produced by this operation; the input molecule remains independently owned.";
constexpr const char* kParamsDoc =
    "Return the parameter values associated with this result or settings view.";

// The result keeps its molecule and hands out a clone per call, so embedding in place into a
// returned molecule changes neither the result nor a clone fetched earlier.
Molecule single_molecule(const EmbedMoleculeResult& self) { return self.molecule.clone(); }
// Cloned for the same reason: assigning to an option of the returned record does not write back
// into the result.
EmbedParams single_params(const EmbedMoleculeResult& self) { return self.params.clone(); }
int32_t single_conf_id(const EmbedMoleculeResult& self) { return self.conf_id; }
bool single_ok(const EmbedMoleculeResult& self) { return self.ok(); }

constexpr auto kSingleMolecule = def<single_molecule>("molecule", kMoleculeDoc);
constexpr auto kSingleParams = def<single_params>("params", kParamsDoc);
// The number means a conformer only when ok is true, so callers should test ok before using it as
// an ID.
constexpr auto kSingleConfId = def<single_conf_id>(
    "conf_id", "Identifier of the generated conformer, or the operation failure sentinel.");
constexpr auto kSingleOk = def<single_ok>("ok", "Whether the embedding attempt produced a conformer.");
constexpr MethodEntry kSingleMethods[] = {method<kSingleMolecule>(), method<kSingleParams>(),
                                          method<kSingleConfId>(), method<kSingleOk>()};

Molecule multiple_molecule(const EmbedMultipleConfsResult& self) { return self.molecule.clone(); }
EmbedParams multiple_params(const EmbedMultipleConfsResult& self) { return self.params.clone(); }
// Returned by value, so the result's own list stays as it is whatever the caller does with this
// one.
std::vector<int32_t> multiple_conf_ids(const EmbedMultipleConfsResult& self) { return self.conf_ids; }
uint64_t multiple_generated(const EmbedMultipleConfsResult& self) { return self.generated_count(); }
// The number asked for, not the number reached: with 10 requested and 7 embedded this gives 10 and
// generated_count gives 7.
uint32_t multiple_requested(const EmbedMultipleConfsResult& self) { return self.requested_num_confs; }

constexpr auto kMultipleMolecule = def<multiple_molecule>("molecule", kMoleculeDoc);
constexpr auto kMultipleParams = def<multiple_params>("params", kParamsDoc);
constexpr auto kMultipleConfIds = def<multiple_conf_ids>(
    "conf_ids", "Identifiers of the successfully generated conformers in generation order.");
constexpr auto kMultipleGenerated =
    def<multiple_generated>("generated_count", "Number of successfully generated conformers.");
constexpr auto kMultipleRequested = def<multiple_requested>(
    "requested_num_confs", "Number of conformers requested from the embedding operation.");
constexpr MethodEntry kMultipleMethods[] = {method<kMultipleMolecule>(), method<kMultipleParams>(),
                                            method<kMultipleConfIds>(), method<kMultipleGenerated>(),
                                            method<kMultipleRequested>()};

// Needs no try block, unlike the repr of EmbedParams: PyUnicode_FromFormat is a C function that
// reports failure with a null result and a Python error already set.
PyObject* single_repr(PyObject* self) {
  auto* obj = as_native<EmbedMoleculeResult>(self);
  BorrowGuard guard;
  if (!guard.acquire_shared(obj->borrow)) return nullptr;
  // The arguments pass through C varargs, where the type must match the format exactly; the cast
  // makes the ID the int that %d reads.
  return PyUnicode_FromFormat("EmbedMoleculeResult(conf_id=%d, ok=%s)", static_cast<int>(obj->value.conf_id),
                              obj->value.ok() ? "true" : "false");
}
// For 10 requested and 7 generated the text is "EmbedMultipleConfsResult(requested_num_confs=10,
// generated_count=7)". The %zu relies on generated_count() returning a size_t, so a change of that
// return type has to be followed here.
PyObject* multiple_repr(PyObject* self) {
  auto* obj = as_native<EmbedMultipleConfsResult>(self);
  BorrowGuard guard;
  if (!guard.acquire_shared(obj->borrow)) return nullptr;
  return PyUnicode_FromFormat("EmbedMultipleConfsResult(requested_num_confs=%u, generated_count=%zu)",
                              static_cast<unsigned>(obj->value.requested_num_confs),
                              obj->value.generated_count());
}

// ---- Molecule methods ----

using Single = std::expected<EmbedMoleculeResult, OperationError>;
using Multiple = std::expected<EmbedMultipleConfsResult, OperationError>;
// The plain forms: the molecule or None, and why conformers are missing.
using PlainMolecule = std::expected<Warned<Molecule>, OperationError>;
using PlainNothing = std::expected<Warned<NoValue>, OperationError>;

// Reduces a full result to the plain copying form: the molecule and the shortfall are moved out,
// and the IDs and parameters are dropped with the rest. It serves one and several conformers
// alike, as both result types have these two members.
template <class R>
PlainMolecule molecule_of(std::expected<R, OperationError> r) {
  // An operation that failed outright has no molecule to return, so the error passes on unchanged
  // and no shortfall goes with it.
  if (!r) return std::unexpected(std::move(r).error());
  return Warned<Molecule>{std::move(r->molecule), std::move(r->shortfall)};
}
// The in-place counterpart. The molecule inside the result is not needed, because the operation
// has worked on the caller's own object; the empty braces stand for the missing value, and only
// the shortfall is kept.
template <class R>
PlainNothing nothing_of(std::expected<R, OperationError> r) {
  if (!r) return std::unexpected(std::move(r).error());
  return Warned<NoValue>{{}, std::move(r->shortfall)};
}
// For operations that return the bare molecule and report the shortfall through a pointer. The
// outcome has the same type as that of molecule_of, so default and explicit forms look alike to
// the binding.
PlainMolecule warned(std::expected<Molecule, OperationError> r,
                     std::optional<::brevantis::conformers::EmbedShortfall> shortfall) {
  if (!r) return std::unexpected(std::move(r).error());
  return Warned<Molecule>{std::move(*r), std::move(shortfall)};
}
// As above for operations that work in place: the expected holds void, so there is nothing to move
// out on success.
PlainNothing warned(std::expected<void, OperationError> r,
                    std::optional<::brevantis::conformers::EmbedShortfall> shortfall) {
  if (!r) return std::unexpected(std::move(r).error());
  return Warned<NoValue>{{}, std::move(shortfall)};
}

// Goes through the result operation and then strips the result, since that is where the shortfall
// comes along as a member.
PlainMolecule with_3d_conformer(const Molecule& self, OrNone<EmbedParams> params) {
  return molecule_of(operations::with_3d_conformer_result_with_params(self, chosen(params)));
}
PlainMolecule with_3d_conformer_with_params(const Molecule& self, const EmbedParams& params) {
  std::optional<::brevantis::conformers::EmbedShortfall> shortfall;
  // The call needs a statement of its own. Were it written inside the call to warned, the order of
  // the two arguments would be unspecified, and shortfall could be moved from before the operation
  // had filled it.
  auto r = operations::with_3d_conformer_with_params(self, params, &shortfall);
  return warned(std::move(r), std::move(shortfall));
}
// Takes the molecule by non-const reference and changes it. The trailing underscore marks the
// in-place forms throughout, both in C++ and in Python.
PlainNothing embed_3d_conformer_(Molecule& self, OrNone<EmbedParams> params) {
  return nothing_of(operations::embed_3d_conformer_result_with_params_(self, chosen(params)));
}
// The caller's record is passed by const reference without a clone, as in the other forms with
// explicit parameters; only the forms that accept None go through chosen.
PlainNothing embed_3d_conformer_with_params_(Molecule& self, const EmbedParams& params) {
  std::optional<::brevantis::conformers::EmbedShortfall> shortfall;
  auto r = operations::embed_3d_conformer_with_params_(self, params, &shortfall);
  return warned(std::move(r), std::move(shortfall));
}
// The result forms return the whole record without unpacking it into a Warned, so a missing
// conformer shows in ok and conf_id.
Single with_3d_conformer_result(const Molecule& self, OrNone<EmbedParams> params) {
  return operations::with_3d_conformer_result_with_params(self, chosen(params));
}
Single with_3d_conformer_result_with_params(const Molecule& self, const EmbedParams& params) {
  return operations::with_3d_conformer_result_with_params(self, params);
}
// Does two things at once: it embeds into self and also returns a result with a molecule in it.
// What the result's molecule method returns is a clone, separate from self.
Single embed_3d_conformer_result_(Molecule& self, OrNone<EmbedParams> params) {
  return operations::embed_3d_conformer_result_with_params_(self, chosen(params));
}
Single embed_3d_conformer_result_with_params_(Molecule& self, const EmbedParams& params) {
  return operations::embed_3d_conformer_result_with_params_(self, params);
}

// The versions for several conformers mirror those for one, with num_confs handed on as given; no
// limit or special case for zero is applied at this level.
PlainMolecule with_3d_conformers(const Molecule& self, uint32_t num_confs, OrNone<EmbedParams> params) {
  return molecule_of(operations::with_3d_conformers_result_with_params(self, num_confs, chosen(params)));
}
PlainMolecule with_3d_conformers_with_params(const Molecule& self, uint32_t num_confs,
                                             const EmbedParams& params) {
  // Declared outside the call because the operation writes through the pointer, and the value must
  // still be there when warned takes it.
  std::optional<::brevantis::conformers::EmbedShortfall> shortfall;
  auto r = operations::with_3d_conformers_with_params(self, num_confs, params, &shortfall);
  return warned(std::move(r), std::move(shortfall));
}
PlainNothing embed_3d_conformers_(Molecule& self, uint32_t num_confs, OrNone<EmbedParams> params) {
  return nothing_of(operations::embed_3d_conformers_result_with_params_(self, num_confs, chosen(params)));
}
PlainNothing embed_3d_conformers_with_params_(Molecule& self, uint32_t num_confs, const EmbedParams& params) {
  std::optional<::brevantis::conformers::EmbedShortfall> shortfall;
  auto r = operations::embed_3d_conformers_with_params_(self, num_confs, params, &shortfall);
  return warned(std::move(r), std::move(shortfall));
}
// Getting fewer conformers than requested is not an OperationError by type: the result carries
// both counts, so callers compare generated_count with requested_num_confs.
Multiple with_3d_conformers_result(const Molecule& self, uint32_t num_confs, OrNone<EmbedParams> params) {
  return operations::with_3d_conformers_result_with_params(self, num_confs, chosen(params));
}
Multiple with_3d_conformers_result_with_params(const Molecule& self, uint32_t num_confs,
                                               const EmbedParams& params) {
  return operations::with_3d_conformers_result_with_params(self, num_confs, params);
}
Multiple embed_3d_conformers_result_(Molecule& self, uint32_t num_confs, OrNone<EmbedParams> params) {
  return operations::embed_3d_conformers_result_with_params_(self, num_confs, chosen(params));
}
// Uses the caller's record directly, so the parameters after the run are to be read from the
// result, not from the object passed in.
Multiple embed_3d_conformers_result_with_params_(Molecule& self, uint32_t num_confs,
                                                 const EmbedParams& params) {
  return operations::embed_3d_conformers_result_with_params_(self, num_confs, params);
}

// Each phrase is shared by four methods: copying and in place, with default and with explicit
// parameters. As macros they stay string literals that the doc macros can take.
#define BV_ONE "embed one 3D conformer using the selected distance-geometry parameters"
#define BV_ONE_RESULT "embed one 3D conformer and report its ID and updated embedding parameters"
#define BV_MANY "embed the requested number of 3D conformers using the selected distance-geometry parameters"
#define BV_MANY_RESULT "embed multiple 3D conformers and report generated IDs and embedding parameters"

// The last text is the default shown to Python, which makes the argument optional. The wording
// repeats the choice made by kDefaultRecord, so the two must be changed together.
constexpr ParamInfo kParamsOptional{"params", "The embedding parameters; None selects ETKDGv3.", "None"};
// Has no default text: the forms named with_params require a record.
constexpr ParamInfo kEmbeddingParams{"params", "The embedding parameters."};
constexpr ParamInfo kNumConfs{"num_confs", "How many conformers to embed."};

// The operations, each declared by the form named after it.
constexpr auto kWithOne = def<with_3d_conformer_with_params>("with_3d_conformer_with_params",
                                                             BV_DOC_COPY(BV_ONE), kEmbeddingParams);
// The four copying forms with explicit parameters come first because the twelve declarations below
// refer to them in runs, and a constexpr object must be defined before it is used.
constexpr auto kWithMany = def<with_3d_conformers_with_params>(
    "with_3d_conformers_with_params", BV_DOC_COPY(BV_MANY), kNumConfs, kEmbeddingParams);
constexpr auto kWithOneResult = def<with_3d_conformer_result_with_params>(
    "with_3d_conformer_result_with_params", BV_DOC_COPY(BV_ONE_RESULT), kEmbeddingParams);
constexpr auto kWithManyResult = def<with_3d_conformers_result_with_params>(
    "with_3d_conformers_result_with_params", BV_DOC_COPY(BV_MANY_RESULT), kNumConfs, kEmbeddingParams);

// Names kWithOneResult and not kWithOne because the body of with_3d_conformer calls the result
// operation. The record given to starts_from is the one chosen falls back to; if the two differed,
// the declaration would no longer describe what the method runs with.
constexpr auto kWithOneDefault =
    def<with_3d_conformer>("with_3d_conformer", BV_DOC_COPY(BV_ONE), kParamsOptional)
        .starts_from<kDefaultRecord>("params")
        .runs(kWithOneResult);
// Refers to the copying declaration although it works in place; there is no separate in-place
// operation among the four.
constexpr auto kEmbedOneDefault =
    def<embed_3d_conformer_>("embed_3d_conformer_", BV_DOC_IN_PLACE(BV_ONE), kParamsOptional)
        .starts_from<kDefaultRecord>("params")
        .runs(kWithOneResult);
// The body calls the plain operation, so this one refers to kWithOne. It has no starts_from,
// because the caller supplies the record and no default is involved.
constexpr auto kEmbedOne = def<embed_3d_conformer_with_params_>("embed_3d_conformer_with_params_",
                                                                BV_DOC_IN_PLACE(BV_ONE), kEmbeddingParams)
                               .runs(kWithOne);
constexpr auto kWithOneResultDefault =
    def<with_3d_conformer_result>("with_3d_conformer_result", BV_DOC_COPY(BV_ONE_RESULT), kParamsOptional)
        .starts_from<kDefaultRecord>("params")
        .runs(kWithOneResult);
constexpr auto kEmbedOneResultDefault =
    def<embed_3d_conformer_result_>("embed_3d_conformer_result_", BV_DOC_IN_PLACE(BV_ONE_RESULT),
                                    kParamsOptional)
        .starts_from<kDefaultRecord>("params")
        .runs(kWithOneResult);
constexpr auto kEmbedOneResult =
    def<embed_3d_conformer_result_with_params_>("embed_3d_conformer_result_with_params_",
                                                BV_DOC_IN_PLACE(BV_ONE_RESULT), kEmbeddingParams)
        .runs(kWithOneResult);

// From here on the same pattern repeats for several conformers, with num_confs ahead of params as
// in the C++ functions, since the parameter infos follow the order of the arguments.
constexpr auto kWithManyDefault =
    def<with_3d_conformers>("with_3d_conformers", BV_DOC_COPY(BV_MANY), kNumConfs, kParamsOptional)
        .starts_from<kDefaultRecord>("params")
        .runs(kWithManyResult);
constexpr auto kEmbedManyDefault =
    def<embed_3d_conformers_>("embed_3d_conformers_", BV_DOC_IN_PLACE(BV_MANY), kNumConfs, kParamsOptional)
        .starts_from<kDefaultRecord>("params")
        .runs(kWithManyResult);
// Beside kEmbedOne, the only other declaration that refers to a plain form and not to a result
// form, again because its body calls the plain operation.
constexpr auto kEmbedMany =
    def<embed_3d_conformers_with_params_>("embed_3d_conformers_with_params_", BV_DOC_IN_PLACE(BV_MANY),
                                          kNumConfs, kEmbeddingParams)
        .runs(kWithMany);
constexpr auto kWithManyResultDefault =
    def<with_3d_conformers_result>("with_3d_conformers_result", BV_DOC_COPY(BV_MANY_RESULT), kNumConfs,
                                   kParamsOptional)
        .starts_from<kDefaultRecord>("params")
        .runs(kWithManyResult);
constexpr auto kEmbedManyResultDefault =
    def<embed_3d_conformers_result_>("embed_3d_conformers_result_", BV_DOC_IN_PLACE(BV_MANY_RESULT),
                                     kNumConfs, kParamsOptional)
        .starts_from<kDefaultRecord>("params")
        .runs(kWithManyResult);
constexpr auto kEmbedManyResult =
    def<embed_3d_conformers_result_with_params_>("embed_3d_conformers_result_with_params_",
                                                 BV_DOC_IN_PLACE(BV_MANY_RESULT), kNumConfs, kEmbeddingParams)
        .runs(kWithManyResult);

const PyType_Slot kSingleSlots[] = {{Py_tp_repr, reinterpret_cast<void*>(&single_repr)}};
const PyType_Slot kMultipleSlots[] = {{Py_tp_repr, reinterpret_cast<void*>(&multiple_repr)}};

}  // namespace

// Each row pairs the form with default parameters with its explicit counterpart, eight rows for
// sixteen methods. The header declares the array extern, which gives it external linkage; a const
// array would otherwise be private to this source file.
const MethodEntry kMoleculeEmbeddingMethods[] = {
    method<kWithOneDefault>(),         method<kWithOne>(),
    method<kEmbedOneDefault>(),        method<kEmbedOne>(),
    method<kWithOneResultDefault>(),   method<kWithOneResult>(),
    method<kEmbedOneResultDefault>(),  method<kEmbedOneResult>(),
    method<kWithManyDefault>(),        method<kWithMany>(),
    method<kEmbedManyDefault>(),       method<kEmbedMany>(),
    method<kWithManyResultDefault>(),  method<kWithManyResult>(),
    method<kEmbedManyResultDefault>(), method<kEmbedManyResult>(),
};
// Users of the header see an array without a bound and cannot take its size, so the count is
// exported beside it. It follows the table by itself when a row is added.
const size_t kMoleculeEmbeddingMethodCount = std::size(kMoleculeEmbeddingMethods);

}  // namespace conformers_py

ClassSlot Class<operations::EmbedMoleculeResult>::slot;
// Built in a lambda because role and feature are set after class_spec returns, while the finished
// spec is const. The method and slot tables lie in an unnamed namespace, so this definition has to
// stay in the same source file.
const ClassSpec Class<operations::EmbedMoleculeResult>::spec = [] {
  ClassSpec spec = class_spec<operations::EmbedMoleculeResult>(
      "Single-conformer embedding result: molecule, updated parameters, conformer ID and success flag.",
      conformers_py::kSingleMethods, {}, {}, conformers_py::kSingleSlots);
  spec.role = ClassRole::Result;
  // The same feature name as for EmbedParams and the other result class; the three are registered
  // together by register_embedding.
  spec.feature = "cap-conformer";
  return spec;
}();

ClassSlot Class<operations::EmbedMultipleConfsResult>::slot;
// Set up like the spec above, with the tables for several conformers; a change of role or feature
// there usually belongs here as well.
const ClassSpec Class<operations::EmbedMultipleConfsResult>::spec = [] {
  ClassSpec spec = class_spec<operations::EmbedMultipleConfsResult>(
      "Multi-conformer embedding result containing generated IDs, requested/generated counts and updated "
      "parameters.",
      conformers_py::kMultipleMethods, {}, {}, conformers_py::kMultipleSlots);
  spec.role = ClassRole::Result;
  spec.feature = "cap-conformer";
  return spec;
}();

}  // namespace brevantis::py
