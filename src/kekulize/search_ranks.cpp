#include "kekulize/search_ranks.hpp"

#include <algorithm>
#include <array>

#include "canon/canon.hpp"
#include "rings/rings_sssr.hpp"
#include "support/try.hpp"

namespace brevantis::kekulize::detail {

namespace {

constexpr uint32_t stereo_bit(model::BondStereo s) { return uint32_t{1} << static_cast<uint8_t>(s); }
// Codes that neither decision asks about.
constexpr uint32_t kPlainStereo = stereo_bit(model::BondStereo::None) | stereo_bit(model::BondStereo::Any) |
                                  stereo_bit(model::BondStereo::Z) | stereo_bit(model::BondStereo::E);

// Each code's bit; a code past the enumeration sets the top bit, so that it
// is never taken for a plain one.
constexpr std::array<uint32_t, 256> kStereoCodeBit = [] {
  std::array<uint32_t, 256> bits{};
  for (uint32_t code = 0; code < bits.size(); ++code) bits[code] = uint32_t{1} << std::min<uint32_t>(code, 31);
  return bits;
}();

// Whether ranking the whole molecule gives the ranks of ranking it as a
// fragment holding everything: every atom and bond takes part, and no bond
// is cis or trans (the whole-molecule ranking alone tells the ring sides of
// such bonds apart). The whole-molecule ranking keeps its buffers and sorts
// first by packed words, so it costs less.
bool whole_molecule_ranking(const RankFacts& facts) {
  return facts.all_selected &&
         (facts.bond_stereo & (stereo_bit(model::BondStereo::Cis) | stereo_bit(model::BondStereo::Trans))) == 0;
}

// The canonical ranks the search orders by, into `out`; `wide` is working
// storage.
std::expected<void, KekulizeError> canonical_ranks(
    const KekulizeRows& rows, const valence::ValenceCache& valences, RingInfoSource& source,
    std::span<const uint8_t> atom_selection, std::span<const uint8_t> bond_selection, const RankFacts& facts,
    KekulizeOutcome& outcome, std::vector<uint32_t>& out, std::vector<uint64_t>& wide) {
  const size_t n = rows.atoms.size();
  const size_t m = rows.bonds.size();
  canon::CanonicalRankOptions options;
  options.break_ties = true;
  options.include_chirality = true;
  options.include_isotopes = true;
  options.include_atom_maps = true;
  options.special_chirality = true;
  const bool whole = whole_molecule_ranking(facts);
  const auto rank = [&](const rings::RingInfo* rings) -> std::expected<void, canon::CanonicalRankError> {
    if (whole) return canon::rank_rows_into(rows.view(), {}, options, valences, rings, wide);
    auto ranked = rank_fragment_atoms(rows.view(), atom_selection, bond_selection, std::nullopt, std::nullopt,
                                      options, valences, rings);
    if (!ranked) return std::unexpected(std::move(ranked).error());
    wide.assign(ranked->begin(), ranked->end());
    return {};
  };
  const rings::RingInfo* supplied = source.get();
  bool usable = supplied != nullptr && supplied->initialized && supplied->find_type != rings::RingFindType::Other;
  if (usable && source.kind() == RingInfoSource::Kind::Borrowed &&
      (supplied->atom_members.size() != n || supplied->bond_members.size() != m)) {
    // Rows of another size are checked by a ranking run, then replaced.
    auto checked = rank(supplied);
    if (!checked) return std::unexpected(KekulizeError::CanonicalRank{std::move(checked).error()});
    usable = false;
  }
  std::optional<rings::RingInfo> computed;
  const rings::RingInfo* rings = supplied;
  if (!usable) {
    if (supplied != nullptr && supplied->initialized && supplied->find_type == rings::RingFindType::Other) {
      outcome.ring_info_reset = true;
    }
    auto sssr = rings::ring_info_with_sssr(n, rows.bonds, m, rows.adjacency);
    if (!sssr) return std::unexpected(KekulizeError::RingFinding{std::move(sssr).error()});
    if (source.kind() == RingInfoSource::Kind::BorrowedMut) {
      *source.get_mut() = std::move(*sssr);
      rings = source.get();
    } else {
      computed = std::move(*sssr);
      rings = &*computed;
    }
  }
  auto ranked = rank(rings);
  if (!usable) {
    // Smallest rings serve the ranking only.
    if (source.kind() == RingInfoSource::Kind::BorrowedMut) {
      source.get_mut()->reset(true);
    } else if (source.kind() == RingInfoSource::Kind::Owned) {
      source = RingInfoSource::none();
    }
  }
  if (!ranked) return std::unexpected(KekulizeError::CanonicalRank{std::move(ranked).error()});
  out.resize(n);
  for (size_t i = 0; i < n; ++i) out[i] = static_cast<uint32_t>(wide[i]);
  return {};
}

// Whether no cache slot of the first `n` atoms is negative: one pass
// without a branch per atom.
bool valences_non_negative(const valence::ValenceCache& valences, size_t n) {
  const int32_t* const ev = valences.explicit_valence.data();
  const int32_t* const ih = valences.implicit_hydrogens.data();
  int32_t bits = 0;
  for (size_t i = 0; i < n; ++i) bits |= ev[i] | ih[i];
  return bits >= 0;
}

}  // namespace

// One pass without a branch per bond, a table load per bond.
uint32_t bond_stereo_codes(std::span<const model::Bond> bonds) {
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
bool ranking_can_wait(const KekulizeRows& rows, const valence::ValenceCache& valences,
                      const RingInfoSource& source, std::span<const uint8_t> atom_selection,
                      const RankFacts& facts, bool plain_atoms) {
  using model::BondStereo;
  const size_t n = rows.atoms.size();
  const size_t m = rows.bonds.size();
  const rings::RingInfo* rings = source.get();
  if (rings == nullptr || !rings->initialized || rings->find_type == rings::RingFindType::Other ||
      rings->atom_members.size() != n || rings->bond_members.size() != m)
    return false;
  if (!plain_atoms || !valences_non_negative(valences, n)) {
    for (size_t i = 0; i < n; ++i) {
      if (!atom_selection[i]) continue;
      const model::Atom& atom = rows.atoms[i];
      if (atom.id.value != i || atom.element == 0 || valences.explicit_valence[i] < 0 ||
          (!atom.properties.no_implicit && valences.implicit_hydrogens[i] < 0))
        return false;
    }
  }
  if ((facts.bond_stereo & ~kPlainStereo) == 0) return true;
  for (const model::Bond& bond : rows.bonds) {
    if (bond.stereo == BondStereo::AtropCw || bond.stereo == BondStereo::AtropCcw) return false;
    if ((bond.stereo == BondStereo::Cis || bond.stereo == BondStereo::Trans) &&
        (bond.stereo_atoms.size() != 2 || bond.is_aromatic))
      return false;
  }
  return true;
}


std::expected<std::span<const uint32_t>, KekulizeError> RanksOnRequest::get() {
  if (!made_) {
    BV_TRY(canonical_ranks(rows_, valences_, source_, atom_selection_, bond_selection_, facts_, outcome_,
                           out_, wide_));
    made_ = true;
  }
  return std::span<const uint32_t>(out_);
}

}  // namespace brevantis::kekulize::detail
