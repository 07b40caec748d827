/*
 * Cleans and compares the short text fields of structure files: blank trimming, names as text,
 * residue address equality and hashing, and comma-separated lists. Names from PDB input pass
 * through the trimming, while other formats give their bytes unchanged.
 */
#include "bio/source_ids.hpp"

#include "strings/utf8.hpp"

namespace brevantis::bio {
namespace {

// Covers tab to carriage return besides the space; NUL is not a blank.
bool is_blank(uint8_t c) { return c == ' ' || (c >= 0x09 && c <= 0x0D); }

}  // namespace

std::string_view trim_field_bytes(std::string_view field) {
  size_t begin = 0;
  while (begin < field.size() && is_blank(static_cast<uint8_t>(field[begin]))) ++begin;
  // The cut is sought after the leading blanks are skipped, so a line break in front does not
  // empty the field: "\n CA \nX" gives "CA".
  size_t end = begin;
  while (end < field.size() && field[end] != '\0' && field[end] != '\n' && field[end] != '\r') ++end;
  while (end > begin && is_blank(static_cast<uint8_t>(field[end - 1]))) --end;
  return field.substr(begin, end - begin);
}

std::string trim_source_field(std::string_view field) {
  const std::string_view trimmed = trim_field_bytes(field);
  // Checked after trimming, so bytes beyond the cut cannot spoil the field.
  if (!strings::is_valid_utf8(trimmed)) return {};
  return std::string(trimmed);
}

std::string AtomName::as_str(BioCoordinateFormat format) const {
  return format == BioCoordinateFormat::Pdb ? trim_source_field(raw()) : std::string(raw());
}

std::string ResidueName::as_str(BioCoordinateFormat format) const {
  return format == BioCoordinateFormat::Pdb ? trim_source_field(raw()) : std::string(raw());
}

bool ResidueAddress::eq(const ResidueAddress& other, bool ignore_segment) const {
  if (sequence_number != other.sequence_number) return false;
  const uint8_t a = insertion_code.value_or(0) & 0xDF;
  const uint8_t b = other.insertion_code.value_or(0) & 0xDF;
  if (a != b) return false;
  if (!ignore_segment && segment_text() != other.segment_text()) return false;
  return name == other.name;
}

size_t ResidueAddress::hash() const {
  // FNV-1a over the fields that equality reads, in a fixed order.
  uint64_t h = 1469598103934665603ull;
  auto feed = [&h](uint8_t byte) {
    h ^= byte;
    h *= 1099511628211ull;
  };
  feed(sequence_number ? 1 : 0);
  if (sequence_number) {
    // Fed from the low byte up by shifts, so the result does not depend on the machine's byte
    // order.
    const auto v = static_cast<uint32_t>(*sequence_number);
    for (int i = 0; i < 4; ++i) feed(static_cast<uint8_t>(v >> (8 * i)));
  }
  feed(insertion_code ? 1 : 0);
  if (insertion_code) feed(*insertion_code & 0xDF);
  // The segment is always hashed, so addresses that are equal only under `ignore_segment` may hash
  // differently.
  for (size_t i = 0; i < segment_len; ++i) feed(segment[i]);
  feed(0xFF);
  feed(4);
  // Feeds all four bytes, as name equality also compares those past the length.
  for (uint8_t b : name.bytes) feed(b);
  feed(name.len);
  return static_cast<size_t>(h);
}

std::string_view first_list_item(std::string_view text) {
  const size_t comma = text.find(',');
  return comma == std::string_view::npos ? text : text.substr(0, comma);
}

bool name_in_list(std::string_view name, std::string_view list) {
  // A name at least as long as the list can match only the whole of it. Shorter names are compared
  // item by item, with blanks around commas kept: "CA" is found in "N,CA,C" but not in "N, CA".
  if (name.size() >= list.size()) return name == list;
  size_t start = 0;
  while (true) {
    const size_t comma = list.find(',', start);
    const std::string_view item =
        list.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start);
    if (item == name) return true;
    if (comma == std::string_view::npos) return false;
    start = comma + 1;
  }
}

}  // namespace brevantis::bio
