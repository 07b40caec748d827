#pragma once

// The amino-acid view of a structure: a structure that keeps only the
// residues whose dictionary kind is an amino acid, with their chains,
// models, entities, atoms and coordinates, renumbered into fresh tables.

#include <array>
#include <expected>
#include <optional>
#include <string_view>
#include <utility>

#include "bio/hierarchy.hpp"
#include "bio/pdb/read.hpp"
#include "bio/residue.hpp"
#include "bio/selection.hpp"
#include "bio/selection_errors.hpp"

namespace brevantis::bio {

class Protein {
 public:
  // Reads PDB text under the source name "<string>" and projects it.
  static std::expected<Protein, ProteinReadError> from_pdb_with_params(std::string_view text,
                                                                       const pdb::BioPdbReadParams& params);

  const BioStructure& structure() const { return structure_; }
  // For changes that keep every residue in place, such as moving atoms.
  BioStructure& structure_mut() { return structure_; }

  std::expected<Protein, BioOperationError> with_selection(const BioSelection& selection) const;

 private:
  friend std::expected<Protein, ProteinProjectionError> protein(const BioStructure& structure);
  explicit Protein(BioStructure structure) : structure_(std::move(structure)) {}

  BioStructure structure_;
};

// The projection of a structure onto its amino-acid residues. Models and
// chains left without them are dropped; so are entities that no kept chain
// or residue names. Assemblies are not carried over.
std::expected<Protein, ProteinProjectionError> protein(const BioStructure& structure);

// A structure that a reader produced, projected. `Wrap` is the
// ProteinReadError variant that holds that reader's failure.
template <class Wrap, class E>
std::expected<Protein, ProteinReadError> project_read(std::expected<BioStructure, E> read) {
  if (!read) return std::unexpected(ProteinReadError(Wrap{std::move(read).error()}));
  auto projected = protein(*read);
  if (!projected) return std::unexpected(ProteinReadError::Projection{std::move(projected).error()});
  return std::move(*projected);
}

// The one-letter code of the standard parent of an amino-acid row, and
// the dictionary row of that parent; none for other kinds and for codes
// without a parent letter.
std::optional<char> canonical_one_letter_code(const ResidueInfo& info);
std::optional<uint16_t> parent_standard_code(const ResidueInfo& info);

}  // namespace brevantis::bio
