#pragma once

// The reading of "or" and "and" groups that stereo perception sees.
//
// Inverting every member of such a group describes the same molecule, yet
// what perception finds can follow the reading: two ring paths alike but
// for a centre of a group on one of them are alike in stereo in one reading
// and unlike in the other, and the atoms between them are ring-stereo atoms
// in the first only. A canonical text then followed the reading given. So a
// canonical write first brings each group to a reading fixed by the
// molecule's constitution alone, and perceives that one.

#include <cstddef>
#include <expected>
#include <span>
#include <vector>

#include "canon/canon_errors.hpp"
#include "rings/ring_info.hpp"
#include "smiles/smiles_errors.hpp"
#include "smiles/write/writer_rows.hpp"
#include "valence/valence.hpp"

namespace brevantis::smiles::writer {

// The positions of the "or" and "and" groups of `rows` to invert. Each
// group's members whose configuration the atoms' classes tell apart (by
// constitution; for a group whose members these leave all unread, also by
// the configurations of centres outside such groups and the groups each
// atom is in; ties kept) are read under those classes; the class of least
// rank whose members in the group read one way more often than the other
// decides, and the group is inverted where they read the second way. A
// group no class decides stays as it stands. Nothing is inverted where no
// centre or double bond's end has two neighbours alike by constitution.
std::expected<std::vector<size_t>, canon::CanonicalRankError> groups_to_invert_for_perception(
    const WriterRows& rows, const valence::ValenceCache& valences, const rings::RingInfo* ring_info);

// Inverts the groups of `rows` at `positions`.
std::expected<void, SmilesError> invert_stereo_groups(WriterRows& rows, std::span<const size_t> positions);

}  // namespace brevantis::smiles::writer
