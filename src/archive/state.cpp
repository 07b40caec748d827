/*
 * Checks decoded archive state for agreement between its parts and derives the validity bits from
 * what is present. Coordinates are checked first, then the stored validity value.
 */
#include "archive/state.hpp"

#include "archive/sections.hpp"
#include "model/coordinate_errors.hpp"

namespace brevantis::archive {

uint8_t ArchiveDerived::validity_bits() const {
  // The initializers are positional, so their order must follow the fields of DerivedPresence.
  return restored_validity_bits(DerivedPresence{explicit_validity, ring_info_a.has_value(), ring_info_b.has_value(),
                                                valence_cache.has_value(), legacy_flag_3, legacy_flag_4});
}

ArchiveResult<void> check_coordinates(const model::CoordinateBlock& coordinates, size_t atom_count) {
  const auto rows_error = [&](std::string dimension, uint64_t id, size_t rows) {
    return std::unexpected(invalid_molecule(
        model::CoordinateError(model::CoordinateError::RowCount{std::move(dimension), id, rows, atom_count})));
  };
  for (const auto& c : coordinates.conformers_2d) {
    if (c.coords.size() != atom_count) return rows_error("2D", c.id, c.coords.size());
  }
  for (const auto& c : coordinates.conformers_3d) {
    if (c.coordinates.size() != atom_count) return rows_error("3D", c.id, c.coordinates.size());
  }
  // Without a stored order there is nothing to compare. An order of 2D, 3D, 3D needs one 2D and
  // two 3D conformers.
  if (const auto& order = coordinates.source_conformer_order) {
    size_t two_d = 0;
    for (auto d : *order) two_d += d == model::CoordinateDimension::TwoD ? 1 : 0;
    const size_t three_d = order->size() - two_d;
    if (two_d != coordinates.conformers_2d.size() || three_d != coordinates.conformers_3d.size()) {
      return std::unexpected(invalid_molecule(model::CoordinateError(model::CoordinateError::SourceConformerOrder{
          two_d, three_d, coordinates.conformers_2d.size(), coordinates.conformers_3d.size()})));
    }
  }
  return {};
}

ArchiveResult<void> check_archive_state(const ArchiveState& state) {
  if (auto ok = check_coordinates(state.coordinates, state.topology.atom_count()); !ok) return ok;
  if (const auto v = state.derived.explicit_validity) {
    const bool bit3 = (*v & 8) != 0;
    const bool bit4 = (*v & 16) != 0;
    // The value must fit one byte, since restored_validity_bits keeps only the low one, and its
    // bits 3 and 4 must repeat the legacy flags: 24 needs both set, 8 only the first. Without a
    // stored value the flags are not checked.
    if (*v >= 256 || bit3 != state.derived.legacy_flag_3 || bit4 != state.derived.legacy_flag_4) {
      return std::unexpected(invalid_archive("invalid native derived-validity metadata"));
    }
  }
  return {};
}

}  // namespace brevantis::archive
