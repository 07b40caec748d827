#pragma once

// The `_atom_site` loop staged as models, chains, residues and atoms in
// source order, and `_atom_site_anisotrop` by atom-site id.

#include <expected>

#include "bio/cif/document.hpp"
#include "bio/cif/values.hpp"
#include "bio/mmcif/mmcif_errors.hpp"
#include "bio/mmcif/staging.hpp"

namespace brevantis::bio::mmcif {

std::expected<MmcifAnisotropicTable, CifReadError> read_anisotropic_u(const cif::Block& block);
std::expected<CifTagTable, CifReadError> find_atom_site_table(const cif::Block& block);
// A block whose atom-site category holds values but lacks a column the rows
// need fails, naming that column, instead of reading as no atoms; a block
// without atom sites passes.
std::expected<void, AtomSiteError> check_atom_site_columns(const cif::Block& block);
// The table has rows and a deuterium-fraction column.
bool has_deuterium_fraction(const CifTagTable& table);
std::expected<MmcifStagedAtomSites, AtomSiteError> read_atom_sites(const CifTagTable& table, bool deuterium);

}  // namespace brevantis::bio::mmcif
