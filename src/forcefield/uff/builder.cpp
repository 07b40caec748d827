/*
 * Turns a molecule, its valence rows and one conformer's coordinates into a UFF force field. Setup
 * obtains the parameter table, types the atoms and checks the valence rows; then terms are
 * appended to the force field in a fixed order: bonds, angles, five-coordinate angles, van der
 * Waals pairs, torsions, inversions. Atoms share one index across topology, parameter rows and
 * positions, and a null parameter row means an untyped atom. The force field views the caller's
 * coordinates instead of copying them. The conformer template path leaves out the terms that
 * depend on geometry and returns the objects that choose them per geometry.
 */
#include "forcefield/uff/builder.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>
#include <numbers>

#include "forcefield/torsion_query.hpp"
#include "matrices/distance_matrix.hpp"
#include "paths/components.hpp"
#include "valence/valence_errors.hpp"

namespace brevantis::forcefield::uff {

namespace {

using model::BondOrder;
using model::Hybridization;
using Prep = UffPreparationError;
using Kernel = ForceFieldKernelError;

// Terms and matrix cells store indices as uint32_t, so a size_t index is compared with this limit
// before a narrowing cast; without the test a large index would silently wrap to another atom.
constexpr uint64_t kIndexLimit = std::numeric_limits<uint32_t>::max();

// 2-bit cells over the packed upper triangle: 0 bonded, 1 one atom apart,
// 3 farther. Only the high bit is read.
class NeighborMatrix {
 public:
  // Starts with each pair marked farther, then walks the bonds and lowers the pairs that are one
  // or two bonds apart. Atoms in different fragments are never reached by the walk and so stay
  // farther.
  static std::expected<NeighborMatrix, Prep> build(const model::TopologyBlock& topology) {
    const uint64_t n = topology.atom_count();
    // The first test must come first: it keeps n * (n + 1) from wrapping in 64 bits. The product
    // is the matrix size in bits and must itself fit 32 bits, which allows at most 65535 atoms
    // (65535 * 65536 = 4294901760).
    if (n >= kIndexLimit || n * (n + 1) > kIndexLimit || n * (n + 1) == 0) {
      // An empty molecule also gives a zero product, but that is no overflow: it gets a matrix
      // without cells.
      if (n == 0) return NeighborMatrix(0);
      return std::unexpected(Prep::NeighborMatrixIndexOverflow{n});
    }
    // Rounds n * (n + 1) bits up to whole bytes: n(n + 1)/2 cells of two bits each. With n = 5
    // that is 30 bits, and 29 / 8 + 1 = 4 bytes.
    const uint64_t bytes = (n * (n + 1) - 1) / 8 + 1;
    NeighborMatrix m(n);
    try {
      // All bits set makes each cell 3, so pairs the loop below does not touch already read as
      // farther. A failed allocation becomes an error value rather than an exception.
      m.cells_.assign(bytes, 0xFF);
    } catch (const std::bad_alloc&) {
      return std::unexpected(Prep::NeighborMatrixAllocationFailed{bytes});
    }
    const auto& adjacency = topology.adjacency();
    for (const model::Bond& bond : topology.bonds()) {
      const size_t b = bond.begin.value, e = bond.end.value;
      // In a three-membered ring a pair is both bonded and one atom apart, so a later bond may
      // overwrite this 0 with 1. The result is unaffected, because the high bit is clear in both
      // values.
      if (auto ok = m.set(b, e, 0); !ok) return std::unexpected(std::move(ok.error()));
      for (const auto& entry : adjacency.neighbors(b)) {
        // Skips the bond itself; otherwise the pair (e, e) would be marked here and (b, b) in the
        // loop below.
        if (entry.bond == bond.id) continue;
        if (auto ok = m.set(entry.neighbor.value, e, 1); !ok) return std::unexpected(std::move(ok.error()));
      }
      for (const auto& entry : adjacency.neighbors(e)) {
        if (entry.bond == bond.id) continue;
        if (auto ok = m.set(b, entry.neighbor.value, 1); !ok) return std::unexpected(std::move(ok.error()));
      }
    }
    return m;
  }

  // True when the pair is at least three bonds apart or not connected at all, so the end atoms of
  // a torsion count as farther unless a ring brings them closer. The order of i and j does not
  // matter.
  std::expected<bool, Prep> farther(size_t i, size_t j) const {
    auto pos = neighbor_matrix_index(n_, i, j);
    if (!pos) return std::unexpected(std::move(pos.error()));
    auto byte = byte_of(*pos);
    if (!byte) return std::unexpected(std::move(byte.error()));
    return ((cells_[*byte] >> (2 * (*pos % 4))) & 2) != 0;
  }

 private:
  explicit NeighborMatrix(uint64_t n) : n_(n) {}

  // Four cells share a byte, so cell 7 lies in byte 1. The bounds check makes a bad position an
  // error instead of a read or write outside the vector.
  std::expected<size_t, Prep> byte_of(uint32_t pos) const {
    const size_t byte = pos / 4;
    if (byte >= cells_.size())
      return std::unexpected(Prep::NeighborMatrixStorageOutOfRange{pos, byte, cells_.size()});
    return byte;
  }

  std::expected<void, Prep> set(size_t i, size_t j, uint8_t value) {
    auto pos = neighbor_matrix_index(n_, i, j);
    if (!pos) return std::unexpected(std::move(pos.error()));
    auto byte = byte_of(*pos);
    if (!byte) return std::unexpected(std::move(byte.error()));
    const unsigned shift = 2 * (*pos % 4);
    // Both bits of the cell are cleared before the new value goes in, since a plain OR could not
    // lower the initial 3. For cell 7 the shift is 6, the top two bits of its byte.
    cells_[*byte] =
        static_cast<uint8_t>((cells_[*byte] & ~(3u << shift)) | (static_cast<unsigned>(value) << shift));
    return {};
  }

