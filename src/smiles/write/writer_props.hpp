#pragma once

// The text form of a property value written into SMILES.

#include <cstdint>
#include <expected>
#include <string>

#include "model/property_text_errors.hpp"
#include "model/property_value.hpp"
#include "smiles/smiles_errors.hpp"

namespace brevantis::smiles::writer {

// The value's text form appended to `out`: text as stored, numbers in
// decimal, booleans as 1 and 0; lists have none.
std::expected<void, model::PropertyProjectionError> append_property_text(std::string& out,
                                                                  const model::PropertyValue& value);

}  // namespace brevantis::smiles::writer
