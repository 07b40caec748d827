#pragma once

// Splitting a molecule into one detached, sanitized molecule per connected
// piece, in the order of each piece's lowest atom.

#include <expected>
#include <utility>
#include <vector>

#include "fragments/fragment_errors.hpp"
#include "fragments/fragment_parts.hpp"
#include "paths/components.hpp"

namespace brevantis::fragments {

using FragmentList = std::vector<std::pair<FragmentParts, FragmentPerception>>;

// Reads its inputs only. The first failure ends the call and nothing is
// returned.
std::expected<FragmentList, MoleculeFragmentsError> get_mol_frags(const model::TopologyBlock& topology,
                                                                  const model::CoordinateView& coordinates,
                                                                  const model::properties::MoleculeProperties& properties,
                                                                  const FragmentDerivedRequest& request);

// The fragments before their final sanitization. A molecule of one piece is
// copied whole. Of several, a one-atom piece, or a piece without stereo or
// group content among four or more, takes the subset copy; the others the
// copy with deletion, which carries what the editor carries. Each piece's
// atom list moves into its fragment.
std::expected<std::vector<FragmentParts>, FragmentBuildError> build_fragments(
    const model::TopologyBlock& topology, const model::CoordinateView& coordinates,
    const model::properties::MoleculeProperties& properties, const FragmentDerivedRequest& request,
    paths::ConnectedComponents components);

}  // namespace brevantis::fragments
