/*
 * Builds, checks and applies the row maps that link the numbering before an edit to the one after
 * it. Each row kind has two lists, old to new and new to old, which must be inverses of each
 * other; an empty entry stands for a row without a counterpart. Validation walks both lists of a
 * pair, while carrying property lists over needs just the new-to-old side.
 */
#include "model/topology/mapping.hpp"

#include <cstddef>
#include <utility>

#include "diagnostics/try.hpp"

namespace brevantis::model::topology {

namespace {

// The first `n` entries map to themselves and the tail stays empty: `iota_map(2, 1)` gives 0, 1,
// nothing.
RowMap iota_map(size_t n, size_t absent_tail = 0) {
  RowMap out(n + absent_tail);
  for (size_t i = 0; i < n; ++i) out[i] = i;
  return out;
}

// Checks that each present entry of `forward` points at a row of `backward` that points back.
// Empty entries pass here, so a one-sided link is found only when the lists are also checked the
// other way round.
std::expected<void, MappingError> check_direction(std::string_view entity, std::string_view direction,
                                                  std::span<const std::optional<size_t>> forward,
                                                  std::span<const std::optional<size_t>> backward) {
  for (size_t row = 0; row < forward.size(); ++row) {
    if (!forward[row]) continue;
    const size_t mapped = *forward[row];
    // The range test has to precede the lookup in `backward` below.
    if (mapped >= backward.size()) {
      return std::unexpected(MappingError::OutOfRange{std::string(entity), std::string(direction), row,
                                                      mapped, backward.size()});
    }
    // An empty optional compares unequal to any number, so a missing back reference fails here
    // just like a wrong one.
    if (backward[mapped] != row) {
      return std::unexpected(
          MappingError::InverseMismatch{std::string(entity), std::string(direction), row, mapped});
    }
  }
  return {};
}

}  // namespace

TopologyMapping TopologyMapping::identity(size_t atom_count, size_t bond_count) {
  return identity_with_appended(atom_count, bond_count, 0, 0);
}

// The longer map of each pair is worked out and the other copied from its
// front: copying the rows costs less than counting them out again.
TopologyMapping TopologyMapping::identity_with_appended(size_t old_atom_count, size_t old_bond_count,
                                                        size_t appended_atom_count,
                                                        size_t appended_bond_count) {
  RowMap atom_new_to_old = iota_map(old_atom_count, appended_atom_count);
  RowMap bond_new_to_old = iota_map(old_bond_count, appended_bond_count);
  // Cutting at the old count leaves out the appended rows, which have no old index. With 3 old
  // atoms and 1 appended, new-to-old is 0, 1, 2, nothing and old-to-new is 0, 1, 2.
  RowMap atom_old_to_new(atom_new_to_old.begin(), atom_new_to_old.begin() + std::ptrdiff_t(old_atom_count));
  RowMap bond_old_to_new(bond_new_to_old.begin(), bond_new_to_old.begin() + std::ptrdiff_t(old_bond_count));
  return TopologyMapping{std::move(atom_old_to_new), std::move(atom_new_to_old), std::move(bond_old_to_new),
                         std::move(bond_new_to_old)};
}

namespace {

// An empty entry never equals `i`, so a removed or appended row makes the answer false even when
// the length fits.
bool is_iota(const RowMap& map, size_t n) {
  if (map.size() != n) return false;
  for (size_t i = 0; i < n; ++i) {
    if (map[i] != i) return false;
  }
  return true;
}

}  // namespace

bool TopologyMapping::is_identity(size_t atom_count, size_t bond_count) const {
  return is_iota(atom_old_to_new, atom_count) && is_iota(atom_new_to_old, atom_count) &&
         is_iota(bond_old_to_new, bond_count) && is_iota(bond_new_to_old, bond_count);
}

// Given an old-to-new list this yields the new indices of the kept rows; given a new-to-old list,
// their source rows. The entries 0, nothing, 2 give 0, 2.
std::vector<size_t> TopologyMapping::kept_indices(std::span<const std::optional<size_t>> list) {
  std::vector<size_t> out;
  out.reserve(list.size());
  for (const auto& entry : list) {
    if (entry) out.push_back(*entry);
  }
  return out;
}

// Both directions are needed. With old-to-new 0, nothing and new-to-old 0, 1 the first pass finds
// no fault, but in the second new row 1 names old row 1, whose entry is empty, and that is an
// `InverseMismatch`.
std::expected<void, MappingError> validate_row_maps(std::string_view entity,
                                                    std::span<const std::optional<size_t>> old_to_new,
                                                    std::span<const std::optional<size_t>> new_to_old,
                                                    size_t old_count, size_t new_count) {
  if (old_to_new.size() != old_count) {
    return std::unexpected(
        MappingError::Length{std::string(entity), "old_to_new", old_to_new.size(), old_count});
  }
  if (new_to_old.size() != new_count) {
    return std::unexpected(
        MappingError::Length{std::string(entity), "new_to_old", new_to_old.size(), new_count});
  }
  BV_TRY(check_direction(entity, "old_to_new", old_to_new, new_to_old));
  return check_direction(entity, "new_to_old", new_to_old, old_to_new);
}

std::expected<void, MappingError> TopologyMapping::validate(size_t old_atom_count, size_t old_bond_count,
                                                            size_t new_atom_count,
                                                            size_t new_bond_count) const {
  // Atoms go first, so a mapping broken in both kinds reports the atom error.
  BV_TRY(validate_row_maps("atom", atom_old_to_new, atom_new_to_old, old_atom_count, new_atom_count));
  return validate_row_maps("bond", bond_old_to_new, bond_new_to_old, old_bond_count, new_bond_count);
}

void debug_fmt(DebugWriter& w, const TopologyMapping& m) {
  debug_record(w, "TopologyMapping", "atom_old_to_new", m.atom_old_to_new, "atom_new_to_old",
               m.atom_new_to_old, "bond_old_to_new", m.bond_old_to_new, "bond_new_to_old", m.bond_new_to_old);
}

// Each list is rebuilt by pulling: every new row fetches the value of its source row. With
// new-to-old 0, 2, nothing, the values a, b, c become a, c, missing.
void remap_property_lists(properties::MoleculeProperties& props, std::span<const std::optional<size_t>> atom_new_to_old,
                          std::span<const std::optional<size_t>> bond_new_to_old) {
  for (properties::SdfPropertyList& list : props.sdf_property_lists) {
    // Any target other than `Bond` is treated as an atom list.
    auto new_to_old = list.target == properties::SdfPropertyListTarget::Bond ? bond_new_to_old : atom_new_to_old;
    // Filled apart from the old values, because a map may reorder rows and writing in place could
    // overwrite a value still to be read. The new list has one entry per new row, even if the old
    // one was shorter.
    std::vector<std::optional<properties::PropertyValue>> values(new_to_old.size());
    for (size_t k = 0; k < new_to_old.size(); ++k) {
      const auto& src = new_to_old[k];
      if (src && *src < list.values.size()) values[k] = list.values[*src];
    }
    list.values = std::move(values);
  }
}

}  // namespace brevantis::model::topology
