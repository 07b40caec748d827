/*
 * Picks a neighbouring bond of an atropisomer axis to draw as a wedge or hash, and works out which
 * of the two it is. The entry points set up a BondOverlay and a Run of callbacks, then choose_3d
 * or choose_flat_or_free handles an axis: opening finds its ends, existing marks are kept if there
 * are some, otherwise Best ranks the candidates and apply_best marks the winner. Choices go into
 * the overlay, so a later axis sees the bonds turned and marked for earlier ones. The entry points
 * then return the edits or write them into bond rows.
 */
#include "stereo/atropisomer/wedge_choice.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <functional>
#include <limits>
#include <string_view>
#include <utility>

#include "diagnostics/try.hpp"
#include "model/topology_field_rows.hpp"
#include "model/vector3.hpp"
#include "rings/ring_families.hpp"
#include "stereo/atropisomer/ring_checks.hpp"
#include "valence/valence_errors.hpp"

namespace brevantis::stereo::atropisomer {
namespace {

using model::BondDirection;
using model::BondOrder;
using model::BondStereo;
using Outcome = AtropisomerWedgeOutcome;

constexpr double kTolerance = 1e-7;
// A bond in no ring scores this ring count where rings are preferred.
constexpr size_t kNoRingCount = 10;
// Rings this large or larger hold a mark as well as an open chain does.
constexpr size_t kLargeRing = 9;

constexpr std::string_view kUnexpectedWedge =
    "Wedge or hash bond found on atropisomer where not expected - atoms are:";
constexpr std::string_view kNoGoodBond =
    "Failed to find a good bond to set as UP or DOWN for an atropisomer - atoms are:";
constexpr std::string_view kNoFrame =
    "Cound not get a frame of reference for an atropisomer bond - atoms are:";

bool single_or_aromatic(BondOrder o) { return o == BondOrder::Single || o == BondOrder::Aromatic; }
bool is_mark(BondDirection d) { return d == BondDirection::BeginWedge || d == BondDirection::BeginDash; }
bool is_atropisomeric(BondStereo s) { return s == BondStereo::AtropCw || s == BondStereo::AtropCcw; }

void warn(std::string_view message, const BondOverlay& view, BondId axis) {
  // The precision argument stops printing at the view's length, as a string_view need not end in a
  // null character.
  std::fprintf(stderr, "%.*s %zu %zu\n", static_cast<int>(message.size()), message.data(),
               static_cast<size_t>(view.begin(axis).value), static_cast<size_t>(view.end(axis).value));
}

// Up when the bond's far end lies above its begin atom in real depth.
BondDirection wedge_from_z(const BondOverlay& view, BondId b, const ConformerChoice& conformer) {
  // A hash is the fallback: without 3D coordinates, with a position missing, or with a rise of
  // 1e-7 or less. A rise from 0.0 to 0.5 gives a wedge. The ends come from the overlay, so turning
  // the bond first changes the answer.
  if (conformer.kind != ConformerChoice::Kind::ThreeD) return BondDirection::BeginDash;
  const auto from = conformer.position(view.begin(b));
  const auto to = conformer.position(view.end(b));
  if (from && to && (*to)[2] - (*from)[2] > kTolerance) return BondDirection::BeginWedge;
  return BondDirection::BeginDash;
}

// What one wedging run may choose and how it records a choice.
struct Run {
  BondOverlay& view;
  const rings::RingInfo* rings;
  // A bond for which this is true is passed over as a new mark; marks already present at the axis
  // are kept without asking it.
  std::function<bool(BondId)> taken;
  // Gets the chosen bond, then the axis, once the overlay holds the bond's final ends and
  // direction.
  std::function<void(BondId, BondId)> record;
};

// The ends of the axis, or the outcome that ends its choice.
std::expected<std::pair<std::optional<AxisEnds>, std::optional<Outcome>>, AtropisomerError> opening(
    const Run& run, BondId axis) {
  using Result = std::pair<std::optional<AxisEnds>, std::optional<Outcome>>;
  // The overlay's begin and end are passed because the choice for an earlier axis may have turned
  // this bond. End 0 has to be the current begin atom, since the sense rules depend on the end's
  // index.
  auto ends = axis_ends_at(run.view.topology(), axis, run.view.begin(axis), run.view.end(axis));
  if (!ends) {
    // A failed source precondition becomes an outcome, which walk_axes turns back into an error
    // and choose_wedge_3d hands to its caller. Other errors pass straight through.
    if (const auto* p = std::get_if<AtropisomerError::SourcePrecondition>(&ends.error().var)) {
      return Result{std::nullopt, Outcome::precondition(p->message)};
    }
    return std::unexpected(std::move(ends).error());
  }
  if (!*ends) return Result{std::nullopt, Outcome::skipped(WedgeSkipReason::NotAnAxis)};
  for (const AtropisomerAxisEnd& end : **ends) {
    for (BondId b : end.bonds) {
      // One neighbour of unknown direction at either end rules out the whole axis, before anything
      // is edited for it.
      if (run.view.direction(b) == BondDirection::Unknown) {
        return Result{std::nullopt, Outcome::skipped(WedgeSkipReason::WavyNeighbour)};
      }
    }
  }
  return Result{std::move(**ends), std::nullopt};
}

size_t rings_of(const rings::RingInfo& info, BondId b) { return info.num_bond_rings(b.value); }

size_t scored_ring_size(const rings::RingInfo& info, BondId b) {
  const size_t size = info.min_bond_ring_size(b.value);
  // A smallest ring of 8 scores 8; one of 9 or more scores 0.
  return size >= kLargeRing ? 0 : size;
}

// The best candidate so far and the order in which candidates compete: fewer
// rings, then a smaller ring, then a single bond, then a wedge over a hash.
struct Best {
  std::optional<BondId> bond;
  size_t end = 0;
  // Starts at the largest value so that the first candidate replaces the empty state.
  size_t ring_count = std::numeric_limits<size_t>::max();
  size_t ring_size = 0;
  bool single = false;
  std::optional<BondDirection> direction;

