/*
 * Cuts SMARTS text into tokens and folds those tokens into a flat list of items. The text goes
 * through scanner_for, which trims it, then scan_smarts, where a stack of open brackets, groups
 * and recursions decides how a byte is read, then parse_token_stream, which makes one item of a
 * whole bracket atom or a "%" ring number. Tokens and items hold positions only, so the text
 * functions must be given the same text that was scanned. An unreadable character is not an error
 * in either of the first two passes: it ends the token list, and at top level or inside a bracket
 * it becomes a final Unexpected item.
 */
#include "smarts/scanner.hpp"

#include <algorithm>
#include <array>
#include <optional>
#include <string>

#include "diagnostics/debug.hpp"
#include "diagnostics/error.hpp"
#include "diagnostics/fatal.hpp"
#include "diagnostics/try.hpp"

namespace brevantis::smarts {

namespace {

using Error = SmartsParseError;

// Indexed by the numeric value of TokenKind in format_token, so the order must follow the enum
// exactly. A new kind needs its name at the same position and the array size raised.
constexpr std::array<std::string_view, 34> kTokenNames{"Start",
                                                       "OrganicElement",
                                                       "AromaticElement",
                                                       "SimpleAtomQuery",
                                                       "AtomElement",
                                                       "AtomPrimitive",
                                                       "BondSpec",
                                                       "DativeRight",
                                                       "DativeLeft",
                                                       "ChiralClass",
                                                       "At",
                                                       "Hybridization",
                                                       "GroupOpen",
                                                       "GroupClose",
                                                       "BeginRecurse",
                                                       "EndRecurse",
                                                       "AtomOpen",
                                                       "AtomClose",
                                                       "RangeOpen",
                                                       "RangeClose",
                                                       "Colon",
                                                       "Underscore",
                                                       "Hash",
                                                       "Minus",
                                                       "Plus",
                                                       "Separator",
                                                       "Percent",
                                                       "Digit",
                                                       "BadCharacter",
                                                       "Not",
                                                       "Semi",
                                                       "And",
                                                       "Or",
                                                       "EndOfStream"};

// Longer symbols first where a shorter one is a prefix; the organic subset,
// "Cl", "Br" and "H" are read by the general rules.
constexpr std::array<std::string_view, 105> kBracketElements{
    "Uut", "Uup", "He", "Li", "Be", "Ne", "Na", "Mg", "Al", "Si", "Ar", "Ca", "Sc", "Ti", "Cr",
    "Mn",  "Co",  "Fe", "Ni", "Cu", "Zn", "Ga", "Ge", "As", "Se", "Kr", "Rb", "Sr", "Zr", "Nb",
    "Mo",  "Tc",  "Ru", "Rh", "Pd", "Ag", "Cd", "In", "Sn", "Sb", "Te", "Xe", "Cs", "Ba", "La",
    "Ce",  "Pr",  "Nd", "Pm", "Sm", "Eu", "Gd", "Tb", "Dy", "Ho", "Er", "Tm", "Yb", "Lu", "Hf",
    "Ta",  "Re",  "Os", "Ir", "Pt", "Au", "Hg", "Tl", "Pb", "Bi", "Po", "At", "Rn", "Fr", "Ra",
    "Ac",  "Th",  "Pa", "Np", "Pu", "Am", "Cm", "Bk", "Cf", "Es", "Fm", "Md", "No", "Lr", "Rf",
    "Db",  "Sg",  "Bh", "Hs", "Mt", "Ds", "Rg", "Cn", "Fl", "Lv", "K",  "V",  "Y",  "W",  "U"};

// What the innermost open construct is. The bracket rules apply only while Bracket is on top, so a
// Recursion pushed inside a bracket brings back the reading used outside: in "[$(Sc)]" the "Sc" is
// sulfur and aromatic carbon, while in "[Sc]" it is scandium.
enum class ScanState : uint8_t { TopLevel, Bracket, Group, Recursion };

// A view made from a literal leaves out the literal's terminator, so a NUL byte matches no set and
// ends up as a BadCharacter.
bool one_of(char c, std::string_view set) { return set.find(c) != std::string_view::npos; }

// Good for one run: run() moves the token list out and leaves the state stack as the scan ended.
// The scanner is held by reference and must outlive the object.
class Scan {
 public:
  explicit Scan(const SmartsScanner& s) : s_(s), cursor_(s.base) {}

