/*
 * Finds where reactant templates occur in their reactants and enumerates the combinations of those
 * occurrences. match_reactant_template runs the matcher for one pair and filters its mappings, and
 * match_reactant_templates repeats that for each template that is to be searched. combine_matches
 * then walks the resulting lists like an odometer, taking one match from each.
 */
#include "reactions/run/matching.hpp"

#include <utility>

#include "search/matcher.hpp"

namespace brevantis::reactions::run {

std::expected<std::vector<ReactantMatch>, ReactionRunError> match_reactant_template(
    const ReactantView& reactant, const model::query::QueryGraph& reactant_template, uint32_t match_limit,
    const search::SubstructMatchParams& params, size_t reactant_number, size_t template_number) {
  const search::MatchTarget target =
      search::MatchTarget::of(*reactant.topology, reactant.ring_info, reactant.valences);
  search::matcher::ComputedFacts computed;
  search::PreparedTarget prepared;
  if (auto r = search::matcher::prepare_computing_facts(target, computed, prepared); !r) {
    return std::unexpected(ReactionRunError::Matching{reactant_number, template_number, std::move(r).error()});
  }
  search::SubstructMatchParams options = params;
  // Mappings over the same atoms in another order give template atoms different partners, so they
  // are kept: a two-atom template on atoms 0 and 1 can yield both 0, 1 and 1, 0.
  options.uniquify = false;
  // The limit applies before the filter below, so fewer matches than the limit may come back.
  options.max_matches = match_limit;
  auto maps = search::matcher::substruct_atom_maps(prepared, reactant_template, options);
  if (!maps) {
    return std::unexpected(ReactionRunError::Matching{reactant_number, template_number, std::move(maps).error()});
  }
  const size_t atom_count = reactant.atom_count();
  std::vector<ReactantMatch> out;
  for (const auto& mapping : *maps) {
    ReactantMatch match;
    match.reserve(mapping.size());
    bool clean = true;
    for (int64_t entry : mapping) {
      // Checked before the entry is used as an index. A bad entry fails the whole call; -1 would
      // appear in the error as 18446744073709551615.
      if (entry < 0 || static_cast<uint64_t>(entry) >= atom_count) {
        return std::unexpected(ReactionRunError::MatchAtomIndex{reactant_number, template_number,
                                                                static_cast<uint64_t>(entry), atom_count});
      }
      const size_t atom = static_cast<size_t>(entry);
      if (reactant.topology->atoms()[atom].properties.props.contains("_protected")) {
        clean = false;
        break;
      }
      match.push_back(atom);
    }
    if (clean) out.push_back(std::move(match));
  }
  return out;
}

std::expected<std::optional<ReactantMatchLists>, ReactionRunError> match_reactant_templates(
    std::span<const ReactantView> reactants, const Reaction& reaction, uint32_t match_limit,
    std::optional<size_t> only_template) {
  const size_t count = reaction.reactant_templates.size();
  if (reactants.size() != count) return std::unexpected(ReactionRunError::ReactantArity{count, reactants.size()});
  ReactantMatchLists lists(reactants.size());
  for (size_t i = 0; i < count; ++i) {
    if (only_template && *only_template != i) continue;
    auto found = match_reactant_template(reactants[i], reaction.reactant_templates[i], match_limit,
                                         reaction.match_params, i, i);
    if (!found) return std::unexpected(std::move(found).error());
    // One searched template without a match rules out any combination, so the search stops early.
    // This is a regular result, not an error.
    if (found->empty()) return std::nullopt;
    lists[i] = std::move(*found);
  }
  return lists;
}

// Slots of `current` below `level` are copied unchanged into each combination, and only the levels
// from there on vary.
std::expected<bool, ReactionRunError> combine_matches(const ReactantMatchLists& matches, size_t template_count,
                                                      std::vector<std::vector<ReactantMatch>>& out, size_t level,
                                                      const std::vector<ReactantMatch>& current, uint32_t limit) {
  if (template_count == 0) return std::unexpected(ReactionRunError::EmptyCombinationLevels{});
  // Depth grows with the template count only, but it is walked with a
  // stack anyway: one cursor per level, the last level varying fastest.
  if (level >= template_count) {
    return std::unexpected(
        ReactionRunError::CombinationLevel{static_cast<uint32_t>(level), static_cast<uint32_t>(template_count)});
  }
  if (current.size() != template_count) {
    return std::unexpected(ReactionRunError::CombinationSize{static_cast<uint32_t>(template_count), current.size()});
  }
  // Counts what `out` held before the call too, so the limit is on its total size.
  const auto at_limit = [&] { return limit != 0 && out.size() >= limit; };
  if (at_limit()) return true;
  // The loop below reads the first match of each level without a check, so an empty level has to
  // end the call here.
  for (size_t l = level; l < template_count; ++l) {
    if (l >= matches.size() || matches[l].empty()) return false;
  }
  std::vector<ReactantMatch> combo = current;
  std::vector<size_t> cursor(template_count, 0);
  size_t l = level;
  while (true) {
    combo[l] = matches[l][cursor[l]];
    if (l + 1 < template_count) {
      ++l;
      cursor[l] = 0;
      continue;
    }
    // Lists of 2 and 3 matches give 00, 01, 02, 10, 11, 12. With limit 4 and an empty `out`, the
    // call returns true when it is about to add 11. With limit 6 it returns false, because the
    // lists run out first.
    if (at_limit()) return true;
    out.push_back(combo);
    // Advance the deepest level that has a next match.
    while (true) {
      if (++cursor[l] < matches[l].size()) break;
      // Once the starting level has no next match, all combinations have been produced.
      if (l == level) return false;
      --l;
    }
  }
}

}  // namespace brevantis::reactions::run
