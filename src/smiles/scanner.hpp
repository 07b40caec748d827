#pragma once

// The SMILES grammar as read: one left-to-right pass over the bytes of a
// SMILES text that yields compact atom and bond rows, the ring-closure
// records and the per-atom bookkeeping the ring-closure resolution needs.

#include <cstdint>
#include <expected>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "model/codes.hpp"
#include "smiles/smiles_errors.hpp"

namespace brevantis::smiles {

// A bond symbol as written. `Any` is "~": an unspecified order with the
// match-anything bond query.
enum class BondToken : uint8_t {
  None = 0,
  Single,
  Double,
  Triple,
  Quadruple,
  Aromatic,
  Any,
  DativeForward,
  DativeBackward,
};

// An atom as the text states it. Organic-subset atoms leave every bracket
// field at its default.
struct ParsedAtom {
  uint8_t element = 0;
  bool is_aromatic = false;
  bool no_implicit = false;  // bracket atom
  uint8_t explicit_hydrogens = 0;
  int8_t formal_charge = 0;
  model::ChiralTag chiral_tag = model::ChiralTag::Unspecified;
  uint16_t isotope = 0;  // 0: none
  std::optional<uint32_t> chiral_permutation;
  std::optional<uint32_t> atom_map;
};

struct ParsedBond {
  uint32_t begin = 0;
  uint32_t end = 0;
  model::BondOrder order = model::BondOrder::Single;
  model::BondDirection direction = model::BondDirection::None;
  bool any_query = false;  // carries the match-anything bond query
  bool is_aromatic() const { return order == model::BondOrder::Aromatic; }
};

// One end of a ring bond: what was pending at its ring number.
struct RingBondEnd {
  BondToken token = BondToken::None;
  model::BondDirection direction = model::BondDirection::None;
  uint32_t atom = 0;
  size_t offset = 0;         // byte offset of the ring number
  uint32_t placeholder = 0;  // index of this end's entry in `ScanResult::placeholders`
};

struct RingClosureRecord {
  RingBondEnd opening;
  RingBondEnd closing;
  uint32_t ring = 0;
  uint32_t bond_index = 0;  // position in the order the text creates bonds
};

// A ring number written on an atom, in text order; `bond` is set once the
// ring closure has become a bond.
struct RingPlaceholder {
  uint32_t atom = 0;
  uint32_t ring = 0;
  std::optional<uint32_t> bond;
};

// How an atom hangs in the chain of the text.
struct AtomLinks {
  // The atom it was bonded to when created (its parent in the chain), or
  // itself for an atom that starts a fragment.
  uint32_t parent = 0;
  uint32_t chain_bonds = 0;  // non-ring bonds so far
};

struct ScanResult {
  std::vector<ParsedAtom> atoms;
  std::vector<ParsedBond> bonds;                 // non-ring bonds in text order
  std::vector<RingClosureRecord> ring_closures;  // in the order rings close
  std::vector<RingPlaceholder> placeholders;     // all atoms, in text order
  std::vector<AtomLinks> links;                  // per atom
  uint32_t bond_index_counter = 0;
  // Filled by the ring-closure resolution: the ring bonds are appended to
  // `bonds` after the first `chain_bond_count`, and `ring_bond_index` holds
  // each one's position in the order the text creates bonds.
  uint32_t chain_bond_count = 0;
  std::vector<uint32_t> ring_bond_index;

  bool starts_fragment(uint32_t atom) const { return links[atom].parent == atom; }
  void clear();
};

// Reads one SMILES text; the result's buffers are reused, so a caller that
// parses many texts keeps one ScanResult. Offsets in errors are byte
// positions in `text`.
class Scanner {
 public:
  std::expected<void, SmilesError> scan(std::string_view text, ScanResult& out);

 private:
  // A ring number read on atom `previous` at `offset`: opens the ring or
  // closes it.
  void ring_number(ScanResult& out, uint32_t ring, size_t offset, uint32_t previous, BondToken pending,
                   model::BondDirection direction);

  // Open rings by ring number: the common numbers 0-99 in a flat table
  // (index into `open_ends_` plus one, 0 when closed), larger ones hashed.
  // Every ring of a text that scanned whole was closed again, so the table
  // is cleared only after a text that left rings open.
  uint32_t small_open_[100] = {};
  bool rings_left_open_ = false;
  size_t open_count_ = 0;
  std::unordered_map<uint32_t, uint32_t> large_open_;
  std::vector<RingBondEnd> open_ends_;
  std::vector<uint32_t> free_ends_;
  std::vector<uint32_t> branches_;
};

std::expected<ScanResult, SmilesError> scan_smiles(std::string_view text);

// The number at `cursor` of a bracket text: a lone leading 0, or digits up
// to 2147483639. Advances the cursor; nullopt when no number can be read.
std::optional<uint32_t> read_bracket_number(std::string_view bracket, size_t& cursor);

// The value of 1 to 5 decimal digits.
uint32_t parse_ring_index_digits(std::string_view digits);

// Order, ends and aromaticity of a bond made from `token` between `begin`
// and `end` (dative tokens may swap the ends). Inline: it runs once per bond.
inline ParsedBond make_bond_spec(BondToken token, const std::vector<ParsedAtom>& atoms, uint32_t begin,
                                 uint32_t end, model::BondDirection direction) {
  ParsedBond bond;
  bond.begin = begin;
  bond.end = end;
  bond.direction = direction;
  switch (token) {
    case BondToken::None:
      bond.order = atoms[begin].is_aromatic && atoms[end].is_aromatic ? model::BondOrder::Aromatic
                                                                      : model::BondOrder::Single;
      break;
    case BondToken::Single:
      bond.order = model::BondOrder::Single;
      break;
    case BondToken::Double:
      bond.order = model::BondOrder::Double;
      break;
    case BondToken::Triple:
      bond.order = model::BondOrder::Triple;
      break;
    case BondToken::Quadruple:
      bond.order = model::BondOrder::Quadruple;
      break;
    case BondToken::Aromatic:
      bond.order = model::BondOrder::Aromatic;
      break;
    case BondToken::Any:
      bond.order = model::BondOrder::Unspecified;
      bond.any_query = true;
      break;
    case BondToken::DativeForward:
      bond.order = model::BondOrder::Dative;
      break;
    case BondToken::DativeBackward:
      bond.order = model::BondOrder::Dative;
      bond.begin = end;
      bond.end = begin;
      break;
  }
  return bond;
}

constexpr std::string_view enum_name(BondToken t) {
  constexpr std::string_view names[] = {"None",     "Single", "Double",        "Triple",        "Quadruple",
                                        "Aromatic", "Any",    "DativeForward", "DativeBackward"};
  return names[static_cast<uint8_t>(t)];
}

}  // namespace brevantis::smiles
