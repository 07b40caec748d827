/*
 * Reads reflection, software, NCS, fractional-transform and ORIGX data from a block into objects
 * the caller owns. A reader looks up its tags as one table and then addresses cells by each tag's
 * place in the list it passed, so editing a list shifts the indices used below it. The transform
 * readers rely on transform_tags and read_transform_row agreeing on twelve leading columns.
 * read_reflections needs its experiments in the vector beforehand, because it completes them and
 * adds none. The first cell or lookup that fails ends the read with an error, and whatever was
 * stored before it stays stored.
 */
#include "bio/mmcif/crystal_categories.hpp"

#include <cmath>
#include <string>

#include "bio/cif/values.hpp"
#include "bio/mmcif/rows.hpp"
#include "diagnostics/try.hpp"

namespace brevantis::bio::mmcif {
namespace {

// The transform readers report MmcifBioError, so a plain CIF error is wrapped in its Cif
// alternative on the way out.
MmcifBioError cif_error(CifReadError e) { return MmcifBioError::Cif{std::move(e)}; }

// ASCII only and independent of the locale: 'A' (65) becomes 'a' (97), and bytes outside A to Z
// pass through unchanged.
char fold(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }

bool equals_folded(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (fold(a[i]) != fold(b[i])) return false;
  }
  return true;
}

// The whole text has to match, ignoring ASCII case: "Data Scaling" gives DataScaling, while
// "scaling" or an empty text falls through to Unspecified.
BioSoftwareClassification classification_of(std::string_view text) {
  using C = BioSoftwareClassification;
  static constexpr std::pair<std::string_view, C> kNames[] = {
      {"data collection", C::DataCollection}, {"data extraction", C::DataExtraction},
      {"data processing", C::DataProcessing}, {"data reduction", C::DataReduction},
      {"data scaling", C::DataScaling},       {"model building", C::ModelBuilding},
      {"phasing", C::Phasing},                {"refinement", C::Refinement},
  };
  for (const auto& [name, c] : kNames) {
    if (equals_folded(text, name)) return c;
  }
  return C::Unspecified;
}

// Compares exactly, without a tolerance, so one element of 0.9999999 makes the transform a real
// operator. NaN is unequal to any number, so a transform holding one is no identity either.
bool is_identity(const BioTransform& t) {
  for (size_t i = 0; i < 3; ++i) {
    for (size_t j = 0; j < 3; ++j) {
      if (t.matrix[i][j] != (i == j ? 1.0 : 0.0)) return false;
    }
    if (t.translation[i] != 0.0) return false;
  }
  return true;
}

bool has_nan(const BioTransform& t) {
  for (size_t i = 0; i < 3; ++i) {
    for (size_t j = 0; j < 3; ++j) {
      if (std::isnan(t.matrix[i][j])) return true;
    }
    if (std::isnan(t.translation[i])) return true;
  }
  return false;
}

// The first row of a twelve-item transform category, if it has one.
std::expected<std::optional<BioTransform>, MmcifBioError> first_transform(const cif::Block& block,
                                                                          std::string_view prefix,
                                                                          std::string_view matrix,
                                                                          std::string_view vector) {
  const CifTagTable t = BV_TRY_MAP(cif::find_values(block, prefix, transform_tags(matrix, vector)), cif_error);
  // A category without rows is a valid answer and differs from a row that cannot be read, which is
  // an error.
  if (t.row_count() == 0) return std::nullopt;
  return BV_TRY_MAP(read_transform_row(t, 0), cif_error);
}

}  // namespace

