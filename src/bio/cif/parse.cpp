/*
 * Turns CIF text into a Document in three passes whose order matters: tokenize() cuts the whole
 * text into tokens, parse_items() groups them into pairs, loops and frames for each block, and
 * validate() looks for missing values and repeated names. The passes share tokens_, which is
 * complete before parsing starts and then stays unchanged, so references into it remain good. The
 * first error ends the run, so a bad token late in the text is reported ahead of a grammar error
 * near its start.
 */
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

#include "bio/cif/document.hpp"

namespace brevantis::bio::cif {
namespace {

enum class TokenKind : uint8_t { DataHeader, Global, LoopStart, SaveHeader, Stop, Tag, Value };

// Text is the word as written, except that headers lose their data_ or save_ prefix; a SaveHeader
// with empty text is the save_ that closes a frame. Line and column count from 1.
struct Token {
  TokenKind kind;
  std::string text;
  uint64_t line;
  uint64_t column;
};

bool is_space(uint8_t c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  }
  return out;
}

bool starts_with_ci(std::string_view s, std::string_view prefix) {
  if (s.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i) {
    char c = s[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    if (c != prefix[i]) return false;
  }
  return true;
}

char fold(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }

// Syntax errors count columns from 0 while tokens count from 1, so column 5 is reported as 4; a 0
// stays 0 instead of wrapping round.
uint64_t minus_one(uint64_t column) { return column == 0 ? 0 : column - 1; }

// Holds views of the text and source name, so both must outlive the parser. Call run() once per
// parser, because tokenize() appends to tokens_ without clearing it.
class Parser {
 public:
  Parser(std::string_view text, std::string_view source) : text_(text), source_(source) {}

  std::expected<Document, CifReadError> run() {
    if (auto t = tokenize(); !t) return std::unexpected(std::move(t).error());
    Document doc;
    doc.source = std::string(source_);
    // Text with nothing but blanks and comments ends here, which is why a Document has at least
    // one block.
    if (tokens_.empty())
      return std::unexpected(error(CifErrorKind::Syntax, 1, 0, "expected block header (data_)"));
    size_t pos = 0;
    while (pos < tokens_.size()) {
      const Token& head = tokens_[pos];
      if (head.kind != TokenKind::DataHeader && head.kind != TokenKind::Global) {
        return std::unexpected(
            error(CifErrorKind::Syntax, head.line, minus_one(head.column), "expected block header (data_)"));
      }
      Block block;
      block.line = head.line;
      // A bare data_ gets a space so that validate() can tell it from global_, whose empty name it
      // skips: several global_ blocks may coexist, but two bare data_ blocks clash.
      block.name = head.kind == TokenKind::Global ? std::string()
                   : head.text.empty()            ? std::string(" ")
                                                  : head.text;
      ++pos;
      // Stops at the next block header without consuming it, so the check above can fail only on
      // the very first token.
      auto items = parse_items(pos, false);
      if (!items) return std::unexpected(std::move(items).error());
      block.items = std::move(*items);
      doc.blocks.push_back(std::move(block));
    }
    if (auto v = validate(doc); !v) return std::unexpected(std::move(v).error());
    return doc;
  }

 private:
  CifReadError error(CifErrorKind kind, uint64_t line, uint64_t column, std::string message) const {
    return CifReadError(kind, std::string(source_), line, column, std::move(message));
  }

  std::expected<void, CifReadError> tokenize() {
    const size_t n = text_.size();
    size_t i = 0;
    uint64_t line = 1, column = 1;
    auto byte = [&](size_t k) { return static_cast<uint8_t>(text_[k]); };
    while (i < n) {
      const uint8_t c = byte(i);
      if (is_space(c)) {
        if (c == '\n') {
          ++line;
          column = 1;
        } else {
          ++column;
        }
        ++i;
        continue;
      }
      // A # opens a comment only where a token could start; a#b is one word. The line feed is left
      // for the blank branch, which counts the line.
      if (c == '#') {
        while (i < n && byte(i) != '\n') {
          ++i;
          ++column;
        }
        continue;
      }
      const uint64_t start_line = line, start_column = column;
      if (c == ';' && column == 1) {
        // A text field ends at the next ";" that stands first on a line.
        size_t k = i + 1;
        uint64_t l = line;
        size_t close = std::string_view::npos;
        while (k < n) {
          if (byte(k) == '\n') {
            ++l;
            if (k + 1 < n && byte(k + 1) == ';') {
              close = k + 1;
              break;
            }
          }
          ++k;
        }
        if (close == std::string_view::npos) {
          return std::unexpected(error(CifErrorKind::Syntax, start_line, 0, "unterminated text field"));
        }
        // Both semicolons and the line feed before the closing one stay in the token;
        // unquote_value() relies on that shape.
        tokens_.push_back(
            {TokenKind::Value, std::string(text_.substr(i, close + 1 - i)), start_line, start_column});
        // The closing semicolon stood in column 1, so scanning resumes at column 2 and a semicolon
        // straight after it cannot open another field.
        line = l;
        column = 2;
        i = close + 1;
        continue;
      }
      if (c == '\'' || c == '"') {
        size_t k = i + 1;
        uint64_t col = column + 1;
        bool closed = false;
        while (k < n) {
          const uint8_t b = byte(k);
          if (b == '\n') break;
          // A quote closes the string only before a blank, a # or the end of the text, so 'it's'
          // is one value holding an apostrophe.
          if (b == c && (k + 1 == n || is_space(byte(k + 1)) || byte(k + 1) == '#')) {
            closed = true;
            break;
          }
          // UTF-8 continuation bytes (10xxxxxx) add no column, so a two-byte letter counts as one.
          if ((b & 0xC0) != 0x80) ++col;
          ++k;
        }
        if (!closed) {
          // The column of the line feed or of the place past the end.
          return std::unexpected(error(CifErrorKind::Syntax, start_line, minus_one(col),
                                       c == '\'' ? "unterminated 'string'" : "unterminated \"string\""));
        }
        tokens_.push_back(
            {TokenKind::Value, std::string(text_.substr(i, k + 1 - i)), start_line, start_column});
        column = col + 1;
        i = k + 1;
        continue;
      }
      // Quoted strings and text fields were handled above and may hold such bytes; an unquoted
      // word must be printable ASCII.
      if (c < 0x21 || c > 0x7E) {
        return std::unexpected(error(CifErrorKind::Syntax, line, minus_one(column),
                                     "unexpected non-ASCII byte outside a quoted/text value"));
      }
      size_t k = i;
      while (k < n && !is_space(byte(k))) {
        const uint8_t b = byte(k);
        if (b < 0x21 || b > 0x7E) {
          return std::unexpected(error(CifErrorKind::Syntax, line, minus_one(column + (k - i)),
                                       "unexpected non-ASCII byte in unquoted value"));
        }
        ++k;
      }
      const std::string_view word = text_.substr(i, k - i);
      column += k - i;
      i = k;
      if (auto t = classify(word, start_line, start_column); !t) return std::unexpected(std::move(t).error());
    }
    return {};
  }

  // Sees unquoted words only, so a quoted 'loop_' stays a value. Keywords match in either case;
  // loop_, stop_ and global_ must be the whole word, so loop_x is a value.
  std::expected<void, CifReadError> classify(std::string_view word, uint64_t line, uint64_t column) {
    const std::string low = lower(word);
    TokenKind kind = TokenKind::Value;
    std::string text(word);
    if (starts_with_ci(low, "data_")) {
      kind = TokenKind::DataHeader;
      // Cut from word, not low, to keep the name's case: DATA_1Abc gives 1Abc.
      text = std::string(word.substr(5));
    } else if (low == "loop_") {
      kind = TokenKind::LoopStart;
    } else if (low == "save_") {
      kind = TokenKind::SaveHeader;
      text.clear();
    } else if (low == "stop_") {
      kind = TokenKind::Stop;
    } else if (low == "global_") {
      kind = TokenKind::Global;
    } else if (starts_with_ci(low, "save_")) {
      kind = TokenKind::SaveHeader;
      text = std::string(word.substr(5));
    } else if (word[0] == '_' && word.size() > 1) {
      kind = TokenKind::Tag;
    } else if (word[0] == '$' || word == "_") {
      return std::unexpected(error(CifErrorKind::Syntax, line, minus_one(column),
                                   "invalid unquoted CIF token " + std::string(word)));
    }
    tokens_.push_back({kind, std::move(text), line, column});
    return {};
  }

  CifReadError token_error(const Token& t, std::string message) const {
    return error(CifErrorKind::Syntax, t.line, minus_one(t.column), std::move(message));
  }

  // Frames nest one level only, so this calls itself at most once deep.
  std::expected<std::vector<Item>, CifReadError> parse_items(size_t& pos, bool in_frame) {
    std::vector<Item> items;
    // With in_frame set, the list must be ended by a bare save_, and pos moves past it. Otherwise
    // the list ends at a block header, where pos stays, or at the end of the tokens.
    while (pos < tokens_.size()) {
      const Token& t = tokens_[pos];
      switch (t.kind) {
        case TokenKind::DataHeader:
        case TokenKind::Global:
          if (in_frame) return std::unexpected(token_error(t, "parse error"));
          return items;
        case TokenKind::SaveHeader:
          if (t.text.empty()) {
            if (!in_frame) return std::unexpected(token_error(t, "parse error"));
            ++pos;
            return items;
          } else {
            if (in_frame) return std::unexpected(token_error(t, "nested or unnamed save_ frame"));
            Frame frame;
            frame.name = t.text;
            frame.line = t.line;
            ++pos;
            auto inner = parse_items(pos, true);
            if (!inner) return std::unexpected(std::move(inner).error());
            frame.items = std::move(*inner);
            items.push_back(Item{std::move(frame)});
          }
          break;
        case TokenKind::Stop:
        case TokenKind::Value:
          return std::unexpected(token_error(t, "parse error"));
        case TokenKind::Tag: {
          Pair pair;
          pair.tag = t.text;
          pair.tag_line = t.line;
          ++pos;
          // A tag without a value is stored empty when the next token starts a line or the text
          // ends, and validate() later reports it as MissingValue. If the next token stands
          // further along, such as a second tag on the same line, it is a syntax error at that
          // token.
          if (pos < tokens_.size()) {
            const Token& next = tokens_[pos];
            if (next.kind == TokenKind::Value) {
              pair.value = CifValue{next.text, next.line, next.column};
              ++pos;
            } else if (next.column != 1) {
              return std::unexpected(token_error(next, "parse error after tag"));
            }
          }
          items.push_back(Item{std::move(pair)});
          break;
        }
        case TokenKind::LoopStart: {
          Loop loop;
          loop.line = t.line;
          ++pos;
          if (pos >= tokens_.size()) {
            return std::unexpected(error(CifErrorKind::Syntax, loop.line, 0, "loop_ without tags"));
          }
          if (tokens_[pos].kind != TokenKind::Tag) {
            return std::unexpected(token_error(tokens_[pos], "loop_ without tags"));
          }
          while (pos < tokens_.size() && tokens_[pos].kind == TokenKind::Tag)
            loop.tags.push_back(tokens_[pos++].text);
          while (pos < tokens_.size() && tokens_[pos].kind == TokenKind::Value) {
            const Token& v = tokens_[pos++];
            loop.values.push_back(CifValue{v.text, v.line, v.column});
          }
          if (pos < tokens_.size() && tokens_[pos].kind == TokenKind::Stop) ++pos;
          // At least one tag is certain here, so the divisor is not zero. A loop with no values
          // passes; 7 values under 3 tags leave 1 over and fail.
          if (loop.values.size() % loop.tags.size() != 0) {
            return std::unexpected(error(CifErrorKind::Syntax, loop.line, 0,
                                         "Wrong number of values in loop " + common_prefix(loop.tags) + "*"));
          }
          items.push_back(Item{std::move(loop)});
          break;
        }
      }
    }
    if (in_frame) {
      const uint64_t last = tokens_.empty() ? 1 : tokens_.back().line;
      return std::unexpected(error(CifErrorKind::Syntax, last, 0, "unterminated save_ frame"));
    }
    return items;
  }

  // Needs at least one tag. Compares without regard to case but answers in the first tag's
  // spelling: _cell.a and _Cell.b give "_cell." for the error message.
  static std::string common_prefix(const std::vector<std::string>& tags) {
    size_t len = tags.front().size();
    for (const auto& tag : tags) {
      size_t k = 0;
      while (k < len && k < tag.size() && fold(tag[k]) == fold(tags.front()[k])) ++k;
      len = k;
    }
    return tags.front().substr(0, len);
  }

  static const Pair* first_missing(const std::vector<Item>& items) {
    for (const Item& item : items) {
      if (const Pair* p = item.pair(); p && !p->value) return p;
      if (const Frame* f = item.frame()) {
        for (const Item& inner : f->items) {
          if (const Pair* p = inner.pair(); p && !p->value) return p;
        }
      }
    }
    return nullptr;
  }

  // Checks run over the whole document one kind at a time: a missing value in the last block is
  // reported before a repeated name in the first. These errors carry column 1, not a token's
  // column.
  std::expected<void, CifReadError> validate(const Document& doc) const {
    for (const Block& block : doc.blocks) {
      if (const Pair* p = first_missing(block.items)) {
        return std::unexpected(error(CifErrorKind::MissingValue, p->tag_line, 1, p->tag + " has no value"));
      }
    }
    std::unordered_set<std::string> names;
    for (const Block& block : doc.blocks) {
      if (block.name.empty()) continue;
      if (!names.insert(lower(block.name)).second) {
        return std::unexpected(
            error(CifErrorKind::DuplicateName, block.line, 1, "duplicate block name: " + block.name));
      }
    }
    for (const Block& block : doc.blocks) {
      // Tags and frame names are kept apart and start afresh in each block, so two blocks may use
      // the same tag. Pairs and loops share one set: a pair's tag may not return as a loop column.
      std::unordered_set<std::string> tags, frames;
      for (const Item& item : block.items) {
        if (const Pair* p = item.pair()) {
          if (!tags.insert(lower(p->tag)).second) {
            return std::unexpected(
                error(CifErrorKind::DuplicateName, p->tag_line, 1, "duplicate tag " + p->tag));
          }
        } else if (const Loop* l = item.loop()) {
          for (const auto& tag : l->tags) {
            if (!tags.insert(lower(tag)).second) {
              return std::unexpected(error(CifErrorKind::DuplicateName, l->line, 1, "duplicate tag " + tag));
            }
          }
        } else if (const Frame* f = item.frame()) {
          if (!frames.insert(lower(f->name)).second) {
            return std::unexpected(
                error(CifErrorKind::DuplicateName, f->line, 1, "duplicate save_" + f->name));
          }
        }
      }
    }
    return {};
  }

  std::string_view text_;
  std::string_view source_;
  std::vector<Token> tokens_;
};

}  // namespace

// The result owns copies of its strings, so text and source need to live only through this call.
std::expected<Document, CifReadError> parse_document(std::string_view text, std::string_view source) {
  return Parser(text, source).run();
}

}  // namespace brevantis::bio::cif
