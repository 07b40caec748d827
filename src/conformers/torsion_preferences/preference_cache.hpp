#pragma once

// The compiled torsion-preference lists of the process, one per distinct
// table text, built on first use and shared read-only by every request.

#include <expected>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

#include "conformers/errors_fwd.hpp"
#include "conformers/torsion_preferences/preference_table.hpp"

namespace brevantis::conformers::torsion_preferences {

using PreferenceList = std::shared_ptr<const std::vector<TorsionPreference>>;

// Parses each line's SMARTS and finds the query atoms of map numbers 1 to
// 4. A line that does not parse keeps the failure's message.
void compile_preferences(std::span<TorsionPreference> lines);

// The compiled list of `text`, read and compiled on the first request for
// it; a reading error is returned and nothing is stored.
std::expected<PreferenceList, TorsionPreferencesError> cached_preferences(std::string_view text);

}  // namespace brevantis::conformers::torsion_preferences
