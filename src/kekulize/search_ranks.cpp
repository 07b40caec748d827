#include "kekulize/search_ranks.hpp"

#include <algorithm>
#include <array>

#include "canon/canon.hpp"
#include "diagnostics/try.hpp"
#include "rings/rings_sssr.hpp"

namespace brevantis::kekulize::detail {

namespace {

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
// storage for a fragment's ranks.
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
    if (whole) return canon::rank_rows_into(rows.view(), {}, options, valences, rings, out);
    auto ranked = rank_fragment_atoms(rows.view(), atom_selection, bond_selection, std::nullopt, std::nullopt,
                                      options, valences, rings);
    if (!ranked) return std::unexpected(std::move(ranked).error());
    wide.assign(ranked->begin(), ranked->end());
    out.resize(n);
    for (size_t i = 0; i < n; ++i) out[i] = static_cast<uint32_t>(wide[i]);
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
  return {};
}

}  // namespace

std::expected<std::span<const uint32_t>, KekulizeError> RanksOnRequest::get() {
  if (!made_) {
    BV_TRY(canonical_ranks(rows_, valences_, source_, atom_selection_, bond_selection_, facts_, outcome_,
                           out_, wide_));
    made_ = true;
  }
  return std::span<const uint32_t>(out_);
}

}  // namespace brevantis::kekulize::detail
