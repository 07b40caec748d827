#pragma once

// Reading the writer's atom and bond properties: numbers stored as integers
// or as decimal text, and the text form of a value written into SMILES.

#include <cstdint>
#include <expected>
#include <string>

#include "model/property_value.hpp"

namespace brevantis::smiles::writer {

// The model's integer readers, their failure carried as its message text.
std::expected<int32_t, std::string> property_as_i32(const model::PropertyValue& value);
std::expected<uint32_t, std::string> property_as_u32(const model::PropertyValue& value);
std::expected<uint64_t, std::string> property_as_usize(const model::PropertyValue& value);
// The value's text form appended to `out`: text as stored, numbers in
// decimal, booleans as 1 and 0; lists have none.
std::expected<void, std::string> append_property_text(std::string& out, const model::PropertyValue& value);

}  // namespace brevantis::smiles::writer
