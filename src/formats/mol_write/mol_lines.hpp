#pragma once
// Pieces both MOL forms write: fixed-width fields, property texts, atom
// symbols, valence fields, parities, the header and bond types.

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "elements/element.hpp"
#include "formats/mol_write/mol_write_errors.hpp"
#include "formats/mol_write/mol_write_params.hpp"
#include "model/atom.hpp"
#include "model/properties/property_value.hpp"
#include "model/query/query_graph.hpp"
#include "stereo/wedges/wedge_state.hpp"

namespace brevantis::formats::mol_write {

// An integer right-aligned in `width` columns; a longer number widens the
// field.
void append_int(std::string& out, int64_t value, int width);
// put_int's path for any value.
char* put_int_general(char* p, int64_t value, int width);
// The same field written at `p`, which has room for max(width, 24) bytes;
// returns the end of the field. Most fields hold one or two digits (zeros,
// counts, codes, the atom numbers of small molecules): inline, the spaces
// and the digits go in without building the number's row. A narrower width
// (0 for the unpadded V3000 fields) widens to the digits.
inline char* put_int(char* p, int64_t value, int width) {
  if (value < 0 || value >= 100 || width > 24) return put_int_general(p, value, width);
  width = std::max(width, value >= 10 ? 2 : 1);
  std::memcpy(p, "                        ", 24);
  if (value < 10) {
    p[width - 1] = static_cast<char>('0' + value);
  } else {
    p[width - 2] = static_cast<char>('0' + value / 10);
    p[width - 1] = static_cast<char>('0' + value % 10);
  }
  return p + width;
}
// A number that is never negative (a count, an atom or bond number, a
// code) without padding, as put_int writes it in width 0, at `p`, which has
// room for 24 bytes. Up to three digits go in alone, without the row of
// spaces put_int stores first, so a line of such fields may be bounded by
// its digits: the spaces are written only past 999.
inline char* put_unpadded_count(char* p, uint64_t value) {
  if (value < 10) {
    *p = static_cast<char>('0' + value);
    return p + 1;
  }
  if (value < 100) {
    p[0] = static_cast<char>('0' + value / 10);
    p[1] = static_cast<char>('0' + value % 10);
    return p + 2;
  }
  if (value < 1000) {
    p[0] = static_cast<char>('0' + value / 100);
    p[1] = static_cast<char>('0' + value / 10 % 10);
    p[2] = static_cast<char>('0' + value % 10);
    return p + 3;
  }
  return put_int_general(p, static_cast<int64_t>(value), 0);
}
// An integer that must fit its columns: a wider one would shift the fields
// after it, so it fails naming `field`.
std::expected<void, MolWriteError> append_fixed_int(std::string& out, int64_t value, int width,
                                                    std::string_view field);
MolWriteError fixed_int_error(int64_t value, int width, std::string_view field);
// A finite real in fixed-point form, right-aligned in `width` columns.
void append_real(std::string& out, double value, int width, int decimals);
// put_real's general path, from the exact digits.
char* put_real_exact(char* p, char* limit, double value, int width, int decimals);
// append_real's quick path, from the value scaled to an integer count of the
// last decimal: false, and nothing appended, where that could round
// differently from the exact digits.
bool append_real_scaled(std::string& out, double value, int width, int decimals);
// The quick path written at `p`, which has room for 32 bytes; returns the
// end of the field, or null where append_real_scaled declines (and for a
// width above 32).
char* put_real_scaled(char* p, double value, int width, int decimals);
// The ten columns of a V2000 coordinate (four decimals) written at `p`, for
// a magnitude below 1e4 that is not within 1e-7 of a rounding tie: the
// value scaled to units of the last decimal is then an exact integer
// after rounding, and no digit row is built. Null elsewhere (NaN and
// infinities included), nothing written.
char* put_coordinate(char* p, double value);
// The three V2000 coordinate fields of a point (30 columns) at `p`; null
// where put_coordinate declines one of them.
char* put_v2000_point(char* p, const std::array<double, 3>& point);
// A V3000 coordinate in the default precision (six decimals, no padding)
// written at `p`, which has room for 16 bytes, on the same terms as
// put_coordinate.
char* put_v3000_coordinate(char* p, double value);
// The three coordinates of a point, each after a space, as put_v3000_coordinate
// writes them, at `p` (room for 48 bytes); null where it declines one of
// them.
char* put_v3000_point(char* p, const std::array<double, 3>& point);
// The field of append_real written at `p`; null, and nothing written, when it
// would pass `limit` (or the value has more than 64 digits). Inline: every
// coordinate passes here.
inline char* put_real(char* p, char* limit, double value, int width, int decimals) {
  // A coordinate the quick path declines is near a tie or out of its range:
  // the scaled path would decline it again, so it goes to the exact digits.
  if (width == 10 && decimals == 4 && limit - p >= 10) {
    if (char* end = put_coordinate(p, value)) return end;
    return put_real_exact(p, limit, value, width, decimals);
  }
  if (width == 0 && decimals == 6 && limit - p >= 16) {
    if (char* end = put_v3000_coordinate(p, value)) return end;
    return put_real_exact(p, limit, value, width, decimals);
  }
  if (limit - p >= std::max(width, 32)) {
    if (char* end = put_real_scaled(p, value, width, decimals)) return end;
  }
  return put_real_exact(p, limit, value, width, decimals);
}

// The bytes of a text of at most three (nearly every atom symbol) at `p`,
// one by one: a copy of varying length is a call.
inline void put_short_text(char* p, std::string_view text) {
  switch (text.size()) {
    case 3:
      p[2] = text[2];
      [[fallthrough]];
    case 2:
      p[1] = text[1];
      [[fallthrough]];
    case 1:
      p[0] = text[0];
      break;
    default:
      break;
  }
}

// Refuses a text that holds a line feed: it would end the line early.
// Whether a line would end an SDF record where it stands.
inline bool begins_record_end(std::string_view line) { return line.substr(0, 4) == "$$$$"; }
std::expected<void, MolWriteError> check_one_line(std::string_view text, std::string_view field);
// For a text that is a line of the block on its own (a header line, an
// alias): one line, and not one that an SDF record would end at.
std::expected<void, MolWriteError> check_own_line(std::string_view text, std::string_view field);

std::string property_text(const model::properties::PropertyValue& value);

// The atom's property `key` as a signed 32-bit integer, 0 when absent.
std::expected<int32_t, MolBlockWriteError> atom_i32_property(const model::Atom& atom, std::string_view key);
// The same from the value already looked up (null when absent).
std::expected<int32_t, MolBlockWriteError> atom_i32_value(const model::Atom& atom, std::string_view key,
                                                          const model::properties::PropertyValue* value);

// The atom's symbol: "R#" for an R-group atom, the element symbol, a dummy
// atom's label, the symbol a query atom of atomic number 0 stands for
// (`query`, when its row takes part), else "R"; with `pad`, filled to three
// columns.
std::expected<std::string, MolWriteError> atom_symbol(const model::Atom& atom, bool pad,
                                                      const model::query::QueryAtom* query);
// The parts of atom_symbol_text that few atoms reach.
MolWriteError unknown_element_error();
std::string_view dummy_atom_symbol(const model::properties::PropertyValue* dummy_label,
                                   const model::query::QueryAtom* query, std::string& storage);
// `atom_symbol` from the atom's "_MolFileRLabel" and "dummyLabel" values
// already looked up (null when absent); a dummy label's text is kept in
// `storage`, which the result may view. Inline: every atom line asks, and
// nearly every atom takes its element's symbol.
inline std::expected<std::string_view, MolWriteError> atom_symbol_text(
    const model::Atom& atom, const model::properties::PropertyValue* r_label,
    const model::properties::PropertyValue* dummy_label, const model::query::QueryAtom* query,
    std::string& storage) {
  if (r_label != nullptr) return "R#";
  if (atom.element > 0) {
    const auto known = elements::vocabulary::element_symbol(atom.element);
    if (!known) return std::unexpected(unknown_element_error());
    return *known;
  }
  return dummy_atom_symbol(dummy_label, query, storage);
}
// Whether the element writes its valence field from the atom's record
// alone (elements 0, 1, 5-9, 15-17, 35 and 53).
inline bool valence_field_from_record_alone(uint8_t element) {
  constexpr uint64_t kFromRecordAlone = (uint64_t{1} << 0) | (uint64_t{1} << 1) | (uint64_t{0x1F} << 5) |
                                        (uint64_t{0x7} << 15) | (uint64_t{1} << 35) | (uint64_t{1} << 53);
  return element < 64 && ((kFromRecordAlone >> element) & 1) != 0;
}
std::expected<int32_t, MolWriteError> valence_field_general(const PreparedMolBlock& mol, size_t atom);
// Whether the valence field is 0 from the atom's record alone: such an
// element without radicals whose implicit hydrogens are counted.
inline bool valence_field_zero_by_record(const model::Atom& a) {
  return a.properties.radical_electrons <= 0 && !a.properties.no_implicit &&
         valence_field_from_record_alone(a.element);
}
// The valence field of an atom line. Inline: nearly every atom is such an
// element without radicals whose implicit hydrogens are counted, which
// writes 0; the others take the general path, which makes the same tests
// first.
inline std::expected<int32_t, MolWriteError> valence_field(const PreparedMolBlock& mol, size_t atom) {
  if (valence_field_zero_by_record(mol.topology.atoms()[atom])) return 0;
  return valence_field_general(mol, atom);
}
// Parities from the 3D geometry; empty, every parity 0, without a real 3D
// conformer (read them through `parity_of`).
std::vector<int32_t> atom_parities(const PreparedMolBlock& mol);
inline int32_t parity_of(std::span<const int32_t> parities, size_t atom) {
  return atom < parities.size() ? parities[atom] : 0;
}
// Line 2 appended to `out`.
std::expected<void, MolWriteError> append_program_line(
    std::string& out, const model::properties::MoleculeProperties& properties, bool has_points, bool is_3d);
// Lines 1 to 3 of either form.
std::expected<void, MolWriteError> append_header(std::string& out, const PreparedMolBlock& mol);
std::expected<uint32_t, MolWriteError> chiral_flag(const model::properties::MoleculeProperties& properties);

int32_t implicit_hydrogens(const PreparedMolBlock& mol, size_t atom);
size_t neighbour_count(const PreparedMolBlock& mol, size_t atom);

// Stored plus implicit hydrogens (the implicit ones unless `no_implicit`).
int64_t hydrogen_count(const PreparedMolBlock& mol, size_t atom);
// Whether an atom has radicals, the first test of `radical_code`: inline, so
// that a loop over atoms calls `radical_code` only for those.
inline bool has_radicals(const model::Atom& atom) { return atom.properties.radical_electrons > 0; }

// Lines of the atoms from `first` written in place at the end of `out`,
// each by `put(p, atom)` into at most `room` bytes, returning the line's end
// or nullptr for the first atom it leaves to the general loop; returns that
// atom (`atom_count` when every line was written).
template <class Put>
size_t append_atom_lines_while(std::string& out, size_t first, size_t atom_count, size_t room, Put put) {
  size_t i = first;
  const size_t start = out.size();
  out.resize_and_overwrite(start + room * (atom_count - first), [&](char* data, size_t) {
    char* p = data + start;
    for (; i < atom_count; ++i) {
      char* const end = put(p, i);
      if (end == nullptr) break;
      p = end;
    }
    return static_cast<size_t>(p - data);
  });
  return i;
}
// The radical code of an atom that has radicals and some neighbour or
// hydrogen: 2 for an odd, 3 for an even count.
std::optional<int32_t> radical_code(const PreparedMolBlock& mol, size_t atom);
PointFacts point_facts(std::span<const std::array<double, 3>> points);
// Refuses a coordinate that is not a finite number, as the facts gathered
// when the points were taken tell.
std::expected<void, MolWriteError> check_finite_points(const PreparedMolBlock& mol);

// The bond type field of a bond of `order`, flagged aromatic or not; only
// the V3000 form has a code for hydrogen bonds.
constexpr int bond_type_code(model::BondOrder order, bool aromatic, bool v3000) {
  switch (order) {
    case model::BondOrder::Single:
      return aromatic ? 4 : 1;
    case model::BondOrder::Double:
      return aromatic ? 4 : 2;
    case model::BondOrder::Triple:
      return 3;
    case model::BondOrder::Aromatic:
      return 4;
    case model::BondOrder::Hydrogen:
      return v3000 ? 10 : 0;
    case model::BondOrder::Dative:
      return 9;
    case model::BondOrder::Zero:
      return 1;
    default:
      return 0;
  }
}
// Inline: every bond line asks.
inline int bond_type(const model::Bond& bond, bool v3000) {
  return bond_type_code(bond.order, bond.is_aromatic, v3000);
}
// The codes of one form by order and flag, one load instead of the
// switch's jumps.
template <bool kV3000>
inline constexpr std::array<uint8_t, 512> kBondTypeCodes = [] {
  std::array<uint8_t, 512> codes{};
  for (size_t k = 0; k < codes.size(); ++k) {
    codes[k] = static_cast<uint8_t>(bond_type_code(static_cast<model::BondOrder>(k / 2), k % 2 != 0, kV3000));
  }
  return codes;
}();
// Every V2000 code is a single digit.
inline int v2000_bond_type(const model::Bond& bond) {
  return kBondTypeCodes<false>[2 * static_cast<size_t>(bond.order) + (bond.is_aromatic ? 1 : 0)];
}
inline int v3000_bond_type(const model::Bond& bond) {
  return kBondTypeCodes<true>[2 * static_cast<size_t>(bond.order) + (bond.is_aromatic ? 1 : 0)];
}

// Whether the bond's wedge state shows in its line. A double bond that was
// aromatic never shows one: both forms leave the crossed mark off it and
// its state is never a wedge, so finding the state (a potential-stereo test
// per Kekulé double bond) is spared.
// Inline: every bond of a block is asked.
inline bool state_is_drawn(const PreparedMolBlock& mol, const model::Bond& bond) {
  return bond.order != model::BondOrder::Double || !mol.was_aromatic(bond.id);
}

// Whether the bond is single, carries no direction and is no wedge the
// wedging step chose: its state is then the default one, found without the
// general rule (which most bonds of a block would otherwise go through).
inline bool single_bond_without_direction_or_wedge(const PreparedMolBlock& mol, const model::Bond& bond) {
  if (bond.order != model::BondOrder::Single || bond.direction != model::BondDirection::None) return false;
  const auto& wedges = mol.wedges.wedges;
  return wedges.empty() || !wedges.contains(bond.id);
}

// The wedge states of a block's bonds. Only those other than the default
// state are held, in bond order: most blocks have none, so writing them
// keeps no row per bond.
class WedgeStates {
  using Entry = std::pair<size_t, stereo::wedges::BondWedgeState>;

