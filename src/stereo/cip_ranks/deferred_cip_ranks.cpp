#include "stereo/cip_ranks/deferred_cip_ranks.hpp"

#include <algorithm>
#include <utility>

#include "stereo/cip_ranks/early_order.hpp"
#include "support/spare_storage.hpp"
#include "support/try.hpp"

namespace brevantis::stereo::cip_ranks {

const std::vector<uint32_t>& DeferredCipRanks::ranks() const {
  if (ranked_.load(std::memory_order_acquire)) return ranks_;
  std::lock_guard lock(mutex_);
  if (!ranked_.load(std::memory_order_relaxed)) {
    ranks_ = rank_cip_inputs(inputs_);
    inputs_ = CipRankInputs{};
    ranked_.store(true, std::memory_order_release);
  }
  return ranks_;
}

std::optional<std::strong_ordering> DeferredCipRanks::order(size_t a, size_t b) const {
  if (!ranked_.load(std::memory_order_acquire)) {
    std::lock_guard lock(mutex_);
    if (!ranked_.load(std::memory_order_relaxed)) return order_before_ranking(inputs_, a, b);
  }
  return ranks_[a] <=> ranks_[b];
}

model::properties::PropertyValue DeferredCipRanks::value(size_t row) const {
  return model::properties::PropertyValue::from_uint(ranks()[row]);
}

std::expected<std::optional<CipRankInputs>, CipRankError> deferrable_cip_rank_inputs(
    const model::TopologyBlock& topology, const valence::ValenceCache& valences,
    std::optional<CipQueryAtoms> query_atoms) {
  // Nearly every topology passes every check: one walk reads it.
  if (CipRankInputs plain; read_plain_cip_inputs(plain, topology, valences, query_atoms)) return plain;
  const auto& atoms = topology.atoms();
  if (atoms.empty() ||
      !std::all_of(atoms.begin(), atoms.end(), [](const model::Atom& a) { return a.properties.props.empty(); }))
    return std::nullopt;
  BV_TRY(validate_cip_inputs(topology, valences));
  CipRankInputs inputs;
  inputs.invariants.reserve(atoms.size());
  for (const model::Atom& atom : atoms) inputs.invariants.push_back(legacy_cip_invariant(atom));
  BV_TRY(read_cip_neighbour_inputs(inputs, topology, valences.implicit_hydrogens, query_atoms));
  return inputs;
}

std::shared_ptr<const DeferredCipRanks> install_deferred_cip_ranks(model::TopologyBlock& topology,
                                                                   CipRankInputs inputs) {
  // Made and dropped with nearly every molecule read: its storage is kept
  // for the next one made on the thread.
  auto deferred = std::allocate_shared<const DeferredCipRanks>(support::ShelvedAllocator<DeferredCipRanks>(),
                                                               std::move(inputs));
  model::properties::PropertyStore::defer_into(deferred, topology.atom_count(), [&](size_t i) -> auto& {
    return topology.atom_store_for_edit(i);
  });
  return deferred;
}

std::expected<std::shared_ptr<const DeferredCipRanks>, CipRankError> defer_cip_rank_properties(
    model::TopologyBlock& topology, const valence::ValenceCache& valences,
    std::optional<CipQueryAtoms> query_atoms) {
  std::optional<CipRankInputs> inputs = BV_TRY(deferrable_cip_rank_inputs(topology, valences, query_atoms));
  if (!inputs) return nullptr;
  return install_deferred_cip_ranks(topology, std::move(*inputs));
}

}  // namespace brevantis::stereo::cip_ranks
