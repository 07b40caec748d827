/*
 * Reads a structure from a CIF document in a fixed order of stages: header, hierarchy,
 * annotations, then flat tables and validation. One state object passes through them, and later
 * stages use what earlier ones stored in it, so the order matters. The first failure ends the read
 * and carries the name of its stage.
 */
#include "bio/mmcif/read_structure.hpp"

#include <string>
#include <utility>

#include "bio/cif/values.hpp"
#include "bio/mmcif/assemblies.hpp"
#include "bio/mmcif/atom_sites.hpp"
#include "bio/mmcif/crystal_categories.hpp"
#include "bio/mmcif/entities.hpp"
#include "bio/mmcif/header_categories.hpp"
#include "bio/mmcif/links.hpp"
#include "bio/mmcif/materialize.hpp"
#include "bio/mmcif/restoration.hpp"
#include "bio/mmcif/secondary.hpp"
#include "bio/mmcif/state.hpp"
#include "bio/spacegroup.hpp"
#include "diagnostics/try.hpp"

namespace brevantis::bio::mmcif {
namespace {

using Stage = BioMmcifReadStage;

// Wraps the failure of one stage with the stage's name.
template <class T, class E>
std::expected<T, BioMmcifReadError> at(Stage stage, std::expected<T, E> result) {
  // A void result has no value to move out, so it needs a branch of its own, chosen at compile
  // time.
  if (result) {
    if constexpr (std::is_void_v<T>) {
      return {};
    } else {
      return std::move(*result);
    }
  }
  return std::unexpected(BioMmcifReadError(stage, AnyError::of(std::move(result).error())));
}

// TLS groups are read after the refinements they belong to, and reflections after the experiments,
// whose list they receive.
std::expected<void, BioMmcifReadError> read_header_stages(MmcifReadState& s) {
  const cif::Block& b = *s.block;
  BV_TRY(at(Stage::CrystalCell, read_crystal_cell(b, s.crystal)));
  read_header_items(b, s.source_state);
  read_authors(b, s.metadata);
  BV_TRY(at(Stage::Refinement, read_refinement(b, s.metadata, s.source_state)));
  BV_TRY(at(Stage::Tls, read_tls(b, s.metadata)));
  BV_TRY(at(Stage::Experimental, read_experiments(b, s.metadata)));
  BV_TRY(at(Stage::Reflections, read_reflections(b, s.metadata.experiments)));
  BV_TRY(at(Stage::Software, read_software(b, s.metadata)));
  s.ncs_operators = BV_TRY(at(Stage::Ncs, read_ncs_operators(b, s.source_state)));
  BV_TRY(at(Stage::FractionalTransform, read_fractional_transform(b, s.crystal)));
  BV_TRY(at(Stage::Origx, read_origx(b, s.source_state)));
  return {};
}

// The deuterium flag is settled before the atoms, since their reader takes it as an argument.
// Entities need the finished models, and entity kinds need both. The symmetry images use the cell
// and the NCS operators from the header stages.
std::expected<void, BioMmcifReadError> read_hierarchy_stages(MmcifReadState& s) {
  const cif::Block& b = *s.block;
  s.anisotropic = BV_TRY(at(Stage::AnisotropicU, read_anisotropic_u(b)));
  BV_TRY(at(Stage::AtomSites, check_atom_site_columns(b)));
  const CifTagTable sites = BV_TRY(at(Stage::AtomSites, find_atom_site_table(b)));
  s.source_state.has_d_fraction = has_deuterium_fraction(sites);
  s.sites = BV_TRY(at(Stage::AtomSites, read_atom_sites(sites, s.source_state.has_d_fraction)));
  s.entities = BV_TRY(at(Stage::EntitySequence, read_entities(b, s.sites.models)));
  assign_entity_kinds(s.sites.models, s.entities);
  spacegroup::setup_symmetry_images(s.crystal, s.ncs_operators);
  return {};
}

// Connections need the staged models, and the SIFTS data needs entities and models. Sequence
// restoration comes last and works on the whole state.
std::expected<void, BioMmcifReadError> read_annotation_stages(MmcifReadState& s) {
  const cif::Block& b = *s.block;
  s.helices = BV_TRY(at(Stage::Helices, read_helices(b)));
  s.sheets = BV_TRY(at(Stage::Sheets, read_sheets(b)));
  s.connections = BV_TRY(at(Stage::Connections, read_struct_conn(b, s.sites.models)));
  s.cispeps = BV_TRY(at(Stage::CisPeptides, read_struct_mon_prot_cis(b)));
  s.mod_residues = BV_TRY(at(Stage::ModifiedResidues, read_pdbx_struct_mod_residue(b)));
  s.assemblies = BV_TRY(at(Stage::Assemblies, read_assemblies(b)));
  BV_TRY(at(Stage::SiftsUnp, read_sifts_xref(b, s.entities, s.sites.models)));
  const auto codes = BV_TRY(at(Stage::CcdRestoration, read_chem_comp_codes(b)));
  BV_TRY(at(Stage::CcdRestoration, restore_entity_sequences(codes, s)));
  return {};
}

}  // namespace

// The first block is always the one returned; it is not tested for atom sites here. A later block
// with an `_atom_site.id` column is an error, numbered from one, so the second block is reported
// as 2. The pointer leads into `document`, which must outlive it.
std::expected<const cif::Block*, MmcifDocumentError> coordinate_block(const cif::Document& document) {
  if (document.blocks.empty()) return std::unexpected(MmcifDocumentError::EmptyDocument{document.source});
  for (size_t i = 1; i < document.blocks.size(); ++i) {
    if (cif::find_column(document.blocks[i], "_atom_site.id")) {
      return std::unexpected(MmcifDocumentError::LaterCoordinateBlock{i + 1, document.source});
    }
  }
  return &document.blocks.front();
}

std::expected<BioStructure, BioMmcifReadError> read_structure(const cif::Document& document) {
  MmcifReadState state;
  state.block = BV_TRY(at(Stage::CoordinateBlock, coordinate_block(document)));
  state.source_state.name = state.block->name;
  // The three groups already return errors with a stage, so they are not wrapped by `at` again.
  BV_TRY(read_header_stages(state));
  BV_TRY(read_hierarchy_stages(state));
  BV_TRY(read_annotation_stages(state));
  // The state is given up here and must not be read afterwards.
  BioStructureParts parts = BV_TRY(materialize_parts(std::move(state)));
  return at(Stage::StructureValidation, BioStructure::from_parts(std::move(parts)));
}

}  // namespace brevantis::bio::mmcif
