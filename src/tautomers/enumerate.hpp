#pragma once

// Every tautomer of one molecule that moving hydrogens along the matches of
// a transform list reaches, keyed by canonical SMILES. The tautomers found so
// far sit in a map ordered by key, and its entries are expanded in key order
// until none is left unexpanded or a limit or the callback stops the run.

#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "search/compiled_query.hpp"
#include "search/match_types.hpp"
#include "tautomers/candidate.hpp"
#include "tautomers/catalog.hpp"
#include "tautomers/stereo.hpp"
#include "tautomers/tautomer_errors.hpp"
#include "tautomers/transform.hpp"

namespace brevantis::tautomers {

enum class TautomerEnumerationStatus : uint8_t { Completed = 0, MaxTautomersReached, MaxTransformsReached, Canceled };

std::string_view enum_name(TautomerEnumerationStatus s);

struct TautomerEntry {
  std::shared_ptr<TautomerCandidate> tautomer;
  // Made on first expansion and used for matching.
  std::shared_ptr<TautomerCandidate> kekulized;
  // The sizes of the modified sets when the entry's stereo was last settled.
  uint64_t modified_atom_count = 0;
  uint64_t modified_bond_count = 0;
  bool done = false;
};

// std::string orders byte-wise (as unsigned bytes), the shorter text first
// on a common prefix: the order of the keys.
using TautomerMap = std::map<std::string, TautomerEntry, std::less<>>;

struct TautomerEnumerationState {
  TautomerMap tautomers;
  std::set<uint64_t> modified_atoms;
  std::set<uint64_t> modified_bonds;
  uint32_t num_transforms = 0;
  TautomerEnumerationStatus status = TautomerEnumerationStatus::Completed;
};

// An owned snapshot of the state, valid after the run.
struct TautomerProgress {
  std::vector<std::pair<std::string, std::shared_ptr<const TautomerCandidate>>> entries;
  std::set<uint64_t> modified_atoms;
  std::set<uint64_t> modified_bonds;
  uint32_t num_transforms = 0;
  TautomerEnumerationStatus status = TautomerEnumerationStatus::Completed;
};

// What the callback is lent: the live state, valid only during the call.
class TautomerProgressView {
 public:
  TautomerProgressView(const TautomerEnumerationState& state, const model::CoordinateBlock* source_coordinates)
      : state_(state), source_coordinates_(source_coordinates) {}

  const TautomerEnumerationState& state() const { return state_; }
  size_t size() const { return state_.tautomers.size(); }
  // A read-only view of the entry under `key`; the source entry shows the
  // source's coordinates. Null when the key is absent.
  std::optional<TautomerMoleculeView> entry_view(std::string_view key) const;
  // Independent copies of the entries, sets and counters.
  TautomerProgress to_owned() const;

 private:
  const TautomerEnumerationState& state_;
  const model::CoordinateBlock* source_coordinates_;
};

// True continues, false cancels; an error ends the run with that error.
using TautomerCallback =
    std::function<std::expected<bool, TautomerRunError>(const TautomerMoleculeView&, const TautomerProgressView&)>;

struct TautomerLimits {
  uint32_t max_tautomers = 1000;
  uint32_t max_transforms = 1000;
  StereoSettlement stereo;
};

struct TautomerEnumeration {
  std::vector<std::pair<std::string, TautomerCandidate>> entries;
  std::set<uint64_t> modified_atoms;
  std::set<uint64_t> modified_bonds;
  TautomerEnumerationStatus status = TautomerEnumerationStatus::Completed;
};

// The atom maps of `query` on a candidate (valences and ring families
// computed when the view lacks them), in the matcher's order.
std::expected<std::vector<std::vector<int64_t>>, TautomerRunError> match_transform(
    const TautomerMoleculeView& view, const search::CompiledQuery& query, const search::SubstructMatchParams& params);

std::expected<TautomerEnumeration, TautomerRunError> enumerate_tautomers(
    const TautomerMoleculeView& source, const std::vector<TautomerTransform>& transforms,
    const TautomerLimits& limits, const TautomerCallback* callback);

// The canonical key of a candidate.
std::expected<std::string, TautomerRunError> tautomer_key(const model::TopologyBlock& topology,
                                                          const model::properties::MoleculeProperties& properties);

}  // namespace brevantis::tautomers
