/*
 * Counts SMARTS matches on a prepared target to give the number of rotatable bonds. The function
 * that takes a topology prepares the target and passes it on, so both ways in share one counting
 * path. Three of the options need a single pattern, while the linkage option starts from a broad
 * count and subtracts corrections. A failed preparation or search ends the call with its error.
 */
#include "descriptors/rotatable.hpp"

#include <string>
#include <unordered_set>

#include "descriptors/patterns.hpp"

namespace brevantis::descriptors::rotatable {
namespace {
constexpr std::string_view kRotatableName = "num_rotatable_bonds";
}  // namespace

std::expected<std::vector<search::MatchResult>, DescriptorError> amide_matches(
    const search::PreparedTarget& target) {
  return find_smarts_matches(target, kRotatableName, kAmideLinkSmarts);
}

std::expected<uint32_t, DescriptorError> num_rotatable_bonds_prepared(const search::PreparedTarget& target,
                                                                      RotatableBondsOptions option) {
  switch (option) {
    case RotatableBondsOptions::NonStrict:
      return count_smarts_matches(target, kRotatableName, kNonStrictSmarts);
    case RotatableBondsOptions::Default:
    case RotatableBondsOptions::Strict:
      return count_smarts_matches(target, kRotatableName, kStrictSmarts);
    case RotatableBondsOptions::StrictLinkages:
      break;
  }
  auto j = count_smarts_matches(target, kRotatableName, kLinkageCandidateSmarts);
  if (!j) return j;
  // The result never goes below zero, so with no candidates the remaining searches could not
  // change it.
  if (*j == 0) return 0u;
  auto k = count_smarts_matches(target, kRotatableName, kHinderedBiarylSmarts);
  if (!k) return k;
  auto l = count_smarts_matches(target, kRotatableName, kTripleSmarts);
  if (!l) return l;
  // Signed 64-bit arithmetic keeps the difference from wrapping when the corrections outnumber the
  // candidates: 1 - 1 - 1 gives -1, which is then raised to 0.
  int64_t r = static_cast<int64_t>(*j) - static_cast<int64_t>(*k) - static_cast<int64_t>(*l);
  if (r < 0) r = 0;
  auto amides = amide_matches(target);
  if (!amides) return std::unexpected(std::move(amides.error()));
  // An amide sharing an atom with an earlier one is the same linkage.
  std::unordered_set<int64_t> seen;
  for (const search::MatchResult& m : *amides) {
    bool fresh = true;
    for (int64_t a : m.atom_mapping) fresh = fresh && !seen.contains(a);
    // Atoms of a skipped match are recorded too, so overlaps chain. With r = 5 and matches
    // {1,2,3,4}, {1,2,3,5} and {5,6,7,8}, only the first lowers r, giving 4.
    for (int64_t a : m.atom_mapping) seen.insert(a);
    if (fresh && r > 0) --r;
  }
  return static_cast<uint32_t>(r);
}

std::expected<uint32_t, DescriptorError> num_rotatable_bonds(const model::TopologyBlock& topology,
                                                             const valence::ValenceCache& valences,
                                                             const rings::RingInfo& rings,
                                                             RotatableBondsOptions option) {
  search::PreparedTarget facts;
  if (auto ok = search::target::prepare_target(search::MatchTarget::of(topology, &rings, &valences), rings,
                                               &valences, facts);
      !ok) {
    return std::unexpected(DescriptorError::Search{std::string(kRotatableName),
                                                   DescriptorSearchError::Context{std::move(ok.error())}});
  }
  return num_rotatable_bonds_prepared(facts, option);
}

}  // namespace brevantis::descriptors::rotatable
