#pragma once

// Fragments that "or" and "and" groups link across, and copies of one
// fragment.
//
// No walk sees all members of a group across fragments, so the writer
// writes them as they stand and tries the group's readings. Each fragment
// is ranked alone, which cannot tell apart what only the other fragments
// of such a group do (two ends of a fragment, each in a group with members
// elsewhere); the fragments the groups link are ranked together for that,
// and each fragment's ranking breaks its ties as that ranking does. Copies
// of one fragment write one text, in an order that is free but for their
// groups, whose members the extension names by their place in the output:
// they are ordered by keys read from those groups.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>
#include <vector>

#include "canon/canon_atom.hpp"
#include "canon/canon_errors.hpp"
#include "smiles/write/writer_helpers.hpp"
#include "smiles/write/writer_rows.hpp"
#include "valence/valence_cache.hpp"

namespace brevantis::smiles::writer {

// Each atom's fragment.
std::vector<size_t> fragment_of_atoms(const Components& fragments, size_t atom_count);

// By atom: 1 + its rank among the fragments that groups across fragments
// link, ranked together with such groups read as written, and 0 outside
// them; empty where no group spans fragments, or where the linked
// fragments hold more atoms than are ranked together (many copies ranked
// together break their ties one at a time, each costing the class of all).
std::expected<std::vector<uint64_t>, canon::CanonicalRankError> linked_fragment_ranks(
    const WriterRows& rows, const valence::ValenceCache& valences, const Components& fragments,
    canon::CanonicalRankOptions options);

// The key that orders a copy of a fragment among copies alike in text,
// from `atoms`, its atoms in output order: a fragment linked to others by a
// group by its lowest linked rank (after the rest); any other by its
// groups, each as its kind and its members' places in its text. The ranks
// that wrote each text are canonical, so are the keys. `group_of` gives
// each atom's position in `groups`, or SIZE_MAX.
std::vector<uint64_t> copy_key(std::span<const size_t> atoms, std::span<const model::StereoGroup> groups,
                               std::span<const size_t> group_of, std::span<const uint64_t> linked_ranks);

// Each atom's position in `groups` (the last that lists it), or SIZE_MAX.
std::vector<size_t> group_of_atoms(std::span<const model::StereoGroup> groups, size_t atom_count);

}  // namespace brevantis::smiles::writer
