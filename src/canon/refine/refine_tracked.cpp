// The sorts of a large keys-only run while a `ClassTracker` keeps its classes,
// and the runs with stereo records or chiral centres whose classes sort as a
// keys-only run's, the centres by their configurations first.

#include <algorithm>
#include <array>
#include <vector>

#include "canon/compare/canon_bond_holder.hpp"
#include "canon/compare/canon_compare.hpp"
#include "canon/refine/class_tracker.hpp"
#include "canon/refine/refiner.hpp"

namespace brevantis::canon::refining {

namespace {

template <class T>
void release_storage(std::vector<T>& v) {
  std::vector<T>().swap(v);
}

// A record's bond type above its stereo code, as its order key orders them.
uint16_t type_and_stereo(const BondHolder& h) { return static_cast<uint16_t>(h.order_key >> 32); }

// Whether the record's configuration may read other than its stereo code
// under some classes: a cis/trans end with two neighbours, either of which
// may rank higher.
bool may_flip(const BondHolder& h, const CanonGraph& graph) {
  const model::BondStereo code = h.stereo();
  if (code != model::BondStereo::Cis && code != model::BondStereo::Trans) return false;
  const ControllingAtoms& c = graph.controlling[h.bond_index];
  return (c[0] != kNoAtom && c[1] != kNoAtom) || (c[2] != kNoAtom && c[3] != kNoAtom);
}

}  // namespace

bool Refiner::chirality_keyed() const {
  if (std::any_of(atoms_, atoms_ + n_, [](const CanonAtom& a) { return a.ylidene_side != 0; })) return false;
  // Members of a class share their group's kind, which the first sort
  // compared, so only groups of one kind are ever compared by their classes.
  constexpr size_t kKinds = model::kStereoGroupKindNames.size() * 2;
  std::array<uint32_t, kKinds> groups_of_kind{};
  std::array<bool, kKinds> kind_has_shared_group{};
  for (const std::vector<uint32_t>& members : graph_.stereo_group_members) {
    if (members.empty()) continue;
    const uint8_t kind = atoms_[members[0]].compared_group_kind();
    ++groups_of_kind[kind];
    kind_has_shared_group[kind] |= members.size() > 1;
  }
  for (size_t kind = 0; kind < kKinds; ++kind) {
    if (groups_of_kind[kind] > 1 && kind_has_shared_group[kind]) return false;
  }
  return true;
}

int Refiner::parity_under_classes(uint32_t atom) const {
  const CanonAtom& a = atoms_[atom];
  const uint32_t* const neighbors = neighbor_slots_ + a.run_start;
  return chirality_code_of(a.chiral_tag, a.degree,
                           [&](uint32_t k) -> int64_t { return class_start(neighbors[k]); });
}

uint32_t Refiner::chirality_key(uint32_t atom) const {
  const CanonAtom& a = atoms_[atom];
  const auto code = static_cast<uint32_t>(parity_under_classes(atom));
  // Members of one class agree in whether they are in a group and in its
  // kind, which the first sort compared; members of an "or" or "and" group
  // are told apart by their side of its relative configuration alone.
  const uint32_t group = graph_.stereo_group(atom);
  const bool by_configuration = group == 0 || a.stereo_group_read_as_written ||
                                (a.stereo_group_kind == model::StereoGroupKind::Absolute &&
                                 graph_.stereo_group_members[group - 1].size() > 1);
  return by_configuration ? code : graph_.stereo_group_side(atom);
}

bool Refiner::stereo_records_keyed() {
  if (!graph_.packed_invariants || !graph_.holders_ready) return false;
  if (!graph_.packed_codes_only && !(settings_.chirality && chirality_keyed())) return false;
  if (settings_.chirality && settings_.ring_stereo_code &&
      std::any_of(atoms_, atoms_ + n_, [](const CanonAtom& a) { return a.has_ring_stereo_neighbor; })) {
    return false;
  }
  // The keys' code fields hold five bits.
  constexpr size_t kMostCodes = 32;
  const BondHolder* const holders = graph_.holder_buffer.data();
  std::vector<uint16_t> codes;
  for (uint32_t x = 0; x < n_; ++x) {
    const CanonAtom& a = atoms_[x];
    for (uint32_t k = 0; k < a.degree; ++k) {
      const BondHolder& h = holders[a.run_start + k];
      if (may_flip(h, graph_)) return false;
      if (std::find(codes.begin(), codes.end(), type_and_stereo(h)) != codes.end()) continue;
      if (codes.size() == kMostCodes) return false;
      codes.push_back(type_and_stereo(h));
    }
  }
  std::sort(codes.begin(), codes.end());
  // The records are sorted, the slots in bond order: each slot takes the
  // code of a record of its neighbour not taken yet.
  arrays_.record_codes.resize(graph_.neighbor_buffer.size());
  for (uint32_t x = 0; x < n_; ++x) {
    const CanonAtom& a = atoms_[x];
    bool taken[4] = {false, false, false, false};
    for (uint32_t k = 0; k < a.degree; ++k) {
      const uint32_t neighbor = neighbor_slots_[a.run_start + k];
      uint32_t r = 0;
      while (r < a.degree && (taken[r] || holders[a.run_start + r].neighbor != neighbor)) ++r;
      if (r == a.degree) return false;
      taken[r] = true;
      const uint16_t record = type_and_stereo(holders[a.run_start + r]);
      const auto code = std::lower_bound(codes.begin(), codes.end(), record);
      arrays_.record_codes[a.run_start + k] = static_cast<uint8_t>(code - codes.begin());
    }
  }
  stereo_keyed_ = true;
  return true;
}

void Refiner::release_sort_entries() {
  release_storage(arrays_.wide_entries);
  release_storage(arrays_.wide_spare);
  release_storage(arrays_.word_entries);
  release_storage(arrays_.word_spare);
  release_storage(arrays_.chiral_entries);
  release_storage(arrays_.chiral_spare);
}

void Refiner::release_untracked_buffers() {
  // Sized for the whole molecule by the sorts before tracking; a tracked
  // sort of a whole class grows the entries again to that class alone.
  release_sort_entries();
  release_storage(arrays_.first_class_neighbors);
  release_storage(arrays_.first_keys);
  // A keys-only run reads the bond records in its first sort alone. Should a
  // later pass compare them, they are built again from the slots as they
  // were built before that sort, and the first sort by the full comparison
  // marks every one stale, as it would have marked these.
  // Stereo records are not built from the slots again.
  if (!refreshes_tracked_ && !stereo_keyed_) {
    release_storage(graph_.holder_buffer);
    graph_.holders_ready = false;
    // Records built again read no bond of theirs (see `slot_bonds`).
    if (graph_.every_bond_in_play) release_storage(graph_.slot_bonds);
  }
}

void Refiner::start_tracking() {
  if (!tracker_) tracker_ = std::make_unique<ClassTracker>();
  release_untracked_buffers();
  tracker_->reset(graph_, order_, count_, changed_);
  std::fill(changed_, changed_ + n_, 0);
  tracking_ = true;
}

void Refiner::drop_tracker() {
  if (!tracking_) return;
  restore_sequence();
  for (uint32_t a = 0; a < n_; ++a) atoms_[a].index = class_start(a);
  // The classes are those the tracker kept, but the atoms' `index` moved
  // without a new epoch.
  forget_stereo_group_sets(graph_);
  tracking_ = false;
  std::fill(graph_.stale.begin(), graph_.stale.end(), 1);
}

void Refiner::stop_tracking() {
  drop_tracker();
  tracker_.reset();
  tracking_allowed_ = false;
  release_storage(arrays_.tracked.pending_members);
  release_storage(arrays_.tracked.parts);
}

void Refiner::restore_sequence() {
  if (!tracking_) return;
  tracker_->take_mixed(arrays_.tracked.mixed_classes);
  for (uint32_t class_id : arrays_.tracked.mixed_classes) put_in_sequence(tracker_->start(class_id));
}

void Refiner::put_in_sequence(uint32_t offset) {
  uint32_t* const members = order_.data() + offset;
  const uint32_t head = members[0];
  const uint32_t len = count_[head];
  const ClassTracker& tracker = *tracker_;
  std::sort(members, members + len,
            [&](uint32_t x, uint32_t y) { return tracker.sequence(x) < tracker.sequence(y); });
  count_[head] = 0;
  count_[members[0]] = len;
  for (uint32_t k = 0; k < len; ++k) tracker_->set_where(members[k], offset + k);
}

uint32_t Refiner::tied_class_head(uint32_t atom) {
  if (!tracking_) return atom;
  const uint32_t class_id = tracker_->id(atom);
  if (class_id == ClassTracker::kSingle) return atom;
  const uint32_t offset = tracker_->start(class_id);
  if (tracker_->mixed(class_id)) {
    put_in_sequence(offset);
    tracker_->set_mixed(class_id, false);
  }
  return order_[offset];
}

bool Refiner::tracked_from_here(uint32_t len) {
  if (tracking_ || sorted_members_ >= uint64_t{kTrackAfterSorts} * n_) return true;
  sorted_members_ += len;
  return false;
}

uint32_t Refiner::changed_members(const uint32_t* members, uint32_t len) const {
  uint32_t changed = 0;
  for (uint32_t k = 0; k < len; ++k) changed += changed_[members[k]] != 0 ? 1 : 0;
  return changed;
}

void Refiner::sort_class_whole(uint32_t* members, uint32_t len) {
  if (reads_chirality(members[0])) {
    sort_chiral_class_by_records(members, len);
  } else {
    sort_wide_class_by_records(members, len);
  }
  // The entries of a class as large as the tracker's molecules go with
  // the sort, rather than stay beside the tracker sized for the largest
  // class ever sorted whole.
  if (len >= kTrackedAtoms) release_sort_entries();
  for (uint32_t k = 0; k < len; ++k) changed_[members[k]] = 0;
  for (uint32_t k = 0; k < len; ++k) {
    if (count_[members[k]] != 0) arrays_.tracked.parts.push_back({k, count_[members[k]]});
  }
}

void Refiner::start_tracking_before_parts(uint32_t* members, uint32_t len) {
  // The tracker takes the partition as it stood before the sort: the class
  // whole, its members pending no more, as a tracked sort leaves them. Its
  // sequence numbers are positions after the sort, which within each part
  // keeps the members' order from before (the sort is stable), and only
  // members of one part are ever compared by them.
  for (const Part& part : arrays_.tracked.parts) count_[members[part.start]] = 0;
  count_[members[0]] = len;
  start_tracking();
  for (const Part& part : arrays_.tracked.parts) count_[members[part.start]] = part.length;
}

bool Refiner::touch(uint32_t pos) {
  if (arrays_.touched[pos]) return false;
  arrays_.touched[pos] = 1;
  arrays_.touched_list.push_back(pos);
  return true;
}

void Refiner::sort_tracked_class(uint32_t offset, uint32_t len) {
  // A class of one atom sorts into itself (and the tracker keeps no id for
  // it).
  if (len < 2) return;
  // From the first tracked sort on, records of one type but different
  // stereo codes differ in their keys.
  if (stereo_keyed_) slot_codes_ = arrays_.record_codes.data();
  uint32_t* const members = order_.data() + offset;
  arrays_.tracked.parts.clear();
  // The part whose members may stand out of sequence, if any.
  size_t mixed_part = SIZE_MAX;
  if (!tracking_ && sorted_whole_when_tracked(changed_members(members, len), len)) {
    // The first tracked sort nearly always sorts a class of most atoms
    // whole: it is sorted before the tracker starts, so that the sort's
    // entries and the tracker's rows are not held at once.
    sort_class_whole(members, len);
    start_tracking_before_parts(members, len);
  } else {
    if (!tracking_) start_tracking();
    const uint32_t class_id = tracker_->id(members[0]);
    tracker_->take_pending(class_id, arrays_.tracked.pending_members);
    if (arrays_.tracked.pending_members.empty()) return;
    for (uint32_t x : arrays_.tracked.pending_members) changed_[x] = 1;
    if (sorted_whole_when_tracked(static_cast<uint32_t>(arrays_.tracked.pending_members.size()), len)) {
      // The sort keeps ties in place: they must stand in sequence.
      if (tracker_->mixed(class_id)) {
        put_in_sequence(offset);
        tracker_->set_mixed(class_id, false);
      }
      // Read no more: a class as large as the tracker's molecules lets its
      // list go before the sort's entries take their room.
      if (len >= kTrackedAtoms) release_storage(arrays_.tracked.pending_members);
      sort_class_whole(members, len);
      for (uint32_t k = 0; k < len; ++k) tracker_->set_where(members[k], offset + k);
    } else if (!move_differing_members(members, len, offset, class_id, mixed_part)) {
      return;
    }
  }
  const uint32_t class_id = tracker_->id(members[0]);
  const uint32_t first = arrays_.tracked.parts[0].length;
  // The largest part's members read their start from the tracker; the
  // first part's may hold a start from before an earlier split.
  const size_t largest = ClassTracker::largest_part(arrays_.tracked.parts);
  for (size_t i = 0; i < arrays_.tracked.parts.size(); ++i) {
    if (i == largest) continue;
    const Part part = arrays_.tracked.parts[i];
    const auto start = static_cast<int32_t>(offset + part.start);
    for (uint32_t k = part.start; k < part.start + part.length; ++k) atoms_[members[k]].index = start;
  }
  if (first < len) graph_.class_epoch += len - first;
  if (arrays_.tracked.parts.size() == 1) return;
  tracker_->split(graph_, class_id, offset, members, arrays_.tracked.parts,
                  [this](uint32_t pos) { return touch(pos); });
  if (mixed_part != SIZE_MAX) {
    // The other parts were laid out in sequence; the largest kept the id.
    tracker_->set_mixed(class_id, false);
    tracker_->set_mixed(tracker_->id(members[arrays_.tracked.parts[mixed_part].start]), true);
  }
  push_touched();
}

bool Refiner::move_differing_members(uint32_t* members, uint32_t len, uint32_t offset, uint32_t class_id,
                                     size_t& mixed_part) {
  if (reads_chirality(members[0])) {
    return move_differing_members_by<&Refiner::chiral_records_key>(members, len, offset, class_id, mixed_part,
                                                                   arrays_.tracked.chiral_below,
                                                                   arrays_.tracked.chiral_above);
  }
  return move_differing_members_by<&Refiner::wide_records_key>(members, len, offset, class_id, mixed_part,
                                                               arrays_.tracked.below, arrays_.tracked.above);
}

template <auto MakeKey, class Entry>
bool Refiner::move_differing_members_by(uint32_t* members, uint32_t len, uint32_t offset, uint32_t class_id,
                                        size_t& mixed_part, std::vector<Entry>& below,
                                        std::vector<Entry>& above) {
  uint32_t representative = 0;
  while (changed_[members[representative]]) ++representative;
  const auto common = (this->*MakeKey)(members[representative]);
  below.clear();
  above.clear();
  arrays_.tracked.leaving.clear();
  for (uint32_t x : arrays_.tracked.pending_members) {
    changed_[x] = 0;
    const auto key = (this->*MakeKey)(x);
    if (key < common) {
      below.push_back({key, tracker_->sequence(x), x});
    } else if (common < key) {
      above.push_back({key, tracker_->sequence(x), x});
    } else {
      continue;
    }
    arrays_.tracked.leaving.push_back(tracker_->where(x) - offset);
  }
  if (below.empty() && above.empty()) return false;
  const auto before = [](const Entry& x, const Entry& y) {
    return x.key != y.key ? x.key < y.key : x.position < y.position;
  };
  std::sort(below.begin(), below.end(), before);
  std::sort(above.begin(), above.end(), before);
  std::sort(arrays_.tracked.leaving.begin(), arrays_.tracked.leaving.end());
  const auto front = static_cast<uint32_t>(below.size());
  const auto back = len - static_cast<uint32_t>(above.size());
  // The members that stay but stand where the leaving ones go take the
  // places the leaving ones free between those, in any order: ties within
  // the class go by sequence, not by place.
  bool displaced = false;
  {
    size_t hole = 0;
    while (hole < arrays_.tracked.leaving.size() && arrays_.tracked.leaving[hole] < front) ++hole;
    size_t leaver = 0;
    const auto fill_from = [&](uint32_t from, uint32_t to) {
      for (uint32_t pos = from; pos < to; ++pos) {
        while (leaver < arrays_.tracked.leaving.size() && arrays_.tracked.leaving[leaver] < pos) ++leaver;
        if (leaver < arrays_.tracked.leaving.size() && arrays_.tracked.leaving[leaver] == pos) continue;
        const uint32_t x = members[pos];
        const uint32_t to_pos = arrays_.tracked.leaving[hole++];
        members[to_pos] = x;
        count_[x] = 0;
        tracker_->set_where(x, offset + to_pos);
        displaced = true;
      }
    };
    fill_from(0, front);
    fill_from(back, len);
  }
  const auto add_sorted = [&](const std::vector<Entry>& side, uint32_t w) {
    for (size_t i = 0; i < side.size(); ++i) {
      const bool head = i == 0 || side[i].key != side[i - 1].key;
      if (head) arrays_.tracked.parts.push_back({w, 0});
      ++arrays_.tracked.parts.back().length;
      count_[side[i].atom] = 0;
      members[w] = side[i].atom;
      tracker_->set_where(side[i].atom, offset + w);
      ++w;
    }
  };
  add_sorted(below, 0);
  const bool was_mixed = tracker_->mixed(class_id);
  if (displaced || was_mixed) mixed_part = arrays_.tracked.parts.size();
  arrays_.tracked.parts.push_back({front, back - front});
  add_sorted(above, back);
  for (const Part& part : arrays_.tracked.parts) count_[members[part.start]] = part.length;
  return true;
}

void Refiner::split_off_tied(uint32_t p) {
  const uint32_t class_id = tracker_->id(p);
  tracker_->take_pending(class_id, arrays_.tracked.pending_members);
  const auto offset = static_cast<uint32_t>(class_start(p));
  const Part parts[] = {{0, count_[p]}, {count_[p], 1}};
  tracker_->split(graph_, class_id, offset, order_.data() + offset, parts,
                  [this](uint32_t pos) { return touch(pos); });
  push_touched();
}

}  // namespace brevantis::canon::refining
