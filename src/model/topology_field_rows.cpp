#include "model/topology_field_rows.hpp"

#include "model/topology_checks.hpp"
#include "support/try.hpp"

namespace brevantis::model {

namespace {

std::pair<AtomId, AtomId> ordered(const Bond& b) {
  return b.begin.value < b.end.value ? std::pair{b.begin, b.end} : std::pair{b.end, b.begin};
}

// Whether the adjacency is still the one `Adjacency::build` gives for the
// rows: it was built for the valid block as opened, and its rows depend only
// on the atom count and on which two atoms each bond, by position and id,
// joins.
bool graph_unchanged(const std::vector<Atom>& atoms, const std::vector<Bond>& bonds,
                     const Adjacency& adjacency, const std::vector<std::pair<AtomId, AtomId>>& ends) {
  if (adjacency.offsets().size() != atoms.size() + 1 || bonds.size() != ends.size()) return false;
  for (size_t j = 0; j < bonds.size(); ++j) {
    if (bonds[j].id.value != j || ordered(bonds[j]) != ends[j]) return false;
  }
  return true;
}

}  // namespace

TopologyFieldRows::TopologyFieldRows(TopologyBlock&& block) : block_(std::move(block)) {
  ends_.reserve(block_.bonds_.size());
  for (const Bond& b : block_.bonds_) ends_.push_back(ordered(b));
}

std::expected<TopologyBlock, TopologyError> TopologyFieldRows::close() && {
  if (!graph_unchanged(block_.atoms_, block_.bonds_, block_.adjacency_, ends_)) {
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
