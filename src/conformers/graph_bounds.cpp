/*
 * Fills a matrix of lower and upper distances between atom pairs from bonding alone, without
 * coordinates. set_topol_bounds builds one Work object and runs stages over it: bonded pairs,
 * pairs that share a neighbour, ends of three-bond paths, optionally ends of four-bond paths, and
 * last a radius-based lower bound for pairs still unset. The order matters, because each stage
 * reads what earlier ones left behind: bond bounds and lengths, recorded angles, pair marks, and
 * the sets of cis and trans paths. Stages write straight into the caller's matrix, so an error
 * part way leaves the bounds already written. The recorded three-bond paths are the return value.
 */
#include "conformers/graph_bounds.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <unordered_map>
#include <unordered_set>

#include "elements/periodic_table.hpp"
#include "forcefield/uff/api.hpp"
#include "stereo/parser_stereo_order/parser_stereo_order_trans.hpp"
#include "valence/valence_errors.hpp"

namespace brevantis::conformers::graph_bounds {

namespace {

using model::BondOrder;
using model::Hybridization;
constexpr double kPi = std::numbers::pi;
constexpr double deg(double d) { return d * kPi / 180.0; }

// This helper and the two after it return std::unexpected, which converts to a std::expected of
// any value type, so one call serves functions with different results.
std::unexpected<TopologyBoundsError> input(std::string text) {
  return std::unexpected(TopologyBoundsError{TopologyBoundsError::Input{std::move(text)}});
}
std::unexpected<TopologyBoundsError> detail(std::string text) {
  return std::unexpected(TopologyBoundsError{TopologyBoundsError::Detail{std::move(text)}});
}
std::unexpected<TopologyBoundsError> storage(BoundsMatrixError e) {
  return std::unexpected(TopologyBoundsError{TopologyBoundsError::Bounds{std::move(e)}});
}

// Bond counts out from one atom, as far as a rule asks: the rules only need
// to know whether two atoms lie within two, three, four or five bonds, and a
// full topological distance matrix would take as much memory again as the
// bounds themselves.
class NearbyAtoms {
 public:
  // Marks an atom the current walk did not reach, so walk limits have to stay below 255.
  static constexpr uint8_t kFar = 255;

  explicit NearbyAtoms(const model::TopologyBlock& topology)
      : topology_(topology), bonds_(topology.atom_count(), kFar) {}

  // Afterwards `bonds_to` gives every atom up to `max_bonds` bonds from
  // `source` its bond count, and the others kFar.
  void walk(uint64_t source, uint8_t max_bonds) {
    // A wider walk from the same source is reused. After walk(3, 5), within(3, b, 2) does no new
    // search, and an atom counted at 4 bonds still gives false because within compares the count
    // with its own limit.
    if (source == source_ && max_bonds <= max_bonds_) return;
    // Only the atoms of the last walk are reset, so the cost follows the size of the neighbourhood
    // and not of the molecule.
    for (uint64_t a : reached_) bonds_[a] = kFar;
    reached_.clear();
    source_ = source;
    max_bonds_ = max_bonds;
    bonds_[source] = 0;
    reached_.push_back(source);
    // reached_ is both the breadth-first queue and the list to reset next time. It grows inside
    // the loop, so it is read by index; iterators could be invalidated by push_back.
    for (size_t head = 0; head < reached_.size(); ++head) {
      const uint64_t a = reached_[head];
      if (bonds_[a] >= max_bonds) continue;
      for (const auto& e : topology_.adjacency().neighbors(a)) {
        if (bonds_[e.neighbor.value] != kFar) continue;
        bonds_[e.neighbor.value] = static_cast<uint8_t>(bonds_[a] + 1);
        reached_.push_back(e.neighbor.value);
      }
    }
  }
  uint8_t bonds_to(uint64_t atom) const { return bonds_[atom]; }
  bool within(uint64_t a, uint64_t b, uint8_t max_bonds) {
    walk(a, max_bonds);
    return bonds_[b] <= max_bonds;
  }

 private:
  const model::TopologyBlock& topology_;
  std::vector<uint8_t> bonds_;
  std::vector<uint64_t> reached_;
  // No atom has this index, so the first walk never takes the early return.
  uint64_t source_ = UINT64_MAX;
  uint8_t max_bonds_ = 0;
};

// Which rule bounded an atom pair. Only pairs a rule reached are stored, so
// the marks grow with the bonds and paths, not with the square of the atoms.
enum Mark : uint8_t { kVisited13 = 1, kVisited14 = 2, kVisited15 = 4 };
class PairMarks {
 public:
  // A new entry starts at zero and marks are or-ed in, so one pair can carry several.
  void mark(uint64_t pair, Mark m) { marks_[pair] |= m; }
  bool has(uint64_t pair, Mark m) const {
    const auto it = marks_.find(pair);
    return it != marks_.end() && (it->second & m) != 0;
  }

 private:
  std::unordered_map<uint64_t, uint8_t> marks_;
};

// The per-call working data shared by the 1-2 to 1-5 rules. A pair is
// "visited" by the 1-2 rule exactly when its atoms are bonded, since that
// rule bounds every bond.
struct Work {
  const model::TopologyBlock& topology;
  const TopologyBoundsInputs& inputs;
  BoundsMatrix& matrix;
  const TopologyBoundsOptions& options;
  uint64_t n = 0;
  uint64_t nb = 0;
  // Nominal length of each bond, written by set_12_bounds. The loose 1-3 window and the 1-5 rule
  // use it where the others read the matrix bounds.
  std::vector<double> bond_lengths;
  // Angle (radians) and shared atom of each pair of bonds that meet, keyed
  // by the packed pair index: only meeting pairs are stored, so large
  // molecules need no nb^2 tables.
  std::unordered_map<uint64_t, std::pair<double, int32_t>> bond_pairs;
  PairMarks marks;
  // Keys from path_key. A path whose torsion is Any, CisOrTrans or CustomAngle enters neither set,
  // which the 1-5 rule reads as "not known".
  std::unordered_set<uint64_t> cis_paths, trans_paths;
  std::vector<Path14Record> paths14;
  // Holds one source at a time, so a call to within for another atom replaces the counts of the
  // previous walk.
  NearbyAtoms nearby;

  // bond_lengths is sized from the member nb, which works because nb is declared before it;
  // members are initialized in declaration order.
  Work(const model::TopologyBlock& t, const TopologyBoundsInputs& in, BoundsMatrix& m,
       const TopologyBoundsOptions& o)
      : topology(t),
        inputs(in),
        matrix(m),
        options(o),
        n(t.atom_count()),
        nb(t.bond_count()),
        bond_lengths(nb, 0.0),
        nearby(t) {}

  // The same key for both orders: with n = 10, (7, 2) and (2, 7) give 2 * 10 + 7 = 27.
  // set_topol_bounds first checks that n * n fits in 64 bits.
  uint64_t pair(uint64_t a, uint64_t b) const { return std::min(a, b) * n + std::max(a, b); }
  // Triangular index, independent of order: for bonds 5 and 2 it is 2 + 5 * 6 / 2 = 17.
  static uint64_t packed(uint64_t p, uint64_t q) {
    const uint64_t lo = std::min(p, q), hi = std::max(p, q);
    return lo + hi * (hi + 1) / 2;
  }
  // -1.0 when the bonds do not meet (or no angle was recorded).
  double angle(uint64_t p, uint64_t q) const {
    const auto it = bond_pairs.find(packed(p, q));
    return it == bond_pairs.end() ? -1.0 : it->second.first;
  }
  int32_t shared(uint64_t p, uint64_t q) const {
    const auto it = bond_pairs.find(packed(p, q));
    return it == bond_pairs.end() ? -1 : it->second.second;
  }
  // A path and its reverse share a key, while the middle bond keeps its own place. With nb = 10,
  // both 7-3-2 and 2-3-7 give 100 * 2 + 10 * 3 + 7 = 237. Keys stay distinct only while nb cubed
  // fits in 64 bits.
  uint64_t path_key(uint64_t p, uint64_t q, uint64_t r) const {
    return nb * nb * std::min(p, r) + nb * q + std::max(p, r);
  }
  const model::Atom& atom(uint64_t a) const { return topology.atoms()[a]; }
  const model::Bond& bond(uint64_t b) const { return topology.bonds()[b]; }
  Hybridization hyb(uint64_t a) const { return inputs.hybridization[a]; }
  uint8_t element(uint64_t a) const { return atom(a).element; }
  size_t degree(uint64_t a) const { return topology.adjacency().neighbors(a).size(); }
  bool in_ring(uint64_t a) const { return inputs.rings.num_atom_rings(a) > 0; }
  bool bond_in_ring(uint64_t b) const { return inputs.rings.num_bond_rings(b) > 0; }
  // Precondition: a is an end of b. Any other atom would get the begin atom back.
  uint64_t other(uint64_t b, uint64_t a) const {
    return bond(b).begin.value == a ? bond(b).end.value : bond(b).begin.value;
  }
  // The bond from a to b, found in a's adjacency.
  std::optional<uint64_t> bond_between(uint64_t a, uint64_t b) const {
    for (const auto& e : topology.adjacency().neighbors(a)) {
      if (e.neighbor.value == b) return e.bond.value;
    }
    return std::nullopt;
  }
  bool bonded(uint64_t a, uint64_t b) const { return bond_between(a, b).has_value(); }
  // True where a shorter-range rule already owns the pair, so that the longer-range rules leave
  // its bounds alone.
  bool bounded_by_12_or_13(uint64_t a, uint64_t b) const {
    return bonded(a, b) || marks.has(pair(a, b), kVisited13);
  }

