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

// Without leading and trailing tab, line feed, carriage return and space.
std::string_view trim_line_whitespace(std::string_view text);
// The name of a "> <name>" header line, or none.
std::optional<std::string_view> parse_data_header(std::string_view line);
// Whether a line (line feed and carriage return removed) ends a record.
bool is_record_end(std::string_view line);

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
  std::expected<void, MolReadError> store();

  mol_read::ParsedSdfRecord* record_ = nullptr;
  bool strict_;
  bool process_property_lists_;
  State state_ = State::Between;
  model::properties::PropertyText name_;
  std::string value_;
  bool value_started_ = false;
};

// Where a record ends, found from its text alone, so that the record stream
// and the dataset indexer cut a file at the same lines whether or not the
// record reads: the MOL block runs to its "M  END" line (or a "$$$$" line)
// from the fourth line on; then the data items, where a "$$$$" line inside a
// value belongs to the value; a data section that fails is skipped up to the
// next "$$$$" line.
class RecordEndFinder {
 public:
  explicit RecordEndFinder(bool strict) : strict_(strict), items_(strict) {}

  // Whether the line (line feed and carriage return removed) ends the record.
  bool feed(std::string_view line);
  void reset() { *this = RecordEndFinder(strict_); }

 private:
  enum class Phase { Block, Data, Skip };
  bool strict_;
  Phase phase_ = Phase::Block;
  size_t block_lines_ = 0;
  DataItemReader items_;
};

}  // namespace brevantis::formats::sdf
