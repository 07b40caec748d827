#include "inchi/cleanup.hpp"

#include <optional>
#include <utility>

#include "inchi/cleanup_primitives.hpp"
#include "inchi/cleanup_rules.hpp"

namespace brevantis::inchi {

namespace {

using namespace cleanup_rules;
using Done = std::expected<void, CleanupError>;

constexpr uint32_t kCarbon = 6;
constexpr uint32_t kNitrogen = 7;
constexpr uint32_t kOxygen = 8;
constexpr uint32_t kSulfur = 16;
constexpr uint32_t kChlorine = 17;
constexpr uint32_t kSelenium = 34;
constexpr uint32_t kBromine = 35;
constexpr uint32_t kIodine = 53;

// A sulfonate or sulfate written with three double-bonded oxygens (or with
// one substituent and a double-bonded oxygen) on an [S-]: the last such
// oxygen is the anion. The ester oxygen of a sulfate counts as the carbon of
// a sulfonate does, so that a sulfate ester anion is separated whatever the
// order of its oxygens.
std::optional<std::pair<uint32_t, uint32_t>> sulfonate_oxygen(const AdapterGraph& g, uint32_t atom) {
  int carbons = 0;
  int oxygens = 0;
  std::optional<std::pair<uint32_t, uint32_t>> last_oxygen;
  bool applies = false;
  bool stopped = false;
  for (const auto& [n, b] : g.adjacency[atom]) {
    const uint8_t order = g.bonds[b].order;
    const uint32_t z = g.atoms[n].atomic_number;
    if ((z == kCarbon || z == kOxygen) && order == kSingle) {
      ++carbons;
    } else if (z == kOxygen && order == kDouble) {
      ++oxygens;
      last_oxygen = {n, b};
    } else {
      applies = z == kOxygen ? (oxygens > 0 && carbons == 1) : oxygens == 3;
      stopped = true;
      break;
    }
  }
  if (!stopped) applies = oxygens > 0 && (carbons == 1 || oxygens == 3);
  return applies ? last_oxygen : std::nullopt;
}

// A seven-valent [S-]: a sulfonate oxygen, a nitrile, an imine or a longer
// alternating run to a nitrogen takes the charge.
Done sulfur(AdapterGraph& g, uint32_t atom, int32_t v) {
  AdapterAtom& s = g.atoms[atom];
  if (v != 7 || s.formal_charge != -1) return {};
  if (const auto oxygen = sulfonate_oxygen(g, atom)) {
    g.bonds[oxygen->second].order = kSingle;
    g.atoms[oxygen->first].formal_charge = -1;
    s.formal_charge = 0;
    BV_TRY(recompute(g, oxygen->first));
    return recompute(g, atom);
  }
  if (auto p = find_alternating_path(g, atom, kNitrogen, 0, kDouble, kTriple, 3)) {
    toggle_t3(g, p->bonds);
    s.formal_charge = 0;
    return recompute(g, atom);
  }
  if (auto p = find_alternating_path(g, atom, kNitrogen, 0, kDouble, kDouble, 1)) {
    g.bonds[p->bonds.front()].order = kSingle;
    g.atoms[p->target].formal_charge = -1;
    s.formal_charge = 0;
    return recompute(g, atom);
  }
  if (auto p = find_alternating_path(g, atom, kNitrogen, 0, kDouble, kDouble, 9)) {
    toggle_t1(g, p->bonds);
    g.atoms[p->target].formal_charge = -1;
    BV_TRY(recompute(g, p->target));
    g.atoms[p->target].explicit_hydrogens = 0;
    s.formal_charge = 0;
    return recompute(g, atom);
  }
  return {};
}

// A halogen bound to oxygens alone and written with double bonds to them
// (a perchlorate or chlorate as [Cl-](=O)(=O)=O, chloric acid as
// O=[Cl+]([O-])O): each double bond becomes a single bond to an [O-] and
// the halogen takes one positive charge for it, so the group keeps its total
// charge. Reports whether the atom was such a group.
std::expected<bool, CleanupError> halogen_oxide(AdapterGraph& g, uint32_t atom) {
  const auto& neighbours = g.adjacency[atom];
  if (neighbours.empty()) return false;
  bool any_double = false;
  for (const auto& [n, b] : neighbours) {
    if (g.atoms[n].atomic_number != kOxygen) return false;
    any_double = any_double || g.bonds[b].order == kDouble;
  }
  if (!any_double) return false;
  for (const auto& [n, b] : neighbours) {
    if (g.bonds[b].order != kDouble) continue;
    g.bonds[b].order = kSingle;
    g.atoms[n].formal_charge = -1;
    g.atoms[atom].formal_charge += 1;
    BV_TRY(recompute(g, n));
  }
  BV_TRY(recompute(g, atom));
  return true;
}

// A chlorine triply bonded to a neutral sulfur.
Done chlorine(AdapterGraph& g, uint32_t atom, int32_t v) {
  if (v == 3 && g.atoms[atom].formal_charge == 0) {
    if (auto p = find_alternating_path(g, atom, kSulfur, 0, kTriple, kTriple, 1)) {
      g.bonds[p->bonds.front()].order = kSingle;
      return recompute(g, atom);
    }
  }
  return {};
}

// A three-valent bromine whose one neighbour is selenium.
void bromine(AdapterGraph& g, uint32_t atom, int32_t v) {
  const auto& neighbours = g.adjacency[atom];
  if (v != 3 || g.atoms[atom].formal_charge != 0 || neighbours.size() != 1) return;
  const auto [n, b] = neighbours.front();
  if (g.atoms[n].atomic_number == kSelenium) g.bonds[b].order = kSingle;
}

}  // namespace

std::expected<void, CleanupError> clean_up(AdapterGraph& g) {
  const auto n = static_cast<uint32_t>(g.atoms.size());
  for (uint32_t atom = 0; atom < n; ++atom) {
    const uint32_t z = g.atoms[atom].atomic_number;
    if (z != kNitrogen && z != kSulfur && z != kChlorine && z != kBromine && z != kIodine) continue;
    const int32_t v = BV_TRY(valence(g, atom));
    if (z == kChlorine || z == kBromine || z == kIodine) {
      if (BV_TRY(halogen_oxide(g, atom))) continue;
    }
    switch (z) {
      case kNitrogen:
        BV_TRY(nitrogen(g, atom, v));
        break;
      case kSulfur:
        BV_TRY(sulfur(g, atom, v));
        break;
      case kChlorine:
        BV_TRY(chlorine(g, atom, v));
        break;
      case kBromine:
        bromine(g, atom, v);
        break;
      default:
        break;
    }
  }
  return {};
}

}  // namespace brevantis::inchi
