// Potential stereo from Python: the parameters, the result and its rows.

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "operations/cip/ops_stereoisomers.hpp"
#include "python/binding/classes.hpp"
#include "python/binding/method_docs.hpp"
#include "python/binding/module.hpp"
#include "python/binding/options.hpp"
#include "python/binding/py_enums.hpp"
#include "python/binding/text_repr.hpp"
#include "python/errors/errors.hpp"

namespace brevantis::py::cip {

namespace ps = ::brevantis::stereo::potential_stereo;

// Makes potential-stereo perception callable on a Molecule from Python and presents its outcome as
// Python values. Both molecule methods end in perceive_with_params, which moves the perception and
// the optional cleaned molecule into one result value. The getters of that value return by value,
// and the row classes read their fields from those copies. Native enum values leave as text handed
// to module enums, so the getters rely on the vocabulary that register_potential_stereo adds after
// the exception and the classes.
struct PotentialStereoResultValue {
  ps::PotentialStereoResult perception;
  // Empty unless the operation produced a cleaned molecule; result_cleaned turns the empty state
  // into None.
  std::optional<operations::Molecule> cleaned_molecule;
};

}  // namespace brevantis::py::cip

namespace brevantis::py {
// These declarations stand ahead of the getters and slots that use the classes, because an
// explicit specialisation has to be declared before the first use that would instantiate the
// template. Their static members are defined near the end of the file.
BV_PY_CLASS(::brevantis::stereo::potential_stereo::PotentialStereoParams, "PotentialStereoParams", WithDict);
BV_PY_CLASS(cip::PotentialStereoResultValue, "PotentialStereoResult", Plain);
BV_PY_CLASS(::brevantis::stereo::potential_stereo::PotentialStereoInfo, "PotentialStereoInfo", Plain);
BV_PY_CLASS(::brevantis::stereo::potential_stereo::PotentialStereoCenter, "PotentialStereoCenter", Plain);
BV_PY_CLASS(::brevantis::stereo::potential_stereo::RingStereoRelation, "RingStereoRelation", Plain);
}  // namespace brevantis::py

