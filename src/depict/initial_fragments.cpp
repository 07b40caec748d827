/*
 * Builds the starting drawings of a molecule and grows them until no atom is free and no fragment
 * is open. Fragments from the coordinate map, the ring systems and the two kinds of stereo seeds
 * go into one list, and the atoms none of them holds into `unembedded`. Each round takes one
 * fragment out of the list, marks it done, lets `expand` feed it from both, and puts it back; when
 * none is open, a free atom starts a new one. A failure stops the build and reaches the caller
 * wrapped by its cause.
 */
#include <algorithm>

#include "depict/layout_steps.hpp"

namespace brevantis::depict {

namespace {

using E = Coordinate2DLayoutError;

// The not-done fragment with the most atoms, the first on a tie.
std::optional<size_t> largest_open(const std::vector<EmbeddedFragment>& list) {
  std::optional<size_t> best;
  for (size_t i = 0; i < list.size(); ++i) {
    if (list[i].done) continue;
    if (!best || list[i].atoms.size() > list[*best].atoms.size()) best = i;
  }
  return best;
}

// Grows `f` through its attachment points, taking in free atoms and merging
// the fragments it meets.
LayoutResult expand(EmbeddedFragment& f, std::vector<EmbeddedFragment>& list, size_t& position,
                    std::vector<size_t>& unembedded) {
  BV_TRY(merge_overlapping_fragments(f, list, position));
  while (!f.attachment_points.empty()) {
    const size_t a = f.attachment_points.front();
    auto it = f.atoms.find(a);
    if (it == f.atoms.end()) return std::unexpected(E(E::AtomNotEmbedded{a}));
    if (it->second.neighs.empty()) return std::unexpected(E(E::EmptyAttachment{a}));
    // A copy, because the additions and merges below work on `f`, which owns the original list.
    const std::vector<size_t> neighs = it->second.neighs;
    for (const size_t b : neighs) {
      const auto free = std::find(unembedded.begin(), unembedded.end(), b);
      if (free != unembedded.end()) {
        BV_TRY(f.add_non_ring_atom(b, a));
        unembedded.erase(free);
        continue;
      }
      const auto g = std::find_if(list.begin(), list.end(),
                                  [&](const EmbeddedFragment& x) { return !x.done && x.holds(b); });
      // `b` is neither free nor in an open fragment, so there is nothing to take in, for example
      // because an earlier merge already brought it into `f`.
      if (g == list.end()) continue;
      if (g->mol != f.mol) return std::unexpected(E(E::MismatchedTopology{}));
      // Each side gets the other's end of the bond, so both fragments hold `a` and `b` and the
      // merge has two common atoms to work with.
      BV_TRY(f.add_non_ring_atom(b, a));
      BV_TRY(g->add_non_ring_atom(a, b));
      std::vector<size_t> common{a, b};
      BV_TRY(f.merge_with_common(*g, common));
      const auto b_it = f.atoms.find(b);
      if (b_it == f.atoms.end()) return std::unexpected(E(E::AtomNotEmbedded{b}));
      if (b_it->second.neighs.empty()) std::erase(f.attachment_points, b);
      const size_t index = static_cast<size_t>(g - list.begin());
      list.erase(g);
      // `position` is the gap `f` returns to, and erasing an earlier entry shifts it: with
      // `position` 3 and the merged fragment at index 1, it becomes 2.
      if (index < position) --position;
    }
    f.attachment_points.erase(f.attachment_points.begin());
    auto again = f.atoms.find(a);
    if (again == f.atoms.end()) return std::unexpected(E(E::AtomNotEmbedded{a}));
    again->second.neighs.clear();
    BV_TRY(merge_overlapping_fragments(f, list, position));
  }
  return {};
}

std::expected<std::vector<EmbeddedFragment>, E> build_fragments(const std::shared_ptr<const LayoutMolecule>& mol,
                                                               const Coordinate2DParams& params,
                                                               const RingTemplateLibrary& library,
                                                               bool* mended) {
  const model::TopologyBlock& t = mol->topology;
  const size_t n = t.atom_count();
  std::vector<int32_t> ranks(n);
  for (size_t a = 0; a < n; ++a) ranks[a] = depict_rank(t, a);

  std::vector<EmbeddedFragment> list;
  bool from_map = false;
  if (params.coordinate_map) {
    for (const auto& [atom, p] : *params.coordinate_map) {
      if (atom >= n) return std::unexpected(E(E::AtomIndexOutOfRange{atom, n}));
    }
    if (params.coordinate_map->size() >= 2) {
      list.push_back(BV_TRY(EmbeddedFragment::from_coordinate_map(mol, *params.coordinate_map)));
      from_map = true;
    }
  }
  for (auto& f : BV_TRY(embed_ring_systems(mol, params, library, mended))) list.push_back(std::move(f));
  for (auto& f : BV_TRY(nontetrahedral_seeds(mol))) list.push_back(std::move(f));
  for (auto& f : BV_TRY(stereo_bond_seeds(mol))) list.push_back(std::move(f));

  std::vector<size_t> unembedded;
  for (size_t a = 0; a < n; ++a) {
    if (std::none_of(list.begin(), list.end(), [&](const EmbeddedFragment& f) { return f.holds(a); })) {
      unembedded.push_back(a);
    }
  }

  // The coordinate map's fragment, pushed first and so at index 0, grows before any larger one.
  std::optional<size_t> choice = from_map ? std::optional<size_t>(0) : largest_open(list);
  while (true) {
    if (!choice) {
      if (unembedded.empty()) break;
      // Heavy atoms with few neighbours seed first; the key wraps as the
      // ranks of the growth do.
      size_t seed_pos = 0;
      int32_t seed_key = 0;
      for (size_t i = 0; i < unembedded.size(); ++i) {
        const size_t s = unembedded[i];
        // Rank decides and the atom index breaks ties: with n = 10, atom 3 of rank 2 gets 3 + 10 *
        // 2 = 23, ahead of atom 1 of rank 3 with 31. The unsigned arithmetic keeps an overflow
        // defined.
        const auto key = static_cast<int32_t>(static_cast<uint32_t>(s) +
                                              static_cast<uint32_t>(n) * static_cast<uint32_t>(ranks[s]));
        if (i == 0 || key < seed_key) {
          seed_key = key;
          seed_pos = i;
        }
      }
      const size_t seed = unembedded[seed_pos];
      EmbeddedFragment f(mol);
      EmbeddedAtom record;
      record.normal = {1.0, 0.0};
      f.atoms.emplace(seed, record);
      BV_TRY(f.set_unplaced_neighbors(seed));
      unembedded.erase(unembedded.begin() + static_cast<std::ptrdiff_t>(seed_pos));
      list.push_back(std::move(f));
      choice = list.size() - 1;
    }
    size_t position = *choice;
    // `f` leaves the list while it grows, so the searches in `expand` cannot find it as its own
    // partner and erasures there cannot move it.
    EmbeddedFragment f = std::move(list[position]);
    list.erase(list.begin() + static_cast<std::ptrdiff_t>(position));
    f.done = true;
    BV_TRY(expand(f, list, position, unembedded));
    list.insert(list.begin() + static_cast<std::ptrdiff_t>(position), std::move(f));
    // Each round turns one open fragment into a done one, and a new seed uses up a free atom, so
    // the loop ends.
    choice = largest_open(list);
  }
  return list;
}

}  // namespace

std::expected<std::vector<EmbeddedFragment>, Coordinate2DError> build_initial_fragments(
    const std::shared_ptr<const LayoutMolecule>& mol, const Coordinate2DParams& params, bool* mended) {
  // The table is read for this call only, and only when asked for.
  RingTemplateLibrary library;
  // Without templates the library stays empty and is still handed down.
  if (params.use_ring_templates) {
    auto loaded = load_ring_templates();
    if (!loaded) return std::unexpected(Coordinate2DError(Coordinate2DError::TemplateLoading{std::move(loaded).error()}));
    library = std::move(*loaded);
  }
  auto fragments = build_fragments(mol, params, library, mended);
  if (!fragments) return std::unexpected(Coordinate2DError(Coordinate2DError::Fragment{std::move(fragments).error()}));
  return std::move(*fragments);
}

}  // namespace brevantis::depict
