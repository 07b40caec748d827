#include "model/topology_field_rows.hpp"

#include <cstdint>

#include "model/topology_checks.hpp"
#include "support/try.hpp"

namespace brevantis::model {

namespace {

// What closing needs to know of the rows.
struct RowsState {
  // Whether the adjacency is still the one `Adjacency::build` gives for the
  // rows: it was built for the valid block as opened, and its rows depend
  // only on the atom count and on which two atoms each bond, by position and
  // id, joins. As opened, every bond had exactly two entries, one in the row
  // of each of its atoms naming the other; so with the bond count unchanged
  // and every entry still naming the two atoms of its bond, no bond has
  // moved.
  bool graph_unchanged = false;
  // Whether some bond carries stereo reference atoms or a stereo value that
  // needs them; the common molecule has none, and then the reference check
  // cannot fail.
  bool stereo_refs = false;
};

RowsState rows_state(const std::vector<Atom>& atoms, const std::vector<Bond>& bonds,
                     const Adjacency& adjacency) {
  RowsState state;
  const std::vector<AdjacencyOffset>& offsets = adjacency.offsets();
  const std::vector<AdjacencyEntry>& entries = adjacency.entries();
  const size_t n = atoms.size();
  if (offsets.size() != n + 1 || 2 * bonds.size() != entries.size()) return state;
  bool stereo_refs = false;
  for (size_t j = 0; j < bonds.size(); ++j) {
    const Bond& b = bonds[j];
    if (b.id.value != j) return state;
    stereo_refs |= !b.stereo_atoms.empty() || b.stereo == BondStereo::Cis || b.stereo == BondStereo::Trans;
  }
  // Of a bond's two entries exactly one sits in the row of its lower atom
  // (no bond joined an atom to itself), and either names the pair; so
  // checking the entries that point to a higher atom checks each bond once.
  for (size_t a = 0; a < n; ++a) {
    for (AdjacencyOffset k = offsets[a]; k < offsets[a + 1]; ++k) {
      const AdjacencyEntry& e = entries[k];
      if (e.neighbor.value < a) continue;
      const Bond& b = bonds[e.bond.value];
      const bool same =
          (b.begin.value == a && b.end == e.neighbor) || (b.end.value == a && b.begin == e.neighbor);
      if (!same) return state;
    }
  }
  state.graph_unchanged = true;
  state.stereo_refs = stereo_refs;
  return state;
}

}  // namespace

TopologyFieldRows::TopologyFieldRows(TopologyBlock&& block) : block_(std::move(block)) {}

std::expected<TopologyBlock, TopologyError> TopologyFieldRows::close() && {
  std::vector<Atom>& atoms = block_.atoms_;
  std::vector<Bond>& bonds = block_.bonds_;
  Adjacency& adjacency = block_.adjacency_;
  std::vector<BondEnds>& ends = adjacency.bond_ends_;
  const size_t n = atoms.size();
  const size_t m = bonds.size();

  // The common close: every bond keeps its id and both ends as the rows
  // were built, so the adjacency holds as it is. One pass without early
  // exits; the exact tests below decide whenever it does not hold.
  bool unchanged = adjacency.offsets().size() == n + 1 && ends.size() == m;
  bool stereo_refs = false;
  if (unchanged) {
    // Differences and marks are gathered as bits. A reference list with
    // storage but no entries marks its bond too; the check then runs and
    // passes, as it would for that bond.
    size_t changed = 0;
    uintptr_t marked = 0;
    for (size_t j = 0; j < m; ++j) {
      const Bond& b = bonds[j];
      changed |= (b.id.value ^ j) | (b.begin.value ^ ends[j].begin.value) | (b.end.value ^ ends[j].end.value);
      marked |= reinterpret_cast<uintptr_t>(b.stereo_atoms.data()) |
                static_cast<uintptr_t>((b.stereo == BondStereo::Cis) | (b.stereo == BondStereo::Trans));
    }
    unchanged = changed == 0;
    stereo_refs = marked != 0;
  }
  if (!unchanged) {
    const RowsState state = rows_state(atoms, bonds, adjacency);
    if (!state.graph_unchanged) {
      std::vector<SubstanceGroup> substance_groups = block_.take_substance_groups();
      std::vector<StereoGroup> stereo_groups = block_.take_stereo_groups();
      return TopologyBlock::from_parts(std::move(atoms), std::move(bonds), std::move(substance_groups),
                                       std::move(stereo_groups));
    }
    // Some bond's ends traded places; the rows are those of the new order.
    for (size_t j = 0; j < m; ++j) ends[j] = BondEnds{bonds[j].begin, bonds[j].end};
    stereo_refs = state.stereo_refs;
  }
  // The groups cannot be changed through the rows and the counts they were
  // checked against are the same, so they hold still.
  // Ids and ends of the bonds are those of the valid block as opened, so of
  // the bond checks only the stereo references can fail.
  bool plain_atoms = true;
  for (size_t i = 0; i < n; ++i) {
    const Atom& atom = atoms[i];
    plain_atoms &= (atom.id.value == i) & !atom.properties.rare().template_attachment_order.has_value();
  }
  if (!plain_atoms) BV_TRY(detail::check_atoms(atoms));
  if (stereo_refs) BV_TRY(detail::check_bond_stereo_refs(bonds, n));
  return std::move(block_);
}

}  // namespace brevantis::model
