#pragma once

// The bridge between the adapter graph and the molecule model: the chemistry
// of valences, kekulization and stereo runs on a topology built from the
// graph, and its results flow back into the graph.

#include <cstdint>
#include <expected>
#include <optional>
#include <utility>

#include "inchi/adapter_graph.hpp"
#include "model/coordinates.hpp"
#include "model/topology.hpp"

namespace brevantis::inchi::toolkit {

std::expected<uint8_t, ToolkitFailure> element_from_atomic_number(uint32_t atomic_number);

std::expected<std::pair<model::TopologyBlock, model::CoordinateBlock>, ToolkitFailure>
molecule_parts_from_graph(const AdapterGraph& graph);

// Fills both valence fields of every atom (non-strict perception); on
// failure the graph is unchanged.
std::expected<void, ToolkitFailure> update_valences(AdapterGraph& graph);

// The valences of every atom, or nothing when any atom lacks one.
std::optional<ValenceFacts> valence_facts(const std::vector<AdapterAtom>& atoms);

}  // namespace brevantis::inchi::toolkit
