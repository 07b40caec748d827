#pragma once

// What the Python entry points that write MOL blocks share: the writer's
// options class and what the writer reads of a molecule.

#include "formats/mol_write/mol_block.hpp"
#include "operations/molecule.hpp"
#include "python/binding/binding.hpp"

namespace brevantis::py {
BV_PY_CLASS(::brevantis::formats::mol_write::MolBlockWriteParams, "MolBlockWriteParams", WithDict);
}  // namespace brevantis::py

namespace brevantis::py::formats {

inline ::brevantis::formats::mol_write::MolWriteSource mol_source(const operations::Molecule& m) {
  return {&m.topology(),
          &m.coordinates(),
          &m.properties(),
          m.derived_cache().valid_valence_cache(),
          m.derived_cache().valid_ring_info_a(),
          true,
          true};
}

}  // namespace brevantis::py::formats
