#pragma once

// Turning parsed mmJSON values into the raw texts of CIF values.

#include <expected>
#include <string>
#include <string_view>

#include "bio/mmjson/mmjson_errors.hpp"
#include "bio/mmjson/parser.hpp"

namespace brevantis::bio::mmjson {

// "<null>", "<false>", "<true>", "<double>", "<string>", "<array>" or "<object>".
std::string type_name(const Value& value);

// The UTF-8 text of a span of the working copy.
std::expected<std::string_view, MmjsonValueError> span_text(Span span, std::string_view buffer);

// null "?", booleans "YES" and "NO", numbers as written, strings and arrays
// quoted for CIF so that a string "." or "?" stays a text.
std::expected<std::string, MmjsonValueError> cif_value_text(const Value& value, const Arena& arena,
                                                            std::string_view buffer);

}  // namespace brevantis::bio::mmjson
