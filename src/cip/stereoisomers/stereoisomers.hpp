#pragma once

// Stereoisomer enumeration: the stereo elements of a molecule that may be
// varied (flippers), the order in which their configurations are visited
// (all of them, or a reproducible random sample), and the lazy production of
// one refreshed, de-duplicated stereoisomer per request.

#include <array>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <variant>
#include <vector>

#include "cip/stereoisomers/stereoisomer_errors.hpp"
#include "model/coordinates.hpp"
#include "model/properties/molecule_properties.hpp"
#include "model/topology.hpp"
#include "rings/ring_info.hpp"
#include "valence/valence_cache.hpp"

namespace brevantis::cip::stereoisomers {

// A non-negative integer of any size as 32-bit words, least significant
// first, without leading zero words (zero is the empty list).
using Bits = std::vector<uint32_t>;

void trim(Bits& bits);
// Bits 0 .. n-1 of `bits`.
Bits low_bits(const Bits& bits, uint64_t n);
bool bit(const Bits& bits, size_t i);

// A user-supplied source of random bits: an n-bit draw, or a failure text.
class RandomBitsProvider {
 public:
  virtual ~RandomBitsProvider() = default;
  virtual std::expected<Bits, std::string> draw(uint64_t bit_count) = 0;
};

// A provider shared by options values and enumerations; every draw holds the
// mutex, and a draw that throws leaves the provider poisoned for all users.
struct SharedRandomBits {
  std::mutex mutex;
  bool poisoned = false;
  std::unique_ptr<RandomBitsProvider> provider;
  // Takes the mutex; a provider whose draws need a lock of their own (an
  // interpreter's) gives a way to wait without holding that one.
  void (*acquire)(std::mutex&) = [](std::mutex& m) { m.lock(); };
};

struct IntegerSeed {
  bool negative = false;
  Bits magnitude;
  bool operator==(const IntegerSeed&) const = default;
};

using StereoisomerRandomSource = std::variant<IntegerSeed, std::shared_ptr<SharedRandomBits>>;

struct StereoisomerOptions {
  bool try_embedding = false;
  bool only_unassigned = true;
  // 0: no limit.
  uint64_t max_isomers = 1024;
  std::optional<StereoisomerRandomSource> random_source;
  bool unique = true;
  bool only_stereo_groups = false;
};

struct AtomFlipper {
  size_t atom = 0;
};
struct BondFlipper {
  size_t bond = 0;
};
// One non-absolute stereo group varied as a unit: its atoms with the tags
// they had when the group was collected.
struct GroupFlipper {
  struct Entry {
    size_t atom = 0;
    model::ChiralTag tag = model::ChiralTag::Unspecified;
    std::optional<uint32_t> permutation;
  };
  std::vector<Entry> entries;
};
using StereoFlipper = std::variant<AtomFlipper, BondFlipper, GroupFlipper>;

// The elements enumeration varies, atoms and bonds in perception order, then
// stereo groups; may give double bonds their reference atoms in `topology`.
std::expected<std::vector<StereoFlipper>, EnumerationError> collect_flippers(model::TopologyBlock& topology,
                                                                             bool only_unassigned,
                                                                             bool only_stereo_groups);

// How many stereoisomers the scope allows: 2 to the power of the number of
// flippers (an upper bound of what enumeration yields).
std::expected<size_t, EnumerationError> stereoisomer_count_exponent(const model::TopologyBlock& topology,
                                                                    bool only_unassigned,
                                                                    bool only_stereo_groups);

// The standard 32-bit Mersenne Twister, seeded as Python's random.seed seeds
// it from an integer, so that samples agree with Python's getrandbits.
class Mt19937 {
 public:
  explicit Mt19937(const Bits& key_magnitude);
  uint32_t next();
  // An n-bit value, words drawn least significant first.
  Bits draw_bits(uint64_t n);

 private:
  std::array<uint32_t, 624> mt_{};
  size_t index_ = 624;
};

// A seed that depends only on the multiset of (degree, atomic number) pairs,
// equal to Python's hash of the sorted tuple of those pairs.
int64_t default_sampling_seed(const model::TopologyBlock& topology);

class ConfigurationSource {
 public:
  static ConfigurationSource sequential(size_t n);
  static ConfigurationSource seeded(size_t n, const Bits& seed_magnitude);
  static ConfigurationSource shared(size_t n, std::shared_ptr<SharedRandomBits> provider);
  static ConfigurationSource owned(size_t n, std::unique_ptr<RandomBitsProvider> provider);

