#pragma once
// Computed properties are derived from the structure; adding or removing
// hydrogen atoms makes them stale, so both clear them before editing.

#include <expected>
#include <span>

#include "hydrogens/hydrogens_errors.hpp"
#include "model/atom.hpp"
#include "model/bond.hpp"
#include "model/properties/molecule_properties.hpp"
#include "model/topology.hpp"

namespace brevantis::hydrogens {

bool has_computed(const model::properties::PropertyStore& store);

// The molecule's store first, then every atom's, then every bond's.
std::expected<void, HydrogenError> clear_computed_rows(std::span<model::Atom> atoms,
                                                       std::span<model::Bond> bonds,
                                                       model::properties::MoleculeProperties& properties);

// Whether `clear_computed_rows` could refuse these stores: some computed
// list is of another kind than texts. Looks only into stores whose key mask
// names a computed list.
bool clearing_computed_may_fail(const model::TopologyBlock& topology,
                                const model::properties::MoleculeProperties& properties);

// As `clear_computed_rows`; the block is rebuilt only when a row holds one.
std::expected<void, HydrogenError> clear_computed(model::TopologyBlock& topology,
                                                  model::properties::MoleculeProperties& properties);

}  // namespace brevantis::hydrogens
