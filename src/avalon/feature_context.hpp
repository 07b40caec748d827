#pragma once

// What the feature groups share while one driver call runs: the record, the
// preprocessing state, the counters and the visited marks of the walks.

#include <algorithm>
#include <cstdint>
#include <limits>
#include <optional>
#include <vector>

#include "avalon/feature_bits.hpp"
#include "avalon/symbols.hpp"

namespace brevantis::avalon::detail {

struct FeatureContext {
  AvalonMolecule& m;
  const AvalonFingerprintState& st;
  const FeatureRequest& request;
  std::vector<int32_t> visited;

  size_t atom_count() const { return m.atoms.size(); }
  int32_t atom_color(size_t a) const { return m.atoms[a].color; }
  int32_t hydrogens(size_t a) const { return st.hydrogen_counts[a + 1]; }

  void add(size_t index, int64_t amount) {
    int32_t& c = request.counters[index];
    c = static_cast<int32_t>(std::clamp<int64_t>(int64_t{c} + amount, std::numeric_limits<int32_t>::min(),
                                                 std::numeric_limits<int32_t>::max()));
  }
  void feature(uint64_t h, int64_t amount = 1) {
    add(hash::counter_index(h, request.counters.size()), amount);
  }
  void constant(uint64_t c, int64_t amount = 1) {
    add(static_cast<size_t>(c % request.counters.size()), amount);
  }

  // Query atoms take part only where their substitution count allows it.
  bool query_gate(size_t a) const {
    const int32_t subst = m.atoms[a].subst_count;
    if (subst == -2) return true;
    if (subst == 0 || subst == 6) return false;
    return subst == st.heavy_degrees[a];
  }
};

inline uint64_t mix(uint64_t h, int64_t k) { return hash::mix(h, k); }

// Path walks (flags 0x4, 0x2, 0x8, 0x1, 0x40, 0x200, 0x80, 0x1000).
void walk_paths(FeatureContext& c, uint64_t h, int32_t depth, int32_t min_depth, int32_t max_depth,
                size_t atom, int64_t previous, uint32_t mode);
void atom_centred_walks(FeatureContext& c);  // 0x4
void ring_closure_walks(FeatureContext& c);  // 0x2
void ring_bond_walks(FeatureContext& c);     // 0x8 part A
void ring_bond_features(FeatureContext& c);  // 0x8 parts B to E
void ring_system_paths(FeatureContext& c);   // 0x1
void hydrogen_walks(FeatureContext& c);      // 0x40
void skeleton_walks(FeatureContext& c);      // 0x200
void coarse_class_walks(FeatureContext& c);  // 0x80
void degree_walks(FeatureContext& c);        // 0x1000

// Counts and local environments (flags 0x10, 0x20, 0x400, 0x100, 0x800).
void count_features(FeatureContext& c);
void neighbour_features(FeatureContext& c);
void bond_environment_features(FeatureContext& c);
void hydrogen_pair_features(FeatureContext& c);
void ring_size_features(FeatureContext& c);

// Path lengths and whole-molecule invariants (flags 0x2000, 0x4000, 0xF00000).
void path_length_features(FeatureContext& c);
void whole_molecule_features(FeatureContext& c);

}  // namespace brevantis::avalon::detail
