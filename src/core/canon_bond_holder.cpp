#include "core/canon_bond_holder.hpp"

#include <algorithm>

namespace brevantis::core::kekulize {
namespace {

std::strong_ordering compare_text(std::string_view a, std::string_view b) {
  const int c = a.compare(b);
  return c < 0   ? std::strong_ordering::less
         : c > 0 ? std::strong_ordering::greater
                 : std::strong_ordering::equal;
}

bool is_cis_trans(model::BondStereo s) {
  return s == model::BondStereo::Cis || s == model::BondStereo::Trans;
}

bool is_atrop(model::BondStereo s) {
  return s == model::BondStereo::AtropCw || s == model::BondStereo::AtropCcw;
}

// Stable insertion sort, greatest first; records are nearly always in order
// already when it runs.
void insertion_sort_descending(std::span<BondHolder> holders, const CanonAtom* ranks,
                               std::optional<std::span<const std::string>> bond_symbols) {
  for (size_t i = 1; i < holders.size(); ++i) {
    size_t j = i;
    while (j > 0 && compare_bond_holders(holders[j - 1], holders[j], ranks, bond_symbols) < 0) {
      std::swap(holders[j - 1], holders[j]);
      --j;
    }
  }
}

}  // namespace

model::BondStereo bond_holder_configuration(model::BondStereo code, const BondHolder& holder,
                                            const CanonAtom* ranks) {
  if (!is_cis_trans(code) || ranks == nullptr) return code;
  const auto& c = holder.controlling;
  int flips = 0;
  if (c[1] != kNoAtom && c[0] != kNoAtom && ranks[c[1]].index > ranks[c[0]].index) ++flips;
  if (c[3] != kNoAtom && c[2] != kNoAtom && ranks[c[3]].index > ranks[c[2]].index) ++flips;
  if (flips % 2 == 0) return code;
  return code == model::BondStereo::Cis ? model::BondStereo::Trans : model::BondStereo::Cis;
}

std::strong_ordering compare_bond_holders(const BondHolder& a, const BondHolder& b, const CanonAtom* ranks,
                                          std::optional<std::span<const std::string>> bond_symbols) {
  if (bond_symbols) {
    const auto& symbols = *bond_symbols;
    if (auto c = compare_text(symbols[a.bond_index], symbols[b.bond_index]); c != 0) return c;
  } else if (a.symbol && b.symbol) {
    if (auto c = compare_text(*a.symbol, *b.symbol); c != 0) return c;
  }
  if (auto c = model::code(a.bond_type) <=> model::code(b.bond_type); c != 0) return c;
  if (auto c = model::code(a.stereo) <=> model::code(b.stereo); c != 0) return c;
  if (auto c = a.neighbor_class <=> b.neighbor_class; c != 0) return c;
  if (a.stereo != model::BondStereo::None && b.stereo != model::BondStereo::None &&
      (is_cis_trans(a.stereo) || is_atrop(a.stereo))) {
    const auto ca = bond_holder_configuration(a.stereo, a, ranks);
    const auto cb = bond_holder_configuration(b.stereo, b, ranks);
    return model::code(ca) <=> model::code(cb);
  }
  return std::strong_ordering::equal;
}

void sort_bond_holders(CanonGraph& graph, uint32_t atom) {
  // Runs are as short as an atom's degree: a stable insertion sort gives the
  // same order as any stable sort without a merge buffer per atom.
  insertion_sort_descending(graph.holders(atom), graph.atoms.data(), std::nullopt);
}

void update_neighbor_classes(CanonGraph& graph, uint32_t atom,
                             std::optional<std::span<const std::string>> bond_symbols) {
  auto holders = graph.holders(atom);
  bool moved = false;
  bool stereo = false;
  for (BondHolder& h : holders) {
    // A negative class reads as the largest unsigned value, as the stored
    // 64-bit field would take it.
    const auto cls = static_cast<uint64_t>(static_cast<int64_t>(graph.atoms[h.neighbor].index));
    moved = moved || cls != h.neighbor_class;
    stereo = stereo || h.stereo != model::BondStereo::None;
    h.neighbor_class = cls;
  }
  // Records without stereo are ordered by their own fields alone, so with no
  // class changed they are in order already.
  if (!moved && !stereo) return;
  insertion_sort_descending(holders, bond_symbols ? nullptr : graph.atoms.data(), bond_symbols);
}

}  // namespace brevantis::core::kekulize
