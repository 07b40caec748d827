// The sanitization stage set and the option class that carries it.

#include "python/binding/classes.hpp"
#include "python/binding/flags.hpp"
#include "python/binding/method_docs.hpp"
#include "python/binding/module.hpp"
#include "python/binding/options.hpp"
#include "python/errors/errors.hpp"
#include "python/molecule/molecule_classes.hpp"
#include "sanitize/sanitize_operations.hpp"

namespace brevantis::py {

namespace {

using sanitize::SanitizeOperations;

// ---- SanitizeOperations ----

std::expected<SanitizeOperations, sanitize::SanitizeError> from_bits(uint32_t bits) {
  // Validation is left to the type itself, and a refused mask comes back as a SanitizeError.
  // read_sanitize_operations below skips this check and wraps the stored bits as they are.
  return SanitizeOperations::from_bits(bits);
}
uint32_t bits(const SanitizeOperations& self) { return self.bits; }
// An empty operand is contained in nothing.
bool contains(const SanitizeOperations& self, const SanitizeOperations& operation) {
  // The zero test comes first because a plain subset test would hold for an empty operand. With
  // self 0x9 (CLEANUP and KEKULIZE), operand 0x8 gives true, 0x3 gives false since bit 0x2 is
  // missing, and NONE gives false.
  return operation.bits != 0 && self.contains(operation);
}
bool is_empty(const SanitizeOperations& self) { return self.bits == 0; }

constexpr auto kFromBits = def_static<from_bits>(
    "from_bits", "Construct a flag value from an integer mask using the declared flag validation.",
    ParamInfo{"bits", "Integer bit mask to validate."});
constexpr auto kBits = def<bits>("bits", "Return the underlying unsigned integer bit mask.");
constexpr auto kContains = def<contains>(
    "contains", "Return whether every bit in the supplied flag value is included in this mask.",
    ParamInfo{"operation", "Flag value whose bits must all be included."});
constexpr auto kIsEmpty = def<is_empty>("is_empty", "Return whether there are no stored entries.");
constexpr MethodEntry kOperationsMethods[] = {method<kFromBits>(), method<kBits>(), method<kContains>(),
                                              method<kIsEmpty>()};

// Entries hold the address of a flag_member instantiation, not a Python object, which lets the
// table be constexpr. ALL takes its value from the type's kAllBits, so it follows that constant
// and not this list.
constexpr ClassAttrEntry kOperationsMembers[] = {
    {"NONE", &flag_member<SanitizeOperations, 0x0>},
    {"CLEANUP", &flag_member<SanitizeOperations, 0x1>},
    {"PROPERTIES", &flag_member<SanitizeOperations, 0x2>},
    {"SYMM_RINGS", &flag_member<SanitizeOperations, 0x4>},
    {"KEKULIZE", &flag_member<SanitizeOperations, 0x8>},
    {"FIND_RADICALS", &flag_member<SanitizeOperations, 0x10>},
    {"SET_AROMATICITY", &flag_member<SanitizeOperations, 0x20>},
    {"SET_CONJUGATION", &flag_member<SanitizeOperations, 0x40>},
    {"SET_HYBRIDIZATION", &flag_member<SanitizeOperations, 0x80>},
    {"CLEANUP_CHIRALITY", &flag_member<SanitizeOperations, 0x100>},
    {"ADJUST_HS", &flag_member<SanitizeOperations, 0x200>},
    {"CLEANUP_ORGANOMETALLICS", &flag_member<SanitizeOperations, 0x400>},
    {"CLEANUP_ATROPISOMERS", &flag_member<SanitizeOperations, 0x800>},
    {"ALL", &flag_member<SanitizeOperations, SanitizeOperations::kAllBits>},
};

// PyType_Slot stores void*, so the casts remove the compiler's check of the signatures: each
// function must match the C type its slot expects.
const PyType_Slot kOperationsSlots[] = {
    {Py_nb_or, reinterpret_cast<void*>(&flag_or<SanitizeOperations>)},
    {Py_nb_and, reinterpret_cast<void*>(&flag_and<SanitizeOperations>)},
    {Py_tp_richcompare, reinterpret_cast<void*>(&value_richcompare<SanitizeOperations>)},
};

// ---- SanitizeParams ----

// None (and absence) selects every stage.
bool store_sanitize_operations(PyObject* value, operations::SanitizeParams& payload) {
  // Handled before the conversion, so Arg<SanitizeOperations> is not asked to deal with None.
  if (value == Py_None) {
    payload.operations = operations::kSanitizeAllOperations;
    return true;
  }
  SanitizeOperations flags;
  // The payload is written only after the conversion succeeds, so a refused value leaves the old
  // mask in place.
  if (!Arg<SanitizeOperations>::convert(value, flags)) return false;
  payload.operations = flags.bits;
  return true;
}

// Gives back a flag object even when None was stored: None becomes the full mask in the payload
// and reads as that mask. OptionClass::set passes this result to the constructor again, so it has
// to stay a value that store_sanitize_operations accepts.
PyObject* read_sanitize_operations(const operations::SanitizeParams& payload) {
  return wrap(SanitizeOperations{payload.operations});
}

// The text None is for display in the signature. When the keyword is absent, OptionClass::ctor
// does not call the store function and keeps what SanitizeParams{} holds, so that default and this
// text must agree.
constexpr OptionField<operations::SanitizeParams> kSanitizeFields[] = {
    {"operations", "None", "Sanitization stage bit mask; combine SanitizeOperations values with bitwise OR.",
     "typing.Optional[SanitizeOperations]", store_sanitize_operations, read_sanitize_operations},
};

}  // namespace

ClassSlot Class<SanitizeOperations>::slot;
const ClassSpec Class<SanitizeOperations>::spec = [] {
  ClassSpec spec = class_spec<SanitizeOperations>(
      "Bit mask selecting chemical sanitization stages. Combine stage values with bitwise OR; NONE disables "
      "all stages and ALL selects all supported stages.",
      kOperationsMethods, {}, kOperationsMembers, kOperationsSlots);
  // Role and feature are set on the finished spec because the class_spec call takes neither; the
  // lambda lets the constant still be initialized in one expression.
  spec.role = ClassRole::ParameterSelector;
  spec.feature = "cap-sanitize";
  return spec;
}();

ClassSlot Class<operations::SanitizeParams>::slot;
const ClassSpec Class<operations::SanitizeParams>::spec =
    option_class<operations::SanitizeParams, kSanitizeFields, OptionArgs::Positional>(BV_DOC_OPTIONS("chemical sanitization stages"));

// Returns -1 at the first failure, with no rollback here: whatever was added to the module before
// that point stays on it.
int register_sanitization(PyObject* module) {
  for (Exc e : {Exc::ChemistryProblemError, Exc::SanitizeError, Exc::MatrixError, Exc::KekulizeError}) {
    if (add_exception(module, e) < 0) return -1;
  }
  // The || chain runs left to right and stops at the first negative result, so registration order
  // is the order written. Each string is the feature its classes are listed under; hydrogens and
  // aromaticity appear in two calls each, which keeps their classes in this sequence.
  if (add_classes<sanitize::SanitizeStage, sanitize::SanitizeOperations, operations::SanitizeParams,
                  sanitize::ChemistryProblem, ChemistryProblemReport>(module) < 0 ||
      add_classes_under<kekulize::KekulizeParams>(module, "cap-kekulize") < 0 ||
      add_classes_under<operations::RingSearchParams>(module, "cap-rings") < 0 ||
      add_classes_under<stereo::structure_tags::StructureTagParams>(module, "cap-stereo") < 0 ||
      add_classes_under<DistanceMatrixParams, matrices::DistanceMatrix3dOptions>(module, "cap-matrices") <
          0 ||
      add_classes_under<operations::AtomPositionParams>(module, "cap-transforms") < 0 ||
      add_classes_under<hydrogens::RemoveHsParams>(module, "cap-hydrogens") < 0 ||
      add_classes_under<aromaticity::AromaticityModel>(module, "cap-aromaticity") < 0 ||
      add_classes_under<aromaticity::AromaticityParams>(module, "cap-aromaticity") < 0 ||
      add_classes_under<hydrogens::AddHsParams>(module, "cap-hydrogens") < 0) {
    return -1;
  }
  // The last result is returned directly, so a failure here reaches the caller as well.
  return add_classes_under<matrices::DistanceMatrix>(module, "cap-matrices");
}

}  // namespace brevantis::py
