#pragma once

// Mol2 text read into a prepared molecule's parts: the first molecule's
// MOLECULE, ATOM and BOND sections, formal charges from UNITY_ATOM_ATTR or
// from the Tripos atom types, then the chemistry in fixed stages.

#include <cstdint>
#include <expected>
#include <optional>
#include <string_view>
#include <vector>

#include "formats/mol2/mol2_errors.hpp"
#include "model/atom.hpp"
#include "model/bond.hpp"
#include "model/coordinates.hpp"
#include "model/properties/molecule_properties.hpp"
#include "model/topology.hpp"
#include "rings/ring_info.hpp"
#include "valence/valence_cache.hpp"

namespace brevantis::formats::mol2 {

enum class Mol2Type : uint8_t { Corina };

struct Mol2ReadParams {
  bool sanitize = true;
  bool remove_hs = true;
  Mol2Type variant = Mol2Type::Corina;
  bool cleanup_substructures = true;
};

// The sections as read, before the topology is assembled.
struct Mol2ParseState {
  std::vector<model::Atom> atoms;
  std::vector<model::Bond> bonds;
  std::vector<std::vector<size_t>> bond_lists;  // per atom, its bonds in reading order
  std::vector<model::Point3D> coordinates;
  model::properties::MoleculeProperties properties;
};

struct Mol2Molecule {
  model::TopologyBlock topology;
  model::CoordinateBlock coordinates;
  model::properties::MoleculeProperties properties;
  std::optional<rings::RingInfo> ring_info;
  std::optional<valence::ValenceCache> valence_cache;
};

std::expected<Mol2Molecule, Mol2Error> read_mol2(std::string_view text, const Mol2ReadParams& params);

// The charge steps, run on the parse state in this order (mol2_charges.cpp).
std::expected<void, Mol2ReadError> read_formal_charges(std::string_view text, size_t cursor, Mol2ParseState& state);
// False when a charged group cannot be handled; the molecule is then refused.
std::expected<bool, Mol2ReadError> cleanup_substructures(Mol2ParseState& state);
std::expected<void, Mol2ReadError> guess_formal_charges(Mol2ParseState& state);

}  // namespace brevantis::formats::mol2
