#pragma once

// The canonical atom ranks the Kekule search orders its choices by, made
// only when the search first asks for them.

#include <cstdint>
#include <expected>
#include <span>
#include <vector>

#include "kekulize/kekulize.hpp"
#include "kekulize/kekulize_search.hpp"

namespace brevantis::kekulize::detail {

// What both ranking decisions read of the rows, gathered once: the stereo
// codes the bonds carry, one bit per code, and whether the selections hold
// every atom and bond (as the scans found).
struct RankFacts {
  uint32_t bond_stereo = ~uint32_t{0};  // unknown: every test looks
  bool all_selected = false;
};

// One pass without a branch per bond, a table load per bond.
uint32_t bond_stereo_codes(std::span<const model::Bond> bonds);

// Whether ranking may wait for the search: it must then neither fail nor
// touch the ring source, and see what it would have seen first. Rings fit
// for ranking as they stand leave the source alone; valences in range and
// stereo bonds with their reference atoms leave ranking nothing to refuse;
// and without dummy atoms the search changes only the orders of
// aromatic-flagged bonds, which ranking reads as aromatic, except where a
// cis/trans test reads a double bond (so such bonds must not be aromatic).
bool ranking_can_wait(const KekulizeRows& rows, const valence::ValenceCache& valences,
                      const RingInfoSource& source, std::span<const uint8_t> atom_selection,
                      const RankFacts& facts, bool plain_atoms);

// Canonical ranks made on the search's first request, into `out`.
class RanksOnRequest final : public DeferredRanks {
 public:
  RanksOnRequest(const KekulizeRows& rows, const valence::ValenceCache& valences, RingInfoSource& source,
                 std::span<const uint8_t> atom_selection, std::span<const uint8_t> bond_selection,
                 const RankFacts& facts, KekulizeOutcome& outcome, std::vector<uint32_t>& out,
                 std::vector<uint64_t>& wide)
      : rows_(rows),
        valences_(valences),
        source_(source),
        atom_selection_(atom_selection),
        bond_selection_(bond_selection),
        facts_(facts),
        outcome_(outcome),
        out_(out),
        wide_(wide) {}

  std::expected<std::span<const uint32_t>, KekulizeError> get() override;

 private:
  const KekulizeRows& rows_;
  const valence::ValenceCache& valences_;
  RingInfoSource& source_;
  std::span<const uint8_t> atom_selection_;
  std::span<const uint8_t> bond_selection_;
  RankFacts facts_;
  KekulizeOutcome& outcome_;
  std::vector<uint32_t>& out_;
  std::vector<uint64_t>& wide_;
  bool made_ = false;
};

}  // namespace brevantis::kekulize::detail
