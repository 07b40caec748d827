/*
 * Builds a PDB atom line in one format call; widths only pad, and the literal blanks fill columns
 * 12, 28-30 and 67-72.
 */
#include "formats/pdb/atom_record.hpp"

#include <fmt/format.h>

namespace brevantis::formats::pdb {

std::string atom_record_line(const AtomRecordFields& f) {
  return fmt::format("{}{:>5} {:<4}{}{:>3}{:>2}{:>5}   {:>8}{:>8}{:>8}{:>6}{:>6}      {:<4}{:>2}{}", f.record, f.serial,
                     f.name, f.alt_loc, f.residue_name, f.chain, f.sequence, f.coordinates[0], f.coordinates[1],
                     f.coordinates[2], f.occupancy, f.b_factor, f.segment, f.element, f.charge);
}

}  // namespace brevantis::formats::pdb
