#pragma once

// Molecules of a data file under tests/data, parsed and sanitized once, with
// the ring families and valences searches read, for benchmarks that time
// only what comes after perception.

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "data_lines.hpp"
#include "rings/ring_families.hpp"
#include "sanitize/sanitize.hpp"
#include "sanitize/sanitize_operations.hpp"
#include "smiles/read/parse.hpp"

namespace brevantis::bench {

struct PerceivedMolecule {
  model::TopologyBlock topology = model::TopologyBlock::empty();
  valence::ValenceCache valences;
  rings::RingInfo rings;
};

// One molecule, or nullptr when it fails to parse or sanitize.
inline std::unique_ptr<PerceivedMolecule> perceive(std::string_view smiles) {
  auto parsed = smiles::parse_smiles(smiles, {}, true);
  if (!parsed) return nullptr;
  auto outcome = sanitize::sanitize_mol(std::move(parsed->topology), sanitize::SanitizeOperations::kAllBits);
  if (!outcome) return nullptr;
  auto ring_info = rings::ring_info_with_families(outcome->topology, false);
  if (!ring_info) return nullptr;
  auto m = std::make_unique<PerceivedMolecule>();
  m->valences = outcome->valences();
  m->topology = std::move(outcome->topology);
  m->rings = std::move(*ring_info);
  return m;
}

// At most `count` molecules from the first `lines` lines; lines that fail
// to parse or sanitize are skipped.
inline std::vector<std::unique_ptr<PerceivedMolecule>> read_perceived_molecules(std::string_view file,
                                                                                 size_t lines, size_t count) {
  std::vector<std::unique_ptr<PerceivedMolecule>> out;
  for (const std::string& line : read_data_lines(file, lines)) {
    if (out.size() == count) break;
    if (auto m = perceive(line)) out.push_back(std::move(m));
  }
  return out;
}

}  // namespace brevantis::bench
