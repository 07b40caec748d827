#pragma once

// The arguments every file-reading front takes, declared once so that their
// names and docs agree across formats.

#include "python/binding/binding.hpp"

namespace brevantis::py::formats {

inline constexpr ParamInfo kPathArg{"path", "The file's path; a leading ~ is the home directory."};
inline constexpr ParamInfo kReadParamsArg{"params", "The reading options."};

}  // namespace brevantis::py::formats
