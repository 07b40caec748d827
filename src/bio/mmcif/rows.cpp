/*
 * Turns single cells of a tag table into text, numbers, transforms and residue sequence ids for
 * the category readers. The text readers treat an absent cell as empty, while the number readers
 * pass failures on, except row_real, which folds them into NaN. Transforms depend on
 * transform_tags and read_transform_row sharing one column order. Sequence ids go through
 * parse_sequence_id and then set_sequence, with kNoSequenceNumber marking a missing number between
 * the two.
 */
#include "bio/mmcif/rows.hpp"

#include <cmath>
#include <limits>

namespace brevantis::bio::mmcif {

// Quotes are kept so that a null test on the result can tell a quoted "." from a bare one.
std::string raw_value(const CifTagTable& table, size_t row, size_t column) {
  const CifValue* value = table.value_at(row, column);
  return value ? value->text : std::string();
}

std::string unquoted_value(const CifTagTable& table, size_t row, size_t column) {
  const CifValue* value = table.value_at(row, column);
  return value ? cif::unquote_value(value->text) : std::string();
}

bool has_value(const CifTagTable& table, size_t row, size_t column) {
  const CifValue* value = table.value_at(row, column);
  return value && !cif::is_null_text(value->text);
}

std::expected<std::optional<int32_t>, CifReadError> optional_int(const CifTagTable& table, size_t row,
                                                                  size_t column) {
  const std::string raw = raw_value(table, row, column);
  if (cif::is_null_text(raw)) return std::nullopt;
  auto value = cif::as_int(raw);
  if (!value) return std::unexpected(std::move(value).error());
  return *value;
}

std::expected<double, CifReadError> read_real(std::string_view raw) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  if (raw.empty() || cif::is_null_text(raw)) return nan;
  const double value = cif::as_number(raw, nan);
  // NaN is the fallback handed to as_number, so a NaN result here means the text did not parse.
  // Null and empty texts have already returned above.
  if (std::isnan(value)) {
    return std::unexpected(
        CifReadError(CifErrorKind::InvalidValue, "cif-value", 1, 1, "not a number: " + std::string(raw)));
  }
  return value;
}

std::expected<double, CifReadError> read_real(const CifTagTable& table, size_t row, size_t column) {
  const CifValue* value = table.value_at(row, column);
  return read_real(value ? std::string_view(value->text) : std::string_view());
}

// A null cell and a malformed one both come out as NaN, so a caller that must tell them apart
// needs read_real.
double row_real(const CifTagTable& table, size_t row, size_t column) {
  return read_real(table, row, column).value_or(std::numeric_limits<double>::quiet_NaN());
}

// The translation item follows its matrix row, giving twelve tags. Changing this order breaks
// read_transform_row, which addresses them by position.
std::vector<std::string> transform_tags(std::string_view matrix, std::string_view vector) {
  std::vector<std::string> tags;
  for (int i = 1; i <= 3; ++i) {
    for (int j = 1; j <= 3; ++j) {
      tags.push_back(std::string(matrix) + "[" + std::to_string(i) + "][" + std::to_string(j) + "]");
    }
    tags.push_back(std::string(vector) + "[" + std::to_string(i) + "]");
  }
  return tags;
}

std::expected<BioTransform, CifReadError> read_transform_row(const CifTagTable& table, size_t row) {
  BioTransform transform;
  for (size_t i = 0; i < 3; ++i) {
    for (size_t j = 0; j < 3; ++j) {
      // Four columns per row: i = 1, j = 2 reads column 6, the tag M[2][3], and column 7 holds
      // V[2].
      auto value = read_real(table, row, i * 4 + j);
      if (!value) return std::unexpected(std::move(value).error());
      transform.matrix[i][j] = *value;
    }
    auto value = read_real(table, row, i * 4 + 3);
    if (!value) return std::unexpected(std::move(value).error());
    transform.translation[i] = *value;
  }
  return transform;
}

// Only a null primary turns to the fallback. An absent primary cell gives empty text without
// consulting it.
std::string value_with_fallback(const IdentityColumns& pair, const CifTagTable& table, size_t row) {
  const CifValue* primary = table.value_at(row, pair.primary);
  if (!primary) return {};
  if (cif::is_null_text(primary->text) && pair.has_fallback) return raw_value(table, row, pair.fallback);
  return primary->text;
}

// "52A" gives number 52 with code A, and "52A" beside a separate code B is an error. A blank code
// means none so far. An empty number keeps kNoSequenceNumber but can still carry a code from the
// second argument.
std::expected<PdbSeqId, InsertionCodeError> parse_sequence_id(std::string_view number,
                                                              std::optional<std::string_view> insertion_code) {
  char code = ' ';
  if (insertion_code) {
    auto c = cif::as_char(*insertion_code, ' ');
    if (!c) return std::unexpected(InsertionCodeError::InvalidInsertionCode{std::move(c).error()});
    code = *c;
  }
  std::string_view text = number;
  if (!text.empty()) {
    const auto last = static_cast<unsigned char>(text.back());
    // Digits lie below 0x41, so a plain number is never shortened.
    if (last >= 0x41 && last < 0x80) {
      if (code != ' ' && code != static_cast<char>(last)) {
        return std::unexpected(InsertionCodeError::InconsistentInsertionCode{std::string(number)});
      }
      code = static_cast<char>(last);
      text.remove_suffix(1);
      // A lone letter such as "A" is a code without a number; as_int must not see the empty rest.
      if (text.empty()) return PdbSeqId{kNoSequenceNumber, static_cast<uint8_t>(code)};
    }
  }
  PdbSeqId seq{kNoSequenceNumber, std::nullopt};
  if (!text.empty()) {
    auto n = cif::as_int(text);
    if (!n) return std::unexpected(InsertionCodeError::InvalidSequenceNumber{std::move(n).error()});
    seq.seq_num = *n;
  }
  if (code != ' ' && code != '\0') seq.ins_code = static_cast<uint8_t>(code);
  return seq;
}

// Here the marker value becomes an empty optional, so it does not reach the address as a number.
void set_sequence(ResidueAddress& address, const PdbSeqId& seq) {
  address.sequence_number =
      seq.seq_num == kNoSequenceNumber ? std::nullopt : std::optional<int32_t>(seq.seq_num);
  address.insertion_code = seq.ins_code;
}

// Length is counted in bytes, and the empty text passes.
bool is_short_id(std::string_view text) {
  if (text.size() > 4) return false;
  for (char c : text) {
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  }
  return true;
}

}  // namespace brevantis::bio::mmcif
