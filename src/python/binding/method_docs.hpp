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
