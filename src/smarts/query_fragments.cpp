/*
 * Cuts a query into its connected components and builds a renumbered graph for each.
 * `build_fragment` first fills an index map from source to fragment positions, and the later steps
 * read that map: choosing the lean or the full path, translating bonds, and remapping groups
 * through the helpers shared with the hydrogen merge. The paths differ only in how stereo groups
 * are picked and whether the molecule properties are copied. A query without atoms or with a
 * single component never reaches that code.
 */
#include "smarts/query_fragments.hpp"

#include <algorithm>
#include <string>
#include <utility>

#include "diagnostics/try.hpp"
#include "model/properties/property_errors.hpp"
#include "paths/components.hpp"
#include "smarts/query_remap.hpp"

namespace brevantis::smarts {

namespace {

using Error = SmartsParseError;
using model::query::QueryGraph;

// `component` counts from 0 in the order the fragments are returned, so the third component reads
// "agent component 2: ...".
Error agent_component_error(size_t component, const model::query::QueryGraphError& e) {
  return Error::Parse{"agent component " + std::to_string(component) + ": " + e.message()};
}

// `Other` counts as no stereo, just like an unspecified tag, so such an atom does not force the
// full path.
bool has_atom_stereo(const model::query::QueryAtom& atom) {
  const auto tag = atom.properties.chiral_tag;
  return tag != model::ChiralTag::Unspecified && tag != model::ChiralTag::Other;
}

bool has_bond_stereo(const model::query::QueryBond& bond) {
  const auto stereo = bond.bond.stereo;
  return stereo != model::BondStereo::None && stereo != model::BondStereo::Any;
}

// The lean path carries only what lies wholly inside the fragment and drops
// the molecule properties; it is taken where nothing could need more.
bool takes_lean_path(const QueryGraph& graph, size_t component_count, std::span<const size_t> atoms,
                     std::span<const BondId> kept_bonds, const QueryIndexMap& map) {
  // Tested first, so a lone atom takes the lean path whatever its stereo, its groups or the number
  // of components. Larger fragments need at least four components: three pairs of atoms all take
  // the full path, while four pairs may go lean if no check below objects.
  if (atoms.size() == 1) return true;
  if (component_count < 4) return false;
  for (const size_t a : atoms) {
    if (has_atom_stereo(graph.atoms[a])) return false;
  }
  for (const BondId b : kept_bonds) {
    if (has_bond_stereo(graph.bonds[b.value])) return false;
  }
  // The map has an entry just for the fragment's own atoms, so having a value means being a
  // member.
  const auto inside = [&](AtomId a) { return map.atom(a).has_value(); };
  for (const auto& group : graph.substance_groups) {
    if (std::any_of(group.atoms.begin(), group.atoms.end(), inside) ||
        std::any_of(group.parent_atoms.begin(), group.parent_atoms.end(), inside)) {
      return false;
    }
  }
  for (const auto& group : graph.stereo_groups) {
    if (std::any_of(group.atoms.begin(), group.atoms.end(), inside) ||
        std::any_of(group.bonds.begin(), group.bonds.end(),
                    [&](BondId b) { return map.bond(b).has_value(); })) {
      return false;
    }
  }
  return true;
}

// A group is taken when it lists no atoms or one of the fragment's, and no
// bonds or one of the fragment's.
std::vector<model::StereoGroup> stereo_groups_touching_fragment(const QueryGraph& graph,
                                                                const QueryIndexMap& map) {
  std::vector<model::StereoGroup> out;
  for (const auto& group : graph.stereo_groups) {
    const bool atoms = group.atoms.empty() || std::any_of(group.atoms.begin(), group.atoms.end(),
                                                          [&](AtomId a) { return map.atom(a).has_value(); });
    const bool bonds = group.bonds.empty() || std::any_of(group.bonds.begin(), group.bonds.end(),
                                                          [&](BondId b) { return map.bond(b).has_value(); });
    // Both tests must hold. A group with atom 2 and bond 5 is left out of a fragment that has atom
    // 2 but not bond 5, whereas the full path would keep it with atom 2 alone. A group listing
    // nothing passes here and is dropped by the remap that follows.
    if (atoms && bonds) out.push_back(group);
  }
  return out;
}

std::expected<std::vector<model::StereoGroup>, Error> retain_fragment_stereo_groups(
    const QueryGraph& graph, const QueryIndexMap& map) {
  const auto touching = stereo_groups_touching_fragment(graph, map);
  auto groups = BV_TRY(remap_query_stereo_groups(touching, map));
  const auto absolute_count = std::count_if(groups.begin(), groups.end(), [](const model::StereoGroup& g) {
    return g.kind == model::StereoGroupKind::Absolute;
  });
  // Merging is needed only from two absolute groups on; with none or one the list is returned as
  // it is.
  if (absolute_count < 2) return groups;
  return BV_TRY_MAP(model::sgroup::merge_absolute_stereo_groups(std::move(groups)),
                    [](model::StereoGroupError e) { return Error(Error::StereoGroup{std::move(e)}); });
}

// Gives the rows in fragment order. Atoms beyond the end of a short conformer are skipped: atoms
// {1, 4} of a conformer with 3 rows yield one row.
template <class Rows>
Rows select_rows(const Rows& rows, std::span<const size_t> atoms) {
  Rows out;
  out.reserve(atoms.size());
  for (const size_t a : atoms) {
    if (a < rows.size()) out.push_back(rows[a]);
  }
  return out;
}

std::expected<QueryGraph, Error> build_fragment(const QueryGraph& graph, size_t component_count,
                                                size_t position, std::span<const size_t> atoms) {
  // Entries left unset mean "outside the fragment". For the atoms {2, 5}, source atom 2 maps to 0
  // and 5 to 1.
  QueryIndexMap map;
  map.atoms.resize(graph.atoms.size());
  map.bonds.resize(graph.bonds.size());
  for (size_t n = 0; n < atoms.size(); ++n) map.atoms[atoms[n]] = AtomId(static_cast<uint32_t>(n));
  std::vector<BondId> kept;
  for (size_t b = 0; b < graph.bonds.size(); ++b) {
    const auto& bond = graph.bonds[b].bond;
    // A bond is kept if both ends are inside. Kept bonds are numbered in source order: if bonds 3
    // and 7 are kept, they become 0 and 1, while `kept` remembers 3 and 7.
    if (map.atom(bond.begin) && map.atom(bond.end)) {
      map.bonds[b] = BondId(static_cast<uint32_t>(kept.size()));
      kept.emplace_back(static_cast<uint32_t>(b));
    }
  }
  const bool lean = takes_lean_path(graph, component_count, atoms, kept, map);

  QueryGraph out;
  for (size_t n = 0; n < atoms.size(); ++n) {
    const auto& source = graph.atoms[atoms[n]];
    model::query::QueryAtom atom = source;
    atom.id = AtomId(static_cast<uint32_t>(n));
    // This order refers to atoms by source index, so it goes through the map too. A failure names
    // the source atom, not its new number.
    if (atom.properties.rare().template_attachment_order) {
      if (auto r = atom.properties.remap_template_attachment_order(map.atoms); !r) {
        return std::unexpected(Error::TemplateAttachmentRemap{atoms[n], std::move(r).error()});
      }
    }
    // Computed properties can hold atom indices, as `_ringStereoAtoms` does, and those would be
    // stale after renumbering. They are cleared on the copy, leaving the source untouched.
    BV_TRY_MAP(atom.properties.props.clear_computed(),
               [](model::properties::PropertyError e) { return Error(Error::AtomProperty{std::move(e)}); });
    out.atoms.push_back(std::move(atom));
  }
  for (const BondId b : kept) {
    model::query::QueryBond qb = graph.bonds[b.value];
    model::Bond& bond = qb.bond;
    const auto begin = map.atom(bond.begin);
    const auto end = map.atom(bond.end);
    if (!begin) return std::unexpected(Error::Parse{"retained fragment bond has absent begin"});
    if (!end) return std::unexpected(Error::Parse{"retained fragment bond has absent end"});
    std::vector<AtomId> stereo_atoms;
    // Evaluated before the bond's fields are overwritten. The pair is kept if both atoms are
    // inside; otherwise the list ends up empty.
    if (bond.stereo_atoms.size() == 2 && map.atom(bond.stereo_atoms[0]) && map.atom(bond.stereo_atoms[1])) {
      stereo_atoms = {*map.atom(bond.stereo_atoms[0]), *map.atom(bond.stereo_atoms[1])};
    }
    bond.id = BondId(static_cast<uint32_t>(out.bonds.size()));
    bond.begin = *begin;
    bond.end = *end;
    bond.stereo_atoms = std::move(stereo_atoms);
    BV_TRY_MAP(bond.properties.clear_computed(), [](model::properties::PropertyError e) {
      return Error(Error::BondProperty{model::properties::to_bond_property_error(e)});
    });
    out.bonds.push_back(std::move(qb));
  }
  for (const auto& c : graph.conformers_2d)
    out.conformers_2d.push_back({c.id, select_rows(c.coords, atoms), c.props});
  for (const auto& c : graph.conformers_3d) {
    out.conformers_3d.push_back({c.id, c.is_3d, select_rows(c.coordinates, atoms), c.props});
  }

  // Substance groups go as when hydrogens are merged: a group that reaches
  // outside the fragment is dropped with the groups below it.
  std::vector<model::SubstanceGroup> substance_groups = remap_query_substance_groups(graph.substance_groups, map);
  if (lean) {
    // The molecule properties are left out on this path, so `out.props` stays empty.
    out.stereo_groups = BV_TRY(retain_fragment_stereo_groups(graph, map));
  } else {
    // Here a group survives with whatever members lie inside the fragment, and each fragment built
    // this way gets its own copy of the whole query's properties.
    out.stereo_groups = BV_TRY(remap_query_stereo_groups(graph.stereo_groups, map));
    out.props = graph.props;
  }

  // Validation needs the adjacency, and the substance groups are set after it, in the same
  // sequence as when a reaction is composed.
  out.adjacency = model::query::adjacency_of_bonds(out.atoms.size(), out.bonds);
  BV_TRY_MAP(QueryGraph::validate(out),
             [&](model::query::QueryGraphError e) { return agent_component_error(position, e); });
  BV_TRY_MAP(QueryGraph::set_substance_groups(out, std::move(substance_groups)),
             [&](model::query::QueryGraphError e) { return agent_component_error(position, e); });
  return out;
}

}  // namespace

std::expected<std::vector<QueryGraph>, SmartsParseError> split_agent_fragments(const QueryGraph& graph) {
  std::vector<QueryGraph> out;
  if (graph.atoms.empty()) return out;
  const auto components = paths::query_graph_components(graph);
  if (!components) return std::unexpected(Error::Parse{components.error().message()});
  if (components->components.size() == 1) {
    // A single component holds all atoms, so nothing has to be renumbered.
    out.push_back(QueryGraph::clone_graph(graph, false));
    return out;
  }
  const size_t count = components->components.size();
  // The first component that fails ends the split, and the fragments built so far are discarded.
  for (size_t k = 0; k < count; ++k) {
    out.push_back(BV_TRY(build_fragment(graph, count, k, components->components[k])));
  }
  return out;
}

}  // namespace brevantis::smarts
