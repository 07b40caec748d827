#pragma once

// CIP ranks stored as "_CIPRank" whose ranking waits for the first reader.
// Stereo assignment stores the ranks on every atom of every molecule it
// sees, and most are never read before an edit drops them; the inputs are
// read and checked at once, so every failure comes where it always came.
// The inputs are not a view of the topology: the atoms' stores, and the
// ranks with them, are copied into edited blocks that outlive the one the
// inputs were read from, and readers edit rows in place after perception.
// While perception runs the ranks borrow the inputs from the run that read
// them; once it is done they keep only the narrow rows that the reading
// wrote beside them (`hold_packed`).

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
  // Lets go of the borrowed inputs, keeping them in narrow rows
  // (`PackedCipInputs`) until the ranks are first asked for: for the run
  // that lent them, once it is done asking `order`. The ranking's rows are
  // about three times larger, and most ranks are never read. After it
  // `order` answers from the ranks alone. Inputs that do not fit narrow
  // rows, which only unusual ones have, are ranked at once. A large
  // molecule's narrow rows take the inputs' slot row over, which leaves the
  // lender's inputs to be dropped or laid out anew.
  void hold_packed() const;
  // For the run that let go of the inputs (`hold_packed`) and asks again:
  // lays the packed inputs out in `inputs` and borrows them, so that
  // `order` answers without ranking once more, until `hold_packed`. Ranks
  // that are ranked, or that borrow inputs already, are left as they are.
  void borrow_again(CipRankInputs& inputs) const;

 private:
  friend std::expected<std::shared_ptr<DeferredCipRanks>, CipRankError> deferrable_cip_ranks(
      CipRankInputs& inputs, const model::TopologyBlock& topology, const valence::ValenceCache& valences,
      std::optional<CipQueryAtoms> query_atoms);
  // Ranks from the inputs, borrowed or packed, and lets them go; under the
  // lock.
  void rank_locked() const;

  size_t atom_count_ = 0;
  // Borrowed from the run that read them; let go once ranked or packed.
  // Null for ranks known from the start.
  mutable CipRankInputs* inputs_ = nullptr;
  // The inputs packed, written as they were read (or packed by
  // `hold_packed` where they were read in separate steps); let go once
  // ranked.
  // A small molecule's packed rows are allocated with the ranks, after
  // them (`deferrable_cip_ranks`): the ranks and the rows they keep are one
  // allocation. A large molecule's go to the heap and are freed once
  // ranked.
  mutable std::optional<PackedCipInputs> packed_;
  mutable std::mutex mutex_;
  mutable std::atomic<bool> ranked_{false};
  mutable std::vector<uint32_t> ranks_;
};

// `assign_cip_rank_properties` with the ranking left for the first read:
// every atom's store becomes a deferred "_CIPRank", its inputs already
// packed. Only a topology with atoms whose stores are all empty is
// deferred; for any other the result is null and the topology is
// unchanged. Failures are those of `rank_atoms_by_cip_invariants`, and then
// the topology is unchanged too.
std::expected<std::shared_ptr<const DeferredCipRanks>, CipRankError> defer_cip_rank_properties(
    model::TopologyBlock& topology, const valence::ValenceCache& valences,
    std::optional<CipQueryAtoms> query_atoms = std::nullopt);

// The two steps of `defer_cip_rank_properties`, for a caller that decides
// in between whether to rank at once: the ranks with their checked inputs
// read (null where the ranks cannot be deferred), then those ranks stored on
// the atoms. The inputs are read into `inputs`, which the ranks borrow:
// they must stay as read until the ranks are ranked or `hold_packed`, and
// after `hold_packed` they may have lost their slots to the ranks. They
// are read for nearly every molecule and mostly dropped unranked, so the
// run that reads them keeps them rather than each molecule's ranks.
std::expected<std::shared_ptr<DeferredCipRanks>, CipRankError> deferrable_cip_ranks(
    CipRankInputs& inputs, const model::TopologyBlock& topology, const valence::ValenceCache& valences,
    std::optional<CipQueryAtoms> query_atoms = std::nullopt);
void install_deferred_cip_ranks(model::TopologyBlock& topology,
                                std::shared_ptr<const DeferredCipRanks> ranks);

}  // namespace brevantis::stereo::cip_ranks
