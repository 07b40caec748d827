// Stereo groups in the sorts and at tie breaking.
//
// Flipping every member of an "or" or "and" group describes the same
// molecule, so a member's parity under the current classes says nothing by
// itself; which members share it does. The members of one parity form one
// side, and the two sides are told apart by their members' classes, which
// flipping does not change: the side whose ascending list of classes comes
// first is side 1, the other side 2. Where the lists are alike nothing
// tells the sides apart and every member keeps side 0, as a member without
// a usable parity does. Before each tie it breaks, tie breaking gives the
// members their sides and sorts again the classes that the sides, or
// groups whose classes came to differ, split; and it breaks each tie by
// the choice whose ranked configurations read least, so that atom order
// decides nothing the groups' configurations can. The merge sort compares
// members of several groups even where their neighbours stayed put.

#include <algorithm>
#include <span>
#include <tuple>
#include <vector>

#include "canon/compare/canon_compare.hpp"
#include "canon/refine/class_counts.hpp"
#include "canon/refine/refiner.hpp"

namespace brevantis::canon::refining {

namespace {

// Each choice the search tries refines the whole molecule and breaks the
// ties after it: a tie of more members, or the ties past this many choices
// in all, are broken in turn.
constexpr uint32_t kMostTieChoices = 64;

}  // namespace

bool Refiner::stereo_groups_read_at_ties() const {
  // Two members of different one-atom groups compare equal, yet an "or" or
  // "and" group of one still leaves its member's parity unread.
  const auto read = [&](const std::vector<uint32_t>& members) {
    return members.size() > 1 ||
           (!members.empty() && atoms_[members[0]].reads_relative_configuration());
  };
  return std::any_of(graph_.stereo_group_members.begin(), graph_.stereo_group_members.end(), read);
}

bool Refiner::groups_compare_by_sets() const {
  const auto& groups = graph_.stereo_group_members;
  return groups.size() > 1 &&
         std::any_of(groups.begin(), groups.end(), [](const std::vector<uint32_t>& m) { return m.size() > 1; });
}

void Refiner::mark_members_of_several_groups(uint32_t* members, uint32_t len) {
  uint32_t group = 0;
  bool several = false;
  for (uint32_t k = 0; k < len && !several; ++k) {
    const uint32_t g = graph_.stereo_group(members[k]);
    if (g == 0) continue;
    several = group != 0 && g != group;
    group = g;
  }
  if (!several) return;
  for (uint32_t k = 0; k < len; ++k) {
    if (graph_.stereo_group(members[k]) != 0) changed_[members[k]] = 1;
  }
}

void Refiner::assign_relative_configuration_sides(const std::vector<uint32_t>& members) {
  std::vector<int32_t> classes[2];
  for (uint32_t m : members) {
    if (const int code = parity_under_classes(m); code != 0) classes[code - 1].push_back(class_start(m));
  }
  std::sort(classes[0].begin(), classes[0].end());
  std::sort(classes[1].begin(), classes[1].end());
  const auto order = std::lexicographical_compare_three_way(classes[0].begin(), classes[0].end(),
                                                            classes[1].begin(), classes[1].end());
  for (uint32_t m : members) {
    const int code = order == 0 ? 0 : parity_under_classes(m);
    // Parity 1 is side 1 when its classes come first.
    graph_.stereo_group_sides[m] = code == 0 ? 0 : static_cast<uint8_t>((code == 1) == (order < 0) ? 1 : 2);
  }
}

std::expected<bool, CanonicalRankError> Refiner::separate_by_stereo_groups() {
  // While a tracker holds the partition the atoms' indices may be stale;
  // the kept sets read them.
  drop_tracker();
  const std::vector<uint32_t>& place = stereo_group_epoch_places(graph_);
  // (class, group's place, side) of each member.
  std::vector<std::tuple<int32_t, uint32_t, uint8_t>> placed;
  for (uint32_t g = 0; g < graph_.stereo_group_members.size(); ++g) {
    const std::vector<uint32_t>& members = graph_.stereo_group_members[g];
    if (members.size() > 1 && atoms_[members[0]].reads_relative_configuration()) {
      assign_relative_configuration_sides(members);
    }
    for (uint32_t m : members) placed.emplace_back(class_start(m), place[g], graph_.stereo_group_side(m));
  }
  std::sort(placed.begin(), placed.end());
  bool split = false;
  for (size_t k = 1; k < placed.size() && !split; ++k) {
    // Members of one class in groups whose classes differ, or on different
    // sides, compare unequal.
    split = std::get<0>(placed[k]) == std::get<0>(placed[k - 1]) && placed[k] != placed[k - 1];
  }
  if (!split) return false;
  // Every class is sorted again.
  activate();
  const uint64_t epoch = graph_.class_epoch;
  if (auto r = refine(ComparisonMode::AtomInvariants); !r) return std::unexpected(r.error());
  // The refinement counts one class change when it starts and one per atom
  // a split moves: a separation that moved none would be found again, and
  // is not repeated.
  return graph_.class_epoch > epoch + 1;
}

std::expected<void, CanonicalRankError> Refiner::split_off_member(uint32_t atom, uint32_t offset) {
  const uint32_t head = order_[offset];
  const uint32_t len = count_[head];
  const uint32_t last = offset + len - 1;
  const auto first = order_.begin() + offset;
  std::iter_swap(std::find(first, first + len, atom), first + (len - 1));
  count_[order_[offset]] = len - 1;
  if (order_[offset] != head) count_[head] = 0;
  count_[atom] = 1;
  index(atom) = static_cast<int32_t>(last);
  classes_changed();
  if (groups_compare_by_sets_) graph_.stereo_group_classes.note_moved(&atom, 1);
  if (atoms_[atom].degree == 0) return {};
  mark_split_off(atom);
  return refine(ComparisonMode::AtomInvariants);
}

std::vector<uint32_t> Refiner::ranked_stereo_reading() {
  drop_tracker();
  std::vector<uint32_t> by_rank(n_);
  for (uint32_t a = 0; a < n_; ++a) by_rank[static_cast<uint32_t>(atoms_[a].index)] = a;
  const auto groups = graph_.stereo_group_members.size();
  constexpr uint32_t kUnplaced = ~uint32_t{0};
  std::vector<uint32_t> place(groups, kUnplaced);
  std::vector<int> first_parity(groups, 0);
  uint32_t placed = 0;
  std::vector<uint32_t> reading;
  reading.reserve(2 * size_t{n_});
  for (uint32_t a : by_rank) {
    // Atoms a fragment leaves out rank last, alike, in the atom order; what
    // they read says nothing of the fragment.
    if (!atoms_[a].in_play) continue;
    int parity = chirality_code(graph_, a);
    const uint32_t group = graph_.stereo_group(a);
    uint32_t group_place = 0;
    if (group != 0) {
      if (place[group - 1] == kUnplaced) place[group - 1] = ++placed;
      // A member without a parity (its tag unread, or a fragment's centre
      // with a bond left out) cannot be the reference: the others would
      // read as they stand, one way in each reading of the group.
      if (first_parity[group - 1] == 0) first_parity[group - 1] = parity;
      group_place = place[group - 1];
      const bool relative = atoms_[a].reads_relative_configuration();
      if (relative && parity != 0 && first_parity[group - 1] == 2) parity = 3 - parity;
    }
    reading.push_back(group_place);
    reading.push_back(static_cast<uint32_t>(parity));
  }
  return reading;
}

Refiner::TieState Refiner::save_ties() {
  drop_tracker();
  TieState state{order_, std::vector<uint32_t>(count_, count_ + n_), std::vector<uint8_t>(changed_, changed_ + n_),
                 graph_.stereo_group_sides, std::vector<int32_t>(n_)};
  for (uint32_t a = 0; a < n_; ++a) state.indices[a] = atoms_[a].index;
  return state;
}

void Refiner::restore_ties(const TieState& state) {
  drop_tracker();
  std::copy(state.order.begin(), state.order.end(), order_.begin());
  std::copy(state.count.begin(), state.count.end(), count_);
  std::copy(state.changed.begin(), state.changed.end(), changed_);
  graph_.stereo_group_sides = state.sides;
  for (uint32_t a = 0; a < n_; ++a) atoms_[a].index = state.indices[a];
  std::fill(next_, next_ + n_, kNotOnStack);
  top_ = kStackBottom;
  classes_changed();
  forget_stereo_group_sets(graph_);
  std::fill(graph_.stale.begin(), graph_.stale.end(), 1);
}

std::expected<uint32_t, CanonicalRankError> Refiner::first_tie_by_stereo_groups() {
  for (;;) {
    const auto separated = separate_by_stereo_groups();
    if (!separated) return std::unexpected(separated.error());
    if (!*separated) break;
  }
  drop_tracker();
  return first_tied_position(order_.data(), count_, 0, n_);
}

std::expected<std::vector<uint32_t>, CanonicalRankError> Refiner::least_reading_ties(
    uint32_t& choices_left, std::vector<uint32_t>& path, bool& settled) {
  settled = true;
  const auto offset = first_tie_by_stereo_groups();
  if (!offset) return std::unexpected(offset.error());
  if (*offset == n_) return ranked_stereo_reading();
  const uint32_t len = count_[order_[*offset]];
  // Atoms a fragment leaves out rank last and read nothing, so every
  // choice between them reads alike: searched, they took the choices the
  // fragment's own ties had left.
  const bool left_out = !atoms_[order_[*offset]].in_play;
  if (left_out || len > kMostTieChoices || len > choices_left) {
    if (auto r = break_ties_in_turn(); !r) return std::unexpected(r.error());
    return ranked_stereo_reading();
  }
  choices_left -= len;
  const auto first = order_.begin() + *offset;
  std::vector<uint32_t> choices(first, first + len);
  // Of choices alike in reading, the one the tie preference favours, as
  // breaking ties in turn takes it; without one the last.
  const std::span<const uint64_t> preference = settings_.tie_preference;
  // The favoured are tried first: where the choices run out part way, the
  // search is cut short at the same place in every atom order.
  if (!preference.empty()) {
    std::stable_sort(choices.begin(), choices.end(),
                     [&](uint32_t x, uint32_t y) { return preference[x] > preference[y]; });
  }
  const TieState state = save_ties();
  std::vector<uint32_t> best_reading;
  std::vector<uint32_t> best_path;
  bool best_settled = false;
  const auto favoured_over_best = [&](uint32_t choice) {
    return preference.empty() || best_path.empty() || preference[choice] >= preference[best_path.front()];
  };
  for (size_t k = 0; k < choices.size(); ++k) {
    if (k > 0) restore_ties(state);
    std::vector<uint32_t> choice_path{choices[k]};
    if (auto r = split_off_member(choices[k], *offset); !r) return std::unexpected(r.error());
    bool choice_settled = false;
    auto reading = least_reading_ties(choices_left, choice_path, choice_settled);
    if (!reading) return reading;
    if (best_reading.empty() || *reading < best_reading ||
        (*reading == best_reading && favoured_over_best(choices[k]))) {
      best_reading = std::move(*reading);
      best_path = std::move(choice_path);
      // The last choice's classes stand when it reads least.
      best_settled = choice_settled && k + 1 == choices.size();
    }
  }
  if (!best_settled) restore_ties(state);
  settled = best_settled;
  path.insert(path.end(), best_path.begin(), best_path.end());
  return best_reading;
}

std::expected<void, CanonicalRankError> Refiner::break_ties_by_stereo_groups() {
  uint32_t choices_left = kMostTieChoices;
  std::vector<uint32_t> path;
  bool settled = false;
  if (auto r = least_reading_ties(choices_left, path, settled); !r) return std::unexpected(r.error());
  if (settled) return {};
  // The search left the classes as they were; the chosen members split off
  // again in turn, and the ties past them break as they broke there.
  for (uint32_t choice : path) {
    const auto offset = first_tie_by_stereo_groups();
    if (!offset) return std::unexpected(offset.error());
    if (auto r = split_off_member(choice, *offset); !r) return r;
  }
  return {};
}

}  // namespace brevantis::canon::refining
