/*
 * Parses XYZ text in one forward pass: the count line, the comment line, then as many atom lines
 * as the count says, with only blank lines allowed after them. One line cursor is shared by all
 * these steps, so their order is what gives each line its meaning. The first failure ends the read
 * with an error and drops the atoms gathered so far.
 */
#include "formats/xyz/xyz_read.hpp"

#include <algorithm>
#include <charconv>
#include <string>

#include "diagnostics/try.hpp"
#include "elements/element.hpp"
#include "formats/xyz/xyz.hpp"
#include "model/properties/property_errors.hpp"
#include "model/properties/property_value.hpp"

namespace brevantis::formats::xyz {
namespace {

// Lines end at a line feed; only a carriage return right before it goes.
class Lines {
 public:
  explicit Lines(std::string_view text) : text_(text) {}
  // A line feed at the very end opens no further line: `a` and a line feed give one line, then
  // none. An empty line in between is returned as an empty view, not as the end.
  std::optional<std::string_view> next() {
    if (pos_ >= text_.size()) return std::nullopt;
    const size_t lf = text_.find('\n', pos_);
    std::string_view line;
    if (lf == std::string_view::npos) {
      line = text_.substr(pos_);
      pos_ = text_.size();
    } else {
      line = text_.substr(pos_, lf - pos_);
      pos_ = lf + 1;
      if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    }
    return line;
  }

 private:
  std::string_view text_;
  size_t pos_ = 0;
};

bool is_blank(char c) { return c == ' ' || c == '\t'; }

std::string_view strip_blanks(std::string_view s) {
  while (!s.empty() && is_blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && is_blank(s.back())) s.remove_suffix(1);
  return s;
}

// The count: digits after leading spaces; anything after the digits is
// ignored, and a line of spaces alone counts no atoms. A sign, or a count
// past 32 bits, is refused: either would read as another number than the
// one written.
std::expected<uint32_t, XyzReadError> read_count(std::string_view line) {
  const std::string_view text = line.substr(0, line.find('\0'));
  auto refuse = [&] { return std::unexpected(XyzReadError::AtomCount{std::string(line)}); };
  // Letters and tabs anywhere before a NUL byte refuse the line, so `3 atoms` fails while `3 4`
  // reads as 3.
  if (!std::all_of(text.begin(), text.end(),
                   [](char c) { return (c >= '0' && c <= '9') || c == ' ' || c == '+'; })) {
    return refuse();
  }
  const size_t i = text.find_first_not_of(' ');
  if (i == std::string_view::npos) return 0;
  uint32_t count = 0;
  const auto [end, ec] = std::from_chars(text.data() + i, text.data() + text.size(), count);
  // A leading plus passes the check above but fails here, since `from_chars` takes none;
  // 4294967296 fails as out of range.
  if (ec != std::errc{}) return refuse();
  (void)end;
  return count;
}

}  // namespace

std::expected<XyzParts, XyzReadError> read_xyz_block(std::string_view text) {
  if (text.empty()) return std::unexpected(XyzReadError::EmptyBlock{});
  Lines lines(text);
  // The text is not empty, so the first call always yields a line to dereference.
  const uint32_t count = BV_TRY(read_count(*lines.next()));
  const std::string_view comment = lines.next().value_or("");

  XyzParts parts;
  // A huge count costs nothing before its lines are there.
  parts.atoms.reserve(std::min<uint32_t>(count, 4096));
  std::vector<model::Point3D> rows;
  rows.reserve(std::min<uint32_t>(count, 4096));
  for (uint32_t i = 0; i < count; ++i) {
    const std::optional<std::string_view> got = lines.next();
    if (!got) return std::unexpected(XyzReadError::UnexpectedEof{});
    // Counted from zero: the first atom, on the third line of the text, reports 2.
    const size_t line_number = static_cast<size_t>(i) + 2;
    std::string_view rest = *got;
    // Gives an empty view once the line runs out, so a line with too few fields shows up below as
    // an empty `z`.
    auto token = [&]() -> std::string_view {
      while (!rest.empty() && is_blank(rest.front())) rest.remove_prefix(1);
      size_t n = 0;
      while (n < rest.size() && !is_blank(rest[n])) ++n;
      const std::string_view t = rest.substr(0, n);
      rest.remove_prefix(n);
      return t;
    };
    std::string symbol(token());
    const std::string_view x = token();
    const std::string_view y = token();
    // Takes the whole rest of the line, not one token: a fifth field leaves a blank inside `z`,
    // which `parse_coordinate` refuses.
    const std::string_view z = strip_blanks(rest);
    if (z.empty()) return std::unexpected(XyzReadError::MissingCoordinates{line_number});
    const model::Point3D row{BV_TRY(parse_coordinate(x, line_number)),
                             BV_TRY(parse_coordinate(y, line_number)),
                             BV_TRY(parse_coordinate(z, line_number))};
    // Only a capital second letter is lowered, so `CL` is looked up as `Cl`.
    if (symbol.size() == 2 && symbol[1] >= 'A' && symbol[1] <= 'Z')
      symbol[1] = static_cast<char>(symbol[1] - 'A' + 'a');
    const std::optional<uint8_t> element = elements::vocabulary::atomic_number_from_symbol(symbol);
    if (!element) return std::unexpected(XyzReadError::AtomSymbol{"Element '" + symbol + "' not found"});
    parts.atoms.push_back(model::Atom::new_(AtomId(i), *element));
    rows.push_back(row);
  }
  // Text holding a second block after the first is refused here rather than cut short.
  while (const std::optional<std::string_view> extra = lines.next()) {
    if (!strip_blanks(*extra).empty())
      return std::unexpected(XyzReadError::AtomSymbol{"More lines than expected"});
  }
  // `rows` and `atoms` grew together, one entry a line, so the conformer has a row for each atom.
  // A count of zero adds no conformer and drops the comment.
  if (count > 0) {
    parts.coordinates.conformers_3d.push_back(model::Conformer3D{0, true, std::move(rows), {}});
    if (!comment.empty()) {
      auto stored = parts.properties.props.insert(
          "_FileComments",
          model::properties::PropertyValue::from_text(model::properties::PropertyText(std::string(comment))));
      if (!stored) return std::unexpected(XyzReadError::MoleculeProperty{std::move(stored).error()});
    }
  }
  return parts;
}

}  // namespace brevantis::formats::xyz
