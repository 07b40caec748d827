#include <algorithm>
#include <bit>
#include <cmath>
#include <iterator>
#include <optional>
#include <utility>

#include "diagnostics/try.hpp"
#include "ringdecomposer/compute.hpp"
#include "ringdecomposer/family_paths.hpp"
#include "ringdecomposer/local_adjacency.hpp"
#include "scratch/scratch_lease.hpp"

namespace brevantis::ringdecomposer {

namespace {

// Largest doubles below 2^512 and 2^1023: a factor at L1 could square past
// L2, and two terms below L2 always add up to a finite sum.
const double kFactorLimit = std::nextafter(std::ldexp(1.0, 512), 0.0);
const double kTermLimit = std::nextafter(std::ldexp(1.0, 1023), 0.0);

constexpr uint32_t kNoRow = UINT32_MAX;
constexpr size_t kNotYet = SIZE_MAX;

// An echelon basis over GF(2) of edge sets of the component: each row lists
// its edges ascending, the lowest being its pivot, and no two rows share a
// pivot. A vector reduced against some of the rows, reading its entries from
// the lowest up, ends false at each of their pivots, which makes it the one
// vector of its class modulo their span that does: two vectors reduce alike
// exactly when their sum lies in the span. Rows list their edges rather than
// hold words over all of them, as a cycle of a large ring system has a few
// edges numbered far apart, and rows are found by their pivots rather than
// kept in column order, so that adding one changes no other.
class EchelonBasis {
 public:
  void reset(size_t edges) {
    pivot_row_.assign(edges, kNoRow);
    starts_.assign(1, 0);
    edges_.clear();
  }
  size_t size() const { return starts_.size() - 1; }
  std::span<const uint32_t> row(size_t r) const {
    return {edges_.data() + starts_[r], starts_[r + 1] - starts_[r]};
  }
  // The row whose pivot is edge e, or kNoRow.
  uint32_t row_at(size_t e) const { return pivot_row_[e]; }
  // Adds a row of these edges, ascending, whose lowest is no row's pivot.
  void push(std::span<const uint32_t> edges) {
    pivot_row_[edges.front()] = static_cast<uint32_t>(size());
    edges_.insert(edges_.end(), edges.begin(), edges.end());
    starts_.push_back(edges_.size());
  }
  size_t held_words() const { return pivot_row_.capacity() / 2 + starts_.capacity() + edges_.capacity() / 2; }

 private:
  std::vector<uint32_t> pivot_row_;
  std::vector<size_t> starts_;
  std::vector<uint32_t> edges_;
};

// The true entries of `bits`, ascending, in `edges`.
void list_edges(const BitView& bits, std::vector<uint32_t>& edges) {
  edges.clear();
  for (const BitView::WordRun& run : bits.runs()) {
    for (size_t k = 0; k < run.words.size(); ++k) {
      const size_t base = (run.first + k) * 64;
      for (uint64_t w = run.words[k]; w != 0; w &= w - 1)
        edges.push_back(static_cast<uint32_t>(base + static_cast<size_t>(std::countr_zero(w))));
    }
  }
}

// Reduces the edge set `v` (ascending) against the rows [first, last) of
// `basis`: reading its edges from the lowest up, each that is the pivot of
// one of those rows takes the row's sum with v. A row has no edge below its
// pivot, so the edges already read stay. `spare` is working room.
void reduce_against(std::vector<uint32_t>& v, const EchelonBasis& basis, size_t first, size_t last,
                    std::vector<uint32_t>& spare) {
  for (size_t i = 0; i < v.size();) {
    const uint32_t r = basis.row_at(v[i]);
    if (r < first || r >= last) {
      ++i;
      continue;
    }
    const std::span<const uint32_t> row = basis.row(r);
    spare.assign(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(i));
    std::ranges::set_symmetric_difference(std::span(v).subspan(i), row, std::back_inserter(spare));
    std::swap(v, spare);
  }
}

uint64_t hash_edges(std::span<const uint32_t> edges) {
  uint64_t h = edges.size();
  for (uint32_t e : edges) {
    h ^= e + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2);
    h *= 0xbf58476d1ce4e5b9ULL;
  }
  return h;
}

// The reduced vectors of the relevant families of one class, each with its
// family, found again by their edges through a table of open addressing.
class ReducedVectors {
 public:
  // Empty, with room to find up to `count` vectors.
  void reset(size_t count) {
    edges_.clear();
    starts_.assign(1, 0);
    family_.clear();
    hash_.clear();
    slots_.assign(std::bit_ceil(2 * count + 2), kNoRow);
  }
  // The family of the first vector kept with these edges (of this hash), or
  // kNotYet.
  size_t find(std::span<const uint32_t> edges, uint64_t hash) const {
    const size_t mask = slots_.size() - 1;
    for (size_t at = hash & mask; slots_[at] != kNoRow; at = (at + 1) & mask) {
      const uint32_t k = slots_[at];
      if (hash_[k] == hash && std::ranges::equal(edges, row(k))) return family_[k];
    }
    return kNotYet;
  }
  void add(size_t family, std::span<const uint32_t> edges, uint64_t hash) {
    const size_t mask = slots_.size() - 1;
    size_t at = hash & mask;
    while (slots_[at] != kNoRow) at = (at + 1) & mask;
    slots_[at] = static_cast<uint32_t>(family_.size());
    family_.push_back(family);
    hash_.push_back(hash);
    edges_.insert(edges_.end(), edges.begin(), edges.end());
    starts_.push_back(edges_.size());
  }
  size_t held_words() const {
    return (edges_.capacity() + slots_.capacity()) / 2 + starts_.capacity() + family_.capacity() +
           hash_.capacity();
  }

