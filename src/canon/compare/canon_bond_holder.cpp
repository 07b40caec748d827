/*
 * Keeps an atom's bond records sorted greatest first, so that two atoms can be compared record by
 * record. The records live in one buffer of the graph, where an atom's run starts at its
 * `run_start`. They are built and sorted first; afterwards, as ranking changes the classes, the
 * update functions copy the neighbours' current classes into the order keys and sort again only
 * where the order can have changed. An update therefore needs records that are already built.
 */
#include "canon/compare/canon_bond_holder.hpp"

#include <algorithm>

namespace brevantis::canon {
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

// Stable insertion sort, greatest first by `less`; records are nearly
// always in order already when it runs.
template <class Less>
void insertion_sort_descending(std::span<BondHolder> holders, Less less) {
  for (size_t i = 1; i < holders.size(); ++i) {
    // A record already in place costs one comparison and no copy. Equal records never pass each
    // other, which keeps the sort stable.
    if (!less(holders[i - 1], holders[i])) continue;
    const BondHolder moving = holders[i];
    size_t j = i;
    // The test above has already shown that the first shift is due. Keys 5, 3, 9 become 9, 5, 3:
    // at the 9, both the 3 and the 5 move down one slot.
    do {
      holders[j] = holders[j - 1];
      --j;
    } while (j > 0 && less(holders[j - 1], moving));
    holders[j] = moving;
  }
}

// Sorts records greatest first.
void sort_descending(std::span<BondHolder> holders, const CanonGraph& graph, const CanonAtom* ranks,
                     std::optional<std::span<const std::string>> bond_symbols) {
  insertion_sort_descending(holders, [&](const BondHolder& a, const BondHolder& b) {
    return compare_bond_holders(a, b, graph, ranks, bond_symbols) < 0;
  });
}

}  // namespace

// Entries 0 and 1 of the controlling atoms belong to one end of the bond, 2 and 3 to the other. An
// end flips the code when its second atom has the higher class, and two flips cancel. With classes
// 4 and 7 at one end and a lone atom at the other, Cis becomes Trans; with 5 and 6 at the other
// end it stays Cis. Tied classes do not flip.
model::BondStereo bond_holder_configuration(model::BondStereo code, const BondHolder& holder,
                                            const CanonGraph& graph, const CanonAtom* ranks) {
  if (!is_cis_trans(code) || ranks == nullptr) return code;
  // A record with stereo has its bond's controlling atoms in the graph.
  const ControllingAtoms& c = graph.controlling[holder.bond_index];
  int flips = 0;
  if (c[1] != kNoAtom && c[0] != kNoAtom && ranks[c[1]].index > ranks[c[0]].index) ++flips;
  if (c[3] != kNoAtom && c[2] != kNoAtom && ranks[c[3]].index > ranks[c[2]].index) ++flips;
  if (flips % 2 == 0) return code;
  return code == model::BondStereo::Cis ? model::BondStereo::Trans : model::BondStereo::Cis;
}

std::strong_ordering compare_bond_holders(const BondHolder& a, const BondHolder& b, const CanonGraph& graph,
                                          const CanonAtom* ranks,
                                          std::optional<std::span<const std::string>> bond_symbols) {
  // Symbols passed in take precedence over the graph's own, and equal symbols fall through to the
  // order key.
  if (bond_symbols) {
    const auto& symbols = *bond_symbols;
    if (auto c = compare_text(symbols[a.bond_index], symbols[b.bond_index]); c != 0) return c;
  } else if (graph.holder_symbols) {
    const std::span<const std::string> symbols = graph.holder_bond_symbols;
    if (auto c = compare_text(symbols[a.bond_index], symbols[b.bond_index]); c != 0) return c;
  }
  // Bond type, then stereo code, then neighbour class.
  if (a.order_key != b.order_key) return a.order_key <=> b.order_key;
  // The keys are equal here, yet two records both stored as Cis can still differ once the classes
  // at their ends are read.
  const model::BondStereo sa = a.stereo();
  if (sa != model::BondStereo::None && (is_cis_trans(sa) || is_atrop(sa))) {
    const auto ca = bond_holder_configuration(sa, a, graph, ranks);
    const auto cb = bond_holder_configuration(b.stereo(), b, graph, ranks);
    return model::code(ca) <=> model::code(cb);
  }
  return std::strong_ordering::equal;
}

void sort_bond_holders(CanonGraph& graph, uint32_t atom) {
  sort_descending(graph.holders(atom), graph, graph.atoms.data(), std::nullopt);
}

void sort_all_bond_holders(CanonGraph& graph) {
  for (uint32_t i = 0; i < graph.atoms.size(); ++i) {
    if (graph.atoms[i].in_play) sort_bond_holders(graph, i);
  }
}

void ensure_bond_holders(CanonGraph& graph) {
  if (graph.holders_ready) return;
  graph.holders_ready = true;
  // One record per neighbour slot, so `run_start` addresses both buffers. The resize must come
  // before the pointer is taken, as it may move the storage.
  graph.holder_buffer.resize(graph.neighbor_buffer.size());
  BondHolder* const holders = graph.holder_buffer.data();
  const uint32_t* const neighbors = graph.neighbor_buffer.data();
  const uint8_t* const codes = graph.slot_codes.data();
  for (const CanonAtom& a : graph.atoms) {
    BondHolder* const h = holders + a.run_start;
    for (uint32_t x = 0; x < a.degree; ++x) {
      const uint32_t slot = a.run_start + x;
      h[x].set_fields(static_cast<model::BondOrder>(codes[slot]), model::BondStereo::None);
      h[x].neighbor = neighbors[slot];
      // Read only for records with stereo codes or symbols, which these
      // never are: 0 where the slots' bonds were let go.
      h[x].bond_index = graph.slot_bonds.empty() ? 0 : graph.slot_bond(slot);
    }
    insertion_sort_descending({h, a.degree},
                              [](const BondHolder& x, const BondHolder& y) { return x.order_key < y.order_key; });
  }
}

void update_neighbor_classes_without_stereo(CanonGraph& graph, uint32_t atom) {
  const CanonAtom& a = graph.atoms[atom];
  BondHolder* holders = graph.holder_buffer.data() + a.run_start;
  bool moved = false;
  for (uint32_t k = 0; k < a.degree; ++k) {
    const uint64_t before = holders[k].order_key;
    holders[k].set_neighbor_class(graph.atoms[holders[k].neighbor].index);
    moved |= holders[k].order_key != before;
  }
  // Null ranks suffice because no record here has a cis/trans code to resolve.
  if (moved) sort_descending({holders, a.degree}, graph, nullptr, std::nullopt);
}

void update_neighbor_classes(CanonGraph& graph, uint32_t atom,
                             std::optional<std::span<const std::string>> bond_symbols) {
  auto holders = graph.holders(atom);
  bool moved = false;
  bool stereo = false;
  for (BondHolder& h : holders) {
    const uint64_t before = h.order_key;
    h.set_neighbor_class(graph.atoms[h.neighbor].index);
    moved = moved || h.order_key != before;
    // A stereo record forces a sort even with its key unchanged, since its configuration depends
    // on the classes of the controlling atoms, which may have changed.
    stereo = stereo || h.stereo() != model::BondStereo::None;
  }
  // Records without stereo are ordered by their own fields alone, so with no
  // class changed they are in order already.
  if (!moved && !stereo) return;
  const CanonAtom* const ranks = bond_symbols ? nullptr : graph.atoms.data();
  sort_descending(holders, graph, ranks, bond_symbols);
}

}  // namespace brevantis::canon
