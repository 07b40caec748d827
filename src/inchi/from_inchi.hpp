#pragma once

// InChI text to the parts of a new molecule through the InChI engine's
// structure reconstruction: the engine's atoms, bonds, charges, radicals,
// isotopes and hydrogens as an adapter graph, its 0D stereo applied, then
// finished (see read_finish.hpp).

#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "inchi/adapter_graph.hpp"
#include "inchi/inchi_errors.hpp"
#include "inchi/read_failure.hpp"
#include "rings/ring_info.hpp"
#include "valence/valence_cache.hpp"

namespace brevantis::inchi {

struct InchiReadParams {
  bool sanitize = true;
  bool remove_hs = true;
};

// The option text handed to the engine; empty selects its defaults.
struct InchiWriteParams {
  std::string options;
};

struct InchiMoleculeParts {
  model::TopologyBlock topology;
  std::optional<valence::ValenceCache> valences;
  std::optional<rings::RingInfo> rings;
};

// The engine's structure as an adapter graph with its 0D stereo applied;
// the warnings go to `diagnostics`.
std::expected<AdapterGraph, InchiError> read_inchi_graph(std::string_view text, ReadDiagnostics& diagnostics);

std::expected<InchiMoleculeParts, InchiError> molecule_parts_from_inchi(std::string_view text,
                                                                        const InchiReadParams& params);

}  // namespace brevantis::inchi
