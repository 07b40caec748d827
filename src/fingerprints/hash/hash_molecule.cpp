#include "fingerprints/hash/hash_molecule.hpp"

#include <algorithm>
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

}  // namespace

std::expected<uint64_t, MoleculeHashError> molecular_hash(const model::TopologyBlock& topology,
                                                          const rings::RingInfo* rings,
                                                          std::span<const uint32_t> ranks) {
  const size_t n = topology.atom_count();
  if (n == 0) return std::unexpected(MoleculeHashError::EmptyMolecule{});
  if (ranks.size() != n) return std::unexpected(MoleculeHashError::RankCount{ranks.size(), n});
  std::vector<uint32_t> order(n);
  std::iota(order.begin(), order.end(), 0u);
  std::sort(order.begin(), order.end(),
            [&](uint32_t a, uint32_t b) { return ranks[a] != ranks[b] ? ranks[a] < ranks[b] : a < b; });
  const auto& atoms = topology.atoms();
  const auto& bonds = topology.bonds();
  std::vector<model::AdjacencyEntry> neighbours;
  uint32_t g0 = 0, g1 = 0;
  for (uint32_t i : order) {
    const model::Atom& atom = atoms[i];
    uint32_t h = hash_combine(0, atom.element);
    const int8_t charge = static_cast<int8_t>(static_cast<uint8_t>(atom.properties.formal_charge) + 8u);
    h = hash_combine(h, static_cast<uint32_t>(static_cast<int32_t>(charge)));
    h = hash_combine(h, atom.properties.rare().isotope ? *atom.properties.rare().isotope : 0u);
    h = hash_combine(h, chiral_value(atom.properties.chiral_tag));
    h = hash_combine(h, atom.properties.is_aromatic ? 1u : 0u);
    h = hash_combine(h, rings != nullptr && rings->num_atom_rings(i) != 0 ? 1u : 0u);
    const auto row = topology.adjacency().neighbors(i);
    neighbours.assign(row.begin(), row.end());
    std::stable_sort(neighbours.begin(), neighbours.end(),
                     [&](const model::AdjacencyEntry& a, const model::AdjacencyEntry& b) {
                       return ranks[a.neighbor.value] < ranks[b.neighbor.value];
                     });
    for (const auto& entry : neighbours) {
      const model::Bond& bond = bonds[entry.bond.value];
      h = hash_combine(h, order_value(bond.order));
      h = hash_combine(h, atoms[entry.neighbor.value].element);
      h = hash_combine(h, bond.is_aromatic ? 1u : 0u);
    }
    g0 = hash_combine(g0, h);
    g1 = hash_combine(g1, h * 0x9e3779b9u);
  }
  return (uint64_t{g0} << 32) | g1;
}

}  // namespace brevantis::fingerprints::hash
