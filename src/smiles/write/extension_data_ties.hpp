#pragma once

// Canonical ranks see the graph and its labels, not the data an extension
// block writes per atom (labels, values, atom properties, substance groups,
// link nodes). Atoms the ranks cannot tell apart are written in whichever
// order their ties break, and the block's positions would follow the
// input's atom order; ranking them by that data as a last resort fixes it.

#include <cstdint>
#include <expected>
#include <span>
#include <vector>

#include "smiles/smiles_errors.hpp"
#include "smiles/write/writer_params.hpp"

namespace brevantis::smiles::writer {

// By atom: the place of the atom's extension data among the molecule's
// distinct ones (0 for none), or empty when no atom has any. Equal data give
// equal values whatever the atom order.
std::expected<std::vector<uint64_t>, SmilesError> extension_data_ranks(const DetachedMoleculeView& view);

}  // namespace brevantis::smiles::writer