  // Relies on the 1-3 stage having recorded the pair. A missing or out-of-range entry becomes a
  // Detail error here, before it can be used as an atom index.
  std::expected<uint64_t, TopologyBoundsError> shared_atom(uint64_t p, uint64_t q) const {
    const int32_t s = shared(p, q);
    if (s < 0) return detail(fmt::format("missing shared atom for bond pair ({}, {})", p, q));
    if (static_cast<uint64_t>(s) >= n) {
      return detail(fmt::format("shared atom index {} for bond pair ({}, {}) is out of range", s, p, q));
    }
    return static_cast<uint64_t>(s);
  }

  // The tolerance in radians, about 2 degrees, doubles for each of the three atoms that has an
  // atomic number above 13, is sp2 and lies in a ring. One such atom gives 0.07, two give 0.14.
  double angle_tolerance(uint64_t a, uint64_t b, uint64_t c) const {
    double t = 0.035;
    for (uint64_t x : {a, b, c}) {
      if (element(x) > 13 && hyb(x) == Hybridization::Sp2 && in_ring(x)) t *= 2.0;
    }
    return t;
  }

  // Explicit, implicit and neighbouring hydrogens.
  std::expected<int64_t, TopologyBoundsError> total_hydrogens(uint64_t a) const {
    const auto& implicit = inputs.valences.implicit_hydrogens;
    // A short list or a negative entry means the implicit count was never computed. Reporting that
    // keeps a bogus total out of the "exactly one hydrogen" tests of the amide rules.
    if (a >= implicit.size() || implicit[a] < 0) {
      using valence::ValenceError;
      return std::unexpected(TopologyBoundsError{
          TopologyBoundsError::Valence{ValenceError::ImplicitValenceCacheNotInitialized{AtomId(a)}}});
    }
    int64_t h = atom(a).properties.explicit_hydrogens + implicit[a];
    for (const auto& e : topology.adjacency().neighbors(a)) h += element(e.neighbor.value) == 1;
    return h;
  }
};

// Angle windows [lo, hi] around theta with tolerance t.
std::pair<double, double> angle_window(double theta, double t) {
  // The window stays within 0 to pi, where a larger angle always means a longer distance, so hi
  // gives the longest one. A linear angle with t = 0.035 yields pi - 0.035 to pi.
  if (theta + t >= kPi) return {kPi - t, kPi};
  // At the other end a window that would reach below zero becomes 0 to t.
  return {std::max(theta - t, 0.0), theta - t > 0.0 ? theta + t : t};
}

// Law of cosines on the bond bounds, so set_12_bounds must have run. Short bonds go with the small
// angle and long bonds with the large one. For two bonds of 1.49 to 1.51 at 109.5 degrees and
// tolerance 0.035, the result is about 2.40 to 2.50.
std::expected<void, TopologyBoundsError> set_13_bounds_from_angle(Work& w, uint64_t a, uint64_t b, uint64_t c,
                                                                  double theta) {
  const auto [lo, hi] = angle_window(theta, w.angle_tolerance(a, b, c));
  const double lab = w.matrix.lower(a, b), lbc = w.matrix.lower(b, c);
  const double uab = w.matrix.upper(a, b), ubc = w.matrix.upper(b, c);
  const double lower = std::sqrt(lab * lab + lbc * lbc - 2.0 * lab * lbc * std::cos(lo));
  const double upper = std::sqrt(uab * uab + ubc * ubc - 2.0 * uab * ubc * std::cos(hi));
  return bounds::set_bound_pair(w.matrix, a, c, lower, upper);
}

// Gives each bond a length and a narrow window around it. The force field's rest length is
// preferred; without one, the length comes from atomic radii and the window is wider.
std::expected<void, TopologyBoundsError> set_12_bounds(Work& w) {
  auto rest = forcefield::uff::api::uff_bounds_params(
      w.topology, {w.inputs.valences.explicit_valence, w.inputs.valences.implicit_hydrogens},
      w.inputs.hybridization, w.inputs.conjugated, w.inputs.uff_table);
  if (!rest) return std::unexpected(TopologyBoundsError{TopologyBoundsError::Uff{std::move(rest).error()}});
  // Atoms of conjugated five-ring bonds in which at least one atom has an atomic number above 10.
  // Without ring information none are marked and the extra slack below is never given.
  std::vector<uint8_t> marked(w.n, 0);
  if (w.inputs.rings.initialized) {
    for (uint64_t b = 0; b < w.nb; ++b) {
      const auto& bond = w.bond(b);
      if (!w.inputs.conjugated[b]) continue;
      if (w.element(bond.begin.value) <= 10 && w.element(bond.end.value) <= 10) continue;
      if (w.inputs.rings.is_bond_in_ring_of_size(b, 5)) marked[bond.begin.value] = marked[bond.end.value] = 1;
    }
  }
  // Indexed by the bond's order code minus one, so it covers codes 1 to 12 only; codes 7 and 12
  // both stand for 1.5.
  static constexpr double kOrders[] = {1, 2, 3, 4, 5, 6, 1.5, 2.5, 3.5, 4.5, 5.5, 1.5};
  for (uint64_t b = 0; b < w.nb; ++b) {
    const uint64_t a = w.bond(b).begin.value, c = w.bond(b).end.value;
    double upper = 0.0, lower = 0.0;
    if (const auto& rest_length = (*rest)[b]) {
      // The marks belong to atoms, so a bond gets the slack whenever both its ends are marked,
      // even if it is not itself conjugated. A rest length of 1.75 then spans 1.54 to 1.96 instead
      // of 1.74 to 1.76.
      const double s = marked[a] && marked[c] ? 0.2 : 0.0;
      w.bond_lengths[b] = *rest_length;
      upper = *rest_length + s + 0.01;
      lower = *rest_length - s - 0.01;
    } else {
      // Codes outside 1 to 12 have no entry in kOrders, so they take the row radius and a wider
      // window instead.
      const auto code = static_cast<uint8_t>(w.bond(b).order);
      const bool ordered = code >= 1 && code <= 12;
      auto radius = [&](uint64_t x) {
        return ordered ? elements::periodic_table::covalent_radius(w.element(x))
                       : elements::periodic_table::row_radius(w.element(x));
      };
      const auto ra = radius(a), rc = radius(c);
      if (!ra) return std::unexpected(TopologyBoundsError{TopologyBoundsError::AtomicNumber{w.element(a)}});
      if (!rc) return std::unexpected(TopologyBoundsError{TopologyBoundsError::AtomicNumber{w.element(c)}});
      double r;
      if (ordered) {
        // The logarithm is 0 for order 1, leaving the plain sum of radii, and higher orders
        // shorten it. Radii summing to 1.5 with order 2 give 1.5 * 0.9077 = 1.36, with bounds of
        // about 1.23 and 1.50.
        r = (*ra + *rc) * (1.0 - 0.1332 * std::log(kOrders[code - 1]));
        upper = 1.1 * r;
        lower = 0.9 * r;
      } else {
        r = 0.5 * (*ra + *rc);
        upper = 1.5 * r;
        lower = 0.75 * r;
      }
      w.bond_lengths[b] = r;
    }
    // Written as a negated comparison so that NaN fails too. These bounds go into the matrix
    // directly and not through bounds::set_bound_pair, so they are checked here.
    if (!(upper >= 0.0))
      return storage(BoundsMatrixError{BoundsMatrixError::InvalidBound{BoundKind::Upper, a, c}});
    if (!(lower >= 0.0))
      return storage(BoundsMatrixError{BoundsMatrixError::InvalidBound{BoundKind::Lower, a, c}});
    w.matrix.upper(a, c) = upper;
    w.matrix.lower(a, c) = lower;
  }
  return {};
}

// The angles recorded so far around each atom: how many and their sum.
struct AngleTally {
  std::vector<uint32_t> count;
  std::vector<double> sum;

