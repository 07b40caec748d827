#pragma once

// Feature invariants: one bit per pharmacophore-like pattern an atom
// matches (donor, acceptor, aromatic, halogen, basic, acidic), so that
// atoms of different elements playing the same part look alike.

#include <cstdint>
#include <expected>
#include <memory>
#include <span>
#include <vector>

#include "fingerprints/fingerprint_errors.hpp"
#include "model/topology.hpp"
#include "rings/ring_info.hpp"
#include "search/compiled_query.hpp"
#include "smarts/smarts_errors.hpp"
#include "valence/valence_cache.hpp"

namespace brevantis::fingerprints::invariants {

// The six built-in patterns, compiled on first use by any thread; a compile
// failure is kept and reported to every caller.
const std::expected<std::vector<search::CompiledQuery>, smarts::SmartsParseError>& feature_patterns();

// A caller's patterns compiled for matching, each from a copy of its graph
// of its own, so that later changes to the given graphs do not reach them.
std::shared_ptr<const std::vector<search::CompiledQuery>> compile_patterns(
    std::span<const model::query::QueryGraph> graphs);

// Bit i of an atom's word is set when pattern i matches with the atom in it.
// More than 32 patterns cannot be told apart and fail.
std::expected<void, MorganGeneratorError> feature_invariants_with_patterns(
    std::span<const search::CompiledQuery> patterns, const model::TopologyBlock& topology,
    const rings::RingInfo* rings, const valence::ValenceCache* valences, std::vector<uint32_t>& out);

}  // namespace brevantis::fingerprints::invariants
