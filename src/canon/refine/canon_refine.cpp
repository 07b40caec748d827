#include "canon/refine/canon_refine.hpp"

#include <algorithm>
#include <bit>
#include <cstring>

#include "canon/canon.hpp"
#include "canon/compare/canon_bond_holder.hpp"
#include "canon/compare/canon_compare.hpp"
#include "canon/symmetry/canon_orbits.hpp"
#include "canon/symmetry/canon_symmetry.hpp"
#include "canon/refine/class_counts.hpp"
#include "canon/refine/grow_only.hpp"
#include "canon/refine/refiner.hpp"
#include "scratch/scratch_lease.hpp"

namespace brevantis::canon::refining {

namespace {

// Tied atoms from which a proof that their classes are orbits pays for its
// searches; for fewer the lists cost little.
constexpr size_t kOrbitProofAtoms = 128;

// The bit of position `pos` among at most 64, none for a position past `n`
// (a negative class too); without a branch, which a marking loop would take
// once per neighbour.
uint64_t touched_bit(uint32_t pos, uint32_t n) {
  return static_cast<uint64_t>(pos < n) << (pos & 63);
}

}  // namespace

Refiner::Refiner(CanonGraph& graph, const AtomComparisonSettings& settings, std::vector<uint32_t>& order,
                 RefineArrays& arrays)
    : graph_(graph),
      settings_(settings),
      n_(static_cast<uint32_t>(graph.atoms.size())),
      order_(order),
      arrays_(arrays) {
  // Only a molecule whose records fit one-word keys sorts one-word entries.
  if (n_ < kWordRecordAtoms) grow_to(arrays_.word_entries, n_);
  grow_to(arrays.count, n_);
  std::fill_n(arrays.count.data(), n_, 0u);
  // Filled by `activate`, which every run starts with.
  grow_to(arrays.next, n_);
  grow_to(arrays.changed, n_);
  count_ = arrays.count.data();
  next_ = arrays.next.data();
  changed_ = arrays.changed.data();
  atoms_ = graph_.atoms.data();
  neighbor_slots_ = graph_.neighbor_buffer.data();
  slot_codes_ = graph_.slot_codes.data();
  // Only a molecule of more than 64 atoms keeps its touched positions as
  // flags (a smaller one as bits); the merge sort's buffers are sized at
  // its first use, as keys-only runs rarely need it.
  if (n_ > 64) arrays_.touched.assign(n_, 0);
  arrays_.touched_list.clear();
  // Marked without being read until the first merge sort (`track_refreshes`).
  grow_to(arrays_.stale, n_);
  stale_marks_ = arrays_.stale.data();
}

void Refiner::track_refreshes() {
  if (refreshes_tracked_) return;
  refreshes_tracked_ = true;
  arrays_.refreshed_at.assign(n_, 0);
  arrays_.stale.assign(n_, 1);
  stale_marks_ = arrays_.stale.data();
  graph_.refreshed_at = arrays_.refreshed_at;
  graph_.stale = arrays_.stale;
}

Refiner::~Refiner() {
  graph_.refreshed_at = {};
  graph_.stale = {};
  if (groups_compare_by_sets_) graph_.stereo_group_classes.stop_following();
}

std::expected<void, CanonicalRankError> Refiner::run(bool break_ties, bool special_chirality) {
  order_.resize(n_);
  // Sides are told under this run's classes.
  std::fill(graph_.stereo_group_sides.begin(), graph_.stereo_group_sides.end(), 0);
  groups_compare_by_sets_ = settings_.chirality && groups_compare_by_sets();
  if (groups_compare_by_sets_) graph_.stereo_group_classes.follow();
  if (n_ == 0) {
    classes_changed();
    return {};
  }
  if (words_ready_) {
    // The sort by words reads no member and gives every atom its class:
    // all that is read before it is the one class, at atom 0.
    atoms_[0].index = 0;
    order_[0] = 0;
  } else {
    CanonAtom* const atoms = atoms_;
    uint32_t* const order = order_.data();
    const uint32_t n = n_;
    for (uint32_t a = 0; a < n; ++a) {
      atoms[a].index = 0;
      order[a] = a;
    }
  }
  classes_changed();
  count_[0] = n_;
  compares_keys_only_ = words_ready_ || first_sort_reads_keys_only();
  first_by_keys_ = compares_keys_only_ || first_sort_reads_codes_only();
  if (!compares_keys_only_ && graph_.packed_invariants) flag_keyed_atoms();
  tracking_allowed_ = n_ >= kTrackedAtoms && n_ < (uint32_t{1} << kWideClassBits) &&
                      std::all_of(atoms_, atoms_ + n_, [](const CanonAtom& a) { return a.degree <= 4; }) &&
                      (compares_keys_only_ || stereo_records_keyed());
  activate(first_by_keys_ && n_ > 1);
  if (auto r = refine(ComparisonMode::AtomInvariants); !r) return r;
  // With neither chiral tags nor stereo records (what `compares_keys_only_` implies when
  // chirality is read) the chirality pass compares the records alone, and
  // after refinement those are alike within every class: it would split
  // nothing.
  if (!compares_keys_only_ && ties_remain() && special_chirality && settings_.chirality) {
    if (auto r = rings_for_chirality_pass(); !r) return r;
    ensure_bond_holders(graph_);
    activate();
    if (auto r = refine(ComparisonMode::SpecialChirality); !r) return r;
  }
  // What follows reads the classes' heads.
  restore_sequence();
  const auto symmetry_pass = needs_symmetry_pass();
  if (!symmetry_pass) return std::unexpected(symmetry_pass.error());
  if (*symmetry_pass) {
    // Each list walks the whole ring system, so building them for every
    // tied atom grows with the square of a large system's size. Where the
    // tied classes are orbits of the graph's symmetries the lists are equal
    // within every class: left empty, they tie just the same.
    const std::span<const uint8_t> tied = tied_atoms();
    if (!symmetry_lists_spared(tied)) build_symmetry_lists(graph_, tied);
    ensure_bond_holders(graph_);
    activate();
    if (auto r = refine(ComparisonMode::SpecialSymmetry); !r) return r;
  }
  if (break_ties) {
    if (auto r = break_all_ties(); !r) return r;
  }
  drop_tracker();
  return {};
}

std::expected<void, CanonicalRankError> Refiner::rings_for_chirality_pass() {
  if (graph_.ring_input == nullptr) return {};
  const bool tagged = std::any_of(atoms_, atoms_ + n_, [](const CanonAtom& a) {
    return a.chiral_tag != model::ChiralTag::Unspecified;
  });
  if (!tagged) return {};
  return fill_ring_counts(graph_);
}

void Refiner::flag_keyed_atoms() {
  arrays_.keyed_atoms.resize(n_);
  const bool chirality = settings_.chirality;
  const bool ring_code = settings_.ring_stereo_code;
  for (uint32_t a = 0; a < n_; ++a) {
    const CanonAtom& atom = atoms_[a];
    const bool read_chirality =
        chirality && (graph_.stereo_group(a) != 0 || atom.chiral_tag != model::ChiralTag::Unspecified);
    arrays_.keyed_atoms[a] = !atom.stereo_holders && atom.ylidene_side == 0 && !read_chirality &&
                           !(ring_code && atom.has_ring_stereo_neighbor);
  }
  keyed_atoms_ = arrays_.keyed_atoms.data();
}

template <bool Small>
void Refiner::mark_neighbors(uint32_t atom) {
  const CanonAtom* atoms = atoms_;
  uint8_t* changed = changed_;
  uint8_t* stale = stale_marks_;
  const uint32_t* neighbors = neighbor_slots_ + atoms[atom].run_start;
  const uint32_t degree = atoms[atom].degree;
  uint64_t bits = 0;
  for (uint32_t k = 0; k < degree; ++k) {
    const uint32_t nb = neighbors[k];
    changed[nb] = 1;
    stale[nb] = 1;
    const auto pos = static_cast<uint32_t>(atoms[nb].index);
    if constexpr (Small) {
      bits |= touched_bit(pos, n_);
    } else if (pos < n_ && !arrays_.touched[pos]) {  // a negative class is skipped too
      arrays_.touched[pos] = 1;
      arrays_.touched_list.push_back(pos);
    }
  }
  if constexpr (Small) touched_bits_ |= bits;
}

inline void Refiner::mark_moved(const uint32_t* moved, uint32_t count) {
  if (n_ <= 64) {
    // `mark_neighbors<true>` for each moved atom, its loads hoisted.
    const CanonAtom* const atoms = atoms_;
    uint8_t* const changed = changed_;
    const uint32_t* const neighbor_buffer = neighbor_slots_;
    uint8_t* const stale = stale_marks_;
    const uint32_t n = n_;
    uint64_t bits = 0;
    for (uint32_t k = 0; k < count; ++k) {
      const CanonAtom& atom = atoms[moved[k]];
      const uint32_t* const neighbors = neighbor_buffer + atom.run_start;
      const uint32_t degree = atom.degree;
      for (uint32_t j = 0; j < degree; ++j) {
        const uint32_t nb = neighbors[j];
        changed[nb] = 1;
        stale[nb] = 1;
        const auto pos = static_cast<uint32_t>(atoms[nb].index);
        bits |= touched_bit(pos, n);
      }
    }
    touched_bits_ |= bits;
    push_touched_bits();
    return;
  }
  for (uint32_t k = 0; k < count; ++k) mark_neighbors<false>(moved[k]);
  push_touched();
}

void Refiner::mark_split_off(uint32_t atom) { mark_moved(&atom, 1); }

void Refiner::activate(bool first_sort_sets_flags) {
  drop_tracker();
  static_assert(kNotOnStack == -1, "filled as all one bits");
  std::memset(next_, 0xFF, sizeof(int32_t) * n_);
  top_ = kStackBottom;
  for (uint32_t pos = 0; pos < n_;) {
    const uint32_t a = order_[pos];
    if (count_[a] > 1) {
      push(a);
      pos += count_[a];
    } else {
      ++pos;
    }
  }
  if (!first_sort_sets_flags) std::fill(changed_, changed_ + n_, 1);
}

bool Refiner::ties_remain() const {
  return std::any_of(order_.begin(), order_.end(), [&](uint32_t a) { return count_[a] == 0; });
}

std::span<const uint8_t> Refiner::tied_atoms() {
  arrays_.tied.assign(n_, 0);
  for (uint32_t pos = 0; pos < n_;) {
    const uint32_t len = std::max<uint32_t>(count_[order_[pos]], 1);
    if (len > 1) {
      for (uint32_t k = pos; k < pos + len; ++k) arrays_.tied[order_[k]] = 1;
    }
    pos += len;
  }
  return arrays_.tied;
}

bool Refiner::symmetry_lists_spared(std::span<const uint8_t> tied) const {
  if (static_cast<size_t>(std::count(tied.begin(), tied.end(), 1)) < kOrbitProofAtoms) return false;
  // While a tracker holds the partition the records' classes are stale.
  std::vector<int32_t> classes(n_);
  for (uint32_t a = 0; a < n_; ++a) classes[a] = class_start(a);
  return tied_classes_are_orbits(graph_, classes, tied);
}

std::expected<bool, CanonicalRankError> Refiner::needs_symmetry_pass() {
  // The pass needs a class of three or more ring atoms (see below), which
  // is rare: without one, as when no ties remain, no ring is counted.
  if (!ring_class_of_three()) return false;
  const auto multi_ring = has_multi_ring_atoms(graph_);
  if (!multi_ring || !*multi_ring) return multi_ring;
  uint32_t ring_atoms = 0;
  uint64_t symmetric = 0;
  bool branching = false;
  for (uint32_t a = 0; a < n_; ++a) {
    const CanonAtom& atom = atoms_[a];
    if (!atom.in_ring) continue;
    ++ring_atoms;
    if (count_[a] >= 3) symmetric += count_[a];
    if (atom.in_two_rings && count_[a] >= 2) branching = true;
  }
  if (ring_atoms == 0 || !branching) return false;
  return static_cast<float>(symmetric) / static_cast<float>(ring_atoms) > 0.5f;
}

bool Refiner::ring_class_of_three() const {
  // Only a class's first member holds a count.
  const uint32_t* const count = count_;
  if (!any_count_above(count, n_, 2)) return false;
  for (uint32_t a = 0; a < n_; ++a) {
    if (count[a] >= 3 && may_be_ring_atom(graph_, a)) return true;
  }
  return false;
}

inline void Refiner::push_touched_bits() {
  const uint32_t* const order = order_.data();
  const uint32_t* const count = count_;
  int32_t* const next = next_;
  int32_t top = top_;
  for (uint64_t bits = touched_bits_; bits != 0; bits &= bits - 1) {
    const uint32_t q = order[static_cast<uint32_t>(std::countr_zero(bits))];
    push_if(count[q] > 1 && next[q] == kNotOnStack, q, next, top);
  }
  top_ = top;
  touched_bits_ = 0;
}

void Refiner::push_touched() {
  if (n_ <= 64) {
    push_touched_bits();
    return;
  }
  if (arrays_.touched_list.size() <= 16) {
    for (size_t i = 1; i < arrays_.touched_list.size(); ++i) {
      const uint32_t v = arrays_.touched_list[i];
      size_t j = i;
      for (; j > 0 && arrays_.touched_list[j - 1] > v; --j) {
        arrays_.touched_list[j] = arrays_.touched_list[j - 1];
      }
      arrays_.touched_list[j] = v;
    }
  } else {
    std::sort(arrays_.touched_list.begin(), arrays_.touched_list.end());
  }
  for (uint32_t pos : arrays_.touched_list) {
    const uint32_t q = order_[pos];
    if (count_[q] > 1 && next_[q] == kNotOnStack) push(q);
    arrays_.touched[pos] = 0;
  }
  arrays_.touched_list.clear();
}

std::expected<void, CanonicalRankError> Refiner::refine(ComparisonMode mode) {
  if (mode == ComparisonMode::AtomInvariants && compares_keys_only_ && !tracking_allowed_)
    return refine_as<true>(mode);
  return refine_as<false>(mode);
}

template <bool UntrackedRun>
std::expected<void, CanonicalRankError> Refiner::refine_as(ComparisonMode mode) {
  classes_changed();
  // Plain pointers: the byte stores would have the members reloaded.
  uint32_t* const order = order_.data();
  int32_t* const next = next_;
  while (top_ != kStackBottom) {
    const auto p = static_cast<uint32_t>(top_);
    top_ = next[p];
    next[p] = kNotOnStack;
    // No tracker runs in a keys-only run below its size.
    const auto offset = static_cast<uint32_t>(UntrackedRun ? atoms_[p].index : class_start(p));
    const uint32_t len = count_[p];
    uint32_t* members = order + offset;
    bool whole = false;
    bool settled = false;
    if (first_by_keys_) {
      first_by_keys_ = false;
      whole = true;
      settled = sort_all_by_keys(members);
    } else if (!UntrackedRun && mode == ComparisonMode::AtomInvariants && tracking_allowed_ &&
               tracked_from_here(len)) {
      sort_tracked_class(offset, len);
      continue;
    } else if ((UntrackedRun || (mode == ComparisonMode::AtomInvariants &&
                                 (compares_keys_only_ || keyed_class(members, len)))) &&
               sort_pair_or_class_by_records(members, len)) {
      settled = true;
    } else if (auto r = hanoi_sort(members, len, mode); !r) {
      return r;
    }
    // Plain pointers: the byte stores would have the members reloaded.
    uint8_t* const changed = changed_;
    const uint32_t* const count = count_;
    CanonAtom* const atoms = atoms_;
    const uint32_t first = count[members[0]];
    if (!settled) {
      for (uint32_t k = 0; k < first; ++k) changed[members[k]] = 0;
      int32_t start = static_cast<int32_t>(offset);
      for (uint32_t k = first; k < len; ++k) {
        const uint32_t a = members[k];
        changed[a] = 0;
        if (count[a] != 0) start = static_cast<int32_t>(offset + k);
        atoms[a].index = start;
      }
    }
    // One class change per atom that moved, as the epoch counts them.
    if (first < len) {
      graph_.class_epoch += len - first;
      if (groups_compare_by_sets_) graph_.stereo_group_classes.note_moved(members + first, len - first);
    }
    if (whole) {
      mark_after_first_sort();
      continue;
    }
    mark_moved(members + first, len - first);
  }
  return {};
}

}  // namespace brevantis::canon::refining

