#pragma once

// Reducing a molecule to its ring systems and the chains that join them:
// the shared steps (freezing hydrogen counts, the ring-reach search, removing
// atoms with everything that refers to them, the finishing perception) and
// the three selections built on them.
//
// Every step changes the molecule it is given in place; a step that fails
// leaves it partly changed, so callers work on a copy and drop it on error.

#include <cstddef>
#include <expected>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "model/coordinates.hpp"
#include "model/properties/molecule_properties.hpp"
#include "model/topology.hpp"
#include "rings/ring_info.hpp"
#include "scaffolds/scaffold_errors.hpp"
#include "valence/valence_cache.hpp"

namespace brevantis::scaffolds {

// The parts of a molecule that scaffold extraction changes.
struct ScaffoldMolecule {
  model::TopologyBlock topology = model::TopologyBlock::empty();
  model::CoordinateBlock coordinates;
  model::properties::MoleculeProperties properties;
};

// What the finishing perception computed for the scaffold.
struct ScaffoldPerception {
  valence::ValenceCache valences;
  rings::RingInfo ring_info;
};

// Every atom's implicit hydrogens become explicit (from `rows` when given,
// else from the atom's stored count), so later removals leave them alone.
std::expected<void, ScaffoldError> freeze_hydrogens(model::TopologyBlock& topology,
                                                    const std::optional<valence::ValenceCache>& rows);

// Whether a walk from `atom` over atoms not yet `visited` meets a ring atom
// (the start itself does not count). Marks what it visits.
bool reaches_ring(const model::TopologyBlock& topology, size_t atom, const rings::RingInfo& ring_info,
                  std::vector<bool>& visited);
// The same with the search's stack lent by the caller, for repeated searches.
bool reaches_ring(const model::TopologyBlock& topology, size_t atom, const rings::RingInfo& ring_info,
                  std::vector<bool>& visited, std::vector<std::pair<size_t, size_t>>& stack);

// Removes the listed atoms through the topology editor, with their bonds,
// the stereo and groups that name them and their conformer rows; SDF
// property lists follow, and every computed property is cleared.
std::expected<void, ScaffoldError> murcko_decompose(ScaffoldMolecule& molecule,
                                                    std::span<const size_t> atoms);

// Radicals, valences, rings (`reuse` when it holds perceived rings, else
// fast rings) and stereo of the finished scaffold.
std::expected<ScaffoldPerception, ScaffoldError> finish_scaffold(ScaffoldMolecule& molecule,
                                                                 const std::optional<rings::RingInfo>& reuse);

// Prunes terminal atoms until none is left; an acyclic molecule loses every
// atom. `valences` and `ring_info` are the molecule's cached perception.
std::expected<ScaffoldPerception, ScaffoldError> murcko_scaffold(
    ScaffoldMolecule& molecule, const std::optional<valence::ValenceCache>& valences,
    const std::optional<rings::RingInfo>& ring_info);

// Keeps ring and linker atoms; their other neighbours become dummy atoms and
// everything further out goes.
std::expected<ScaffoldPerception, ScaffoldError> net_scaffold(
    ScaffoldMolecule& molecule, const std::optional<valence::ValenceCache>& valences,
    const std::optional<rings::RingInfo>& ring_info);

// Keeps ring atoms, the atoms on shortest paths between rings and atoms
// double-bonded to those. Needs perceived rings.
std::expected<void, ScaffoldError> murcko_decomposition(ScaffoldMolecule& molecule,
                                                        const std::optional<rings::RingInfo>& ring_info);

}  // namespace brevantis::scaffolds