 private:
  std::span<const uint32_t> row(size_t k) const {
    return {edges_.data() + starts_[k], starts_[k + 1] - starts_[k]};
  }

  std::vector<uint32_t> edges_;
  std::vector<size_t> starts_;
  std::vector<size_t> family_;
  std::vector<uint64_t> hash_;
  std::vector<uint32_t> slots_;
};
struct WeightClass {
  size_t start;
  size_t size;
};

// Scratch of the classification, kept between components.
struct ClassifyScratch {
  std::vector<WeightClass> classes;
  EchelonBasis basis;
  std::vector<uint32_t> reduced;
  std::vector<uint32_t> row;
  std::vector<uint32_t> spare;
  ReducedVectors class_reduced;
  // Per family: the first relevant family of its class that reduced alike,
  // kNotYet for one not relevant.
  std::vector<size_t> alike;
  // Per relevant family: the next one that reduced alike, and the last one
  // so far of a first such family.
  std::vector<size_t> next_alike;
  std::vector<size_t> last_alike;
  // Per relevant family: the one it was joined to, toward the lowest of its
  // unique ring family; and, for that lowest, the family's place.
  std::vector<size_t> joined_to;
  std::vector<size_t> urf_at;
  std::vector<std::pair<uint32_t, uint32_t>> true_entries;
  PathScratch paths;
  MarkSet edge_marks;
  MarkSet node_marks;
  // The sorted edge set of family f once computed: edge_sets[edge_set_at[f]
  // .. edge_set_at[f] + edge_set_len[f]].
  std::vector<size_t> edge_sets;
  std::vector<size_t> edge_set_at;
  std::vector<size_t> edge_set_len;
  std::vector<size_t> relevant;
  std::vector<size_t> weight_start;
  std::vector<size_t> place;

