#pragma once

// Reading one atom's adjacency row for valence work: the row is checked
// against the atom and bond lists before any bond on it is counted.

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <limits>
#include <optional>
#include <span>
#include <vector>

#include "model/bond_order_values.hpp"
#include "valence/valence.hpp"

namespace brevantis::valence {

inline size_t entry_atom(const model::AdjacencyEntry& e) { return e.neighbor.index(); }
inline size_t entry_bond(const model::AdjacencyEntry& e) { return e.bond.index(); }

// Every entry's neighbour and bond lie in range and the bond joins the atom
// and that neighbour. An atom without a row has no bonds. A view of a block
// passes without a scan.
std::expected<void, ValenceError> validate_adjacency_row(TopologyRef topology, size_t atom);

// The valence contributions of the bond orders, in half units.
using model::half_contribution;
using model::kDativeHalves;
using model::kHalfContribution;
using model::kNoHalfContribution;

// What the faultless explicit valence read on the way.
struct FaultlessExplicit {
  int32_t explicit_valence = 0;
  uint8_t effective = 0;          // the atomic number whose list applies
  bool aromatic = false;          // aromatic flag on the atom or a bond
  bool bond_query = false;        // a bond of the row carries a query
  std::span<const int32_t> own;   // the element's own list
  std::span<const int32_t> list;  // the list of `effective`
};

// The element's allowed valences as `valence_list` gives them, empty where the
// table has none. Valence work asks for these lists several times per atom,
// so they are gathered once and handed out without an error to unpack.
std::span<const int32_t> valence_list_or_empty(uint8_t element);
// The same lists for every element slot at once, for callers that read
// several.
using ValenceLists = std::array<std::span<const int32_t>, 256>;
ValenceLists build_valence_lists();
inline const ValenceLists& valence_lists() {
  static const ValenceLists lists = build_valence_lists();
  return lists;
}

// The explicit valence of an atom from what its bonds add up to (`halves`,
// in half units; `aromatic_bond` and `query` as found on them), as the full
// computation over a matching row gives it in lenient or strict mode; false
// where the full computation would report an error (and wherever it is
// simpler to let that computation decide).
inline bool faultless_explicit_from_sum(const model::Atom& atom, int64_t halves,
                                        bool aromatic_bond, bool query, bool strict,
                                        FaultlessExplicit& out) {
  const model::AtomProperties& p = atom.properties;
  const ValenceLists& lists = valence_lists();
  const uint8_t z = atom.element;
  const std::span<const int32_t> own = lists[z];
  if (own.empty()) return false;
  const int32_t charge = p.formal_charge;
  uint8_t effective = z;
  if (!(own.size() == 1 && own[0] == -1))
    effective = static_cast<uint8_t>(std::clamp(int32_t{z} - charge, 0, 118));
  const std::span<const int32_t> list = lists[effective];
  if (list.empty()) return false;
  const int32_t dv = list.front();
  const bool aromatic = p.is_aromatic || aromatic_bond;

  // Twice the valence before rounding; a sum of halves rounds up.
  int64_t u2 = halves + 2 * int64_t{p.explicit_hydrogens};
  if (dv >= 0 && u2 > 2 * int64_t{dv} && aromatic) {
    int32_t kept = dv;
    for (int32_t v : list) {
      if (v == -1 || 2 * int64_t{v} > u2) break;
      kept = v;
    }
    if (u2 - 2 * int64_t{kept} <= 3) u2 = 2 * int64_t{kept};
  }
  const int64_t ev = (u2 + 1) / 2;
  if (ev > std::numeric_limits<int32_t>::max()) return false;

  if (strict) {
    int32_t maxv = list.back();
    int64_t offset = 0;
    if ((effective > 16 && (z == 15 || z == 16)) || (effective >= 35 && (z == 33 || z == 34))) {
      maxv = own.back();
      offset = -int64_t{charge};
    } else if (z == 1 && charge == -1) {
      maxv = 2;
    }
    if (maxv >= 0 && own.back() >= 0 && ev + offset > maxv) return false;
  }
  out = FaultlessExplicit{static_cast<int32_t>(ev), effective, aromatic, query, own, list};
  return true;
}

// The explicit valence of an atom of a block, reading its row once; false
// as for `faultless_explicit_from_sum`, and for a bond without a contribution.
inline bool faultless_explicit_valence(const TopologyRef& t, size_t i, bool strict,
                                       FaultlessExplicit& out) {
  if (!t.rows_match || i >= t.atoms.size()) return false;
  int64_t halves = 0;
  bool aromatic_bond = false;
  bool query = false;
  for (const auto& e : t.adjacency.neighbors(i)) {
    const model::Bond& bond = t.bonds[entry_bond(e)];
    const int32_t c = half_contribution(bond.order, bond.end.index() == i);
    if (c < 0) return false;
    halves += c;
    aromatic_bond = aromatic_bond || bond.is_aromatic || bond.order == model::BondOrder::Aromatic;
    query = query || bool(bond.rare().query);
  }
  return faultless_explicit_from_sum(t.atoms[i], halves, aromatic_bond, query, strict, out);
}

// Both valences of every atom of a block that the faultless computation
// covers, as the explicit and implicit computations find them (as
// `calc_atom_valences` puts them into 8-bit cells with `cells`); -1 in both
// entries of every other atom (all of them for rows that are not known to
// match their bonds), whose count is returned. Each bond is read once for
// both its atoms.
size_t faultless_valence_table(const TopologyRef& topology, bool strict, bool cells,
                               std::vector<int32_t>& explicit_valence,
                               std::vector<int32_t>& implicit_hydrogens);

// What one pass over an atom's (validated) row finds.
struct RowValence {
  double sum = 0.0;            // bond valence contributions
  bool aromatic_bond = false;  // an aromatic flag or order on a bond
  // Position in the row of the first bond without a defined contribution;
  // the sum is then incomplete.
  std::optional<size_t> undefined_entry;
};
RowValence scan_row_valence(TopologyRef topology, size_t atom);

// The sum of the bond valence contributions over the atom's (validated) row;
// `BadBondType` for the first bond without a defined contribution.
std::expected<double, ValenceError> bond_valence_sum(TopologyRef topology, size_t atom);

}  // namespace brevantis::valence
