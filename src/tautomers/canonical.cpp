/*
 * Scores tautomer candidates and picks the winner. `canonical_tautomer` enumerates from a source,
 * prepares a `DefaultTermScorer` when the parameters bring neither a scorer nor terms, and hands
 * the entries to `choose`; `canonical_entry` does the choosing alone on entries that already
 * exist. Both go through `select_canonical`, which scores the candidates in order and offers the
 * results to a `CanonicalSelection`. Candidates are passed by mutable reference because scoring
 * may write ring families into their ring slot.
 */
#include "tautomers/canonical.hpp"

#include <algorithm>
#include <limits>
#include <utility>

#include "rings/ring_families.hpp"

namespace brevantis::tautomers {

uint32_t stereo_element_count(const model::TopologyBlock& topology) {
  uint32_t count = 0;
  for (const auto& atom : topology.atoms()) {
    if (atom.properties.chiral_tag != model::ChiralTag::Unspecified) ++count;
  }
  for (const auto& bond : topology.bonds()) {
    // The comparison leans on the order of the enumerators: whatever stands at or after `Z` counts
    // as stereo, so reordering `BondStereo` changes the tie-break.
    if (bond.stereo >= model::BondStereo::Z) ++count;
  }
  return count;
}

namespace {

bool has_ring_families(const TautomerCandidate& c) { return holds_ring_families(c.ring_info); }

// Perception runs at most once per candidate, since a filled slot returns at once. On failure the
// slot keeps its former content.
std::expected<void, TautomerRunError> ensure_ring_families(TautomerCandidate& c) {
  if (has_ring_families(c)) return {};
  auto found = rings::ring_info_with_families(c.topology, false);
  if (!found) return std::unexpected(TautomerRunError::Rings{std::move(found).error()});
  c.ring_info = std::move(*found);
  return {};
}

bool is_element(const model::Atom& a, uint8_t element) { return a.element == element; }

// Double or aromatic bonds joining the two elements.
uint64_t count_double_or_aromatic(const model::TopologyBlock& t, uint8_t x, uint8_t y) {
  uint64_t n = 0;
  for (const auto& b : t.bonds()) {
    if (b.order != model::BondOrder::Double && b.order != model::BondOrder::Aromatic) continue;
    const auto& p = t.atoms()[b.begin.value];
    const auto& q = t.atoms()[b.end.value];
    // The two orientations are joined by "or", so a bond adds one whichever end is listed first,
    // and also when `x` equals `y`.
    if ((is_element(p, x) && is_element(q, y)) || (is_element(p, y) && is_element(q, x))) ++n;
  }
  return n;
}

}  // namespace

// The scorer keeps the addresses of the built-in terms, which must therefore outlive it. A term
// found inactive on the source is skipped for each candidate later scored, so a scorer fits the
// tautomers of its own source and not other molecules.
std::expected<DefaultTermScorer, TautomerRunError> DefaultTermScorer::for_source(const model::TopologyBlock& source) {
  DefaultTermScorer scorer;
  for (const auto& term : score::default_score_terms()) {
    auto active = score::term_is_active(term, source);
    if (!active) return std::unexpected(std::move(active).error());
    if (*active) scorer.active_.push_back(&term);
  }
  return scorer;
}

// Terms with a known name are counted by plain loops over atoms and bonds; the rest go through the
// general matcher in the last branch. The choice is made by comparing name strings, so a renamed
// term silently falls to the matcher.
std::expected<int32_t, TautomerRunError> DefaultTermScorer::score(TautomerCandidate& c) const {
  if (auto r = ensure_ring_families(c); !r) return std::unexpected(std::move(r).error());
  auto ring = score::ring_score(c.topology, &c.ring_info);
  if (!ring) return std::unexpected(TautomerRunError::Rings{std::move(ring).error()});
  const model::TopologyBlock& t = c.topology;
  uint32_t pattern = 0;
  for (const TautomerScoreTerm* term : active_) {
    uint64_t count = 0;
    if (term->name == "C=O") {
      count = count_double_or_aromatic(t, 6, 8);
    } else if (term->name == "N=O") {
      count = count_double_or_aromatic(t, 7, 8);
    } else if (term->name == "P=O") {
      count = count_double_or_aromatic(t, 15, 8);
    } else if (term->name == "C=hetero") {
      for (const auto& b : t.bonds()) {
        if (b.order != model::BondOrder::Double) continue;
        const auto& p = t.atoms()[b.begin.value];
        const auto& q = t.atoms()[b.end.value];
        auto carbon_hetero = [](const model::Atom& c6, const model::Atom& x) {
          // The hetero atom may be anything but carbon and hydrogen, so a non-aromatic C=O double
          // bond counts here as well as under "C=O" when both terms are active.
          return c6.element == 6 && !c6.properties.is_aromatic && x.element != 6 && x.element != 1;
        };
        if (carbon_hetero(p, q) || carbon_hetero(q, p)) ++count;
      }
    } else if (term->name == "aromatic C = exocyclic N") {
      for (size_t i = 0; i < t.bond_count(); ++i) {
        const auto& b = t.bonds()[i];
        if (b.order != model::BondOrder::Double) continue;
        // Ring membership decides what is exocyclic. The size test comes first so that
        // `num_bond_rings` is not asked about a bond without an entry; such a bond is taken as
        // lying outside the rings.
        if (i < c.ring_info.bond_members.size() && c.ring_info.num_bond_rings(i) > 0) continue;
        const auto& p = t.atoms()[b.begin.value];
        const auto& q = t.atoms()[b.end.value];
        auto arom_c_n = [](const model::Atom& x, const model::Atom& y) {
          return x.element == 6 && x.properties.is_aromatic && y.element == 7;
        };
        if (arom_c_n(p, q) || arom_c_n(q, p)) ++count;
      }
    } else if (term->name == "methyl") {
      for (size_t i = 0; i < t.atom_count(); ++i) {
        // A methyl carbon has one neighbour and three hydrogens in total. Both carbons of ethane
        // count; methane, with no neighbour, does not.
        if (t.atoms()[i].element != 6 || t.adjacency().neighbors(i).size() != 1) continue;
        auto h = total_hydrogens(t, c.valences, i);
        if (!h) return std::unexpected(std::move(h).error());
        if (*h == 3) ++count;
      }
    } else {
      auto counted = score::term_match_count(TautomerMoleculeView::of(c, nullptr), *term);
      if (!counted) return std::unexpected(std::move(counted).error());
      count = *counted;
    }
    // Unsigned arithmetic wraps without undefined behaviour, and the cast back to `int32_t` below
    // restores the sign. A count of 2 at score 2 gives 4; one match at score -4 then adds
    // 4294967292, which wraps the sum to 0.
    pattern += static_cast<uint32_t>(count) * static_cast<uint32_t>(term->score);
  }
  // The pattern terms are already summed, so this call gets an empty term list and its
  // substructure part is overwritten before the total is taken.
  auto hetero = score::substructure_and_hetero_hydrogen_score(TautomerMoleculeView::of(c, nullptr), {}, *ring);
  if (!hetero) return std::unexpected(std::move(hetero).error());
  hetero->substructure = static_cast<int32_t>(pattern);
  return hetero->total();
}

// Compares by score, then stereo count, then key. A lower score returns before the graph is
// walked, and a full tie keeps the earlier candidate. With scores 5 and 5 and stereo counts 1 and
// 2, the second one wins without a look at the keys.
void CanonicalSelection::offer(size_t index, int32_t score, const model::TopologyBlock& topology,
                               std::string_view key) {
  if (best_ && score < best_score_) return;
  bool take = !best_ || score > best_score_;
  uint32_t stereo = best_stereo_;
  if (!take) {
    stereo = stereo_element_count(topology);
    if (stereo != best_stereo_) {
      take = stereo > best_stereo_;
    } else {
      take = key < best_key_;
    }
  } else {
    stereo = stereo_element_count(topology);
  }
  if (!take) return;
  best_score_ = score;
  best_stereo_ = stereo;
  // The key is copied because the view belongs to the caller and later offers still compare
  // against it.
  best_key_.assign(key);
  best_ = index;
}

std::expected<size_t, TautomerRunError> select_canonical(
    std::span<const KeyedCandidate> candidates,
    const std::function<std::expected<int32_t, TautomerRunError>(TautomerCandidate&)>& score) {
  CanonicalSelection selection;
  for (size_t i = 0; i < candidates.size(); ++i) {
    auto s = score(*candidates[i].candidate);
    if (!s) return std::unexpected(std::move(s).error());
    selection.offer(i, *s, candidates[i].candidate->topology, candidates[i].key);
  }
  // The first offer is accepted whatever its score, so this error arises for an empty span and not
  // for low scores.
  if (!selection.best()) return std::unexpected(TautomerRunError::NoCanonicalTautomer{});
  return *selection.best();
}

std::expected<int32_t, TautomerRunError> candidate_score(TautomerCandidate& candidate,
                                                         const model::CoordinateBlock* fallback_coordinates,
                                                         const TautomerParams& params) {
  // Both tests are needed: the pointer may be null, and the function it points to may be empty. In
  // either case scoring falls through to the terms.
  if (params.scorer && *params.scorer) {
    return (*params.scorer)(TautomerMoleculeView::of(candidate, fallback_coordinates));
  }
  // A term list that is present but empty is used as given; it does not fall back to the built-in
  // terms.
  const std::vector<TautomerScoreTerm>& terms =
      params.score_terms ? *params.score_terms : score::default_score_terms();
  auto s = score::tautomer_score(TautomerMoleculeView::of(candidate, fallback_coordinates), terms);
  if (!s) return std::unexpected(std::move(s).error());
  return s->total();
}

namespace {

std::expected<size_t, TautomerRunError> choose(std::span<std::pair<std::string, TautomerCandidate>> entries,
                                               const model::CoordinateBlock* coordinates,
                                               const TautomerParams& params, const DefaultTermScorer* defaults) {
  std::vector<KeyedCandidate> keyed;
  keyed.reserve(entries.size());
  // The keyed list borrows the key strings and candidate addresses, so `entries` must not be
  // resized or reordered until the choice is made.
  for (auto& [key, candidate] : entries) keyed.push_back({key, &candidate});
  return select_canonical(keyed, [&](TautomerCandidate& c) -> std::expected<int32_t, TautomerRunError> {
    if (defaults != nullptr && !(params.scorer && *params.scorer)) return defaults->score(c);
    return candidate_score(c, coordinates, params);
  });
}

}  // namespace

std::expected<size_t, TautomerRunError> canonical_entry(std::span<std::pair<std::string, TautomerCandidate>> entries,
                                                        const TautomerParams& params) {
  if (entries.empty()) return std::unexpected(TautomerRunError::NoCanonicalTautomer{});
  if (entries.size() == 1) return 0;
  return choose(entries, nullptr, params, nullptr);
}

std::expected<TautomerCandidate, TautomerRunError> canonical_tautomer(const TautomerMoleculeView& source,
                                                                      const TautomerParams& params) {
  auto with_coordinates = [&](TautomerCandidate c) {
    // An engine-made product carries an empty block, which counts as present. The source's
    // coordinates therefore go to the entry that came from the source and not to a product.
    if (!c.coordinates) c.coordinates = source.coordinates ? *source.coordinates : model::CoordinateBlock{};
    return c;
  };
  // Leaves before enumeration, so transforms, limits, callback and scorer have no effect in this
  // mode.
  if (params.materialize_source_only) return materialize_source_candidate(source);
  const TransformList& transforms = params.transforms ? params.transforms : builtin_transform_catalog();
  auto enumeration = enumerate_tautomers(source, *transforms, params.limits, params.callback.get());
  if (!enumeration) return std::unexpected(std::move(enumeration).error());
  auto& entries = enumeration->entries;
  if (entries.empty()) {
    auto c = materialize_source_candidate(source);
    if (!c) return c;
    if (auto r = ensure_ring_families(*c); !r) return std::unexpected(std::move(r).error());
    return std::move(*c);
  }
  std::optional<DefaultTermScorer> defaults;
  // Prepared before the single-entry return below, so a term that cannot be tested on the source
  // is reported even when nothing needs scoring.
  if (!params.scorer && !params.score_terms) {
    auto prepared = DefaultTermScorer::for_source(*source.topology);
    if (!prepared) return std::unexpected(std::move(prepared).error());
    defaults = std::move(*prepared);
  }
  if (entries.size() == 1) return with_coordinates(std::move(entries.front().second));
  auto best = choose(entries, source.coordinates, params, defaults ? &*defaults : nullptr);
  if (!best) return std::unexpected(std::move(best).error());
  return with_coordinates(std::move(entries[*best].second));
}

}  // namespace brevantis::tautomers
