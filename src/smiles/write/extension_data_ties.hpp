#pragma once

// Canonical ranks see the graph and its labels, not the data an extension
// block writes per atom (labels, values, atom properties, substance groups,
// link nodes). Atoms the ranks cannot tell apart are written in whichever
// order their ties break, and the block's positions would follow the
// input's atom order; ranking them by that data as a last resort fixes it.

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <vector>

#include "smiles/smiles_errors.hpp"
#include "smiles/write/writer_params.hpp"
#include "smiles/write/writer_rows.hpp"

namespace brevantis::smiles::writer {

// By atom: the place of the atom's extension data among the molecule's
// distinct ones (0 for none), or empty when no atom has any. Equal data give
// equal values whatever the atom order.
std::expected<std::vector<uint64_t>, SmilesError> extension_data_ranks(const DetachedMoleculeView& view);

// `rows` with each class of `classes` (the untied ranks of the atoms, by
// atom) split by the atoms' `data` (as `extension_data_ranks` gives it),
// for the ranking to compare first: each atom of `atoms` carries its class,
// then its data, as its ranking number; atoms with data go before those
// without, as texts tend to name their labelled ends first. None when no
// class of `atoms` holds unlike data, or a number would not fit.
std::expected<std::optional<WriterRows>, SmilesError> rows_split_by_extension_data(
    const WriterRows& rows, std::span<const size_t> atoms, std::span<const int64_t> classes,
    std::span<const uint64_t> data);

}  // namespace brevantis::smiles::writer
