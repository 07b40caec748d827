/*
 * Keeps properties as entries in insertion order, in a block of rows allocated on first write and
 * searched linearly. The names of computed properties are themselves an entry, a string vector
 * under kComputedPropsKey, so updating that list goes through the ordinary insert. Operations that
 * depend on the list read it first and stop with an error if it has another kind, before anything
 * changes. Pointers handed out lead into the rows, so a later change to the store can invalidate
 * them.
 */
#include "model/property_store.hpp"

#include <algorithm>
#include <map>

#include "support/try.hpp"

namespace brevantis::model {

void PropertyStore::RowsDeleter::operator()(Rows* rows) const noexcept { delete rows; }

PropertyStore::Rows* PropertyStore::copy_rows(const Rows& rows) { return new Rows(rows); }

PropertyStore::Rows& PropertyStore::rows() {
  if (!rows_) rows_.reset(new Rows());
  return *rows_;
}

// The method is const but yields a mutable entry, which insert uses to replace a value in place.
// At most one entry can match, since insert appends only when this finds nothing.
PropertyStore::Entry* PropertyStore::find(std::string_view key) const {
  if (!rows_) return nullptr;
  for (Entry& entry : rows_->entries) {
    if (entry.key.view() == key) return &entry;
  }
  return nullptr;
}

std::vector<const PropertyStore::Entry*> PropertyStore::sorted_entries() const {
  std::vector<const Entry*> out;
  for (const Entry& entry : entries()) out.push_back(&entry);
  // Sorts pointers by key bytes, leaving the entries in insertion order.
  std::ranges::sort(out, {}, [](const Entry* e) { return e->key.view(); });
  return out;
}

const PropertyValue* PropertyStore::get(std::string_view key) const {
  const Entry* entry = find(key);
  return entry == nullptr ? nullptr : &entry->value;
}

std::expected<void, PropertyError> PropertyStore::insert(std::string_view key, PropertyValue value) {
  if (key.empty()) return std::unexpected(PropertyError::EmptyKey{});
  if (Entry* entry = find(key)) {
    entry->value = std::move(value);
    return {};
  }
  Rows& r = rows();
  // Stores that are written usually get a key and its computed mark.
  if (r.entries.empty()) r.entries.reserve(2);
  // Growth may move the entries, and pointers taken earlier then dangle.
  r.entries.push_back(Entry{PropertyText(key), std::move(value)});
  return {};
}

std::expected<const std::vector<PropertyText>*, PropertyValueError> PropertyStore::computed_list() const {
  const PropertyValue* v = get(kComputedPropsKey);
  if (v == nullptr) return nullptr;
  return v->as_string_vector();
}

void PropertyStore::erase_entry(std::string_view key) {
  // The entry's distance from the start of the array gives the iterator to erase. An absent key is
  // ignored.
  if (Entry* entry = find(key)) rows_->entries.erase(rows_->entries.begin() + (entry - rows_->entries.data()));
}

std::expected<void, PropertyError> PropertyStore::remove(std::string_view key) {
  if (empty()) return {};
  auto list = BV_TRY_MAP(computed_list(), PropertyError::ComputedListKind);
  if (list != nullptr) {
    auto pos = std::find(list->begin(), list->end(), key);
    if (pos != list->end()) {
      // The list is read-only and belongs to the stored entry, so a shortened copy replaces it:
      // removing "a" from [a,b] stores [b]. After the insert, list and pos must not be used.
      // Removing the last name leaves an empty list entry.
      std::vector<PropertyText> shorter = *list;
      shorter.erase(shorter.begin() + (pos - list->begin()));
      BV_TRY(insert(kComputedPropsKey, PropertyValue::from_texts(std::move(shorter))));
    }
  }
  // Reached for unlisted keys too; removing a key that has no entry still succeeds.
  erase_entry(key);
  return {};
}

std::expected<void, PropertyError> PropertyStore::mark_computed(std::string_view key) {
  if (key.empty()) return std::unexpected(PropertyError::EmptyKey{});
  auto list = BV_TRY_MAP(computed_list(), PropertyError::ComputedListKind);
  std::vector<PropertyText> longer;
  if (list != nullptr) {
    // Keeps a name from being listed twice, which matters because remove drops only the first
    // match.
    if (std::find(list->begin(), list->end(), key) != list->end()) return {};
    // Copy assignment keeps the reserved capacity, so appending the new name needs no second
    // allocation.
    longer.reserve(list->size() + 1);
    longer = *list;
  }
  longer.emplace_back(key);
  return insert(kComputedPropsKey, PropertyValue::from_texts(std::move(longer)));
}

std::expected<void, PropertyError> PropertyStore::set_computed(std::string_view key, PropertyValue value) {
  // Marking comes first, so an empty key or a list of the wrong kind fails before the value is
  // stored.
  BV_TRY(mark_computed(key));
  return insert(key, std::move(value));
}

std::expected<void, PropertyError> PropertyStore::clear_computed() {
  auto list = BV_TRY_MAP(computed_list(), PropertyError::ComputedListKind);
  if (list == nullptr) return {};
  // Erasing entries may erase the list itself; work on a copy.
  std::vector<PropertyText> names = *list;
  // A name can be marked without having a value; erasing it then does nothing.
  for (const PropertyText& name : names) erase_entry(name.view());
  // The list entry stays, now empty, so a store that had a list does not become empty here.
  return insert(kComputedPropsKey, PropertyValue::from_texts({}));
}

std::expected<bool, PropertyValueError> PropertyStore::is_computed(std::string_view key) const {
  auto list = BV_TRY(computed_list());
  if (list == nullptr) return false;
  return std::find(list->begin(), list->end(), key) != list->end();
}

std::expected<std::vector<PropertyText>, PropertyValueError> PropertyStore::computed_names() const {
  auto list = BV_TRY(computed_list());
  if (list == nullptr) return std::vector<PropertyText>{};
  return *list;
}

std::vector<std::pair<const PropertyText*, const PropertyValue*>> PropertyStore::iter() const {
  std::vector<std::pair<const PropertyText*, const PropertyValue*>> out;
  out.reserve(size());
  for (const Entry& entry : entries()) out.emplace_back(&entry.key, &entry.value);
  return out;
}

std::expected<std::vector<std::pair<const PropertyText*, const PropertyValue*>>, PropertyValueError>
PropertyStore::user_entries() const {
  // Unlike iter, this can fail, because without a readable list computed entries cannot be told
  // from the rest.
  auto list = BV_TRY(computed_list());
  auto all = iter();
  std::erase_if(all, [&](const auto& entry) {
    std::string_view key = entry.first->view();
    if (key == kComputedPropsKey) return true;
    return list != nullptr && std::find(list->begin(), list->end(), key) != list->end();
  });
  return all;
}

// Values by key, then the keys in insertion order, whatever the storage.
void debug_fmt(DebugWriter& w, const PropertyStore& s) {
  std::map<PropertyText, PropertyValue> values;
  std::vector<PropertyText> order;
  for (const PropertyStore::Entry& entry : s.entries()) {
    values.emplace(entry.key, entry.value);
    order.push_back(entry.key);
  }
  debug_record(w, "PropertyStore", "values", values, "order", order);
}

AtomPropertyError to_atom_property_error(const PropertyError& e) {
  if (const auto* kind = e.get<PropertyError::ComputedListKind>()) {
    return AtomPropertyError::ComputedListKind{kind->_0};
  }
  // Any failure other than the list kind is reported as an empty key, so a new PropertyError case
  // needs its own branch here and in the bond version.
  return AtomPropertyError::EmptyKey{};
}

BondPropertyError to_bond_property_error(const PropertyError& e) {
  if (const auto* kind = e.get<PropertyError::ComputedListKind>()) {
    return BondPropertyError::ComputedListKind{kind->_0};
  }
  return BondPropertyError::EmptyPropertyKey{};
}

}  // namespace brevantis::model