  // Each turn of the loop either returns or emits at least one byte, which is what moves the
  // cursor on. The tests run from special to general, and the first that matches wins. No rule
  // takes an inner blank, so a space ends the scan as a bad character unless it stands between '@'
  // and a chiral class.
  std::expected<std::vector<ScannedToken>, Error> run() {
    emit(TokenKind::Start, 0);
    tokens_.back().byte = s_.start_flag;
    const std::string_view t = s_.text;
    while (cursor_ < s_.end) {
      const char c = t[cursor_];
      const ScanState top = states_.back();
      if (c == '@') {
        size_t p = cursor_ + 1;
        while (p < s_.end && t[p] == ' ') ++p;
        // The letters must end within s_.end, not within the text, which still has the trimmed
        // blanks and the NUL after it. "@ TH" becomes one token of four bytes; in "@@TH" the first
        // '@' sees "@T" and is a plain At, and the second takes the class.
        if (p + 2 <= s_.end) {
          const std::string_view pair = t.substr(p, 2);
          if (pair == "TH" || pair == "AL" || pair == "SP" || pair == "TB" || pair == "OH") {
            emit(TokenKind::ChiralClass, p + 2 - cursor_);
            continue;
          }
        }
        emit(TokenKind::At, 1);
        continue;
      }
      // A line feed inside the text ends the SMARTS; what follows it is not read. This return
      // passes by the unclosed-bracket check after the loop, so for "[C" and a line feed it is
      // bracket_atom that reports the open bracket.
      if (c == '\n') {
        emit(TokenKind::EndOfStream, 1);
        return std::move(tokens_);
      }
      // Must come before the general rules, which would read '$' as a bond and '(' as a group. The
      // state goes on the stack first, so a refused depth returns before a token is made.
      if (top == ScanState::Bracket && c == '$' && cursor_ + 1 < s_.end && t[cursor_ + 1] == '(') {
        BV_TRY(push(ScanState::Recursion));
        emit(TokenKind::BeginRecurse, 2);
        continue;
      }
      if (c == '(') {
        BV_TRY(push(ScanState::Group));
        emit(TokenKind::GroupOpen, 1);
        continue;
      }
      if (c == ')') {
        if (top == ScanState::Recursion) {
          states_.pop_back();
          emit(TokenKind::EndRecurse, 1);
        } else {
          // A ')' with no group on top is still emitted but leaves the stack alone, so a stray one
          // cannot remove the TopLevel entry or an open bracket. The ']' case below keeps the same
          // rule.
          if (top == ScanState::Group) states_.pop_back();
          emit(TokenKind::GroupClose, 1);
        }
        continue;
      }
      if (c == '[') {
        BV_TRY(push(ScanState::Bracket));
        last_open_ = tokens_.size();
        emit(TokenKind::AtomOpen, 1);
        continue;
      }
      if (c == ']') {
        if (top == ScanState::Bracket) states_.pop_back();
        emit(TokenKind::AtomClose, 1);
        continue;
      }
      if (top == ScanState::Bracket && bracket_rule(t, c)) continue;
      // A rule that returns false has emitted nothing and left the cursor in place, so the same
      // byte can be offered to the next rule or reported here. The list then ends with
      // BadCharacter and has no EndOfStream.
      if (!general_rule(t, c)) {
        emit(TokenKind::BadCharacter, 1);
        tokens_.back().byte = static_cast<uint8_t>(c);
        return std::move(tokens_);
      }
    }
    for (ScanState st : states_) {
      if (st == ScanState::Bracket) {
        return std::unexpected(
            Error::UnclosedBracket{last_open_ ? tokens_[*last_open_].span(s_.base).offset_start : 0});
      }
    }
    emit(TokenKind::EndOfStream, 0);
    return std::move(tokens_);
  }

 private:
  std::expected<void, Error> push(ScanState st) {
    // The stack also holds TopLevel, so its size is the number of open constructs plus one. With
    // 10000 open the size is 10001 and the next push is refused; with 9999 open it still passes.
    if (states_.size() > kMaxNestingDepth) {
      return std::unexpected(Error::Parse{"nesting is deeper than 10000 levels"});
    }
    if (st == ScanState::Recursion) {
      // Counts only recursions, whatever brackets and groups lie between them. The 256th open
      // recursion is accepted and the 257th is refused.
      const auto open = static_cast<size_t>(std::count(states_.begin(), states_.end(), ScanState::Recursion));
      if (open >= kMaxRecursionDepth) {
        return std::unexpected(Error::Parse{"recursive SMARTS nesting is deeper than 256 levels"});
      }
    }
    states_.push_back(st);
    return {};
  }

