/*
 * Tries to draw a ring system by copying the coordinates of a stored template. Candidates are
 * narrowed by atom count, then by a signature of bonds and degrees, and only then by a
 * substructure search in which atoms outside the system are masked. A match is accepted if the
 * template's drawing keeps the configuration of the molecule's stereo double bonds. The template's
 * points then go into the fragment as fixed atoms; false means that no template fitted and the
 * fragment is unchanged.
 */
#include <array>
#include <optional>

#include "depict/layout_steps.hpp"
#include "search/matcher.hpp"

namespace brevantis::depict {

namespace {

using E = Coordinate2DLayoutError;

// Atoms outside the system are seen as this non-element, which no
// template atom accepts.
constexpr uint8_t kOutsideElement = 200;

// The cheap test before a search: bond count and a histogram of degrees
// inside the system (4 meaning four or more).
struct RingSystemSignature {
  size_t bonds = 0;
  std::array<size_t, 5> degrees{};
  bool operator==(const RingSystemSignature&) const = default;
};

// Counts only bonds and neighbours with both ends in the system, so substituents do not matter.
// Two fused six-membered rings give 10 atoms, 11 bonds, eight atoms of degree 2 and two of degree
// 3.
RingSystemSignature system_signature(const model::TopologyBlock& t, std::span<const size_t> atoms,
                                     const std::vector<bool>& member) {
  RingSystemSignature s;
  for (const model::Bond& b : t.bonds()) {
    if (member[b.begin.value] && member[b.end.value]) ++s.bonds;
  }
  for (const size_t a : atoms) {
    size_t inside = 0;
    for (const auto& entry : t.adjacency().neighbors(a)) inside += member[entry.neighbor.value] ? 1 : 0;
    ++s.degrees[std::min<size_t>(inside, 4)];
  }
  return s;
}

bool outside_identity(const model::query::QueryAtom& atom) {
  return atom.identity.atomic_number() == kOutsideElement;
}

// The counterpart of `system_signature` on the query side. Its degree rule must stay the same as
// there, or fitting templates would be dropped before the search.
RingSystemSignature template_signature(const model::query::QueryGraph& q) {
  RingSystemSignature s;
  s.bonds = q.bonds.size();
  for (size_t a = 0; a < q.atoms.size(); ++a) {
    if (outside_identity(q.atoms[a])) continue;
    size_t inside = 0;
    for (const auto& [neighbour, bond] : q.adjacency[a]) inside += outside_identity(q.atoms[neighbour]) ? 0 : 1;
    ++s.degrees[std::min<size_t>(inside, 4)];
  }
  return s;
}

// The template's drawing: its first 2D conformer, else x and y of its first
// 3D conformer.
std::optional<Point2D> drawing_point(const model::query::QueryGraph& q, size_t atom) {
  if (!q.conformers_2d.empty()) {
    // A 2D conformer too short for this atom gives no point; the 3D one is not tried in that case.
    if (atom >= q.conformers_2d.front().coords.size()) return std::nullopt;
    const auto& p = q.conformers_2d.front().coords[atom];
    return Point2D{p[0], p[1]};
  }
  if (!q.conformers_3d.empty() && atom < q.conformers_3d.front().coordinates.size()) {
    const auto& p = q.conformers_3d.front().coordinates[atom];
    return Point2D{p[0], p[1]};
  }
  return std::nullopt;
}

// Whether every stereo double bond of the molecule keeps its configuration
// in the template's drawing under `mapping` (template atom -> molecule atom).
bool keeps_double_bond_stereo(const model::TopologyBlock& t, const model::query::QueryGraph& q,
                              std::span<const int64_t> mapping) {
  // Indexed by molecule atom. An atom without a point in the template stays empty, which later
  // means "not drawn".
  std::vector<std::optional<Point2D>> at(t.atom_count());
  for (size_t j = 0; j < mapping.size(); ++j) {
    if (mapping[j] >= 0 && static_cast<size_t>(mapping[j]) < at.size()) {
      at[static_cast<size_t>(mapping[j])] = drawing_point(q, j);
    }
  }
  // The side atom at one end: the stereo atom when drawn, else another
  // drawn neighbour, which turns the expected relation over.
  auto side_atom = [&](size_t end, size_t stereo, size_t partner, bool& flip) -> std::optional<size_t> {
    if (at[stereo]) return stereo;
    const auto row = t.adjacency().neighbors(end);
    // With fewer than three neighbours there is no second substituent to fall back on.
    if (row.size() < 3) return std::nullopt;
    for (const auto& entry : row) {
      const size_t n = entry.neighbor.value;
      if (n == stereo || n == partner) continue;
      if (!at[n]) return std::nullopt;
      // The two substituents at one end lie on opposite sides of the double bond, so using the
      // other one reverses the relation. If both ends fall back, the two flips cancel out.
      flip = !flip;
      return n;
    }
    return std::nullopt;
  };
  for (const model::Bond& b : t.bonds()) {
    if (b.order != model::BondOrder::Double || b.stereo < model::BondStereo::Z || b.stereo_atoms.size() != 2) {
      continue;
    }
    const size_t begin = b.begin.value, end = b.end.value;
    // A stereo double bond with an undrawn end cannot be checked, so it rejects the template.
    if (!at[begin] || !at[end]) return false;
    bool flip = false;
    const auto s0 = side_atom(begin, b.stereo_atoms[0].value, end, flip);
    if (!s0) return false;
    const auto s1 = side_atom(end, b.stereo_atoms[1].value, begin, flip);
    if (!s1) return false;
    const Point2D d = *at[end] - *at[begin];
    // The sign tells on which side of the bond the atom lies. For a bond from (0, 0) to (1, 0) and
    // side atoms at (-0.5, 0.9) and (1.5, 0.9), both products are 0.9, so the atoms are on the
    // same side, as Z needs. Measuring the second from `begin` as well is fine, because a shift
    // along `d` leaves the cross product unchanged.
    const double c0 = d.cross(*at[*s0] - *at[begin]);
    const double c1 = d.cross(*at[*s1] - *at[begin]);
    const bool same_side = (c0 * c1 > 0) != flip;
    const bool wants_same = b.stereo == model::BondStereo::Z || b.stereo == model::BondStereo::Cis;
    if (same_side != wants_same) return false;
  }
  return true;
}

}  // namespace

std::expected<bool, E> match_ring_template(EmbeddedFragment& fragment, std::span<const size_t> system_atoms,
                                           const RingTemplateLibrary& library) {
  // No template of this size is an ordinary outcome, not an error.
  const std::vector<RingTemplate>* candidates = library.with_atom_count(system_atoms.size());
  if (candidates == nullptr) return false;
  const model::TopologyBlock& t = fragment.topology();
  const size_t n = t.atom_count();
  std::vector<bool> member(n, false);
  for (const size_t a : system_atoms) {
    if (a >= n) return std::unexpected(E(E::AtomIndexOutOfRange{a, n}));
    member[a] = true;
  }
  // Masking keeps the molecule's own atom indices, so the mapping found needs no translation back.
  std::vector<search::ElementOverride> mask(n);
  for (size_t a = 0; a < n; ++a) {
    if (!member[a]) mask[a] = {1, kOutsideElement};
  }
  const RingSystemSignature signature = system_signature(t, system_atoms, member);
  search::MatchTarget target = search::MatchTarget::of(t);
  target.element_overrides = mask;
  search::SubstructMatchParams params;
  // One mapping per template is enough here: if it fails the stereo check, the loop goes on to the
  // next template and does not ask for another mapping.
  params.max_matches = 1;
  params.uniquify = true;
  params.recursion_possible = true;
  params.max_recursive_matches = 1000;
  params.num_threads = 1;

  for (const RingTemplate& candidate : *candidates) {
    const model::query::QueryGraph& q = candidate.query;
    if (template_signature(q) != signature) continue;
    auto matches = search::matcher::substruct_matches(target, q, params);
    if (!matches) return std::unexpected(E(E::TemplateMatch{std::move(matches).error()}));
    if (matches->empty()) continue;
    const std::vector<int64_t>& mapping = matches->front().atom_mapping;
    if (!keeps_double_bond_stereo(t, q, mapping)) continue;
    for (size_t j = 0; j < mapping.size(); ++j) {
      const auto atom = static_cast<size_t>(mapping[j]);
      const std::optional<Point2D> p = drawing_point(q, j);
      auto it = fragment.atoms.find(atom);
      // An atom already in the fragment keeps its position and is only marked as fixed; the
      // template's point is used for new atoms alone.
      if (it == fragment.atoms.end()) {
        fragment.atoms.emplace(atom, EmbeddedAtom::fixed_at(p.value_or(Point2D{})));
      } else {
        it->second.fixed = true;
      }
    }
    // Both calls come after the loop because they work on the fragment as a whole, with all
    // matched atoms present.
    BV_TRY(fragment.refresh_attachment_points());
    BV_TRY(fragment.compute_neighbor_angles());
    return true;
  }
  return false;
}

}  // namespace brevantis::depict
