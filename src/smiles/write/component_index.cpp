/*
 * Sorts the bonds, stereo group entries and substance group references of the rows into buckets by
 * connected component, so that what belongs to one component reads as one contiguous range.
 * `build` must run first: it labels the atoms with their component, and the other buckets derive
 * from those labels. It calls `index_stereo_groups`, which can run again alone when only the
 * stereo groups have changed. `maps_of` fills row maps for one component at a time and hands out
 * views of them. The two free functions at the end turn the ranges of a component into group lists
 * for its copy, the stereo ones numbered through those maps when they are given.
 */
#include "smiles/write/component_index.hpp"

#include <algorithm>
#include <utility>

namespace brevantis::smiles::writer {
namespace {

// Counting sort of entries keyed by component, keeping their order within
// a component: `starts` gets the k + 1 bounds, `place` is called with each
// entry's slot.
template <class ForEach, class Place>
void sort_by_component(size_t k, std::vector<size_t>& starts, std::vector<size_t>& cursor, ForEach for_each,
                       Place place) {
  // Counts go one slot to the right, so that the running sum leaves the first slot of component c
  // in `starts[c]`. With k = 3 and entries of components 0, 2, 0 the counts are {0, 2, 0, 1} and
  // the bounds {0, 2, 2, 3}.
  starts.assign(k + 1, 0);
  for_each([&](size_t c, auto&&...) { ++starts[c + 1]; });
  for (size_t c = 0; c < k; ++c) starts[c + 1] += starts[c];
  // Placing advances the cursor, so it is a copy and `starts` keeps the bounds. `starts` holds at
  // least one element, which keeps `end() - 1` valid for k = 0.
  cursor.assign(starts.begin(), starts.end() - 1);
  // `for_each` runs twice and must visit the same entries both times, or a slot would run into the
  // next component's range.
  for_each([&](size_t c, auto&&... entry) { place(cursor[c]++, entry...); });
}

}  // namespace

void ComponentIndex::build(const WriterRows& rows, const Components& components) {
  // Only the address is kept: `components` must outlive the index and stay unchanged, as
  // `component_count` and `atoms` read through it.
  atoms_ = &components;
  const size_t k = components.size();
  // `resize` does not reset labels left by an earlier build, so the components must cover all
  // atoms for the loop below to overwrite them.
  component_of_.resize(rows.atoms.size());
  for (size_t c = 0; c < k; ++c) {
    for (size_t a : components[c]) component_of_[a] = static_cast<uint32_t>(c);
  }
  std::vector<size_t> cursor;
  bonds_.resize(rows.bonds.size());
  sort_by_component(
      k, bond_starts_, cursor,
      [&](auto visit) {
        // The begin atom alone decides, since both ends of a bond lie in one component. Visiting
        // the bonds by rising row makes each component's list ascending.
        for (size_t b = 0; b < rows.bonds.size(); ++b) visit(component_of_[rows.bonds[b].begin.value], b);
      },
      [&](size_t slot, size_t b) { bonds_[slot] = b; });
  // Needs `component_of_`, so it cannot move above the labelling loop.
  index_stereo_groups(rows);

  // A substance group survives in a component only when every row it
  // refers to lies there, so the component of any one of them is the only
  // one it may survive in; all are listed, for the atoms that make it
  // touch a component.
  const size_t n = rows.atoms.size(), m = rows.bonds.size();
  std::vector<SubstancePart> entries;
  std::vector<uint32_t> entry_components;
  unanchored_substance_groups_.clear();
  for (size_t g = 0; g < rows.substance_groups.size(); ++g) {
    const model::SubstanceGroup& group = rows.substance_groups[g];
    // If the entry count is still the same after all the lists below, the group refers to no row
    // in range and counts as unanchored.
    const size_t before = entries.size();
    // An id past the last atom adds no entry. `lists` is true for atoms and parent atoms, false
    // for attach points, which tie a group to a component without listing an atom of it.
    auto atom = [&](AtomId a, bool lists) {
      if (a.value >= n) return;
      entries.push_back({g, lists});
      entry_components.push_back(component_of_[a.value]);
    };
    auto bond = [&](BondId b) {
      if (b.value >= m) return;
      entries.push_back({g, false});
      entry_components.push_back(component_of_[rows.bonds[b.value].begin.value]);
    };
    for (AtomId a : group.atoms) atom(a, true);
    for (AtomId a : group.parent_atoms) atom(a, true);
    for (const model::SGroupAttachPoint& ap : group.attach_points) {
      atom(ap.atom, false);
      if (ap.leaving_atom) atom(*ap.leaving_atom, false);
    }
    for (BondId b : group.bonds) bond(b);
    for (BondId b : group.head_crossing_bonds) bond(b);
    for (BondId b : group.crossing_bond_correspondence) bond(b);
    for (const model::SGroupCState& cs : group.cstates) bond(cs.bond);
    if (entries.size() == before) unanchored_substance_groups_.push_back(g);
  }
  std::vector<SubstancePart> sorted(entries.size());
  std::vector<size_t> starts;
  // Entries were appended group by group and the sort keeps that order, so within a component the
  // entries of one group end up side by side. The merging below compares neighbours only and
  // depends on this.
  sort_by_component(
      k, starts, cursor,
      [&](auto visit) {
        for (size_t e = 0; e < entries.size(); ++e) visit(entry_components[e], entries[e]);
      },
      [&](size_t slot, const SubstancePart& part) { sorted[slot] = part; });
  // One part per group and component, listing an atom if any entry does.
  substance_parts_.clear();
  substance_starts_.assign(k + 1, 0);
  for (size_t c = 0; c < k; ++c) {
    substance_starts_[c] = substance_parts_.size();
    for (size_t e = starts[c]; e < starts[c + 1]; ++e) {
      // The size test stops a part from merging into the last part of the component before. A
      // group 4 with entries in components 0 and 1 gets one part in each, even though the two
      // would be neighbours in `substance_parts_`.
      const bool same_group =
          substance_parts_.size() > substance_starts_[c] && substance_parts_.back().group == sorted[e].group;
      if (same_group) {
        substance_parts_.back().lists_atom |= sorted[e].lists_atom;
      } else {
        substance_parts_.push_back(sorted[e]);
      }
    }
  }
  // The closing bound, without which the range of the last component would have no end.
  substance_starts_[k] = substance_parts_.size();

  // The maps describe the components of the build before. Emptying them makes the next `maps_of`
  // allocate them for the new row counts.
  mapped_.reset();
  atom_map_.clear();
  bond_map_.clear();
  atom_id_map_.clear();
}

// Relies on the component labels of the last `build`, so `rows` must still have the same atoms and
// bonds; only its stereo groups may differ. Atom entries and bond entries are sorted separately
// and then joined into one part per group and component.
void ComponentIndex::index_stereo_groups(const WriterRows& rows) {
  const size_t k = component_count();
  const size_t n = rows.atoms.size(), m = rows.bonds.size();
  const std::vector<model::StereoGroup>& groups = rows.stereo_groups;
  std::vector<size_t> atom_starts, bond_starts, cursor;
  std::vector<uint32_t> atom_groups, bond_groups;
  size_t atom_entries = 0, bond_entries = 0;
  for (const model::StereoGroup& g : groups) {
    atom_entries += g.atoms.size();
    bond_entries += g.bonds.size();
  }
  part_atoms_.resize(atom_entries);
  atom_groups.resize(atom_entries);
  part_bonds_.resize(bond_entries);
  bond_groups.resize(bond_entries);
  empty_stereo_groups_.clear();
  // Entries out of range lie in no component; the sorted lists end short.
  sort_by_component(
      k, atom_starts, cursor,
      [&](auto visit) {
        // Walking the groups in order keeps each component's entries ascending by group, and
        // within a group in the group's own order.
        for (size_t g = 0; g < groups.size(); ++g) {
          for (AtomId a : groups[g].atoms) {
            if (a.value < n) visit(component_of_[a.value], g, a);
          }
        }
      },
      [&](size_t slot, size_t g, AtomId a) {
        part_atoms_[slot] = a;
        atom_groups[slot] = static_cast<uint32_t>(g);
      });
  sort_by_component(
      k, bond_starts, cursor,
      [&](auto visit) {
        for (size_t g = 0; g < groups.size(); ++g) {
          for (BondId b : groups[g].bonds) {
            if (b.value < m) visit(component_of_[rows.bonds[b.value].begin.value], g, b);
          }
        }
      },
      [&](size_t slot, size_t g, BondId b) {
        part_bonds_[slot] = b;
        bond_groups[slot] = static_cast<uint32_t>(g);
      });
  for (size_t g = 0; g < groups.size(); ++g) {
    // Only a group with both lists empty goes here. One whose entries are all out of range gets
    // neither a part nor a place in this list.
    if (groups[g].atoms.empty() && groups[g].bonds.empty()) empty_stereo_groups_.push_back(g);
  }

  // Within a component both lists run by group; their runs of one group
  // make one part.
  stereo_parts_.clear();
  stereo_starts_.assign(k + 1, 0);
  for (size_t c = 0; c < k; ++c) {
    stereo_starts_[c] = stereo_parts_.size();
    size_t i = atom_starts[c], j = bond_starts[c];
    const size_t i_end = atom_starts[c + 1], j_end = bond_starts[c + 1];
    while (i < i_end || j < j_end) {
      // SIZE_MAX stands for a list that has run out, so the minimum comes from the other one; the
      // loop condition ensures that one still has entries. Atom entries of groups 1, 1, 3 and bond
      // entries of groups 2, 3 give parts for 1, 2 and 3, the last with both an atom and a bond.
      const size_t g =
          std::min<size_t>(i < i_end ? atom_groups[i] : SIZE_MAX, j < j_end ? bond_groups[j] : SIZE_MAX);
      // Both ranges start out empty at the current positions, so a list without entries of this
      // group leaves an empty range.
      StereoPart part{g, i, i, j, j};
      while (i < i_end && atom_groups[i] == g) ++i;
      while (j < j_end && bond_groups[j] == g) ++j;
      part.atoms_end = i;
      part.bonds_end = j;
      stereo_parts_.push_back(part);
    }
  }
  stereo_starts_[k] = stereo_parts_.size();
}

// Const, yet it rewrites the shared mutable maps, so calls on one index must not overlap between
// threads, and the views of an earlier call change under their holder.
ComponentIndex::RowMaps ComponentIndex::maps_of(size_t c) const {
  // True on the first call after a `build` with any rows; later calls skip this full-size fill.
  if (atom_map_.size() != component_of_.size() || bond_map_.size() != bonds_.size()) {
    atom_map_.assign(component_of_.size(), std::nullopt);
    atom_id_map_.assign(component_of_.size(), std::nullopt);
    bond_map_.assign(bonds_.size(), std::nullopt);
    mapped_.reset();
  }
  // An empty `mapped_` compares unequal to any c, so the first call fills the maps; asking for the
  // same component again does no work.
  if (mapped_ != c) {
    if (mapped_) {
      for (size_t a : atoms(*mapped_)) {
        atom_map_[a] = std::nullopt;
        atom_id_map_[a] = std::nullopt;
      }
      for (size_t b : bonds(*mapped_)) bond_map_[b] = std::nullopt;
    }
    const std::span<const size_t> atom_list = atoms(c), bond_list = bonds(c);
    for (size_t i = 0; i < atom_list.size(); ++i) {
      // The copy's number is the place in the component's list: atoms 2, 5, 7 map to 0, 1, 2.
      atom_map_[atom_list[i]] = i;
      atom_id_map_[atom_list[i]] = AtomId(static_cast<uint32_t>(i));
    }
    for (size_t j = 0; j < bond_list.size(); ++j) bond_map_[bond_list[j]] = j;
    mapped_ = c;
  }
  return {atom_map_, bond_map_, atom_id_map_};
}

// Merges the parts of the component with the groups that list nothing, both ascending by group, so
// that the result follows the order of the rows. The first group that cannot be built ends the
// call with its error.
std::expected<std::vector<model::StereoGroup>, model::StereoGroupError> component_stereo_groups(
    const WriterRows& rows, const ComponentIndex& index, size_t c, GroupKeepRule rule,
    const ComponentIndex::RowMaps* maps, std::vector<size_t>* kept) {
  std::vector<model::StereoGroup> out;
  if (kept != nullptr) kept->clear();
  const std::span<const ComponentIndex::StereoPart> parts = index.stereo_parts(c);
  const std::span<const size_t> empties = index.empty_stereo_groups();
  auto add = [&](size_t g, std::vector<AtomId> atoms,
                 std::vector<BondId> bonds) -> std::expected<void, model::StereoGroupError> {
    const model::StereoGroup& source = rows.stereo_groups[g];
    auto group = model::StereoGroup::new_(source.kind, std::move(atoms), std::move(bonds));
    if (!group) return std::unexpected(std::move(group).error());
    group->id = source.id;
    group->write_id = source.write_id;
    out.push_back(std::move(*group));
    if (kept != nullptr) kept->push_back(g);
    return {};
  };
  size_t p = 0, e = 0;
  while (p < parts.size() || e < empties.size()) {
    // The two positions are never equal, as a group with a part lists something. Parts of groups 0
    // and 2 with empty group 1 come out as 0, 1, 2.
    if (p == parts.size() || (e < empties.size() && empties[e] < parts[p].group)) {
      // A group that lists nothing keeps nothing and has no list to lose.
      if (rule != GroupKeepRule::KeepsAnEntry) {
        if (auto r = add(empties[e], {}, {}); !r) return std::unexpected(std::move(r).error());
      }
      ++e;
      continue;
    }
    const ComponentIndex::StereoPart& part = parts[p++];
    const model::StereoGroup& source = rows.stereo_groups[part.group];
    const std::span<const AtomId> part_atoms = index.part_atoms(part);
    const std::span<const BondId> part_bonds = index.part_bonds(part);
    // The test looks at the source lists, so a list that was empty from the start does not count
    // against the group. A group of atom 3 and bond 9 in a component holding only atom 3 is
    // dropped here, but kept with atom 3 alone under the other two rules.
    if (rule == GroupKeepRule::EveryListKeepsAnEntry &&
        ((!source.atoms.empty() && part_atoms.empty()) || (!source.bonds.empty() && part_bonds.empty())))
      continue;
    std::vector<AtomId> atoms(part_atoms.begin(), part_atoms.end());
    std::vector<BondId> bonds(part_bonds.begin(), part_bonds.end());
    if (maps != nullptr) {
      // The entries are read without a check: `maps` must be those filled for this same component,
      // where each entry of the part has a number.
      for (AtomId& a : atoms) a = AtomId(static_cast<uint32_t>(*maps->atoms[a.value]));
      for (BondId& b : bonds) b = BondId(static_cast<uint32_t>(*maps->bonds[b.value]));
    }
    if (auto r = add(part.group, std::move(atoms), std::move(bonds)); !r)
      return std::unexpected(std::move(r).error());
  }
  return out;
}

// Collects the groups with a part in `c` and the unanchored ones, then copies each with its parent
// renumbered. Atom and bond ids stay those of the rows, for the remap that follows.
std::vector<model::SubstanceGroup> component_substance_candidates(const WriterRows& rows,
                                                                  const ComponentIndex& index, size_t c) {
  std::vector<size_t> candidates;
  const std::span<const ComponentIndex::SubstancePart> parts = index.substance_parts(c);
  const std::span<const size_t> unanchored = index.unanchored_substance_groups();
  candidates.reserve(parts.size() + unanchored.size());
  for (const ComponentIndex::SubstancePart& part : parts) candidates.push_back(part.group);
  const auto middle = static_cast<std::ptrdiff_t>(candidates.size());
  candidates.insert(candidates.end(), unanchored.begin(), unanchored.end());
  // Both halves are ascending and share no group, so the merge restores the order of the rows,
  // which the binary search for parents below needs.
  std::inplace_merge(candidates.begin(), candidates.begin() + middle, candidates.end());
  std::vector<model::SubstanceGroup> out;
  out.reserve(candidates.size());
  for (size_t g : candidates) {
    model::SubstanceGroup group = rows.substance_groups[g];
    if (group.parent) {
      // A parent left out refers to rows elsewhere and cannot survive here.
      const auto at = std::lower_bound(candidates.begin(), candidates.end(), group.parent->value);
      const bool listed = at != candidates.end() && *at == group.parent->value;
      const auto place = static_cast<size_t>(at - candidates.begin());
      // With candidates 2, 5, 9 a parent 5 becomes 1, while a parent 4 becomes 3, one past the
      // last place.
      group.parent = SubstanceGroupId(listed ? place : candidates.size());
    }
    out.push_back(std::move(group));
  }
  return out;
}

}  // namespace brevantis::smiles::writer
