#include "canon/symmetry/canon_orbits.hpp"

#include <algorithm>
#include <numeric>
#include <vector>

namespace brevantis::canon {
namespace {

// Searches for symmetries before giving up, and the work each may do per
// atom and neighbour slot.
constexpr size_t kMaxSearches = 8;
constexpr size_t kWorkPerSlot = 48;

uint64_t mix(uint64_t x) {
  x += 0x9E3779B97F4A7C15ull;
  x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
  x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
  return x ^ (x >> 31);
}

// An ordered partition of the atoms, refined by neighbour colours and split
// by individualising atoms until every cell holds one. An atom's colour is
// the first position of its cell, so that two searches from atoms a
// symmetry maps onto each other give cells in the same positions: the
// labellings they end with then differ by that symmetry.
class Labelling {
 public:
  Labelling(const CanonGraph& graph, std::span<const int32_t> classes, std::span<const uint32_t> start_order,
            size_t budget)
      : graph_(graph),
        classes_(classes),
        n_(static_cast<uint32_t>(graph.atoms.size())),
        start_order_(start_order),
        budget_(budget),
        order_(n_),
        color_(n_),
        cell_len_(n_),
        dirty_flag_(n_, 0),
        signature_(n_) {}

  // Position -> atom once `first` and then the first atom of each cell
  // left open are individualised; false when the work ran past the budget.
  bool run(uint32_t first, std::vector<uint32_t>& labelling) {
    work_ = 0;
    reset();
    individualise(first);
    if (!refine()) return false;
    for (uint32_t p = 0; p < n_;) {
      if (cell_len_[color_[order_[p]]] > 1) {
        individualise(order_[p]);
        if (!refine()) return false;
      } else {
        ++p;
      }
    }
    labelling.assign(order_.begin(), order_.end());
    return true;
  }

 private:
  void reset() {
    std::copy(start_order_.begin(), start_order_.end(), order_.begin());
    for (uint32_t p = 0; p < n_;) {
      const int32_t cls = classes_[order_[p]];
      uint32_t e = p + 1;
      while (e < n_ && classes_[order_[e]] == cls) ++e;
      for (uint32_t k = p; k < e; ++k) color_[order_[k]] = p;
      cell_len_[p] = e - p;
      p = e;
    }
    where_.resize(n_);
    for (uint32_t p = 0; p < n_; ++p) where_[order_[p]] = p;
  }

  // Moves `atom` to the last position of its cell, alone.
  void individualise(uint32_t atom) {
    const uint32_t c = color_[atom];
    const uint32_t len = cell_len_[c];
    if (len < 2) return;
    const uint32_t last = c + len - 1;
    const uint32_t other = order_[last];
    std::swap(order_[where_[atom]], order_[last]);
    where_[other] = where_[atom];
    where_[atom] = last;
    cell_len_[c] = len - 1;
    cell_len_[last] = 1;
    color_[atom] = last;
    mark_neighbors(atom);
  }

  void mark_neighbors(uint32_t atom) {
    for (uint32_t nb : graph_.neighbors(atom)) {
      if (!dirty_flag_[nb]) {
        dirty_flag_[nb] = 1;
        dirty_.push_back(nb);
      }
    }
  }

  // Splits the cells of atoms next to a recoloured one by their
  // neighbours' colours, round by round, cells in position order.
  bool refine() {
    while (!dirty_.empty()) {
      cells_.clear();
      for (uint32_t a : dirty_) {
        dirty_flag_[a] = 0;
        const uint32_t c = color_[a];
        if (cell_len_[c] > 1) cells_.push_back(c);
      }
      dirty_.clear();
      std::sort(cells_.begin(), cells_.end());
      cells_.erase(std::unique(cells_.begin(), cells_.end()), cells_.end());
      for (uint32_t c : cells_) {
        if (!split(c)) return false;
      }
    }
    return true;
  }

  bool split(uint32_t c) {
    const uint32_t len = cell_len_[c];
    uint32_t* const members = order_.data() + c;
    for (uint32_t k = 0; k < len; ++k) {
      const uint32_t a = members[k];
      uint64_t s = 0;
      for (uint32_t nb : graph_.neighbors(a)) s += mix(color_[nb]);
      signature_[a] = s;
      work_ += graph_.atoms[a].degree + 1;
    }
    work_ += len;
    if (work_ > budget_) return false;
    std::sort(members, members + len, [&](uint32_t x, uint32_t y) { return signature_[x] < signature_[y]; });
    for (uint32_t s = 0; s < len;) {
      uint32_t e = s + 1;
      while (e < len && signature_[members[e]] == signature_[members[s]]) ++e;
      cell_len_[c + s] = e - s;
      for (uint32_t k = s; k < e; ++k) {
        const uint32_t a = members[k];
        where_[a] = c + k;
        if (color_[a] != c + s) {
          color_[a] = c + s;
          mark_neighbors(a);
        }
      }
      s = e;
    }
    return true;
  }

