#pragma once

// A read-only property that returns a copy of one field of a bound record:
// `field_getter<&Record::name>("name", "doc")`.

#include "python/binding/binding.hpp"

namespace brevantis::py::bio_binding {

template <auto M>
struct MemberOf;
template <class T, class V, V T::* M>
struct MemberOf<M> {
  using owner = T;
  using value = V;
};

template <auto M>
typename MemberOf<M>::value read_member(const typename MemberOf<M>::owner& self) {
  return self.*M;
}

template <auto M>
constexpr GetSetEntry field_getter(const char* name, const char* doc) {
  return getter<&read_member<M>>(name, doc);
}

// The class of a record with read-only properties and no constructor.
template <Bound T>
ClassSpec record_class(const char* doc, std::span<const GetSetEntry> getset,
                       std::span<const MethodEntry> methods = {}) {
  ClassSpec spec = class_spec<T>(doc, methods, getset);
  spec.feature = "cap-bio";
  return spec;
}

}  // namespace brevantis::py::bio_binding

// Defines the class of the record `Type` of the structure model.
#define BV_BIO_RECORD_CLASS(Type, Doc, GetSet)          \
  ClassSlot Class<::brevantis::bio::Type>::slot;        \
  const ClassSpec Class<::brevantis::bio::Type>::spec = \
      bio_binding::record_class<::brevantis::bio::Type>(Doc, bio_binding::GetSet)
