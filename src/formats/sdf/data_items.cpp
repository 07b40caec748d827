/*
 * Splits the lines after a MOL block into named items and finds where a record ends.
 * DataItemReader opens an item in start_item, gathers its value line by line in feed, and hands it
 * to store at the line that closes it, or in finish when the input stops first. RecordEndFinder
 * drives the same reader without a record, so both follow one set of item rules.
 */
#include "formats/sdf/data_items.hpp"

#include "diagnostics/try.hpp"
#include "formats/mol_read/fields.hpp"
#include "formats/sdf/property_lists.hpp"
#include "model/properties/property_errors.hpp"

namespace brevantis::formats::sdf {
namespace {

// The name of a header line already trimmed, or none.
std::optional<std::string_view> header_name(std::string_view line) {
  if (line.empty() || line.front() != '>') return std::nullopt;
  const std::string_view rest = line.substr(1);
  // The name runs from the first '<' to the last '>', so "> <a>b>" gives "a>b". An empty "<>"
  // gives none.
  const size_t open = rest.find('<');
  if (open == std::string_view::npos) return std::nullopt;
  const size_t close = rest.rfind('>');
  if (close == std::string_view::npos || close == open + 1) return std::nullopt;
  if (close > open) return rest.substr(open + 1, close - open - 1);
  // Here the last '>' stands before the '<', as in "> > <name"; the name is then the rest of the
  // line.
  return rest.substr(open + 1);
}

}  // namespace

std::optional<std::string_view> parse_data_header(std::string_view line) {
  return header_name(trim_line_whitespace(line));
}

void DataItemReader::start_item(std::string_view trimmed) {
  if (const std::optional<std::string_view> name = header_name(trimmed)) {
    name_ = model::properties::PropertyText(*name);
    // store leaves the previous item's text in value_, so it is cleared here.
    value_.clear();
    value_started_ = false;
    state_ = State::Value;
  } else {
    state_ = State::Skip;
  }
}

MolReadError DataItemReader::stray_line_error() {
  return mol_read::parse_error("Problems encountered parsing data fields");
}

MolReadError DataItemReader::skipped_item_error() {
  return mol_read::parse_error("End of data field name not found");
}

std::expected<void, MolReadError> DataItemReader::store() {
  // When only the record's end is sought there is nothing to fill, and items cannot fail here.
  if (record_ == nullptr) return {};
  model::properties::MoleculeProperties& properties = record_->block.properties;
  model::properties::PropertyText value(value_);
  // `value` is passed without a move because the list below still needs it.
  auto r = properties.props.insert(name_.view(), model::properties::PropertyValue::from_text(value));
  if (!r) return std::unexpected(MolReadError::MoleculeProperty{std::move(r).error()});
  if (properties.sdf_data_fields.capacity() == 0)
    properties.sdf_data_fields.reserve(mol_read::ParsedSdfRecord::kDataItemRoom);
  // The list keeps every item in file order, duplicates too, and is what
  // the record hands out as its data items; the property store holds its own
  // copy of the value, under the name.
  const auto& [name, text] = properties.sdf_data_fields.emplace_back(name_, std::move(value));
  if (process_property_lists_) BV_TRY(parse_property_list(*record_, name.view(), text.view(), strict_));
  return {};
}

// A value still open at the end of the input counts as complete. The state changes before store,
// so a second call does not store it again.
std::expected<void, MolReadError> DataItemReader::finish() {
  if (state_ == State::Value) {
    state_ = State::Between;
    return store();
  }
  if (state_ == State::Skip) return std::unexpected(skipped_item_error());
  return {};
}

bool RecordEndFinder::feed(std::string_view line) {
  switch (phase_) {
    case Phase::Block:
      ++block_lines_;
      if (line.substr(0, 4) == "$$$$") return true;
      // The first three lines are header text, where "M  END" may stand without closing the block.
      if (block_lines_ >= 4 && line.substr(0, 6) == "M  END") phase_ = Phase::Data;
      return false;
    case Phase::Data:
      return feed_data(line);
    case Phase::Skip:
      return is_record_end(line);
  }
  return false;
}

bool RecordEndFinder::feed_data(std::string_view line) {
  auto step = items_.feed(line);
  if (!step) {
    // The line that failed may itself be the "$$$$" line, as inside a skipped item; skipping on
    // from it would swallow the next record.
    if (is_record_end(line)) return true;
    phase_ = Phase::Skip;
    return false;
  }
  return *step == DataItemReader::Step::RecordEnd;
}

}  // namespace brevantis::formats::sdf
