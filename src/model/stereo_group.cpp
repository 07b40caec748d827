/*
 * Builds stereo groups that hold no atom or bond twice, and folds several absolute groups into
 * one. The merge goes through StereoGroup::new_, so the joined lists face the same duplicate test
 * as a single group, and an atom shared by two absolute groups makes the whole merge fail.
 */
#include "model/stereo_group.hpp"

#include <algorithm>
#include <unordered_set>

#include "diagnostics/try.hpp"

namespace brevantis::model {

namespace sgroup {

namespace {

// Whether some entry repeats an earlier one. Small groups are scanned
// directly; large ones (merged groups of big molecules) use a hash set so
// that the test stays linear.
template <class T>
bool has_repeat(std::span<const T> items) {
  if (items.size() <= 32) {
    // Each item is searched for among those before it, at most 496 comparisons for 32 items. Lists
    // of zero or one item skip the loop.
    for (size_t i = 1; i < items.size(); ++i) {
      if (std::find(items.begin(), items.begin() + static_cast<ptrdiff_t>(i), items[i]) !=
          items.begin() + static_cast<ptrdiff_t>(i)) {
        return true;
      }
    }
    return false;
  }
  std::unordered_set<T> seen;
  seen.reserve(items.size());
  for (const T& item : items) {
    if (!seen.insert(item).second) return true;
  }
  return false;
}

}  // namespace

std::optional<StereoGroupError> find_stereo_group_duplicate(std::span<const AtomId> atoms,
                                                            std::span<const BondId> bonds) {
  if (has_repeat(atoms)) return StereoGroupError::DuplicateAtom{};
  if (has_repeat(bonds)) return StereoGroupError::DuplicateBond{};
  return std::nullopt;
}

std::expected<std::vector<StereoGroup>, StereoGroupError> merge_absolute_stereo_groups(
    std::vector<StereoGroup> groups) {
  size_t absolute = std::count_if(groups.begin(), groups.end(),
                                  [](const StereoGroup& g) { return g.kind == StereoGroupKind::Absolute; });
  // With fewer than two absolute groups the list comes back as it was, in its order and without a
  // duplicate check.
  if (absolute < 2) return groups;
  std::vector<StereoGroup> kept;
  // Later groups go in front; gathering in reverse and appending keeps this
  // linear.
  std::vector<const StereoGroup*> absolutes;
  // The pointers refer into groups, which must not be resized or reordered until the members are
  // copied out below.
  for (const StereoGroup& g : groups) {
    if (g.kind == StereoGroupKind::Absolute) {
      absolutes.push_back(&g);
    } else {
      kept.push_back(g);
    }
  }
  std::vector<AtomId> atoms;
  std::vector<BondId> bonds;
  // Absolute groups holding atoms {1}, {2, 3} and {4} give 4, 2, 3, 1: group order is reversed,
  // order inside a group is kept.
  for (auto it = absolutes.rbegin(); it != absolutes.rend(); ++it) {
    atoms.insert(atoms.end(), (*it)->atoms.begin(), (*it)->atoms.end());
    bonds.insert(bonds.end(), (*it)->bonds.begin(), (*it)->bonds.end());
  }
  // The merged group is a new one, so the id and write_id of its sources are not carried over.
  kept.push_back(BV_TRY(StereoGroup::new_(StereoGroupKind::Absolute, std::move(atoms), std::move(bonds))));
  return kept;
}

}  // namespace sgroup

std::expected<StereoGroup, StereoGroupError> StereoGroup::new_(StereoGroupKind kind,
                                                               std::vector<AtomId> atoms,
                                                               std::vector<BondId> bonds) {
  // The check borrows both lists and so has to run before they are moved into the group.
  if (auto dup = sgroup::find_stereo_group_duplicate(atoms, bonds)) return std::unexpected(std::move(*dup));
  StereoGroup g;
  g.kind = kind;
  g.atoms = std::move(atoms);
  g.bonds = std::move(bonds);
  return g;
}

void debug_fmt(DebugWriter& w, const StereoGroup& g) {
  debug_record(w, "StereoGroup", "id", g.id, "write_id", g.write_id, "kind", g.kind, "atoms", g.atoms,
               "bonds", g.bonds);
}

}  // namespace brevantis::model
