#pragma once

// Standalone copies of a selection of the writer's working rows: the
// selected atoms with the bonds among them, the stereo groups and substance
// groups that still make sense there, and the way back from every copied
// row to its source row. The writer perceives stereo and finds Kekulé forms
// one component at a time on such copies.
//
// Two ways to copy: row by row from the selection (cheap, and exact for
// selections without stereo or group data), or by removing every other atom
// from a copy of the whole rows through the topology editor, whose rules
// for stereo references and groups are those of any other edit. A whole
// component is copied by either rule from its own rows, found through the
// writer's index of its components, at the cost of the component alone.

#include <cstdint>
#include <expected>
#include <span>
#include <vector>

#include "model/topology.hpp"
#include "smiles/smiles_errors.hpp"
#include "smiles/write/component_index.hpp"
#include "smiles/write/writer_rows.hpp"

namespace brevantis::smiles::writer {

// Copy atom i is source atom `source_atoms[i]`, copy bond j is source bond
// `source_bonds[j]`; copy ids are positions.
struct FragmentCopy {
  model::TopologyBlock topology = model::TopologyBlock::empty();
  std::vector<size_t> source_atoms;
  std::vector<size_t> source_bonds;
};

// A selection is a list of atoms together with `mask`, one flag per atom of
// the rows, set for exactly those atoms.

// The row-by-row copy. One atom is copied alone; otherwise the bonds whose
// two ends are selected are copied with their ends, in source order, so a
// selected atom without a bond inside the selection is left out. Computed
// properties are dropped; a double bond's reference atom left out is
// replaced by another neighbour of its end where one was copied (Z and E
// become Cis and Trans); stereo groups keep their copied members, and
// substance groups travel only whole, with their parents.
std::expected<FragmentCopy, SmilesError> copy_selected_submolecule(const WriterRows& rows,
                                                                   std::span<const size_t> atoms,
                                                                   std::span<const uint8_t> mask);

// The copy of the whole rows with every unselected atom removed through the
// topology editor, computed properties dropped.
std::expected<FragmentCopy, SmilesError> copy_selection_by_removal(const WriterRows& rows,
                                                                   std::span<const uint8_t> mask);

// Whether component `c` carries stereo or substance-group data: a chiral
// tag other than `Other`, a bond stereo other than `Any`, a substance group
// listing one of its atoms (or parent atoms), a stereo group listing one of
// its atoms or bonds.
bool component_touches_stereo(const WriterRows& rows, const ComponentIndex& index, size_t c);

// What `copy_selection_by_removal` gives for component `c`, made from the
// component's own rows: no bond leaves a component, so removing the other
// atoms changes its rows only through the references that leave it (double
// bond reference atoms, group members) and the numbering. It assumes that no
// bond of the component holds an endpoint list, which the editor rewrites
// once per removed atom, and that the stereo groups name rows in range
// without repeats, as those of rows taken from a block do.
std::expected<FragmentCopy, SmilesError> copy_component_without_endpoint_lists(const WriterRows& rows,
                                                                               const ComponentIndex& index,
                                                                               size_t c);

// Whether some bond of component `c` holds an endpoint list.
bool component_holds_endpoint_lists(const WriterRows& rows, const ComponentIndex& index, size_t c);

// The copy of component `c` by the chosen method (`fast`: row by row, as
// `copy_selected_submolecule` makes it; otherwise as the removal makes it,
// through the editor only where an endpoint list asks for it).
std::expected<FragmentCopy, SmilesError> copy_component(const WriterRows& rows, const ComponentIndex& index,
                                                        size_t c, bool fast);

// The whole rows as they are.
FragmentCopy whole_copy(const WriterRows& rows);

}  // namespace brevantis::smiles::writer
