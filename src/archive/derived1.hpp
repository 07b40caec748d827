#pragma once

// The fixed little-endian form of an archive state's derived part (two ring
// slots, the valence tables and two legacy validity flags), carried by the
// sectioned containers, and the ring-information encoding it shares with the
// native state payload.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "archive/payload.hpp"
#include "archive/state.hpp"
#include "model/properties/property_store.hpp"
#include "model/properties/property_value.hpp"

namespace brevantis::archive {

// Reads the whole payload; the result carries no explicit validity value.
ArchiveResult<ArchiveDerived> decode_derived1(std::span<const uint8_t> payload, uint64_t atom_count,
                                              uint64_t bond_count);
ArchiveResult<std::vector<uint8_t>> encode_derived1(const ArchiveState& state);

ArchiveResult<rings::RingInfo> decode_ring_info(PayloadReader& reader, uint64_t atom_count, uint64_t bond_count);
// Appends the encoding; a value beyond 32 bits ends it at once.
ArchiveResult<void> write_ring_info(PayloadWriter& writer, const rings::RingInfo& info);

// Rows of indices below `bound`; `label` names the table in messages.
ArchiveResult<std::vector<std::vector<size_t>>> read_atom_index_rows(PayloadReader& reader, uint64_t bound,
                                                                     std::string_view label);
ArchiveResult<std::vector<std::vector<size_t>>> read_bond_index_rows(PayloadReader& reader, uint64_t bound,
                                                                     std::string_view label);
ArchiveResult<uint64_t> read_row_count(PayloadReader& reader);

template <class Rows>
ArchiveResult<void> write_nested_u32_lists(PayloadWriter& writer, const Rows& rows, std::string_view name) {
  auto count = checked_u32(rows.size(), name);
  if (!count) return std::unexpected(std::move(count).error());
  writer.write_u32(*count);
  for (size_t r = 0; r < rows.size(); ++r) {
    const auto row = rows[r];
    auto length = checked_u32(row.size(), name);
    if (!length) return std::unexpected(std::move(length).error());
    writer.write_u32(*length);
    for (const auto entry : row) {
      auto value = checked_u32(entry, name);
      if (!value) return std::unexpected(std::move(value).error());
      writer.write_u32(*value);
    }
  }
  return {};
}

// A property list merged with a separately stored list of computed names:
// the "__computedProps" entry is emptied (its old value kept as `previous`)
// when names are given and the entry exists, appended when it does not.
template <class Extra>
struct ComputedPropNames {
  std::vector<std::pair<std::string, model::properties::PropertyValue>> props;
  std::vector<std::string> computed_names;
  Extra extra;
  std::optional<model::properties::PropertyValue> previous;
  bool found = false;
};

template <class Extra>
ComputedPropNames<Extra> attach_computed_prop_names(std::vector<std::pair<std::string, model::properties::PropertyValue>> props,
                                                    const std::vector<std::string>& computed_names, Extra extra) {
  ComputedPropNames<Extra> out{std::move(props), computed_names, std::move(extra), std::nullopt, false};
  for (auto& [key, value] : out.props) {
    if (key != model::properties::kComputedPropsKey) continue;
    out.found = true;
    if (!computed_names.empty()) {
      out.previous = std::exchange(value, model::properties::PropertyValue::from_texts({}));
    }
    return out;
  }
  if (!computed_names.empty()) {
    std::vector<model::properties::PropertyText> names;
    names.reserve(computed_names.size());
    for (const auto& n : computed_names) names.emplace_back(n);
    out.props.emplace_back(std::string(model::properties::kComputedPropsKey), model::properties::PropertyValue::from_texts(std::move(names)));
  }
  return out;
}

}  // namespace brevantis::archive
