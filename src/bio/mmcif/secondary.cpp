/*
 * Reads helices and sheets from a coordinate block and gives staged residues their entity kind.
 * Helix and sheet endpoints share one template, which differs only in the error type it builds.
 * Sheets are assembled from four categories in a fixed order: names, strand ranges, senses, then
 * hydrogen bonds, because the last two only amend strands that the ranges have created. A
 * malformed endpoint in a row that is used ends the whole read with an error.
 */
#include "bio/mmcif/secondary.hpp"

#include <string>

#include "bio/mmcif/rows.hpp"
#include "diagnostics/try.hpp"

namespace brevantis::bio::mmcif {
namespace {

// Only ASCII letters are folded, without regard to locale, so "hoh" and "Hoh" both count as water.
bool is_water_name(std::string_view name) {
  if (name.size() != 3) return false;
  std::string upper(name);
  for (char& c : upper) c = c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c;
  return upper == "HOH" || upper == "DOD" || upper == "WAT" || upper == "H2O";
}

// The one endpoint reading of helices and sheets; `Errors` names the
// error variants of the category.
template <class Error, class Errors>
std::expected<AtomAddress, Error> read_endpoint(const CifTagTable& t, size_t row, const EndpointColumns& c,
                                                std::string_view label) {
  // Chain, residue name and sequence are checked in that order, and the first failure is returned
  // with the label of the endpoint.
  const std::string chain = unquoted_value(t, row, c.chain);
  auto chain_id = PdbChainId::from_ascii(chain);
  if (!chain_id) return std::unexpected(Errors::chain(label, chain));
  const std::string name = unquoted_value(t, row, c.residue_name);
  auto residue_name = ResidueName::from_ascii(name);
  if (!residue_name) return std::unexpected(Errors::residue(label, name));
  std::optional<std::string> code;
  // The code stays unset when the table lacks the column, and parse_sequence_id then starts from a
  // blank code. A letter at the end of the number can still supply one.
  if (c.insertion_code && *c.insertion_code < t.columns.size() && t.columns[*c.insertion_code].first) {
    code = raw_value(t, row, *c.insertion_code);
  }
  auto seq = parse_sequence_id(unquoted_value(t, row, c.sequence), code);
  if (!seq) return std::unexpected(Errors::sequence(label, std::move(seq).error()));
  AtomAddress address;
  address.chain_name = *chain_id;
  set_sequence(address.residue, *seq);
  address.residue.name = *residue_name;
  // Without an atom column, as for helix ends and strand ends, the atom name keeps its default.
  if (c.atom_name) address.logical_atom_name = unquoted_value(t, row, *c.atom_name);
  return address;
}

// Gives read_endpoint the helix variants of its three errors. SheetErrors must offer the same
// function names, since the template calls them by name.
struct HelixErrors {
  static MmcifHelixError chain(std::string_view l, std::string v) {
    return MmcifHelixError::ChainNameNotRepresentable{std::string(l), std::move(v)};
  }
  static MmcifHelixError residue(std::string_view l, std::string v) {
    return MmcifHelixError::ResidueNameNotRepresentable{std::string(l), std::move(v)};
  }
  static MmcifHelixError sequence(std::string_view l, InsertionCodeError e) {
    return MmcifHelixError::SequenceId{std::string(l), std::move(e)};
  }
};

struct SheetErrors {
  static MmcifSheetError chain(std::string_view l, std::string v) {
    return MmcifSheetError::ChainNameNotRepresentable{std::string(l), std::move(v)};
  }
  static MmcifSheetError residue(std::string_view l, std::string v) {
    return MmcifSheetError::ResidueNameNotRepresentable{std::string(l), std::move(v)};
  }
  static MmcifSheetError sequence(std::string_view l, InsertionCodeError e) {
    return MmcifSheetError::SequenceId{std::string(l), std::move(e)};
  }
};

MmcifSheetError sheet_cif(CifReadError e) { return MmcifSheetError::Cif{std::move(e)}; }

// Looks only in the first sheet of that name, which is also the one read_sheets adds ranges to.
// The pointer refers into the vectors and is valid until a sheet or strand is added.
BioStrand* find_strand(std::vector<BioSheet>& sheets, std::string_view sheet, std::string_view strand) {
  for (auto& s : sheets) {
    if (s.name != sheet) continue;
    for (auto& st : s.strands) {
      if (st.name == strand) return &st;
    }
    return nullptr;
  }
  return nullptr;
}

}  // namespace

std::expected<AtomAddress, MmcifHelixError> read_helix_endpoint(const CifTagTable& table, size_t row,
                                                                const EndpointColumns& columns,
                                                                std::string_view label) {
  return read_endpoint<MmcifHelixError, HelixErrors>(table, row, columns, label);
}

std::expected<AtomAddress, MmcifSheetError> read_sheet_endpoint(const CifTagTable& table, size_t row,
                                                                const EndpointColumns& columns,
                                                                std::string_view label) {
  return read_endpoint<MmcifSheetError, SheetErrors>(table, row, columns, label);
}

// Works run by run: neighbouring residues with the same subchain id share one owner lookup. The
// first entity listing the subchain wins, and its kind takes precedence over a water name. Without
// an owner each residue is judged by its own name, so one run can hold both Water and Unknown.
void assign_entity_kinds(std::vector<MmcifStagedModel>& models, const std::vector<MmcifStagedEntity>& entities) {
  for (auto& model : models) {
    for (auto& chain : model.chains) {
      auto& residues = chain.residues;
      for (size_t start = 0; start < residues.size();) {
        const std::string subchain = residues[start].source.subchain_id.value_or("");
        size_t end = start + 1;
        while (end < residues.size() && residues[end].source.subchain_id.value_or("") == subchain) ++end;
        const MmcifStagedEntity* owner = nullptr;
        for (const auto& e : entities) {
          // Residues without a subchain id never get an owner, even if an entity lists an empty
          // subchain.
          if (owner || subchain.empty()) break;
          for (const auto& s : e.subchains) {
            if (s == subchain) owner = &e;
          }
        }
        for (size_t r = start; r < end; ++r) {
          residues[r].entity_kind = owner ? owner->kind
                                    : is_water_name(residues[r].address.name.raw()) ? EntityKind::Water
                                                                                     : EntityKind::Unknown;
        }
        // Continuing at the end of the run visits each residue once; end is at least start + 1, so
        // the loop advances.
        start = end;
      }
    }
  }
}

std::expected<std::vector<BioHelix>, MmcifHelixError> read_helices(const cif::Block& block) {
  // The numbers passed below are positions in this list: 1 to 4 describe the start, 5 to 8 the
  // end, 9 the class and 10 the length. Inserting a tag shifts them.
  const CifTagTable t = BV_TRY_MAP(
      cif::find_values(block, "_struct_conf.",
                       {"conf_type_id", "beg_auth_asym_id", "beg_label_comp_id", "beg_auth_seq_id",
                        "?pdbx_beg_PDB_ins_code", "end_auth_asym_id", "end_label_comp_id", "end_auth_seq_id",
                        "?pdbx_end_PDB_ins_code", "?pdbx_PDB_helix_class", "?pdbx_PDB_helix_length"}),
      [](CifReadError e) { return MmcifHelixError::Cif{std::move(e)}; });
  std::vector<BioHelix> helices;
  for (size_t row = 0; row < t.row_count(); ++row) {
    const std::string type = unquoted_value(t, row, 0);
    // The type is judged by its first letter, so HELX_P is kept and TURN_P skipped. Skipping comes
    // before the endpoints are read, so a bad address in such a row is no failure.
    if (type.empty() || (type[0] != 'H' && type[0] != 'h')) continue;
    BioHelix helix;
    helix.start = BV_TRY(read_helix_endpoint(t, row, {1, 2, 3, 4, std::nullopt}, "start"));
    helix.end = BV_TRY(read_helix_endpoint(t, row, {5, 6, 7, 8, std::nullopt}, "end"));
    if (has_value(t, row, 9)) {
      auto c = cif::as_int(raw_value(t, row, 9));
      if (!c) return std::unexpected(MmcifHelixError::HelixClass{std::move(c).error()});
      // The range test guards the cast: class 5 is stored, while 11 leaves the default in place
      // without an error. A text that is no integer has already failed.
      if (*c >= 1 && *c <= 10) helix.pdb_helix_class = static_cast<BioHelixClass>(*c);
    }
    if (has_value(t, row, 10)) {
      auto n = cif::as_int(raw_value(t, row, 10));
      if (!n) return std::unexpected(MmcifHelixError::HelixLength{std::move(n).error()});
      helix.length = *n;
    }
    helices.push_back(std::move(helix));
  }
  return helices;
}

std::expected<std::vector<BioSheet>, MmcifSheetError> read_sheets(const cif::Block& block) {
  std::vector<BioSheet> sheets;
  // Sheets named here come first and keep their order, even if no range follows and their strand
  // list stays empty. The loop ends at the first row without a value.
  if (auto cursor = cif::find_column(block, "_struct_sheet.id")) {
    for (int64_t row = 0;; ++row) {
      auto v = cif::column_value(*cursor, row);
      if (!v) break;
      sheets.push_back(BioSheet{cif::unquote_value(v->text), {}});
    }
  }
  const CifTagTable ranges = BV_TRY_MAP(
      cif::find_values(block, "_struct_sheet_range.",
                       {"sheet_id", "id", "beg_auth_asym_id", "beg_label_comp_id", "beg_auth_seq_id",
                        "?pdbx_beg_PDB_ins_code", "end_auth_asym_id", "end_label_comp_id", "end_auth_seq_id",
                        "?pdbx_end_PDB_ins_code"}),
      sheet_cif);
  for (size_t row = 0; row < ranges.row_count(); ++row) {
    const std::string name = unquoted_value(ranges, row, 0);
    BioSheet* sheet = nullptr;
    for (auto& s : sheets) {
      // With repeated names the first sheet takes the strands, in line with find_strand.
      if (!sheet && s.name == name) sheet = &s;
    }
    BioStrand strand;
    strand.start = BV_TRY(read_sheet_endpoint(ranges, row, {2, 3, 4, 5, std::nullopt}, "start"));
    strand.end = BV_TRY(read_sheet_endpoint(ranges, row, {6, 7, 8, 9, std::nullopt}, "end"));
    strand.name = unquoted_value(ranges, row, 1);
    if (!sheet) {
      sheets.push_back(BioSheet{name, {}});
      // Adding a sheet may move the vector's storage, so the pointer is taken after the push. It
      // is looked up afresh for each row and must not be kept across rows.
      sheet = &sheets.back();
    }
    sheet->strands.push_back(std::move(strand));
  }
  const CifTagTable order =
      BV_TRY_MAP(cif::find_values(block, "_struct_sheet_order.", {"sheet_id", "range_id_2", "sense"}), sheet_cif);
  for (size_t row = 0; row < order.row_count(); ++row) {
    // The sense is stored on the strand named by range_id_2, the second of the ordered pair. Rows
    // naming an unknown strand are passed over.
    BioStrand* strand = find_strand(sheets, unquoted_value(order, row, 0), unquoted_value(order, row, 1));
    if (!strand || !has_value(order, row, 2)) continue;
    const std::string sense = unquoted_value(order, row, 2);
    // A quoted empty text is not null and passes has_value, so this test is needed before the
    // first character is read.
    if (sense.empty()) continue;
    // "anti-parallel" gives -1 and "parallel" gives 1; another first letter leaves the sense as it
    // was.
    if (sense[0] == 'A' || sense[0] == 'a') strand->sense = -1;
    if (sense[0] == 'P' || sense[0] == 'p') strand->sense = 1;
  }
  const CifTagTable hbonds = BV_TRY_MAP(
      cif::find_values(block, "_pdbx_struct_sheet_hbond.",
                       {"sheet_id", "range_id_2", "range_1_auth_asym_id", "range_1_label_comp_id",
                        "range_1_auth_seq_id", "?range_1_PDB_ins_code", "range_1_label_atom_id",
                        "range_2_auth_asym_id", "range_2_label_comp_id", "range_2_auth_seq_id",
                        "?range_2_PDB_ins_code", "range_2_label_atom_id"}),
      sheet_cif);
  for (size_t row = 0; row < hbonds.row_count(); ++row) {
    BioStrand* strand = find_strand(sheets, unquoted_value(hbonds, row, 0), unquoted_value(hbonds, row, 1));
    // An unknown strand is skipped before its atoms are read, so their addresses cannot cause an
    // error.
    if (!strand) continue;
    // Unlike the range endpoints, these pass a fifth column, the atom name. If several rows name
    // one strand, the last one stays.
    strand->hbond_atom1 = BV_TRY(read_sheet_endpoint(hbonds, row, {2, 3, 4, 5, 6}, "hbond_atom1"));
    strand->hbond_atom2 = BV_TRY(read_sheet_endpoint(hbonds, row, {7, 8, 9, 10, 11}, "hbond_atom2"));
  }
  return sheets;
}

}  // namespace brevantis::bio::mmcif
