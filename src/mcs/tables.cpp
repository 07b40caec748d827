/*
 * Fills one 0/1 matrix for atoms and one for bonds, with a row per query item and a column per
 * target item, by running each pair through the comparison rules chosen in the parameters. A pair
 * starts from the comparator's verdict, and the optional rules after it can only turn a match into
 * a mismatch, so a rejected pair asks for no further valences, coordinates or rings. When a rule
 * needs data that a view lacks, the build ends with a state error and returns no partial tables.
 * Last, the target's neighbours are sorted and the matches in each atom row are counted.
 */
#include "mcs/tables.hpp"

#include <algorithm>
#include <cmath>
#include <string>

#include "diagnostics/try.hpp"
#include "mcs/state_error.hpp"

namespace brevantis::mcs {
namespace {

using model::BondOrder;

std::expected<const rings::RingInfo*, McsError> rings_of(const McsInputView& view, const char* side) {
  if (view.ring_info == nullptr) return std::unexpected(state_error(McsStateError::MissingRingInfo{side}));
  return view.ring_info;
}

// The sum is what gets compared, not its parts: explicit valence 1 with 3 implicit hydrogens
// equals 4 with none.
std::expected<int64_t, McsError> total_valence(const McsInputView& view, const char* side, size_t atom) {
  if (view.valences == nullptr) return std::unexpected(state_error(McsStateError::MissingValence{side}));
  const valence::ValenceCache& v = *view.valences;
  if (atom >= v.explicit_valence.size() || atom >= v.implicit_hydrogens.size())
    return std::unexpected(state_error(McsStateError::ValenceOutOfRange{side, atom}));
  return int64_t{v.explicit_valence[atom]} + int64_t{v.implicit_hydrogens[atom]};
}

// The first 3D conformer's row of `atom`.
std::expected<model::Point3D, McsError> position(const McsInputView& view, const char* side, size_t atom) {
  if (view.coordinates == nullptr || view.coordinates->conformers_3d.empty())
    return std::unexpected(state_error(McsStateError::MissingConformer{side}));
  const auto& rows = view.coordinates->conformers_3d.front().coordinates;
  if (atom >= rows.size())
    return std::unexpected(state_error(McsStateError::CoordinateOutOfRange{side, atom}));
  return rows[atom];
}

// Per ring: its bond count, and whether one of its bonds lies in two rings.
struct RingShape {
  std::vector<size_t> size;
  std::vector<uint8_t> fused;