  // The one place where the cursor moves. The payload byte starts at 0, and the casts to 32 bits
  // rely on the text being shorter than kMaxTextBytes.
  void emit(TokenKind kind, size_t length) {
    tokens_.push_back(
        ScannedToken{kind, 0, static_cast<uint32_t>(cursor_), static_cast<uint32_t>(cursor_ + length)});
    cursor_ += length;
  }
  void emit_byte(TokenKind kind, size_t length, uint8_t byte) {
    emit(kind, length);
    tokens_.back().byte = byte;
  }

  bool two_left() const { return cursor_ + 2 <= s_.end; }

  // Two-letter symbols are tried before the one-letter primitives, or "[Rb]" would begin with the
  // primitive 'R' and "[Zn]" with 'Z'. Organic-subset elements, '*', digits and operators return
  // false here and are read by general_rule.
  bool bracket_rule(std::string_view t, char c) {
    for (std::string_view sym : kBracketElements) {
      if (cursor_ + sym.size() <= s_.end && t.substr(cursor_, sym.size()) == sym) {
        emit(TokenKind::AtomElement, sym.size());
        return true;
      }
    }
    if (two_left()) {
      const std::string_view pair = t.substr(cursor_, 2);
      // These pairs must be tried before general_rule sees their first letter: "as" would
      // otherwise be the 'a' query followed by aromatic sulfur.
      if (pair == "si" || pair == "as" || pair == "se" || pair == "te") {
        emit(TokenKind::AromaticElement, 2);
        return true;
      }
    }
    if (one_of(c, "DRXZdhkrvxz")) {
      emit_byte(TokenKind::AtomPrimitive, 1, static_cast<uint8_t>(c));
      return true;
    }
    // The payload is the digit's value, so "^2" carries 2. With '6' or higher, or with nothing
    // after it, '^' matches no rule and is a bad character.
    if (c == '^' && cursor_ + 1 < s_.end && t[cursor_ + 1] >= '0' && t[cursor_ + 1] <= '5') {
      emit_byte(TokenKind::Hybridization, 2, static_cast<uint8_t>(t[cursor_ + 1] - '0'));
      return true;
    }
    return false;
  }

  // Pairs are tested before their first characters: "Cl" before 'C', and "->" before the switch
  // takes '-' as Minus. A '<' not followed by '-' matches nothing.
  bool general_rule(std::string_view t, char c) {
    if (two_left()) {
      const std::string_view pair = t.substr(cursor_, 2);
      if (pair == "Cl" || pair == "Br") {
        emit(TokenKind::OrganicElement, 2);
        return true;
      }
    }
    if (c == '*' || c == 'A' || c == 'a') {
      emit_byte(TokenKind::SimpleAtomQuery, 1, static_cast<uint8_t>(c));
    } else if (one_of(c, "BCNOFPSI")) {
      emit(TokenKind::OrganicElement, 1);
    } else if (one_of(c, "bcnops")) {
      emit(TokenKind::AromaticElement, 1);
    } else if (c == 'H') {
      emit_byte(TokenKind::AtomPrimitive, 1, static_cast<uint8_t>(c));
    } else if (two_left() && t.substr(cursor_, 2) == "->") {
      emit(TokenKind::DativeRight, 2);
    } else if (two_left() && t.substr(cursor_, 2) == "<-") {
      emit(TokenKind::DativeLeft, 2);
    } else if (c == '\\') {
      // A doubled backslash, as left by text escaped for a string literal, is one bond: the token
      // spans two bytes but its payload is a single backslash. Three in a row make two tokens.
      const bool doubled = cursor_ + 1 < s_.end && t[cursor_ + 1] == '\\';
      emit_byte(TokenKind::BondSpec, doubled ? 2 : 1, '\\');
    } else if (one_of(c, "$/=~")) {
      emit_byte(TokenKind::BondSpec, 1, static_cast<uint8_t>(c));
    } else if (c >= '0' && c <= '9') {
      emit_byte(TokenKind::Digit, 1, static_cast<uint8_t>(c - '0'));
    } else {
      TokenKind kind;
      switch (c) {
        case '%':
          kind = TokenKind::Percent;
          break;
        case '&':
          kind = TokenKind::And;
          break;
        case '_':
          kind = TokenKind::Underscore;
          break;
        case '#':
          kind = TokenKind::Hash;
          break;
        case '!':
          kind = TokenKind::Not;
          break;
        case '+':
          kind = TokenKind::Plus;
          break;
        case ':':
          kind = TokenKind::Colon;
          break;
        case '}':
          kind = TokenKind::RangeClose;
          break;
        case '{':
          kind = TokenKind::RangeOpen;
          break;
        case '-':
          kind = TokenKind::Minus;
          break;
        case '.':
          kind = TokenKind::Separator;
          break;
        case ',':
          kind = TokenKind::Or;
          break;
        case ';':
          kind = TokenKind::Semi;
          break;
        default:
          return false;
      }
      emit(kind, 1);
    }
    return true;
  }

