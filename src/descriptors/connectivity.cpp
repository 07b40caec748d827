/*
 * Computes connectivity descriptors from atoms, bonds and valence data: the Hall-Kier alpha sum,
 * the heavy atom count and the chi indices. The chi part works in two stages. Per-atom weights are
 * derived first and kept in a query cache, and the sums over atoms, bonds or longer paths then
 * take those weights as plain input. Weights are indexed by atom, so they must come from the same
 * topology as the one passed to the sums.
 */
#include "descriptors/connectivity.hpp"

#include <cmath>
#include <limits>
#include <string>

#include "descriptors/counts.hpp"
#include "elements/periodic_table.hpp"
#include "paths/enumeration.hpp"
#include "valence/valence_errors.hpp"

namespace brevantis::descriptors {

namespace connectivity {
namespace {

// Common elements have fixed values, some of them chosen by hybridization; anything other than Sp
// or Sp2 takes the last value. Other elements are compared with carbon by `rb0`.
double alpha_of(const model::Atom& atom, const elements::PeriodicTable& table) {
  using H = model::Hybridization;
  const H hyb = atom.properties.hybridization;
  auto by = [&](double sp, double sp2, double other) {
    return hyb == H::Sp ? sp : hyb == H::Sp2 ? sp2 : other;
  };
  switch (atom.element) {
    case 1:
      return 0.0;
    case 6:
      return by(-0.22, -0.13, 0.0);
    case 7:
      return by(-0.29, -0.20, -0.04);
    case 8:
      return by(-0.04, -0.20, -0.04);
    case 9:
      return -0.07;
    case 15:
      return by(0.43, 0.30, 0.43);
    case 16:
      return by(0.35, 0.22, 0.35);
    case 17:
      return 0.29;
    case 35:
      return 0.48;
    case 53:
      return 0.73;
    default:
      break;
  }
  const elements::PeriodicTableRow* row = table.find(atom.element);
  const elements::PeriodicTableRow* carbon = table.find(6);
  const double rb0 = row != nullptr ? row->rb0 : 0.0;
  const double rb0_c = carbon != nullptr ? carbon->rb0 : 0.0;
  // An atom with 1.5 times carbon's `rb0` gets 0.5. An element without a table row counts as 0 and
  // so gets -1.
  return rb0 / rb0_c - 1.0;
}

}  // namespace

std::expected<double, DescriptorError> hall_kier_alpha(std::span<const model::Atom> atoms,
                                                       std::optional<std::span<double>> sink) {
  // Checked before any work, so a sink that is too short is refused without being written to. A
  // longer one is accepted and its tail is left alone.
  if (sink && sink->size() < atoms.size())
    return std::unexpected(DescriptorError::InvalidHallKierContributionRows{sink->size(), atoms.size()});
  const auto& table = elements::periodic_table::ensure_loaded();
  double sum = 0.0;
  for (size_t i = 0; i < atoms.size(); ++i) {
    // Element 0 adds nothing to the sum, and its sink entry is not written. A caller who reads
    // that entry has to set it beforehand.
    if (atoms[i].element == 0) continue;
    const double v = alpha_of(atoms[i], table);
    sum += v;
    if (sink) (*sink)[i] = v;
  }
  return sum;
}

}  // namespace connectivity

std::expected<uint32_t, DescriptorError> num_heavy_atoms(std::span<const model::Atom> atoms,
                                                         std::string_view function) {
  uint64_t n = 0;
  // Leaves out hydrogen as well as element 0.
  for (const model::Atom& a : atoms) n += a.element > 1 ? 1 : 0;
  if (n > std::numeric_limits<uint32_t>::max())
    return std::unexpected(DescriptorError::CountOverflow{std::string(function), "heavy_atoms"});
  return static_cast<uint32_t>(n);
}

namespace chi {
namespace {

enum class Weighting { N, V };

// The weight is 1 / sqrt(delta), where delta is the number of outer electrons minus the attached
// hydrogens. A carbon with three hydrogens has delta 1 and weight 1; with two, delta is 2 and the
// weight about 0.707.
std::expected<std::vector<double>, DescriptorError> atom_weights(const model::TopologyBlock& topology,
                                                                 const valence::ValenceCache& valences,
                                                                 std::string_view function, Weighting kind) {
  // The loop looks up valences by atom index, so the row count is verified first.
  if (auto ok = check_valence_rows(valences, topology.atom_count(), function); !ok)
    return std::unexpected(std::move(ok.error()));
  const auto& atoms = topology.atoms();
  std::vector<double> weights(atoms.size(), 0.0);
  for (size_t i = 0; i < atoms.size(); ++i) {
    const model::Atom& atom = atoms[i];
    const uint32_t z = atom.element;
    // In the V variant hydrogen and element 0 keep the weight 0 they were initialised with. The N
    // variant sends them through the calculation.
    if (kind == Weighting::V && z <= 1) continue;
    auto outer = elements::periodic_table::outer_electrons(z);
    if (!outer)
      return std::unexpected(DescriptorError::Valence{
          std::string(function),
          valence::ValenceError::PeriodicTableLookup{static_cast<uint8_t>(z), "outer_electrons"}});
    auto h = atom_hydrogens(atom, i, valences, function);
    if (!h) return std::unexpected(std::move(h.error()));
    // A 32-bit unsigned difference: an atom with more hydrogens than outer
    // electrons gets a huge delta and so a weight near zero.
    const uint32_t diff = static_cast<uint32_t>(*outer) - *h;
    double delta = static_cast<double>(diff);
    // Beyond element 10 the V variant also divides by the inner electrons less one. Chlorine
    // without hydrogens has 7 / (17 - 7 - 1) = 7/9 and so a weight of about 1.134, against about
    // 0.378 in the N variant.
    if (kind == Weighting::V && z > 10) delta /= static_cast<double>(static_cast<int64_t>(z) - *outer - 1);
    // Delta is 0 for a carbon with four hydrogens, for example. Such an atom gets weight 0 instead
    // of an infinite one.
    weights[i] = delta == 0.0 ? 0.0 : 1.0 / std::sqrt(delta);
  }
  return weights;
}

}  // namespace

std::expected<std::vector<double>, DescriptorError> chi_n_atom_weights(const model::TopologyBlock& topology,
                                                                       const valence::ValenceCache& valences,
                                                                       bool force,
                                                                       DescriptorQueryCache& cache,
                                                                       std::string_view function) {
  // The cached weights are returned without comparing them with `topology` or `valences`, so a
  // cache must belong to one molecule. After a change to either, pass `force` to recompute and
  // overwrite them.
  if (!force && cache.chi_n_weights) return *cache.chi_n_weights;
  auto w = atom_weights(topology, valences, function, Weighting::N);
  if (!w) return w;
  // Stored only on success, so a failed run leaves an earlier entry in place.
  cache.chi_n_weights = *w;
  return w;
}

std::expected<std::vector<double>, DescriptorError> chi_v_atom_weights(const model::TopologyBlock& topology,
                                                                       const valence::ValenceCache& valences,
                                                                       bool force,
                                                                       DescriptorQueryCache& cache,
                                                                       std::string_view function) {
  // Uses its own cache slot, so forcing this variant does not refresh the N weights.
  if (!force && cache.chi_v_weights) return *cache.chi_v_weights;
  auto w = atom_weights(topology, valences, function, Weighting::V);
  if (!w) return w;
  cache.chi_v_weights = *w;
  return w;
}

double chi_0_from_weights(std::span<const double> weights) {
  double sum = 0.0;
  for (double w : weights) sum += w;
  return sum;
}

// Adds the product of the two end weights for each bond. A bond with an end beyond `weights` is
// skipped silently, whereas `chi_order_from_weights` reports an error for such an atom.
double chi_1_from_weights(const model::TopologyBlock& topology, std::span<const double> weights) {
  double sum = 0.0;
  for (const model::Bond& b : topology.bonds()) {
    if (b.begin.value < weights.size() && b.end.value < weights.size())
      sum += weights[b.begin.value] * weights[b.end.value];
  }
  return sum;
}

std::expected<double, DescriptorError> chi_order_from_weights(const model::TopologyBlock& topology,
                                                              std::span<const double> weights,
                                                              uint32_t order) {
  constexpr std::string_view kName = "chi_order_from_weights";
  // A path of `order` bonds has one atom more, so order 2 asks for three atoms. Widening before
  // the addition keeps the largest 32-bit order from wrapping to 0.
  const size_t rows = static_cast<size_t>(order) + 1;
  paths::PathEnumerationOptions options;
  options.atom_paths = true;
  auto found = paths::find_all_paths_of_length(topology, rows, options);
  if (!found) return std::unexpected(DescriptorError::Path{std::string(kName), std::move(found.error())});
  double sum = 0.0;
  for (const paths::GraphPath& path : *found) {
    // The checks on kind, length and index range come before the product, which reads `weights` at
    // the path's indices without testing them.
    if (path.kind != paths::GraphPath::Kind::Atoms)
      return std::unexpected(
          DescriptorError::InvalidConnectivityPath{std::string(kName), rows, std::nullopt});
    if (path.indices.size() != rows)
      return std::unexpected(
          DescriptorError::InvalidConnectivityPath{std::string(kName), rows, path.indices.size()});
    for (size_t a : path.indices) {
      if (a >= weights.size())
        return std::unexpected(
            DescriptorError::InvalidConnectivityPath{std::string(kName), rows, path.indices.size()});
    }
    double term = 1.0;
    // Multiplies all but the last atom; the next line adds the last one unless it closes a ring.
    // The path 0, 1, 2, 0 therefore gives w0 * w1 * w2, with the shared atom counted once.
    for (size_t k = 0; k + 1 < rows; ++k) term *= weights[path.indices[k]];
    if (path.indices.back() != path.indices.front()) term *= weights[path.indices.back()];
    sum += term;
  }
  return sum;
}

}  // namespace chi
}  // namespace brevantis::descriptors