namespace brevantis::py::cip {
namespace {

using operations::Molecule;
using ps::PotentialStereoCenter;
using ps::PotentialStereoInfo;
using ps::PotentialStereoParams;
using ps::RingStereoRelation;

// One row per option, tying a native member to its Python name. The default is given as text for
// the documentation, apart from the initialiser in the native struct, so changing one means
// changing the other.
constexpr OptionField<PotentialStereoParams> kParamFields[] = {
    field<&PotentialStereoParams::clean>("clean", "False",
                                         "Whether invalid stereo annotations are cleaned during perception."),
    field<&PotentialStereoParams::flag_possible>("flag_possible", "True",
                                                 "Whether potential stereocenters are flagged even if unspecified."),
    field<&PotentialStereoParams::allow_nontetrahedral>(
        "allow_nontetrahedral", "True", "Whether non-tetrahedral stereochemistry is considered."),
};

std::expected<PotentialStereoResultValue, operations::OperationError> perceive_with_params(
    const Molecule& self, const PotentialStereoParams& params) {
  auto out = operations::potential_stereo_with_params(self, params);
  // The native error travels on as it is; turning it into a Python exception is left to the
  // binding around def.
  if (!out) return std::unexpected(std::move(out).error());
  // `out` is a local about to die, so both parts are moved and neither the record vectors nor the
  // molecule is copied.
  return PotentialStereoResultValue{std::move(out->perception), std::move(out->cleaned_molecule)};
}
// The defaults come from the initialisers of PotentialStereoParams, not from the strings in
// kParamFields.
auto perceive(const Molecule& self) { return perceive_with_params(self, PotentialStereoParams{}); }

constexpr ParamInfo kPotentialStereoParams{"params", "The potential stereo perception parameters."};
constexpr auto kPotentialStereoWithParams = def<perceive_with_params>(
    "potential_stereo_with_params",
    "Return the potential stereo atoms and bonds with their specification state, the atom ranks and ring "
    "relations; leave the source unchanged.",
    kPotentialStereoParams);
constexpr auto kPotentialStereo =
    def<perceive>("potential_stereo", "Return the potential stereo perception with the default parameters.")
        .runs(kPotentialStereoWithParams);

// ---- result ----

std::vector<PotentialStereoInfo> result_stereo(const PotentialStereoResultValue& self) {
  // Returns a copy, so the rows handed out don't refer back into the result and may outlive it.
  return self.perception.stereo;
}
std::vector<uint32_t> result_ranks(const PotentialStereoResultValue& self) { return self.perception.atom_ranks; }
std::vector<RingStereoRelation> result_relations(const PotentialStereoResultValue& self) {
  return self.perception.ring_relations;
}
std::optional<Molecule> result_cleaned(const PotentialStereoResultValue& self) {
  if (!self.cleaned_molecule) return std::nullopt;
  // Each read clones, so editing the molecule obtained from one read changes neither the held
  // molecule nor the one a later read gives.
  return self.cleaned_molecule->clone();
}
// Counts the stereo records, not the ring relations. As the sequence length it also decides truth
// in Python: a result without records is false in an `if`.
Py_ssize_t result_len(PyObject* self) {
  return static_cast<Py_ssize_t>(as_native<PotentialStereoResultValue>(self)->value.perception.stereo.size());
}
PyObject* result_repr(PyObject* self) {
  // Shares result_len with the length slot, so the two can't disagree: three records give
  // "PotentialStereoResult(records=3)".
  return to_py("PotentialStereoResult(records=" + std::to_string(result_len(self)) + ")");
}
constexpr GetSetEntry kResultGetSet[] = {
    getter<result_stereo>("stereo", "The potential stereo atoms and bonds, in perception order."),
    getter<result_ranks>("atom_ranks", "One rank per atom: the ranks used by stereo perception."),
    getter<result_relations>("ring_relations", "Relative orientation of stereocentres in rings."),
    getter<result_cleaned>("cleaned_molecule", "The cleaned molecule when cleaning was asked for, else None."),
};
const PyType_Slot kResultSlots[] = {{Py_tp_repr, reinterpret_cast<void*>(result_repr)},
                                    {Py_sq_length, reinterpret_cast<void*>(result_len)}};

// ---- rows ----

PyObject* enum_member(const char* name, std::string_view text) {
  // The Ref owns the temporary string for the length of the lookup, which gets a borrowed pointer.
  // A failed conversion returns null at once, leaving its exception in place.
  Ref value(to_py(text));
  if (!value) return nullptr;
  return module_enum_member(name, value.get());
}
// The enum class is named by a string that the compiler doesn't check, here and in the two getters
// below, so renaming a Python enum means changing these literals too.
PyObject* info_type(const PotentialStereoInfo& self) {
  return enum_member("PotentialStereoType", ps::enum_name(self.stereo_type));
}
PyObject* info_specified(const PotentialStereoInfo& self) {
  return enum_member("PotentialStereoSpecified", ps::enum_name(self.specified));
}
PyObject* info_descriptor(const PotentialStereoInfo& self) {
  return enum_member("PotentialStereoDescriptor", ps::enum_name(self.descriptor));
}
PotentialStereoCenter info_center(const PotentialStereoInfo& self) { return self.centered_on; }
uint32_t info_permutation(const PotentialStereoInfo& self) { return self.permutation; }
std::vector<std::optional<size_t>> info_controlling(const PotentialStereoInfo& self) {
  std::vector<std::optional<size_t>> out;
  // Keeps the positions: an absent atom becomes None instead of being dropped, so atom 4, an
  // absent one and atom 7 give [4, None, 7].
  for (const auto& a : self.controlling_atoms) out.push_back(a ? std::optional<size_t>(a->value) : std::nullopt);
  return out;
}
// Used by the centre's own repr and inside info_repr, so both show a centre alike, for example
// "PotentialStereoCenter(kind='atom', index=3)".
std::string center_text(const PotentialStereoCenter& c) {
  return "PotentialStereoCenter(kind='" + std::string(ps::enum_name(c.kind)) + "', index=" + std::to_string(c.index) +
         ")";
}
PyObject* info_repr(PyObject* self) {
  const PotentialStereoInfo& i = as_native<PotentialStereoInfo>(self)->value;
  return to_py("PotentialStereoInfo(stereo_type='" + std::string(ps::enum_name(i.stereo_type)) + "', specified='" +
               std::string(ps::enum_name(i.specified)) + "', centered_on=" + center_text(i.centered_on) +
               ", descriptor='" + std::string(ps::enum_name(i.descriptor)) +
               "', permutation=" + std::to_string(i.permutation) + ")");
}
constexpr GetSetEntry kInfoGetSet[] = {
    getter<info_type>("stereo_type", "The kind of potential stereogenic atom or bond."),
    getter<info_specified>("specified", "Whether the feature's stereochemistry is specified."),
    getter<info_center>("centered_on", "The atom or bond the feature is centred on."),
    getter<info_descriptor>("descriptor", "The local stereo descriptor kept by the perception."),
    getter<info_permutation>("permutation", "The non-tetrahedral permutation code; 0 otherwise."),
    getter<info_controlling>("controlling_atoms", "The atoms that define the feature; None for an absent one."),
};
const PyType_Slot kInfoSlots[] = {{Py_tp_repr, reinterpret_cast<void*>(info_repr)}};

// Gives plain text, unlike the enum getters of PotentialStereoInfo, which return members of module
// enums.
std::string center_kind(const PotentialStereoCenter& self) { return std::string(ps::enum_name(self.kind)); }
size_t center_index(const PotentialStereoCenter& self) { return self.index; }
PyObject* center_repr(PyObject* self) { return to_py(center_text(as_native<PotentialStereoCenter>(self)->value)); }
constexpr GetSetEntry kCenterGetSet[] = {
    getter<center_kind>("kind", "\"atom\" or \"bond\"."),
    getter<center_index>("index", "The atom or bond index."),
};
const PyType_Slot kCenterSlots[] = {{Py_tp_repr, reinterpret_cast<void*>(center_repr)}};

// Unwraps the typed atom index into a plain integer, as relation_other does.
size_t relation_atom(const RingStereoRelation& self) { return self.atom.value; }
size_t relation_other(const RingStereoRelation& self) { return self.other.value; }
bool relation_same(const RingStereoRelation& self) { return self.same_orientation; }
constexpr GetSetEntry kRelationGetSet[] = {
    getter<relation_atom>("atom", "The first stereocentre."),
    getter<relation_other>("other", "The other stereocentre."),
    getter<relation_same>("same_orientation", "Whether the two centres have the same relative orientation."),
};

}  // namespace

const MethodEntry kMoleculePotentialStereoMethods[] = {method<kPotentialStereoWithParams>(),
                                                       method<kPotentialStereo>()};
// Taken from the array itself, so the count follows when a method is added to the table.
const size_t kMoleculePotentialStereoMethodCount = std::size(kMoleculePotentialStereoMethods);

std::string params_text(const PotentialStereoParams& p) {
  // Writes lower-case words, not Python's True and False: a set flag reads "clean=true".
  auto flag = [](bool b) { return b ? std::string("true") : std::string("false"); };
  return "PotentialStereoParams(clean=" + flag(p.clean) + ", flag_possible=" + flag(p.flag_possible) +
         ", allow_nontetrahedral=" + flag(p.allow_nontetrahedral) + ")";
}
const PyType_Slot kParamsSlots[] = {
    {Py_tp_repr, reinterpret_cast<void*>(&text_repr<PotentialStereoParams, params_text>)}};

}  // namespace brevantis::py::cip

