/*
 * Defines the row types, the annotation records and the immutable structure that holds them. Data
 * enters as BioStructureParts, passes validation in from_parts and then sits in const tables
 * behind shared pointers; into_parts copies it back out. Changes produce new storage:
 * with_hierarchy returns a structure with new rows, and coordinates_mut gives one structure its
 * own positions. Rows refer to each other by table index, while annotation records name atoms by
 * address, which resolve_atom_address turns back into row ids. BioCrystalInfo stands apart from
 * the hierarchy and carries the cell geometry.
 */
#pragma once

// A biomolecular structure as flat tables: models, chains, residues and
// atoms are rows addressed by zero-based row ids, each parent naming the
// contiguous span of its children, with entities, annotation records,
// metadata and coordinates beside them. Every reader fills the detached
// `BioStructureParts` and builds the structure through `from_parts`, which
// validates the hierarchy.

#include <array>
#include <cstdint>
#include <expected>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "bio/bio_errors.hpp"
#include "bio/source_ids.hpp"

namespace brevantis::bio {

using BioModelId = uint32_t;
using BioChainId = uint32_t;
using BioResidueId = uint32_t;
using BioEntityId = uint32_t;
using BioAtomId = uint32_t;

// The half-open range [start, end()) of rows in the child table. An empty span still has a
// meaningful start: validation requires it to equal the end of the span before it.
struct BioRowSpan {
  uint32_t start = 0;
  uint32_t len = 0;
  // Widened to 64 bits before adding, so the sum cannot wrap: start 4294967295 with len 2 ends at
  // 4294967297 and fails the bounds check instead of appearing as 1.
  uint64_t end() const { return uint64_t{start} + len; }
  bool is_empty() const { return len == 0; }
  bool operator==(const BioRowSpan&) const = default;
};

enum class ChainKind : uint8_t {
  Protein,
  Dna,
  Rna,
  ProteinDnaComplex,
  ProteinRnaComplex,
  LigandOnly,
  WaterOnly,
  Mixed,
  Unknown
};
enum class ResidueKind : uint8_t { AminoAcid, Dna, Rna, Saccharide, Water, Buffer, Ligand, Unknown };
enum class EntityKind : uint8_t { Unknown, Polymer, NonPolymer, Branched, Water };
enum class PolymerKind : uint8_t {
  Unknown,
  PeptideL,
  PeptideD,
  Dna,
  Rna,
  DnaRnaHybrid,
  SaccharideD,
  SaccharideL,
  Pna,
  CyclicPseudoPeptide,
  Other
};
enum class BioCalcFlag : uint8_t { NotSet, NoHydrogen, Determined, Calculated, Dummy };
// The classes of the residue dictionary.
enum class ResidueInfoKind : uint8_t { UNKNOWN, AA, AAD, PAA, MAA, RNA, DNA, BUF, HOH, PYR, KET, ELS };

struct BioModelRow {
  // The first model's span must start at chain 0 and the last one must end at the size of the
  // chain table.
  BioRowSpan chain_span;
  std::optional<int32_t> source_model_number;
};

struct ChainSourceIds {
  // The name that resolve_atom_address compares with an address; a chain without it is reached
  // through an empty chain name.
  std::optional<PdbChainId> auth_chain_id;
  // If the chain has an entity, a non-empty value here must be listed among that entity's
  // subchains.
  std::optional<std::string> label_asym_id;
};

struct BioChainRow {
  // The link is stored in both directions: this must be the row of the model whose chain_span
  // covers the chain. Reordering either table means updating both sides, or validation reports a
  // mismatch.
  BioModelId model_id = 0;
  std::optional<BioEntityId> entity_id;
  BioRowSpan residue_span;
  ChainKind kind = ChainKind::Unknown;
  ChainSourceIds source;
};

struct ResidueSourceIds {
  // A sequence number equal to the smallest int32 is treated as unset when addresses are compared,
  // and a blank insertion code as none.
  std::optional<PdbSeqId> seq_id;
  std::optional<int32_t> label_seq_id;
  // Fixed width, padded at the end with blanks or zero bytes, which address comparison strips.
  std::optional<std::array<uint8_t, 4>> segment_id;
  // Checked against the residue's own entity in the same way as label_asym_id is for the chain.
  std::optional<std::string> subchain_id;
  std::optional<std::string> label_entity_id;
};

struct BioSiftsUnpResidue {
  std::optional<uint8_t> residue;
  uint8_t accession_index = 0;
  uint16_t number = 0;
};

struct BioResidueRow {
  // Must name the chain whose residue_span contains this row.
  BioChainId chain_id = 0;
  BioRowSpan atom_span;
  ResidueName name;
  ResidueInfoKind residue_info_kind = ResidueInfoKind::UNKNOWN;
  ResidueKind kind = ResidueKind::Unknown;
  EntityKind entity_kind = EntityKind::Unknown;
  // An index into the entity table, independent of the chain's entity_id: validation checks each
  // by itself and does not compare them.
  std::optional<BioEntityId> entity_id;
  std::optional<uint8_t> het_flag;  // 'A' for ATOM, 'H' for HETATM
  ResidueSourceIds source;
  std::optional<BioSiftsUnpResidue> sifts_unp;
};

struct AtomSourceIds {
  std::optional<int32_t> serial;
};

// The row holds no position: that is the entry with the same index in the coordinate table, so
// adding, removing or reordering atoms means doing the same there.
struct BioAtomRow {
  std::optional<std::array<uint8_t, 24>> pdb_coordinate_text;
  BioResidueId residue_id = 0;
  // Compared through as_str with the structure's input format, so the text form of a name depends
  // on that format.
  AtomName name;
  uint8_t element = 0;
  std::optional<uint16_t> isotope_mass_number;
  // Empty when the atom has no alternate location; such an atom fits whatever location an address
  // asks for.
  std::optional<uint8_t> altloc;
  int8_t formal_charge = 0;
  BioCalcFlag calc_flag = BioCalcFlag::NotSet;
  double occupancy = 0.0;
  double b_iso = 0.0;
  std::array<double, 6> anisou{};
  int16_t tls_group_id = -1;  // -1: none
  double fraction = 0.0;
  AtomSourceIds source;
};

struct BioEntityDbRef {
  std::string db_name, accession_code, id_code, isoform;
  std::optional<PdbSeqId> seq_begin, seq_end, db_begin, db_end;
  std::optional<int32_t> label_seq_begin, label_seq_end;
};

struct BioEntityRow {
  EntityKind kind = EntityKind::Unknown;
  PolymerKind polymer_kind = PolymerKind::Unknown;
  bool reflects_microhetero = false;
  std::vector<std::string> full_sequence;
  std::vector<BioEntityDbRef> dbrefs;
  std::vector<std::string> sifts_unp_accessions;
  // The names that chains and residues pointing to this entity may carry. Validation looks them up
  // by exact text, one after another.
  std::vector<std::string> subchains;
  std::string source_entity_id;
};

// Maps x to matrix * x + translation, with the matrix stored by rows. A default-constructed value
// is the identity, which code that fills in just some of the elements relies on.
struct BioTransform {
  std::array<std::array<double, 3>, 3> matrix{{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};
  std::array<double, 3> translation{};

  static BioTransform identity() { return {}; }
  // NaN differences pass in the matrix and fail in the translation.
  bool approx(const BioTransform& other, double epsilon) const;
  // x -> this(other(x)).
  BioTransform combine(const BioTransform& other) const;
  std::array<double, 3> apply(const std::array<double, 3>& x) const;
  // Compares the numbers exactly, so a NaN makes a transform unequal even to itself; approx is the
  // comparison with a tolerance.
  bool operator==(const BioTransform&) const = default;
};

enum class BioConnectionKind : uint8_t { Covale, Disulf, Hydrog, MetalC, Unknown };
enum class BioAsu : uint8_t { Same, Different, Any };

struct BioConnection {
  std::string name;
  std::string link_id;
  BioConnectionKind kind = BioConnectionKind::Unknown;
  BioAsu asu = BioAsu::Any;
  // Partners are addresses, not row ids, so they need no renumbering when with_hierarchy replaces
  // the rows. They may then name an atom that is no longer there, which resolving reports as an
  // empty result rather than an error.
  AtomAddress partner1, partner2;
  double reported_distance = 0.0;
  std::array<int16_t, 4> reported_sym{};
};

struct BioCisPep {
  AtomAddress partner_c, partner_n;
  int32_t model_num = 0;
  uint8_t only_altloc = 0;
  double reported_angle = 0.0;
};

struct BioModRes {
  PdbChainId chain_name;
  ResidueAddress res_id;
  std::string parent_comp_id, mod_id, details;
};

enum class BioHelixClass : uint8_t {
  UnknownHelix,
  RAlpha,
  ROmega,
  RPi,
  RGamma,
  R310,
  LAlpha,
  LOmega,
  LGamma,
  Helix27,
  HelixPolyProlineNone
};

struct BioHelix {
  AtomAddress start, end;
  BioHelixClass pdb_helix_class = BioHelixClass::UnknownHelix;
  int32_t length = -1;
};

struct BioStrand {
  AtomAddress start, end, hbond_atom2, hbond_atom1;
  int32_t sense = 0;
  std::string name;
};

struct BioSheet {
  std::string name;
  std::vector<BioStrand> strands;
};

struct BioNcsOperator {
  std::string id;
  bool given = false;
  BioTransform transform;
};

struct BioAssemblyOperator {
  std::string name, operator_type;
  BioTransform transform;
};

struct BioAssemblyGenerator {
  std::vector<std::string> chains, subchains;
  std::vector<BioAssemblyOperator> operators;
};

enum class BioAssemblySpecialKind : uint8_t {
  NotApplicable,
  CompleteIcosahedral,
  RepresentativeHelical,
  CompletePoint
};

struct BioAssembly {
  std::string name;
  bool author_determined = false, software_determined = false;
  BioAssemblySpecialKind special_kind = BioAssemblySpecialKind::NotApplicable;
  int32_t oligomeric_count = 0;
  std::string oligomeric_details, software_name;
  double buried_surface_area = 0, surface_area = 0, solvent_free_energy_change = 0;
  std::vector<BioAssemblyGenerator> generators;
};

// The value of a metadata number the source does not report.
inline constexpr double kBioUnset = std::numeric_limits<double>::quiet_NaN();

// Reflection statistics of an experiment or one of its resolution shells;
// NaN marks a value the source does not report.
struct BioReflectionsInfo {
  // NaN compares unequal even to itself, so an unset value has to be recognised with std::isnan
  // and not with == kBioUnset.
  double resolution_high = kBioUnset, resolution_low = kBioUnset, completeness = kBioUnset,
         redundancy = kBioUnset, r_merge = kBioUnset, r_sym = kBioUnset,
         mean_i_over_sigma = kBioUnset;
};

struct BioExperimentInfo {
  std::string method;
  int32_t number_of_crystals = -1, unique_reflections = -1;  // -1: not reported
  BioReflectionsInfo reflections;
  double b_wilson = kBioUnset;
  std::vector<BioReflectionsInfo> shells;
  std::vector<std::string> diffraction_ids;
};

struct BioDiffractionInfo {
  std::string id;
  double temperature = kBioUnset;  // kelvin
  std::string source, source_type, synchrotron, beamline, wavelengths, scattering_type;
  uint8_t mono_or_laue = 0;  // 0: unset
  std::string monochromator, collection_date, optics, detector, detector_make;
};

struct BioExperimentalCrystalInfo {
  std::string id, description;
  double ph = kBioUnset;
  std::string ph_range;
  std::vector<BioDiffractionInfo> diffractions;
};

struct BioBasicRefinementInfo {
  double resolution_high = kBioUnset, resolution_low = kBioUnset, completeness = kBioUnset;
  // Integers have no NaN, so -1 marks a count that was not reported and 0 remains a real count.
  int32_t reflection_count = -1, work_set_count = -1, rfree_set_count = -1;
  double r_all = kBioUnset, r_work = kBioUnset, r_free = kBioUnset, cc_fo_fc_work = kBioUnset,
         cc_fo_fc_free = kBioUnset, fsc_work = kBioUnset, fsc_free = kBioUnset,
         cc_intensity_work = kBioUnset, cc_intensity_free = kBioUnset;
};

struct BioRefinementRestraint {
  std::string name;
  int32_t count = -1;
  double weight = kBioUnset;
  std::string function;
  double dev_ideal = kBioUnset;
};

struct BioTlsSelection {
  std::string chain;
  PdbSeqId res_begin, res_end;
  std::string details;
};

struct BioTlsGroup {
  int16_t num_id = -1;  // -1: none
  std::string id;
  std::vector<BioTlsSelection> selections;
  std::array<double, 3> origin{0, 0, 0};  // angstroms
  // Symmetric tensors as u11, u22, u33, u12, u13, u23; s in row order.
  std::array<double, 6> t{kBioUnset, kBioUnset, kBioUnset, kBioUnset, kBioUnset, kBioUnset};
  std::array<double, 6> l{kBioUnset, kBioUnset, kBioUnset, kBioUnset, kBioUnset, kBioUnset};
  // All nine elements are kept, since this tensor, unlike the two above, need not be symmetric.
  std::array<std::array<double, 3>, 3> s{{{kBioUnset, kBioUnset, kBioUnset},
                                          {kBioUnset, kBioUnset, kBioUnset},
                                          {kBioUnset, kBioUnset, kBioUnset}}};
};

struct BioRefinementInfo {
  BioBasicRefinementInfo basic;
  std::string id, cross_validation_method, rfree_selection_method;
  int32_t bin_count = -1;
  std::vector<BioBasicRefinementInfo> bins;
  double mean_b = kBioUnset;
  std::array<double, 6> aniso_b{kBioUnset, kBioUnset, kBioUnset, kBioUnset, kBioUnset, kBioUnset};
  double luzzati_error = kBioUnset, dpi_blow_r = kBioUnset, dpi_blow_rfree = kBioUnset,
         dpi_cruickshank_r = kBioUnset, dpi_cruickshank_rfree = kBioUnset;
  std::vector<BioRefinementRestraint> restr_stats;
  std::vector<BioTlsGroup> tls_groups;
  std::string remarks;
};

enum class BioSoftwareClassification : uint8_t {
  DataCollection,
  DataExtraction,
  DataProcessing,
  DataReduction,
  DataScaling,
  ModelBuilding,
  Phasing,
  Refinement,
  Unspecified,
};

struct BioSoftwareItem {
  std::string name, version, date, description, contact_author, contact_author_email;
  BioSoftwareClassification classification = BioSoftwareClassification::Unspecified;
};

struct BioMetadata {
  std::vector<std::string> authors;
  std::vector<BioExperimentInfo> experiments;
  std::vector<BioExperimentalCrystalInfo> crystals;
  std::vector<BioRefinementInfo> refinement;
  std::vector<BioSoftwareItem> software;
  std::string solved_by, starting_model, remark_300_detail;
};

// Travels with the hierarchy rows: with_hierarchy replaces it as a whole, so name and resolution
// have to be carried over by whoever builds the new rows.
struct BioStructureSourceState {
  std::string name;
  double resolution = 0.0;
  std::map<int32_t, std::vector<int32_t>> conect_map;
  bool has_d_fraction = false;
  int32_t non_ascii_line = 0;
  uint8_t ter_status = 0;
  // A separate flag, because the default origx is the identity and could not be told apart from an
  // identity given by the source.
  bool has_origx = false;
  BioTransform origx;
  std::map<std::string, std::string> info;
  std::vector<std::string> raw_remarks;
};

using BioPosition = std::array<double, 3>;

struct NearestImage {
  // Squared, so a caller comparing it with a cutoff has to square the cutoff: 25 means 5 units of
  // length.
  double distance_sq = 0.0;  // +infinity when no image qualified
  // Whole cells added to the image of p2 along a, b and c; (-1, 0, 0) means the image was moved
  // back by one cell along a.
  std::array<int32_t, 3> shift{};
  int32_t image = 0;  // 0 the identity, k the k-th symmetry image
};

struct BioCrystalCell {
  double a = 1, b = 1, c = 1, alpha = 90, beta = 90, gamma = 90;
};

struct BioCrystalInfo {
  // Set through set_parameters, since the volume, the reciprocal values and normally both matrices
  // are derived from it.
  BioCrystalCell cell;
  std::optional<std::string> space_group_hm;
  std::optional<std::string> z_pdb;
  // Takes fractional coordinates to Cartesian ones, and fractional does the reverse. The two must
  // remain inverses of each other: nearest_image uses the second to find the lattice shift and the
  // first to measure the length.
  BioTransform orthogonal;
  BioTransform fractional;
  double volume = 1.0;
  std::array<double, 3> reciprocal_lengths{1, 1, 1};
  std::array<double, 3> reciprocal_cosines{0, 0, 0};
  // Set by set_scale when it replaces the matrices; set_parameters then recomputes the other
  // values but leaves the matrices.
  bool explicit_matrices = false;
  uint16_t cs_count = 0;
  // Applied to fractional coordinates, not Cartesian ones. The identity does not belong here, as
  // nearest_image tries it separately as image 0; entry k is reported as image k + 1.
  std::vector<BioTransform> symmetry_images;

