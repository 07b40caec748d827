/*
 * Gives the category writers checked access to the rows of a structure and shared helpers for
 * transforms. Spans of chains and residues are tested against the tables before use, and failures
 * come back as errors. subchain_starts builds on those lookups, and subchain_strands turns its
 * result into a map. The spans and pointers handed out refer to the structure's own storage, so it
 * must outlive them unchanged.
 */
#include "bio/mmcif_write/categories.hpp"
#include <cmath>

#include "bio/mmcif_write/values.hpp"

namespace brevantis::bio::mmcif_write {

std::expected<std::span<const BioChainRow>, BioMmcifWriteError> model_chains(const BioStructure& s,
                                                                             size_t model) {
  // A structure without models fails here even for model 0.
  if (model >= s.num_models()) {
    return std::unexpected(
        structure_error(BioStructureError::RowReferenceOutOfBounds{"models", model, s.num_models()}));
  }
  const BioRowSpan span = s.models()[model].chain_span;
  // Must come before subspan, which has undefined behaviour when the range leaves the table.
  if (span.end() > s.num_chains()) {
    return std::unexpected(
        structure_error(BioStructureError::RowSpanOutOfBounds{span.start, span.len, s.num_chains()}));
  }
  return std::span<const BioChainRow>(s.chains()).subspan(span.start, span.len);
}

std::expected<std::span<const BioResidueRow>, BioMmcifWriteError> chain_residues(const BioStructure& s,
                                                                                 const BioChainRow& chain) {
  const BioRowSpan span = chain.residue_span;
  if (span.end() > s.num_residues()) {
    return std::unexpected(
        structure_error(BioStructureError::RowSpanOutOfBounds{span.start, span.len, s.num_residues()}));
  }
  return std::span<const BioResidueRow>(s.residues()).subspan(span.start, span.len);
}

// Records a start wherever the subchain id changes along a chain, so residues with ids A, A, B, A
// give the starts A, B, A.
std::expected<std::vector<SubchainStart>, BioMmcifWriteError> subchain_starts(const BioStructure& s) {
  std::vector<SubchainStart> starts;
  auto chains = model_chains(s, 0);
  if (!chains) return std::unexpected(std::move(chains).error());
  for (const BioChainRow& chain : *chains) {
    auto residues = chain_residues(s, chain);
    if (!residues) return std::unexpected(std::move(residues).error());
    // Reset for each chain, so a subchain that continues into the next chain gets a start there
    // too.
    const std::string* previous = nullptr;
    for (const BioResidueRow& residue : *residues) {
      const std::string* sub = residue.source.subchain_id ? &*residue.source.subchain_id : nullptr;
      if (sub != nullptr && !sub->empty() && (previous == nullptr || *previous != *sub)) {
        starts.push_back({&chain, sub});
      }
      // Also runs for residues without an id, so A, none, A counts as two starts.
      previous = sub;
    }
  }
  return starts;
}

std::expected<std::map<std::string, std::string>, BioMmcifWriteError> subchain_strands(
    const BioStructure& s) {
  auto starts = subchain_starts(s);
  if (!starts) return std::unexpected(std::move(starts).error());
  std::map<std::string, std::string> map;
  // If a subchain starts more than once, the last start decides the chain name.
  for (const SubchainStart& start : *starts) map[*start.subchain] = chain_auth_text(*start.chain);
  return map;
}

// Row by row, with the vector component after the three matrix terms of its row. append_transform
// emits its cells in this same order.
std::vector<std::string_view> transform_tags(std::vector<std::string_view> lead) {
  for (std::string_view t :
       {"matrix[1][1]", "matrix[1][2]", "matrix[1][3]", "vector[1]", "matrix[2][1]", "matrix[2][2]",
        "matrix[2][3]", "vector[2]", "matrix[3][1]", "matrix[3][2]", "matrix[3][3]", "vector[3]"}) {
    lead.push_back(t);
  }
  return lead;
}

std::expected<std::string, BioMmcifWriteError> transform_cell(double x, std::string_view field) {
  // The transform readers read "?" and "." as NaN.
  if (std::isnan(x)) return "?";
  return finite_real(x, field);
}

// Adds 12 cells to the row. On an error the cells already added stay in it, so the caller should
// drop the row.
WriteResult append_transform(std::vector<std::string>& row, const BioTransform& t, std::string_view field) {
  for (size_t i = 0; i < 3; ++i) {
    for (size_t j = 0; j < 3; ++j) {
      auto v = transform_cell(t.matrix[i][j], field);
      if (!v) return std::unexpected(std::move(v).error());
      row.push_back(std::move(*v));
    }
    auto v = transform_cell(t.translation[i], field);
    if (!v) return std::unexpected(std::move(v).error());
    row.push_back(std::move(*v));
  }
  return {};
}

}  // namespace brevantis::bio::mmcif_write