  explicit AngleTally(uint64_t n) : count(n, 0), sum(n, 0.0) {}

  // Must run once per bond pair, as a repeat would inflate the count and sum that later angles are
  // derived from. The handled set of the ring pass and the angle lookup of the atom pass see to
  // that.
  void record(Work& w, uint64_t b1, uint64_t b2, uint64_t centre, double theta) {
    w.bond_pairs[Work::packed(b1, b2)] = {theta, static_cast<int32_t>(centre)};
    count[centre] += 1;
    sum[centre] += theta;
  }
};

// The angle at a ring atom of a ring of `r` atoms: the regular polygon's,
// or its hybridization's where the ring is too large or too puckered for it.
double ring_angle(const Work& w, uint64_t centre, size_t r) {
  // The polygon formula gives 60 degrees for three atoms, 90 for four, 108 for five and 120 for
  // six.
  double theta = (1.0 - 2.0 / static_cast<double>(r)) * kPi;
  // Rings of three and four keep the polygon angle whatever the hybridization, and sp2 atoms keep
  // it up to size eight. An sp2 atom in a ring of nine or more falls to the default of 120
  // degrees.
  if (r >= 5 && (r > 8 || w.hyb(centre) != Hybridization::Sp2)) {
    switch (w.hyb(centre)) {
      case Hybridization::Sp3d2:
        theta = deg(90);
        break;
      case Hybridization::Sp3d:
        theta = deg(105);
        break;
      case Hybridization::Sp3:
        theta = r == 5 ? deg(104) : deg(109.5);
        break;
      default:
        theta = deg(120);
    }
  }
  return theta;
}

// Ring angles first, smallest rings first, so that an angle shared by two
// rings takes the smaller ring's value.
std::expected<void, TopologyBoundsError> set_ring_13_bounds(Work& w, AngleTally& tally) {
  // The key below is a bond index times nb plus another, so nb squared has to fit. The zero test
  // comes first to avoid dividing by zero.
  if (w.nb != 0 && w.nb > UINT64_MAX / w.nb) return input("bond path count overflow");
  std::unordered_set<uint64_t> handled;
  std::vector<size_t> order(w.inputs.rings.atom_rings.size());
  for (size_t r = 0; r < order.size(); ++r) order[r] = r;
  // The stable sort keeps equal-sized rings in their listed order, so which of them sets a shared
  // angle does not vary between runs.
  std::stable_sort(order.begin(), order.end(), [&](size_t x, size_t y) {
    return w.inputs.rings.atom_rings[x].size() < w.inputs.rings.atom_rings[y].size();
  });
  for (size_t ri : order) {
    const auto ring = w.inputs.rings.atom_rings[ri];
    const size_t r = ring.size();
    for (size_t pos = 0; pos < r; ++pos) {
      // Neighbours wrap around the ring: in a ring of five, position 0 has position 4 before it
      // and position 1 after it. The ring's atoms must therefore be listed in bonding order, or no
      // bond is found.
      const uint64_t centre = ring[pos], prev = ring[(pos + r - 1) % r], next = ring[(pos + 1) % r];
      const auto bond1 = w.bond_between(prev, centre);
      const auto bond2 = w.bond_between(centre, next);
      if (!bond1 || !bond2) return input("no bond found");
      const uint64_t key = std::min(*bond1, *bond2) * w.nb + std::max(*bond1, *bond2);
      // Later, larger rings meet the same bond pair again in fused systems; the first value
      // stands.
      if (!handled.insert(key).second) continue;
      const double theta = ring_angle(w, centre, r);
      // In a three-membered ring the two neighbours are bonded, and the bond's own bounds must not
      // be overwritten. The angle is still recorded below, because the torsion rules look up both
      // the angle and the shared atom.
      if (!w.bonded(prev, next)) {
        if (auto s = set_13_bounds_from_angle(w, prev, centre, next, theta); !s) return s;
        w.marks.mark(w.pair(prev, next), kVisited13);
      }
      tally.record(w, *bond1, *bond2, centre, theta);
    }
  }
  return {};
}

// One atom's view for its remaining angles.
struct AngleCentre {
  uint64_t atom;
  size_t degree;
  // Number of neighbour pairs, and so of angles, at the atom: 6 for four neighbours.
  size_t pairs;
  Hybridization hyb;
  // Set for chiral tag codes of 6 and above, where the angle may come from the ligand arrangement
  // instead of the hybridization.
  bool non_tetrahedral;
};

double ideal_ligand_angle(const Work& w, const AngleCentre& c, uint64_t aj, uint64_t aq) {
  return deg(stereo::parser_stereo_order::ideal_angle_between_ligands(w.topology, AtomId(c.atom), AtomId(aj),
                                                                      AtomId(aq)));
}

// An angle at an atom that already has ring angles: what is left of the
// full turn shares out over the remaining pairs of a planar atom.
double angle_beside_rings(const Work& w, const AngleTally& tally, const AngleCentre& c, uint64_t aj,
                          uint64_t aq) {
  if (c.hyb == Hybridization::Sp3) {
    // Small rings squeeze their inner angle, so the outer ones open up. Ring size 3 is tested
    // first and wins for an atom in rings of both sizes.
    return w.inputs.rings.is_atom_in_ring_of_size(c.atom, 3)   ? deg(116)
           : w.inputs.rings.is_atom_in_ring_of_size(c.atom, 4) ? deg(112)
                                                               : deg(109.5);
  }
  if (c.hyb == Hybridization::Sp2) {
    // Sum and count grow as each angle is recorded, yet the shares stay equal. With one ring angle
    // of 108 degrees and three pairs, the first share is (360 - 108) / 2 = 126 and the next (360 -
    // 234) / 1 = 126. The divisor is at least 1, since the pair being asked about is not counted
    // yet.
    return (2.0 * kPi - tally.sum[c.atom]) / static_cast<double>(c.pairs - tally.count[c.atom]);
  }
  // Reached only by atoms that are neither sp3 nor sp2, so for those two the hybridization
  // outranks a stated geometry; free_angle has it the other way round.
  if (!c.non_tetrahedral) return c.degree == 5 ? deg(105) : c.degree == 6 ? deg(135) : deg(120);
  return ideal_ligand_angle(w, c, aj, aq);
}

// An angle at an atom with no ring angles, from its hybridization or its
// stated geometry.
double free_angle(const Work& w, const AngleCentre& c, uint64_t aj, uint64_t aq) {
  if (c.non_tetrahedral) return ideal_ligand_angle(w, c, aj, aq);
  switch (c.hyb) {
    case Hybridization::Sp:
      return kPi;
    case Hybridization::Sp3:
      return deg(109.5);
    case Hybridization::Sp3d:
      return deg(105);
    case Hybridization::Sp3d2:
      return deg(135);
    default:
      return deg(120);
  }
}

// The angles that no ring set, pair by pair of each atom's neighbours. A
// crowded centre of unstated geometry gets a loose window rather than one
// angle.
std::expected<void, TopologyBoundsError> set_atom_13_bounds(Work& w, AngleTally& tally, uint64_t atom) {
  const auto nbrs = w.topology.adjacency().neighbors(atom);
  const size_t d = nbrs.size();
  const size_t pairs = d * (d - (d > 0 ? 1 : 0)) / 2;
  // Nothing is left when the rings set all the angles, or when the atom has fewer than two
  // neighbours and thus no pairs.
  if (tally.count[atom] == pairs) return {};
  const auto& props = w.atom(atom).properties;
  const AngleCentre c{atom, d, pairs, w.hyb(atom), static_cast<uint8_t>(props.chiral_tag) >= 6};
  // Taken before the loop on purpose. The record call raises the count, so testing it inside the
  // loop would move an atom without ring angles to the other branch after its first pair.
  const bool had_ring_angles = tally.count[atom] > 0;
  for (size_t j = 1; j < d; ++j) {
    for (size_t q = 0; q < j; ++q) {
      const uint64_t aj = nbrs[j].neighbor.value, aq = nbrs[q].neighbor.value;
      const uint64_t bj = nbrs[j].bond.value, bq = nbrs[q].bond.value;
      double theta;
      if (had_ring_angles) {
        // A recorded angle is never negative, so this skips the pairs the ring pass has handled;
        // -1.0 means still open.
        if (w.angle(bj, bq) >= 0.0) continue;
        theta = angle_beside_rings(w, tally, c, aj, aq);
        if (!w.bonded(aj, aq)) {
          if (auto s = set_13_bounds_from_angle(w, aj, atom, aq, theta); !s) return s;
          w.marks.mark(w.pair(aj, aq), kVisited13);
        }
      } else {
        theta = free_angle(w, c, aj, aq);
        if (!w.bonded(aj, aq)) {
          const bool specified = c.non_tetrahedral && props.rare().chiral_permutation.value_or(0) != 0;
          // With five or more neighbours and no stated arrangement, one angle cannot describe all
          // pairs, since some may be adjacent and others opposite. Bonds of 2.0 and 2.0 then give
          // 1.0 to 1.2 * 4.0 = 4.8.
          if (d < 5 || specified) {
            if (auto s = set_13_bounds_from_angle(w, aj, atom, aq, theta); !s) return s;
          } else if (auto s = bounds::set_bound_pair(w.matrix, aj, aq, 1.0,
                                                     1.2 * (w.bond_lengths[bj] + w.bond_lengths[bq]));
                     !s) {
            return s;
          }
          w.marks.mark(w.pair(aj, aq), kVisited13);
        }
      }
      // Also recorded for bonded neighbours and for loose windows, because the 1-4 stage fails on
      // a bond pair without an angle.
      tally.record(w, bj, bq, atom, theta);
    }
  }
  return {};
}

// The ring pass must finish first: the atom pass reads its count and sum to decide which angles
// remain and how much of the turn they share.
std::expected<void, TopologyBoundsError> set_13_bounds(Work& w) {
  AngleTally tally(w.n);
  if (auto s = set_ring_13_bounds(w, tally); !s) return s;
  for (uint64_t c = 0; c < w.n; ++c) {
    if (auto s = set_atom_13_bounds(w, tally, c); !s) return s;
  }
  return {};
}

// ---- 1-4 bounds ----

double cis_d(double d1, double d2, double d3, double t1, double t2) {
  // Lays the path flat with the middle bond along one axis; a is the separation along it and b
  // across it. With both ends on the same side the sideways offsets subtract. Three bonds of 1.5
  // at 120 degrees give a = 3.0 and b = 0, so 3.0.
  const double a = d2 - d3 * std::cos(t2) - d1 * std::cos(t1);
  const double b = d3 * std::sin(t2) - d1 * std::sin(t1);
  return std::sqrt(a * a + b * b);
}
double trans_d(double d1, double d2, double d3, double t1, double t2) {
  const double a = d2 - d3 * std::cos(t2) - d1 * std::cos(t1);
  // The ends lie on opposite sides, so the offsets add. The same 1.5 and 120 degree path gives b =
  // 2.60 and a distance of about 3.97.
  const double b = d3 * std::sin(t2) + d1 * std::sin(t1);
  return std::sqrt(a * a + b * b);
}

// The verdict on one torsion, which collect_14_bounds turns into a distance window.
struct Classification {
  // Needed with TorsionType::CustomAngle and in radians; the other types leave it empty.
  std::optional<double> custom_angle;
  // Added to both ends of the window, and only for the Cis and Trans types.
  double offset = 0.0;
  bool forced = false;
  TorsionType type = TorsionType::Any;
};

// Extra facts for Classifier::classify. A path kind reads only the fields that concern it:
// ring_size for InRing, amide for Chain, small_ring for RingPair, macrocycle for the two
// macrocycle kinds.
struct PathParams {
  uint64_t ring_size = 0;
  bool amide = false;
  bool macrocycle = false;
  bool small_ring = false;
};

using model::BondStereo;

// Decides the torsion type of the path i-j-k-l, where b1 joins i and j, b2 joins j and k, and b3
// joins k and l. It is built by aggregate initialization, so the field order has to match the
// braces in collect_14_bounds. Many tests are directional and are therefore asked twice, the
// second time with the path reversed.
struct Classifier {
  const Work& w;
  uint64_t b1, b2, b3, i, j, k, l;

