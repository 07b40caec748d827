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

// The line lengths `with_line_check` takes: a writer's atom and bond lines,
// and most other lines a run of which has one length. From
// `kShortestWideLine` on, a line is looked at in loads of sixteen bytes that
// lie inside it; a shorter one in one load that may run past it.
inline constexpr size_t kShortestSameLine = 8;
inline constexpr size_t kShortestWideLine = 16;
inline constexpr size_t kLongestSameLine = 80;

// Whether the text before `end` holds no byte `n` bytes past `p`. Told by
// the addresses, which lets the compiler work out `end` minus a run's
// length once a run rather than the room left a line.
inline bool ends_within(const char* p, size_t n, const char* end) {
  return reinterpret_cast<uintptr_t>(p) + n >= reinterpret_cast<uintptr_t>(end);
}

// Whether the `n` bytes at `p` are all printable ASCII (space to DEL).
inline bool printable_bytes(const char* p, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    if (static_cast<unsigned char>(p[i]) < 0x20 || static_cast<unsigned char>(p[i]) >= 0x80) return false;
  }
  return true;
}

// The check for `n` from `kShortestSameLine` up to
// `kShortestWideLine`: one load of sixteen bytes, whose bytes from `n` on
// are not looked at, where the text holds them.
inline bool short_line_of_length(const char* p, const char* end, size_t n) {
#if defined(__SSE2__)
  if (ends_within(p, kShortestWideLine - 1, end)) {
    return static_cast<size_t>(end - p) > n && p[n] == '\n' && printable_bytes(p, n);
  }
  if (p[n] != '\n') return false;
  const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  const unsigned printable = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpgt_epi8(bytes, _mm_set1_epi8(0x1F))));
  const unsigned past_line = (0xFFFFu << n) & 0xFFFFu;
  return (printable | past_line) == 0xFFFFu;
#else
  return static_cast<size_t>(end - p) > n && p[n] == '\n' && printable_bytes(p, n);
#endif
}

// The check for `n` from `kShortestWideLine` to `kLongestSameLine`:
// five loads of sixteen bytes, overlapping where the line is shorter than
// eighty. `kFullLine`: `n` is `kFullWideLine` or more, so that the loads at
// 16, 32 and 48 lie inside the line where they are, and only the last one
// moves with the length.
inline constexpr size_t kFullWideLine = 64;
template <bool kFullLine>
inline bool wide_line_of_length(const char* p, const char* end, size_t n) {
  if (ends_within(p, n, end) || p[n] != '\n') return false;
#if defined(__SSE2__)
  // Bytes from 0x80 up are negative, so one signed comparison with 0x1F
  // rules out the control bytes and the wide ones.
  const __m128i controls = _mm_set1_epi8(0x1F);
  const auto printable = [&](size_t at) {
    return _mm_cmpgt_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + at)), controls);
  };
  const size_t last = n - 16;
  const auto inside = [&](size_t at) { return kFullLine ? at : std::min<size_t>(at, last); };
  const __m128i all = _mm_and_si128(_mm_and_si128(_mm_and_si128(printable(0), printable(inside(16))),
                                                  _mm_and_si128(printable(inside(32)), printable(inside(48)))),
                                    printable(last));
  return _mm_movemask_epi8(all) == 0xFFFF;
#else
  return printable_bytes(p, n);
#endif
}

// Calls `f` with the check of whether the text at `p` (before `end`) starts
// with a line of exactly `n` bytes, `n` from `kShortestSameLine` to
// `kLongestSameLine`, of printable ASCII (space to DEL): the byte after them
// a line feed, and none of them a line feed, carriage return, tab or byte of
// a wide character, so that the line is valid UTF-8 as well. The check is
// `bool(const char* p, const char* end, size_t n)`, chosen for `n` here, and
// `f` calls it for lines of that length only. The lines of a block come in
// runs of one length, and a line of the length of the one before it is shown
// so without looking for its line feed: the choice is made once a run.
template <class F>
inline bool with_line_check(size_t n, F&& f) {
  return n < kShortestWideLine
             ? f([](const char* p, const char* end, size_t k) { return short_line_of_length(p, end, k); })
         : n < kFullWideLine
             ? f([](const char* p, const char* end, size_t k) { return wide_line_of_length<false>(p, end, k); })
             : f([](const char* p, const char* end, size_t k) { return wide_line_of_length<true>(p, end, k); });
}

}  // namespace brevantis::formats::sdf
