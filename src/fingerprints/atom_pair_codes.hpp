#pragma once

// The small per-atom code shared by the atom-pair and torsion fingerprints:
// element class, neighbour count and pi electrons, with the atom's CIP label
// on request.

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fingerprints/fingerprint_errors.hpp"
#include "fingerprints/generator.hpp"

namespace brevantis::fingerprints {

// Settings of atom codes used as invariants by another generator.
struct AtomPairAtomInvGenerator {
  bool includeChirality = false;
  bool topologicalTorsionCorrection = false;
  bool operator==(const AtomPairAtomInvGenerator&) const = default;
};

// "AtomPairInvariantGenerator topologicalTorsionCorrection=0|1", as the
// generators describe their atom part.
std::string info_string(const AtomPairAtomInvGenerator& generator);

// What one call of a fingerprint built on atom codes (atom pairs, torsions)
// selects beyond its generator's settings.
struct AtomCodeCallParams : FingerprintCallArguments {
  std::optional<AtomPairAtomInvGenerator> atom_invariants_generator;
  bool use_legacy_stereo_perception = true;
};

// The code layout, also offered to callers that decode codes.
namespace atom_pair_layout {
inline constexpr std::string_view kVersion = "1.1.0";
inline constexpr uint32_t kNumTypeBits = 4;
inline constexpr uint32_t kNumPiBits = 2;
inline constexpr uint32_t kNumBranchBits = 3;
inline constexpr uint32_t kNumChiralBits = 2;
inline constexpr uint32_t kCodeSize = kNumTypeBits + kNumPiBits + kNumBranchBits;
inline constexpr uint32_t kNumPathBits = 5;
inline constexpr uint32_t kMaxPathLength = (1u << kNumPathBits) - 1;
inline constexpr uint32_t kNumAtomPairFingerprintBits = kNumPathBits + 2 * kCodeSize;
// Elements with a type of their own, by type; everything else shares the last.
inline constexpr std::array<uint32_t, 16> kAtomTypes{5, 6, 7, 8, 9, 14, 15, 16, 17, 33, 34, 35, 51, 52, 53, 0};

// The fields of one code, read back. The chirality field is raw (0 none,
// 1 R, 2 S; 3 is never written) and means something only in codes made
// with chirality; bits above it are never read.
struct AtomCodeFields {
  uint32_t branch_count;
  uint32_t pi_electrons;
  uint32_t atomic_number;
  uint32_t chirality;
};

constexpr AtomCodeFields decode_atom_code(uint64_t code) {
  constexpr uint64_t kPiShift = kNumBranchBits, kTypeShift = kPiShift + kNumPiBits, kChiralShift = kCodeSize;
  auto field = [code](uint64_t shift, uint32_t width) {
    return static_cast<uint32_t>((code >> shift) & ((uint64_t{1} << width) - 1));
  };
  return {field(0, kNumBranchBits), field(kPiShift, kNumPiBits), kAtomTypes[field(kTypeShift, kNumTypeBits)],
          field(kChiralShift, kNumChiralBits)};
}
}  // namespace atom_pair_layout

namespace atom_code {

struct AtomCodeOptions {
  uint32_t branch_subtract = 0;
  bool include_chirality = false;
  bool use_legacy_stereo_perception = true;
};

// The code of one atom. With chirality and without legacy perception the
// molecule may be replaced by a CIP-labelled copy of its own, which later
// calls then reuse. `explicit_valence` is needed only for atoms neither
// aromatic nor sp3.
std::expected<uint32_t, AtomCodeError> atom_code(PreparedFingerprintMolecule& molecule, size_t atom,
                                                 std::optional<uint8_t> explicit_valence,
                                                 const AtomCodeOptions& options);

}  // namespace atom_code

namespace atom_pair {

// The explicit valence the valence facts hold for an atom, when usable.
std::optional<uint8_t> cached_explicit_valence(const valence::ValenceCache* valences, size_t atom);

// Every atom's code, in atom order. The torsion correction takes 2 off each
// code (wrapping): the two path bonds of an inner torsion atom are no
// branches; the torsion adds one back at the path's ends.
std::expected<void, AtomPairGeneratorError> atom_pair_codes(bool include_chirality,
                                                            bool topological_torsion_correction,
                                                            const FingerprintMoleculeContext& context,
                                                            std::vector<uint32_t>& out);

}  // namespace atom_pair
}  // namespace brevantis::fingerprints
