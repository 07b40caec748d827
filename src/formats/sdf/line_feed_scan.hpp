#pragma once

// The line feeds of a run of text, found sixteen bytes at a time, with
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
  explicit LineFeedScan(std::string_view text) : text_(text) { load(0); }

  // The offset of the next line feed after the last one handed out; npos
  // when there is none.
  size_t next() {
    while (feeds_ == 0) {
      if (chunk_ + kChunk >= text_.size()) return std::string_view::npos;
      load(chunk_ + kChunk);
    }
    const size_t at = chunk_ + static_cast<size_t>(__builtin_ctz(feeds_));
    feeds_ &= feeds_ - 1;
    return at;
  }

  // Whether every byte of the chunks looked at so far, and so every byte
  // before the last line feed handed out, is ASCII. False may also come
  // from bytes past that line feed in its chunk.
  bool seen_ascii() const { return high_ == 0; }

 private:
  static constexpr size_t kChunk = 16;

  // The masks of the chunk at `at`: bit i for byte at + i.
  void load(size_t at) {
    chunk_ = at;
    const size_t left = text_.size() - at;
    const char* s = text_.data() + at;
#if defined(__SSE2__)
    if (left >= kChunk) {
      const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s));
      feeds_ = static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, _mm_set1_epi8('\n'))));
      high_ |= static_cast<uint32_t>(_mm_movemask_epi8(bytes));
      return;
    }
#endif
    const size_t n = left < kChunk ? left : kChunk;
    uint32_t feeds = 0;
    uint32_t high = 0;
    for (size_t i = 0; i < n; ++i) {
      feeds |= static_cast<uint32_t>(s[i] == '\n') << i;
      high |= static_cast<uint32_t>(static_cast<unsigned char>(s[i]) >> 7) << i;
    }
    feeds_ = feeds;
    high_ |= high;
  }

  std::string_view text_;
  size_t chunk_ = 0;
  uint32_t feeds_ = 0;
  uint32_t high_ = 0;
};

}  // namespace brevantis::formats::sdf
