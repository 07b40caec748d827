#pragma once

// The small molecule formats read into and written from a Molecule: XYZ
// text and files, Mol2 text and files, the PDB block of a molecule.

#include <expected>
#include <string_view>

#include "bio/to_molecule.hpp"
#include "formats/mol2/mol2_read.hpp"
#include "formats/pdb/pdb_write.hpp"
#include "formats/xyz/xyz.hpp"
#include "operations/molecule.hpp"
#include "operations/sdf_errors.hpp"

namespace brevantis::operations {

// Atoms and one 3D conformer, no bonds; nothing is perceived.
std::expected<Molecule, MolecularIoError> molecule_from_xyz_block(std::string_view text);
std::expected<Molecule, MolecularIoError> read_xyz(std::string_view path);
// The XYZ text of the molecule, written whole or not at all.
std::expected<void, MolecularIoError> write_xyz_with_params(const Molecule& molecule, std::string_view path,
                                                            const formats::xyz::XyzWriteParams& params);

// The first molecule of the text, with its charges and the chemistry the
// options ask for.
std::expected<Molecule, MolecularIoError> molecule_from_mol2_with_params(
    std::string_view text, const formats::mol2::Mol2ReadParams& params);
std::expected<Molecule, MolecularIoError> read_mol2_with_params(std::string_view path,
                                                                const formats::mol2::Mol2ReadParams& params);

std::expected<std::string, MolecularIoError> to_pdb_with_params(const Molecule& molecule,
                                                                const formats::pdb::PdbWriteParams& params);

// PDB text read through the structure reader (source "<string>", default
// reading options) and converted into a molecule as the options ask.
std::expected<Molecule, MolecularIoError> molecule_from_pdb_with_params(std::string_view text,
                                                                        const bio::BioMoleculeParams& params);
// mmCIF text read the same way; the structure lives only inside the call.
std::expected<Molecule, MolecularIoError> molecule_from_mmcif_with_params(
    std::string_view text, const bio::BioMoleculeParams& params);

}  // namespace brevantis::operations
