#pragma once

// The canonical atom ranks the Kekule search orders its choices by, made
// only when the search first asks for them.

#include <algorithm>
#include <array>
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

constexpr uint32_t stereo_bit(model::BondStereo s) { return uint32_t{1} << static_cast<uint8_t>(s); }
// Codes that neither decision asks about.
inline constexpr uint32_t kStereoCodesNeitherDecisionReads = stereo_bit(model::BondStereo::None) |
                                         stereo_bit(model::BondStereo::Any) | stereo_bit(model::BondStereo::Z) |
                                         stereo_bit(model::BondStereo::E);

// Each code's bit; a code past the enumeration sets the top bit, so that it
// is never taken for one that neither decision reads.
inline constexpr std::array<uint32_t, 256> kStereoCodeBit = [] {
  std::array<uint32_t, 256> bits{};
  for (uint32_t code = 0; code < bits.size(); ++code) bits[code] = uint32_t{1} << std::min<uint32_t>(code, 31);
  return bits;
}();

// Whether no cache slot of the first `n` atoms is negative: one pass
// without a branch per atom.
inline bool valences_non_negative(const valence::ValenceCache& valences, size_t n) {
  const int32_t* const ev = valences.explicit_valence.data();
  const int32_t* const ih = valences.implicit_hydrogens.data();
  int32_t bits = 0;
  for (size_t i = 0; i < n; ++i) bits |= ev[i] | ih[i];
  return bits >= 0;
}

// One pass, a table load per bond.
inline uint32_t bond_stereo_codes(std::span<const model::Bond> bonds) {
  uint32_t codes = 0;
  for (const model::Bond& b : bonds) codes |= kStereoCodeBit[static_cast<uint8_t>(b.stereo)];
  return codes;
}

// Whether ranking may wait for the search: it must then neither fail nor
// touch the ring source, and see what it would have seen first. Rings fit
// for ranking as they stand leave the source alone; valences in range and
// stereo bonds with their reference atoms leave ranking nothing to refuse;
// and without dummy atoms the search changes only the orders of
// aromatic-flagged bonds, which ranking reads as aromatic, except where a
// cis/trans test reads a double bond (so such bonds must not be aromatic).
inline bool ranking_can_wait(const KekulizeRows& rows, const valence::ValenceCache& valences,
                             const RingInfoSource& source, std::span<const uint8_t> atom_selection,
                             const RankFacts& facts, bool atoms_need_no_check) {
  using model::BondStereo;
  const size_t n = rows.atoms.size();
  const size_t m = rows.bonds.size();
  const rings::RingInfo* rings = source.get();
  if (rings == nullptr || !rings->initialized || rings->find_type == rings::RingFindType::Other ||
      rings->atom_members.size() != n || rings->bond_members.size() != m)
    return false;
  if (!atoms_need_no_check || !valences_non_negative(valences, n)) {
    for (size_t i = 0; i < n; ++i) {
      if (!atom_selection[i]) continue;
      const model::Atom& atom = rows.atoms[i];
      if (atom.id.value != i || atom.element == 0 || valences.explicit_valence[i] < 0 ||
          (!atom.properties.no_implicit && valences.implicit_hydrogens[i] < 0))
        return false;
    }
  }
  if ((facts.bond_stereo & ~kStereoCodesNeitherDecisionReads) == 0) return true;
  for (const model::Bond& bond : rows.bonds) {
    if (bond.stereo == BondStereo::AtropCw || bond.stereo == BondStereo::AtropCcw) return false;
    if ((bond.stereo == BondStereo::Cis || bond.stereo == BondStereo::Trans) &&
        (bond.stereo_atoms.size() != 2 || bond.is_aromatic))
      return false;
  }
  return true;
}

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
