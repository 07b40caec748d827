/*
 * Hashes paths of bonds and ring closures into features of a molecule. Each pass picks start atoms
 * by colour, degree, ring bonds or hydrogens, mixes a seed of its own and hands it to `walk_paths`
 * with a depth range and mode bits. All passes share `visited`: 0 is free, 1 marks a closure
 * target, and larger values are atoms on the current path. Every pass relies on it being zero at
 * the start and clears its own marks before moving to the next atom.
 */
#include "avalon/feature_context.hpp"

namespace brevantis::avalon::detail {
namespace {

// Mode bits for `walk_paths`, which callers pass as combined literals: 0x46 is kPaths,
// kNoCarbonEnd and kLightAtoms, and 0x4B is kClosures, kPaths, kBondsOnly and kLightAtoms.
constexpr uint32_t kClosures = 0x01, kPaths = 0x02, kNoCarbonEnd = 0x04, kBondsOnly = 0x08, kHashOnly = 0x10,
                   kRingBonds = 0x20, kLightAtoms = 0x40;

// Hydrogen-count ladders and similar loops stop here: counts read from outside
// text can be absurd, and no real atom carries this many hydrogens.
constexpr int32_t kMaxLadder = 4096;

void walk(FeatureContext& c, uint64_t h, int32_t min_depth, int32_t max_depth, size_t atom, uint32_t mode) {
  walk_paths(c, h, 1, min_depth, max_depth, atom, -1, mode);
}

// Walks from every neighbour across a double or triple bond, with both ends
// marked as ring-closure targets.
template <class Accept>
void multiple_bond_walks(FeatureContext& c, size_t i, Accept accept, int32_t min_depth, int32_t max_depth,
                         uint32_t mode) {
  const AvalonNeighbourhood& nb = c.st.neighbourhoods[i];
  for (int32_t s = 0; s < nb.count; ++s) {
    const int32_t v = nb.atoms[static_cast<size_t>(s)];
    const AvalonBond& bond = c.m.bonds[static_cast<size_t>(nb.bonds[static_cast<size_t>(s)])];
    if (v == -1 || bond.color == 0 || (bond.bond_type != 2 && bond.bond_type != 3)) continue;
    const auto start = accept(bond.color, bond.bond_type);
    if (!start) continue;
    // Both callers have already marked atom i with 1, so a ring can close on either end of the
    // bond. The walk starts at depth 2 because the bond from i to v counts as its first step.
    c.visited[static_cast<size_t>(v)] = 1;
    walk_paths(c, *start, 2, min_depth, max_depth, static_cast<size_t>(v), static_cast<int64_t>(i), mode);
    c.visited[static_cast<size_t>(v)] = 0;
  }
}

}  // namespace

// Depth-first search over simple paths: `depth` is the number of bonds from the start to the
// neighbour being tried, and `h` already covers the path up to `atom`. Only path features respect
// `min_depth`; closures are emitted at any depth up to `max_depth`.
void walk_paths(FeatureContext& c, uint64_t h, int32_t depth, int32_t min_depth, int32_t max_depth,
                size_t atom, int64_t previous, uint32_t mode) {
  if (depth > max_depth) return;
  const AvalonNeighbourhood& nb = c.st.neighbourhoods[atom];
  for (int32_t s = 0; s < nb.count; ++s) {
    const int32_t v = nb.atoms[static_cast<size_t>(s)];
    if (v == -1 || v == previous) continue;
    const AvalonBond& bond = c.m.bonds[static_cast<size_t>(nb.bonds[static_cast<size_t>(s)])];
    if ((mode & kRingBonds) && bond.ring_size_flags == 0) continue;
    const size_t uv = static_cast<size_t>(v);
    const int32_t z = c.atom_color(uv);
    if ((mode & kLightAtoms) && z >= 18 && z != 113) continue;
    const int32_t t = bond.color;
    // Bonds of colour 0 always stop the walk; atoms of colour 0 stop it only when atom colours are
    // part of the hash.
    const bool blocked = t == 0 || (z == 0 && !(mode & kBondsOnly));
    if (c.visited[uv] > 0) {
      // Only atoms marked 1 count as closures; meeting any other atom of the path just ends the
      // branch. The first feature says that a ring closes, the second adds its size: a
      // six-membered ring closes at depth 6 and mixes in 101 * 5 = 505.
      if ((mode & kClosures) && c.visited[uv] == 1 && !blocked) {
        uint64_t x = mix(h, wrap32(int64_t{16} * t));
        if (!(mode & kBondsOnly)) x = mix(x, z);
        const uint64_t y = mix(x, 1);
        c.feature(y);
        c.feature(mix(y, 101 * (int64_t{depth} - 1)));
      }
      continue;
    }
    if (blocked) continue;
    uint64_t x = mix(h, wrap32(int64_t{16} * t));
    // At least 2, so an atom on the path is never mistaken for a closure target. It is cleared
    // after the recursion so that other branches can pass through the same atom.
    c.visited[uv] = depth + 1;
    if (!(mode & kBondsOnly)) x = mix(x, z);
    // kHashOnly both leaves the end atom's extra mix out and overrides kNoCarbonEnd, so such paths
    // may end on colour 6.
    if (depth >= min_depth && (mode & kPaths) && z >= 2 &&
        !(z == 6 && (mode & kNoCarbonEnd) && !(mode & kHashOnly))) {
      c.feature((mode & kHashOnly) ? x : mix(x, wrap32(int64_t{17} * z)));
    }
    if (depth < max_depth)
      walk_paths(c, x, depth + 1, min_depth, max_depth, uv, static_cast<int64_t>(atom), mode);
    c.visited[uv] = 0;
  }
}

void atom_centred_walks(FeatureContext& c) {
  for (size_t i = 0; i < c.atom_count(); ++i) {
    const int32_t z = c.atom_color(i);
    if (z <= 0) continue;
    const int32_t hd = c.st.heavy_degrees[i], rbc = c.st.ring_bond_counts[i];
    const uint64_t hb = mix(0, wrap32(int64_t{z} + 17));
    c.visited[i] = 1;
    if (z != 6 && z != 7 && z != 8) c.feature(hb);
    // For a query, atoms that fail `query_gate` get no first-neighbour features.
    if (z != 6 && (!c.request.is_query || c.query_gate(i))) walk(c, hb + 12347, 1, 1, i, 0x06);
    if (z > 9 || (z == 8 && hd > 1) || (z == 7 && hd > 0) || (z == 6 && hd > 2 && rbc > 0)) {
      walk(c, hb, 1, 2, i, 0x46);
    }
    if (z >= 7) walk(c, hb + static_cast<uint64_t>(int64_t{wrap32(int64_t{217} * z)}), 3, 4, i, 0x4B);
    if (z >= 11 && z <= 18) walk(c, hb + 17, 5, 7, i, 0x4E);
    if ((z == 7 || z == 8) && c.st.carbon_neighbour_counts[i] > 2) walk(c, mix(hb, 23 * z), 2, 6, i, 0x52);
    if (hd > 3 && z < 18 && z != 5) walk(c, mix(hb, 321), 2, 4, i, 0x52);
    if (rbc > 3 && z < 18 && z != 5) walk(c, mix(mix(0, z + 72), 327), 2, 4, i, 0x5B);
    // Mode 0x49 lacks kPaths, so this adds only closures, of rings with at most five atoms, and
    // the lower bound has no effect. The callback never declines, so double and triple bonds are
    // both walked.
    multiple_bond_walks(
        c, i, [&](int32_t t, int32_t) { return std::optional<uint64_t>(mix(hb, wrap32(int64_t{613} * t))); },
        5, 5, 0x49);
    c.visited[i] = 0;
  }
}

void ring_closure_walks(FeatureContext& c) {
  for (size_t i = 0; i < c.atom_count(); ++i) {
    const int32_t z = c.atom_color(i);
    if (z < 6 || z > 9 || c.st.ring_bond_counts[i] <= 2) continue;
    c.visited[i] = 1;
    // Closures only, for rings of up to eight atoms; they depend on the mark of 1 set on the start
    // just above.
    walk(c, mix(mix(0, z + 13), 61), 3, 8, i, 0x41);
    c.visited[i] = 0;
  }
}

void ring_bond_walks(FeatureContext& c) {
  for (size_t i = 0; i < c.atom_count(); ++i) {
    const int32_t cls = c.atom_color(i);
    // kRingBonds confines the walk to bonds with ring size flags, so a start atom without such a
    // bond yields nothing.
    if (cls > 0 && cls != 6) walk(c, mix(145486, cls), 3, 4, i, 0x23);
  }
}

void ring_bond_features(FeatureContext& c) {
  for (size_t i = 0; i < c.atom_count(); ++i) {
    const int32_t cls = c.atom_color(i);
    if (cls > 0 && cls != 6) walk(c, mix(mix(0, cls + 23), 19 * cls + 23), 3, 9, i, 0x09);
  }
  static constexpr uint64_t kHeteroHetero[] = {0x1CC07A0081, 0x1D60BB4101, 0x1DF2EA655D,
                                               0x1E7DE7FB56, 0x1F0FE71F52, 0x1F84A788D1};
  static constexpr uint64_t kCarbonHetero[] = {0x203D3279E4, 0x20C29304A3, 0x21504A200F,
                                               0x21F0E3613F, 0x22871A0DAA, 0x230BFE9771};
  int64_t hetero_hetero = 0, carbon_hetero = 0;
  for (size_t b = 0; b < c.m.bonds.size(); ++b) {
    const AvalonBond& bond = c.m.bonds[b];
    // Bond ends are 1-based and 0 means no atom, so this test must come before the subtraction
    // below.
    if (c.st.bond_ring_counts[b] == 0 || bond.color == 0 || bond.atoms[0] == 0 || bond.atoms[1] == 0)
      continue;
    const int32_t c1 = c.atom_color(static_cast<size_t>(bond.atoms[0] - 1));
    const int32_t c2 = c.atom_color(static_cast<size_t>(bond.atoms[1] - 1));
    if (c1 == 0 || c2 == 0 || (c1 == 6 && c2 == 6)) continue;
    const bool hetero = c1 != 6 && c2 != 6;
    (hetero ? hetero_hetero : carbon_hetero) += 1;
    // Bit s stands for ring size s: a bond shared by a five- and a six-membered ring sets entries
    // 2 and 3 of its table.
    for (uint32_t s = 3; s <= 8; ++s) {
      if (bond.ring_size_flags & (uint32_t{1} << s))
        c.constant((hetero ? kHeteroHetero : kCarbonHetero)[s - 3]);
    }
  }
  if (hetero_hetero > 0) {
    uint64_t h = 49;
    // Counts are sampled at 1, 2, 4, 7, 11 and so on, and the hash is carried along, so a larger
    // count emits everything a smaller one does. Five bonds reach t = 4 and give four features,
    // two of them at t = 1.
    for (int64_t t = 1; t <= hetero_hetero; t = (3 * t) / 2 + 1) {
      h = mix(h, wrap32(153 * t));
      c.feature(h);
      h = mix(h, 53);
      if (t == 1) c.feature(h);
    }
  }
  if (carbon_hetero > 0) {
    uint64_t h = 74;
    // Steps through 1, 2, 3, 5, 9, 16. The separate rule for small t is needed because 18 * 1 / 10
    // is 1 again and the loop would never end.
    for (int64_t t = 1; t <= carbon_hetero; t = t < 3 ? t + 1 : (18 * t) / 10) {
      h = mix(h, wrap32(157 * t));
      c.feature(h);
    }
  }
}

void ring_system_paths(FeatureContext& c) {
  for (size_t i = 0; i < c.atom_count(); ++i) {
    const int32_t code = c.atom_color(i);
    // The mask covers bits 2 to 5 and 7, so a colour 6 atom with only bit 6 set is skipped.
    if (code <= 0 || (code == 6 && (c.m.atoms[i].ring_size_flags & 0xBCu) == 0)) continue;
    walk(c, mix(0, code + 11), 3, 3, i, 0x02);
  }
}

void hydrogen_walks(FeatureContext& c) {
  for (size_t i = 0; i < c.atom_count(); ++i) {
    const int32_t z = c.atom_color(i), hc = c.hydrogens(i), hd = c.st.heavy_degrees[i];
    if (z <= 0 || hc == 0) continue;
    const uint64_t hz = mix(0, wrap32(int64_t{z} + 41));
    if (z == 6) {
      if (hd > 2) walk(c, mix(hz, 103), 2, 5, i, 0x0E);
      if (hc >= 3) walk(c, mix(hz, 1105), 3, 6, i, 0x0E);
      continue;
    }
    walk(c, hz, 2, 5, i, 0x0A);
    if (hc >= 2) {
      walk(c, mix(155960, z), 1, 5, i, 0x0A);
      uint64_t s = 41;
      // A chained ladder: three hydrogens give the features for k = 1 and k = 2, which include the
      // single one given by two hydrogens.
      for (int32_t k = 1; k < std::min(hc, kMaxLadder); ++k) {
        s = mix(mix(s, 61 * k), z);
        c.feature(s);
      }
    }
  }
}

void skeleton_walks(FeatureContext& c) {
  for (size_t i = 0; i < c.atom_count(); ++i) {
    if (c.atom_color(i) <= 0) continue;
    const int32_t rbc = c.st.ring_bond_counts[i];
    c.visited[i] = 1;
    if (c.st.heavy_degrees[i] > 2 && rbc > 1) {
      walk(c, 53, 4, 4, i, 0x02);
      if (c.m.atoms[i].ring_size_flags & 0xBCu) walk(c, 272874, 5, 5, i, 0x0A);
    }
    // Closures of rings with up to six atoms, hashed from bond colours alone, so the atoms in the
    // ring make no difference.
    walk(c, 66625, 4, 6, i, 0x29);
    multiple_bond_walks(
        c, i,
        [&](int32_t t, int32_t type) {
          // Declines a double bond when the start atom has no ring bonds; triple bonds are always
          // walked.
          return type == 2 && rbc <= 0 ? std::nullopt
                                       : std::optional<uint64_t>(mix(0, wrap32(int64_t{413} * t + 53)));
        },
        4, 5, 0x0B);
    c.visited[i] = 0;
  }
}

void coarse_class_walks(FeatureContext& c) {
  for (size_t i = 0; i < c.atom_count(); ++i) {
    const int32_t cls = c.atom_color(i), hc = c.hydrogens(i);
    if (cls <= 0 || hc == 0 || (cls == 6 && hc <= 1)) continue;
    const uint64_t h = mix(0, cls + 43);
    if (cls == 6) {
      walk(c, h, 2, 4, i, 0x06);
    } else {
      walk(c, h, 2, 5, i, 0x0E);
    }
  }
}

void degree_walks(FeatureContext& c) {
  for (size_t i = 0; i < c.atom_count(); ++i) {
    const int32_t code = c.atom_color(i), hd = c.st.heavy_degrees[i], rbc = c.st.ring_bond_counts[i];
    if (code <= 0) continue;
    // The single-neighbour case tests the symbol, so it does not depend on the colour given to
    // carbon.
    if (hd >= 4 || (hd == 1 && c.m.atoms[i].atom_symbol == "C") || rbc > 2) {
      const uint64_t h = mix(0, wrap32(int64_t{code} + 71));
      walk(c, h, 2, 4, i, 0x0A);
      if (rbc > 2 && c.hydrogens(i) > 0) walk(c, mix(h, 219), 2, 5, i, 0x0A);
    }
  }
  // A second pass chosen by element code alone: it also starts from atoms whose colour is 0, which
  // the first pass skips.
  for (size_t i = 0; i < c.atom_count(); ++i) {
    const int32_t e = symbol_element_code(c.m.atoms[i].atom_symbol);
    if (e >= 10 && e <= 114) walk(c, mix(0, e + 71), 2, 2, i, 0x02);
  }
}

}  // namespace brevantis::avalon::detail
