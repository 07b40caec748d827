/*
 * Turns a structure's NCS operators, subchains, ORIGX transform, helices and sheets into
 * categories of one CIF block. write_asym_and_secondary runs the steps in a fixed order, each
 * behind its own flag in params, and returns the first error it meets. The steps gather cells of
 * already spelled text and pass them to write_loop or set_pair, so the cells of a row must stand
 * in the order of its tags. Helices and sheets look up their end residues with find_residue and
 * spell them with endpoint_columns, which fixes the order of the six cells per residue.
 */
#include <algorithm>
#include <cmath>
#include <optional>

#include "bio/mmcif_write/block.hpp"
#include "bio/mmcif_write/categories.hpp"
#include "bio/mmcif_write/values.hpp"

namespace brevantis::bio::mmcif_write {
namespace {

using Error = BioMmcifWriteError;
using Rows = std::vector<std::vector<std::string>>;

// Without operators the block stays untouched, and a stored identity id alone does not bring the
// category into being.
WriteResult write_ncs(const BioStructure& s, cif::Block& block) {
  const auto& ops = s.ncs_operators();
  if (ops.empty()) return {};
  Rows rows;
  const auto& info = s.source_state().info;
  // The source state may hold the id of an identity operator that is not among the operators. It
  // gets a row of its own, ahead of the others, unless an operator already carries that id; the
  // check keeps the id from appearing twice.
  if (auto identity = info.find("_struct_ncs_oper.id"); identity != info.end()) {
    bool listed = false;
    for (const BioNcsOperator& op : ops) listed = listed || op.id == identity->second;
    if (!listed) {
      // The twelve numbers go by matrix row, each followed by its vector component: 1 0 0 0, then
      // 0 1 0 0, then 0 0 1 0. With id and code that makes 14 cells, and add_row refuses the row
      // if transform_tags gives another count.
      rows.push_back(
          {as_stored(identity->second), "given", "1", "0", "0", "0", "0", "1", "0", "0", "0", "0", "1", "0"});
    }
  }
  for (const BioNcsOperator& op : ops) {
    std::vector<std::string> row{as_stored(op.id), op.given ? "given" : "generate"};
    if (auto r = append_transform(row, op.transform, "_struct_ncs_oper.matrix"); !r) return r;
    rows.push_back(std::move(row));
  }
  return cif_result(write_loop(block, "_struct_ncs_oper", transform_tags({"id", "code"}), std::move(rows)));
}

// One row per subchain start. The first entity that lists the subchain names it, and a subchain
// that no entity lists keeps "?" as its entity.
WriteResult write_struct_asym(const BioStructure& s, cif::Block& block) {
  Rows rows;
  auto starts = subchain_starts(s);
  if (!starts) return std::unexpected(std::move(starts).error());
  for (const SubchainStart& start : *starts) {
    const std::string& sub = *start.subchain;
    std::string entity = "?";
    for (const BioEntityRow& e : s.entities()) {
      if (std::find(e.subchains.begin(), e.subchains.end(), sub) != e.subchains.end()) {
        entity = quoted(e.source_entity_id);
        break;
      }
    }
    rows.push_back({as_stored(sub), std::move(entity)});
  }
  return cif_result(write_loop(block, "_struct_asym", {"id", "entity_id"}, std::move(rows)));
}

// Writes thirteen pairs: the entry id, then for each i the three matrix cells and the vector
// component. Passing the category to set_pair keeps new pairs next to each other even when other
// categories follow in the block.
WriteResult write_origx(const BioStructure& s, cif::Block& block, std::string_view entry_id) {
  const BioTransform& t = s.source_state().origx;
  constexpr std::string_view kCategory = "_database_PDB_matrix";
  set_pair(block, kCategory, "_database_PDB_matrix.entry_id", std::string(entry_id));
  for (size_t i = 0; i < 3; ++i) {
    for (size_t j = 0; j < 3; ++j) {
      auto v = transform_cell(t.matrix[i][j], "_database_PDB_matrix.origx");
      if (!v) return std::unexpected(std::move(v).error());
      // CIF indices start at 1, so i = 0 and j = 2 give the tag origx[1][3].
      set_pair(
          block, kCategory,
          "_database_PDB_matrix.origx[" + int_text(int64_t(i + 1)) + "][" + int_text(int64_t(j + 1)) + "]",
          std::move(*v));
    }
    auto v = transform_cell(t.translation[i], "_database_PDB_matrix.origx_vector");
    if (!v) return std::unexpected(std::move(v).error());
    set_pair(block, kCategory, "_database_PDB_matrix.origx_vector[" + int_text(int64_t(i + 1)) + "]",
             std::move(*v));
  }
  return {};
}

// Both pointers refer to rows owned by the structure, so a FoundResidue must not outlive it.
struct FoundResidue {
  const BioChainRow* chain;
  const BioResidueRow* residue;
};

// Keeps two outcomes apart: an error means the lookup itself failed and ends the write, while an
// empty optional means the address matches nothing and lets the caller skip that row.
std::expected<std::optional<FoundResidue>, Error> find_residue(const BioStructure& s,
                                                               const AtomAddress& address) {
  auto found = s.resolve_atom_address(0, address, true);
  if (!found) return std::unexpected(structure_error(std::move(found).error()));
  if (!*found) return std::nullopt;
  return FoundResidue{&s.chains()[(*found)->chain], &s.residues()[(*found)->residue]};
}

void append_endpoint(std::vector<std::string>& row, const BioStructure& s, const FoundResidue& r) {
  for (std::string& v : endpoint_columns(s, *r.chain, *r.residue)) row.push_back(std::move(v));
}

// A helix with an unresolved end is left out, while a lookup error stops the whole step before the
// block is changed.
WriteResult write_helices(const BioStructure& s, cif::Block& block) {
  if (s.helices().empty()) return {};
  Rows rows;
  for (const BioHelix& h : s.helices()) {
    auto start = find_residue(s, h.start);
    if (!start) return std::unexpected(std::move(start).error());
    auto end = find_residue(s, h.end);
    if (!end) return std::unexpected(std::move(end).error());
    if (!*start || !*end) continue;
    // The number comes from the rows kept so far, so ids have no gaps: if the second of three
    // helices is skipped, the third becomes H2.
    std::vector<std::string> row{"HELX_P", "H" + int_text(static_cast<int64_t>(rows.size() + 1))};
    append_endpoint(row, s, **start);
    append_endpoint(row, s, **end);
    row.push_back(int_text(static_cast<int64_t>(h.pdb_helix_class)));
    // A length of -1 stands for unknown and is written as "?".
    row.push_back(h.length == -1 ? "?" : int_text(h.length));
    rows.push_back(std::move(row));
  }
  // Must be taken before rows is moved into write_loop, since a moved-from vector can no longer
  // tell whether there were rows.
  const bool any = !rows.empty();
  if (auto r = cif_result(
          write_loop(block, "_struct_conf",
                     {"conf_type_id", "id", "beg_auth_asym_id", "beg_label_asym_id", "beg_label_comp_id",
                      "beg_label_seq_id", "beg_auth_seq_id", "pdbx_beg_PDB_ins_code", "end_auth_asym_id",
                      "end_label_asym_id", "end_label_comp_id", "end_label_seq_id", "end_auth_seq_id",
                      "pdbx_end_PDB_ins_code", "pdbx_PDB_helix_class", "pdbx_PDB_helix_length"},
                     std::move(rows)));
      !r) {
    return r;
  }
  // The type list gets its HELX_P entry just when some row refers to it. With an empty category
  // set_pair searches the whole block, so an existing _struct_conf_type.id is replaced where it
  // stands.
  if (any) set_pair(block, "", "_struct_conf_type.id", "HELX_P");
  return {};
}

// Collects the rows of four linked categories in one pass and writes them afterwards, so a failed
// lookup leaves the block unchanged. Strand numbers are positions in sheet.strands counted from 1,
// and all four categories rely on that same numbering.
WriteResult write_sheets(const BioStructure& s, cif::Block& block) {
  if (s.sheets().empty()) return {};
  Rows sheets, order, ranges, hbonds;
  for (const BioSheet& sheet : s.sheets()) {
    const std::string id = quoted_or_dot(sheet.name);
    sheets.push_back({id, int_text(static_cast<int64_t>(sheet.strands.size()))});
    // Sense relates a strand to the one before it, so the first strand has none. For k = 1 the row
    // links ranges 1 and 2; a sense of 0 gives no row.
    for (size_t k = 1; k < sheet.strands.size(); ++k) {
      const int32_t sense = sheet.strands[k].sense;
      if (sense == 0) continue;
      order.push_back(
          {id, int_text(int64_t(k)), int_text(int64_t(k + 1)), sense > 0 ? "parallel" : "anti-parallel"});
    }
    for (size_t p = 0; p < sheet.strands.size(); ++p) {
      const BioStrand& strand = sheet.strands[p];
      auto start = find_residue(s, strand.start);
      if (!start) return std::unexpected(std::move(start).error());
      auto end = find_residue(s, strand.end);
      if (!end) return std::unexpected(std::move(end).error());
      if (*start && *end) {
        // The range id is the strand's position, not a count of rows: if strand 2 is unresolved,
        // the ids run 1, 3. This keeps the order and hydrogen-bond rows pointing at the right
        // strand.
        std::vector<std::string> row{id, int_text(int64_t(p + 1))};
        append_endpoint(row, s, **start);
        append_endpoint(row, s, **end);
        ranges.push_back(std::move(row));
      }
      // Hydrogen bonds also join a strand to its predecessor. An empty name on the second atom
      // marks that none is recorded; the test comes after the range row so that such strands still
      // get their range.
      if (p == 0 || strand.hbond_atom2.logical_atom_name.empty()) continue;
      auto a1 = find_residue(s, strand.hbond_atom1);
      if (!a1) return std::unexpected(std::move(a1).error());
      auto a2 = find_residue(s, strand.hbond_atom2);
      if (!a2) return std::unexpected(std::move(a2).error());
      if (!*a1 || !*a2) continue;
      // For p = 2 the row joins ranges 2 and 3. Each atom adds six residue cells and its name,
      // which makes 17 cells for the 3 + 14 tags below.
      std::vector<std::string> row{id, int_text(int64_t(p)), int_text(int64_t(p + 1))};
      append_endpoint(row, s, **a1);
      row.push_back(quoted(strand.hbond_atom1.logical_atom_name));
      append_endpoint(row, s, **a2);
      row.push_back(quoted(strand.hbond_atom2.logical_atom_name));
      hbonds.push_back(std::move(row));
    }
  }
  if (auto r = cif_result(write_loop(block, "_struct_sheet", {"id", "number_strands"}, std::move(sheets)));
      !r)
    return r;
  if (auto r = cif_result(write_loop(block, "_struct_sheet_order",
                                     {"sheet_id", "range_id_1", "range_id_2", "sense"}, std::move(order)));
      !r) {
    return r;
  }
  if (auto r = cif_result(write_loop(
          block, "_struct_sheet_range",
          {"sheet_id", "id", "beg_auth_asym_id", "beg_label_asym_id", "beg_label_comp_id", "beg_label_seq_id",
           "beg_auth_seq_id", "pdbx_beg_PDB_ins_code", "end_auth_asym_id", "end_label_asym_id",
           "end_label_comp_id", "end_label_seq_id", "end_auth_seq_id", "pdbx_end_PDB_ins_code"},
          std::move(ranges)));
      !r) {
    return r;
  }
  std::vector<std::string_view> tags = {"sheet_id", "range_id_1", "range_id_2"};
  // The tags vector holds string views, so the joined names need storage that lives past
  // write_loop; the static vector provides it and is built once. All seven range_1_ names precede
  // the range_2_ names, as in the rows.
  static const std::vector<std::string> kHbondTags = [] {
    std::vector<std::string> out;
    for (const char* range : {"range_1_", "range_2_"}) {
      for (const char* item : {"auth_asym_id", "label_asym_id", "label_comp_id", "label_seq_id",
                               "auth_seq_id", "PDB_ins_code", "label_atom_id"}) {
        out.push_back(std::string(range) + item);
      }
    }
    return out;
  }();
  for (const std::string& t : kHbondTags) tags.push_back(t);
  return cif_result(write_loop(block, "_pdbx_struct_sheet_hbond", tags, std::move(hbonds)));
}

}  // namespace

// The order here is a contract with the beg_, end_ and range_ tag lists above: author chain,
// subchain, residue name, label number, author number, insertion code. Changing it means changing
// each of those lists.
std::array<std::string, 6> endpoint_columns(const BioStructure& s, const BioChainRow& chain,
                                            const BioResidueRow& residue) {
  return {quoted(chain_auth_text(chain)),
          quoted_or_dot(residue.source.subchain_id.value_or("")),
          as_stored(residue.name.as_str(s.input_format())),
          int_or(residue.source.label_seq_id),
          int_or(author_seq_num(residue)),
          char_or(insertion_code(residue))};
}

// Compares exactly, without a tolerance, so a translation of 1e-9 already counts as different. A
// state without ORIGX reports no difference whatever the transform holds.
bool origx_differs(const BioStructureSourceState& state) {
  if (!state.has_origx) return false;
  const BioTransform identity = BioTransform::identity();
  for (size_t i = 0; i < 3; ++i) {
    // A NaN compares unequal and so counts as a difference.
    if (!(state.origx.translation[i] == 0.0)) return true;
    for (size_t j = 0; j < 3; ++j) {
      if (!(state.origx.matrix[i][j] == identity.matrix[i][j])) return true;
    }
  }
  return false;
}

// New categories land in the block in the order of these calls. A failure ends the sequence, but
// categories written by earlier steps stay in the block.
WriteResult write_asym_and_secondary(const BioStructure& s, cif::Block& block,
                                     const BioMmcifWriteParams& params, std::string_view entry_id) {
  if (params.ncs) {
    if (auto r = write_ncs(s, block); !r) return r;
  }
  if (params.struct_asym) {
    if (auto r = write_struct_asym(s, block); !r) return r;
  }
  if (params.origx && origx_differs(s.source_state())) {
    if (auto r = write_origx(s, block, entry_id); !r) return r;
  }
  if (params.struct_conf) {
    if (auto r = write_helices(s, block); !r) return r;
  }
  if (params.struct_sheet) return write_sheets(s, block);
  return {};
}

}  // namespace brevantis::bio::mmcif_write
