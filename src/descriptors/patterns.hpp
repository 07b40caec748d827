#pragma once

// Descriptors defined by SMARTS patterns: each built-in pattern text is
// compiled once per process into a shared query, then counted, listed or
// tested against a prepared target.

#include <cstdint>
#include <expected>
#include <memory>
#include <string_view>
#include <vector>

#include "descriptors/descriptor_errors.hpp"
#include "search/compiled_query.hpp"
#include "search/match_types.hpp"
#include "search/target.hpp"
#include "smarts/parse.hpp"

namespace brevantis::descriptors {

// The options every descriptor pattern (and every Crippen row) is parsed with.
smarts::SmartsParseParams descriptor_smarts_params();
// Unique matches, at most `max_matches` of them, on the calling thread.
search::SubstructMatchParams descriptor_match_params(uint64_t max_matches = 1000);

// The compiled query of `smarts`: the first call parses it under the cache's
// lock, later calls share the same object. A failed parse is not kept.
std::expected<std::shared_ptr<const search::CompiledQuery>, DescriptorError> compiled_smarts(
    std::string_view function, std::string_view smarts);

std::expected<std::vector<search::MatchResult>, DescriptorError> find_smarts_matches(
    const search::PreparedTarget& target, std::string_view function, std::string_view smarts);
// The number of matches (capped at 1000 by the match limit).
std::expected<uint32_t, DescriptorError> count_smarts_matches(const search::PreparedTarget& target,
                                                              std::string_view function,
                                                              std::string_view smarts);
// Whether the pattern matches at least once; the search stops at the first
// match. Errors name "qed".
std::expected<bool, DescriptorError> has_smarts_match(const search::PreparedTarget& target,
                                                      std::string_view smarts);

// The donor, acceptor, amide and heteroatom patterns of the count methods.
inline constexpr std::string_view kHbdSmarts = "[N&!H0&v3,N&!H0&+1&v4,O&H1&+0,S&H1&+0,n&H1&+0]";
inline constexpr std::string_view kHbaSmarts =
    "[$([O,S;H1;v2]-[!$(*=[O,N,P,S])]),$([O,S;H0;v2]),$([O,S;-]),$([N;v3;!$(N-*=!@[O,N,P,S])]),$([nH0X2,o,s;+"
    "0])]";
inline constexpr std::string_view kAmideSmarts = "C(=[O;!R])N";
inline constexpr std::string_view kHeteroatomSmarts = "[!#6;!#1]";

}  // namespace brevantis::descriptors