  const SmartsScanner& s_;
  size_t cursor_;
  std::vector<ScanState> states_{ScanState::TopLevel};
  std::vector<ScannedToken> tokens_;
  // Index into tokens_ of the latest '[', which stays set after that bracket closes. It is an
  // index and not a pointer because tokens_ may reallocate as it grows.
  std::optional<size_t> last_open_;
};

// The kinds that cannot stand outside a bracket atom. bracket_atom steps over the tokens between
// its brackets, so one of these reaches multi_token_item only when it is outside, as the '+' in
// "C+" or the 'H' in "CH".
bool bracket_only(TokenKind k) {
  switch (k) {
    case TokenKind::AtomPrimitive:
    case TokenKind::ChiralClass:
    case TokenKind::Hybridization:
    case TokenKind::BeginRecurse:
    case TokenKind::EndRecurse:
    case TokenKind::AtomClose:
    case TokenKind::RangeOpen:
    case TokenKind::RangeClose:
    case TokenKind::Underscore:
    case TokenKind::Plus:
      return true;
    default:
      return false;
  }
}

// The item of a token that stands alone: a few bytes long.
SmartsItem item_of(ItemKind kind, const ScannedToken& token) {
  SmartsItem item;
  item.kind = kind;
  item.start = token.start;
  // The cast has no way into the long items' list, so the token must be shorter than kLongItem.
  // ChiralClass, whose blanks can make it any length, does not come through here.
  item.length = static_cast<uint8_t>(token.end - token.start);
  return item;
}

uint8_t byte_at(std::string_view text, size_t i) {
  return i < text.size() ? static_cast<uint8_t>(text[i]) : 0;
}

}  // namespace

std::string_view token_text(const ScannedToken& token, std::string_view text) {
  // The two class letters are always the last bytes of the token, however many blanks follow the
  // '@'.
  const size_t start = token.kind == TokenKind::ChiralClass ? token.end - 2 : token.start;
  return text.substr(start, token.end - start);
}

// Lengths up to 254 fit the byte; 255 is the marker, so an item of exactly 255 bytes already goes
// to the long list. Items must be pushed in text order, as end_of searches that list by start. The
// returned reference holds only until the items grow again.
SmartsItem& SmartsItems::push(ItemKind kind, uint32_t start, uint32_t end) {
  SmartsItem& item = items.emplace_back();
  item.kind = kind;
  item.start = start;
  if (end - start < SmartsItem::kLongItem) {
    item.length = static_cast<uint8_t>(end - start);
  } else {
    item.length = SmartsItem::kLongItem;
    long_items.emplace_back(start, end);
  }
  return item;
}

size_t SmartsItems::end_of(const SmartsItem& item) const {
  if (item.length != SmartsItem::kLongItem) return size_t{item.start} + item.length;
  // An end of 0 sorts before any real end, so the search lands on the entry with this start if
  // there is one.
  const auto at = std::lower_bound(long_items.begin(), long_items.end(), std::pair(item.start, uint32_t{0}));
  if (at == long_items.end() || at->first != item.start) fatal("a long SMARTS item has no recorded end");
  return at->second;
}

std::string_view SmartsItems::text_of(const SmartsItem& item, std::string_view text) const {
  const size_t end = end_of(item);
  // For "[NH4+]" at 0 to 6 this takes four bytes from position 1, "NH4+".
  if (item.kind == ItemKind::BracketAtom) return text.substr(item.start + 1, end - item.start - 2);
  return text.substr(item.start, end - item.start);
}

uint32_t SmartsItems::ring_number(const SmartsItem& item, std::string_view text) const {
  if (item.kind == ItemKind::RingDigit) return item.byte;
  // The item pass let through digits and the parentheses of "%(...)" alone.
  uint32_t value = 0;
  // The '%' and the parentheses are skipped, so "%12" gives 12 and "%(123)" gives 123. At most
  // five digits get through, so the value stays within 99999 and cannot overflow.
  for (const char c : text_of(item, text)) {
    if (c >= '0' && c <= '9') value = value * 10 + static_cast<uint32_t>(c - '0');
  }
  return value;
}

// Two binary searches by start position over bracket_tokens, which works because brackets are
// added from left to right. The span points into that vector and is invalid once it grows; it is
// empty when the bracket has no such token.
std::span<const ScannedToken> SmartsItems::tokens_of(const SmartsItem& item) const {
  const auto starts_before = [](const ScannedToken& t, size_t at) { return t.start < at; };
  const auto first =
      std::lower_bound(bracket_tokens.begin(), bracket_tokens.end(), size_t{item.start}, starts_before);
  const auto last = std::lower_bound(first, bracket_tokens.end(), end_of(item), starts_before);
  return {first, last};
}

std::string format_token(const ScannedToken& token, std::string_view text) {
  std::string out(kTokenNames[static_cast<size_t>(token.kind)]);
  switch (token.kind) {
    case TokenKind::OrganicElement:
    case TokenKind::AromaticElement:
    case TokenKind::AtomElement:
    case TokenKind::ChiralClass:
      out += "(\"";
      escape_debug(out, token_text(token, text), '"');
      out += "\")";
      break;
    case TokenKind::Start:
    case TokenKind::SimpleAtomQuery:
    case TokenKind::AtomPrimitive:
    case TokenKind::BondSpec:
    case TokenKind::Hybridization:
    case TokenKind::Digit:
    case TokenKind::BadCharacter:
      out += '(' + std::to_string(token.byte) + ')';
      break;
    default:
      break;
  }
  return out;
}

SmartsScanner scanner_for(std::string text) {
  // The cast matters where char is signed: bytes above 127 would be negative there and count as
  // blanks.
  const auto blank = [](char c) { return static_cast<unsigned char>(c) <= 32; };
  SmartsScanner scanner;
  // Taken before the move and before the NUL is added, so it is also the NUL's position. Two
  // spaces and "CC" followed by one space give base 2, end 4; two spaces alone give base 2, end 3,
  // and the scan meets only the NUL, a bad character.
  const size_t size = text.size();
  size_t first = 0;
  size_t last = size;
  while (first < last && blank(text[first])) ++first;
  while (last > first && blank(text[last - 1])) --last;
  scanner.text = std::move(text);
  scanner.text.push_back('\0');
  if (first == last) {
    scanner.base = size;
    scanner.end = size + 1;
  } else {
    scanner.base = first;
    scanner.end = last;
  }
  return scanner;
}

SmartsParseError unexpected_character(const TokenSpan& span, uint8_t character, std::string context) {
  return SmartsParseError::UnexpectedCharacter{span.offset_start, character, std::move(context)};
}

// Success does not mean the text is valid SMARTS: the list may end in a BadCharacter, and stray
// closers are passed on as tokens.
std::expected<std::vector<ScannedToken>, SmartsParseError> scan_smarts(const SmartsScanner& scanner) {
  return Scan(scanner).run();
}

namespace {

// The item of a token that stands alone, or nothing for the kinds that
// read further tokens.
std::optional<SmartsItem> single_token_item(const ScannedToken& tok) {
  switch (tok.kind) {
    case TokenKind::OrganicElement:
    case TokenKind::AtomElement: {
      return item_of(ItemKind::Symbol, tok);
    }
    case TokenKind::AromaticElement: {
      return item_of(ItemKind::AromaticSymbol, tok);
    }
    case TokenKind::SimpleAtomQuery:
    case TokenKind::BadCharacter: {
      SmartsItem item =
          item_of(tok.kind == TokenKind::BadCharacter ? ItemKind::Unexpected : ItemKind::Wildcard, tok);
      item.byte = tok.byte;
      return item;
    }
    case TokenKind::BondSpec:
    case TokenKind::At:
    case TokenKind::Hash:
    case TokenKind::Minus:
    case TokenKind::Colon:
    case TokenKind::DativeRight:
    case TokenKind::DativeLeft: {
      // Only BondSpec brings its character along; the other kinds get it here, so a reader of Bond
      // items can look at the byte alone. The dative arrows leave the byte at 0 and are told apart
      // by the bond field.
      SmartsItem item = item_of(ItemKind::Bond, tok);
      switch (tok.kind) {
        case TokenKind::BondSpec:
          item.byte = tok.byte;
          break;
        case TokenKind::At:
          item.byte = '@';
          break;
        case TokenKind::Hash:
          item.byte = '#';
          break;
        case TokenKind::Minus:
          item.byte = '-';
          break;
        case TokenKind::Colon:
          item.byte = ':';
          break;
        case TokenKind::DativeRight:
          item.bond = BondItemKind::DativeRight;
          break;
        default:
          item.bond = BondItemKind::DativeLeft;
          break;
      }
      return item;
    }
    case TokenKind::GroupOpen:
      return item_of(ItemKind::BranchOpen, tok);
    case TokenKind::GroupClose:
      return item_of(ItemKind::BranchClose, tok);
    case TokenKind::Digit: {
      SmartsItem item = item_of(ItemKind::RingDigit, tok);
      item.byte = tok.byte;
      return item;
    }
    case TokenKind::And:
      return item_of(ItemKind::AndHigh, tok);
    case TokenKind::Semi:
      return item_of(ItemKind::AndLow, tok);
    case TokenKind::Or:
      return item_of(ItemKind::Or, tok);
    case TokenKind::Not:
      return item_of(ItemKind::Not, tok);
    case TokenKind::Separator:
      return item_of(ItemKind::Dot, tok);
    case TokenKind::EndOfStream:
      return item_of(ItemKind::End, tok);
    default:
      return std::nullopt;
  }
}

// Turns the token stream into items; the readers of '%' and '[' consume
// the tokens that follow them and say where they stopped.
struct ItemBuilder {
  // The text and the tokens are borrowed and must outlive the builder; both have to come from the
  // same scan.
  std::string_view text;
  size_t base;
  const std::vector<ScannedToken>& tokens;
  SmartsItems items;

