#pragma once

// A fragment's stereochemistry as geometric constraints of its embedding:
// chiral sets for tagged centres and atropisomer axes, tetrahedral centres
// that must not come out flat, double-bond ends that must not be linear and
// double bonds whose cis or trans sense must be met.

#include <array>
#include <cstdint>
#include <expected>
#include <map>
#include <vector>

#include "conformers/conformers_errors.hpp"
#include "conformers/embed_notes.hpp"
#include "model/topology.hpp"
#include "rings/ring_info.hpp"

namespace brevantis::conformers {

// Four points whose signed volume must lie in [lower, upper]; the centre is
// the atom whose configuration it encodes (a three-neighbour centre is its
// own fourth point).
struct ChiralSet {
  uint64_t centre = 0;
  uint64_t p1 = 0, p2 = 0, p3 = 0, p4 = 0;
  double lower = 0.0;
  double upper = 0.0;
  bool small_ring = false;  // the centre lies in two or more rings below five atoms
};

// (neighbour, double-bond atom, partner): the angle must not be linear.
struct DoubleBondEnd {
  uint64_t neighbour = 0, atom = 0, partner = 0;
};

// (s1, begin, end, s2) and -1 for cis, +1 for trans.
struct StereoDoubleBond {
  std::vector<uint64_t> atoms;
  int32_t sign = 0;
};

struct StereoConstraints {
  std::vector<ChiralSet> chiral_sets;  // atom centres, then atropisomer axes
  std::vector<ChiralSet> tetrahedral_centres;
  std::vector<StereoDoubleBond> stereo_double_bonds;
  std::vector<DoubleBondEnd> double_bond_ends;
};

using CoordMap = std::map<int32_t, std::array<double, 3>>;

namespace generation {

// Chiral sets and tetrahedral centres of the atoms, then the chiral sets of
// the atropisomer bonds; an axis that cannot be used leaves a note. `map` is
// the coordinate map in effect, if any: its atoms need no tetrahedral check.
std::expected<void, ConformerGenerationError> chiral_constraints(const model::TopologyBlock& topology,
                                                                 const rings::RingInfo& rings,
                                                                 const CoordMap* map,
                                                                 StereoConstraints& constraints,
                                                                 std::vector<EmbedNote>& notes);

// Empties both lists, then fills them from the double bonds. A stereo bond
// whose two controlling atoms the map places needs no check.
std::expected<void, ConformerGenerationError> double_bond_constraints(const model::TopologyBlock& topology,
                                                                      std::vector<DoubleBondEnd>& ends,
                                                                      std::vector<StereoDoubleBond>& stereo,
                                                                      const CoordMap* map);

}  // namespace generation
}  // namespace brevantis::conformers
