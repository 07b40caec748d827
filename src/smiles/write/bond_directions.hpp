#pragma once

// The "/" and "\" marks that carry double-bond stereo in the text. A mark is
// stored as the single bond's direction (EndUpRight is written "/",
// EndDownRight "\") whatever order its atoms are written in, so every
// question of orientation (which atom comes first, whether the bond is
// written at a ring closure) is settled here. Marks shared by conjugated
// double bonds are set once and counted by every end that relies on them;
// marks nothing relies on are removed at the end.

#include <cstdint>
#include <span>
#include <vector>

#include "smiles/write/traversal.hpp"
#include "smiles/write/writer_rows.hpp"

namespace brevantis::smiles::writer::direction {

// Per-write tables of one fragment's marks. `bond_uses` counts the double-bond
// ends that rely on a bond's mark, `atom_uses` the marks relied on at an atom.
struct DirectionTables {
  std::vector<int32_t> bond_uses;
  std::vector<int32_t> atom_uses;
  std::vector<uint8_t> double_bond_done;
  // Set on the bonds written at a ring-closure digit.
  std::vector<uint8_t> ring_closure;

  // Lists of one assignment, kept for their storage; each assignment leaves
  // `candidate_of` all zero again. A stack double bond with usable stereo is
  // a candidate; its conjugated stereo double bonds are the range
  // [begin, end) of `conjugated`.
  struct Candidate {
    uint64_t complement;
    uint64_t visit;
    size_t bond;
    uint32_t begin;
    uint32_t end;
  };
  std::vector<Candidate> candidates;
  std::vector<size_t> conjugated;
  // 1 + the candidate's position after sorting, 0 for other bonds.
  std::vector<uint32_t> candidate_of;
  std::vector<size_t> queue;

  void reset(size_t atom_count, size_t bond_count);
  void reset_fragment(const WriterRows& rows, std::span<const size_t> fragment);
};

// 1-based stack positions of the written atoms and bonds, 0 for the others.
struct VisitOrders {
  std::span<const uint64_t> atoms;
  std::span<const uint64_t> bonds;
};

// Marks the end bonds of every stack double bond with usable stereo so that
// reading the text gives the stored configuration; every other bond item
// loses its stereo. Conjugated double bonds are handled in breadth-first
// order from the one with the most stereo neighbours.
void assign_double_bond_directions(WriterRows& rows, std::span<const TraversalStackItem> stack,
                                   VisitOrders visits, DirectionTables& tables);

// A mark next to a double bond without stereo could be read as configuring
// it: where both its atoms have relied-on marks, a redundant one goes.
void clear_directions_near_plain_double_bonds(WriterRows& rows, std::span<const TraversalStackItem> stack,
                                              VisitOrders visits, DirectionTables& tables);

// Keeps the marks some double-bond end relies on, dropping one of two marks
// at an atom where one suffices; every other stack bond loses its mark.
void finalize_bond_directions(WriterRows& rows, std::span<const TraversalStackItem> stack,
                              DirectionTables& tables);

}  // namespace brevantis::smiles::writer::direction