  // The next configuration, or none once every configuration has come.
  std::expected<std::optional<Bits>, EnumerationError> next();

 private:
  enum class Kind : uint8_t { Sequential, Seeded, Shared, Owned };
  explicit ConfigurationSource(Kind kind, size_t n) : kind_(kind), n_(n) {}
  std::expected<Bits, EnumerationError> draw();

  Kind kind_;
  size_t n_;
  Bits counter_;
  bool exhausted_ = false;
  std::set<Bits> seen_;
  std::optional<Mt19937> generator_;
  std::shared_ptr<SharedRandomBits> shared_;
  std::unique_ptr<RandomBitsProvider> owned_;
};

struct IsomerBlocks {
  model::TopologyBlock topology = model::TopologyBlock::empty();
  model::CoordinateBlock coordinates;
  model::properties::MoleculeProperties properties;
};

// Embeds one conformer of `candidate` with the given seed; the positions of
// its atoms, or none when the configuration cannot be embedded. Its failure
// is the enumeration's (the embedding's own error held as `Embedding`).
using EmbeddingHook = std::function<std::expected<std::optional<model::Conformer3D>, EnumerationError>(
    const IsomerBlocks& candidate, uint32_t seed)>;

class StereoisomerEnumerator {
 public:
  // `callback`, when given, is the random source whenever sampling is
  // needed, ahead of the options' own. Conformer generation lies above this
  // area, so the caller that asks for embedding hands in the embedding
  // check.
  static std::expected<StereoisomerEnumerator, EnumerationError> create(
      const model::TopologyBlock& topology, const model::CoordinateBlock& coordinates,
      const model::properties::MoleculeProperties& properties, const StereoisomerOptions& options,
      std::unique_ptr<RandomBitsProvider> callback = nullptr, EmbeddingHook embedding = nullptr);

  // The next stereoisomer, or none once the sequence has ended; after none
  // or an error every call gives none.
  std::expected<std::optional<IsomerBlocks>, EnumerationError> next_isomer();

  uint64_t yielded() const { return yielded_; }
  const std::vector<StereoFlipper>& flippers() const { return flippers_; }

 private:
  StereoisomerEnumerator() = default;
  std::expected<void, EnumerationError> apply(const Bits& pattern);
  std::expected<std::optional<IsomerBlocks>, EnumerationError> candidate(const Bits& pattern);

  std::optional<IsomerBlocks> workspace_;
  std::optional<IsomerBlocks> pending_;
  std::vector<StereoFlipper> flippers_;
  EmbeddingHook embedding_;
  std::optional<ConfigurationSource> source_;
  std::set<std::string> seen_keys_;
  uint64_t max_isomers_ = 0;
  uint64_t yielded_ = 0;
  bool unique_ = true;
  bool try_embedding_ = false;
  bool finished_ = false;
};

// One tetrahedral centre with its four ligands in an order that encodes its
// configuration: none stands for a hydrogen that is not an atom of the graph.
struct TetrahedralStereoRecord {
  size_t center = 0;
  std::array<std::optional<size_t>, 4> ligands;
  bool operator==(const TetrahedralStereoRecord&) const = default;
};

// Every atom tagged clockwise or counterclockwise with exactly four ligands,
// in atom order; `implicit_hydrogens` is empty when no counts are known.
std::vector<TetrahedralStereoRecord> tetrahedral_records(const model::TopologyBlock& topology,
                                                         std::span<const int32_t> implicit_hydrogens);

}  // namespace brevantis::cip::stereoisomers

namespace brevantis::cip::stereoisomers {

struct ChiralCenter {
  size_t atom = 0;
  std::string label;
  bool operator==(const ChiralCenter&) const = default;
};

// The tetrahedral centres with a label each: the CIP descriptor where the
// labeller gives one, else the perceived descriptor's name, or "?" for an
// unspecified centre (listed only with `include_unassigned`). Cached rings
// (with ring families) and valences are used when given.
std::expected<std::vector<ChiralCenter>, StereoReadError> find_chiral_centers(
    const model::TopologyBlock& topology, const model::properties::MoleculeProperties& properties,
    const rings::RingInfo* rings, const valence::ValenceCache* valences, bool include_unassigned);

}  // namespace brevantis::cip::stereoisomers
