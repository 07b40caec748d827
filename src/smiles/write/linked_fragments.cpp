/*
 * Finds the fragments that stereo groups tie together, ranks those fragments jointly, and builds
 * sort keys for copies of a fragment. linked_fragment_ranks maps atoms to fragments, widens the
 * marks from group members to whole fragments and returns one value per atom. copy_key reads that
 * result beside the table from group_of_atoms, which must be built from the same groups. An empty
 * rank vector means there is no joint ranking, and the keys then rest on group membership alone.
 */
#include "smiles/write/linked_fragments.hpp"

#include <algorithm>
#include <map>

#include "smiles/write/canon_writer.hpp"
#include "smiles/write/group_readings.hpp"

namespace brevantis::smiles::writer {

namespace {

// Past this many atoms the linked fragments are ranked alone.
constexpr size_t kMostLinkedAtoms = 2048;

// The group's members (atoms, and bonds by their first atom) among the
// atoms `within` marks.
model::StereoGroup members_within(const model::StereoGroup& group, std::span<const model::Bond> bonds,
                                  std::span<const uint8_t> within) {
  // Ids past the tables are skipped, and the part can come out empty, which the caller tests for.
  model::StereoGroup part;
  part.kind = group.kind;
  for (AtomId a : group.atoms) {
    if (a.value < within.size() && within[a.value] != 0) part.atoms.push_back(a);
  }
  for (BondId b : group.bonds) {
    if (b.value < bonds.size() && within[bonds[b.value].begin.value] != 0) part.bonds.push_back(b);
  }
  return part;
}

}  // namespace

// An atom that no fragment lists keeps 0 and so reads as part of the first fragment.
std::vector<size_t> fragment_of_atoms(const Components& fragments, size_t atom_count) {
  std::vector<size_t> of(atom_count, 0);
  for (size_t f = 0; f < fragments.size(); ++f) {
    for (size_t a : fragments[f]) of[a] = f;
  }
  return of;
}

std::expected<std::vector<uint64_t>, canon::CanonicalRankError> linked_fragment_ranks(
    const WriterRows& rows, const valence::ValenceCache& valences, const Components& fragments,
    canon::CanonicalRankOptions options) {
  const size_t n = rows.atoms.size();
  if (fragments.size() < 2 || rows.stereo_groups.empty()) return std::vector<uint64_t>{};
  const std::vector<uint8_t> spanning =
      groups_spanning_fragments(rows.stereo_groups, rows.bonds, fragment_of_atoms(fragments, n));
  if (std::find(spanning.begin(), spanning.end(), uint8_t{1}) == spanning.end()) {
    return std::vector<uint64_t>{};
  }
  // The fragments holding a member of a spanning group; every "or" and
  // "and" group with a member in them lies in them whole, an absolute group
  // may not, and is ranked by its members in them.
  std::vector<uint8_t> linked_atom(n, 0);
  for (size_t g = 0; g < spanning.size(); ++g) {
    if (spanning[g] == 0) continue;
    for (AtomId a : rows.stereo_groups[g].atoms) {
      if (a.value < n) linked_atom[a.value] = 1;
    }
  }
  std::vector<size_t> linked;
  for (size_t f = 0; f < fragments.size(); ++f) {
    const std::span<const size_t> fragment = fragments[f];
    const bool holds_member =
        std::any_of(fragment.begin(), fragment.end(), [&](size_t a) { return linked_atom[a] != 0; });
    if (!holds_member) continue;
    // From here the marks cover whole fragments, so other groups lying in them are kept below too.
    // With fragments {0,1}, {2,3}, {4} and a spanning group on atoms 1 and 2, `linked` becomes
    // 0,1,2,3 and atom 4 stays unmarked.
    for (size_t a : fragment) linked_atom[a] = 1;
    linked.insert(linked.end(), fragment.begin(), fragment.end());
  }
  if (linked.size() > kMostLinkedAtoms) return std::vector<uint64_t>{};
  std::sort(linked.begin(), linked.end());
  std::vector<model::StereoGroup> groups;
  std::vector<uint8_t> as_written;
  for (size_t g = 0; g < spanning.size(); ++g) {
    model::StereoGroup part = members_within(rows.stereo_groups[g], rows.bonds, linked_atom);
    if (part.atoms.empty() && part.bonds.empty()) continue;
    groups.push_back(std::move(part));
    // Pushed only once empty parts are skipped, so that entry i here speaks of entry i of
    // `groups`, not of rows.stereo_groups.
    as_written.push_back(spanning[g]);
  }
  options.groups_read_as_written = as_written;
  std::vector<uint64_t> ranks;
  auto ranked = canonical_rank::canonical_atom_ranks_into(rows.view(), groups, linked, options, valences,
                                                          nullptr, ranks);
  if (!ranked) return std::unexpected(std::move(ranked).error());
  std::vector<uint64_t> by_atom(n, 0);
  for (size_t k = 0; k < linked.size(); ++k) {
    // Widened before adding 1: a low word of 0xffffffff becomes 2^32 instead of wrapping to 0,
    // which marks an atom outside the linked fragments.
    by_atom[linked[k]] = uint64_t{static_cast<uint32_t>(ranks[k])} + 1;
  }
  return by_atom;
}

std::vector<size_t> group_of_atoms(std::span<const model::StereoGroup> groups, size_t atom_count) {
  std::vector<size_t> group_of(atom_count, SIZE_MAX);
  for (size_t g = 0; g < groups.size(); ++g) {
    for (AtomId a : groups[g].atoms) {
      if (a.value < atom_count) group_of[a.value] = g;
    }
  }
  return group_of;
}

std::vector<uint64_t> copy_key(std::span<const size_t> atoms, std::span<const model::StereoGroup> groups,
                               std::span<const size_t> group_of, std::span<const uint64_t> linked_ranks) {
  uint64_t lowest_linked = UINT64_MAX;
  std::map<size_t, std::vector<uint64_t>> members;
  for (size_t k = 0; k < atoms.size(); ++k) {
    const size_t a = atoms[k];
    if (!linked_ranks.empty() && linked_ranks[a] != 0) {
      lowest_linked = std::min(lowest_linked, linked_ranks[a]);
    }
    if (group_of[a] != SIZE_MAX) members[group_of[a]].push_back(k);
  }
  // The leading 1 sorts linked copies after the others, whose keys lead with 0.
  if (lowest_linked != UINT64_MAX) return {1, lowest_linked};
  std::vector<std::vector<uint64_t>> places;
  for (auto& [g, at] : members) {
    at.insert(at.begin(), model::code(groups[g].kind));
    places.push_back(std::move(at));
  }
  // The map runs in order of group position, which depends on how the input lists its groups;
  // sorting by content removes that from the key.
  std::sort(places.begin(), places.end());
  std::vector<uint64_t> key{0};
  for (const std::vector<uint64_t>& group : places) {
    // The length keeps neighbouring groups apart in the flat key. For atoms {7,4,9} with 7 and 9
    // in one group of kind code c, the places are 0 and 2 and the key is {0, 3, c, 0, 2}.
    key.push_back(group.size());
    key.insert(key.end(), group.begin(), group.end());
  }
  return key;
}

}  // namespace brevantis::smiles::writer
