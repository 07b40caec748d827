#pragma once

// The docstring patterns that Molecule methods and option classes share;
// each method declaration supplies only its action phrase. Macros, so that
// the texts join into one literal at compile time.

// A copy form: the result is a new molecule.
#define BV_DOC_COPY(action) \
  "Apply to a new molecule and return the result: " action ". The source molecule is unchanged."
// An in-place form: the receiver changes only when the whole operation succeeds.
#define BV_DOC_IN_PLACE(action)                                                                       \
  "In place, " action ". Copy-on-write isolates other molecule values; errors do not commit partial " \
                      "changes."
// Appended to a method that takes an option object.
#define BV_DOC_WITH_PARAMS " Uses the supplied configuration object."
// An option class.
#define BV_DOC_OPTIONS(what)                                              \
  "Writable configuration for " what                                      \
  ".\n\nSet fields in the constructor or assign them afterward. Omitted " \
  "values use the\ndocumented constructor defaults; invalid assignments leave the previous value unchanged."
// A fingerprint of the molecule: the kind word ("morgan", "atom pair"), the
// output phrase ("fixed-width bit fingerprints", "folded feature counts",
// "sparse feature bits", "sparse feature counts") and the ending ("." or a
// clause of its own that ends the sentence).
#define BV_DOC_FINGERPRINT(kind, output, ending) \
  "Compute " kind " " output " for this molecule without changing its graph or coordinates" ending
#define BV_FP_BITS "fixed-width bit fingerprints"
#define BV_FP_COUNTS "folded feature counts"
#define BV_FP_SPARSE "sparse feature bits"
#define BV_FP_SPARSE_COUNTS "sparse feature counts"
// The ending of the forms that run a shared generator object.
#define BV_FP_WITH_GENERATOR " using the supplied generator and per-call options."
