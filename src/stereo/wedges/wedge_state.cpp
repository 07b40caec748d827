/*
 * Turns one bond of a molecule into what a drawing shows for it: a stereo code, a direction, and
 * whether to write it from its end atom. Double bonds go through tests of stereo code, ring
 * membership and neighbour ranks that decide between crossed and plain. Single and aromatic bonds
 * take their own direction, or the one their entry in the wedge map calls for; for a chiral centre
 * that direction is worked out from the angles of the drawing. Two shortcuts answer bonds whose
 * state needs little or none of the molecule, and must keep giving what the full rule would give.
 * Failures come back as WedgeError values, and the context's cache of symmetrized rings is the one
 * thing written.
 */
#include "stereo/wedges/wedge_state.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <vector>

#include "diagnostics/try.hpp"
#include "model/properties/property_errors.hpp"
#include "model/properties/property_numeric.hpp"
#include "rings/ring_families.hpp"
#include "stereo/potential_stereo/potential_stereo_candidates.hpp"
#include "stereo/ring_pairs.hpp"
#include "stereo/stereo_order.hpp"

namespace brevantis::stereo::wedges {
namespace {

using model::BondDirection;
using model::BondOrder;
using model::BondStereo;
using model::ChiralTag;
using model::vec::Vector3;

// Serves two purposes: a bond vector shorter than this has no usable direction, and a cross
// product no further below zero than this does not count as clockwise.
constexpr double kTiny = 1e-16;
// 178.1 degrees as 178.1 * (pi / 180); the other order of operations is one
// unit in the last place larger and moves borderline drawings.
constexpr double kNearlyStraight = 178.1 * (std::numbers::pi / 180.0);

Vector3 minus(const Vector3& a, const Vector3& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
double norm(const Vector3& v) { return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]); }
Vector3 scaled(const Vector3& v, double f) { return {v[0] * f, v[1] * f, v[2] * f}; }

// The order of the adjacency row is the reference order for a centre's chiral tag, so the ids must
// come out unsorted.
std::vector<size_t> row_bond_ids(const model::TopologyBlock& topology, AtomId atom) {
  std::vector<size_t> ids;
  for (const auto& entry : topology.adjacency().neighbors(atom)) ids.push_back(entry.bond.value);
  return ids;
}

// Fails when either valence row does not reach the atom. Implicit hydrogens count only where the
// atom allows them, the same condition total_degree uses, so they cancel when the two are
// subtracted.
std::expected<int32_t, WedgeError> total_valence(const WedgeContext& c, size_t atom) {
  if (atom >= c.valences.explicit_valence.size() || atom >= c.valences.implicit_hydrogens.size()) {
    return std::unexpected(WedgeError::SourceStateIndex{"valence", atom, c.valences.explicit_valence.size()});
  }
  int32_t total = c.valences.explicit_valence[atom];
  if (!c.topology.atoms()[atom].properties.no_implicit) total += c.valences.implicit_hydrogens[atom];
  return total;
}

// Counts drawn neighbours and both kinds of hydrogen. Unlike total_valence it leaves out a missing
// implicit row without an error, so callers that need the row checked must call total_valence
// first.
int32_t total_degree(const WedgeContext& c, size_t atom) {
  const model::Atom& a = c.topology.atoms()[atom];
  int32_t total =
      static_cast<int32_t>(c.topology.adjacency().neighbors(atom).size()) + a.properties.explicit_hydrogens;
  if (!a.properties.no_implicit && atom < c.valences.implicit_hydrogens.size()) {
    total += c.valences.implicit_hydrogens[atom];
  }
  return total;
}

// Empty when the atom has no rank: the property is absent or negative. A value that cannot be read
// as a 32-bit signed integer is an error instead, so bad input is not mistaken for an unranked
// atom.
std::expected<std::optional<int32_t>, WedgeError> stereo_rank(const WedgeContext& c, AtomId atom) {
  const std::string_view key = c.cip_ranks ? "_CIPRank" : "_ChiralAtomRank";
  const model::properties::PropertyValue* value = c.topology.atom(atom).properties.props.get(key);
  if (value == nullptr) return std::nullopt;
  int32_t rank = 0;
  switch (value->kind()) {
    case model::PropertyValueKind::Int:
      rank = *value->as_int();
      break;
    case model::PropertyValueKind::UInt: {
      const uint32_t u = *value->as_uint();
      // Checked before the cast, which would turn a larger value negative and so into "no rank".
      if (u > static_cast<uint32_t>(std::numeric_limits<int32_t>::max())) {
        return std::unexpected(WedgeError::UnsignedRankOverflow{atom, std::string(key), u});
      }
      rank = static_cast<int32_t>(u);
      break;
    }
    case model::PropertyValueKind::String: {
      auto parsed = model::properties::property_numeric::as_i32(*value);
      if (!parsed) {
        return std::unexpected(
            WedgeError::InvalidStereoRank{atom, std::string(key), **value->as_string()});
      }
      rank = *parsed;
      break;
    }
    default:
      return std::unexpected(WedgeError::InvalidStereoRankType{atom, std::string(key), value->kind()});
  }
  // Negative ranks must not reach the comparisons: two atoms both holding -1 would otherwise look
  // like equal substituents.
  if (rank < 0) return std::nullopt;
  return rank;
}

// Runs on the context's own rings, also when called for a partner bond that was found on the
// symmetrized ones.
std::expected<bool, WedgeError> is_potential_bond(const WedgeContext& c, const model::Bond& bond) {
  auto potential = potential_stereo::is_potential_stereo_bond(c.topology, c.valences.implicit_hydrogens,
                                                              c.rings, bond.id.value, nullptr);
  if (!potential) return std::unexpected(WedgeError::PotentialStereo{std::move(potential).error()});
  return *potential;
}

// Both ends carry a substituent besides the double bond, and at each end the
// valence exceeds the degree by one: the double bond is the end's only
// multiple bond.
std::expected<bool, WedgeError> ends_can_hold_configuration(const WedgeContext& c, const model::Bond& bond) {
  for (const AtomId end : {bond.begin, bond.end}) {
    // The row includes the double bond itself, so a size of 1 means nothing else is attached.
    // Testing this first also means such an end needs no valence row.
    if (c.topology.adjacency().neighbors(end).size() < 2) return false;
    // For an alkene carbon with one substituent and one implicit hydrogen, valence 4 less degree 3
    // leaves 1. The middle carbon of an allene has valence 4 and degree 2, which leaves 2, and is
    // refused.
    if (BV_TRY(total_valence(c, end.value)) - total_degree(c, end.value) != 1) return false;
  }
  return true;
}

// What the substituents at one end of a double bond say about it.
enum class EndRanks { Distinct, Tied, Directed };

// Whether `atom` carries a double bond other than `bond` whose configuration
// is set: a directed single bond to it is that bond's mark.
bool has_configured_double_bond(const model::TopologyBlock& topology, AtomId atom, BondId bond) {
  for (const auto& entry : topology.adjacency().neighbors(atom)) {
    if (entry.bond == bond) continue;
    const model::Bond& b = topology.bond(entry.bond);
    if (b.order == BondOrder::Double && model::states_configuration(b.stereo)) return true;
  }
  return false;
}

// Directed: a directed single bond fixes the geometry at `end`. Tied: two
// substituents there have equal rank.
std::expected<EndRanks, WedgeError> end_ranks(const WedgeContext& c, const model::Bond& bond, AtomId end) {
  // Ranks met so far at this end. A tie is only noted and the loop goes on, because a directed
  // bond later in the row still outweighs it.
  std::vector<int32_t> seen;
  bool tied = false;
  for (const auto& entry : c.topology.adjacency().neighbors(end)) {
    if (entry.bond == bond.id) continue;
    const model::Bond& other = c.topology.bond(entry.bond);
    // Neighbours reached through aromatic or multiple bonds are not compared, so they can cause
    // neither a tie nor a direction.
    if (other.order != BondOrder::Single) continue;
    // A mark left for the configured double bond beyond the neighbour (a
    // diene configured at one bond only) does not fix this bond's geometry.
    const bool directed =
        other.direction == BondDirection::EndDownRight || other.direction == BondDirection::EndUpRight;
    // In a diene A=B-C=D with only A=B configured, the mark on B-C belongs to A=B, so seen from C
    // it does not settle C=D. A wavy bond counts only at the atom it begins from.
    if ((directed && !has_configured_double_bond(c.topology, entry.neighbor, other.id)) ||
        (other.direction == BondDirection::Unknown && other.begin == end)) {
      return EndRanks::Directed;
    }
    const auto rank = BV_TRY(stereo_rank(c, entry.neighbor));
    // An unranked neighbour cannot tie with another, so an end whose substituents all lack ranks
    // comes out Distinct.
    if (!rank) continue;
    if (std::find(seen.begin(), seen.end(), *rank) != seen.end()) tied = true;
    seen.push_back(*rank);
  }
  return tied ? EndRanks::Tied : EndRanks::Distinct;
}

std::expected<bool, WedgeError> same_rank(const WedgeContext& c, AtomId a, AtomId b) {
  const auto first = BV_TRY(stereo_rank(c, a));
  const auto second = BV_TRY(stereo_rank(c, b));
  // A missing rank on either side is no tie, in line with end_ranks.
  return first && second && *first == *second;
}

// Whether the two other neighbours of `end` are reached through ring bonds
// and their ranks tie.
std::expected<bool, WedgeError> tied_ring_branches(const WedgeContext& c, const model::Bond& bond,
                                                   AtomId end) {
  const auto branches = ring_branches(c.topology, c.rings, bond.id, end);
  if (!branches) return false;
  return same_rank(c, (*branches)[0], (*branches)[1]);
}

// `bond` tied only at `end`, by its ring branches, with its other end's
// substituents told apart.
std::expected<std::optional<RingPairEnd>, WedgeError> ring_end_at(const WedgeContext& c,
                                                                  const model::Bond& bond, AtomId end) {
  // A bond that already has any stereo code, even Any, cannot be half of a ring pair.
  if (bond.stereo != BondStereo::None) return std::nullopt;
  const auto ring_end = BV_TRY(
      ring_pair_end(c.topology, c.rings, bond, end, [&](AtomId a, AtomId b) { return same_rank(c, a, b); }));
  // The far end must be Distinct: were it tied too, the ring partner could not tell its
  // substituents apart, and a directed bond there has already fixed the geometry.
  if (!ring_end || BV_TRY(end_ranks(c, bond, bond.other_atom(end))) != EndRanks::Distinct)
    return std::nullopt;
  return ring_end;
}

// Tied ring branches at `end` are still told apart when an atom across a
// ring carries a double bond tied the same way (1,4-bis(ylidene) rings,
// quinoid rings, cages): the two bonds are stereogenic together, and reading
// takes both configurations from the drawing. Pairs are sought on the
// symmetrized rings, as the cleaning that keeps their marks seeks them: the
// smallest rings of a cage keep some of its equal rings by atom order.
std::expected<bool, WedgeError> has_partner_across_ring(const WedgeContext& c, const model::Bond& bond,
                                                        AtomId end) {
  if (!c.rings.initialized) return false;
  // Which bonds lie on some ring is the same in every ring set, so a bond
  // without ring branches at `end` needs no perception.
  if (!ring_branches(c.topology, c.rings, bond.id, end)) return false;
  // Perceived at most once per context and stored in its mutable member, so a const context is
  // still written here and must not be used by two threads at once. A failed perception stores
  // nothing and ends the call with an error.
  if (c.rings.find_type != rings::RingFindType::SymmetrizedSssr && !c.symmetrized_rings) {
    c.symmetrized_rings = BV_TRY_MAP(rings::ring_info_with_families(c.topology, false), [](rings::RingFindingError e) {
      return WedgeError::RingFinding{std::move(e)};
    });
  }
  // Holds references only: the rings stay in `c`, which must not replace them while this second
  // context is in use.
  const WedgeContext symmetrized{c.topology, c.valences, c.symmetrized_rings ? *c.symmetrized_rings : c.rings,
                                 c.cip_ranks};
  const auto own = BV_TRY(ring_end_at(symmetrized, bond, end));
  if (!own) return false;
  // For a 1,4-bis(ylidene)cyclohexane, `bond` sits on ring atom 1, `across` reaches atom 4, and
  // the double bond leaving atom 4 is the partner if it is tied there in the same way.
  for (const AtomId across : own->across) {
    for (const auto& entry : c.topology.adjacency().neighbors(across)) {
      const model::Bond& partner = c.topology.bond(entry.bond);
      if (partner.id == bond.id) continue;
      const auto theirs = BV_TRY(ring_end_at(symmetrized, partner, across));
      if (!theirs || !are_ring_partners(*own, *theirs)) continue;
      // `bond` passed these two tests in double_bond_state before its ranks were looked at. The
      // partner must pass them as well, since a bond that cannot hold a configuration gives the
      // pair nothing to be relative to.
      if (BV_TRY(is_potential_bond(c, partner)) && BV_TRY(ends_can_hold_configuration(c, partner)))
        return true;
    }
  }
  return false;
}

// False when a directed single bond fixes the geometry at either end, or an
// end has two substituents of equal rank that no partner across a ring tells
// apart: then the bond is no crossed bond.
std::expected<bool, WedgeError> either_double_bond_by_ranks(const WedgeContext& c, const model::Bond& bond) {
  const EndRanks at_begin = BV_TRY(end_ranks(c, bond, bond.begin));
  if (at_begin == EndRanks::Directed) return false;
  // Two equal substituents outside a ring, such as the methyls of an isopropylidene group, settle
  // the answer before the other end is read.
  if (at_begin == EndRanks::Tied && !BV_TRY(tied_ring_branches(c, bond, bond.begin))) return false;
  const EndRanks at_end = BV_TRY(end_ranks(c, bond, bond.end));
  if (at_end == EndRanks::Directed) return false;
  if (at_begin == EndRanks::Distinct && at_end == EndRanks::Distinct) return true;
  // Past this line exactly one end is tied. A tie at `begin` is known to come from ring branches;
  // one at `end` has not been tested for that yet, and has_partner_across_ring does it.
  if (at_begin == EndRanks::Tied && at_end == EndRanks::Tied) return false;
  return has_partner_across_ring(c, bond, at_begin == EndRanks::Tied ? bond.begin : bond.end);
}

// The bond's begin atom matters: a wavy bond that merely ends here speaks for the atom at its
// other side.
bool unknown_bond_begins_at(const model::TopologyBlock& topology, AtomId atom) {
  for (const auto& entry : topology.adjacency().neighbors(atom)) {
    const model::Bond& b = topology.bond(entry.bond);
    if (b.direction == BondDirection::Unknown && b.begin == atom) return true;
  }
  return false;
}

// What a single bond drawn in direction `d` shows; `reversed` when it is
// drawn from its end atom.
BondWedgeState state_of_direction(BondDirection d, bool reversed) {
  switch (d) {
    case BondDirection::None:
    case BondDirection::EndDownRight:
    case BondDirection::EndUpRight:
      // The slanted directions describe a neighbouring double bond. They are passed on in the
      // state but draw no mark, so the bond need not be turned round.
      return BondWedgeState{d, WedgeCode::None, false};
    case BondDirection::BeginWedge:
      return BondWedgeState{d, WedgeCode::Wedge, reversed};
    case BondDirection::BeginDash:
      return BondWedgeState{d, WedgeCode::Hash, reversed};
    case BondDirection::Unknown:
      return BondWedgeState{d, WedgeCode::Wavy, reversed};
    default:
      // EitherDouble and any direction not listed above end here, as crossed.
      return BondWedgeState{BondDirection::EitherDouble, WedgeCode::Either, false};
  }
}

std::expected<BondWedgeState, WedgeError> double_bond_state(const WedgeContext& c, const model::Bond& bond) {
  const BondWedgeState crossed{BondDirection::EitherDouble, WedgeCode::Either, false};
  // An unknown configuration is shown once: a wavy single bond starting at either end already says
  // it, and the double bond then stays plain.
  if (bond.stereo == BondStereo::Any) {
    if (unknown_bond_begins_at(c.topology, bond.begin) || unknown_bond_begins_at(c.topology, bond.end)) {
      return BondWedgeState{};
    }
    return crossed;
  }
  // What remains after Any and None is a set configuration, which needs no mark on the bond.
  if (bond.stereo != BondStereo::None) return BondWedgeState{};
  if (!BV_TRY(is_potential_bond(c, bond))) return BondWedgeState{};
  // A bond already marked crossed keeps its cross once it is a potential stereo bond. The tests on
  // valence and ranks below apply only to bonds without that mark, so this line must stay above
  // them.
  if (bond.direction == BondDirection::EitherDouble) return crossed;
  if (!BV_TRY(ends_can_hold_configuration(c, bond))) return BondWedgeState{};
  if (!BV_TRY(either_double_bond_by_ranks(c, bond))) return BondWedgeState{};
  // The bond could have a configuration but none is stated. Drawn plain, its coordinates would be
  // read as cis or trans.
  return crossed;
}

}  // namespace

