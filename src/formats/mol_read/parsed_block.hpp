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

// One atom while it is read, wherever its parts are held: the line readers
// reach an atom through this handle, so that a block is read straight into
// the rows its topology takes over.
struct ParsedMolAtomRef {
  model::AtomProperties& properties;
  uint8_t& element;
  bool& query;
  std::optional<model::query::AtomQuery>& predicate;

  ParsedMolAtomRef(model::AtomProperties& properties, uint8_t& element, bool& query,
                   std::optional<model::query::AtomQuery>& predicate)
      : properties(properties), element(element), query(query), predicate(predicate) {}
};

// What an atom row does not hold of a read atom.
struct ParsedAtomQuery {
  // Set by any field that makes the atom a query atom (query symbols, "*",
  // "R", generic groups, hydrogen counts).
  bool query = false;
  // The atom's query as the lines read so far built it; query atoms without
  // one (generic groups) cannot be matched yet.
  std::optional<model::query::AtomQuery> predicate;

  // Provided, so that a blank record is not cleared byte by byte first.
  ParsedAtomQuery() noexcept {}
};

// The atoms of a block as its topology takes them: the rows, and beside them
// each atom's query and drawn position. `xy` is the 2D conformer's list
// when the block is flat.
struct ParsedMolAtoms {
  std::vector<model::Atom> rows;
  std::vector<ParsedAtomQuery> queries;
  std::vector<model::Point2D> xy;
  std::vector<double> z;

  // Room for `n` atoms, the rows from the topology's spare storage.
  void start(size_t n) {
    rows = model::TopologyBlock::atom_rows(n);
    xy.reserve(n);
    queries.reserve(n);
    z.reserve(n);
  }
  size_t size() const { return rows.size(); }
  ParsedMolAtomRef operator[](size_t i) {
    return {rows[i].properties, rows[i].element, queries[i].query, queries[i].predicate};
  }
  // Appends a blank atom of the next id and returns it.
  [[gnu::always_inline]] ParsedMolAtomRef append(double x, double y, double zc) {
    rows.emplace_back();
    model::Atom& row = rows.back();
    row.id = AtomId(static_cast<uint32_t>(rows.size() - 1));
    queries.emplace_back();
    xy.push_back({x, y});
    z.push_back(zc);
    return {row.properties, row.element, queries.back().query, queries.back().predicate};
  }
};

// One bond while it is read, wherever its parts are held (see
// `ParsedMolAtomRef`).
struct ParsedMolBondRef {
  model::Bond& bond;
  bool& query;

  ParsedMolBondRef(model::Bond& bond, bool& query) : bond(bond), query(query) {}
};

// The bonds of a block as its topology takes them: the rows, and beside
// them whether each is a query bond.
struct ParsedMolBonds {
  // A flag in a record of its own: a vector of bool hands out no references.
  struct QueryMark {
    // Set by query bond types and by the ring/chain topology field, which
    // leave their predicate in the bond's `query`.
    bool query = false;
  };
  std::vector<model::Bond> rows;
  std::vector<QueryMark> queries;

  // Room for `n` bonds, the rows from the topology's spare storage.
  void start(size_t n) {
    rows = model::TopologyBlock::bond_rows(n);
    queries.reserve(n);
  }
  size_t size() const { return rows.size(); }
  ParsedMolBondRef operator[](size_t i) { return {rows[i], queries[i].query}; }
  // Appends a blank bond and returns it.
  [[gnu::always_inline]] ParsedMolBondRef append() {
    rows.emplace_back();
    queries.emplace_back();
    return {rows.back(), queries.back().query};
  }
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
