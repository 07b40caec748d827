#pragma once

// The one text form of a property value, used by every writer.

#include <string>

#include "model/properties/property_value.hpp"

namespace brevantis::model::properties::property_string {

// Strings as stored, integers in decimal, lists as "[a,b]" without quoting,
// reals as the C library's %.17g, booleans as "1" and "0". Never fails.
std::string property_value_text(const PropertyValue& value);

// The %.17g text of a real: 17 significant digits, trailing zeros dropped.
void append_double_text(std::string& out, double v);

}  // namespace brevantis::model::properties::property_string
