#pragma once

#include <expected>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "tautomers/tautomer_errors.hpp"
#include "tautomers/transform.hpp"

namespace brevantis::tautomers {

// The built-in transform definitions, in the order the enumeration tries
// them. Two names end in a blank: they are used as they stand.
std::span<const TautomerTransformRow> default_transform_rows();

// The older definition set: the default rows without "special imine r2",
// several with looser patterns.
std::vector<TautomerTransformRow> v1_transform_rows();

// A compiled list is never changed once built; parameter copies share it.
using TransformList = std::shared_ptr<const std::vector<TautomerTransform>>;

// The default rows compiled once per process (thread-safe). They cannot fail
// to compile; if they did the process stops.
const TransformList& builtin_transform_catalog();
void ensure_builtin_catalog();

std::expected<TransformList, TautomerCatalogError> transforms_from_rows(std::span<const TautomerTransformRow> rows);

// The v1 rows, compiled anew on each call.
std::expected<TransformList, TautomerCatalogError> v1_transform_catalog();

// A transform file: one tab-separated row a line (name, SMARTS, optional bond
// codes, optional charge codes), "//" comments, blanks removed from every
// field. An empty path gives the default list.
std::expected<TransformList, TautomerCatalogError> read_transform_file(const std::string& path);
// The same rows from the text of a transform file.
std::expected<TransformList, TautomerCatalogError> transforms_from_text(std::string_view text);

}  // namespace brevantis::tautomers
