/*
 * Reads the cell, space group, header items, authors, refinement, TLS and experiment categories
 * into crystal, metadata and source-state objects that the caller supplies. Tables are addressed
 * by the position of a tag in the lookup list, so the lists and the indices have to change
 * together. Categories that refer to each other are linked by id, which fixes the order:
 * refinements come before TLS groups, groups before their selections, and crystals before
 * diffractions and the detector, radiation and source rows that describe them. Child rows without
 * a parent are mostly skipped, while malformed numbers in checked fields end the read with an
 * error.
 */
#include "bio/mmcif/header_categories.hpp"

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "bio/cif/values.hpp"
#include "bio/mmcif/rows.hpp"
#include "diagnostics/try.hpp"

namespace brevantis::bio::mmcif {
namespace {

std::string text_or_empty(const std::optional<CifValue>& v) { return v ? cif::unquote_value(v->text) : std::string(); }

// Each non-null value of the tag's pair or loop column, in order.
std::vector<std::string> values_of(const cif::Block& block, std::string_view tag) {
  std::vector<std::string> out;
  auto cursor = cif::find_column(block, tag);
  if (!cursor) return out;
  // The end of the column is a missing value, which stops the loop; a null value is present but
  // skipped, so later values are still found.
  for (int64_t row = 0;; ++row) {
    auto v = cif::column_value(*cursor, row);
    if (!v) break;
    if (!cif::is_null_text(v->text)) out.push_back(cif::unquote_value(v->text));
  }
  return out;
}

// Space, or one of the control characters 9 to 13, which run from tab to carriage return; the
// locale plays no part.
bool is_blank(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// Takes the leading digits after any blanks and ignores what follows: " 12A" gives 12, and an id
// without leading digits, such as "A" or an empty one, gives 0. The full text stays in the group's
// id, which is what the selections match on.
std::expected<int16_t, MmcifSelectionError> tls_number(const std::string& id) {
  size_t i = 0;
  while (i < id.size() && is_blank(id[i])) ++i;
  int64_t value = 0;
  for (; i < id.size() && id[i] >= '0' && id[i] <= '9'; ++i) {
    value = value * 10 + (id[i] - '0');
    // Checked after each digit, so value is at most 2147483647 before the next multiplication and
    // a long run of digits cannot overflow 64 bits.
    if (value > std::numeric_limits<int32_t>::max()) {
      return std::unexpected(MmcifSelectionError::NumericIdOutsideSourceDefinedRange{id});
    }
  }
  // The group number has 16 bits; a larger one is refused rather than cut.
  if (value > std::numeric_limits<int16_t>::max()) {
    return std::unexpected(MmcifSelectionError::NumericIdOutsideSourceDefinedRange{id});
  }
  return static_cast<int16_t>(value);
}

// Without the number column the bound is the kNoSequenceNumber marker, not an error. A column that
// is there has to parse, together with the insertion code if that column exists.
std::expected<PdbSeqId, MmcifSelectionError> tls_bound(const CifTagTable& t, size_t row, size_t number, size_t ins) {
  if (!t.columns[number].first) return PdbSeqId{kNoSequenceNumber, std::nullopt};
  std::optional<std::string> code;
  if (t.columns[ins].first) code = raw_value(t, row, ins);
  auto seq = parse_sequence_id(unquoted_value(t, row, number), code);
  if (!seq) return std::unexpected(MmcifSelectionError::SequenceId{std::move(seq).error()});
  return *seq;
}

// Needs at least one refinement, which read_tls checks, because groups are stored inside
// refinements.
std::expected<void, MmcifSelectionError> read_tls_groups(const cif::Block& block, BioMetadata& metadata) {
  // The order of these tags is the column layout used below: id 0, refinement 1, T 2 to 7, L 8 to
  // 13, S 14 to 22, origin 23 to 25.
  std::vector<std::string> tags = {"id", "?pdbx_refine_id"};
  for (const char* m : {"T", "L"}) {
    for (const char* ij : {"[1][1]", "[2][2]", "[3][3]", "[1][2]", "[1][3]", "[2][3]"}) {
      tags.push_back(std::string(m) + ij);
    }
  }
  for (int i = 1; i <= 3; ++i) {
    for (int j = 1; j <= 3; ++j) tags.push_back("S[" + std::to_string(i) + "][" + std::to_string(j) + "]");
  }
  for (const char* o : {"origin_x", "origin_y", "origin_z"}) tags.push_back(o);
  const CifTagTable t = BV_TRY_MAP(cif::find_values(block, "_pdbx_refine_tls.", tags),
                                   [](CifReadError e) { return MmcifSelectionError::Cif{std::move(e)}; });
  for (size_t row = 0; row < t.row_count(); ++row) {
    // The first refinement is the fallback, both when the file has no refinement column and when
    // the id given there matches none.
    BioRefinementInfo* refinement = &metadata.refinement.front();
    if (t.columns[1].first) {
      const std::string id = unquoted_value(t, row, 1);
      for (auto& r : metadata.refinement) {
        if (r.id == id) {
          refinement = &r;
          break;
        }
      }
    }
    BioTlsGroup group;
    group.id = unquoted_value(t, row, 0);
    group.num_id = BV_TRY(tls_number(group.id));
    // T and L are symmetric, so six elements are kept for each, in the order 11, 22, 33, 12, 13,
    // 23; k = 3 is element 12, from columns 5 and 11.
    for (size_t k = 0; k < 6; ++k) {
      group.t[k] = row_real(t, row, 2 + k);
      group.l[k] = row_real(t, row, 8 + k);
    }
    // S is not symmetric and is read in full, row by row: k = 5 comes from column 19, tag S[2][3],
    // and goes to s[1][2].
    for (size_t k = 0; k < 9; ++k) group.s[k / 3][k % 3] = row_real(t, row, 14 + k);
    for (size_t k = 0; k < 3; ++k) group.origin[k] = row_real(t, row, 23 + k);
    refinement->tls_groups.push_back(std::move(group));
  }
  return {};
}

// Attaches residue ranges to groups already read. The group pointer stays valid because this pass
// adds to selections and leaves the refinement and group vectors alone.
std::expected<void, MmcifSelectionError> read_tls_selections(const cif::Block& block, BioMetadata& metadata) {
  const CifTagTable t = BV_TRY_MAP(
      cif::find_values(block, "_pdbx_refine_tls_group.",
                       {"refine_tls_id", "?beg_auth_asym_id", "?beg_auth_seq_id", "?beg_PDB_ins_code",
                        "?end_auth_seq_id", "?end_PDB_ins_code", "?selection_details"}),
      [](CifReadError e) { return MmcifSelectionError::Cif{std::move(e)}; });
  for (size_t row = 0; row < t.row_count(); ++row) {
    const std::string id = unquoted_value(t, row, 0);
    BioTlsGroup* group = nullptr;
    for (auto& r : metadata.refinement) {
      for (auto& g : r.tls_groups) {
        // The first group with the id wins, in refinement order, so a later refinement that reuses
        // the id gets no selections from these rows.
        if (!group && g.id == id) group = &g;
      }
    }
    if (!group) continue;
    BioTlsSelection selection;
    selection.chain = unquoted_value(t, row, 1);
    // A chain name that fails the short-id test is reported as an error instead of being
    // shortened, since a cut name could point to another chain.
    if (!is_short_id(selection.chain)) {
      return std::unexpected(MmcifSelectionError::SelectionChainNotRepresentable{selection.chain});
    }
    selection.res_begin = BV_TRY(tls_bound(t, row, 2, 3));
    selection.res_end = BV_TRY(tls_bound(t, row, 4, 5));
    selection.details = unquoted_value(t, row, 6);
    group->selections.push_back(std::move(selection));
  }
  return {};
}

// Runs `fill(record, row)` for each row whose first column names a record.
template <class Find, class Fill>
void for_matching_rows(const CifTagTable& t, Find find, Fill fill) {
  for (size_t row = 0; row < t.row_count(); ++row) {
    if (auto* record = find(unquoted_value(t, row, 0))) fill(*record, row);
  }
}

}  // namespace

std::expected<void, MmcifBioError> read_crystal_cell(const cif::Block& block, BioCrystalInfo& crystal) {
  auto cif_error = [](CifReadError e) { return MmcifBioError::Cif{std::move(e)}; };
  const CifTagTable t = BV_TRY_MAP(
      cif::find_values(block, "_cell.",
                       {"length_a", "length_b", "length_c", "angle_alpha", "angle_beta", "angle_gamma"}),
      cif_error);
  // Entered for a loop even without rows, so that an empty loop reaches the count check; a block
  // without the category passes through and keeps the crystal's cell.
  if (t.row_count() > 0 || t.loop) {
    // A structure has one cell. Written as a loop, the category is accepted with exactly one row;
    // zero or two rows give an error that states the count.
    if (t.loop && t.row_count() != 1) {
      return std::unexpected(MmcifBioError::Cif{CifReadError(CifErrorKind::InvalidLoop, "cif", block.line, 1,
                                                             "Expected one value, found " +
                                                                 std::to_string(t.row_count()))});
    }
    // Files without a crystal may carry null lengths, and then the cell is left alone. The angles
    // are not tested here, so once the lengths are present a null angle is left to read_real.
    if (has_value(t, 0, 0) && has_value(t, 0, 1) && has_value(t, 0, 2)) {
      double v[6];
      for (size_t k = 0; k < 6; ++k) v[k] = BV_TRY_MAP(read_real(t, 0, k), cif_error);
      // The crystal can refuse the six numbers, and its own error is passed on as the Bio
      // alternative.
      auto set = crystal.set_parameters(v[0], v[1], v[2], v[3], v[4], v[5]);
      if (!set) return std::unexpected(MmcifBioError::Bio{std::move(set).error()});
    }
  }
  // A null name is no name; files of refinement programs may name the group
  // in the newer category only.
  auto name = [&](std::string_view tag) {
    const auto v = cif::find_item(block.items, tag);
    return v && !cif::is_null_text(v->text) ? text_or_empty(v) : std::string();
  };
  std::string hm = name("_symmetry.space_group_name_H-M");
  // Tried when the older item is missing, null or empty. If neither has a name, the space group is
  // set to an empty string.
  if (hm.empty()) hm = name("_space_group.name_H-M_alt");
  crystal.space_group_hm = std::move(hm);
  return {};
}

// Joins the values with "; ", so a block with the methods "X-RAY DIFFRACTION" and "NEUTRON
// DIFFRACTION" gets one entry naming both. Without values no key is created, which the contains
// tests in read_header_items depend on.
void copy_info_item(const cif::Block& block, BioStructureSourceState& source, std::string_view tag) {
  const auto values = values_of(block, tag);
  if (values.empty()) return;
  std::string joined;
  for (size_t i = 0; i < values.size(); ++i) joined += (i ? "; " : "") + values[i];
  source.info[std::string(tag)] = std::move(joined);
}

void read_header_items(const cif::Block& block, BioStructureSourceState& source) {
  for (const char* tag : {"_entry.id", "_cell.Z_PDB", "_exptl.method", "_struct.title",
                          "_database_PDB_rev.date_original", "_pdbx_database_status.recvd_initial_deposition_date"}) {
    copy_info_item(block, source, tag);
  }
  const std::string original = "_database_PDB_rev.date_original";
  const std::string deposition = "_pdbx_database_status.recvd_initial_deposition_date";
  // The older date item stands in for the deposition date, but only if the newer one gave no
  // value. This has to follow the loop that copies both.
  if (source.info.contains(original) && !source.info.contains(deposition)) {
    source.info[deposition] = source.info[original];
  }
  copy_info_item(block, source, "_struct_keywords.pdbx_keywords");
  copy_info_item(block, source, "_struct_keywords.text");
}

void read_authors(const cif::Block& block, BioMetadata& metadata) {
  for (auto& name : values_of(block, "_audit_author.name")) metadata.authors.push_back(std::move(name));
}

// Has to run before read_tls, which does nothing without refinements. It also sets the resolution
// of the source, where 0 means not yet known.
std::expected<void, CifReadError> read_refinement(const cif::Block& block, BioMetadata& metadata,
                                                  BioStructureSourceState& source) {
  const CifTagTable t = BV_TRY(cif::find_values(
      block, "_refine.",
      {"pdbx_refine_id", "?ls_d_res_high", "?ls_d_res_low", "?ls_percent_reflns_obs", "?ls_number_reflns_obs",
       "?ls_number_reflns_R_work", "?ls_number_reflns_R_free", "?ls_R_factor_obs", "?ls_R_factor_R_work",
       "?ls_R_factor_R_free"}));
  for (size_t row = 0; row < t.row_count(); ++row) {
    BioRefinementInfo r;
    r.id = unquoted_value(t, row, 0);
    BioBasicRefinementInfo& b = r.basic;
    b.resolution_high = row_real(t, row, 1);
    b.resolution_low = row_real(t, row, 2);
    b.completeness = row_real(t, row, 3);
    int32_t* counts[3] = {&b.reflection_count, &b.work_set_count, &b.rfree_set_count};
    for (size_t k = 0; k < 3; ++k) {
      // An absent column or a null cell keeps the default count, while text that is no integer
      // fails the read.
      if (!t.columns[4 + k].first) continue;
      if (auto v = BV_TRY(optional_int(t, row, 4 + k))) *counts[k] = *v;
    }
    b.r_all = row_real(t, row, 7);
    b.r_work = row_real(t, row, 8);
    b.r_free = row_real(t, row, 9);
    // Keeps the smallest positive value, that is the best resolution: rows of 2.1 and 1.8 leave
    // 1.8. A NaN fails the first comparison and so cannot replace a number.
    if (b.resolution_high > 0 && (source.resolution == 0 || source.resolution > b.resolution_high)) {
      source.resolution = b.resolution_high;
    }
    metadata.refinement.push_back(std::move(r));
  }
  // Electron microscopy entries may state their resolution elsewhere. It is used only if
  // refinement gave none, and text that is not a number becomes NaN instead of failing the read.
  if (source.resolution == 0) {
    if (auto em = cif::find_item(block.items, "_em_3d_reconstruction.resolution")) {
      source.resolution = read_real(em->text).value_or(std::numeric_limits<double>::quiet_NaN());
    }
  }
  return {};
}

// Groups first, because selections look them up. With no refinement there is nothing to hold a
// group, so neither category is read.
std::expected<void, MmcifSelectionError> read_tls(const cif::Block& block, BioMetadata& metadata) {
  if (metadata.refinement.empty()) return {};
  BV_TRY(read_tls_groups(block, metadata));
  return read_tls_selections(block, metadata);
}

std::expected<void, CifReadError> read_experiments(const cif::Block& block, BioMetadata& metadata) {
  const CifTagTable exptl = BV_TRY(cif::find_values(block, "_exptl.", {"method", "?crystals_number"}));
  for (size_t row = 0; row < exptl.row_count(); ++row) {
    BioExperimentInfo e;
    e.method = unquoted_value(exptl, row, 0);
    // The number is optional, but one that is given and malformed ends the read.
    if (has_value(exptl, row, 1)) e.number_of_crystals = BV_TRY(cif::as_int(raw_value(exptl, row, 1)));
    metadata.experiments.push_back(std::move(e));
  }
  const CifTagTable crystals = BV_TRY(cif::find_values(block, "_exptl_crystal.", {"id", "?description"}));
  for (size_t row = 0; row < crystals.row_count(); ++row) {
    BioExperimentalCrystalInfo c;
    c.id = unquoted_value(crystals, row, 0);
    c.description = unquoted_value(crystals, row, 1);
    metadata.crystals.push_back(std::move(c));
  }
  const CifTagTable diffrn = BV_TRY(cif::find_values(block, "_diffrn.", {"id", "crystal_id", "?ambient_temp"}));
  for (size_t row = 0; row < diffrn.row_count(); ++row) {
    const std::string crystal_id = unquoted_value(diffrn, row, 1);
    // A diffraction belongs to the first crystal with its id. If none matches, it is dropped, and
    // the detector, radiation and source rows that refer to it then find nothing.
    for (auto& c : metadata.crystals) {
      if (c.id != crystal_id) continue;
      BioDiffractionInfo d;
      d.id = unquoted_value(diffrn, row, 0);
      if (has_value(diffrn, row, 2)) d.temperature = BV_TRY(read_real(diffrn, row, 2));
      c.diffractions.push_back(std::move(d));
      break;
    }
  }
  // Searches the diffractions of all crystals. The pointer stays good while a row is filled in, as
  // neither vector grows from here on.
  auto find_diffraction = [&](const std::string& id) -> BioDiffractionInfo* {
    for (auto& c : metadata.crystals) {
      for (auto& d : c.diffractions) {
        if (d.id == id) return &d;
      }
    }
    return nullptr;
  };
  const CifTagTable detector = BV_TRY(cif::find_values(
      block, "_diffrn_detector.", {"diffrn_id", "?pdbx_collection_date", "?detector", "?type", "?details"}));
  // Null cells are passed over, so if two rows name the same diffraction, the later one replaces
  // just the fields it has values for.
  for_matching_rows(detector, find_diffraction, [&](BioDiffractionInfo& d, size_t row) {
    std::string* fields[4] = {&d.collection_date, &d.detector, &d.detector_make, &d.optics};
    for (size_t k = 0; k < 4; ++k) {
      if (has_value(detector, row, k + 1)) *fields[k] = unquoted_value(detector, row, k + 1);
    }
  });
  const CifTagTable radiation = BV_TRY(cif::find_values(
      block, "_diffrn_radiation.",
      {"diffrn_id", "?pdbx_scattering_type", "?pdbx_monochromatic_or_laue_m_l", "?monochromator"}));
  for_matching_rows(radiation, find_diffraction, [&](BioDiffractionInfo& d, size_t row) {
    if (has_value(radiation, row, 1)) d.scattering_type = unquoted_value(radiation, row, 1);
    if (has_value(radiation, row, 2)) {
      const std::string m = unquoted_value(radiation, row, 2);
      // Keeps the first character as its code, so "M" is stored as 77; an empty text is stored as
      // 0.
      d.mono_or_laue = m.empty() ? 0 : static_cast<uint8_t>(m[0]);
    }
    if (has_value(radiation, row, 3)) d.monochromator = unquoted_value(radiation, row, 3);
  });
  const CifTagTable source = BV_TRY(cif::find_values(
      block, "_diffrn_source.",
      {"diffrn_id", "?source", "?type", "?pdbx_synchrotron_site", "?pdbx_synchrotron_beamline",
       "?pdbx_wavelength_list"}));
  for_matching_rows(source, find_diffraction, [&](BioDiffractionInfo& d, size_t row) {
    // Listed in tag order after diffrn_id, so fields[k] belongs to column k + 1.
    std::string* fields[5] = {&d.source, &d.source_type, &d.synchrotron, &d.beamline, &d.wavelengths};
    for (size_t k = 0; k < 5; ++k) {
      if (has_value(source, row, k + 1)) *fields[k] = unquoted_value(source, row, k + 1);
    }
  });
  return {};
}

}  // namespace brevantis::bio::mmcif
