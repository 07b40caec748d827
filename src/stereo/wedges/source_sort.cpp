/*
 * Sorts spans in place by quicksort partitioning, with a heap sort fallback once a depth limit is
 * spent and one closing insertion pass. Partitioning leaves blocks of at most 16 elements unsorted
 * inside but in order relative to one another, and the insertion pass relies on that to run
 * without bounds checks. The sort is not stable: the order of equal keys follows from the exact
 * comparisons and swaps, so changing the threshold, the pivot choice or a comparison can change
 * the result.
 */
#include "stereo/wedges/source_sort.hpp"

#include <bit>
#include <utility>

namespace brevantis::stereo::wedges::source_sort {
namespace {

constexpr ptrdiff_t kThreshold = 16;

template <class T, class Less>
class Introsort {
 public:
  Introsort(std::span<T> items, Less less) : v_(items), less_(less) {}

  void run() {
    const ptrdiff_t n = static_cast<ptrdiff_t>(v_.size());
    if (n < 2) return;
    // Twice the floor of log2 n: for n = 100 the bit width is 7, so the limit is 12.
    const auto depth = 2 * static_cast<ptrdiff_t>(std::bit_width(static_cast<size_t>(n)) - 1);
    loop(0, n, depth);
    final_insertion(n);
  }

 private:
  // Recursion depth is bounded by the depth limit, twice the logarithm of n.
  void loop(ptrdiff_t first, ptrdiff_t last, ptrdiff_t depth) {
    while (last - first > kThreshold) {
      if (depth == 0) {
        heap_sort(first, last);
        return;
      }
      --depth;
      median_to_first(first, first + 1, first + (last - first) / 2, last - 1);
      const ptrdiff_t cut = partition(first + 1, last, first);
      // Recurses into the upper part and loops on the lower one, which keeps the pivot at its
      // first position.
      loop(cut, last, depth);
      last = cut;
    }
  }

  bool less(ptrdiff_t a, ptrdiff_t b) const { return less_(v_[a], v_[b]); }
  void swap_at(ptrdiff_t a, ptrdiff_t b) { std::swap(v_[a], v_[b]); }

  void median_to_first(ptrdiff_t result, ptrdiff_t a, ptrdiff_t b, ptrdiff_t c) {
    if (less(a, b)) {
      if (less(b, c))
        swap_at(result, b);
      else if (less(a, c))
        swap_at(result, c);
      else
        swap_at(result, a);
    } else if (less(a, c)) {
      swap_at(result, a);
    } else if (less(b, c)) {
      swap_at(result, c);
    } else {
      swap_at(result, b);
    }
  }

  // Has no bounds checks: the median of three placed at the pivot leaves one element not less and
  // one not greater than it in the range, and these stop the two scans.
  ptrdiff_t partition(ptrdiff_t left, ptrdiff_t right, ptrdiff_t pivot) {
    while (true) {
      while (less(left, pivot)) ++left;
      --right;
      while (less(pivot, right)) --right;
      if (!(left < right)) return left;
      swap_at(left, right);
      ++left;
    }
  }

  // The hole travels down to a leaf, then the value climbs back up.
  void sift(ptrdiff_t base, ptrdiff_t hole, ptrdiff_t len, T value) {
    const ptrdiff_t top = hole;
    ptrdiff_t child = hole;
    while (child < (len - 1) / 2) {
      child = 2 * (child + 1);
      if (less_(v_[base + child], v_[base + child - 1])) --child;
      v_[base + hole] = std::move(v_[base + child]);
      hole = child;
    }
    // With an even length the last parent has a left child only. For len = 4 and the hole at 1,
    // child becomes 4 and the value at 3 moves up.
    if ((len & 1) == 0 && child == (len - 2) / 2) {
      child = 2 * (child + 1);
      v_[base + hole] = std::move(v_[base + child - 1]);
      hole = child - 1;
    }
    ptrdiff_t parent = (hole - 1) / 2;
    while (hole > top && less_(v_[base + parent], value)) {
      v_[base + hole] = std::move(v_[base + parent]);
      hole = parent;
      parent = (hole - 1) / 2;
    }
    v_[base + hole] = std::move(value);
  }

  void heap_sort(ptrdiff_t first, ptrdiff_t last) {
    const ptrdiff_t len = last - first;
    if (len >= 2) {
      for (ptrdiff_t parent = (len - 2) / 2;; --parent) {
        T value = std::move(v_[first + parent]);
        sift(first, parent, len, std::move(value));
        if (parent == 0) break;
      }
    }
    for (ptrdiff_t end = len - 1; end >= 1; --end) {
      T value = std::move(v_[first + end]);
      v_[first + end] = std::move(v_[first]);
      sift(first, 0, end, std::move(value));
    }
  }

  // Needs an element not greater than the value somewhere before it, since nothing else ends the
  // scan.
  void unguarded_linear_insert(ptrdiff_t at) {
    T value = std::move(v_[at]);
    ptrdiff_t next = at - 1;
    while (less_(value, v_[next])) {
      v_[at] = std::move(v_[next]);
      at = next;
      --next;
    }
    v_[at] = std::move(value);
  }

  void insertion_sort(ptrdiff_t first, ptrdiff_t last) {
    if (first == last) return;
    for (ptrdiff_t i = first + 1; i != last; ++i) {
      if (less(i, first)) {
        T value = std::move(v_[i]);
        for (ptrdiff_t k = i; k > first; --k) v_[k] = std::move(v_[k - 1]);
        v_[first] = std::move(value);
      } else {
        unguarded_linear_insert(i);
      }
    }
  }

  void final_insertion(ptrdiff_t n) {
    if (n > kThreshold) {
      insertion_sort(0, kThreshold);
      // The smallest element already lies within the first 16 positions, now sorted, so no scan
      // runs past index 0.
      for (ptrdiff_t i = kThreshold; i < n; ++i) unguarded_linear_insert(i);
    } else {
      insertion_sort(0, n);
    }
  }

  std::span<T> v_;
  Less less_;
};

}  // namespace

// Each index must be below keys.size(); the incoming order of the indices affects how equal keys
// come out.
void sort_indices_by_key(std::span<size_t> indices, std::span<const int32_t> keys) {
  auto less = [keys](size_t a, size_t b) { return keys[a] < keys[b]; };
  Introsort<size_t, decltype(less)>(indices, less).run();
}

void sort_records_by_key_desc(std::span<KeyedRecord> records) {
  auto less = [](const KeyedRecord& a, const KeyedRecord& b) { return a.key > b.key; };
  Introsort<KeyedRecord, decltype(less)>(records, less).run();
}

}  // namespace brevantis::stereo::wedges::source_sort
