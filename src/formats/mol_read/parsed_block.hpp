#pragma once

// The records a MOL block is read into before finalization turns them into a
// molecule: atoms and bonds as the file gave them, one conformer and the
// block-level properties.

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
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

// Each atom's bond count and a filter of the neighbours its bonds named (bit
// k set once a neighbour whose index is k mod 64 was seen), counted while the
// bond lines are read, so that the topology takes its adjacency from them
// instead of walking the rows once more. They guarantee the rows only as
// long as every bond read was counted, and none joined an atom to itself or
// met a set bit (a pair named twice always does); any other block leaves the
// rows to the general checks, which name what is wrong.
struct BondEndCounts {
  std::vector<uint32_t> degrees;
  std::vector<uint64_t> seen;
  size_t atoms = 0;
  size_t bonds = 0;
  bool pairs_distinct = false;

  // Counts for `atom_count` atoms and no bond; the lists keep their room.
  void start(size_t atom_count) {
    if (degrees.size() < atom_count) {
      degrees.resize(atom_count);
      seen.resize(atom_count);
    }
    std::fill_n(degrees.data(), atom_count, uint32_t{0});
    std::fill_n(seen.data(), atom_count, uint64_t{0});
    atoms = atom_count;
    bonds = 0;
    pairs_distinct = true;
  }
  // A bond between two atoms below the count, 0-based.
  void count(uint32_t begin, uint32_t end) {
    uint64_t* const s = seen.data();
    const uint64_t end_bit = uint64_t{1} << (end & 63);
    if (begin == end || (s[begin] & end_bit) != 0) pairs_distinct = false;
    s[begin] |= end_bit;
    s[end] |= uint64_t{1} << (begin & 63);
    ++degrees[begin];
    ++degrees[end];
    ++bonds;
  }
  // The degrees of `atom_count` atoms when they guarantee `bond_count` bonds.
  std::optional<std::span<const uint32_t>> trusted(size_t atom_count, size_t bond_count) const {
    if (!pairs_distinct || atoms != atom_count || bonds != bond_count) return std::nullopt;
    return std::span<const uint32_t>(degrees.data(), atom_count);
  }
};

// The atoms of a block as its topology takes them: the rows, and beside them
// each atom's query and drawn position. `xy` is the 2D conformer's list
// when the block is flat. Nearly every atom of a file is no query atom and
// lies in the plane, so two lists stay short: `queries` reaches only as far
// as the atoms appended when a line last asked for one by its handle (the
// atoms after them hold no query), and `z` stays empty while every z read is +0.0, then holds them
// all.
struct ParsedMolAtoms {
  std::vector<model::Atom> rows;
  std::vector<ParsedAtomQuery> queries;
  std::vector<model::Point2D> xy;
  std::vector<double> z;

  // Room for `n` atoms.
  void start(size_t n) {
    rows = model::TopologyBlock::atom_rows(n);
    xy = model::Conformer2D::position_rows(n);
    queries.reserve(n);
    z.reserve(n);
  }
  size_t size() const { return rows.size(); }
  ParsedMolAtomRef operator[](size_t i) {
    cover_queries();
    return {rows[i].properties, rows[i].element, queries[i].query, queries[i].predicate};
  }
  // Blank atoms up to `n`, or the first `n` atoms when there are more: a
  // reader that knows how many lines follow makes their rows at once and
  // places each in turn.
  void resize(size_t n) {
    rows.resize(n);
    xy.resize(n);
    if (z.size() > n) z.resize(n);
  }
  // Gives blank atom `i`, the first not placed, its id and position, and
  // returns its row: what a line sets through the row alone needs no query
  // record.
  model::Atom& place_row(size_t i, double x, double y, double zc) { return place(rows[i], xy[i], i, x, y, zc); }
  // Appends a blank atom of the next id at the position and returns its row.
  model::Atom& append_row(double x, double y, double zc) {
    const size_t i = rows.size();
    return place(rows.emplace_back(), xy.emplace_back(), i, x, y, zc);
  }
  // Appends a blank atom of the next id and returns it.
  ParsedMolAtomRef append(double x, double y, double zc) {
    model::Atom& row = append_row(x, y, zc);
    if (queries.size() + 1 < rows.size()) queries.resize(rows.size() - 1);
    ParsedAtomQuery& query = queries.emplace_back();
    return {row.properties, row.element, query.query, query.predicate};
  }
  // Moves the last atom.
  void place_last(double x, double y, double zc) {
    xy.back() = {x, y};
    if (!z.empty()) {
      z.back() = zc;
    } else if (std::bit_cast<uint64_t>(zc) != 0) {
      note_z(rows.size() - 1, zc);
    }
  }
  // Whether every atom's z is +0.0.
  bool plane() const { return z.empty(); }
  double z_of(size_t i) const { return z.empty() ? 0.0 : z[i]; }
  // A query record for every atom.
  void cover_queries() {
    if (queries.size() < rows.size()) queries.resize(rows.size());
  }

