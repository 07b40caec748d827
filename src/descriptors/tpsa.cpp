/*
 * Sums fixed polar surface values over N and O atoms, and S and P on request, by reducing each
 * atom's surroundings to a small record and looking that up in a function for its element. One
 * pass over the bonds gathers counts per atom with hydrogens kept apart, and a second pass over
 * the atoms builds the records. The caching function checks the valence rows, runs that
 * calculation on a fresh list, and stores list and total together.
 */
#include "descriptors/tpsa.hpp"

#include <string>
#include <vector>

#include "valence/valence_errors.hpp"

namespace brevantis::descriptors::tpsa {
namespace {

constexpr std::string_view kAtomName = "tpsa_atom_contribs";

// Surroundings of one atom: d counts neighbours other than hydrogen, q is the formal charge, h
// counts hydrogens of every kind, and the bond counts leave out bonds to hydrogen atoms. The
// lookup functions unpack the fields by position, so reordering them here would change what those
// functions read.
struct Local {
  int32_t d = 0, q = 0, h = 0;
  int32_t single = 0, dbl = 0, triple = 0, arom = 0;
  bool in3 = false;
};

// Tries exact patterns grouped by degree. A pyridine nitrogen has d=2, q=0, h=0 and two aromatic
// bonds, giving 12.89; a pyrrole NH differs by h=1 and gives 15.79.
double nitrogen(const Local& a) {
  const auto [d, q, h, s, db, t, ar, in3] = a;
  switch (d) {
    case 1:
      if (q == 0) {
        if (h == 0 && t == 1) return 23.79;
        if (h == 1 && db == 1) return 23.85;
        if (h == 2 && s == 1) return 26.02;
      } else if (q == 1) {
        if (h == 2 && db == 1) return 25.59;
        if (h == 3 && s == 1) return 27.64;
      }
      break;
    case 2:
      if (q == 0) {
        if (h == 0) {
          if (s == 1 && db == 1) return 12.36;
          if (t == 1 && db == 1) return 13.6;
          if (ar == 2) return 12.89;
        } else if (h == 1) {
          if (s == 2) return in3 ? 21.94 : 12.03;
          if (ar == 2) return 15.79;
        }
      } else if (q == 1) {
        if (h == 0 && t == 1 && s == 1) return 4.36;
        if (h == 1 && db == 1 && s == 1) return 13.97;
        if (h == 1 && ar == 2) return 14.14;
        if (h == 2 && s == 2) return 16.61;
      }
      break;
    case 3:
      if (q == 0 && h == 0) {
        if (s == 3) return in3 ? 3.01 : 3.24;
        // A nitro group drawn without charges lands here with 11.68, and its two double-bonded
        // oxygens add 17.07 each. Drawn with charges, the nitrogen gives 3.01 and the oxygens
        // 17.07 and 23.06, so the drawing changes the total.
        if (s == 1 && db == 2) return 11.68;
        if (s == 1 && ar == 2) return 4.93;
        if (s == 1 && ar == 3) return 4.41;
        if (s != 1 && s != 3 && ar == 3) return 4.41;
        if (s != 1 && s != 3 && db == 1 && ar == 2) return 8.39;
      } else if (q == 1) {
        if (h == 0) {
          if (s == 2 && db == 1) return 3.01;
          if (s == 2 && ar == 3) return 4.1;
          if (s != 2 && ar == 3) return 4.1;
          if (s == 1 && ar == 2) return 3.88;
        } else if (h == 1 && s == 3) {
          return 4.44;
        }
      }
      break;
    case 4:
      if (q == 1 && h == 0 && s == 4) return 0.0;
      break;
    default:
      break;
  }
  // Unlisted patterns get an estimate that falls with each neighbour and rises with each hydrogen,
  // held at zero or above. Ammonia, with d=0 and h=3, gives 35.0; d=4 with h=0 would give -2.3 and
  // so returns 0.
  const double v = 30.5 - 8.2 * d + 1.5 * h;
  return v < 0.0 ? 0.0 : v;
}

double oxygen(const Local& a) {
  const auto [d, q, h, s, db, t, ar, in3] = a;
  (void)t;
  if (d == 1) {
    if (q == 0 && h == 0 && db == 1) return 17.07;
    if (q == 0 && h == 1 && s == 1) return 20.23;
    if (q == -1 && h == 0 && s == 1) return 23.06;
  } else if (d == 2 && q == 0 && h == 0) {
    // An ether oxygen gives 9.23, but 12.53 when it sits in an epoxide.
    if (s == 2) return in3 ? 12.53 : 9.23;
    if (ar == 2) return 13.14;
  }
  const double v = 28.5 - 8.6 * d + 1.5 * h;
  return v < 0.0 ? 0.0 : v;
}

// Charged or unlisted sulfur gives zero, with no estimate as for nitrogen and oxygen. A sulfone
// sulfur, with two single and two double bonds, gives 8.38.
double sulfur(const Local& a) {
  const auto [d, q, h, s, db, t, ar, in3] = a;
  if (q != 0) return 0.0;
  if (d == 1 && h == 0 && db == 1) return 32.09;
  if (d == 1 && h == 1 && s == 1) return 38.8;
  if (d == 2 && h == 0 && s == 2) return 25.3;
  if (d == 2 && h == 0 && ar == 2) return 28.24;
  if (d == 3 && h == 0 && ar == 2 && db == 1) return 21.7;
  if (d == 3 && h == 0 && s == 2 && db == 1) return 19.21;
  if (d == 4 && h == 0 && s == 2 && db == 2) return 8.38;
  return 0.0;
}

// Follows the sulfur rule for charged and unlisted atoms. A phosphate phosphorus, with three
// single bonds and one double, gives 9.81.
double phosphorus(const Local& a) {
  const auto [d, q, h, s, db, t, ar, in3] = a;
  if (q != 0) return 0.0;
  if (d == 2 && h == 0 && s == 1 && db == 1) return 34.14;
  if (d == 3 && h == 0 && s == 3) return 13.59;
  if (d == 3 && h == 1 && s == 2 && db == 1) return 23.47;
  if (d == 4 && h == 0 && s == 3 && db == 1) return 9.81;
  return 0.0;
}

}  // namespace

std::expected<double, DescriptorError> tpsa_atom_contributions(const model::TopologyBlock& topology,
                                                               std::span<const int32_t> implicit_hydrogens,
                                                               const rings::RingInfo* rings,
                                                               bool include_sulfur_phosphorus,
                                                               std::span<double> out) {
  const auto& atoms = topology.atoms();
  const size_t n = atoms.size();
  // A longer list is accepted, and only its first n entries can be written.
  if (out.size() < n)
    return std::unexpected(DescriptorError::Valence{
        std::string(kAtomName), valence::ValenceError::AtomOutOfRange{AtomId(out.size()), n}});
  std::vector<int32_t> h_nbr(n, 0), deg_adj(n, 0), single(n, 0), dbl(n, 0), triple(n, 0), arom(n, 0);
  for (const model::Bond& b : topology.bonds()) {
    const size_t i = b.begin.value, j = b.end.value;
    // Hydrogen is tested before the bond type. Methanol with its O-H written out has two
    // neighbours on O; the adjustment leaves d=1, h=1 and one single bond, so it gives 20.23 just
    // as with an implicit hydrogen.
    if (atoms[i].element == 1) {
      ++h_nbr[j];
      --deg_adj[j];
    } else if (atoms[j].element == 1) {
      ++h_nbr[i];
      --deg_adj[i];
    } else if (b.is_aromatic) {
      ++arom[i];
      ++arom[j];
    } else if (b.order == model::BondOrder::Single) {
      ++single[i];
      ++single[j];
    } else if (b.order == model::BondOrder::Double) {
      ++dbl[i];
      ++dbl[j];
    } else if (b.order == model::BondOrder::Triple) {
      ++triple[i];
      ++triple[j];
    }
  }
  double sum = 0.0;
  for (size_t i = 0; i < n; ++i) {
    const model::Atom& atom = atoms[i];
    const uint8_t z = atom.element;
    const bool sp = z == 15 || z == 16;
    // Skipped atoms leave their entry in out untouched, so the caller must have zeroed it. They
    // also need no hydrogen count.
    if (z != 7 && z != 8 && !(include_sulfur_phosphorus && sp)) continue;
    int32_t implicit = 0;
    // An atom flagged as having no implicit hydrogens needs no cached count; for the others a
    // negative entry means not computed.
    if (!atom.properties.no_implicit) {
      if (i >= implicit_hydrogens.size() || implicit_hydrogens[i] < 0)
        return std::unexpected(DescriptorError::Valence{
            std::string(kAtomName), valence::ValenceError::ImplicitValenceCacheNotInitialized{AtomId(i)}});
      implicit = implicit_hydrogens[i];
    }
    const size_t row = topology.adjacency().neighbors(i).size();
    if (row > static_cast<size_t>(INT32_MAX))
      return std::unexpected(DescriptorError::CountOverflow{std::string(kAtomName), "degree"});
    Local a;
    a.d = static_cast<int32_t>(row) + deg_adj[i];
    a.h = h_nbr[i] + atom.properties.explicit_hydrogens + implicit;
    if (a.h < 0)
      return std::unexpected(DescriptorError::CountOverflow{std::string(kAtomName), "hydrogen_count"});
    a.q = atom.properties.formal_charge;
    a.single = single[i];
    a.dbl = dbl[i];
    a.triple = triple[i];
    a.arom = arom[i];
    // Without ring data the three-membered ring values are never chosen.
    a.in3 = rings != nullptr && rings->is_atom_in_ring_of_size(i, 3);
    double v = 0.0;
    switch (z) {
      case 7:
        v = nitrogen(a);
        break;
      case 8:
        v = oxygen(a);
        break;
      case 16:
        v = sulfur(a);
        break;
      case 15:
        v = phosphorus(a);
        break;
      default:
        break;
    }
    out[i] = v;
    sum += v;
  }
  return sum;
}

std::expected<double, DescriptorError> tpsa_contributions(const model::TopologyBlock& topology,
                                                          const valence::ValenceCache& valences,
                                                          const rings::RingInfo* rings,
                                                          bool include_sulfur_phosphorus, bool force,
                                                          DescriptorQueryCache& cache) {
  constexpr std::string_view kName = "tpsa_contributions";
  TpsaCachePair& pair = cache.tpsa(include_sulfur_phosphorus);
  // A cached total comes back before topology, valences or rings are examined, so after a change
  // to them the caller needs force or an emptied cache. A list without a total is an error unless
  // force recomputes both.
  if (!force) {
    if (pair.total) return *pair.total;
    if (pair.atom_contributions)
      return std::unexpected(
          DescriptorError::MissingComputedScalar{std::string(kName), include_sulfur_phosphorus});
  }
  const size_t n = topology.atom_count();
  // Both rows must hold one entry per atom, though only the hydrogen row enters the sum.
  if (valences.explicit_valence.size() != n)
    return std::unexpected(DescriptorError::InvalidValenceRows{std::string(kName), "explicit_valence",
                                                               valences.explicit_valence.size(), n});
  if (valences.implicit_hydrogens.size() != n)
    return std::unexpected(DescriptorError::InvalidValenceRows{std::string(kName), "implicit_hydrogens",
                                                               valences.implicit_hydrogens.size(), n});
  std::vector<double> out(n, 0.0);
  auto total =
      tpsa_atom_contributions(topology, valences.implicit_hydrogens, rings, include_sulfur_phosphorus, out);
  if (!total) return total;
  // Stored only after success, so a failed call, even a forced one, leaves the earlier pair as it
  // was.
  pair.atom_contributions = std::move(out);
  pair.total = *total;
  return *total;
}

}  // namespace brevantis::descriptors::tpsa
