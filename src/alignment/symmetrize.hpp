#pragma once

// Conjugated terminal groups (carboxylates, nitro groups, amidines) hold two
// equivalent O or N atoms that the molecule records with different charges
// and bond orders. Symmetrization lets a probe's query map either of them
// onto either: each such atom loses its charge and its bond to the central
// atom accepts a single or a double bond.

#include <expected>

#include "alignment/alignment.hpp"
#include "smarts/smarts_errors.hpp"

namespace brevantis::alignment {

// The terminal-group pattern, parsed once per process; a parse failure is
// kept and reported again on every use.
const std::expected<model::query::QueryGraph, smarts::SmartsParseError>& terminal_group_query();

// Changes `query`, the row-by-row query form of `molecule` (query atom k is
// atom k, query bond k is bond k), for every terminal group found in
// `molecule`.
std::expected<model::query::QueryGraph, AlignmentError> symmetrize_terminal_groups(
    model::query::QueryGraph query, const MoleculeView& molecule);

}  // namespace brevantis::alignment
