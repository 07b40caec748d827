/*
 * Ends a parse in one of two ways: a molecule that was neither sanitized nor stripped of hydrogens
 * only loses its bond directions, while any other goes through `hydrogens::assign_read_stereo`.
 * Errors from both paths pass through `smiles_stereo_error`. The parts come in by value and are
 * handed back only on success, so a failure discards them.
 */
#include "smiles/read/finalize_stereo.hpp"

#include <utility>
#include <variant>

#include "hydrogens/chemistry_stage.hpp"

namespace brevantis::smiles {

std::expected<void, model::properties::PropertyError> set_computed_int_property(
    model::properties::MoleculeProperties& properties, std::string_view key, int32_t value) {
  return properties.props.set_computed(key, model::properties::PropertyValue::from_int(value));
}

SmilesStereoError smiles_stereo_error(hydrogens::StereoStepError error) {
  using Step = hydrogens::StereoStepError;
  using Out = SmilesStereoError;
  // There is one handler per alternative and no catch-all, so a new alternative in
  // `StereoStepError` needs its own handler here before this compiles.
  return std::visit(
      hydrogens::FailureHandlers{
          [](Step::Properties&& v) { return Out{Out::Properties{std::move(v._0)}}; },
          [](Step::SelectedConformerMissing&& v) { return Out{Out::SelectedConformerMissing{v.id}}; },
          [](Step::ValenceRows&& v) {
            return Out{Out::ValenceRows{std::move(v.field), v.actual, v.expected}};
          },
          [](Step::RingRows&& v) {
            return Out{Out::RingRows{std::move(v.dimension), v.actual, v.expected}};
          },
          [](Step::Coordinates&& v) { return Out{Out::Coordinates{std::move(v._0)}}; },
          [](Step::Directions&& v) { return Out{Out::Directions{std::move(v._0)}}; },
          [](Step::Assignment&& v) { return Out{Out::Assignment{std::move(v._0)}}; },
          [](Step::Rings&& v) { return Out{Out::Rings{std::move(v._0)}}; },
          [](Step::Valence&& v) { return Out{Out::Valence{std::move(v._0)}}; },
      },
      std::move(error.var));
}

}  // namespace brevantis::smiles

namespace brevantis::smiles::finalize_stereo {

std::expected<MoleculeParts, SmilesStereoError> finalize_parsed_stereo(
    MoleculeParts parts, bool sanitized, bool hydrogens_removed,
    std::optional<valence::ValenceCache>& valences, std::optional<rings::RingInfo>& rings,
    bool conformer_requested, uint64_t conformer_id, const rings::RingInfo* families) {
  if (!sanitized && !hydrogens_removed) {
    // The valence and ring slots are not touched on this path, so they stay as the caller passed
    // them, even when empty.
    if (auto r = hydrogens::clear_bond_directions(parts.topology); !r)
      return std::unexpected(smiles_stereo_error(std::move(r).error()));
    return parts;
  }
  hydrogens::StereoStepOptions options;
  options.detect_flagged_double_bonds = true;
  // Without a request the option stays unset and `conformer_id` is ignored, whatever its value.
  if (conformer_requested) options.detection_conformer = conformer_id;
  if (auto r = hydrogens::assign_read_stereo(
          {parts.topology, parts.coordinates, parts.properties, valences, rings, families}, options);
      !r) {
    return std::unexpected(smiles_stereo_error(std::move(r).error()));
  }
  return parts;
}

}  // namespace brevantis::smiles::finalize_stereo
