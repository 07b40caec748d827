#pragma once

// The InChI adapter's own flat working graph: the parts of a molecule that
// the conversions in both directions need, and nothing else (no groups, no
// molecule or atom properties besides those listed), so none of the rest can
// reach the InChI engine.

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "inchi/inchi_errors.hpp"
#include "model/coordinates.hpp"
#include "model/topology.hpp"
#include "valence/valence_cache.hpp"

namespace brevantis::inchi {

struct AdapterAtom {
  std::optional<uint32_t> cip_rank;
  std::optional<int32_t> explicit_valence;
  std::optional<int32_t> implicit_hydrogens;
  uint32_t atomic_number = 0;
  int32_t formal_charge = 0;
  uint32_t explicit_hydrogens = 0;
  uint32_t isotope = 0;  // 0: none
  uint32_t radical_electrons = 0;
  bool is_aromatic = false;
  bool no_implicit = false;
  uint8_t chiral_tag = 0;  // ChiralTag code

  bool operator==(const AdapterAtom&) const = default;
};

struct AdapterBond {
  std::vector<uint32_t> stereo_atoms;
  uint32_t begin = 0;
  uint32_t end = 0;
  bool is_aromatic = false;
  uint8_t direction = 0;  // BondDirection code
  uint8_t stereo = 0;     // BondStereo code
  uint8_t order = 0;      // BondOrder code

  bool operator==(const AdapterBond&) const = default;
};

// The failure of the adapter's toolkit steps.
struct ToolkitFailure {
  std::string message;
  std::string_view name = "ToolkitError";
};

// A bond whose end lies outside the graph.
struct AdapterGraphError {
  uint64_t bond_index = 0;
  uint64_t atom_count = 0;
  uint32_t atom_index = 0;

  std::string text() const;
};

// Explicit valences and implicit hydrogen counts, one entry per atom.
using ValenceFacts = valence::ValenceCache;

// Whether a graph built from a molecule reads the atoms' "_CIPRank"
// properties into `cip_rank`.
enum class CipRanks : uint8_t { Read, Ignore };

struct AdapterGraph {
  std::vector<AdapterAtom> atoms;
  std::vector<AdapterBond> bonds;
  // Zero or one conformer from a molecule; rows are (x, y, z).
  std::vector<std::vector<std::array<double, 3>>> coordinates;
  // Per atom, (neighbour, bond) pairs in increasing bond index: the
  // neighbour order that tetrahedral stereo refers to.
  std::vector<std::vector<std::pair<uint32_t, uint32_t>>> adjacency;

  static std::expected<AdapterGraph, ToolkitFailure> from_molecule_blocks(
      const model::TopologyBlock& topology, const model::CoordinateBlock& coordinates,
      const ValenceFacts* facts, CipRanks cip_ranks = CipRanks::Read);
  // Replaces atoms, bonds and adjacency by the topology's (in the lists'
  // storage) and keeps the coordinates; on failure the graph is unchanged.
  std::expected<void, ToolkitFailure> refresh_from_topology(const model::TopologyBlock& topology,
                                                            const ValenceFacts* facts);
  // The bond index of the first entry of `a`'s list whose neighbour is `b`.
  static std::optional<uint32_t> bond_between(
      const std::vector<std::vector<std::pair<uint32_t, uint32_t>>>& adjacency, uint32_t a, uint32_t b);

  // Appends a bond and its two adjacency entries; both ends must exist. No
  // check for duplicate bonds or loops is made.
  void add_bond(AdapterBond bond);
  // Appends an atom with an empty adjacency list; returns its index.
  uint32_t add_atom(AdapterAtom atom);

  // The atom's explicit hydrogens plus what each of its bonds adds, rounded
  // (aromatic bonds add one and a half); stored as its `explicit_valence`.
  // A bond whose contribution is undefined fails and leaves the cache as it
  // was. The atom index must be valid.
  std::expected<int32_t, AdapterValenceError> calc_explicit_valence(uint32_t atom);
};

}  // namespace brevantis::inchi
