#include "depict/compute_2d.hpp"

#include <cmath>
#include <memory>
#include <optional>

#include "depict/layout_steps.hpp"
#include "rings/ring_errors.hpp"
#include "rings/ring_families.hpp"
#include "stereo/legacy_stereo/legacy_stereo.hpp"
#include "valence/valence.hpp"

namespace brevantis::depict {

namespace {

using CE = Coordinate2DError;

std::unexpected<CE> fragment_error(Coordinate2DLayoutError e) {
  return std::unexpected(CE(CE::Fragment{std::move(e)}));
}

// Turns a fragment onto its principal axes, centred on the origin.
void orient_canonically(EmbeddedFragment& fragment) {
  Point2D centre;
  for (const auto& [atom, rec] : fragment.atoms) centre = centre + rec.loc;
  centre = centre * (1.0 / static_cast<double>(fragment.atoms.size()));
  double xx = 0, xy = 0, yy = 0;
  for (auto& [atom, rec] : fragment.atoms) {
    rec.loc = rec.loc - centre;
    xx += rec.loc.x * rec.loc.x;
    xy += rec.loc.x * rec.loc.y;
    yy += rec.loc.y * rec.loc.y;
  }
  const double d = std::sqrt(4 * xy * xy + (xx - yy) * (xx - yy));
  const Point2D axis{2 * xy, (yy - xx) + d};
  const double len = axis.length();
  if (len <= 0.0001) return;
  const double ax = axis.x / len, ay = axis.y / len;
  fragment.transform(Transform2D{ax, ay, 0.0, -ay, ax, 0.0});
}

struct Box {
  double min_x = 1e8, min_y = 1e8, max_x = -1e8, max_y = -1e8;
};

Box box_of(const EmbeddedFragment& fragment) {
  Box b;
  for (const auto& [atom, rec] : fragment.atoms) {
    if (rec.loc.x < b.min_x) b.min_x = rec.loc.x;
    if (rec.loc.y < b.min_y) b.min_y = rec.loc.y;
    if (rec.loc.x > b.max_x) b.max_x = rec.loc.x;
    if (rec.loc.y > b.max_y) b.max_y = rec.loc.y;
  }
  return b;
}

// Side by side, each next fragment along the shorter extent of those before.
void pack(std::vector<EmbeddedFragment>& fragments) {
  if (fragments.empty()) return;
  Box running = box_of(fragments.front());
  for (size_t i = 1; i < fragments.size(); ++i) {
    const Box b = box_of(fragments[i]);
    if (running.max_x - running.min_x <= running.max_y - running.min_y) {
      fragments[i].transform(Transform2D{1, 0, running.max_x - b.min_x + 1.0, 0, 1, 0});
      running.max_x += (b.max_x - b.min_x) + 1.0;
    } else {
      fragments[i].transform(Transform2D{1, 0, 0, 0, 1, running.max_y - b.min_y + 1.0});
      running.max_y += (b.max_y - b.min_y) + 1.0;
    }
  }
}

// The fragments grown, freed of collisions and, when asked for, oriented.
// With `mended`, the ring systems are mended as `embed_ring_systems` says;
// when that moved no atom, the layout would come out as without it, and
// nothing is returned.
std::expected<std::optional<std::vector<EmbeddedFragment>>, CE> lay_out(
    const std::shared_ptr<const LayoutMolecule>& mol, const Coordinate2DParams& params, bool mend) {
  bool mended = false;
  std::vector<EmbeddedFragment> fragments =
      BV_TRY(build_initial_fragments(mol, params, mend ? &mended : nullptr));
  if (mend && !mended) return std::nullopt;
  const bool sampling = params.samples != 0 && params.flips_per_sample != 0;
  for (EmbeddedFragment& f : fragments) {
    if (sampling) {
      if (auto r = sample_flips_and_permutations(f, params.flips_per_sample, params.samples, params.sample_seed,
                                                 params.permute_degree_four);
          !r) {
        return fragment_error(std::move(r).error());
      }
    } else if (auto r = remove_collisions_bond_flip(f); !r) {
      return fragment_error(std::move(r).error());
    }
  }
  for (EmbeddedFragment& f : fragments) {
    for (auto stage : {remove_collisions_open_angles, remove_collisions_shorten_bonds}) {
      if (auto r = stage(f); !r) return fragment_error(std::move(r).error());
    }
    if (params.use_path_angle_expansion) {
      if (auto r = remove_collisions_path_angles(f); !r) return fragment_error(std::move(r).error());
    }
  }
  const bool has_map = params.coordinate_map && !params.coordinate_map->empty();
  if (params.canonical_orientation && !has_map) {
    for (EmbeddedFragment& f : fragments) {
      if (f.atoms.size() > 1) orient_canonically(f);
    }
  }
  return fragments;
}

}  // namespace

std::expected<model::Conformer2D, CE> compute_2d_coords(const model::TopologyBlock& topology,
                                                        const model::properties::MoleculeProperties& properties,
                                                        const Coordinate2DParams& params) {
  auto valences = valence::update_property_cache(topology, false);
  if (!valences) return std::unexpected(CE(CE::PropertyCache{std::move(valences).error()}));
  rings::RingInfo ring_info = rings::RingInfo::new_(rings::RingFindType::Other, topology.atom_count(),
                                                    topology.bond_count());
  if (auto found = rings::find_ring_families(rings::RingGraphView::of_topology(topology), ring_info, true, true);
      !found) {
    return std::unexpected(CE(CE::RingFinding{std::move(found).error()}));
  }
  auto mol = std::make_shared<LayoutMolecule>();
  mol->topology = topology.clone();
  if (!properties.props.contains("_StereochemDone")) {
    auto assigned =
        stereo::legacy_stereo::assign_stereochemistry(topology.clone(), *valences, ring_info, false, false);
    if (!assigned) return std::unexpected(CE(CE::StereoAssignment{std::move(assigned).error()}));
    mol->topology = std::move(assigned->topology);
  }
  mol->rings = std::move(ring_info);
  const std::shared_ptr<const LayoutMolecule> shared = mol;

  std::vector<EmbeddedFragment> fragments = std::move(*BV_TRY(lay_out(shared, params, false)));
  // A drawing with atoms on atoms, or with a double bond drawn against its
  // configuration, loses stereo that only the drawing carries (a MOL block
  // has nothing else). Such a layout is redone with the rings placed clear
  // of each other and their double bonds turned, and the redone one is kept
  // when it has fewer such faults; every other layout stays as it is.
  if (const size_t faults = drawing_faults(fragments); faults > 0) {
    auto mended = lay_out(shared, params, true);
    if (mended && *mended && drawing_faults(**mended) < faults) fragments = std::move(**mended);
  }
  pack(fragments);
  if (params.coordinate_map && params.coordinate_map->size() == 1) {
    const auto& [atom, target] = *params.coordinate_map->begin();
    Point2D current;
    for (const EmbeddedFragment& f : fragments) {
      if (const auto it = f.atoms.find(atom); it != f.atoms.end()) current = it->second.loc;
    }
    const Point2D shift = target - current;
    for (EmbeddedFragment& f : fragments) f.transform(Transform2D{1, 0, shift.x, 0, 1, shift.y});
  }
  model::Conformer2D out;
  out.coords.assign(topology.atom_count(), model::Point2D{0.0, 0.0});
  for (const EmbeddedFragment& f : fragments) {
    for (const auto& [atom, rec] : f.atoms) out.coords[atom] = {rec.loc.x, rec.loc.y};
  }
  return out;
}

}  // namespace brevantis::depict
