/*
 * Decides which hydrogen atoms a removal pass may take out, without changing the topology. A first
 * loop runs each hydrogen through the tests that need only the atom and its groups, then through
 * those that look at its neighbours, and sets a mark when none holds it back. A second loop takes
 * marks back where a substance group would lose all its atoms. The marks left at the end become
 * the candidates, so the order of these steps matters.
 */
#include "hydrogens/hydrogens_select.hpp"

#include <algorithm>
#include <cstdint>

#include "stereo/structure_tags/structure_tags.hpp"
#include "valence/valence.hpp"

namespace brevantis::hydrogens {

namespace {

using model::BondDirection;
using model::BondStereo;
using model::ChiralTag;

bool contains(const std::vector<AtomId>& list, AtomId a) {
  return std::find(list.begin(), list.end(), a) != list.end();
}

bool bond_touches(const model::TopologyBlock& t, BondId b, AtomId a) {
  // A group may name a bond the topology lacks; such a bond touches nothing, and the check keeps
  // the lookup in range.
  if (b.value >= t.bond_count()) return false;
  const model::Bond& bond = t.bond(b);
  return bond.begin == a || bond.end == a;
}

// Test 9: whether a substance group depends on the hydrogen.
bool held_by_substance_group(const model::TopologyBlock& t, AtomId h, bool remove_in_sgroups) {
  for (const model::SubstanceGroup& g : t.substance_groups()) {
    // With the flag off, being listed in the group or at one of its attachment points is enough to
    // stay. With it on, a plain member may go, and only the ties tested further down hold it.
    if (!remove_in_sgroups) {
      if (contains(g.atoms, h) || contains(g.parent_atoms, h)) return true;
      for (const auto& ap : g.attach_points) {
        if (ap.atom == h || ap.leaving_atom == h) return true;
      }
      continue;
    }
    for (BondId b : g.bonds) {
      const auto role = g.bond_roles.find(b);
      // A bond without a recorded role counts as crossing, so the hydrogen at its end stays.
      const bool crossing = role == g.bond_roles.end() || role->second == model::SGroupBondRole::Crossing;
      if (crossing && bond_touches(t, b, h)) return true;
    }
    for (const auto& ap : g.attach_points) {
      if (ap.atom == h) return true;
    }
    for (const auto& cs : g.cstates) {
      if (bond_touches(t, cs.bond, h)) return true;
    }
  }
  return false;
}

// Whether the chirality clean-up keeps the non-tetrahedral tag of `atom`: a
// hydrogen kept for a tag that the clean-up then drops would stand in the
// graph for nothing. The clean-up counts the same ligands whether the
// hydrogen is a neighbour or folded into the count. A count that cannot be
// computed keeps the hydrogen.
bool tag_outlasts_cleanup(const model::TopologyBlock& t, size_t atom) {
  const model::AtomProperties& p = t.atoms()[atom].properties;
  // Ligands are bonds plus explicit hydrogens, plus implicit ones where the atom allows them: five
  // bonds, one explicit and no implicit hydrogen give 6.
  int32_t ligands = static_cast<int32_t>(t.adjacency().degree(AtomId(atom))) + p.explicit_hydrogens;
  if (!p.no_implicit) {
    const auto explicit_valence = valence::calc_explicit_valence(t, atom, false, false);
    if (!explicit_valence) return true;
    const auto implicit = valence::calc_implicit_valence(t, atom, *explicit_valence, false, false);
    if (!implicit || *implicit < 0) return true;
    ligands += *implicit;
  }
  return stereo::structure_tags::ligands_fit_tag(p.chiral_tag, ligands);
}

}  // namespace

RemovalSelection select_removal_candidates(const model::TopologyBlock& topology, const RemoveHsParams& params,
                                           std::span<const uint8_t> explicit_query_atoms) {
  RemovalSelection out;
  const auto& atoms = topology.atoms();
  // Most molecules hold no hydrogen atom, and then nothing is selected and
  // nothing warned about.
  if (std::none_of(atoms.begin(), atoms.end(), [](const model::Atom& a) { return a.element == 1; })) return out;
  const auto& bonds = topology.bonds();
  const auto& adjacency = topology.adjacency();
  // Marks are kept apart from the result because the group step below can still withdraw them.
  std::vector<uint8_t> marked(atoms.size(), 0);
  auto warn = [&](HydrogenWarning w) {
    if (params.show_warnings) out.warnings.push_back(std::move(w));
  };
  const bool every_neighbor_allowed =
      params.remove_dummy_neighbors && params.remove_defining_bond_stereo && params.remove_only_h_neighbors &&
      params.remove_nontetrahedral_neighbors && params.remove_with_wedged_bond;

  for (size_t i = 0; i < atoms.size(); ++i) {
    const model::Atom& atom = atoms[i];
    const auto& p = atom.properties;
    const AtomId h(i);
    if (atom.element != 1) continue;
    // An atom past the end of the span counts as having no predicate, so the default empty span
    // holds nothing back.
    if (!params.remove_with_query && i < explicit_query_atoms.size() && explicit_query_atoms[i] != 0)
      continue;
    const auto entries = adjacency.neighbors(i);
    const size_t degree = entries.size();
    // This runs ahead of the isotope, map and charge tests, which stay silent, so a lone hydrogen
    // is reported even if one of those would also have kept it.
    if (degree == 0 && !params.remove_degree_zero) {
      warn(HydrogenWarning{HydrogenWarning::IsolatedHydrogen{h}});
      continue;
    }
    if (!params.remove_higher_degrees && degree >= 2) continue;
    if (!params.remove_isotopes && !params.remove_and_track_isotopes && p.rare().isotope.value_or(0) != 0)
      continue;
    if (!params.remove_nonimplicit && !p.implicit_hydrogen) continue;
    if (!params.remove_mapped && p.rare().atom_map.value_or(0) != 0) continue;
    if (held_by_substance_group(topology, h, params.remove_in_sgroups)) continue;
    if (!params.remove_hydrides && p.formal_charge == -1) continue;
    // A lone hydrogen has to be settled here: the neighbour loop would not run, `only_hydrogens`
    // would stay true, and the atom would be kept for want of `remove_only_h_neighbors`.
    if (degree == 0 || every_neighbor_allowed) {
      marked[i] = 1;
      continue;
    }
    bool stays = false;
    bool only_hydrogens = true;
    for (const auto& e : entries) {
      const model::Atom& nbr = atoms[e.neighbor.value];
      const model::Bond& bond = bonds[e.bond.value];
      // The first reason found ends the loop, so a hydrogen yields at most one warning even if
      // several neighbours would hold it.
      if (!params.remove_dummy_neighbors && nbr.element == 0) {
        warn(HydrogenWarning{HydrogenWarning::DummyAtomNeighbor{h, e.neighbor}});
        stays = true;
        break;
      }
      if (!params.remove_nontetrahedral_neighbors &&
          static_cast<uint8_t>(nbr.properties.chiral_tag) > static_cast<uint8_t>(ChiralTag::Allene) &&
          tag_outlasts_cleanup(topology, e.neighbor.value)) {
        warn(HydrogenWarning{HydrogenWarning::NonTetrahedralStereoNeighbor{h, e.neighbor}});
        stays = true;
        break;
      }
      only_hydrogens = only_hydrogens && nbr.element == 1;
      if (!params.remove_with_wedged_bond &&
          (bond.direction == BondDirection::BeginWedge || bond.direction == BondDirection::BeginDash)) {
        warn(HydrogenWarning{HydrogenWarning::WedgedBond{h, e.bond}});
        stays = true;
        break;
      }
      if (!params.remove_defining_bond_stereo) {
        const auto nbr_entries = adjacency.neighbors(e.neighbor.value);
        // In H-N=C the nitrogen has two bonds, and its hydrogen is the only atom that can define
        // the double bond's stereo on that side. With a third bond another neighbour can do so.
        // This case keeps the hydrogen without a warning.
        if (nbr_entries.size() == 2) {
          for (const auto& ne : nbr_entries) {
            const model::Bond& nb = bonds[ne.bond.value];
            if (nb.order != model::BondOrder::Double) continue;
            if (static_cast<uint8_t>(nb.stereo) > static_cast<uint8_t>(BondStereo::Any) ||
                bond.direction != BondDirection::None) {
              stays = true;
            }
          }
          if (stays) break;
        }
      }
    }
    if (stays) continue;
    // In H2 each atom sees only a hydrogen, so both stay unless the flag is set.
    if (!params.remove_only_h_neighbors && only_hydrogens) continue;
    marked[i] = 1;
  }

  if (params.remove_in_sgroups) {
    for (const model::SubstanceGroup& g : topology.substance_groups()) {
      if (g.atoms.empty() && g.parent_atoms.empty()) continue;
      auto is_marked = [&](AtomId a) { return a.value < marked.size() && marked[a.value] != 0; };
      // Groups see the marks as earlier groups left them. If 4, 5 and 6 are marked, group {4, 5}
      // clears 4 and 5; a following group {5, 6} then already keeps 5, so 6 remains a candidate.
      // An empty list passes `all_of`, which leaves the decision to the other list.
      if (!std::all_of(g.atoms.begin(), g.atoms.end(), is_marked) ||
          !std::all_of(g.parent_atoms.begin(), g.parent_atoms.end(), is_marked)) {
        continue;
      }
      // Indexing needs no bounds check here, since `is_marked` has already refused ids past the
      // end.
      for (AtomId a : g.atoms) marked[a.value] = 0;
      for (AtomId a : g.parent_atoms) marked[a.value] = 0;
    }
  }
  for (size_t i = 0; i < marked.size(); ++i) {
    if (marked[i] != 0) out.candidates.push_back(AtomId(i));
  }
  return out;
}

}  // namespace brevantis::hydrogens