  explicit RingShape(const rings::RingInfo& info) {
    size.reserve(info.num_rings());
    fused.reserve(info.num_rings());
    for (size_t r = 0; r < info.num_rings(); ++r) {
      bool f = false;
      for (size_t b : info.bond_rings[r]) f = f || info.num_bond_rings(b) >= 2;
      size.push_back(info.bond_rings[r].size());
      fused.push_back(f ? 1 : 0);
    }
  }
};

// One agreeing pair of rings is enough. Sizes must be equal unless the smaller ring is fused: a
// five-membered query ring passes against a six-membered target ring only if the query ring is
// fused, whatever the target ring is.
bool complete_rings_compatible(const rings::RingInfo& qi, const RingShape& qs, size_t qb,
                               const rings::RingInfo& ti, const RingShape& ts, size_t tb) {
  for (size_t r : qi.bond_rings_of(qb)) {
    for (size_t s : ti.bond_rings_of(tb)) {
      if (r >= qs.size.size() || s >= ts.size.size()) continue;
      const size_t a = qs.size[r];
      const size_t b = ts.size[s];
      if (a == b || (qs.fused[r] && a < b) || (ts.fused[s] && a > b)) return true;
    }
  }
  return false;
}

}  // namespace

bool bond_orders_compatible(McsBondComparator comparator, BondOrder a, BondOrder b) {
  if (comparator == McsBondComparator::Any) return true;
  const auto ca = static_cast<uint8_t>(a);
  const auto cb = static_cast<uint8_t>(b);
  // Unspecified (0) and the codes past 20 match every order.
  if (ca == cb || ca < 1 || ca > 20 || cb < 1 || cb > 20) return true;
  // Unspecified orders have already passed above, so they match even under exact comparison.
  if (comparator == McsBondComparator::OrderExact) return false;
  auto pair = [&](BondOrder x, BondOrder y) { return (a == x && b == y) || (a == y && b == x); };
  // Each pair holds in both directions but does not chain: two orders that both match Single do
  // not match each other through it.
  return pair(BondOrder::Single, BondOrder::Aromatic) || pair(BondOrder::Single, BondOrder::OneAndHalf) ||
         pair(BondOrder::Double, BondOrder::TwoAndHalf) || pair(BondOrder::Triple, BondOrder::ThreeAndHalf) ||
         pair(BondOrder::Quadruple, BondOrder::FourAndHalf) ||
         pair(BondOrder::Quintuple, BondOrder::FiveAndHalf);
}

std::expected<bool, McsError> table_cell(const McsMatchTable& table, const char* kind, size_t row,
                                         size_t column) {
  // Both limits are needed because the cells are flat: with 3 columns, (0, 3) would silently read
  // the cell of (1, 0).
  if (row >= table.rows || column >= table.columns)
    return std::unexpected(McsError::MatchTableOutOfRange{kind, row, column});
  return table.at(row, column);
}

namespace {

McsSortedNeighbours sorted_neighbours(const model::TopologyBlock& mol) {
  McsSortedNeighbours out;
  out.offsets.push_back(0);
  for (size_t a = 0; a < mol.atom_count(); ++a) {
    const size_t start = out.entries.size();
    for (const AdjacencyEntry& e : mol.adjacency().neighbors(a))
      out.entries.push_back({e.neighbor.value, e.bond.value});
    // The span is taken only after the row's last push_back, which may reallocate the entries.
    const auto row = std::span(out.entries).subspan(start);
    // The sort must be stable: unique keeps the first of equal atoms, and that has to be the bond
    // met first in the adjacency.
    std::ranges::stable_sort(row, {}, &McsNeighbour::atom);
    const auto dup = std::ranges::unique(row, {}, &McsNeighbour::atom);
    out.entries.erase(out.entries.begin() + static_cast<std::ptrdiff_t>(start + (dup.begin() - row.begin())),
                      out.entries.end());
    out.offsets.push_back(out.entries.size());
  }
  return out;
}

}  // namespace

std::expected<McsMatchTables, McsError> build_match_tables(const McsParameters& params,
                                                           const McsInputView& query,
                                                           const McsInputView& target) {
  const McsAtomCompareParameters& ap = params.atom_compare_parameters;
  const McsBondCompareParameters& bp = params.bond_compare_parameters;
  // Both topology pointers are dereferenced unchecked, so the caller must set them.
  const model::TopologyBlock& qt = *query.topology;
  const model::TopologyBlock& tt = *target.topology;
  McsMatchTables out;
  out.atoms = {std::vector<uint8_t>(qt.atom_count() * tt.atom_count(), 0), qt.atom_count(), tt.atom_count()};
  out.bonds = {std::vector<uint8_t>(qt.bond_count() * tt.bond_count(), 0), qt.bond_count(), tt.bond_count()};

  for (size_t t = 0; t < tt.atom_count(); ++t) {
    const model::Atom& ta = tt.atoms()[t];
    for (size_t q = 0; q < qt.atom_count(); ++q) {
      const model::Atom& qa = qt.atoms()[q];
      bool ok = true;
      switch (params.atom_comparator) {
        case McsAtomComparator::Any:
          break;
        case McsAtomComparator::Elements:
          ok = qa.element == ta.element;
          if (ok && ap.match_valences)
            ok = BV_TRY(total_valence(query, "left", q)) == BV_TRY(total_valence(target, "right", t));
          break;
        case McsAtomComparator::Isotopes:
          // An unset isotope counts as 0, so it matches another unset one or an explicit 0.
          ok = qa.properties.rare().isotope.value_or(0) == ta.properties.rare().isotope.value_or(0);
          break;
        case McsAtomComparator::AnyHeavyAtom:
          // Codes from 2 up match one another, while lower codes match only themselves: 6 matches
          // 7, but 1 does not match 6.
          ok = qa.element == ta.element || (qa.element >= 2 && ta.element >= 2);
          break;
      }
      // The rule runs one way: a tetrahedral query atom needs a tetrahedral target atom, but a
      // plain query atom accepts either. Which tetrahedral tag each has is not compared.
      if (ok && ap.match_chiral_tag && model::is_tetrahedral(qa.properties.chiral_tag))
        ok = model::is_tetrahedral(ta.properties.chiral_tag);
      if (ok && ap.match_formal_charge) ok = qa.properties.formal_charge == ta.properties.formal_charge;
      // Zero or a negative distance switches the rule off. Otherwise coordinates are compared as
      // given, with no superposition, and a distance equal to the limit still matches.
      if (ok && ap.max_distance > 0.0) {
        const model::Point3D p = BV_TRY(position(query, "left", q));
        const model::Point3D r = BV_TRY(position(target, "right", t));
        const double dx = p[0] - r[0], dy = p[1] - r[1], dz = p[2] - r[2];
        ok = std::sqrt(dx * dx + dy * dy + dz * dz) <= ap.max_distance;
      }
      if (ok && ap.ring_matches_ring_only) {
        const rings::RingInfo* qi = BV_TRY(rings_of(query, "left"));
        const rings::RingInfo* ti = BV_TRY(rings_of(target, "right"));
        ok = (qi->num_atom_rings(qa.id.value) > 0) == (ti->num_atom_rings(ta.id.value) > 0);
      }
      out.atoms.cells[q * out.atoms.columns + t] = ok ? 1 : 0;
    }
  }

  std::optional<RingShape> q_shape;
  std::optional<RingShape> t_shape;
  for (size_t t = 0; t < tt.bond_count(); ++t) {
    const model::Bond& tb = tt.bonds()[t];
    for (size_t q = 0; q < qt.bond_count(); ++q) {
      const model::Bond& qb = qt.bonds()[q];
      bool ok = bond_orders_compatible(params.bond_comparator, qb.order, tb.order);
      // Stereo counts only between two double bonds; any other pair keeps the verdict of its
      // orders.
      if (ok && bp.match_stereo && qb.order == BondOrder::Double && tb.order == BondOrder::Double)
        ok = qb.stereo == tb.stereo;
      if (ok && bp.ring_matches_ring_only) {
        const rings::RingInfo* qi = BV_TRY(rings_of(query, "left"));
        const rings::RingInfo* ti = BV_TRY(rings_of(target, "right"));
        const bool q_ring = qi->num_bond_rings(qb.id.value) > 0;
        const bool t_ring = ti->num_bond_rings(tb.id.value) > 0;
        // Ring shapes matter only when both bonds are in rings; otherwise the two must agree on
        // being in a ring at all.
        if (!bp.complete_rings_only || !q_ring || !t_ring) {
          ok = q_ring == t_ring;
        } else {
          // Shapes are built at the first pair that needs them and reused by all later pairs, so
          // runs without the complete-ring rule never pay for them.
          if (!q_shape) q_shape.emplace(*qi);
          if (!t_shape) t_shape.emplace(*ti);
          ok = complete_rings_compatible(*qi, *q_shape, qb.id.value, *ti, *t_shape, tb.id.value);
        }
      }
      out.bonds.cells[q * out.bonds.columns + t] = ok ? 1 : 0;
    }
  }
  out.target_neighbours = sorted_neighbours(tt);
  out.atom_candidates.assign(qt.atom_count(), 0);
  for (size_t q = 0; q < qt.atom_count(); ++q)
    for (size_t t = 0; t < tt.atom_count(); ++t) out.atom_candidates[q] += out.atoms.at(q, t) ? 1 : 0;
  return out;
}

}  // namespace brevantis::mcs
