#pragma once

// Data substance groups whose field name carries atom or bond information
// ("ZBO", "ZCH", "HYD" and the two MRV_ conventions): applied to the
// topology, then removed from its groups.

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "formats/mol_read/mol_read_errors.hpp"
#include "model/substance_group.hpp"
#include "model/topology.hpp"

namespace brevantis::formats::mol_finalize {

// On the topology where it lies; a record without data groups is left as it is.
std::expected<void, mol_read::MolPostError> apply_special_data_groups(model::TopologyBlock& topology);

// A data group's values: its "DATAFIELDS" list, else the values of its data
// record, else its data fields as they stand.
std::expected<std::vector<std::string>, mol_read::MolPostError> data_fields(const model::SubstanceGroup& g);
// The text of a group's property `key`, else `fallback`; a value that is not
// text fails.
std::expected<std::optional<std::string>, mol_read::MolPostError> sgroup_property_text(
    const model::SubstanceGroup& g, std::string_view key, const std::optional<model::properties::PropertyText>& fallback);

// The groups without the consumed ones, renumbered, with parents remapped.
std::expected<std::vector<model::SubstanceGroup>, mol_read::MolPostError> remove_consumed_sgroups(
    std::vector<model::SubstanceGroup> groups, const std::vector<bool>& consumed);

}  // namespace brevantis::formats::mol_finalize
