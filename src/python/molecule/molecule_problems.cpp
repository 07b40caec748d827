// Chemistry problems found by a dry run of sanitization: the report classes,
// the stage enumeration they name, and the Molecule methods that make them.

#include <iterator>
#include <vector>

#include "operations/perception/ops_perception.hpp"
#include "python/binding/classes.hpp"
#include "python/binding/enums.hpp"
#include "python/binding/module.hpp"
#include "python/errors/errors.hpp"
#include "python/molecule/molecule_classes.hpp"
#include "sanitize/chemistry_problems.hpp"

namespace brevantis::py {

// Numbers are the same single bits that kOperationsMembers in sanitize_options.cpp gives the mask,
// so a stage can be tested against a mask directly: Kekulize is 8, and KEKULIZE is 0x8. A member
// names one stage, or none with 0; unlike the mask there is no entry for a combination. Change
// both lists together.
template <>
struct EnumInfo<sanitize::SanitizeStage> {
  static constexpr const char* doc = "The exact sanitization stage used when failures are reported.";
  static constexpr EnumMember members[] = {
      {"None_", "none", 0},
      {"Cleanup", "cleanup", 1},
      {"Properties", "properties", 2},
      {"SymmRings", "symm_rings", 4},
      {"Kekulize", "kekulize", 8},
      {"FindRadicals", "find_radicals", 16},
      {"SetAromaticity", "set_aromaticity", 32},
      {"SetConjugation", "set_conjugation", 64},
      {"SetHybridization", "set_hybridization", 128},
      {"CleanupChirality", "cleanup_chirality", 256},
      {"AdjustHs", "adjust_hs", 512},
      {"CleanupOrganometallics", "cleanup_organometallics", 1024},
      {"CleanupAtropisomers", "cleanup_atropisomers", 2048},
  };
};

namespace {

using operations::Molecule;

// The cached member, named explicitly: the stage's namespace is not this
// one, so the generic conversion would not find the enumeration's.
PyObject* problem_operation(const sanitize::ChemistryProblem& p) {
  return EnumClass<sanitize::SanitizeStage>::member(p.operation);
}

// A ChemistryProblemError carrying the inner error's message, with the typed
// exception of that inner error as its cause. Returned, not raised.
PyObject* problem_error(const sanitize::ChemistryProblem& p) {
  // Points into p.error and owns nothing, so it is good only while p lives. The Valence branch
  // dereferences its result without a test, which relies on the error being one of these two
  // alternatives; a third alternative would need a branch of its own.
  const Error* inner = nullptr;
  if (const auto* k = p.error.get<kekulize::KekulizeValenceError::Kekulize>()) {
    inner = &*k->_0;
  } else {
    inner = &*p.error.get<kekulize::KekulizeValenceError::Valence>()->_0;
  }
  // Held as a plain pointer and not released here, unlike the objects kept in Ref.
  PyObject* cls = exception_class(Exc::ChemistryProblemError);
  if (cls == nullptr) return nullptr;
  Ref message(to_py(inner->message()));
  if (!message) return nullptr;
  Ref exc(PyObject_CallOneArg(cls, message.get()));
  if (!exc) return nullptr;
  Ref domain(to_py(std::string_view("sanitize")));
  Ref kind(to_py(p.error.kind()));
  // Both values are tested for null before use, because PyObject_SetAttrString treats a null value
  // as a request to delete the attribute.
  if (!domain || !kind || PyObject_SetAttrString(exc.get(), "domain", domain.get()) < 0 ||
      PyObject_SetAttrString(exc.get(), "kind", kind.get()) < 0) {
    return nullptr;
  }
  Ref cause(error_to_pyerr(*inner));
  if (!cause) return nullptr;
  // PyException_SetCause steals the reference, hence release(). The null test above matters too:
  // passing null would clear the cause instead of reporting the failed conversion.
  PyException_SetCause(exc.get(), cause.release());
  return exc.release();
}

// Returns a copy of the vector, so the converted result does not depend on the report's own
// storage.
std::vector<sanitize::ChemistryProblem> report_problems(const ChemistryProblemReport& r) {
  return r.problems;
}

// Shared by both Python methods, which differ only in the mask they pass. Problems found in the
// molecule are the success value; the SanitizeError branch is taken only when the detection call
// itself returns an error. The molecule is read through a const reference.
std::expected<ChemistryProblemReport, sanitize::SanitizeError> detect_with_mask(const Molecule& self,
                                                                                uint32_t operations) {
  auto problems = sanitize::detect_chemistry_problems(self.topology(), operations);
  if (!problems) return std::unexpected(std::move(problems).error());
  return ChemistryProblemReport{std::move(*problems)};
}

auto detect_chemistry_problems(const Molecule& self) {
  return detect_with_mask(self, operations::kSanitizeAllOperations);
}
// Only the mask is taken from params. With operations set to KEKULIZE the mask is 8; with
// operations set to None it is kSanitizeAllOperations, the same run as the method without params.
auto detect_chemistry_problems_with_params(const Molecule& self, const operations::SanitizeParams& params) {
  return detect_with_mask(self, params.operations);
}

// problem_error builds a new exception at each call, so its result should be compared by kind or
// message, not by identity.
constexpr GetSetEntry kProblemGetSet[] = {
    getter<problem_operation>("operation", "Sanitization stage in which this chemical problem was detected."),
    getter<problem_error>("error", "Return the typed exception describing this detected chemistry problem."),
};
constexpr GetSetEntry kReportGetSet[] = {
    getter<report_problems>("problems", "Return all detected chemistry problems in report order."),
};

constexpr auto kDetectChemistryProblems = def<detect_chemistry_problems>(
    "detect_chemistry_problems",
    "Return structured chemistry problems without committing a sanitized molecule.");
constexpr auto kDetectChemistryProblemsWithParams = def<detect_chemistry_problems_with_params>(
    "detect_chemistry_problems_with_params",
    "Return structured chemistry problems without committing a sanitized molecule. Uses the supplied configuration "
    "object.",
    ParamInfo{"params", "The sanitization options."});

}  // namespace

const MethodEntry kMoleculeProblemMethods[] = {
    method<kDetectChemistryProblems>(),
    method<kDetectChemistryProblemsWithParams>(),
};
// Kept beside the table because std::size cannot be applied where only an unsized extern
// declaration of the array is visible.
const size_t kMoleculeProblemMethodCount = std::size(kMoleculeProblemMethods);

BV_PY_ENUM_CLASS(sanitize::SanitizeStage, Value, "cap-sanitize");

ClassSlot Class<sanitize::ChemistryProblem>::slot;
// No constructor is passed, in contrast to option_class, which hands class_spec its ctor.
const ClassSpec Class<sanitize::ChemistryProblem>::spec = class_spec<sanitize::ChemistryProblem>(
    "One chemical problem recorded during validation, with its sanitization stage and typed error.", {},
    kProblemGetSet);

ClassSlot Class<ChemistryProblemReport>::slot;
const ClassSpec Class<ChemistryProblemReport>::spec = class_spec<ChemistryProblemReport>(
    "Ordered chemical problems found while inspecting a molecular graph.", {}, kReportGetSet);

}  // namespace brevantis::py
