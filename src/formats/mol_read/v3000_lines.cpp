#include "formats/mol_read/v3000_lines.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <limits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "formats/mol_read/fields.hpp"
#include "support/try.hpp"

namespace brevantis::formats::mol_read {
namespace {

constexpr std::string_view kPrefix = "M  V30 ";


MolReadError not_v3000(size_t line_number) {
  return parse_error(fmt::format("Line {} does not start with 'M  V30 '\n", line_number));
}

std::string_view cut_at_nul(std::string_view text) {
  const size_t nul = text.find('\0');
  return nul == std::string_view::npos ? text : text.substr(0, nul);
}

}  // namespace

std::string ascii_upper(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return out;
}

bool starts_with_upper(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i) {
    char c = text[i];
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (c != prefix[i]) return false;
  }
  return true;
}

std::string_view trim_white(std::string_view text) {
  while (!text.empty() && is_space(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_space(text.back())) text.remove_suffix(1);
  return text;
}

std::expected<void, MolReadError> read_v3000_line_into(std::span<const std::string_view> lines, size_t& index,
                                                       MolLineCursor& cursor, V3000Line& out) {
  const size_t n = lines.size();
  out.text.clear();
  cursor.raise(std::min(index + 1, n));
  if (index >= n) {
    cursor.at_end = true;
    return std::unexpected(not_v3000(index + 1));
  }
  const size_t first = index + 1;
  while (true) {
    const size_t number = index + 1;
    const std::string_view line = without_cr(lines[index]);
    ++index;
    if (!line.starts_with(kPrefix)) return std::unexpected(not_v3000(number));
    std::string_view body = line.substr(kPrefix.size());
    if (!body.ends_with('-')) {
      out.line = number;
      if (number == first) {
        out.body = body;
      } else {
        out.text += body;
        out.body = out.text;
      }
      return {};
    }
    body.remove_suffix(1);
    out.text += body;
    cursor.raise(std::min(index + 1, n));
    if (index >= n) {
      cursor.at_end = true;
      return std::unexpected(not_v3000(n + 1));
    }
  }
}

std::expected<V3000Line, MolReadError> read_v3000_line(std::span<const std::string_view> lines, size_t& index,
                                                       MolLineCursor& cursor) {
  V3000Line out;
  BV_TRY(read_v3000_line_into(lines, index, cursor, out));
  if (out.body.data() != out.text.data()) out.text = out.body;
  out.body = {};
  return out;
}

namespace {

bool is_token_separator(char c) { return c == ' ' || c == '\t'; }

// Bytes that neither end a token nor open or close a quote or a group: a
// token runs over them whatever its depth, so they need none of the tests.
constexpr std::array<bool, 256> kPlainTokenBytes = [] {
  std::array<bool, 256> plain{};
  plain.fill(true);
  for (const unsigned char c : {' ', '\t', '"', '(', ')'}) plain[c] = false;
  return plain;
}();

// The position of the quote that closes the one at `open`, a doubled quote
// inside standing for one; the text's size when none closes it.
size_t closing_quote(std::string_view text, size_t open) {
  size_t i = open + 1;
  while (i < text.size()) {
    if (text[i] != '"') {
      ++i;
    } else if (i + 1 < text.size() && text[i + 1] == '"') {
      i += 2;
    } else {
      return i;
    }
  }
  return text.size();
}

}  // namespace

namespace {

constexpr size_t kChunk = 16;
constexpr size_t kWindow = 64;

// Per byte of the 16 at `s`: bit i set for a byte of a token (neither space
// nor tab), and whether any of them opens or closes a quote or a group.
struct ChunkMasks {
  uint32_t token_bytes;
  bool grouping;
};

[[gnu::always_inline]] inline ChunkMasks chunk_masks(const char* s) {
#if defined(__SSE2__)
  const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s));
  const __m128i separators =
      _mm_or_si128(_mm_cmpeq_epi8(bytes, _mm_set1_epi8(' ')), _mm_cmpeq_epi8(bytes, _mm_set1_epi8('\t')));
  const __m128i grouping =
      _mm_or_si128(_mm_cmpeq_epi8(bytes, _mm_set1_epi8('"')),
                   _mm_or_si128(_mm_cmpeq_epi8(bytes, _mm_set1_epi8('(')), _mm_cmpeq_epi8(bytes, _mm_set1_epi8(')'))));
  return {~static_cast<uint32_t>(_mm_movemask_epi8(separators)) & 0xFFFFu, _mm_movemask_epi8(grouping) != 0};
#else
  ChunkMasks masks{0, false};
  for (size_t i = 0; i < kChunk; ++i) {
    masks.token_bytes |= static_cast<uint32_t>(!is_token_separator(s[i])) << i;
    masks.grouping |= s[i] == '"' || s[i] == '(' || s[i] == ')';
  }
  return masks;
#endif
}

