#pragma once

#include <cstring>
#include <string>

#include "diagnostics/io_errors.hpp"

namespace brevantis::diagnostics {

// The system's description of an error number followed by " (os error N)",
// as failed file operations report it.
inline std::string system_error_text(int code) {
  return std::string(std::strerror(code)) + " (os error " + std::to_string(code) + ")";
}

// The system's error for an error number, with that text.
inline IoError system_io_error(int code) { return IoError(system_error_text(code), code); }

}  // namespace brevantis::diagnostics
