#pragma once

// Circular environments: each atom's neighbourhood grown bond layer by bond
// layer and hashed, with repeats of an already seen bond set pruned.

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "containers/pod_buffer.hpp"
#include "fingerprints/additional_output.hpp"
#include "fingerprints/fingerprint_errors.hpp"
#include "fingerprints/generator.hpp"
#include "model/topology.hpp"
#include "search/compiled_query.hpp"

namespace brevantis::fingerprints::morgan {

enum class AtomInvariantsKind : uint8_t { None, Connectivity, Features, AtomPair };

// Which atom invariants a Morgan generator starts from.
struct AtomInvariantsSelection {
  AtomInvariantsKind kind = AtomInvariantsKind::Connectivity;
  bool includeRingMembership = true;
  // The atom-pair selection's settings.
  bool includeChirality = false;
  bool topologicalTorsionCorrection = false;
  // The feature selection's own patterns; absent: the built-in six.
  std::shared_ptr<const std::vector<search::CompiledQuery>> featurePatterns;
  bool operator==(const AtomInvariantsSelection&) const = default;
};

struct MorganArguments {
  FingerprintArguments common;
  uint32_t radius = 3;
  bool onlyNonzeroInvariants = false;
  bool includeRedundantEnvironments = false;
  AtomInvariantsSelection atomInvariants;
  // Bond invariants: absent when the generator has no bond-invariant step.
  bool hasBondInvariants = true;
  bool useBondTypes = true;
  bool bondChirality = false;
  // Set for every generator built from Morgan parameters; only a generator
  // read back without an atom-invariant step lacks it.
  bool hasAtomInvariants = true;
};

struct MorganEnvironment {
  uint32_t code = 0;
  uint32_t atom = 0;
  uint32_t layer = 0;
  uint64_t id() const { return code; }
  bool operator==(const MorganEnvironment&) const = default;
};

// The search state of the atoms-per-bit sink, which lists the atoms within
// each environment's radius: per atom, its bonds from the centre (all ones
// where not reached), and the atoms reached.
struct EnvironmentAtomsScratch {
  std::vector<uint32_t> distance;
  std::vector<uint32_t> reached;
};

// The generator's working list of environments: grown without clearing
// the entries, each of which the environment step writes before it is read.
using EnvironmentList = containers::detail::PodBuffer<MorganEnvironment>;

// How each atom's bond set is held while the environments grow. By size: in
// one word for a molecule of at most 64 bonds, in one bit per bond up to 1,024
// bonds, as a list of bond ids past that, so that memory stays linear in the
// atoms. `Dense` takes the bits for a molecule of any size up to 1,024 bonds
// and `Lists` the lists whatever the size; neither changes the environments,
// so that the shortcuts can be checked against the lists.
enum class BondSetForm { BySize, Dense, Lists };

// With `EnvironmentOrder::Any` the same environments come in another order:
// each layer's pruning is settled without sorting its records. Environments
// are appended to `out`.
std::expected<void, MorganGeneratorError> get_environments(
    const model::TopologyBlock& topology, const MorganArguments& args, const FingerprintCallArguments& call,
    std::span<const uint32_t> atom_invariants, const std::vector<uint32_t>* bond_invariants,
    EnvironmentList& out, EnvironmentOrder order = EnvironmentOrder::Defined,
    BondSetForm form = BondSetForm::BySize);
// The same environments as whole records, for a caller outside the
// generator.
std::expected<void, MorganGeneratorError> get_environments(
    const model::TopologyBlock& topology, const MorganArguments& args, const FingerprintCallArguments& call,
    std::span<const uint32_t> atom_invariants, const std::vector<uint32_t>* bond_invariants,
    std::vector<MorganEnvironment>& out, EnvironmentOrder order = EnvironmentOrder::Defined,
    BondSetForm form = BondSetForm::BySize);

std::expected<void, MorganGeneratorError> environment_additional_output(FingerprintAdditionalOutput& out,
                                                                        const MorganEnvironment& env,
                                                                        const model::TopologyBlock& topology,
                                                                        uint64_t bit,
                                                                        EnvironmentAtomsScratch& scratch);

// The Morgan instance of the generator.
struct MorganKind {
  using Arguments = MorganArguments;
  using Error = MorganGeneratorError;
  using Environment = MorganEnvironment;
  using Scratch = morgan::EnvironmentAtomsScratch;

  static Error wrap(FingerprintError e);
  static Error wrap(stereo::legacy_stereo::StereoError e);
  static Error wrap(model::properties::PropertyError e);

  static uint64_t result_size(const Arguments&) { return UINT64_MAX; }
  static std::expected<void, Error> atom_invariants(const Arguments& args,
                                                    const FingerprintMoleculeContext& ctx,
                                                    std::vector<uint32_t>& out);
  static bool bond_invariants(const Arguments& args, const FingerprintMoleculeContext& ctx,
                              std::vector<uint32_t>& out);
  static std::expected<void, Error> environments(const Arguments& args, const model::TopologyBlock& topology,
                                                 const FingerprintCallArguments& call,
                                                 std::span<const uint32_t> atom_invariants,
                                                 const std::vector<uint32_t>* bond_invariants,
                                                 EnvironmentOrder order, EnvironmentList& out) {
    return morgan::get_environments(topology, args, call, atom_invariants, bond_invariants, out, order);
  }
  // The usual folded-bit call, which `direct_bits` computes on flat rows
  // when this says it applies (flat_layers.hpp).
  static bool takes_direct_bits(const Arguments& args, const FingerprintCallArguments& call,
                                const FingerprintMoleculeContext& ctx);
  static std::expected<void, Error> direct_bits(const Arguments& args, const FingerprintMoleculeContext& ctx,
                                                Fingerprint& fp);
  static std::expected<void, Error> update_additional_output(const Environment& env,
                                                             const model::TopologyBlock& topology,
                                                             FingerprintAdditionalOutput& out, uint64_t bit,
                                                             Scratch& scratch) {
    return morgan::environment_additional_output(out, env, topology, bit, scratch);
  }
};

using MorganGenerator = FingerprintGenerator<MorganKind>;

}  // namespace brevantis::fingerprints::morgan
