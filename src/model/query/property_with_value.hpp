#pragma once

// The payload of the query leaves that compare a stored property's text.

#include <string>
#include <utility>

#include "model/optional_box.hpp"

namespace brevantis::model::query {

// A stored property and the text its value must have, boxed together: the
// leaf is rare, and two texts in place would make it the widest of all
// leaves, and with it every query atom and bond.
class PropertyWithValue {
 public:
  PropertyWithValue(std::string name, std::string value) : texts_(Texts{std::move(name), std::move(value)}) {}
  // Empty texts for a leaf moved from.
  const std::string& name() const { return texts_ ? texts_->name : kEmpty; }
  const std::string& value() const { return texts_ ? texts_->value : kEmpty; }
  bool operator==(const PropertyWithValue&) const = default;

 private:
  struct Texts {
    std::string name;
    std::string value;
    bool operator==(const Texts&) const = default;
  };
  inline static const std::string kEmpty{};
  // Set but in a leaf moved from; a box rather than a pointer, for its deep
  // copies.
  OptionalBox<Texts> texts_;
};

}  // namespace brevantis::model::query
