/*
 * Decides atropisomer stereo in stages, each dearer than the one before, and collects the results
 * as updates while the topology stays const. Wedges, and in some runs existing atropisomer stereo,
 * pick candidate bonds; a degree test on the candidates then decides whether missing valences and
 * hybridization are worth perceiving. Candidates with two Sp2 ends go to detect_one_bond, which
 * compares the two ends of the axis by wedge marks alone, by a drawing tilted by its marks, or by
 * real 3D coordinates. A failure at any stage returns the error in place of the updates gathered
 * so far.
 */
#include "stereo/atropisomer/atropisomer_detect.hpp"

#include <algorithm>
#include <string>
#include <utility>

#include "aromaticity/conjugation.hpp"
#include "aromaticity/hybridization.hpp"
#include "diagnostics/try.hpp"
#include "valence/valence.hpp"

namespace brevantis::stereo::atropisomer {

namespace {

using model::BondDirection;
using model::BondStereo;

// The signed value computed in detect_one_bond must exceed this in size to count; anything nearer
// zero gives no stereo.
constexpr double kTolerance = 1e-7;
// How far a wedge tilts its bond out of the drawing plane: 45 degrees.
constexpr double kWedgeTilt = 0.707;

bool is_atropisomeric(BondStereo s) { return s == BondStereo::AtropCw || s == BondStereo::AtropCcw; }

bool is_wedge_or_hash(const model::Bond& b) {
  return (b.order == model::BondOrder::Single || b.order == model::BondOrder::Aromatic) &&
         (b.direction == BondDirection::BeginWedge || b.direction == BondDirection::BeginDash);
}

// The valence caches of every atom as the run knows them: the stored ones,
// overwritten where the run computed its own.
struct WorkingValences {
  std::vector<model::SourceAtomValenceFacts> facts;

