#pragma once

// Named properties kept in insertion order, with the keys of computed
// properties listed under the reserved key "__computedProps".

#include <expected>
#include <functional>
#include <map>
#include <string_view>
#include <utility>
#include <vector>

#include "model/property_errors.hpp"
#include "model/property_value.hpp"

namespace brevantis::model {

inline constexpr std::string_view kComputedPropsKey = "__computedProps";

class PropertyStore {
 public:
  using Map = std::map<PropertyText, PropertyValue, std::less<>>;

  const Map& values() const { return values_; }
  const std::vector<PropertyText>& order() const { return order_; }
  bool empty() const { return order_.empty(); }
  size_t size() const { return order_.size(); }

  const PropertyValue* get(std::string_view key) const;
  bool contains(std::string_view key) const { return get(key) != nullptr; }

  // Replaces an existing key's value in place; appends a new key.
  std::expected<void, PropertyError> insert(std::string_view key, PropertyValue value);
  std::expected<void, PropertyError> remove(std::string_view key);
  std::expected<void, PropertyError> mark_computed(std::string_view key);
  std::expected<void, PropertyError> set_computed(std::string_view key, PropertyValue value);
  std::expected<void, PropertyError> clear_computed();

  std::expected<bool, PropertyValueError> is_computed(std::string_view key) const;
  std::expected<std::vector<PropertyText>, PropertyValueError> computed_names() const;

  // (key, value) pairs in insertion order.
  std::vector<std::pair<const PropertyText*, const PropertyValue*>> iter() const;
  // As `iter`, without the computed entries and the computed list itself.
  std::expected<std::vector<std::pair<const PropertyText*, const PropertyValue*>>, PropertyValueError>
  user_entries() const;

  friend bool operator==(const PropertyStore&, const PropertyStore&) = default;

 private:
  // The computed list, or nullptr when absent; a wrong kind is an error.
  std::expected<const std::vector<PropertyText>*, PropertyValueError> computed_list() const;
  void erase_entry(std::string_view key);

  Map values_;
  std::vector<PropertyText> order_;
};

void debug_fmt(DebugWriter& w, const PropertyStore& s);

// The atom and bond stores report the same failures in their own words.
AtomPropertyError to_atom_property_error(const PropertyError& e);
BondPropertyError to_bond_property_error(const PropertyError& e);

}  // namespace brevantis::model