  void offer(BondId b, size_t e, size_t count, std::optional<size_t> size, bool is_single, BondDirection d) {
    if (count > ring_count) return;
    // A win here replaces every field, so an aromatic bond with a lower count takes over even from
    // a single bond.
    if (count < ring_count || (size && *size > ring_size)) {
      *this = {b, e, count, size.value_or(0), is_single, d};
      return;
    }
    if (single && !is_single) return;
    // A single bond with a hash beats an aromatic one with a wedge. Between bonds of the same kind
    // only a wedge against a hash wins, so on a full tie the earlier candidate stays.
    const bool wins = (!single && is_single) || !direction ||
                      (*direction == BondDirection::BeginDash && d == BondDirection::BeginWedge);
    if (!wins) return;
    bond = b;
    end = e;
    single = is_single;
    direction = d;
  }
};

// Marks the chosen bond for the axis.
Outcome apply_best(const Run& run, const Best& best, const AxisEnds& ends, BondId axis) {
  if (!best.bond) {
    warn(kNoGoodBond, run.view, axis);
    return Outcome::skipped(WedgeSkipReason::NoGoodBond);
  }
  // The bond is turned first so that the mark starts at the axis atom. Both edits come before
  // record, because callbacks that use recorded() copy the ends and direction from the overlay.
  run.view.reverse_to_begin_at(*best.bond, ends[best.end].atom, axis);
  run.view.set_direction(*best.bond, *best.direction, axis);
  run.record(*best.bond, axis);
  return Outcome::wedged();
}

// Existing marks at the axis atoms stay the axis's marks, with the sense
// `rule` gives them; none found gives false.
template <class Rule>
std::expected<bool, AtropisomerError> keep_existing_marks(const Run& run, const AxisEnds& ends, BondId axis,
                                                          Rule rule) {
  bool any = false;
  for (size_t e = 0; e < 2; ++e) {
    for (size_t w = 0; w < ends[e].bonds.size(); ++w) {
      const BondId b = ends[e].bonds[w];
      // A mark belongs to the atom its bond begins at, so one drawn from the far atom is left
      // alone.
      if (!is_mark(run.view.direction(b)) || run.view.begin(b) != ends[e].atom) continue;
      if (w > 1) return std::unexpected(AtropisomerError::SourcePrecondition{"whichBond must be 0 or 1"});
      // The old sense is overwritten. The bond is not passed to record, so it shows up among the
      // edits but not among the new wedges.
      run.view.set_direction(b, rule(e, w), axis);
      any = true;
    }
  }
  return any;
}

std::expected<Outcome, AtropisomerError> choose_3d(const Run& run, BondId axis,
                                                   const ConformerChoice& conformer) {
  auto [ends, done] = BV_TRY(opening(run, axis));
  if (done) return *done;

  bool any_existing = false;
  for (const AtropisomerAxisEnd& end : *ends) {
    for (BondId b : end.bonds) {
      // Marks that begin at the axis atom keep their bonds and take their sense from depth, at
      // both ends if both have some. As they are not new, record is not called for them.
      if (run.view.begin(b) == end.atom && is_mark(run.view.direction(b)) &&
          single_or_aromatic(run.view.order(b))) {
        run.view.set_direction(b, wedge_from_z(run.view, b, conformer), axis);
        any_existing = true;
      }
    }
  }
  if (any_existing) return Outcome::wedged();

  Best best;
  for (size_t e = 0; e < 2; ++e) {
    for (BondId b : (*ends)[e].bonds) {
      if (!single_or_aromatic(run.view.order(b)) || run.taken(b)) continue;
      // Turned before its depth is read, since wedge_from_z measures from begin to end. The turn
      // stays in the overlay even if another candidate wins.
      run.view.reverse_to_begin_at(b, (*ends)[e].atom, axis);
      // Marks beginning at this atom on single or aromatic bonds were handled above. What is left
      // is a mark drawn from the far atom or some other direction, and either ends the choice.
      if (run.view.direction(b) != BondDirection::None) {
        warn(kUnexpectedWedge, run.view, axis);
        return Outcome::skipped(WedgeSkipReason::UnexpectedWedge);
      }
      // Asked once a candidate needs scoring, so an axis without candidates ends as NoGoodBond
      // whether or not there are rings.
      if (run.rings == nullptr || !run.rings->initialized)
        return Outcome::precondition("RingInfo not initialized");
      const size_t count = rings_of(*run.rings, b);
      // A count of 0 becomes 10, so a bond in one ring beats a bond in none, as 1 is lower than
      // 10.
      best.offer(b, e, count == 0 ? kNoRingCount : count, scored_ring_size(*run.rings, b),
                 run.view.order(b) == BondOrder::Single, wedge_from_z(run.view, b, conformer));
    }
  }
  return apply_best(run, best, *ends, axis);
}

// Why an end gave no vector: its two neighbours on one side of the axis, or
// none far enough from it.
WedgeSkipReason same_side(const model::TopologyBlock& topology, const AtropisomerAxisEnd& end,
                          const BondFrame& frame, const ConformerChoice& conformer) {
  // With one neighbour there is no pair to compare.
  if (end.bonds.size() != 2) return WedgeSkipReason::NoEndVector;
  const auto first = far_atom_offset(topology, conformer, end.atom, end.bonds[0]);
  const auto second = far_atom_offset(topology, conformer, end.atom, end.bonds[1]);
  if (!first || !second) return WedgeSkipReason::NoEndVector;
  const double a0 = model::vec::dot(*first, frame.y), b0 = model::vec::dot(*first, frame.z);
  const double a1 = model::vec::dot(*second, frame.y), b1 = model::vec::dot(*second, frame.z);
  // The sum is the dot product of the two offsets as seen along the frame's y and z: (1.0, 0) and
  // (0.8, 0) give 0.8 and so SameSide, while (1.0, 0) and (-0.8, 0) give -0.8 and so NoEndVector.
  // The length test leaves out a first neighbour with almost no offset in that plane.
  if (std::hypot(a0, b0) >= kTolerance && a0 * a1 + b0 * b1 > kTolerance) return WedgeSkipReason::SameSide;
  return WedgeSkipReason::NoEndVector;
}

// The flat (2D) and coordinate-free choices differ in the sense rule, in how
// a marked candidate is treated and in how rings are scored.
std::expected<Outcome, AtropisomerError> choose_flat_or_free(const Run& run, BondId axis,
                                                             const ConformerChoice& conformer,
                                                             const std::vector<BondId>& new_wedges) {
  const bool flat = conformer.has_rows();
  auto [ends, done] = BV_TRY(opening(run, axis));
  if (done) return *done;
  const BondStereo stereo = run.view.stereo(axis);

  std::array<double, 2> a_of{0.0, 0.0};
  if (flat) {
    auto frame = BV_TRY(bond_frame(run.view.begin(axis), run.view.end(axis), conformer));
    if (!frame) {
      warn(kNoFrame, run.view, axis);
      return Outcome::skipped(WedgeSkipReason::NoFrame);
    }
    // Both end vectors are needed even for a mark at one end, since the rule for end e reads the
    // value of the other end.
    for (size_t e = 0; e < 2; ++e) {
      auto v = BV_TRY(end_vector(run.view.topology(), (*ends)[e], *frame, conformer, true));
      if (!v) return Outcome::skipped(same_side(run.view.topology(), (*ends)[e], *frame, conformer));
      a_of[e] = v->a;
    }
  }
  // The sense of a mark on the bond in position w of end e.
  auto rule = [&](size_t e, size_t w) {
    if (flat) {
      // Each condition that holds flips the sense, so an odd number gives a wedge. For e = 0, w =
      // 0 and AtropCcw, a_of[1] = 1.2 leaves only the last one true: a wedge. With a_of[1] = -1.2
      // two are true: a hash.
      const bool up = (a_of[1 - e] < 0) ^ (w == 1) ^ (e == 1) ^ (stereo == BondStereo::AtropCcw);
      return up ? BondDirection::BeginWedge : BondDirection::BeginDash;
    }
    // Here an odd number gives a hash: on an AtropCw axis the first bond of end 0 is hashed and
    // the first bond of end 1 is wedged.
    const bool down = (w == 1) ^ (e == 1) ^ (stereo == BondStereo::AtropCw);
    return down ? BondDirection::BeginDash : BondDirection::BeginWedge;
  };
  // An axis that already has a mark ends here; it needs no ring data and gains no further mark.
  if (BV_TRY(keep_existing_marks(run, *ends, axis, rule))) return Outcome::wedged();

  Best best;
  for (size_t e = 0; e < 2; ++e) {
    const AtropisomerAxisEnd& end = (*ends)[e];
    for (size_t w = 0; w < end.bonds.size(); ++w) {
      const BondId b = end.bonds[w];
      // new_wedges holds the bonds chosen for earlier axes of this run; choosing one again would
      // overwrite the sense set for that axis.
      if (!single_or_aromatic(run.view.order(b)) || run.taken(b) ||
          std::find(new_wedges.begin(), new_wedges.end(), b) != new_wedges.end()) {
        continue;
      }
      // Wedges and hashes that begin here were kept above, and wavy bonds ended the choice in
      // opening, so a bond beginning here has some other direction. With coordinates it is passed
      // over; without them it ends the choice.
      if (run.view.direction(b) != BondDirection::None) {
        if (flat || run.view.begin(b) != end.atom) continue;
        warn(kUnexpectedWedge, run.view, axis);
        return Outcome::skipped(WedgeSkipReason::UnexpectedWedge);
      }
      if (run.rings == nullptr || !run.rings->initialized)
        return Outcome::precondition("RingInfo not initialized");
      if (w > 1) return Outcome::precondition("whichBond must be 0 or 1");
      const size_t count = rings_of(*run.rings, b);
      // With coordinates a bond in no ring counts as 10 and loses to a ring bond. Without them it
      // counts as 0 and wins, and ring size takes no part.
      if (flat) {
        best.offer(b, e, count == 0 ? kNoRingCount : count, scored_ring_size(*run.rings, b),
                   run.view.order(b) == BondOrder::Single, rule(e, w));
      } else {
        best.offer(b, e, count, std::nullopt, run.view.order(b) == BondOrder::Single, rule(e, w));
      }
    }
  }
  return apply_best(run, best, *ends, axis);
}

// The cached total degree of an axis atom: bonds plus hydrogens.
template <class Atoms, class Degree>
std::expected<size_t, AtropisomerError> total_degree(const Atoms& atoms, AtomId atom, Degree degree) {
  if (atom.value >= atoms.size()) {
    return std::unexpected(
        AtropisomerError::Valence{valence::ValenceError::AtomOutOfRange{atom, atoms.size()}});
  }
  const model::AtomProperties& p = atoms[atom.value].properties;
  size_t hs = p.explicit_hydrogens;
  // An atom with no_implicit set passes with an unfilled cache. For others a negative value has to
  // stop the run, as the cast to size_t would turn it into a huge count.
  if (!p.no_implicit) {
    const int8_t implicit = p.source_valence_facts.implicit_valence;
    if (implicit < 0) {
      return std::unexpected(
          AtropisomerError::Valence{valence::ValenceError::ImplicitValenceCacheNotInitialized{atom}});
    }
    hs += static_cast<size_t>(implicit);
  }
  return degree(atom) + hs;
}

// Two bonds and one hydrogen make 3 and pass; three bonds and one hydrogen make 4 and fail.
bool axis_degree(size_t d) { return d == 2 || d == 3; }

// The axes of the topology, in bond order, with each atom as the overlay has
// it when the axis is reached.
template <class Choose>
std::expected<void, AtropisomerError> walk_axes(BondOverlay& view,
                                                std::vector<std::pair<BondId, WedgeSkipReason>>& skipped,
                                                Choose choose) {
  const model::TopologyBlock& t = view.topology();
  auto degree = [&](AtomId a) { return t.adjacency().degree(a); };
  for (size_t i = 0; i < t.bond_count(); ++i) {
    const BondId axis(i);
    // This filter comes first, so the atoms of other bonds need no valence cache. A bond that
    // fails it or the degree test is not listed as skipped.
    if (view.order(axis) != BondOrder::Single || !is_atropisomeric(view.stereo(axis))) continue;
    const size_t d0 = BV_TRY(total_degree(t.atoms(), view.begin(axis), degree));
    const size_t d1 = BV_TRY(total_degree(t.atoms(), view.end(axis), degree));
    if (!axis_degree(d0) || !axis_degree(d1)) continue;
    const Outcome outcome = BV_TRY(choose(axis));
    // A skipped axis is noted and the walk goes on; a failed precondition stops it, with the edits
    // of earlier axes still in the overlay.
    if (outcome.kind == Outcome::Kind::Skipped) skipped.emplace_back(axis, outcome.reason);
    if (outcome.kind == Outcome::Kind::Precondition) {
      return std::unexpected(AtropisomerError::SourcePrecondition{outcome.message});
    }
  }
  return {};
}

// One run of the choice for every axis, over `view`.
std::expected<void, AtropisomerError> run_axes(BondOverlay& view, const rings::RingInfo* ring_info,
                                               const ConformerChoice& conformer,
                                               std::function<bool(BondId)> taken,
                                               std::function<void(BondId, BondId)> record,
                                               std::vector<std::pair<BondId, WedgeSkipReason>>& skipped) {
  std::vector<BondId> new_wedges;
  // The callback refers to locals and parameters of this function, so the Run must not outlive the
  // call. The overlay learns of the wedge before the caller's own record runs.
  Run run{view, ring_info, std::move(taken), [&](BondId b, BondId axis) {
            view.record_wedge(b, axis);
            new_wedges.push_back(b);
            record(b, axis);
          }};
  return walk_axes(view, skipped, [&](BondId axis) -> std::expected<Outcome, AtropisomerError> {
    // choose_3d does not get new_wedges, so `taken` alone has to rule out the bonds chosen for
    // earlier axes.
    if (conformer.is_spatial()) return choose_3d(run, axis, conformer);
    return choose_flat_or_free(run, axis, conformer, new_wedges);
  });
}

// Writes the overlay's edits into bond rows.
template <class Row>
void apply_edits(const BondOverlay& view, Row row) {
  // The other fields of the bond stay as they are. Bonds that were turned without being marked are
  // written too.
  for (const auto& [b, edit] : view.edits()) {
    model::Bond& bond = row(b);
    bond.begin = edit.begin;
    bond.end = edit.end;
    bond.direction = edit.direction;
  }
}

// Copies the overlay's present values, so it has to run after the bond was turned and marked.
WedgeInfo recorded(const BondOverlay& view, BondId b, BondId axis) {
  return {WedgeInfo::Atropisomer{view.direction(b), b, view.begin(b), view.end(b), axis}};
}

}  // namespace

void debug_fmt(DebugWriter& w, const AtropisomerBondEdit& e) {
  debug_record(w, "AtropisomerBondEdit", "direction", e.direction, "bond", e.bond, "begin", e.begin, "end",
               e.end, "axis", e.axis);
}

AtomId BondOverlay::begin(BondId b) const {
  const auto found = edits_.find(b);
  return found != edits_.end() ? found->second.begin : topology_.bond(b).begin;
}

AtomId BondOverlay::end(BondId b) const {
  const auto found = edits_.find(b);
  return found != edits_.end() ? found->second.end : topology_.bond(b).end;
}

BondDirection BondOverlay::direction(BondId b) const {
  const auto found = edits_.find(b);
  return found != edits_.end() ? found->second.direction : topology_.bond(b).direction;
}

AtropisomerBondEdit& BondOverlay::entry(BondId b, BondId axis) {
  // The first edit copies the row, so that changing one field leaves the others with the
  // topology's values. Later calls return the same entry and ignore `axis`.
  auto [it, inserted] = edits_.try_emplace(b);
  if (inserted) {
    const model::Bond& row = topology_.bond(b);
    it->second = {row.direction, b, row.begin, row.end, axis};
  }
  return it->second;
}

void BondOverlay::reverse_to_begin_at(BondId b, AtomId atom, BondId axis) {
  // `atom` has to be one of the bond's two ends, which is not checked here. A bond from 4 to 7
  // asked to begin at 7 gets end 4 and begin 7; one that already begins there gets no edit.
  if (begin(b) == atom) return;
  AtropisomerBondEdit& e = entry(b, axis);
  e.end = e.begin;
  e.begin = atom;
}

void BondOverlay::set_direction(BondId b, BondDirection d, BondId axis) { entry(b, axis).direction = d; }

void BondOverlay::record_wedge(BondId b, BondId axis) {
  // The entry may date from another axis that only turned the bond; the wedge belongs to the axis
  // that chose it.
  entry(b, axis).axis = axis;
  wedged_.insert(b);
}

std::expected<std::optional<AxisEnds>, AtropisomerError> axis_ends_at(const model::TopologyBlock& topology,
                                                                      BondId axis, AtomId begin, AtomId end) {
  auto ends = BV_TRY(axis_ends(topology, axis));
  // Swaps when the two atoms are the ones asked for in the other order; in other cases the ends
  // stay as axis_ends gave them.
  if (ends && (*ends)[0].atom != begin && (*ends)[1].atom == begin && (*ends)[0].atom == end) {
    std::swap((*ends)[0], (*ends)[1]);
  }
  return ends;
}

std::expected<AtropisomerWedgeOutcome, AtropisomerError> choose_wedge_3d(model::TopologyBlock& topology,
                                                                         AtropisomerWedgeState& state,
                                                                         const rings::RingInfo& ring_info,
                                                                         BondId axis,
                                                                         const ConformerChoice& conformer) {
  // The axis is taken as given, without the tests of order, stereo and degree that walk_axes
  // makes.
  BondOverlay view(topology);
  std::vector<std::pair<BondId, WedgeInfo>> chosen;
  Run run{view, &ring_info, [&](BondId b) { return state.wedges.contains(b); },
          [&](BondId b, BondId x) {
            view.record_wedge(b, x);
            // Copied now, while the topology is whole; it is moved from further down.
            chosen.emplace_back(b, recorded(view, b, x));
          }};
  auto outcome = choose_3d(run, axis, conformer);
  // Edits are written back even when the choice was skipped or failed, since candidates may have
  // been turned by then. Without edits the topology is not rebuilt.
  if (!view.edits().empty()) {
    model::TopologyFieldRows rows(std::move(topology));
    apply_edits(view, [&](BondId b) -> model::Bond& { return rows.bonds()[b.value]; });
    auto closed = std::move(rows).close();
    if (!closed) return std::unexpected(AtropisomerError::InvalidTopology{std::move(closed).error()});
    topology = std::move(*closed);
  }
  // Reached once the topology has closed, so a failed close adds nothing to the state.
  for (auto& [b, info] : chosen) state.wedges[b] = std::move(info);
  return outcome;
}

std::expected<void, AtropisomerError> ensure_symmetrized_rings(std::optional<rings::RingInfo>& slot,
                                                               const model::TopologyBlock& topology) {
  // Rings that are not smallest rings are perceived anew; if that fails, the slot keeps what it
  // had.
  if (slot && slot->initialized && rings::has_smallest_rings(slot->find_type)) return {};
  auto perceived = rings::ring_info_with_families(topology, false);
  if (!perceived) return std::unexpected(AtropisomerError::RingFinding{std::move(perceived).error()});
  slot = std::move(*perceived);
  return {};
}

std::expected<AtropisomerWedgeResult, AtropisomerError> wedge_atropisomer_bonds(
    const model::TopologyBlock& topology, std::optional<rings::RingInfo>* ring_slot,
    const rings::RingInfo* ring_info, const ConformerChoice& conformer,
    const std::set<BondId>& already_wedged) {
  // A filled slot goes before ring_info, even if its rings turn out to be unusable. ring_info
  // serves when there is no slot or the slot is empty.
  const rings::RingInfo* rings = ring_slot != nullptr && *ring_slot ? &**ring_slot : ring_info;
  if (rings == nullptr || !rings->initialized || !rings::has_smallest_rings(rings->find_type)) {
    if (ring_slot == nullptr) return std::unexpected(AtropisomerError::RingInfoNotSssr{});
    BV_TRY(ensure_symmetrized_rings(*ring_slot, topology));
    rings = &**ring_slot;
  }
  BondOverlay view(topology);
  AtropisomerWedgeResult out;
  BV_TRY(run_axes(
      view, rings, conformer,
      [&](BondId b) { return already_wedged.contains(b) || view.wedged().contains(b); },
      [](BondId, BondId) {}, out.unassigned));
  // The edits can cover more bonds than new_wedges: those that were only turned, and existing
  // marks given a new sense.
  out.new_wedges.assign(view.wedged().begin(), view.wedged().end());
  out.edits.reserve(view.edits().size());
  for (const auto& [b, edit] : view.edits()) out.edits.push_back(edit);
  return out;
}

std::expected<AtropisomerWedgeResult, AtropisomerError> cx_atropisomer_marks(
    const model::TopologyBlock& topology, const rings::RingInfo& ring_info, const ConformerChoice& conformer,
    const std::set<BondId>& already_wedged) {
  if (!ring_info.initialized || !rings::has_smallest_rings(ring_info.find_type)) {
    return std::unexpected(AtropisomerError::RingInfoNotSssr{});
  }
  // Ring scores are looked up by bond index and positions by atom index, so both tables are
  // checked before an axis is reached.
  BV_TRY(check_ring_info(ring_info, topology.atom_count(), topology.bond_count()));
  BV_TRY(check_conformer_rows(conformer, topology.atom_count()));
  for (BondId b : already_wedged) {
    if (b.value >= topology.bond_count()) {
      return std::unexpected(AtropisomerError::AssignmentBondOutOfRange{b, topology.bond_count()});
    }
  }
  return wedge_atropisomer_bonds(topology, nullptr, &ring_info, conformer, already_wedged);
}

std::expected<void, AtropisomerError> wedge_graph_atropisomers(model::query::QueryGraph& graph,
                                                               rings::RingInfo& ring_info,
                                                               const ConformerChoice& conformer,
                                                               AtropisomerWedgeState& state) {
  // The choice reads bonds and neighbours through a topology; the graph's
  // carried rows give one with the same bonds in the same order.
  std::vector<model::Atom> atoms;
  atoms.reserve(graph.atoms.size());
  for (const model::query::QueryAtom& q : graph.atoms)
    atoms.emplace_back(q.properties, q.id, q.identity.atomic_number());
  std::vector<model::Bond> bonds;
  bonds.reserve(graph.bonds.size());
  for (const model::query::QueryBond& q : graph.bonds) bonds.push_back(q.bond);
  auto carrier = model::TopologyBlock::from_parts(std::move(atoms), std::move(bonds), {}, {});
  if (!carrier) return std::unexpected(AtropisomerError::InvalidTopology{std::move(carrier).error()});

  if (!ring_info.initialized || !rings::has_smallest_rings(ring_info.find_type)) {
    auto perceived = rings::ring_info_with_families(*carrier, false);
    if (!perceived) return std::unexpected(AtropisomerError::RingFinding{std::move(perceived).error()});
    // The rings found here stay with the caller after the call.
    ring_info = std::move(*perceived);
  }

  BondOverlay view(*carrier);
  std::vector<std::pair<BondId, WedgeSkipReason>> skipped;
  auto done = run_axes(
      view, &ring_info, conformer,
      [&](BondId b) { return state.wedges.contains(b) || view.wedged().contains(b); },
      [&](BondId b, BondId axis) { state.wedges[b] = recorded(view, b, axis); }, skipped);
  // Done before an error is returned: state.wedges already holds the choices made up to that
  // point, and the graph's bonds have to agree with them.
  apply_edits(view, [&](BondId b) -> model::Bond& { return graph.bonds[b.value].bond; });
  // Appended, so that skips noted by earlier calls are kept.
  state.skipped.insert(state.skipped.end(), skipped.begin(), skipped.end());
  return done;
}

}  // namespace brevantis::stereo::atropisomer
