#pragma once

// SMILES text, optionally followed by a CXSMILES extension block and a name,
// to the owned blocks of a new molecule.

#include <expected>
#include <string_view>
#include <vector>

#include "model/atom.hpp"
#include "model/bond.hpp"
#include "smiles/read/molecule_parts.hpp"
#include "smiles/read/parse_params.hpp"
#include "smiles/read/ring_closures.hpp"
#include "smiles/read/scanner.hpp"
#include "smiles/smiles_errors.hpp"

namespace brevantis::smiles {

// A parser keeps its working buffers between calls; reuse one to parse many
// texts without allocating per atom. Nothing else survives a call.
class SmilesParser {
 public:
  // With `run_pipeline` the parser also removes hydrogens or sanitizes and
  // finalises stereo (see parse_pipeline.hpp); without it, the caller does.
  // Error offsets are byte positions in the SMILES part after replacement
  // and trimming.
  std::expected<MoleculeParts, SmilesError> parse(std::string_view text, const SmilesParseParams& params,
                                                  bool run_pipeline);

 private:
  // `parse` into the parts the caller holds; on failure they are for the
  // caller to drop.
  std::expected<void, SmilesError> parse_into(std::string_view text, const SmilesParseParams& params,
                                              bool run_pipeline, MoleculeParts& parts);
  // Into `out`, left as it was on failure.
  std::expected<void, SmilesError> build_topology(std::string_view smiles, bool keep_ring_indices,
                                                  model::TopologyBlock& out);

  Scanner scanner_;
  ScanResult scan_;
  RingClosureWork ring_work_;
};

// Parses with a parser private to the calling thread.
std::expected<MoleculeParts, SmilesError> parse_smiles(std::string_view text, const SmilesParseParams& params,
                                                       bool run_pipeline);

}  // namespace brevantis::smiles
