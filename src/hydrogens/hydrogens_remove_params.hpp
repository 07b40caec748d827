#pragma once
// What hydrogen removal removes, and the records of hydrogens that stay for a
// reason worth reporting.

#include <cstddef>
#include <variant>

#include "diagnostics/debug.hpp"
#include "ids/ids.hpp"

namespace brevantis::hydrogens {

// A hydrogen with the property a field names is removed only when the field
// is true; `show_warnings`, `update_explicit_count` and `sanitize` are not
// filters.
struct RemoveHsParams {
  bool remove_degree_zero = false;
  bool remove_higher_degrees = false;
  bool remove_only_h_neighbors = false;
  bool remove_isotopes = false;
  bool remove_and_track_isotopes = false;
  bool remove_dummy_neighbors = false;
  bool remove_defining_bond_stereo = false;
  bool remove_with_wedged_bond = true;
  bool remove_with_query = false;
  bool remove_mapped = true;
  bool remove_in_sgroups = true;
  bool show_warnings = true;
  bool remove_nonimplicit = true;
  bool update_explicit_count = false;
  bool remove_hydrides = false;
  bool remove_nontetrahedral_neighbors = false;
  bool sanitize = true;
  bool operator==(const RemoveHsParams&) const = default;
};

void debug_fmt(DebugWriter& w, const RemoveHsParams& p);

// A hydrogen that stayed (or, for hydrogen addition, tracked isotopes that
// found no hydrogen). Indices are those of the topology the pass ran on.
struct HydrogenWarning {
  struct ExtraTrackedIsotopes {
    AtomId parent;
    size_t count;
    bool operator==(const ExtraTrackedIsotopes&) const = default;
  };
  struct IsolatedHydrogen {
    AtomId hydrogen;
    bool operator==(const IsolatedHydrogen&) const = default;
  };
  struct DummyAtomNeighbor {
    AtomId hydrogen;
    AtomId neighbor;
    bool operator==(const DummyAtomNeighbor&) const = default;
  };
  struct NonTetrahedralStereoNeighbor {
    AtomId hydrogen;
    AtomId neighbor;
    bool operator==(const NonTetrahedralStereoNeighbor&) const = default;
  };
  struct WedgedBond {
    AtomId hydrogen;
    BondId bond;
    bool operator==(const WedgedBond&) const = default;
  };
  std::variant<ExtraTrackedIsotopes, IsolatedHydrogen, DummyAtomNeighbor, NonTetrahedralStereoNeighbor,
               WedgedBond>
      var;
  bool operator==(const HydrogenWarning&) const = default;
};

void debug_fmt(DebugWriter& w, const HydrogenWarning& warning);

}  // namespace brevantis::hydrogens