  // A mark set or path scratch holds about two words per index.
  size_t held_bytes() const {
    size_t words = basis.held_words() + class_reduced.held_words() +
                   (reduced.capacity() + row.capacity() + spare.capacity()) / 2 + true_entries.capacity();
    for (const std::vector<size_t>* v : {&alike, &next_alike, &last_alike, &joined_to, &urf_at, &edge_sets,
                                         &edge_set_at, &edge_set_len, &relevant, &weight_start, &place})
      words += v->capacity();
    words += 2 * (paths.visited.size() + edge_marks.capacity() + node_marks.capacity());
    return classes.capacity() * sizeof(WeightClass) + words * sizeof(uint64_t);
  }
};
// Stable: families of equal weight keep the order they were found in. Few
// families is the common case, where an insertion sort needs no buffer;
// many (a long fused ladder has hundreds of thousands) are counted out by
// weight.
void sort_by_weight(std::vector<RingCycleFamily>& fams, ClassifyScratch& s) {
  const auto lighter = [](const RingCycleFamily& a, const RingCycleFamily& b) { return a.weight < b.weight; };
  if (fams.size() > 32) {
    size_t heaviest = 0;
    for (const RingCycleFamily& f : fams) heaviest = std::max(heaviest, f.weight);
    std::vector<size_t>& start = s.weight_start;
    start.assign(heaviest + 2, 0);
    for (const RingCycleFamily& f : fams) ++start[f.weight + 1];
    for (size_t w = 1; w < start.size(); ++w) start[w] += start[w - 1];
    // Each record's place, then the records moved there in place, cycle by
    // cycle: a sorted copy would be the largest allocation of the
    // decomposition, made while everything else is held.
    std::vector<size_t>& place = s.place;
    place.resize(fams.size());
    for (size_t i = 0; i < fams.size(); ++i) place[i] = start[fams[i].weight]++;
    for (size_t i = 0; i < fams.size(); ++i) {
      while (place[i] != i) {
        const size_t j = place[i];
        std::swap(fams[i], fams[j]);
        std::swap(place[i], place[j]);
      }
    }
    return;
  }
  for (size_t i = 1; i < fams.size(); ++i) {
    if (!lighter(fams[i], fams[i - 1])) continue;
    RingCycleFamily moved = std::move(fams[i]);
    size_t j = i;
    for (; j > 0 && lighter(moved, fams[j - 1]); --j) fams[j] = std::move(fams[j - 1]);
    fams[j] = std::move(moved);
  }
}

// Relevance by Gaussian elimination over GF(2), lightest class first: a
// family is relevant when its prototype is no sum of lighter families'
// prototypes, that is when it does not reduce to nothing against the basis
// the lighter classes built. Each relevant family notes the first one of its
// class that reduced alike (itself when none did), the first relations of
// the classification. Reduced vectors are compared only for a family that
// adds no row to the basis; one that adds a row reduced unlike every family
// before it.
//
// Once the basis spans the whole cycle space of the component (m − n + 1
// rows) at the start of a class, every family from there on reduces to
// nothing against it: none is relevant and no relation is set, so the
// heavier classes are left as they are. On a long fused ladder that skips
// almost all families.
void eliminate(ComponentCore& comp, const std::vector<WeightClass>& classes, ClassifyScratch& s) {
  std::vector<RingCycleFamily>& fams = comp.cycle_families;
  const size_t m = comp.graph.edge_count();
  const size_t dimension = m + 1 - comp.graph.node_count();
  EchelonBasis& basis = s.basis;
  basis.reset(m);
  std::vector<uint32_t>& reduced = s.reduced;
  std::vector<uint32_t>& row = s.row;
  for (const WeightClass& cls : classes) {
    const size_t b0 = basis.size();
    if (b0 == dimension) break;
    s.class_reduced.reset(cls.size);
    for (size_t f = cls.start; f < cls.start + cls.size; ++f) {
      list_edges(comp.prototype(fams[f]), reduced);
      reduce_against(reduced, basis, 0, b0, s.spare);
      if (reduced.empty()) continue;
      fams[f].relevant = true;
      const uint64_t hash = hash_edges(reduced);
      row = reduced;
      reduce_against(row, basis, b0, basis.size(), s.spare);
      s.alike[f] = f;
      if (row.empty()) {
        const size_t earlier = s.class_reduced.find(reduced, hash);
        if (earlier != kNotYet) s.alike[f] = s.alike[earlier];
      } else {
        basis.push(row);
      }
      s.class_reduced.add(f, reduced, hash);
    }
  }
}

// The runs of equal weight among the sorted families, each with an empty
// relation table and its family count.
void start_weight_classes(ComponentCore& comp, ClassifyScratch& s) {
  const std::vector<RingCycleFamily>& fams = comp.cycle_families;
  std::vector<WeightClass>& classes = s.classes;
  classes.clear();
  for (size_t f = 0; f < fams.size(); ++f) {
    if (f == 0 || fams[f].weight != fams[f - 1].weight) classes.push_back({f, 0});
    ++classes.back().size;
  }
  comp.prototype_counts.clear();
  comp.relations.clear();
  comp.prototype_counts.reserve(classes.size());
  comp.relations.reserve(classes.size());
  for (const WeightClass& cls : classes) {
    comp.prototype_counts.push_back(cls.size);
    comp.relations.push_back(BoolTable::all_false(cls.size));
  }
}

// Marks the relevant families and returns the dimension their prototypes
// span. Two or fewer are never sums of others, each related only to itself;
// more are eliminated against each other, as are two or fewer when the
// caller asks for the span (which the shortcut does not measure).
size_t decide_relevance(ComponentCore& comp, ClassifyScratch& s, bool measure_span) {
  std::vector<RingCycleFamily>& fams = comp.cycle_families;
  s.alike.assign(fams.size(), kNotYet);
  if (fams.size() > 2 || measure_span) {
    eliminate(comp, s.classes, s);
    return s.basis.size();
  }
  for (size_t f = 0; f < fams.size(); ++f) {
    fams[f].relevant = true;
    s.alike[f] = f;
  }
  return 0;
}
// The relevant families, ascending, so that the steps after never walk the
// rest: past the lightest classes of a large ring system most families are
// not relevant.
void list_relevant(const ComponentCore& comp, ClassifyScratch& s) {
  s.relevant.clear();
  for (size_t f = 0; f < comp.cycle_families.size(); ++f) {
    if (comp.cycle_families[f].relevant) s.relevant.push_back(f);
  }
}

bool share_edge(std::span<const size_t> a, std::span<const size_t> b) {
  for (size_t i = 0, j = 0; i < a.size() && j < b.size();) {
    if (a[i] == b[j]) return true;
    if (a[i] < b[j]) {
      ++i;
    } else {
      ++j;
    }
  }
  return false;
}

// The sorted edge set of family f, computed on first use and kept.
std::span<const size_t> family_edges(const ComponentCore& comp, size_t f, ClassifyScratch& s) {
  if (s.edge_set_at[f] == kNotYet) {
    s.edge_marks.clear();
    family_edge_set(comp.cycle_families[f], s.edge_marks, comp.graph, comp.directed_paths, s.paths);
    const std::span<const size_t> sorted = s.edge_marks.sort_marked();
    s.edge_set_at[f] = s.edge_sets.size();
    s.edge_set_len[f] = sorted.size();
    s.edge_sets.insert(s.edge_sets.end(), sorted.begin(), sorted.end());
  }
  return {s.edge_sets.data() + s.edge_set_at[f], s.edge_set_len[f]};
}

// The lowest family joined to f so far, halving the way there.
size_t joined_root(std::vector<size_t>& joined_to, size_t f) {
  while (joined_to[f] != f) {
    joined_to[f] = joined_to[joined_to[f]];
    f = joined_to[f];
  }
  return f;
}

// Families that reduced alike stay related only when their cycles share an
// edge; what stays related is joined, so that each unique ring family ends
// as the families joined to its lowest.
void join_alike_sharing_an_edge(const ComponentCore& comp, ClassifyScratch& s) {
  s.edge_sets.clear();
  s.edge_set_at.assign(comp.cycle_families.size(), kNotYet);
  s.edge_set_len.assign(comp.cycle_families.size(), 0);
  s.next_alike.assign(comp.cycle_families.size(), kNotYet);
  s.last_alike.assign(comp.cycle_families.size(), kNotYet);
  s.joined_to.resize(comp.cycle_families.size());
  for (size_t f : s.relevant) {
    s.joined_to[f] = f;
    const size_t first = s.alike[f];
    if (first != f) s.next_alike[s.last_alike[first]] = f;
    s.last_alike[first] = f;
  }
  for (size_t first : s.relevant) {
    if (s.alike[first] != first || s.next_alike[first] == kNotYet) continue;
    for (size_t a = first; a != kNotYet; a = s.next_alike[a]) {
      for (size_t b = s.next_alike[a]; b != kNotYet; b = s.next_alike[b]) {
        // Fill both sets before taking spans: filling one may move the other.
        family_edges(comp, a, s);
        family_edges(comp, b, s);
        if (!share_edge(family_edges(comp, a, s), family_edges(comp, b, s))) continue;
        const size_t ra = joined_root(s.joined_to, a);
        const size_t rb = joined_root(s.joined_to, b);
        s.joined_to[std::max(ra, rb)] = std::min(ra, rb);
      }
    }
  }
}

// One unique ring family per group of joined families, its members
// ascending, the families in order of their lowest members; and the relation
// tables, every two members of one unique ring family related (each to
// itself too), nothing else.
void group_unique_families(ComponentCore& comp, ClassifyScratch& s) {
  comp.urfs.clear();
  s.urf_at.resize(comp.cycle_families.size());
  for (size_t f : s.relevant) {
    const size_t root = joined_root(s.joined_to, f);
    if (root == f) {
      s.urf_at[f] = comp.urfs.size();
      comp.urfs.emplace_back();
    }
    comp.urfs[s.urf_at[root]].push_back(f);
  }
  // Unique ring families come class by class, as their lowest members do.
  size_t c = 0;
  for (size_t at = 0; at < comp.urfs.size();) {
    const WeightClass cls = s.classes[c];
    s.true_entries.clear();
    for (; at < comp.urfs.size() && comp.urfs[at].front() < cls.start + cls.size; ++at) {
      for (size_t a : comp.urfs[at]) {
        for (size_t b : comp.urfs[at])
          s.true_entries.emplace_back(static_cast<uint32_t>(a - cls.start),
                                      static_cast<uint32_t>(b - cls.start));
      }
    }
    if (!s.true_entries.empty()) comp.relations[c] = BoolTable::with_true_entries(cls.size, s.true_entries);
    ++c;
  }
}
// The relevant cycles of the unique ring families: per family, the product
// of its two shortest-path counts. Fails when the total could leave the
// doubles' finite range.
std::expected<double, RingDecomposerError> count_relevant_cycles(const ComponentCore& comp,
                                                                 ClassifyScratch& s) {
  const auto overflow = [] { return std::unexpected(RingDecomposerError::RelevantCycleCountOverflow{}); };
  double total = 0.0;
  for (const std::vector<size_t>& urf : comp.urfs) {
    double sum = 0.0;
    for (size_t f : urf) {
      const RingCycleFamily& fam = comp.cycle_families[f];
      const double a = BV_TRY(count_shortest_paths(fam.root, fam.q, comp.directed_paths, s.paths));
      const double b = BV_TRY(count_shortest_paths(fam.root, fam.p, comp.directed_paths, s.paths));
      if (a >= kFactorLimit || b >= kFactorLimit) return overflow();
      const double product = a * b;
      if (product >= kTermLimit || sum >= kTermLimit) return overflow();
      sum += product;
    }
    total += sum;
    if (!std::isfinite(total)) return overflow();
  }
  return total;
}

// Appends the node and edge sets of every unique ring family, numbered back
// into the input graph.
void append_family_sets(const ComponentCore& comp, std::span<const uint32_t> original_nodes,
                        std::span<const uint32_t> original_edges, std::vector<RingFamily>& families,
                        ClassifyScratch& s) {
  for (const std::vector<size_t>& urf : comp.urfs) {
    s.edge_marks.clear();
    s.node_marks.clear();
    for (size_t f : urf) {
      const RingCycleFamily& fam = comp.cycle_families[f];
      family_edge_set(fam, s.edge_marks, comp.graph, comp.directed_paths, s.paths);
      mark_path_vertices(fam.root, fam.q, s.node_marks, comp.directed_paths, s.paths);
      mark_path_vertices(fam.root, fam.p, s.node_marks, comp.directed_paths, s.paths);
      if (fam.x) s.node_marks.mark(*fam.x);
    }
    const std::span<const size_t> nodes = s.node_marks.sort_marked();
    const std::span<const size_t> edges = s.edge_marks.sort_marked();
    RingFamily family;
    family.nodes.reserve(nodes.size());
    family.edges.reserve(edges.size());
    for (size_t v : nodes) family.nodes.push_back(original_nodes[v]);
    for (size_t e : edges) family.edges.push_back(original_edges[e]);
    families.push_back(std::move(family));
  }
}

}  // namespace

std::expected<double, RingDecomposerError> classify_families(ComponentCore& comp,
                                                             std::span<const uint32_t> original_nodes,
                                                             std::span<const uint32_t> original_edges,
                                                             std::vector<RingFamily>& families,
                                                             size_t* spanned) {
  ScratchLease<ClassifyScratch> lease(original_nodes.size() + original_edges.size());
  ClassifyScratch& s = lease.get();
  sort_by_weight(comp.cycle_families, s);
  start_weight_classes(comp, s);
  const size_t span = decide_relevance(comp, s, spanned != nullptr);
  if (spanned != nullptr) *spanned = span;
  s.paths.prepare(comp.graph.node_count());
  s.edge_marks.prepare(comp.graph.edge_count());
  s.node_marks.prepare(comp.graph.node_count());
  list_relevant(comp, s);
  join_alike_sharing_an_edge(comp, s);
  group_unique_families(comp, s);
  const double total = BV_TRY(count_relevant_cycles(comp, s));
  append_family_sets(comp, original_nodes, original_edges, families, s);
  return total;
}

}  // namespace brevantis::ringdecomposer
