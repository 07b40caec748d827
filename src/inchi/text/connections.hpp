#pragma once

// The connection layer ("/c") of a structure: per component, a chain of
// atom numbers joined by "-", with branches in parentheses separated by ",".
// The InChI library builds its bonds from it without checking them, so
// every number must name an atom of the component, every bond must be new
// and no atom may hold more bonds than the library keeps; and since a
// component is connected, every atom of a component of several atoms must
// take part.

#include <optional>
#include <string_view>

#include "inchi/text/cursor.hpp"
#include "inchi/text/formula.hpp"

namespace brevantis::inchi::text {

// `content` is the layer's text after "c", or nothing when the structure
// has no connection layer. Records in the formula which atoms each
// component's entry named.
Checked<> check_connections(std::optional<std::string_view> content, Formula& formula);

}  // namespace brevantis::inchi::text
