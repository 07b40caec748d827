#pragma once

// The records a MOL block is read into before finalization turns them into a
// molecule: atoms and bonds as the file gave them, one conformer and the
// block-level properties.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "model/atom.hpp"
#include "model/bond.hpp"
#include "model/coordinates.hpp"
#include "model/properties/molecule_properties.hpp"
#include "model/query/atom_predicate.hpp"
#include "model/topology.hpp"

namespace brevantis::formats::mol_read {

// Where a reader stands in the block's lines; readers only raise `line`, so
// after a failure it names the line that failed.
struct MolLineCursor {
  size_t line = 0;  // 1-based
  bool at_end = false;  // a line beyond the last one was needed

  void raise(size_t n) {
    if (n > line) line = n;
  }
};

struct ParsedMolAtom {
  model::AtomProperties properties;
  uint8_t element = 0;
  // Set by any field that makes the atom a query atom (query symbols, "*",
  // "R", generic groups, hydrogen counts).
  bool query = false;
  // The atom's query as the lines read so far built it; query atoms without
  // one (generic groups) cannot be matched yet.
  std::optional<model::query::AtomQuery> predicate;
  double x = 0.0;
  double y = 0.0;
  double z = 0.0;
};

struct ParsedMolBond {
  model::Bond bond;
  // Set by query bond types and by the ring/chain topology field, which
  // leave their predicate in the bond's `query`.
  bool query = false;
};

struct ParsedMolBlock {
  model::TopologyBlock topology = model::TopologyBlock::empty();
  model::CoordinateBlock coordinates;
  model::properties::MoleculeProperties properties;
  // Present for the query form: per atom in order, the query the file gave
  // it, if any (the bonds carry theirs in the bond rows).
  std::optional<std::vector<std::optional<model::query::AtomQuery>>> atom_queries;
};

// Molecule property keys the reader writes.
inline constexpr std::string_view kMolFileInfoKey = "_MolFileInfo";
inline constexpr std::string_view kMolFileCommentsKey = "_MolFileComments";
inline constexpr std::string_view kMolFileChiralFlagKey = "_MolFileChiralFlag";
inline constexpr std::string_view kNeedsQueryScanKey = "_NeedsQueryScan";

}  // namespace brevantis::formats::mol_read