  // How far a multi-token item reached, and whether the stream ends there.
  struct Consumed {
    size_t last = 0;
    bool stop = false;
  };

  std::unexpected<Error> unexpected_token(const ScannedToken& tok, std::string context) const {
    return std::unexpected(
        unexpected_character(tok.span(base), byte_at(text, tok.start), std::move(context)));
  }

  // A token that breaks the ring-number form names the failure.
  std::unexpected<Error> broken_ring_number(size_t at) const {
    // The index may be one past the last token, so it is checked before use. The end of the text
    // is reported as an unexpected end, and other tokens as an unexpected character at their own
    // position.
    if (at >= tokens.size() || tokens[at].kind == TokenKind::EndOfStream) {
      return std::unexpected(Error(Error::UnexpectedEnd{"expected ring closure number"}));
    }
    const ScannedToken& bad = tokens[at];
    if (bad.kind == TokenKind::BadCharacter) {
      return std::unexpected(
          unexpected_character(bad.span(base), bad.byte, "unexpected character in SMARTS string"));
    }
    return unexpected_token(bad, "invalid ring closure number");
  }

  bool is_digit(size_t at) const { return at < tokens.size() && tokens[at].kind == TokenKind::Digit; }

  // "%nn" or "%(n...)" from the '%' at `i`; the number is read from the
  // item's bytes when it is wanted.
  std::expected<Consumed, Error> ring_number(size_t i) {
    size_t j = i + 1;
    if (j < tokens.size() && tokens[j].kind == TokenKind::GroupOpen) {
      ++j;
      size_t digits = 0;
      // Stops after five digits, so in "%(123456)" the '6' stands where ')' is required and is the
      // character reported. "%()" fails at its ')'.
      while (digits < 5 && is_digit(j)) {
        ++digits;
        ++j;
      }
      if (digits == 0 || j >= tokens.size() || tokens[j].kind != TokenKind::GroupClose)
        return broken_ring_number(j);
    } else {
      // Without parentheses exactly two digits are taken and the first may not be 0: "%01" is
      // refused at the '0', and "%123" is ring 12 followed by the ring digit 3.
      if (!is_digit(j) || tokens[j].byte == 0) return broken_ring_number(j);
      if (!is_digit(j + 1)) return broken_ring_number(j + 1);
      ++j;
    }
    items.push(ItemKind::RingNumber, tokens[i].start, tokens[j].end);
    return Consumed{j, false};
  }

