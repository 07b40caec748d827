#pragma once

// The text form of a property value written into SMILES.

#include <cstdint>
#include <expected>
#include <string>

#include "model/properties/property_text_errors.hpp"
#include "model/properties/property_value.hpp"
#include "smiles/smiles_errors.hpp"

namespace brevantis::smiles::writer {

// The value's text form appended to `out`: text as stored, numbers in
// decimal, booleans as 1 and 0; lists have none.
std::expected<void, model::properties::PropertyProjectionError> append_property_text(std::string& out,
                                                                  const model::properties::PropertyValue& value);

}  // namespace brevantis::smiles::writer