  BondOrder order(uint64_t b) const { return w.bond(b).order; }
  bool is_n_or_o(uint64_t a) const { return w.element(a) == 7 || w.element(a) == 8; }
  bool planar() const { return w.hyb(j) == Hybridization::Sp2 && w.hyb(k) == Hybridization::Sp2; }

  // The stereo code of the middle bond, seen from i and l.
  uint8_t stereo() const {
    auto s = static_cast<uint8_t>(w.bond(b2).stereo);
    const auto& sa = w.bond(b2).stereo_atoms;
    if (s >= 2 && s <= 5 && sa.size() == 2) {
      const bool m0 = sa[0].value == i, m1 = sa[1].value == l;
      // Changing one reference atom for the other substituent on the same side turns cis into
      // trans. If i is the first stereo atom but l is not the second, code 2 becomes 3 and 4
      // becomes 5, or the reverse.
      if (m0 != m1) {
        static constexpr uint8_t kSwap[] = {0, 1, 3, 2, 5, 4};
        s = kSwap[s];
      }
    }
    return s;
  }
  static bool cis_like(uint8_t s) {
    return s == static_cast<uint8_t>(BondStereo::Z) || s == static_cast<uint8_t>(BondStereo::Cis);
  }
  Classification stereo_rule() const {
    const uint8_t s = stereo();
    if (s < 2 || s > 5)
      return Classification{std::nullopt, 0.0, false, planar() ? TorsionType::CisOrTrans : TorsionType::Any};
    return Classification{std::nullopt, 0.0, false, cis_like(s) ? TorsionType::Cis : TorsionType::Trans};
  }
  bool two_coordinate_sulfurs() const {
    return w.element(j) == 16 && w.element(k) == 16 && w.degree(j) == 2 && w.degree(k) == 2;
  }

  // Matches aj-ak=al, with the double-bonded oxygen or nitrogen at the end of the path. aj must be
  // oxygen, or nitrogen with exactly one hydrogen.
  std::expected<bool, TopologyBoundsError> amide_carbonyl_torsion(uint64_t p1, uint64_t p3, uint64_t aj,
                                                                  uint64_t ak, uint64_t al) const {
    if (w.element(ak) != 6 || !is_n_or_o(al) || order(p3) != BondOrder::Double ||
        order(p1) != BondOrder::Single) {
      return false;
    }
    if (w.element(aj) == 8) return true;
    if (w.element(aj) != 7) return false;
    auto h = w.total_hydrogens(aj);
    if (!h) return std::unexpected(h.error());
    return *h == 1;
  }
  // Matches a central amide or ester bond whose double-bonded atom lies off the path. Both outer
  // bonds are single, c is oxygen or a nitrogen with one hydrogen, and d is a carbon with a double
  // bond to nitrogen or oxygen among its neighbours.
  std::expected<bool, TopologyBoundsError> amide_linkage(uint64_t p, uint64_t q, uint64_t c,
                                                         uint64_t d) const {
    bool c_ok = w.element(c) == 8;
    if (w.element(c) == 7) {
      auto h = w.total_hydrogens(c);
      if (!h) return std::unexpected(h.error());
      c_ok = *h == 1;
    }
    if (!c_ok || order(p) != BondOrder::Single || w.element(d) != 6 || order(q) != BondOrder::Single)
      return false;
    if (w.degree(d) < 3) return false;
    for (const auto& e : w.topology.adjacency().neighbors(d)) {
      if (is_n_or_o(e.neighbor.value) && order(e.bond.value) == BondOrder::Double) return true;
    }
    return false;
  }
  // The central bond links an amide from either of its ends.
  std::expected<bool, TopologyBoundsError> central_amide_linkage() const {
    return either([&] { return amide_linkage(b1, b3, j, k); }, [&] { return amide_linkage(b3, b1, k, j); });
  }
  // The total includes a itself, as a neighbouring hydrogen, so a count of 1 means a is the only
  // hydrogen on the nitrogen.
  std::expected<bool, TopologyBoundsError> amide_hydrogen(uint64_t a, uint64_t b) const {
    if (w.element(a) != 1 || w.element(b) != 7 || w.degree(b) != 3) return false;
    auto h = w.total_hydrogens(b);
    if (!h) return std::unexpected(h.error());
    return *h == 1;
  }
  bool amide_heavy_torsion(uint64_t p1, uint64_t p3, uint64_t ai, uint64_t aj, uint64_t ak,
                           uint64_t al) const {
    return w.element(ai) != 1 && is_n_or_o(aj) && w.element(ak) == 6 && is_n_or_o(al) &&
           order(p3) == BondOrder::Double && order(p1) == BondOrder::Single;
  }
  // Here the deciding atoms are the side branches. Degree 3 leaves b and c one neighbour each
  // outside the path: on b it must be a singly bonded hydrogen or carbon, on c a doubly bonded
  // oxygen. Each loop therefore settles on the first neighbour it does not skip.
  bool trans_amide_bond(uint64_t a, uint64_t b, uint64_t c, uint64_t d) const {
    if (w.element(c) != 6 || !is_n_or_o(b) || w.degree(b) != 3 || w.degree(c) != 3) return false;
    for (const auto& e : w.topology.adjacency().neighbors(b)) {
      const uint64_t x = e.neighbor.value;
      if (x == a || x == c) continue;
      if ((w.element(x) != 1 && w.element(x) != 6) || order(e.bond.value) != BondOrder::Single) return false;
      break;
    }
    for (const auto& e : w.topology.adjacency().neighbors(c)) {
      const uint64_t x = e.neighbor.value;
      if (x == b || x == d) continue;
      return w.element(x) == 8 && order(e.bond.value) == BondOrder::Double;
    }
    return false;
  }

