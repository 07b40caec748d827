#include "smiles/write/perceived_group_reading.hpp"

#include <algorithm>
#include <cstdint>
#include <numeric>
#include <utility>

#include "canon/canon_compare.hpp"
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
  canon::CanonicalRankOptions o;
  o.break_ties = false;
  o.include_chirality = configurations;
  o.include_isotopes = true;
  o.include_atom_maps = true;
  o.include_chiral_presence = false;
  o.include_stereo_groups = configurations;
  o.use_non_stereo_ranks = false;
  o.special_chirality = false;
  o.ring_code_follows_special_chirality = true;
  return o;
}

// 1 or 2 as the atom's configuration reads under `ranks`, 0 where two of its
// neighbours share a rank or it is no tetrahedral centre.
int configuration_under(const WriterRows& rows, std::span<const uint64_t> ranks, size_t atom) {
  const auto neighbors = rows.adjacency().neighbors(atom);
  return canon::chirality_code_of(rows.atoms[atom].properties.chiral_tag, static_cast<uint32_t>(neighbors.size()),
                                  [&](uint32_t k) -> int64_t {
                                    return static_cast<int64_t>(ranks[neighbors[k].neighbor.value]);
                                  });
}

// Whether the group reads the other way from the one a canonical write
// perceives: in the lowest class whose members read one way more often,
// that way is configuration 2.
bool reads_inverted(const WriterRows& rows, std::span<const uint64_t> ranks, const model::StereoGroup& group) {
  // (class, configuration) of each member that has one under the classes.
  std::vector<std::pair<uint64_t, int>> read;
  for (AtomId atom : group.atoms) {
    if (atom.value >= rows.atoms.size()) continue;
    if (const int code = configuration_under(rows, ranks, atom.value); code != 0) {
      read.emplace_back(ranks[atom.value], code);
    }
  }
  std::sort(read.begin(), read.end());
  for (size_t k = 0; k < read.size();) {
    int balance = 0;
    size_t end = k;
    for (; end < read.size() && read[end].first == read[k].first; ++end) balance += read[end].second == 1 ? 1 : -1;
    if (balance != 0) return balance < 0;
    k = end;
  }
  return false;
}

}  // namespace

std::expected<std::vector<size_t>, canon::CanonicalRankError> groups_to_invert_for_perception(
    const WriterRows& rows, const valence::ValenceCache& valences, const rings::RingInfo* ring_info) {
  std::vector<size_t> inverted;
  const auto relative = [](const model::StereoGroup& g) {
    return model::is_relative_configuration(g.kind) && !g.atoms.empty();
  };
  if (std::none_of(rows.stereo_groups.begin(), rows.stereo_groups.end(), relative)) return inverted;
  std::vector<size_t> all(rows.atoms.size());
  std::iota(all.begin(), all.end(), size_t{0});
  // Bonds of a group change their configuration with its reading, which the
  // configurations of bonds would read.
  const bool group_bonds = std::any_of(rows.stereo_groups.begin(), rows.stereo_groups.end(),
                                       [](const model::StereoGroup& g) {
                                         return model::is_relative_configuration(g.kind) && !g.bonds.empty();
                                       });
  auto ranks = canonical_rank::canonical_atom_ranks(rows.view(), rows.stereo_groups, all,
                                                    reading_free_options(!group_bonds), valences, ring_info);
  if (!ranks) return std::unexpected(std::move(ranks).error());
  for (size_t g = 0; g < rows.stereo_groups.size(); ++g) {
    const model::StereoGroup& group = rows.stereo_groups[g];
    if (relative(group) && reads_inverted(rows, *ranks, group)) inverted.push_back(g);
  }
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
