/*
 * Parses CID selection text into a BioSelection and words the syntax errors that result.
 * CidParser::run chooses an entry field from the first byte or first marker; from there each field
 * hands the offset after its "/" to the next, in the order model, chain, residue, atom. Sections
 * after the first ";" are read last, as conditions or entity lists. All steps fill the same sel_,
 * and the first error ends the parse, so a partly filled selection is not returned. Offsets count
 * from the start of the whole text, which lets errors point into it.
 */
#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <fmt/format.h>

#include "bio/cid.hpp"
#include "bio/numeric.hpp"
#include "bio/residue.hpp"
#include "strings/utf8.hpp"

namespace brevantis::bio {
namespace {

constexpr size_t kNone = std::string_view::npos;

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool is_blank(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// The gaps count as nonmetals in element_list, and so do number 0 and the numbers from 117 up.
bool is_metal(size_t z) {
  return (z >= 3 && z <= 4) || (z >= 11 && z <= 13) || (z >= 19 && z <= 32) || (z >= 37 && z <= 51) ||
         (z >= 55 && z <= 84) || (z >= 87 && z <= 116);
}

struct Digits {
  size_t end = 0;  // past the last digit; the start when there is none
  bool any = false;
  std::optional<int32_t> value;  // none when out of range
};

// Decimal digits from `start` with an already consumed sign; digits are
// taken however many there are, the value only while it fits.
Digits read_digits(std::string_view text, size_t start, bool negative) {
  // The magnitude may reach 2147483648 so that the lowest int32_t can be written with its sign.
  // Once it is larger, accumulation stops, which keeps the int64_t from overflowing on long input,
  // but the scan goes on: "99999999999" gives end 11, any true and no value.
  Digits d;
  int64_t magnitude = 0;
  bool fits = true;
  size_t p = start;
  while (p < text.size() && is_digit(text[p])) {
    if (fits) {
      magnitude = magnitude * 10 + (text[p] - '0');
      fits = magnitude <= int64_t{2147483648};
    }
    ++p;
  }
  d.end = p;
  d.any = p > start;
  const int64_t value = negative ? -magnitude : magnitude;
  if (fits && value >= kSeqOpenBelow && value <= kSeqOpenAbove) d.value = static_cast<int32_t>(value);
  return d;
}

// An element member of one or two bytes: the element number, or none for
// a text that names no element. "X" alone is the unknown element 0.
std::optional<uint8_t> element_member(std::string_view item) {
  // The item must not be empty; element_list passes only items of one or two bytes.
  const auto first = static_cast<uint8_t>(item[0]);
  const auto second = item.size() == 2 ? static_cast<uint8_t>(item[1]) : uint8_t{0};
  const uint8_t z = element_from_two_chars(first, second);
  if (z != 0) return z;
  // The one letter that counts, the way the lookup reads it: a blank
  // before it and a control or punctuation byte after it do not.
  const uint8_t letter = (first & 0xDF) == 0 ? second : (second & 0xDF) < 14 ? first : 0;
  if ((letter & 0xDF) == 'X') return 0;
  return std::nullopt;
}

// Holds a view of the text, which must outlive the parser. run moves sel_ out, so a parser serves
// for one run.
class CidParser {
 public:
  explicit CidParser(std::string_view text) : text_(text), n_(text.size()) {}

  std::expected<BioSelection, CidParseError> run();

 private:
  using Step = std::expected<void, CidParseError>;

  // Position 0 stands for "no place to show": selection_parse_message then leaves out the "near"
  // part.
  std::unexpected<CidParseError> syntax(std::optional<std::string> detail, size_t position) const {
    return std::unexpected<CidParseError>(
        CidParseError::Syntax{BioSelectionParseError{std::string(text_), std::move(detail), position}});
  }
  static std::unexpected<CidParseError> list_error(BioSelectionParseError e) {
    return std::unexpected<CidParseError>(CidParseError::Syntax{std::move(e)});
  }
  // Past the end this gives a zero byte, the same as a zero byte within the text, so tests for the
  // real end compare the offset with n_.
  char at(size_t p) const { return p < n_ ? text_[p] : '\0'; }

  Step model_field();
  Step chain_field(size_t start);
  Step residue_field(size_t start);
  Step atom_field(size_t start);
  Step element_list(size_t start, size_t end);
  Step altloc_list(size_t start);
  Step sections();
  Step condition(size_t start, size_t end);
  Step entity_list(size_t start, size_t end);

  std::string_view text_;
  size_t n_;
  size_t main_end_ = 0;  // the first ";", or the end
  BioSelection sel_;
};

std::expected<BioSelection, CidParseError> CidParser::run() {
  // Both forms return the selection with its defaults untouched.
  if (text_.empty() || text_ == "*") return sel_;
  main_end_ = std::min(text_.find(';'), n_);
  Step fields;
  const char first = text_[0];
  // The text starts with ";", so there are no fields and only the sections are read.
  if (main_end_ == 0) {
    fields = {};
  } else if (first == '/') {
    fields = model_field();
  } else if (is_digit(first) || first == '(' || first == '-' || first == '.') {
    fields = residue_field(0);
  } else {
    // Without a leading "/", the first marker decides: "A/10" starts at the chain, "CA[C]" and
    // "CA:A" at the atom names, and a plain "A" is a chain. Text starting with a digit has already
    // gone to the residue field, so a chain called 1 needs the form "//1".
    const size_t k = text_.find_first_of("(/:;[");
    const char marker = k == kNone ? '\0' : text_[k];
    fields = marker == '('                    ? residue_field(0)
             : marker == ':' || marker == '[' ? atom_field(0)
                                              : chain_field(0);
  }
  if (!fields) return std::unexpected(std::move(fields).error());
  if (auto s = sections(); !s) return std::unexpected(std::move(s).error());
  return std::move(sel_);
}

CidParser::Step CidParser::model_field() {
  // The search starts at 1 to step over the leading "/" and stays before the first ";". In "/1/A"
  // it gives s = 2, the digits end at 2, the model is 1 and the chain field starts at 3. An empty
  // model part or one starting with "*" leaves sel_.model as it was.
  const size_t slash = text_.substr(0, main_end_).find('/', 1);
  const size_t s = slash == kNone ? main_end_ : slash;
  if (s != 1 && at(1) != '*') {
    size_t p = 1;
    while (p < n_ && is_blank(text_[p])) ++p;
    const bool negative = at(p) == '-';
    if (at(p) == '+' || negative) ++p;
    const Digits d = read_digits(text_, p, negative);
    if (!d.any || (d.end != s && d.end != n_)) return syntax(" (at model number)", 0);
    if (!d.value) {
      return std::unexpected(CidParseError::Range{CidSequenceError{std::string(text_.substr(1, d.end - 1))}});
    }
    sel_.model = *d.value;
  }
  if (s >= n_ || text_[s] != '/') return {};
  return chain_field(s + 1);
}

CidParser::Step CidParser::chain_field(size_t start) {
  const size_t slash = text_.substr(0, main_end_).find('/', start);
  const size_t end = slash == kNone ? main_end_ : slash;
  auto chains = parse_cid_list(text_, start, end, kCidChainRefused);
  if (!chains) return list_error(std::move(chains).error());
  // An empty part, as in "//", still stores a list, with empty text and all set to false.
  sel_.chains = std::move(*chains);
  if (slash == kNone) return {};
  return residue_field(slash + 1);
}

// Reads a start bound, a name list in brackets, or both, then an optional "-" with an end bound.
// "10-20" gives 10 and 20, "10-" runs to kSeqOpenAbove, and "10(ALA)" is residue 10 limited to
// that name.
CidParser::Step CidParser::residue_field(size_t start) {
  size_t p = start;
  if (at(p) != '(') {
    auto bound = parse_cid_seq_bound(text_, p, kSeqOpenBelow);
    if (!bound) return std::unexpected(CidParseError::Range{std::move(bound).error()});
    sel_.residue_start = bound->bound;
    p = bound->position;
  }
  if (at(p) == '(') {
    // The search is not limited to main_end_, but ";" is among the refused bytes, so a ")" in a
    // later section cannot close this list.
    const size_t close = text_.find(')', p + 1);
    auto names = parse_cid_list(text_, p + 1, close == kNone ? n_ : close, kCidListRefused);
    if (!names) return list_error(std::move(names).error());
    // An unclosed name list leaves nothing after it that could end the
    // residue part.
    if (close == kNone) {
      if (text_[0] == '/') return syntax(" ('/' in a list)", 0);
      return syntax(" (at residue)", 0);
    }
    sel_.residue_names = std::move(*names);
    p = close + 1;
  }
  if (at(p) == '.') ++p;
  if (at(p) == '*') ++p;
  if (at(p) == '-') {
    auto bound = parse_cid_seq_bound(text_, p + 1, kSeqOpenAbove);
    if (!bound) return std::unexpected(CidParseError::Range{std::move(bound).error()});
    sel_.residue_end = bound->bound;
    p = bound->position;
  } else if (sel_.residue_start.seq_num != kSeqOpenBelow) {
    sel_.residue_end = sel_.residue_start;
  }
  if (p < n_ && text_[p] != '/' && text_[p] != ';') return syntax(" (at residue)", 0);
  if (p >= n_ || text_[p] == ';') return {};
  return atom_field(p + 1);
}

CidParser::Step CidParser::atom_field(size_t start) {
  const size_t end = std::min(text_.find_first_of("[:;", start), n_);
  // Empty names, as in "[C]" or ":A", keep the default; parse_cid_list would replace it with a
  // list that has empty text and all set to false.
  if (end > start) {
    auto names = parse_cid_list(text_, start, end, kCidListRefused);
    if (!names) return list_error(std::move(names).error());
    sel_.atom_names = std::move(*names);
  }
  size_t p = end;
  if (at(p) == '[') {
    const size_t close = text_.find(']', p + 1);
    if (close == kNone) return syntax(" (no matching ']')", 0);
    if (auto e = element_list(p + 1, close); !e) return e;
    p = close + 1;
  }
  if (at(p) == ':') return altloc_list(p + 1);
  return {};
}

// The table starts out filled with the inverse of what a named element gets. "C,O" starts all
// false and sets two entries; "!metals" starts all true and clears the metals. A leading "*"
// leaves sel_.elements unset.
CidParser::Step CidParser::element_list(size_t start, size_t end) {
  if (start < end && text_[start] == '*') return {};
  const bool inverted = start < end && text_[start] == '!';
  if (inverted) ++start;
  std::array<bool, 120> table;
  table.fill(inverted);
  size_t item_start = start;
  while (true) {
    // Capped at end, because the next comma may lie beyond the "]". An empty item has size 0 and
    // is refused, so "[]" and "[C,,O]" are errors.
    const size_t comma = std::min(text_.find(',', item_start), end);
    const std::string_view item = text_.substr(item_start, comma - item_start);
    if (item.size() == 1 || item.size() == 2) {
      const auto z = element_member(item);
      if (!z) return syntax(" (invalid element in [...])", 0);
      table[*z] = !inverted;
    } else if (item == "metals" || item == "nonmetals") {
      const bool metals = item == "metals";
      for (size_t z = 0; z < table.size(); ++z) {
        if (is_metal(z) == metals) table[z] = !inverted;
      }
    } else {
      return syntax(" in [...]", 0);
    }
    if (comma >= end) break;
    item_start = comma + 1;
  }
  sel_.elements = table;
  return {};
}

// Nothing after ":" is accepted too: "CA:" stores a list with empty text.
CidParser::Step CidParser::altloc_list(size_t start) {
  const size_t end = std::min(text_.find(';', start), n_);
  auto altlocs = parse_cid_list(text_, start, end, kCidListRefused);
  if (!altlocs) return list_error(std::move(altlocs).error());
  sel_.altlocs = std::move(*altlocs);
  return {};
}

// Each ";" must be followed by a section. In "A;" the section is empty, goes to entity_list as an
// empty word and is refused.
CidParser::Step CidParser::sections() {
  if (main_end_ >= n_) return {};
  size_t start = main_end_ + 1;
  while (true) {
    const size_t semicolon = std::min(text_.find(';', start), n_);
    size_t a = start, b = semicolon;
    while (a < b && text_[a] == ' ') ++a;
    while (b > a && text_[b - 1] == ' ') --b;
    // One of these characters makes the section a condition. It also means condition never gets an
    // empty range, so its read of text_[start] is in bounds.
    const bool inequality = text_.substr(a, b - a).find_first_of("<=>") != kNone;
    if (auto s = inequality ? condition(a, b) : entity_list(a, b); !s) return s;
    if (semicolon >= n_) return {};
    start = semicolon + 1;
  }
}

// "q<0.5" is stored as value 0.5, comparison -1 and property 'q'; "=" is stored as 0 and ">" as 1.
// Only spaces may follow the number.
CidParser::Step CidParser::condition(size_t start, size_t end) {
  const char property = text_[start];
  if (property != 'q' && property != 'b') return syntax(std::nullopt, start);
  size_t p = start + 1;
  while (p < end && text_[p] == ' ') ++p;
  const char op = at(p);
  // p is compared with end as well, since at() looks at the whole text and could see a byte beyond
  // this section.
  if (p >= end || (op != '<' && op != '=' && op != '>')) return syntax(std::nullopt, p);
  const size_t value_start = p + 1;
  const numeric::NumericPrefix number =
      numeric::parse_f64_prefix(text_.substr(value_start, end - value_start));
  if (!number.converted) return syntax(" (expected number)", value_start);
  // number.end counts from the start of the substring, so value_start is added to get an offset in
  // the whole text.
  p = value_start + number.end;
  while (p < end && text_[p] == ' ') ++p;
  if (p < end) return syntax(std::nullopt, p);
  const int32_t comparison = op == '<' ? -1 : op == '=' ? 0 : 1;
  sel_.conditions.push_back({number.value, comparison, static_cast<uint8_t>(property)});
  return {};
}

CidParser::Step CidParser::entity_list(size_t start, size_t end) {
  auto list = parse_cid_list(text_, start, end, kCidListRefused);
  if (!list) return list_error(std::move(list).error());
  std::array<bool, 6> kinds;
  // Same scheme as in element_list: "!solvent" starts with every kind true and clears Water, while
  // "solvent" sets Water alone.
  kinds.fill(list->negate);
  const std::string_view words = list->text;
  size_t word_start = 0;
  while (true) {
    const size_t comma = std::min(words.find(',', word_start), words.size());
    const std::string_view word = words.substr(word_start, comma - word_start);
    if (word == "polymer") {
      kinds[static_cast<size_t>(EntityKind::Polymer)] = !list->negate;
    } else if (word == "solvent") {
      kinds[static_cast<size_t>(EntityKind::Water)] = !list->negate;
    } else {
      return syntax(" at " + std::string(word), 0);
    }
    if (comma >= words.size()) break;
    word_start = comma + 1;
  }
  // The move comes after the loop because words is a view into list->text.
  sel_.entity_types = std::move(*list);
  sel_.entity_kinds = kinds;
  return {};
}

// The text with each byte that does not begin a valid UTF-8 sequence (and
// the continuation bytes after it) shown as one U+FFFD.
std::string lossy_utf8(std::string_view text) {
  // Needed because the error message cuts its excerpt at byte offsets, which can split a
  // character. If the cut leaves only the bytes E2 82 of a three-byte character, they become one
  // U+FFFD; a continuation byte with no lead byte before it is replaced by itself. skip is at
  // least 1, so each round shortens the text.
  std::string out;
  while (!text.empty()) {
    const size_t valid = strings::utf8_valid_up_to(text);
    out.append(text.substr(0, valid));
    text.remove_prefix(valid);
    if (text.empty()) break;
    out.append("\xEF\xBF\xBD");
    size_t skip = 1;
    if (static_cast<uint8_t>(text[0]) >= 0xC0) {
      while (skip < text.size() && skip < 4 && (static_cast<uint8_t>(text[skip]) & 0xC0) == 0x80) ++skip;
    }
    text.remove_prefix(skip);
  }
  return out;
}

}  // namespace

std::expected<CidList, BioSelectionParseError> parse_cid_list(std::string_view text, size_t start, size_t end,
                                                              std::string_view refused) {
  CidList list;
  // Cleared even for an empty range, so the caller decides whether an empty part counts as a list.
  list.all = false;
  if (start < end && text[start] == '*') {
    list.all = true;
    ++start;
  } else if (start < end && text[start] == '!') {
    list.negate = true;
    ++start;
  }
  // Both refused sets contain "*" and "!", so a marker is accepted only as the first byte: "!A"
  // passes, "A*" and "!!A" do not. Commas stay in the text, which is stored unsplit.
  for (size_t p = start; p < end; ++p) {
    if (refused.find(text[p]) != kNone) {
      return std::unexpected(BioSelectionParseError{
          std::string(text), fmt::format(" ('{}' in a list)", text[p]), static_cast<uint64_t>(p)});
    }
  }
  list.text = std::string(text.substr(start, end - start));
  return list;
}

std::expected<CidSeqRead, CidSequenceError> parse_cid_seq_bound(std::string_view text, size_t position,
                                                                int32_t default_number) {
  // Where nothing matches, as at "(", the default number, a blank insertion code and the unchanged
  // position come back, which is not an error.
  CidSeqBound bound{default_number, ' '};
  size_t p = position;
  const auto at = [&](size_t i) { return i < text.size() ? text[i] : '\0'; };
  if (at(p) == '*') {
    bound.icode = '*';
    ++p;
  } else if (at(p) == '-' || is_digit(at(p))) {
    const bool negative = at(p) == '-';
    // The sign is passed separately, since read_digits starts at the first digit. The error text
    // below runs from p and so includes the sign.
    const Digits d = read_digits(text, negative ? p + 1 : p, negative);
    if (d.any) {
      if (!d.value) return std::unexpected(CidSequenceError{std::string(text.substr(p, d.end - p))});
      bound.seq_num = *d.value;
      p = d.end;
    } else {
      bound.seq_num = 0;
    }
  }
  if (at(p) == '.') ++p;
  // A letter is an insertion code only after something has been read. "10.A" from offset 0 reads
  // the number to 2, skips the ".", takes 'A' and ends at 4, while a text that begins with a
  // letter is left unread.
  if (p != position && (is_letter(at(p)) || at(p) == '*')) {
    bound.icode = static_cast<uint8_t>(text[p]);
    ++p;
  }
  return CidSeqRead{bound, p};
}

std::expected<BioSelection, CidParseError> BioSelection::from_cid(std::string_view text) {
  return CidParser(text).run();
}

void selection_parse_message(std::string& out, const BioSelectionParseError& e) {
  out += "Invalid selection syntax";
  if (e.detail) out += *e.detail;
  if (e.position != 0) {
    // The offset can equal the input size, as for ";q<" where the number is missing at 3, and the
    // excerpt is then empty. The cap keeps substr from throwing on a larger offset.
    const size_t from = std::min<size_t>(e.position, e.input.size());
    out += " near \"";
    out += lossy_utf8(std::string_view(e.input).substr(from, 8));
    out += '"';
  }
  out += ": ";
  out += e.input;
}

}  // namespace brevantis::bio
