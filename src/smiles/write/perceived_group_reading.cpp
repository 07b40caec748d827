#include "smiles/write/perceived_group_reading.hpp"

#include <algorithm>
#include <cstdint>
#include <numeric>
#include <utility>

#include "canon/compare/canon_compare.hpp"
#include "smiles/write/canon_writer.hpp"
#include "smiles/write/writer_stereo.hpp"

namespace brevantis::smiles::writer {

namespace {

// Ranks that no reading of any group and no atom order changes, ties kept:
// by constitution, with `configurations` also by the configurations of
// centres in no such group and by the groups the others are in (a member's
// own configuration is not read without tie breaking, nor are the
// ring-stereo relations, which perception gives), else by constitution
// alone.
canon::CanonicalRankOptions reading_free_options(bool configurations) {
  canon::CanonicalRankOptions o = canonical_rank::writer_rank_options(configurations);
  o.break_ties = false;
  o.include_isotopes = true;
  o.special_chirality = false;
  return o;
}

// 1 or 2 as the atom's configuration reads under `ranks`, 0 where two of its
// neighbours share a rank or it is no tetrahedral centre.
int configuration_under(const WriterRows& rows, std::span<const uint64_t> ranks, size_t atom) {
  const auto neighbors = rows.adjacency().neighbors(atom);
  const auto rank_of = [&](uint32_t k) -> int64_t {
    return static_cast<int64_t>(ranks[neighbors[k].neighbor.value]);
  };
  return canon::chirality_code_of(rows.atoms[atom].properties.chiral_tag,
                                  static_cast<uint32_t>(neighbors.size()), rank_of);
}

// Whether two of the atom's neighbours (but `other`) share a rank.
bool has_alike_neighbours(const WriterRows& rows, std::span<const uint64_t> ranks, size_t atom, size_t other) {
  const auto neighbors = rows.adjacency().neighbors(atom);
  for (size_t i = 0; i < neighbors.size(); ++i) {
    if (neighbors[i].neighbor.value == other) continue;
    for (size_t j = i + 1; j < neighbors.size(); ++j) {
      if (neighbors[j].neighbor.value == other) continue;
      if (ranks[neighbors[i].neighbor.value] == ranks[neighbors[j].neighbor.value]) return true;
    }
  }
  return false;
}

// Whether perception may find other stereo in another reading of a group:
// it tells a centre or a double bond's end from one that is none by the
// ranks of its neighbours, which stereo orders only where constitution
// leaves them alike.
bool perception_may_read_groups(const WriterRows& rows, std::span<const uint64_t> ranks) {
  constexpr size_t kNone = SIZE_MAX;
  for (size_t a = 0; a < rows.atoms.size(); ++a) {
    const bool centre = rows.atoms[a].properties.chiral_tag != model::ChiralTag::Unspecified;
    if (centre && has_alike_neighbours(rows, ranks, a, kNone)) return true;
  }
  for (const model::Bond& bond : rows.bonds) {
    if (bond.order != model::BondOrder::Double && bond.stereo == model::BondStereo::None) continue;
    if (has_alike_neighbours(rows, ranks, bond.begin.value, bond.end.value) ||
        has_alike_neighbours(rows, ranks, bond.end.value, bond.begin.value)) {
      return true;
    }
  }
  return false;
}

// An undecided group with members that read a configuration under the
// classes reads as many each way in each class (the two halves of a chain
// or of a ring, members in copies of one fragment); perception may still
// read its two readings apart (ring atoms whose relation follows it). Finer
// classes may decide it, and a group whose members the classes leave all
// unread (a ring of alike centres).
enum class GroupReading : uint8_t { AsPerceived, Inverted, Undecided, Unread };

// Whether the group reads the way a canonical write perceives: in the
// lowest class whose members read one way more often, that way is
// configuration 1.
GroupReading group_reading(const WriterRows& rows, std::span<const uint64_t> ranks,
                           const model::StereoGroup& group) {
  // (class, configuration) of each member that has one under the classes.
  std::vector<std::pair<uint64_t, int>> read;
  for (AtomId atom : group.atoms) {
    if (atom.value >= rows.atoms.size()) continue;
    if (const int code = configuration_under(rows, ranks, atom.value); code != 0) {
      read.emplace_back(ranks[atom.value], code);
    }
  }
  if (read.empty()) return GroupReading::Unread;
  std::sort(read.begin(), read.end());
  for (size_t k = 0; k < read.size();) {
    int balance = 0;
    size_t end = k;
    for (; end < read.size() && read[end].first == read[k].first; ++end) {
      balance += read[end].second == 1 ? 1 : -1;
    }
    if (balance != 0) return balance < 0 ? GroupReading::Inverted : GroupReading::AsPerceived;
    k = end;
  }
  return GroupReading::Undecided;
}

}  // namespace

std::expected<std::vector<size_t>, canon::CanonicalRankError> groups_to_invert_for_perception(
    const WriterRows& rows, const valence::ValenceCache& valences, const rings::RingInfo* ring_info) {
  std::vector<size_t> inverted;
  std::vector<size_t> candidates;
  for (size_t g = 0; g < rows.stereo_groups.size(); ++g) {
    const model::StereoGroup& group = rows.stereo_groups[g];
    if (model::is_relative_configuration(group.kind) && !group.atoms.empty()) candidates.push_back(g);
  }
  if (candidates.empty()) return inverted;
  std::vector<size_t> all(rows.atoms.size());
  std::iota(all.begin(), all.end(), size_t{0});
  const auto rank = [&](bool configurations) {
    return canonical_rank::canonical_atom_ranks(rows.view(), rows.stereo_groups, all,
                                                reading_free_options(configurations), valences, ring_info);
  };
  // Reads the groups at `candidates` under `ranks`; those left unread or
  // undecided stay in `candidates`.
  const auto read_groups = [&](std::span<const uint64_t> ranks) {
    std::vector<size_t> left;
    for (size_t g : candidates) {
      const GroupReading reading = group_reading(rows, ranks, rows.stereo_groups[g]);
      if (reading == GroupReading::Inverted) inverted.push_back(g);
      if (reading == GroupReading::Unread || reading == GroupReading::Undecided) left.push_back(g);
    }
    candidates = std::move(left);
  };
  // Classes by constitution nearly always decide, and cost a ranking
  // without stereo; the finer ones are ranked only for groups they leave
  // unread or undecided.
  auto ranks = rank(false);
  if (!ranks) return std::unexpected(std::move(ranks).error());
  if (!perception_may_read_groups(rows, *ranks)) return inverted;
  read_groups(*ranks);
  // Bonds of a group change their configuration with its reading, which the
  // configurations of bonds would read.
  const bool group_bonds = std::any_of(rows.stereo_groups.begin(), rows.stereo_groups.end(),
                                       [](const model::StereoGroup& g) {
                                         return model::is_relative_configuration(g.kind) && !g.bonds.empty();
                                       });
  if (!candidates.empty() && !group_bonds) {
    ranks = rank(true);
    if (!ranks) return std::unexpected(std::move(ranks).error());
    read_groups(*ranks);
  }
  std::sort(inverted.begin(), inverted.end());
  return inverted;
}

std::expected<void, SmilesError> invert_stereo_groups(WriterRows& rows, std::span<const size_t> positions) {
  for (size_t g : positions) {
    // The inversion edits the rows the group is read from.
    const model::StereoGroup group = rows.stereo_groups[g];
    if (auto r = invert_stereo_group(rows, group.atoms, group.bonds); !r) return r;
  }
  return {};
}

}  // namespace brevantis::smiles::writer
