#pragma once

// Ring stereo: ring atoms that are stereogenic only together with other ring
// atoms (the substituted carbons of a 1,4-disubstituted cyclohexane). Every
// such atom of a ring system is related to every other one, with whether the
// two carry the same chiral tag.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <variant>
#include <vector>

#include "rings/ring_info.hpp"
#include "model/topology.hpp"
#include "stereo/potential_stereo/potential_stereo_errors.hpp"

namespace brevantis::stereo::potential_stereo {

inline constexpr std::string_view kRingStereoCandidateKey = "_ringStereochemCand";
inline constexpr std::string_view kRingStereoAtomsKey = "_ringStereoAtoms";

struct RingStereoRelation {
  AtomId atom;
  AtomId other;
  bool same_orientation = false;
  auto operator<=>(const RingStereoRelation&) const = default;
};

enum class RingStereoKey : uint8_t { Candidate = 0, Atoms };

// One property the analysis wants written: "_ringStereochemCand" (Bool) or
// "_ringStereoAtoms" (IntVector: +(b + 1) for a partner b with the same tag,
// -(b + 1) for one with the other tag).
struct RingStereoAssignment {
  AtomId atom;
  RingStereoKey key = RingStereoKey::Candidate;
  std::variant<bool, std::vector<int32_t>> value;
  bool computed = false;
  bool operator==(const RingStereoAssignment&) const = default;
};

struct RingStereoResult {
  // Per atom: true for atoms whose chiral tag describes ring stereo.
  std::vector<bool> retain;
  // In order of first registration; empty in relation mode.
  std::vector<RingStereoAssignment> assignments;
  // Sorted, without duplicates; filled only in relation mode.
  std::vector<RingStereoRelation> relations;
};

// The per-call memory of the analysis.
struct RingStereoCaches {
  enum class Candidacy : uint8_t { Undecided = 0, No, Yes };
  std::vector<Candidacy> candidacy;
  std::vector<std::optional<std::vector<int32_t>>> lists;
  std::vector<bool> changed;
  // Property assignments in order of first registration.
  std::vector<std::pair<AtomId, RingStereoKey>> registered;
  // Per atom, one bit per key already in `registered`, so that a
  // registration is not a search of the whole list.
  std::vector<uint8_t> registered_keys;

  explicit RingStereoCaches(size_t atom_count)
      : candidacy(atom_count, Candidacy::Undecided),
        lists(atom_count),
        changed(atom_count, false),
        registered_keys(atom_count, 0) {}
};

// `ranks` holds one value per atom; only equality is read.
std::expected<bool, PotentialStereoError> is_ring_stereo_candidate(
    const model::TopologyBlock& topology, std::span<const int32_t> implicit_hydrogens,
    const rings::RingInfo* rings, std::span<const uint32_t> ranks, size_t atom, RingStereoCaches& caches);

// The atom's list as the analysis knows it: cached, stored, or empty.
std::expected<std::vector<int32_t>, PotentialStereoError> ring_stereo_atoms(
    const model::TopologyBlock& topology, size_t atom, const RingStereoCaches& caches);

// Ring information without ring families is replaced by ring families of
// the topology. Nothing is written to the topology.
std::expected<RingStereoResult, PotentialStereoError> legacy_ring_stereo(
    const model::TopologyBlock& topology, std::span<const int32_t> implicit_hydrogens,
    const rings::RingInfo& rings, std::span<const uint32_t> ranks, bool relation_mode);

std::expected<std::vector<RingStereoRelation>, PotentialStereoError> ring_stereo_relations(
    const model::TopologyBlock& topology, std::span<const int32_t> implicit_hydrogens,
    const rings::RingInfo& rings, std::span<const uint32_t> ranks);

void debug_fmt(DebugWriter& w, const RingStereoRelation& r);

}  // namespace brevantis::stereo::potential_stereo
