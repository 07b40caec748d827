/*
 * Finds conformers by id and uses them for two ends: choosing the coordinates that stereo
 * detection reads, and setting chiral tags from a 3D conformer. Both walk the ids through
 * `scan_conformers`, which asks `conformer_by_id` for each in turn. The references found point
 * into the coordinate block, which must outlive them unchanged.
 */
#include "smiles/read/finalize_stereo_conformers.hpp"

#include <fmt/format.h>

#include <utility>
#include <vector>

#include "diagnostics/try.hpp"
#include "hydrogens/chemistry_stage_stereo.hpp"
#include "stereo/atropisomer/atropisomer_errors.hpp"
#include "stereo/rebuild_topology.hpp"
#include "stereo/structure_tags/structure_tags_3d.hpp"
#include "valence/valence.hpp"

namespace brevantis::smiles {

namespace {

// Covers both an absent source order where one is needed and an order that disagrees with the
// conformer lists.
SmilesError coordinate_state_error() {
  return SmilesError::Coordinates{model::CoordinateError(model::CoordinateError::MissingSourceConformerOrder{})};
}

SmilesError missing_conformer(int32_t id) {
  return SmilesError::Model{fmt::format("Can't find conformation with ID: {}", id)};
}

// Looks ids 0 .. n-1 up until a flat and a real 3D conformer have both been
// met; `keep_going` may end the scan earlier.
template <class Visit>
std::expected<void, SmilesError> scan_conformers(const model::CoordinateBlock& block, Visit&& visit) {
  // An empty block gives n = 0 and no lookup, so the scan succeeds where `conformer_by_id` would
  // report an error.
  const size_t n = block.conformers_2d.size() + block.conformers_3d.size();
  bool flat = false;
  bool real = false;
  for (size_t id = 0; id < n && !(flat && real); ++id) {
    // Ids are expected to run without gaps: with two conformers of ids 0 and 2, the scan asks for
    // id 1 and fails, unless the visitor ended it at id 0.
    const ConformerRef c = BV_TRY(cx_writer::conformer_by_id(block, static_cast<int32_t>(id)));
    if (!visit(c)) break;
    (c.is_flat() ? flat : real) = true;
  }
  return {};
}

}  // namespace

std::expected<StereoConformerChoice, SmilesError> select_stereo_conformer(
    const model::CoordinateBlock& block) {
  StereoConformerChoice choice;
  BV_TRY(scan_conformers(block, [&](const ConformerRef& c) {
    if (c.is_flat() && !choice.first_flat) choice.first_flat = c;
    if (c.is_real_3d() && !choice.first_real_3d) choice.first_real_3d = c.three_d;
    return true;
  }));
  return choice;
}

std::expected<void, SmilesError> chiral_tags_from_3d_conformers(MoleculeParts& parts) {
  const model::CoordinateBlock& block = parts.coordinates;
  if (block.conformers_2d.empty() && block.conformers_3d.empty()) return {};
  std::optional<uint64_t> source;
  bool any_flat = false;
  bool real_seen = false;
  BV_TRY(scan_conformers(block, [&](const ConformerRef& c) {
    if (c.is_flat()) {
      any_flat = true;
      // A flat conformer after a real one ends the scan; one that came first
      // lets it run on until a real one is met.
      return !real_seen;
    }
    if (!source) source = c.id();
    real_seen = true;
    return !any_flat;
  }));
  // One flat conformer met is enough to leave the tags alone: with a real conformer 0 and a flat
  // conformer 1, `source` is 0 but `any_flat` is set, so nothing changes.
  if (any_flat || !source) return {};

  const valence::ValenceCache valences = BV_TRY_MAP(
      valence::update_property_cache_lenient(parts.topology),
      [](const valence::ValenceError& e) { return SmilesError{SmilesError::WriterStereo{e.message()}}; });
  {
    // The valences are computed before the topology is taken apart, and it must be whole again
    // before the tagging below reads it. Atom i pairs with entry i of both valence arrays.
    model::TopologyBlock::Parts rows = std::move(parts.topology).into_parts();
    for (size_t i = 0; i < rows.atoms.size(); ++i) {
      rows.atoms[i].properties.source_valence_facts = {static_cast<int8_t>(valences.explicit_valence[i]),
                                                       static_cast<int8_t>(valences.implicit_hydrogens[i])};
    }
    parts.topology = stereo::detail::rebuild_topology(std::move(rows));
  }
  // A failure from here on returns with the new valences already stored in the atoms, so the parts
  // are not as they came in.
  if (auto r = parts.properties.props.remove(hydrogens::kStereochemDoneKey); !r)
    return std::unexpected(SmilesError::MoleculeProperty{std::move(r.error())});

  // The id was found through an `int32_t` lookup, so casting it back loses nothing.
  auto tagged = stereo::structure_tags::assign_chiral_tags_from_structure(
      parts.topology, block.conformers_3d, valences, static_cast<int32_t>(*source), true);
  if (!tagged) {
    // An atropisomer failure keeps its own error kind; any other is reduced to its message.
    if (const auto* atrop = tagged.error().get<stereo::StereoNormalizationError::Atropisomer>())
      return std::unexpected(SmilesError::ParserAtropisomer{*atrop->_0});
    return std::unexpected(SmilesError::WriterStereo{tagged.error().message()});
  }
  parts.topology = std::move(tagged->topology);
  return {};
}

}  // namespace brevantis::smiles