  // The bracket atom opened at `i`, up to its matching close. A bad
  // character inside ends the stream there, and the bracket is not kept:
  // read cut short, it would be refused for what the cut left open (an
  // operator without its operand, a recursion without its ')') instead of
  // for the character.
  std::expected<Consumed, Error> bracket_atom(size_t i) {
    const ScannedToken& tok = tokens[i];
    size_t depth = 1;
    size_t j = i + 1;
    for (; j < tokens.size(); ++j) {
      if (tokens[j].kind == TokenKind::BadCharacter) break;
      if (tokens[j].kind == TokenKind::AtomOpen) ++depth;
      // The depth goes down only on a close, since && skips the decrement otherwise. In
      // "[$([OH])C]" it runs 1, 2, 1, 0, so the inner ']' does not end the atom.
      if (tokens[j].kind == TokenKind::AtomClose && --depth == 0) break;
    }
    if (j == tokens.size()) return std::unexpected(Error::UnclosedBracket{tok.span(base).offset_start});
    const ScannedToken& close = tokens[j];
    if (close.kind == TokenKind::BadCharacter) {
      SmartsItem bad = item_of(ItemKind::Unexpected, close);
      bad.byte = close.byte;
      items.items.push_back(bad);
      return Consumed{j, true};
    }
    push_bracket_item(i, j);
    return Consumed{j, false};
  }

