#pragma once
// Option classes whose attribute assignment writes the converted value into
// the receiver's own record, under an exclusive borrow, instead of
// rebuilding the object through its constructor.

#include <array>

#include "python/binding/options.hpp"

namespace brevantis::py {

template <Bound T, const auto& Fields, OptionArgs Args>
struct DirectAssignment {
  // The value is converted into a scratch record first, so a refused value
  // leaves the receiver untouched; the converted field is then copied over
  // through its own Python form.
  static int set(PyObject* self, PyObject* value, void* closure) noexcept {
    try {
      auto* f = static_cast<const OptionField<T>*>(closure);
      if (value == nullptr) {
        PyErr_SetString(PyExc_AttributeError, "property has no deleter");
        return -1;
      }
      T converted{};
      if (!f->store(value, converted)) {
        add_processing_note("value");
        return -1;
      }
      Ref normalized(f->read(converted));
      if (!normalized) return -1;
      auto* obj = as_native<T>(self);
      BorrowGuard guard;
      if (!guard.acquire_exclusive(obj->borrow)) return -1;
      return f->store(normalized.get(), obj->value) ? 0 : -1;
    } catch (const std::bad_alloc&) {
      PyErr_NoMemory();
      return -1;
    }
  }

  static constexpr auto getset() {
    auto out = OptionClass<T, Fields, Args>::getset();
    for (auto& e : out) e.set = &set;
    return out;
  }
  static constexpr std::array<GetSetEntry, std::size(Fields)> kGetSet = getset();
};

}  // namespace brevantis::py
