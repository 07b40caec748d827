// MMFF typing from Python: the MmffVariant enumeration, the MmffProperties
// result with its MmffAtomProperties rows, the MmffPropertiesParams option
// class and the Molecule methods that type a molecule.

#include <string>
#include <string_view>
#include <vector>

#include "mmff/mmff_errors.hpp"
#include "mmff/mol_properties.hpp"
#include "operations/molecule.hpp"
#include "python/binding/classes.hpp"
#include "python/binding/enums.hpp"
#include "python/binding/method_docs.hpp"
#include "python/binding/module.hpp"
#include "python/binding/options.hpp"
#include "python/errors/errors.hpp"

namespace brevantis::py {
namespace mmff {

// What a typing keeps for Python: the rows, the validity flag and the
// variant; the working topology and rings are dropped.
struct MmffPropertiesValue {
  std::vector<::brevantis::mmff::MmffAtomProperties> atoms;
  bool valid = false;
  ::brevantis::mmff::MmffVariant variant = ::brevantis::mmff::MmffVariant::Mmff94;
};

}  // namespace mmff

template <>
struct EnumInfo<::brevantis::mmff::MmffVariant> {
  static constexpr const char* doc = "MMFF force-field parameterization variant: MMFF94 or MMFF94s.";
  static constexpr EnumMember members[] = {{"Mmff94", "mmff_94", 0}, {"Mmff94s", "mmff_94s", 1}};
  // Members are singletons and equal only themselves, never their integers.
  static constexpr bool compares_only_members = true;
};
BV_PY_CLASS(::brevantis::mmff::MmffVariant, "MmffVariant", Plain);
BV_PY_CLASS(mmff::MmffPropertiesValue, "MmffProperties", Plain);
BV_PY_CLASS(::brevantis::mmff::MmffAtomProperties, "MmffAtomProperties", Plain);
BV_PY_CLASS(::brevantis::mmff::MmffPropertiesParams, "MmffPropertiesParams", WithDict);
}  // namespace brevantis::py