std::expected<Vector3, WedgeError> conformer_position(const ConformerChoice& conformer, size_t atom) {
  const size_t rows = conformer.row_count();
  if (atom >= rows) return std::unexpected(WedgeError::SourceStateIndex{"conformer position", atom, rows});
  if (conformer.kind == ConformerChoice::Kind::TwoD) {
    return Vector3{conformer.rows_2d[atom][0], conformer.rows_2d[atom][1], 0.0};
  }
  // The height of a 3D conformer is dropped, so angles are measured in the projection on the xy
  // plane. Atoms stacked along z therefore coincide here.
  return Vector3{conformer.rows_3d[atom][0], conformer.rows_3d[atom][1], 0.0};
}

// Neither vector may have zero length: the quotient would be NaN and so would the angle.
// wedge_direction_from_centre rules this out by length before it calls.
double ccw_angle(const Vector3& r, const Vector3& v) {
  const double c =
      (r[0] * v[0] + r[1] * v[1] + r[2] * v[2]) /
      std::sqrt((v[0] * v[0] + v[1] * v[1] + v[2] * v[2]) * (r[0] * r[0] + r[1] * r[1] + r[2] * r[2]));
  // Rounding can push the cosine of parallel vectors slightly past 1 or -1, where acos returns
  // NaN.
  double angle = c <= -1.0 ? std::numbers::pi : c >= 1.0 ? 0.0 : std::acos(c);
  // acos covers only half a turn; a negative cross product puts `v` on the clockwise side. With r
  // = (1, 0) and v = (0, -1) the cosine is 0 and the cross product -1, so pi/2 becomes 3 pi/2.
  if (r[0] * v[1] - r[1] * v[0] < -kTiny) angle = 2.0 * std::numbers::pi - angle;
  return angle;
}