  // The cell and everything derived from it; gamma exactly 0 changes nothing.
  std::expected<void, BioStructureError> set_parameters(double a, double b, double c, double alpha,
                                                        double beta, double gamma);
  // A SCALE transform replaces the computed fractionalization.
  void set_scale(const BioTransform& scale);
  void set_z_pdb(std::string text) {
    // Empty text does not clear a value that is already set.
    if (!text.empty()) z_pdb = std::move(text);
  }
  // The closest symmetry image of p2 to p1. Mode 0: the plain distance;
  // 1: any image but the untranslated identity; 2: any image.
  NearestImage nearest_image(const BioPosition& p1, const BioPosition& p2, int image_mode) const;
  // The placeholder cell of a non-crystallographic entry.
  bool is_placeholder() const { return cell.a == 1.0 || fractional.matrix[0][0] == 1.0; }
};

// The member order matters: into_parts fills this by position, so a new member needs its place in
// that list, a line in from_parts and a table in BioStructure.
struct BioStructureParts {
  BioCoordinateFormat input_format = BioCoordinateFormat::Unknown;
  std::vector<BioModelRow> models;
  std::vector<BioChainRow> chains;
  std::vector<BioResidueRow> residues;
  std::vector<BioAtomRow> atoms;
  std::vector<BioEntityRow> entities;
  std::vector<BioConnection> connections;
  std::vector<BioCisPep> cispeps;
  std::vector<BioModRes> mod_residues;
  std::vector<BioHelix> helices;
  std::vector<BioSheet> sheets;
  BioMetadata metadata;
  BioStructureSourceState source_state;
  // One position per atom, in the order of the atom table; a difference in length fails
  // validation.
  std::vector<BioPosition> coordinates;
  std::optional<BioCrystalInfo> crystal;
  std::vector<BioNcsOperator> ncs_operators;
  std::vector<BioAssembly> assemblies;

