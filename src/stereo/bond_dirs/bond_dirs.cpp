/*
 * Turns wedge, hash and wavy bonds into chiral tags on the atoms they begin at, then runs the
 * atropisomer detection on the tagged topology. For a wedge or hash, unit vectors to the
 * neighbours are built with marked bonds tilted out of the plane, put in a set order, corrected
 * where lines coincide, and reduced to a signed volume whose sign picks the tag. These steps share
 * one `Placement` that edits the vectors in place, so they must run in the order
 * `centre_configuration` gives them. `tag_centres` drives this bond by bond and keeps track of
 * which atoms are settled.
 */
#include "stereo/bond_dirs/bond_dirs.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <compare>
#include <optional>
#include <string>
#include <vector>

#include "diagnostics/try.hpp"
#include "model/topology_field_rows.hpp"
#include "stereo/atropisomer/atropisomer_detect.hpp"
#include "stereo/atropisomer/atropisomer_state.hpp"
#include "valence/valence.hpp"

namespace brevantis::stereo::bond_dirs {

namespace {

struct Vec {
  double x = 0, y = 0, z = 0;
};
double dot(const Vec& a, const Vec& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
Vec cross(const Vec& a, const Vec& b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
double norm2(const Vec& a) { return dot(a, a); }
// With y pointing up, positive when b lies counterclockwise of a, negative when clockwise, and
// near zero when both lie along one line.
double cz(const Vec& a, const Vec& b) { return a.x * b.y - a.y * b.x; }
Vec minus(const Vec& a, const Vec& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }

bool is_wedge_or_hash(model::BondDirection d) {
  return d == model::BondDirection::BeginWedge || d == model::BondDirection::BeginDash;
}

using Configuration = std::expected<std::optional<model::ChiralTag>, BondDirectionStereoError>;

// The unit vectors from a centre to its neighbours, in bond order, with the
// wedged and hashed bonds lifted out of the plane.
struct Neighbourhood {
  std::vector<Vec> v;
  // An index into `v`, not a bond id; it stays empty if the reference bond is not in the centre's
  // adjacency row, and the centre is then rejected.
  std::optional<size_t> ref;  // where the reference bond stands
  bool all_single = true;
};

// None when two neighbours stand too close to the centre to be told apart.
std::expected<std::optional<Neighbourhood>, BondDirectionStereoError> neighbour_vectors(
    const model::TopologyFieldRows& rows, const model::Conformer3D& conformer, AtomId c,
    const model::Bond& ref) {
  using R = std::optional<Neighbourhood>;
  // Coordinates are indexed by atom id here without a check; `tag_centres` has already compared
  // the row count with the atom count.
  const auto row = rows.adjacency().neighbors(c);
  const auto& at = conformer.coordinates;
  const auto& pc = at[c.value];
  const auto& pe = at[ref.end.value];
  const double l2 = (pe[0] - pc[0]) * (pe[0] - pc[0]) + (pe[1] - pc[1]) * (pe[1] - pc[1]) + pe[2] * pe[2];
  // The tilt scales with the drawing: in a flat conformer a reference bond of length 1.5 gives
  // heights of 0.15 and -0.15. A zero length falls back to 1, so the height stays non-zero and the
  // vector can still be normalized.
  const double s = l2 != 0.0 ? std::sqrt(l2) : 1.0;
  const auto height = [&](model::BondDirection d) {
    return d == model::BondDirection::BeginWedge ? 0.1 * s : -0.1 * s;
  };

  std::vector<AdjacencyEntry> sorted(row.begin(), row.end());
  // The parity computed later is relative to ascending bond id, so the vectors must start in that
  // order whatever the adjacency row holds.
  std::sort(sorted.begin(), sorted.end(),
            [](const auto& x, const auto& y) { return x.bond.value < y.bond.value; });
  Neighbourhood out;
  for (const auto& e : sorted) {
    const auto& b = rows.bonds()[e.bond.value];
    double h = 0.0;
    if (b.id == ref.id) {
      h = height(ref.direction);
    } else if (b.begin == c && is_wedge_or_hash(b.direction)) {
      // Only a mark whose narrow end is at this centre tilts its bond; one that begins at the
      // neighbour leaves the vector flat.
      h = height(b.direction);
    }
    const auto& pn = at[e.neighbor.value];
    const double dx = pn[0] - pc[0], dy = pn[1] - pc[1];
    // The limit applies to a squared length, so a flat neighbour closer than about 0.032 ends the
    // reading. The reference bond is exempt and is caught by the length check below.
    if (b.id != ref.id && h * h + dx * dx + dy * dy < 0.001) return R();
    out.all_single = out.all_single && b.order == model::BondOrder::Single;
    const Vec w{dx, dy, h};
    const double len = std::sqrt(norm2(w));
    if (len < 1e-16) {
      return std::unexpected(BondDirectionStereoError::InvalidState{
          "cannot normalize zero-length vector from atom " + std::to_string(c.value) + " to atom " +
          std::to_string(e.neighbor.value)});
    }
    if (b.id == ref.id) out.ref = out.v.size();
    out.v.push_back({w.x / len, w.y / len, w.z / len});
  }
  return out;
}

// Three or four distinct directions including the reference, and single
// bonds only, except at phosphorus and sulfur.
bool is_drawn_centre(const Neighbourhood& around, uint8_t element) {
  const size_t n = around.v.size();
  if (n < 3 || n > 4 || !around.ref) return false;
  for (size_t i = 0; i < n; ++i) {
    for (size_t j = i + 1; j < n; ++j) {
      // Compares unit vectors, so about 1.8 degrees of separation is needed. A wedge and a hash
      // drawn over each other still differ: at the reference length their z values are about 0.1
      // and -0.1, a squared distance near 0.04.
      if (norm2(minus(around.v[i], around.v[j])) < 0.001) return false;
    }
  }
  return around.all_single || element == 15 || element == 16;
}

// The neighbours in the order the configuration is read in (reference
// first), with the parity of that order against the bond order.
struct Placement {
  // A reference to the neighbourhood's own vectors: a z changed by one step is what the next steps
  // read. Reordering touches only `order`, of which the first `size()` entries are used.
  std::vector<Vec>& v;
  std::array<size_t, 4> order{0, 1, 2, 3};
  double parity = 1.0;

  size_t size() const { return v.size(); }
  Vec& at(size_t position) { return v[order[position]]; }
};

// The other three of four neighbours sorted around the reference by side
// and angle.
void sort_around_reference(Placement& P) {
  struct Key {
    double side, key;
    size_t index;
  };
  std::array<Key, 3> keys;
  for (size_t p = 1; p <= 3; ++p) {
    const double t = cz(P.at(0), P.at(p)) < -0.001 ? -1.0 : 1.0;
    // Multiplying by the side makes one ascending sort a full clockwise sweep: the clockwise side
    // runs from nearest to farthest, then the other side from farthest back to nearest. With the
    // reference at 0 degrees, neighbours at 90, 180 and 270 come out as 270, 180, 90.
    keys[p - 1] = {t, t * dot(P.at(0), P.at(p)), P.order[p]};
  }
  std::stable_sort(keys.begin(), keys.end(), [](const Key& x, const Key& y) {
    if (auto c1 = std::strong_order(x.side, y.side); c1 != 0) return c1 < 0;
    if (auto c2 = std::strong_order(x.key, y.key); c2 != 0) return c2 < 0;
    return x.index < y.index;
  });
  size_t changed = 0;
  for (size_t p = 1; p <= 3; ++p) {
    if (P.order[p] != keys[p - 1].index) ++changed;
    P.order[p] = keys[p - 1].index;
  }
  // Two moved entries are a single swap, which is odd. Three moved entries form a cycle, which is
  // even, so the parity stands.
  if (changed == 2) P.parity = -P.parity;
}

void place_neighbours(Placement& P, size_t ref) {
  const size_t n = P.size();
  if (ref != 0) {
    // Bringing the reference to the front is one swap, hence the odd parity; the later steps flip
    // it from there.
    std::swap(P.order[0], P.order[ref]);
    P.parity = -1.0;
  }
  // When the next two neighbours share a line that the reference is not on, the first of them is
  // tilted opposite to the reference. This must precede the sort, since it picks the vectors by
  // their position before sorting.
  if (n == 4 && norm2(cross(P.at(1), P.at(2))) < 0.01 && norm2(cross(P.at(1), P.at(0))) > 0.01)
    P.at(1).z = -P.at(0).z;
  if (n == 3 && needs_swap_of_three(cz(P.at(0), P.at(1)), cz(P.at(0), P.at(2)), dot(P.at(0), P.at(1)),
                                    dot(P.at(0), P.at(2)))) {
    // Order and parity change together, so the result still refers to the bond order.
    std::swap(P.order[1], P.order[2]);
    P.parity = -P.parity;
  }
  if (n == 4) sort_around_reference(P);
}

// Neighbours drawn on opposite sides of the plane along one line: straight
// opposite ones next to each other (or first and last of four) are flattened;
// any other such pair leaves the centre undecided (false).
bool flatten_opposed_pairs(Placement& P) {
  const size_t n = P.size();
  for (size_t i = 0; i < n; ++i) {
    for (size_t j = i + 1; j < n; ++j) {
      Vec& pi = P.at(i);
      Vec& pj = P.at(j);
      // Needs opposite tilts and one common line: z values of 0.1 and -0.1 give a product of
      // -0.01, while a flat neighbour gives 0 and is passed over.
      if (!(pi.z * pj.z < -0.001 && norm2(cross(pi, pj)) < 0.01)) continue;
      if (n == 3) return false;
      // After the sort the four positions form a circle, so first and last are adjacent too.
      const bool neighbours = j == i + 1 || (i == 0 && j == 3);
      if (!neighbours || !(std::fabs(dot(pi, pj) + 1.0) < 0.001)) return false;
      // Later pairs in these loops see the flattened z, so this neighbour cannot count as opposed
      // again.
      pj.z = 0.0;
    }
  }
  return true;
}

// Three neighbours where one lies flat between two on opposite sides, with
// the others to either side of it, draw no configuration.
bool is_ambiguous_three(const Vec& A, const Vec& B, const Vec& C) {
  // The product is negative when A and B lie on different sides of the line through C. With a
  // wedge A at 0 degrees, a hash B at 120 and a flat C at 240 it is about -0.74, so no
  // configuration is read.
  if (B.z * A.z < -1e-4 && std::fabs(C.z) < 1e-4) return cz(B, C) * cz(A, C) < -1e-4;
  if (std::fabs(B.z) < 1e-4 && A.z * C.z < -1e-4) return cz(A, B) * cz(C, B) < -1e-4;
  return false;
}

// The signed volume the configuration is read from; none when it is too
// small to decide.
std::optional<double> chirality_volume(Placement& P) {
  const size_t n = P.size();
  const Vec& A = P.at(0);
  const Vec& B = P.at(1);
  const Vec& C = P.at(2);
  // The neighbours' own tilts are dropped, so the volume is normally the planar cross product of B
  // and C times the reference's height. A wedge at 0 degrees with B at 120 and C at 240 gives
  // about 0.087 × 0.99, or 0.086.
  Vec b2{B.x, B.y, 0.0}, c2{C.x, C.y, 0.0}, d2;
  if (n == 3 && cz(B, C) * cz(B, C) < 0.00031) {
    // B and C in one line would give a volume of 0. Tilting both away from the reference restores
    // one: with the wedge at 0 degrees and the others at 90 and 270 it becomes about -0.2.
    b2.z = -A.z;
    c2.z = -A.z;
  }
  if (n == 4) {
    const Vec& D = P.at(3);
    d2 = {D.x, D.y, 0.0};
    if (cz(B, C) * cz(B, C) < 0.01 && std::fabs(D.z) < 1e-4) d2.z = -A.z;
  }
  const double p = dot(cross(b2, c2), A);
  const double parity = P.parity;
  double value = parity * p;
  if (n == 4) {
    const Vec& D = P.at(3);
    // A second reading with D in place of C. Exchanging C and D is one swap, so where `k` stands
    // in for `p` its sign is turned.
    const double k = dot(cross(b2, d2), A);
    if (std::fabs(p) < 0.001) {
      if (std::fabs(k) < 0.001) return std::nullopt;
      value = -parity * k;
    } else if (p * k > 0 && dot(B, D) > dot(B, C) && std::fabs(k) > 0.00174) {
      // Reached when both readings have the same sign and D stands closer to B than C does; the
      // reading with D then decides.
      value = -parity * k;
    } else if (std::fabs(p) < 0.00174 && std::fabs(k) > 0.00174) {
      // Takes the sign from `p` and the size from `k`, so a weak first reading can still pass the
      // caller's threshold.
      value = p * k < 0 ? -(k * parity) : k * parity;
    }
  }
  return value;
}

// The configuration a wedge or hash gives its centre; none when the drawing
// does not decide it.
Configuration centre_configuration(const model::TopologyFieldRows& rows, const model::Conformer3D& conformer,
                                   AtomId c, const model::Bond& ref) {
  using R = std::optional<model::ChiralTag>;
  const size_t degree = rows.adjacency().neighbors(c).size();
  // `Placement` has room for four positions, so larger centres must leave here; one or two
  // neighbours are turned away by `is_drawn_centre`.
  if (degree == 0 || degree > 4) return R();
  std::optional<Neighbourhood> around = BV_TRY(neighbour_vectors(rows, conformer, c, ref));
  if (!around || !is_drawn_centre(*around, rows.atoms()[c.value].element)) return R();
  Placement P{around->v};
  place_neighbours(P, *around->ref);
  if (!flatten_opposed_pairs(P)) return R();
  if (P.size() == 3 && is_ambiguous_three(P.at(0), P.at(1), P.at(2))) return R();
  const std::optional<double> value = chirality_volume(P);
  if (!value) return R();
  // Values from -0.00174 to 0.00174 fall through to no configuration.
  if (*value > 0.00174) return R(model::ChiralTag::TetrahedralCcw);
  if (*value < -0.00174) return R(model::ChiralTag::TetrahedralCw);
  return R();
}

std::expected<void, BondDirectionStereoError> tag_centres(model::TopologyFieldRows& rows,
                                                          const model::Conformer3D& conformer,
                                                          bool replace_existing_tags) {
  const size_t atom_count = rows.atoms().size();
  if (conformer.coordinates.size() != atom_count) {
    return std::unexpected(
        BondDirectionStereoError::InvalidState{"3D conformer " + std::to_string(conformer.id) + " has " +
                                               std::to_string(conformer.coordinates.size()) +
                                               " coordinate rows, expected " + std::to_string(atom_count)});
  }
  // Set once an atom is decided in this run, either by a readable wedge or by a wavy bond; later
  // wedges from it are then skipped.
  std::vector<bool> done(atom_count, false);
  const auto facts_of = [&](size_t atom) -> std::expected<void, BondDirectionStereoError> {
    auto& cells = rows.atoms()[atom].properties.source_valence_facts;
    const valence::TopologyRef ref(rows.atoms(), rows.bonds(), rows.adjacency());
    auto computed = valence::calc_atom_valences(ref, atom, cells, false);
    if (!computed) return std::unexpected(BondDirectionStereoError::Valence{std::move(computed).error()});
    return {};
  };
  for (size_t bi = 0; bi < rows.bonds().size(); ++bi) {
    const model::Bond bond = rows.bonds()[bi];
    const AtomId c = bond.begin;
    auto& props = rows.atoms()[c.value].properties;
    if (bond.direction == model::BondDirection::Unknown) {
      // A wavy bond also overrides a tag set earlier in this run, but with `replace_existing_tags`
      // false it leaves a tag that was there before.
      if (replace_existing_tags || done[c.value]) {
        props.chiral_tag = model::ChiralTag::Unspecified;
        done[c.value] = true;
      }
      continue;
    }
    if (!is_wedge_or_hash(bond.direction)) continue;
    if (done[c.value] || (!replace_existing_tags && props.chiral_tag != model::ChiralTag::Unspecified))
      continue;
    const auto& facts = props.source_valence_facts;
    // Negative facts mean not yet computed; the hydrogen step below reads the implicit count, so
    // they are filled in first.
    if (facts.explicit_valence < 0 || (facts.implicit_valence < 0 && !props.no_implicit)) {
      if (auto r = facts_of(c.value); !r) return r;
    }
    auto tag = centre_configuration(rows, conformer, c, bond);
    if (!tag) return std::unexpected(std::move(tag).error());
    auto& centre = rows.atoms()[c.value].properties;
    // An undecided drawing writes Unspecified but does not set `done`, so another wedge or hash
    // from the same atom can still give the tag.
    centre.chiral_tag = tag->value_or(model::ChiralTag::Unspecified);
    if (*tag) done[c.value] = true;
    if (rows.adjacency().neighbors(c).size() == 3 && centre.explicit_hydrogens == 0 && !centre.no_implicit) {
      if (centre.source_valence_facts.implicit_valence < 0) {
        return std::unexpected(BondDirectionStereoError::InvalidState{
            "getNumImplicitHs() called without preceding call to calcImplicitValence()"});
      }
      // A single implicit hydrogen on a three-neighbour centre becomes explicit. The stored
      // valence facts then no longer match the atom and are recomputed at once.
      if (centre.source_valence_facts.implicit_valence == 1) {
        centre.explicit_hydrogens = 1;
        auto& cells = centre.source_valence_facts;
        const valence::TopologyRef ref(rows.atoms(), rows.bonds(), rows.adjacency());
        auto computed = valence::calc_atom_valences(ref, c.value, cells, true);
        if (!computed) return std::unexpected(BondDirectionStereoError::Valence{std::move(computed).error()});
      }
    }
  }
  return {};
}

}  // namespace

bool needs_swap_of_three(double a, double b, double c, double d) {
  // A dot product within 0.001 of 1 or -1 puts the first neighbour on the wedge's line, where its
  // cross product tells no side, so the second one's side decides.
  if (std::fabs(c) - 1.0 > -0.001) return b < 0;
  if (std::fabs(d) - 1.0 > -0.001 && a < 0) return true;
  // The neighbours are on different sides of the wedge. At 120 and 240 degrees `a` is about 0.86
  // and `b` about -0.86, so the order is kept; listed the other way round, they are swapped.
  if (a * b < -0.001) return a < b;
  // Without a decision by side, the angle to the wedge decides: first by the signs of the dot
  // products, then by their sizes.
  if (c * d < -0.001) return c < d;
  return std::fabs(c) > std::fabs(d);
}

std::expected<void, BondDirectionStereoError> assign_chiral_types_from_bond_dirs(
    model::TopologyBlock& topology, const model::Conformer3D* conformer, bool replace_existing_tags) {
  if (conformer) {
    model::TopologyFieldRows rows(std::move(topology));
    auto tagged = tag_centres(rows, *conformer, replace_existing_tags);
    // Closed before the tagging result is looked at, so the caller gets its topology back even
    // when tagging failed; tags written before the failure remain.
    auto closed = std::move(rows).close();
    if (!closed) return std::unexpected(BondDirectionStereoError::InvalidState{closed.error().message()});
    topology = std::move(*closed);
    if (!tagged) return tagged;
  }
  const auto choice =
      conformer ? atropisomer::ConformerChoice::of(*conformer) : atropisomer::ConformerChoice::none();
  auto updates = atropisomer::detect_atropisomer_stereo(topology, choice, replace_existing_tags);
  if (!updates) return std::unexpected(BondDirectionStereoError::Atropisomer{std::move(updates).error()});
  auto applied = atropisomer::apply_state_updates(topology, *updates);
  if (!applied) return std::unexpected(BondDirectionStereoError::Atropisomer{std::move(applied).error()});
  return {};
}

}  // namespace brevantis::stereo::bond_dirs
