/*
 * Decides which stereo groups to read inverted so that chosen atoms come out counterclockwise, and
 * builds the rank of a finished reading. groups_to_invert joins groups and sets that share atoms
 * into connected parts, and solve_part settles a part by elimination over bits, where applying an
 * inversion twice cancels it. The sets take part as free inversions, but only the groups' choices
 * are reported. Separately, groups_across_fragments labels the connected components and has
 * groups_spanning_fragments pick the relative groups that touch more than one; rank_reading takes
 * such group indices as `across`.
 */
#include "smiles/write/group_readings.hpp"

#include <algorithm>
#include <numeric>
#include <optional>
#include <unordered_map>

#include "model/codes.hpp"
#include "paths/components.hpp"
#include "smiles/write/writer_helpers.hpp"

namespace brevantis::smiles::writer {
namespace {

// A set of bits over the atoms of one connected part of the problem.
class Bits {
 public:
  // Rounds up, so 65 bits take two words; zero bits take none, and none() is then true.
  explicit Bits(size_t n) : words_((n + 63) / 64, 0) {}
  void flip(size_t i) { words_[i / 64] ^= uint64_t{1} << (i % 64); }
  bool test(size_t i) const { return (words_[i / 64] >> (i % 64) & 1) != 0; }
  bool none() const {
    return std::all_of(words_.begin(), words_.end(), [](uint64_t w) { return w == 0; });
  }
  // Both operands must be built for the same number of bits, since the loop runs over this one's
  // words.
  Bits& operator^=(const Bits& o) {
    for (size_t k = 0; k < words_.size(); ++k) words_[k] ^= o.words_[k];
    return *this;
  }

