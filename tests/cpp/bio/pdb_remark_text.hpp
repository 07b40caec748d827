#pragma once

// REMARK lines for the tests: the record name, the REMARK number in
// columns 8-10 and the text from column 12, optionally padded to 80 columns.

#include <gtest/gtest.h>

#include <cstdio>
#include <expected>
#include <string>

#include "bio/pdb/read.hpp"

namespace brevantis::bio::test {

inline std::string remark(int number, const std::string& text, bool pad = false) {
  char head[16];
  std::snprintf(head, sizeof head, "REMARK %3d ", number);
  std::string line = head + text;
  if (pad && line.size() < 80) line.resize(80, ' ');
  return line + "\n";
}

inline std::expected<BioStructure, PdbReaderError> read_remark_text(const std::string& text) {
  return pdb::read_pdb(text, "<string>", {});
}

// For a read that fails while the REMARK lines are read, the text of the
// REMARK error within the reader's message; any other message whole, and
// "ok" for a successful read.
inline std::string remark_failure(const std::string& text) {
  auto s = read_remark_text(text);
  if (s) return "ok";
  const std::string message = s.error().message();
  const std::string prefix = "PDB input failed during Finalization: Finalization(Remarks(";
  if (!message.starts_with(prefix) || !message.ends_with("))")) return message;
  return message.substr(prefix.size(), message.size() - prefix.size() - 2);
}

inline BioMetadata remark_metadata(const std::string& text) {
  auto s = read_remark_text(text);
  if (!s) {
    ADD_FAILURE() << s.error().message();
    return {};
  }
  return s->metadata();
}

}  // namespace brevantis::bio::test
