/*
 * Scores a tautomer as three parts: aromatic rings, weighted substructure matches, and a penalty
 * for hydrogens on certain heavier heteroatoms. tautomer_score is the full path: it makes sure
 * ring families are present, takes the ring part from them, then hands that number and a view
 * carrying the same rings to the function that adds the other two parts. The default terms pair
 * each SMARTS pattern with a weight and, in most cases, a looser pattern. term_is_active uses that
 * looser pattern and a list of elements to tell whether a term can matter for a molecule at all.
 * Failures in ring finding, matching or valence come back as a TautomerRunError.
 */
#include "tautomers/score.hpp"

#include <algorithm>
#include <utility>

#include "rings/ring_families.hpp"
#include "search/compiled_query.hpp"
#include "search/matcher.hpp"
#include "valence/valence_errors.hpp"

namespace brevantis::tautomers::score {

namespace {

std::expected<uint64_t, TautomerRunError> unique_match_count(const model::query::QueryGraph& pattern,
                                                             const search::MatchTarget& target) {
  const search::CompiledQuery compiled = search::matcher::compute_matching_order(pattern);
  auto count = search::matcher::substruct_matches_computing_facts(target, compiled, search::SubstructMatchParams{});
  if (!count) return std::unexpected(TautomerRunError::Match{std::move(count).error()});
  return *count;
}

// Atomic numbers of P, S, Se and Te; hydrogens on N and O carry no penalty here.
bool is_hetero_hydrogen_element(uint8_t element) {
  return element == 15 || element == 16 || element == 34 || element == 52;
}

}  // namespace

// Ring families must already be held, since nothing is computed here. A ring counts only if every
// one of its bonds is aromatic: 250 when all its atoms are carbon, otherwise 100. Fused rings
// count separately, so a fully aromatic quinoline gives 250 + 100 = 350.
std::expected<int32_t, rings::RingFindingError> ring_score(const model::TopologyBlock& topology,
                                                           const rings::RingInfo* ring_info) {
  if (ring_info == nullptr || !holds_ring_families(*ring_info)) {
    return std::unexpected(rings::RingFindingError::Value{"tautomer score requires retained SymmSSSR cache"});
  }
  const auto& bonds = topology.bonds();
  const auto& atoms = topology.atoms();
  int32_t total = 0;
  for (const auto& ring : ring_info->bond_rings) {
    bool aromatic = true;
    bool all_carbon = true;
    for (const size_t b : ring) {
      const model::Bond& bond = bonds[b];
      if (!bond.is_aromatic) {
        aromatic = false;
        // Leaving early may leave all_carbon unsettled, which is harmless because it is read only
        // for aromatic rings.
        break;
      }
      if (atoms[bond.begin.value].element != 6 || atoms[bond.end.value].element != 6) all_carbon = false;
    }
    if (aromatic) total += all_carbon ? 250 : 100;
  }
  return total;
}

std::expected<uint64_t, TautomerRunError> term_match_count(const TautomerMoleculeView& view,
                                                           const TautomerScoreTerm& term) {
  // A term without a pattern, or with an empty one, adds nothing and is not an error.
  if (!term.pattern || term.pattern->atoms.empty()) return 0;
  return unique_match_count(*term.pattern, search::MatchTarget::of(*view.topology, view.ring_info, view.valences));
}

std::expected<TautomerScore, TautomerRunError> substructure_and_hetero_hydrogen_score(
    const TautomerMoleculeView& view, std::span<const TautomerScoreTerm> terms, int32_t ring) {
  TautomerScore score;
  score.ring = ring;
  const model::TopologyBlock& topology = *view.topology;
  uint32_t pattern_sum = 0;
  for (const auto& term : terms) {
    auto count = term_match_count(view, term);
    if (!count) return std::unexpected(std::move(count).error());
    // Unsigned arithmetic keeps overflow defined and still handles negative weights: two matches
    // at -4 wrap to 2^32 - 8, which the cast after the loop turns back into -8.
    pattern_sum += static_cast<uint32_t>(*count) * static_cast<uint32_t>(term.score);
  }
  score.substructure = static_cast<int32_t>(pattern_sum);
  for (size_t i = 0; i < topology.atom_count(); ++i) {
    const model::Atom& atom = topology.atoms()[i];
    if (!is_hetero_hydrogen_element(atom.element)) continue;
    int64_t hydrogens = atom.properties.explicit_hydrogens;
    // With no_implicit set, the explicit count is the whole count, so valences are needed only
    // when a listed element lacks that flag.
    if (!atom.properties.no_implicit) {
      if (view.valences == nullptr) {
        return std::unexpected(
            TautomerRunError::Valence{valence::ValenceError::ImplicitValenceCacheNotInitialized{atom.id}});
      }
      auto total = total_hydrogens(topology, *view.valences, i);
      if (!total) return std::unexpected(std::move(total).error());
      hydrogens = *total;
    }
    // Each hydrogen costs one point, so a single SH group gives -1.
    score.hetero_hydrogen -= static_cast<int32_t>(hydrogens);
  }
  return score;
}

std::expected<TautomerScore, TautomerRunError> tautomer_score(const TautomerMoleculeView& view,
                                                              std::span<const TautomerScoreTerm> terms) {
  rings::RingInfo local;
  // When the view has a ring slot, families found here are written into the caller's object and
  // can be reused; otherwise they live in the local, which must outlast the matching below.
  rings::RingInfo* slot = view.ring_info != nullptr ? view.ring_info : &local;
  if (!holds_ring_families(*slot)) {
    auto found = rings::ring_info_with_families(*view.topology, false);
    if (!found) return std::unexpected(TautomerRunError::Rings{std::move(found).error()});
    *slot = std::move(*found);
  }
  auto ring = ring_score(*view.topology, slot);
  if (!ring) return std::unexpected(TautomerRunError::Rings{std::move(ring).error()});
  // The copy lets the terms match against the filled slot even when the caller's view had no ring
  // info.
  TautomerMoleculeView with_rings = view;
  with_rings.ring_info = slot;
  return substructure_and_hetero_hydrogen_score(with_rings, terms, *ring);
}

const std::vector<TautomerScoreTerm>& default_score_terms() {
  // Built once, on the first call, and shared by reference afterwards.
  static const std::vector<TautomerScoreTerm> terms = [] {
    std::vector<TautomerScoreTerm> out;
    out.push_back(score_term_from_smarts("benzoquinone", "[#6]1([#6]=[#6][#6]([#6]=[#6]1)=,:[N,S,O])=,:[N,S,O]", 25,
                                         {6}, "[#6]1(~[#6]~[#6]~[#6](~[#6]~[#6]~1)~[N,S,O])~[N,S,O]"));
    out.push_back(score_term_from_smarts("oxim", "[#6]=[N][OH]", 4, {6, 7, 8}, "[#6]~[#7]~[#8]"));
    out.push_back(score_term_from_smarts("C=O", "[#6]=,:[#8]", 2, {6, 8}, "[#6]~[#8]"));
    out.push_back(score_term_from_smarts("N=O", "[#7]=,:[#8]", 2, {7, 8}, "[#7]~[#8]"));
    out.push_back(score_term_from_smarts("P=O", "[#15]=,:[#8]", 2, {15, 8}, "[#15]~[#8]"));
    out.push_back(score_term_from_smarts("C=hetero", "[C]=[!#1;!#6]", 1, {6}, "[C]~[!#1;!#6]"));
    out.push_back(score_term_from_smarts("C(=hetero)-hetero", "[C](=[!#1;!#6])[!#1;!#6]", 2, {6},
                                         "[C](~[!#1;!#6])~[!#1;!#6]"));
    out.push_back(score_term_from_smarts("aromatic C = exocyclic N", "[c]=!@[N]", -1, {6, 7}, "[c]~[N]"));
    // No looser pattern is given, so term_is_active decides this term on the presence of carbon
    // alone.
    out.push_back(score_term_from_smarts("methyl", "[CX4H3]", 1, {6}));
    out.push_back(score_term_from_smarts("guanidine terminal=N", "[#7]C(=[NR0])[#7H0]", 1, {6, 7}, "[#7]~[#6]~[#7]"));
    out.push_back(score_term_from_smarts("guanidine endocyclic=N", "[#7;R][#6;R]([N])=[#7;R]", 2, {6, 7},
                                         "[#7]~[#6](~[N])~[#7]"));
    out.push_back(score_term_from_smarts("aci-nitro", "[#6]=[N+]([O-])[OH]", -4, {6, 7, 8}, "[#6]~[#7](~[#8])~[#8]"));
    return out;
  }();
  return terms;
}

// A cheap screen: every required element must occur, then the looser pattern, if there is one,
// must match at least once. The default looser patterns join atoms with ~, which accepts any bond,
// so moving double bonds around does not change their answer.
std::expected<bool, TautomerRunError> term_is_active(const TautomerScoreTerm& term,
                                                     const model::TopologyBlock& topology) {
  for (const uint8_t element : term.required_elements) {
    const auto& atoms = topology.atoms();
    if (std::none_of(atoms.begin(), atoms.end(), [&](const model::Atom& a) { return a.element == element; })) {
      return false;
    }
  }
  if (!term.relaxed_pattern) return true;
  auto count = unique_match_count(*term.relaxed_pattern, search::MatchTarget::of(topology));
  if (!count) return std::unexpected(std::move(count).error());
  return *count > 0;
}

}  // namespace brevantis::tautomers::score