namespace brevantis::py {

namespace ps = ::brevantis::stereo::potential_stereo;

ClassSlot Class<ps::PotentialStereoParams>::slot;
// Built by a lambda because the spec from option_class still needs its repr slot set before it
// becomes const.
const ClassSpec Class<ps::PotentialStereoParams>::spec = [] {
  ClassSpec spec =
      option_class<ps::PotentialStereoParams, cip::kParamFields>(BV_DOC_OPTIONS("potential stereocenter perception"));
  spec.slots = cip::kParamsSlots;
  return spec;
}();

ClassSlot Class<cip::PotentialStereoResultValue>::slot;
const ClassSpec Class<cip::PotentialStereoResultValue>::spec = class_spec<cip::PotentialStereoResultValue>(
    "The potential stereo atoms and bonds of a molecule, the ranks and ring relations of the perception.", {},
    cip::kResultGetSet, {}, cip::kResultSlots);

ClassSlot Class<ps::PotentialStereoInfo>::slot;
const ClassSpec Class<ps::PotentialStereoInfo>::spec = class_spec<ps::PotentialStereoInfo>(
    "One potential stereo atom or bond.", {}, cip::kInfoGetSet, {}, cip::kInfoSlots);

ClassSlot Class<ps::PotentialStereoCenter>::slot;
const ClassSpec Class<ps::PotentialStereoCenter>::spec = class_spec<ps::PotentialStereoCenter>(
    "The atom or bond a potential stereo feature is centred on.", {}, cip::kCenterGetSet, {}, cip::kCenterSlots);

ClassSlot Class<ps::RingStereoRelation>::slot;
const ClassSpec Class<ps::RingStereoRelation>::spec = class_spec<ps::RingStereoRelation>(
    "The relative orientation of two stereocentres of one ring system.", {}, cip::kRelationGetSet);

int register_potential_stereo(PyObject* module) {
  // The steps run in order and `||` stops at the first failure, so a failed exception leaves the
  // classes unregistered. Every failing step ends in -1, the usual sign to module initialisation
  // that an exception is set.
  if (add_exception(module, Exc::PotentialStereoError) < 0 ||
      add_classes<ps::PotentialStereoParams, ps::PotentialStereoCenter, ps::PotentialStereoInfo,
                  ps::RingStereoRelation, cip::PotentialStereoResultValue>(module) < 0) {
    return -1;
  }
  return add_potential_stereo_vocabulary(module);
}

}  // namespace brevantis::py