// The token bytes of the window of up to 64 bytes at `at`, bit i for byte
// at + i; the bits past the text are clear. False for a window with a quote
// or a parenthesis.
[[gnu::always_inline]] inline bool window_token_bytes(std::string_view text, size_t at, uint64_t& bits) {
  bits = 0;
  bool grouping = false;
  const size_t end = std::min(text.size(), at + kWindow);
  for (size_t c = at; c < end; c += kChunk) {
    ChunkMasks masks;
    if (end - c >= kChunk) {
      masks = chunk_masks(text.data() + c);
    } else {
      // The tail in a padded copy, the bytes past the text read as spaces.
      char tail[kChunk];
      std::memset(tail, ' ', kChunk);
      std::memcpy(tail, text.data() + c, end - c);
      masks = chunk_masks(tail);
    }
    bits |= uint64_t{masks.token_bytes} << (c - at);
    grouping |= masks.grouping;
  }
  return !grouping;
}

}  // namespace

namespace {

// The split of a text shorter than one vector, as bond lines mostly are,
// byte by byte: copying it out to a padded vector costs more.
bool split_short_at_blanks(std::string_view text, std::vector<std::string_view>& tokens) {
  const char* p = text.data();
  const char* const end = p + text.size();
  while (true) {
    while (p != end && is_token_separator(*p)) ++p;
    if (p == end) return true;
    const char* const start = p;
    while (p != end && kPlainTokenBytes[static_cast<unsigned char>(*p)]) ++p;
    if (p != end && !is_token_separator(*p)) {
      tokens.clear();
      return false;
    }
    tokens.emplace_back(start, static_cast<size_t>(p - start));
  }
}

}  // namespace

bool split_at_blanks(std::string_view text, std::vector<std::string_view>& tokens) {
  tokens.clear();
  if (text.size() < kChunk) return split_short_at_blanks(text, tokens);
  const size_t n = text.size();
  // The start of a token that runs on past the window before.
  size_t open = std::string_view::npos;
  for (size_t at = 0; at < n; at += kWindow) {
    uint64_t bits;
    if (!window_token_bytes(text, at, bits)) {
      tokens.clear();
      return false;
    }
    if (open != std::string_view::npos) {
      if (~bits == 0) continue;
      const size_t end = static_cast<size_t>(std::countr_zero(~bits));
      tokens.emplace_back(text.data() + open, at + end - open);
      open = std::string_view::npos;
      bits &= ~uint64_t{0} << end;
    }
    while (bits != 0) {
      const size_t start = static_cast<size_t>(std::countr_zero(bits));
      // The run of token bytes from `start`: zeros come in from the top.
      const size_t length = static_cast<size_t>(std::countr_one(bits >> start));
      if (start + length == kWindow) {
        open = at + start;
        break;
      }
      tokens.emplace_back(text.data() + at + start, length);
      bits &= ~uint64_t{0} << (start + length);
    }
  }
  if (open != std::string_view::npos) tokens.push_back(text.substr(open));
  return true;
}

