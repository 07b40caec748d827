#pragma once

// The property table of the binding contract registry: the attributes that
// some classes and exception classes expose, by owner, in table order. The
// force-field exception classes get their context properties from it.

#include <span>
#include <string_view>

namespace brevantis::py {

struct PropertyRow {
  const char* owner;  // semantic id of the owning type entry
  const char* name;
};

std::span<const PropertyRow> property_rows();

// Calls `visit` with the name of each row `owner` has, in table order.
template <class Visit>
void for_each_property_of(std::string_view owner, Visit visit) {
  for (const PropertyRow& row : property_rows()) {
    if (owner == row.owner) visit(row.name);
  }
}

}  // namespace brevantis::py
