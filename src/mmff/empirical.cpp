// The empirical rules that stand in for missing angle and torsion rows.

#include <array>
#include <cmath>

#include "diagnostics/fatal.hpp"
#include "diagnostics/try.hpp"
#include "mmff/mol_properties.hpp"

namespace brevantis::mmff {
namespace {

// Z of atomic numbers 1-53 and C of 6-17; elements not listed count 0.
double angle_z(uint8_t z) {
  switch (z) {
    case 1: return 1.395;
    case 6: return 2.494;
    case 7: return 2.711;
    case 8: return 3.045;
    case 9: return 2.847;
    case 14: return 2.35;
    case 15: return 2.35;
    case 16: return 2.98;
    case 17: return 2.909;
    case 35: return 3.017;
    case 53: return 3.086;
    default: return 0.0;
  }
}

double angle_c(uint8_t z) {
  switch (z) {
    case 6: return 1.016;
    case 7: return 1.113;
    case 8: return 1.337;
    case 14: return 0.811;
    case 15: return 1.068;
    case 16: return 1.249;
    case 17: return 1.078;
    default: return 0.0;
  }
}

// Each field feeds a different branch of `empirical_torsion_params` as a geometric mean over the
// two central atoms: `u` scales the twofold terms, `v` the threefold ones, and `w` only the pair
// rule for elements 8 and 16. Elements not listed stay at zero, which makes any mean with them,
// and so the term, vanish.
struct TorsionElement {
  double w = 0.0;
  double v = 0.0;
  double u = 0.0;
};

TorsionElement torsion_element(uint8_t z) {
  switch (z) {
    case 6: return {0.0, 2.12, 2.0};
    case 7: return {0.0, 1.5, 2.0};
    case 8: return {2.0, 0.2, 2.0};
    case 14: return {0.0, 1.22, 1.25};
    case 15: return {0.0, 2.4, 1.25};
    case 16: return {8.0, 0.49, 1.25};
    default: return {};
  }
}

bool aromatic_torsion_type(uint8_t t) {
  static constexpr std::array<uint8_t, 17> kTypes{37, 38, 39, 44, 58, 59, 63, 64, 65,
                                                  66, 69, 76, 78, 79, 80, 81, 82};
  for (uint8_t x : kTypes) {
    if (x == t) return true;
  }
  return false;
}

bool in_third_period(uint8_t z) { return z >= 11 && z <= 18; }

}  // namespace

namespace mol_properties {

// Supplies the force constant when the table has none. A `row` passed in still gives its reference
// angle, and only `ka` is computed; without one the angle comes from the centre's coordination.
// `r1` and `r2` are the i-j and j-k bond lengths. For three carbons at 109.45 degrees with both
// lengths 1.5, `ka` is 1.75 * 2.494 * 1.016 * 2.494 / (3.0 * 1.910^2), about 1.01.
MmffAngleParams empirical_angle_params(const MmffMolProperties& properties, std::optional<MmffAngleParams> row,
                                       const MmffPropRow& centre, size_t i, size_t j, size_t k, double r1,
                                       double r2) {
  const auto ring = properties.angle_ring_size(i, j, k);
  const auto& atoms = properties.topology().atoms();
  MmffAngleParams out;
  if (row) {
    out.theta0 = row->theta0;
  } else {
    switch (centre.crd) {
      case 2:
        out.theta0 = atoms[j].element == 8 ? 105.0 : centre.lin == 1 ? 180.0 : 120.0;
        break;
      case 3:
        out.theta0 = centre.val == 3 && centre.mltb == 0 ? (atoms[j].element == 7 ? 107.0 : 92.0) : 120.0;
        break;
      case 4:
        out.theta0 = 109.45;
        break;
      default:
        out.theta0 = 120.0;
        break;
    }
    // Small rings override the coordination rule, but not an angle taken from a table row.
    if (ring == 3) out.theta0 = 60.0;
    if (ring == 4) out.theta0 = 90.0;
  }
  const double beta = ring == 3 ? 1.75 * 0.05 : ring == 4 ? 1.4875 : 1.75;
  const double theta = out.theta0 * 0.017453292519943295;
  // Squared relative difference of the lengths: 1.5 and 1.0 give 0.25 / 6.25 = 0.04, so the
  // exponential lowers `ka` by about 8 percent, and equal lengths leave it alone.
  const double d = (r1 - r2) * (r1 - r2) / ((r1 + r2) * (r1 + r2));
  out.ka = beta * angle_z(atoms[i].element) * angle_c(atoms[j].element) * angle_z(atoms[k].element) /
           ((r1 + r2) * theta * theta * std::exp(2.0 * d));
  return out;
}

}  // namespace mol_properties

// Looks only at the central bond j-k, so every torsion about one bond gets the same answer. The
// rules are tried in order and the first that fits returns, so moving one changes which bonds
// reach those after it.
std::expected<MmffTorsionParams, MmffMolPropertiesError> MmffMolProperties::empirical_torsion_params(size_t j,
                                                                                                   size_t k) const {
  for (const size_t a : {j, k}) {
    if (a >= atoms_.size()) return std::unexpected(MmffMolPropertiesError::AtomIndexOutOfRange{a, atoms_.size()});
  }
  const MmffPropRow pj = BV_TRY(atom_type_properties(j));
  const MmffPropRow pk = BV_TRY(atom_type_properties(k));
  const model::Bond* bond = bond_between(j, k);
  // A missing bond is a broken precondition here, not a reported error: callers must pass two
  // bonded atoms.
  if (bond == nullptr) fatal("torsion empirical rules require the validated central bond");
  const uint8_t zj = topology_.atoms()[j].element;
  const uint8_t zk = topology_.atoms()[k].element;
  const TorsionElement ej = torsion_element(zj);
  const TorsionElement ek = torsion_element(zk);
  const double su = std::sqrt(ej.u * ek.u);
  const double sw = std::sqrt(ej.w * ek.w);
  // Atoms of coordination 1 are no torsion centres; their S3 is never used
  // in a valid typing, and a zero denominator is kept from making a NaN.
  const double denom = (static_cast<double>(pj.crd) - 1.0) * (static_cast<double>(pk.crd) - 1.0);
  const double s3 = denom != 0.0 ? std::sqrt(ej.v * ek.v) / denom : 0.0;
  auto v2 = [](double v) { return MmffTorsionParams{0.0, v, 0.0}; };
  auto v3 = [](double v) { return MmffTorsionParams{0.0, 0.0, v}; };
  const MmffTorsionParams zero{};

  // A linear centre leaves the dihedral undefined, hence no barrier.
  if (pj.lin != 0 || pk.lin != 0) return zero;
  // Both types and the bond itself must be aromatic; a plain single bond joining two aromatic
  // rings falls through to the later rules. For two carbons with no `pilp` and no 3/4 valence
  // pair, V2 is 6.0 * 0.5 * 2.0 = 6.
  if (aromatic_torsion_type(atoms_[j].atom_type) && aromatic_torsion_type(atoms_[k].atom_type) && bond->is_aromatic) {
    const bool three_four = (pj.val == 3 && pk.val == 4) || (pj.val == 4 && pk.val == 3);
    const double beta = three_four ? 3.0 : 6.0;
    const double f = (pj.pilp != 0 || pk.pilp != 0) ? 0.3 : 0.5;
    return v2(beta * f * su);
  }
  // Between two carbons `su` is 2.0, so V2 is 12 when both ends have `mltb` 2 and 4.8 otherwise.
  if (bond->order == model::BondOrder::Double) return v2((pj.mltb == 2 && pk.mltb == 2 ? 6.0 : 3.0 * 0.8) * su);
  // One end tetrahedral: the other end's class decides whether V3 applies.
  auto sp3_end = [&](const MmffPropRow& other) {
    if (other.crd == 2) return other.val == 3 || other.mltb != 0 ? zero : v3(s3);
    if (other.crd == 3) return other.val == 4 || other.val == 34 || other.mltb != 0 ? zero : v3(s3);
    return v3(s3);
  };
  // With both ends tetrahedral the lambda falls to its last line: two carbons give V3 = 2.12 / 9,
  // about 0.24.
  if (pj.crd == 4) return sp3_end(pk);
  if (pk.crd == 4) return sp3_end(pj);
  const bool single = bond->order == model::BondOrder::Single;
  if ((pj.mltb != 0 && ((single && pk.mltb != 0) || pk.pilp != 0)) || (pj.pilp != 0 && pk.mltb != 0)) {
    if (pj.pilp != 0 && pk.pilp != 0) return zero;
    const bool both_third = in_third_period(zj) && in_third_period(zk);
    if (pj.pilp != 0 && pk.mltb != 0) {
      const double beta = pj.mltb == 1 ? 3.0 : both_third ? 3.0 * 0.6 : 3.0 * 0.3;
      return v2(beta * su);
    }
    if (pk.pilp != 0 && pj.mltb != 0) {
      const double beta = pk.mltb == 1 ? 3.0 : both_third ? 3.0 * 0.6 : 3.0 * 0.3;
      return v2(beta * su);
    }
    double beta = 3.0 * 0.3;
    if (pj.mltb == 1 || pk.mltb == 1) beta = zj == 6 && zk == 6 ? 3.0 * 0.3 : 3.0 * 0.8;
    return v2(beta * su);
  }
  // The negative V2 puts the minimum near a dihedral of 90 degrees. Two oxygens give -2, two
  // sulphurs -8.
  if ((zj == 8 || zj == 16) && (zk == 8 || zk == 16)) return v2(-sw);
  return v3(s3);
}

}  // namespace brevantis::mmff
