// The field readers shared by the REMARK readers: integers, trimmed and
// checked texts, key-value lines and software lists.

#include <limits>

#include "bio/numeric.hpp"
#include "bio/pdb/remark.hpp"

namespace brevantis::bio::pdb {
namespace {

bool is_blank_or_tab(char c) { return c == ' ' || c == '\t'; }
// Takes line ends as well as blanks and tabs, but not the vertical tab and form feed that is_space
// accepts. The three sets are not interchangeable.
bool is_trim_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
bool is_decimal(char c) { return c >= '0' && c <= '9'; }

// A comma followed by a blank and a digit belongs to a version ("5.8, 0238").
std::vector<std::string_view> software_items(std::string_view value) {
  std::vector<std::string_view> items;
  size_t start = 0;
  for (size_t i = 0; i < value.size(); ++i) {
    if (value[i] != ',') continue;
    // "FOO 5.8, 0238, BAR" keeps its first comma and splits at the second, giving "FOO 5.8, 0238"
    // and " BAR"; software_item trims the leading blank. "A,1" does split, because the blank is
    // required.
    if (i + 2 < value.size() && value[i + 1] == ' ' && is_decimal(value[i + 2])) continue;
    items.push_back(value.substr(start, i - start));
    start = i + 1;
  }
  // The tail is pushed unconditionally, so an empty value still gives one empty item.
  items.push_back(value.substr(start));
  return items;
}

// Compares without regard to ASCII case. The word ends in a blank, so "versions" does not match,
// and its length of 8 is what software_item removes after a match.
bool starts_with_version_word(std::string_view v) {
  constexpr std::string_view kWord = "version ";
  if (v.size() < kWord.size()) return false;
  for (size_t i = 0; i < kWord.size(); ++i) {
    char c = v[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    if (c != kWord[i]) return false;
  }
  return true;
}

// The first word is the name and the remainder the version. "FOO (VERSION 5.8)" loses the opening
// bracket, then the unmatched closing one, then the word "VERSION ", which leaves "5.8".
BioSoftwareItem software_item(std::string_view item, BioSoftwareClassification classification) {
  item = trim_blanks(item);
  BioSoftwareItem out;
  out.classification = classification;
  const size_t blank = item.find(' ');
  out.name = std::string(item.substr(0, blank));
  std::string_view version = blank == std::string_view::npos ? std::string_view{} : item.substr(blank + 1);
  while (!version.empty() && (version.front() == ' ' || version.front() == '(')) version.remove_prefix(1);
  if (!version.empty() && version.back() == ')') {
    const size_t open = version.find('(');
    // An opening bracket at the front was already stripped above, so a closing one without a
    // partner belongs to it and goes too.
    if (open == std::string_view::npos) {
      version.remove_suffix(1);
    } else if (version.size() == open + 11 || version.size() == open + 13) {
      // A parenthesised date of 9 or 11 bytes ("25-MAY-17", "25-MAY-2017").
      const std::string date = pdb_date_to_iso(version.substr(open + 1));
      // Index 5 is the first month digit of YYYY-MM-DD. If the conversion fails or leaves an 'x'
      // there, the bracketed text stays in the version. Otherwise "1.0 (25-MAY-17)" becomes
      // version "1.0" plus a date.
      if (date.size() == 10 && date[5] != 'x') {
        out.date = date;
        version = version.substr(0, open);
        while (!version.empty() && version.back() == ' ') version.remove_suffix(1);
      }
    }
  }
  if (starts_with_version_word(version)) version.remove_prefix(8);
  out.version = std::string(version);
  return out;
}

}  // namespace

bool is_space(uint8_t c) { return c == ' ' || (c >= 0x09 && c <= 0x0D); }

// Three outcomes: a number, no value when there are no digits, and an error when the number does
// not fit int32_t. Text after the digits is ignored, so "12 A" gives 12.
std::expected<std::optional<int32_t>, std::monostate> parse_remark_int(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && is_space(static_cast<uint8_t>(text[i]))) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  const size_t digits = i;
  int64_t value = 0;
  for (; i < text.size() && is_decimal(text[i]); ++i) {
    value = value * 10 + (text[i] - '0');
    // One more than the maximum is let through because -2147483648 is valid; the check after the
    // sign is applied refuses the positive 2147483648. Stopping here also keeps the 64-bit product
    // from overflowing.
    if (value > int64_t{std::numeric_limits<int32_t>::max()} + 1) return std::unexpected(std::monostate{});
  }
  if (i == digits) return std::nullopt;
  if (negative) value = -value;
  if (value > std::numeric_limits<int32_t>::max()) return std::unexpected(std::monostate{});
  return static_cast<int32_t>(value);
}

// Unlike parse_remark_int, no value here means the number is too large. Text without digits gives
// zero with the last member false. The middle member is the index just past the digits, leading
// white space included, and a sign is not accepted.
std::optional<LeadingUnsigned> parse_leading_unsigned(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && is_space(static_cast<uint8_t>(text[i]))) ++i;
  const size_t digits = i;
  uint64_t value = 0;
  for (; i < text.size() && is_decimal(text[i]); ++i) {
    value = value * 10 + static_cast<uint64_t>(text[i] - '0');
    if (value > uint64_t{std::numeric_limits<int32_t>::max()}) return std::nullopt;
  }
  return LeadingUnsigned{static_cast<uint32_t>(value), i, i > digits};
}

