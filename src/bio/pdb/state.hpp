#pragma once

// The state the PDB record handlers fill line by line and finalization
// turns into tables: structure-level values, the staged hierarchy of
// models, chains, residues and atoms, and the reading machinery.

#include <array>
#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "bio/bio_errors.hpp"
#include "bio/hierarchy.hpp"
#include "bio/pdb/fields.hpp"
#include "bio/source_ids.hpp"

namespace brevantis::bio::pdb {

inline constexpr size_t kLineLimit = 120;
// Room for the longest line, its terminator and the widest field read past
// its end.
inline constexpr size_t kLineBuffer = 208;

struct PdbAtomStaging {
  std::array<double, 6> anisou{};
  std::array<uint8_t, 24> pdb_coordinate_text{};
  double x = 0, y = 0, z = 0;
  double occupancy = 1.0, b_iso = 20.0;
  int32_t serial = 0;
  std::optional<uint8_t> altloc;
  ElementResult element;
  AtomName name;
  int8_t formal_charge = 0;
};

struct PdbResidueStaging {
  std::vector<PdbAtomStaging> atoms;
  std::string subchain;
  ResidueAddress address;
  uint32_t serial = 0;
  uint8_t entity_kind = 0;  // the values of EntityKind
  uint8_t record_letter = 0;
};

struct PdbChainStaging {
  std::optional<size_t> current_residue;
  std::vector<PdbResidueStaging> residues;
  std::unordered_map<ResidueAddress, size_t, ResidueAddressHash> residue_lookup;
  uint32_t serial = 0;
  PdbChainId name;
};

struct PdbModelStaging {
  std::optional<size_t> current_chain;
  std::vector<PdbChainStaging> chains;
  std::optional<int32_t> number;
  uint32_t index = 0;
  bool after_ter = false;
};

struct PdbDbRefStaging {
  std::string db_name, accession_code, id_code, isoform;
  std::optional<PdbSeqId> seq_begin, seq_end, db_begin, db_end;
};

struct PdbEntitySequenceStaging {
  std::string name;  // bytes of the chain identifier
  std::vector<std::string> residue_names;
  std::vector<PdbDbRefStaging> dbrefs;
  std::vector<std::string> subchains;
  uint8_t kind = 0;
};

struct PdbReaderState {
  std::string name;
  BioCoordinateFormat input_format = BioCoordinateFormat::Pdb;
  std::vector<std::string> remarks;
  double resolution = 0.0;
  std::map<int32_t, std::vector<int32_t>> conect_map;
  BioTransform origx;
  bool has_origx = false;
  std::map<std::string, std::string> info;
  int32_t non_ascii_line = 0;
  uint8_t ter_status = 0;
  BioMetadata metadata;
  std::vector<BioAssembly> assemblies;
  std::vector<BioNcsOperator> ncs_operators;
  BioCrystalInfo crystal;
  std::vector<BioHelix> helices;
  std::vector<BioSheet> sheets;
  std::vector<BioModRes> mod_residues;

  // The REMARK walk's own state: the record whose text the next lines
  // continue, and the BIOMT rows read so far.
  struct TlsSelectionRef {
    size_t refinement = 0, group = 0, selection = 0;
  };
  std::optional<size_t> crystal_description_continuation;
  std::optional<TlsSelectionRef> tls_selection_continuation;
  BioTransform biomt_accumulator;

  std::vector<PdbModelStaging> models;
  std::optional<size_t> current_model;
  uint64_t chain_count = 0;
  uint64_t residue_count = 0;
  std::vector<PdbEntitySequenceStaging> chain_sequences;
  std::vector<std::pair<std::string, std::string>> long_residue_names;  // (long, short)
  std::vector<std::string> connection_lines;
  BioTransform matrix_rows;

  int32_t line_number = 0;
  bool end_seen = false;
  bool stop_after_dbref = false;
  size_t line_limit = kLineLimit;
  bool check_non_ascii = false;
  bool ignore_ter = false;
  bool split_chain_on_ter = false;
  bool skip_remarks = false;
  std::string source_name;
};

// One line in its buffer: the bytes followed by NULs.
struct PdbLine {
  std::array<char, kLineBuffer> bytes{};
  size_t n = 0;
  const char* col(size_t column) const { return bytes.data() + column - 1; }  // 1-based
  uint8_t at(size_t column) const { return static_cast<uint8_t>(bytes[column - 1]); }
};

// Record handlers; each changes the state or fails.
std::expected<void, PdbRecordError> handle_atom(PdbReaderState& state, const PdbLine& line);
std::expected<void, PdbRecordError> handle_anisou(PdbReaderState& state, const PdbLine& line);
void handle_ter(PdbReaderState& state);
std::expected<void, PdbRecordError> handle_model(PdbReaderState& state, const PdbLine& line);
void handle_endmdl(PdbReaderState& state);
std::expected<void, PdbRecordError> handle_conect(PdbReaderState& state, const PdbLine& line);
void handle_seqres(PdbReaderState& state, const PdbLine& line);
std::expected<void, PdbRecordError> handle_dbref(PdbReaderState& state, const PdbLine& line);
std::expected<void, PdbRecordError> handle_helix(PdbReaderState& state, const PdbLine& line);
std::expected<void, PdbRecordError> handle_sheet(PdbReaderState& state, const PdbLine& line);
std::expected<void, PdbRecordError> handle_modres(PdbReaderState& state, const PdbLine& line);
void handle_hetnam(PdbReaderState& state, const PdbLine& line);
std::expected<void, PdbRecordError> handle_header(PdbReaderState& state, const PdbLine& line);
std::expected<void, PdbRecordError> handle_crystallographic(PdbReaderState& state, const PdbLine& line);

bool is_water_name(const ResidueName& name);
// YYYY-MM-DD, or empty.
std::string pdb_date_to_iso(std::string_view bytes);

std::expected<BioStructure, PdbFinalizationError> finalize_structure(PdbReaderState state);

}  // namespace brevantis::bio::pdb
