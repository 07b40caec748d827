#pragma once

// Hybridization perception from bonds, lone pairs, chiral tags and
// conjugation.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <vector>

#include "aromaticity/hybridization_errors.hpp"
#include "valence/valence.hpp"
#include "model/topology.hpp"

namespace brevantis::aromaticity {

namespace hybridization {

// The geometry a chiral tag fixes, when the total degree `d` fits it.
inline std::optional<model::Hybridization> from_chiral_tag(model::ChiralTag tag, int64_t d) {
  using model::ChiralTag;
  using model::Hybridization;
  switch (tag) {
    case ChiralTag::TetrahedralCw:
    case ChiralTag::TetrahedralCcw:
    case ChiralTag::Tetrahedral:
      if (d == 4) return Hybridization::Sp3;
      break;
    case ChiralTag::SquarePlanar:
      if (d >= 2 && d <= 4) return Hybridization::Sp2d;
      break;
    case ChiralTag::TrigonalBipyramidal:
      if (d >= 2 && d <= 5) return Hybridization::Sp3d;
      break;
    case ChiralTag::Octahedral:
      if (d >= 2 && d <= 6) return Hybridization::Sp3d2;
      break;
    default:
      break;
  }
  return std::nullopt;
}

// The steps of the orbital count of an atom heavier than hydrogen with `n`
// counted connections, each formed in 64 bits from 32-bit inputs, so that a
// caller can tell which of them leaves the 32-bit range.
struct OrbitalTerms {
  int64_t free;        // outer electrons not in bonds or charge
  int64_t octet_test;  // below 8: the atom has less than an octet
  int64_t lone_pairs;  // below an octet: pairs left once radicals are set aside
  int64_t count;       // the orbital count
};
inline OrbitalTerms orbital_terms(int64_t n, int64_t outer, int64_t total_valence, int64_t charge,
                                  int64_t radicals) {
  OrbitalTerms t{};
  t.free = outer - (total_valence + charge);
  t.octet_test = total_valence + outer - charge;
  if (t.octet_test < 8) {
    t.lone_pairs = (t.free - radicals) / 2;
    t.count = n + t.lone_pairs + radicals;
  } else {
    t.count = n + t.free / 2;
  }
  return t;
}

// The hybridization of an atom with `orbitals` orbitals; four give sp3,
// which becomes sp2 for an atom of at most three connections next to a
// conjugated bond (its lone pair joins the pi system).
inline model::Hybridization from_orbital_count(int64_t orbitals) {
  using model::Hybridization;
  switch (orbitals) {
    case 0:
    case 1:
      return Hybridization::S;
    case 2:
      return Hybridization::Sp;
    case 3:
      return Hybridization::Sp2;
    case 4:
      return Hybridization::Sp3;
    case 5:
      return Hybridization::Sp3d;
    case 6:
      return Hybridization::Sp3d2;
    default:
      return Hybridization::Unspecified;
  }
}

// One value per atom; `conjugated` holds one flag per bond.
std::expected<std::vector<model::Hybridization>, HybridizationError> set_hybridization(
    valence::TopologyRef topology, const valence::ValenceCache& valences, const std::vector<bool>& conjugated);

// Bonds plus lone pairs (plus radical electrons below an octet) of an atom.
std::expected<int32_t, HybridizationError> orbital_count(valence::TopologyRef topology,
                                                         const valence::ValenceCache& valences, size_t atom);

}  // namespace hybridization

// The SetHybridization step: reads the bonds' own conjugated flags.
std::expected<std::vector<model::Hybridization>, HybridizationError> set_hybridization_step(
    valence::TopologyRef topology, const valence::ValenceCache& valences);

}  // namespace brevantis::aromaticity