// Sorts the centre's bonds counterclockwise, starting from the drawn bond, and counts the
// exchanges between that order and the adjacency row. The parity of the count and the chiral tag
// together give wedge or hash.
std::expected<BondDirection, WedgeError> wedge_direction_from_centre(const model::TopologyBlock& topology,
                                                                     size_t bond_index, AtomId centre,
                                                                     const ConformerChoice& conformer) {
  if (bond_index >= topology.bond_count()) {
    return std::unexpected(WedgeError::BondOutOfRange{GivenBondId(bond_index), topology.bond_count()});
  }
  const model::Bond& bond = topology.bonds()[bond_index];
  if (bond.order != BondOrder::Single) return std::unexpected(WedgeError::NonSingleBond{bond.id});
  if (!conformer.has_rows()) return bond.direction;
  // Any centre other than the begin atom is taken as the end atom, so the caller must pass one of
  // the bond's two atoms.
  const AtomId at = bond.begin == centre ? bond.begin : bond.end;
  const AtomId reference_atom = bond.other_atom(at);
  const ChiralTag tag = topology.atom(at).properties.chiral_tag;
  if (tag != ChiralTag::TetrahedralCw && tag != ChiralTag::TetrahedralCcw) {
    return std::unexpected(WedgeError::UnsupportedCenterTag{at, tag});
  }
  const Vector3 origin = BV_TRY(conformer_position(conformer, at.value));
  Vector3 reference = minus(BV_TRY(conformer_position(conformer, reference_atom.value)), origin);
  const double reference_length = norm(reference);
  // Atoms drawn on top of each other give no angle, so the bond's own direction stands. The same
  // holds below for every other neighbour.
  if (reference_length < kTiny) return bond.direction;
  reference = scaled(reference, 1.0 / reference_length);

  // Kept sorted by rising angle, with the drawn bond as the zero all others are measured from.
  std::vector<std::pair<size_t, double>> angles{{bond.id.value, 0.0}};
  if (at.value >= topology.atom_count()) {
    return std::unexpected(WedgeError::SourcePrecondition{"source wedge atom adjacency row is absent"});
  }
  for (const auto& entry : topology.adjacency().neighbors(at)) {
    const model::Bond& other = topology.bond(entry.bond);
    if (other.begin != at && other.end != at)
      return std::unexpected(WedgeError::CenterNotIncident{other.id, at});
    if (other.id == bond.id) continue;
    Vector3 v = minus(BV_TRY(conformer_position(conformer, other.other_atom(at).value)), origin);
    const double length = norm(v);
    if (length < kTiny) return bond.direction;
    v = scaled(v, 1.0 / length);
    double angle = ccw_angle(reference, v);
    if (angle < 0.0) angle += 2.0 * std::numbers::pi;
    // On an equal angle the newcomer goes in front of the bond already placed.
    auto place = std::find_if(angles.begin(), angles.end(), [&](const auto& p) { return p.second >= angle; });
    angles.insert(place, {other.id.value, angle});
  }
  std::vector<size_t> by_angle;
  for (const auto& [id, angle] : angles) by_angle.push_back(id);
  const std::vector<size_t> by_row = row_bond_ids(topology, at);
  auto swaps = stereo_order::permutation_swap_count(by_angle, by_row);
  if (!swaps) return std::unexpected(WedgeError::StereoOrder{std::move(swaps).error()});
  uint32_t n_swaps = *swaps;
  // With three drawn neighbours, two of them nearly opposite, the implicit
  // hydrogen sits between them and counts as one more exchange.
  if (angles.size() == 3 && angles[2].second - angles[1].second >= kNearlyStraight) {
    if (n_swaps == std::numeric_limits<uint32_t>::max()) {
      return std::unexpected(
          WedgeError::SourceSignedScoreOverflow{at, "perturbation-order implicit-H increment"});
    }
    // Bonds at 0, 90 and 270 degrees leave a gap of 180 between the last two, and the parity
    // flips. At 0, 90 and 180 the straight pair includes the drawn bond, the tested gap is 90, and
    // nothing is added.
    ++n_swaps;
  }
  const bool odd = (n_swaps % 2) == 1;
  // With row order a, b, c and a drawn, counterclockwise a, b, c takes no exchange: Cw gives a
  // hash and Ccw a wedge. Drawn as a, c, b it takes one exchange, and both answers swap.
  if (tag == ChiralTag::TetrahedralCw) return odd ? BondDirection::BeginWedge : BondDirection::BeginDash;
  return odd ? BondDirection::BeginDash : BondDirection::BeginWedge;
}

