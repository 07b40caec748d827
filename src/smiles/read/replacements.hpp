#pragma once

// Abbreviations written into a SMILES text (a key such as "[Ph]" standing
// for a fragment) expanded until no key occurs, with two guards against
// expansions that never end.

#include <expected>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "smiles/smiles_errors.hpp"

namespace brevantis::smiles {

using ReplacementMap = std::map<std::string, std::string>;

std::expected<std::string, SmilesError> apply_replacements(std::string_view text, const ReplacementMap& map);

// Whether `target` is reachable from `current` along the edges from a key
// to every key its value contains; `path` holds the keys being expanded.
bool replacement_key_reaches_itself(const std::string& target, const std::string& current,
                                    const ReplacementMap& map, std::set<std::string>& path);

// The keys that reach themselves, in key order.
std::vector<std::string> cyclic_replacement_keys(const ReplacementMap& map);

}  // namespace brevantis::smiles