 public:
  // Reads the states of bonds asked in increasing order. A value of its
  // own, so that a loop writing lines keeps it in registers.
  class Cursor {
   public:
    stereo::wedges::BondWedgeState of(size_t bond) {
      const stereo::wedges::BondWedgeState* state = marked(bond);
      return state != nullptr ? *state : stereo::wedges::BondWedgeState{};
    }
    // The held state of the bond; null for the default one.
    const stereo::wedges::BondWedgeState* marked(size_t bond) {
      while (next_ != end_ && next_->first < bond) ++next_;
      if (next_ != end_ && next_->first == bond) return &next_->second;
      return nullptr;
    }

   private:
    friend class WedgeStates;
    Cursor(const Entry* next, const Entry* end) : next_(next), end_(end) {}
    const Entry* next_;
    const Entry* end_;
  };

  // Bonds are added in increasing order.
  void add(size_t bond, const stereo::wedges::BondWedgeState& state) { marked_.emplace_back(bond, state); }
  Cursor cursor() const { return {marked_.data(), marked_.data() + marked_.size()}; }

 private:
  std::vector<Entry> marked_;
};

// Wedge states of every bond; the default state for a bond whose state is
// not drawn.
std::expected<WedgeStates, MolWriteError> bond_wedge_states(const PreparedMolBlock& mol);

}  // namespace brevantis::formats::mol_write
