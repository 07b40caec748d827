// The minimal classes declared in standins.hpp.

#include "python/bio/standins.hpp"

#include "python/bio/record_fields.hpp"
#include "python/bio/structure_methods.hpp"

namespace brevantis::py {
namespace bio_binding {
namespace {

using ::brevantis::bio::AtomAddress;
using ::brevantis::bio::BioTransform;
using ::brevantis::bio::PdbSeqId;
using ::brevantis::bio::ResidueAddress;

// Turns the stored code into a one-character text: code 65 gives "A", and no code gives an empty
// optional.
std::optional<std::string> seq_ins_code(const PdbSeqId& self) {
  if (!self.ins_code) return std::nullopt;
  // The count comes first and the character second. With the arguments swapped, code 65 would give
  // 65 copies of the byte 1.
  return std::string(1, static_cast<char>(*self.ins_code));
}
// Entries of a GetSetEntry table are attributes, read as seq_id.seq_num without a call;
// sequence_refs.cpp binds the same names through a method table.
constexpr GetSetEntry kSeqIdGetSet[] = {
    field_getter<&PdbSeqId::seq_num>("seq_num", "Residue sequence number, when present."),
    getter<seq_ins_code>("ins_code", "Residue insertion code retained with the sequence number."),
};

// Copies the raw name into a string of its own, so the result does not refer to storage inside the
// address.
std::string residue_name(const ResidueAddress& self) { return std::string(self.name.raw()); }
constexpr GetSetEntry kResidueAddressGetSet[] = {
    field_getter<&ResidueAddress::sequence_number>(
        "sequence_number", "Source residue sequence number, not a local row identifier."),
    field_getter<&ResidueAddress::insertion_code>("insertion_code", "Source residue insertion code."),
    getter<residue_name>("name", "Stored name of this value."),
};

std::string chain_name(const AtomAddress& self) { return std::string(self.chain_name.raw()); }
// chain_name needs a conversion and has an accessor function; the other three name the member
// directly and are handed out as stored. That leaves altloc a character code, where the insertion
// code of PdbSeqId is turned into text.
constexpr GetSetEntry kAtomAddressGetSet[] = {
    getter<chain_name>("chain_name", "Chain name recorded by the source structural address."),
    field_getter<&AtomAddress::residue>("residue", "Return the parent residue reference."),
    field_getter<&AtomAddress::logical_atom_name>(
        "logical_atom_name", "Atom name used for structural-address matching, excluding storage padding."),
    field_getter<&AtomAddress::altloc>("altloc",
                                       "Alternate-location label represented as an integer character code."),
};

constexpr GetSetEntry kTransformGetSet[] = {
    field_getter<&BioTransform::matrix>("matrix",
                                        "Return the 3 by 3 linear transformation matrix in row order."),
    field_getter<&BioTransform::translation>("translation", "Return the three-component translation vector."),
};

}  // namespace

// Adds the classes one after another and stops at the first failure, returning -1. Classes added
// before the failure stay on the module, since nothing is undone here, so the caller should treat
// a negative result as a failed module set-up. A new class in standins.hpp needs a line here as
// well as its slot and spec below.
int register_bio_standins(PyObject* module) {
  if (add_class<PdbSeqId>(module) < 0) return -1;
  if (add_class<ResidueAddress>(module) < 0) return -1;
  if (add_class<AtomAddress>(module) < 0) return -1;
  if (add_class<BioTransform>(module) < 0) return -1;
  if (add_class<::brevantis::bio::BioSoftwareClassification>(module) < 0) return -1;
  if (add_class<::brevantis::bio::BioAssemblySpecialKind>(module) < 0) return -1;
  // The last result is returned directly, so a failure here reaches the caller like the earlier
  // ones.
  return add_class<::brevantis::bio::BioHelixClass>(module);
}

}  // namespace bio_binding

// These definitions and those for PdbSeqId in sequence_refs.cpp cannot both be linked into one
// program; the same holds for BioTransform and transforms.cpp.
ClassSlot Class<::brevantis::bio::PdbSeqId>::slot;
// The method place is empty and the attribute table follows it. No constructor is passed, and the
// spec is used directly instead of through in_bio.
const ClassSpec Class<::brevantis::bio::PdbSeqId>::spec = class_spec<::brevantis::bio::PdbSeqId>(
    "Source residue sequence number plus insertion code; not a local residue row ID.", {},
    bio_binding::kSeqIdGetSet);

ClassSlot Class<::brevantis::bio::ResidueAddress>::slot;
const ClassSpec Class<::brevantis::bio::ResidueAddress>::spec = class_spec<::brevantis::bio::ResidueAddress>(
    "Structural residue address carrying sequence number, insertion code, segment and residue name; not a "
    "local "
    "row index.",
    {}, bio_binding::kResidueAddressGetSet);

ClassSlot Class<::brevantis::bio::AtomAddress>::slot;
const ClassSpec Class<::brevantis::bio::AtomAddress>::spec = class_spec<::brevantis::bio::AtomAddress>(
    "Logical structural atom address identified by chain, residue, atom name and alternate-location label.",
    {}, bio_binding::kAtomAddressGetSet);

ClassSlot Class<::brevantis::bio::BioTransform>::slot;
const ClassSpec Class<::brevantis::bio::BioTransform>::spec = class_spec<::brevantis::bio::BioTransform>(
    "Three-dimensional affine transformation used by structural symmetry and assembly metadata.", {},
    bio_binding::kTransformGetSet);

// The names and integer codes of the three enumerations come from their EnumInfo specializations
// in standins.hpp, so a changed member is edited there and not here.
BV_PY_ENUM_CLASS(::brevantis::bio::BioSoftwareClassification, Value, "cap-bio");
BV_PY_ENUM_CLASS(::brevantis::bio::BioAssemblySpecialKind, Value, "cap-bio");
BV_PY_ENUM_CLASS(::brevantis::bio::BioHelixClass, Value, "cap-bio");

}  // namespace brevantis::py
