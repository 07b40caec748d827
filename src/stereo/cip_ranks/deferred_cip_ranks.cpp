#include "stereo/cip_ranks/deferred_cip_ranks.hpp"

#include <algorithm>
#include <utility>

#include "model/topology_field_rows.hpp"
#include "support/try.hpp"

namespace brevantis::stereo::cip_ranks {

const std::vector<uint32_t>& DeferredCipRanks::ranks() const {
  std::call_once(ranked_, [this] {
    ranks_ = rank_cip_inputs(inputs_);
    inputs_ = CipRankInputs{};
  });
  return ranks_;
}

model::properties::PropertyValue DeferredCipRanks::value(size_t row) const {
  return model::properties::PropertyValue::from_uint(ranks()[row]);
}

std::expected<std::shared_ptr<const DeferredCipRanks>, CipRankError> defer_cip_rank_properties(
    model::TopologyBlock& topology, const valence::ValenceCache& valences,
    std::optional<CipQueryAtoms> query_atoms) {
  const auto& atoms = topology.atoms();
  if (atoms.empty() ||
      !std::all_of(atoms.begin(), atoms.end(), [](const model::Atom& a) { return a.properties.props.empty(); }))
    return nullptr;
  BV_TRY(validate_cip_inputs(topology, valences));
  std::vector<uint64_t> invariants;
  invariants.reserve(atoms.size());
  for (const model::Atom& atom : atoms) invariants.push_back(legacy_cip_invariant(atom));
  CipRankInputs inputs;
  BV_TRY(read_cip_rank_inputs(inputs, topology, valences.implicit_hydrogens, invariants, query_atoms));
  auto deferred = std::make_shared<const DeferredCipRanks>(std::move(inputs));
  // Properties take no part in the block's invariants: the rows are edited
  // in place and the block closes without checks.
  model::TopologyFieldRows rows(std::move(topology));
  std::vector<model::Atom>& edited = rows.atoms();
  for (size_t i = 0; i < edited.size(); ++i)
    edited[i].properties.props = model::properties::PropertyStore::deferred(deferred, i);
  topology = std::move(rows).close_flags();
  return deferred;
}

}  // namespace brevantis::stereo::cip_ranks