  uint64_t n_;
  // Four pairs per byte, lowest cell in the lowest bits.
  std::vector<uint8_t> cells_;
};

// Shortening of a bond between atoms of unequal GMP_Xi. It is zero when both values are equal,
// symmetric in a and b, and rest_length subtracts it.
double electronegativity_correction(const UffAtomParams& a, const UffAtomParams& b) {
  const double d = std::sqrt(a.GMP_Xi) - std::sqrt(b.GMP_Xi);
  return a.r1 * b.r1 * d * d / (a.GMP_Xi * a.r1 + b.GMP_Xi * b.r1);
}

// Oxygen, sulfur, selenium, tellurium and polonium, by atomic number.
bool in_group_16(uint8_t z) { return z == 8 || z == 16 || z == 34 || z == 52 || z == 84; }

// Relies on a bond id being the position of that bond in bonds().
const model::Bond& bond_of(const model::TopologyBlock& t, AdjacencyEntry e) {
  return t.bonds()[e.bond.value];
}

// Adds one stretch term per bond whose two atoms are both typed. The first failing bond ends the
// walk, and terms pushed before it stay in ff.
std::expected<void, Prep> add_bonds(ForceField& ff, const model::TopologyBlock& topology,
                                    std::span<const UffAtomParams* const> params) {
  const uint64_t n = ff.positions.size();
  for (const model::Bond& bond : topology.bonds()) {
    const size_t b = bond.begin.value, e = bond.end.value;
    // An untyped atom removes its bonds from the force field without an error; typing has already
    // reported it as a diagnostic.
    if (!params[b] || !params[e]) continue;
    auto bo = bond_order_of(bond);
    if (!bo) return std::unexpected(std::move(bo.error()));
    if (b > kIndexLimit || e > kIndexLimit)
      return std::unexpected(Prep::SourceBondIndexOverflow{std::max(b, e)});
    if (b >= n) {
      return std::unexpected(Prep::ForceFieldKernel{
          Kernel::BondIndexOutOfRange{BondTermArgument::First, static_cast<uint32_t>(b), n}});
    }
    if (e >= n) {
      return std::unexpected(Prep::ForceFieldKernel{
          Kernel::BondIndexOutOfRange{BondTermArgument::Second, static_cast<uint32_t>(e), n}});
    }
    // Must precede rest_length, which takes the logarithm of the bond order. A bond whose order
    // converts to 0 therefore fails the build instead of being skipped.
    if (*bo <= 0.0) return std::unexpected(Prep::ForceFieldKernel{Kernel::BadBondOrder{}});
    const double r0 = rest_length(*params[b], *params[e], *bo);
    // The force constant follows from the rest length just computed, with the inverse cube of r0,
    // so a higher bond order shortens r0 and stiffens the bond.
    const double kb = 664.12 * params[b]->Z1 * params[e]->Z1 / (r0 * r0 * r0);
    ff.contribs.push_back(
        std::make_unique<UffBondStretchContrib>(r0, kb, static_cast<uint32_t>(b), static_cast<uint32_t>(e)));
  }
  return {};
}

// Picks the angle form from the hybridization of the centre j. Codes up to 4 become the order of
// the term; codes 30 and above mark small rings, and make_angle_bend turns them into a fixed angle
// with order 0.
uint32_t angle_code(const model::TopologyBlock& topology, const rings::RingInfo& rings, size_t i, size_t j,
                    size_t k) {
  switch (topology.atoms()[j].properties.hybridization) {
    case Hybridization::Sp:
      return 1;
    // The four-fold form has its minima at 90 and 180 degrees, as a square
    // planar centre needs for its cis and trans pairs alike; the general
    // form with theta0 = 90 would put every trans pair at its maximum.
    case Hybridization::Sp2d:
    case Hybridization::Sp3d2:
      return 4;
    case Hybridization::Sp2: {
      // Size 3 is tried before size 4, so a centre in rings of both sizes is treated by its
      // three-membered ring.
      for (size_t size : {size_t{3}, size_t{4}}) {
        if (!rings.is_atom_in_ring_of_size(j, size)) continue;
        // Counts how many of the two outer atoms are in a ring of that size. For a centre in a
        // three-membered ring, two ring neighbours give 35 (60 degrees) and one gives 30 (150
        // degrees); for size 4 the codes are 45 (90 degrees) and 40 (135 degrees).
        const int members = rings.is_atom_in_ring_of_size(i, size) + rings.is_atom_in_ring_of_size(k, size);
        if (members == 0) return 3;
        return size == 3 ? (members == 2 ? 35 : 30) : (members == 2 ? 45 : 40);
      }
      return 3;
    }
    default:
      return 0;
  }
}

// Visits each centre j and each unordered pair of its neighbours once, because c starts after a. A
// centre with four neighbours gives six angles when all atoms are typed.
std::expected<void, Prep> add_angles(ForceField& ff, const model::TopologyBlock& topology,
                                     std::span<const UffAtomParams* const> params,
                                     const rings::RingInfo& rings) {
  const uint64_t n = ff.positions.size();
  for (size_t j = 0; j < topology.atom_count(); ++j) {
    const auto row = topology.adjacency().neighbors(j);
    if (!params[j] || row.size() < 2) continue;
    // Five-coordinate Sp3d centres get no angles here. add_tbp_angles or the template's
    // UffTbpAngles handles them, so adding them here as well would count them twice.
    const bool tbp = row.size() == 5 && topology.atoms()[j].properties.hybridization == Hybridization::Sp3d;
    for (size_t a = 0; a < row.size(); ++a) {
      for (size_t c = a + 1; c < row.size(); ++c) {
        const size_t i = row[a].neighbor.value, k = row[c].neighbor.value;
        if (!params[i] || !params[k] || tbp) continue;
        const uint32_t code = angle_code(topology, rings, i, j, k);
        auto bo_ij = bond_order_of(bond_of(topology, row[a]));
        if (!bo_ij) return std::unexpected(std::move(bo_ij.error()));
        auto bo_jk = bond_order_of(bond_of(topology, row[c]));
        if (!bo_jk) return std::unexpected(std::move(bo_jk.error()));
        // Checks the largest index before the casts below. The range check against the position
        // count follows inside make_angle_bend.
        if (std::max({i, j, k}) > kIndexLimit)
          return std::unexpected(Prep::SourceAngleIndexOverflow{std::max({i, j, k})});
        auto term = builder::make_angle_bend(n, static_cast<uint32_t>(i), static_cast<uint32_t>(j),
                                             static_cast<uint32_t>(k), *params[i], *bo_ij, *bo_jk, *params[j],
                                             *params[k], code);
        if (!term) return std::unexpected(Prep::ForceFieldKernel{std::move(term.error())});
        ff.contribs.push_back(std::make_unique<UffAngleBendContrib>(std::move(*term)));
      }
    }
  }
  return {};
}

// Runs both halves of the pair selection in a row: prepare depends on the topology and the
// parameters, within on the current positions. The template keeps the first half and leaves the
// second for later.
std::expected<void, UffNonbondedError> add_vdw_pairs(ForceField& ff, const model::TopologyBlock& topology,
                                                     std::span<const UffAtomParams* const> params,
                                                     const UffBuildOptions& options) {
  auto pairs = builder::UffVdwPairs::prepare(topology, params, options.ignore_interfragment_interactions);
  if (!pairs) return std::unexpected(std::move(pairs.error()));
  for (auto& term : pairs->within(ff.positions, options.vdw_threshold))
    ff.contribs.push_back(std::move(term));
  return {};
}

struct TorsionParams {
  // Value for the central bond as a whole; add_torsions divides it by the number of torsions about
  // that bond.
  double v;
  double cos_term;
  uint32_t order;
};

// Chooses constant, sign and periodicity from the central bond. Both j and k must be typed and
// each be Sp2 or Sp3, which add_torsions ensures. The outer atoms i and l count by hybridization
// alone, so they may be untyped.
TorsionParams torsion_params(const model::TopologyBlock& topology,
                             std::span<const UffAtomParams* const> params, size_t i, size_t j, size_t k,
                             size_t l, double bo) {
  const auto& atoms = topology.atoms();
  const Hybridization hj = atoms[j].properties.hybridization, hk = atoms[k].properties.hybridization;
  const UffAtomParams& pj = *params[j];
  const UffAtomParams& pk = *params[k];
  if (hj == Hybridization::Sp3 && hk == Hybridization::Sp3) {
    const uint8_t zj = atoms[j].element, zk = atoms[k].element;
    // A single bond between two group 16 atoms gets a twofold term with fixed constants instead of
    // the V1 values. Oxygen next to sulfur gives sqrt(2.0 * 6.8), about 3.69.
    if (bo == 1.0 && in_group_16(zj) && in_group_16(zk)) {
      const double wj = zj == 8 ? 2.0 : 6.8, wk = zk == 8 ? 2.0 : 6.8;
      return {std::sqrt(wj * wk), -1.0, 2};
    }
    return {std::sqrt(pj.V1 * pk.V1), -1.0, 3};
  }
  if (hj == Hybridization::Sp2 && hk == Hybridization::Sp2) {
    // At bond order 1 the logarithm is zero and the factor is 1; at order 2 it is 1 + 4.18 *
    // 0.693, about 3.90, so a double bond resists twisting far more.
    return {5.0 * std::sqrt(pj.U1 * pk.U1) * (1.0 + 4.18 * std::log(bo)), 1.0, 2};
  }
  // From here on exactly one of j and k is Sp3 and the other Sp2, as the two equal cases have
  // returned. The special cases below hold for single bonds.
  if (bo != 1.0) return {1.0, 1.0, 6};
  const size_t sp3 = hj == Hybridization::Sp3 ? j : k;
  const size_t sp2 = sp3 == j ? k : j;
  // Must be tested before the end-atom case below, as a torsion can meet both conditions and this
  // one wins. The constant is the Sp2 pair formula at bond order 1, where its logarithm vanishes.
  if (in_group_16(atoms[sp3].element) && !in_group_16(atoms[sp2].element)) {
    return {5.0 * std::sqrt(pj.U1 * pk.U1), -1.0, 2};
  }
  // Depends on the outer atoms, so torsions about the same central bond can get different
  // constants and periodicities.
  if (atoms[i].properties.hybridization == Hybridization::Sp2 ||
      atoms[l].properties.hybridization == Hybridization::Sp2) {
    return {2.0, -1.0, 3};
  }
  return {1.0, 1.0, 6};
}

bool sp2_or_sp3(Hybridization h) { return h == Hybridization::Sp2 || h == Hybridization::Sp3; }

// Walks the matched central bonds and collects the torsions about each one before pushing them,
// because the force constant of each depends on how many there are.
std::expected<void, Prep> add_torsions(ForceField& ff, const model::TopologyBlock& topology,
                                       std::span<const UffAtomParams* const> params,
                                       const rings::RingInfo& rings, const UffMoleculeValence& valence) {
  // The query takes an owning cache, so the two rows are copied out of the caller's spans.
  const valence::ValenceCache cache{
      std::vector<int32_t>(valence.explicit_valence.begin(), valence.explicit_valence.end()),
      std::vector<int32_t>(valence.implicit_hydrogens.begin(), valence.implicit_hydrogens.end())};
  auto matches = torsion_bond_matches(topology, rings, cache);
  if (!matches) return std::unexpected(Prep::TorsionBondQuery{std::move(matches.error())});
  const uint64_t n = ff.positions.size();
  const auto& atoms = topology.atoms();
  std::vector<UffTorsionContrib> collected;
  for (const auto& [j, k] : *matches) {
    // Only the central atoms need parameter rows, since torsion_params reads no others.
    if (!params[j] || !params[k]) continue;
    auto found = central_bond_entry(topology, j, k);
    if (!found) return std::unexpected(Prep::TorsionBondQuery{std::move(found.error())});
    const AdjacencyEntry* central = *found;
    const Hybridization hj = atoms[j].properties.hybridization, hk = atoms[k].properties.hybridization;
    // Keeps torsion_params within its precondition: an Sp centre, for example, would otherwise
    // fall into the mixed branch and be taken for Sp2 or Sp3.
    if (!sp2_or_sp3(hj) || !sp2_or_sp3(hk)) continue;
    // The buffer is reused between bonds. Without the clear, the terms of the previous bond would
    // be pushed again and the divisor would be too large.
    collected.clear();
    auto walked = for_each_torsion_about(
        topology, *central, j, k, [&](size_t i, size_t l) -> std::expected<void, Prep> {
          if (std::max({i, j, k, l}) > kIndexLimit) {
            return std::unexpected(Prep::SourceTorsionIndexOverflow{std::max({i, j, k, l})});
          }
          auto bo = bond_order_of(bond_of(topology, *central));
          if (!bo) return std::unexpected(std::move(bo.error()));
          const std::array<size_t, 4> idx{i, j, k, l};
          for (size_t a = 0; a < 4; ++a) {
            if (idx[a] >= n) {
              // The cast relies on the enumerators of TorsionTermArgument being numbered 0 to 3 in
              // the order i, j, k, l.
              return std::unexpected(Prep::ForceFieldKernel{Kernel::TorsionIndexOutOfRange{
                  static_cast<TorsionTermArgument>(a), static_cast<uint32_t>(idx[a]), n}});
            }
          }
          // A repeated atom leaves no dihedral angle to measure, so it ends the build with an
          // error rather than being skipped.
          if (i == j || i == k || i == l || j == k || j == l || k == l) {
            return std::unexpected(Prep::ForceFieldKernel{Kernel::TorsionDegeneratePoints{}});
          }
          const TorsionParams p = torsion_params(topology, params, i, j, k, l, *bo);
          UffTorsionContrib t;
          t.force_constant = p.v;
          t.cos_term = p.cos_term;
          t.idx1 = static_cast<uint32_t>(i);
          t.idx2 = static_cast<uint32_t>(j);
          t.idx3 = static_cast<uint32_t>(k);
          t.idx4 = static_cast<uint32_t>(l);
          t.order = p.order;
          collected.push_back(t);
          return {};
        });
    if (!walked) return walked;
    for (auto& t : collected) {
      // Shares the barrier among the torsions about the bond. With three outer atoms on either
      // side there are nine, each with a ninth of the value. An empty list skips the loop, so
      // there is no division by zero.
      t.force_constant /= static_cast<double>(collected.size());
      ff.contribs.push_back(std::make_unique<UffTorsionContrib>(t));
    }
  }
  return {};
}

// Adds the terms that govern how far a three-coordinate centre leaves the plane of its neighbours.
// The parameter rows are checked for length alone, so an untyped centre still gets its inversions.
std::expected<void, Prep> add_inversions(ForceField& ff, const model::TopologyBlock& topology,
                                         std::span<const UffAtomParams* const> params) {
  const size_t n_atoms = topology.atom_count();
  if (params.size() != n_atoms) return std::unexpected(Prep::ParamsLengthMismatch{n_atoms, params.size()});
  const uint64_t n = ff.positions.size();
  const auto& atoms = topology.atoms();
  for (size_t c = 0; c < n_atoms; ++c) {
    const uint8_t z = atoms[c].element;
    // Carbon, nitrogen, oxygen, phosphorus, arsenic, antimony and bismuth can be centres. The
    // first three must also be Sp2, which the z <= 8 test below enforces; the heavier ones qualify
    // with any hybridization.
    if (z != 6 && z != 7 && z != 8 && z != 15 && z != 33 && z != 51 && z != 83) continue;
    const auto row = topology.adjacency().neighbors(c);
    if (row.size() != 3) continue;
    if (z <= 8 && atoms[c].properties.hybridization != Hybridization::Sp2) continue;
    const size_t u = row[0].neighbor.value, v = row[1].neighbor.value, w = row[2].neighbor.value;
    // Set for a carbon with an Sp2 oxygen neighbour, and passed on to the contribution.
    bool carbonyl = false;
    if (z == 6) {
      for (const auto& e : row) {
        const model::Atom& nb = atoms[e.neighbor.value];
        if (nb.element == 8 && nb.properties.hybridization == Hybridization::Sp2) carbonyl = true;
      }
    }
    if (std::max({u, v, w, c}) > kIndexLimit) {
      return std::unexpected(Prep::SourceInversionIndexOverflow{std::max({u, v, w, c})});
    }
    const auto cu = static_cast<uint32_t>(u), cv = static_cast<uint32_t>(v), cw = static_cast<uint32_t>(w),
               cc = static_cast<uint32_t>(c);
    // Three terms per centre, so that each neighbour takes the last place once: w, then v, then u.
    // The centre cc is passed second in each of them.
    for (const auto& [a, b, d] : {std::array{cu, cv, cw}, std::array{cu, cw, cv}, std::array{cv, cw, cu}}) {
      auto term = UffInversionContrib::new_(n, a, cc, b, d, z, carbonyl);
      if (!term) return std::unexpected(Prep::InversionContribution{std::move(term.error())});
      ff.contribs.push_back(std::make_unique<UffInversionContrib>(std::move(*term)));
    }
  }
  return {};
}

// Wraps a preparation error in the two outer error layers, so setup code can return it directly.
std::unexpected<UffForceFieldError> prep_failure(Prep e) {
  return std::unexpected<UffForceFieldError>(
      UffForceFieldError::Construction{UffBuilderError::Builder{std::move(e)}});
}

// Setup steps 1-5: table, typing, and the checks of the valence rows.
std::expected<std::pair<std::shared_ptr<const UffParamTable>, UffTypingResult>, UffForceFieldError> prepare(
    const model::TopologyBlock& topology, const UffMoleculeValence& valence,
    const std::optional<UffPreparedValence>& prepared, const UffBuildOptions& options,
    std::vector<UffDiagnostic>& diagnostics) {
  // A table given in the options is used as it is; otherwise the default one is loaded. Sharing
  // ownership lets the table outlive this call together with the rows that point into it.
  auto table =
      options.table
          ? std::expected<std::shared_ptr<const UffParamTable>, UffParameterTableError>(options.table)
          : load_parameter_table();
  if (!table) return std::unexpected(UffForceFieldError::ParameterTable{std::move(table.error())});
  const size_t n = topology.atom_count();
  if (prepared) {
    if (prepared->total_valence.size() != n) {
      return std::unexpected(UffForceFieldError::Typing{UffTypingError::PreparedStateLength{
          UffPreparedStateInput::TotalValence, n, prepared->total_valence.size()}});
    }
    // A null pointer counts as length 0, so it is accepted only for a molecule without atoms.
    const size_t conj = prepared->has_conjugated_bond ? prepared->has_conjugated_bond->size() : 0;
    if (conj != n) {
      return std::unexpected(UffForceFieldError::Typing{
          UffTypingError::PreparedStateLength{UffPreparedStateInput::ConjugatedBondPresence, n, conj}});
    }
  }
  // Typing reads these rows, so their lengths are checked first.
  if (valence.explicit_valence.size() != n) {
    return prep_failure(
        Prep::ValenceAssignmentLengthMismatch{ValenceField::Explicit, n, valence.explicit_valence.size()});
  }
  if (valence.implicit_hydrogens.size() != n) {
    return prep_failure(Prep::ValenceAssignmentLengthMismatch{ValenceField::ImplicitHydrogen, n,
                                                              valence.implicit_hydrogens.size()});
  }
  // Prepared facts take precedence for typing. The molecule's own valence rows are still required,
  // as the hydrogen check below and the torsion query read them.
  const UffValenceSource source = prepared ? UffValenceSource(*prepared) : UffValenceSource(valence);
  auto typed = atom_typer::uff_atom_label(topology, source, nullptr, **table, diagnostics);
  if (!typed) return std::unexpected(UffForceFieldError::Typing{std::move(typed.error())});
  for (size_t i = 0; i < n; ++i) {
    const model::Atom& atom = topology.atoms()[i];
    const int32_t implicit = valence.implicit_hydrogens[i];
    // An atom flagged no_implicit skips the range checks. For others the count must lie in 0 to
    // 127; a negative one is reported as its unsigned image, so -1 appears as 4294967295.
    if (!atom.properties.no_implicit) {
      if (implicit < 0) {
        return prep_failure(Prep::SourceValencePrecondition{atom.id, ValenceField::ImplicitHydrogen,
                                                            static_cast<uint32_t>(implicit)});
      }
      if (implicit > 127) {
        return prep_failure(Prep::SourceValenceOutOfRange{atom.id, ValenceField::ImplicitHydrogen,
                                                          static_cast<uint32_t>(implicit)});
      }
    }
    if (atom.properties.explicit_hydrogens > 0 || implicit > 0) {
      // One warning speaks for the whole molecule, hence no atom id and the break. It comes after
      // the typing diagnostics, and hydrogens without their own atoms do not stop the build.
      diagnostics.push_back({std::nullopt, std::string(kMissingHydrogens), UffDiagnosticSeverity::Warning});
      break;
    }
  }
  // Moving the shared pointer does not move the table itself, so the row pointers in the typing
  // stay valid as long as the pair is kept together.
  return std::pair{std::move(*table), std::move(*typed)};
}

}  // namespace

// Converts the bond type to a number; a type without one becomes an error that names the bond.
std::expected<double, UffPreparationError> bond_order_of(const model::Bond& bond) {
  auto bo = matrices::bond_order_number(bond.order);
  if (!bo) return std::unexpected(Prep::Valence{valence::ValenceError::BadBondType{bond.id, bond.order}});
  return *bo;
}

// Sum of the radii, corrected for bond order and for electronegativity. The order must be
// positive, which callers check beforehand. With r1 = 0.7 on both sides and equal GMP_Xi, order 1
// gives 1.4 and order 2 gives 1.4 - 0.1332 * 1.4 * 0.693, about 1.27.
double rest_length(const UffAtomParams& a, const UffAtomParams& b, double bo) {
  const double r_bo = -0.1332 * (a.r1 + b.r1) * std::log(bo);
  return a.r1 + b.r1 + r_bo - electronegativity_correction(a, b);
}

// Position of a pair in the upper triangle stored row by row with the diagonal included. The
// arguments may come in either order. For n = 5 the pair (3, 1) has lo = 1, hi = 3 and span = 8,
// so the index is 1 * 4 + 3 = 7: row 0 fills 0 to 4 and row 1 starts at 5 with (1, 1).
std::expected<uint32_t, UffPreparationError> neighbor_matrix_index(uint64_t n, uint64_t i, uint64_t j) {
  if (i >= n || j >= n) return std::unexpected(Prep::NeighborMatrixIndexOutOfRange{n, i, j});
  if (n > kIndexLimit || n * (n + 1) > kIndexLimit || n * (n + 1) == 0) {
    return std::unexpected(Prep::NeighborMatrixIndexOverflow{n});
  }
  const uint64_t lo = std::min(i, j), hi = std::max(i, j);
  const uint64_t span = 2 * n - lo - 1;
  // Computes lo * span / 2 by halving whichever factor is even. When lo is odd, span = 2n - lo - 1
  // is even, so neither branch loses a remainder.
  const uint64_t row_start = lo % 2 == 0 ? (lo / 2) * span : lo * (span / 2);
  const uint64_t index = row_start + hi;
  if (index > kIndexLimit) return std::unexpected(Prep::NeighborMatrixIndexOverflow{n});
  return static_cast<uint32_t>(index);
}

namespace builder {

// Builds the term for the angle at j from the parameters of its three atoms and the code from
// angle_code. Repeated atoms are reported before indices out of range.
std::expected<UffAngleBendContrib, ForceFieldKernelError> make_angle_bend(
    uint64_t n, uint32_t i, uint32_t j, uint32_t k, const UffAtomParams& pi, double bo_ij, double bo_jk,
    const UffAtomParams& pj, const UffAtomParams& pk, uint32_t code) {
  if (i == j || j == k || i == k) return std::unexpected(Kernel::AngleDegeneratePoints{});
  const std::array<uint32_t, 3> idx{i, j, k};
  for (size_t a = 0; a < 3; ++a) {
    if (idx[a] >= n) {
      return std::unexpected(Kernel::AngleIndexOutOfRange{static_cast<AngleTermArgument>(a), idx[a], n});
    }
  }
  // In radians, taken from the centre's row unless a ring code replaces it below.
  double theta0 = pj.theta0;
  uint32_t order = code;
  switch (code) {
    case 30:
      theta0 = 5.0 * std::numbers::pi / 6.0;
      break;
    case 35:
      theta0 = std::numbers::pi / 3.0;
      break;
    case 40:
      theta0 = 3.0 * std::numbers::pi / 4.0;
      break;
    case 45:
      theta0 = std::numbers::pi / 2.0;
      break;
    default:
      break;
  }
  // The ring codes have served their purpose once theta0 is set; from here the term uses the
  // general form, like code 0.
  if (code > 29) order = 0;
  // Written as a negated comparison so that NaN is refused along with zero and negative orders,
  // before rest_length takes the logarithm.
  if (!(bo_ij > 0.0) || !(bo_jk > 0.0)) return std::unexpected(Kernel::BadBondOrder{});
  const double r_ij = rest_length(pi, pj, bo_ij);
  const double r_jk = rest_length(pj, pk, bo_jk);
  const double cos0 = std::cos(theta0);
  // Distance between the outer atoms at the ideal angle, by the law of cosines. The force constant
  // needs it, so theta0 must be final by now.
  const double r_ik = std::sqrt(r_ij * r_ij + r_jk * r_jk - 2.0 * r_ij * r_jk * cos0);
  const double r_ik5 = std::pow(r_ik, 5);
  UffAngleBendContrib t;
  // The product r_ij * r_jk cancels the first divisor in exact arithmetic. Simplifying the
  // expression can still change the last bits of the result.
  t.force_constant = (664.12 / (r_ij * r_jk)) * (pi.Z1 * pk.Z1 / r_ik5) * r_ij * r_jk *
                     (3.0 * r_ij * r_jk * (1.0 - cos0 * cos0) - r_ik * r_ik * cos0);
  // Coefficients of c0 + c1 cos(t) + c2 cos(2t), chosen so that the sum is zero at theta0. For 120
  // degrees c2 = 1/3, c1 = 2/3 and c0 = 1/2, and 1/2 - 1/3 - 1/6 = 0. Other orders leave the
  // coefficients untouched.
  if (order == 0) {
    const double sin0_sq = std::sin(theta0) * std::sin(theta0);
    // The floor prevents a division by zero when theta0 is near 180 degrees; c2 is then capped at
    // 2.5e7.
    t.c2 = 1.0 / (4.0 * std::max(sin0_sq, 1e-8));
    t.c1 = -4.0 * t.c2 * cos0;
    t.c0 = t.c2 * (2.0 * cos0 * cos0 + 1.0);
  }
  t.theta0 = theta0;
  t.idx1 = i;
  t.idx2 = j;
  t.idx3 = k;
  t.order = order;
  return t;
}

namespace {

// Without `with_geometry_terms` the van der Waals pairs and the angles of
// five-coordinate centres are left to a caller that chooses them for each
// geometry.
std::expected<void, UffBuilderError> build_terms(ForceField& ff, const model::TopologyBlock& topology,
                                                 std::span<model::Point3D> rows, uint64_t conformer_id,
                                                 std::span<const UffAtomParams* const> params,
                                                 const rings::RingInfo& rings,
                                                 const UffMoleculeValence& valence,
                                                 const UffBuildOptions& options, bool with_geometry_terms) {
  auto fail = [](Prep e) { return std::unexpected(UffBuilderError::Builder{std::move(e)}); };
  const size_t n = topology.atom_count();
  // The row count is not compared when there are no atoms. Otherwise it must match exactly, as the
  // next loop reads one row per atom.
  if (n > 0 && rows.size() != n) {
    return fail(Prep::SelectedConformerCoordinateCountMismatch{conformer_id, n, rows.size()});
  }
  // Stores views into the caller's rows, so these must outlive ff and must not be reallocated.
  // Atom indices double as position indices, so ff has to arrive without positions.
  for (size_t a = 0; a < n; ++a) ff.positions.emplace_back(rows[a].data(), 3);
  if (params.size() != n) return fail(Prep::ParamsLengthMismatch{n, params.size()});
  // The helpers return at the first error, and terms appended up to then remain in ff, so a failed
  // force field should be dropped.
  if (auto ok = add_bonds(ff, topology, params); !ok) return fail(std::move(ok.error()));
  if (auto ok = add_angles(ff, topology, params, rings); !ok) return fail(std::move(ok.error()));
  if (with_geometry_terms) {
    if (auto ok = add_tbp_angles(ff, topology, rows, params); !ok) return fail(std::move(ok.error()));
  }
  if (with_geometry_terms) {
    // Kept apart from the other steps because its failure has a different type and maps to the
    // Nonbonded alternative.
    if (auto ok = add_vdw_pairs(ff, topology, params, options); !ok) {
      return std::unexpected(UffBuilderError::Nonbonded{std::move(ok.error())});
    }
  }
  if (auto ok = add_torsions(ff, topology, params, rings, valence); !ok) return fail(std::move(ok.error()));
  if (auto ok = add_inversions(ff, topology, params); !ok) return fail(std::move(ok.error()));
  return {};
}

}  // namespace

// Entry for callers that have done the typing themselves. It adds the full set of terms, including
// those that depend on the geometry in rows.
std::expected<void, UffBuilderError> construct_uff_terms(
    ForceField& ff, const model::TopologyBlock& topology, std::span<model::Point3D> rows,
    uint64_t conformer_id, std::span<const UffAtomParams* const> params, const rings::RingInfo& rings,
    const UffMoleculeValence& valence, const UffBuildOptions& options) {
  return build_terms(ff, topology, rows, conformer_id, params, rings, valence, options, true);
}

// Takes the coordinate rows directly; conformer_id does not select anything here and just
// identifies the conformer in errors. The result views rows, so the caller must keep them alive.
std::expected<ForceField, UffForceFieldError> construct_uff_force_field_for_conformer(
    const model::TopologyBlock& topology, std::span<model::Point3D> rows, uint64_t conformer_id,
    const UffMoleculeValence& valence, const std::optional<UffPreparedValence>& prepared,
    const rings::RingInfo& rings, const UffBuildOptions& options, std::vector<UffDiagnostic>& diagnostics) {
  auto ready = prepare(topology, valence, prepared, options, diagnostics);
  if (!ready) return std::unexpected(std::move(ready.error()));
  ForceField ff(3);
  if (auto ok = construct_uff_terms(ff, topology, rows, conformer_id, ready->second.params, rings, valence,
                                    options);
      !ok) {
    return std::unexpected(UffForceFieldError::Construction{std::move(ok.error())});
  }
  return ff;
}

namespace {

// The typing's rows point into the table, so the two travel together.
struct BuiltOnConformer {
  // Views the coordinates of the chosen conformer.
  ForceField ff;
  std::shared_ptr<const UffParamTable> table;
  UffTypingResult typing;
};

// Setup runs before the conformer lookup, so a typing failure is reported ahead of an unknown id,
// and diagnostics are filled even when the lookup then fails.
std::expected<BuiltOnConformer, UffForceFieldError> build_on_conformer(
    const model::TopologyBlock& topology, std::span<model::Conformer3D> conformers, uint64_t conformer_id,
    const UffMoleculeValence& valence, const std::optional<UffPreparedValence>& prepared,
    const rings::RingInfo& rings, const UffBuildOptions& options, std::vector<UffDiagnostic>& diagnostics,
    bool with_geometry_terms) {
  auto ready = prepare(topology, valence, prepared, options, diagnostics);
  if (!ready) return std::unexpected(std::move(ready.error()));
  const auto conformer = std::find_if(conformers.begin(), conformers.end(),
                                      [&](const model::Conformer3D& c) { return c.id == conformer_id; });
  if (conformer == conformers.end())
    return prep_failure(Prep::SelectedThreeDimensionalConformerNotFound{conformer_id});
  ForceField ff(3);
  if (auto ok = build_terms(ff, topology, conformer->coordinates, conformer_id, ready->second.params, rings,
                            valence, options, with_geometry_terms);
      !ok) {
    return std::unexpected(UffForceFieldError::Construction{std::move(ok.error())});
  }
  return BuiltOnConformer{std::move(ff), std::move(ready->first), std::move(ready->second)};
}

}  // namespace

// Keeps the force field alone; the typing and this call's hold on the table are released on
// return. The conformers must outlive the result, which views their coordinates.
std::expected<ForceField, UffForceFieldError> construct_uff_force_field(
    const model::TopologyBlock& topology, std::span<model::Conformer3D> conformers, uint64_t conformer_id,
    const UffMoleculeValence& valence, const std::optional<UffPreparedValence>& prepared,
    const rings::RingInfo& rings, const UffBuildOptions& options, std::vector<UffDiagnostic>& diagnostics) {
  auto built = build_on_conformer(topology, conformers, conformer_id, valence, prepared, rings, options,
                                  diagnostics, true);
  if (!built) return std::unexpected(std::move(built.error()));
  return std::move(built->ff);
}

// Builds the terms that hold for any geometry, then adds the two selectors for the rest: van der
// Waals pairs and five-coordinate angles. Its force field alone is therefore incomplete for a
// molecule that has such pairs or centres.
std::expected<UffConformerTemplate, UffForceFieldError> construct_uff_conformer_template(
    const model::TopologyBlock& topology, std::span<model::Conformer3D> conformers, uint64_t conformer_id,
    const UffMoleculeValence& valence, const std::optional<UffPreparedValence>& prepared,
    const rings::RingInfo& rings, const UffBuildOptions& options, std::vector<UffDiagnostic>& diagnostics) {
  auto built = build_on_conformer(topology, conformers, conformer_id, valence, prepared, rings, options,
                                  diagnostics, false);
  if (!built) return std::unexpected(std::move(built.error()));
  auto pairs =
      UffVdwPairs::prepare(topology, built->typing.params, options.ignore_interfragment_interactions);
  if (!pairs) {
    return std::unexpected(
        UffForceFieldError::Construction{UffBuilderError::Nonbonded{std::move(pairs.error())}});
  }
  // The table goes along with the rows because the rows point into it.
  UffTbpAngles tbp(topology, built->table, built->typing.params);
  // The template's own conformer is chosen once here, so that a centre the
  // typing cannot build fails construction as a whole force field would.
  if (auto first = tbp.in(built->ff.positions); !first) {
    return std::unexpected(
        UffForceFieldError::Construction{UffBuilderError::Builder{std::move(first.error())}});
  }
  return UffConformerTemplate{std::move(built->ff), std::move(*pairs), std::move(tbp)};
}

// Does the part of the pair search that does not depend on coordinates: a pair is a candidate if
// both atoms are typed, they are at least three bonds apart and, if asked for, they share a
// fragment.
std::expected<UffVdwPairs, UffNonbondedError> UffVdwPairs::prepare(
    const model::TopologyBlock& topology, std::span<const UffAtomParams* const> params,
    bool ignore_interfragment_interactions) {
  const size_t n = topology.atom_count();
  if (params.size() != n) {
    return std::unexpected(UffNonbondedError::PairBuilder{Prep::ParamsLengthMismatch{n, params.size()}});
  }
  // Stays empty unless interactions between fragments are to be ignored; the pair loop takes an
  // empty vector as no restriction.
  std::vector<size_t> fragment;
  if (ignore_interfragment_interactions) {
    std::vector<size_t> stack;
    paths::label_components(topology.adjacency(), n, fragment, stack);
  }
  auto matrix = NeighborMatrix::build(topology);
  if (!matrix) return std::unexpected(UffNonbondedError::PairBuilder{std::move(matrix.error())});
  UffVdwPairs out;
  // Copies the values that within needs, so the result does not depend on the parameter rows
  // afterwards. Untyped atoms keep 0 but are never candidates.
  out.x1_.assign(n, 0.0);
  out.well_depth_.assign(n, 0.0);
  for (size_t a = 0; a < n; ++a) {
    if (params[a]) {
      out.x1_[a] = params[a]->x1;
      out.well_depth_[a] = params[a]->D1;
    }
  }
  // One flag per unordered pair, without the diagonal, in the order of the loops below. Four atoms
  // give six flags, and j = 1, i = 3 is number 4.
  out.candidate_.assign(n < 2 ? 0 : n * (n - 1) / 2, false);
  size_t pair = 0;
  for (size_t j = 0; j < n; ++j) {
    // The counter advances in the loop header so that a continue still moves it; otherwise the
    // later flags would shift to the wrong pairs.
    for (size_t i = j + 1; i < n; ++i, ++pair) {
      if (!params[j] || !params[i]) continue;
      if (!fragment.empty() && fragment[i] != fragment[j]) continue;
      auto farther = matrix->farther(i, j);
      if (!farther) return std::unexpected(UffNonbondedError::PairBuilder{std::move(farther.error())});
      out.candidate_[pair] = *farther;
    }
  }
  return out;
}

// Creates terms for the candidates that are close enough in the given positions. It changes no
// state, so it can be called again for each new geometry. The positions must be in atom order with
// three coordinates each.
std::vector<std::unique_ptr<ForceFieldContrib>> UffVdwPairs::within(
    std::span<const std::span<double>> positions, double threshold) const {
  std::vector<std::unique_ptr<ForceFieldContrib>> terms;
  const size_t n = x1_.size();
  size_t pair = 0;
  // Has to walk the pairs in the same order as prepare, since the flags are found by counting
  // alone.
  for (size_t j = 0; j < n; ++j) {
    for (size_t i = j + 1; i < n; ++i, ++pair) {
      if (!candidate_[pair]) continue;
      const double xij = std::sqrt(x1_[j] * x1_[i]);
      const auto& rj = positions[j];
      const auto& ri = positions[i];
      const double dx = rj[0] - ri[0], dy = rj[1] - ri[1], dz = rj[2] - ri[2];
      const double d = std::sqrt(dx * dx + dy * dy + dz * dz);
      // The cutoff scales with the pair: x1 values of 4 and 2.25 give xij = 3, so a threshold of
      // 10 keeps distances below 30. The comparison is strict, and a NaN distance yields no term.
      if (threshold * xij > d) {
        // The well depth is the geometric mean of both atoms, as xij is for x1. The 10.0 * xij
        // argument is fixed and does not follow the threshold.
        terms.push_back(std::make_unique<UffVdwContrib>(xij, std::sqrt(well_depth_[j] * well_depth_[i]),
                                                        10.0 * xij, static_cast<uint32_t>(j),
                                                        static_cast<uint32_t>(i)));
      }
    }
  }
  return terms;
}

}  // namespace builder

}  // namespace brevantis::forcefield::uff
