#include "stereo/bond_dirs/bond_dirs.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <compare>
#include <optional>
#include <string>
#include <vector>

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
double cz(const Vec& a, const Vec& b) { return a.x * b.y - a.y * b.x; }
Vec minus(const Vec& a, const Vec& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }

bool is_wedge_or_hash(model::BondDirection d) {
  return d == model::BondDirection::BeginWedge || d == model::BondDirection::BeginDash;
}

// The configuration a wedge or hash gives its centre; none when the drawing
// does not decide it.
std::expected<std::optional<model::ChiralTag>, BondDirectionStereoError> centre_configuration(
    const model::TopologyFieldRows& rows, const model::Conformer3D& conformer, AtomId c,
    const model::Bond& ref) {
  using R = std::optional<model::ChiralTag>;
  const auto row = rows.adjacency().neighbors(c);
  if (row.empty() || row.size() > 4) return R();
  const auto& at = conformer.coordinates;
  const auto& pc = at[c.value];
  const auto& pe = at[ref.end.value];
  const double l2 = (pe[0] - pc[0]) * (pe[0] - pc[0]) + (pe[1] - pc[1]) * (pe[1] - pc[1]) + pe[2] * pe[2];
  const double s = l2 != 0.0 ? std::sqrt(l2) : 1.0;
  const auto height = [&](model::BondDirection d) {
    return d == model::BondDirection::BeginWedge ? 0.1 * s : -0.1 * s;
  };

  std::vector<AdjacencyEntry> sorted(row.begin(), row.end());
  std::sort(sorted.begin(), sorted.end(),
            [](const auto& x, const auto& y) { return x.bond.value < y.bond.value; });
  std::vector<Vec> v;
  std::optional<size_t> r;
  bool all_single = true;
  for (const auto& e : sorted) {
    const auto& b = rows.bonds()[e.bond.value];
    double h = 0.0;
    if (b.id == ref.id) {
      h = height(ref.direction);
    } else if (b.begin == c && is_wedge_or_hash(b.direction)) {
      h = height(b.direction);
    }
    const auto& pn = at[e.neighbor.value];
    const double dx = pn[0] - pc[0], dy = pn[1] - pc[1];
    if (b.id != ref.id && h * h + dx * dx + dy * dy < 0.001) return R();
    all_single = all_single && b.order == model::BondOrder::Single;
    const Vec w{dx, dy, h};
    const double len = std::sqrt(norm2(w));
    if (len < 1e-16) {
      return std::unexpected(BondDirectionStereoError::InvalidState{
          "cannot normalize zero-length vector from atom " + std::to_string(c.value) + " to atom " +
          std::to_string(e.neighbor.value)});
    }
    if (b.id == ref.id) r = v.size();
    v.push_back({w.x / len, w.y / len, w.z / len});
  }
  const size_t n = v.size();
  if (n < 3 || n > 4 || !r) return R();
  for (size_t i = 0; i < n; ++i) {
    for (size_t j = i + 1; j < n; ++j) {
      if (norm2(minus(v[i], v[j])) < 0.001) return R();
    }
  }
  const uint8_t element = rows.atoms()[c.value].element;
  if (!all_single && element != 15 && element != 16) return R();

  std::array<size_t, 4> order{0, 1, 2, 3};
  double parity = 1.0;
  if (*r != 0) {
    std::swap(order[0], order[*r]);
    parity = -1.0;
  }
  const auto P = [&](size_t position) -> Vec& { return v[order[position]]; };
  if (n == 4 && norm2(cross(P(1), P(2))) < 0.01 && norm2(cross(P(1), P(0))) > 0.01) P(1).z = -P(0).z;
  if (n == 3 && needs_swap_of_three(cz(P(0), P(1)), cz(P(0), P(2)), dot(P(0), P(1)), dot(P(0), P(2)))) {
    std::swap(order[1], order[2]);
    parity = -parity;
  }
  if (n == 4) {
    struct Key {
      double side, key;
      size_t index;
    };
    std::array<Key, 3> keys;
    for (size_t p = 1; p <= 3; ++p) {
      const double t = cz(P(0), P(p)) < -0.001 ? -1.0 : 1.0;
      keys[p - 1] = {t, t * dot(P(0), P(p)), order[p]};
    }
    std::stable_sort(keys.begin(), keys.end(), [](const Key& x, const Key& y) {
      if (auto c1 = std::strong_order(x.side, y.side); c1 != 0) return c1 < 0;
      if (auto c2 = std::strong_order(x.key, y.key); c2 != 0) return c2 < 0;
      return x.index < y.index;
    });
    size_t changed = 0;
    for (size_t p = 1; p <= 3; ++p) {
      if (order[p] != keys[p - 1].index) ++changed;
      order[p] = keys[p - 1].index;
    }
    if (changed == 2) parity = -parity;
  }
  for (size_t i = 0; i < n; ++i) {
    for (size_t j = i + 1; j < n; ++j) {
      Vec& pi = P(i);
      Vec& pj = P(j);
      if (!(pi.z * pj.z < -0.001 && norm2(cross(pi, pj)) < 0.01)) continue;
      if (n == 3) return R();
      if (j == i + 1) {
        if (std::fabs(dot(pi, pj) + 1.0) < 0.001) {
          pj.z = 0.0;
        } else {
          return R();
        }
      } else if (i == 0 && j == 3 && std::fabs(dot(pi, pj) + 1.0) < 0.001) {
        pj.z = 0.0;
      } else {
        return R();
      }
    }
  }
  const Vec& A = P(0);
  const Vec& B = P(1);
  const Vec& C = P(2);
  if (n == 3) {
    if (B.z * A.z < -1e-4 && std::fabs(C.z) < 1e-4) {
      if (cz(B, C) * cz(A, C) < -1e-4) return R();
    } else if (std::fabs(B.z) < 1e-4 && A.z * C.z < -1e-4) {
      if (cz(A, B) * cz(C, B) < -1e-4) return R();
    }
  }
  Vec b2{B.x, B.y, 0.0}, c2{C.x, C.y, 0.0}, d2;
  if (n == 3 && cz(B, C) * cz(B, C) < 0.00031) {
    b2.z = -A.z;
    c2.z = -A.z;
  }
  if (n == 4) {
    const Vec& D = P(3);
    d2 = {D.x, D.y, 0.0};
    if (cz(B, C) * cz(B, C) < 0.01 && std::fabs(D.z) < 1e-4) d2.z = -A.z;
  }
  const double p = dot(cross(b2, c2), A);
  double value = parity * p;
  if (n == 4) {
    const Vec& D = P(3);
    const double k = dot(cross(b2, d2), A);
    if (std::fabs(p) < 0.001) {
      if (std::fabs(k) < 0.001) return R();
      value = -parity * k;
    } else if (p * k > 0 && dot(B, D) > dot(B, C) && std::fabs(k) > 0.00174) {
      value = -parity * k;
    } else if (std::fabs(p) < 0.00174 && std::fabs(k) > 0.00174) {
      value = p * k < 0 ? -(k * parity) : k * parity;
    }
  }
  if (value > 0.00174) return R(model::ChiralTag::TetrahedralCcw);
  if (value < -0.00174) return R(model::ChiralTag::TetrahedralCw);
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
    if (facts.explicit_valence < 0 || (facts.implicit_valence < 0 && !props.no_implicit)) {
      if (auto r = facts_of(c.value); !r) return r;
    }
    auto tag = centre_configuration(rows, conformer, c, bond);
    if (!tag) return std::unexpected(std::move(tag).error());
    auto& centre = rows.atoms()[c.value].properties;
    centre.chiral_tag = tag->value_or(model::ChiralTag::Unspecified);
    if (*tag) done[c.value] = true;
    if (rows.adjacency().neighbors(c).size() == 3 && centre.explicit_hydrogens == 0 && !centre.no_implicit) {
      if (centre.source_valence_facts.implicit_valence < 0) {
        return std::unexpected(BondDirectionStereoError::InvalidState{
            "getNumImplicitHs() called without preceding call to calcImplicitValence()"});
      }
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
  if (std::fabs(c) - 1.0 > -0.001) return b < 0;
  if (std::fabs(d) - 1.0 > -0.001 && a < 0) return true;
  if (a * b < -0.001) return a < b;
  if (c * d < -0.001) return c < d;
  return std::fabs(c) > std::fabs(d);
}

std::expected<void, BondDirectionStereoError> assign_chiral_types_from_bond_dirs(
    model::TopologyBlock& topology, const model::Conformer3D* conformer, bool replace_existing_tags) {
  if (conformer) {
    model::TopologyFieldRows rows(std::move(topology));
    auto tagged = tag_centres(rows, *conformer, replace_existing_tags);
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
