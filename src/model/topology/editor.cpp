/*
 * Edits a molecule by opening a TopologyBlock into loose rows, to which atoms and bonds are
 * appended and on which rows are flagged for removal, and then building a new checked block in
 * apply_edit. Nothing here erases a row before apply_edit, so ids given out during an edit hold
 * until then. New bonds wait in pending_neighbors until refresh_adjacency takes them into
 * adjacency, which is why lookups scan both. The mapping returned with the new block relates its
 * rows to those of the source.
 */
#include "model/topology/editor.hpp"

#include <algorithm>
#include <utility>
#include <vector>

#include "diagnostics/fatal.hpp"
#include "diagnostics/try.hpp"
#include "model/properties/property_errors.hpp"
#include "model/topology/endpoint_lists.hpp"
#include "model/topology/remap.hpp"

namespace brevantis::model::topology {

TopologyEditor TopologyEditor::from_topology(TopologyBlock topology) {
  TopologyEditor e;
  auto parts = std::move(topology).into_parts();
  e.adjacency = std::move(parts.adjacency);
  e.atoms = std::move(parts.atoms);
  e.bonds = std::move(parts.bonds);
  e.substance_groups = std::move(parts.substance_groups);
  e.stereo_groups = std::move(parts.stereo_groups);
  // One pending list and one flag per row; the append methods keep these lists in step with the
  // rows.
  e.pending_neighbors.resize(e.atoms.size());
  e.removed_atoms.assign(e.atoms.size(), false);
  e.removed_bonds.assign(e.bonds.size(), false);
  // Marks the border between source rows and appended ones: with 5 source atoms, row 5 and above
  // are new and map to no old row.
  e.source_atom_count = e.atoms.size();
  e.source_bond_count = e.bonds.size();
  return e;
}

// Pays for a full copy so that the caller's block stays unchanged.
TopologyEditor TopologyEditor::from_shared_topology(const TopologyBlock& topology) {
  return from_topology(topology.clone());
}

// Overwrites the incoming id with the row index, since from_parts rejects an atom whose id is not
// its position. The pending list must grow too, or check_new_bond would report an adjacency
// mismatch for the next bond.
AtomId TopologyEditor::append_atom(Atom atom) {
  const AtomId id(atoms.size());
  atom.id = id;
  atoms.push_back(std::move(atom));
  pending_neighbors.emplace_back();
  if (removed_atoms.size() < atoms.size()) removed_atoms.resize(atoms.size(), false);
  return id;
}

void TopologyEditor::refresh_adjacency() {
  if (!has_pending) return;
  // Bonds added through the editor were checked; a failure here is a bug.
  adjacency = Adjacency::build_valid(atoms.size(), bonds);
  // The lists are emptied but kept, one per atom. Their entries are now in adjacency, and leaving
  // them would name each new bond twice.
  for (auto& list : pending_neighbors) list.clear();
  has_pending = false;
}

// Three outcomes: an error for an id out of range, an empty optional when the atoms are not
// bonded, otherwise the bond's id.
std::expected<std::optional<BondId>, TopologyEditError> TopologyEditor::bond_between(AtomId a,
                                                                                     AtomId b) const {
  const size_t n = atoms.size();
  if (a.value >= n) return std::unexpected(TopologyEditError::AtomOutOfRange{a, n});
  if (b.value >= n) return std::unexpected(TopologyEditError::AtomOutOfRange{b, n});
  for (const AdjacencyEntry& e : adjacency.neighbors(a)) {
    if (e.neighbor == b) return e.bond;
  }
  // An atom without a pending list simply has no pending bonds here, whereas check_new_bond treats
  // a size mismatch as an error.
  if (a.value < pending_neighbors.size()) {
    for (const AdjacencyEntry& e : pending_neighbors[a.value]) {
      if (e.neighbor == b) return e.bond;
    }
  }
  return std::nullopt;
}

namespace {

// Checks shared by both ways of adding a bond, in their fixed order.
std::expected<void, TopologyEditError> check_new_bond(const TopologyEditor& e, AtomId begin, AtomId end) {
  const size_t n = e.atoms.size();
  if (begin.value >= n) return std::unexpected(TopologyEditError::AtomOutOfRange{begin, n});
  if (end.value >= n) return std::unexpected(TopologyEditError::AtomOutOfRange{end, n});
  // The error carries the id the bond would have received, the current row count.
  if (begin == end) {
    return std::unexpected(
        TopologyEditError::InvalidResult{TopologyError::SelfLoopBond{BondId(e.bonds.size()), begin}});
  }
  if (e.pending_neighbors.size() != n) {
    return std::unexpected(TopologyEditError::InvalidSource{TopologyError::AdjacencyMismatch{}});
  }
  // Scanning the row of begin is enough, because a bond is entered in the rows of both its atoms.
  // Removal flags are not consulted, so a flagged bond still in the rows counts as a duplicate.
  for (const AdjacencyEntry& x : e.adjacency.neighbors(begin)) {
    if (x.neighbor == end) return std::unexpected(TopologyEditError::DuplicateBond{begin, end});
  }
  for (const AdjacencyEntry& x : e.pending_neighbors[begin.value]) {
    if (x.neighbor == end) return std::unexpected(TopologyEditError::DuplicateBond{begin, end});
  }
  return {};
}

// Enters the bond in both directions, so a scan from either end finds it: bond 7 between atoms 2
// and 5 adds {5, 7} to row 2 and {2, 7} to row 5. The bond's id must already be set.
void push_pending(TopologyEditor& e, const Bond& b) {
  e.pending_neighbors[b.begin.value].push_back({b.end, b.id});
  e.pending_neighbors[b.end.value].push_back({b.begin, b.id});
  e.has_pending = true;
}

}  // namespace

// Returns the number of bond rows after the addition, not the new index: with 4 bonds present, the
// new one gets id 4 and the result is 5.
std::expected<size_t, TopologyEditError> TopologyEditor::add_bond_with_order(AtomId begin, AtomId end,
                                                                             BondOrder order) {
  BV_TRY(check_new_bond(*this, begin, end));
  Bond b = Bond::new_(BondId(bonds.size()), begin, end, order);
  b.is_aromatic = order == BondOrder::Aromatic;
  if (b.is_aromatic) {
    atoms[begin.value].properties.is_aromatic = true;
    atoms[end.value].properties.is_aromatic = true;
  }
  push_pending(*this, b);
  // The recorded facts describe both atoms as the source gave them, before this bond, so they are
  // reset.
  for (AtomId a : {begin, end}) atoms[a.value].properties.source_valence_facts = SourceAtomValenceFacts{};
  // Read now, because the bond is moved into the list on the next line.
  const size_t index = b.id.value;
  bonds.push_back(std::move(b));
  if (removed_bonds.size() < bonds.size()) removed_bonds.resize(bonds.size(), false);
  // A bond to an atom already flagged goes with it.
  if (atom_removed(begin.value) || atom_removed(end.value)) removed_bonds[index] = true;
  return bonds.size();
}

// Takes the bond as given apart from its id, and unlike add_bond_with_order leaves the atoms'
// aromatic flags and source valence facts alone. It returns the new row count as well.
std::expected<size_t, TopologyEditError> TopologyEditor::add_bond(Bond bond) {
  BV_TRY(check_new_bond(*this, bond.begin, bond.end));
  bond.id = BondId(bonds.size());
  push_pending(*this, bond);
  bonds.push_back(std::move(bond));
  if (removed_bonds.size() < bonds.size()) removed_bonds.resize(bonds.size(), false);
  return bonds.size();
}

namespace {

// Makes a pair independent of direction: (5, 2) and (2, 5) both give {2, 5}.
std::pair<size_t, size_t> ordered(AtomId a, AtomId b) {
  return {std::min(a.value, b.value), std::max(a.value, b.value)};
}

// Rewrites the endpoint list of every surviving bond that holds one as text,
// for every removed atom from the highest index down.
std::expected<void, TopologyEditError> remap_endpoint_lists(TopologyEditor& e) {
  // Collected highest first, because dropping an atom lowers only the numbers above it. With 3 and
  // 7 removed, handling 3 first would turn 7 into 6 before its turn came.
  std::vector<size_t> removed;
  for (size_t i = e.atoms.size(); i-- > 0;) {
    if (e.atom_removed(i)) removed.push_back(i);
  }
  if (removed.empty()) return {};
  for (size_t j = 0; j < e.bonds.size(); ++j) {
    if (e.bond_removed(j)) continue;
    Bond& bond = e.bonds[j];
    for (size_t atom : removed) {
      // Looked up again for every removed atom, since the previous round may have rewritten the
      // property.
      const properties::PropertyValue* value = bond.properties.get(topology::kBondEndPointsKey);
      if (value == nullptr || value->kind() != PropertyValueKind::String) break;
      // A copy, because the call below is handed the same bond to modify while it reads this text.
      const std::string text = std::get<properties::PropertyText>(value->payload()).bytes;
      BV_TRY(topology::remap_molfile_endpoint_props(bond, atom, text));
    }
  }
  return {};
}

// Unwraps a stereo group error, so that callers see the same error kind whether remapping or the
// block's own check found it.
TopologyEditError from_result_error(TopologyError e) {
  if (const auto* inner = e.get<TopologyError::StereoGroup>())
    return TopologyEditError::StereoGroup{inner->_0};
  return TopologyEditError::InvalidResult{std::move(e)};
}

// The atom pairs that lost a bond in the batch. A sorted list rather than a
// hash set: one allocation for the whole edit.
class RemovedPairs {
 public:
  void add(AtomId a, AtomId b) { pairs_.push_back(ordered(a, b)); }
  // Must run after the last add and before the first contains, which is a binary search.
  void seal() { std::sort(pairs_.begin(), pairs_.end()); }
  bool contains(AtomId a, AtomId b) const {
    return std::binary_search(pairs_.begin(), pairs_.end(), ordered(a, b));
  }