  // The hierarchy checks of `BioStructure::from_parts`; the first failure.
  std::expected<void, BioStructureError> validate() const;
};

// The hierarchy rows with their coordinates and source state: what a
// selection copy rebuilds while it shares every other table.
struct BioHierarchyRows {
  // The four row tables replace the old ones together, because their ids and spans refer to each
  // other. Entity ids in them still point into the entity table of the structure being copied.
  std::vector<BioModelRow> models;
  std::vector<BioChainRow> chains;
  std::vector<BioResidueRow> residues;
  std::vector<BioAtomRow> atoms;
  std::vector<BioPosition> coordinates;
  BioStructureSourceState source_state;
};

// Immutable tables, each in its own shared storage: copies share them.
class BioStructure {
 public:
  static std::expected<BioStructure, BioStructureError> from_parts(BioStructureParts parts);
  // Runs the same checks as from_parts without consuming the parts, for a caller that wants the
  // error but not yet the structure.
  static std::expected<void, BioStructureError> validate_parts(const BioStructureParts& parts) {
    return parts.validate();
  }
  std::expected<void, BioStructureError> validate() const;
  // Copies every table, so the result can be edited and given back to from_parts without affecting
  // this structure.
  BioStructureParts into_parts() const;
  // A validated copy with `rows` in place of the hierarchy; every other
  // table stays shared with this structure.
  std::expected<BioStructure, BioStructureError> with_hierarchy(BioHierarchyRows rows) const;
  // The coordinate table of this value alone: copies made before keep the
  // old positions.
  std::vector<BioPosition>& coordinates_mut();

