/*
 * Compiles SMARTS texts on demand and runs them against prepared targets with one fixed set of
 * parse and match options. The find, count and test functions all obtain their query from
 * compiled_smarts, which keeps successful compilations in a process-wide map guarded by a mutex.
 * Matching happens after that lock is released, on a shared read-only query. Parse and match
 * failures are wrapped with the name of the descriptor that asked.
 */
#include "descriptors/patterns.hpp"

#include <limits>
#include <mutex>
#include <string>
#include <unordered_map>
#include <utility>

#include "search/matcher.hpp"

namespace brevantis::descriptors {
namespace {

// The mutex guards entries. Queries are held by shared pointer to const, so a caller can go on
// using one after the lock is gone.
struct PatternCache {
  std::mutex mutex;
  std::unordered_map<std::string, std::shared_ptr<const search::CompiledQuery>> entries;
};

// A function-local static is built on first use, and C++ makes that initialization thread-safe.
PatternCache& pattern_cache() {
  static PatternCache cache;
  return cache;
}

DescriptorError search_error(std::string_view function, DescriptorSearchError source) {
  return DescriptorError::Search{std::string(function), std::move(source)};
}

}  // namespace

// Changing an option changes the meaning of cached queries too: the cache key is the text alone,
// not the options.
smarts::SmartsParseParams descriptor_smarts_params() {
  smarts::SmartsParseParams p;
  p.allow_cxsmiles = true;
  p.strict_cxsmiles = true;
  p.parse_name = true;
  p.merge_hs = false;
  p.skip_cleanup = false;
  p.debug_parse = false;
  return p;
}

search::SubstructMatchParams descriptor_match_params(uint64_t max_matches) {
  search::SubstructMatchParams p;
  p.max_matches = max_matches;
  p.uniquify = true;
  p.recursion_possible = true;
  p.max_recursive_matches = 1000;
  p.num_threads = 1;
  return p;
}

std::expected<std::shared_ptr<const search::CompiledQuery>, DescriptorError> compiled_smarts(
    std::string_view function, std::string_view smarts) {
  PatternCache& cache = pattern_cache();
  // The parse runs under the lock, so no text is ever compiled twice.
  std::lock_guard lock(cache.mutex);
  // On a hit, function plays no part; it only labels errors, so descriptors sharing a text share
  // the query.
  if (auto it = cache.entries.find(std::string(smarts)); it != cache.entries.end()) return it->second;
  auto parsed = smarts::from_smarts_with_params(smarts, descriptor_smarts_params());
  if (!parsed)
    return std::unexpected(search_error(function, DescriptorSearchError::Compile{std::move(parsed.error())}));
  auto compiled = std::make_shared<const search::CompiledQuery>(
      search::matcher::compute_matching_order(std::move(*parsed)));
  // The key is an owned copy of the text, so the caller's view need not outlive the call.
  cache.entries.insert_or_assign(std::string(smarts), compiled);
  return compiled;
}

std::expected<std::vector<search::MatchResult>, DescriptorError> find_smarts_matches(
    const search::PreparedTarget& target, std::string_view function, std::string_view smarts) {
  auto query = compiled_smarts(function, smarts);
  if (!query) return std::unexpected(std::move(query.error()));
  auto found =
      search::matcher::substruct_matches_compiled(target.target, **query, descriptor_match_params(), &target);
  if (!found)
    return std::unexpected(search_error(function, DescriptorSearchError::Match{std::move(found.error())}));
  return std::move(*found);
}

std::expected<uint32_t, DescriptorError> count_smarts_matches(const search::PreparedTarget& target,
                                                              std::string_view function,
                                                              std::string_view smarts) {
  auto query = compiled_smarts(function, smarts);
  if (!query) return std::unexpected(std::move(query.error()));
  auto count = search::matcher::substruct_count_compiled(target, **query, descriptor_match_params());
  if (!count)
    return std::unexpected(search_error(function, DescriptorSearchError::Match{std::move(count.error())}));
  // Guards the narrowing below, should the match limit ever be raised beyond 32 bits.
  if (*count > std::numeric_limits<uint32_t>::max())
    return std::unexpected(DescriptorError::CountOverflow{std::string(function), "matches"});
  return static_cast<uint32_t>(*count);
}

std::expected<bool, DescriptorError> has_smarts_match(const search::PreparedTarget& target,
                                                      std::string_view smarts) {
  auto query = compiled_smarts("qed", smarts);
  if (!query) return std::unexpected(std::move(query.error()));
  // The limit is a match-time option, so this call can use the same compiled query as the full
  // counts.
  auto count = search::matcher::substruct_count_compiled(target, **query, descriptor_match_params(1));
  if (!count)
    return std::unexpected(search_error("qed", DescriptorSearchError::Match{std::move(count.error())}));
  return *count > 0;
}

}  // namespace brevantis::descriptors
