/*
 * Steps through bytes one UTF-8 sequence at a time to word the first fault, and makes lossy text
 * through a shared append helper.
 */
#include "inchi/utf8_text.hpp"

#include <fmt/format.h>

#include "diagnostics/debug.hpp"
#include "diagnostics/utf8_step.hpp"

namespace brevantis::inchi {

std::optional<std::string> utf8_error_text(std::string_view bytes) {
  for (size_t i = 0; i < bytes.size();) {
    const diagnostics::Utf8Step st = diagnostics::utf8_step(bytes, i);
    if (st.valid != 0) {
      // Skipping whole sequences keeps `i` on a sequence start, so the index reported is where the
      // faulty one begins.
      i += st.valid;
      continue;
    }
    if (st.incomplete) return fmt::format("incomplete utf-8 byte sequence from index {}", i);
    return fmt::format("invalid utf-8 sequence of {} bytes from index {}", st.invalid, i);
  }
  return std::nullopt;
}

std::string utf8_lossy(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  append_utf8_lossy(out, bytes);
  return out;
}

}  // namespace brevantis::inchi
