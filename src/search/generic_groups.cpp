/*
 * Tests whether the part of a target attached at a matched atom belongs to a named generic group
 * such as alkyl or heteroaryl. A table maps each label or short code to a test function, and each
 * of these fills in a small record of atom and bond predicates for one of two engines. The chain
 * engine walks outward from the image through unmatched atoms; the ring engine gathers the fused
 * rings around the image. Both take ring data from the target when it is good enough and compute
 * it otherwise. The match mask marks where the query ends.
 */
#include "search/generic_groups.hpp"

#include <algorithm>
#include <array>
#include <deque>
#include <optional>
#include <set>
#include <vector>

#include "rings/ring_families.hpp"
#include "rings/rings_sssr.hpp"

namespace brevantis::search::generic_groups {
namespace {

using model::Atom;
using model::Bond;
using model::BondOrder;
using rings::RingInfo;

using AtomTest = bool (*)(const Atom&, const RingInfo&, size_t);
using BondTest = bool (*)(const Bond&, const RingInfo&, size_t);

// The predicates share one signature so that they fit the AtomTest and BondTest slots; the index
// is the atom's or bond's own index in the target, which ring lookups need.
bool not_hydrogen(const Atom& a, const RingInfo&, size_t) { return a.element != 1; }
bool heteroatom(const Atom& a, const RingInfo&, size_t) { return a.element != 6 && a.element != 1; }
bool carbon(const Atom& a, const RingInfo&, size_t) { return a.element == 6; }
// Accepts hydrogen, unlike heteroatom.
bool not_carbon(const Atom& a, const RingInfo&, size_t) { return a.element != 6; }
bool aromatic(const Atom& a, const RingInfo&, size_t) { return a.properties.is_aromatic; }
bool aromatic_carbon(const Atom& a, const RingInfo&, size_t) {
  return a.element == 6 && a.properties.is_aromatic;
}
bool aliphatic_carbon(const Atom& a, const RingInfo&, size_t) {
  return a.element == 6 && !a.properties.is_aromatic;
}
bool aliphatic_carbon_or_hydrogen(const Atom& a, const RingInfo&, size_t) {
  return !a.properties.is_aromatic && (a.element == 6 || a.element == 1);
}
bool in_ring(const Atom&, const RingInfo& r, size_t i) { return r.num_atom_rings(i) > 0; }
bool not_in_ring(const Atom&, const RingInfo& r, size_t i) { return r.num_atom_rings(i) == 0; }
bool carbon_or_hydrogen_not_in_ring(const Atom& a, const RingInfo& r, size_t i) {
  return (a.element == 6 || a.element == 1) && r.num_atom_rings(i) == 0;
}

bool single_not_aromatic(const Bond& b, const RingInfo&, size_t) {
  return b.order == BondOrder::Single && !b.is_aromatic;
}
bool single_acyclic(const Bond& b, const RingInfo& r, size_t i) {
  return single_not_aromatic(b, r, i) && r.num_bond_rings(i) == 0;
}
// K is the one multiple-bond order allowed beside single bonds, so a chain tested for double bonds
// rejects a triple bond and vice versa.
template <BondOrder K>
bool single_or_k_acyclic(const Bond& b, const RingInfo& r, size_t i) {
  return (b.order == BondOrder::Single || b.order == K) && !b.is_aromatic && r.num_bond_rings(i) == 0;
}
template <BondOrder K>
bool order_is(const Bond& b, const RingInfo&, size_t) {
  return b.order == K;
}
// Accepts either sign of aromaticity, the bond order or the flag.
bool aromatic_bond(const Bond& b, const RingInfo&, size_t) {
  return b.order == BondOrder::Aromatic || b.is_aromatic;
}
bool ring_bond(const Bond&, const RingInfo& r, size_t i) { return r.num_bond_rings(i) > 0; }

// The target's rings when they are of the kind asked for, else rings
// computed for this one test.
struct Rings {
  // `info` may point into `owned`, so a filled Rings must not be copied or moved; for that reason
  // rings_for writes into an object the caller holds.
  std::optional<RingInfo> owned;
  const RingInfo* info = nullptr;
};
bool rings_for(const MatchTarget& t, bool ring_system, Rings& out) {
  const RingInfo* given = t.ring_info;
  const auto min_type = ring_system ? rings::RingFindType::Sssr : rings::RingFindType::Fast;
  // Relies on RingFindType being ordered by strength. Chain tests ask merely whether something
  // lies in a ring, so Fast is enough; ring systems need the actual ring set, hence Sssr.
  if (given != nullptr && given->initialized && given->find_type >= min_type) {
    out.info = given;
    return true;
  }
  const model::TopologyBlock& top = *t.topology;
  auto computed = ring_system ? rings::ring_info_with_families(top, false)
                              : rings::ring_info_with_sssr(top.atom_count(), top.bonds(), top.bond_count(),
                                                           top.adjacency());
  // On failure `info` stays null, so callers must look at the result before dereferencing it.
  if (!computed) return false;
  out.owned = std::move(*computed);
  out.info = &*out.owned;
  return true;
}

struct ChainTests {
  // Null means no condition. The all_* tests must hold for what the walk visits, the some_* tests
  // at least once; the braces in the group functions follow this member order.
  AtomTest all_atoms = nullptr;
  BondTest all_bonds = nullptr;
  AtomTest some_atom = nullptr;
  BondTest some_bond = nullptr;
};

bool walk_chain(const MatchTarget& t, const RingInfo& info, size_t image, std::vector<uint8_t> mask,
                const ChainTests& c) {
  const auto& atoms = t.topology->atoms();
  const auto& bonds = t.topology->bonds();
  if (image >= atoms.size()) return false;
  // Neighbours are tested when they are reached, but the starting atom is reached from nowhere, so
  // it is tested here.
  if (c.all_atoms != nullptr && !c.all_atoms(atoms[image], info, image)) return false;
  // A condition that was not asked for counts as already met.
  bool some_atom = c.some_atom == nullptr;
  bool some_bond = c.some_bond == nullptr;
  std::deque<size_t> queue{image};
  while (!queue.empty()) {
    const size_t x = queue.front();
    queue.pop_front();
    if (!some_atom) some_atom = c.some_atom(atoms[x], info, x);
    // Marked when taken from the queue, not when added. In a triangle x, y, z starting at x, z is
    // still unmarked when y is handled, so the closing bond y-z is tested too; marking on
    // insertion would skip it. The price is that an atom can be queued twice.
    mask[x] = 1;
    for (const AdjacencyEntry& e : t.topology->adjacency().neighbors(x)) {
      const size_t y = e.neighbor.value;
      // Matched atoms bound the walk, and the bonds leading to them are not tested. A double bond
      // between the image and the query's core therefore does not make a group alkenyl.
      if (mask[y] != 0) continue;
      if (c.all_atoms != nullptr && !c.all_atoms(atoms[y], info, y)) return false;
      if (c.all_bonds != nullptr && !c.all_bonds(bonds[e.bond.value], info, e.bond.value)) return false;
      if (!some_bond) some_bond = c.some_bond(bonds[e.bond.value], info, e.bond.value);
      queue.push_back(y);
    }
  }
  return some_atom && some_bond;
}

struct RingSystemTests {
  AtomTest ring_atoms = nullptr;
  BondTest ring_bonds = nullptr;
  // Applies ring by ring, not to the system as a whole: each ring that ring_bonds_pass examines
  // needs a double or aromatic bond of its own.
  bool unsaturated = false;
  AtomTest some_atom = nullptr;
};

bool ring_bonds_pass(const MatchTarget& t, const RingInfo& info, size_t ring, const RingSystemTests& c) {
  bool unsaturated = false;
  for (size_t b : info.bond_rings[ring]) {
    const Bond& bond = t.topology->bonds()[b];
    if (c.ring_bonds != nullptr && !c.ring_bonds(bond, info, b)) return false;
    unsaturated = unsaturated || bond.is_aromatic || bond.order == BondOrder::Aromatic ||
                  bond.order == BondOrder::Double;
  }
  return !c.unsaturated || unsaturated;
}

bool ring_passes(const MatchTarget& t, const RingInfo& info, size_t ring, size_t image,
                 std::span<const uint8_t> mask, const RingSystemTests& c) {
  for (size_t a : info.atom_rings[ring]) {
    // The image is itself matched, so it is exempt from the mask test; its atom test was done in
    // walk_ring_system. Another matched atom in the ring means the ring belongs partly to the
    // query and rejects it.
    if (a == image) continue;
    if (mask[a] != 0) return false;
    if (c.ring_atoms != nullptr && !c.ring_atoms(t.topology->atoms()[a], info, a)) return false;
  }
  return ring_bonds_pass(t, info, ring, c);
}

bool walk_ring_system(const MatchTarget& t, const RingInfo& info, size_t image, std::span<const uint8_t> mask,
                      const RingSystemTests& c) {
  const auto& atoms = t.topology->atoms();
  if (image >= atoms.size()) return false;
  if (c.ring_atoms != nullptr && !c.ring_atoms(atoms[image], info, image)) return false;
  auto own = info.atom_rings_of(image);
  // An image outside any ring cannot start a ring system.
  if (own.empty()) return false;
  if (!ring_passes(t, info, own[0], image, mask, c)) return false;
  std::set<size_t> system(info.atom_rings[own[0]].begin(), info.atom_rings[own[0]].end());
  for (size_t r = 0; r < info.num_rings(); ++r) {
    std::vector<size_t> fresh;
    for (size_t a : info.atom_rings[r])
      if (!system.contains(a)) fresh.push_back(a);
    // Joins a ring that shares at least two atoms with the system and adds new ones. The second
    // ring of naphthalene has 4 fresh atoms of 6, so 2 are shared and it joins; a spiro ring
    // shares 1 and is left out. The starting ring has nothing fresh and is skipped.
    if (fresh.empty() || info.atom_rings[r].size() - fresh.size() < 2) continue;
    if (!ring_passes(t, info, r, image, mask, c)) return false;
    system.insert(fresh.begin(), fresh.end());
  }
  if (c.some_atom == nullptr) return true;
  // Asked of the whole system, so one nitrogen anywhere in a fused pair is enough for heteroaryl,
  // even if the image sits in the all-carbon ring.
  return std::any_of(system.begin(), system.end(), [&](size_t a) { return c.some_atom(atoms[a], info, a); });
}

bool chain(const MatchTarget& t, size_t image, std::span<const uint8_t> mask, const ChainTests& c,
           bool needs_rings) {
  Rings r;
  const bool have = rings_for(t, false, r);
  // Without ring data, tests that read it cannot be answered, so the group does not match.
  if (!have && needs_rings) return false;
  static const RingInfo kNoRings = RingInfo::new_(rings::RingFindType::Other, 0, 0);
  // The walk marks visited atoms, so it gets its own copy of the caller's mask.
  return walk_chain(t, have ? *r.info : kNoRings, image, std::vector<uint8_t>(mask.begin(), mask.end()), c);
}

bool ring_system(const MatchTarget& t, size_t image, std::span<const uint8_t> mask, const RingSystemTests& c,
                 bool sssr_enough = false) {
  Rings r;
  // With sssr_enough set, a target's Fast ring data is accepted as it is; `cyclic` uses this.
  // Failed ring perception counts as no match.
  if (!rings_for(t, !sssr_enough, r)) return false;
  return walk_ring_system(t, *r.info, image, mask, c);
}

// A hydrogen atom present in the graph, with exactly one neighbour.
bool hydrogen_alternative(const MatchTarget& t, size_t image) {
  return image < t.topology->atom_count() && t.topology->atoms()[image].element == 1 &&
         t.topology->adjacency().neighbors(image).size() == 1;
}

bool group(const MatchTarget& t, size_t i, std::span<const uint8_t> m) {
  return chain(t, i, m, {nullptr, nullptr, not_hydrogen, nullptr}, false);
}
bool group_star(const MatchTarget& t, size_t i, std::span<const uint8_t> m) {
  return chain(t, i, m, {nullptr, nullptr, not_hydrogen, ring_bond}, true);
}
// The some-atom test demands a carbon, because the all-atoms test alone would also accept a lone
// hydrogen.
bool alkyl(const MatchTarget& t, size_t i, std::span<const uint8_t> m) {
  return chain(t, i, m, {aliphatic_carbon_or_hydrogen, single_acyclic, carbon, nullptr}, true);
}
// Dropping that carbon test is what admits hydrogen here, so the table needs no with_h wrapper;
// acyclic_h and carboacyclic_h work the same way.
bool alkyl_h(const MatchTarget& t, size_t i, std::span<const uint8_t> m) {
  return chain(t, i, m, {aliphatic_carbon_or_hydrogen, single_acyclic, nullptr, nullptr}, true);
}
bool alkenyl(const MatchTarget& t, size_t i, std::span<const uint8_t> m) {
  return chain(t, i, m,
               {aliphatic_carbon_or_hydrogen, single_or_k_acyclic<BondOrder::Double>, nullptr,
                order_is<BondOrder::Double>},
               true);
}
bool alkynyl(const MatchTarget& t, size_t i, std::span<const uint8_t> m) {
  return chain(t, i, m,
               {aliphatic_carbon_or_hydrogen, single_or_k_acyclic<BondOrder::Triple>, nullptr,
                order_is<BondOrder::Triple>},
               true);
}
bool alkoxy(const MatchTarget& t, size_t i, std::span<const uint8_t> m) {
  if (i >= t.topology->atom_count() || t.topology->atoms()[i].element != 8) return false;
  auto row = t.topology->adjacency().neighbors(i);
  if (row.size() != 2) return false;
  size_t partner = row[0].neighbor.value;
  // One neighbour of the oxygen is expected in the match and the other outside it. If the first is
  // matched, the second is the alkyl side, and if that is matched too, nothing is left to test.
  if (m[partner] != 0) {
    partner = row[1].neighbor.value;
    if (m[partner] != 0) return false;
  }
  std::vector<uint8_t> mask(m.begin(), m.end());
  // Keeps the walk from turning back onto the oxygen, which would fail the carbon-or-hydrogen
  // test.
  mask[i] = 1;
  return chain(t, partner, mask, {aliphatic_carbon_or_hydrogen, single_acyclic, carbon, nullptr}, true);
}
bool acyclic(const MatchTarget& t, size_t i, std::span<const uint8_t> m) {
  return chain(t, i, m, {not_in_ring, nullptr, not_hydrogen, nullptr}, true);
}
bool acyclic_h(const MatchTarget& t, size_t i, std::span<const uint8_t> m) {
  return chain(t, i, m, {not_in_ring, nullptr, nullptr, nullptr}, true);
}
bool carboacyclic(const MatchTarget& t, size_t i, std::span<const uint8_t> m) {
  return chain(t, i, m, {carbon_or_hydrogen_not_in_ring, nullptr, carbon, nullptr}, true);
}
bool carboacyclic_h(const MatchTarget& t, size_t i, std::span<const uint8_t> m) {
  return chain(t, i, m, {carbon_or_hydrogen_not_in_ring, nullptr, nullptr, nullptr}, true);
}
// Carbon is allowed as long as at least one atom is neither carbon nor hydrogen.
bool heteroacyclic(const MatchTarget& t, size_t i, std::span<const uint8_t> m) {
  return chain(t, i, m, {not_in_ring, nullptr, heteroatom, nullptr}, true);
}
bool carboaryl(const MatchTarget& t, size_t i, std::span<const uint8_t> m) {
  return ring_system(t, i, m, {aromatic_carbon, aromatic_bond, false, nullptr});
}
bool heteroaryl(const MatchTarget& t, size_t i, std::span<const uint8_t> m) {
  return ring_system(t, i, m, {aromatic, aromatic_bond, false, heteroatom});
}
bool cyclic(const MatchTarget& t, size_t i, std::span<const uint8_t> m) {
  return ring_system(t, i, m, {in_ring, nullptr, false, nullptr}, true);
}
bool carbocyclic(const MatchTarget& t, size_t i, std::span<const uint8_t> m) {
  return ring_system(t, i, m, {carbon, nullptr, false, nullptr});
}
// Sets no condition on the remaining ring atoms or bonds, so aromatic heterocycles pass as well.
bool heterocyclic(const MatchTarget& t, size_t i, std::span<const uint8_t> m) {
  return ring_system(t, i, m, {nullptr, nullptr, false, heteroatom});
}
bool no_carbon_ring(const MatchTarget& t, size_t i, std::span<const uint8_t> m) {
  return ring_system(t, i, m, {not_carbon, nullptr, false, nullptr});
}
bool carbocycloalkyl(const MatchTarget& t, size_t i, std::span<const uint8_t> m) {
  return ring_system(t, i, m, {aliphatic_carbon, single_not_aromatic, false, nullptr});
}
// Aromatic bonds count as unsaturated, so a benzene ring passes this test too.
bool carbocycloalkenyl(const MatchTarget& t, size_t i, std::span<const uint8_t> m) {
  return ring_system(t, i, m, {carbon, nullptr, true, nullptr});
}

// The hydrogen alternative in front of a group's own test.
template <GroupTest OwnTest>
bool with_h(const MatchTarget& t, size_t i, std::span<const uint8_t> m) {
  // The cheap hydrogen test comes first, so a hydrogen needs no walk or ring perception.
  return hydrogen_alternative(t, i) || OwnTest(t, i, m);
}

struct Entry {
  std::string_view label;
  std::string_view code;
  GroupTest test;
};

// The array size has to grow with the rows: too many rows do not compile, and too few would leave
// entries with an empty label and a null test.
constexpr std::array<Entry, 34> kGroups{{
    {"Group", "G", group},
    {"GroupH", "GH", with_h<group>},
    {"Group*", "G*", group_star},
    {"GroupH*", "GH*", with_h<group_star>},
    {"Alkyl", "ALK", alkyl},
    {"AlkylH", "ALH", alkyl_h},
    {"Alkenyl", "AEL", alkenyl},
    {"AlkenylH", "AEH", with_h<alkenyl>},
    {"Alkynyl", "AYL", alkynyl},
    {"AlkynylH", "AYH", with_h<alkynyl>},
    {"Alkoxy", "AOX", alkoxy},
    {"AlkoxyH", "AOH", with_h<alkoxy>},
    {"Acyclic", "ACY", acyclic},
    {"AcyclicH", "ACH", acyclic_h},
    {"Carboacyclic", "ABC", carboacyclic},
    {"CarboacyclicH", "ABH", carboacyclic_h},
    {"Heteroacyclic", "AHC", heteroacyclic},
    {"HeteroacyclicH", "AHH", with_h<heteroacyclic>},
    {"Carboaryl", "ARY", carboaryl},
    {"CarboarylH", "ARH", with_h<carboaryl>},
    {"Heteroaryl", "HAR", heteroaryl},
    {"HeteroarylH", "HAH", with_h<heteroaryl>},
    {"Cyclic", "CYC", cyclic},
    {"CyclicH", "CYH", with_h<cyclic>},
    {"Carbocyclic", "CBC", carbocyclic},
    {"CarbocyclicH", "CBH", with_h<carbocyclic>},
    {"Heterocyclic", "CHC", heterocyclic},
    {"HeterocyclicH", "CHH", with_h<heterocyclic>},
    {"NoCarbonRing", "CXX", no_carbon_ring},
    {"NoCarbonRingH", "CXH", with_h<no_carbon_ring>},
    {"Carbocycloalkyl", "CAL", carbocycloalkyl},
    {"CarbocycloalkylH", "CAH", with_h<carbocycloalkyl>},
    {"Carbocycloalkenyl", "CEL", carbocycloalkenyl},
    {"CarbocycloalkenylH", "CEH", with_h<carbocycloalkenyl>},
}};

}  // namespace

// Exact, case-sensitive lookup by long name or short code. An unknown label returns null, which
// the caller must test before calling.
GroupTest find_group(std::string_view label) {
  for (const Entry& e : kGroups)
    if (e.label == label || e.code == label) return e.test;
  return nullptr;
}

}  // namespace brevantis::search::generic_groups
