#pragma once

// The canonical tautomer: of all candidates, the best score wins; ties go
// to the candidate with more stereo elements, then to the smaller key.

#include <cstdint>
#include <expected>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "tautomers/candidate.hpp"
#include "tautomers/catalog.hpp"
#include "tautomers/enumerate.hpp"
#include "tautomers/score.hpp"
#include "tautomers/tautomer_errors.hpp"

namespace brevantis::tautomers {

using TautomerScorer = std::function<std::expected<int32_t, TautomerRunError>(const TautomerMoleculeView&)>;

struct TautomerParams {
  TransformList transforms = builtin_transform_catalog();
  TautomerLimits limits;
  std::shared_ptr<const TautomerCallback> callback;
  std::shared_ptr<const TautomerScorer> scorer;
  // Absent: the built-in terms.
  std::optional<std::vector<TautomerScoreTerm>> score_terms;
  // Set only by callers that chose their tautomer already: the source
  // itself is the result.
  bool materialize_source_only = false;
};

// Atoms with a chiral tag plus bonds with Z, E, Cis, Trans or atropisomer
// stereo.
uint32_t stereo_element_count(const model::TopologyBlock& topology);

// Scores candidates with the built-in terms, testing once on the source
// which terms can count anything at all.
class DefaultTermScorer {
 public:
  static std::expected<DefaultTermScorer, TautomerRunError> for_source(const model::TopologyBlock& source);
  // Fills the candidate's ring slot with ring families when it lacks them.
  std::expected<int32_t, TautomerRunError> score(TautomerCandidate& candidate) const;

 private:
  std::vector<const TautomerScoreTerm*> active_;
};

// The running best of the choice: candidates are offered in their stored
// order, each with its score, graph and key.
class CanonicalSelection {
 public:
  void offer(size_t index, int32_t score, const model::TopologyBlock& topology, std::string_view key);
  // None until the first candidate is offered: the first one is the best
  // until a later one beats it, whatever its score.
  std::optional<size_t> best() const { return best_; }

 private:
  int32_t best_score_ = std::numeric_limits<int32_t>::min();
  uint32_t best_stereo_ = 0;
  std::string best_key_;
  std::optional<size_t> best_;
};

// One candidate of the choice: its key and its molecule.
struct KeyedCandidate {
  std::string_view key;
  TautomerCandidate* candidate;
};

// The index of the winner among candidates in their stored order, each
// scored once by `score`; `NoCanonicalTautomer` when none beats the
// sentinel (lowest score, no stereo, empty key).
std::expected<size_t, TautomerRunError> select_canonical(
    std::span<const KeyedCandidate> candidates,
    const std::function<std::expected<int32_t, TautomerRunError>(TautomerCandidate&)>& score);

// The score of one candidate under the parameters: the scorer's when there
// is one, else the full score with the given or built-in terms. May leave
// ring families in the candidate.
std::expected<int32_t, TautomerRunError> candidate_score(TautomerCandidate& candidate,
                                                         const model::CoordinateBlock* fallback_coordinates,
                                                         const TautomerParams& params);

// The canonical tautomer of a molecule: enumerated, scored and chosen, with
// ring information and valences. A winner without coordinates of its own
// takes the source's.
std::expected<TautomerCandidate, TautomerRunError> canonical_tautomer(const TautomerMoleculeView& source,
                                                                      const TautomerParams& params);

// The winner among entries of an enumeration (a single entry is not scored);
// scoring may leave ring families in the entries.
std::expected<size_t, TautomerRunError> canonical_entry(std::span<std::pair<std::string, TautomerCandidate>> entries,
                                                        const TautomerParams& params);

}  // namespace brevantis::tautomers