  BioCoordinateFormat input_format() const { return input_format_; }
  // The accessors dereference their pointers without a test, so they need a structure that came
  // from from_parts or was copied from one. The references they return are valid while some
  // structure still holds that table.
  const std::vector<BioModelRow>& models() const { return *models_; }
  const std::vector<BioChainRow>& chains() const { return *chains_; }
  const std::vector<BioResidueRow>& residues() const { return *residues_; }
  const std::vector<BioAtomRow>& atoms() const { return *atoms_; }
  const std::vector<BioEntityRow>& entities() const { return *entities_; }
  const std::vector<BioConnection>& connections() const { return *connections_; }
  const std::vector<BioCisPep>& cispeps() const { return *cispeps_; }
  const std::vector<BioModRes>& mod_residues() const { return *mod_residues_; }
  const std::vector<BioHelix>& helices() const { return *helices_; }
  const std::vector<BioSheet>& sheets() const { return *sheets_; }
  const BioMetadata& metadata() const { return *metadata_; }
  const BioStructureSourceState& source_state() const { return *source_state_; }
  // Fetch this again after coordinates_mut: an older reference still shows the previous table, or
  // dangles if no other structure holds it.
  const std::vector<BioPosition>& coordinates() const { return *coordinates_; }
  const std::optional<BioCrystalInfo>& crystal() const { return *crystal_; }
  const std::vector<BioNcsOperator>& ncs_operators() const { return *ncs_operators_; }
  const std::vector<BioAssembly>& assemblies() const { return *assemblies_; }