 private:
  std::vector<std::pair<size_t, size_t>> pairs_;
};

// Bonds go with their atoms. Returns whether any row is flagged.
bool flag_bonds_of_removed_atoms(TopologyEditor& e, RemovedPairs& pairs) {
  // The search ends at the atom count because the flag list may be longer than the rows, and flags
  // past the end must not count.
  bool any_removed = std::find(e.removed_atoms.begin(), e.removed_atoms.begin() + e.atoms.size(), true) !=
                     e.removed_atoms.begin() + e.atoms.size();
  for (size_t j = 0; j < e.bonds.size(); ++j) {
    const Bond& b = e.bonds[j];
    if (e.atom_removed(b.begin.value) || e.atom_removed(b.end.value)) e.removed_bonds[j] = true;
    // Covers bonds flagged by the caller as well as those just flagged through an atom; both count
    // as lost pairs.
    if (e.removed_bonds[j]) {
      any_removed = true;
      pairs.add(b.begin, b.end);
    }
  }
  pairs.seal();
  return any_removed;
}

// Where every working atom row goes, as an index and as an id.
struct AtomNumbering {
  RowMap index;
  std::vector<std::optional<AtomId>> id;
  size_t kept = 0;
};

// With atoms 0 to 3 and atom 1 flagged, index becomes 0, empty, 1, 2 and kept ends at 3, while
// atom_new_to_old is 0, 2, 3.
AtomNumbering number_atoms(const TopologyEditor& e, TopologyMapping& mapping) {
  const size_t rows = e.atoms.size();
  AtomNumbering n{RowMap(rows), std::vector<std::optional<AtomId>>(rows), 0};
  mapping.atom_new_to_old.reserve(rows);
  for (size_t i = 0; i < rows; ++i) {
    if (e.removed_atoms[i]) continue;
    n.index[i] = n.kept;
    n.id[i] = AtomId(n.kept);
    ++n.kept;
    mapping.atom_new_to_old.push_back(i < e.source_atom_count ? std::optional<size_t>(i) : std::nullopt);
  }
  // Cut to the source rows: an appended atom has a new number but no old one.
  mapping.atom_old_to_new.assign(n.index.begin(), n.index.begin() + std::min(e.source_atom_count, rows));
  return n;
}

// Moves the kept atom rows to the front of the working list, renumbered;
// kept rows only move towards the front, so no row is overwritten before it
// moved.
std::expected<void, TopologyEditError> compact_atoms(TopologyEditor& e, const AtomNumbering& n) {
  for (size_t i = 0; i < e.atoms.size(); ++i) {
    if (!n.index[i]) continue;
    const size_t to = *n.index[i];
    // The test avoids moving a row onto itself, which could lose its contents.
    if (to != i) e.atoms[to] = std::move(e.atoms[i]);
    Atom& atom = e.atoms[to];
    atom.id = AtomId(to);
    // Needs the numbering of all atoms to be complete beforehand, as an attachment may name an
    // atom further down the list.
    auto remapped = atom.properties.remap_template_attachment_order(n.id);
    if (!remapped) {
      return std::unexpected(
          TopologyEditError::TemplateAttachmentRemap{AtomId(i), std::move(remapped).error()});
    }
  }
  // What lies past the kept rows is either removed or already moved from.
  e.atoms.erase(e.atoms.begin() + static_cast<std::ptrdiff_t>(n.kept), e.atoms.end());
  return {};
}

// A double bond keeps its two stereo references only when nothing around
// them went; otherwise it loses them, and a cis/trans label with them.
void carry_stereo_references(Bond& b, AtomId old_begin, AtomId old_end, const RowMap& atom_map,
                             const RemovedPairs& removed) {
  // References, ends and removed pairs are all in old numbers here. One removed bond between an
  // end and a reference atom is enough to drop both references.
  bool keep = b.stereo_atoms.size() == 2;
  for (AtomId ref : b.stereo_atoms) {
    if (!keep) break;
    keep = !removed.contains(old_begin, ref) && !removed.contains(old_end, ref) &&
           ref.value < atom_map.size() && atom_map[ref.value];
  }
  if (keep) {
    for (AtomId& ref : b.stereo_atoms) ref = AtomId(*atom_map[ref.value]);
    return;
  }
  b.stereo_atoms.clear();
  // TopologyBlock::from_parts rejects a cis or trans bond without exactly two references, so the
  // label cannot stay. Other stereo values are kept.
  if (b.stereo == BondStereo::Cis || b.stereo == BondStereo::Trans) b.stereo = BondStereo::None;
}

// As `compact_atoms`, for the bonds that survive: not flagged, both ends kept.
void compact_bonds(TopologyEditor& e, const RowMap& atom_map, const RemovedPairs& removed,
                   TopologyMapping& mapping) {
  const size_t rows = e.bonds.size();
  RowMap bond_map(rows);
  mapping.bond_new_to_old.reserve(rows);
  size_t kept = 0;
  for (size_t j = 0; j < rows; ++j) {
    const Bond& src = e.bonds[j];
    if (e.removed_bonds[j] || !atom_map[src.begin.value] || !atom_map[src.end.value]) continue;
    if (kept != j) e.bonds[kept] = std::move(e.bonds[j]);
    Bond& b = e.bonds[kept];
    // The old ends are saved before being overwritten, because the removed pairs and the atom map
    // are looked up by old numbers.
    const AtomId old_begin = b.begin;
    const AtomId old_end = b.end;
    b.id = BondId(kept);
    b.begin = AtomId(*atom_map[old_begin.value]);
    b.end = AtomId(*atom_map[old_end.value]);
    carry_stereo_references(b, old_begin, old_end, atom_map, removed);
    bond_map[j] = kept;
    mapping.bond_new_to_old.push_back(j < e.source_bond_count ? std::optional<size_t>(j) : std::nullopt);
    ++kept;
  }
  e.bonds.erase(e.bonds.begin() + static_cast<std::ptrdiff_t>(kept), e.bonds.end());
  mapping.bond_old_to_new.assign(bond_map.begin(), bond_map.begin() + std::min(e.source_bond_count, rows));
}

std::expected<std::vector<StereoGroup>, TopologyEditError> remapped_stereo_groups(const TopologyEditor& e,
                                                                                   const RowMap& atom_map,
                                                                                   const RowMap& bond_map) {
  std::vector<StereoGroup> out;
  out.reserve(e.stereo_groups.size());
  for (const StereoGroup& g : e.stereo_groups) {
    auto remapped = topology::remap_stereo_group(g, e.removed_atoms, e.removed_bonds, atom_map, bond_map);
    if (!remapped) return std::unexpected(TopologyEditError::StereoGroup{std::move(remapped).error()});
    // An empty result without an error means that the group does not survive the edit, and it is
    // left out.
    if (*remapped) out.push_back(std::move(**remapped));
  }
  return out;
}

// Clears the computed properties of every row; the first failure is kept.
// Done on the rows before the block is built: clearing cannot change what
// the constructor checks, and its failure is reported only after them.
std::optional<TopologyEditError> clear_computed_rows(std::vector<Atom>& atoms, std::vector<Bond>& bonds) {
  // Clearing goes on after a failure, so the remaining rows are still processed; atoms come first,
  // so an atom's error wins over a bond's.
  std::optional<TopologyEditError> error;
  for (Atom& atom : atoms) {
    if (auto r = atom.properties.props.clear_computed(); !r && !error) {
      error = TopologyEditError::AtomProperty{to_atom_property_error(r.error())};
    }
  }
  for (Bond& bond : bonds) {
    if (auto r = bond.properties.clear_computed(); !r && !error) {
      error = TopologyEditError::InvalidBond{to_bond_property_error(r.error())};
    }
  }
  return error;
}

}  // namespace

std::expected<std::pair<TopologyBlock, TopologyMapping>, TopologyEditError> apply_edit(TopologyEditor e) {
  // The later steps index the flags by row without checking bounds, so short lists must stop here.
  if (e.removed_atoms.size() < e.atoms.size() || e.removed_bonds.size() < e.bonds.size()) {
    fatal("topology editor flag lists are shorter than its rows");
  }
  RemovedPairs removed_pairs;
  const bool any_removed = flag_bonds_of_removed_atoms(e, removed_pairs);
  // Runs after flagging, to skip bonds that go, and before compaction, while row indexes are still
  // the old numbers.
  BV_TRY(remap_endpoint_lists(e));

  TopologyMapping mapping;
  const AtomNumbering numbering = number_atoms(e, mapping);
  BV_TRY(compact_atoms(e, numbering));
  compact_bonds(e, numbering.index, removed_pairs, mapping);

  // The groups still hold old ids, which the maps translate after the rows themselves have moved.
  std::vector<SubstanceGroup> sgroups =
      topology::remap_substance_groups(e.substance_groups, numbering.index, mapping.bond_old_to_new);
  std::vector<StereoGroup> stereo_groups =
      BV_TRY(remapped_stereo_groups(e, numbering.index, mapping.bond_old_to_new));

  std::optional<TopologyEditError> property_error;
  // An edit that flags nothing, such as one that only appends, leaves computed properties in
  // place.
  if (any_removed) property_error = clear_computed_rows(e.atoms, e.bonds);

  // Checks every invariant again on the compacted rows. A violation found here is reported ahead
  // of a property error from the clearing step.
  auto block = TopologyBlock::from_parts(std::move(e.atoms), std::move(e.bonds), std::move(sgroups),
                                         std::move(stereo_groups));
  if (!block) return std::unexpected(from_result_error(std::move(block).error()));
  if (property_error) return std::unexpected(std::move(*property_error));
  return std::pair{std::move(*block), std::move(mapping)};
}

}  // namespace brevantis::model::topology
