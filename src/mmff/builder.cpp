/*
 * Turns a topology, its MMFF properties and coordinate rows into a force field. The bonded entry
 * point validates the positions, then runs one builder per enabled term type; each walks the
 * topology, looks up parameters and appends its contribution if it collected any terms. Nonbonded
 * pairs take two steps: a preparation that reads only topology and properties, and a pass over
 * coordinates that can be repeated with other positions or thresholds. The full entry point joins
 * both parts. An absent parameter row skips a term or leads to a substitute, while a failed lookup
 * or a bad index ends the build with a wrapped error.
 */
#include "mmff/builder.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <deque>
#include <limits>

#include "diagnostics/fatal.hpp"
#include "diagnostics/try.hpp"
#include "forcefield/torsion_query.hpp"
#include "mmff/param_lookup.hpp"
#include "mmff/terms.hpp"
#include "paths/components.hpp"
#include "valence/valence.hpp"

namespace brevantis::mmff::builder {

namespace {

using forcefield::AngleTermArgument;
using forcefield::BondTermArgument;
using forcefield::ForceField;
using forcefield::TorsionTermArgument;
using Kernel = forcefield::ForceFieldKernelError;
using Error = MmffForceFieldError;

Error props_error(MmffMolPropertiesError e) { return Error::MolProperties{std::move(e)}; }
Error kernel_error(Kernel e) { return Error::ForceFieldKernel{std::move(e)}; }

// The result points into `table` itself, so the table passed in must outlive every use of the
// pointer.
template <class T>
std::expected<const T*, Error> loaded(const std::expected<T, MmffParamParseError>& table) {
  if (!table) return std::unexpected(props_error(table_error(table.error())));
  return &*table;
}

// `degeneracy_first` decides only which error wins when both apply: with n = 5 and i = k = 9, true
// reports degenerate points and false reports the index out of range.
std::expected<void, Error> check_angle(uint64_t n, uint32_t i, uint32_t j, uint32_t k,
                                       bool degeneracy_first) {
  auto degenerate = [&]() -> std::expected<void, Error> {
    if (i == k || i == j || j == k) return std::unexpected(kernel_error(Kernel::AngleDegeneratePoints{}));
    return {};
  };
  if (degeneracy_first) BV_TRY(degenerate());
  const std::array<uint32_t, 3> idx{i, j, k};
  for (size_t a = 0; a < 3; ++a) {
    if (idx[a] >= n) {
      return std::unexpected(
          kernel_error(Kernel::AngleIndexOutOfRange{static_cast<AngleTermArgument>(a), idx[a], n}));
    }
  }
  if (!degeneracy_first) BV_TRY(degenerate());
  return {};
}

// Repeated atoms are reported ahead of range errors: {7, 7, 0, 1} with n = 5 is degenerate, not
// out of range.
std::expected<void, Error> check_quadruple(uint64_t n, const std::array<uint32_t, 4>& idx) {
  for (size_t a = 0; a < 4; ++a) {
    for (size_t b = a + 1; b < 4; ++b) {
      if (idx[a] == idx[b]) return std::unexpected(kernel_error(Kernel::TorsionDegeneratePoints{}));
    }
  }
  for (size_t a = 0; a < 4; ++a) {
    if (idx[a] >= n) {
      return std::unexpected(
          kernel_error(Kernel::TorsionIndexOutOfRange{static_cast<TorsionTermArgument>(a), idx[a], n}));
    }
  }
  return {};
}

// Returns a copy, so callers may pick a field straight from the temporary result.
std::expected<MmffAtomProperties, Error> atom_props(const MmffMolProperties& p, size_t atom) {
  if (atom >= p.atoms().size()) {
    return std::unexpected(props_error(MmffMolPropertiesError::AtomIndexOutOfRange{atom, p.atoms().size()}));
  }
  return p.atoms()[atom];
}

std::expected<bool, Error> is_linear_centre(const MmffMolProperties& p, size_t atom) {
  // Called only for its error: a bad index is reported as such before the type row is looked up.
  BV_TRY(atom_props(p, atom));
  auto row = p.atom_type_properties(atom);
  if (!row) return std::unexpected(props_error(std::move(row.error())));
  return row->lin != 0;
}

std::expected<void, Error> add_bonds(ForceField& ff, const model::TopologyBlock& topology,
                                     const MmffMolProperties& p) {
  MmffBondStretchContrib term;
  const uint64_t n = ff.num_points;
  for (const model::Bond& bond : topology.bonds()) {
    const uint32_t a = static_cast<uint32_t>(bond.begin.value), b = static_cast<uint32_t>(bond.end.value);
    auto params = p.bond_stretch_params(a, b);
    if (!params) return std::unexpected(props_error(std::move(params.error())));
    // Two levels of failure: an error above stops the build, while an empty result merely means
    // this bond gets no stretch term.
    if (!*params) continue;
    if (a >= n)
      return std::unexpected(kernel_error(Kernel::BondIndexOutOfRange{BondTermArgument::First, a, n}));
    if (b >= n)
      return std::unexpected(kernel_error(Kernel::BondIndexOutOfRange{BondTermArgument::Second, b, n}));
    term.push(a, b, (*params)->second.r0, (*params)->second.kb);
  }
  // Empty terms are not added, so the force field holds no contribution without entries.
  if (term.size() > 0) ff.contribs.push_back(std::make_unique<MmffBondStretchContrib>(std::move(term)));
  return {};
}

std::expected<void, Error> add_angles(ForceField& ff, const model::TopologyBlock& topology,
                                      const MmffMolProperties& p) {
  MmffAngleBendContrib term;
  const uint64_t n = ff.num_points;
  for (size_t j = 0; j < topology.atoms().size(); ++j) {
    const auto nbrs = topology.adjacency().neighbors(j);
    // A terminal atom centres no angle. An isolated atom passes this test and adds nothing, but
    // its type is still looked up and can still fail.
    if (nbrs.size() == 1) continue;
    const bool lin = BV_TRY(is_linear_centre(p, j));
    for (size_t s = 0; s < nbrs.size(); ++s) {
      // Starting past s takes each pair of neighbours once, so i-j-k is not repeated as k-j-i;
      // four neighbours give six angles.
      for (size_t t = s + 1; t < nbrs.size(); ++t) {
        const size_t i = nbrs[s].neighbor.value, k = nbrs[t].neighbor.value;
        auto params = p.angle_bend_params(i, j, k);
        if (!params) return std::unexpected(props_error(std::move(params.error())));
        if (!*params) continue;
        BV_TRY(check_angle(n, static_cast<uint32_t>(i), static_cast<uint32_t>(j), static_cast<uint32_t>(k),
                           false));
        term.push(static_cast<uint32_t>(i), static_cast<uint32_t>(j), static_cast<uint32_t>(k), lin,
                  (*params)->second.theta0, (*params)->second.ka);
      }
    }
  }
  if (term.size() > 0) ff.contribs.push_back(std::make_unique<MmffAngleBendContrib>(std::move(term)));
  return {};
}

std::expected<void, Error> add_stretch_bends(ForceField& ff, const model::TopologyBlock& topology,
                                             const MmffMolProperties& p) {
  MmffStretchBendContrib term;
  const uint64_t n = ff.num_points;
  const MmffStretchBendTable* table = BV_TRY(loaded(params::mmff_stretch_bend_table()));
  const MmffDefaultStretchBendTable* defaults = BV_TRY(loaded(params::mmff_default_stretch_bend_table()));
  const auto& atoms = topology.atoms();
  for (size_t j = 0; j < atoms.size(); ++j) {
    const auto nbrs = topology.adjacency().neighbors(j);
    if (nbrs.size() == 1) continue;
    // Linear centres get no stretch-bend term, unlike the angle builder, which keeps them and
    // passes the flag on.
    if (BV_TRY(is_linear_centre(p, j))) continue;
    for (size_t s = 0; s < nbrs.size(); ++s) {
      for (size_t t = s + 1; t < nbrs.size(); ++t) {
        const size_t i = nbrs[s].neighbor.value, k = nbrs[t].neighbor.value;
        auto bij = p.bond_stretch_params(i, j);
        if (!bij) return std::unexpected(props_error(std::move(bij.error())));
        auto bjk = p.bond_stretch_params(j, k);
        if (!bjk) return std::unexpected(props_error(std::move(bjk.error())));
        auto angle = p.angle_bend_params(i, j, k);
        if (!angle) return std::unexpected(props_error(std::move(angle.error())));
        // The term stores both reference lengths and the reference angle, so it needs all three
        // parameter sets.
        if (!*bij || !*bjk || !*angle) continue;
        const uint8_t ti = BV_TRY(atom_props(p, i)).atom_type;
        const uint8_t tj = BV_TRY(atom_props(p, j)).atom_type;
        const uint8_t tk = BV_TRY(atom_props(p, k)).atom_type;
        const uint8_t bt_ij = (*bij)->first, bt_jk = (*bjk)->first;
        const uint8_t b1 = ti <= tk ? bt_ij : bt_jk;
        const uint8_t b2 = ti < tk ? bt_jk : bt_ij;
        const uint8_t sb_type = params::stretch_bend_type((*angle)->first, b1, b2);
        auto [swap, row] = params::stretch_bend_params(*table, sb_type, bt_ij, bt_jk, ti, tj, tk);
        // With no row for these atom types, the defaults are looked up by the periodic table rows
        // of the three elements. The swap flag must be replaced too, since the first one belonged
        // to the failed lookup: here it is set when k's row is lower than i's.
        if (!row) {
          const uint32_t ri = params::periodic_table_row(atoms[i].element);
          const uint32_t rj = params::periodic_table_row(atoms[j].element);
          const uint32_t rk = params::periodic_table_row(atoms[k].element);
          auto fallback = params::default_stretch_bend_params(*defaults, ri, rj, rk);
          row = fallback.second;
          swap = rk < ri;
        }
        if (!row) continue;
        double kijk = row->kba_ijk, kkji = row->kba_kji;
        // Dropped only when both constants vanish; a single non-zero one still couples its bond to
        // the angle.
        if (std::abs(kijk) < 1e-10 && std::abs(kkji) < 1e-10) continue;
        // Puts the constants in the order of the bond lengths pushed below, i-j first. A row of
        // 0.2 and 0.5 that was matched in reverse becomes 0.5 for i-j and 0.2 for k-j.
        if (swap) std::swap(kijk, kkji);
        BV_TRY(check_angle(n, static_cast<uint32_t>(i), static_cast<uint32_t>(j), static_cast<uint32_t>(k),
                           true));
        term.push(static_cast<uint32_t>(i), static_cast<uint32_t>(j), static_cast<uint32_t>(k),
                  (*bij)->second.r0, (*bjk)->second.r0, (*angle)->second.theta0, kijk, kkji);
      }
    }
  }
  if (term.size() > 0) ff.contribs.push_back(std::make_unique<MmffStretchBendContrib>(std::move(term)));
  return {};
}

std::expected<void, Error> add_oops(ForceField& ff, const model::TopologyBlock& topology,
                                    const MmffMolProperties& p) {
  MmffOopContrib term;
  const uint64_t n = ff.num_points;
  const MmffOopTable* table = BV_TRY(loaded(params::mmff_oop_table(p.variant())));
  const MmffDefinitionTable* defs = BV_TRY(loaded(params::mmff_definition_table()));
  for (size_t j = 0; j < topology.atoms().size(); ++j) {
    const auto nbrs = topology.adjacency().neighbors(j);
    // Only centres with exactly three neighbours qualify, as each term pairs a plane through the
    // centre and two neighbours with the third.
    if (nbrs.size() != 3) continue;
    const size_t a = nbrs[0].neighbor.value, b = nbrs[1].neighbor.value, c = nbrs[2].neighbor.value;
    const uint8_t tj = BV_TRY(atom_props(p, j)).atom_type;
    const uint8_t ta = BV_TRY(atom_props(p, a)).atom_type;
    const uint8_t tb = BV_TRY(atom_props(p, b)).atom_type;
    const uint8_t tc = BV_TRY(atom_props(p, c)).atom_type;
    if (!p.bond_between(a, j) || !p.bond_between(b, j) || !p.bond_between(c, j)) continue;
    auto koop = params::oop_params(*table, *defs, ta, tj, tb, tc);
    if (!koop) {
      return std::unexpected(
          props_error(MmffMolPropertiesError::Params{MmffParamsError::Oop{std::move(koop.error())}}));
    }
    // No row for these types means no out-of-plane term here, whereas a failed lookup above ends
    // the build.
    if (!*koop) continue;
    const auto u = [](size_t x) { return static_cast<uint32_t>(x); };
    // One check covers the three terms below, which only reorder the same four atoms.
    BV_TRY(check_quadruple(n, {u(a), u(j), u(b), u(c)}));
    // Each neighbour takes the last place once (c, then b, then a), and all three terms share one
    // force constant.
    term.push(u(a), u(j), u(b), u(c), **koop);
    term.push(u(a), u(j), u(c), u(b), **koop);
    term.push(u(b), u(j), u(c), u(a), **koop);
  }
  if (term.size() > 0) ff.contribs.push_back(std::make_unique<MmffOopContrib>(std::move(term)));
  return {};
}

bool sp2_or_sp3(model::Hybridization h) {
  return h == model::Hybridization::Sp2 || h == model::Hybridization::Sp3;
}

std::expected<void, Error> add_torsions(ForceField& ff, const model::TopologyBlock& topology,
                                        const MmffMolProperties& p) {
  MmffTorsionContrib term;
  const uint64_t n = ff.num_points;
  // The torsion bond query needs valence data, so it is computed here from the topology instead of
  // being expected from the caller.
  auto cache = valence::update_property_cache(valence::TopologyRef(topology), true);
  if (!cache) return std::unexpected(Error::Valence{std::move(cache.error())});
  auto matches = forcefield::torsion_bond_matches(topology, p.ring_info(), *cache);
  if (!matches) return std::unexpected(Error::TorsionBondQuery{std::move(matches.error())});
  const MmffTorsionTable* table = BV_TRY(loaded(params::mmff_torsion_table(p.variant())));
  const MmffDefinitionTable* defs = BV_TRY(loaded(params::mmff_definition_table()));
  const auto& atoms = topology.atoms();
  for (const auto& [j, k] : *matches) {
    auto central = forcefield::central_bond_entry(topology, j, k);
    if (!central) return std::unexpected(Error::TorsionBondQuery{std::move(central.error())});
    // Both central atoms must be sp2 or sp3; one atom of any other hybridization leaves the whole
    // bond without torsions.
    if (!sp2_or_sp3(atoms[j].properties.hybridization) || !sp2_or_sp3(atoms[k].properties.hybridization))
      continue;
    auto walked = forcefield::for_each_torsion_about(
        topology, **central, j, k, [&](size_t i, size_t l) -> std::expected<void, Error> {
          // Returning an empty success skips this torsion and lets the walk go on; only an error
          // ends it.
          if (!p.bond_between(i, j) || !p.bond_between(j, k) || !p.bond_between(k, l)) return {};
          auto types = p.torsion_type(i, j, k, l);
          if (!types) return std::unexpected(props_error(std::move(types.error())));
          const uint8_t ti = BV_TRY(atom_props(p, i)).atom_type, tj = BV_TRY(atom_props(p, j)).atom_type;
          const uint8_t tk = BV_TRY(atom_props(p, k)).atom_type, tl = BV_TRY(atom_props(p, l)).atom_type;
          auto found = params::torsion_params(*table, *defs, types->first, types->second, ti, tj, tk, tl);
          if (!found) {
            return std::unexpected(props_error(
                MmffMolPropertiesError::Params{MmffParamsError::Torsion{std::move(found.error())}}));
          }
          MmffTorsionParams v;
          if (found->second) {
            v = *found->second;
          } else {
            // The substitute depends on the central bond alone, so torsions about j-k that lack a
            // table row all get the same constants.
            auto empirical = p.empirical_torsion_params(j, k);
            if (!empirical) return std::unexpected(props_error(std::move(empirical.error())));
            v = *empirical;
          }
          // A torsion whose three constants all vanish adds no energy and is left out; one
          // non-zero constant keeps it.
          if (std::abs(v.v1) < 1e-10 && std::abs(v.v2) < 1e-10 && std::abs(v.v3) < 1e-10) return {};
          const auto u = [](size_t x) { return static_cast<uint32_t>(x); };
          BV_TRY(check_quadruple(n, {u(i), u(j), u(k), u(l)}));
          term.push(u(i), u(j), u(k), u(l), v.v1, v.v2, v.v3);
          return {};
        });
    // Passes on an error from the callback or the walk, dropping the torsions collected so far.
    if (!walked) return walked;
  }
  if (term.size() > 0) ff.contribs.push_back(std::make_unique<MmffTorsionContrib>(std::move(term)));
  return {};
}

// Bonds on the shortest path, capped at 3 ("separated"), for every pair;
// one breadth-first search per atom.
std::vector<uint8_t> relation_codes(const model::TopologyBlock& topology) {
  const size_t n = topology.atoms().size();
  // A code is the bond distance minus one: 0 for bonded atoms, 1 for two bonds, 2 for three and 3
  // for anything else, unconnected atoms included. In a chain 0-1-2-3-4 the row of atom 0 reads 3,
  // 0, 1, 2, 3; the diagonal keeps 3 because the start atom is never written.
  std::vector<uint8_t> codes(n * n, 3);
  std::vector<uint32_t> depth(n);
  std::vector<size_t> queue;
  queue.reserve(n);
  constexpr uint32_t kUnseen = std::numeric_limits<uint32_t>::max();
  for (size_t s = 0; s < n; ++s) {
    std::fill(depth.begin(), depth.end(), kUnseen);
    queue.clear();
    queue.push_back(s);
    depth[s] = 0;
    // The queue is never popped; `head` moves along it instead. Each atom enters at most once per
    // start, so the reserved n entries suffice.
    for (size_t head = 0; head < queue.size(); ++head) {
      const size_t a = queue[head];
      // Beyond three bonds every pair is separated: no need to walk further.
      if (depth[a] >= 3) continue;
      for (const auto& e : topology.adjacency().neighbors(a)) {
        const size_t b = e.neighbor.value;
        // Breadth-first order makes the first visit the shortest path, so a later route through a
        // ring must not overwrite it.
        if (depth[b] != kUnseen) continue;
        depth[b] = depth[a] + 1;
        codes[s * n + b] = static_cast<uint8_t>(depth[b] - 1);
        queue.push_back(b);
      }
    }
  }
  return codes;
}

}  // namespace

std::expected<NonbondedPairs, MmffForceFieldError> NonbondedPairs::prepare(
    const model::TopologyBlock& topology, const MmffMolProperties& p, bool ignore_interfragment) {
  NonbondedPairs out;
  const auto& sw = p.switches();
  out.atoms_ = topology.atoms().size();
  // With both switches off the atom count becomes 0, so `within` loops over nothing and returns no
  // term.
  if (!sw.vdw && !sw.electrostatic) {
    out.atoms_ = 0;
    return out;
  }
  // Checking the last index once lets the loop below read the properties of every atom unchecked.
  if (out.atoms_ > 0) BV_TRY(atom_props(p, out.atoms_ - 1));
  out.codes_ = relation_codes(topology);
  // Labels are stored only when pairs across fragments are to be ignored; an empty list later
  // means that all fragments interact.
  if (ignore_interfragment) {
    auto comps = paths::connected_components(topology);
    if (!comps) return std::unexpected(Error::Components{std::move(comps.error())});
    out.fragments_ = std::move(comps->labels);
  }
  const MmffVdwTable* vdw = nullptr;
  if (sw.vdw) {
    const auto& table = params::mmff_vdw_table();
    if (!table) {
      return std::unexpected(
          props_error(MmffMolPropertiesError::Params{MmffParamsError::Vdw{table.error()}}));
    }
    vdw = &*table;
  }
  out.vdw_table_ = vdw;
  // Null rows and zero charges stand for an absent part: a disabled switch leaves them as they
  // are, and `within` then skips that part without knowing the switches. The rows point into the
  // table, which must outlive this object.
  out.vdw_rows_.assign(out.atoms_, nullptr);
  out.charges_.assign(out.atoms_, 0.0);
  for (size_t i = 0; i < out.atoms_; ++i) {
    const MmffAtomProperties& a = p.atoms()[i];
    if (vdw != nullptr) out.vdw_rows_[i] = params::find_row(*vdw, a.atom_type);
    if (sw.electrostatic) out.charges_[i] = a.partial_charge;
  }
  out.dielectric_constant_ = p.dielectric_constant();
  out.dielectric_code_ = p.dielectric_code();
  return out;
}

std::optional<MmffNonbondedContrib> NonbondedPairs::within(std::span<const std::span<double>> positions,
                                                           double threshold) const {
  MmffNonbondedContrib term;
  // Surplus atoms or surplus positions are ignored, but the codes keep their row width of
  // `atoms_`, not n. Each row used must hold at least three coordinates.
  const size_t n = std::min(atoms_, positions.size());
  for (size_t i = 0; i < n; ++i) {
    for (size_t j = i + 1; j < n; ++j) {
      if (!fragments_.empty() && fragments_[i] != fragments_[j]) continue;
      const uint8_t code = codes_[i * atoms_ + j];
      // Codes 0 and 1 are atoms one or two bonds apart, which get no nonbonded term; 2 is a 1,4
      // pair and 3 is anything farther.
      if (code < 2) continue;
      double sq = 0.0;
      for (size_t d = 0; d < 3; ++d) {
        const double delta = positions[i][d] - positions[j][d];
        sq += delta * delta;
      }
      // A pair exactly at the threshold stays in. The distance is tested after the cheaper
      // topological filters.
      if (std::sqrt(sq) > threshold) continue;
      uint8_t kinds = 0;
      double r_star = 0.0, eps = 0.0, charge = 0.0;
      uint8_t one_four = 0, dielectric = 0;
      const MmffVdwParams* a = vdw_rows_[i];
      const MmffVdwParams* b = vdw_rows_[j];
      if (a != nullptr && b != nullptr) {
        kinds |= MmffNonbondedContrib::kVdw;
        const double sum = a->r_star + b->r_star;
        // With a donor on either side the radius is the plain mean. Otherwise unequal radii raise
        // it when the table's `b` and `beta` are positive: 4 and 2 give a mean of 3 and gamma 1/3,
        // while equal radii give gamma 0 and keep the mean.
        if (a->da == 'D' || b->da == 'D') {
          r_star = 0.5 * sum;
        } else {
          const double gamma = (a->r_star - b->r_star) / sum;
          r_star = 0.5 * sum * (1.0 + vdw_table_->b * (1.0 - std::exp(-vdw_table_->beta * gamma * gamma)));
        }
        // The well depth uses the radius before the donor-acceptor scaling below, so this step
        // cannot move after it.
        const double r6 = std::pow(r_star, 6);
        eps = 181.16 * a->g_i * b->g_i * a->alpha_i * b->alpha_i /
              ((std::sqrt(a->alpha_i / a->n_i) + std::sqrt(b->alpha_i / b->n_i)) * r6);
        // Scaling needs one donor and one acceptor; two donors keep the plain mean and an unscaled
        // depth.
        if ((a->da == 'A' && b->da == 'D') || (a->da == 'D' && b->da == 'A')) {
          r_star *= vdw_table_->darad;
          eps *= vdw_table_->daeps;
        }
      }
      // Both charges must be non-zero, since either one at zero makes the product vanish.
      if (std::abs(charges_[i]) >= 1e-10 && std::abs(charges_[j]) >= 1e-10) {
        kinds |= MmffNonbondedContrib::kElectrostatic;
        charge = charges_[i] * charges_[j] / dielectric_constant_;
        // Set only along with a charge part; a pair with just a van der Waals part keeps 0 even
        // when it is 1,4.
        one_four = code == 2 ? 1 : 0;
        dielectric = dielectric_code_;
      }
      // A pair with both parts is stored as one entry with both bits set, and a pair with neither
      // is dropped.
      if (kinds == 0) continue;
      term.push(static_cast<uint32_t>(i), static_cast<uint32_t>(j), kinds, r_star, eps, charge, one_four,
                dielectric);
    }
  }
  if (term.size() == 0) return std::nullopt;
  return term;
}

std::expected<ForceField, MmffForceFieldError> construct_mmff_bonded_force_field(
    const model::TopologyBlock& topology, const MmffMolProperties& properties,
    std::vector<std::span<double>> positions) {
  // Invalid properties are a caller's error and end in `fatal`, unlike the input problems below,
  // which come back as errors.
  if (!properties.is_valid()) fatal("missing atom types - invalid force-field");
  ForceField ff(3);
  // Only the spans are moved in. They do not own the coordinates, so the caller's buffers must
  // outlive the force field.
  ff.positions = std::move(positions);
  if (ff.positions.empty()) return std::unexpected(kernel_error(Kernel::NoPoints{}));
  // Fewer coordinate rows than atoms would leave terms pointing past the
  // points; more than the 16-bit columns hold would wrap their indices.
  const size_t atoms = topology.atoms().size();
  // Surplus rows are accepted: 10 rows for 8 atoms pass, 7 do not.
  if (ff.positions.size() < atoms || atoms > kMaxAtoms) {
    return std::unexpected(kernel_error(Kernel::PositionCountMismatch{
        static_cast<uint32_t>(std::min<size_t>(atoms, std::numeric_limits<uint32_t>::max())),
        ff.positions.size()}));
  }
  for (const auto& row : ff.positions) {
    if (row.size() < 3) return std::unexpected(kernel_error(Kernel::PositionCountMismatch{3, row.size()}));
  }
  // Comes before the term builders, which check their indices against `ff.num_points`.
  if (auto ok = ff.initialize_in_place(); !ok) return std::unexpected(kernel_error(std::move(ok.error())));
  const auto& sw = properties.switches();
  // The order of these calls is the order of the contributions: bonds, angles, stretch-bends,
  // out-of-plane, torsions.
  if (sw.bond) BV_TRY(add_bonds(ff, topology, properties));
  if (sw.angle) BV_TRY(add_angles(ff, topology, properties));
  if (sw.stretch_bend) BV_TRY(add_stretch_bends(ff, topology, properties));
  if (sw.oop) BV_TRY(add_oops(ff, topology, properties));
  if (sw.torsion) BV_TRY(add_torsions(ff, topology, properties));
  return ff;
}

std::expected<ForceField, MmffForceFieldError> construct_mmff_force_field(
    const model::TopologyBlock& topology, const MmffMolProperties& properties,
    std::vector<std::span<double>> positions, bool ignore_interfragment_interactions,
    double non_bonded_threshold) {
  auto ff = BV_TRY(construct_mmff_bonded_force_field(topology, properties, std::move(positions)));
  const auto pairs = BV_TRY(NonbondedPairs::prepare(topology, properties, ignore_interfragment_interactions));
  // Reads the positions from the force field because the parameter was moved from above. Pairs are
  // chosen at these coordinates only; the prepared data is then dropped, so a pair beyond the
  // threshold now stays out even if its atoms later approach.
  if (auto term = pairs.within(ff.positions, non_bonded_threshold))
    ff.contribs.push_back(std::make_unique<MmffNonbondedContrib>(std::move(*term)));
  return ff;
}

}  // namespace brevantis::mmff::builder
