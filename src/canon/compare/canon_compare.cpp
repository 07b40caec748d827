#include "canon/compare/canon_compare.hpp"

#include <algorithm>
#include <array>
#include <limits>
#include <utility>

#include "canon/compare/canon_bond_holder.hpp"
#include "model/atom.hpp"

namespace brevantis::canon {
namespace {

using model::ChiralTag;
using std::strong_ordering;

// Transpositions that turn `from` into `to`, swapping each wanted value into
// place from further on. Values missing from `from` end the count.
int count_swaps(std::vector<int64_t> from, std::span<const int64_t> to) {
  int swaps = 0;
  const size_t n = std::min(from.size(), to.size());
  for (size_t p = 0; p < n; ++p) {
    if (from[p] == to[p]) continue;
    size_t q = p + 1;
    while (q < from.size() && from[q] != to[p]) ++q;
    if (q == from.size()) break;
    std::swap(from[p], from[q]);
    ++swaps;
  }
  return swaps;
}


// Record lists compared position by position up to the shorter length.
strong_ordering compare_holder_runs(std::span<const BondHolder> a, std::span<const BondHolder> b,
                                    const CanonGraph& graph, const CanonAtom* ranks,
                                    std::optional<std::span<const std::string>> bond_symbols) {
  const size_t n = std::min(a.size(), b.size());
  for (size_t k = 0; k < n; ++k) {
    if (auto c = compare_bond_holders(a[k], b[k], graph, ranks, bond_symbols); c != 0) return c;
  }
  return strong_ordering::equal;
}

template <class T>
strong_ordering compare_lists(const std::vector<T>& a, const std::vector<T>& b) {
  const size_t n = std::min(a.size(), b.size());
  for (size_t k = 0; k < n; ++k) {
    if (auto c = a[k] <=> b[k]; c != 0) return c;
  }
  return a.size() <=> b.size();
}

std::span<const BondHolder> holders_of(const CanonGraph& graph, uint32_t atom) {
  if (!graph.atoms[atom].in_play) return {};
  return graph.holders(atom);
}

void refresh(CanonGraph& graph, uint32_t atom, std::optional<std::span<const std::string>> bond_symbols) {
  if (!graph.atoms[atom].in_play) return;
  // Refreshing again before any class has changed would copy the same
  // classes and find the records in order already.
  if (!graph.refreshed_at.empty()) {
    if (graph.atoms[atom].stereo_holders) {
      if (graph.refreshed_at[atom] == graph.class_epoch) return;
      graph.refreshed_at[atom] = graph.class_epoch;
    } else {
      // Without stereo the records' order reads only the neighbours'
      // classes: unchanged, they are in order already.
      if (!graph.stale[atom]) return;
      graph.stale[atom] = 0;
    }
  }
  update_neighbor_classes(graph, atom, bond_symbols);
}

strong_ordering compare_dynamic_invariants(CanonGraph& graph, uint32_t i, uint32_t j,
                                           const AtomComparisonSettings& s);

// The sides an atom lies on at ylidene ends, by the current class of each
// ring end: once the two ends of a pair differ, the branches cis to one and
// trans to the other are told apart even where the counts tie them.
std::array<std::pair<int32_t, bool>, 4> ylidene_side_classes(const CanonGraph& graph, uint32_t atom) {
  std::array<std::pair<int32_t, bool>, 4> out{};
  out.fill({-1, false});
  size_t count = 0;
  for (const CanonGraph::YlideneSide& side : graph.ylidene_sides) {
    if (side.atom == atom && count < out.size()) out[count++] = {graph.atoms[side.ring_end].index, side.cis};
  }
  // At most four entries: an insertion sort, which also keeps g++ 12 from a
  // false out-of-bounds warning on the library sort's fixed-length first pass.
  for (size_t i = 1; i < count; ++i) {
    for (size_t k = i; k > 0 && out[k] < out[k - 1]; --k) std::swap(out[k], out[k - 1]);
  }
  return out;
}

strong_ordering compare_ylidene_sides(const CanonGraph& graph, uint32_t i, uint32_t j) {
  if (graph.atoms[i].ylidene_side == 0 && graph.atoms[j].ylidene_side == 0) return strong_ordering::equal;
  return ylidene_side_classes(graph, i) <=> ylidene_side_classes(graph, j);
}

// The two atoms' bond holders, refreshed, run by run and then by count;
// without `ranked` a stereo bond's configuration is read without the ranks.
strong_ordering compare_holders(CanonGraph& graph, uint32_t i, uint32_t j,
                                std::optional<std::span<const std::string>> bond_symbols, bool ranked) {
  refresh(graph, i, bond_symbols);
  refresh(graph, j, bond_symbols);
  const CanonAtom* ranks = ranked ? graph.atoms.data() : nullptr;
  const auto hi = holders_of(graph, i);
  const auto hj = holders_of(graph, j);
  if (auto c = compare_holder_runs(hi, hj, graph, ranks, bond_symbols); c != 0) return c;
  return hi.size() <=> hj.size();
}

strong_ordering compare_neighborhoods(CanonGraph& graph, uint32_t i, uint32_t j,
                                      const AtomComparisonSettings& s) {
  return compare_holders(graph, i, j, s.bond_symbols, !s.external_keys);
}

std::expected<strong_ordering, CanonicalRankError> compare_invariants(CanonGraph& graph, uint32_t i,
                                                                      uint32_t j,
                                                                      const AtomComparisonSettings& s) {
  if (graph.packed_invariants) return compare_packed_invariants(graph, i, j, s);
  const CanonAtom& a = graph.atoms[i];
  const CanonAtom& b = graph.atoms[j];
  if (auto c = a.index <=> b.index; c != 0) return c;
  if (s.external_keys) {
    const auto& keys = *s.external_keys;
    if (auto c = keys[i] <=> keys[j]; c != 0) return c;
    return compare_neighborhoods(graph, i, j, s);
  }
  if (s.non_stereo_ranks) {
    auto ra = non_stereo_rank(graph, i);
    if (!ra) return std::unexpected(std::move(ra).error());
    auto rb = non_stereo_rank(graph, j);
    if (!rb) return std::unexpected(std::move(rb).error());
    if (auto c = *ra <=> *rb; c != 0) return c;
  }
  if (s.atom_maps) {
    if (auto c = graph.atom_map(i) <=> graph.atom_map(j); c != 0) return c;
  } else if (s.atom_maps_on_dummies) {
    const uint32_t ma = a.atomic_number == 0 ? graph.atom_map(i) : 0;
    const uint32_t mb = b.atomic_number == 0 ? graph.atom_map(j) : 0;
    if (auto c = ma <=> mb; c != 0) return c;
  }
  if (auto c = a.degree <=> b.degree; c != 0) return c;
  const std::string* const symbol_a = graph.symbol(i);
  const std::string* const symbol_b = graph.symbol(j);
  if (symbol_a != nullptr && symbol_b != nullptr) {
    const int c = symbol_a->compare(*symbol_b);
    if (c != 0) return c < 0 ? strong_ordering::less : strong_ordering::greater;
    return compare_neighborhoods(graph, i, j, s);
  }
  if (auto c = a.atomic_number <=> b.atomic_number; c != 0) return c;
  if (s.isotopes) {
    if (auto c = a.isotope <=> b.isotope; c != 0) return c;
  }
  if (auto c = a.total_hydrogens <=> b.total_hydrogens; c != 0) return c;
  // Charges order 0 < +1 < +2 < ... < -2 < -1: the sign-extended value read
  // as unsigned.
  const auto qa = static_cast<uint32_t>(static_cast<int32_t>(a.formal_charge));
  const auto qb = static_cast<uint32_t>(static_cast<int32_t>(b.formal_charge));
  if (auto c = qa <=> qb; c != 0) return c;
  if (s.chirality) {
    if (auto c = a.ylidene_side <=> b.ylidene_side; c != 0) return c;
  }
  if (s.chiral_presence) {
    const bool pa = a.chiral_tag != ChiralTag::Unspecified;
    const bool pb = b.chiral_tag != ChiralTag::Unspecified;
    if (auto c = pa <=> pb; c != 0) return c;
  }
  return compare_dynamic_invariants(graph, i, j, s);
}

// The tail of the invariant comparison, after the fixed invariants: the
// chirality under the current classes, then the neighbourhood.
strong_ordering compare_dynamic_invariants(CanonGraph& graph, uint32_t i, uint32_t j,
                                           const AtomComparisonSettings& s) {
  if (s.chirality) {
    if (auto c = compare_chirality_with_kept_sets(graph, i, j); c != 0) return c;
    if (s.ring_stereo_code) {
      if (auto c = ring_stereo_neighbor_code(graph, i) <=> ring_stereo_neighbor_code(graph, j); c != 0)
        return c;
    }
    if (auto c = compare_ylidene_sides(graph, i, j); c != 0) return c;
  }
  if (auto c = compare_neighborhoods(graph, i, j, s); c != 0 || graph.left_out.empty()) return c;
  // What the text shows of the bonds a fragment leaves out, which a
  // molecule's bonds show otherwise. Last, so that atoms told apart before
  // stay so.
  return graph.left_out[i] <=> graph.left_out[j];
}

// Whether every parity code `neighbor_swap_codes` would give the atom is 0
// (or it gives none): only a ring atom next to a chiral tag has others.
bool zero_swap_codes(const CanonGraph& graph, uint32_t atom) {
  const CanonAtom& a = graph.atoms[atom];
  if (!a.in_play || !a.is_ring_atom) return true;
  for (uint32_t nb : graph.neighbors(atom)) {
    if (graph.atoms[nb].chiral_tag != ChiralTag::Unspecified) return false;
  }
  return true;
}

strong_ordering compare_special_chirality(CanonGraph& graph, uint32_t i, uint32_t j) {
  refresh(graph, i, std::nullopt);
  refresh(graph, j, std::nullopt);
  const strong_ordering by_records = compare_holder_runs(holders_of(graph, i), holders_of(graph, j), graph,
                                                         graph.atoms.data(), std::nullopt);
  if (by_records != 0) return by_records;
  if (zero_swap_codes(graph, i) && zero_swap_codes(graph, j)) return strong_ordering::equal;
  // The codes read the order of the tagged neighbours' records: a stale order
  // would give both ring neighbours of a lone ring centre the same code.
  for (uint32_t atom : {i, j}) {
    for (uint32_t nb : graph.neighbors(atom)) {
      if (graph.atoms[nb].chiral_tag != ChiralTag::Unspecified) refresh(graph, nb, std::nullopt);
    }
  }
  std::vector<std::pair<uint64_t, uint32_t>> none;
  const auto si = graph.atoms[i].in_play ? neighbor_swap_codes(graph, i) : none;
  const auto sj = graph.atoms[j].in_play ? neighbor_swap_codes(graph, j) : none;
  const size_t n = std::min(si.size(), sj.size());
  for (size_t k = 0; k < n; ++k) {
    if (auto c = si[k].second <=> sj[k].second; c != 0) return c;
  }
  return strong_ordering::equal;
}

strong_ordering compare_special_symmetry(CanonGraph& graph, uint32_t i, uint32_t j,
                                         const AtomComparisonSettings& s) {
  const auto list_of = [](const std::vector<std::vector<int32_t>>& lists,
                          uint32_t atom) -> const std::vector<int32_t>& {
    static const std::vector<int32_t> none;
    return atom < lists.size() ? lists[atom] : none;
  };
  if (auto c = compare_lists(list_of(graph.neighbor_numbers, i), list_of(graph.neighbor_numbers, j)); c != 0)
    return c;
  if (auto c = compare_lists(list_of(graph.revisited_neighbors, i), list_of(graph.revisited_neighbors, j));
      c != 0)
    return c;
  return compare_holders(graph, i, j, s.bond_symbols, !s.bond_symbols);
}

}  // namespace

bool pack_invariants(CanonGraph& graph, const AtomComparisonSettings& s) {
  graph.packed_invariants = false;
  if (s.external_keys || s.non_stereo_ranks || s.bond_symbols || graph.holder_symbols ||
      !graph.left_out.empty() ||
      graph.atoms.size() > std::numeric_limits<int32_t>::max()) {
    return false;
  }
  bool codes_only = true;
  bool stereo_records = false;
  graph.packed_maps.clear();
  for (uint32_t i = 0; i < graph.atoms.size(); ++i) {
    CanonAtom& a = graph.atoms[i];
    if (!a.in_play || graph.symbol(i) != nullptr || a.total_hydrogens >= (1u << 24)) return false;
    stereo_records |= a.stereo_holders;
    codes_only &= !(s.chirality && (graph.stereo_group(i) != 0 || a.chiral_tag != ChiralTag::Unspecified ||
                                    a.ylidene_side != 0));
    uint32_t map = 0;
    if (s.atom_maps) {
      map = graph.atom_map(i);
    } else if (s.atom_maps_on_dummies && a.atomic_number == 0) {
      map = graph.atom_map(i);
    }
    // Charges order 0 < +1 < ... < -1 (see the field-by-field comparison):
    // the charge's byte read as unsigned orders the same way.
    const uint64_t charge = static_cast<uint8_t>(a.formal_charge);
    const uint64_t isotope = s.isotopes ? a.isotope : 0;
    const uint64_t chiral = s.chiral_presence && a.chiral_tag != ChiralTag::Unspecified ? 1 : 0;
    const uint64_t side = s.chirality ? a.ylidene_side : 0;
    if (map != 0) {
      if (graph.packed_maps.empty()) graph.packed_maps.assign(graph.atoms.size(), 0);
      graph.packed_maps[i] = map;
    }
    a.invariant_key = (uint64_t{a.atomic_number} << 56) | (isotope << 40) |
                      (uint64_t{a.total_hydrogens} << 16) | (charge << 8) | (side << 1) | chiral;
  }
  graph.packed_invariants = true;
  graph.packed_keys_only = codes_only && !stereo_records;
  graph.packed_codes_only = codes_only;
  return true;
}

strong_ordering compare_packed_invariants(CanonGraph& graph, uint32_t i, uint32_t j,
                                          const AtomComparisonSettings& s) {
  const CanonAtom& a = graph.atoms[i];
  const CanonAtom& b = graph.atoms[j];
  if (auto c = a.index <=> b.index; c != 0) return c;
  if (auto c = graph.packed_head(i) <=> graph.packed_head(j); c != 0) return c;
  if (auto c = a.invariant_key <=> b.invariant_key; c != 0) return c;
  if (s.chirality) {
    // Two atoms with neither a stereo group nor a tag compare equal here.
    if (graph.stereo_group(i) != 0 || graph.stereo_group(j) != 0 || a.chiral_tag != ChiralTag::Unspecified ||
        b.chiral_tag != ChiralTag::Unspecified) {
      if (auto c = compare_chirality_with_kept_sets(graph, i, j); c != 0) return c;
    }
    if (s.ring_stereo_code && (a.has_ring_stereo_neighbor || b.has_ring_stereo_neighbor)) {
      if (auto c = ring_stereo_neighbor_code(graph, i) <=> ring_stereo_neighbor_code(graph, j); c != 0)
        return c;
    }
    if (auto c = compare_ylidene_sides(graph, i, j); c != 0) return c;
  }
  // The neighbourhoods; the degrees are equal, being part of the key. A
  // packed graph has no symbols, so a record without stereo needs only its
  // neighbours' classes brought up to date.
  for (uint32_t atom : {i, j}) {
    if (graph.atoms[atom].stereo_holders) {
      refresh(graph, atom, std::nullopt);
    } else if (graph.stale[atom]) {
      graph.stale[atom] = 0;
      update_neighbor_classes_without_stereo(graph, atom);
    }
  }
  const BondHolder* hi = graph.holder_buffer.data() + a.run_start;
  const BondHolder* hj = graph.holder_buffer.data() + b.run_start;
  for (uint32_t k = 0; k < a.degree; ++k) {
    if (hi[k].order_key != hj[k].order_key) return hi[k].order_key <=> hj[k].order_key;
    if (hi[k].stereo() != model::BondStereo::None) {
      const auto c = compare_bond_holders(hi[k], hj[k], graph, graph.atoms.data(), std::nullopt);
      if (c != 0) return c;
    }
  }
  return strong_ordering::equal;
}

std::expected<strong_ordering, CanonicalRankError> compare_canon_atoms(
    CanonGraph& graph, uint32_t i, uint32_t j, ComparisonMode mode, const AtomComparisonSettings& settings) {
  // Atoms outside the fragment are alike and follow every atom in it:
  // compared by their invariants, one such atom could fall between two
  // atoms of the fragment that another falls outside of, and no order
  // would be consistent (sorting would then follow the atom order).
  const bool i_in = graph.atoms[i].in_play;
  const bool j_in = graph.atoms[j].in_play;
  if (!i_in || !j_in) return j_in <=> i_in;
  switch (mode) {
    case ComparisonMode::AtomInvariants:
      return compare_invariants(graph, i, j, settings);
    case ComparisonMode::SpecialChirality:
      return compare_special_chirality(graph, i, j);
    case ComparisonMode::SpecialSymmetry:
      return compare_special_symmetry(graph, i, j, settings);
  }
  return strong_ordering::equal;
}

std::vector<int32_t> stereo_group_index_set(const CanonGraph& graph, uint32_t ordinal) {
  std::vector<int32_t> out;
  if (ordinal == 0 || ordinal > graph.stereo_group_members.size()) return out;
  for (uint32_t atom : graph.stereo_group_members[ordinal - 1]) out.push_back(graph.atoms[atom].index);
  std::sort(out.begin(), out.end());
  out.erase(std::unique(out.begin(), out.end()), out.end());
  return out;
}

namespace {

// The chirality comparison, with `compare_groups` ordering two different
// groups of one kind.
template <class CompareGroups>
strong_ordering compare_chirality_with(const CanonGraph& graph, uint32_t i, uint32_t j,
                                       CompareGroups&& compare_groups) {
  const CanonAtom& a = graph.atoms[i];
  const CanonAtom& b = graph.atoms[j];
  const uint32_t group_a = graph.stereo_group(i);
  const uint32_t group_b = graph.stereo_group(j);
  if (group_a != 0 || group_b != 0) {
    if (group_b == 0) return strong_ordering::greater;
    if (group_a == 0) return strong_ordering::less;
    if (auto c = a.compared_group_kind() <=> b.compared_group_kind(); c != 0) return c;
    if (group_a != group_b) {
      if (auto c = compare_groups(group_a, group_b); c != 0) return c;
      if (a.stereo_group_kind == model::StereoGroupKind::Absolute) return strong_ordering::equal;
    }
    // Members of one "or" or "and" group, or of two whose classes are alike,
    // by their side of their group's relative configuration: a member of
    // another group equal to members of both sides would leave the order
    // without transitivity, and a sort of such a class might never split it.
    if (a.reads_relative_configuration()) return graph.stereo_group_side(i) <=> graph.stereo_group_side(j);
  } else {
    const bool pa = a.chiral_tag != ChiralTag::Unspecified;
    const bool pb = b.chiral_tag != ChiralTag::Unspecified;
    if (auto c = pa <=> pb; c != 0) return c;
    if (!pa) return strong_ordering::equal;
  }
  return chirality_code(graph, i) <=> chirality_code(graph, j);
}

}  // namespace

strong_ordering compare_chirality(const CanonGraph& graph, uint32_t i, uint32_t j) {
  return compare_chirality_with(graph, i, j, [&](uint32_t group_a, uint32_t group_b) {
    return compare_lists(stereo_group_index_set(graph, group_a), stereo_group_index_set(graph, group_b));
  });
}

strong_ordering compare_chirality_with_kept_sets(CanonGraph& graph, uint32_t i, uint32_t j) {
  return compare_chirality_with(graph, i, j, [&](uint32_t group_a, uint32_t group_b) {
    return compare_stereo_groups_this_epoch(graph, group_a, group_b);
  });
}

strong_ordering compare_stereo_groups_this_epoch(CanonGraph& graph, uint32_t ordinal_a, uint32_t ordinal_b) {
  // Sets up to this long cost less to compare than to look up.
  constexpr size_t kShortSet = 8;
  if (graph.stereo_group_members[ordinal_a - 1].size() <= kShortSet &&
      graph.stereo_group_members[ordinal_b - 1].size() <= kShortSet) {
    return compare_stereo_group_classes(graph, ordinal_a, ordinal_b);
  }
  if (graph.stereo_group_pair_epoch != graph.class_epoch) {
    graph.stereo_group_pair_orders.clear();
    graph.stereo_group_pair_epoch = graph.class_epoch;
  }
  const bool swapped = ordinal_b < ordinal_a;
  const uint32_t first = swapped ? ordinal_b : ordinal_a;
  const uint32_t second = swapped ? ordinal_a : ordinal_b;
  int8_t order = 0;
  auto& kept = graph.stereo_group_pair_orders;
  const auto found = std::find_if(kept.begin(), kept.end(), [&](const auto& e) {
    return std::get<0>(e) == first && std::get<1>(e) == second;
  });
  if (found != kept.end()) {
    order = std::get<2>(*found);
  } else {
    const strong_ordering c = compare_stereo_group_classes(graph, first, second);
    order = c < 0 ? -1 : (c > 0 ? 1 : 0);
    kept.emplace_back(first, second, order);
  }
  if (swapped) order = static_cast<int8_t>(-order);
  return order <=> 0;
}

const std::vector<uint32_t>& stereo_group_epoch_places(CanonGraph& graph) {
  if (graph.stereo_group_places_epoch == graph.class_epoch) return graph.stereo_group_places;
  const auto groups = static_cast<uint32_t>(graph.stereo_group_members.size());
  // Groups of two kinds are never compared by their sets; an empty group
  // by nothing.
  const auto compare = [&](uint32_t g, uint32_t h) {
    const std::vector<uint32_t>& a = graph.stereo_group_members[g];
    const std::vector<uint32_t>& b = graph.stereo_group_members[h];
    if (a.empty() || b.empty()) return b.size() <=> a.size();
    const auto kind_a = graph.atoms[a[0]].compared_group_kind();
    const auto kind_b = graph.atoms[b[0]].compared_group_kind();
    if (auto c = kind_a <=> kind_b; c != 0) return c;
    return compare_stereo_group_classes(graph, g + 1, h + 1);
  };
  std::vector<uint32_t> by_place(groups);
  for (uint32_t g = 0; g < groups; ++g) by_place[g] = g;
  std::sort(by_place.begin(), by_place.end(), [&](uint32_t g, uint32_t h) { return compare(g, h) < 0; });
  std::vector<uint32_t>& places = graph.stereo_group_places;
  places.assign(groups, 0);
  for (uint32_t k = 0; k < groups; ++k) {
    places[by_place[k]] = k > 0 && compare(by_place[k - 1], by_place[k]) == 0 ? places[by_place[k - 1]] : k;
  }
  graph.stereo_group_places_epoch = graph.class_epoch;
  return places;
}

strong_ordering compare_stereo_group_classes(CanonGraph& graph, uint32_t ordinal_a, uint32_t ordinal_b) {
  // The set of a group of one member is that member's class: a molecule with
  // a group per centre compares them so with nothing kept.
  const std::vector<uint32_t>& a = graph.stereo_group_members[ordinal_a - 1];
  const std::vector<uint32_t>& b = graph.stereo_group_members[ordinal_b - 1];
  if (a.size() == 1 && b.size() == 1) return graph.atoms[a[0]].index <=> graph.atoms[b[0]].index;
  if (graph.stereo_group_classes.following()) {
    return graph.stereo_group_classes.compare(graph, ordinal_a, ordinal_b);
  }
  return compare_lists(stereo_group_index_set(graph, ordinal_a), stereo_group_index_set(graph, ordinal_b));
}

int chirality_code(const CanonGraph& graph, uint32_t atom) {
  const auto neighbors = graph.neighbors(atom);
  return chirality_code_of(graph.atoms[atom].chiral_tag, static_cast<uint32_t>(neighbors.size()),
                           [&](uint32_t k) -> int64_t { return graph.atoms[neighbors[k]].index; });
}

int32_t ring_stereo_neighbor_code(const CanonGraph& graph, uint32_t atom) {
  if (!graph.atoms[atom].has_ring_stereo_neighbor) return 0;
  uint32_t sum = 0;  // wraps in 32 bits
  for (uint32_t n : graph.neighbors(atom)) {
    const CanonAtom& nb = graph.atoms[n];
    if (!nb.is_ring_stereo_atom) continue;
    const int64_t product = static_cast<int64_t>(nb.index) * 10000;
    const int64_t clamped = std::clamp<int64_t>(product, std::numeric_limits<int32_t>::min(),
                                                std::numeric_limits<int32_t>::max());
    const int64_t term = std::min<int64_t>(clamped + 1, std::numeric_limits<int32_t>::max());
    sum += static_cast<uint32_t>(static_cast<int32_t>(term));
  }
  return static_cast<int32_t>(sum);
}

bool reads_relative_configuration(const CanonGraph& graph, uint32_t atom) {
  return graph.stereo_group(atom) != 0 && graph.atoms[atom].reads_relative_configuration();
}

std::vector<std::pair<uint64_t, uint32_t>> neighbor_swap_codes(const CanonGraph& graph, uint32_t atom) {
  std::vector<std::pair<uint64_t, uint32_t>> codes;
  const CanonAtom& a = graph.atoms[atom];
  const auto holders = graph.holders(atom);
  codes.reserve(holders.size());
  std::vector<int64_t> reference;
  std::vector<int64_t> probe;
  std::vector<int32_t> others;
  for (const BondHolder& h : holders) {
    const uint64_t cls = h.neighbor_class();
    if (!a.is_ring_atom) {
      codes.emplace_back(cls, 0);
      continue;
    }
    const uint32_t nb = h.neighbor;
    const CanonAtom& n = graph.atoms[nb];
    // The tag of a member of an "or" or "and" group is one reading of its
    // group's: read as it is, the code would follow the reading.
    if (n.chiral_tag == ChiralTag::Unspecified || reads_relative_configuration(graph, nb)) {
      codes.emplace_back(cls, 0);
      continue;
    }
    others.clear();
    for (uint32_t x : graph.neighbors(nb)) {
      if (x != atom) others.push_back(graph.atoms[x].index);
    }
    std::sort(others.begin(), others.end());
    if (std::adjacent_find(others.begin(), others.end()) != others.end()) {
      codes.emplace_back(cls, 0);
      continue;
    }
    reference.assign(graph.neighbors(nb).begin(), graph.neighbors(nb).end());
    probe.assign(1, atom);
    for (const BondHolder& nh : graph.holders(nb)) {
      if (nh.neighbor != atom) probe.push_back(nh.neighbor);
    }
    const bool odd = count_swaps(reference, probe) % 2 == 1;
    if (n.chiral_tag == ChiralTag::TetrahedralCw) {
      codes.emplace_back(cls, odd ? 2 : 1);
    } else if (n.chiral_tag == ChiralTag::TetrahedralCcw) {
      codes.emplace_back(cls, odd ? 1 : 2);
    }
  }
  std::sort(codes.begin(), codes.end());
  return codes;
}

}  // namespace brevantis::canon
