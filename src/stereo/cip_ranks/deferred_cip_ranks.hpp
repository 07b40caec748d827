#pragma once

// CIP ranks stored as "_CIPRank" whose ranking waits for the first reader.
// Stereo assignment stores the ranks on every atom of every molecule it
// sees, and most are never read before an edit drops them; the inputs are
// read and checked at once, so every failure comes where it always came.
// They are a copy, not a view of the topology: the atoms' stores, and the
// ranks with them, are copied into edited blocks that outlive the one the
// inputs were read from, and readers edit rows in place after perception.
// Once perception is done they are kept packed (`hold_packed`).

#include <atomic>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>
#include <vector>

#include "model/properties/property_store.hpp"
#include "model/topology.hpp"
#include "stereo/cip_ranks/cip_ranks.hpp"
#include "stereo/cip_ranks/packed_cip_inputs.hpp"
#include "valence/valence_cache.hpp"

namespace brevantis::stereo::cip_ranks {

class DeferredCipRanks final : public model::properties::DeferredValues {
 public:
  // Inputs still to be read, by `deferrable_cip_ranks`. Provided rather
  // than implied: one is made for nearly every molecule read, and an implied
  // constructor clears the whole record first.
  DeferredCipRanks() noexcept {}
  // Ranks known already, handed out as deferred values all the same: laying
  // them out costs one shared row for the block rather than a store per atom.
  explicit DeferredCipRanks(std::vector<uint32_t> ranks)
      : atom_count_(ranks.size()), ranked_(true), ranks_(std::move(ranks)) {}

  std::string_view key() const override { return "_CIPRank"; }
  model::properties::PropertyValue value(size_t row) const override;

  // What `rank_atoms_by_cip_invariants` gives, ranked on first call.
  const std::vector<uint32_t>& ranks() const;
  size_t atom_count() const { return atom_count_; }
  // How the ranks order two atoms: from the ranks once ranked, else without
  // ranking where `order_before_ranking` can tell (nullopt where it cannot).
  std::optional<std::strong_ordering> order(size_t a, size_t b) const;
  // The inputs read, for a holder that has not shared the ranks yet (no
  // other thread may rank them meanwhile), has not ranked them and has not
  // packed them.
  const CipRankInputs& unshared_inputs() const { return *inputs_; }
  // Keeps the inputs in narrow rows (`PackedCipInputs`) until the ranks are
  // first asked for, for a holder done asking `order`: the ranking's rows
  // are about three times larger, and most ranks are never read. After it
  // `order` answers from the ranks alone. Inputs that do not fit narrow
  // rows stay as they are.
  void hold_packed() const;

 private:
  friend std::expected<std::shared_ptr<DeferredCipRanks>, CipRankError> deferrable_cip_ranks(
      const model::TopologyBlock& topology, const valence::ValenceCache& valences,
      std::optional<CipQueryAtoms> query_atoms);
  size_t atom_count_ = 0;
  // Let go once ranked or packed; null for ranks known from the start.
  mutable std::unique_ptr<CipRankInputs> inputs_;
  // The inputs packed, let go once ranked.
  mutable std::optional<PackedCipInputs> packed_;
  mutable std::mutex mutex_;
  mutable std::atomic<bool> ranked_{false};
  mutable std::vector<uint32_t> ranks_;
};

// `assign_cip_rank_properties` with the ranking left for the first read:
// every atom's store becomes a deferred "_CIPRank". Only a topology with
// atoms whose stores are all empty is deferred; for any other the result
// is null and the topology is unchanged. Failures are those of
// `rank_atoms_by_cip_invariants`, and then the topology is unchanged too.
std::expected<std::shared_ptr<const DeferredCipRanks>, CipRankError> defer_cip_rank_properties(
    model::TopologyBlock& topology, const valence::ValenceCache& valences,
    std::optional<CipQueryAtoms> query_atoms = std::nullopt);

// The two steps of `defer_cip_rank_properties`, for a caller that decides
// in between whether to rank at once: the ranks with their checked inputs
// read (null where the ranks cannot be deferred), then those ranks stored on
// the atoms. The inputs are read into the ranks that keep them: they are
// read for nearly every molecule and mostly dropped unranked.
std::expected<std::shared_ptr<DeferredCipRanks>, CipRankError> deferrable_cip_ranks(
    const model::TopologyBlock& topology, const valence::ValenceCache& valences,
    std::optional<CipQueryAtoms> query_atoms = std::nullopt);
void install_deferred_cip_ranks(model::TopologyBlock& topology,
                                std::shared_ptr<const DeferredCipRanks> ranks);

}  // namespace brevantis::stereo::cip_ranks
