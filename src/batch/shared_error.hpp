#pragma once

// An error value of any type, held whole and shared: a record error keeps the
// error that made its record fail, and every copy of the record error refers
// to the same value.

#include <memory>
#include <string>
#include <type_traits>
#include <utility>

#include "diagnostics/error.hpp"

namespace brevantis::batch {

class SharedError {
 public:
  template <class E>
  requires std::is_base_of_v<Error, std::decay_t<E>>
  static SharedError of(E&& error) {
    return SharedError(std::make_shared<const std::decay_t<E>>(std::forward<E>(error)));
  }

  const Error& get() const { return *error_; }

  // Two holders are equal when they hold the same value.
  friend bool operator==(const SharedError& a, const SharedError& b) { return a.error_ == b.error_; }

 private:
  explicit SharedError(std::shared_ptr<const Error> error) : error_(std::move(error)) {}
  std::shared_ptr<const Error> error_;
};

inline void display(std::string& out, const SharedError& e) { out += e.get().message(); }
inline void debug_fmt(DebugWriter& w, const SharedError& e) { e.get().debug_into(w); }
inline FieldValue to_field(const SharedError& e) { return {&e.get()}; }

}  // namespace brevantis::batch