 private:
  std::vector<uint64_t> words_;
};

// One inversion in reduced form: the atoms it inverts, the groups it is
// made of, and the atom no other reduced inversion touches.
struct Reduced {
  Bits atoms;
  Bits groups;
  size_t pivot;
};

// Solves one connected part: `part_groups` and `part_sets` index the
// caller's lists, the groups in their deciding order.
void solve_part(std::span<const JointInversion> groups, std::span<const JointInversion> sets,
                std::span<const size_t> part_groups, std::span<const size_t> part_sets,
                std::span<const uint8_t> written_clockwise, std::span<const uint64_t> place,
                std::vector<uint8_t>& invert) {
  std::unordered_map<size_t, size_t> local;
  std::vector<size_t> atom_of;
  // emplace refuses an atom met before, so it keeps its first index and atom_of stays the inverse
  // of `local`.
  auto add = [&](size_t a) {
    if (local.emplace(a, atom_of.size()).second) atom_of.push_back(a);
  };
  for (size_t s : part_sets)
    for (size_t a : sets[s].atoms) add(a);
  for (size_t g : part_groups)
    for (size_t a : groups[g].atoms) add(a);
  const size_t n = atom_of.size();

  std::vector<Reduced> reduced;
  // Sets enter with no groups, since using one costs the caller nothing. They are not reduced
  // against each other, so the elimination relies on a set's front atom lying in no other set.
  for (size_t s : part_sets) {
    Reduced r{Bits(n), Bits(part_groups.size()), local.at(sets[s].atoms.front())};
    for (size_t a : sets[s].atoms) r.atoms.flip(local.at(a));
    reduced.push_back(std::move(r));
  }
  for (size_t k = 0; k < part_groups.size(); ++k) {
    const JointInversion& group = groups[part_groups[k]];
    Reduced r{Bits(n), Bits(part_groups.size()), 0};
    for (size_t a : group.atoms) r.atoms.flip(local.at(a));
    r.groups.flip(k);
    // One pass is enough: no row holds another row's pivot, so adding one cannot disturb the test
    // for a later one.
    for (const Reduced& e : reduced) {
      if (!r.atoms.test(e.pivot)) continue;
      r.atoms ^= e.atoms;
      r.groups ^= e.groups;
    }
    // A group that the others together invert needs no reading of its own.
    if (r.atoms.none()) continue;
    const auto own = std::find_if(group.atoms.begin(), group.atoms.end(),
                                  [&](size_t a) { return r.atoms.test(local.at(a)); });
    if (own != group.atoms.end()) {
      r.pivot = local.at(*own);
    } else {
      // With set {1, 2} and group {1}, the set's pivot 1 cancels and leaves only 2, which the
      // group does not hold. The least place then decides, not the local index, which depends on
      // list order.
      uint64_t first = UINT64_MAX;
      for (size_t i = 0; i < n; ++i) {
        if (r.atoms.test(i) && place[atom_of[i]] < first) {
          first = place[atom_of[i]];
          r.pivot = i;
        }
      }
    }
    // Clears the new pivot from the earlier rows, which keeps a pivot in one row only. With set
    // {1, 2} and group {2, 3}, the group takes pivot 2 and the set's row becomes {1, 3}, now made
    // with the group.
    for (Reduced& e : reduced) {
      if (!e.atoms.test(r.pivot)) continue;
      e.atoms ^= r.atoms;
      e.groups ^= r.groups;
    }
    reduced.push_back(std::move(r));
  }

  // A row turns its own pivot and no other, so the rows can be chosen independently. In the
  // example above, if 1 and 2 are both clockwise the group is added twice and drops out; if only 1
  // is, the group is inverted.
  Bits chosen(part_groups.size());
  for (const Reduced& r : reduced) {
    if (written_clockwise[atom_of[r.pivot]]) chosen ^= r.groups;
  }
  for (size_t k = 0; k < part_groups.size(); ++k) invert[part_groups[k]] = chosen.test(k) ? 1 : 0;
}

}  // namespace

std::vector<uint8_t> groups_to_invert(std::span<const JointInversion> groups,
                                      std::span<const JointInversion> sets,
                                      std::span<const uint8_t> written_clockwise,
                                      std::span<const uint64_t> place) {
  std::vector<uint8_t> invert(groups.size(), 0);
  std::unordered_map<size_t, size_t> set_of;
  for (size_t s = 0; s < sets.size(); ++s)
    for (size_t a : sets[s].atoms) set_of.emplace(a, s);

  // Groups and sets that share atoms decide together; a group sharing none
  // is read by its first member alone.
  const size_t count = groups.size() + sets.size();
  // Groups take the first nodes and sets follow: with three groups, set 1 is node 4.
  std::vector<size_t> parent(count);
  std::iota(parent.begin(), parent.end(), size_t{0});
  std::vector<uint8_t> shares(groups.size(), 0);
  for (size_t g = 0; g < groups.size(); ++g) {
    for (size_t a : groups[g].atoms) {
      const auto it = set_of.find(a);
      if (it == set_of.end()) continue;
      shares[g] = 1;
      parent[disjoint_set_root(parent, g)] = disjoint_set_root(parent, groups.size() + it->second);
    }
  }
  std::unordered_map<size_t, std::pair<std::vector<size_t>, std::vector<size_t>>> parts;
  for (size_t g = 0; g < groups.size(); ++g) {
    if (groups[g].atoms.empty()) continue;
    if (!shares[g]) {
      invert[g] = written_clockwise[groups[g].atoms.front()];
      continue;
    }
    parts[disjoint_set_root(parent, g)].first.push_back(g);
  }
  for (size_t s = 0; s < sets.size(); ++s) {
    // A set that no group touches, an empty one included, finds no part here, so solve_part can
    // take the front atom of its sets.
    const auto it = parts.find(disjoint_set_root(parent, groups.size() + s));
    if (it != parts.end()) it->second.second.push_back(s);
  }
  // The map's order does not matter, as a part writes only its own groups' entries.
  for (const auto& [root, part] : parts) {
    solve_part(groups, sets, part.first, part.second, written_clockwise, place, invert);
  }
  return invert;
}

std::vector<uint8_t> groups_spanning_fragments(std::span<const model::StereoGroup> groups,
                                               std::span<const model::Bond> bonds,
                                               std::span<const size_t> fragment_of) {
  std::vector<uint8_t> spanning(groups.size(), 0);
  for (size_t g = 0; g < groups.size(); ++g) {
    if (!model::is_relative_configuration(groups[g].kind)) continue;
    std::optional<size_t> fragment;
    bool spans = false;
    // Comparing with the previous label alone suffices: labels that are not all equal must differ
    // somewhere between neighbours, and `spans` then stays true.
    auto meet = [&](size_t a) {
      spans = spans || (fragment && *fragment != fragment_of[a]);
      fragment = fragment_of[a];
    };
    for (AtomId a : groups[g].atoms)
      if (a.value < fragment_of.size()) meet(a.value);
    // A bond counts by its begin atom, as both its ends lie in one connected component.
    for (BondId b : groups[g].bonds)
      if (b.value < bonds.size()) meet(bonds[b.value].begin.value);
    spanning[g] = spans;
  }
  return spanning;
}

std::vector<size_t> groups_across_fragments(const model::TopologyBlock& topology) {
  std::vector<size_t> across;
  const std::vector<model::StereoGroup>& groups = topology.stereo_groups();
  if (groups.empty()) return across;
  std::vector<size_t> fragment_of;
  std::vector<size_t> stack;
  if (paths::label_components(topology.adjacency(), topology.atom_count(), fragment_of, stack) < 2) return across;
  const std::vector<uint8_t> spanning = groups_spanning_fragments(groups, topology.bonds(), fragment_of);
  for (size_t g = 0; g < groups.size(); ++g) {
    if (spanning[g] != 0) across.push_back(g);
  }
  return across;
}

ReadingRank rank_reading(std::span<const model::StereoGroup> groups, std::span<const size_t> across,
                         std::string_view text, std::span<const size_t> atom_output_order,
                         std::span<const model::ChiralTag> tags) {
  // Atoms that were not written keep SIZE_MAX and so sort behind the written ones.
  std::vector<size_t> position(tags.size(), SIZE_MAX);
  for (size_t k = 0; k < atom_output_order.size(); ++k) {
    if (atom_output_order[k] < position.size()) position[atom_output_order[k]] = k;
  }
  ReadingRank rank{false, std::string(text), {}};
  for (size_t g : across) {
    // The group's earliest written tetrahedral atom speaks for it; a group without one leaves the
    // flag alone.
    std::optional<size_t> first;
    for (AtomId a : groups[g].atoms) {
      if (a.value >= tags.size() || !model::is_tetrahedral(tags[a.value])) continue;
      if (!first || position[a.value] < position[*first]) first = a.value;
    }
    rank.read_otherwise = rank.read_otherwise || (first && tags[*first] != model::ChiralTag::TetrahedralCcw);
  }
  // Keys use output positions, not atom indices: for output order 4, 9, 7, a group of atoms 7 and
  // 4 gives its kind's code, then 0 and 2. Sorting starts after the code to keep it in front.
  for (const model::StereoGroup& group : groups) {
    std::vector<size_t> key{model::code(group.kind)};
    for (AtomId a : group.atoms) key.push_back(a.value < position.size() ? position[a.value] : SIZE_MAX);
    std::sort(key.begin() + 1, key.end());
    rank.groups.push_back(std::move(key));
  }
  // Makes the rank independent of the order in which the groups are listed.
  std::sort(rank.groups.begin(), rank.groups.end());
  return rank;
}

}  // namespace brevantis::smiles::writer
