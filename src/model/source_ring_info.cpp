/*
 * Prints ring information as debug text. Thin wrappers that only hold references select the
 * overload for a field: IdTable turns plain indices into typed ids, and SharedDecomposition
 * handles a pointer that may be null. The wrappers are built inside the debug_record call and live
 * just until it returns.
 */
#include "model/source_ring_info.hpp"

#include "ringdecomposer/kept_decomposition.hpp"

namespace brevantis::model {

namespace {

// Ring lists print their entries as atom or bond ids.
template <class Tag>
struct IdTable {
  const std::vector<std::vector<size_t>>& table;
};

// Tag decides the id type printed, so the same nested lists can show as atom ids or as bond ids.
// An empty table prints just its outer brackets.
template <class Tag>
void debug_fmt(DebugWriter& w, const IdTable<Tag>& ids) {
  w.begin("", '[');
  for (const std::vector<size_t>& list : ids.table) {
    w.item_start();
    w.begin("", '[');
    for (size_t index : list) {
      w.item_start();
      debug_fmt(w, Id<Tag>(index));
      w.item_end();
    }
    w.end(']');
    w.item_end();
  }
  w.end(']');
}

// The decomposition prints through its own Debug text where the decomposer
// provides one.
template <class Decomposition>
void debug_decomposition(DebugWriter& w, const Decomposition& d) {
  // The test sits in a template so that the branch not chosen is never instantiated; without a
  // matching overload a fixed name is printed instead.
  if constexpr (requires { debug_fmt(w, d); }) {
    debug_tuple(w, "Some", d);
  } else {
    debug_tuple(w, "Some", std::string_view("RingDecomposition"));
  }
}

struct SharedDecomposition {
  const std::shared_ptr<const ringdecomposer::KeptDecomposition>& decomposition;
};

void debug_fmt(DebugWriter& w, const SharedDecomposition& d) {
  // A null pointer prints as None and is not dereferenced.
  if (d.decomposition) {
    debug_decomposition(w, *d.decomposition);
  } else {
    w.write("None");
  }
}

}  // namespace

void debug_fmt(DebugWriter& w, const SourceRingInfo& info) {
  const std::optional<uint64_t> count =
      info.relevant_cycle_count ? std::optional<uint64_t>(*info.relevant_cycle_count) : std::nullopt;
  debug_record(w, "SourceRingInfo", "initialized", info.initialized, "find_type", info.find_type,
               "atom_members", info.atom_members, "bond_members", info.bond_members, "atom_rings",
               IdTable<AtomIdTag>{info.atom_rings}, "bond_rings", IdTable<BondIdTag>{info.bond_rings},
               "atom_ring_families", IdTable<AtomIdTag>{info.atom_ring_families}, "bond_ring_families",
               IdTable<BondIdTag>{info.bond_ring_families}, "relevant_cycle_count", count, "decomposition",
               SharedDecomposition{info.decomposition}, "fused_rings", info.fused_rings, "num_fused_bonds",
               info.num_fused_bonds);
}

}  // namespace brevantis::model
