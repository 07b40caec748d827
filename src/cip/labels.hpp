#pragma once

// CIP labelling of a molecule: its stereo elements (configurations) are
// found, labelled in passes on one digraph each, and the descriptors are
// stored as "_CIPCode" and "_CIPNeighborOrder" on the labelled atoms and
// bonds.

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cip/digraph.hpp"
#include "cip/rules.hpp"
#include "model/properties/molecule_properties.hpp"
#include "model/topology.hpp"
#include "rings/ring_info.hpp"

namespace brevantis::cip {

struct CipLabelOptions {
  std::optional<std::vector<uint64_t>> atoms;
  std::optional<std::vector<uint64_t>> bonds;
  uint32_t max_recursive_iterations = 0;  // 0 = no limit
};

enum class ConfigurationKind : uint8_t { Tetrahedral, Sp2Bond, AtropisomerBond };

// An optional atom; absent stands for the implicit ligand of a centre with
// two neighbours.
using Carrier = std::optional<uint32_t>;

struct CipLabelEntry {
  ConfigurationKind kind = ConfigurationKind::Tetrahedral;
  std::vector<uint32_t> neighbor_order;
  std::string descriptor;
  size_t index = 0;  // the centre atom, or the bond
  model::BondStereo stereo = model::BondStereo::None;
  uint32_t stereo_atoms[2] = {0, 0};
};

struct Configuration {
  ConfigurationKind kind = ConfigurationKind::Tetrahedral;
  CipDigraph digraph;
  std::vector<uint32_t> foci;
  std::vector<Carrier> carriers;
  bool selected = false;
  size_t bond = 0;
  model::BondStereo stereo = model::BondStereo::None;
  std::vector<uint32_t> neighbor_order;
  std::optional<CipLabelEntry> label_slot;

  std::expected<Descriptor, CipLabelerError> label(const CipRuleList& rules, IterationBudget& budget);
  std::expected<void, CipLabelerError> set_primary_label(Descriptor d);
};

// Parity of y against x: 2 even, 1 odd, 0 not a rearrangement.
std::expected<int, CipLabelerError> permutation_parity(std::span<const Carrier> x, std::span<const Carrier> y);

// The descriptor of a centre or a bond read off the ranking of its
// ligands on `graph`, from `node` (the root, or an inner node for an
// auxiliary descriptor).
std::expected<Descriptor, CipLabelerError> label_tetrahedral(CipDigraph& graph, uint32_t node, uint32_t focus,
                                                             std::span<const Carrier> carriers,
                                                             std::vector<uint32_t>& neighbor_order,
                                                             const CipRuleList& rules, IterationBudget& budget);
std::expected<Descriptor, CipLabelerError> label_bond(ConfigurationKind kind, CipDigraph& graph, uint32_t node,
                                                      std::span<const uint32_t> foci,
                                                      std::span<const Carrier> carriers, model::BondStereo stereo,
                                                      std::vector<uint32_t>& neighbor_order,
                                                      const CipRuleList& rules, IterationBudget& budget);

std::expected<std::vector<Configuration>, CipLabelerError> find_configurations(const CipMoleculeView& view,
                                                                               std::span<const uint8_t> atoms,
                                                                               std::span<const uint8_t> bonds);
std::expected<void, CipLabelerError> label_configurations(std::vector<Configuration>& configurations,
                                                          uint32_t max_recursive_iterations);
std::vector<CipLabelEntry> collect_label_entries(const std::vector<Configuration>& configurations);
std::expected<void, CipLabelerError> write_label_entries(model::TopologyBlock& topology,
                                                         const std::vector<CipLabelEntry>& entries);
std::string neighbor_order_text(std::span<const uint32_t> order);

struct CipLabelOutcome {
  // Absent when the caller's topology needed no change.
  std::optional<model::TopologyBlock> topology;
  model::properties::MoleculeProperties properties;
  bool interrupted = false;
};

// Labels the molecule; the caller's blocks are never changed.
std::expected<CipLabelOutcome, CipLabelerError> assign_cip_labels(
    const model::TopologyBlock& topology, const model::properties::MoleculeProperties& properties,
    const CipLabelOptions& options, std::optional<std::vector<int32_t>> implicit_hydrogens = std::nullopt,
    const rings::RingInfo* ring_info = nullptr);

}  // namespace brevantis::cip
