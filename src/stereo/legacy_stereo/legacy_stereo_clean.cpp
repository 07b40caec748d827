#include <cstdint>
#include <utility>
#include <variant>
#include <vector>

#include "stereo/atropisomer/atropisomer_detect.hpp"
#include "stereo/atropisomer/atropisomer_groups.hpp"
#include "stereo/legacy_stereo/legacy_stereo.hpp"
#include "stereo/legacy_stereo/legacy_stereo_internal.hpp"
#include "support/try.hpp"

namespace brevantis::stereo::legacy_stereo {

using atropisomer::AtropisomerError;

namespace {

bool is_atropisomer(model::BondStereo s) {
  return s == model::BondStereo::AtropCw || s == model::BondStereo::AtropCcw;
}

bool is_end_direction(model::BondDirection d) {
  return d == model::BondDirection::EndUpRight || d == model::BondDirection::EndDownRight;
}

bool is_unset_double(const model::Bond& bond) {
  return bond.order == model::BondOrder::Double &&
         (bond.stereo == model::BondStereo::None || bond.stereo == model::BondStereo::Any);
}

}  // namespace

void clean_bond_directions(model::TopologyBlock& topology) {
  std::vector<bool> clear(topology.bond_count(), false);
  bool any = false;
  const model::Adjacency& adjacency = topology.adjacency();
  auto tag_of = [&](AtomId a) { return topology.atom(a).properties.chiral_tag; };
  for (const model::Bond& bond : topology.bonds()) {
    if (bond.direction != model::BondDirection::BeginWedge &&
        bond.direction != model::BondDirection::BeginDash)
      continue;
    if (tag_of(bond.begin) != model::ChiralTag::Unspecified ||
        tag_of(bond.end) != model::ChiralTag::Unspecified)
      continue;
    // A wedge at an atropisomer axis draws the axis's configuration.
    bool at_axis = false;
    for (const model::AdjacencyEntry& entry : adjacency.neighbors(bond.begin)) {
      if (is_atropisomer(topology.bond(entry.bond).stereo)) at_axis = true;
    }
    if (!at_axis) clear[bond.id.value] = any = true;
  }
  // An end direction stays only where it still describes a labelled double
  // bond at its far atom.
  auto far_side_labelled = [&](AtomId far) {
    for (const model::AdjacencyEntry& entry : adjacency.neighbors(far)) {
      const model::Bond& b = topology.bond(entry.bond);
      if (b.order == model::BondOrder::Double && !is_unset_double(b)) return true;
    }
    return false;
  };
  for (const model::Bond& bond : topology.bonds()) {
    if (!is_unset_double(bond)) continue;
    for (AtomId atom : {bond.begin, bond.end}) {
      for (const model::AdjacencyEntry& entry : adjacency.neighbors(atom)) {
        const model::Bond& other = topology.bond(entry.bond);
        if (other.id == bond.id || !is_end_direction(other.direction)) continue;
        if (other.order != model::BondOrder::Single && other.order != model::BondOrder::Aromatic) continue;
        if (!far_side_labelled(entry.neighbor)) clear[other.id.value] = any = true;
      }
    }
  }
  if (!any) return;
  detail::edit_topology(topology, [&](model::TopologyBlock::Parts& parts, const model::Adjacency&) {
    for (size_t b = 0; b < clear.size(); ++b) {
      if (clear[b]) parts.bonds[b].direction = model::BondDirection::None;
    }
  });
}

namespace detail {

std::expected<void, StereoError> clear_unconfirmed_marks(Run& run, const std::vector<bool>& retained,
                                                         std::vector<ValenceFactUpdate>& updates) {
  const std::vector<size_t> degrees = atom_degrees(run.topology);
  std::vector<size_t> dropped_hydrogen;
  edit_topology(run.topology, [&](model::TopologyBlock::Parts& parts, const model::Adjacency&) {
    for (model::Atom& atom : parts.atoms) {
      model::AtomProperties& p = atom.properties;
      if (p.chiral_tag != model::ChiralTag::TetrahedralCw && p.chiral_tag != model::ChiralTag::TetrahedralCcw)
        continue;
      if (p.props.contains("_CIPCode")) continue;
      if (atom.id.value < retained.size() && retained[atom.id.value]) continue;
      p.chiral_tag = model::ChiralTag::Unspecified;
      // A lone neutral hydrogen on a former centre was written only to
      // carry the tag ([C@H]); it goes with it.
      if (p.explicit_hydrogens == 1 && p.formal_charge == 0 && !p.is_aromatic) {
        p.explicit_hydrogens = 0;
        p.no_implicit = false;
        dropped_hydrogen.push_back(atom.id.value);
      }
    }
    // Any stereo needs a substituent at both ends.
    for (model::Bond& bond : parts.bonds) {
      if (bond.order != model::BondOrder::Double || bond.stereo != model::BondStereo::Any) continue;
      if (degrees[bond.begin.value] != 1 && degrees[bond.end.value] != 1) continue;
      if (bond.direction == model::BondDirection::EitherDouble) bond.direction = model::BondDirection::None;
      bond.stereo_atoms.clear();
      bond.stereo = model::BondStereo::None;
    }
  });
  // An atom's valences depend only on its own bonds and hydrogens, so they
  // can be recomputed once all hydrogens are dropped; records in atom order.
  for (size_t atom : dropped_hydrogen) {
    const auto [explicit_valence, implicit_hydrogens] =
        BV_TRY_MAP(recompute_atom_valences(run.topology, atom),
                   [](valence::ValenceError e) { return StereoError::Valence{std::move(e)}; });
    updates.push_back(ValenceFactUpdate{AtomId(atom), static_cast<int8_t>(explicit_valence),
                                        static_cast<int8_t>(implicit_hydrogens)});
  }
  return {};
}

std::expected<void, StereoError> atropisomer_pass(model::TopologyBlock& topology,
                                                  std::optional<ConformerRef> conformer,
                                                  const rings::RingInfo& rings, bool cleaning,
                                                  std::vector<ValenceFactUpdate>& updates) {
  const auto atropisomer_failure = [](AtropisomerError e) {
    return StereoError::Atropisomer{std::move(e)};
  };
  const stereo::atropisomer::ConformerChoice choice =
      conformer
          ? std::visit([](const auto* c) { return stereo::atropisomer::ConformerChoice::of(*c); }, *conformer)
          : stereo::atropisomer::ConformerChoice::none();
  const stereo::atropisomer::AtropisomerStateUpdates perceived = BV_TRY_MAP(
      stereo::atropisomer::detect_atropisomer_stereo(topology, choice, cleaning), atropisomer_failure);
  for (const auto& [atom, facts] : perceived.valence_facts)
    updates.push_back(ValenceFactUpdate{atom, facts.explicit_valence, facts.implicit_valence});
  BV_TRY_MAP(stereo::atropisomer::apply_state_updates(topology, perceived), atropisomer_failure);

  if (!cleaning || !rings.initialized || !rings::has_smallest_rings(rings.find_type)) return {};
  std::vector<size_t> cleared;
  for (const model::Bond& bond : topology.bonds()) {
    if (!is_atropisomer(bond.stereo)) continue;
    const size_t size = rings.min_bond_ring_size(bond.id.value);
    if (size != 0 && size <= 8) cleared.push_back(bond.id.value);
  }
  if (cleared.empty()) return {};
  edit_topology(topology, [&](model::TopologyBlock::Parts& parts, const model::Adjacency&) {
    // Only the configuration goes: the reference atoms and the drawing stay.
    for (size_t b : cleared) parts.bonds[b].stereo = model::BondStereo::None;
  });
  std::vector<model::StereoGroup> groups =
      BV_TRY_MAP(stereo::atropisomer::cleanup_atropisomer_stereo_groups(topology),
                 [](AtropisomerError e) { return StereoError::Atropisomer{std::move(e)}; });
  edit_topology(topology, [&](model::TopologyBlock::Parts& parts, const model::Adjacency&) {
    parts.stereo_groups = std::move(groups);
  });
  return {};
}

}  // namespace detail
}  // namespace brevantis::stereo::legacy_stereo
