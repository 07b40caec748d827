/*
 * Connects the format readers and writers to Molecule and folds their separate error types into
 * MolecularIoError. The path readers load the whole file and pass it to their text counterparts,
 * so a file and a string with the same content take the same route. PDB and mmCIF text goes
 * through an intermediate structure before it becomes a molecule. Each step returns at its first
 * failure, and no partly built molecule gets out.
 */
#include "operations/formats/molecule_files.hpp"

#include "bio/read/read_structure.hpp"
#include "formats/files/files.hpp"
#include "formats/xyz/xyz_read.hpp"
#include "operations/bio/bio_molecule.hpp"
#include "operations/formats/sdf_record.hpp"
#include "operations/operation_errors.hpp"

namespace brevantis::operations {

std::expected<Molecule, MolecularIoError> molecule_from_xyz_block(std::string_view text) {
  auto parts = formats::xyz::read_xyz_block(text);
  if (!parts) return std::unexpected(MolecularIoError::XyzRead{std::move(parts).error()});
  // The three empty lists leave the topology with atoms alone. from_parts can still refuse them,
  // and that failure is wrapped as an XYZ read error so that callers see one kind for bad text.
  auto topology = model::TopologyBlock::from_parts(std::move(parts->atoms), {}, {}, {});
  if (!topology) {
    return std::unexpected(
        MolecularIoError::XyzRead{formats::xyz::XyzReadError::Topology{std::move(topology).error()}});
  }
  return Molecule::from_owned_parts(std::move(*topology), std::move(parts->coordinates),
                                    std::move(parts->properties));
}

std::expected<Molecule, MolecularIoError> read_xyz(std::string_view path) {
  auto text = formats::files::read_text_file(path);
  if (!text) return std::unexpected(io_error_from_file_error(std::move(text).error()));
  return molecule_from_xyz_block(*text);
}

std::expected<void, MolecularIoError> write_xyz_with_params(const Molecule& molecule, std::string_view path,
                                                            const formats::xyz::XyzWriteParams& params) {
  // The path is resolved before any text is made, and the text is complete before the file is
  // touched, so a molecule that can't be written as XYZ leaves an existing file as it was.
  auto expanded = formats::files::expand_home_path(path);
  if (!expanded) return std::unexpected(io_error_from_file_error(std::move(expanded).error()));
  auto text = formats::xyz::write_xyz_block(molecule.topology().atoms(), molecule.coordinates(),
                                            molecule.properties(), params);
  if (!text) return std::unexpected(MolecularIoError::XyzWrite{std::move(text).error()});
  auto written = formats::files::write_text_file(*expanded, *text);
  if (!written) return std::unexpected(io_error_from_file_error(std::move(written).error()));
  return {};
}

std::expected<Molecule, MolecularIoError> molecule_from_mol2_with_params(
    std::string_view text, const formats::mol2::Mol2ReadParams& params) {
  using formats::mol2::Mol2Error;
  auto read = formats::mol2::read_mol2(text, params);
  if (!read) {
    Mol2Error& error = read.error();
    // Read and Post hold their details behind a pointer, hence the extra dereference before the
    // move. Any other alternative is reported as text without a MOL2 record.
    if (auto* r = std::get_if<Mol2Error::Read>(&error.var))
      return std::unexpected(MolecularIoError::Mol2Read{std::move(*r->_0)});
    if (auto* p = std::get_if<Mol2Error::Post>(&error.var))
      return std::unexpected(MolecularIoError::Mol2Post{std::move(*p->_0)});
    return std::unexpected(MolecularIoError::NoRecord{"MOL2"});
  }
  // Unlike the XYZ route, this passes on the ring and valence results the reader returned, so they
  // arrive with the molecule.
  return Molecule::from_blocks(std::move(read->topology), std::move(read->coordinates),
                               std::move(read->properties), std::move(read->ring_info),
                               std::move(read->valence_cache));
}

std::expected<Molecule, MolecularIoError> read_mol2_with_params(std::string_view path,
                                                                const formats::mol2::Mol2ReadParams& params) {
  auto text = formats::files::read_text_file(path);
  // Trouble with the file itself becomes a general I/O error here; Mol2 errors can only come from
  // the text call below.
  if (!text) return std::unexpected(io_error_from_file_error(std::move(text).error()));
  return molecule_from_mol2_with_params(*text, params);
}

std::expected<std::string, MolecularIoError> to_pdb_with_params(const Molecule& molecule,
                                                                const formats::pdb::PdbWriteParams& params) {
  auto text = formats::pdb::molecule_to_pdb_block(molecule.topology(), molecule.coordinates(),
                                                  molecule.properties(), params);
  if (!text) return std::unexpected(MolecularIoError::PdbWrite{std::move(text).error()});
  return std::move(*text);
}

std::expected<Molecule, MolecularIoError> molecule_from_pdb_with_params(
    std::string_view text, const bio::BioMoleculeParams& params) {
  auto structure = bio::pdb::read_pdb(text, "<string>", bio::pdb::BioPdbReadParams{});
  if (!structure) return std::unexpected(MolecularIoError::PdbRead{std::move(structure).error()});
  // The two stages fail differently: PdbRead means the text could not be read as a structure,
  // BioMolecule that the structure was read but not converted.
  auto molecule = structure_to_molecule_with_params(*structure, params);
  if (!molecule) return std::unexpected(MolecularIoError::BioMolecule{std::move(molecule).error()});
  return std::move(*molecule);
}

std::expected<Molecule, MolecularIoError> molecule_from_mmcif_with_params(
    std::string_view text, const bio::BioMoleculeParams& params) {
  // Only the reader and its error differ from the PDB route; the conversion and its options are
  // the same.
  auto structure = bio::read::read_mmcif_str(text);
  if (!structure) return std::unexpected(MolecularIoError::MmcifRead{std::move(structure).error()});
  auto molecule = structure_to_molecule_with_params(*structure, params);
  if (!molecule) return std::unexpected(MolecularIoError::BioMolecule{std::move(molecule).error()});
  return std::move(*molecule);
}

}  // namespace brevantis::operations
