/*
 * Turns path lengths between atoms and the make-up of ring systems into features handed to
 * c.feature. Both entry points first list the simple paths between atoms. One then overwrites the
 * atom colours with its own classes and hashes branching and pair patterns; the other gives each
 * ring system a value independent of atom numbering and hashes it alone and in linked pairs.
 * Request flags choose the parts that run. c.visited marks the atoms on the current path, so it
 * must be zero on entry, and the walks restore it.
 */
#include <algorithm>
#include <array>
#include <span>
#include <vector>

#include "avalon/feature_context.hpp"

namespace brevantis::avalon::detail {
namespace {

constexpr int32_t kMaxPathLength = 12;

// Bit d of the lengths of (i, j): a simple path of d bonds through atoms of
// non-zero colour leads from i to j. Only the pairs such a path of at most
// 12 bonds joins have lengths, so each atom's row holds the atoms it reaches
// (in ascending order), not every atom: the table grows with the atoms, not
// with their square.
class PathLengths {
 public:
  struct Entry {
    uint32_t atom;
    uint32_t lengths;
  };
  // Rows must be added in atom order, because row i runs from starts_[i] to starts_[i + 1]. The
  // view lasts only until the next add_row, which may move the entries.
  std::span<const Entry> row(size_t i) const {
    return {entries_.data() + starts_[i], starts_[i + 1] - starts_[i]};
  }
  // The next atom's row, from lengths laid out per atom in `cells`, nonzero
  // only at the atoms in `reached`; both are cleared for the next row.
  void add_row(std::vector<uint32_t>& cells, std::vector<uint32_t>& reached) {
    std::sort(reached.begin(), reached.end());
    // Clearing just the reached cells keeps the cost of a row to its own size rather than the atom
    // count.
    for (const uint32_t a : reached) {
      entries_.push_back({a, cells[a]});
      cells[a] = 0;
    }
    reached.clear();
    starts_.push_back(entries_.size());
  }

