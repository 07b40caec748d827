/*
 * Appends a path's bytes to a message through append_utf8_lossy.
 */
#include "diagnostics/file_path.hpp"

namespace brevantis::diagnostics {

void display(std::string& out, const FilePath& path) { append_utf8_lossy(out, path.bytes); }

}  // namespace brevantis::diagnostics
