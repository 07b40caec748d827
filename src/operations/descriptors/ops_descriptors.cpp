/*
 * Answers descriptor queries on a const `Molecule`, from atom and ring counts to chi, kappa and
 * surface-area values. Many queries first take the valence and ring records from the molecule's
 * derived cache through `prepared_state`, then call the descriptor library on the topology; those
 * built on `cached_query` do so with the molecule's descriptor cache at hand. Library errors are
 * wrapped by `algorithm` or `lift`, while missing prepared state has error kinds of its own.
 * Queries that need other rings or stereo marks than the stored ones work on private copies.
 */
#include "operations/descriptors/ops_descriptors.hpp"

#include <cmath>
#include <limits>
#include <string>
#include <string_view>

#include "descriptors/connectivity.hpp"
#include "descriptors/counts.hpp"
#include "descriptors/patterns.hpp"
#include "descriptors/qed.hpp"
#include "descriptors/tpsa.hpp"
#include "paths/enumeration.hpp"
#include "rings/ring_families.hpp"
#include "search/search_errors.hpp"
#include "stereo/legacy_stereo/legacy_stereo.hpp"
#include "valence/valence_errors.hpp"

namespace brevantis::operations {
namespace {

namespace ds = ::brevantis::descriptors;
using descriptors::DescriptorQueryCache;

DescriptorQueryError algorithm(DescriptorError e) { return DescriptorQueryError::Algorithm{std::move(e)}; }

// Borrowed pointers into the molecule's derived cache, good only while that cache is unchanged.
// After `prepared_state` succeeds `valences` is non-null; `rings` is guaranteed only when it was
// asked for.
struct Prepared {
  const valence::ValenceCache* valences = nullptr;
  const rings::RingInfo* rings = nullptr;
};

// Valence first, then (when asked) rings.
DescriptorResult<Prepared> prepared_state(const Molecule& m, bool need_rings) {
  const DerivedCache& derived = m.derived_cache();
  Prepared p{derived.valid_valence_cache(), derived.valid_ring_info_a()};
  // Nothing is computed here: a record whose validity bit is cleared reads as absent and ends the
  // query. If both records are missing, the valence error is the one reported.
  if (p.valences == nullptr) return std::unexpected(DescriptorQueryError::MissingPreparedValence{});
  if (need_rings && p.rings == nullptr)
    return std::unexpected(DescriptorQueryError::MissingInitializedRings{});
  return p;
}

// Runs `body` under the molecule's descriptor-cache lock, after the checks
// every cached query makes.
template <class T, class Body>
DescriptorResult<T> cached_query(const Molecule& m, bool need_rings, Body body) {
  auto state = prepared_state(m, need_rings);
  if (!state) return std::unexpected(std::move(state.error()));
  // Comes after the prepared-state test, so a molecule without valences reports that and not the
  // poisoned cache.
  if (m.descriptor_cache_poisoned()) return std::unexpected(DescriptorQueryError::CachePoisoned{});
  // The result is nested. The outer level fails when the cache could not be used and is reported
  // as `CachePoisoned`; the inner level is what `body` returned, and its error is wrapped as an
  // algorithm error. Both levels have to be tested before the value is taken with `**result`.
  auto result = m.with_descriptor_query_cache(
      [&](DescriptorQueryCache& cache) -> std::expected<T, DescriptorError> { return body(*state, cache); });
  if (!result) return std::unexpected(DescriptorQueryError::CachePoisoned{});
  if (!*result) return std::unexpected(algorithm(std::move(result->error())));
  return std::move(**result);
}

// Carries a library result over to a query result: the value passes through and the error is
// wrapped by `algorithm`.
template <class T>
DescriptorResult<T> lift(std::expected<T, DescriptorError> r) {
  if (!r) return std::unexpected(algorithm(std::move(r.error())));
  return std::move(*r);
}

// The path-sum errors carry the name of the query that asked for the sum.
DescriptorError renamed(DescriptorError e, std::string_view name) {
  // `e.var` holds one alternative at a time, so at most one of these tests matches; an error of
  // another kind is returned with its own text untouched.
  if (auto* v = std::get_if<DescriptorError::InvalidConnectivityPath>(&e.var))
    v->function = std::string(name);
  if (auto* v = std::get_if<DescriptorError::InvalidTopology>(&e.var)) v->function = std::string(name);
  if (auto* v = std::get_if<DescriptorError::Path>(&e.var)) v->function = std::string(name);
  return e;
}

enum class Weights { N, V };

// Order "3" with `Weights::N` gives "chi_3_n". The general form passes "n" as its order and gives
// "chi_n_n", whatever number was asked for.
std::string chi_name(std::string_view order, Weights w) {
  return "chi_" + std::string(order) + (w == Weights::N ? "_n" : "_v");
}

// `general` routes every order through the path sum.
DescriptorResult<double> chi_query(const Molecule& m, uint32_t order, bool force, Weights kind,
                                   bool general) {
  const std::string name = general ? chi_name("n", kind) : chi_name(std::to_string(order), kind);
  return cached_query<double>(
      m, false,
      [&](const Prepared& p, DescriptorQueryCache& cache) -> std::expected<double, DescriptorError> {
        const model::TopologyBlock& t = m.topology();
        // The weights call gets the cache, `force` and the query name; the sums below work from
        // its result and do not touch the cache.
        auto weights = kind == Weights::N ? ds::chi::chi_n_atom_weights(t, *p.valences, force, cache, name)
                                          : ds::chi::chi_v_atom_weights(t, *p.valences, force, cache, name);
        if (!weights) return std::unexpected(std::move(weights.error()));
        // Orders 0 and 1 have routines of their own unless `general` is set, so
        // `chi_n_n_with_params` sends even order 0 through the path sum. Errors of that sum are
        // renamed because the sum is not told which query asked for it.
        if (!general && order == 0) return ds::chi::chi_0_from_weights(*weights);
        if (!general && order == 1) return ds::chi::chi_1_from_weights(t, *weights);
        auto sum = ds::chi::chi_order_from_weights(t, *weights, order);
        if (!sum) return std::unexpected(renamed(std::move(sum.error()), name));
        return *sum;
      });
}

DescriptorError count_overflow(std::string_view function, std::string_view field) {
  return DescriptorError::CountOverflow{std::string(function), std::string(field)};
}

// 4294967295 passes; 4294967296 becomes a `CountOverflow` error, where a bare cast would give 0.
DescriptorResult<uint32_t> to_u32(uint64_t n, std::string_view function, std::string_view field) {
  if (n > std::numeric_limits<uint32_t>::max())
    return std::unexpected(algorithm(count_overflow(function, field)));
  return static_cast<uint32_t>(n);
}

// Has the same limit as `to_u32` but reports `Unsupported` with a sentence of detail in place of a
// field name.
DescriptorResult<uint32_t> unsupported_count(uint64_t n, std::string_view function, std::string_view detail) {
  if (n > std::numeric_limits<uint32_t>::max())
    return std::unexpected(
        algorithm(DescriptorError::Unsupported{std::string(function), std::string(detail)}));
  return static_cast<uint32_t>(n);
}

// The target facts of the molecule's cached state, for a pattern count.
DescriptorResult<uint32_t> pattern_count(const Molecule& m, std::string_view function,
                                         std::string_view smarts) {
  auto state = prepared_state(m, true);
  if (!state) return std::unexpected(std::move(state.error()));
  const model::TopologyBlock& t = m.topology();
  // Filled through the reference argument below and read only once that call has succeeded.
  search::PreparedTarget facts;
  if (auto ok = search::target::prepare_target(search::MatchTarget::of(t, state->rings, state->valences),
                                               *state->rings, state->valences, facts);
      !ok) {
    return std::unexpected(algorithm(DescriptorError::Search{
        std::string(function), ds::DescriptorSearchError::Context{std::move(ok.error())}}));
  }
  return lift(ds::count_smarts_matches(facts, function, smarts));
}

// Hydrogens of an atom for the methods that count them themselves.
std::expected<uint32_t, DescriptorError> method_hydrogens(const model::Atom& atom, size_t k,
                                                          const valence::ValenceCache& v,
                                                          std::string_view function) {
  return ds::atom_hydrogens(atom, k, v, function);
}

// The symmetrized rings of the cache, or perceived privately.
template <class F>
DescriptorResult<uint32_t> with_symmetrized_rings(const Molecule& m, std::string_view function, F f) {
  const rings::RingInfo* cached = m.derived_cache().valid_ring_info_a();
  std::optional<rings::RingInfo> perceived;
  // Rings found by another method are not accepted: unless the stored record is an initialized
  // symmetrized SSSR, a new one is perceived into the local `perceived`. `cached` then points into
  // that local, so it has to live until `f` has run. The molecule's own record is not replaced,
  // and absent rings are no error here, unlike in `prepared_state`.
  if (cached == nullptr || !cached->initialized ||
      cached->find_type != rings::RingFindType::SymmetrizedSssr) {
    auto found = rings::ring_info_with_families(m.topology(), false);
    if (!found)
      return std::unexpected(
          algorithm(DescriptorError::Ring{std::string(function), std::move(found.error())}));
    perceived = std::move(*found);
    cached = &*perceived;
  }
  return lift(f(*cached));
}

std::vector<rings::RingRow> rows_of(const rings::RingLists& lists) {
  std::vector<rings::RingRow> rows;
  rows.reserve(lists.size());
  for (size_t r = 0; r < lists.size(); ++r) rows.push_back(lists[r]);
  return rows;
}

DescriptorResult<uint32_t> stereo_centers(const Molecule& m, std::string_view function,
                                          bool unspecified_only) {
  auto state = prepared_state(m, true);
  if (!state) return std::unexpected(std::move(state.error()));
  const model::TopologyBlock* counted = &m.topology();
  std::optional<model::TopologyBlock> assigned;
  // Without the `_StereochemDone` property the assignment runs on a clone, so a query leaves no
  // marks on the molecule. `assigned` owns the outcome and has to outlive the loop, which reads it
  // through `counted`.
  if (m.properties().props.get("_StereochemDone") == nullptr) {
    auto done = stereo::legacy_stereo::assign_stereochemistry_molecule(m.topology().clone(), *state->valences,
                                                                       *state->rings, true, true);
    if (!done)
      return std::unexpected(
          algorithm(DescriptorError::Stereo{std::string(function), std::move(done.error())}));
    assigned = std::move(*done);
    counted = &*assigned;
  }
  uint64_t n = 0;
  for (const model::Atom& a : counted->atoms()) {
    // The property's presence is what counts, not its value. With three atoms that carry it, one
    // of them with a chiral tag set, the plain query gives 3 and the unspecified one gives 2.
    if (a.properties.props.get("_ChiralityPossible") == nullptr) continue;
    if (unspecified_only && a.properties.chiral_tag != model::ChiralTag::Unspecified) continue;
    ++n;
  }
  return to_u32(n, function, unspecified_only ? "unspecified_atom_stereo_centers" : "atom_stereo_centers");
}

// Callers have already added `alpha` to `v`; here it also goes into the divisor. With v = 4, 3
// bonds and alpha 0 the result is 4 * 3 * 3 / 9 = 4. The zero test covers, for example, no bonds
// with alpha 0, which would otherwise divide by zero.
double kappa1_of(double v, double bonds, double alpha) {
  const double a = bonds + alpha;
  if (a == 0.0) return 0.0;
  return v * (v - 1) * (v - 1) / (a * a);
}

// The paths are enumerated in full and only their number is kept, so the cost grows with the
// number of paths.
std::expected<size_t, DescriptorError> path_count(const model::TopologyBlock& t, size_t bonds,
                                                  std::string_view function) {
  auto found = paths::find_all_paths_of_length(t, bonds, paths::PathEnumerationOptions{});
  if (!found) return std::unexpected(DescriptorError::Path{std::string(function), std::move(found.error())});
  return found->size();
}

}  // namespace

// ---- cached facade queries ----

DescriptorResult<uint32_t> num_rotatable_bonds_with_params(const Molecule& m,
                                                           descriptors::RotatableBondsOptions options) {
  // Calls the library directly: the valence and ring records are required, but the descriptor
  // cache is not involved.
  auto state = prepared_state(m, true);
  if (!state) return std::unexpected(std::move(state.error()));
  return lift(ds::rotatable::num_rotatable_bonds(m.topology(), *state->valences, *state->rings, options));
}

DescriptorResult<double> chi_n_with_params(const Molecule& m, uint32_t order, bool force) {
  return chi_query(m, order, force, Weights::N, false);
}
DescriptorResult<double> chi_v_with_params(const Molecule& m, uint32_t order, bool force) {
  return chi_query(m, order, force, Weights::V, false);
}
DescriptorResult<double> chi_n_n_with_params(const Molecule& m, uint32_t order, bool force) {
  return chi_query(m, order, force, Weights::N, true);
}
DescriptorResult<double> chi_n_v_with_params(const Molecule& m, uint32_t order, bool force) {
  return chi_query(m, order, force, Weights::V, true);
}

DescriptorResult<double> tpsa_with_params(const Molecule& m, bool include_sulfur_phosphorus, bool force) {
  // Rings are demanded whatever `include_sulfur_phosphorus` says, so both settings fail alike on a
  // molecule without valid rings.
  return cached_query<double>(m, true, [&](const Prepared& p, DescriptorQueryCache& cache) {
    return ds::tpsa::tpsa_contributions(m.topology(), *p.valences, p.rings, include_sulfur_phosphorus, force,
                                        cache);
  });
}

DescriptorResult<double> labute_asa_with_params(const Molecule& m, bool include_hydrogens, bool force) {
  // The body does not read the prepared records, yet `cached_query` still requires them: without
  // valid rings the answer is `MissingInitializedRings`, not an area.
  return cached_query<double>(m, true, [&](const Prepared&, DescriptorQueryCache& cache) {
    return ds::labute::labute_asa(m.topology(), include_hydrogens, force, cache);
  });
}

DescriptorResult<descriptors::LabuteAsaContributions> labute_asa_contributions_with_params(
    const Molecule& m, bool include_hydrogens, bool force) {
  return cached_query<descriptors::LabuteAsaContributions>(
      m, true, [&](const Prepared&, DescriptorQueryCache& cache) {
        return ds::labute::labute_asa_contributions(m.topology(), include_hydrogens, force, cache);
      });
}

DescriptorResult<std::vector<double>> slogp_vsa_with_params(const Molecule& m,
                                                            const std::optional<std::vector<double>>& bins,
                                                            bool force) {
  // `bins` is handed on as it is, absent or not; this layer neither sorts nor checks it.
  return cached_query<std::vector<double>>(m, true, [&](const Prepared& p, DescriptorQueryCache& cache) {
    return ds::labute::slogp_vsa(m.topology(), *p.valences, *p.rings, bins, force, cache);
  });
}

DescriptorResult<std::vector<double>> smr_vsa_with_params(const Molecule& m,
                                                          const std::optional<std::vector<double>>& bins,
                                                          bool force) {
  return cached_query<std::vector<double>>(m, true, [&](const Prepared& p, DescriptorQueryCache& cache) {
    return ds::labute::smr_vsa(m.topology(), *p.valences, *p.rings, bins, force, cache);
  });
}

DescriptorResult<descriptors::CrippenTotals> crippen_descriptors_with_params(const Molecule& m,
                                                                             bool include_hydrogens,
                                                                             bool force) {
  return cached_query<descriptors::CrippenTotals>(
      m, true, [&](const Prepared& p, DescriptorQueryCache& cache) {
        return ds::crippen::crippen_totals(m.topology(), m.coordinates(), m.properties(), *p.valences,
                                           *p.rings, include_hydrogens, force, cache);
      });
}

// ---- uncached queries ----

DescriptorResult<double> qed(const Molecule& m) {
  // The records are only a precondition here. The library call below gets the topology,
  // coordinates and properties, not the valences or rings.
  auto state = prepared_state(m, true);
  if (!state) return std::unexpected(std::move(state.error()));
  return lift(ds::qed::qed(m.topology(), m.coordinates(), m.properties()));
}

namespace {

// The helpers below share one tally of 42 slots: 0 to 10 elements, 11 heavy atoms, 12 to 17 bonds,
// 18 rotatable bonds, 19 to 22 acceptors and donors, 23 and 24 charges, 25 to 31 degrees, 32 to 39
// ring sizes, 40 and 41 atoms and bonds in two or more rings. The tally is 64-bit and is narrowed
// only at the end.
constexpr std::string_view kMqnsName = "mqns";
using MqnCounts = std::array<uint64_t, 42>;

// The checks the pattern-based descriptors make, so that the counts fail
// where those would.
DescriptorResult<void> check_mqns_target(const model::TopologyBlock& t, const valence::ValenceCache& v,
                                         const rings::RingInfo& r) {
  // `mqn_total_hydrogens` indexes the valence rows by atom, so the rows are checked against the
  // atom count before any counting.
  if (auto ok = ds::check_valence_rows(v, t.atom_count(), kMqnsName); !ok)
    return std::unexpected(algorithm(std::move(ok.error())));
  // Built only to learn whether the preparation fails; the facts themselves are dropped.
  search::PreparedTarget facts;
  if (auto ok = search::target::prepare_target(search::MatchTarget::of(t, &r, &v), r, &v, facts); !ok) {
    return std::unexpected(algorithm(DescriptorError::Search{
        std::string(kMqnsName), ds::DescriptorSearchError::Context{std::move(ok.error())}}));
  }
  return {};
}

// Adds explicit and implicit hydrogens; hydrogens stored as neighbour atoms are not included. With
// `no_implicit` set the valence row is not read at all. Otherwise the implicit count is taken as a
// signed byte, and a negative one means an uninitialized row: 3 adds 3, while 255 reads as -1 and
// is an error.
DescriptorResult<uint64_t> mqn_total_hydrogens(const model::Atom& a, const valence::ValenceCache& v,
                                               size_t i) {
  uint64_t h = a.properties.explicit_hydrogens;
  if (a.properties.no_implicit) return h;
  const int32_t implicit = v.implicit_hydrogens[i];
  if (static_cast<int8_t>(implicit) < 0)
    return std::unexpected(algorithm(DescriptorError::Valence{
        std::string(kMqnsName), valence::ValenceError::ImplicitValenceCacheNotInitialized{AtomId(i)}}));
  return h + static_cast<uint64_t>(static_cast<int8_t>(implicit));
}

// The element counts, with the nitrogen and oxygen acceptor counts.
void count_mqn_element(MqnCounts& c, const model::Atom& a, size_t ring, size_t degree) {
  switch (a.element) {
    case 6:
      ++c[0];
      break;
    case 9:
      ++c[1];
      break;
    case 17:
      ++c[2];
      break;
    case 35:
      ++c[3];
      break;
    case 53:
      ++c[4];
      break;
    case 16:
      ++c[5];
      break;
    case 15:
      ++c[6];
      break;
    // Slot 20 counts acceptor atoms and slot 19 weighs them: one per nitrogen, two per oxygen,
    // three per oxygen of charge -1. The two oxygens of a carboxylate, one neutral and one
    // charged, add 2 + 3 = 5 to slot 19 and 2 to slot 20. A nitrogen with four neighbours adds to
    // neither.
    case 7:
      ++c[ring == 0 ? 7 : 8];
      if (degree != 4) {
        ++c[19];
        ++c[20];
      }
      break;
    case 8:
      ++c[ring == 0 ? 9 : 10];
      ++c[20];
      c[19] += a.properties.formal_charge == -1 ? 3 : 2;
      break;
    default:
      break;
  }
}

DescriptorResult<void> count_mqn_atoms(MqnCounts& c, const model::TopologyBlock& t,
                                       const valence::ValenceCache& v, const rings::RingInfo& r) {
  const auto& atoms = t.atoms();
  for (size_t i = 0; i < atoms.size(); ++i) {
    const model::Atom& a = atoms[i];
    auto h = mqn_total_hydrogens(a, v, i);
    // Stops with the tally partly filled; `mqns` then returns the error and drops the tally.
    if (!h) return std::unexpected(std::move(h.error()));
    const size_t ring = r.num_atom_rings(i);
    const size_t degree = t.adjacency().neighbors(i).size();
    count_mqn_element(c, a, ring, degree);
    // Slot 21 sums the hydrogens and slot 22 counts the atoms that carry them: an NH2 nitrogen
    // adds 2 and 1.
    if ((a.element == 7 || a.element == 8) && *h >= 1) {
      c[21] += *h;
      ++c[22];
    }
    if (a.properties.formal_charge > 0) ++c[24];
    if (a.properties.formal_charge < 0) ++c[23];
    // Hydrogen atoms get no degree slot of their own, but they still count as neighbours in the
    // `degree` of the atom they are bonded to.
    if (a.element != 1) {
      if (degree == 1) ++c[25];
      // Degrees 2, 3 and 4 go to slots 26 to 28 outside rings and 29 to 31 inside: a ring atom
      // with three neighbours lands in 27 + 3 = 30. Degree 1 has the single slot 25, and degree 0
      // or above 4 is counted in none.
      if (degree >= 2 && degree <= 4) ++c[(ring == 0 ? 24 : 27) + degree];
      if (ring >= 2) ++c[40];
    }
  }
  uint64_t heavy = 0;
  // Testing for at least 2 leaves out element 0 as well as hydrogen.
  for (const model::Atom& a : atoms) heavy += a.element >= 2 ? 1 : 0;
  if (heavy > std::numeric_limits<uint32_t>::max())
    return std::unexpected(algorithm(count_overflow(kMqnsName, "heavy_atoms")));
  c[11] = heavy;
  return {};
}

// Bond orders by ring membership; aromatic bonds count as alternating
// single and double ring bonds.
void count_mqn_bonds(MqnCounts& c, const model::TopologyBlock& t, const rings::RingInfo& r) {
  uint64_t aromatic = 0;
  const auto& bonds = t.bonds();
  for (size_t b = 0; b < bonds.size(); ++b) {
    // The base picks the ring or non-ring group and the order adds 0, 1 or 2: a double bond in a
    // ring goes to slot 16, one outside to slot 13. Bonds of other orders add nothing in the
    // switch.
    const size_t ring = r.num_bond_rings(b);
    const size_t base = ring == 0 ? 12 : 15;
    switch (bonds[b].order) {
      case model::BondOrder::Single:
        ++c[base];
        break;
      case model::BondOrder::Double:
        ++c[base + 1];
        break;
      case model::BondOrder::Triple:
        ++c[base + 2];
        break;
      default:
        break;
    }
    if (ring >= 2) ++c[41];
    if (bonds[b].is_aromatic) ++aromatic;
  }
  // Rounding up on the single side gives it the odd bond: 6 aromatic bonds add 3 and 3, while 5
  // add 3 and 2. The split is made over the molecule's total, not ring by ring.
  c[15] += (aromatic + 1) / 2;
  c[16] += aromatic / 2;
}

void count_mqn_rings(MqnCounts& c, const rings::RingInfo& r) {
  for (size_t k = 0; k < r.num_rings(); ++k) {
    const size_t size = r.atom_rings[k].size();
    // Sizes 3 to 9 go to slots 32 to 38, and all sizes from 10 up share slot 39.
    if (size >= 3) ++c[29 + std::min<size_t>(size, 10)];
  }
}

std::array<uint32_t, 42> saturated_mqns(const MqnCounts& c) {
  std::array<uint32_t, 42> out{};
  for (size_t k = 0; k < 42; ++k) {
    // Counts of atoms, bonds and rings fit; sums of hydrogens saturate.
    out[k] = static_cast<uint32_t>(std::min<uint64_t>(c[k], std::numeric_limits<uint32_t>::max()));
  }
  return out;
}

}  // namespace

DescriptorResult<std::array<uint32_t, 42>> mqns(const Molecule& m) {
  auto state = prepared_state(m, true);
  if (!state) return std::unexpected(std::move(state.error()));
  const model::TopologyBlock& t = m.topology();
  const valence::ValenceCache& v = *state->valences;
  const rings::RingInfo& r = *state->rings;
  if (auto ok = check_mqns_target(t, v, r); !ok) return std::unexpected(std::move(ok.error()));
  // The braces zero the tally, which the helpers rely on because they add to it; only slots 11 and
  // 18 are assigned outright.
  MqnCounts c{};
  if (auto ok = count_mqn_atoms(c, t, v, r); !ok) return std::unexpected(std::move(ok.error()));
  count_mqn_bonds(c, t, r);
  // The count has its own slot, but a failure here fails the whole query, as does an error in any
  // of the steps before.
  auto rot = ds::rotatable::num_rotatable_bonds(t, v, r, ds::RotatableBondsOptions::Default);
  if (!rot) return std::unexpected(algorithm(std::move(rot.error())));
  c[18] = *rot;
  count_mqn_rings(c, r);
  return saturated_mqns(c);
}

DescriptorResult<double> molecular_weight_with_params(const Molecule& m, bool only_heavy) {
  // This query and the next two do not insist on prepared valences: when the cache is not valid
  // they pass a null pointer on and leave it to the library.
  return lift(ds::molecular_weight(m.topology(), only_heavy, m.derived_cache().valid_valence_cache()));
}
DescriptorResult<double> exact_molecular_weight_with_params(const Molecule& m, bool only_heavy) {
  return lift(ds::exact_molecular_weight(m.topology(), only_heavy, m.derived_cache().valid_valence_cache()));
}
DescriptorResult<std::string> molecular_formula_with_params(const Molecule& m, bool separate_isotopes,
                                                            bool abbreviate_h_isotopes) {
  return lift(ds::molecular_formula(m.topology(), separate_isotopes, abbreviate_h_isotopes,
                                    m.derived_cache().valid_valence_cache()));
}

DescriptorResult<uint32_t> num_heavy_atoms(const Molecule& m) {
  uint64_t n = 0;
  // Element 0 is left out together with hydrogen.
  for (const model::Atom& a : m.topology().atoms()) n += a.element > 1 ? 1 : 0;
  return unsupported_count(n, "num_heavy_atoms", "heavy-atom count exceeds the unsigned result model");
}

DescriptorResult<uint32_t> total_atom_count(const Molecule& m) {
  auto state = prepared_state(m, false);
  if (!state) return std::unexpected(std::move(state.error()));
  return lift(ds::total_atom_count(m.topology(), *state->valences));
}

DescriptorResult<uint32_t> num_heteroatoms(const Molecule& m) {
  // The pattern reads neither rings nor valences.
  search::PreparedTarget facts;
  facts.assemble(search::MatchTarget::of(m.topology()));
  auto found = ds::find_smarts_matches(facts, "num_heteroatoms", ds::kHeteroatomSmarts);
  if (!found) return std::unexpected(algorithm(std::move(found.error())));
  return to_u32(found->size(), "num_heteroatoms", "matches");
}

DescriptorResult<uint32_t> lipinski_hba(const Molecule& m) {
  uint64_t n = 0;
  // Goes by element alone: charge, neighbours and hydrogens play no part, and no prepared state is
  // needed. `num_hba` instead counts matches of a pattern.
  for (const model::Atom& a : m.topology().atoms()) n += a.element == 7 || a.element == 8 ? 1 : 0;
  return unsupported_count(n, "lipinski_hba", "acceptor count exceeds the unsigned result model");
}

DescriptorResult<uint32_t> lipinski_hbd(const Molecule& m) {
  constexpr std::string_view kName = "lipinski_hbd";
  auto state = prepared_state(m, false);
  if (!state) return std::unexpected(std::move(state.error()));
  const model::TopologyBlock& t = m.topology();
  if (auto ok = ds::check_valence_rows(*state->valences, t.atom_count(), kName); !ok)
    return std::unexpected(algorithm(std::move(ok.error())));
  uint32_t total = 0;
  const auto& atoms = t.atoms();
  for (size_t k = 0; k < atoms.size(); ++k) {
    if (atoms[k].element != 7 && atoms[k].element != 8) continue;
    auto h = method_hydrogens(atoms[k], k, *state->valences, kName);
    if (!h) return std::unexpected(algorithm(std::move(h.error())));
    uint32_t graph_h = 0;
    // Hydrogens present as atoms of the graph come on top of those from `method_hydrogens`: a
    // nitrogen with one of each adds 2 to the total.
    for (const auto& e : t.adjacency().neighbors(k)) graph_h += atoms[e.neighbor.value].element == 1 ? 1 : 0;
    // On overflow the builtin leaves a wrapped sum in `total`, which is never returned because the
    // error leaves the function at once.
    if (__builtin_add_overflow(total, *h, &total) || __builtin_add_overflow(total, graph_h, &total))
      return std::unexpected(algorithm(DescriptorError::Unsupported{
          std::string(kName), "donor hydrogen count exceeds the unsigned result model"}));
  }
  return total;
}

DescriptorResult<uint32_t> num_hba(const Molecule& m) { return pattern_count(m, "num_hba", ds::kHbaSmarts); }

DescriptorResult<uint32_t> num_hbd(const Molecule& m) {
  auto state = prepared_state(m, false);
  if (!state) return std::unexpected(std::move(state.error()));
  // Rings were not asked for, so `state->rings` may be null and is passed as a pointer; the
  // valences are certain to be there and can be dereferenced.
  return lift(ds::num_hbd(m.topology(), state->rings, *state->valences));
}

DescriptorResult<uint32_t> num_amide_bonds(const Molecule& m) {
  return pattern_count(m, "num_amide_bonds", ds::kAmideSmarts);
}

DescriptorResult<uint32_t> num_spiro_atoms(const Molecule& m) {
  return with_symmetrized_rings(m, "num_spiro_atoms", [](const rings::RingInfo& r) {
    std::vector<size_t> atoms;
    return ds::num_spiro_atoms(rows_of(r.atom_rings), atoms);
  });
}

DescriptorResult<uint32_t> num_bridgehead_atoms(const Molecule& m) {
  return with_symmetrized_rings(m, "num_bridgehead_atoms", [&](const rings::RingInfo& r) {
    std::vector<size_t> atoms;
    // Takes the bond rows of the rings, where the spiro query above takes the atom rows.
    return ds::num_bridgehead_atoms(rows_of(r.bond_rings), m.topology().bonds(), m.topology().atom_count(),
                                    atoms);
  });
}

DescriptorResult<uint32_t> num_atom_stereo_centers(const Molecule& m) {
  return stereo_centers(m, "num_atom_stereo_centers", false);
}
DescriptorResult<uint32_t> num_unspecified_atom_stereo_centers(const Molecule& m) {
  return stereo_centers(m, "num_unspecified_atom_stereo_centers", true);
}

DescriptorResult<double> fraction_csp3(const Molecule& m) {
  constexpr std::string_view kName = "fraction_csp3";
  auto state = prepared_state(m, false);
  if (!state) return std::unexpected(std::move(state.error()));
  const model::TopologyBlock& t = m.topology();
  if (auto ok = ds::check_valence_rows(*state->valences, t.atom_count(), kName); !ok)
    return std::unexpected(algorithm(std::move(ok.error())));
  uint64_t carbons = 0, sp3 = 0;
  const auto& atoms = t.atoms();
  for (size_t k = 0; k < atoms.size(); ++k) {
    if (atoms[k].element != 6) continue;
    auto h = method_hydrogens(atoms[k], k, *state->valences, kName);
    if (!h) return std::unexpected(algorithm(std::move(h.error())));
    ++carbons;
    // Neighbours and hydrogens have to add up to exactly 4. In propene the methyl carbon has 1 + 3
    // = 4, while the other two have 2 + 1 and 1 + 2, so the fraction is 1/3.
    if (t.adjacency().neighbors(k).size() + *h == 4) ++sp3;
  }
  // Without carbon the answer is 0.0, where the division would be 0/0.
  return carbons == 0 ? 0.0 : static_cast<double>(sp3) / static_cast<double>(carbons);
}

DescriptorResult<uint32_t> ring_count(const Molecule& m, RingClass kind) {
  static constexpr std::pair<std::string_view, std::string_view> kNames[] = {
      {"num_rings", "ring_rows"},
      {"num_heterocycles", "hetero_ring_rows"},
      {"num_aromatic_rings", "aromatic_ring_rows"},
      {"num_aliphatic_rings", "aliphatic_ring_rows"},
      {"num_saturated_rings", "saturated_ring_rows"},
      {"num_aromatic_heterocycles", "aromatic_heterocycle_rows"},
      {"num_aromatic_carbocycles", "aromatic_carbocycle_rows"},
      {"num_aliphatic_heterocycles", "aliphatic_heterocycle_rows"},
      {"num_aliphatic_carbocycles", "aliphatic_carbocycle_rows"},
      {"num_saturated_heterocycles", "saturated_heterocycle_rows"},
      {"num_saturated_carbocycles", "saturated_carbocycle_rows"},
  };
  // The enumerator's numeric value is the index, so the names must stay in the order of
  // `RingClass`, and a new kind needs a row of its own at the matching place.
  const auto [function, field] = kNames[static_cast<size_t>(kind)];
  const rings::RingInfo* r = m.derived_cache().valid_ring_info_a();
  // Without a valid ring record the total count is an error, while the class counts answer 0.
  if (r == nullptr) {
    if (kind == RingClass::All) return std::unexpected(DescriptorQueryError::MissingInitializedRings{});
    return 0u;
  }
  if (kind == RingClass::All) return to_u32(r->num_rings(), function, field);
  const model::TopologyBlock& t = m.topology();
  const auto& atoms = t.atoms();
  const auto& bonds = t.bonds();
  uint64_t n = 0;
  for (size_t k = 0; k < r->num_rings(); ++k) {
    if (kind == RingClass::Hetero) {
      for (size_t a : r->atom_rings[k]) {
        // Leaves the atom loop at the first non-carbon, so a ring with two nitrogens counts once.
        if (atoms[a].element != 6) {
          ++n;
          break;
        }
      }
      continue;
    }
    // One pass over the ring's bonds settles all three flags, each starting true and lost at the
    // first bond that breaks it. Carbon is judged from both ends of the ring bonds, and
    // `all_single` also demands that no bond is marked aromatic, whatever its order says.
    bool all_aromatic = true, all_single = true, all_carbon = true;
    for (size_t b : r->bond_rings[k]) {
      const model::Bond& bond = bonds[b];
      all_aromatic = all_aromatic && bond.is_aromatic;
      all_single = all_single && !bond.is_aromatic && bond.order == model::BondOrder::Single;
      all_carbon = all_carbon && atoms[bond.begin.value].element == 6 && atoms[bond.end.value].element == 6;
    }
    bool accept = false;
    switch (kind) {
      case RingClass::Aromatic:
        accept = all_aromatic;
        break;
      case RingClass::Aliphatic:
        // Aliphatic means not wholly aromatic, so a ring with five aromatic bonds and one plain
        // bond belongs here. Saturated rings count here too, since a ring of plain single bonds
        // has no aromatic bond.
        accept = !all_aromatic;
        break;
      case RingClass::Saturated:
        accept = all_single;
        break;
      case RingClass::AromaticHetero:
        accept = all_aromatic && !all_carbon;
        break;
      case RingClass::AromaticCarbo:
        accept = all_aromatic && all_carbon;
        break;
      case RingClass::AliphaticHetero:
        accept = !all_aromatic && !all_carbon;
        break;
      case RingClass::AliphaticCarbo:
        accept = !all_aromatic && all_carbon;
        break;
      case RingClass::SaturatedHetero:
        accept = all_single && !all_carbon;
        break;
      case RingClass::SaturatedCarbo:
        accept = all_single && all_carbon;
        break;
      default:
        break;
    }
    n += accept ? 1 : 0;
  }
  return to_u32(n, function, field);
}

// Sums 1/sqrt(degree) over the atoms, from neighbour counts alone, so no valences are needed. A
// chain of three atoms has degrees 1, 2, 1 and gives 1 + 0.7071 + 1 = 2.7071. An atom without
// neighbours adds nothing.
double chi_0(const Molecule& m) {
  double sum = 0.0;
  const model::TopologyBlock& t = m.topology();
  for (size_t i = 0; i < t.atom_count(); ++i) {
    const size_t d = t.adjacency().neighbors(i).size();
    if (d != 0) sum += std::sqrt(1.0 / static_cast<double>(d));
  }
  return sum;
}

// Sums 1/sqrt(product of the end degrees) over the bonds. A chain of three atoms has two bonds
// with product 2 and gives 2 * 0.7071 = 1.4142. The degrees are widened to 64 bits before they are
// multiplied.
double chi_1(const Molecule& m) {
  double sum = 0.0;
  const model::TopologyBlock& t = m.topology();
  for (const model::Bond& b : t.bonds()) {
    const uint64_t p = static_cast<uint64_t>(t.adjacency().neighbors(b.begin).size()) *
                       static_cast<uint64_t>(t.adjacency().neighbors(b.end).size());
    if (p != 0) sum += std::sqrt(1.0 / static_cast<double>(p));
  }
  return sum;
}

// The plain `double` has no room for an error: a failed sum reads as 0.0, and the kappa queries
// then calculate with alpha 0.
double hall_kier_alpha(const Molecule& m) {
  auto alpha = ds::connectivity::hall_kier_alpha(m.topology().atoms());
  return alpha ? *alpha : 0.0;
}

std::pair<double, std::vector<double>> hall_kier_alpha_with_contributions(const Molecule& m) {
  // One zeroed row per atom; the library writes through the span, so the vector must have its full
  // size before the call.
  std::vector<double> rows(m.topology().atom_count(), 0.0);
  auto alpha = ds::connectivity::hall_kier_alpha(m.topology().atoms(), std::span<double>(rows));
  return {alpha ? *alpha : 0.0, std::move(rows)};
}

DescriptorResult<double> kappa_1(const Molecule& m) {
  const model::TopologyBlock& t = m.topology();
  if (t.bond_count() > std::numeric_limits<uint32_t>::max())
    return std::unexpected(algorithm(count_overflow("kappa_1", "bonds")));
  auto n = ds::num_heavy_atoms(t.atoms(), "kappa_1");
  if (!n) return std::unexpected(algorithm(std::move(n.error())));
  const double alpha = hall_kier_alpha(m);
  // `alpha` enters twice: it is added to the heavy-atom count here and to the bond count inside
  // `kappa1_of`.
  return kappa1_of(alpha + *n, static_cast<double>(t.bond_count()), alpha);
}

DescriptorResult<double> kappa_2(const Molecule& m) {
  const model::TopologyBlock& t = m.topology();
  auto p2 = path_count(t, 2, "kappa_2");
  if (!p2) return std::unexpected(algorithm(std::move(p2.error())));
  auto n = ds::num_heavy_atoms(t.atoms(), "kappa_2");
  if (!n) return std::unexpected(algorithm(std::move(n.error())));
  const double alpha = hall_kier_alpha(m);
  const double v = alpha + *n;
  const double s = (static_cast<double>(*p2) + alpha) * (static_cast<double>(*p2) + alpha);
  if (s == 0.0) return 0.0;
  // With alpha 0, four heavy atoms and 2 two-bond paths this is 3 * 2 * 2 / 4 = 3. The test above
  // covers a molecule without such paths when alpha is 0.
  return (v - 1) * (v - 2) * (v - 2) / s;
}

DescriptorResult<double> kappa_3(const Molecule& m) {
  const model::TopologyBlock& t = m.topology();
  auto p3 = path_count(t, 3, "kappa_3");
  if (!p3) return std::unexpected(algorithm(std::move(p3.error())));
  auto n = ds::num_heavy_atoms(t.atoms(), "kappa_3");
  if (!n) return std::unexpected(algorithm(std::move(n.error())));
  const double alpha = hall_kier_alpha(m);
  const double v = alpha + *n;
  const double s = (static_cast<double>(*p3) + alpha) * (static_cast<double>(*p3) + alpha);
  if (s == 0.0) return 0.0;
  const double u = v - 3;
  // The parity is that of the integer heavy-atom count, not of `v`, which alpha makes fractional.
  // With alpha 0, four heavy atoms and one three-bond path, the even branch gives 2 * 1 * 1 / 1 =
  // 2; five atoms would take the `v - 1` branch.
  return (*n % 2 == 1 ? v - 1 : v - 2) * u * u / s;
}

DescriptorResult<double> phi(const Molecule& m) {
  const model::TopologyBlock& t = m.topology();
  auto n = ds::num_heavy_atoms(t.atoms(), "phi");
  if (!n) return std::unexpected(algorithm(std::move(n.error())));
  // Guards the division by `*n` at the end, and returns before the bond check and the path
  // enumeration.
  if (*n == 0) return 0.0;
  const double alpha = hall_kier_alpha(m);
  if (t.bond_count() > std::numeric_limits<uint32_t>::max())
    return std::unexpected(algorithm(count_overflow("phi", "bonds")));
  const double v = alpha + *n;
  const double k1 = kappa1_of(v, static_cast<double>(t.bond_count()), alpha);
  auto p2 = path_count(t, 2, "phi");
  if (!p2) return std::unexpected(algorithm(std::move(p2.error())));
  const double s = (static_cast<double>(*p2) + alpha) * (static_cast<double>(*p2) + alpha);
  // The formula of `kappa_2`, worked out here with a path count requested under the name "phi", so
  // that errors name this query. With k1 = 4, k2 = 3 and four heavy atoms the result is 4 * 3 / 4
  // = 3.
  const double k2 = s == 0.0 ? 0.0 : (v - 1) * (v - 2) * (v - 2) / s;
  return k1 * k2 / static_cast<double>(*n);
}

}  // namespace brevantis::operations
