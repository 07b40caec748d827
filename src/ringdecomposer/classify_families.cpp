#include <algorithm>
#include <bit>
#include <cmath>
#include <optional>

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

// Equal-length bit vectors over the component's edges, stored flat, 64 edges
// to a word.
class BitRows {
 public:
  // Empty rows of `bits` bits each, keeping the storage.
  void reset(size_t bits) {
    words_ = (bits + 63) / 64;
    rows_ = 0;
    data_.clear();
  }
  size_t capacity() const { return data_.capacity(); }

  size_t size() const { return rows_; }
  size_t words() const { return words_; }
  uint64_t* row(size_t i) { return data_.data() + i * words_; }
  const uint64_t* row(size_t i) const { return data_.data() + i * words_; }
  void push(const uint64_t* bits) {
    data_.insert(data_.end(), bits, bits + words_);
    ++rows_;
  }

 private:
  size_t words_ = 0;
  size_t rows_ = 0;
  std::vector<uint64_t> data_;
};

bool test_bit(const uint64_t* v, size_t i) { return ((v[i / 64] >> (i % 64)) & 1) != 0; }

void swap_bits(uint64_t* v, size_t a, size_t b) {
  if (test_bit(v, a) != test_bit(v, b)) {
    v[a / 64] ^= uint64_t{1} << (a % 64);
    v[b / 64] ^= uint64_t{1} << (b % 64);
  }
}

// Basis row i is zero below column i, so only its words from i on matter.
void xor_row(uint64_t* v, const uint64_t* row, size_t i, size_t words) {
  for (size_t k = i / 64; k < words; ++k) v[k] ^= row[k];
}

bool is_zero(const uint64_t* v, size_t words) {
  return std::all_of(v, v + words, [](uint64_t w) { return w == 0; });
}

std::optional<size_t> first_bit_from(const uint64_t* v, size_t from, size_t words) {
  for (size_t k = from / 64; k < words; ++k) {
    uint64_t w = v[k];
    if (k == from / 64) w &= ~uint64_t{0} << (from % 64);
    if (w != 0) return k * 64 + static_cast<size_t>(std::countr_zero(w));
  }
  return std::nullopt;
}

struct WeightClass {
  size_t start;
  size_t size;
};

// Scratch of the classification, kept between components.
struct ClassifyScratch {
  std::vector<WeightClass> classes;
  BitRows basis;
  BitRows reduced;
  std::vector<size_t> reduced_index;
  std::vector<size_t> position_of;
  std::vector<size_t> column_of;
  std::vector<uint64_t> bits;
  std::vector<uint64_t> w;
  PathScratch paths;
  MarkSet edge_marks;
  MarkSet node_marks;
  // The sorted edge set of family f once computed: edge_sets[edge_set_at[f]
  // .. edge_set_at[f] + edge_set_len[f]].
  std::vector<size_t> edge_sets;
  std::vector<size_t> edge_set_at;
  std::vector<size_t> edge_set_len;
  std::vector<size_t> stack;
  std::vector<size_t> group;
  std::vector<uint8_t> marked;
  std::vector<size_t> relevant;
  std::vector<size_t> relevant_start;
  std::vector<size_t> weight_start;
  std::vector<size_t> place;

