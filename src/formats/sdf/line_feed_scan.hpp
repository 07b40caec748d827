#pragma once

// The line feeds of a run of text, found sixty-four bytes at a time, with
// whether the bytes looked at were all ASCII. A record's lines are taken
// from the reader's buffer this way: one pass finds where they end and, for
// the usual all-ASCII text, shows them valid UTF-8 without another pass.
// A line as long as the one before it is shown whole without the scan.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace brevantis::formats::sdf {

class LineFeedScan {
 public:
  explicit LineFeedScan(std::string_view text)
      : text_(text), last_whole_(text.size() >= kChunk ? text.size() - kChunk : 0) {
    if (text.size() >= kChunk) {
      load_whole(0);
    } else {
      load_part(0);
    }
  }

  // The chunk at hand: where it starts in the text, and bit i for a line
  // feed at byte start + i.
  size_t chunk_start() const { return chunk_; }
  uint64_t chunk_feeds() const { return feeds_; }
  // Moves to the next chunk; false, staying put, when the text has no more.
  bool advance() {
    const size_t next = chunk_ + kChunk;
    // Every chunk but the last is whole: one comparison tells them apart
    // (the first chunk starts below `kChunk`, so no later one starts at or
    // below `last_whole_` when the text holds no whole chunk).
    if (next <= last_whole_) {
      load_whole(next);
      return true;
    }
    if (next >= text_.size()) return false;
    load_part(next);
    return true;
  }
  // Moves to the chunk that starts at byte `at` of the text, for a reader
  // that took the lines before it another way.
  void restart(size_t at) {
    if (text_.size() >= kChunk && at <= last_whole_) {
      load_whole(at);
    } else {
      load_part(at);
    }
  }
  static constexpr size_t kChunk = 64;

  // Whether every byte of the chunks looked at so far is ASCII.
  bool seen_ascii() const { return high_ == 0; }

 private:

  // The masks of the chunk at `at`, which the text holds whole: bit i for
  // byte at + i.
  void load_whole(size_t at) {
    chunk_ = at;
    const char* s = text_.data() + at;
    load_bytes(s, kChunk);
  }

  // The same for the last chunk, which the text holds only in part.
  void load_part(size_t at) {
    chunk_ = at;
    load_bytes(text_.data() + at, text_.size() - at);
  }

  // The masks of the `n` bytes (at most `kChunk`) at `s`.
  void load_bytes(const char* s, size_t n) {
    uint64_t feeds = 0;
    uint32_t high = 0;
    size_t i = 0;
    for (; i < n; ++i) {
      feeds |= static_cast<uint64_t>(s[i] == '\n') << i;
      high |= static_cast<uint32_t>(static_cast<unsigned char>(s[i]) >> 7);
    }
    feeds_ = feeds;
    high_ |= high;
  }

  std::string_view text_;
  // Where the last chunk the text holds whole starts (0 when it holds
  // none).
  size_t last_whole_;
  size_t chunk_ = 0;
  uint64_t feeds_ = 0;
  uint32_t high_ = 0;
};

// The line lengths a run of lines of one length is taken for: a writer's
// atom and bond lines, and most other lines a run of which has one length.
inline constexpr size_t kShortestSameLine = 8;
inline constexpr size_t kLongestSameLine = 80;

// Whether the `n` bytes at `p` are all printable ASCII (space to DEL).
inline bool printable_bytes(const char* p, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    if (static_cast<unsigned char>(p[i]) < 0x20 || static_cast<unsigned char>(p[i]) >= 0x80) return false;
  }
  return true;
}

// Whether the text at `p` (before `end`) starts with a line of exactly `n`
// bytes of printable ASCII (space to DEL): the byte after them a line feed,
// and none of them a line feed, carriage return, tab or byte of a wide
// character, so that the line is valid UTF-8 as well. The lines of a block
// come in runs of one length, and a line of the length of the one before it
// is shown so without looking for its line feed.
inline bool line_of_length(const char* p, const char* end, size_t n) {
  return static_cast<size_t>(end - p) > n && p[n] == '\n' && printable_bytes(p, n);
}

}  // namespace brevantis::formats::sdf