std::string_view trim_blanks(std::string_view text) {
  while (!text.empty() && is_trim_blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_trim_blank(text.back())) text.remove_suffix(1);
  return text;
}

std::string_view trim_trailing_space(std::string_view text) {
  while (!text.empty() && is_space(static_cast<uint8_t>(text.back()))) text.remove_suffix(1);
  return text;
}

std::expected<std::string, size_t> owned_text(std::string_view bytes) {
  const size_t valid = utf8_valid_up_to(bytes);
  // The error carries the offset returned by the UTF-8 check, so callers can report where the text
  // went bad.
  if (valid != bytes.size()) return std::unexpected(valid);
  return std::string(bytes);
}

std::optional<double> remark_number(std::string_view text) {
  const numeric::NumericPrefix number = numeric::parse_f64_prefix(text);
  // Only the absence of a number is turned into no value; for any other status the parser's value
  // is passed on.
  if (number.status == numeric::NumericPrefixStatus::NoNumber) return std::nullopt;
  return number.value;
}

void set_number(double& field, std::string_view text) {
  if (const auto value = remark_number(text)) field = *value;
}

// The words are views into the text, which must outlive them. Runs of blanks produce no empty
// words.
std::vector<std::string_view> split_words(std::string_view text) {
  std::vector<std::string_view> words;
  size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && is_blank_or_tab(text[i])) ++i;
    const size_t start = i;
    while (i < text.size() && !is_blank_or_tab(text[i])) ++i;
    if (i > start) words.push_back(text.substr(start, i - start));
  }
  return words;
}

std::expected<void, PdbRemark3Error> parse_software_list(std::string_view value,
                                                         BioSoftwareClassification classification,
                                                         BioMetadata& metadata) {
  // The whole value is checked before any item is added, so a failure leaves the metadata
  // unchanged.
  if (const size_t valid = utf8_valid_up_to(value); valid != value.size())
    return std::unexpected(PdbRemark3Error::TextNotUtf8{valid});
  for (std::string_view item : software_items(value)) {
    metadata.software.push_back(software_item(item, classification));
  }
  return {};
}

RemarkKeyLine split_key_line(std::string_view line) {
  RemarkKeyLine out;
  // The key search starts after the ten bytes of "REMARK 200"; a shorter line starts at its own
  // end and gives an empty key.
  size_t start = std::min<size_t>(10, line.size());
  while (start < line.size() && is_blank_or_tab(line[start])) ++start;
  out.key_start = start;
  // Only the first colon splits, so later ones stay in the value. "REMARK 200  PH : 7.5  " gives
  // key "PH", rest "7.5  " and value "7.5".
  const size_t colon = line.find(':', start);
  if (colon == std::string_view::npos) {
    out.key = trim_trailing_space(line.substr(start));
    return out;
  }
  out.colon = colon;
  out.key = trim_trailing_space(line.substr(start, colon - start));
  size_t value_start = colon + 1;
  while (value_start < line.size() && is_blank_or_tab(line[value_start])) ++value_start;
  out.rest = line.substr(value_start);
  out.value = trim_trailing_space(out.rest);
  return out;
}

}  // namespace brevantis::bio::pdb