  // A mark set or path scratch holds about two words per index.
  size_t held_bytes() const {
    size_t words = basis.capacity() + reduced.capacity() + bits.capacity() + w.capacity();
    for (const std::vector<size_t>* v :
         {&reduced_index, &position_of, &column_of, &edge_sets, &edge_set_at, &edge_set_len, &stack, &group,
          &relevant, &relevant_start, &weight_start, &place})
      words += v->capacity();
    words += 2 * (paths.visited.size() + edge_marks.capacity() + node_marks.capacity());
    return classes.capacity() * sizeof(WeightClass) + words * sizeof(uint64_t) + marked.capacity();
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

// Relevance by Gaussian elimination over GF(2), lightest class first, with
// the first relations between families whose reduced vectors coincide.
//
// The column exchanges that keep the basis in echelon form apply to every
// family not yet reduced; rather than rewriting all their vectors at each
// exchange, a family's vector is laid out through the exchanges made so far
// when it is taken up, which gives the same bits.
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
  BitRows& basis = s.basis;
  BitRows& reduced = s.reduced;
  basis.reset(m);
  reduced.reset(m);
  std::vector<size_t>& reduced_index = s.reduced_index;
  reduced_index.clear();
  const size_t words = basis.words();
  std::vector<uint64_t>& bits = s.bits;
  bits.assign(words, 0);
  // position_of[e]: where edge e's column stands after the exchanges so far;
  // column_of[p]: the edge whose column stands at p.
  std::vector<size_t>& position_of = s.position_of;
  std::vector<size_t>& column_of = s.column_of;
  position_of.resize(m);
  column_of.resize(m);
  for (size_t e = 0; e < m; ++e) position_of[e] = column_of[e] = e;
  const auto load = [&](const BitView& prototype) {
    std::fill(bits.begin(), bits.end(), 0);
    for (const BitVector::WordRun& run : prototype.runs()) {
      for (size_t k = 0; k < run.words.size(); ++k) {
        for (uint64_t word = run.words[k]; word != 0; word &= word - 1) {
          const size_t p = position_of[(run.first + k) * 64 + static_cast<size_t>(std::countr_zero(word))];
          bits[p / 64] |= uint64_t{1} << (p % 64);
        }
      }
    }
  };

  std::vector<uint64_t>& w = s.w;
  w.assign(words, 0);
  for (size_t c = 0; c < classes.size(); ++c) {
    const WeightClass cls = classes[c];
    BoolTable& rel = comp.relations[c];
    const size_t b0 = basis.size();
    if (b0 == dimension) break;
    const size_t p0 = reduced.size();
    for (size_t j = 0; j < cls.size; ++j) {
      const size_t f = cls.start + j;
      load(comp.prototype(fams[f]));
      for (size_t i = 0; i < b0; ++i) {
        if (test_bit(bits.data(), i)) xor_row(bits.data(), basis.row(i), i, words);
      }
      if (is_zero(bits.data(), words)) continue;

      fams[f].relevant = true;
      rel.set(j, j, true);
      reduced.push(bits.data());
      reduced_index.push_back(j);

      w = bits;
      for (size_t i = b0; i < basis.size(); ++i) {
        if (test_bit(w.data(), i)) xor_row(w.data(), basis.row(i), i, words);
      }
      if (!is_zero(w.data(), words)) {
        const size_t t = basis.size();
        basis.push(w.data());
        if (!test_bit(w.data(), t)) {
          // Keep the basis in echelon form by exchanging columns t and col
          // in every vector still to be read: the basis, this class's
          // reduced vectors and (through the column map) the families not
          // yet reduced.
          const size_t col = *first_bit_from(w.data(), t + 1, words);
          for (size_t i = 0; i < basis.size(); ++i) swap_bits(basis.row(i), t, col);
          for (size_t i = p0; i < reduced.size(); ++i) swap_bits(reduced.row(i), t, col);
          std::swap(column_of[t], column_of[col]);
          position_of[column_of[t]] = t;
          position_of[column_of[col]] = col;
        }
      } else {
        const uint64_t* v = reduced.row(reduced.size() - 1);
        for (size_t k = p0; k + 1 < reduced.size(); ++k) {
          if (std::equal(v, v + words, reduced.row(k))) {
            rel.set(j, reduced_index[k], true);
            rel.set(reduced_index[k], j, true);
          }
        }
      }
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
  if (fams.size() > 2 || measure_span) {
    eliminate(comp, s.classes, s);
    return s.basis.size();
  }
  for (size_t c = 0; c < s.classes.size(); ++c) {
    for (size_t j = 0; j < s.classes[c].size; ++j) {
      fams[s.classes[c].start + j].relevant = true;
      comp.relations[c].set(j, j, true);
    }
  }
  return 0;
}

// Each class's relevant members (class-local, ascending), so that the steps
// after never walk the rest: past the lightest classes of a large ring
// system most families are not relevant.
void list_relevant_members(const ComponentCore& comp, ClassifyScratch& s) {
  s.relevant.clear();
  s.relevant_start.assign(1, 0);
  for (const WeightClass& cls : s.classes) {
    for (size_t j = 0; j < cls.size; ++j) {
      if (comp.cycle_families[cls.start + j].relevant) s.relevant.push_back(j);
    }
    s.relevant_start.push_back(s.relevant.size());
  }
}

std::span<const size_t> relevant_of(const ClassifyScratch& s, size_t c) {
  return {s.relevant.data() + s.relevant_start[c], s.relevant_start[c + 1] - s.relevant_start[c]};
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

constexpr size_t kNotYet = SIZE_MAX;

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

// Related families stay related only when their cycles share an edge.
void keep_relations_sharing_an_edge(ComponentCore& comp, ClassifyScratch& s) {
  s.edge_sets.clear();
  s.edge_set_at.assign(comp.cycle_families.size(), kNotYet);
  s.edge_set_len.assign(comp.cycle_families.size(), 0);
  for (size_t c = 0; c < s.classes.size(); ++c) {
    BoolTable& rel = comp.relations[c];
    const std::span<const size_t> members = relevant_of(s, c);
    for (size_t a = 0; a < members.size(); ++a) {
      for (size_t b = a + 1; b < members.size(); ++b) {
        const size_t i = members[a];
        const size_t j = members[b];
        if (!rel.get(i, j)) continue;
        // Fill both sets before taking spans: filling one may move the other.
        const size_t fi = s.classes[c].start + i;
        const size_t fj = s.classes[c].start + j;
        family_edges(comp, fi, s);
        family_edges(comp, fj, s);
        const bool shared = share_edge(family_edges(comp, fi, s), family_edges(comp, fj, s));
        rel.set(i, j, shared);
        rel.set(j, i, shared);
      }
    }
  }
}

// Closes the relation within each class into cliques.
void close_relations(ComponentCore& comp, ClassifyScratch& s) {
  std::vector<size_t>& stack = s.stack;
  std::vector<size_t>& group = s.group;
  std::vector<uint8_t>& marked = s.marked;
  for (size_t c = 0; c < s.classes.size(); ++c) {
    BoolTable& rel = comp.relations[c];
    const std::span<const size_t> members = relevant_of(s, c);
    marked.assign(s.classes[c].size, 0);
    for (size_t i : members) {
      if (marked[i] != 0) continue;
      marked[i] = 1;
      group.clear();
      stack.assign(1, i);
      while (!stack.empty()) {
        const size_t member = stack.back();
        stack.pop_back();
        group.push_back(member);
        for (size_t t : members) {
          if (marked[t] == 0 && rel.get(member, t)) {
            marked[t] = 1;
            stack.push_back(t);
          }
        }
      }
      for (size_t a : group) {
        for (size_t b : group) {
          if (a != b) rel.set(a, b, true);
        }
      }
    }
  }
}

// One unique ring family per clique of related relevant families.
void group_unique_families(ComponentCore& comp, ClassifyScratch& s) {
  comp.urfs.clear();
  std::vector<uint8_t>& placed = s.marked;
  for (size_t c = 0; c < s.classes.size(); ++c) {
    const BoolTable& rel = comp.relations[c];
    const std::span<const size_t> members = relevant_of(s, c);
    placed.assign(s.classes[c].size, 0);
    for (size_t i : members) {
      if (placed[i] != 0) continue;
      std::vector<size_t> urf;
      for (size_t j : members) {
        if (j >= i && rel.get(i, j)) {
          urf.push_back(s.classes[c].start + j);
          placed[j] = 1;
        }
      }
      comp.urfs.push_back(std::move(urf));
    }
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
  list_relevant_members(comp, s);
  keep_relations_sharing_an_edge(comp, s);
  close_relations(comp, s);
  group_unique_families(comp, s);
  const double total = BV_TRY(count_relevant_cycles(comp, s));
  append_family_sets(comp, original_nodes, original_edges, families, s);
  return total;
}

}  // namespace brevantis::ringdecomposer