bool terminal_double_bond(const WedgeContext& c, const model::Bond& bond) {
  return terminal_double_bond(c.topology.atoms(), c.topology.adjacency(), c.valences, bond);
}

bool terminal_double_bond(std::span<const model::Atom> atoms, const model::Adjacency& adjacency,
                          const valence::ValenceCache& valences, const model::Bond& bond) {
  if (bond.order != BondOrder::Double || bond.stereo != BondStereo::None ||
      bond.direction == BondDirection::EitherDouble) {
    return false;
  }
  const auto& explicit_valence = valences.explicit_valence;
  const auto& implicit_hydrogens = valences.implicit_hydrogens;
  // A row that is too short, or a negative implicit count where implicit hydrogens are allowed, is
  // answered with false, which sends the bond to the full rule.
  for (const AtomId end : {bond.begin, bond.end}) {
    const size_t i = end.value;
    if (i >= explicit_valence.size() || i >= implicit_hydrogens.size()) return false;
    if (!atoms[i].properties.no_implicit && implicit_hydrogens[i] < 0) return false;
  }
  return adjacency.neighbors(bond.begin).size() < 2 || adjacency.neighbors(bond.end).size() < 2;
}

bool state_reads_molecule(const model::Bond& bond, const WedgeMap* wedges) {
  if (bond.order == BondOrder::Double) {
    // With any other stereo code double_bond_state returns the default state at once, without
    // looking at neighbours.
    return bond.stereo == BondStereo::None || bond.stereo == BondStereo::Any;
  }
  if (bond.order != BondOrder::Single && bond.order != BondOrder::Aromatic) return false;
  if (wedges == nullptr) return false;
  const auto found = wedges->find(bond.id);
  // An atropisomer entry stores its direction ready to use, whereas a chiral one stores just the
  // centre and needs the neighbours' positions.
  return found != wedges->end() && std::holds_alternative<WedgeInfo::Chiral>(found->second.var);
}