  // Either test, the second asked only when the first fails.
  template <class First, class Second>
  static std::expected<bool, TopologyBoundsError> either(First first, Second second) {
    auto a = first();
    // An error counts as an answer too and is passed on without asking the second test.
    if (!a || *a) return a;
    return second();
  }

  // The double-bonded atom is off the path here, so the far end is the other substituent of the
  // carbon. Placing the hydrogen cis to that substituent puts it trans to the double-bonded atom,
  // matching the opposite choice in the carbonyl branch of chain.
  std::expected<Classification, TopologyBoundsError> forced_by_hydrogen() const {
    auto h = either([&] { return amide_hydrogen(i, j); }, [&] { return amide_hydrogen(l, k); });
    if (!h) return std::unexpected(h.error());
    return Classification{std::nullopt, 0.0, true, *h ? TorsionType::Cis : TorsionType::Trans};
  }

  std::expected<Classification, TopologyBoundsError> chain(bool force) const {
    if (order(b2) == BondOrder::Single) {
      // The two sulfurs get a torsion of 90 degrees, neither cis nor trans, so the distance comes
      // from torsion_distance.
      if (two_coordinate_sulfurs()) return Classification{kPi / 2, 0.0, false, TorsionType::CustomAngle};
      auto carbonyl = either([&] { return amide_carbonyl_torsion(b1, b3, j, k, l); },
                             [&] { return amide_carbonyl_torsion(b3, b1, k, j, i); });
      if (!carbonyl) return std::unexpected(carbonyl.error());
      if (*carbonyl) {
        // Without forcing, the window spans both arrangements and the path enters neither the cis
        // nor the trans set.
        if (!force) return Classification{std::nullopt, 0.0, false, TorsionType::CisOrTrans};
        auto hi = amide_hydrogen(i, j);
        if (!hi) return std::unexpected(hi.error());
        if (*hi) return Classification{std::nullopt, 0.0, true, TorsionType::Trans};
        auto hl = amide_hydrogen(l, k);
        if (!hl) return std::unexpected(hl.error());
        return Classification{std::nullopt, 0.0, true, *hl ? TorsionType::Trans : TorsionType::Cis};
      }
      auto linkage = central_amide_linkage();
      if (!linkage) return std::unexpected(linkage.error());
      if (!*linkage) return Classification{std::nullopt, 0.0, false, TorsionType::Any};
      if (!force) return Classification{std::nullopt, 0.0, false, TorsionType::CisOrTrans};
      return forced_by_hydrogen();
    }
    if (order(b2) == BondOrder::Double) {
      // Two double bonds in a row meet at an atom that is normally linear. Its sine is then close
      // to 0, and the cis and trans distances nearly coincide.
      if (order(b1) == BondOrder::Double || order(b3) == BondOrder::Double)
        return Classification{std::nullopt, 0.0, false, TorsionType::Cis};
      const uint8_t s = stereo();
      if (s >= 2)
        return Classification{std::nullopt, 0.0, false, cis_like(s) ? TorsionType::Cis : TorsionType::Trans};
      return Classification{std::nullopt, 0.0, false, planar() ? TorsionType::CisOrTrans : TorsionType::Any};
    }
    return Classification{std::nullopt, 0.0, false, TorsionType::Any};
  }

  std::expected<Classification, TopologyBoundsError> classify(PathKind kind, const PathParams& p) const {
    switch (kind) {
      case PathKind::Chain:
        return chain(p.amide);
      case PathKind::InRing:
      case PathKind::TwoRings:
      case PathKind::RingMiddle: {
        // Paths that do not run around one ring get 0, so they pass the size test below and depend
        // on planarity alone.
        const uint64_t r = kind == PathKind::InRing ? p.ring_size : 0;
        // A planar bond inside a small ring keeps the ring path cis, as in a benzene ring, unless
        // its stereo code says trans. Rings of nine or more can hold either form and go to
        // stereo_rule.
        if (r < 9 && planar()) {
          const uint8_t s = stereo();
          const bool trans =
              s == static_cast<uint8_t>(BondStereo::E) || s == static_cast<uint8_t>(BondStereo::Trans);
          return Classification{std::nullopt, 0.0, false, trans ? TorsionType::Trans : TorsionType::Cis};
        }
        return stereo_rule();
      }
      case PathKind::RingPair:
        // The path shares two bonds with a small ring and then leaves it. The ring takes the cis
        // side of the planar middle bond, so the leaving atom is trans by default.
        if (p.small_ring && planar()) {
          return Classification{std::nullopt, 0.0, false,
                                cis_like(stereo()) ? TorsionType::Cis : TorsionType::Trans};
        }
        return stereo_rule();
      case PathKind::MacrocyclePair:
        if (amide_heavy_torsion(b1, b3, i, j, k, l) || amide_heavy_torsion(b3, b1, l, k, j, i)) {
          if (p.macrocycle) return Classification{std::nullopt, 0.0, true, TorsionType::Cis};
          return Classification{std::nullopt, 0.0, false, TorsionType::CisOrTrans};
        }
        return stereo_rule();
      case PathKind::InMacrocycle: {
        if (order(b2) == BondOrder::Double) return chain(false);
        if (order(b2) != BondOrder::Single) return Classification{std::nullopt, 0.0, false, TorsionType::Any};
        if (two_coordinate_sulfurs()) return Classification{kPi / 2, 0.0, false, TorsionType::CustomAngle};
        if (trans_amide_bond(i, j, k, l) || trans_amide_bond(l, k, j, i)) {
          // The offset of 0.1 moves the whole window outwards, lower and upper bound alike.
          if (p.macrocycle) return Classification{std::nullopt, 0.1, true, TorsionType::Trans};
          return Classification{std::nullopt, 0.0, false, TorsionType::CisOrTrans};
        }
        auto linkage = central_amide_linkage();
        if (!linkage) return std::unexpected(linkage.error());
        if (!*linkage) return Classification{std::nullopt, 0.0, false, TorsionType::Any};
        if (!p.macrocycle) return Classification{std::nullopt, 0.0, false, TorsionType::CisOrTrans};
        auto hi = amide_hydrogen(i, j);
        if (!hi) return std::unexpected(hi.error());
        return Classification{std::nullopt, 0.0, true, *hi ? TorsionType::Cis : TorsionType::Trans};
      }
    }
    return Classification{};
  }
};

using Candidates = std::unordered_map<uint64_t, std::vector<MergedBounds>>;

// Works out the distance window for the ends of one three-bond path and stores it as a candidate;
// the matrix is not written until set_merged_14_bounds has seen all paths. Skipped paths leave
// neither a record nor a mark.
std::expected<void, TopologyBoundsError> collect_14_bounds(Work& w, Candidates& candidates, uint64_t b1,
                                                           uint64_t b2, uint64_t b3, PathKind kind,
                                                           const PathParams& params) {
  auto sj = w.shared_atom(b1, b2);
  if (!sj) return std::unexpected(sj.error());
  auto sk = w.shared_atom(b2, b3);
  if (!sk) return std::unexpected(sk.error());
  const uint64_t j = *sj, k = *sk, i = w.other(b1, j), l = w.other(b3, k);
  // Ends joined by a shorter route keep that tighter bound. This also covers a path that closes on
  // itself, where i equals l and lies 0 bonds away.
  if (w.bounded_by_12_or_13(i, l) || w.nearby.within(i, l, 2)) return {};
  const double lij = w.matrix.lower(i, j), ljk = w.matrix.lower(j, k), lkl = w.matrix.lower(k, l);
  const double uij = w.matrix.upper(i, j), ujk = w.matrix.upper(j, k), ukl = w.matrix.upper(k, l);
  const double t1 = w.angle(b1, b2), t2 = w.angle(b2, b3);
  for (auto [p, q, t] : {std::tuple{b1, b2, t1}, std::tuple{b2, b3, t2}}) {
    // Catches the -1.0 of an unrecorded pair and, being negated, NaN as well.
    if (!(t > 0.0)) {
      return detail(fmt::format("{}: missing or invalid bond angle for bond pair ({}, {}): {}",
                                "collect_14_bounds", p, q, t));
    }
  }
  // Outside plain chains, a three-membered ring within the path yields no torsion bound. The pair
  // is left to set_lower_bounds_vdw unless another path bounds it.
  if (kind != PathKind::Chain && (w.bonded(i, k) || w.bonded(l, j))) return {};
  const auto [t1lo, t1hi] = angle_window(t1, w.angle_tolerance(i, j, k));
  const auto [t2lo, t2hi] = angle_window(t2, w.angle_tolerance(j, k, l));
  const Classifier classifier{w, b1, b2, b3, i, j, k, l};
  auto c = classifier.classify(kind, params);
  if (!c) return std::unexpected(c.error());
  double lower = 0.0, upper = 0.0;
  const uint64_t key = w.path_key(b1, b2, b3);
  switch (c->type) {
    case TorsionType::Cis:
      lower = cis_d(lij, ljk, lkl, t1lo, t2lo) + c->offset;
      upper = cis_d(uij, ujk, ukl, t1hi, t2hi) + c->offset;
      w.cis_paths.insert(key);
      break;
    case TorsionType::Trans:
      lower = trans_d(lij, ljk, lkl, t1lo, t2lo) + c->offset;
      upper = trans_d(uij, ujk, ukl, t1hi, t2hi) + c->offset;
      w.trans_paths.insert(key);
      break;
    case TorsionType::Any:
    case TorsionType::CisOrTrans: {
      const double cd = cis_d(lij, ljk, lkl, t1lo, t2lo), td = trans_d(uij, ujk, ukl, t1hi, t2hi);
      // The cis distance at the short end and the trans distance at the long end enclose all
      // torsions between. With bonds near 1.5 and angles near 120 degrees this is roughly 3.0 to
      // 4.0.
      lower = std::min(cd, td);
      upper = std::max(cd, td);
      break;
    }
    case TorsionType::CustomAngle:
      if (!c->custom_angle) return input("Missing value for custom torsion type");
      lower = torsion_distance(lij, ljk, lkl, t1lo, t2lo, *c->custom_angle);
      upper = torsion_distance(uij, ujk, ukl, t1hi, t2hi, *c->custom_angle);
      break;
  }
  // A window that is nearly a point, or slightly inverted, is opened up: 3.000 to 3.004 becomes
  // 2.940 to 3.064.
  if (std::abs(upper - lower) < 0.01) {
    lower -= 0.06;
    upper += 0.06;
  }
  w.paths14.push_back(
      Path14Record{c->custom_angle, {b1, b2, b3}, {i, j, k, l}, params.ring_size, c->forced, c->type, kind});
  // The 1-5 rule checks this mark and leaves the pair alone.
  w.marks.mark(w.pair(i, l), kVisited14);
  candidates[w.pair(i, l)].push_back({lower, upper, i, l});
  return {};
}

// The bond pairs and paths the rings give. Hash sets rather than nb^2 and
// nb^3 bit sets: ring bond pairs are few.
struct RingPaths {
  // Has to be set before bond_pair is used, since the keys are built from it; set_14_bounds does
  // so.
  uint64_t nb = 0;
  // Neighbouring bond pairs in any ring, those counted as small-ring pairs, the full three-bond
  // paths around rings, and the middle bonds of paths handled as macrocyclic.
  std::unordered_set<uint64_t> ring_pairs, small_ring_pairs, ring_paths, macro_middle;

