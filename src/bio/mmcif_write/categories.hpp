#pragma once

// The category writers of the mmCIF document, in the order the document
// builder runs them. Each adds its pairs and loops to the block and stops
// at its first error.

#include <array>
#include <expected>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "bio/cif/document.hpp"
#include "bio/hierarchy.hpp"
#include "bio/mmcif_write/mmcif_write_errors.hpp"
#include "bio/mmcif_write/params.hpp"

namespace brevantis::bio::mmcif_write {

using WriteResult = std::expected<void, BioMmcifWriteError>;

// The chains of a model and the residues of a chain, checked against their tables.
std::expected<std::span<const BioChainRow>, BioMmcifWriteError> model_chains(const BioStructure& s,
                                                                             size_t model);
std::expected<std::span<const BioResidueRow>, BioMmcifWriteError> chain_residues(const BioStructure& s,
                                                                                 const BioChainRow& chain);
// Each run of residues of one subchain in the first model, in chain and
// residue order: where a named subchain begins after another (or none).
struct SubchainStart {
  const BioChainRow* chain;
  const std::string* subchain;
};
std::expected<std::vector<SubchainStart>, BioMmcifWriteError> subchain_starts(const BioStructure& s);
// Subchain -> author chain name, over the first model (a later run wins).
std::expected<std::map<std::string, std::string>, BioMmcifWriteError> subchain_strands(const BioStructure& s);

// The tags of a transform, each matrix row followed by its vector
// component, after `lead`; and the values of one transform in that order.
std::vector<std::string_view> transform_tags(std::vector<std::string_view> lead);
// A cell of a transform: "?" for NaN, as the transform readers read it back.
std::expected<std::string, BioMmcifWriteError> transform_cell(double x, std::string_view field);
WriteResult append_transform(std::vector<std::string>& row, const BioTransform& t, std::string_view field);

// Names the block, writes `_entry` to `_reflns_shell`, then the refinement
// and title categories; returns the entry identifier, quoted for CIF.
std::expected<std::string, BioMmcifWriteError> write_header_categories(const BioStructure& s,
                                                                       cif::Block& block,
                                                                       const BioMmcifWriteParams& params);
WriteResult write_refine_categories(cif::Block& block, const BioMetadata& metadata, bool refine,
                                    std::string_view entry_id);
void write_struct_title_keywords(const std::map<std::string, std::string>& info, std::string_view entry_id,
                                 cif::Block& block);

// Whether the structure carries an original-coordinate transform other than the identity.
bool origx_differs(const BioStructureSourceState& state);
// `_struct_ncs_oper` to `_pdbx_struct_sheet_hbond`.
WriteResult write_asym_and_secondary(const BioStructure& s, cif::Block& block,
                                     const BioMmcifWriteParams& params, std::string_view entry_id);
// The six identity columns of a residue in annotation categories.
std::array<std::string, 6> endpoint_columns(const BioStructure& s, const BioChainRow& chain,
                                            const BioResidueRow& residue);

// `_struct_biol` to `_software`.
WriteResult write_structure_categories(cif::Block& block, const BioStructure& s,
                                       const BioMmcifWriteParams& params, std::string_view entry_id,
                                       bool origx);
WriteResult write_mod_residues(cif::Block& block, const BioStructure& s);
WriteResult write_atom_sites(cif::Block& block, const BioStructure& s, std::string_view entry_id, bool origx);
WriteResult write_atom_types(cif::Block& block, const BioStructure& s);
WriteResult write_entity_poly_seq(cif::Block& block, const BioStructure& s);
WriteResult write_atom_site(cif::Block& block, const BioStructure& s, bool group_pdb, bool auth_all);
WriteResult write_tls(cif::Block& block, const BioMetadata& metadata);
WriteResult write_software(cif::Block& block, const BioMetadata& metadata);

}  // namespace brevantis::bio::mmcif_write
