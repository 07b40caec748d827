// The four bulk fingerprint runs that the Morgan and the topological-torsion
// generators share: one parameter list and one docstring per output kind, so
// that the two classes cannot drift apart.

#pragma once

#include "python/binding/binding.hpp"

namespace brevantis::py::fingerprints {

// `molecules` by position or keyword, `num_threads` by keyword only.
#define BV_BULK_PARAMS                                                    \
  ParamInfo{"molecules", "The molecules, fingerprinted in input order."}, \
      ParamInfo{"num_threads", "Worker threads; 0 or less counts back from the usable processors.", "1", true}

inline constexpr const char* kBulkFingerprintsDoc =
    "Generate fixed-width bit fingerprints for the supplied molecules in input order using this generator and the "
    "per-call parameters.";
inline constexpr const char* kBulkCountsDoc =
    "Generate folded count fingerprints for the supplied molecules in input order using this generator and the "
    "per-call parameters.";
inline constexpr const char* kBulkSparseFingerprintsDoc =
    "Generate sparse bit fingerprints for the supplied molecules in input order using this generator and the "
    "per-call parameters.";
inline constexpr const char* kBulkSparseCountsDoc =
    "Generate sparse count fingerprints for the supplied molecules in input order using this generator and the "
    "per-call parameters.";

}  // namespace brevantis::py::fingerprints
