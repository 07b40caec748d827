#pragma once

// The exception classes as the contract registry lists them.

#include <cstddef>
#include <span>

#include "python/errors/exceptions_gen.hpp"

namespace brevantis::py {

// An exception class added to the module, with its place among the
// registered classes (the number of classes registered before it was added).
struct AddedException {
  Exc cls;
  size_t classes_before;
};

// The exception classes added to a module, in the order of addition; the
// first import's, as later imports add the same classes.
std::span<const AddedException> added_exceptions();

// The capability an exception class belongs to ("cap-io", "runtime", ...).
const char* exception_feature(Exc e);

}  // namespace brevantis::py
