#pragma once

// The data items that follow the MOL block of an SDF record, read one line at
// a time so that the whole-text reader and the file stream share the rules.

#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "formats/mol_read/parsed_record.hpp"
#include "formats/mol_read/mol_read_errors.hpp"
#include "model/properties/property_text.hpp"

namespace brevantis::formats::sdf {

using mol_read::MolReadError;

// The rules below are inline: the record stream asks them of every line
// after a block.

inline bool is_line_blank_char(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Without leading and trailing tab, line feed, carriage return and space.
inline std::string_view trim_line_whitespace(std::string_view text) {
  while (!text.empty() && is_line_blank_char(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_line_blank_char(text.back())) text.remove_suffix(1);
  return text;
}
// The name of a "> <name>" header line, or none.
std::optional<std::string_view> parse_data_header(std::string_view line);
// Whether a line (line feed and carriage return removed) ends a record.
inline bool is_record_end(std::string_view line) { return line.substr(0, 4) == "$$$$"; }

class DataItemReader {
 public:
  DataItemReader(mol_read::ParsedSdfRecord& record, bool strict, bool process_property_lists)
      : record_(&record), strict_(strict), process_property_lists_(process_property_lists) {}
  // Follows the item rules without keeping the items, to find where a
  // record ends.
  explicit DataItemReader(bool strict) : strict_(strict), process_property_lists_(false) {}

  enum class Step { More, RecordEnd };
  // One line, its line feed and trailing carriage return removed.
  std::expected<Step, MolReadError> feed(std::string_view line);
  // The end of the input.
  std::expected<void, MolReadError> finish();

 private:
  enum class State { Between, Value, Skip };
  // A trimmed line that starts with '>' between items: the header of the
  // next item, or a line that starts one to skip.
  void start_item(std::string_view trimmed);
  std::expected<void, MolReadError> store();
  // A line between items that is neither a header nor blank, in strict
  // reading.
  static MolReadError stray_line_error();
  // A record's end inside an item to skip.
  static MolReadError skipped_item_error();

  mol_read::ParsedSdfRecord* record_ = nullptr;
  bool strict_;
  bool process_property_lists_;
  State state_ = State::Between;
  model::properties::PropertyText name_;
  std::string value_;
  bool value_started_ = false;
};

inline std::expected<DataItemReader::Step, MolReadError> DataItemReader::feed(
    std::string_view line) {
  switch (state_) {
    case State::Between: {
      if (is_record_end(line)) return Step::RecordEnd;
      const std::string_view trimmed = trim_line_whitespace(line);
      if (trimmed.empty()) return Step::More;
      if (trimmed.front() == '>') {
        start_item(trimmed);
        return Step::More;
      }
      if (strict_) return std::unexpected(stray_line_error());
      return Step::More;
    }
    case State::Value: {
      const bool keeps = !trim_line_whitespace(line).empty() ||
                         (!line.empty() && (line.front() == ' ' || line.front() == '\t'));
      if (!keeps) {
        state_ = State::Between;
        if (auto stored = store(); !stored) return std::unexpected(std::move(stored).error());
        return Step::More;
      }
      if (value_started_) value_ += '\n';
      value_ += line;
      value_started_ = true;
      return Step::More;
    }
    case State::Skip: {
      if (is_record_end(line)) return std::unexpected(skipped_item_error());
      if (trim_line_whitespace(line).empty()) state_ = State::Between;
      return Step::More;
    }
  }
  return Step::More;
}

// Where a record ends, found from its text alone, so that the record stream
// and the dataset indexer cut a file at the same lines whether or not the
// record reads: the MOL block runs to its "M  END" line from the fourth line
// on, or to a "$$$$" line wherever it stands (an empty or cut record ends
// there); then the data items, where a "$$$$" line inside a value belongs to
// the value; a data section that fails is skipped up to the next "$$$$" line.
class RecordEndFinder {
 public:
  explicit RecordEndFinder(bool strict) : strict_(strict), items_(strict) {}

  // Whether the line (line feed and carriage return removed) ends the record.
  bool feed(std::string_view line);
  void reset() { *this = RecordEndFinder(strict_); }

 private:
  enum class Phase { Block, Data, Skip };
  // A line of the data items. Out of line: the block's lines, nearly all of
  // those fed, then take a lighter step.
  bool feed_data(std::string_view line);
  bool strict_;
  Phase phase_ = Phase::Block;
  size_t block_lines_ = 0;
  DataItemReader items_;
};

}  // namespace brevantis::formats::sdf