  // The item of the bracket from `open` to `close`, with the inner tokens
  // that its own reader needs.
  void push_bracket_item(size_t open, size_t close_at) {
    items.push(ItemKind::BracketAtom, tokens[open].start, tokens[close_at].end);
    // Tokens of brackets nested in a recursion are included too; those inner brackets get no items
    // of their own.
    for (size_t k = open + 1; k < close_at; ++k) {
      if (tokens[k].kind == TokenKind::AromaticElement || tokens[k].kind == TokenKind::SimpleAtomQuery)
        items.bracket_tokens.push_back(tokens[k]);
    }
  }

  // Takes what single_token_item declined. A new token kind must be handled there, in this switch
  // or in bracket_only, or it ends in the fatal call below.
  std::expected<Consumed, Error> multi_token_item(size_t i) {
    const ScannedToken& tok = tokens[i];
    switch (tok.kind) {
      case TokenKind::Start:
        fatal("internal error: entered unreachable code: start token is first");
      case TokenKind::Percent:
        return ring_number(i);
      case TokenKind::AtomOpen:
        return bracket_atom(i);
      default:
        if (bracket_only(tok.kind)) {
          return unexpected_token(tok, "unexpected " + format_token(tok, text) + " token in molecule SMARTS");
        }
        fatal("internal error: every token kind has an item");
    }
  }
};

}  // namespace

std::expected<SmartsItems, SmartsParseError> parse_token_stream(const SmartsScanner& scanner,
                                                                const std::vector<ScannedToken>& tokens) {
  ItemBuilder builder{scanner.text, scanner.base, tokens, {}};
  builder.items.base = scanner.base;
  // No token makes more than one item, and the list made at its final size
  // is not copied as it grows.
  builder.items.items.reserve(tokens.size());
  // Starts at 1 because token 0 is Start, which has no item and is fatal in multi_token_item.
  for (size_t i = 1; i < tokens.size(); ++i) {
    if (auto item = single_token_item(tokens[i])) {
      builder.items.items.push_back(*item);
      continue;
    }
    const ItemBuilder::Consumed consumed = BV_TRY(builder.multi_token_item(i));
    if (consumed.stop) break;
    // The index of the last token used, not the next one; the loop's increment steps past it. For
    // "C%12" the '%' is token 2, last is 4, and reading goes on at 5.
    i = consumed.last;
  }
  return std::move(builder.items);
}

}  // namespace brevantis::smarts
