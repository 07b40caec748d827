/*
 * Turns the atoms, bonds and close surroundings of a molecule into hash keys and reports them
 * through the shared FeatureContext. Each of the five feature functions walks the atoms or bonds
 * on its own and leaves nothing here for the others, while usable_slots gives two of them the same
 * filtered view of an atom's neighbours. The neighbour, bond and hydrogen keys mix sums and
 * products, so swapping two neighbours or the two ends of a bond gives the same key. The constants
 * and the order of the mix calls define a key, so changing either one changes what a pattern sets.
 */
#include <array>

#include "avalon/feature_context.hpp"

namespace brevantis::avalon::detail {
namespace {

// Wrapping comes first and masking second, so the result lies in 0 to 4095 even for a negative
// value; 4100 gives 4.
int32_t low12(int64_t v) { return wrap32(v) & 0xFFF; }

// The keys a count table cell sets, and how many of them a count earns.
int32_t large_level(int32_t c) {
  // The top level, 9, is also the length of the longer key list in count_features, whose loop it
  // bounds. A count of 7 earns 6 keys.
  if (c <= 4) return c;
  if (c <= 6) return 5;
  if (c <= 8) return 6;
  if (c <= 12) return 7;
  if (c <= 16) return 8;
  return 9;
}
int32_t small_level(int32_t c) {
  // Tops out at 6, the length of the shorter key list; a count of 7 earns 4 keys.
  if (c <= 2) return c;
  if (c <= 4) return 3;
  if (c <= 8) return 4;
  if (c <= 16) return 5;
  return 6;
}

struct CountRow {
  int32_t threshold;
  uint64_t constant;
};

// Rows add up rather than exclude each other: a count of 12 against thresholds 6, 12 and 22 sets
// the first two constants. Rows may share a threshold, which sets several constants at once.
void set_row(FeatureContext& c, int32_t count, std::initializer_list<CountRow> rows) {
  for (const CountRow& r : rows) {
    if (count >= r.threshold) c.constant(r.constant, count);
  }
}

// A neighbour slot usable in the environment features.
struct Slot {
  // Colours of the neighbour atom and of the bond to it, both nonzero once stored, and the index
  // of that bond.
  int32_t z, t, bond;
};

// At most one slot per neighbour, so no buffer grows per atom.
struct Slots {
  std::array<Slot, kNeighbourCapacity> items;
  size_t size = 0;
  const Slot& operator[](size_t i) const { return items[i]; }
};

// Keeps neighbourhood order and drops slots with an uncoloured atom or bond, or whose bond index
// `keep` refuses. The neighbour count must not exceed kNeighbourCapacity.
template <class Keep>
Slots usable_slots(const FeatureContext& c, size_t atom, Keep keep) {
  Slots out;
  const AvalonNeighbourhood& nb = c.st.neighbourhoods[atom];
  for (int32_t s = 0; s < nb.count; ++s) {
    const int32_t v = nb.atoms[static_cast<size_t>(s)], b = nb.bonds[static_cast<size_t>(s)];
    // Must come before the colour lookup, where -1 would turn into a huge index.
    if (v == -1) continue;
    const int32_t z = c.atom_color(static_cast<size_t>(v)), t = c.m.bonds[static_cast<size_t>(b)].color;
    if (z == 0 || t == 0 || !keep(b)) continue;
    out.items[out.size++] = {z, t, b};
  }
  return out;
}

}  // namespace

// One pass fills both tables, then only the one that suits the number of counters is turned into
// keys. Carbon goes to the ring tallies instead and never reaches a table.
void count_features(FeatureContext& c) {
  std::array<int32_t, 128> small{};
  // Cells are addressed as 128 times a value below 128, so the highest index used is 16256.
  std::vector<int32_t> large(16384, 0);
  int32_t ring_ch2 = 0, fused_ch = 0, quaternary_ring = 0;
  for (size_t a = 0; a < c.atom_count(); ++a) {
    const int32_t z = c.atom_color(a), hc = c.hydrogens(a), rbc = c.st.ring_bond_counts[a];
    if (z == 6) {
      ring_ch2 += rbc > 0 && hc >= 2;
      fused_ch += rbc >= 3 && hc > 0;
      quaternary_ring += rbc >= 4;
      continue;
    }
    if (z == 0) continue;
    const uint64_t h1 = mix(10692319, wrap32(int64_t{z} + 17));
    ++large[128 * (h1 % 128)];
    // Colours 7 and 8 without hydrogens stop after the first large cell and with hydrogens after
    // the second; other elements go on to a third. For colour 16 the two small cells are 29 and
    // 117.
    if ((z == 7 || z == 8) && hc <= 0) continue;
    ++small[static_cast<size_t>((int64_t{z} + 13) % 128)];
    const uint64_t h2 = mix(h1, wrap32(int64_t{z} + 13));
    ++large[128 * (h2 % 128)];
    if (z == 7 || z == 8) continue;
    ++small[static_cast<size_t>(static_cast<uint32_t>(wrap32(8 * int64_t{z} + 117)) % 128)];
    const uint64_t h3 = mix(h2, wrap32(int64_t{z} + 26));
    ++large[128 * (h3 % 128)];
  }
  if (c.request.counters.size() >= 2049) {
    for (int64_t j = 0; j < 16384; ++j) {
      const int32_t n = large[static_cast<size_t>(j)];
      if (n <= 0) continue;
      const int64_t keys[] = {19 * j + 3,   23 * j + 5,  29 * j + 7,   29 * j + 71, 31 * j + 11,
                              31 * j + 113, 37 * j + 13, 37 * j + 133, 41 * j + 17};
      // Takes a prefix of the list, so a higher count keeps the keys of a lower one and adds more.
      for (int32_t k = 0; k < large_level(n); ++k) c.feature(mix(0, keys[k]), n);
    }
  } else {
    for (int64_t j = 0; j < 128; ++j) {
      const int32_t n = small[static_cast<size_t>(j)];
      if (n <= 0) continue;
      const int64_t keys[] = {19 * j + 3, 23 * j + 5, 29 * j + 7, 31 * j + 11, 37 * j + 13, 41 * j + 17};
      for (int32_t k = 0; k < small_level(n); ++k) c.feature(mix(0, keys[k]), n);
    }
  }
  set_row(
      c, c.st.aromatic_bond_count,
      {{10, 0x19F91771C7}, {14, 0x21ABE1573C}, {18, 0x27B48B6878}, {22, 0x2FF3636607}, {26, 0x369884B02F}});
  set_row(c, c.st.double_bond_count, {{3, 0x1C68DFD14E}, {5, 0x22FA18F3A6}, {8, 0x29E34CC5F2}});
  set_row(c, ring_ch2, {{6, 0x1F42D4852C}, {12, 0x2599ABB2C1}, {22, 0x2D9EA23C8E}});
  set_row(c, fused_ch, {{2, 0x1FBF797E74}, {4, 0x2646648C30}});
  set_row(c, quaternary_ring, {{1, 0x1914DAA951}, {1, 0x1FA92351C8}, {2, 0x265222A3AC}, {2, 0x2D8D919A6D}});
  set_row(c, c.st.fusion_bond_count,
          {{1, 0x209832AFE3}, {2, 0x26892091A7}, {3, 0x2EE24743D3}, {5, 0x3C01B6027C}});
  set_row(c, c.st.unusual_atom_count,
          {{1, 0x2BC076E03EC},
           {1, 0xACCA6521DF1F9},
           {1, 0xACCA9E0FC8FA8},
           {2, 0xACD0B51756F14},
           {4, 0xACD0AC1D2CFD1}});
}

void neighbour_features(FeatureContext& c) {
  for (size_t i = 0; i < c.atom_count(); ++i) {
    const int32_t z = c.atom_color(i);
    if (z <= 0) continue;
    const int32_t hc = c.hydrogens(i), deg = c.st.heavy_degrees[i];
    // Set before any test on degree, so it does not depend on how many neighbours are usable.
    if (c.st.pi_bond_counts[i] > 1) c.feature(mix(0, wrap32(37 * int64_t{z} + 101)));
    const Slots slots = usable_slots(c, i, [](int32_t) { return true; });
    if (!(z == 6 && hc <= 0) && deg > 1) {
      const uint64_t hz = mix(135396, z);
      for (size_t p = 0; p < slots.size; ++p) {
        for (size_t q = p + 1; q < slots.size; ++q) {
          const Slot &a = slots[p], &b = slots[q];
          if (a.z == 6 && b.z == 6) continue;
          // Neighbours O by a bond of colour 2 and N by one of colour 1 give the sum 16 + 7 = 23
          // and the product 56, in either order.
          const uint64_t y =
              mix(mix(hz, wrap32(int64_t{a.z} * a.t + int64_t{b.z} * b.t)), low12(int64_t{a.z} * b.z));
          c.feature(y);
          const int32_t multiple = (a.t >= 2) + (b.t >= 2);
          if (z != 6 && multiple > 0 && (!c.request.is_query || c.query_gate(i))) {
            // The degree is scaled by 173 so that it stays apart from the 1 or 2 added to it: one
            // multiple bond at degree 3 mixes in 520.
            c.feature(mix(y, multiple + 173 * int64_t{deg}));
          }
        }
      }
    }
    if (deg < 3) continue;
    for (size_t p = 0; p < slots.size; ++p) {
      for (size_t q = p + 1; q < slots.size; ++q) {
        for (size_t r = q + 1; r < slots.size; ++r) {
          const Slot &a = slots[p], &b = slots[q], &d = slots[r];
          const int32_t s = wrap32(int64_t{a.t} * a.z + int64_t{b.t} * b.z + int64_t{d.t} * d.z);
          // Wrapping after each multiplication keeps the next one within 64 bits.
          const int32_t prod = wrap32(int64_t{wrap32(int64_t{a.z} * b.z)} * d.z);
          const int32_t nh = (a.z != 6) + (b.z != 6) + (d.z != 6);
          const int32_t nd = (a.t == 2 || a.t == 3) + (b.t == 2 || b.t == 3) + (d.t == 2 || d.t == 3);
          const uint64_t y = mix(mix(mix(0, wrap32(int64_t{z} + 37)), s), prod & 0xFFF);
          if (z == 6 && (nh == 3 || nd >= 2)) {
            c.feature(y);
            c.feature(mix(y, 73));
          }
          // Colours 8, 8 and 7 with bond colours 2, 1 and 1 give s = 31 and prod = 448, so 13888
          // is masked to 1600.
          const uint64_t y3 = mix(y, low12(int64_t{s} * prod));
          c.feature(y3);
          if (nd >= 2 || z >= 7) c.feature(mix(y3, 53));
        }
      }
    }
  }
}

void bond_environment_features(FeatureContext& c) {
  struct Pair {
    int32_t l1, l2;
  };
  struct Pairs {
    // Room for every pair of a full neighbourhood, so pairs_at needs no bounds check.
    std::array<Pair, kNeighbourCapacity*(kNeighbourCapacity - 1) / 2> items;
    size_t size = 0;
    const Pair* begin() const { return items.data(); }
    const Pair* end() const { return items.data() + size; }
  };
  // Describes each pair of neighbours at one end, leaving out the central bond `skip`. Colours 6
  // and 8 with bond colours 1 and 2 give l1 = 6 + 16 = 22 and l2 = 7 * 10 = 70.
  auto pairs_at = [&](size_t atom, int32_t skip) {
    const Slots slots = usable_slots(c, atom, [&](int32_t b) { return b != skip; });
    Pairs out;
    for (size_t p = 0; p < slots.size; ++p) {
      for (size_t q = p + 1; q < slots.size; ++q) {
        const Slot &a = slots[p], &b = slots[q];
        out.items[out.size++] = {low12(int64_t{a.t} * a.z + int64_t{b.t} * b.z),
                                 low12(int64_t{wrap32(int64_t{a.t} + a.z)} * wrap32(int64_t{b.t} + b.z))};
      }
    }
    return out;
  };
  for (size_t k = 0; k < c.m.bonds.size(); ++k) {
    const AvalonBond& bond = c.m.bonds[k];
    // Atom numbers start at 1 and 0 means no atom, so this must precede the subtraction.
    if (bond.atoms[0] == 0 || bond.atoms[1] == 0) continue;
    const size_t a1 = static_cast<size_t>(bond.atoms[0] - 1), a2 = static_cast<size_t>(bond.atoms[1] - 1);
    if (c.st.heavy_degrees[a1] < 3 || c.st.heavy_degrees[a2] < 3) continue;
    const uint64_t base = mix(0, wrap32(int64_t{bond.color} + 61));
    const Pairs left = pairs_at(a1, static_cast<int32_t>(k));
    const Pairs right = pairs_at(a2, static_cast<int32_t>(k));
    for (const Pair& l : left) {
      // Both terms are symmetric in l and r, so the direction of the bond does not matter.
      for (const Pair& r : right) c.feature(mix(mix(base, r.l2 + l.l2), wrap32(int64_t{r.l1} * l.l1)));
    }
  }
}

void hydrogen_pair_features(FeatureContext& c) {
  for (const AvalonBond& bond : c.m.bonds) {
    if (bond.atoms[0] == 0 || bond.atoms[1] == 0) continue;
    const size_t a1 = static_cast<size_t>(bond.atoms[0] - 1), a2 = static_cast<size_t>(bond.atoms[1] - 1);
    const int32_t h1 = c.hydrogens(a1), h2 = c.hydrogens(a2), t = bond.color;
    const int32_t z1 = c.atom_color(a1), z2 = c.atom_color(a2);
    const bool both_carbon = z1 == 6 && z2 == 6;
    // Negative hydrogen counts drop the bond as well, and a carbon pair joined by bond colour 1
    // gives no key.
    if ((h1 == 0 && h2 == 0) || z1 == 0 || z2 == 0 || (both_carbon && t == 1) || h1 < 0 || h2 < 0) continue;
    const bool multiple = c.st.multiple_bond_atoms[a1] || c.st.multiple_bond_atoms[a2];
    // Sums of 4 and more are skipped, so larger counts add nothing.
    for (int32_t i1 = 0; i1 <= std::min(h1, 3); ++i1) {
      for (int32_t i2 = 0; i2 <= std::min(h2, 3); ++i2) {
        const int32_t s = i1 + i2;
        if (s == 0 || s >= 4) continue;
        // Where no multiple bond is near, hydrogens are needed on both ends.
        if (!multiple && i1 * i2 == 0 && t < 2) continue;
        uint64_t h = mix(0, 7 * (i1 + 1) * (i2 + 1) + 47);
        h = mix(h, 53 * s);
        h = mix(h, t);
        h = mix(h, wrap32(int64_t{z1} + z2));
        h = mix(h, wrap32(int64_t{z1} * z2));
        c.feature(h);
        if (t < 2) continue;
        uint64_t g = mix(h, 83);
        c.feature(g);
        if (s == 1 && t <= 3 && !both_carbon) {
          // Each key is folded into the previous hash, so the three form a chain and their order
          // matters.
          for (int32_t key : {91, 97, 103}) {
            g = mix(g, key);
            c.feature(g);
          }
        }
      }
    }
  }
}

void ring_size_features(FeatureContext& c) {
  for (int32_t s = 3; s <= 9; ++s) {
    int64_t count = 0;
    for (const AvalonBond& b : c.m.bonds) {
      count += b.atoms[0] != 0 && b.atoms[1] != 0 && (b.ring_size_flags & (uint32_t{1} << s));
    }
    uint64_t h = mix(0, 13 * s + 67);
    for (int64_t k = 1; k <= 64; k *= 2) {
      // Thresholds double: 13 bonds of size 6 pass 6 and 12 and stop at 24. Sizes 5 and 6 need
      // more than the threshold, so a lone six-membered ring with 6 bonds sets nothing.
      if (count < k * s) break;
      h = mix(h, k);
      if (s == 5 || s == 6) {
        if (count > k * s) c.feature(h, count);
      } else {
        c.feature(h, count);
        h = mix(h, 17);
        c.feature(h, count);
      }
    }
  }
  std::array<std::array<int32_t, 15>, 15> pairs{};
  for (const AvalonBond& b : c.m.bonds) {
    if (b.atoms[0] == 0 || b.atoms[1] == 0) continue;
    const uint32_t f1 = c.m.atoms[static_cast<size_t>(b.atoms[0] - 1)].ring_size_flags;
    const uint32_t f2 = c.m.atoms[static_cast<size_t>(b.atoms[1] - 1)].ring_size_flags;
    for (uint32_t s1 = 3; s1 <= 14; ++s1) {
      if (!(f1 & (uint32_t{1} << s1))) continue;
      for (uint32_t s2 = 3; s2 <= 14; ++s2) {
        if (s1 == s2 || !(f2 & (uint32_t{1} << s2))) continue;
        // The mirrored update makes the order of the ends irrelevant. A bond whose two atoms both
        // lie in rings of size 5 and 6 adds 2 to that pair, while one joining a 5-only atom to a
        // 6-only atom adds 1.
        ++pairs[s1][s2];
        ++pairs[s2][s1];
      }
    }
  }
  for (int32_t s1 = 3; s1 <= 8; ++s1) {
    for (int32_t s2 = s1 + 1; s2 <= 8; ++s2) {
      const int32_t n = pairs[static_cast<size_t>(s1)][static_cast<size_t>(s2)];
      if (n <= 0) continue;
      c.feature(mix(mix(mix(0, 11 * (s1 + s2) + 134), 13 * s1 * s2), 19));
      if (n >= 2 && s1 != 6 && s2 != 6) c.feature(mix(mix(mix(0, 11 * (s1 + s2) + 157), 13 * s1 * s2), 19));
    }
  }
}

}  // namespace brevantis::avalon::detail
