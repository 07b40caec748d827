/*
 * Lays out an atom, and what hangs from it, as plain values that the archive can store and
 * compare. AtomRecord owns its parts by value: properties, optional residue information and an
 * optional attachment list. Each record struct numbers its members in fields(), and its coder
 * macro pairs with a definition macro in the matching source file. The two enums occupy one byte
 * each, and their trait specialisations decide which bytes count as members.
 */
#pragma once

// The archived atom: one record per atom, its position in the molecule
// state's list being its index.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "archive/records/property.hpp"
#include "archive/records/value_codec.hpp"

namespace brevantis::archive::records {

// Both carry the model's member number unchanged.
enum class ChiralRecord : uint8_t {
  // The numbers run from 0 to 8 without a gap, and valid() tests only an upper bound, so a new
  // member belongs at the end and must raise that bound.
  Unspecified = 0,
  TetrahedralCw,
  TetrahedralCcw,
  Other,
  Tetrahedral,
  Allene,
  SquarePlanar,
  TrigonalBipyramidal,
  Octahedral
};
// Also 0 to 8. Inserting a member before Other would move it from 8 to 9 and change what stored
// bytes mean.
enum class HybridRecord : uint8_t { Unspecified = 0, S, Sp, Sp2, Sp3, Sp2d, Sp3d, Sp3d2, Other };

template <>
struct EnumRecordTraits<ChiralRecord> {
  static constexpr std::string_view name = "ChiralRecord";
  // Byte 8 (Octahedral) passes and 9 is refused; no lower check is needed for an unsigned value.
  static constexpr bool valid(uint8_t v) { return v < 9; }
};
template <>
struct EnumRecordTraits<HybridRecord> {
  static constexpr std::string_view name = "HybridRecord";
  static constexpr bool valid(uint8_t v) { return v < 9; }
};

// Residue information; its names and codes are unchecked byte lists.
struct PdbInfo {
  Bytes atom_name;
  int32_t serial_number = 0;
  Bytes alt_loc;
  Bytes residue_name;
  int32_t residue_number = 0;
  Bytes chain_id;
  Bytes insertion_code;
  // Memberwise equality compares this and temp_factor as numbers: 0.0 equals -0.0, and a NaN makes
  // a record unequal even to itself.
  double occupancy = 0;
  double temp_factor = 0;
  bool is_hetero_atom = false;
  uint32_t secondary_structure = 0;
  uint32_t segment_number = 0;
  Bytes monomer_class;

  static constexpr std::string_view type_name = "PdbInfo";
  static constexpr auto fields() {
    // Tags 0 to 12 follow declaration order. Renumbering a member changes how records that are
    // already stored decode.
    return std::tuple{field<&PdbInfo::atom_name>(0),      field<&PdbInfo::serial_number>(1),
                      field<&PdbInfo::alt_loc>(2),        field<&PdbInfo::residue_name>(3),
                      field<&PdbInfo::residue_number>(4), field<&PdbInfo::chain_id>(5),
                      field<&PdbInfo::insertion_code>(6), field<&PdbInfo::occupancy>(7),
                      field<&PdbInfo::temp_factor>(8),    field<&PdbInfo::is_hetero_atom>(9),
                      field<&PdbInfo::secondary_structure>(10), field<&PdbInfo::segment_number>(11),
                      field<&PdbInfo::monomer_class>(12)};
  }
  BV_RECORD_CODERS(PdbInfo);
  bool operator==(const PdbInfo&) const = default;
};

struct Attachment {
  // A bare number as stored; nothing in this struct checks its range.
  uint64_t target = 0;
  std::string label;

  static constexpr std::string_view type_name = "Attachment";
  static constexpr auto fields() {
    return std::tuple{field<&Attachment::target>(0), field<&Attachment::label>(1)};
  }
  BV_RECORD_CODERS(Attachment);
  bool operator==(const Attachment&) const = default;
};

struct AtomRecord {
  uint8_t element = 0;
  // The model's signed charge as its two's-complement byte (-1 is 255).
  uint8_t formal_charge = 0;
  // Absent and zero stay distinct here, as in the other optional numbers of this record.
  std::optional<uint16_t> isotope;
  ChiralRecord chiral_tag = ChiralRecord::Unspecified;
  std::optional<uint32_t> chiral_permutation;
  bool unknown_stereo = false;
  std::optional<int32_t> mol_parity;
  std::optional<int32_t> mol_inversion_flag;
  uint8_t radical_electrons = 0;
  bool is_aromatic = false;
  HybridRecord hybridization = HybridRecord::Unspecified;
  std::optional<uint32_t> atom_map;
  bool no_implicit = false;
  bool implicit_hydrogen = false;
  uint8_t explicit_hydrogens = 0;
  std::vector<uint16_t> tracked_isotopic_hydrogens;
  std::vector<Property> props;
  uint64_t temporary_flags = 0;
  std::optional<PdbInfo> pdb_residue_info;
  // An absent list and a present empty one are different values.
  std::optional<std::vector<Attachment>> template_attachment_order;

  static constexpr std::string_view type_name = "AtomRecord";
  static constexpr auto fields() {
    using A = AtomRecord;
    // Tags 0 to 19 follow declaration order. A member left out of this tuple would still take part
    // in equality but have no tag.
    return std::tuple{field<&A::element>(0),
                      field<&A::formal_charge>(1),
                      field<&A::isotope>(2),
                      field<&A::chiral_tag>(3),
                      field<&A::chiral_permutation>(4),
                      field<&A::unknown_stereo>(5),
                      field<&A::mol_parity>(6),
                      field<&A::mol_inversion_flag>(7),
                      field<&A::radical_electrons>(8),
                      field<&A::is_aromatic>(9),
                      field<&A::hybridization>(10),
                      field<&A::atom_map>(11),
                      field<&A::no_implicit>(12),
                      field<&A::implicit_hydrogen>(13),
                      field<&A::explicit_hydrogens>(14),
                      field<&A::tracked_isotopic_hydrogens>(15),
                      field<&A::props>(16),
                      field<&A::temporary_flags>(17),
                      field<&A::pdb_residue_info>(18),
                      field<&A::template_attachment_order>(19)};
  }
  BV_RECORD_CODERS(AtomRecord);
  // Lists compare element by element in order, so the same properties in another order make an
  // unequal record.
  bool operator==(const AtomRecord&) const = default;
};

}  // namespace brevantis::archive::records