std::expected<void, CifReadError> read_reflections(const cif::Block& block,
                                                   std::vector<BioExperimentInfo>& experiments) {
  const CifTagTable t = BV_TRY(cif::find_values(
      block, "_reflns.",
      {"pdbx_diffrn_id", "?number_obs", "?d_resolution_high", "?d_resolution_low", "?percent_possible_obs",
       "?pdbx_redundancy", "?pdbx_Rmerge_I_obs", "?pdbx_Rsym_value", "?pdbx_netI_over_sigmaI"}));
  // Rows and experiments pair by position, so surplus rows are dropped and surplus experiments
  // keep what they had.
  for (size_t row = 0; row < t.row_count() && row < experiments.size(); ++row) {
    BioExperimentInfo& e = experiments[row];
    const std::string ids = unquoted_value(t, row, 0);
    // Splits at commas, keeping any spaces: "1,2" adds "1" and "2". A text without a comma, even
    // an empty one, adds a single entry.
    for (size_t start = 0;;) {
      const size_t comma = ids.find(',', start);
      e.diffraction_ids.push_back(ids.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
      if (comma == std::string::npos) break;
      start = comma + 1;
    }
    if (has_value(t, row, 1)) e.unique_reflections = BV_TRY(cif::as_int(raw_value(t, row, 1)));
    BioReflectionsInfo& r = e.reflections;
    // Same order as the tags from "?d_resolution_high" on: fields[0] takes column 2 and fields[6]
    // column 8. A cell without a value leaves its member untouched.
    double* fields[7] = {&r.resolution_high, &r.resolution_low, &r.completeness,     &r.redundancy,
                         &r.r_merge,         &r.r_sym,          &r.mean_i_over_sigma};
    for (size_t k = 0; k < 7; ++k) {
      if (has_value(t, row, k + 2)) *fields[k] = BV_TRY(read_real(t, row, k + 2));
    }
  }
  return {};
}

std::expected<void, CifReadError> read_software(const cif::Block& block, BioMetadata& metadata) {
  const CifTagTable t = BV_TRY(cif::find_values(block, "_software.",
                                                {"name", "?classification", "?version", "?date", "?description",
                                                 "?contact_author", "?contact_author_email"}));
  for (size_t row = 0; row < t.row_count(); ++row) {
    BioSoftwareItem item;
    item.name = unquoted_value(t, row, 0);
    item.classification = classification_of(unquoted_value(t, row, 1));
    item.version = unquoted_value(t, row, 2);
    item.date = unquoted_value(t, row, 3);
    item.description = unquoted_value(t, row, 4);
    item.contact_author = unquoted_value(t, row, 5);
    item.contact_author_email = unquoted_value(t, row, 6);
    metadata.software.push_back(std::move(item));
  }
  return {};
}

std::expected<std::vector<BioNcsOperator>, MmcifBioError> read_ncs_operators(const cif::Block& block,
                                                                            BioStructureSourceState& source) {
  // The transform fills columns 0 to 11, which puts id at 12 and code at 13.
  std::vector<std::string> tags = transform_tags("matrix", "vector");
  tags.push_back("id");
  tags.push_back("?code");
  const CifTagTable t = BV_TRY_MAP(cif::find_values(block, "_struct_ncs_oper.", tags), cif_error);
  std::vector<BioNcsOperator> operators;
  for (size_t row = 0; row < t.row_count(); ++row) {
    BioNcsOperator op;
    op.id = unquoted_value(t, row, 12);
    op.given = t.columns[13].first && unquoted_value(t, row, 13) == "given";
    op.transform = BV_TRY_MAP(read_transform_row(t, row), cif_error);
    // The identity is tested first and kept out of the list, since it would only map the structure
    // onto itself. A transform with a NaN is then dropped without an error.
    if (is_identity(op.transform)) {
      source.info["_struct_ncs_oper.id"] = op.id;
    } else if (!has_nan(op.transform)) {
      operators.push_back(std::move(op));
    }
  }
  return operators;
}

std::expected<void, MmcifBioError> read_fractional_transform(const cif::Block& block, BioCrystalInfo& crystal) {
  if (auto t = BV_TRY(first_transform(block, "_atom_sites.fract_transf_", "matrix", "vector"))) {
    crystal.set_scale(*t);
  }
  return {};
}

std::expected<void, MmcifBioError> read_origx(const cif::Block& block, BioStructureSourceState& source) {
  const CifTagTable t =
      BV_TRY_MAP(cif::find_values(block, "_database_PDB_matrix.", transform_tags("origx", "origx_vector")), cif_error);
  if (t.row_count() == 0) return {};
  // Set for an identity matrix too: the flag says that the category had a row, not that the matrix
  // moves anything.
  source.has_origx = true;
  source.origx = BV_TRY_MAP(read_transform_row(t, 0), cif_error);
  return {};
}

}  // namespace brevantis::bio::mmcif