namespace brevantis::py::mmff {
namespace {

using ::brevantis::mmff::MmffAtomProperties;
using ::brevantis::mmff::MmffMolProperties;
using ::brevantis::mmff::MmffMolPropertiesError;
using ::brevantis::mmff::MmffPropertiesParams;
using ::brevantis::mmff::MmffVariant;
using operations::Molecule;

MmffMolPropertiesError out_of_range(uint64_t index, size_t atoms) {
  return MmffMolPropertiesError::AtomIndexOutOfRange{static_cast<size_t>(index), atoms};
}

// The typing input of a molecule: its topology, whether an earlier MMFF run
// marked it sanitized, and its perceived rings when it keeps them.
std::expected<MmffMolProperties, MmffMolPropertiesError> type_molecule(const Molecule& m, std::string_view variant) {
  const bool sanitized = m.properties().props.contains("_MMFFSanitized");
  return MmffMolProperties::new_(m.topology(), sanitized, variant, m.derived_cache().valid_ring_info_a());
}

std::expected<MmffPropertiesValue, MmffMolPropertiesError> properties_value(const Molecule& m,
                                                                            std::string_view variant) {
  auto typed = type_molecule(m, variant);
  if (!typed) return std::unexpected(std::move(typed).error());
  return MmffPropertiesValue{typed->atoms(), typed->is_valid(), typed->variant()};
}

// ---- MmffProperties ----

bool props_is_valid(const MmffPropertiesValue& self) { return self.valid; }
MmffVariant props_variant(const MmffPropertiesValue& self) { return self.variant; }
std::vector<MmffAtomProperties> props_atoms(const MmffPropertiesValue& self) { return self.atoms; }
std::expected<uint64_t, MmffMolPropertiesError> props_atom_type(const MmffPropertiesValue& self,
                                                                uint64_t atom_index) {
  if (atom_index >= self.atoms.size()) return std::unexpected(out_of_range(atom_index, self.atoms.size()));
  return self.atoms[atom_index].atom_type;
}
std::expected<double, MmffMolPropertiesError> props_formal_charge(const MmffPropertiesValue& self,
                                                                  uint64_t atom_index) {
  if (atom_index >= self.atoms.size()) return std::unexpected(out_of_range(atom_index, self.atoms.size()));
  return self.atoms[atom_index].formal_charge;
}
std::expected<double, MmffMolPropertiesError> props_partial_charge(const MmffPropertiesValue& self,
                                                                   uint64_t atom_index) {
  if (atom_index >= self.atoms.size()) return std::unexpected(out_of_range(atom_index, self.atoms.size()));
  return self.atoms[atom_index].partial_charge;
}

constexpr const char* kAtomTypeDoc = "MMFF atom type identifier.";
constexpr const char* kFormalChargeDoc = "Formal charge in units of the elementary charge.";
constexpr const char* kPartialChargeDoc = "MMFF partial charge in units of the elementary charge.";
constexpr ParamInfo kAtomIndex{"atom_index", "Zero-based atom index."};

constexpr auto kIsValid =
    def<props_is_valid>("is_valid", "Whether this result satisfies its domain validity conditions.");
constexpr auto kVariant = def<props_variant>("variant", "Named variant/category of the result.");
constexpr auto kAtoms = def<props_atoms>(
    "atoms", "Return atom-indexed MMFF types and charge properties as MmffAtomProperties values.");
constexpr auto kAtomType = def<props_atom_type>("atom_type", kAtomTypeDoc, kAtomIndex);
constexpr auto kFormalCharge = def<props_formal_charge>("formal_charge", kFormalChargeDoc, kAtomIndex);
constexpr auto kPartialCharge = def<props_partial_charge>("partial_charge", kPartialChargeDoc, kAtomIndex);
constexpr MethodEntry kPropertiesMethods[] = {method<kIsValid>(),   method<kVariant>(),
                                              method<kAtoms>(),     method<kAtomType>(),
                                              method<kFormalCharge>(), method<kPartialCharge>()};

// ---- MmffAtomProperties ----

uint64_t atom_atom_type(const MmffAtomProperties& self) { return self.atom_type; }
double atom_formal_charge(const MmffAtomProperties& self) { return self.formal_charge; }
double atom_partial_charge(const MmffAtomProperties& self) { return self.partial_charge; }

constexpr auto kAtomAtomType = def<atom_atom_type>("atom_type", kAtomTypeDoc);
constexpr auto kAtomFormalCharge = def<atom_formal_charge>("formal_charge", kFormalChargeDoc);
constexpr auto kAtomPartialCharge = def<atom_partial_charge>("partial_charge", kPartialChargeDoc);
constexpr MethodEntry kAtomMethods[] = {method<kAtomAtomType>(), method<kAtomFormalCharge>(),
                                        method<kAtomPartialCharge>()};

// ---- MmffPropertiesParams ----

constexpr OptionField<MmffPropertiesParams> kFields[] = {
    field<&MmffPropertiesParams::mmff_variant>("mmff_variant", "\"MMFF94\"",
                                               "MMFF parameterization variant, normally \"MMFF94\" or \"MMFF94s\"."),
};

// ---- Molecule methods ----

std::expected<MmffPropertiesValue, MmffMolPropertiesError> mmff_properties(const Molecule& self) {
  return properties_value(self, "MMFF94");
}
std::expected<MmffPropertiesValue, MmffMolPropertiesError> mmff_properties_with_params(
    const Molecule& self, const MmffPropertiesParams& params) {
  return properties_value(self, params.mmff_variant);
}
std::expected<bool, MmffMolPropertiesError> mmff_has_all_molecule_params(const Molecule& self) {
  auto typed = type_molecule(self, "MMFF94");
  if (!typed) return std::unexpected(std::move(typed).error());
  return typed->is_valid();
}

#define BV_MMFF_TYPING_DOC "Return MMFF atom types, formal charges and partial charges for this molecule."
constexpr auto kMmffProperties = def<mmff_properties>("mmff_properties", BV_MMFF_TYPING_DOC);
constexpr auto kMmffPropertiesWithParams =
    def<mmff_properties_with_params>("mmff_properties_with_params", BV_MMFF_TYPING_DOC BV_DOC_WITH_PARAMS,
                                     ParamInfo{"params", "The MMFF typing options."});
constexpr auto kHasAllParams = def<mmff_has_all_molecule_params>(
    "mmff_has_all_molecule_params", "Return whether every atom can be parameterized by the selected MMFF variant.");

}  // namespace

const MethodEntry kMoleculeMmffMethods[] = {method<kMmffProperties>(), method<kMmffPropertiesWithParams>(),
                                            method<kHasAllParams>()};
const size_t kMoleculeMmffMethodCount = std::size(kMoleculeMmffMethods);

int register_mmff(PyObject* module) {
  if (add_exception(module, Exc::MmffMolPropertiesError) < 0) return -1;
  if (add_class<MmffVariant>(module) < 0) return -1;
  if (add_class<MmffPropertiesValue>(module) < 0) return -1;
  if (add_class<MmffAtomProperties>(module) < 0) return -1;
  return add_class<MmffPropertiesParams>(module);
}

}  // namespace brevantis::py::mmff

namespace brevantis::py {

BV_PY_ENUM_CLASS(::brevantis::mmff::MmffVariant, Value, "cap-forcefields");

ClassSlot Class<mmff::MmffPropertiesValue>::slot;
const ClassSpec Class<mmff::MmffPropertiesValue>::spec = [] {
  ClassSpec spec = class_spec<mmff::MmffPropertiesValue>(
      "MMFF parameterization result containing atom types, formal charges and partial charges in atom order.",
      mmff::kPropertiesMethods);
  spec.role = ClassRole::Result;
  spec.feature = "cap-forcefields";
  return spec;
}();

ClassSlot Class<::brevantis::mmff::MmffAtomProperties>::slot;
const ClassSpec Class<::brevantis::mmff::MmffAtomProperties>::spec = [] {
  ClassSpec spec = class_spec<::brevantis::mmff::MmffAtomProperties>(
      "MMFF type and formal/partial charge for one atom.", mmff::kAtomMethods);
  spec.role = ClassRole::Result;
  spec.feature = "cap-forcefields";
  return spec;
}();

ClassSlot Class<::brevantis::mmff::MmffPropertiesParams>::slot;
const ClassSpec Class<::brevantis::mmff::MmffPropertiesParams>::spec = [] {
  ClassSpec spec = option_class<::brevantis::mmff::MmffPropertiesParams, mmff::kFields, OptionArgs::FirstPositional>(
      BV_DOC_OPTIONS("MMFF atom typing and charge assignment"));
  spec.feature = "cap-forcefields";
  return spec;
}();

}  // namespace brevantis::py
