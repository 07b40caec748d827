#pragma once

// Putting pairs and loops into a CIF block for the mmCIF writer. The
// operations decide where an item lands: a loop replaces the pairs of its
// category (or reuses its earlier loop) in place, and a pair joins the end
// of its category, so the order of categories follows the order of calls.
// Values enter already spelled for CIF.

#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "bio/bio_errors.hpp"
#include "bio/cif/document.hpp"

namespace brevantis::bio::mmcif_write {

// "_cell" and "_cell." both give "_cell.".
std::string category_prefix(std::string_view category);
// ASCII case-insensitive prefix test.
bool tag_in_category(std::string_view tag, std::string_view prefix);

// The loop of the category with the tags prefix + tag and no values: an
// earlier loop of the category is reused, else the new loop takes the place
// of the category's first pair (its pairs removed) or goes to the end. The
// reference holds until the block changes.
std::expected<cif::Loop*, CifReadError> init_loop(cif::Block& block, std::string_view category,
                                                  const std::vector<std::string_view>& tags);
std::expected<void, CifReadError> add_row(cif::Loop& loop, std::vector<std::string> row);
std::expected<void, CifReadError> write_loop(cif::Block& block, std::string_view category,
                                             const std::vector<std::string_view>& tags,
                                             std::vector<std::vector<std::string>> rows);
// Replaces the loop's values by a flat list, row after row.
std::expected<void, CifReadError> set_string_values(cif::Loop& loop, std::vector<std::string> values);
// Without a category the search covers the whole block and a new pair goes
// to its end; with one, a new pair goes right after the category's items.
void set_pair(cif::Block& block, std::string_view category, std::string_view tag, std::string value);
// The category's first loop, or when it has none all its pairs.
void remove_category_items(cif::Block& block, std::string_view prefix);

}  // namespace brevantis::bio::mmcif_write
