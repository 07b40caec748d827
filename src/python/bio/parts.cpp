// A structure taken apart and rebuilt from Python: detached parts with
// their checked construction, the source-file state and the NCS operators.

#include <string>
#include <vector>

#include "bio/debug_forms.hpp"
#include "python/binding/py_enums.hpp"
#include "python/bio/bio_classes.hpp"
#include "python/bio/structure_methods.hpp"

namespace brevantis::py {

namespace bio_binding {
namespace {

namespace bio = ::brevantis::bio;
using bio::BioStructure;
using bio::BioStructureParts;
using bio::BioStructureSourceState;

BioStructureParts into_parts(const BioStructure& s) { return s.into_parts(); }
// Returns either the structure or the BioStructureError that explains the refusal. The parts come
// in by const reference, so the same object can be used again after a failed or a successful call.
std::expected<BioStructure, bio::BioStructureError> from_parts(const BioStructureParts& parts) {
  return BioStructure::from_parts(parts);
}
// Runs the check alone and builds nothing; success carries no value, hence the void in the
// expected.
std::expected<void, bio::BioStructureError> validate_parts(const BioStructureParts& parts) {
  return parts.validate();
}
BioStructureSourceState source_state(const BioStructure& s) { return s.source_state(); }
std::vector<bio::BioNcsOperator> ncs_operators(const BioStructure& s) { return s.ncs_operators(); }

constexpr auto kIntoParts = def<into_parts>(
    "into_parts", "Return detached structure parts, including coordinates, hierarchy and metadata.");
constexpr auto kFromParts = def_static<from_parts>("from_parts",
                                                   "Construct a value from explicit detached parts; required "
                                                   "structural consistency is checked at the public "
                                                   "boundary.",
                                                   ParamInfo{"parts", "The BioStructureParts."});
constexpr auto kValidateParts = def_static<validate_parts>(
    "validate_parts", "Validate detached structure parts before constructing a live structure.",
    ParamInfo{"parts", "The BioStructureParts."});
constexpr auto kSourceState =
    def<source_state>("source_state", "Source-format state retained for structural roundtrips.");
constexpr auto kNcsOperators = def<ncs_operators>(
    "ncs_operators", "Noncrystallographic-symmetry transformations.");

// These are not methods of BioStructureParts, whose spec below passes an empty method list. The
// def entries take a BioStructure as self, while the def_static ones take no self and receive the
// parts as a plain argument.
constexpr MethodEntry kPartsMethods[] = {method<kIntoParts>(), method<kFromParts>(), method<kValidateParts>(),
                                         method<kSourceState>(), method<kNcsOperators>()};

// The enum goes through uint8_t first, so the number used to find the Python enum member lies in 0
// to 255 and widens to int64_t without a sign.
PyObject* parts_input_format(const BioStructureParts& p) {
  return module_enum_from_int(kBioCoordinateFormat, int64_t{static_cast<uint8_t>(p.input_format)});
}
constexpr GetSetEntry kPartsGetters[] = {
    getter<parts_input_format>("input_format", "Detected/declared structural input format."),
};

// Parts are immutable, so the text needs no borrow.
PyObject* parts_repr(PyObject* self) {
  const std::string text =
      "BioStructureParts(" + debug_string(as_native<BioStructureParts>(self)->value) + ")";
  return to_py(text);
}
// The array holds its entries alone, with no {0, nullptr} terminator as a PyType_Spec would have,
// so whoever reads it must go by its length.
const PyType_Slot kPartsSlots[] = {{Py_tp_repr, reinterpret_cast<void*>(&parts_repr)}};

// Returns a reference into the state object, so the conversion to a Python string has to finish
// while that object is alive.
const std::string& state_name(const BioStructureSourceState& s) { return s.name; }
double state_resolution(const BioStructureSourceState& s) { return s.resolution; }
// Keys ascending, as the map holds them; each target list as stored.
PyObject* state_conect_map(const BioStructureSourceState& s) {
  // A new dict is built on each access, so changing it from Python leaves the stored map as it
  // was. Code that reads many serials should fetch the attribute once and keep it.
  Ref dict(PyDict_New());
  if (!dict) return nullptr;
  for (const auto& [serial, targets] : s.conect_map) {
    Ref key(to_py(serial));
    Ref value(to_py(targets));
    // PyDict_SetItem takes its own references, so `key` and `value` drop theirs at the end of each
    // turn. On failure the Ref also drops the half-filled dict, and the caller sees nullptr with
    // the Python error set.
    if (!key || !value || PyDict_SetItem(dict.get(), key.get(), value.get()) < 0) return nullptr;
  }
  return dict.release();
}
bool state_has_d_fraction(const BioStructureSourceState& s) { return s.has_d_fraction; }
int32_t state_non_ascii_line(const BioStructureSourceState& s) { return s.non_ascii_line; }
// Handed over as a bare number, unlike input_format above, which becomes a member of a Python
// enum.
uint8_t state_ter_status(const BioStructureSourceState& s) { return s.ter_status; }
bool state_has_origx(const BioStructureSourceState& s) { return s.has_origx; }
// Returned without a look at has_origx; a caller must read that flag to learn whether the
// transformation belongs to the structure.
bio::BioTransform state_origx(const BioStructureSourceState& s) { return s.origx; }
const std::map<std::string, std::string>& state_info(const BioStructureSourceState& s) { return s.info; }
std::vector<std::string> state_raw_remarks(const BioStructureSourceState& s) { return s.raw_remarks; }

constexpr GetSetEntry kSourceStateGetters[] = {
    getter<state_name>("name", kDocName),
    getter<state_resolution>("resolution",
                             "Experimental resolution in angstroms as recorded in the structure."),
    getter<state_conect_map>(
        "conect_map",
        "PDB serial-to-serial connectivity; duplicate targets encode repeated\nconnectivity "
        "entries and remain distinct in each sorted target list."),
    getter<state_has_d_fraction>("has_d_fraction",
                                 "Whether the source includes deuterium-fraction annotations."),
    getter<state_non_ascii_line>("non_ascii_line",
                                 "Source line associated with non-ASCII input detection, when recorded."),
    getter<state_ter_status>("ter_status", "Source TER-record handling state."),
    getter<state_has_origx>("has_origx",
                            "Whether the structure contains an original-coordinate transformation."),
    getter<state_origx>("origx", "Original-coordinate transformation stored in the structure."),
    getter<state_info>("info", kDocInfo),
    getter<state_raw_remarks>("raw_remarks", "Original PDB REMARK records, in source order."),
};

}  // namespace

// The table sits in the unnamed namespace, so this span is how other files reach it. It points at
// the array and copies nothing, which works because the array has static storage.
const std::span<const MethodEntry> kStructurePartsMethods = kPartsMethods;

}  // namespace bio_binding

ClassSlot Class<::brevantis::bio::BioStructureParts>::slot;
// The first empty braces are the method list and the second an argument left at its default, ahead
// of the slots. What Python can do with the parts is read input_format, print them, or pass them
// to from_parts and validate_parts.
const ClassSpec Class<::brevantis::bio::BioStructureParts>::spec =
    in_bio(class_spec<::brevantis::bio::BioStructureParts>(
        "Detached structural hierarchy, coordinates and metadata used for checked BioStructure construction.",
        {}, bio_binding::kPartsGetters, {}, bio_binding::kPartsSlots));

ClassSlot Class<::brevantis::bio::BioStructureSourceState>::slot;
// Passes getters and no slots, so the state is a set of plain attributes; unlike the parts class,
// it supplies no repr of its own here.
const ClassSpec Class<::brevantis::bio::BioStructureSourceState>::spec =
    in_bio(class_spec<::brevantis::bio::BioStructureSourceState>(
        "Source-defined structure state that is not part of the atom hierarchy.", {},
        bio_binding::kSourceStateGetters));

}  // namespace brevantis::py
