#pragma once

// What distance bounds need of a molecule beyond its valences: its ring
// families, which bonds are conjugated and each atom's hybridization, each
// found from the one before. A failure comes wrapped in the caller's error,
// whose Rings, Conjugation and Hybridization variants name the step.

#include <expected>
#include <utility>
#include <vector>

#include "aromaticity/conjugation.hpp"
#include "aromaticity/hybridization.hpp"
#include "model/topology.hpp"
#include "rings/ring_families.hpp"
#include "valence/valence_cache.hpp"

namespace brevantis::conformers {

struct BondChemistry {
  rings::RingInfo rings;
  std::vector<bool> conjugated;                     // one per bond
  std::vector<model::Hybridization> hybridization;  // one per atom
};

template <class E>
std::expected<BondChemistry, E> perceive_bond_chemistry(const model::TopologyBlock& topology,
                                                        const valence::ValenceCache& valences) {
  auto rings = rings::ring_info_with_families(topology, false);
  if (!rings) return std::unexpected(E{typename E::Rings{std::move(rings).error()}});
  auto conjugated = aromaticity::conjugation::set_conjugation(topology, valences);
  if (!conjugated) return std::unexpected(E{typename E::Conjugation{std::move(conjugated).error()}});
  auto hybridization = aromaticity::hybridization::set_hybridization(topology, valences, *conjugated);
  if (!hybridization) return std::unexpected(E{typename E::Hybridization{std::move(hybridization).error()}});
  return BondChemistry{std::move(*rings), std::move(*conjugated), std::move(*hybridization)};
}

}  // namespace brevantis::conformers
