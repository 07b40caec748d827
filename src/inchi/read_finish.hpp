#pragma once

// Finishing a graph read from InChI: clean-up of charge-separated groups,
// sanitization or hydrogen removal as asked, the final stereo assignment,
// and the parts of the molecule.

#include <expected>

#include "inchi/adapter_graph.hpp"
#include "inchi/from_inchi.hpp"
#include "inchi/inchi_errors.hpp"

namespace brevantis::inchi {

std::expected<InchiMoleculeParts, InchiError> finish_inchi_graph(AdapterGraph graph,
                                                                 const InchiReadParams& params);

}  // namespace brevantis::inchi
