// Fractional atomic numbers of mancude ring systems: the duplicates of a
// ring with the most non-cumulated double bonds must not depend on which
// Kekulé form was chosen, so typed atoms take an average over their system.

#include <deque>

#include "cip/digraph.hpp"
#include "diagnostics/try.hpp"

namespace brevantis::cip {
namespace {

// Kinds of ring atom that can belong to a mancude system, told apart by element group, charge and
// bonding. Other marks an atom in no such system: it is the value each atom starts with and the
// one prune_chain_ends puts back.
enum class MancudeType : uint8_t {
  Group14Neutral = 0,
  Group15Neutral,
  Group15Cation,
  Group15Anion,
  Group14Anion,
  OxygenCation,
  Other,
};

// Matches the tally built by seed_types: hydrogens and single bonds add 1 each, a double bond adds
// 0x100, and a bond of another order adds 0x1000000, which fits no case. A benzene carbon has one
// hydrogen, one single and one double ring bond, so 1 + 1 + 0x100 = 0x102 gives Group14Neutral. A
// pyridine nitrogen has no hydrogen, so 0x101 gives Group15Neutral.
MancudeType seed_type(uint8_t element, int8_t charge, uint32_t tally) {
  switch (element) {
    case 6:
    case 14:
    case 32:
      if (charge == 0 && tally == 0x102) return MancudeType::Group14Neutral;
      if (charge == -1 && tally == 3) return MancudeType::Group14Anion;
      break;
    case 7:
    case 15:
    case 33:
      if (charge == 0 && tally == 0x101) return MancudeType::Group15Neutral;
      if (charge == 1 && tally == 0x102) return MancudeType::Group15Cation;
      if (charge == -1 && tally == 2) return MancudeType::Group15Anion;
      break;
    case 8:
      if (charge == 1 && tally == 0x101) return MancudeType::OxygenCation;
      break;
    default:
      break;
  }
  return MancudeType::Other;
}

// Steps across a bond from one atom to its partner. The bond index is checked first because the
// bond list is then indexed directly, and an atom at neither end is reported as an error.
std::expected<size_t, CipLabelerError> other_end(const CipMoleculeView& view, size_t bond, size_t atom) {
  BV_TRY(view.check_bond(bond));
  const auto& b = view.topology().bonds()[bond];
  if (b.begin.value == atom) return b.end.value;
  if (b.end.value == atom) return b.begin.value;
  return std::unexpected(CipLabelerError::BondNotIncident{bond, atom});
}

// Types each ring atom by its element, charge and bonds; true when some
// atom is of a type that makes a fractional number possible.
std::expected<bool, CipLabelerError> seed_types(const CipMoleculeView& view,
                                                std::vector<MancudeType>& types) {
  const auto& atoms = view.topology().atoms();
  const auto& adjacency = view.topology().adjacency();
  bool seeded = false;
  for (size_t i = 0; i < atoms.size(); ++i) {
    uint32_t tally = static_cast<uint32_t>(BV_TRY(view.total_hydrogen_count(i)));
    bool ring = false;
    for (const auto& entry : adjacency.neighbors(i)) {
      const int32_t order = BV_TRY(view.bond_order(entry.bond.value));
      // The lookup stands before the || so that it runs for each bond and its error is passed on
      // even when ring is already true.
      ring = BV_TRY(view.bond_in_ring(entry.bond.value)) || ring;
      tally += order == 1 ? 1u : order == 2 ? 0x100u : 0x1000000u;
    }
    // An atom without a ring bond keeps the Other that fill_fractions put in types.
    if (!ring) continue;
    types[i] = seed_type(atoms[i].element, atoms[i].properties.formal_charge, tally);
    // Neutral group 14 atoms do not count as a seed. For benzene the result is false, so
    // fill_fractions skips the later passes and each carbon stays at 6/1.
    if (types[i] != MancudeType::Other && types[i] != MancudeType::Group14Neutral) seeded = true;
  }
  return seeded;
}

// Untypes, repeatedly, every typed atom with fewer than two typed ring
// neighbours: what remains are the typed atoms on cycles.
std::expected<void, CipLabelerError> prune_chain_ends(const CipMoleculeView& view,
                                                      std::vector<MancudeType>& types) {
  const auto& adjacency = view.topology().adjacency();
  const size_t n = types.size();
  std::vector<int32_t> typed_neighbors(n, 0);
  std::deque<size_t> queue;
  // This loop only counts. Untyping an atom here would leave it out of the counts of later atoms,
  // and the removal loop below would no longer match those counts.
  for (size_t i = 0; i < n; ++i) {
    if (types[i] == MancudeType::Other) continue;
    for (const auto& entry : adjacency.neighbors(i)) {
      const size_t other = BV_TRY(other_end(view, entry.bond.value, i));
      if (BV_TRY(view.bond_in_ring(entry.bond.value)) && types[other] != MancudeType::Other)
        ++typed_neighbors[i];
    }
    if (typed_neighbors[i] < 2) queue.push_back(i);
  }
  while (!queue.empty()) {
    const size_t i = queue.front();
    queue.pop_front();
    if (types[i] == MancudeType::Other) continue;
    types[i] = MancudeType::Other;
    for (const auto& entry : adjacency.neighbors(i)) {
      const size_t other = BV_TRY(other_end(view, entry.bond.value, i));
      if (!BV_TRY(view.bond_in_ring(entry.bond.value)) || types[other] == MancudeType::Other) continue;
      // Testing for exactly 1 queues an atom at the step that takes it below two; a drop from 1 to
      // 0 adds nothing because that atom is already queued. In a five-membered ring with one
      // untyped atom the four typed ones count 1, 2, 2, 1: the ends go first, the middle two
      // follow, and no system is left.
      if (--typed_neighbors[other] == 1) queue.push_back(other);
    }
  }
  return {};
}

// Numbers the systems of typed atoms joined by ring bonds from 1 in `part`
// (0: in none) and returns how many there are.
std::expected<int32_t, CipLabelerError> number_systems(const CipMoleculeView& view,
                                                       const std::vector<MancudeType>& types,
                                                       std::vector<int32_t>& part) {
  const auto& adjacency = view.topology().adjacency();
  int32_t parts = 0;
  for (size_t start = 0; start < types.size(); ++start) {
    if (types[start] == MancudeType::Other || part[start] != 0) continue;
    // A nonzero part also serves as the visited mark. It is set when an atom is pushed, not when
    // it is popped, so no atom enters the stack twice.
    part[start] = ++parts;
    std::vector<size_t> stack{start};
    while (!stack.empty()) {
      const size_t i = stack.back();
      stack.pop_back();
      for (const auto& entry : adjacency.neighbors(i)) {
        const size_t other = BV_TRY(other_end(view, entry.bond.value, i));
        if (types[other] == MancudeType::Other || part[other] != 0) continue;
        // Two typed rings linked by a bond that lies in no ring therefore get separate numbers and
        // are averaged apart.
        if (!BV_TRY(view.bond_in_ring(entry.bond.value))) continue;
        part[other] = parts;
        stack.push_back(other);
      }
    }
  }
  return parts;
}

// Each system atom takes the mean atomic number of its neighbours in the
// same system. Returns, per system (index 0: any), whether it holds an
// anion.
std::expected<std::vector<bool>, CipLabelerError> average_neighbours(
    const CipMoleculeView& view, const std::vector<MancudeType>& types, const std::vector<int32_t>& part,
    int32_t parts, std::vector<AtomicNumberFraction>& result) {
  const auto& atoms = view.topology().atoms();
  const auto& adjacency = view.topology().adjacency();
  std::vector<bool> charged(static_cast<size_t>(parts) + 1, false);
  for (size_t i = 0; i < atoms.size(); ++i) {
    const int32_t p = part[i];
    if (p == 0) continue;
    if (types[i] == MancudeType::Group15Anion || types[i] == MancudeType::Group14Anion) {
      charged[static_cast<size_t>(p)] = true;
      charged[0] = true;
    }
    int32_t sum = 0;
    int32_t count = 0;
    for (const auto& entry : adjacency.neighbors(i)) {
      const size_t other = BV_TRY(other_end(view, entry.bond.value, i));
      // No ring test is needed here: a bond outside all rings cannot link two atoms that ring
      // bonds already connect. After pruning each system atom has at least two such neighbours, so
      // count is never zero.
      if (part[other] != p) continue;
      sum += atoms[other].element;
      ++count;
    }
    // In pyridine the carbons beside the nitrogen get 7 + 6 over 2, that is 13/2, while the
    // nitrogen and the other carbons get 12/2. The fraction is stored unreduced.
    result[i] = {sum, count};
  }
  return charged;
}

// In a system holding an anion every atom takes one value: the double-bond
// weighted atomic numbers of the system over its atom count.
std::expected<void, CipLabelerError> average_charged_systems(const CipMoleculeView& view,
                                                             const std::vector<int32_t>& part,
                                                             const std::vector<bool>& charged,
                                                             std::vector<AtomicNumberFraction>& result) {
  const auto& atoms = view.topology().atoms();
  const auto& adjacency = view.topology().adjacency();
  const size_t n = atoms.size();
  std::vector<int32_t> sums(charged.size(), 0);
  std::vector<int32_t> counts(charged.size(), 0);
  for (size_t i = 0; i < n; ++i) {
    const auto p = static_cast<size_t>(part[i]);
    if (p == 0 || !charged[p]) continue;
    ++counts[p];
    for (const auto& entry : adjacency.neighbors(i)) {
      const size_t other = BV_TRY(other_end(view, entry.bond.value, i));
      const int32_t order = BV_TRY(view.bond_order(entry.bond.value));
      // Each double bond is met from both ends, so both of its atoms add their number once. In the
      // cyclopentadienyl anion two double bonds give 4 * 6 = 24 over five atoms, and all five
      // carbons get 24/5.
      if (order >= 2 && static_cast<size_t>(part[other]) == p) sums[p] += (order - 1) * atoms[other].element;
    }
  }
  for (size_t i = 0; i < n; ++i) {
    const auto p = static_cast<size_t>(part[i]);
    if (p != 0 && charged[p]) result[i] = {sums[p], counts[p]};
  }
  return {};
}

}  // namespace

// The first call computes the fractions of all atoms and keeps them in fractions_; later calls
// only index that list.
std::expected<AtomicNumberFraction, CipLabelerError> CipMoleculeView::fractional_atomic_number(
    size_t atom) const {
  BV_TRY(check_atom(atom));
  if (!fractions_) BV_TRY(fill_fractions());
  return (*fractions_)[atom];
}

std::expected<void, CipLabelerError> CipMoleculeView::fill_fractions() const {
  const auto& atoms = topology_->atoms();
  const size_t n = atoms.size();
  std::vector<AtomicNumberFraction> result(n);
  // Atoms that end up in no system keep this plain atomic number over 1.
  for (size_t i = 0; i < n; ++i) result[i] = {atoms[i].element, 1};
  std::vector<MancudeType> types(n, MancudeType::Other);
  if (BV_TRY(seed_types(*this, types))) {
    BV_TRY(prune_chain_ends(*this, types));
    std::vector<int32_t> part(n, 0);
    if (const int32_t parts = BV_TRY(number_systems(*this, types, part)); parts != 0) {
      const std::vector<bool> charged = BV_TRY(average_neighbours(*this, types, part, parts, result));
      // Must follow average_neighbours, which both finds the charged systems and writes the
      // neighbour means that this call replaces.
      if (charged[0]) BV_TRY(average_charged_systems(*this, part, charged, result));
    }
  }
  // Stored only once all passes have succeeded, so after an error the cache stays empty and the
  // next request computes again.
  fractions_ = std::move(result);
  return {};
}

}  // namespace brevantis::cip
