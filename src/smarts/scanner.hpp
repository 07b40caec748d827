#pragma once

// The two passes that read SMARTS text before any grammar runs: the scanner
// cuts bytes into positioned tokens (the same byte means different things
// inside and outside brackets), and the item pass folds the tokens into the
// flat item list the molecule grammar walks, with whole bracket atoms.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <utility>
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

// Positions are 32-bit: the reader refuses texts of 4 GiB and more. A token
// holds no text of its own; its bytes are those of its span.
struct ScannedToken {
  TokenKind kind = TokenKind::Start;
  // Byte-payload tokens carry a byte.
  uint8_t byte = 0;
  uint32_t start = 0;  // source positions into the scanned text
  uint32_t end = 0;

  // Its span, offsets counted from `base`, the first non-blank byte.
  TokenSpan span(size_t base) const { return {start, end, start - base, end - base}; }
};

// The text of an element or chiral-class token: its bytes, without the
// blanks a chiral class may have after its '@'.
std::string_view token_text(const ScannedToken& token, std::string_view text);

// "AtomPrimitive(72)", "OrganicElement(\"C\")", "GroupOpen".
std::string format_token(const ScannedToken& token, std::string_view text);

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
// alone in range, which the grammar refuses. The text is taken, not copied:
// a long one would otherwise be held twice while it is read.
SmartsScanner scanner_for(std::string text);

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

// Items hold positions, not texts: a long text makes an item per atom and
// per bond, alive while the graph is built, so an item is 8 bytes. Its end
// is its start plus its length; the few items too long for a length byte
// (long bracket atoms) have their ends in a list of their own.
struct SmartsItem {
  uint32_t start = 0;  // source position into the scanned text
  ItemKind kind = ItemKind::End;
  uint8_t byte = 0;  // Wildcard, Unexpected, Bond (Char); RingDigit: its digit
  BondItemKind bond = BondItemKind::Char;
  uint8_t length = 0;  // kLongItem: the end is in the long items' list

  static constexpr uint8_t kLongItem = UINT8_MAX;
};

// The items of one scanned text.
struct SmartsItems {
  std::vector<SmartsItem> items;
  // (start, end) of the items whose length is kLongItem, ascending.
  std::vector<std::pair<uint32_t, uint32_t>> long_items;
  // The aromatic-element and simple-query tokens inside bracket atoms, in
  // text order.
  std::vector<ScannedToken> bracket_tokens;
  // The first non-blank byte of the text, from which errors count offsets.
  size_t base = 0;

  // Appends an item of `kind` over bytes [start, end).
  SmartsItem& push(ItemKind kind, uint32_t start, uint32_t end);
  size_t end_of(const SmartsItem& item) const;
  TokenSpan span(const SmartsItem& item) const {
    const size_t end = end_of(item);
    return {item.start, end, item.start - base, end - base};
  }
  // The bracket tokens within a bracket atom.
  std::span<const ScannedToken> tokens_of(const SmartsItem& item) const;
  // The bytes of a symbol item, or the content of a bracket atom between
  // its brackets, in the text the items were scanned from.
  std::string_view text_of(const SmartsItem& item, std::string_view text) const;
  // The number of a RingDigit or RingNumber item ("%nn" or "%(n...)").
  uint32_t ring_number(const SmartsItem& item, std::string_view text) const;
};

// The error for an item or token the grammar cannot take, placed at its
// first byte, which is the byte it names.
SmartsParseError unexpected_character(const TokenSpan& span, uint8_t character, std::string context);

std::expected<SmartsItems, SmartsParseError> parse_token_stream(const SmartsScanner& scanner,
                                                                const std::vector<ScannedToken>& tokens);

// Texts this long and longer are refused: positions are 32-bit.
inline constexpr size_t kMaxTextBytes = UINT32_MAX - 1;

// Nesting of brackets, groups and recursive SMARTS past this depth is refused.
inline constexpr size_t kMaxNestingDepth = 10000;
// Each level of recursive SMARTS is scanned again from its own text, and the
// queries built hold one another, so their nesting has a bound of its own,
// far beyond any real pattern.
inline constexpr size_t kMaxRecursionDepth = 256;

}  // namespace brevantis::smarts
