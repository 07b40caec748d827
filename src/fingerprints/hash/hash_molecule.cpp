#include "fingerprints/hash/hash_molecule.hpp"

#include <algorithm>
#include <compare>
#include <numeric>
#include <vector>

#include "fingerprints/generator.hpp"

namespace brevantis::fingerprints::hash {

namespace {

using model::BondOrder;
using model::ChiralTag;

uint32_t chiral_value(ChiralTag tag) {
  switch (tag) {
    case ChiralTag::Unspecified:
      return 0;
    case ChiralTag::TetrahedralCw:
      return 3;
    case ChiralTag::TetrahedralCcw:
      return 2;
    case ChiralTag::Other:
      return 1;
    case ChiralTag::Tetrahedral:
      return 4;
    case ChiralTag::Allene:
      return 5;
    case ChiralTag::SquarePlanar:
      return 6;
    case ChiralTag::TrigonalBipyramidal:
      return 7;
    case ChiralTag::Octahedral:
      return 8;
  }
  return 0;
}

uint32_t order_value(BondOrder order) {
  switch (order) {
    case BondOrder::Single:
      return 1;
    case BondOrder::Double:
      return 2;
    case BondOrder::Triple:
      return 3;
    case BondOrder::Quadruple:
      return 4;
    case BondOrder::Aromatic:
      return 5;
    case BondOrder::OneAndHalf:
      return 6;
    case BondOrder::TwoAndHalf:
      return 7;
    case BondOrder::ThreeAndHalf:
      return 8;
    case BondOrder::DativeOne:
    case BondOrder::Dative:
      return 9;
    case BondOrder::Hydrogen:
      return 10;
    case BondOrder::Ionic:
      return 11;
    default:
      return 0;
  }
}

// One bond as seen from an atom: what the hash folds in for it.
struct NeighbourKey {
  uint32_t rank;
  uint32_t order;
  uint32_t element;
  uint32_t aromatic;
  auto operator<=>(const NeighbourKey&) const = default;
};

// The hash of one atom and its bonds. Neighbours of equal rank are taken in the order of what they
// contribute, so that the atom's hash does not depend on the order its bonds were stored in.
uint32_t atom_hash(const model::TopologyBlock& topology, const rings::RingInfo* rings,
                   std::span<const uint32_t> ranks, uint32_t i, std::vector<NeighbourKey>& keys) {
  const auto& atoms = topology.atoms();
  const auto& bonds = topology.bonds();
  const model::Atom& atom = atoms[i];
  uint32_t h = hash_combine(0, atom.element);
  const int8_t charge = static_cast<int8_t>(static_cast<uint8_t>(atom.properties.formal_charge) + 8u);
  h = hash_combine(h, static_cast<uint32_t>(static_cast<int32_t>(charge)));
  h = hash_combine(h, atom.properties.rare().isotope ? *atom.properties.rare().isotope : 0u);
  h = hash_combine(h, chiral_value(atom.properties.chiral_tag));
  h = hash_combine(h, atom.properties.is_aromatic ? 1u : 0u);
  h = hash_combine(h, rings != nullptr && rings->num_atom_rings(i) != 0 ? 1u : 0u);
  keys.clear();
  for (const auto& entry : topology.adjacency().neighbors(i)) {
    const model::Bond& bond = bonds[entry.bond.value];
    keys.push_back({ranks[entry.neighbor.value], order_value(bond.order), atoms[entry.neighbor.value].element,
                    bond.is_aromatic ? 1u : 0u});
  }
  std::sort(keys.begin(), keys.end());
  for (const NeighbourKey& key : keys) {
    h = hash_combine(h, key.order);
    h = hash_combine(h, key.element);
    h = hash_combine(h, key.aromatic);
  }
  return h;
}

}  // namespace

std::expected<uint64_t, MoleculeHashError> molecular_hash(const model::TopologyBlock& topology,
                                                          const rings::RingInfo* rings,
                                                          std::span<const uint32_t> ranks) {
  const size_t n = topology.atom_count();
  if (n == 0) return std::unexpected(MoleculeHashError::EmptyMolecule{});
  if (ranks.size() != n) return std::unexpected(MoleculeHashError::RankCount{ranks.size(), n});
  std::vector<uint32_t> hashes(n);
  std::vector<NeighbourKey> keys;
  for (uint32_t i = 0; i < n; ++i) hashes[i] = atom_hash(topology, rings, ranks, i, keys);
  // Atoms of equal rank are folded in the order of their hashes: the fold is order-sensitive, and
  // atoms a ranking cannot tell apart must not make the result depend on the order they were stored in.
  std::vector<uint32_t> order(n);
  std::iota(order.begin(), order.end(), 0u);
  std::sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) {
    if (ranks[a] != ranks[b]) return ranks[a] < ranks[b];
    return hashes[a] < hashes[b];
  });
  uint32_t g0 = 0, g1 = 0;
  for (uint32_t i : order) {
    g0 = hash_combine(g0, hashes[i]);
    g1 = hash_combine(g1, hashes[i] * 0x9e3779b9u);
  }
  return (uint64_t{g0} << 32) | g1;
}

}  // namespace brevantis::fingerprints::hash
