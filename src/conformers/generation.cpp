#include "conformers/generation.hpp"

#include <atomic>
#include <cmath>
#include <mutex>
#include <thread>
#include <unordered_map>

#include "conformers/bond_chemistry.hpp"
#include "forcefield/optimizer.hpp"
#include "support/interrupt.hpp"
#include "support/threads.hpp"
#include "support/try.hpp"
#include "valence/valence.hpp"

namespace brevantis::conformers {

std::string note_text(EmbedNote note) {
  switch (note) {
    case EmbedNote::SmoothingFailed:
      return "Could not triangle bounds smooth molecule.";
  }
  return {};
}

std::string warning_text(const EmbedWarning& warning) {
  switch (warning.kind) {
    case EmbedWarningKind::HydrogenRemoval:
      return warning.detail;
    case EmbedWarningKind::MissingExplicitHydrogens:
      return "Molecule does not have explicit Hs. Consider calling AddHs()";
    case EmbedWarningKind::CoordMapIgnored:
      return "Constrained conformer generation (via the coordMap argument) does not work with molecules that "
             "have multiple fragments.";
    case EmbedWarningKind::BoundsMatIgnored:
      return "Conformer generation using a user-provided boundsMat does not work with molecules that have "
             "multiple fragments. The boundsMat will be ignored.";
    case EmbedWarningKind::Note:
      return note_text(warning.note);
    case EmbedWarningKind::Interrupted:
      return "Interrupted, cancelling conformer generation";
  }
  return {};
}

namespace generation {

namespace {

// The first atom that carries hydrogens other than as atoms of their own.
bool lacks_explicit_hydrogens(const model::TopologyBlock& topology, const valence::ValenceCache& valences) {
  for (const auto& atom : topology.atoms()) {
    const uint64_t a = atom.id.value;
    const int32_t implicit = atom.properties.no_implicit || a >= valences.implicit_hydrogens.size()
                                 ? 0
                                 : valences.implicit_hydrogens[a];
    if (implicit != 0 || atom.properties.explicit_hydrogens != 0) return true;
  }
  return false;
}

using E = ConformerGenerationError;
constexpr uint64_t kMaxBonds = 2642244;

void count(std::vector<uint32_t>& failures, EmbeddingFailureCause cause) {
  if (!failures.empty()) failures[static_cast<size_t>(cause)] += 1;
}

bool past(const Deadline& deadline) { return deadline && std::chrono::steady_clock::now() > *deadline; }
bool interrupted() { return support::interrupt::requested(); }

std::vector<uint64_t> fixed_points(const EmbedParams& params) {
  std::vector<uint64_t> fixed;
  if (params.use_random_coords && params.coord_map) {
    for (const auto& [key, xyz] : *params.coord_map) fixed.push_back(static_cast<uint64_t>(key));
  }
  return fixed;
}

std::unexpected<E> force_field_error(ConformerOptimizerError e) {
  return std::unexpected(E{E::ForceField{std::move(e)}});
}
std::unexpected<E> kernel_error(forcefield::ForceFieldKernelError e) {
  return force_field_error(ConformerOptimizerError{ConformerOptimizerError::Kernel{std::move(e)}});
}

// Repeats BFGS calls while the minimiser asks for more; false when the
// deadline passes before a call.
std::expected<bool, E> minimise(forcefield::ForceField& ff, uint32_t iterations, double tolerance,
                                const Deadline* deadline) {
  auto energy = ff.calc_energy();
  if (!energy) return kernel_error(std::move(energy).error());
  if (!(*energy > 1e-5)) return true;
  while (true) {
    if (deadline && past(*deadline)) return false;
    auto outcome = forcefield::optimizer::bfgs_minimize(ff, iterations, tolerance);
    if (!outcome) return kernel_error(std::move(outcome).error());
    if (outcome->needs_more == 0) return true;
  }
}

std::expected<bool, E> bounds_minimization(numeric::Points& points, const EmbeddingInputs& inputs,
                                           const EmbedParams& params, double basin) {
  DgForceFieldSettings settings;
  settings.fixed_points = fixed_points(params);
  settings.chiral_weight = 1.0;
  settings.fourth_dimension_weight = 0.1;
  settings.basin_size_tolerance = basin;
  settings.fixed_flags = std::vector<uint8_t>(points.count(), 0);
  for (uint64_t f : settings.fixed_points) {
    if (f < points.count()) (*settings.fixed_flags)[f] = 1;
  }
  auto ff = distgeom::construct_force_field(inputs.bounds, points, inputs.chiral_sets, settings);
  if (!ff) return force_field_error(std::move(ff).error());
  if (auto m = minimise(*ff, 400, params.optimizer_force_tol, nullptr); !m) return std::unexpected(m.error());
  auto energy = ff->calc_energy();
  if (!energy) return kernel_error(std::move(energy).error());
  return std::isnan(*energy) || *energy / static_cast<double>(points.count()) < 0.05;
}

std::expected<bool, E> collapse_fourth_dimension(numeric::Points& points, const EmbeddingInputs& inputs,
                                                 const EmbedParams& params, double basin,
                                                 const Deadline& deadline) {
  DgForceFieldSettings settings;
  settings.fixed_points = fixed_points(params);
  settings.chiral_weight = 0.2;
  settings.fourth_dimension_weight = 1.0;
  settings.basin_size_tolerance = basin;
  auto ff = distgeom::construct_force_field(inputs.bounds, points, inputs.chiral_sets, settings);
  if (!ff) return force_field_error(std::move(ff).error());
  return minimise(*ff, 200, params.optimizer_force_tol, &deadline);
}

// The atoms of each connected fragment, ascending, fragments ordered by
// their first atom; one fragment of every atom when not split.
std::vector<std::vector<uint64_t>> embedding_fragments(const model::TopologyBlock& topology, bool split) {
  const uint64_t n = topology.atom_count();
  std::vector<std::vector<uint64_t>> fragments;
  if (!split) {
    fragments.emplace_back(n);
    for (uint64_t a = 0; a < n; ++a) fragments[0][a] = a;
    return fragments;
  }
  std::vector<uint8_t> seen(n, 0);
  std::vector<uint64_t> stack;
  for (uint64_t start = 0; start < n; ++start) {
    if (seen[start]) continue;
    auto& fragment = fragments.emplace_back();
    seen[start] = 1;
    stack.push_back(start);
    while (!stack.empty()) {
      const uint64_t a = stack.back();
      stack.pop_back();
      fragment.push_back(a);
      for (const auto& e : topology.adjacency().neighbors(a)) {
        if (!seen[e.neighbor.value]) {
          seen[e.neighbor.value] = 1;
          stack.push_back(e.neighbor.value);
        }
      }
    }
    std::sort(fragment.begin(), fragment.end());
  }
  return fragments;
}

// The molecule's constraints restricted to one fragment, renumbered to the
// fragment's atom order; bounds between fragments play no part.
EmbeddingInputs fragment_inputs(const EmbeddingInputs& whole, const std::vector<uint64_t>& atoms) {
  std::unordered_map<uint64_t, uint64_t> local;
  for (uint64_t i = 0; i < atoms.size(); ++i) local[atoms[i]] = i;
  EmbeddingInputs part;
  part.bounds = BoundsMatrix::new_(atoms.size()).value();
  for (uint64_t i = 0; i < atoms.size(); ++i) {
    for (uint64_t j = i + 1; j < atoms.size(); ++j) {
      part.bounds.upper(i, j) = whole.bounds.upper(atoms[i], atoms[j]);
      part.bounds.lower(i, j) = whole.bounds.lower(atoms[i], atoms[j]);
    }
  }
  auto sets = [&](const std::vector<ChiralSet>& from, std::vector<ChiralSet>& to) {
    for (auto s : from) {
      if (!local.contains(s.centre)) continue;
      s.centre = local[s.centre];
      s.p1 = local[s.p1];
      s.p2 = local[s.p2];
      s.p3 = local[s.p3];
      s.p4 = local[s.p4];
      to.push_back(s);
    }
  };
  sets(whole.chiral_sets, part.chiral_sets);
  sets(whole.tetrahedral_centres, part.tetrahedral_centres);
  for (const auto& e : whole.double_bond_ends) {
    if (local.contains(e.atom))
      part.double_bond_ends.push_back({local[e.neighbour], local[e.atom], local[e.partner]});
  }
  for (auto b : whole.stereo_double_bonds) {
    if (!local.contains(b.atoms[1])) continue;
    for (auto& a : b.atoms) a = local[a];
    part.stereo_double_bonds.push_back(std::move(b));
  }
  part.use_4d = whole.use_4d;
  return part;
}

}  // namespace

std::expected<void, ConformerGenerationError> stereo_constraints(const model::TopologyBlock& topology,
                                                                 const rings::RingInfo& rings,
                                                                 const EmbedParams& params,
                                                                 EmbeddingInputs& inputs) {
  auto small_ring = [&](uint64_t atom) {
    size_t small = 0;
    for (size_t size : rings.atom_ring_sizes(atom)) small += size < 5;
    return small >= 2;
  };
  auto mapped = [&](uint64_t atom) {
    return params.coord_map && params.coord_map->contains(static_cast<int32_t>(atom));
  };
  for (const auto& atom : topology.atoms()) {
    if (atom.element == 1) continue;
    const uint64_t a = atom.id.value;
    const auto nbrs = topology.adjacency().neighbors(a);
    const auto tag = atom.properties.chiral_tag;
    ChiralSet s;
    s.centre = a;
    if (tag == model::ChiralTag::TetrahedralCw || tag == model::ChiralTag::TetrahedralCcw) {
      if (nbrs.size() < 3) return std::unexpected(E{E::Input{"Cannot be a chiral center"}});
      s.p1 = nbrs[0].neighbor.value;
      s.p2 = nbrs[1].neighbor.value;
      s.p3 = nbrs[2].neighbor.value;
      // With three neighbours the centre stands in for the fourth ligand.
      s.p4 = nbrs.size() >= 4 ? nbrs[3].neighbor.value : a;
      const double v = nbrs.size() == 3 ? 2.0 : 5.0;
      // Counter-clockwise seen from the first neighbour: positive volume.
      const bool positive = tag == model::ChiralTag::TetrahedralCcw;
      s.lower = positive ? v : -100.0;
      s.upper = positive ? 100.0 : -v;
      s.small_ring = small_ring(a);
      inputs.chiral_sets.push_back(s);
    } else if ((atom.element == 6 || atom.element == 7) && nbrs.size() == 4 && !mapped(a) &&
               rings.num_atom_rings(a) >= 2 && !rings.is_atom_in_ring_of_size(a, 3)) {
      s.p1 = nbrs[0].neighbor.value;
      s.p2 = nbrs[1].neighbor.value;
      s.p3 = nbrs[2].neighbor.value;
      s.p4 = nbrs[3].neighbor.value;
      s.small_ring = small_ring(a);
      inputs.tetrahedral_centres.push_back(s);
    }
  }
  for (const auto& bond : topology.bonds()) {
    if (bond.order != model::BondOrder::Double) continue;
    const uint64_t b = bond.begin.value, e = bond.end.value;
    for (auto [atom, partner] : {std::pair{b, e}, std::pair{e, b}}) {
      const auto nbrs = topology.adjacency().neighbors(atom);
      if (nbrs.size() < 2) continue;
      for (const auto& n : nbrs) {
        if (n.neighbor.value == partner) continue;
        if (nbrs.size() == 2 && topology.bonds()[n.bond.value].order != model::BondOrder::Single) continue;
        inputs.double_bond_ends.push_back({n.neighbor.value, atom, partner});
      }
    }
    if (static_cast<uint8_t>(bond.stereo) > static_cast<uint8_t>(model::BondStereo::Any)) {
      if (bond.stereo_atoms.size() != 2) {
        return std::unexpected(E{E::Input{"stereo double bond requires two controlling atoms"}});
      }
      const uint64_t s1 = bond.stereo_atoms[0].value, s2 = bond.stereo_atoms[1].value;
      if (mapped(s1) && mapped(s2)) continue;
      const bool cis = bond.stereo == model::BondStereo::Z || bond.stereo == model::BondStereo::Cis;
      inputs.stereo_double_bonds.push_back({{s1, b, e, s2}, cis ? -1 : 1});
    }
  }
  return {};
}

std::expected<bool, ConformerGenerationError> embedding_attempt(
    numeric::Points& points, const EmbeddingInputs& inputs, const EmbedParams& params,
    const EmbedRunState& run, std::vector<uint32_t>& failures, int32_t seed, const Deadline& deadline) {
  const uint64_t n = points.count();
  if (n > UINT32_MAX) return std::unexpected(E{E::Input{"point count exceeds source unsigned range"}});
  std::vector<double> distances(n * (n + 1) / 2, 0.0);
  numeric::RandomSource rng(seed);
  const bool chiral = !inputs.chiral_sets.empty();
  for (uint32_t t = 1; t <= run.max_iterations; ++t) {
    if (past(deadline)) return false;
    if (params.attempt_callback) params.attempt_callback(t);
    if (interrupted()) return false;
    auto start = numeric::initial_coordinates(points, inputs.bounds, params, rng, distances);
    if (!start) return std::unexpected(start.error());
    if (!*start) {
      count(failures, EmbeddingFailureCause::InitialCoordinates);
      continue;
    }
    if (interrupted()) return false;
    auto relaxed = bounds_minimization(points, inputs, params, run.basin_thresh);
    if (!relaxed) return std::unexpected(relaxed.error());
    if (!*relaxed) {
      count(failures, EmbeddingFailureCause::BoundsMinimization);
      continue;
    }
    auto tetrahedral = tetrahedral_volume_check(points, inputs.tetrahedral_centres);
    if (!tetrahedral) return std::unexpected(tetrahedral.error());
    if (!*tetrahedral) {
      count(failures, EmbeddingFailureCause::TetrahedralCenters);
      continue;
    }
    if (params.enforce_chirality && chiral) {
      auto ok = chiral_volume_check(points, inputs.chiral_sets);
      if (!ok) return std::unexpected(ok.error());
      if (!*ok) {
        count(failures, EmbeddingFailureCause::ChiralVolumes);
        continue;
      }
    }
    if (chiral || params.use_random_coords) {
      if (interrupted()) return false;
      auto collapsed = collapse_fourth_dimension(points, inputs, params, run.basin_thresh, deadline);
      if (!collapsed) return std::unexpected(collapsed.error());
      if (!*collapsed) {
        if (past(deadline)) count(failures, EmbeddingFailureCause::Timeout);
        count(failures, EmbeddingFailureCause::FourthDimension);
        continue;
      }
    }
    auto linear = linear_double_bond_check(points, inputs.double_bond_ends);
    if (!linear) return std::unexpected(linear.error());
    if (!*linear) {
      count(failures, EmbeddingFailureCause::LinearDoubleBond);
      continue;
    }
    if (params.enforce_chirality) {
      if (chiral) {
        auto ok = final_chirality_check(points, inputs, failures);
        if (!ok) return std::unexpected(ok.error());
        if (!*ok) continue;
      }
      if (!inputs.stereo_double_bonds.empty()) {
        auto ok = double_bond_stereo_check(points, inputs.stereo_double_bonds);
        if (!ok) return std::unexpected(ok.error());
        if (!*ok) {
          count(failures, EmbeddingFailureCause::DoubleBondStereo);
          continue;
        }
      }
    }
    return true;
  }
  return false;
}

std::expected<int32_t, ConformerGenerationError> conformer_seed(const EmbedParams& params, uint32_t index) {
  const int32_t s = params.random_seed;
  if (s < -1) return std::unexpected(E{E::Seed{SeedError{SeedError::InvalidRandomSeed{s}}}});
  if (s == -1) return -1;
  const int64_t d = int64_t{index} + 1;
  int64_t seed;
  if (params.enable_sequential_random_seeds) {
    seed = static_cast<int32_t>(static_cast<uint32_t>(s) + static_cast<uint32_t>(d));
  } else if (s == 0 || 2147483647 / s >= d) {
    seed = int64_t{s} * d;
  } else {
    const uint64_t x =
        static_cast<uint64_t>(s) + static_cast<uint64_t>(d) * static_cast<uint64_t>(std::max<int64_t>(s, d));
    seed = static_cast<int64_t>(((x >> 31) ^ x) & 0x7FFFFFFF);
  }
  if (seed < -1) {
    return std::unexpected(
        E{E::Seed{SeedError{SeedError::ResultInvariant{s, index, static_cast<int32_t>(seed)}}}});
  }
  return static_cast<int32_t>(seed);
}

namespace {

std::unexpected<E> topology_failure(TopologyBoundsError e) {
  return std::unexpected(
      E{E::GenerationFailed{GenerationFailure{GenerationFailure::TopologyBounds{std::move(e)}}}});
}

// One pass of the topology rules over a cleared matrix, then the distances
// the coordinate map fixes.
std::expected<void, E> set_bounds_from_topology(const model::TopologyBlock& topology,
                                                const TopologyBoundsInputs& bounds_inputs,
                                                const EmbedParams& params, const bounds::CoordinateMap& map,
                                                bool set15, BoundsMatrix& matrix) {
  matrix.reset();
  auto paths = graph_bounds::set_topol_bounds(
      topology, bounds_inputs, matrix, {set15, params.use_macrocycle14config, params.force_trans_amides});
  if (!paths) return topology_failure(std::move(paths).error());
  if (auto s = bounds::set_coordinate_map_distances(matrix, map); !s) {
    return std::unexpected(E{E::Bounds{std::move(s).error()}});
  }
  return {};
}

// The bounds from the molecule's topology, smoothed: full rules first, then
// without the 1-5 bounds; on request the last matrix is used unsmoothed.
// False when no matrix smoothed and unsmoothed ones are not accepted.
std::expected<bool, E> topology_bounds(const model::TopologyBlock& topology,
                                       const TopologyBoundsInputs& bounds_inputs, const EmbedParams& params,
                                       EmbeddingInputs& inputs) {
  auto matrix = BoundsMatrix::new_(topology.atom_count());
  if (!matrix) return std::unexpected(E{E::Bounds{std::move(matrix).error()}});
  inputs.bounds = std::move(*matrix);
  if (topology.bond_count() > kMaxBonds) {
    return topology_failure(TopologyBoundsError{
        TopologyBoundsError::Input{"Too many bonds in the molecule, cannot compute 1-4 bounds"}});
  }
  bounds::CoordinateMap map;
  if (params.coord_map) {
    for (const auto& [k, xyz] : *params.coord_map) map[static_cast<uint64_t>(k)] = xyz;
  }
  const double tolerance = map.empty() ? 0.0 : 0.05;
  for (bool set15 : {true, false}) {
    BV_TRY(set_bounds_from_topology(topology, bounds_inputs, params, map, set15, inputs.bounds));
    if (bounds::triangle_smooth_bounds(inputs.bounds, tolerance)) return true;
  }
  if (!params.ignore_smoothing_failures) return false;
  BV_TRY(set_bounds_from_topology(topology, bounds_inputs, params, map, false, inputs.bounds));
  return true;
}

// The caller's thread count ("0 or less": the machine's), capped at the
// number of conformers.
std::expected<int32_t, E> worker_count(const EmbedParams& params, uint32_t count_requested) {
  int32_t threads = params.num_threads;
  if (threads <= 0) {
    auto t = support::platform_threads::num_threads_to_use(threads);
    if (!t) return std::unexpected(E{E::ThreadCount{std::move(t).error()}});
    threads = *t;
  }
  return std::max<int32_t>(1, std::min<int64_t>(threads, std::max<uint32_t>(count_requested, 1)));
}

// Embeds one fragment into every conformer still alive, its atoms' places
// filled in where the attempt succeeds.
std::expected<void, E> embed_fragment(const EmbeddingInputs& inputs, const std::vector<uint64_t>& fragment,
                                      int32_t threads, EmbedParams& params, const Deadline& deadline,
                                      EmbedOutcome& outcome) {
  const auto count_requested = static_cast<uint32_t>(outcome.conformers.size());
  EmbeddingInputs part = fragment_inputs(inputs, fragment);
  part.use_4d = params.use_random_coords || !part.chiral_sets.empty();
  const uint64_t m = fragment.size();
  EmbedRunState run;
  run.max_iterations = params.max_iterations != 0 ? params.max_iterations : static_cast<uint32_t>(10 * m);
  run.basin_thresh = params.use_random_coords ? 1e8 : params.basin_thresh;
  const uint32_t dim = part.use_4d ? 4 : 3;
  std::mutex failures_lock;
  std::vector<std::optional<E>> errors(threads);
  auto worker = [&](int32_t w) {
    std::vector<uint32_t> local(params.track_failures ? kFailureCauseCount : 0, 0);
    for (uint32_t j = static_cast<uint32_t>(w); j < count_requested; j += static_cast<uint32_t>(threads)) {
      auto& c = outcome.conformers[j];
      if (interrupted()) break;
      if (!c.embedded) continue;
      auto seed = conformer_seed(params, j);
      if (!seed) {
        errors[w] = std::move(seed).error();
        break;
      }
      numeric::Points points{std::vector<double>(m * dim, 0.0), dim};
      auto ok = embedding_attempt(points, part, params, run, local, *seed, deadline);
      if (!ok) {
        errors[w] = std::move(ok).error();
        break;
      }
      c.embedded = *ok;
      if (*ok) {
        for (uint64_t a = 0; a < m; ++a) {
          for (int k = 0; k < 3; ++k) c.coords[fragment[a] * 3 + k] = points.point(a)[k];
        }
      }
    }
    if (params.track_failures) {
      std::lock_guard guard(failures_lock);
      for (size_t c = 0; c < kFailureCauseCount; ++c) params.failures[c] += local[c];
    }
  };
  // An interrupt stops the attempts; the run then fails as interrupted
  // instead of reporting the conformers it did not finish.
  support::interrupt::InterruptScope interrupts;
  if (!interrupts.installed()) return std::unexpected(E{E::Input{"cannot install embedding SIGINT handler"}});
  if (threads == 1) {
    worker(0);
  } else {
    std::vector<std::jthread> pool;
    for (int32_t w = 0; w < threads; ++w) pool.emplace_back(worker, w);
  }
  if (interrupted()) return std::unexpected(E{E::Interrupted{}});
  for (auto& e : errors) {
    if (e) return std::unexpected(std::move(*e));
  }
  // Later fragments and later runs read the settings the attempts used.
  params.max_iterations = run.max_iterations;
  params.basin_thresh = run.basin_thresh;
  return {};
}

}  // namespace

std::expected<EmbedOutcome, ConformerGenerationError> embed_multiple_confs(
    const model::TopologyBlock& topology, uint32_t count_requested, EmbedParams& params,
    std::shared_ptr<const forcefield::uff::UffParamTable> uff_table) {
  Deadline deadline;
  if (params.timeout > 0) deadline = std::chrono::steady_clock::now() + std::chrono::seconds(params.timeout);
  if (params.track_failures) params.failures.assign(kFailureCauseCount, 0);
  const uint64_t n = topology.atom_count();
  if (auto ok = check_embed_params(params, n); !ok) return std::unexpected(ok.error());
  if (params.needs_torsion_preferences()) {
    return std::unexpected(E{E::GenerationFailed{GenerationFailure{GenerationFailure::TorsionPreferences{
        TorsionPreferencesError{TorsionPreferencesError::TablesMissing{}}}}}});
  }
  auto valences = valence::update_property_cache(topology, false);
  if (!valences) return std::unexpected(E{E::Valence{std::move(valences).error()}});
  EmbedOutcome outcome;
  if (lacks_explicit_hydrogens(topology, *valences)) {
    outcome.warnings.push_back(EmbedWarning::of(EmbedWarningKind::MissingExplicitHydrogens));
  }
  const auto fragments = embedding_fragments(topology, params.embed_fragments_separately);
  const bool several = fragments.size() > 1;
  if (several && params.coord_map) {
    outcome.warnings.push_back(EmbedWarning::of(EmbedWarningKind::CoordMapIgnored));
  }
  if (several && params.bounds_matrix) {
    outcome.warnings.push_back(EmbedWarning::of(EmbedWarningKind::BoundsMatIgnored));
  }
  auto chemistry = perceive_bond_chemistry<E>(topology, *valences);
  if (!chemistry) return std::unexpected(std::move(chemistry).error());

  EmbeddingInputs inputs;
  if (params.bounds_matrix && !several) {
    inputs.bounds = params.bounds_matrix->clone();
  } else {
    const TopologyBoundsInputs bounds_inputs{chemistry->rings, *valences, chemistry->hybridization,
                                             chemistry->conjugated, uff_table};
    if (!BV_TRY(topology_bounds(topology, bounds_inputs, params, inputs))) {
      outcome.warnings.push_back(EmbedWarning::of_note(EmbedNote::SmoothingFailed));
      outcome.conformers.assign(count_requested, Conformer{});
      return outcome;
    }
  }
  if (auto s = stereo_constraints(topology, chemistry->rings, params, inputs); !s) return std::unexpected(s.error());
  inputs.use_4d = params.use_random_coords || !inputs.chiral_sets.empty();
  const int32_t threads = BV_TRY(worker_count(params, count_requested));

  // Every conformer starts alive; a fragment that fails it ends it.
  outcome.conformers.assign(count_requested, Conformer{true, std::vector<double>(n * 3, 0.0)});
  for (const auto& fragment : fragments) {
    BV_TRY(embed_fragment(inputs, fragment, threads, params, deadline, outcome));
    if (past(deadline)) {
      count(params.failures, EmbeddingFailureCause::Timeout);
      outcome.timed_out = true;
      for (auto& c : outcome.conformers) c = Conformer{};
      return outcome;
    }
  }
  for (auto& c : outcome.conformers) {
    if (!c.embedded) c.coords.clear();
  }
  return outcome;
}

}  // namespace generation
}  // namespace brevantis::conformers
