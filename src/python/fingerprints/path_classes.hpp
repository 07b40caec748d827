#pragma once

// The bound classes of the path, layered, pattern and MACCS fingerprints.

#include "fingerprints/layered_fingerprint.hpp"
#include "fingerprints/maccs_keys.hpp"
#include "fingerprints/path_fingerprint.hpp"
#include "fingerprints/pattern_fingerprint.hpp"
#include "python/binding.hpp"

namespace brevantis::py {

BV_PY_CLASS(::brevantis::fingerprints::TopologicalFingerprintParams, "TopologicalFingerprintParams",
            WithDict);
BV_PY_CLASS(::brevantis::fingerprints::TopologicalFingerprintOutputRequest,
            "TopologicalFingerprintOutputRequest", WithDict);
BV_PY_CLASS(::brevantis::fingerprints::TopologicalFingerprintResult, "TopologicalFingerprintResult", Plain);
BV_PY_CLASS(::brevantis::fingerprints::LayeredFingerprintParams, "LayeredFingerprintParams", WithDict);
BV_PY_CLASS(::brevantis::fingerprints::LayeredFingerprintResult, "LayeredFingerprintResult", Plain);
BV_PY_CLASS(::brevantis::fingerprints::LayeredFingerprintLayers, "LayeredFingerprintLayers", Plain);
BV_PY_CLASS(::brevantis::fingerprints::PatternFingerprintParams, "PatternFingerprintParams", WithDict);
BV_PY_CLASS(::brevantis::fingerprints::MaccsFingerprintParams, "MaccsFingerprintParams", WithDict);

}  // namespace brevantis::py
