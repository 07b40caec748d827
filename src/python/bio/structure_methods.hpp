#pragma once
// The method groups that other files of the biomolecular binding add to
// BioStructure; bio.cpp gathers them into the class's one method table.

#include <span>

#include "python/binding/binding.hpp"

namespace brevantis::py::bio_binding {}  // namespace brevantis::py::bio_binding
