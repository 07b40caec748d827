#pragma once

// Tautomers behind the Molecule interface: enumeration into new molecules,
// the canonical tautomer, and the score of one molecule.

#include <expected>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "operations/context.hpp"
#include "operations/molecule.hpp"
#include "tautomers/canonical.hpp"
#include "tautomers/enumerate.hpp"
#include "tautomers/score.hpp"

namespace brevantis::operations {

// The source's blocks as the tautomer engine reads them: the valence cache
// and ring slot A when the derived cache holds them valid.
tautomers::TautomerMoleculeView tautomer_source_view(const Molecule& molecule);

struct TautomerMolecules {
  // In key order.
  std::vector<std::pair<std::string, Molecule>> entries;
  std::vector<uint64_t> modified_atoms;
  std::vector<uint64_t> modified_bonds;
  tautomers::TautomerEnumerationStatus status = tautomers::TautomerEnumerationStatus::Completed;
};

std::expected<TautomerMolecules, OperationError> enumerate_tautomers_with_params(
    const Molecule& molecule, const tautomers::TautomerParams& params);

// A new molecule holding the highest-ranked tautomer; molecule properties are
// the source's. With `materialize_source_only` the source itself is turned
// into the result by the same steps.
std::expected<Molecule, OperationError> canonical_tautomer_with_params(const Molecule& molecule,
                                                                       const tautomers::TautomerParams& params);

namespace ops::tautomer {
// Installs ring families perceived while scoring in the ordinary ring slot,
// after checking that they are initialised symmetrized rings with as many
// bonds as atoms in every ring.
std::expected<void, OperationError> install_tautomer_score_cache_impl(OperationContext& context,
                                                                      ::brevantis::rings::RingInfo working);
}  // namespace ops::tautomer

// The score of one entry of a choice. A scorer is lent the entry's ring
// information (or an empty record); ring families it perceives there are
// installed in the entry when it held none. Without a scorer the entry
// receives ring families first, then the full score with the given or
// built-in terms is taken.
std::expected<int32_t, OperationError> with_installed_tautomer_score_cache(
    Molecule& entry, const tautomers::TautomerParams& params);

// The canonical tautomer among the molecules of an enumeration (or any
// molecules with their keys), by the same rule.
std::expected<Molecule, OperationError> canonical_tautomer_of_entries(
    std::span<const std::pair<std::string, Molecule>> entries, const tautomers::TautomerParams& params);

// The canonical tautomer among molecules given by the caller, each keyed by
// its canonical SMILES.
std::expected<Molecule, OperationError> canonical_tautomer_from_molecules(std::span<const Molecule* const> molecules,
                                                                         const tautomers::TautomerParams& params);

// The score of the molecule; absent terms mean the built-in ones. Scored on
// a copy that receives ring families when the molecule lacks them.
std::expected<tautomers::score::TautomerScore, OperationError> tautomer_score_with_params(
    const Molecule& molecule, const std::optional<std::vector<tautomers::TautomerScoreTerm>>& terms);

}  // namespace brevantis::operations
