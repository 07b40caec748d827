#pragma once

// Crippen values with hydrogens, without making the hydrogens atoms.
//
// Adding hydrogens changes none of the facts a table row may read of a heavy
// atom here (element, charge, aromaticity, rings, total hydrogen count,
// total degree and valence), so a heavy atom takes on the molecule itself
// the row it takes on the hydrogen-adding copy, as long as no pattern atom
// but the first could stand for an added hydrogen. An added hydrogen has
// one neighbour, its heavy atom: a row "[#1]R" holds for it exactly when R
// holds rooted at that heavy atom, and all hydrogens of one heavy atom take
// the same row. A pattern atom of R that may be a hydrogen, bonded only to
// R's root, could stand for a second hydrogen of the same atom: molecules
// with an atom of R's root element carrying two or more are left to the
// copy.

#include <expected>
#include <memory>
#include <optional>
#include <vector>

#include "descriptors/crippen.hpp"

namespace brevantis::descriptors::crippen {

// What a table allows, decided once per table.
struct ImplicitHydrogenRows {
  // False when some row breaks the assumptions: the copy decides then.
  bool usable = false;
  // Per row: for a row "[#1]R", R compiled (null when R is empty: the row
  // holds for every hydrogen); null for rows whose first atom is never an
  // added hydrogen.
  std::vector<std::shared_ptr<const search::CompiledQuery>> parents;
  std::vector<bool> hydrogen_rows;
  // The rows "[#1]R" in table order, and per row R rooted at its first atom
  // (empty where `parents` is null).
  std::vector<uint32_t> hydrogen_row_list;
  std::vector<search::matcher::RootedQuery> rooted_parents;
  // The elements (-1: any) of the roots of those R with an atom that may
  // be a second hydrogen of the root.
  std::vector<int16_t> sibling_roots;

  static ImplicitHydrogenRows of(const std::vector<CrippenParameter>& parameters,
                                 const std::vector<std::shared_ptr<const search::CompiledQuery>>& patterns);
};

const ImplicitHydrogenRows& embedded_implicit_hydrogen_rows();

// The values `contributions_on_hydrogen_copy` gives, over the atoms and then
// the hydrogens their counts stand for, in the order the copy appends them.
// Absent where the molecule is not covered: it holds hydrogen atoms, an
// implicit count is unknown, a computed property would be cleared, or an
// atom carries hydrogens that a row could take for each other.
std::optional<std::expected<CrippenContributions, DescriptorError>> contributions_with_implicit_hydrogens(
    const model::TopologyBlock& topology, const model::properties::MoleculeProperties& properties,
    const rings::RingInfo& rings, const std::vector<CrippenParameter>& parameters,
    const std::vector<std::shared_ptr<const search::CompiledQuery>>& patterns, const ImplicitHydrogenRows& rows);

}  // namespace brevantis::descriptors::crippen