 private:
  // Atom `i`'s id, position and z, into its row and position.
  model::Atom& place(model::Atom& row, model::Point2D& position, size_t i, double x, double y, double zc) {
    row.id = AtomId(static_cast<uint32_t>(i));
    position = {x, y};
    if (!z.empty() || std::bit_cast<uint64_t>(zc) != 0) note_z(i, zc);
    return row;
  }
  // The z of atom `i`, the last one placed, once any z is not +0.0.
  void note_z(size_t i, double zc) {
    z.resize(i, 0.0);
    z.push_back(zc);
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
// them whether each is a query bond. Like the atoms' queries, the marks
// reach only as far as the bonds appended when a line last asked for one by
// its handle or marked one.
struct ParsedMolBonds {
  // A flag in a record of its own: a vector of bool hands out no references.
  struct QueryMark {
    // Set by query bond types and by the ring/chain topology field, which
    // leave their predicate in the bond's `query`.
    bool query = false;
  };
  std::vector<model::Bond> rows;
  std::vector<QueryMark> queries;

  // Room for `n` bonds.
  void start(size_t n) {
    rows = model::TopologyBlock::bond_rows(n);
    queries.reserve(n);
  }
  size_t size() const { return rows.size(); }
  ParsedMolBondRef operator[](size_t i) {
    cover_queries();
    return {rows[i], queries[i].query};
  }
  // Appends a blank bond and returns its row, without a query mark.
  model::Bond& append_row() { return rows.emplace_back(); }
  // Appends a blank bond and returns it.
  ParsedMolBondRef append() {
    model::Bond& row = append_row();
    if (queries.size() + 1 < rows.size()) queries.resize(rows.size() - 1);
    return {row, queries.emplace_back().query};
  }
  void mark_query(size_t i) {
    cover_queries();
    queries[i].query = true;
  }
  // A query mark for every bond.
  void cover_queries() {
    if (queries.size() < rows.size()) queries.resize(rows.size());
  }
};

struct ParsedMolBlock {
  model::TopologyBlock topology = model::TopologyBlock::empty();
  model::CoordinateBlock coordinates;
  model::properties::MoleculeProperties properties;
  // Present for the query form: per atom in order, the query the file gave
  // it, if any (the bonds carry theirs in the bond rows).
  std::optional<std::vector<std::optional<model::query::AtomQuery>>> atom_queries;
  // Set by the V2000 reader when every atom line was in the written form,
  // every bond line a bond without stereo or query in the written form and the
  // property block ended at once: no atom then holds a property, no bond a
  // direction, and the block has no groups, which spares finalization its look
  // for them.
  bool without_special_features = false;

  // Provided, so that a block made in place (`std::in_place` alone) is not
  // cleared byte by byte before its members are made.
  ParsedMolBlock() {}
};

// Molecule property keys the reader writes.
inline constexpr std::string_view kMolFileInfoKey = "_MolFileInfo";
inline constexpr std::string_view kMolFileCommentsKey = "_MolFileComments";
inline constexpr std::string_view kMolFileChiralFlagKey = "_MolFileChiralFlag";
inline constexpr std::string_view kNeedsQueryScanKey = "_NeedsQueryScan";

}  // namespace brevantis::formats::mol_read
