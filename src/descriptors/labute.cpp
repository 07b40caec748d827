/*
 * Turns an atom graph into per-atom surface areas and then into histograms of that area by an atom
 * property. labute_contributions does the geometry and writes the atom vector, hydrogen term and
 * total to the shared DescriptorQueryCache; labute_asa and labute_asa_contributions read the total
 * back from there, because it is not part of the returned pair. slogp_vsa and smr_vsa go through
 * binned, which pairs the atom areas with Crippen values of the same molecule and passes both to
 * vsa_bins. A cache must therefore stay with one molecule, or be refreshed with force.
 */
#include "descriptors/labute.hpp"

#include <algorithm>
#include <cmath>

#include "descriptors/crippen.hpp"
#include "elements/periodic_table.hpp"

namespace brevantis::descriptors::labute {
namespace {

constexpr double kPi = 3.141592653589793;

// An element missing from the table gets radius 0, the same as a dummy atom: it ends up with zero
// area instead of raising an error.
double rb0_of(const elements::PeriodicTable& table, int64_t z) {
  const elements::PeriodicTableRow* row = table.find(z);
  return row != nullptr ? row->rb0 : 0.0;
}

std::expected<std::vector<double>, DescriptorError> binned(const model::TopologyBlock& topology,
                                                           const valence::ValenceCache& valences,
                                                           const rings::RingInfo& rings,
                                                           const std::optional<std::vector<double>>& bins,
                                                           std::span<const double> defaults, bool by_logp,
                                                           bool force, DescriptorQueryCache& cache) {
  // A supplied but empty list still replaces the defaults, and then everything falls into a single
  // bin.
  const std::vector<double> edges = bins ? *bins : std::vector<double>(defaults.begin(), defaults.end());
  auto asa = labute_contributions(topology, true, force, cache);
  if (!asa) return std::unexpected(std::move(asa.error()));
  auto c = crippen::crippen_contributions(topology, valences, rings, force, cache);
  if (!c) return std::unexpected(std::move(c.error()));
  // The hydrogen term in asa->second is left out, so the bins add up to the sum of the atom areas,
  // not to the cached total.
  return vsa_bins(asa->first, by_logp ? c->logp : c->mr, edges);
}

}  // namespace

std::expected<std::pair<std::vector<double>, double>, DescriptorError> labute_contributions(
    const model::TopologyBlock& topology, bool include_hydrogens, bool force, DescriptorQueryCache& cache) {
  constexpr std::string_view kName = "labute_contributions";
  if (!force && cache.labute_atom_contributions) {
    // The three Labute fields are written together, so a cache holding only some of them is
    // reported as an error instead of being recomputed. The total is checked although it is not
    // returned here, since callers read it from the cache afterwards.
    if (!cache.labute_hydrogen_contribution)
      return std::unexpected(DescriptorError::MissingLabuteHydrogens{std::string(kName)});
    if (!cache.labute_asa_total)
      return std::unexpected(DescriptorError::MissingLabuteAsa{std::string(kName)});
    return std::pair(*cache.labute_atom_contributions, *cache.labute_hydrogen_contribution);
  }
  const auto& table = elements::periodic_table::ensure_loaded();
  const auto& atoms = topology.atoms();
  const size_t n = atoms.size();
  std::vector<double> r(n), v(n, 0.0);
  for (size_t i = 0; i < n; ++i) r[i] = rb0_of(table, atoms[i].element);
  const double rh = rb0_of(table, 1);
  for (const model::Bond& b : topology.bonds()) {
    const size_t i = b.begin.value, j = b.end.value;
    const double ri = r[i], rj = r[j];
    double bij = ri + rj;
    // Aromaticity is tested before the order, so an aromatic bond stored as Double is shortened by
    // 0.1, not 0.2. Other orders keep the plain sum of the radii.
    if (b.is_aromatic || b.order == model::BondOrder::Unspecified) {
      bij -= 0.1;
    } else if (b.order == model::BondOrder::Double) {
      bij -= 0.2;
    } else if (b.order == model::BondOrder::Triple) {
      bij -= 0.3;
    }
    // The distance is kept between |ri - rj| and ri + rj, the range in which two spheres touch or
    // cut each other. With both radii 0.77 and a double bond, bij = 1.54 - 0.2 = 1.34 lies inside,
    // and each atom's v grows by 0.5929 - 0.57 * 0.57 / 1.34, about 0.350.
    const double dij = std::min(std::max(std::fabs(ri - rj), bij), ri + rj);
    // Two atoms without radius (dummy atoms) shade nothing; the formula
    // would divide by zero.
    if (dij == 0.0) continue;
    v[i] += rj * rj - (ri - dij) * (ri - dij) / dij;
    v[j] += ri * ri - (rj - dij) * (rj - dij) / dij;
  }
  double h = 0.0;
  // Every atom is shaded by exactly one hydrogen, however many it carries, while h collects the
  // shading of the hydrogen by all atoms.
  if (include_hydrogens) {
    for (size_t i = 0; i < n; ++i) {
      const double ri = r[i];
      // With non-negative radii this clamp comes out as ri + rh, the unshortened single-bond
      // distance.
      const double d = std::min(std::max(std::fabs(ri - rh), ri + rh), ri + rh);
      v[i] += rh * rh - (ri - d) * (ri - d) / d;
      h += ri * ri - (rh - d) * (rh - d) / d;
    }
  }
  std::vector<double> asa(n);
  double total = 0.0;
  for (size_t i = 0; i < n; ++i) {
    // Equals the full sphere 4 * pi * r^2 less pi * r * v. A lone atom of radius 0.77 gives about
    // 7.45; with v = 0.350 from the double bond above it gives about 6.60.
    asa[i] = kPi * r[i] * (4.0 * r[i] - v[i]);
    total += asa[i];
  }
  // A near-zero sum, as for a molecule without atoms, means there is nothing to shade the
  // hydrogen. Converting it anyway would add a whole free hydrogen sphere to the total.
  if (include_hydrogens && std::fabs(h) > 1e-4) {
    h = kPi * rh * (4.0 * rh - h);
    total += h;
  }
  // Stored as a copy before asa is moved into the result below; all three fields are set together
  // to satisfy the checks at the top.
  cache.labute_atom_contributions = asa;
  cache.labute_hydrogen_contribution = h;
  cache.labute_asa_total = total;
  return std::pair(std::move(asa), h);
}

std::expected<double, DescriptorError> labute_asa(const model::TopologyBlock& topology,
                                                  bool include_hydrogens, bool force,
                                                  DescriptorQueryCache& cache) {
  // A cached total is enough here; the other two Labute fields are not looked at.
  if (!force && cache.labute_asa_total) return *cache.labute_asa_total;
  auto c = labute_contributions(topology, include_hydrogens, force, cache);
  if (!c) return std::unexpected(std::move(c.error()));
  if (!cache.labute_asa_total) return std::unexpected(DescriptorError::MissingLabuteAsa{"labute_asa"});
  return *cache.labute_asa_total;
}

std::expected<LabuteAsaContributions, DescriptorError> labute_asa_contributions(
    const model::TopologyBlock& topology, bool include_hydrogens, bool force, DescriptorQueryCache& cache) {
  auto c = labute_contributions(topology, include_hydrogens, force, cache);
  if (!c) return std::unexpected(std::move(c.error()));
  if (!cache.labute_asa_total)
    return std::unexpected(DescriptorError::MissingLabuteAsa{"labute_asa_contributions"});
  return LabuteAsaContributions{*cache.labute_asa_total, std::move(c->first), c->second};
}

std::expected<std::vector<double>, DescriptorError> vsa_bins(std::span<const double> contributions,
                                                             std::span<const double> bin_property,
                                                             std::span<const double> edges) {
  if (contributions.size() != bin_property.size())
    return std::unexpected(
        DescriptorError::MismatchedBinArrays{contributions.size(), bin_property.size(), edges.size()});
  // n edges make n + 1 bins: 12 for the default logP edges, 10 for the default refractivity edges.
  std::vector<double> res(edges.size() + 1, 0.0);
  for (size_t i = 0; i < contributions.size(); ++i) {
    const double p = bin_property[i];
    // Edges are used as given, sorted or not: the bin is the number of
    // edges not above the property.
    size_t bin = edges.size();
    // Every comparison with NaN is false, so without this test a NaN property would count zero
    // edges and land in the first bin. With the default logP edges, 0.12 has four edges at or
    // below it and goes to bin 4, as does exactly 0.1.
    if (!std::isnan(p))
      bin = static_cast<size_t>(std::count_if(edges.begin(), edges.end(), [&](double e) { return e <= p; }));
    res[bin] += contributions[i];
  }
  return res;
}

std::expected<std::vector<double>, DescriptorError> slogp_vsa(const model::TopologyBlock& topology,
                                                              const valence::ValenceCache& valences,
                                                              const rings::RingInfo& rings,
                                                              const std::optional<std::vector<double>>& bins,
                                                              bool force, DescriptorQueryCache& cache) {
  return binned(topology, valences, rings, bins, kSlogpEdges, true, force, cache);
}

std::expected<std::vector<double>, DescriptorError> smr_vsa(const model::TopologyBlock& topology,
                                                            const valence::ValenceCache& valences,
                                                            const rings::RingInfo& rings,
                                                            const std::optional<std::vector<double>>& bins,
                                                            bool force, DescriptorQueryCache& cache) {
  return binned(topology, valences, rings, bins, kSmrEdges, false, force, cache);
}

}  // namespace brevantis::descriptors::labute
