#pragma once

// CIF text as a document of data blocks, each a list of items in file
// order. Values are kept exactly as written (quotes and text-field
// delimiters included) with their line and column, so that readers unquote
// on demand and report errors at the value's place.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "bio/bio_errors.hpp"

namespace brevantis::bio {

struct CifValue {
  std::string text;
  uint64_t line = 0;
  uint64_t column = 0;
  bool operator==(const CifValue&) const = default;
};

namespace cif {

struct Pair {
  std::string tag;
  std::optional<CifValue> value;  // absent only until validation
  uint64_t tag_line = 0;
  bool operator==(const Pair&) const = default;
};

struct Loop {
  std::vector<std::string> tags;
  std::vector<CifValue> values;  // row after row
  uint64_t line = 0;
  size_t row_count() const { return tags.empty() ? 0 : values.size() / tags.size(); }
  bool operator==(const Loop&) const = default;
};

struct Item;

// A save frame; frames never hold frames.
struct Frame {
  std::string name;
  std::vector<Item> items;
  uint64_t line = 0;
  bool operator==(const Frame&) const;
};

// A pair, a loop or a save frame.
struct Item {
  std::variant<Pair, Loop, Frame> value;
  const Pair* pair() const { return std::get_if<Pair>(&value); }
  const Loop* loop() const { return std::get_if<Loop>(&value); }
  const Frame* frame() const { return std::get_if<Frame>(&value); }
  bool operator==(const Item&) const = default;
};

inline bool Frame::operator==(const Frame&) const = default;

struct Block {
  std::string name;  // " " for a bare "data_", empty for "global_"
  std::vector<Item> items;
  uint64_t line = 0;
  bool operator==(const Block&) const = default;
};

struct Document {
  std::string source;
  std::vector<Block> blocks;  // at least one
  bool operator==(const Document&) const = default;
};

// The whole text or nothing: the first error stops the parse.
std::expected<Document, CifReadError> parse_document(std::string_view text, std::string_view source);

}  // namespace cif
}  // namespace brevantis::bio