  size_t num_models() const { return models_->size(); }
  size_t num_chains() const { return chains_->size(); }
  size_t num_residues() const { return residues_->size(); }
  size_t num_atoms() const { return atoms_->size(); }
  size_t num_entities() const { return entities_->size(); }
  // Read from the source state, so the name of a structure made by with_hierarchy is the one given
  // with its rows.
  const std::string& name() const { return source_state_->name; }
  double resolution() const { return source_state_->resolution; }

  struct ResolvedAddress {
    BioChainId chain;
    BioResidueId residue;
    // Empty both when the address names no atom and when the residue was found but none of its
    // atoms fits; the address tells the two apart.
    std::optional<BioAtomId> atom;
  };
  // The first chain and residue of the model that the address names, and
  // the first fitting atom when it names one; none when no residue matches.
  std::expected<std::optional<ResolvedAddress>, BioStructureError> resolve_atom_address(
      BioModelId model, const AtomAddress& address, bool ignore_segment) const;

 private:
  // The const element type is what lets copies share a table: nobody can change it through these
  // pointers, so a change has to install new storage.
  template <class T>
  using Shared = std::shared_ptr<const T>;
  // Held by value and kept by with_hierarchy, so new rows are read with the same atom-name format
  // as the old ones.
  BioCoordinateFormat input_format_ = BioCoordinateFormat::Unknown;
  Shared<std::vector<BioModelRow>> models_;
  Shared<std::vector<BioChainRow>> chains_;
  Shared<std::vector<BioResidueRow>> residues_;
  Shared<std::vector<BioAtomRow>> atoms_;
  Shared<std::vector<BioEntityRow>> entities_;
  Shared<std::vector<BioConnection>> connections_;
  Shared<std::vector<BioCisPep>> cispeps_;
  Shared<std::vector<BioModRes>> mod_residues_;
  Shared<std::vector<BioHelix>> helices_;
  Shared<std::vector<BioSheet>> sheets_;
  Shared<BioMetadata> metadata_;
  Shared<BioStructureSourceState> source_state_;
  // coordinates_mut replaces this pointer with a fresh copy and hands out write access to it.
  // Finish writing before copying the structure, because a copy made afterwards shares the same
  // storage.
  Shared<std::vector<BioPosition>> coordinates_;
  // The optional lies inside the shared storage: a structure without a crystal has a valid pointer
  // to an empty optional, not a null pointer.
  Shared<std::optional<BioCrystalInfo>> crystal_;
  Shared<std::vector<BioNcsOperator>> ncs_operators_;
  Shared<std::vector<BioAssembly>> assemblies_;
};

}  // namespace brevantis::bio
