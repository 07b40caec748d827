#pragma once

// An error value of any type, held whole and immutable. Errors that wrap
// the failures of several readers or operations, whose types they do not
// name, hold them through this; message, cause and Debug text stay those of
// the held value.

#include <memory>
#include <string>
#include <type_traits>
#include <utility>

#include "diagnostics/error.hpp"

namespace brevantis {

class AnyError {
 public:
  template <class E>
  requires std::is_base_of_v<Error, std::decay_t<E>>
  static AnyError of(E&& error) {
    return AnyError(std::make_shared<const std::decay_t<E>>(std::forward<E>(error)));
  }

  const Error& get() const { return *error_; }

  // Two holders are equal when they show the same value.
  friend bool operator==(const AnyError& a, const AnyError& b) {
    return a.error_->type_name() == b.error_->type_name() && a.error_->debug_text() == b.error_->debug_text();
  }

 private:
  explicit AnyError(std::shared_ptr<const Error> error) : error_(std::move(error)) {}
  std::shared_ptr<const Error> error_;
};

inline void display(std::string& out, const AnyError& e) { out += e.get().message(); }
inline void debug_fmt(DebugWriter& w, const AnyError& e) { e.get().debug_into(w); }
inline FieldValue to_field(const AnyError& e) { return {&e.get()}; }

}  // namespace brevantis