 private:
  std::vector<Entry> entries_;
  std::vector<size_t> starts_{0};
};

// One row's lengths as they are found: per atom, and the atoms reached.
struct RowLengths {
  std::vector<uint32_t> cells;
  std::vector<uint32_t> reached;
};

// Depth-first walk that sets bit depth + 1 for each atom it steps on, so bits 1 to 12 can occur.
// In a lone six-membered ring a neighbour is met after 1 bond and, the other way round, after 5,
// which gives 2 + 32 = 34.
void explore_lengths(FeatureContext& c, RowLengths& row, size_t atom, int32_t depth) {
  if (depth + 1 > kMaxPathLength) return;
  const AvalonNeighbourhood& nb = c.st.neighbourhoods[atom];
  for (int32_t s = 0; s < nb.count; ++s) {
    const int32_t v = nb.atoms[static_cast<size_t>(s)];
    if (v == -1) continue;
    const size_t uv = static_cast<size_t>(v);
    if (c.visited[uv] != 0 || c.atom_color(uv) == 0) continue;
    c.visited[uv] = 1;
    // The cell is zero only on the first visit, so an atom enters reached once however many paths
    // lead to it.
    if (row.cells[uv] == 0) row.reached.push_back(static_cast<uint32_t>(uv));
    row.cells[uv] |= uint32_t{1} << (depth + 1);
    explore_lengths(c, row, uv, depth + 1);
    // Unmarking lets other branches pass through this atom.
    c.visited[uv] = 0;
  }
}

// The start's own colour is not tested, so an atom of colour 0 gets a row too. Marking it visited
// keeps it out of that row.
PathLengths path_lengths(FeatureContext& c) {
  PathLengths lengths;
  RowLengths row{std::vector<uint32_t>(c.atom_count(), 0), {}};
  for (size_t j = 0; j < c.atom_count(); ++j) {
    c.visited[j] = 1;
    explore_lengths(c, row, j, 0);
    c.visited[j] = 0;
    lengths.add_row(row.cells, row.reached);
  }
  return lengths;
}

// Classes are 19 for a carbon with at least three carbon neighbours, 6 for other carbons, 23 for
// heteroatoms, 0 for hydrogens and unknown symbols, and -1 for "A" and "L". The centre of
// isobutane is 19, the middle carbon of propane 6.
int32_t path_class(const FeatureContext& c, size_t a) {
  const std::string& s = c.m.atoms[a].atom_symbol;
  if (s == "A" || s == "L") return -1;
  if (s == "C") return c.st.carbon_neighbour_counts[a] > 2 ? 19 : 6;
  if (s == "D" || s == "H" || s == "T") return 0;
  if (s == "Q") return 23;
  const int32_t e = symbol_element_code(s);
  return e >= 2 && e <= 114 ? 23 : 0;
}

// The low byte names the element group and stays 0 outside the listed ones; the bits above it
// describe the surroundings. A ring nitrogen of heavy degree 3 in a five-membered ring, with fewer
// than three carbon neighbours, gets 3 + 0x100 + 0x200 + 0x1000 = 0x1303.
int32_t bit_class(const FeatureContext& c, size_t a, int32_t path_cls) {
  const std::string& s = c.m.atoms[a].atom_symbol;
  int32_t v = 0;
  if (s == "C")
    v = 1;
  else if (s == "N")
    v = 3;
  else if (s == "O")
    v = 2;
  else if (s == "P")
    v = 5;
  else if (s == "S")
    v = 4;
  else if (symbol_matches_pattern(s, "F,Cl,Br,I,At"))
    v = 6;
  const int32_t hd = c.st.heavy_degrees[a];
  if (path_cls == 23) v |= 0x100;
  if (c.st.carbon_neighbour_counts[a] >= 3) v |= 0x800;
  if (hd >= 4) v |= 0x400;
  if (hd >= 3 && c.st.ring_bond_counts[a] > 0) {
    v |= 0x200;
    // Bit d stands for a ring of d atoms, so 0xBC accepts sizes 3, 4, 5 and 7. An atom in a
    // six-membered ring alone has 0x41 and fails.
    if (c.m.atoms[a].ring_size_flags & 0xBCu) v |= 0x1000;
  }
  return v;
}

using LengthCounts = std::array<int32_t, 8>;

// Counts paths, not atoms: an atom reached by two routes counts twice. Class 6 atoms are passed
// through uncounted, while classes 0 and -1 block the path.
void count_class_paths(FeatureContext& c, size_t atom, int32_t depth, LengthCounts& a_counts,
                       LengthCounts& b_counts) {
  const AvalonNeighbourhood& nb = c.st.neighbourhoods[atom];
  for (int32_t s = 0; s < nb.count; ++s) {
    const int32_t v = nb.atoms[static_cast<size_t>(s)];
    if (v == -1) continue;
    const size_t uv = static_cast<size_t>(v);
    const int32_t cls = c.atom_color(uv);
    if (c.visited[uv] != 0 || cls <= 0) continue;
    bool go_on = true;
    if (cls == 19) {
      ++a_counts[static_cast<size_t>(depth)];
    } else if (cls == 23) {
      ++b_counts[static_cast<size_t>(depth)];
      // A heteroatom ends the path unless it is bonded directly to the start.
      go_on = depth == 1;
    }
    if (!go_on) continue;
    c.visited[uv] = 1;
    // Depth stops at 6, the largest index the callers read.
    if (depth + 1 != 7) count_class_paths(c, uv, depth + 1, a_counts, b_counts);
    c.visited[uv] = 0;
  }
}

void branched_carbon_distances(FeatureContext& c) {
  for (size_t i = 0; i < c.atom_count(); ++i) {
    const int32_t cls = c.atom_color(i);
    if (c.st.heavy_degrees[i] < 3 || (cls != 6 && cls != 19)) continue;
    LengthCounts a{}, b{};
    c.visited[i] = 1;
    count_class_paths(c, i, 1, a, b);
    c.visited[i] = 0;
    for (int32_t d = 1; d <= 6; ++d) {
      if (a[static_cast<size_t>(d)] == 0) continue;
      for (int32_t j1 = 1; j1 <= 6; ++j1) {
        for (int32_t j2 = j1; j2 <= 6; ++j2) {
          const int32_t b1 = b[static_cast<size_t>(j1)], b2 = b[static_cast<size_t>(j2)];
          // Two heteroatom paths of equal length need a count of at least 2, one for each.
          if (b1 <= 0 || b2 <= 0 || (j1 == j2 && b2 < 2)) continue;
          // Only the sum of the two lengths is hashed, so 1 + 4 and 2 + 3 give the same feature.
          c.feature(mix(mix(mix(mix(0, 127), 209), d), j1 + j2));
        }
      }
    }
    if (cls != 19) continue;
    for (int32_t j1 = 1; j1 <= 6; ++j1) {
      for (int32_t j2 = j1; j2 <= 6; ++j2) {
        for (int32_t j3 = j2; j3 <= 6; ++j3) {
          // need holds how many paths of each length the triple uses up. For 2, 2, 3 the start
          // must have two paths of length 2 and one of length 3; the hashed product is 12, as it
          // is for 1, 3, 4.
          LengthCounts need{};
          ++need[static_cast<size_t>(j1)], ++need[static_cast<size_t>(j2)], ++need[static_cast<size_t>(j3)];
          bool supplied = true;
          for (size_t k = 1; k <= 6; ++k) supplied = supplied && b[k] >= need[k];
          if (!supplied) continue;
          const uint64_t h = mix(132905001, j1 * j2 * j3);
          c.feature(h);
          if (c.st.heavy_degrees[i] >= 4) c.feature(mix(h, 501));
        }
      }
    }
  }
}

// Pairs are ordered: mask_a is tested on the row's atom, mask_b on the reached one. Each non-empty
// table cell gives one feature, however many pairs and lengths fall into it, and the table size
// follows the number of counters.
void hash_class_pair_paths(FeatureContext& c, const PathLengths& lengths, int32_t mask_a, int32_t mask_b,
                           int32_t first, int32_t last, uint64_t start) {
  const size_t cells = 4 * c.request.counters.size();
  std::vector<int32_t> table(cells, 0);
  for (size_t i = 0; i < c.atom_count(); ++i) {
    const int32_t ci = c.atom_color(i);
    if (!(ci & mask_a) || (ci & 0xFF) == 0) continue;
    const uint64_t e = mix(start, ci & 0xFF);
    // Atoms without lengths from i add nothing.
    for (const PathLengths::Entry& entry : lengths.row(i)) {
      const int32_t cj = c.atom_color(entry.atom);
      if (!(cj & mask_b) || (cj & 0xFF) == 0) continue;
      uint64_t m = mix(e, cj & 0xFF) + 19 * static_cast<uint64_t>(first);
      // m advances by 19 for lengths that are absent too, so its value always matches k.
      for (int32_t k = first; k <= last; ++k, m += 19) {
        if (entry.lengths & (uint32_t{1} << k)) ++table[m % cells];
      }
    }
  }
  for (size_t x = 0; x < cells; ++x) {
    if (table[x] > 0) c.feature(x);
  }
}

// Each of the 32 rounds mixes a ring atom's value with the plain sum of its neighbours over ring
// bonds, so neighbour order has no effect. Atoms outside rings become 0.
void refine(const FeatureContext& c, std::vector<int32_t>& values) {
  const size_t n = c.atom_count();
  std::vector<int32_t> next(n);
  for (int iteration = 0; iteration < 32; ++iteration) {
    for (size_t i = 0; i < n; ++i) {
      if (c.st.ring_bond_counts[i] <= 0) {
        next[i] = 0;
        continue;
      }
      uint32_t e = 0;
      const AvalonNeighbourhood& nb = c.st.neighbourhoods[i];
      for (int32_t s = 0; s < nb.count; ++s) {
        const int32_t v = nb.atoms[static_cast<size_t>(s)];
        if (v == -1 || c.st.bond_ring_counts[static_cast<size_t>(nb.bonds[static_cast<size_t>(s)])] <= 0)
          continue;
        e += static_cast<uint32_t>(values[static_cast<size_t>(v)]);
      }
      const uint32_t g =
          3u * static_cast<uint32_t>(c.st.ring_bond_counts[i]) + 15u * static_cast<uint32_t>(values[i]);
      // The result stays below 2^24 and is never negative. In benzene, with 2 ring bonds and value
      // 65 everywhere, g is 6 + 975 = 981 and e is 130, so the first round gives (981 + 24830) *
      // 256 = 6607616.
      next[i] = static_cast<int32_t>(((g + 191u * e) & 0xFFFFu) * 256u + ((g >> 16) & 0xFFu));
    }
    values.swap(next);
  }
}

// Every ring system ends carrying its smallest value.
void spread_minimum(const FeatureContext& c, std::vector<int32_t>& values) {
  // Values only fall, so the loop ends. Non-ring bonds are not crossed, so the two rings of
  // biphenyl keep separate minima.
  for (bool changed = true; changed;) {
    changed = false;
    for (size_t i = 0; i < c.atom_count(); ++i) {
      if (c.st.ring_bond_counts[i] <= 0) continue;
      const AvalonNeighbourhood& nb = c.st.neighbourhoods[i];
      for (int32_t s = 0; s < nb.count; ++s) {
        const int32_t v = nb.atoms[static_cast<size_t>(s)];
        if (v == -1 || c.st.bond_ring_counts[static_cast<size_t>(nb.bonds[static_cast<size_t>(s)])] <= 0)
          continue;
        if (values[i] < values[static_cast<size_t>(v)]) {
          values[static_cast<size_t>(v)] = values[i];
          changed = true;
        }
      }
    }
  }
}

}  // namespace

void path_length_features(FeatureContext& c) {
  // The lengths must be taken before the colours are overwritten below, since the walk skips atoms
  // by colour.
  const PathLengths lengths = path_lengths(c);
  std::vector<int32_t> classes(c.atom_count());
  for (size_t a = 0; a < c.atom_count(); ++a) classes[a] = path_class(c, a);
  // This happens whatever the flags are, so the molecule leaves here with changed colours.
  for (size_t a = 0; a < c.atom_count(); ++a) c.m.atoms[a].color = classes[a];
  if (c.request.flags & 0x2000u) branched_carbon_distances(c);
  if (!(c.request.flags & 0x4000u)) return;
  for (size_t a = 0; a < c.atom_count(); ++a) c.m.atoms[a].color = bit_class(c, a, classes[a]);
  hash_class_pair_paths(c, lengths, 0x200, 0x200, 5, 7, 2237);
  hash_class_pair_paths(c, lengths, 0x400, 0x100, 1, 8, 4237);
  hash_class_pair_paths(c, lengths, 0x400, 0x200, 1, 6, 5237);
  // Mask 0x006 tests the element group itself: codes 2 to 6 all share a bit with it, while carbon,
  // code 1, does not.
  hash_class_pair_paths(c, lengths, 0x006, 0x800, 1, 1, 15237);
}

void whole_molecule_features(FeatureContext& c) {
  const size_t n = c.atom_count();
  const PathLengths lengths = path_lengths(c);
  const auto& rbc = c.st.ring_bond_counts;
  std::vector<int32_t> va(n, 0);
  for (size_t i = 0; i < n; ++i) va[i] = rbc[i] > 0 ? static_cast<int32_t>(c.m.atoms[i].ring_size_flags) : 0;
  refine(c, va);
  // vb keeps the value of each atom, while va is about to become the minimum of its ring system.
  const std::vector<int32_t> vb = va;
  spread_minimum(c, va);
  if (c.request.flags & 0x100000u) {
    for (size_t i = 0; i < n; ++i) {
      if (rbc[i] > 0) c.feature(mix(0, wrap32(10013 * int64_t{va[i]} + 179)));
    }
  }
  if (c.request.flags & 0x400000u) {
    for (size_t i = 0; i < n; ++i) {
      // Only ring atoms with a heavy neighbour outside their ring bonds can carry a link.
      if (rbc[i] <= 0 || c.st.heavy_degrees[i] <= rbc[i]) continue;
      for (const PathLengths::Entry& entry : lengths.row(i)) {
        const size_t j = entry.atom;
        if (j == i || rbc[j] <= 0 || c.st.heavy_degrees[j] <= rbc[j]) continue;
        const uint32_t m = entry.lengths;
        // The mask must hold length 1 or 2 and nothing else, which rules out neighbours within one
        // small ring, whose mask also has the way round. The bond between the rings of biphenyl
        // gives 2, the bridge in diphenylmethane 4.
        if (m != 2 && m != 4) continue;
        const int64_t s = m == 2 ? 1 : 2;
        const int64_t ai = va[i], aj = va[j], bi = vb[i], bj = vb[j];
        c.feature(mix(mix(0, 3 * s + 179), wrap32(1013 * ai + 2003 * aj)));
        c.feature(mix(mix(0, 5 * s + 179), wrap32(2013 * bi + 1003 * aj)));
        c.feature(mix(mix(0, 5 * s + 179), wrap32(2013 * ai + 1003 * bj)));
        c.feature(mix(mix(0, 7 * s + 179), wrap32(3013 * bi + 3003 * bj)));
      }
    }
  }
  // This part refills va with element weights, so it has to come after the parts that read the
  // ring-size values.
  if (c.request.flags & 0x200000u) {
    for (size_t i = 0; i < n; ++i) {
      if (rbc[i] <= 0) {
        va[i] = 0;
        continue;
      }
      const std::string& s = c.m.atoms[i].atom_symbol;
      int32_t w = 0;
      if (s == "C")
        w = 101;
      else if (s == "N")
        w = 401;
      else if (s == "O")
        w = 301;
      else if (s == "P")
        w = 701;
      else if (s == "S")
        w = 601;
      else if (symbol_matches_pattern(s, "F,Cl,Br,I,At"))
        w = 901;
      va[i] = wrap32(int64_t{w} + c.m.atoms[i].ring_size_flags);
    }
    refine(c, va);
    spread_minimum(c, va);
    // Atoms outside rings take part as well, with value 0.
    for (size_t i = 0; i < n; ++i) c.feature(mix(186309, wrap32(3013 * int64_t{va[i]})));
  }
}

}  // namespace brevantis::avalon::detail
