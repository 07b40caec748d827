/*
 * Moves substance groups and stereo groups into a new atom and bond numbering. For substance
 * groups, the parent chains are walked first to settle which groups survive, then the survivors
 * are numbered, and only then is each one rewritten, since its parent reference needs the finished
 * group map. Stereo groups are handled one at a time: removed rows are taken out, the rest is
 * mapped and the group is built anew.
 */
#include "model/topology/remap.hpp"

#include <unordered_set>

namespace brevantis::model::topology {

namespace {

// An id past the end of the map counts as unmapped. The callers rely on this test before they read
// the map entry.
template <class IdT>
bool maps(IdT id, IndexMap map) {
  return id.value < map.size() && map[id.value].has_value();
}

template <class IdT>
bool all_map(std::span<const IdT> ids, IndexMap map) {
  for (IdT id : ids) {
    if (!maps(id, map)) return false;
  }
  return true;
}

// Maps every id of a list; false when one does not map.
template <class IdT>
bool map_list(std::vector<IdT>& ids, IndexMap map) {
  // Ids are rewritten in place, so a failure leaves the list half mapped. Callers therefore pass
  // copies that they discard on false.
  for (IdT& id : ids) {
    if (!maps(id, map)) return false;
    id = IdT(*map[id.value]);
  }
  return true;
}

template <class IdT>
bool flagged(IdT id, const std::vector<bool>& flags) {
  return id.value < flags.size() && flags[id.value];
}

// Drops the first occurrence of every flagged id, keeping the order.
template <class IdT>
std::vector<IdT> without_removed(const std::vector<IdT>& ids, const std::vector<bool>& flags) {
  std::vector<IdT> out;
  out.reserve(ids.size());
  std::unordered_set<IdT> dropped;
  for (IdT id : ids) {
    // The insertion succeeds only the first time an id is met, so a repeated flagged id stays in
    // the list: with 3 flagged, 3, 5, 3 becomes 5, 3.
    if (flagged(id, flags) && dropped.insert(id).second) continue;
    out.push_back(id);
  }
  return out;
}

}  // namespace

// Neither the parent nor `bond_roles` is looked at here. `remap_substance_groups` follows the
// parent itself, and a role on an unmapped bond shows up only in `remap_substance_group`.
bool substance_group_survives(const SubstanceGroup& group, IndexMap atom_map, IndexMap bond_map) {
  if (!all_map<AtomId>(group.atoms, atom_map) || !all_map<AtomId>(group.parent_atoms, atom_map)) return false;
  for (const SGroupAttachPoint& ap : group.attach_points) {
    if (!maps(ap.atom, atom_map)) return false;
    if (ap.leaving_atom && !maps(*ap.leaving_atom, atom_map)) return false;
  }
  if (!all_map<BondId>(group.bonds, bond_map) || !all_map<BondId>(group.head_crossing_bonds, bond_map) ||
      !all_map<BondId>(group.crossing_bond_correspondence, bond_map)) {
    return false;
  }
  for (const SGroupCState& cs : group.cstates) {
    if (!maps(cs.bond, bond_map)) return false;
  }
  return true;
}

std::optional<SubstanceGroup> remap_substance_group(const SubstanceGroup& group, SubstanceGroupId new_id,
                                                    IndexMap atom_map, IndexMap bond_map,
                                                    IndexMap sgroup_map) {
  // All mapping is done on this copy, so the source group stays intact when a reference turns out
  // not to map.
  SubstanceGroup out = group;
  out.id = new_id;
  if (!map_list(out.atoms, atom_map) || !map_list(out.parent_atoms, atom_map) ||
      !map_list(out.bonds, bond_map) || !map_list(out.head_crossing_bonds, bond_map) ||
      !map_list(out.crossing_bond_correspondence, bond_map)) {
    return std::nullopt;
  }
  for (SGroupAttachPoint& ap : out.attach_points) {
    if (!maps(ap.atom, atom_map)) return std::nullopt;
    ap.atom = AtomId(*atom_map[ap.atom.value]);
    if (ap.leaving_atom) {
      if (!maps(*ap.leaving_atom, atom_map)) return std::nullopt;
      ap.leaving_atom = AtomId(*atom_map[ap.leaving_atom->value]);
    }
  }
  for (SGroupCState& cs : out.cstates) {
    if (!maps(cs.bond, bond_map)) return std::nullopt;
    cs.bond = BondId(*bond_map[cs.bond.value]);
  }
  if (out.parent) {
    if (!maps(*out.parent, sgroup_map)) return std::nullopt;
    out.parent = SubstanceGroupId(*sgroup_map[out.parent->value]);
  }
  // The roles are keyed by bond id, so the container is refilled from the source group instead of
  // being edited. A crossing bond must map too, although its role is then dropped.
  out.bond_roles.clear();
  for (const auto& [bond, role] : group.bond_roles) {
    if (!maps(bond, bond_map)) return std::nullopt;
    if (role == SGroupBondRole::Contained) out.bond_roles.emplace(BondId(*bond_map[bond.value]), role);
  }
  return out;
}

std::vector<SubstanceGroup> remap_substance_groups(std::span<const SubstanceGroup> groups, IndexMap atom_map,
                                                   IndexMap bond_map, size_t* unmapped) {
  const size_t g = groups.size();
  // 0 unknown, 1 on the chain being resolved, 2 survives, 3 vanishes. A group
  // survives when it and every group up its parent chain keep all their
  // rows and name a parent in range; a chain that loops onto itself, with
  // all its groups whole, survives.
  std::vector<uint8_t> state(g, 0);
  std::vector<size_t> chain;
  // Walks from each undecided group up through its parents and gives the whole chain one verdict.
  // If 0 has parent 1, 1 has parent 2, and 2 has lost an atom, the chain 0, 1, 2 vanishes
  // together.
  for (size_t start = 0; start < g; ++start) {
    if (state[start] != 0) continue;
    chain.clear();
    bool alive = true;
    size_t k = start;
    while (true) {
      // Reaching a group settled by an earlier walk ends this one with the same verdict, so no
      // group has its rows checked twice.
      if (state[k] == 2 || state[k] == 3) {
        alive = state[k] == 2;
        break;
      }
      // Earlier chains are all settled to 2 or 3 by now, so a 1 can only belong to the current
      // chain. `alive` is still true at this point.
      if (state[k] == 1) break;  // a loop of whole groups
      state[k] = 1;
      chain.push_back(k);
      const SubstanceGroup& group = groups[k];
      if (!substance_group_survives(group, atom_map, bond_map)) {
        alive = false;
        break;
      }
      if (!group.parent) break;
      if (group.parent->value >= g) {
        alive = false;
        break;
      }
      k = group.parent->value;
    }
    // One verdict fits all, because a walk stops at the first failing group and everything before
    // it in the chain descends from that group.
    for (size_t c : chain) state[c] = alive ? 2 : 3;
  }
  // Completed before any group is rewritten, since a parent may come later in the list than its
  // child. States 2, 3, 2 give 0, nothing, 1.
  std::vector<std::optional<size_t>> sgroup_map(g);
  size_t next = 0;
  for (size_t k = 0; k < g; ++k) {
    if (state[k] == 2) sgroup_map[k] = next++;
  }
  std::vector<SubstanceGroup> out;
  out.reserve(next);
  for (size_t k = 0; k < g; ++k) {
    if (!sgroup_map[k]) continue;
    // A survivor's rows and parent are already known to map, so what can still yield nothing here
    // is an entry in `bond_roles` whose bond has no new index.
    if (auto remapped = remap_substance_group(groups[k], SubstanceGroupId(*sgroup_map[k]), atom_map, bond_map,
                                              sgroup_map)) {
      out.push_back(std::move(*remapped));
    } else if (unmapped != nullptr) {
      ++*unmapped;
    }
  }
  return out;
}

std::expected<std::optional<StereoGroup>, StereoGroupError> remap_stereo_group(
    const StereoGroup& group, const std::vector<bool>& removed_atoms, const std::vector<bool>& removed_bonds,
    IndexMap atom_map, IndexMap bond_map) {
  // Removed rows have to go before mapping, because `map_list` rejects the whole list as soon as
  // one id has no new index.
  std::vector<BondId> bonds = without_removed(group.bonds, removed_bonds);
  std::vector<AtomId> atoms = without_removed(group.atoms, removed_atoms);
  // Losing all atoms is no reason to drop the group while bonds remain, and the reverse. A group
  // that was empty from the start also yields nothing.
  if (atoms.empty() && bonds.empty()) return std::nullopt;
  // An unmapped row makes the group disappear without an error; an error is returned only when
  // `StereoGroup::new_` refuses the remaining rows.
  if (!map_list(atoms, atom_map) || !map_list(bonds, bond_map)) return std::nullopt;
  auto rebuilt = StereoGroup::new_(group.kind, std::move(atoms), std::move(bonds));
  if (!rebuilt) return std::unexpected(std::move(rebuilt).error());
  // The rebuilt group was given just the kind and the rows, so both ids are carried over by hand,
  // with their values unchanged.
  rebuilt->id = group.id;
  rebuilt->write_id = group.write_id;
  return std::optional<StereoGroup>(std::move(*rebuilt));
}

}  // namespace brevantis::model::topology
