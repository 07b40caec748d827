#pragma once

// The substance-group type codes of MOL blocks, shared by both versions and
// by the readers and the writer.

#include <optional>
#include <string_view>

#include "model/substance_group.hpp"

namespace brevantis::formats::mol_read {

// One of the fifteen three-letter type codes (upper case only).
bool is_known_sgroup_type(std::string_view code);
// The kind of a type code; any other text is a generic group holding it.
model::SubstanceGroupKind parse_sgroup_kind(std::string_view code);
// The type code of a kind; a generic group's own text.
std::string_view sgroup_type_code(const model::SubstanceGroupKind& kind);
// The connection of a polymer group's "HH", "HT" or "EU" code; none for any
// other text.
std::optional<model::SGroupConnectionCode> connection_code_of(std::string_view text);

}  // namespace brevantis::formats::mol_read
