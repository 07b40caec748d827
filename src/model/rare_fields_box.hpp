#pragma once

// The fields of a record that nearly every record leaves at their blank
// values, kept together on the heap: the record carries one word for all of
// them, and the box is made only when one of them is written. A record
// without its box reads the blank fields; a box whose fields are all blank
// again is equal to none. Copies are deep.

#include <cstdint>
#include <optional>
#include <type_traits>
#include <utility>

#include "diagnostics/debug.hpp"
#include "model/optional_box.hpp"

namespace brevantis::model {

template <class Fields>
class RareFieldsBox {
 public:
  // The fields, blank ones when the box was never made.
  const Fields& get() const { return box_ ? *box_ : kBlank; }
  // The fields for writing; the box is made on the first write.
  Fields& edit() { return box_ ? *box_ : box_.emplace(); }
  bool made() const { return box_.has_value(); }
  // Writes one field; a blank value makes no box (readers of stored records
  // write every field of every record).
  template <class Member, class Value>
  void set(Member Fields::* field, Value&& value) {
    if (!box_ && is_blank(value)) return;
    edit().*field = std::forward<Value>(value);
  }
  // Drops the box, so that every field reads blank again.
  void clear() { box_.reset(); }
  // Zero exactly when the box was never made.
  uintptr_t storage_word() const { return box_.storage_word(); }

  friend bool operator==(const RareFieldsBox& a, const RareFieldsBox& b) { return a.get() == b.get(); }

 private:
  static bool is_blank(std::nullopt_t) { return true; }
  template <class Value>
  static bool is_blank(const Value& value) {
    if constexpr (std::is_arithmetic_v<Value>) {
      return value == Value{};
    } else if constexpr (requires { value.has_value(); }) {
      return !value.has_value();
    } else if constexpr (requires { value.empty(); }) {
      return value.empty();
    } else {
      return false;
    }
  }

  static const Fields kBlank;
  OptionalBox<Fields> box_;
};

template <class Fields>
constinit const Fields RareFieldsBox<Fields>::kBlank{};

}  // namespace brevantis::model
