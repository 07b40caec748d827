#pragma once

// The line feeds of a run of text, found sixty-four bytes at a time, with
// whether the bytes looked at were all ASCII. A record's lines are taken
// from the reader's buffer this way: one pass finds where they end and, for
// the usual all-ASCII text, shows them valid UTF-8 without another pass.

#include <cstddef>
#include <cstdint>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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
  static constexpr size_t kChunk = 64;

  // Whether every byte of the chunks looked at so far is ASCII.
  bool seen_ascii() const {
#if defined(__SSE2__)
    if (_mm_movemask_epi8(wide_) != 0) return false;
#endif
    return high_ == 0;
  }

 private:
  // A line of a record is some seventy bytes: a chunk of `kChunk` bytes
  // holds about one line end, so the chunks cost no more steps than the
  // lines.
  static constexpr size_t kPiece = 16;

#if defined(__SSE2__)
  // Bit i for a line feed at byte i of the sixteen.
  static uint64_t feed_mask(__m128i bytes) {
    return static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, _mm_set1_epi8('\n'))));
  }
#endif

  // The masks of the chunk at `at`, which the text holds whole: bit i for
  // byte at + i.
  void load_whole(size_t at) {
    chunk_ = at;
    const char* s = text_.data() + at;
#if defined(__SSE2__)
    const __m128i b0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s));
    const __m128i b1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 16));
    const __m128i b2 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 32));
    const __m128i b3 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 48));
    // The bytes are gathered in one register over the whole text, whose
    // high bits are read once, when asked.
    wide_ = _mm_or_si128(wide_, _mm_or_si128(_mm_or_si128(b0, b1), _mm_or_si128(b2, b3)));
    feeds_ = feed_mask(b0) | feed_mask(b1) << 16 | feed_mask(b2) << 32 | feed_mask(b3) << 48;
#else
    load_bytes(s, kChunk);
#endif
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
#if defined(__SSE2__)
    for (; i + kPiece <= n; i += kPiece) {
      const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
      feeds |= feed_mask(bytes) << i;
      wide_ = _mm_or_si128(wide_, bytes);
    }
#endif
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
#if defined(__SSE2__)
  __m128i wide_ = _mm_setzero_si128();
#endif
};

}  // namespace brevantis::formats::sdf
