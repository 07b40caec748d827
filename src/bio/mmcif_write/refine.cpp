/*
 * Formats refinement, TLS, title and software metadata as text cells and hands them to the block
 * as loops or as single pairs. Each table function first scans the records to decide which
 * optional columns exist, then builds rows in exactly the tag order. write_refine_categories
 * drives the refinement tables and stops at the first error, while titles, TLS groups and software
 * have entry points of their own. Negative counts, NaN reals and empty strings stand for missing
 * values throughout.
 */
#include <cmath>
#include <cstdint>
#include <functional>

#include "bio/mmcif_write/block.hpp"
#include "bio/mmcif_write/categories.hpp"
#include "bio/mmcif_write/values.hpp"

namespace brevantis::bio::mmcif_write {
namespace {

using Rows = std::vector<std::vector<std::string>>;
using Record = BioRefinementInfo;

// A negative count means unknown, while 0 is a real count and is printed. The caller picks the
// placeholder, since the overall table uses "." and the shell table "?".
std::string count_or(int32_t v, std::string_view null) { return v >= 0 ? int_text(v) : std::string(null); }

// The observed count, or the work and free counts added up.
std::string observed(const BioBasicRefinementInfo& b, std::string_view null) {
  // A stored total wins over the sum, even if the two differ.
  if (b.reflection_count >= 0) return int_text(b.reflection_count);
  // Both parts must be known, because one alone would understate the total. With work 19000 and
  // free 1000 this gives 20000; the sum is taken in 64 bits since two large int32 counts could
  // overflow.
  if (b.work_set_count >= 0 && b.rfree_set_count >= 0)
    return int_text(int64_t{b.work_set_count} + b.rfree_set_count);
  return std::string(null);
}
// Mirrors observed: a stored work count wins, otherwise it is the total less the free set, so
// 20000 observed and 1000 free give 19000. The placeholder is fixed at "?" here in both tables.
std::string work(const BioBasicRefinementInfo& b) {
  if (b.work_set_count >= 0) return int_text(b.work_set_count);
  if (b.reflection_count >= 0 && b.rfree_set_count >= 0) {
    return int_text(int64_t{b.reflection_count} - b.rfree_set_count);
  }
  return "?";
}

// A column written when some record has its value.
struct OptionalColumn {
  std::string_view tag;
  // Asked of the records until one says yes, which turns the column on for the whole table.
  std::function<bool(const Record&)> has;
  // Called for every record once the column is on, including records for which has is false, so it
  // must cope with a missing value.
  std::function<std::string(const Record&)> value;
};

// The getter is a plain function pointer, so only lambdas without captures can be passed. Both
// closures copy the pointer and stay valid after this function returns.
OptionalColumn real_column(std::string_view tag, double (*get)(const Record&)) {
  return {tag, [get](const Record& r) { return !std::isnan(get(r)); },
          [get](const Record& r) { return real_or(get(r)); }};
}
// Same scheme as real_column, with an empty string as the missing value. The getter returns by
// value, so has and value each work on a fresh copy.
OptionalColumn text_column(std::string_view tag, std::string (*get)(const Record&)) {
  return {tag, [get](const Record& r) { return !get(r).empty(); },
          [get](const Record& r) { return quoted_or_unknown(get(r)); }};
}

// Works in two passes: the first finds which optional columns some record fills, the second builds
// one row per record. If only the second of two records has an R-free, both rows still carry that
// column.
WriteResult write_refine(cif::Block& block, const BioMetadata& m, std::string_view entry_id) {
  // The order of this list is the order of the optional columns in the output.
  std::vector<OptionalColumn> columns = {
      {"ls_number_reflns_R_free", [](const Record& r) { return r.basic.rfree_set_count >= 0; },
       [](const Record& r) { return count_or(r.basic.rfree_set_count, "."); }},
      real_column("ls_R_factor_obs", [](const Record& r) { return r.basic.r_all; }),
      real_column("ls_R_factor_R_work", [](const Record& r) { return r.basic.r_work; }),
      real_column("ls_R_factor_R_free", [](const Record& r) { return r.basic.r_free; }),
      text_column("pdbx_ls_cross_valid_method", [](const Record& r) { return r.cross_validation_method; }),
      text_column("pdbx_R_Free_selection_details", [](const Record& r) { return r.rfree_selection_method; }),
      real_column("B_iso_mean", [](const Record& r) { return r.mean_b; }),
  };
  // The order must match the storage of aniso_b, the three diagonal terms first and then 12, 13
  // and 23, because index k picks both the tag and the value.
  static constexpr std::string_view kAniso[] = {"aniso_B[1][1]", "aniso_B[2][2]", "aniso_B[3][3]",
                                                "aniso_B[1][2]", "aniso_B[1][3]", "aniso_B[2][3]"};
  for (size_t k = 0; k < 6; ++k) {
    // The first element decides for the whole tensor, so the six columns appear or vanish
    // together.
    columns.push_back({kAniso[k], [](const Record& r) { return !std::isnan(r.aniso_b[0]); },
                       [k](const Record& r) { return real_or(r.aniso_b[k]); }});
  }
  // The elements of a braced list are const, so each column is copied into the vector below.
  for (auto& c :
       {real_column("pdbx_overall_SU_R_Blow_DPI", [](const Record& r) { return r.dpi_blow_r; }),
        real_column("pdbx_overall_SU_R_free_Blow_DPI", [](const Record& r) { return r.dpi_blow_rfree; }),
        real_column("overall_SU_R_Cruickshank_DPI", [](const Record& r) { return r.dpi_cruickshank_r; }),
        real_column("pdbx_overall_SU_R_free_Cruickshank_DPI",
                    [](const Record& r) { return r.dpi_cruickshank_rfree; }),
        real_column("correlation_coeff_Fo_to_Fc", [](const Record& r) { return r.basic.cc_fo_fc_work; }),
        real_column("correlation_coeff_Fo_to_Fc_free", [](const Record& r) { return r.basic.cc_fo_fc_free; }),
        real_column("pdbx_average_fsc_work", [](const Record& r) { return r.basic.fsc_work; }),
        real_column("pdbx_average_fsc_free", [](const Record& r) { return r.basic.fsc_free; }),
        real_column("correlation_coeff_I_to_Fcsqd_work",
                    [](const Record& r) { return r.basic.cc_intensity_work; }),
        real_column("correlation_coeff_I_to_Fcsqd_free",
                    [](const Record& r) { return r.basic.cc_intensity_free; })}) {
    columns.push_back(c);
  }
  // These seven columns are written whatever the records hold, and the row initializer below must
  // follow the same order.
  std::vector<std::string_view> tags = {"entry_id",
                                        "pdbx_refine_id",
                                        "ls_d_res_high",
                                        "ls_d_res_low",
                                        "ls_percent_reflns_obs",
                                        "ls_number_reflns_obs",
                                        "ls_number_reflns_R_work"};
  // Holds pointers into columns, so nothing may be added to columns from here on: a reallocation
  // would leave them dangling.
  std::vector<const OptionalColumn*> present;
  for (const OptionalColumn& c : columns) {
    for (const Record& r : m.refinement) {
      if (c.has(r)) {
        present.push_back(&c);
        tags.push_back(c.tag);
        // One record with the value is enough; without the break the tag would be added again for
        // each further record that has it.
        break;
      }
    }
  }
  // These two values belong to the metadata as a whole and are repeated in each row. The row code
  // must test the same conditions in the same order, or the cells would no longer line up with the
  // tags.
  if (!m.solved_by.empty()) tags.push_back("pdbx_method_to_determine_struct");
  if (!m.starting_model.empty()) tags.push_back("pdbx_starting_model");
  Rows rows;
  for (const Record& r : m.refinement) {
    std::vector<std::string> row{std::string(entry_id),
                                 quoted(r.id),
                                 real_or(r.basic.resolution_high, "."),
                                 real_or(r.basic.resolution_low, "."),
                                 real_or(r.basic.completeness, "."),
                                 observed(r.basic, "."),
                                 work(r.basic)};
    // A record that lacks the value still adds a cell, which keeps the row as long as the tag
    // list. For the free count, for example, that cell is ".".
    for (const OptionalColumn* c : present) row.push_back(c->value(r));
    if (!m.solved_by.empty()) row.push_back(quoted_or_unknown(m.solved_by));
    if (!m.starting_model.empty()) row.push_back(quoted_or_unknown(m.starting_model));
    rows.push_back(std::move(row));
  }
  return cif_result(write_loop(block, "_refine", tags, std::move(rows)));
}

// Puts the resolution shells of all refinement records into one loop, where the first cell of a
// row ties it to its record. A record without shells adds no rows.
WriteResult write_refine_shells(cif::Block& block, const BioMetadata& m) {
  using Bin = BioBasicRefinementInfo;
  // The scan covers all shells before a row is built, because the rows share one tag list. Each
  // flag governs a work and free pair: a single known value in one shell brings in both columns
  // for all shells.
  bool fsc = false, cc = false, intensity = false;
  for (const Record& r : m.refinement) {
    for (const Bin& b : r.bins) {
      fsc = fsc || !std::isnan(b.fsc_work) || !std::isnan(b.fsc_free);
      cc = cc || !std::isnan(b.cc_fo_fc_work) || !std::isnan(b.cc_fo_fc_free);
      intensity = intensity || !std::isnan(b.cc_intensity_work) || !std::isnan(b.cc_intensity_free);
    }
  }
  std::vector<std::string_view> tags = {"pdbx_refine_id",       "d_res_high",        "d_res_low",
                                        "percent_reflns_obs",   "number_reflns_obs", "number_reflns_R_work",
                                        "number_reflns_R_free", "R_factor_obs",      "R_factor_R_work",
                                        "R_factor_R_free"};
  // The three optional pairs are appended in the order fsc, cc, intensity, and the row code below
  // repeats that order.
  if (fsc) tags.insert(tags.end(), {"pdbx_fsc_work", "pdbx_fsc_free"});
  if (cc) tags.insert(tags.end(), {"correlation_coeff_Fo_to_Fc", "correlation_coeff_Fo_to_Fc_free"});
  if (intensity)
    tags.insert(tags.end(), {"correlation_coeff_I_to_Fcsqd_work", "correlation_coeff_I_to_Fcsqd_free"});
  Rows rows;
  for (const Record& r : m.refinement) {
    for (const Bin& b : r.bins) {
      // Ten fixed cells in the order of the ten fixed tags. Unknown observed and free counts
      // become "?" here, where the overall table writes ".".
      std::vector<std::string> row{quoted(r.id),
                                   real_or(b.resolution_high, "."),
                                   real_or(b.resolution_low),
                                   real_or(b.completeness),
                                   observed(b, "?"),
                                   work(b),
                                   count_or(b.rfree_set_count, "?"),
                                   real_or(b.r_all),
                                   real_or(b.r_work),
                                   real_or(b.r_free)};
      if (fsc) row.insert(row.end(), {real_or(b.fsc_work), real_or(b.fsc_free)});
      if (cc) row.insert(row.end(), {real_or(b.cc_fo_fc_work), real_or(b.cc_fo_fc_free)});
      if (intensity) row.insert(row.end(), {real_or(b.cc_intensity_work), real_or(b.cc_intensity_free)});
      rows.push_back(std::move(row));
    }
  }
  return cif_result(write_loop(block, "_refine_ls_shell", tags, std::move(rows)));
}

// The switch has no default, so a compiler that checks enum switches can point out a newly added
// classification. Unspecified leaves the switch and takes the final return.
std::string_view classification_text(BioSoftwareClassification c) {
  switch (c) {
    case BioSoftwareClassification::DataCollection:
      return "data collection";
    case BioSoftwareClassification::DataExtraction:
      return "data extraction";
    case BioSoftwareClassification::DataProcessing:
      return "data processing";
    case BioSoftwareClassification::DataReduction:
      return "data reduction";
    case BioSoftwareClassification::DataScaling:
      return "data scaling";
    case BioSoftwareClassification::ModelBuilding:
      return "model building";
    case BioSoftwareClassification::Phasing:
      return "phasing";
    case BioSoftwareClassification::Refinement:
      return "refinement";
    case BioSoftwareClassification::Unspecified:
      break;
  }
  return "";
}

std::string tls_chain(const BioTlsSelection& sel) { return sel.chain.empty() ? "?" : quoted(sel.chain); }
// An absent code, a space and a zero byte all mean that there is no insertion code, and all three
// become "?".
std::string tls_ins(const PdbSeqId& seq) {
  return seq.ins_code && *seq.ins_code != ' ' && *seq.ins_code != 0 ? char_text(*seq.ins_code) : "?";
}
// INT32_MIN is the marker for an unset sequence number. Other values, including zero and negative
// numbers, are printed as they are.
std::string tls_seq(const PdbSeqId& seq) { return seq.seq_num == INT32_MIN ? "?" : int_text(seq.seq_num); }

}  // namespace

// Writes the overall table, then the coordinate errors, the restraints and the shells. The first
// failure is returned at once, and nothing here takes back the tables written before it.
WriteResult write_refine_categories(cif::Block& block, const BioMetadata& m, bool refine,
                                    std::string_view entry_id) {
  // With the group switched off or no records present, the result is success and the block stays
  // unchanged.
  if (!refine || m.refinement.empty()) return {};
  if (auto r = write_refine(block, m, entry_id); !r) return r;
  // Both tables are collected in one walk over the records and written afterwards.
  Rows analyze, restraints;
  for (const Record& r : m.refinement) {
    // Only records with a known error get a row, so this table can have fewer rows than the
    // overall one.
    if (!std::isnan(r.luzzati_error))
      analyze.push_back({std::string(entry_id), quoted(r.id), real9(r.luzzati_error)});
    for (const BioRefinementRestraint& x : r.restr_stats) {
      restraints.push_back({quoted(r.id), quoted(x.name), count_or(x.count, "?"), real_or(x.weight),
                            quoted_or_unknown(x.function), real_or(x.dev_ideal)});
    }
  }
  if (auto r = cif_result(write_loop(block, "_refine_analyze",
                                     {"entry_id", "pdbx_refine_id", "Luzzati_coordinate_error_obs"},
                                     std::move(analyze)));
      !r) {
    return r;
  }
  if (auto r = cif_result(
          write_loop(block, "_refine_ls_restr",
                     {"pdbx_refine_id", "type", "number", "weight", "pdbx_restraint_function", "dev_ideal"},
                     std::move(restraints)));
      !r) {
    return r;
  }
  return write_refine_shells(block, m);
}

// The map is keyed by full item names, so the found key itself serves as the tag. Items that are
// absent from the map are left out, with no placeholder written for them.
void write_struct_title_keywords(const std::map<std::string, std::string>& info, std::string_view entry_id,
                                 cif::Block& block) {
  if (info.empty()) return;
  if (auto title = info.find("_struct.title"); title != info.end()) {
    // The entry id goes in only along with a title, so the category never consists of the id
    // alone.
    set_pair(block, "_struct", "_struct.entry_id", std::string(entry_id));
    set_pair(block, "_struct", title->first, quoted(title->second));
  }
  auto keywords = info.find("_struct_keywords.pdbx_keywords");
  auto text = info.find("_struct_keywords.text");
  // Both lookups come before the first write: the entry id is needed once if either item exists,
  // and must not be written if neither does.
  if (keywords == info.end() && text == info.end()) return;
  set_pair(block, "_struct_keywords", "_struct_keywords.entry_id", std::string(entry_id));
  if (keywords != info.end()) set_pair(block, "_struct_keywords", keywords->first, quoted(keywords->second));
  if (text != info.end()) set_pair(block, "_struct_keywords", text->first, quoted(text->second));
}

// Fills two linked tables in one walk: a row per TLS group, and a row per atom selection that
// repeats the group id and refinement id to point back at its group.
WriteResult write_tls(cif::Block& block, const BioMetadata& m) {
  bool any = false;
  for (const Record& r : m.refinement) any = any || !r.tls_groups.empty();
  // Without TLS groups in the records neither loop is attempted.
  if (!any) return {};
  Rows tls, groups;
  for (const Record& r : m.refinement) {
    for (const BioTlsGroup& g : r.tls_groups) {
      // The row must come to 26 cells to fit the tags below: 2 ids, 3 for the origin, 6 each for T
      // and L, and 9 for S.
      std::vector<std::string> row{quoted_or_dot(g.id), quoted(r.id)};
      for (double v : g.origin) row.push_back(real_or(v));
      for (double v : g.t) row.push_back(real_or(v));
      for (double v : g.l) row.push_back(real_or(v));
      // S is flattened row by row, so S[1][3] is followed by S[2][1], as in the tag list.
      for (const auto& s_row : g.s) {
        for (double v : s_row) row.push_back(real_or(v));
      }
      tls.push_back(std::move(row));
      for (const BioTlsSelection& sel : g.selections) {
        // The number runs on across groups and records because it comes from the rows collected so
        // far. If the first group has two selections, the first selection of the next group is 3.
        // A selection has a single chain, so the same chain text fills both the begin and the end
        // cell.
        groups.push_back({int_text(static_cast<int64_t>(groups.size() + 1)), quoted_or_dot(g.id),
                          quoted(r.id), tls_chain(sel), tls_seq(sel.res_begin), tls_ins(sel.res_begin),
                          tls_chain(sel), tls_seq(sel.res_end), tls_ins(sel.res_end),
                          quoted_or_unknown(sel.details)});
      }
    }
  }
  // The groups go out before their selections; if this loop fails, the selection table isn't
  // written.
  if (auto r = cif_result(
          write_loop(block, "_pdbx_refine_tls",
                     {"id",      "pdbx_refine_id", "origin_x", "origin_y", "origin_z", "T[1][1]", "T[2][2]",
                      "T[3][3]", "T[1][2]",        "T[1][3]",  "T[2][3]",  "L[1][1]",  "L[2][2]", "L[3][3]",
                      "L[1][2]", "L[1][3]",        "L[2][3]",  "S[1][1]",  "S[1][2]",  "S[1][3]", "S[2][1]",
                      "S[2][2]", "S[2][3]",        "S[3][1]",  "S[3][2]",  "S[3][3]"},
                     std::move(tls)));
      !r) {
    return r;
  }
  return cif_result(write_loop(
      block, "_pdbx_refine_tls_group",
      {"id", "refine_tls_id", "pdbx_refine_id", "beg_auth_asym_id", "beg_auth_seq_id", "beg_PDB_ins_code",
       "end_auth_asym_id", "end_auth_seq_id", "end_PDB_ins_code", "selection_details"},
      std::move(groups)));
}

// One row per program in stored order, numbered from 1. An empty list writes nothing and counts as
// success.
WriteResult write_software(cif::Block& block, const BioMetadata& m) {
  if (m.software.empty()) return {};
  // The date, description and two contact columns come as a set: one filled field in one item adds
  // all four to every row.
  bool extra = false;
  for (const BioSoftwareItem& item : m.software) {
    extra = extra || !item.date.empty() || !item.description.empty() || !item.contact_author.empty() ||
            !item.contact_author_email.empty();
  }
  std::vector<std::string_view> tags = {"pdbx_ordinal", "classification", "name", "version"};
  if (extra) tags.insert(tags.end(), {"date", "description", "contact_author", "contact_author_email"});
  Rows rows;
  for (const BioSoftwareItem& item : m.software) {
    // rows has not grown yet at this point, so its size plus one is the number of the row being
    // built.
    std::vector<std::string> row{int_text(static_cast<int64_t>(rows.size() + 1)),
                                 quoted(classification_text(item.classification)), quoted(item.name),
                                 quoted_or_dot(item.version)};
    if (extra) {
      row.insert(row.end(),
                 {quoted_or_unknown(item.date), quoted_or_unknown(item.description),
                  quoted_or_unknown(item.contact_author), quoted_or_unknown(item.contact_author_email)});
    }
    rows.push_back(std::move(row));
  }
  return cif_result(write_loop(block, "_software", tags, std::move(rows)));
}

}  // namespace brevantis::bio::mmcif_write
