/*
 * Applies the engine's stereo records to the graph in one pass and settles bond directions after
 * it. Atoms are ranked first, because a double bond's stereo is stored relative to the
 * highest-ranked neighbour at each end. Each double-bond record sets the bond's stereo and adds
 * bond pairs to two shared lists, one for equal and one for opposite directions; each tetrahedral
 * record sets a chiral tag. Record indices are valid below the mapped atom count, and isotopic
 * hydrogens lie at or above it.
 */
#include "inchi/stereo_0d.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <optional>

#include "inchi/adapter_bond_order.hpp"
#include "inchi/toolkit_steps.hpp"
#include "model/codes.hpp"

namespace brevantis::inchi {

namespace {

constexpr uint8_t kDoubleBondRecord = 1;
constexpr uint8_t kTetrahedralRecord = 2;
constexpr uint8_t kAlleneRecord = 3;
constexpr int8_t kOdd = 1;
constexpr int8_t kEven = 2;

using Pairs = std::vector<BondPair>;

std::unexpected<InchiReadFailure> invariant(std::string_view text) {
  return std::unexpected(InchiReadFailure{InchiReadFailure::Invariant{text}});
}

std::expected<void, InchiReadFailure> double_bond(AdapterGraph& g, const Stereo0D& r, size_t mapped,
                                                  const std::vector<int32_t>& ranks, Pairs& same,
                                                  Pairs& opposite, ReadDiagnostics& diagnostics) {
  // The range is checked before the values index the adjacency and rank tables or anything in the
  // graph is changed.
  for (const size_t k : {1, 2, 0, 3}) {
    if (r.neighbor[k] >= mapped) return invariant("double-bond stereo atom index is outside atom mapping");
  }
  const uint32_t a = r.neighbor[0];
  const uint32_t x = r.neighbor[1];
  const uint32_t y = r.neighbor[2];
  const uint32_t d = r.neighbor[3];
  const auto bond = AdapterGraph::bond_between(g.adjacency, x, y);
  if (!bond) {
    diagnostics.warn("Extended double-bond stereochemistry (e.g. C=C=C=C) ignored");
    return {};
  }
  // Only single and aromatic bonds are followed, so x and y do not pick each other across the
  // double bond.
  const auto [l, l2] = highest_ranked_neighbor(ranks, g, x);
  const auto [rr, r2] = highest_ranked_neighbor(ranks, g, y);
  if (l == -1 || rr == -1) {
    diagnostics.warn("Ignoring stereochemistry on double-bond without appropriate neighbors");
    return {};
  }
  int8_t q = r.parity;
  // The engine's parity refers to a and d, the stored stereo to l and r.
  if (((a == l) != (d == rr)) && (q == kOdd || q == kEven)) q = q == kOdd ? kEven : kOdd;
  auto bl = record_end_bond_pair(g, x, l, l2, same, opposite);
  if (!bl) return std::unexpected(std::move(bl).error());
  auto br = record_end_bond_pair(g, y, rr, r2, same, opposite);
  if (!br) return std::unexpected(std::move(br).error());
  // A direction is read from a bond's begin atom to its end atom. In a Z bond whose two single
  // bonds both start at the double bond, the directions are equal and `o` is false; turning one
  // bond around makes `o` true and the pair opposite.
  const bool o = (g.bonds[*bl].begin == x) != (g.bonds[*br].begin == y);
  const BondPair ends{static_cast<int32_t>(*bl), static_cast<int32_t>(*br)};
  AdapterBond& target = g.bonds[*bond];
  if (q == kOdd) {
    target.stereo = static_cast<uint8_t>(model::BondStereo::Z);
    (o ? opposite : same).push_back(ends);
  } else if (q == kEven) {
    target.stereo = static_cast<uint8_t>(model::BondStereo::E);
    (o ? same : opposite).push_back(ends);
  } else {
    target.stereo = static_cast<uint8_t>(model::BondStereo::Any);
  }
  // The Z or E just set holds for these two atoms, stored with the one at x before the one at y.
  target.stereo_atoms.push_back(static_cast<uint32_t>(l));
  target.stereo_atoms.push_back(static_cast<uint32_t>(rr));
  return {};
}

// The neighbours a tetrahedral record names, as graph atoms, and the extra
// swap the centre's own place in front stands for.
std::expected<std::pair<std::vector<uint32_t>, uint32_t>, InchiReadFailure> tetrahedral_neighbours(
    const AdapterGraph& g, const Stereo0D& r, uint32_t centre, size_t mapped) {
  std::vector<uint32_t> listed;
  // With the centre in front only the three neighbours after it are listed.
  const bool centre_first = r.neighbor[0] == r.central_atom;
  for (size_t k = centre_first ? 1 : 0; k < 4; ++k) {
    if (r.neighbor[k] >= mapped) return invariant("tetrahedral neighbor is outside atom mapping");
    listed.push_back(r.neighbor[k]);
  }
  if (!centre_first) return std::pair{std::move(listed), 0u};
  const auto& own = g.adjacency[centre];
  // An isotopic hydrogen on the centre is the engine's implicit hydrogen but
  // an atom of the graph: it takes the centre's place in front.
  if (own.size() == 4) {
    std::optional<uint32_t> unlisted;
    size_t count = 0;
    for (const auto& [n, _] : own) {
      if (std::find(listed.begin(), listed.end(), n) == listed.end()) {
        unlisted = n;
        ++count;
      }
    }
    // The one unlisted neighbour must lie past the mapped atoms to be an added hydrogen. With 4
    // mapped atoms and neighbours 1, 2, 3 and 4, the list becomes 4, 1, 2, 3 and no extra swap is
    // needed.
    if (count == 1 && *unlisted >= mapped) {
      listed.insert(listed.begin(), *unlisted);
      return std::pair{std::move(listed), 0u};
    }
  }
  return std::pair{std::move(listed), own.size() == 3 ? 1u : 0u};
}

std::expected<void, InchiReadFailure> tetrahedral(AdapterGraph& g, const Stereo0D& r, size_t mapped) {
  // Unknown and undefined parities leave the centre's tag as it was, and return before the
  // record's indices are checked.
  if (r.parity == 3 || r.parity == 4) return {};
  if (r.central_atom >= mapped) return invariant("tetrahedral central atom is outside atom mapping");
  const uint32_t centre = r.central_atom;
  auto used = tetrahedral_neighbours(g, r, centre, mapped);
  if (!used) return std::unexpected(std::move(used).error());
  std::vector<uint32_t> bonds;
  for (const uint32_t n : used->first) {
    const auto bond = AdapterGraph::bond_between(g.adjacency, centre, n);
    if (!bond) return invariant("tetrahedral neighbor has no central bond");
    bonds.push_back(*bond);
  }
  const auto swaps = bond_order_swap_count(g.adjacency, centre, bonds);
  if (!swaps) return invariant(swaps.error());
  bool ccw = r.parity == kOdd;
  // Each swap reverses the handedness, so only an odd total matters. Odd parity with the centre in
  // front, three neighbours and no other swap totals 1 and gives clockwise; one more swap totals 2
  // and keeps counter-clockwise.
  if ((used->second + *swaps) % 2 == 1) ccw = !ccw;
  g.atoms[centre].chiral_tag =
      static_cast<uint8_t>(ccw ? model::ChiralTag::TetrahedralCcw : model::ChiralTag::TetrahedralCw);
  return {};
}

}  // namespace

std::pair<int64_t, int64_t> highest_ranked_neighbor(const std::vector<int32_t>& ranks, const AdapterGraph& g,
                                                    uint32_t atom) {
  int64_t best = -1;
  int64_t other = -1;
  for (const auto& [n, b] : g.adjacency[atom]) {
    const uint8_t order = g.bonds[b].order;
    if (order != kSingle && order != kAromatic) continue;
    if (best == -1) {
      // A displaced leader becomes the other neighbour: ranks 3 then 5 return the second atom
      // first and the first atom second.
      best = n;
    } else if (ranks[n] > ranks[static_cast<size_t>(best)]) {
      other = best;
      best = n;
    } else {
      other = n;
    }
  }
  return {best, other};
}

std::expected<uint32_t, InchiReadFailure> record_end_bond_pair(const AdapterGraph& g, uint32_t end,
                                                               int64_t chosen, int64_t other,
                                                               std::vector<BondPair>& same,
                                                               std::vector<BondPair>& opposite) {
  const auto to_chosen = AdapterGraph::bond_between(g.adjacency, end, static_cast<uint32_t>(chosen));
  if (!to_chosen) return invariant("selected stereo neighbor has no bond");
  if (other < 0) return *to_chosen;
  const auto to_other = AdapterGraph::bond_between(g.adjacency, end, static_cast<uint32_t>(other));
  if (!to_other) return invariant("extra stereo neighbor has no bond");
  const BondPair pair{static_cast<int32_t>(*to_chosen), static_cast<int32_t>(*to_other)};
  // The two substituents at one end lie on opposite sides. If both bonds begin at `end` their
  // directions are opposite; if just one does, it is read the other way round and they are equal.
  const bool one_begins = (g.bonds[*to_chosen].begin == end) != (g.bonds[*to_other].begin == end);
  (one_begins ? same : opposite).push_back(pair);
  return *to_chosen;
}

std::expected<void, InchiReadFailure> apply_stereo_0d(AdapterGraph& g, std::span<const Stereo0D> records,
                                                      size_t mapped_atoms, ReadDiagnostics& diagnostics) {
  auto ranks = toolkit::cip_ranks(g);
  if (!ranks) return std::unexpected(InchiReadFailure{std::move(ranks).error()});
  // Ranks are looked up for any neighbour, added hydrogens included, so the size is held against
  // all atoms and not the mapped ones.
  if (ranks->size() < g.atoms.size())
    return invariant("toolkit CIP rank vector is shorter than the molecule");
  Pairs same;
  Pairs opposite;
  for (const Stereo0D& r : records) {
    // Records without parity are skipped before their type is looked at, so they give no warning.
    if (r.parity == 0) continue;
    switch (r.type) {
      case 0:
        break;
      case kDoubleBondRecord: {
        auto done = double_bond(g, r, mapped_atoms, *ranks, same, opposite, diagnostics);
        if (!done) return done;
        break;
      }
      case kTetrahedralRecord: {
        auto done = tetrahedral(g, r, mapped_atoms);
        if (!done) return done;
        break;
      }
      case kAlleneRecord:
        diagnostics.warn("Allene-style stereochemistry is not supported yet and will be ignored.");
        break;
      default:
        diagnostics.warn(
            fmt::format("Unrecognized stereo0D type ({}) is ignored!", static_cast<int8_t>(r.type)));
        break;
    }
  }
  // Runs once after all records, because a single bond between two stereo double bonds is bound by
  // the pairs of both. A false result only warns: the stereo and chiral tags already set stay.
  auto assigned = assign_bond_directions(g.bonds, same, opposite);
  if (!assigned) return std::unexpected(InchiReadFailure{std::move(assigned).error()});
  if (!*assigned) diagnostics.warn("Cannot assign bond directions!");
  return {};
}

}  // namespace brevantis::inchi
