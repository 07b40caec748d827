/*
 * Ties each native option or result type to its Python class name, one macro line per class. The
 * option types, which are built from field tables, take WithDict, while the results and the layer
 * mask take Plain. A class also needs its static slot and spec defined and an add_class call, both
 * found in path_fingerprints.cpp.
 */
#pragma once

// The bound classes of the path, layered, pattern and MACCS fingerprints.

#include "fingerprints/maccs/maccs_keys.hpp"
#include "fingerprints/pattern/pattern_fingerprint.hpp"
#include "fingerprints/topological/layered_fingerprint.hpp"
#include "fingerprints/topological/path_fingerprint.hpp"
#include "python/binding/binding.hpp"

namespace brevantis::py {

// Names are spelled from the global namespace because brevantis::py has a nested fingerprints
// namespace that a bare fingerprints:: could find first.
BV_PY_CLASS(::brevantis::fingerprints::topological::TopologicalFingerprintParams, "TopologicalFingerprintParams",
            WithDict);
BV_PY_CLASS(::brevantis::fingerprints::topological::TopologicalFingerprintOutputRequest,
            "TopologicalFingerprintOutputRequest", WithDict);
BV_PY_CLASS(::brevantis::fingerprints::topological::TopologicalFingerprintResult, "TopologicalFingerprintResult", Plain);
BV_PY_CLASS(::brevantis::fingerprints::topological::TopologicalFingerprintOutput, "TopologicalFingerprintOutput", Plain);
BV_PY_CLASS(::brevantis::fingerprints::topological::LayeredFingerprintParams, "LayeredFingerprintParams", WithDict);
BV_PY_CLASS(::brevantis::fingerprints::topological::LayeredFingerprintResult, "LayeredFingerprintResult", Plain);
BV_PY_CLASS(::brevantis::fingerprints::topological::LayeredFingerprintLayers, "LayeredFingerprintLayers", Plain);
BV_PY_CLASS(::brevantis::fingerprints::pattern::PatternFingerprintParams, "PatternFingerprintParams", WithDict);
BV_PY_CLASS(::brevantis::fingerprints::maccs::MaccsFingerprintParams, "MaccsFingerprintParams", WithDict);

}  // namespace brevantis::py
