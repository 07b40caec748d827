/*
 * Carries stereo and substance groups over to a query whose atoms and bonds were renumbered or
 * partly removed, using a map from old to new indices. The two kinds follow different rules: a
 * stereo group shrinks to its surviving members, while a substance group is kept whole or dropped
 * together with its descendants. The source groups are not changed.
 */
#include "smarts/query_remap.hpp"

#include <algorithm>
#include <utility>

namespace brevantis::smarts {

std::expected<std::vector<model::StereoGroup>, SmartsParseError> remap_query_stereo_groups(
    std::span<const model::StereoGroup> groups, const QueryIndexMap& map) {
  std::vector<model::StereoGroup> out;
  for (const auto& group : groups) {
    std::vector<AtomId> atoms;
    std::vector<BondId> bonds;
    for (const AtomId a : group.atoms) {
      if (const auto n = map.atom(a)) atoms.push_back(*n);
    }
    for (const BondId b : group.bonds) {
      if (const auto n = map.bond(b)) bonds.push_back(*n);
    }
    // With atom 1 mapped to 0 and atom 4 gone, a group of {1, 4} becomes {0}. A group is dropped
    // once no member is left, which includes one that had none to begin with.
    if (atoms.empty() && bonds.empty()) continue;
    auto rebuilt = model::StereoGroup::new_(group.kind, std::move(atoms), std::move(bonds));
    if (!rebuilt) return std::unexpected(SmartsParseError::StereoGroup{std::move(rebuilt).error()});
    // The group was built anew from kind and members, so both ids are copied by hand.
    rebuilt->write_id = group.write_id;
    rebuilt->id = group.id;
    out.push_back(std::move(*rebuilt));
  }
  return out;
}

namespace {

// True if each atom and bond the group refers to has a new index; empty lists pass. Bond roles are
// not looked at, since the remap filters them one by one.
bool all_kept(const model::SubstanceGroup& g, const QueryIndexMap& map) {
  const auto atom_kept = [&](AtomId a) { return map.atom(a).has_value(); };
  const auto bond_kept = [&](BondId b) { return map.bond(b).has_value(); };
  return std::all_of(g.atoms.begin(), g.atoms.end(), atom_kept) &&
         std::all_of(g.parent_atoms.begin(), g.parent_atoms.end(), atom_kept) &&
         std::all_of(g.bonds.begin(), g.bonds.end(), bond_kept) &&
         std::all_of(g.head_crossing_bonds.begin(), g.head_crossing_bonds.end(), bond_kept) &&
         std::all_of(g.crossing_bond_correspondence.begin(), g.crossing_bond_correspondence.end(),
                     bond_kept) &&
         std::all_of(g.cstates.begin(), g.cstates.end(), [&](const auto& c) { return bond_kept(c.bond); }) &&
         std::all_of(g.attach_points.begin(), g.attach_points.end(), [&](const auto& p) {
           return atom_kept(p.atom) && (!p.leaving_atom || atom_kept(*p.leaving_atom));
         });
}

// Parents are named by id, not by position, so this searches for the first match. An unknown id
// gives nothing.
std::optional<size_t> position_of(std::span<const model::SubstanceGroup> groups, SubstanceGroupId id) {
  for (size_t k = 0; k < groups.size(); ++k) {
    if (groups[k].id == id) return k;
  }
  return std::nullopt;
}

}  // namespace

std::vector<model::SubstanceGroup> remap_query_substance_groups(std::span<const model::SubstanceGroup> groups,
                                                                const QueryIndexMap& map) {
  std::vector<bool> kept(groups.size());
  for (size_t k = 0; k < groups.size(); ++k) kept[k] = all_kept(groups[k], map);
  // A dropped group takes its descendants along; walking up each chain once
  // per group keeps this free of recursion (a cycle ends the walk).
  for (size_t k = 0; k < groups.size(); ++k) {
    // The walk passes through kept ancestors up to a dropped one, so the result does not depend on
    // the order of the groups: a grandchild listed first still finds its dropped grandparent. A
    // parent id that matches no group ends the walk and the group stays.
    size_t at = k;
    for (size_t steps = 0; kept[k] && steps < groups.size() && groups[at].parent; ++steps) {
      const auto parent = position_of(groups, *groups[at].parent);
      if (!parent) break;
      if (!kept[*parent]) kept[k] = false;
      at = *parent;
    }
  }
  // New ids are dense: if groups 0 and 2 of three are kept, they get ids 0 and 1. They are
  // assigned before the copying because a parent may come later in the list than its child.
  std::vector<std::optional<SubstanceGroupId>> new_id(groups.size());
  uint32_t next = 0;
  for (size_t k = 0; k < groups.size(); ++k) {
    if (kept[k]) new_id[k] = SubstanceGroupId(next++);
  }
  std::vector<model::SubstanceGroup> out;
  for (size_t k = 0; k < groups.size(); ++k) {
    if (!kept[k]) continue;
    model::SubstanceGroup g = groups[k];
    g.id = *new_id[k];
    // These lookups are dereferenced unchecked, which `all_kept` makes valid for the groups that
    // get here. A reference added to the group type needs a matching test there.
    for (AtomId& a : g.atoms) a = *map.atom(a);
    for (AtomId& a : g.parent_atoms) a = *map.atom(a);
    for (BondId& b : g.bonds) b = *map.bond(b);
    for (BondId& b : g.head_crossing_bonds) b = *map.bond(b);
    for (BondId& b : g.crossing_bond_correspondence) b = *map.bond(b);
    for (auto& c : g.cstates) c.bond = *map.bond(c.bond);
    for (auto& p : g.attach_points) {
      p.atom = *map.atom(p.atom);
      if (p.leaving_atom) p.leaving_atom = *map.atom(*p.leaving_atom);
    }
    std::map<BondId, model::SGroupBondRole> roles;
    // Unlike the lists above, a role whose bond is gone is left out without costing the group.
    for (const auto& [bond, role] : g.bond_roles) {
      if (const auto n = map.bond(bond)) roles.emplace(*n, role);
    }
    g.bond_roles = std::move(roles);
    if (g.parent) {
      // `g.parent` still holds the old id, so it is looked up among the source groups. A parent
      // that is found was kept as well, or this group would have been dropped; one that is not
      // found is cleared.
      const auto parent = position_of(groups, *g.parent);
      g.parent = parent ? new_id[*parent] : std::nullopt;
    }
    out.push_back(std::move(g));
  }
  return out;
}

}  // namespace brevantis::smarts