  const CanonGraph& graph_;
  std::span<const int32_t> classes_;
  uint32_t n_;
  std::span<const uint32_t> start_order_;
  size_t budget_;
  size_t work_ = 0;
  std::vector<uint32_t> order_;
  std::vector<uint32_t> where_;
  std::vector<uint32_t> color_;
  std::vector<uint32_t> cell_len_;
  std::vector<uint8_t> dirty_flag_;
  std::vector<uint32_t> dirty_;
  std::vector<uint32_t> cells_;
  std::vector<uint64_t> signature_;
};

// Whether `image` (atom -> atom) keeps every neighbour run as a set without
// repeats, every degree, and which atoms are in rings.
bool keeps_the_graph(const CanonGraph& graph, std::span<const uint32_t> image, std::vector<uint32_t>& mark) {
  const size_t n = graph.atoms.size();
  mark.assign(n, 0);
  for (uint32_t a = 0; a < n; ++a) {
    const uint32_t b = image[a];
    const CanonAtom& x = graph.atoms[a];
    const CanonAtom& y = graph.atoms[b];
    if (x.degree != y.degree || x.in_ring != y.in_ring) return false;
    const uint32_t stamp = a + 1;
    for (uint32_t nb : graph.neighbors(a)) {
      uint32_t& m = mark[image[nb]];
      if (m == stamp) return false;
      m = stamp;
    }
    for (uint32_t nb : graph.neighbors(b)) {
      if (mark[nb] != stamp) return false;
      mark[nb] = 0;
    }
  }
  return true;
}

uint32_t root(std::vector<uint32_t>& parent, uint32_t a) {
  while (parent[a] != a) {
    parent[a] = parent[parent[a]];
    a = parent[a];
  }
  return a;
}

}  // namespace

bool tied_classes_are_orbits(const CanonGraph& graph, std::span<const int32_t> classes,
                             std::span<const uint8_t> tied) {
  const auto n = static_cast<uint32_t>(graph.atoms.size());
  if (tied.size() != n || classes.size() != n) return false;
  std::vector<uint32_t> start_order(n);
  std::iota(start_order.begin(), start_order.end(), 0u);
  std::stable_sort(start_order.begin(), start_order.end(),
                   [&](uint32_t x, uint32_t y) { return classes[x] < classes[y]; });
  size_t slots = n;
  for (const CanonAtom& a : graph.atoms) slots += a.degree;
  Labelling search(graph, classes, start_order, kWorkPerSlot * slots);
  std::vector<uint32_t> parent(n);
  std::iota(parent.begin(), parent.end(), 0u);
  std::vector<uint32_t> from;
  std::vector<uint32_t> to;
  std::vector<uint32_t> image(n);
  std::vector<uint32_t> mark;
  size_t searches = 0;
  for (uint32_t p = 0; p < n;) {
    const int32_t cls = classes[start_order[p]];
    uint32_t e = p;
    while (e < n && classes[start_order[e]] == cls) ++e;
    uint32_t first = n;
    bool first_searched = false;
    for (uint32_t k = p; k < e; ++k) {
      const uint32_t v = start_order[k];
      if (!tied[v]) continue;
      if (first == n) {
        first = v;
        continue;
      }
      if (root(parent, v) == root(parent, first)) continue;
      if (searches + (first_searched ? 1 : 2) > kMaxSearches) return false;
      if (!first_searched) {
        if (!search.run(first, from)) return false;
        ++searches;
        first_searched = true;
      }
      if (!search.run(v, to)) return false;
      ++searches;
      for (uint32_t q = 0; q < n; ++q) image[from[q]] = to[q];
      if (!keeps_the_graph(graph, image, mark)) return false;
      for (uint32_t a = 0; a < n; ++a) parent[root(parent, a)] = root(parent, image[a]);
    }
    p = e;
  }
  return true;
}

}  // namespace brevantis::canon
