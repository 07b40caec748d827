#pragma once

// Helices and sheets of an mmCIF coordinate block, the endpoint addresses
// they name, and the entity kinds of the staged residues.

#include <cstddef>
#include <expected>
#include <optional>
#include <string_view>
#include <vector>

#include "bio/cif/document.hpp"
#include "bio/cif/values.hpp"
#include "bio/hierarchy.hpp"
#include "bio/mmcif/mmcif_errors.hpp"
#include "bio/mmcif/staging.hpp"

namespace brevantis::bio::mmcif {

// The columns of one endpoint; `insertion_code` and `atom_name` are absent
// when the table has no such column position.
struct EndpointColumns {
  size_t chain = 0, residue_name = 0, sequence = 0;
  std::optional<size_t> insertion_code, atom_name;
};

std::expected<AtomAddress, MmcifHelixError> read_helix_endpoint(const CifTagTable& table, size_t row,
                                                                const EndpointColumns& columns,
                                                                std::string_view label);
std::expected<AtomAddress, MmcifSheetError> read_sheet_endpoint(const CifTagTable& table, size_t row,
                                                                const EndpointColumns& columns,
                                                                std::string_view label);

// Residues of a subchain some entity lists take its kind; others are
// Water by name or Unknown.
void assign_entity_kinds(std::vector<MmcifStagedModel>& models, const std::vector<MmcifStagedEntity>& entities);
std::expected<std::vector<BioHelix>, MmcifHelixError> read_helices(const cif::Block& block);
std::expected<std::vector<BioSheet>, MmcifSheetError> read_sheets(const cif::Block& block);

}  // namespace brevantis::bio::mmcif