void tokenize_v3000_line(std::string_view text, std::vector<std::string_view>& tokens) {
  if (!split_at_blanks(text, tokens)) tokenize_v3000_groups(text, tokens);
}

void tokenize_v3000_groups(std::string_view text, std::vector<std::string_view>& tokens) {
  tokens.clear();
  const size_t n = text.size();
  size_t i = 0;
  while (true) {
    while (i < n && is_token_separator(text[i])) ++i;
    if (i == n) return;
    // A token runs to the next separator outside parentheses and quotes; a
    // quote opens only outside parentheses.
    const size_t start = i;
    size_t depth = 0;
    while (i < n) {
      const char c = text[i];
      if (kPlainTokenBytes[static_cast<unsigned char>(c)]) {
        ++i;
        continue;
      }
      if (is_token_separator(c)) {
        if (depth == 0) break;
      } else if (c == '"' && depth == 0) {
        i = closing_quote(text, i);
        if (i == n) break;
      } else if (c == '(') {
        ++depth;
      } else if (c == ')' && depth > 0) {
        --depth;
      }
      ++i;
    }
    tokens.push_back(text.substr(start, i - start));
  }
}

std::string unquote_v3000(std::string_view text) {
  if (!quoted_v3000(text)) return std::string(text);
  std::string out;
  const std::string_view inner = text.substr(1, text.size() - 2);
  out.reserve(inner.size());
  for (size_t i = 0; i < inner.size(); ++i) {
    out += inner[i];
    if (inner[i] == '"' && i + 1 < inner.size() && inner[i + 1] == '"') ++i;
  }
  return out;
}

std::expected<uint32_t, MolReadError> parse_v3000_count(std::string_view token, std::string_view field,
                                                        size_t line_number) {
  const std::string_view text = cut_at_nul(token);
  auto fail = [&] { return std::unexpected(MolReadError::Field{std::string(field), line_number, std::string(token)}); };
  size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  if (i < text.size() && text[i] == '+') ++i;
  uint64_t value = 0;
  for (; i < text.size() && is_digit(text[i]); ++i) {
    value = value * 10 + static_cast<uint64_t>(text[i] - '0');
    if (value > std::numeric_limits<uint32_t>::max()) return fail();
  }
  for (; i < text.size(); ++i) {
    if (text[i] != ' ') return fail();
  }
  return static_cast<uint32_t>(value);
}

std::optional<std::pair<std::string, std::string>> split_v3000_keyword(std::string_view token) {
  const size_t eq = token.find('=');
  if (eq == std::string_view::npos) return std::nullopt;
  const std::string_view value = token.substr(eq + 1);
  // An "=" inside a quoted value belongs to the value.
  if (!quoted_v3000(value) && value.find('=') != std::string_view::npos) return std::nullopt;
  return std::pair{ascii_upper(token.substr(0, eq)), unquote_v3000(value)};
}

std::expected<int32_t, MolReadError> parse_v3000_int_value(std::string_view value, std::string_view field,
                                                           size_t line_number) {
  const std::string_view text = cut_at_nul(value);
  auto fail = [&] { return std::unexpected(MolReadError::Field{std::string(field), line_number, std::string(value)}); };
  for (char c : text) {
    if (!is_digit(c) && c != ' ' && c != '+' && c != '-') return fail();
  }
  size_t i = 0;
  while (i < text.size() && is_space(text[i])) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }
  int64_t magnitude = 0;
  for (; i < text.size() && is_digit(text[i]); ++i) {
    magnitude = magnitude * 10 + (text[i] - '0');
    if (magnitude > int64_t{std::numeric_limits<int32_t>::max()} + 1) return fail();
  }
  const int64_t signed_value = negative ? -magnitude : magnitude;
  if (signed_value > std::numeric_limits<int32_t>::max()) return fail();
  return static_cast<int32_t>(signed_value);
}

}  // namespace brevantis::formats::mol_read
