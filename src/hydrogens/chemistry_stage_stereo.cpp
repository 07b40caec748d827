#include "hydrogens/chemistry_stage_stereo.hpp"

#include <memory>
#include <span>
#include <utility>
#include <vector>

#include "diagnostics/try.hpp"
#include "rings/ring_families.hpp"
#include "rings/ring_graph_view.hpp"
#include "stereo/double_stereo/double_stereo.hpp"
#include "stereo/legacy_stereo/legacy_stereo.hpp"
#include "valence/valence.hpp"

namespace brevantis::hydrogens {

namespace {

using Error = StereoStepError;

template <class Wrap>
auto wrap_as() {
  return [](auto e) { return Error{Wrap{std::move(e)}}; };
}

std::expected<void, Error> check_ring_rows(const rings::RingInfo& info,
                                           const model::TopologyBlock& topology) {
  if (info.atom_members.size() > topology.atom_count())
    return std::unexpected(Error::RingRows{"atom", info.atom_members.size(), topology.atom_count()});
  if (info.bond_members.size() > topology.bond_count())
    return std::unexpected(Error::RingRows{"bond", info.bond_members.size(), topology.bond_count()});
  return {};
}

std::expected<void, Error> check_valence_rows(const valence::ValenceCache& v, size_t atom_count) {
  if (v.explicit_valence.size() != atom_count)
    return std::unexpected(Error::ValenceRows{"explicit_valence", v.explicit_valence.size(), atom_count});
  if (v.implicit_hydrogens.size() != v.explicit_valence.size())
    return std::unexpected(Error::ValenceRows{"implicit_hydrogens", v.implicit_hydrogens.size(), atom_count});
  return {};
}

bool symmetrized(const std::optional<rings::RingInfo>& rings) {
  return rings && rings->initialized && rings->find_type == rings::RingFindType::SymmetrizedSssr;
}

// The conformer double-bond detection reads, in 3D shape; none when it is in
// neither list.
std::optional<model::Conformer3D> requested_conformer(const model::CoordinateBlock& block, uint64_t id) {
  for (const model::Conformer2D& c : block.conformers_2d) {
    if (c.id == id) return lift_2d_coordinates(c);
  }
  for (const model::Conformer3D& c : block.conformers_3d) {
    if (c.id == id) return c;
  }
  return std::nullopt;
}

std::expected<void, Error> detect_double_bond_stereo(StereoStepParts& parts,
                                                     const StereoStepOptions& options) {
  std::optional<rings::RingInfo>& rings = parts.rings;
  if (!symmetrized(rings)) {
    rings = BV_TRY_MAP(rings::ring_info_with_families(parts.topology, false), wrap_as<Error::Rings>());
  }
  BV_TRY(check_ring_rows(*rings, parts.topology));
  std::optional<model::Conformer3D> conformer;
  if (options.detection_conformer) {
    conformer = requested_conformer(parts.coordinates, *options.detection_conformer);
    if (!conformer) return std::unexpected(Error::SelectedConformerMissing{*options.detection_conformer});
    BV_TRY_MAP(stereo::double_stereo::clear_single_bond_dir_flags_in_place(parts.topology, false),
               wrap_as<Error::Directions>());
  }
  stereo::double_stereo::BondStereoDetection detected =
      BV_TRY_MAP(stereo::double_stereo::detect_bond_stereochemistry(std::move(parts.topology), *rings,
                                                                    conformer ? &*conformer : nullptr),
                 wrap_as<Error::Directions>());
  parts.topology = std::move(detected.topology);
  return {};
}

// The rings the assignment reads, in the caller's slot: the symmetrized
// rings with their families, which sanitization perceives, so that a
// molecule holds the same rings whichever reader or step built it.
std::expected<void, Error> assignment_rings(StereoStepParts& parts) {
  std::optional<rings::RingInfo>& rings = parts.rings;
  if (!rings || !rings->initialized || rings->find_type == rings::RingFindType::Other)
    rings = BV_TRY_MAP(rings::ring_info_with_families(parts.topology, false), wrap_as<Error::Rings>());
  return check_ring_rows(*rings, parts.topology);
}

// The conformer the stereo assignment reads: the first one the source
// appended, of either kind.
std::expected<std::optional<stereo::ConformerRef>, model::CoordinateError> first_conformer(
    const model::CoordinateBlock& block) {
  if (block.conformers_2d.empty() && block.conformers_3d.empty()) return std::nullopt;
  const std::vector<model::CoordinateDimension> order = BV_TRY(block.conformer_order());
  if (order.empty()) return std::nullopt;
  if (order.front() == model::CoordinateDimension::TwoD) {
    if (block.conformers_2d.empty()) return std::nullopt;
    return stereo::ConformerRef{&block.conformers_2d.front()};
  }
  if (block.conformers_3d.empty()) return std::nullopt;
  return stereo::ConformerRef{&block.conformers_3d.front()};
}

}  // namespace

std::expected<void, model::properties::PropertyError> flag_needs_detect_bond_stereo(
    model::properties::MoleculeProperties& properties) {
  return properties.props.insert(kNeedsDetectBondStereoKey, model::properties::PropertyValue::from_int(1));
}

model::Conformer3D lift_2d_coordinates(const model::Conformer2D& conformer) {
  model::Conformer3D lifted;
  lifted.id = conformer.id;
  lifted.is_3d = false;
  lifted.coordinates.reserve(conformer.coords.size());
  for (const model::Point2D& p : conformer.coords) lifted.coordinates.push_back({p[0], p[1], 0.0});
  return lifted;
}

std::expected<void, StereoStepError> detect_drawn_bond_stereo(
    model::TopologyBlock& topology, const model::CoordinateBlock& coordinates,
    model::properties::MoleculeProperties& properties, std::optional<rings::RingInfo>& rings) {
  using stereo::double_stereo::next_double_stereo_candidate;
  const auto no_search = [&]() -> std::expected<void, Error> {
    rings.reset();
    return {};
  };
  if (coordinates.conformers_3d.empty() && coordinates.conformers_2d.empty()) return no_search();
  // The detection asks `may_carry_double_stereo` of each bond, so without a
  // candidate bond the ring search it needs is skipped.
  const size_t first_candidate = next_double_stereo_candidate(topology, nullptr, 0);
  if (first_candidate == topology.bond_count()) return no_search();
  // Into a blank record perception sizes and fills, where the caller keeps
  // it: the record is not cheap to move.
  rings.emplace();
  if (auto r = rings::find_ring_families(rings::RingGraphView::of_topology(topology), *rings, true, false);
      !r) {
    rings.reset();
    return std::unexpected(Error::Rings{std::move(r).error()});
  }
  // Most double bonds left lie in small rings; without one outside them the
  // drawing is not lifted and nothing is detected (a conformer of another
  // size goes on, for the detection's own error). The rings only take
  // candidates away, so none lies before the first found without them.
  const size_t drawn = coordinates.conformers_3d.empty()
                           ? coordinates.conformers_2d.front().coords.size()
                           : coordinates.conformers_3d.front().coordinates.size();
  if (drawn == topology.atom_count() &&
      next_double_stereo_candidate(topology, &*rings, first_candidate) == topology.bond_count())
    return {};
  const model::Conformer3D conformer = coordinates.conformers_3d.empty()
                                           ? lift_2d_coordinates(coordinates.conformers_2d.front())
                                           : coordinates.conformers_3d.front();
  stereo::double_stereo::BondStereoDetection detected =
      BV_TRY_MAP(stereo::double_stereo::detect_bond_stereochemistry(std::move(topology), *rings, &conformer),
                 wrap_as<Error::Directions>());
  if (detected.stereo_any_set)
    BV_TRY_MAP(flag_needs_detect_bond_stereo(properties), wrap_as<Error::Properties>());
  topology = std::move(detected.topology);
  return {};
}

std::expected<void, StereoStepError> clear_bond_directions(model::TopologyBlock& topology) {
  BV_TRY_MAP(stereo::double_stereo::clear_single_bond_dir_flags_in_place(topology, true),
             wrap_as<Error::Directions>());
  return {};
}

std::expected<void, StereoStepError> assign_read_stereo(StereoStepParts parts,
                                                        const StereoStepOptions& options) {
  const model::CoordinateBlock& coordinates = parts.coordinates;
  // Mixed 2D and 3D conformers without their source order are refused
  // before any of them is read.
  if (!coordinates.conformers_2d.empty() && !coordinates.conformers_3d.empty() &&
      !coordinates.source_conformer_order) {
    return std::unexpected(Error::Coordinates{model::CoordinateError::MissingSourceConformerOrder{}});
  }
  if (options.detect_flagged_double_bonds) {
    if (parts.properties.props.contains(kNeedsDetectBondStereoKey))
      BV_TRY(detect_double_bond_stereo(parts, options));
    BV_TRY_MAP(parts.properties.props.remove(kNeedsDetectBondStereoKey), wrap_as<Error::Properties>());
  }

  if (!parts.valences) {
    parts.valences = BV_TRY_MAP(valence::update_property_cache(parts.topology, options.strict_valences),
                                wrap_as<Error::Valence>());
  }
  BV_TRY(check_valence_rows(*parts.valences, parts.topology.atom_count()));
  BV_TRY(assignment_rings(parts));

  std::optional<stereo::ConformerRef> conformer;
  if (options.read_conformer)
    conformer = BV_TRY_MAP(first_conformer(parts.coordinates), wrap_as<Error::Coordinates>());
  // Ranking treats an atom with a query of its own as unlike any other.
  std::unique_ptr<bool[]> carrier_derived;
  stereo::legacy_stereo::QueryAtoms query_atoms;
  if (parts.query != nullptr && *parts.query) {
    const std::vector<model::query::QueryAtom>& rows = (*parts.query)->atoms;
    carrier_derived = std::make_unique<bool[]>(rows.size());
    for (size_t i = 0; i < rows.size(); ++i)
      carrier_derived[i] = rows[i].predicate_origin == model::query::PredicateOrigin::CarrierDerived;
    query_atoms = stereo::cip_ranks::CipQueryAtoms{std::span<const bool>(carrier_derived.get(), rows.size())};
  }
  BV_TRY_MAP(stereo::legacy_stereo::assign_stereochemistry_cleaning_in_place(
                 parts.topology, *parts.valences, *parts.rings, query_atoms, conformer, options.flag_possible,
                 parts.families),
             wrap_as<Error::Assignment>());
  if (options.mark_done) {
    BV_TRY_MAP(parts.properties.props.set_computed(kStereochemDoneKey,
                                                   model::properties::PropertyValue::from_int(1)),
               wrap_as<Error::Properties>());
  }
  return {};
}

}  // namespace brevantis::hydrogens
