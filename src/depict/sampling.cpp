/*
 * Improves a finished drawing by random moves: it flips parts about rotatable bonds and swaps
 * branches at atoms with four neighbours. Each sample applies several moves and is scored by how
 * crowded the atoms are, and the best positions seen are written back at the end. The random
 * generator is one object for the process, guarded by a mutex, so a sampling run holds the lock
 * from seeding to its last draw.
 */
#include <algorithm>
#include <cmath>
#include <array>

#include "depict/layout_steps.hpp"
#include "threads/poison_guard.hpp"

namespace brevantis::depict {

namespace {

using E = Coordinate2DLayoutError;

// The minimal-standard linear congruential generator, shared by every
// layout of the process so that a positive seed makes a run reproducible.
struct DepictionRng {
  // Stays within 1 to 2147483646. Zero would map to itself in `advance` and make `state - 1` wrap
  // around.
  uint32_t state = 42;

  // The product needs 64 bits, since 48271 times a state near the modulus does not fit in 32.
  void advance() { state = static_cast<uint32_t>((uint64_t{state} * 48271u) % 2147483647u); }
  double real() {
    double r = 1.0;
    while (r >= 1.0) {
      advance();
      r = static_cast<double>(state - 1) / 2147483646.0;
    }
    return r;
  }
  // Cuts the range into n equal buckets and redraws when a value falls in the leftover at the top.
  // For n = 4 the bucket is 536870911 wide, so only the values 2147483644 and 2147483645 of `state
  // - 1` give 4 and are drawn again. For n of 0 or 1 the generator does not advance.
  size_t index_below(size_t n) {
    if (n <= 1) return 0;
    const uint32_t scale = 2147483646u / static_cast<uint32_t>(n);
    while (true) {
      advance();
      const uint32_t r = (state - 1) / scale;
      if (r <= n - 1) return r;
    }
  }
};

PoisonableMutex rng_mutex;
DepictionRng rng;

struct DegreeFourNode {
  size_t centre;
  std::array<size_t, 4> atoms;
  std::array<size_t, 4> bonds;
};

// Swaps the branch on the first bond with one of the branches beside it, by mirroring both across
// the line through the centre and the midpoint of their inner atoms.
LayoutResult permute(EmbeddedFragment& fragment, const DegreeFourNode& node, DepictionRng& source) {
  auto pos = [&](size_t atom) -> std::expected<Point2D, E> {
    const auto it = fragment.atoms.find(atom);
    if (it == fragment.atoms.end()) return std::unexpected(E(E::AtomNotEmbedded{atom}));
    return it->second.loc;
  };
  const Point2D c = BV_TRY(pos(node.centre));
  const Point2D t0 = BV_TRY(pos(node.atoms[0])) - c;
  const Point2D t1 = BV_TRY(pos(node.atoms[1])) - c;
  const Point2D t2 = BV_TRY(pos(node.atoms[2])) - c;
  const bool perpendicular1 = std::abs(t0.dot(t1)) < 0.001, perpendicular2 = std::abs(t0.dot(t2)) < 0.001;
  size_t second = 0, third = 0;
  // Picks the two bonds taken to lie beside bond 0, leaving out the one opposite. With t0 = (1.5,
  // 0), t1 = (0, 1.5) and t2 = (-1.5, 0), the first dot product is 0 and the second -2.25, so the
  // choice is between bonds 1 and 3.
  if (perpendicular1) {
    second = node.bonds[1];
    third = perpendicular2 ? node.bonds[2] : node.bonds[3];
  } else {
    second = node.bonds[2];
    third = node.bonds[3];
  }
  const size_t chosen = source.real() > 0.5 ? third : second;
  const auto& bonds = fragment.topology().bonds();
  auto far_end = [&](size_t bond) -> std::expected<size_t, E> {
    const auto& b = bonds[bond];
    if (b.begin.value == node.centre) return b.end.value;
    if (b.end.value == node.centre) return b.begin.value;
    return std::unexpected(E(E::CollisionBondInvalid{bond}));
  };
  const size_t x1 = BV_TRY(far_end(node.bonds[0]));
  const size_t x2 = BV_TRY(far_end(chosen));
  const Point2D m = (BV_TRY(pos(x1)) + BV_TRY(pos(x2))) * 0.5;
  std::vector<size_t> branch = atoms_on_side(fragment.topology(), x1, node.centre);
  const std::vector<size_t> other = atoms_on_side(fragment.topology(), x2, node.centre);
  branch.insert(branch.end(), other.begin(), other.end());
  for (const size_t atom : branch) {
    mirror_atom(fragment.atoms[atom], c, m);
  }
  return {};
}

}  // namespace

// Sums the inverse squared distance over the atom pairs of the whole molecule, so a lower score
// means a more open drawing. A pair 2 apart adds 0.25.
std::expected<double, E> sampling_density(const EmbeddedFragment& fragment) {
  const size_t n = fragment.mol->atom_count();
  if (n <= 1) return 0.0;
  std::vector<Point2D> at(n);
  std::vector<bool> placed(n, false);
  for (const auto& [atom, rec] : fragment.atoms) {
    at[atom] = rec.loc;
    placed[atom] = true;
  }
  // The pairs are scored by their larger atom, then their smaller one; the
  // first pair without a distance is the one the error names.
  const size_t missing = static_cast<size_t>(std::find(placed.begin(), placed.end(), false) - placed.begin());
  // If atom 0 is missing, the first pair scored is already (1, 0). If atom 3 is the first one
  // missing, it is (3, 0).
  if (missing < n) return std::unexpected(E(E::UndefinedSamplingDistance{missing == 0 ? 1 : missing, 0}));
  double score = 0.0;
  for (size_t j = 1; j < n; ++j) {
    for (size_t i = 0; i < j; ++i) {
      const double d = (at[i] - at[j]).length();
      // The cap of 1000 equals 1 / 0.001, so coinciding atoms score high without a division by
      // zero.
      score += d * d > 0.001 ? 1.0 / (d * d) : 1000.0;
    }
  }
  return score;
}

LayoutResult sample_flips_and_permutations(EmbeddedFragment& fragment, uint32_t flips_per_sample, uint32_t samples,
                                           int32_t sample_seed, bool permute_degree_four) {
  const LayoutMolecule& mol = *fragment.mol;
  const model::TopologyBlock& t = mol.topology;
  std::vector<size_t> rotatable;
  for (size_t b = 0; b < t.bond_count(); ++b) {
    const auto& bond = t.bonds()[b];
    if (bond.order < model::BondOrder::Double && !mol.is_ring_bond(b) && fragment.holds(bond.begin.value) &&
        fragment.holds(bond.end.value)) {
      rotatable.push_back(b);
    }
  }
  std::vector<DegreeFourNode> nodes;
  if (permute_degree_four) {
    for (size_t a = 0; a < t.atom_count(); ++a) {
      const auto row = t.adjacency().neighbors(a);
      // Ring atoms are left out because their branches are joined and cannot be swapped
      // separately.
      if (row.size() != 4 || !mol.rings.atom_rings_of(a).empty()) continue;
      DegreeFourNode node{a, {}, {}};
      bool usable = true;
      for (size_t k = 0; k < 4; ++k) {
        node.atoms[k] = row[k].neighbor.value;
        node.bonds[k] = row[k].bond.value;
        const auto it = fragment.atoms.find(node.atoms[k]);
        if (it == fragment.atoms.end() || it->second.fixed) usable = false;
      }
      if (usable) nodes.push_back(node);
    }
  }
  const size_t n = rotatable.size() + nodes.size();
  // Returns before the lock, so a fragment with nothing to move neither reseeds nor advances the
  // shared generator.
  if (n == 0) return {};

  PoisonGuard guard(rng_mutex);
  if (guard.poisoned()) return std::unexpected(E(E::RngPoisoned{}));
  // A seed of zero or less continues from the state the previous run left. The value 2147483647
  // equals the modulus and would reach state 0 on the first step, so 1 stands in for it.
  if (sample_seed > 0) rng.state = sample_seed == 2147483647 ? 1u : static_cast<uint32_t>(sample_seed);
  const size_t k = std::min<size_t>(flips_per_sample, n);
  double best = BV_TRY(sampling_density(fragment));
  std::map<size_t, Point2D> best_positions;
  for (const auto& [atom, rec] : fragment.atoms) best_positions[atom] = rec.loc;
  // Samples build on one another: each starts from where the last one ended, not from the best
  // drawing. Moves are drawn with replacement, so one bond may be flipped twice in a sample. A
  // failing move returns at once and leaves the fragment as it then stands.
  for (uint32_t s = 0; s < samples; ++s) {
    for (size_t f = 0; f < k; ++f) {
      const size_t i = rng.index_below(n);
      if (i < rotatable.size()) {
        BV_TRY(fragment.flip_about_bond(rotatable[i], true));
      } else {
        BV_TRY(permute(fragment, nodes[i - rotatable.size()], rng));
      }
    }
    const double score = BV_TRY(sampling_density(fragment));
    // The margin keeps rounding noise from counting as an improvement.
    if (best - score > 0.0001) {
      best = score;
      for (const auto& [atom, rec] : fragment.atoms) best_positions[atom] = rec.loc;
    }
  }
  // When no sample did better, this restores the starting positions.
  for (auto& [atom, rec] : fragment.atoms) rec.loc = best_positions[atom];
  return {};
}

}  // namespace brevantis::depict
