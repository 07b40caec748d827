#pragma once

// The chemistry steps of reading InChI, run on a molecule rebuilt from the
// adapter graph: CIP ranks for choosing double-bond reference atoms,
// sanitization or hydrogen removal, and the final stereo assignment. Each
// writes its result back into the graph.

#include <cstdint>
#include <expected>
#include <optional>
#include <vector>

#include "inchi/adapter_graph.hpp"
#include "rings/ring_info.hpp"
#include "valence/valence_cache.hpp"

namespace brevantis::inchi::toolkit {

// What the steps hand on to each other and to the molecule.
struct PerceptionRecord {
  // From the last sanitization or hydrogen removal.
  struct Derived {
    std::optional<rings::RingInfo> rings;
    valence::ValenceCache valences;
  };
  // From the final stereo assignment: the rings it perceived itself, if any.
  struct Stereo {
    std::optional<rings::RingInfo> rings;
  };
  std::optional<Derived> derived;
  std::optional<Stereo> stereo;
};

// Ranks every atom from the legacy CIP invariants and stores each rank as
// the atom's `cip_rank`; needs the valences of every atom.
std::expected<std::vector<int32_t>, ToolkitFailure> cip_ranks(AdapterGraph& graph);

// All sanitization operations; a failure is named "MolSanitizeException".
std::expected<void, ToolkitFailure> sanitize(AdapterGraph& graph, PerceptionRecord& record);

// Hydrogen removal with sanitization; the graph is rebuilt from the smaller
// molecule, so its atoms are renumbered.
std::expected<void, ToolkitFailure> remove_hydrogens(AdapterGraph& graph, PerceptionRecord& record);

// The legacy stereo assignment with clean-up, on the rings of the derived
// state or on symmetrized rings perceived here.
std::expected<void, ToolkitFailure> assign_final_stereo(AdapterGraph& graph, PerceptionRecord& record);

}  // namespace brevantis::inchi::toolkit
