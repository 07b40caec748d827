#pragma once

// The alignment option, value and result classes, and the records behind
// the option classes whose Python form differs from the core's parameters.

#include <cstdint>
#include <optional>
#include <vector>

#include "alignment/alignment.hpp"
#include "alignment/best_alignment.hpp"
#include "python/binding/binding.hpp"

namespace brevantis::py::alignment {

using ::brevantis::alignment::AtomMap;

// Conformer ids are signed: negative selects the first 3D conformer.
// `max_matches` is kept as given; the requests read it as a count.
struct BestAlignmentRecord {
  int32_t probe_conformer_id = -1;
  int32_t reference_conformer_id = -1;
  std::vector<AtomMap> atom_maps;
  std::optional<std::vector<double>> weights;
  bool reflect = false;
  uint32_t max_iterations = 50;
  int32_t max_matches = 1000000;
  bool symmetrize_conjugated_terminal_groups = true;
  bool ignore_hydrogens = true;
  int32_t num_threads = 1;
};

struct CoordinateRmsdRecord {
  int32_t probe_conformer_id = -1;
  int32_t reference_conformer_id = -1;
  std::vector<AtomMap> atom_maps;
  std::optional<std::vector<double>> weights;
  int32_t max_matches = 1000000;
  bool symmetrize_conjugated_terminal_groups = true;
};

struct AllConformerRmsdRecord {
  std::vector<AtomMap> atom_maps;
  std::optional<std::vector<double>> weights;
  int32_t max_matches = 1000000;
  bool symmetrize_conjugated_terminal_groups = true;
  bool ignore_hydrogens = true;
  int32_t num_threads = 1;
};

struct TransformValue {
  ::brevantis::alignment::AlignmentTransform matrix;
};

}  // namespace brevantis::py::alignment

namespace brevantis::py {

BV_PY_CLASS(::brevantis::alignment::AtomPair, "AlignmentAtomMap", Plain);
BV_PY_CLASS(::brevantis::alignment::AlignmentParameters, "AlignmentParameters", WithDict);
BV_PY_CLASS(alignment::BestAlignmentRecord, "BestAlignmentParameters", WithDict);
BV_PY_CLASS(alignment::CoordinateRmsdRecord, "CoordinateRmsdParameters", WithDict);
BV_PY_CLASS(alignment::AllConformerRmsdRecord, "AllConformerRmsdParameters", WithDict);
BV_PY_CLASS(::brevantis::alignment::ConformerAlignmentParameters, "ConformerAlignmentParameters", WithDict);
BV_PY_CLASS(::brevantis::alignment::AlignmentResult, "AlignmentResult", Plain);
BV_PY_CLASS(alignment::TransformValue, "AlignmentTransform", Plain);
BV_PY_CLASS(::brevantis::alignment::ConformerRmsd, "ConformerRmsd", Plain);
BV_PY_CLASS(::brevantis::alignment::ConformerAlignmentReport, "ConformerAlignmentReport", Plain);

}  // namespace brevantis::py
