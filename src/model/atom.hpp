#pragma once

// The atom record and the small records it holds.

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "containers/thin_vector.hpp"
#include "ids/ids.hpp"
#include "model/codes.hpp"
#include "model/compact_optional.hpp"
#include "model/errors.hpp"
#include "model/optional_box.hpp"
#include "model/properties/property_store.hpp"
#include "model/properties/property_text.hpp"
#include "model/rare_fields_box.hpp"

namespace brevantis::model {

// Valences recorded by an atom's source; -1 means not recorded.
struct SourceAtomValenceFacts {
  int8_t explicit_valence = -1;
  int8_t implicit_valence = -1;
  bool operator==(const SourceAtomValenceFacts&) const = default;
};

struct AtomPdbResidueInfo {
  properties::PropertyText atom_name;
  int32_t serial_number = 0;
  properties::PropertyText alt_loc;
  properties::PropertyText residue_name;
  int32_t residue_number = 0;
  properties::PropertyText chain_id;
  properties::PropertyText insertion_code;
  double occupancy = 0.0;
  double temp_factor = 0.0;
  bool is_hetero_atom = false;
  uint32_t secondary_structure = 0;
  uint32_t segment_number = 0;
  properties::PropertyText monomer_class;
  // Floats by ordinary equality, so a NaN occupancy is unequal to itself.
  bool operator==(const AtomPdbResidueInfo&) const = default;
};

struct TemplateAttachment {
  AtomId target;
  std::string label;
  bool operator==(const TemplateAttachment&) const = default;
};

struct TemplateAttachmentOrder {
  std::vector<TemplateAttachment> entries;

  // A well-formed order: at least one entry, no target and no label twice.
  static std::expected<TemplateAttachmentOrder, TemplateAttachmentOrderError> new_(
      std::vector<TemplateAttachment> entries);

  bool operator==(const TemplateAttachmentOrder&) const = default;
};

// The fields of an atom that most atoms never set, boxed together: an atom
// holds one word for all of them.
struct AtomRareFields {
  containers::ThinVector<uint16_t> tracked_isotopic_hydrogens;
  OptionalBox<AtomPdbResidueInfo> pdb_residue_info;
  OptionalBox<TemplateAttachmentOrder> template_attachment_order;
  CompactOptional<uint16_t> isotope;
  CompactOptional<uint32_t> chiral_permutation;
  CompactOptional<int32_t> mol_parity;
  CompactOptional<int32_t> mol_inversion_flag;
  CompactOptional<uint32_t> atom_map;
  uint64_t temporary_flags = 0;

  bool operator==(const AtomRareFields&) const = default;
};

// The fields of an atom that can own heap storage; almost no atom owns any.
struct AtomOwnedFields {
  properties::PropertyStore props;
  RareFieldsBox<AtomRareFields> rare_fields;

  bool operator==(const AtomOwnedFields&) const = default;
};

// The fields of an atom that own nothing, apart from the owning ones: a copy
// of them is a copy of their bytes. One byte each, so that a blank record
// is a handful of wide stores and carries no padding holes.
struct AtomValueFields {
  int8_t formal_charge = 0;
  uint8_t explicit_hydrogens = 0;
  ChiralTag chiral_tag = ChiralTag::Unspecified;
  bool unknown_stereo = false;
  bool implicit_hydrogen = false;
  bool is_aromatic = false;
  bool no_implicit = false;
  int8_t radical_electrons = 0;
  Hybridization hybridization = Hybridization::Unspecified;
  SourceAtomValenceFacts source_valence_facts;

  bool operator==(const AtomValueFields&) const = default;
};
static_assert(std::is_trivially_copyable_v<AtomValueFields>);

struct AtomProperties : AtomOwnedFields, AtomValueFields {
  // The rarely set fields: blank ones when the atom has none set.
  const AtomRareFields& rare() const { return rare_fields.get(); }
  // The rarely set fields for writing; the atom's box of them is made on the
  // first call.
  AtomRareFields& rare_for_edit() { return rare_fields.edit(); }
  // Writes one rarely set field; a blank value on an atom without any makes
  // no box.
  template <class Member, class Value>
  void set_rare(Member AtomRareFields::* field, Value&& value) {
    rare_fields.set(field, std::forward<Value>(value));
  }

  // Replaces the order as a whole (readers of stored molecules).
  void set_template_attachment_order(std::optional<TemplateAttachmentOrder> order) {
    if (order) {
      rare_for_edit().template_attachment_order = std::move(*order);
    } else if (rare_fields.made()) {
      rare_for_edit().template_attachment_order = std::nullopt;
    }
  }

  // Carries the attachment order through a renumbering of atoms: `mapping`
  // gives, per old atom index, the new index or nothing for a removed atom.
  // On failure the order is left as it was.
  std::expected<void, TemplateAttachmentOrderError> remap_template_attachment_order(
      std::span<const std::optional<AtomId>> mapping);

  bool operator==(const AtomProperties&) const = default;
};

struct Atom {
  // The fields after it sit in its tail padding, so that a row is four words.
  // Nothing may copy the properties as raw bytes of their full size: that
  // would overwrite the element and the id.
  [[no_unique_address]] AtomProperties properties;
  uint8_t element = 0;  // atomic number; 0 is the dummy atom
  AtomId id;

  // Provided rather than implied: rows are made blank by the thousand (the
  // parser sizes its rows up front), and an implied constructor would first
  // clear the whole record byte by byte before setting its fields.
  Atom() noexcept {}
  Atom(AtomProperties properties, AtomId id, uint8_t element)
      : properties(std::move(properties)), element(element), id(id) {}

  static Atom new_(AtomId id, uint8_t element) { return Atom{AtomProperties{}, id, element}; }

  // The atom's own properties in insertion order, without the computed ones
  // (what a reaction carries from a reactant atom to its product atom).
  std::expected<std::vector<std::pair<const properties::PropertyText*, const properties::PropertyValue*>>,
                properties::PropertyValueError>
  user_property_entries() const;

  bool operator==(const Atom&) const = default;
};
// Parsers make rows by the thousand and molecules hold them for their life.
static_assert(sizeof(Atom) == 32);

void debug_fmt(DebugWriter& w, const SourceAtomValenceFacts& f);
void debug_fmt(DebugWriter& w, const AtomPdbResidueInfo& r);
void debug_fmt(DebugWriter& w, const TemplateAttachment& a);
void debug_fmt(DebugWriter& w, const TemplateAttachmentOrder& o);
void debug_fmt(DebugWriter& w, const AtomProperties& p);
void debug_fmt(DebugWriter& w, const Atom& a);

}  // namespace brevantis::model
