#pragma once

#include "python/binding.hpp"

namespace brevantis::py {

// Each area of the interface adds its classes and functions to the module.
using AreaInit = int (*)(PyObject* module);

int init_internal(PyObject* module);

// In the order the module body runs them.
inline constexpr AreaInit kAreas[] = {
    init_internal,
};

// Adds the functions of a method table to the module.
int add_functions(PyObject* module, std::span<const Method> methods);

}  // namespace brevantis::py
