#pragma once

// The SMILES grammar as read: one left-to-right pass over the bytes of a
// SMILES text that writes the molecule's atom and chain-bond records in
// place, with the ring-closure records and the per-atom bookkeeping the
// ring-closure resolution and the adjacency need.

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <span>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "model/atom.hpp"
#include "model/bond.hpp"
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

// One end of a ring bond: what was pending at its ring number.
struct RingBondEnd {
  BondToken token = BondToken::None;
  model::BondDirection direction = model::BondDirection::None;
  uint32_t atom = 0;
  size_t offset = 0;  // byte offset of the ring number
  // Index of this end's entry in `ScanResult::placeholders`, or kNoPlaceholder.
  uint32_t placeholder = 0;
};
inline constexpr uint32_t kNoPlaceholder = UINT32_MAX;

struct RingClosureRecord {
  RingBondEnd opening;
  RingBondEnd closing;
  uint32_t ring = 0;
  uint32_t bond_index = 0;  // position in the order the text creates bonds
};

// A ring number written on an atom with a chiral tag, in text order; `bond`
// is set once the ring closure has become a bond. Only such atoms need the
// text order of their ring bonds.
struct RingPlaceholder {
  uint32_t atom = 0;
  uint32_t ring = 0;
  std::optional<uint32_t> bond;
};

// How an atom hangs in the chain of the text. Without member defaults: the
// rows are working space kept between scans, and each atom writes its own
// entry before it is read.
struct AtomLinks {
  // The atom it was bonded to when created (its parent in the chain), or
  // itself for an atom that starts a fragment.
  uint32_t parent;
};

struct ScanResult {
  // The molecule's records, ids by position. `bonds` holds the
  // `chain_bond_count` chain bonds in text order; the ring-closure
  // resolution appends the ring bonds.
  std::vector<model::Atom> atoms;
  std::vector<model::Bond> bonds;
  // Per atom, in their first `atoms.size()` entries: working rows kept
  // between scans, longer than the atom list and never cleared.
  std::vector<uint32_t> degrees;  // chain bonds and ring numbers
  std::vector<AtomLinks> links;
  std::vector<RingClosureRecord> ring_closures;  // in the order rings close
  std::vector<RingPlaceholder> placeholders;     // ring numbers on atoms with a chiral tag
  bool has_chiral_tags = false;
  uint32_t bond_index_counter = 0;
  uint32_t chain_bond_count = 0;
  // Filled by the ring-closure resolution: each ring bond's position in the
  // order the text creates bonds.
  std::vector<uint32_t> ring_bond_index;

  bool starts_fragment(uint32_t atom) const { return links[atom].parent == atom; }
  std::span<const uint32_t> atom_degrees() const { return std::span(degrees).first(atoms.size()); }
  // Inline: every scan starts with it.
  void clear() {
    atoms.clear();
    bonds.clear();
    ring_closures.clear();
    placeholders.clear();
    has_chiral_tags = false;
    bond_index_counter = 0;
    chain_bond_count = 0;
    ring_bond_index.clear();
  }
};

// Reads one SMILES text; the result's buffers are reused, so a caller that
// parses many texts keeps one ScanResult (a caller that takes the atom or
// bond rows leaves it to fetch new ones). Offsets in errors are byte
// positions in `text`.
class Scanner {
 public:
  std::expected<void, SmilesError> scan(std::string_view text, ScanResult& out);

 private:
  struct OpenRing {
    RingBondEnd end;
    bool open = false;
  };
  // Open rings by ring number: the common numbers 0-99 in a flat table,
  // larger ones hashed. Every ring of a text that scanned whole was closed
  // again, so the table is cleared only after a text that left rings open.
  OpenRing small_open_[100];
  bool rings_left_open_ = false;
  size_t open_count_ = 0;
  std::unordered_map<uint32_t, RingBondEnd> large_open_;
  std::vector<uint32_t> branches_;

  struct Rows;
  struct OpenRingsNoted;
  struct Chain;
  // Reads the common tokens from `p` on; returns where it stopped, at the
  // end or at a byte it leaves to the rest of the scan.
  const char* common_tokens(const char* first, const char* p, const char* last, Rows& rows, ScanResult& out,
                            Chain& chain);
  // Clears what the last text left and makes room in `out` for this one.
  void start(std::string_view text, ScanResult& out);
  void ring_number(Rows& rows, ScanResult& out, uint32_t ring, size_t offset, uint32_t atom, uint32_t mark);
  std::expected<std::reference_wrapper<const model::Atom>, SmilesError> bracket_atom(std::string_view text,
                                                                                    size_t pos, size_t end,
                                                                                    Rows& rows, ScanResult& out);
  uint32_t lowest_open_ring() const;
  std::expected<void, SmilesError> finish(size_t n, bool ends_on_atom, uint32_t chain_bonds,
                                          ScanResult& out) const;
};

std::expected<ScanResult, SmilesError> scan_smiles(std::string_view text);

// The number at `cursor` of a bracket text: a lone leading 0, or digits up
// to 2147483639. Advances the cursor; nullopt when no number can be read.
std::optional<uint32_t> read_bracket_number(std::string_view bracket, size_t& cursor);

// The value of 1 to 5 decimal digits.
uint32_t parse_ring_index_digits(std::string_view digits);

// Gives a bond the match-anything query; out of line, as it is rare.
void set_any_query(model::Bond& bond);

// Writes into a blank record the bond `id` made from `token` between
// `begin` and `end` (a dative token may swap the ends); `both_aromatic`
// tells whether both ends are aromatic atoms. Inline: it runs once per bond.
inline void write_bond(model::Bond& bond, uint32_t id, BondToken token,
                       bool both_aromatic, uint32_t begin, uint32_t end,
                       model::BondDirection direction) {
  using model::BondOrder;
  // By whether both ends are aromatic, then by token: an unmarked bond
  // between aromatic atoms is aromatic.
  static constexpr BondOrder kOrders[2][9] = {
      {BondOrder::Single, BondOrder::Single, BondOrder::Double, BondOrder::Triple, BondOrder::Quadruple,
       BondOrder::Aromatic, BondOrder::Unspecified, BondOrder::Dative, BondOrder::Dative},
      {BondOrder::Aromatic, BondOrder::Single, BondOrder::Double, BondOrder::Triple, BondOrder::Quadruple,
       BondOrder::Aromatic, BondOrder::Unspecified, BondOrder::Dative, BondOrder::Dative}};
  const BondOrder order = kOrders[both_aromatic][static_cast<uint8_t>(token)];
  // The tokens that need more than an order come last, so that one test
  // passes the common ones by.
  static_assert(BondToken::Any > BondToken::Aromatic && BondToken::DativeForward > BondToken::Any &&
                BondToken::DativeBackward > BondToken::DativeForward);
  const bool rare = token >= BondToken::Any;
  if (rare && token == BondToken::DativeBackward) std::swap(begin, end);
  bond.id = BondId(id);
  bond.begin = AtomId(begin);
  bond.end = AtomId(end);
  bond.order = order;
  bond.is_aromatic = order == BondOrder::Aromatic;
  bond.direction = direction;
  if (rare && token == BondToken::Any) set_any_query(bond);
}

constexpr std::string_view enum_name(BondToken t) {
  constexpr std::string_view names[] = {"None",     "Single", "Double",        "Triple",        "Quadruple",
                                        "Aromatic", "Any",    "DativeForward", "DativeBackward"};
  return names[static_cast<uint8_t>(t)];
}

}  // namespace brevantis::smiles
