/*
 * Takes a parsed block to a finished record: coordinates are first brought to the requested
 * dimension, then the block becomes either a query graph or a plain record, and the plain record
 * goes through the chemistry steps if options are given. Those steps share one Chemistry value,
 * whose topology is moved into each step and replaced by its result, so their order matters.
 * Wedges are read before bond directions are cleared, and rings and valences are worked out again
 * after the steps that change the topology. Errors of the single steps are wrapped as processing
 * errors and end the run.
 */
#include "formats/mol_read/finalize.hpp"

#include <utility>

#include "formats/mol_read/query_form.hpp"
#include "formats/mol_read/special_groups.hpp"
#include "hydrogens/hydrogens_remove.hpp"
#include "rings/ring_families.hpp"
#include "sanitize/sanitize.hpp"
#include "smiles/read/finalize_stereo.hpp"
#include "stereo/bond_dirs/bond_dirs.hpp"
#include "stereo/double_stereo/double_stereo.hpp"
#include "stereo/legacy_stereo/legacy_stereo.hpp"
#include "stereo/structure_tags/structure_tags_3d.hpp"
#include "support/try.hpp"
#include "valence/valence.hpp"

namespace brevantis::formats::mol_read {
namespace {

constexpr uint32_t kSanitizeCleanupOnly = 1;
constexpr uint32_t kSanitizeAll = 0x0FFFFFFF;

// Makes the error mapper handed to BV_TRY_MAP: it moves a step's own error into the
// MolProcessingError alternative named by Wrap, so that callers see one error type.
template <class Wrap>
auto processing() {
  return [](auto e) { return MolPostError{MolPostError::Processing{MolProcessingError{Wrap{std::move(e)}}}}; };
}

// The working state of finish_chemistry. The ring information and valence cache are filled only at
// the end of a sanitizing run and stay empty otherwise.
struct Chemistry {
  model::TopologyBlock topology = model::TopologyBlock::empty();
  model::CoordinateBlock coordinates;
  model::MoleculeProperties properties;
  std::optional<rings::RingInfo> ring_info;
  std::optional<valence::ValenceCache> valence_cache;
};

// Chiral tags from wedges and hashes drawn on a flat conformer; tags the
// atom lines carried are replaced by what the drawing shows.
std::expected<void, MolPostError> assign_chiral_tags_from_wedges(model::TopologyBlock& topology,
                                                                 const model::Conformer3D& drawing) {
  auto assigned = stereo::bond_dirs::assign_chiral_types_from_bond_dirs(topology, &drawing, true);
  // Only the message text is passed on, not the error value itself.
  if (!assigned) return std::unexpected(processing<MolProcessingError::BondDirectionStereo>()(assigned.error().message()));
  return {};
}

std::expected<model::TopologyBlock, MolPostError> detect_bond_stereo(model::TopologyBlock topology,
                                                                     const model::CoordinateBlock& coordinates,
                                                                     model::MoleculeProperties& properties) {
  // Without coordinates there is no geometry to read, so the topology goes back unchanged and no
  // rings are computed.
  if (coordinates.conformers_3d.empty() && coordinates.conformers_2d.empty()) return topology;
  const rings::RingInfo rings =
      BV_TRY_MAP(rings::ring_info_with_families(topology, false), processing<MolProcessingError::Rings>());
  // A 3D conformer is preferred here whatever the source order says, unlike in stereo_conformer; a
  // 2D one is lifted because the detection takes a Conformer3D.
  const model::Conformer3D conformer = coordinates.conformers_3d.empty()
                                           ? smiles::finalize_stereo::lift_2d_coordinates(coordinates.conformers_2d.front())
                                           : coordinates.conformers_3d.front();
  auto detected = BV_TRY_MAP(stereo::double_stereo::detect_bond_stereochemistry(std::move(topology), rings, &conformer),
                             processing<MolProcessingError::DoubleBondStereo>());
  // The finding is recorded on the molecule's properties as well, which is why they are passed in
  // by reference.
  if (detected.stereo_any_set) {
    BV_TRY_MAP(smiles::finalize_stereo::flag_needs_detect_bond_stereo(properties),
               processing<MolProcessingError::MoleculeProperty>());
  }
  return std::move(detected.topology);
}

// The conformer the stereo assignment reads: the first one in source order.
std::expected<std::optional<stereo::ConformerRef>, MolPostError> stereo_conformer(const model::CoordinateBlock& c) {
  // A recorded order settles the choice: 3D if its first entry says so, 2D in every other case, an
  // empty order included. If the list it points to is empty the result is no conformer, not the
  // other kind.
  if (c.source_conformer_order) {
    const auto& order = *c.source_conformer_order;
    if (!order.empty() && order.front() == model::CoordinateDimension::ThreeD) {
      if (c.conformers_3d.empty()) return std::nullopt;
      // The reference points into `c`, so the coordinates must stay in place until the assignment
      // has used it.
      return stereo::ConformerRef{&c.conformers_3d.front()};
    }
    if (c.conformers_2d.empty()) return std::nullopt;
    return stereo::ConformerRef{&c.conformers_2d.front()};
  }
  // With both kinds present and no order there is no telling which came first, so this fails
  // instead of guessing.
  if (!c.conformers_2d.empty() && !c.conformers_3d.empty()) {
    return std::unexpected(MolPostError{MolPostError::Processing{MolProcessingError{
        MolProcessingError::Coordinates{model::CoordinateError::MissingSourceConformerOrder{}}}}});
  }
  if (!c.conformers_2d.empty()) return stereo::ConformerRef{&c.conformers_2d.front()};
  if (!c.conformers_3d.empty()) return stereo::ConformerRef{&c.conformers_3d.front()};
  return std::nullopt;
}

std::expected<void, MolPostError> finish_chemistry(Chemistry& m, bool saw_bond_direction,
                                                   const MolPostOptions& options) {
  // Refers to m.coordinates, which remove_hs moves from further down; the steps after that read
  // the member itself once it is refilled.
  const model::CoordinateBlock& coordinates = m.coordinates;
  if (!coordinates.conformers_3d.empty()) {
    const model::Conformer3D& first = coordinates.conformers_3d.front();
    // The 3D list can also hold flat drawings, told apart by is_3d. A true 3D conformer gives the
    // chiral tags from its geometry and the wedges are not consulted; a flat one counts only if
    // the block had bond directions.
    if (first.is_3d) {
      const valence::ValenceCache valences =
          BV_TRY_MAP(valence::update_property_cache(m.topology, true), processing<MolProcessingError::Valence>());
      auto tagged = BV_TRY_MAP(stereo::structure_tags::assign_chiral_tags_from_structure(
                                   m.topology, coordinates.conformers_3d, valences, -1, true),
                               processing<MolProcessingError::Stereo>());
      // When no tag was assigned the present topology is kept, and with it the tags it already
      // carries.
      if (tagged.tags_assigned()) m.topology = std::move(tagged.topology);
    } else if (saw_bond_direction) {
      BV_TRY(assign_chiral_tags_from_wedges(m.topology, first));
    }
  } else if (saw_bond_direction && !coordinates.conformers_2d.empty()) {
    BV_TRY(assign_chiral_tags_from_wedges(
        m.topology, smiles::finalize_stereo::lift_2d_coordinates(coordinates.conformers_2d.front())));
  }
  // Must come after the wedges have been turned into chiral tags above, as the directions they are
  // read from are cleared here.
  m.topology = BV_TRY_MAP(stereo::double_stereo::clear_single_bond_dir_flags(std::move(m.topology), false),
                          processing<MolProcessingError::DoubleBondStereo>());

  // Without sanitizing, only the double-bond stereo is detected: remove_hs has no effect, the done
  // property is not set, and the ring information and valence cache stay empty.
  if (!options.sanitize) {
    m.topology = BV_TRY(detect_bond_stereo(std::move(m.topology), m.coordinates, m.properties));
    return {};
  }
  if (options.remove_hs) {
    auto cleaned = BV_TRY_MAP(sanitize::sanitize_mol(std::move(m.topology), kSanitizeCleanupOnly),
                              processing<MolProcessingError::Sanitize>());
    // Detection runs before the hydrogens are removed, while they and their coordinates can still
    // show the geometry at a double bond.
    model::TopologyBlock detected = BV_TRY(detect_bond_stereo(std::move(cleaned.topology), m.coordinates, m.properties));
    auto removed = BV_TRY_MAP(hydrogens::remove_hs(std::move(detected), std::move(m.coordinates),
                                                   std::move(m.properties), hydrogens::RemoveHsParams{}),
                              processing<MolProcessingError::Hydrogen>());
    // Topology, coordinates and properties are taken back together from one result, so that they
    // describe the same atoms.
    m.topology = std::move(removed.topology);
    m.coordinates = std::move(removed.coordinates);
    m.properties = std::move(removed.properties);
  } else {
    auto sanitized = BV_TRY_MAP(sanitize::sanitize_mol(std::move(m.topology), kSanitizeAll),
                                processing<MolProcessingError::Sanitize>());
    m.topology = BV_TRY(detect_bond_stereo(std::move(sanitized.topology), m.coordinates, m.properties));
  }
  // Computed afresh, since sanitizing and hydrogen removal have changed the topology since any
  // earlier calculation. Both are inputs of the assignment below and are then kept for the record.
  valence::ValenceCache valences =
      BV_TRY_MAP(valence::update_property_cache(m.topology, true), processing<MolProcessingError::Valence>());
  rings::RingInfo rings =
      BV_TRY_MAP(rings::ring_info_with_families(m.topology, false), processing<MolProcessingError::Rings>());
  const std::optional<stereo::ConformerRef> conformer = BV_TRY(stereo_conformer(m.coordinates));
  auto assigned = BV_TRY_MAP(stereo::legacy_stereo::assign_stereochemistry_cleaning(
                                 std::move(m.topology), valences, rings, std::nullopt, conformer, true),
                             processing<MolProcessingError::LegacyStereo>());
  m.topology = std::move(assigned.topology);
  // Set only after the assignment has succeeded, as the property says that this work is done.
  BV_TRY_MAP(smiles::set_computed_int_property(m.properties, smiles::kStereochemDoneKey, 1),
             processing<MolProcessingError::MoleculeProperty>());
  m.valence_cache = std::move(valences);
  m.ring_info = std::move(rings);
  return {};
}

}  // namespace

// Afterwards, unless the mode is Preserve, conformers of one kind remain. Those already of the
// wanted kind win and the others are dropped; conversion happens only when there are none of the
// wanted kind.
void apply_coordinate_mode(model::CoordinateBlock& c, SdfCoordinateMode mode) {
  if (mode == SdfCoordinateMode::Preserve) return;
  const bool to_3d = mode == SdfCoordinateMode::Require3D;
  if (to_3d) {
    if (!c.conformers_3d.empty()) {
      // Flat drawings stored in the 3D list are marked as 3D too, which later sends
      // finish_chemistry to the geometry branch and not to the wedges.
      for (model::Conformer3D& k : c.conformers_3d) k.is_3d = true;
    } else {
      for (model::Conformer2D& k : c.conformers_2d) {
        model::Conformer3D lifted;
        lifted.id = k.id;
        lifted.is_3d = true;
        lifted.props = k.props;
        lifted.coordinates.reserve(k.coords.size());
        // Lifting puts every atom at z = 0, so (1.5, 2.0) becomes (1.5, 2.0, 0.0); the reverse
        // case below drops z.
        for (const model::Point2D& p : k.coords) lifted.coordinates.push_back({p[0], p[1], 0.0});
        c.conformers_3d.push_back(std::move(lifted));
      }
    }
    c.conformers_2d.clear();
  } else {
    if (c.conformers_2d.empty()) {
      for (model::Conformer3D& k : c.conformers_3d) {
        model::Conformer2D flat;
        flat.id = k.id;
        flat.props = k.props;
        flat.coords.reserve(k.coordinates.size());
        for (const model::Point3D& p : k.coordinates) flat.coords.push_back({p[0], p[1]});
        c.conformers_2d.push_back(std::move(flat));
      }
    }
    c.conformers_3d.clear();
  }
  const model::CoordinateDimension dim = to_3d ? model::CoordinateDimension::ThreeD : model::CoordinateDimension::TwoD;
  if (c.source_conformer_order) {
    // The old order named conformers that may be gone, so it is rewritten with one entry for each
    // that remains: three 3D conformers give three ThreeD entries. An order that was absent stays
    // absent.
    c.source_conformer_order->assign(to_3d ? c.conformers_3d.size() : c.conformers_2d.size(), dim);
  }
  c.source_coordinate_dim = dim;
}

std::expected<ParsedSdfRecord, MolPostError> postprocess_mol_block(ParsedSdfRecord record,
                                                                   const MolPostOptions& options) {
  // Refused before any work is done, so the option is never silently ignored.
  if (options.expand_attachment_points) {
    return std::unexpected(MolPostError::MissingCapability{"attachment-point expansion"});
  }
  record.block.topology = BV_TRY(apply_special_data_groups(std::move(record.block.topology)));
  // The parts are moved out of the record for the chemistry and moved back below. On an error in
  // between, the record is dropped with its emptied block, as it was passed by value.
  Chemistry m{std::move(record.block.topology), std::move(record.block.coordinates),
              std::move(record.block.properties), std::nullopt, std::nullopt};
  BV_TRY(finish_chemistry(m, record.saw_bond_direction, options));
  record.block.topology = std::move(m.topology);
  record.block.coordinates = std::move(m.coordinates);
  record.block.properties = std::move(m.properties);
  record.ring_info = std::move(m.ring_info);
  record.valence_cache = std::move(m.valence_cache);
  return record;
}

std::expected<ParsedSdfRecord, MolReadError> finalize_mol_block(ParsedMolBlock block, bool saw_bond_direction,
                                                                SdfCoordinateMode mode,
                                                                std::optional<MolPostOptions> post) {
  // Done before the split below, so a query graph is built from the converted coordinates as well.
  apply_coordinate_mode(block.coordinates, mode);
  if (block.atom_queries) {
    // The block keeps only its properties, where the data items go.
    ParsedMolBlock rest;
    // The properties have to be copied before the next statement moves the whole block away.
    rest.properties = block.properties.clone();
    model::query::QueryGraph graph = BV_TRY(query_graph_from_block(std::move(block)));
    // Query blocks return here, so `post` is not applied to them and no chemistry is run.
    return ParsedSdfRecord{std::move(rest), std::move(graph), std::nullopt, std::nullopt, {}, saw_bond_direction};
  }
  ParsedSdfRecord record{std::move(block), std::nullopt, std::nullopt, std::nullopt, {}, saw_bond_direction};
  // Without options the record is returned as read, with no ring information or valence cache.
  if (!post) return record;
  auto finished = postprocess_mol_block(std::move(record), *post);
  if (!finished) return std::unexpected(MolReadError::MolPost{std::move(finished).error()});
  return std::move(*finished);
}

}  // namespace brevantis::formats::mol_read
