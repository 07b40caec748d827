#pragma once

// Enumerations defined in Python terms (classes of the standard `enum`
// module, read-only maps, a named tuple) and the bridges between their
// members and native codes. The bridges look the class up on the module at
// every call, so a replaced module attribute is used from then on.

#include <cstdint>
#include <optional>
#include <string_view>

#include "python/binding/binding.hpp"

namespace brevantis::py {

// Each adds its area's vocabulary to the module, in the area's order.
int add_atom_bond_vocabulary(PyObject* module);
int add_potential_stereo_vocabulary(PyObject* module);
int add_biomolecular_vocabulary(PyObject* module);
int add_bio_coordinate_format(PyObject* module);
int add_residue_vocabulary(PyObject* module);
int add_batch_vocabulary(PyObject* module);
int add_stereo_reading_vocabulary(PyObject* module);

// What calling the module's class `class_name` with the code (or text)
// gives: the member, or nullptr with the interpreter's exception.
PyObject* module_enum_from_int(const char* class_name, int64_t code);
PyObject* module_enum_from_str(const char* class_name, std::string_view text);
// The CipDescriptor member of a label code; None for 255 (no label).
PyObject* cip_descriptor_to_enum(uint8_t code);
// A member, an integer code or the member's name in lower case, as the
// integer code (unchecked: each caller checks its own range).
bool extract_enum_argument(PyObject* o, const char* class_name, int64_t& out);
// ValueError "unsupported ResidueInfoKind code {}" outside 0-11.
bool residue_info_kind_from_code(int64_t code);

// A code of the module's enumeration `ClassName` (for example
// `EnumCode<kBondOrder>`): accepted as a member, integer or lower-case name,
// returned as the member.
template <const char* const& ClassName>
struct EnumCode {
  int64_t code;
};
template <const char* const& ClassName>
struct Arg<EnumCode<ClassName>> {
  using holder = int64_t;
  static constexpr const char* type_text = ClassName;
  static bool convert(PyObject* o, holder& out) { return extract_enum_argument(o, ClassName, out); }
  static EnumCode<ClassName> get(holder& h) { return {h}; }
};
template <const char* const& ClassName>
PyObject* to_py(EnumCode<ClassName> v) {
  return module_enum_from_int(ClassName, v.code);
}
template <const char* const& ClassName>
struct ResultType<EnumCode<ClassName>> {
  static constexpr const char* text = ClassName;
};

inline constexpr const char* kHybridization = "Hybridization";
inline constexpr const char* kBondOrder = "BondOrder";
inline constexpr const char* kChiralTag = "ChiralTag";
inline constexpr const char* kBondDirection = "BondDirection";
inline constexpr const char* kBondStereo = "BondStereo";
inline constexpr const char* kBioCoordinateFormat = "BioCoordinateFormat";
inline constexpr const char* kResidueInfoKind = "ResidueInfoKind";

}  // namespace brevantis::py
