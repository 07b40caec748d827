#pragma once

// The field writers of an extension block. Each returns the text of its
// field, or the empty text when there is nothing to say; the block writer
// adds the separators. Atoms and bonds are written as their output
// positions: indices into the atom and bond orders of the SMILES writer.

#include <expected>
#include <span>
#include <string>
#include <vector>

#include "model/coordinates.hpp"
#include "model/properties/molecule_properties.hpp"
#include "model/topology.hpp"
#include "rings/ring_info.hpp"
#include "smiles/smiles_errors.hpp"
#include "stereo/atropisomer/atropisomer_detect.hpp"
#include "stereo/atropisomer/wedge_state.hpp"

namespace brevantis::smiles::cx {

using stereo::atropisomer::WedgeMap;

// Atom labels and values: the bodies between the "$" marks.
std::expected<std::string, SmilesError> write_atom_labels(const model::TopologyBlock& topology,
                                                          std::span<const size_t> atom_order);
std::expected<std::string, SmilesError> write_atom_values(const model::TopologyBlock& topology,
                                                          std::span<const size_t> atom_order);
std::string write_radicals(const model::TopologyBlock& topology, std::span<const size_t> atom_order);
std::expected<std::string, SmilesError> write_atom_properties(const model::TopologyBlock& topology,
                                                              std::span<const size_t> atom_order);

// "w:", "wD:" and "wU:" groups. Wedge and hash bonds are written only with
// coordinates, except next to an atropisomer axis. A centre without a drawn
// mark of its own is drawn on the bond `wedges` chose for it, as the
// conformer shows it. No mark starts at an atom `unstated` flags (see
// `write_stereo_groups`).
std::expected<std::string, SmilesError> write_bond_configuration(
    const model::TopologyBlock& topology, std::span<const size_t> atom_order,
    std::span<const size_t> bond_order, bool has_coordinates, bool atropisomer_only, const WedgeMap& wedges,
    const stereo::atropisomer::ConformerChoice& conformer, std::span<const uint8_t> unstated = {});
// "c:", "t:" and "ctu:" for double bonds in rings of eight or more atoms.
std::string write_ring_double_bond_stereo(const model::TopologyBlock& topology,
                                          std::span<const size_t> atom_order,
                                          std::span<const size_t> bond_order, const rings::RingInfo& rings);

std::expected<std::string, SmilesError> write_link_nodes(const model::TopologyBlock& topology,
                                                         const model::properties::PropertyStore& properties,
                                                         std::span<const size_t> atom_order);
// `unstated`, by atom (or empty): atoms written without a configuration of
// their own (a fragment that leaves out one of their bonds), which no group
// lists.
std::expected<std::string, SmilesError> write_stereo_groups(const model::TopologyBlock& topology,
                                                            std::span<const size_t> atom_order,
                                                            const WedgeMap& wedges,
                                                            std::span<const uint8_t> unstated = {});
// The same field from the atoms each group covers (one list per group, in
// group order), for a caller that collects them and reports their failure
// itself.
std::string write_stereo_groups_covering(const model::TopologyBlock& topology,
                                         std::span<const size_t> atom_order,
                                         std::span<const std::vector<AtomId>> covered);

std::expected<std::string, SmilesError> write_data_sgroups(const model::TopologyBlock& topology,
                                                           std::span<const size_t> atom_order);
std::expected<std::string, SmilesError> write_polymer_sgroups(const model::TopologyBlock& topology,
                                                              std::span<const size_t> atom_order,
                                                              std::span<const size_t> bond_order);
std::expected<std::string, SmilesError> write_sgroup_hierarchy(const model::TopologyBlock& topology,
                                                               bool data_groups, bool polymer_groups);

}  // namespace brevantis::smiles::cx