  uint64_t bond_pair(uint64_t p, uint64_t q) const { return std::min(p, q) * nb + std::max(p, q); }
  bool ring_pair(uint64_t p, uint64_t q) const { return ring_pairs.contains(bond_pair(p, q)); }
  bool small_ring_pair(uint64_t p, uint64_t q) const { return small_ring_pairs.contains(bond_pair(p, q)); }
};

// A path b1-b2-b3 around a ring of at most five atoms: its torsion is fixed
// by the ring, cis where both middle atoms are planar.
std::expected<void, TopologyBoundsError> record_small_ring_path(Work& w, uint64_t b1, uint64_t b2,
                                                                uint64_t b3, size_t r) {
  // No distance is set, because in rings of up to five atoms the path's ends are at most two bonds
  // apart the other way round. The record is kept for the 1-5 rule and for the caller.
  auto j = w.shared_atom(b1, b2);
  if (!j) return std::unexpected(j.error());
  auto k = w.shared_atom(b2, b3);
  if (!k) return std::unexpected(k.error());
  const bool cis = w.hyb(*j) == Hybridization::Sp2 && w.hyb(*k) == Hybridization::Sp2;
  if (cis) w.cis_paths.insert(w.path_key(b1, b2, b3));
  w.paths14.push_back(Path14Record{std::nullopt,
                                   {b1, b2, b3},
                                   {w.other(b1, *j), *j, *k, w.other(b3, *k)},
                                   r,
                                   false,
                                   cis ? TorsionType::Cis : TorsionType::Any,
                                   PathKind::InRing});
  return {};
}

// The paths around each ring, smallest rings first.
std::expected<void, TopologyBoundsError> collect_ring_14_paths(Work& w, Candidates& candidates,
                                                               RingPaths& rp) {
  const auto& bond_rings = w.inputs.rings.bond_rings;
  std::vector<size_t> order(bond_rings.size());
  for (size_t r = 0; r < order.size(); ++r) order[r] = r;
  std::stable_sort(order.begin(), order.end(),
                   [&](size_t x, size_t y) { return bond_rings[x].size() < bond_rings[y].size(); });
  for (size_t ri : order) {
    const auto ring = bond_rings[ri];
    const size_t r = ring.size();
    if (r < 3) continue;
    for (size_t pos = 0; pos < r; ++pos) {
      const uint64_t b2 = ring[pos], b1 = ring[(pos + r - 1) % r], b3 = ring[(pos + 1) % r];
      // Only the first pair is stored, as the second one becomes the first at the next position.
      rp.ring_pairs.insert(rp.bond_pair(b1, b2));
      rp.ring_paths.insert(w.path_key(b1, b2, b3));
      if (r <= 5) {
        if (auto s = record_small_ring_path(w, b1, b2, b3, r); !s) return s;
        rp.small_ring_pairs.insert(rp.bond_pair(b1, b2));
      } else if (r >= 9 && w.options.use_macrocycle14config) {
        if (auto s = collect_14_bounds(w, candidates, b1, b2, b3, PathKind::InMacrocycle,
                                       PathParams{0, false, true, false});
            !s) {
          return s;
        }
        rp.macro_middle.insert(b2);
      } else {
        if (auto s = collect_14_bounds(w, candidates, b1, b2, b3, PathKind::InRing,
                                       PathParams{r, false, false, false});
            !s)
          return s;
        if (r >= 9) {
          // Rings come in order of size, so this also withdraws a pair that a smaller ring entered
          // earlier.
          rp.small_ring_pairs.erase(rp.bond_pair(b1, b2));
        } else {
          rp.small_ring_pairs.insert(rp.bond_pair(b1, b2));
        }
      }
    }
  }
  return {};
}

// How a path that runs around no ring relates to the rings it touches.
PathKind open_path_kind(const Work& w, const RingPaths& rp, uint64_t b1, uint64_t b2, uint64_t b3,
                        PathParams& params) {
  // The tests go from closest to loosest tie with a ring, and their order matters: two bonds of
  // the same ring would also satisfy the bond_in_ring test further down.
  if (rp.ring_pair(b1, b2) || rp.ring_pair(b2, b3)) {
    if (w.options.use_macrocycle14config && rp.macro_middle.contains(b2)) return PathKind::MacrocyclePair;
    params.small_ring = rp.small_ring_pair(b1, b2) || rp.small_ring_pair(b2, b3);
    return PathKind::RingPair;
  }
  // Two joined bonds that are both in rings but never neighbours in the same one, as at an atom
  // where two rings meet.
  if ((w.bond_in_ring(b1) && w.bond_in_ring(b2)) || (w.bond_in_ring(b2) && w.bond_in_ring(b3))) {
    return PathKind::TwoRings;
  }
  if (w.bond_in_ring(b2)) return PathKind::RingMiddle;
  params.amide = w.options.force_trans_amides;
  return PathKind::Chain;
}

// Every path b1-b2-b3 through each bond b2 that no ring path covers.
std::expected<void, TopologyBoundsError> collect_open_14_paths(Work& w, Candidates& candidates,
                                                               const RingPaths& rp) {
  // Runs after the ring pass, whose sets it reads. Each path has a single middle bond, so it turns
  // up once, oriented from that bond's begin atom to its end atom.
  for (uint64_t b2 = 0; b2 < w.nb; ++b2) {
    const uint64_t j = w.bond(b2).begin.value, k = w.bond(b2).end.value;
    for (const auto& e1 : w.topology.adjacency().neighbors(j)) {
      const uint64_t b1 = e1.bond.value;
      if (b1 == b2) continue;
      for (const auto& e3 : w.topology.adjacency().neighbors(k)) {
        const uint64_t b3 = e3.bond.value;
        if (b3 == b2) continue;
        if (rp.ring_paths.contains(w.path_key(b1, b2, b3))) continue;
        PathParams params;
        const PathKind kind = open_path_kind(w, rp, b1, b2, b3, params);
        if (auto s = collect_14_bounds(w, candidates, b1, b2, b3, kind, params); !s) return s;
      }
    }
  }
  return {};
}

// Pairs in index order, so that the first failing pair reported does not
// depend on hashing.
std::expected<void, TopologyBoundsError> set_merged_14_bounds(Work& w, Candidates& candidates) {
  std::vector<uint64_t> keys;
  keys.reserve(candidates.size());
  for (const auto& [key, list] : candidates) keys.push_back(key);
  std::sort(keys.begin(), keys.end());
  for (uint64_t key : keys) {
    auto merged = merge_bounds(std::move(candidates[key]));
    if (!merged) return std::unexpected(merged.error());
    if (auto s = bounds::set_bound_pair(w.matrix, merged->i, merged->l, merged->lower, merged->upper); !s)
      return s;
  }
  return {};
}

std::expected<void, TopologyBoundsError> set_14_bounds(Work& w) {
  // Tested before the first path_key is formed, since those keys grow with the cube of the bond
  // count.
  if (w.nb > kMaxBoundsBonds) return input("Too many bonds in the molecule, cannot compute 1-4 bounds");
  RingPaths rp;
  rp.nb = w.nb;
  Candidates candidates;
  if (auto s = collect_ring_14_paths(w, candidates, rp); !s) return s;
  if (auto s = collect_open_14_paths(w, candidates, rp); !s) return s;
  return set_merged_14_bounds(w, candidates);
}

// ---- 1-5 bounds ----

struct Cis15 {
  // For the first four atoms laid flat: the distance from first to fourth, and the angle at the
  // fourth between its bond and the line to the first.
  double dcis, acis, dtrans, atrans;
};
Cis15 five_atom_terms(double d1, double d2, double d3, double t1, double t2) {
  const double c = d2 - d3 * std::cos(t2) - d1 * std::cos(t1);
  const double dcis = std::sqrt(c * c + std::pow(d3 * std::sin(t2) - d1 * std::sin(t1), 2));
  const double dtrans = std::sqrt(c * c + std::pow(d3 * std::sin(t2) + d1 * std::sin(t1), 2));
  // Rounding can push the quotient just past 1, where acos would return NaN.
  auto clip = [](double x) { return std::clamp(x, -1.0, 1.0); };
  return {dcis, std::acos(clip((d1 * std::cos(t1 + t2) + d3 - d2 * std::cos(t2)) / dcis)), dtrans,
          std::acos(clip((d1 * std::cos(t1 - t2) + d3 - d2 * std::cos(t2)) / dtrans))};
}
double law_of_cosines(double a, double b, double angle) {
  return std::sqrt(a * a + b * b - 2.0 * a * b * std::cos(angle));
}
// first: the torsion of the first four atoms is cis; second: the last four.
double distance15(bool first_cis, bool second_cis, double d1, double d2, double d3, double d4, double t1,
                  double t2, double t3) {
  const auto f = five_atom_terms(d1, d2, d3, t1, t2);
  const double d = first_cis ? f.dcis : f.dtrans, a = first_cis ? f.acis : f.atrans;
  // The fifth atom folds back towards the first when the second torsion is cis, so the angles
  // subtract; otherwise they add. With bonds of 1.5 and angles of 120 degrees, cis-cis gives about
  // 2.60 and trans-trans about 5.20.
  return law_of_cosines(d4, d, second_cis ? t3 - a : t3 + a);
}

// Extends the path i-j-k-l by each further atom m at l and bounds i to m. It uses nominal bond
// lengths and angles, with a fixed margin of 0.08 in place of the bond and angle windows.
std::expected<void, TopologyBoundsError> set_15_bounds_for_path(Work& w, uint64_t b1, uint64_t b2,
                                                                uint64_t b3, TorsionType type) {
  auto sj = w.shared_atom(b1, b2);
  if (!sj) return std::unexpected(sj.error());
  auto sk = w.shared_atom(b2, b3);
  if (!sk) return std::unexpected(sk.error());
  const uint64_t j = *sj, i = w.other(b1, j), k = *sk, l = w.other(b3, k);
  const double d1 = w.bond_lengths[b1], d2 = w.bond_lengths[b2], d3 = w.bond_lengths[b3];
  const double t1 = w.angle(b1, b2), t2 = w.angle(b2, b3);
  // The bonds continuing the path at l, in bond order (the first bonded
  // partner found ends the path).
  std::vector<std::pair<uint64_t, uint64_t>> next;
  for (const auto& e : w.topology.adjacency().neighbors(l)) {
    if (e.bond.value != b3) next.emplace_back(e.bond.value, e.neighbor.value);
  }
  std::sort(next.begin(), next.end());
  for (const auto& [b4, m] : next) {
    const uint64_t im = w.pair(i, m);
    // Ends the whole call, not just this extension, so the sorted order of the bonds affects which
    // pairs get a bound.
    if (w.bounded_by_12_or_13(i, m) || w.marks.has(im, kVisited14)) return {};
    if (m == i || w.nearby.within(i, m, 3)) continue;
    // A lower bound from another source is kept. One set by this rule does not block a further
    // path between the same atoms.
    if (w.matrix.lower(i, m) >= kLowerUnset && !w.marks.has(im, kVisited15)) continue;
    const double d4 = w.bond_lengths[b4], t3 = w.angle(b3, b4);
    const uint64_t key = w.path_key(b2, b3, b4);
    const bool next_cis = w.cis_paths.contains(key), next_trans = w.trans_paths.contains(key);
    double lower, upper;
    if (type == TorsionType::Cis || type == TorsionType::Trans) {
      const bool cis = type == TorsionType::Cis;
      if (next_cis || next_trans) {
        // Both torsions are known, so there is one distance and the window is just the margin
        // around it.
        const double x = distance15(cis, next_cis, d1, d2, d3, d4, t1, t2, t3);
        lower = x - 0.08;
        upper = x + 0.08;
      } else {
        // The second torsion is open, so it spans cis to trans. With a cis first torsion, bonds of
        // 1.5 and 120 degree angles, this gives 2.60 - 0.08 = 2.52 to 4.50 + 0.08 = 4.58.
        lower = distance15(cis, true, d1, d2, d3, d4, t1, t2, t3) - 0.08;
        upper = distance15(cis, false, d1, d2, d3, d4, t1, t2, t3) + 0.08;
      }
    } else if (next_cis || next_trans) {
      // Only the second torsion is known. The path is passed in reverse, so the known torsion
      // takes the first place and the open one the second.
      lower = distance15(next_cis, true, d4, d3, d2, d1, t3, t2, t1) - 0.08;
      upper = distance15(next_cis, false, d4, d3, d2, d1, t3, t2, t1) + 0.08;
    } else {
      // With neither torsion known, only a lower bound is possible: the same 0.7 of the radius sum
      // that set_lower_bounds_vdw uses at four bonds.
      const auto ri = elements::periodic_table::row_radius(w.element(i)),
                 rm = elements::periodic_table::row_radius(w.element(m));
      if (!ri) return std::unexpected(TopologyBoundsError{TopologyBoundsError::AtomicNumber{w.element(i)}});
      if (!rm) return std::unexpected(TopologyBoundsError{TopologyBoundsError::AtomicNumber{w.element(m)}});
      lower = 0.7 * (*ri + *rm);
      upper = kUpperUnset;
    }
    if (upper < 0.0) upper = kUpperUnset;
    if (auto s = bounds::set_bound_pair(w.matrix, i, m, lower, upper); !s) return s;
    w.marks.mark(im, kVisited15);
  }
  return {};
}

// Each path is tried in both directions, since a fifth atom may follow at either end. The 1-4
// stage must be complete, or a neighbouring torsion would pass for unknown.
std::expected<void, TopologyBoundsError> set_15_bounds(Work& w) {
  // Indexing: paths14 grows no further here.
  for (size_t p = 0; p < w.paths14.size(); ++p) {
    const auto rec = w.paths14[p];
    if (auto s = set_15_bounds_for_path(w, rec.bonds[0], rec.bonds[1], rec.bonds[2], rec.torsion_type); !s)
      return s;
    if (auto s = set_15_bounds_for_path(w, rec.bonds[2], rec.bonds[1], rec.bonds[0], rec.torsion_type); !s)
      return s;
  }
  return {};
}

std::expected<void, TopologyBoundsError> set_lower_bounds_vdw(Work& w) {
  if (w.n <= 1) return {};
  // hx marks hydrogens bonded to nitrogen or oxygen, no marks nitrogen and oxygen atoms
  // themselves.
  std::vector<uint8_t> hx(w.n, 0), no(w.n, 0);
  for (uint64_t a = 0; a < w.n; ++a) {
    no[a] = w.element(a) == 7 || w.element(a) == 8;
    if (w.element(a) == 1) {
      for (const auto& e : w.topology.adjacency().neighbors(a)) {
        const auto z = w.element(e.neighbor.value);
        if (z == 7 || z == 8) hx[a] = 1;
      }
    }
  }
  std::vector<std::optional<double>> radius(w.n);
  for (uint64_t a = 0; a < w.n; ++a) radius[a] = elements::periodic_table::row_radius(w.element(a));
  for (uint64_t i = 1; i < w.n; ++i) {
    // Pairs four or five bonds apart may come closer than touching spheres.
    w.nearby.walk(i, 5);
    for (uint64_t j = 0; j < i; ++j) {
      const auto ri = radius[i], rj = radius[j];
      // Tested before the skip below, so an element without a radius is an error even if all its
      // pairs are already bounded.
      if (!ri) return std::unexpected(TopologyBoundsError{TopologyBoundsError::AtomicNumber{w.element(i)}});
      if (!rj) return std::unexpected(TopologyBoundsError{TopologyBoundsError::AtomicNumber{w.element(j)}});
      // Only pairs whose lower bound no earlier stage raised are filled in, and upper bounds are
      // not touched.
      if (!(w.matrix.lower(i, j) < kLowerUnset)) continue;
      double lower;
      if ((hx[i] && no[j]) || (no[i] && hx[j])) {
        // A possible hydrogen bond lets the atoms come closer than their radii suggest, however
        // many bonds lie between them.
        lower = 1.8;
      } else {
        lower = *ri + *rj;
        const uint8_t d = w.nearby.bonds_to(j);
        // For two radii of 1.7 the sum of 3.4 shrinks to 2.38 at four bonds and 2.89 at five.
        // Atoms beyond the walk report kFar and keep the full sum.
        if (d == 4) lower *= 0.7;
        if (d == 5) lower *= 0.85;
        if (!(lower >= 0.0))
          return storage(BoundsMatrixError{BoundsMatrixError::InvalidBound{BoundKind::Lower, i, j}});
      }
      w.matrix.lower(i, j) = lower;
    }
  }
  return {};
}

}  // namespace

double cis_distance(double d1, double d2, double d3, double t1, double t2) {
  return cis_d(d1, d2, d3, t1, t2);
}
double trans_distance(double d1, double d2, double d3, double t1, double t2) {
  return trans_d(d1, d2, d3, t1, t2);
}
// The general form of the two functions above, with angles in radians: omega = 0 gives the cis
// distance and omega = pi the trans one. Bonds of 1.5, angles of 120 degrees and omega of 90
// degrees give about 3.52.
double torsion_distance(double d1, double d2, double d3, double t1, double t2, double omega) {
  const double a = d2 - d3 * std::cos(t2) - d1 * std::cos(t1);
  const double b = d3 * std::sin(t2) * std::cos(omega) - d1 * std::sin(t1);
  const double c = d3 * std::sin(t2) * std::sin(omega);
  return std::sqrt(a * a + b * b + c * c);
}

std::expected<MergedBounds, TopologyBoundsError> merge_bounds(std::vector<MergedBounds> c) {
  if (c.empty()) return input("Cannot merge empty list of bounds");
  if (c.size() == 1) return c.front();
  std::stable_sort(c.begin(), c.end(), [](const auto& x, const auto& y) { return x.lower < y.lower; });
  bool gap = c[0].upper < c[1].lower;
  double hi = gap ? c[1].upper : std::min(c[0].upper, c[1].upper);
  double lo = c[0].lower;
  double max_hi = std::max(c[0].upper, c[1].upper);
  for (size_t x = 2; x < c.size(); ++x) {
    const double L = c[x].lower, U = c[x].upper;
    if (hi >= L) {
      hi = std::min(hi, U);
    } else {
      if (!gap) {
        // First gap after a run of overlaps: the lower end becomes the largest lower bound of that
        // run. With 2.9 to 3.1, 3.0 to 3.3 and 3.5 to 3.9, the result is 3.0 to 3.9.
        lo = c[x - 1].lower;
        gap = true;
      }
      hi = (max_hi < L || max_hi > U) ? U : max_hi;
    }
    max_hi = std::max(max_hi, U);
  }
  // Sorted by lower bound, so the last entry holds the largest one, the lower end of the
  // intersection.
  if (!gap) lo = c.back().lower;
  return MergedBounds{lo, hi, c[0].i, c[0].l};
}

std::expected<std::vector<Path14Record>, TopologyBoundsError> set_topol_bounds(
    const model::TopologyBlock& topology, const TopologyBoundsInputs& inputs, BoundsMatrix& matrix,
    const TopologyBoundsOptions& options) {
  const uint64_t n = topology.atom_count(), nb = topology.bond_count();
  if (n != 0 && n > UINT64_MAX / n) return input("atom pair count overflow");
  // Work::packed multiplies a bond index by its successor, which this keeps within 64 bits.
  if (nb != 0 && nb + 1 > UINT64_MAX / nb) return input("bond pair count overflow");
  if (matrix.dimension() != n) return input("Wrong size metric matrix");
  // Lists of another molecule would be read out of range.
  if (inputs.hybridization.size() != n || inputs.conjugated.size() != nb) {
    return input("hybridization or conjugation lists do not match the molecule");
  }
  // Zero or one atom has no pairs, so the matrix is left as it came and no paths are returned.
  if (n <= 1) return std::vector<Path14Record>{};
  Work w(topology, inputs, matrix, options);
  if (auto s = set_12_bounds(w); !s) return std::unexpected(s.error());
  if (auto s = set_13_bounds(w); !s) return std::unexpected(s.error());
  if (auto s = set_14_bounds(w); !s) return std::unexpected(s.error());
  if (options.set15) {
    if (auto s = set_15_bounds(w); !s) return std::unexpected(s.error());
  }
  if (auto s = set_lower_bounds_vdw(w); !s) return std::unexpected(s.error());
  // paths14 is a member, not a local variable, so without std::move the return would copy it.
  return std::move(w.paths14);
}

std::expected<void, TopologyBoundsError> check_bounds_size(const model::TopologyBlock& topology) {
  if (topology.atom_count() == 0) return input("molecule has no atoms");
  if (topology.bond_count() > kMaxBoundsBonds) {
    return input("Too many bonds in the molecule, cannot compute 1-4 bounds");
  }
  return {};
}

// Rejects a molecule without atoms, which set_topol_bounds itself accepts, and tests the bond
// limit before anything is written to the matrix. The 1-5 stage is off, so pairs four bonds apart
// with no other rule get only the radius-based lower bound.
std::expected<std::vector<Path14Record>, TopologyBoundsError> set_topol_bounds_guarded(
    const model::TopologyBlock& topology, const TopologyBoundsInputs& inputs, BoundsMatrix& matrix,
    bool use_macrocycle14config, bool force_trans_amides) {
  if (auto s = check_bounds_size(topology); !s) return std::unexpected(std::move(s).error());
  return set_topol_bounds(topology, inputs, matrix,
                          {.set15 = false,
                           .use_macrocycle14config = use_macrocycle14config,
                           .force_trans_amides = force_trans_amides});
}

}  // namespace brevantis::conformers::graph_bounds