  // A negative valence means not computed yet. The implicit one is not asked for on a no_implicit
  // atom, since total_degree counts no implicit hydrogens there.
  bool lacks(const model::Atom& atom) const {
    const model::SourceAtomValenceFacts& f = facts[atom.id.value];
    return f.explicit_valence < 0 || (!atom.properties.no_implicit && f.implicit_valence < 0);
  }
};

// Fills in the atom's caches when they are missing, recording what was
// computed; then its number of bonds and hydrogens.
std::expected<int32_t, AtropisomerError> total_degree(const model::TopologyBlock& topology, AtomId atom,
                                                      WorkingValences& working,
                                                      AtropisomerStateUpdates& updates) {
  const model::Atom& a = topology.atom(atom);
  // A reference into the working copy, so an atom shared by several candidates is computed and
  // recorded only once.
  model::SourceAtomValenceFacts& f = working.facts[atom.value];
  if (working.lacks(a)) {
    BV_TRY_MAP(valence::calc_atom_valences(topology, atom.value, f, false),
               [](valence::ValenceError e) { return AtropisomerError::Valence{std::move(e)}; });
    updates.valence_facts.emplace_back(atom, f);
  }
  int32_t implicit = 0;
  if (!a.properties.no_implicit) {
    if (f.implicit_valence < 0)
      return std::unexpected(
          AtropisomerError::Valence{valence::ValenceError{valence::ValenceError::ImplicitValenceCacheNotInitialized{atom}}});
    implicit = f.implicit_valence;
  }
  return static_cast<int32_t>(topology.adjacency().neighbors(atom).size()) + a.properties.explicit_hydrogens +
         implicit;
}

// Valences, conjugation and hybridization of the whole molecule, for when
// some atom lacks one of them.
std::expected<void, AtropisomerError> perceive_missing_state(const model::TopologyBlock& topology,
                                                             const WorkingValences& working,
                                                             AtropisomerStateUpdates& updates) {
  // All or nothing: a single atom without valences or hybridization causes perception for the
  // whole molecule. Valences come from the working copy, so atoms already filled by total_degree
  // do not count as lacking. Element 0 may stay Unspecified without triggering it.
  bool missing = false;
  for (const model::Atom& atom : topology.atoms()) {
    if (working.lacks(atom) ||
        (atom.element != 0 && atom.properties.hybridization == model::Hybridization::Unspecified)) {
      missing = true;
      break;
    }
  }
  if (!missing) return {};
  const valence::ValenceCache valences =
      BV_TRY_MAP(valence::update_property_cache(topology, false),
                 [](valence::ValenceError e) { return AtropisomerError::Valence{std::move(e)}; });
  // One entry for every atom, placed after those total_degree recorded, so an atom can appear
  // twice in the list.
  for (size_t i = 0; i < topology.atom_count(); ++i) {
    updates.valence_facts.emplace_back(
        AtomId(i), model::SourceAtomValenceFacts{static_cast<int8_t>(valences.explicit_valence[i]),
                                                 static_cast<int8_t>(valences.implicit_hydrogens[i])});
  }
  std::vector<bool> conjugated =
      BV_TRY_MAP(aromaticity::conjugation::set_conjugation(topology, valences),
                 [](aromaticity::ConjugationError e) { return AtropisomerError::Conjugation{std::move(e)}; });
  // Needs the valences and the conjugation flags, so it runs last; the flags are moved into the
  // updates only after this call has read them.
  updates.hybridization =
      BV_TRY_MAP(aromaticity::hybridization::set_hybridization(topology, valences, conjugated),
                 [](aromaticity::HybridizationError e) { return AtropisomerError::Hybridization{std::move(e)}; });
  updates.conjugation = std::move(conjugated);
  return {};
}

// Turns an end vector out of the drawing plane by the end's wedge state.
EndVector tilted(EndVector v, EndWedgeState state) {
  // Only the mark sets the sign of b, whichever side of the axis the vector lies on. FirstUp turns
  // {1, 0} into {0.707, 0.707} and {-1, 0} into {-0.707, 0.707}; FirstDown turns {1, 0} into
  // {0.707, -0.707}. An unmarked end keeps its vector.
  const double a = kWedgeTilt * v.a;
  if (state == EndWedgeState::FirstUp) return {a, std::abs(a)};
  if (state == EndWedgeState::FirstDown) return {a, -std::abs(a)};
  return v;
}

}  // namespace

std::vector<bool> candidate_bond_flags(const model::TopologyBlock& topology,
                                       bool include_existing_atropisomers, bool replace_existing) {
  std::vector<bool> flags(topology.bond_count(), false);
  for (const model::Bond& bond : topology.bonds()) {
    if (include_existing_atropisomers && is_atropisomeric(bond.stereo)) flags[bond.id.value] = true;
  }
  for (const model::Bond& wedge : topology.bonds()) {
    if (!is_wedge_or_hash(wedge)) continue;
    // Only the narrow end of the wedge says something about its neighbours.
    for (const model::AdjacencyEntry& e : topology.adjacency().neighbors(wedge.begin)) {
      // The wedge does not flag itself. It can still become a candidate through another wedge that
      // starts at the same atom.
      if (e.bond == wedge.id) continue;
      if (!replace_existing && is_atropisomeric(topology.bond(e.bond).stereo)) continue;
      flags[e.bond.value] = true;
    }
  }
  return flags;
}

std::expected<std::optional<BondStereo>, AtropisomerError> detect_one_bond(
    const model::TopologyBlock& topology, BondId bond, const ConformerChoice& conformer) {
  const std::optional<AxisEnds> found = BV_TRY(axis_ends(topology, bond));
  if (!found) return std::nullopt;
  const AxisEnds& ends = *found;
  const std::span<const model::Bond> bonds = topology.bonds();
  for (const AtropisomerAxisEnd& end : ends) {
    for (BondId b : end.bonds) {
      // A wavy bond next to the axis says its configuration is unknown.
      if (bonds[b.value].direction == BondDirection::Unknown) return std::nullopt;
    }
  }

  // Without coordinates the marks alone decide. Equal states give nothing, which covers two
  // unmarked ends as well as two ends leaning the same way.
  if (!conformer.has_rows()) {
    const EndWedgeState s0 = end_wedge_state(ends[0], bonds);
    const EndWedgeState s1 = end_wedge_state(ends[1], bonds);
    if (s0 == EndWedgeState::Conflicting || s1 == EndWedgeState::Conflicting || s0 == s1) return std::nullopt;
    // With s0 != s1 the two ends never vote for different values.
    if (s0 == EndWedgeState::FirstUp || s1 == EndWedgeState::FirstDown) return BondStereo::AtropCcw;
    // What remains is a first end that is FirstDown or a second end that is FirstUp, for example
    // FirstDown with Unmarked.
    return BondStereo::AtropCw;
  }

  const std::optional<BondFrame> frame = BV_TRY(bond_frame(ends[0].atom, ends[1].atom, conformer));
  if (!frame) return std::nullopt;
  // A 3D conformer that is not spatial takes the drawing path too. In real 3D geometry the wedges
  // only helped to pick the candidate, and the coordinates decide.
  const bool flat = !conformer.is_spatial();
  std::array<EndVector, 2> v{};
  for (size_t k = 0; k < 2; ++k) {
    EndWedgeState state = EndWedgeState::Unmarked;
    if (flat) {
      state = end_wedge_state(ends[k], bonds);
      if (state == EndWedgeState::Conflicting) return std::nullopt;
    }
    const std::optional<EndVector> vector = BV_TRY(end_vector(topology, ends[k], *frame, conformer, flat));
    if (!vector) return std::nullopt;
    v[k] = flat ? tilted(*vector, state) : *vector;
  }
  // Minus the axial component of the cross product of the two end vectors.
  const double d = v[1].a * v[0].b - v[1].b * v[0].a;
  // In a drawing, take ends {1, 0} marked FirstUp and {1, 0} unmarked: the first tilts to {0.707,
  // 0.707} and d = 1 * 0.707 - 0 * 0.707 = 0.707, so AtropCcw. With the second end at {-1, 0}, d
  // is -0.707 and the result is AtropCw. Two unmarked ends of a 2D conformer have b = 0, so d is 0
  // and nothing is decided.
  if (d > kTolerance) return BondStereo::AtropCcw;
  if (d < -kTolerance) return BondStereo::AtropCw;
  return std::nullopt;
}

bool has_atropisomer_marks(const model::TopologyBlock& topology) {
  return std::any_of(topology.bonds().begin(), topology.bonds().end(), [](const model::Bond& bond) {
    return is_wedge_or_hash(bond) || is_atropisomeric(bond.stereo);
  });
}

AtropisomerError conformer_row_count_error(const ConformerChoice& conformer, size_t atom_count) {
  // check_conformer_rows gets here only when a conformer was chosen, so a kind other than TwoD is
  // ThreeD, even if its is_3d flag is false.
  const char* dimension = conformer.kind == ConformerChoice::Kind::TwoD ? "2D" : "3D";
  return AtropisomerError::InvalidCoordinates{model::CoordinateError{model::CoordinateError::RowCount{
      std::string(dimension), static_cast<size_t>(conformer.id), conformer.row_count(), atom_count}}};
}

std::expected<AtropisomerStateUpdates, AtropisomerError> detect_atropisomer_stereo(
    const model::TopologyBlock& topology, const ConformerChoice& conformer, bool replace_existing) {
  BV_TRY(check_conformer_rows(conformer, topology.atom_count()));
  AtropisomerStateUpdates updates;
  // Existing atropisomer bonds become candidates by themselves only when real 3D geometry can
  // judge them again. In a drawing they must be next to a wedge.
  const bool include_existing = replace_existing && conformer.is_spatial();

  // Most molecules carry no wedge: one look at the bonds settles them.
  bool any = false;
  for (const model::Bond& bond : topology.bonds()) {
    if (is_wedge_or_hash(bond) || (include_existing && is_atropisomeric(bond.stereo))) {
      any = true;
      break;
    }
  }
  // Without a wedge and without real 3D geometry, existing atropisomer stereo is left as it is,
  // even with replace_existing.
  if (!any) return updates;

  const std::vector<bool> flags = candidate_bond_flags(topology, include_existing, replace_existing);
  std::vector<BondId> candidates;
  for (size_t b = 0; b < flags.size(); ++b) {
    if (flags[b]) candidates.emplace_back(b);
  }
  // These None entries go in before perception adds its own, so a bond that is perceived again has
  // its new value later in the list. If perception then decides nothing, None is the bond's only
  // entry. The early returns below keep these entries too.
  if (replace_existing) {
    for (BondId b : candidates) {
      if (is_atropisomeric(topology.bond(b).stereo)) updates.bond_stereo.emplace_back(BondStereo::None, b);
    }
  }
  if (candidates.empty()) return updates;

  // An aromatic bond can be flagged as a candidate but is dropped here, as is a bond whose stereo
  // is Any.
  const auto examinable = [&](const model::Bond& b) {
    return b.order == model::BondOrder::Single && b.stereo != BondStereo::Any;
  };
  WorkingValences working;
  working.facts.reserve(topology.atom_count());
  for (const model::Atom& atom : topology.atoms())
    working.facts.push_back(atom.properties.source_valence_facts);
  // One candidate that fits is enough to go on, so the loop stops there. The degrees are taken
  // before examinable is asked, so valences may be computed and recorded for bonds that then fail.
  bool passed = false;
  for (BondId b : candidates) {
    const model::Bond& bond = topology.bond(b);
    const int32_t begin_degree = BV_TRY(total_degree(topology, bond.begin, working, updates));
    const int32_t end_degree = BV_TRY(total_degree(topology, bond.end, working, updates));
    // Hydrogens count: a ring CH with two neighbours has degree 3 and fits, while a CH3 with one
    // neighbour has degree 4 and does not.
    const auto fits = [](int32_t d) { return d == 2 || d == 3; };
    if (examinable(bond) && fits(begin_degree) && fits(end_degree)) {
      passed = true;
      break;
    }
  }
  if (!passed) return updates;

  BV_TRY(perceive_missing_state(topology, working, updates));
  // Every candidate is looked at again, since the loop above stopped at the first fit. The degree
  // is not tested a second time; from here hybridization decides.
  for (BondId b : candidates) {
    const model::Bond& bond = topology.bond(b);
    if (!examinable(bond)) continue;
    // The topology still holds the old hybridization, so values perceived in this run have to be
    // read from the updates.
    if (hybridization_of(topology.atom(bond.begin), updates.hybridization) != model::Hybridization::Sp2 ||
        hybridization_of(topology.atom(bond.end), updates.hybridization) != model::Hybridization::Sp2) {
      continue;
    }
    if (const std::optional<BondStereo> stereo = BV_TRY(detect_one_bond(topology, b, conformer)))
      updates.bond_stereo.emplace_back(*stereo, b);
  }
  return updates;
}

}  // namespace brevantis::stereo::atropisomer
