#pragma once

// Canonical isomeric text of a molecule with "or" and "and" groups.
//
// Flipping every member of such a group describes the same molecule, so
// the text must not depend on which of the group's readings the molecule
// holds. The canonical ranks and the groups' normal form see to most of
// it, but ring stereo and the configurations read around a centre still
// follow the tags as held: the text is written for every reading of the
// groups (up to `kMostReadGroups` groups) and the least is kept, by its
// text and then by the output positions of each group's members.

#include <cstddef>
#include <expected>
#include <functional>
#include <vector>

#include "model/topology.hpp"
#include "smiles/smiles_errors.hpp"
#include "smiles/write/writer_params.hpp"

namespace brevantis::smiles::writer {

inline constexpr size_t kMostReadGroups = 4;

// The "or" and "and" groups holding a tetrahedral centre, by position.
std::vector<size_t> groups_with_two_readings(const model::TopologyBlock& topology);

// One write of a molecule; the output order is recorded.
using GroupReadingWrite = std::function<std::expected<SmilesWriteOutput, SmilesError>(const DetachedMoleculeView&)>;

// The least of the writes of every reading of `groups` (at most
// `kMostReadGroups`), the molecule as held first: a reading's write that
// fails fails the whole.
std::expected<SmilesWriteOutput, SmilesError> write_least_group_reading(const DetachedMoleculeView& view,
                                                                        const std::vector<size_t>& groups,
                                                                        const GroupReadingWrite& write);

}  // namespace brevantis::smiles::writer