namespace brevantis::canon {

std::expected<void, CanonicalRankError> rank_with_comparator(CanonGraph& graph, bool break_ties,
                                                             bool special_chirality,
                                                             const AtomComparisonSettings& settings,
                                                             std::vector<uint32_t>& order) {
  ScratchLease<refining::RefineArrays> lease(graph.atoms.size());
  return rank_with_comparator(graph, break_ties, special_chirality, settings, order, lease.get());
}

std::expected<void, CanonicalRankError> rank_with_comparator(CanonGraph& graph, bool break_ties,
                                                             bool special_chirality,
                                                             const AtomComparisonSettings& settings,
                                                             std::vector<uint32_t>& order,
                                                             refining::RefineArrays& arrays) {
  refining::Refiner refiner(graph, settings, order, arrays);
  if (!refiner.pack_first_words()) {
    // Ring counts still waiting are read by the chirality pass and the
    // symmetry pass, which count them when they run. A run whose first sort
    // reads the keys alone takes its records' codes from the slots, and
    // every later reader of the bond records builds them first.
    if (!pack_invariants(graph, settings) || !graph.packed_keys_only) ensure_bond_holders(graph);
  }
  auto result = refiner.run(break_ties, special_chirality);
  // The packed keys belong to these settings only.
  graph.packed_invariants = false;
  return result;
}

}  // namespace brevantis::canon
