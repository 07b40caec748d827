#pragma once

// What one topology edit did to the row numbering: for every source row
// where it went, and for every result row where it came from.

#include <cstddef>
#include <expected>
#include <optional>
#include <span>
#include <vector>

#include "model/properties/molecule_properties.hpp"
#include "model/topology/edit_errors.hpp"

namespace brevantis::model::topology {

// One entry of a mapping list: a row index, or nothing.
using RowMap = std::vector<std::optional<size_t>>;

struct TopologyMapping {
  RowMap atom_old_to_new;
  RowMap atom_new_to_old;
  RowMap bond_old_to_new;
  RowMap bond_new_to_old;

  // Every row stays where it is.
  static TopologyMapping identity(size_t atom_count, size_t bond_count);
  // Every source row stays where it is; the appended rows have no source.
  static TopologyMapping identity_with_appended(size_t old_atom_count, size_t old_bond_count,
                                                size_t appended_atom_count, size_t appended_bond_count);
  // Whether this equals `identity(atom_count, bond_count)`, found without
  // building that mapping.
  bool is_identity(size_t atom_count, size_t bond_count) const;
  // The present entries of one list, in list order.
  static std::vector<size_t> kept_indices(std::span<const std::optional<size_t>> list);

  // Checks a mapping built from other data against the row counts of both
  // sides: atoms before bonds; per kind the two lengths, then every
  // old-to-new entry (range, inverse), then every new-to-old entry.
  std::expected<void, MappingError> validate(size_t old_atom_count, size_t old_bond_count,
                                             size_t new_atom_count, size_t new_bond_count) const;

  bool operator==(const TopologyMapping&) const = default;
};

void debug_fmt(DebugWriter& w, const TopologyMapping& m);

// Checks one pair of lists of one row kind ("atom" or "bond").
std::expected<void, MappingError> validate_row_maps(std::string_view entity,
                                                    std::span<const std::optional<size_t>> old_to_new,
                                                    std::span<const std::optional<size_t>> new_to_old,
                                                    size_t old_count, size_t new_count);

// Carries every per-atom and per-bond SDF property list of `props` into the
// new numbering: removed rows vanish, rows without a source (or whose source
// lies past the old list) get a missing value. Lists are never dropped.
void remap_property_lists(properties::MoleculeProperties& props, std::span<const std::optional<size_t>> atom_new_to_old,
                          std::span<const std::optional<size_t>> bond_new_to_old);

}  // namespace brevantis::model::topology