namespace brevantis::smiles::cx_writer {

std::expected<ConformerRef, SmilesError> conformer_by_id(const model::CoordinateBlock& block, int32_t id) {
  const auto& two = block.conformers_2d;
  const auto& three = block.conformers_3d;
  if (two.empty() && three.empty())
    return std::unexpected(SmilesError::Model{"No conformations available on the molecule"});
  const auto& order = block.source_conformer_order;
  // A negative id asks for the first conformer in source order. If no order is recorded, that is
  // only decidable when one of the two lists is empty.
  if (id < 0) {
    if (order) {
      if (order->empty()) return std::unexpected(coordinate_state_error());
      if (order->front() == model::CoordinateDimension::ThreeD) {
        if (three.empty()) return std::unexpected(coordinate_state_error());
        return ConformerRef{nullptr, &three.front()};
      }
      if (two.empty()) return std::unexpected(coordinate_state_error());
      return ConformerRef{&two.front(), nullptr};
    }
    if (three.empty()) return ConformerRef{&two.front(), nullptr};
    if (two.empty()) return ConformerRef{nullptr, &three.front()};
    return std::unexpected(coordinate_state_error());
  }
  const auto wanted = static_cast<uint64_t>(id);
  if (!order) {
    if (!two.empty() && !three.empty()) return std::unexpected(coordinate_state_error());
    for (const model::Conformer2D& c : two) {
      if (c.id == wanted) return ConformerRef{&c, nullptr};
    }
    for (const model::Conformer3D& c : three) {
      if (c.id == wanted) return ConformerRef{nullptr, &c};
    }
    return std::unexpected(missing_conformer(id));
  }
  // The order holds only dimensions, so each list has its own cursor. For the order 3D, 2D, the
  // first step takes `three[0]` and the second `two[0]`; if ids repeat, the first in this order
  // wins.
  size_t next_2d = 0;
  size_t next_3d = 0;
  for (const model::CoordinateDimension d : *order) {
    if (d == model::CoordinateDimension::ThreeD) {
      if (next_3d == three.size()) return std::unexpected(coordinate_state_error());
      const model::Conformer3D& c = three[next_3d++];
      if (c.id == wanted) return ConformerRef{nullptr, &c};
    } else {
      if (next_2d == two.size()) return std::unexpected(coordinate_state_error());
      const model::Conformer2D& c = two[next_2d++];
      if (c.id == wanted) return ConformerRef{&c, nullptr};
    }
  }
  // The id counts as missing only when the order used up both lists; a leftover conformer means
  // the order is too short, which is a state error.
  if (next_2d == two.size() && next_3d == three.size()) return std::unexpected(missing_conformer(id));
  return std::unexpected(coordinate_state_error());
}

}  // namespace brevantis::smiles::cx_writer
