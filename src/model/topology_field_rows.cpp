#include "model/topology_field_rows.hpp"

#include "model/topology_checks.hpp"
#include "support/try.hpp"

namespace brevantis::model {

namespace {

// Whether the adjacency is still the one `Adjacency::build` gives for the
// rows. It was built for the block as opened, which was valid, so it holds
// each bond's two entries in bond order; when the counts and ids are
// unchanged and every entry names a bond joining its row's atom and its
// neighbour, each bond still joins the same two atoms.
bool graph_unchanged(const std::vector<Atom>& atoms, const std::vector<Bond>& bonds,
                     const Adjacency& adjacency) {
  const size_t n = atoms.size();
  const size_t m = bonds.size();
  const auto& offsets = adjacency.offsets();
  const auto& entries = adjacency.entries();
  if (offsets.size() != n + 1 || entries.size() != 2 * m) return false;
  for (size_t j = 0; j < m; ++j) {
    if (bonds[j].id.value != j) return false;
  }
  for (size_t a = 0; a < n; ++a) {
    for (uint64_t k = offsets[a]; k < offsets[a + 1]; ++k) {
      const Bond& b = bonds[entries[k].bond.value];
      const size_t other = entries[k].neighbor.value;
      const bool joins =
          (b.begin.value == a && b.end.value == other) || (b.end.value == a && b.begin.value == other);
      if (!joins) return false;
    }
  }
  return true;
}

}  // namespace

std::expected<TopologyBlock, TopologyError> TopologyFieldRows::close() && {
  if (!graph_unchanged(block_.atoms_, block_.bonds_, block_.adjacency_)) {
    return TopologyBlock::from_parts(std::move(block_.atoms_), std::move(block_.bonds_),
                                     std::move(block_.substance_groups_), std::move(block_.stereo_groups_));
  }
  // The groups cannot be changed through the rows and the counts they were
  // checked against are the same, so they hold still.
  BV_TRY(detail::check_atoms(block_.atoms_));
  BV_TRY(detail::check_bonds(block_.bonds_, block_.atoms_.size()));
  return std::move(block_);
}

}  // namespace brevantis::model
