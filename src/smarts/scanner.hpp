#pragma once

// The two passes that read SMARTS text before any grammar runs: the scanner
// cuts bytes into positioned tokens (the same byte means different things
// inside and outside brackets), and the item pass folds the tokens into the
// flat item list the molecule grammar walks, with whole bracket atoms.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "smarts/smarts_errors.hpp"

namespace brevantis::smarts {

// Byte positions of a token or item: into the scanned text (source) and the
// same minus the first non-blank byte (offset), which errors report.
struct TokenSpan {
  size_t source_start = 0;
  size_t source_end = 0;
  size_t offset_start = 0;
  size_t offset_end = 0;
  bool operator==(const TokenSpan&) const = default;
};

enum class TokenKind : uint8_t {
  Start = 0,
  OrganicElement,
  AromaticElement,
  SimpleAtomQuery,
  AtomElement,
  AtomPrimitive,
  BondSpec,
  DativeRight,
  DativeLeft,
  ChiralClass,
  At,
  Hybridization,
  GroupOpen,
  GroupClose,
  BeginRecurse,
  EndRecurse,
  AtomOpen,
  AtomClose,
  RangeOpen,
  RangeClose,
  Colon,
  Underscore,
  Hash,
  Minus,
  Plus,
  Separator,
  Percent,
  Digit,
  BadCharacter,
  Not,
  Semi,
  And,
  Or,
  EndOfStream,
};

struct ScannedToken {
  TokenKind kind = TokenKind::Start;
  // Element and chiral-class tokens carry text; byte-payload tokens a byte.
  std::string text;
  uint8_t byte = 0;
  TokenSpan span;
};

// "AtomPrimitive(72)", "OrganicElement(\"C\")", "GroupOpen".
std::string format_token(const ScannedToken& token);

struct SmartsScanner {
  std::string text;  // ends with one NUL byte
  size_t base = 0;
  size_t end = 0;
  uint8_t start_flag = 0;
};

// The scanner of one SMARTS text: the text with a NUL appended, its range
// cut of the control bytes and spaces at either end. Bytes past ASCII are
// not blanks: they reach the scan, which refuses them, rather than being cut
// off the end of the text in silence. A text of blanks only leaves the NUL
// alone in range, which the grammar refuses.
SmartsScanner scanner_for(std::string_view text);

// Fails only for a bracket left open, or nesting deeper than the parser takes.
std::expected<std::vector<ScannedToken>, SmartsParseError> scan_smarts(const SmartsScanner& scanner);

enum class ItemKind : uint8_t {
  Symbol = 0,
  AromaticSymbol,
  Wildcard,
  Unexpected,
  BracketAtom,
  Bond,
  BranchOpen,
  BranchClose,
  RingDigit,
  RingNumber,
  AndHigh,
  AndLow,
  Or,
  Not,
  Dot,
  End,
};

// The bond symbol of a Bond item: one of - = # $ : ~ / \ @, or a dative arrow.
enum class BondItemKind : uint8_t { Char, DativeRight, DativeLeft };

// The narrow fields first, packed in one word: a long text makes an item
// per atom and per bond.
struct SmartsItem {
  ItemKind kind = ItemKind::End;
  uint8_t byte = 0;  // Wildcard, Unexpected, Bond (Char)
  BondItemKind bond = BondItemKind::Char;
  uint32_t number = 0;  // RingDigit, RingNumber
  TokenSpan span;
  std::string text;  // Symbol, AromaticSymbol; a bracket atom's content
  // Bracket atoms: the aromatic-element and simple-query tokens inside,
  // with positions counted from the byte after "[".
  std::vector<ScannedToken> tokens;
};

// The error for an item or token the grammar cannot take, placed at its
// first byte, which is the byte it names.
SmartsParseError unexpected_character(const TokenSpan& span, uint8_t character, std::string context);

std::expected<std::vector<SmartsItem>, SmartsParseError> parse_token_stream(
    std::string_view text, const std::vector<ScannedToken>& tokens);

// Nesting of brackets, groups and recursive SMARTS past this depth is refused.
inline constexpr size_t kMaxNestingDepth = 10000;
// Each level of recursive SMARTS is scanned again from its own text, and the
// queries built hold one another, so their nesting has a bound of its own,
// far beyond any real pattern.
inline constexpr size_t kMaxRecursionDepth = 256;

}  // namespace brevantis::smarts
