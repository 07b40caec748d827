/*
 * Derives chiral tags from the 3D coordinates of one conformer and writes them into a copy of the
 * topology. Each eligible atom is first tried as a non-tetrahedral centre, where ligand directions
 * are paired into opposites, the pairs select two permutation numbers from a table, and the sense
 * of rotation chooses between them. If that yields nothing, the sign of a volume spanned by the
 * ligands decides a tetrahedral tag. Once the atoms are done the copy is rebuilt, and atropisomer
 * detection runs on it with the same conformer.
 */
#include "stereo/structure_tags/structure_tags_3d.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <deque>
#include <numbers>
#include <string>
#include <utility>
#include <vector>

#include "diagnostics/try.hpp"
#include "model/properties/property_numeric.hpp"
#include "model/vector3.hpp"
#include "stereo/atropisomer/atropisomer_detect.hpp"
#include "stereo/parser_stereo_order/parser_stereo_order.hpp"
#include "stereo/rebuild_topology.hpp"
#include "stereo/structure_tags/structure_tags.hpp"

namespace brevantis::stereo::structure_tags {

using atropisomer::AtropisomerError;

namespace {

using model::ChiralTag;

using model::vec::cross;
using model::vec::dot;
using model::vec::sub;
// Signed volume spanned by three vectors: zero when they are coplanar, and of opposite sign when
// two of them change places.
double triple(const Vector3& a, const Vector3& b, const Vector3& c) { return dot(a, cross(b, c)); }

// Direction of every ligand position in the standard arrangement of each
// permutation number. Only the sense of rotation of three positions is read
// from them, so the arrangements are derived from the first one through the
// swap tables rather than written out.
template <size_t N, size_t Max>
struct IdealArrangements {
  // Permutation numbers start at 1, so slot 0 is unused; the extra slot lets a number serve
  // directly as the index.
  std::array<std::array<Vector3, N>, Max + 1> directions{};
  std::array<bool, Max + 1> known{};
};

// Walks breadth-first from permutation 1. swap names the number reached by exchanging positions i
// and j, and exchanging the same two directions of the known arrangement gives the arrangement of
// that number.
template <size_t N, size_t Max>
IdealArrangements<N, Max> derive_arrangements(const std::array<Vector3, N>& first,
                                              uint32_t (*swap)(uint32_t, size_t, size_t)) {
  IdealArrangements<N, Max> out;
  out.directions[1] = first;
  out.known[1] = true;
  std::deque<uint32_t> queue{1};
  while (!queue.empty()) {
    const uint32_t p = queue.front();
    queue.pop_front();
    for (size_t i = 0; i < N; ++i) {
      for (size_t j = i + 1; j < N; ++j) {
        const uint32_t q = swap(p, i, j);
        // Skipping known numbers queues each one at most once, which ends the walk; 0 and values
        // above Max would not name a usable slot.
        if (q == 0 || q > Max || out.known[q]) continue;
        out.directions[q] = out.directions[p];
        std::swap(out.directions[q][i], out.directions[q][j]);
        out.known[q] = true;
        queue.push_back(q);
      }
    }
  }
  return out;
}

// Viewed from position 0, the positions between the two axial ones run
// anticlockwise in permutation 1 of both shapes.
const IdealArrangements<5, 20>& trigonal_bipyramidal_arrangements() {
  // A function-local static is built on the first call and shared by later ones, so the walk over
  // the swap table happens once.
  static const IdealArrangements<5, 20> table = [] {
    const double c = std::cos(2.0 * std::numbers::pi / 3.0);
    const double s = std::sin(2.0 * std::numbers::pi / 3.0);
    // c is -0.5 and s about 0.866, which puts positions 1, 2 and 3 at 0, 120 and 240 degrees
    // around the axis from position 0 to position 4.
    const std::array<Vector3, 5> first{{{0, 0, 1}, {1, 0, 0}, {c, s, 0}, {c, -s, 0}, {0, 0, -1}}};
    return derive_arrangements<5, 20>(first, stereo::parser_stereo_order::swap_trigonal_bipyramidal);
  }();
  return table;
}

const IdealArrangements<6, 30>& octahedral_arrangements() {
  static const IdealArrangements<6, 30> table = [] {
    // The opposite pairs of this arrangement are 0-5, 1-3 and 2-4, which is why
    // kOctahedralPartner5 lists number 1 under the pair {1, 3}.
    const std::array<Vector3, 6> first{{{0, 0, 1}, {1, 0, 0}, {0, 1, 0}, {-1, 0, 0}, {0, -1, 0}, {0, 0, -1}}};
    return derive_arrangements<6, 30>(first, stereo::parser_stereo_order::swap_octahedral);
  }();
  return table;
}

// Of two permutation numbers that share their trans pairs and differ in
// handedness, the one whose standard arrangement turns the same way as the
// measured ligands. Three present ligands that are not coplanar in the
// arrangement give the sense; a measured volume of zero counts as positive.
template <size_t N, size_t Max>
uint32_t pick_handedness(const IdealArrangements<N, Max>& table, uint32_t first, uint32_t second,
                         std::span<const Vector3> unit_vectors) {
  // Ligands fill positions from the front, so with fewer than N of them the empty positions are
  // the last ones and take no part.
  const size_t present = std::min(unit_vectors.size(), N);
  const std::array<Vector3, N>& ideal = table.directions[first];
  for (size_t i = 0; i < present; ++i) {
    for (size_t j = i + 1; j < present; ++j) {
      for (size_t k = j + 1; k < present; ++k) {
        const double expected = triple(ideal[i], ideal[j], ideal[k]);
        // In these arrangements three positions span a volume of 0 when coplanar with the centre,
        // and otherwise about 0.866 for the bipyramid or 1 for the octahedron in size. The limit
        // of 0.5 separates the cases despite rounding.
        if (std::abs(expected) < 0.5) continue;
        const double measured = triple(unit_vectors[i], unit_vectors[j], unit_vectors[k]);
        // The first usable triple decides. An expected volume of 1 with a measured one of 0.8
        // returns first; a measured -0.8 means the mirror arrangement and returns second.
        return (measured >= 0.0) == (expected > 0.0) ? first : second;
      }
    }
  }
  return first;
}

using Pair = std::pair<size_t, size_t>;
struct PairNumbers {
  Pair pair;
  uint32_t first;
  uint32_t second;
};

// Pairs are compared as stored, lower index first, so a caller has to pass them through ordered or
// the row is not found.
std::optional<std::pair<uint32_t, uint32_t>> numbers_for(std::span<const PairNumbers> rows, Pair pair) {
  for (const PairNumbers& row : rows) {
    if (row.pair == pair) return std::pair{row.first, row.second};
  }
  return std::nullopt;
}

// Axial pair of a trigonal bipyramid with five ligands.
constexpr PairNumbers kTrigonalBipyramidal5[] = {
    {{0, 4}, 1, 2},   {{0, 3}, 3, 4},   {{0, 2}, 5, 6},   {{0, 1}, 7, 8},   {{1, 4}, 9, 11},
    {{1, 3}, 10, 12}, {{1, 2}, 13, 14}, {{2, 4}, 15, 20}, {{2, 3}, 16, 19}, {{3, 4}, 17, 18},
};
// Four ligands: the empty position is the last, equatorial one.
constexpr PairNumbers kTrigonalBipyramidal4[] = {
    {{0, 3}, 3, 4}, {{0, 2}, 5, 6}, {{0, 1}, 7, 8}, {{1, 2}, 13, 14}, {{1, 3}, 10, 12}, {{2, 3}, 16, 19},
};
// Four ligands of an octahedron with the last two positions empty.
constexpr PairNumbers kOctahedral4[] = {
    {{0, 3}, 6, 17}, {{0, 2}, 19, 23}, {{0, 1}, 25, 29}, {{1, 2}, 10, 8}, {{1, 3}, 1, 2}, {{2, 3}, 4, 14},
};
// By the partner of ligand 0, then the pair of ligand 1 or 2.
constexpr PairNumbers kOctahedralPartner1[] = {{{2, 3}, 28, 27}, {{2, 4}, 25, 30}, {{2, 5}, 26, 29}};
// With 0 opposite 2, the partner of ligand 1 settles the rest: the pair {1, 3} leaves 4 and 5
// opposite each other, and the numbers are 22 and 21.
constexpr PairNumbers kOctahedralPartner2[] = {{{1, 3}, 22, 21}, {{1, 4}, 19, 24}, {{1, 5}, 20, 23}};
constexpr PairNumbers kOctahedralPartner3[] = {{{1, 2}, 13, 12}, {{1, 4}, 6, 18}, {{1, 5}, 7, 17}};
constexpr PairNumbers kOctahedralPartner4[] = {{{1, 2}, 11, 9}, {{1, 3}, 3, 16}, {{1, 5}, 5, 15}};
constexpr PairNumbers kOctahedralPartner5[] = {{{1, 2}, 10, 8}, {{1, 3}, 1, 2}, {{1, 4}, 4, 14}};

Pair ordered(size_t a, size_t b) { return a < b ? Pair{a, b} : Pair{b, a}; }

struct NonTetrahedralTag {
  ChiralTag tag;
  uint32_t permutation;
};

// The shape and permutation of `c` ligands with `pairs` trans pairs, or none
// when no shape fits.
std::optional<NonTetrahedralTag> classify(std::span<const Vector3> units, std::span<const Pair> pairs,
                                          std::span<const std::optional<size_t>> partner) {
  // The count of ligands and the count of opposite pairs together select the shape. Combinations
  // not handled below, such as four ligands without an opposite pair, give no tag here, which
  // leaves the atom open to the tetrahedral test.
  const size_t c = units.size();
  const size_t t = pairs.size();
  if (c == 3 && t == 1) {
    // An unpaired ligand 0 faces the empty fourth position, which gives 3, the same number as
    // partner 3 has with four ligands. Partner 1 gives 2 and partner 2 gives 1.
    const uint32_t p = !partner[0] ? 3 : (*partner[0] == 1 ? 2 : 1);
    return NonTetrahedralTag{ChiralTag::SquarePlanar, p};
  }
  if (c == 4 && t == 2) {
    // Two pairs use up all four ligands, so partner[0] is set and can be dereferenced.
    const uint32_t p = *partner[0] == 1 ? 2 : (*partner[0] == 2 ? 1 : 3);
    return NonTetrahedralTag{ChiralTag::SquarePlanar, p};
  }
  if (c == 4 && t == 1) {
    // One pair among four ligands leaves exactly two unpaired, so both elements read below exist.
    std::vector<size_t> unpaired;
    for (size_t i = 0; i < 4; ++i) {
      if (!partner[i]) unpaired.push_back(i);
    }
    const double angle = vector_angle(units[unpaired[0]], units[unpaired[1]]) * 180.0 / std::numbers::pi;
    // The two unpaired ligands stand about 90 degrees apart in an octahedron and about 120 degrees
    // apart in the equatorial plane of a trigonal bipyramid; 100 degrees divides the two.
    if (angle < 100.0) {
      const auto numbers = numbers_for(kOctahedral4, pairs[0]);
      if (!numbers) return std::nullopt;
      return NonTetrahedralTag{
          ChiralTag::Octahedral,
          pick_handedness(octahedral_arrangements(), numbers->first, numbers->second, units)};
    }
    const auto numbers = numbers_for(kTrigonalBipyramidal4, pairs[0]);
    if (!numbers) return std::nullopt;
    return NonTetrahedralTag{
        ChiralTag::TrigonalBipyramidal,
        pick_handedness(trigonal_bipyramidal_arrangements(), numbers->first, numbers->second, units)};
  }
  if (c == 5 && t == 1) {
    const auto numbers = numbers_for(kTrigonalBipyramidal5, pairs[0]);
    if (!numbers) return std::nullopt;
    return NonTetrahedralTag{
        ChiralTag::TrigonalBipyramidal,
        pick_handedness(trigonal_bipyramidal_arrangements(), numbers->first, numbers->second, units)};
  }
  // Five ligands with two pairs are an octahedron with one empty position, opposite the unpaired
  // ligand.
  if ((c == 5 && t == 2) || (c == 6 && t == 3)) {
    const uint32_t p = octahedral_permutation(partner, units);
    if (p == 0) return std::nullopt;
    return NonTetrahedralTag{ChiralTag::Octahedral, p};
  }
  return std::nullopt;
}

// Read anew on each call, so a change of the environment takes effect at the next assignment. An
// unset variable allows the non-tetrahedral shapes; the value "0" turns them off. getenv reads up
// to a null byte, so the name's view has to end at one.
bool allows_non_tetrahedral() {
  const char* value = std::getenv(kNonTetrahedralStereoEnv.data());
  return value == nullptr || std::string_view(value) != "0";
}

// A dative bond counts only at its end atom, so the same bond can add to the degree of one atom
// and not to that of the other.
bool counts_for(const model::Bond& bond, AtomId atom) {
  const auto code = static_cast<uint8_t>(bond.order);
  if (code < 1 || code > 20) return false;
  return bond.order != model::BondOrder::Dative || bond.end == atom;
}

// A single bond starting at the atom marked as of unknown configuration.
std::expected<bool, StereoNormalizationError> has_unknown_mark(const model::TopologyBlock& topology,
                                                               AtomId atom) {
  for (const model::AdjacencyEntry& e : topology.adjacency().neighbors(atom)) {
    const model::Bond& bond = topology.bond(e.bond);
    // The mark belongs to the atom where the bond begins; the neighbour at the other end is not
    // affected by it.
    if (bond.order != model::BondOrder::Single || bond.begin != atom) continue;
    if (bond.direction == model::BondDirection::Unknown || bond.unknown_stereo) return true;
    // The property is consulted only if neither the direction nor the flag has settled the matter.
    // A value that cannot be read as an integer is an error, and zero means no mark.
    if (const model::properties::PropertyValue* v = bond.properties.get("_UnknownStereo")) {
      auto read = model::properties::property_numeric::as_i32(*v);
      if (!read)
        return std::unexpected(StereoNormalizationError::UnknownStereoProperty{e.bond, read.error()});
      if (*read != 0) return true;
    }
  }
  return false;
}

std::expected<std::optional<NonTetrahedralTag>, StereoNormalizationError> non_tetrahedral_attempt(
    const model::TopologyBlock& topology, AtomId atom, std::span<const model::Point3D> rows) {
  if (BV_TRY(has_unknown_mark(topology, atom))) return std::nullopt;
  const auto row = topology.adjacency().neighbors(atom);
  // Counts every neighbour, including those that counts_for leaves out, so c can be larger than
  // the degree the caller tested and needs its own range check. The upper bound of 6 also keeps
  // the writes within units and partner.
  const size_t c = row.size();
  if (c < 3 || c > 6) return std::nullopt;
  std::array<Vector3, 6> units{};
  for (size_t i = 0; i < c; ++i) {
    Vector3 v = sub(rows[row[i].neighbor.value], rows[atom.value]);
    const double length = std::sqrt(dot(v, v));
    // Atoms at the same place have no direction between them, and dividing by the length would
    // spoil every later dot product. The error ends the whole assignment, not just this atom.
    if (length < 1e-16)
      return std::unexpected(StereoNormalizationError::ZeroLengthVector{atom, row[i].neighbor});
    units[i] = {v[0] / length, v[1] / length, v[2] / length};
  }
  std::array<std::optional<size_t>, 6> partner{};
  std::vector<Pair> pairs;
  for (size_t i = 0; i < c; ++i) {
    for (size_t j = i + 1; j < c; ++j) {
      // A cosine below -0.9 means an angle above roughly 154 degrees. Equatorial ligands at 120
      // degrees have a cosine of -0.5 and are not paired.
      if (dot(units[i], units[j]) >= -0.9) continue;
      // A ligand belongs to one pair at most. Meeting an opposite ligand when either side is
      // already taken ends the search for i, so the first pairing found stands and partner stays
      // symmetric.
      if (partner[i] || partner[j]) break;
      partner[i] = j;
      partner[j] = i;
      pairs.push_back(ordered(i, j));
    }
  }
  return classify(std::span(units).first(c), pairs, std::span(partner).first(c));
}

// Needs at least three counted ligands, which the caller's degree test ensures through the same
// counts_for filter; with fewer, the zero vectors left in v would give a volume of zero.
std::optional<ChiralTag> tetrahedral_tag(const model::TopologyBlock& topology, AtomId atom,
                                         std::span<const model::Point3D> rows) {
  std::array<Vector3, 4> v{};
  size_t n = 0;
  for (const model::AdjacencyEntry& e : topology.adjacency().neighbors(atom)) {
    if (!counts_for(topology.bond(e.bond), atom)) continue;
    if (n == 4) break;
    v[n++] = sub(rows[e.neighbor.value], rows[atom.value]);
  }
  // These vectors are not normalized, so the limits of 0.1 apply to a volume in the conformer's
  // own units. Ligands at (1,0,0), (0,1,0) and (0,0,1) give 1 and therefore TetrahedralCcw.
  const double vol = triple(v[0], v[1], v[2]);
  if (vol < -0.1) return ChiralTag::TetrahedralCw;
  if (vol > 0.1) return ChiralTag::TetrahedralCcw;
  if (n < 4) return std::nullopt;
  // Used when the first three ligands are nearly coplanar with the atom. The fourth ligand lies on
  // the side opposite the third, so the signs are read the other way round: adding (-1,-1,-1) to
  // the example above gives -1 here, which is TetrahedralCcw again.
  const double vol4 = triple(v[0], v[1], v[3]);
  if (vol4 > 0.1) return ChiralTag::TetrahedralCw;
  if (vol4 < -0.1) return ChiralTag::TetrahedralCcw;
  return std::nullopt;
}

// The coordinates and implicit_hydrogens are later indexed by atom without a bounds check, so this
// has to run first.
std::expected<void, StereoNormalizationError> check_lengths(const model::Conformer3D& conformer,
                                                            const valence::ValenceCache& valences, size_t atom_count) {
  if (conformer.coordinates.size() != atom_count) {
    return std::unexpected(StereoNormalizationError::ConformerAtomCountMismatch{
        static_cast<uint32_t>(conformer.id), conformer.coordinates.size(), atom_count});
  }
  if (valences.explicit_valence.size() != atom_count) {
    return std::unexpected(StereoNormalizationError::InvalidValence{
        "explicit_valence", valences.explicit_valence.size(), atom_count});
  }
  if (valences.implicit_hydrogens.size() != atom_count) {
    return std::unexpected(StereoNormalizationError::InvalidValence{
        "implicit_hydrogens", valences.implicit_hydrogens.size(), atom_count});
  }
  return {};
}

// Records which atoms the input already marks as stereo, by a chiral tag or by a wedge or dash
// that begins there. The atom at the far end of a wedge gets no mark from it.
std::vector<bool> stereo_marks(const model::TopologyBlock& topology) {
  std::vector<bool> marked(topology.atom_count(), false);
  for (const model::Atom& atom : topology.atoms()) {
    if (atom.properties.chiral_tag != ChiralTag::Unspecified) marked[atom.id.value] = true;
  }
  for (const model::Bond& bond : topology.bonds()) {
    if (bond.direction == model::BondDirection::BeginWedge ||
        bond.direction == model::BondDirection::BeginDash) {
      marked[bond.begin.value] = true;
    }
  }
  return marked;
}

StereoNormalizationError atom_property_failure(const model::properties::PropertyError& e) {
  return StereoNormalizationError::AtomProperty{model::properties::to_atom_property_error(e)};
}

}  // namespace

std::expected<void, model::properties::PropertyError> set_atom_property(model::Atom& atom, std::string_view key,
                                                            model::properties::PropertyValue value) {
  return atom.properties.props.insert(key, std::move(value));
}

double vector_angle(const Vector3& a, const Vector3& b) {
  // The vectors need not have unit length, but neither may be zero, since the quotient would then
  // be NaN.
  const double cosine = dot(a, b) / std::sqrt(dot(a, a) * dot(b, b));
  // Rounding can push the quotient slightly past -1 or 1, where acos returns NaN, so both ends are
  // answered directly.
  if (cosine <= -1.0) return std::numbers::pi;
  if (cosine >= 1.0) return 0.0;
  return std::acos(cosine);
}

uint32_t octahedral_permutation(std::span<const std::optional<size_t>> partner,
                                std::span<const Vector3> unit_vectors) {
  // An unpaired ligand sits opposite the empty last position.
  const auto partner_of = [&](size_t i) -> size_t {
    // For five ligands paired 0-1 and 2-3, ligand 4 has no partner and gets 5, the index of the
    // empty position.
    return i < partner.size() && partner[i] ? *partner[i] : 5;
  };
  const size_t p0 = partner_of(0);
  std::optional<std::pair<uint32_t, uint32_t>> numbers;
  switch (p0) {
    case 1:
      // Ligand 1 is already taken by ligand 0, so ligand 2 supplies the second pair. The pairs 0-1
      // and 2-3 look up {2, 3} and yield 28 or 27.
      numbers = numbers_for(kOctahedralPartner1, ordered(2, partner_of(2)));
      break;
    case 2:
      numbers = numbers_for(kOctahedralPartner2, ordered(1, partner_of(1)));
      break;
    case 3:
      numbers = numbers_for(kOctahedralPartner3, ordered(1, partner_of(1)));
      break;
    case 4:
      numbers = numbers_for(kOctahedralPartner4, ordered(1, partner_of(1)));
      break;
    default:
      numbers = numbers_for(kOctahedralPartner5, ordered(1, partner_of(1)));
      break;
  }
  // 0 is not a permutation number; classify turns it into no tag.
  if (!numbers) return 0;
  return pick_handedness(octahedral_arrangements(), numbers->first, numbers->second, unit_vectors);
}

std::expected<StructureTagResult, StereoNormalizationError> assign_chiral_tags_from_structure(
    const model::TopologyBlock& topology, std::span<const model::Conformer3D> conformers,
    const valence::ValenceCache& valences, int32_t conformer_id, bool replace_existing_tags) {
  if (conformers.empty()) return StructureTagResult{StructureTagOutcome::NoConformer, std::nullopt, topology};
  for (size_t i = 0; i < conformers.size(); ++i) {
    // Runs before a conformer is chosen, so repeated ids are refused even when the request is for
    // the first conformer or for another id.
    for (size_t j = 0; j < i; ++j) {
      if (conformers[j].id == conformers[i].id) {
        return std::unexpected(
            StereoNormalizationError::DuplicateConformerId{static_cast<uint32_t>(conformers[i].id)});
      }
    }
  }
  const model::Conformer3D* selected = &conformers.front();
  // A negative id selects the first conformer; zero and above are looked up as ids, not as
  // positions.
  if (conformer_id >= 0) {
    const auto found = std::ranges::find_if(
        conformers, [&](const model::Conformer3D& c) { return c.id == static_cast<uint64_t>(conformer_id); });
    if (found == conformers.end())
      return std::unexpected(StereoNormalizationError::ConformerNotFound{conformer_id});
    selected = &*found;
  }
  // Counts as success with its own outcome: the topology comes back unchanged, and the length
  // checks below are not reached.
  if (!selected->is_3d)
    return StructureTagResult{StructureTagOutcome::ConformerNotThreeD, selected->id, topology};

  const size_t n = topology.atom_count();
  BV_TRY(check_lengths(*selected, valences, n));
  const bool allow_non_tetrahedral = allows_non_tetrahedral();
  const std::vector<bool> marked = stereo_marks(topology);
  const std::span<const model::Point3D> rows = selected->coordinates;

  // Decided on the caller's block, whose tags the tests below never read, and
  // written into the copy afterwards.
  model::TopologyBlock::Parts parts = topology.clone().into_parts();
  for (size_t index = 0; index < n; ++index) {
    const AtomId atom(index);
    model::Atom& out = parts.atoms[index];
    if (!replace_existing_tags && out.properties.chiral_tag != ChiralTag::Unspecified) continue;
    // Cleared before the tests, so an atom that fails them ends without a tag instead of keeping
    // its old one.
    out.properties.chiral_tag = ChiralTag::Unspecified;

    size_t degree = 0;
    for (const model::AdjacencyEntry& e : topology.adjacency().neighbors(atom)) {
      const model::Bond& bond = topology.bond(e.bond);
      if (bond.begin != atom && bond.end != atom) {
        return std::unexpected(
            StereoNormalizationError::StereoOrder{StereoOrderError::BondNotIncident{e.bond, atom}});
      }
      if (counts_for(bond, atom)) ++degree;
    }
    const model::AtomProperties& p = topology.atom(atom).properties;
    // Held in 64 bits so that adding a large implicit count cannot overflow.
    int64_t hydrogens = p.explicit_hydrogens;
    if (!p.no_implicit) {
      const int32_t implicit = valences.implicit_hydrogens[index];
      if (implicit < 0) {
        return std::unexpected(
            StereoNormalizationError::InvalidValenceValue{"implicit_hydrogens", atom, implicit});
      }
      hydrogens += implicit;
    }
    const int64_t total = static_cast<int64_t>(degree) + hydrogens;
    // Three counted bonds are the least that span a volume, and 6 is the ligand count of the
    // largest shape. Four bonds and one hydrogen make 5, which goes on to the non-tetrahedral
    // attempt but is too many for the tetrahedral one.
    if (degree < 3 || total > 6) continue;

    std::optional<NonTetrahedralTag> assigned;
    // Elements up to silicon (14) are offered only the tetrahedral test.
    if (allow_non_tetrahedral && topology.atom(atom).element > 14) {
      assigned = BV_TRY(non_tetrahedral_attempt(topology, atom, rows));
    }
    if (!assigned && total <= 4) {
      const uint8_t element = topology.atom(atom).element;
      // Sulfur (16) and selenium (34) may be centres with only three ligands; other elements need
      // four, hydrogens included. The unknown mark is read again because the first attempt does
      // not report why it gave no tag, and light elements skip it.
      if ((total == 4 || element == 16 || element == 34) && !BV_TRY(has_unknown_mark(topology, atom))) {
        if (const auto tag = tetrahedral_tag(topology, atom, rows)) assigned = NonTetrahedralTag{*tag, 0};
      }
    }
    if (!assigned) continue;

    out.properties.chiral_tag = assigned->tag;
    // A tetrahedral tag carries its handedness in the tag itself, so its placeholder 0 is dropped
    // and no permutation is written.
    if (assigned->tag != ChiralTag::TetrahedralCw && assigned->tag != ChiralTag::TetrahedralCcw) {
      out.properties.rare_for_edit().chiral_permutation = assigned->permutation;
      if (auto r = set_atom_property(out, kChiralPermutationKey,
                                     model::properties::PropertyValue::from_uint(assigned->permutation));
          !r) {
        return std::unexpected(atom_property_failure(r.error()));
      }
    }
    // Tells a tag that rests on coordinates alone from one on an atom that the input had already
    // marked.
    if (!marked[index]) {
      if (auto r = set_atom_property(out, kNonExplicit3DChiralityKey, model::properties::PropertyValue::from_int(1));
          !r) {
        return std::unexpected(atom_property_failure(r.error()));
      }
    }
  }
  // Tags, permutation numbers and atom properties are the only things changed since the copy was
  // taken, which meets the condition rebuild_topology sets for its callers.
  model::TopologyBlock tagged = stereo::detail::rebuild_topology(std::move(parts));
  const auto atropisomer_failure = [](AtropisomerError e) {
    return StereoNormalizationError::Atropisomer{std::move(e)};
  };
  // Detection reads the rebuilt copy, so it sees the new atom tags, and it follows the same choice
  // about replacing existing tags as the atom loop.
  const stereo::atropisomer::AtropisomerStateUpdates axes =
      BV_TRY_MAP(stereo::atropisomer::detect_atropisomer_stereo(tagged, stereo::atropisomer::ConformerChoice::of(*selected),
                                                        replace_existing_tags),
                 atropisomer_failure);
  // Applied to the local copy, so a failure returns an error and the caller's topology is still as
  // it was.
  BV_TRY_MAP(stereo::atropisomer::apply_state_updates(tagged, axes), atropisomer_failure);
  return StructureTagResult{StructureTagOutcome::TagsAssigned, selected->id, std::move(tagged)};
}

}  // namespace brevantis::stereo::structure_tags
