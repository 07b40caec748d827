#pragma once

#include <compare>
#include <string>
#include <string_view>
#include <utility>

#include "diagnostics/error.hpp"

namespace brevantis::diagnostics {

// A file's path as errors name it: the bytes the system was given, most often
// UTF-8 text but not always (a Python bytes path, or a str carrying escaped
// bytes, reaches the system unchanged).
struct FilePath {
  std::string bytes;

  FilePath() = default;
  explicit FilePath(std::string b) : bytes(std::move(b)) {}
  friend bool operator==(const FilePath&, const FilePath&) = default;
};

// Messages show the path as text, each byte sequence that is not UTF-8 as
// U+FFFD; Debug text keeps those bytes as \xFF.
void display(std::string& out, const FilePath& path);
inline void debug_fmt(DebugWriter& w, const FilePath& path) { debug_path(w, path.bytes); }
// The binding turns the bytes into the caller's path form itself.
inline FieldValue to_field(const FilePath& path) { return {path.bytes}; }

}  // namespace brevantis::diagnostics
