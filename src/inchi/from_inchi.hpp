#pragma once

// InChI text to the parts of a new molecule through the InChI engine's
// structure reconstruction, with its 0D stereo, optional sanitization or
// hydrogen removal and a final stereo assignment.

#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "inchi/adapter_graph.hpp"
#include "inchi/inchi_errors.hpp"
#include "model/coordinates.hpp"
#include "model/properties/molecule_properties.hpp"
#include "model/topology.hpp"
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

// The engine's structure as an adapter graph, its 0D stereo applied; the
// failures of the engine and of reading its records.
std::expected<AdapterGraph, InchiError> read_inchi_graph(std::string_view text);

std::expected<InchiMoleculeParts, InchiError> molecule_parts_from_inchi(std::string_view text,
                                                                       const InchiReadParams& params);

}  // namespace brevantis::inchi
