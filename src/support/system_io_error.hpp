#pragma once

#include <cstring>
#include <string>

#include "support/io_errors.hpp"

namespace brevantis::support {

// The system's error for an error number: its description followed by
// " (os error N)", as failed file operations report it.
inline IoError system_io_error(int code) {
  return IoError(std::string(std::strerror(code)) + " (os error " + std::to_string(code) + ")", code);
}

}  // namespace brevantis::support