// Call this only after state_reads_molecule returned false: a chiral entry is ignored here and the
// bond would be drawn with its plain direction. For the bonds it does accept, it must stay in step
// with determine_bond_wedge_state.
BondWedgeState bond_only_wedge_state(const model::Bond& bond, const WedgeMap* wedges) {
  if (bond.order != BondOrder::Single && bond.order != BondOrder::Aromatic) return BondWedgeState{};
  BondDirection d = bond.direction;
  if (wedges != nullptr) {
    if (auto found = wedges->find(bond.id); found != wedges->end()) {
      if (const auto* axis = std::get_if<WedgeInfo::Atropisomer>(&found->second.var)) d = axis->direction;
    }
  }
  // Not reversed, because only a chiral centre can ask for the bond to be written from its end
  // atom.
  return state_of_direction(d, false);
}

// A null `wedges` means no bond was chosen, and single bonds then show the direction they carry.
// The conformer is read only for a bond chosen for a chiral centre.
std::expected<BondWedgeState, WedgeError> determine_bond_wedge_state(const WedgeContext& c,
                                                                     const WedgeMap* wedges,
                                                                     size_t bond_index,
                                                                     const ConformerChoice& conformer) {
  if (bond_index >= c.topology.bond_count()) {
    return std::unexpected(WedgeError::BondOutOfRange{GivenBondId(bond_index), c.topology.bond_count()});
  }
  const model::Bond& bond = c.topology.bonds()[bond_index];
  if (bond.order == BondOrder::Double) return double_bond_state(c, bond);
  if (bond.order != BondOrder::Single && bond.order != BondOrder::Aromatic) return BondWedgeState{};

  BondDirection d = bond.direction;
  std::optional<AtomId> chiral_centre;
  if (wedges != nullptr) {
    if (auto found = wedges->find(bond.id); found != wedges->end()) {
      if (const auto* chiral = std::get_if<WedgeInfo::Chiral>(&found->second.var)) {
        chiral_centre = chiral->centre;
        // An aromatic bond gets this far, but with a chiral entry it fails with NonSingleBond.
        d = BV_TRY(wedge_direction_from_centre(c.topology, bond_index, chiral->centre, conformer));
      } else {
        d = std::get<WedgeInfo::Atropisomer>(found->second.var).direction;
      }
    }
  }
  // A wedge starts at the atom written first. For a bond from atom 3 to atom 7 chosen for centre
  // 7, the state is reversed and 7 must be written first; for centre 3 it is not.
  return state_of_direction(d, chiral_centre && *chiral_centre != bond.begin);
}

}  // namespace brevantis::stereo::wedges
