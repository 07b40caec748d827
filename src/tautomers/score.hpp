#pragma once

// The integer score that ranks the tautomers of one molecule: aromatic rings,
// weighted pattern counts, and a penalty for hydrogens on P, S, Se and Te.

#include <cstdint>
#include <expected>
#include <memory>
#include <span>
#include <vector>

#include "model/topology.hpp"
#include "rings/ring_errors.hpp"
#include "rings/ring_info.hpp"
#include "tautomers/candidate.hpp"
#include "tautomers/tautomer_errors.hpp"
#include "tautomers/transform.hpp"

namespace brevantis::tautomers::score {

struct TautomerScore {
  int32_t ring = 0;
  int32_t substructure = 0;
  int32_t hetero_hydrogen = 0;

  int32_t total() const {
    return static_cast<int32_t>(static_cast<uint32_t>(ring) + static_cast<uint32_t>(substructure) +
                                static_cast<uint32_t>(hetero_hydrogen));
  }
  bool operator==(const TautomerScore&) const = default;
};

// Each all-aromatic ring adds 250 when all its bonds join two carbons, else
// 100. Needs ring families in `ring_info`.
std::expected<int32_t, rings::RingFindingError> ring_score(const model::TopologyBlock& topology,
                                                           const rings::RingInfo* ring_info);

// The pattern and hetero-hydrogen parts, with the given ring part.
std::expected<TautomerScore, TautomerRunError> substructure_and_hetero_hydrogen_score(
    const TautomerMoleculeView& view, std::span<const TautomerScoreTerm> terms, int32_t ring);

// The unique matches of a term's pattern (0 for a term without one).
std::expected<uint64_t, TautomerRunError> term_match_count(const TautomerMoleculeView& view,
                                                           const TautomerScoreTerm& term);

// The full score. Ring families are perceived into the view's ring slot
// unless it already holds them, and stay there for the holder.
std::expected<TautomerScore, TautomerRunError> tautomer_score(const TautomerMoleculeView& view,
                                                              std::span<const TautomerScoreTerm> terms);

// The built-in terms, built once per process.
const std::vector<TautomerScoreTerm>& default_score_terms();

// Whether a term can count anything in molecules made from `topology` by
// moving hydrogens: its elements all occur, and its any-bond pattern matches.
std::expected<bool, TautomerRunError> term_is_active(const TautomerScoreTerm& term,
                                                     const model::TopologyBlock& topology);

}  // namespace brevantis::tautomers::score
