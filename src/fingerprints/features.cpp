/*
 * Gives each atom a 32-bit word whose bits tell which patterns match it, for the built-in patterns
 * or a caller's. Patterns are compiled ahead of matching, and a pattern's place in its list fixes
 * its bit, so both sources feed the same matching step. That step prepares the molecule once, runs
 * the patterns over it one after another and ORs each hit into the atom's word.
 */
#include "fingerprints/features.hpp"

#include <array>
#include <string_view>

#include "fingerprints/invariants.hpp"
#include "search/matcher.hpp"
#include "search/search_errors.hpp"
#include "search/target.hpp"
#include "smarts/parse.hpp"

namespace brevantis::fingerprints::invariants {

namespace {

// The order is part of the result: entry i sets bit i, so moving an entry changes the words of the
// atoms it matches. Each pattern is one bracketed atom, with neighbours only inside $(...), so a
// match marks a single atom: for an acid group its C or S, not the oxygens. A neutral aromatic n
// without hydrogen matches entries 1 and 2 and gets 2 | 4 = 6.
constexpr std::array<std::string_view, 6> kFeatureSmarts{
    // hydrogen-bond donor
    "[$([N;!H0;v3,v4&+1]),$([O,S;H1;+0]),n&H1&+0]",
    // hydrogen-bond acceptor
    "[$([O,S;H1;v2;!$(*-*=[O,N,P,S])]),$([O,S;H0;v2]),$([O,S;-]),$([N;v3;!$(N-*=[O,N,P,S])]),n&H0&+0,$([o,s;+0;!$("
    "[o,s]:n);!$([o,s]:c:n)])]",
    // aromatic
    "[a]",
    // halogen
    "[F,Cl,Br,I]",
    // basic
    "[#7;+,$([N;H2&+0][$([C,a]);!$([C,a](=O))]),$([N;H1&+0]([$([C,a]);!$([C,a](=O))])[$([C,a]);!$([C,a](=O))]),$("
    "[N;H0&+0]([C;!$(C(=O))])([C;!$(C(=O))])[C;!$(C(=O))])]",
    // acidic
    "[$([C,S](=[O,S,P])-[O;H1,-1])]",
};

std::expected<std::vector<search::CompiledQuery>, smarts::SmartsParseError> compile_feature_patterns() {
  std::vector<search::CompiledQuery> out;
  for (std::string_view text : kFeatureSmarts) {
    auto graph = smarts::from_smarts(text);
    if (!graph) return std::unexpected(std::move(graph.error()));
    out.push_back(search::matcher::compute_matching_order(std::move(*graph)));
  }
  return out;
}

std::unexpected<MorganGeneratorError> fail(MorganGeneratorError e) { return std::unexpected(std::move(e)); }

}  // namespace

const std::expected<std::vector<search::CompiledQuery>, smarts::SmartsParseError>& feature_patterns() {
  static const auto table = compile_feature_patterns();
  return table;
}

std::shared_ptr<const std::vector<search::CompiledQuery>> compile_patterns(
    std::span<const model::query::QueryGraph> graphs) {
  auto compiled = std::make_shared<std::vector<search::CompiledQuery>>();
  compiled->reserve(graphs.size());
  for (const auto& graph : graphs) {
    compiled->push_back(search::matcher::compute_matching_order(model::query::QueryGraph::clone_graph(graph, false)));
  }
  return compiled;
}

std::expected<void, MorganGeneratorError> feature_invariants_with_patterns(
    std::span<const search::CompiledQuery> patterns, const model::TopologyBlock& topology,
    const rings::RingInfo* rings, const valence::ValenceCache* valences, std::vector<uint32_t>& out) {
  if (rings == nullptr) {
    return fail(MorganGeneratorError::Fingerprint{FingerprintError::PreconditionViolation{"RingInfo not initialized"}});
  }
  // Atoms that no pattern hits keep this 0. A failure further down can leave the bits of earlier
  // patterns in `out`.
  out.assign(topology.atom_count(), 0);
  search::PreparedTarget target;
  if (auto ok = search::target::prepare_target(search::MatchTarget::of(topology, rings, valences), *rings, valences,
                                               target);
      !ok) {
    return fail(MorganGeneratorError::QueryMatchContext{std::move(ok.error())});
  }
  const search::SubstructMatchParams params;
  for (size_t i = 0; i < patterns.size(); ++i) {
    // A 32-bit shift is defined only for i below 32. The test sits inside the loop, so the first
    // 32 patterns still run, and a matching error among them is reported instead.
    if (i >= 32) {
      return fail(MorganGeneratorError::Fingerprint{
          FingerprintError::UndefinedArithmetic{"FingerprintUtil::getFeatureInvariants (1 << i)"}});
    }
    auto maps = search::matcher::substruct_atom_maps_compiled(target, patterns[i], params);
    if (!maps) return fail(MorganGeneratorError::SubstructMatch{std::move(maps.error())});
    for (const auto& map : *maps) {
      for (int64_t atom : map) {
        if (atom >= 0 && static_cast<size_t>(atom) < out.size()) out[static_cast<size_t>(atom)] |= 1u << i;
      }
    }
  }
  return {};
}

std::expected<void, MorganGeneratorError> feature_invariants(const model::TopologyBlock& topology,
                                                             const rings::RingInfo* rings,
                                                             const valence::ValenceCache* valences,
                                                             std::vector<uint32_t>& out) {
  const auto& table = feature_patterns();
  // The error is copied, not moved, because later calls read the same table.
  if (!table) return fail(MorganGeneratorError::SmartsParse{table.error()});
  return feature_invariants_with_patterns(*table, topology, rings, valences, out);
}

}  // namespace brevantis::fingerprints::invariants
