/*
 * Keeps the writer's switches in one plain struct and adds a table of member pointers over its
 * group flags. all_groups and set_all_groups walk that table, so neither names a flag itself. A
 * new group therefore needs a member, a table entry and a larger array size; a flag left out of
 * the table would be ignored by both functions.
 */
#pragma once

// The options of the mmCIF writer: 32 category groups, the author-name
// columns of the atom sites, and the text layout.

#include <array>
#include <cstdint>

namespace brevantis::bio::mmcif_write {

// Default construction turns the 32 groups on and the four layout and naming flags off, so
// all_groups is true for a fresh object.
struct BioMmcifWriteParams {
  uint16_t align_pairs = 0;
  uint16_t align_loops = 0;
  bool atoms = true, block_name = true, entry = true, database_status = true, author = true, cell = true,
       symmetry = true, entity = true, entity_poly = true, struct_ref = true, chem_comp = true, exptl = true,
       diffrn = true, reflns = true, refine = true, title_keywords = true, ncs = true, struct_asym = true,
       origx = true, struct_conf = true, struct_sheet = true, struct_biol = true, assembly = true,
       conn = true, cis = true, modres = true, scale = true, atom_type = true, entity_poly_seq = true,
       tls = true, software = true, group_pdb = true;
  bool auth_all = false;
  bool prefer_pairs = false;
  bool compact = false;
  bool misuse_hash = false;
};

// The 32 group flags in their storage order.
inline constexpr std::array<bool BioMmcifWriteParams::*, 32> kGroupFlags = {
    &BioMmcifWriteParams::atoms,
    &BioMmcifWriteParams::block_name,
    &BioMmcifWriteParams::entry,
    &BioMmcifWriteParams::database_status,
    &BioMmcifWriteParams::author,
    &BioMmcifWriteParams::cell,
    &BioMmcifWriteParams::symmetry,
    &BioMmcifWriteParams::entity,
    &BioMmcifWriteParams::entity_poly,
    &BioMmcifWriteParams::struct_ref,
    &BioMmcifWriteParams::chem_comp,
    &BioMmcifWriteParams::exptl,
    &BioMmcifWriteParams::diffrn,
    &BioMmcifWriteParams::reflns,
    &BioMmcifWriteParams::refine,
    &BioMmcifWriteParams::title_keywords,
    &BioMmcifWriteParams::ncs,
    &BioMmcifWriteParams::struct_asym,
    &BioMmcifWriteParams::origx,
    &BioMmcifWriteParams::struct_conf,
    &BioMmcifWriteParams::struct_sheet,
    &BioMmcifWriteParams::struct_biol,
    &BioMmcifWriteParams::assembly,
    &BioMmcifWriteParams::conn,
    &BioMmcifWriteParams::cis,
    &BioMmcifWriteParams::modres,
    &BioMmcifWriteParams::scale,
    &BioMmcifWriteParams::atom_type,
    &BioMmcifWriteParams::entity_poly_seq,
    &BioMmcifWriteParams::tls,
    &BioMmcifWriteParams::software,
    &BioMmcifWriteParams::group_pdb,
};

// Stops at the first group that is off. auth_all, prefer_pairs, compact and misuse_hash are
// outside the table and don't affect the answer.
inline bool all_groups(const BioMmcifWriteParams& p) {
  for (auto flag : kGroupFlags) {
    if (!(p.*flag)) return false;
  }
  return true;
}
// Overwrites the 32 group flags and leaves the alignment widths and the other four flags as they
// were.
inline void set_all_groups(BioMmcifWriteParams& p, bool on) {
  for (auto flag : kGroupFlags) p.*flag = on;
}

}  // namespace brevantis::bio::mmcif_write
