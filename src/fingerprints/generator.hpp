#pragma once

// The one generator every environment kind runs through: molecule
// preparation, invariants, environments, counting with extra bits per
// feature, count simulation and folding into the four result values.
//
// A kind supplies `Arguments` (holding `common`), `Error` (constructible
// from the framework's errors), `Environment` (with `id()`), `Scratch`, and
// the static steps `result_size`, `atom_invariants`, `bond_invariants`,
// `environments` and `update_additional_output`. A kind whose features come
// from the whole molecule at once (paths, pairs) sets `kWholeMolecule` and
// supplies `features` instead of the bond invariants and environments.
// A kind may also supply `takes_direct_bits` and `direct_bits`, a shortcut
// for the folded bits of calls without a collector.

#include <algorithm>
#include <cstdint>
#include <expected>
#include <string>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "containers/pod_buffer.hpp"
#include "fingerprints/additional_output.hpp"
#include "fingerprints/fingerprint_errors.hpp"
#include "fingerprints/rng.hpp"
#include "fingerprints/values.hpp"
#include "model/coordinates.hpp"
#include "model/properties/molecule_properties.hpp"
#include "model/properties/property_errors.hpp"
#include "model/topology.hpp"
#include "rings/ring_info.hpp"
#include "scratch/scratch_lease.hpp"
#include "stereo/legacy_stereo/legacy_errors.hpp"
#include "valence/valence_cache.hpp"

namespace brevantis::fingerprints {

// The combine step of every fingerprint hash, on 32-bit words with wrap-around.
constexpr uint32_t hash_combine(uint32_t h, uint32_t v) { return h ^ (v + 0x9e3779b9u + (h << 6) + (h >> 2)); }

// Folds feature ids into a width (0: ids kept as they are). Widths are
// nearly always powers of two, which take a mask instead of a division.
class IdFolder {
 public:
  // A width of 0 keeps every bit of the id, as an all-ones mask does.
  explicit IdFolder(uint64_t width)
      : width_(width), mask_(width - 1), divide_(width != 0 && (width & (width - 1)) != 0) {}
  uint64_t operator()(uint64_t id) const { return divide_ ? id % width_ : id & mask_; }
  // Every item's id folded and handed to `emit`, the width's kind settled
  // once for the whole run instead of per id.
  template <class Items, class Emit>
  void fold_each(const Items& items, Emit& emit) const {
    if (divide_) {
      for (const auto& item : items) emit(item.id() % width_);
      return;
    }
    for (const auto& item : items) emit(item.id() & mask_);
  }

 private:
  uint64_t width_;
  uint64_t mask_;
  bool divide_;
};

// Whether a kind's environments must come in their defined order (the
// additional outputs record it) or only their multiset counts (folded bits
// and counts), which lets a kind skip ordering them.
enum class EnvironmentOrder : uint8_t { Defined, Any };

struct FingerprintArguments {
  std::vector<uint32_t> countBounds;
  uint32_t fpSize = 2048;
  uint32_t numBitsPerFeature = 1;
  bool countSimulation = false;
  bool includeChirality = false;
  bool operator==(const FingerprintArguments&) const = default;
};

struct FingerprintCallArguments {
  std::optional<std::vector<uint32_t>> from_atoms;
  std::optional<std::vector<uint32_t>> ignore_atoms;
  std::optional<std::vector<uint32_t>> custom_atom_invariants;
  std::optional<std::vector<uint32_t>> custom_bond_invariants;
  int32_t conformer_id = -1;
};

// What an output is told about the molecule; it borrows and changes nothing.
struct FingerprintMoleculeContext {
  const model::TopologyBlock* topology = nullptr;
  const model::CoordinateBlock* coordinates = nullptr;
  const model::properties::MoleculeProperties* properties = nullptr;
  const valence::ValenceCache* valences = nullptr;
  const rings::RingInfo* rings = nullptr;
  // Atom codes with chirality read stored CIP labels unless this is off.
  bool use_legacy_stereo_perception = true;
};
using FingerprintSource = FingerprintMoleculeContext;

// The molecule as the environments see it: the caller's own, or a copy whose
// stereo the legacy perception assigned.
struct PreparedFingerprintMolecule {
  std::optional<model::TopologyBlock> owned_topology;
  std::optional<model::properties::MoleculeProperties> owned_properties;
  const model::TopologyBlock* topology = nullptr;
  const model::properties::MoleculeProperties* properties = nullptr;
};

namespace generator {

struct PrepareError {
  std::variant<FingerprintError, stereo::legacy_stereo::StereoError, model::properties::PropertyError> error;
};

// Fills `prepared` where it stands: its pointers may point into its own
// copies, so it must not be moved afterwards.
std::expected<void, PrepareError> prepare_molecule(const FingerprintMoleculeContext& ctx, bool include_chirality,
                                                   PreparedFingerprintMolecule& prepared);

// Count bounds are checked before bits per feature.
std::expected<void, FingerprintError> check_common_arguments(const FingerprintArguments& common);
// "Common arguments : countSimulation={0|1} fpSize={} bitsPerFeature={}
// includeChirality={0|1}", the first part of a generator's description.
std::string common_arguments_text(const FingerprintArguments& common);

// Every index of from_atoms and ignore_atoms names an atom.
std::expected<void, FingerprintError> check_atom_selection(const FingerprintCallArguments& call, size_t atom_count);

// The bit ids of a whole-molecule kind's features, counted as they come:
// once a batch has gathered, its ids are sorted and merged into the counts,
// so that a molecule whose features far outnumber its atoms (every pair of
// atoms within a long distance) costs memory for its distinct ids, not for
// each feature.
class BitTally {
 public:
  void clear() {
    pending_.clear();
    counts_.clear();
  }
  void push_back(uint64_t bit) {
    pending_.push_back(bit);
    if (pending_.size() == kBatch) merge_pending();
  }
  // Counts of the bit ids in increasing id order. Fails when a count would
  // pass the largest signed 32-bit value.
  std::expected<void, FingerprintError> counts(std::vector<std::pair<uint64_t, int32_t>>& out);

 private:
  static constexpr size_t kBatch = size_t{1} << 20;
  void merge_pending();
  std::vector<uint64_t> pending_;
  std::vector<std::pair<uint64_t, uint64_t>> counts_;
  std::vector<std::pair<uint64_t, uint64_t>> merged_;
};

// The extra bits of a feature follow from its id alone.
template <class Emit>
void extra_bits(uint64_t id, uint32_t bits_per_feature, uint64_t fold, Emit&& emit) {
  rng::MtEngine engine(static_cast<uint32_t>(id));
  for (uint32_t k = 1; k < bits_per_feature; ++k) {
    const uint32_t d = engine.next_u32() >> 1;
    emit(fold != 0 ? uint64_t{d % static_cast<uint32_t>(fold)} : uint64_t{d});
  }
}

// A folded output needs at least one bit to fold its features into; every
// road to a folded fingerprint refuses a width of 0 with the same reason.
std::expected<void, FingerprintError> check_folded_width(uint64_t fp_size);

}  // namespace generator

// The `wrap` set of a kind whose error holds the fingerprint's own errors as
// `Fingerprint` and the molecule's preparation errors, as Morgan reports
// them, as `Preparation`.
template <class E>
struct PreparationErrorWrapping {
  static E wrap(FingerprintError e) { return typename E::Fingerprint{std::move(e)}; }
  static E wrap(stereo::legacy_stereo::StereoError e) {
    return typename E::Preparation{MorganGeneratorError::LegacyStereo{std::move(e)}};
  }
  static E wrap(model::properties::PropertyError e) {
    return typename E::Preparation{MorganGeneratorError::MoleculeProperty{std::move(e)}};
  }
};

template <class Kind>
class FingerprintGenerator {
 public:
  using Arguments = typename Kind::Arguments;
  using Error = typename Kind::Error;

  static std::expected<Fingerprint, Error> getFingerprint(const Arguments& args, const FingerprintMoleculeContext& ctx,
                                                          const FingerprintCallArguments& call,
                                                          FingerprintAdditionalOutput* out) {
    const FingerprintArguments& common = args.common;
    if (auto ok = generator::check_folded_width(common.fpSize); !ok) return fail(ok.error());
    const size_t w = common.countBounds.size();
    uint64_t effective = common.fpSize;
    if (common.countSimulation) {
      if (w == 0) return fail(FingerprintError::InvalidArguments{"Count bounds are empty"});
      if (w >= common.fpSize) return fail(FingerprintError::InvalidArguments{"Count bounds size is >= fingerprint size"});
      effective = common.fpSize / w;
    }
    Fingerprint fp(common.fpSize);
    if constexpr (!requires { Kind::kWholeMolecule; }) {
      if (!common.countSimulation && effective != 0) return present_bits(args, ctx, call, out, std::move(fp));
    }
    Run run;
    if (auto ok = run.compute(args, ctx, call, out, effective); !ok) return std::unexpected(std::move(ok.error()));
    if (!common.countSimulation) {
      for (const auto& [id, count] : run.counts()) {
        const uint32_t bit = static_cast<uint32_t>(id);
        if (bit >= common.fpSize) return fail(FingerprintError::SparseIndexOutOfRange{bit, common.fpSize});
        fp.set_bit_unchecked(bit);
      }
      return fp;
    }
    for (const auto& [id, count] : run.counts()) {
      for (size_t i = 0; i < w; ++i) {
        if (count < static_cast<int32_t>(common.countBounds[i])) continue;
        const uint32_t bit = static_cast<uint32_t>(id * w + i);
        if (bit >= common.fpSize) return fail(FingerprintError::SparseIndexOutOfRange{bit, common.fpSize});
        fp.set_bit_unchecked(bit);
        if (auto ok = run.merge(out, id, bit); !ok) return std::unexpected(std::move(ok.error()));
      }
    }
    run.hand_back_atom_counts(out);
    return fp;
  }

  static std::expected<SparseBitFingerprint, Error> getSparseFingerprint(const Arguments& args,
                                                                         const FingerprintMoleculeContext& ctx,
                                                                         const FingerprintCallArguments& call,
                                                                         FingerprintAdditionalOutput* out) {
    const FingerprintArguments& common = args.common;
    const uint64_t r = std::min<uint64_t>(Kind::result_size(args), 4294967295u);
    const size_t w = common.countBounds.size();
    uint64_t effective = r;
    if (common.countSimulation) {
      if (w == 0) {
        return fail(FingerprintError::UndefinedArithmetic{
            "FingerprintGenerator::getSparseFingerprint effectiveSize / countBounds.size()"});
      }
      effective = r / w;
    }
    Run run;
    if (auto ok = run.compute(args, ctx, call, out, effective); !ok) return std::unexpected(std::move(ok.error()));
    SparseBitFingerprint fp;
    fp.n_bits = static_cast<uint32_t>(r);
    const SparseCountFingerprint32 range(static_cast<uint32_t>(r));
    for (const auto& [id, count] : run.counts()) {
      if (!common.countSimulation) {
        const uint32_t bit = static_cast<uint32_t>(id);
        if (auto ok = range.check(bit); !ok) return fail(ok.error());
        fp.bits.insert(static_cast<int32_t>(bit));
        continue;
      }
      for (size_t i = 0; i < w; ++i) {
        if (count < static_cast<int32_t>(common.countBounds[i])) continue;
        const uint32_t bit = static_cast<uint32_t>(id * w + i);
        if (auto ok = range.check(bit); !ok) return fail(ok.error());
        fp.bits.insert(static_cast<int32_t>(bit));
        if (auto ok = run.merge(out, id, bit); !ok) return std::unexpected(std::move(ok.error()));
      }
    }
    run.hand_back_atom_counts(out);
    return fp;
  }

  static std::expected<SparseCountFingerprint32, Error> getCountFingerprint(const Arguments& args,
                                                                            const FingerprintMoleculeContext& ctx,
                                                                            const FingerprintCallArguments& call,
                                                                            FingerprintAdditionalOutput* out) {
    if (auto ok = generator::check_folded_width(args.common.fpSize); !ok) return fail(ok.error());
    Run run(/*simulate=*/false);
    if (auto ok = run.compute(args, ctx, call, out, args.common.fpSize); !ok) {
      return std::unexpected(std::move(ok.error()));
    }
    SparseCountFingerprint32 fp(args.common.fpSize);
    for (const auto& [id, count] : run.counts()) {
      if (auto ok = fp.check(static_cast<uint32_t>(id)); !ok) return fail(ok.error());
      // Low 32 bits of folded ids keep their order.
      fp.append_checked(static_cast<uint32_t>(id), count);
    }
    return fp;
  }

  static std::expected<SparseCountFingerprint, Error> getSparseCountFingerprint(
      const Arguments& args, const FingerprintMoleculeContext& ctx, const FingerprintCallArguments& call,
      FingerprintAdditionalOutput* out) {
    Run run(/*simulate=*/false);
    if (auto ok = run.compute(args, ctx, call, out, 0); !ok) return std::unexpected(std::move(ok.error()));
    SparseCountFingerprint fp(Kind::result_size(args));
    for (const auto& [id, count] : run.counts()) {
      if (auto ok = fp.check(id); !ok) return fail(ok.error());
      fp.append_checked(id, count);
    }
    return fp;
  }

 private:
  static std::unexpected<Error> fail(FingerprintError e) { return std::unexpected(Kind::wrap(std::move(e))); }

  // A bit fingerprint without counts only asks which folded ids occur, so the
  // ids go straight into the words as the environments give them, without being
  // gathered, sorted and counted; environment bits are folded, which keeps
  // every id inside the width.
  // Flattened, so that the setter's words and count stay in registers
  // through the loop over the environments.
  static std::expected<Fingerprint, Error> present_bits(const Arguments& args,
                                                        const FingerprintMoleculeContext& ctx,
                                                        const FingerprintCallArguments& call,
                                                        FingerprintAdditionalOutput* out,
                                                        Fingerprint fp) {
    if constexpr (requires { &Kind::direct_bits; }) {
      if (out == nullptr && Kind::takes_direct_bits(args, call, ctx)) {
        if (auto ok = Kind::direct_bits(args, ctx, fp); !ok) return std::unexpected(std::move(ok.error()));
        return fp;
      }
    }
    Run run;
    std::expected<void, Error> ok;
    fp.fill_unchecked([&](auto set_bit) {
      auto set = [&set_bit](uint64_t bit) { set_bit(static_cast<uint32_t>(bit)); };
      ok = run.emit_environment_bits(args, ctx, call, out, fp.n_bits(), set);
    });
    if (!ok) return std::unexpected(std::move(ok.error()));
    return fp;
  }

  // Per-thread buffers, so that a molecule costs no allocation once they
  // have grown. A kind writes every environment it sizes the list for, so
  // the list is grown without clearing its entries first.
  struct Buffers {
    std::vector<uint32_t> atom_invariants;
    std::vector<uint32_t> bond_invariants;
    containers::detail::PodBuffer<typename Kind::Environment> environments;
    generator::BitTally tally;
    std::vector<std::pair<uint64_t, int32_t>> counts;
  };

  // One call: everything up to and including the counts.
  class Run {
   public:
    explicit Run(bool simulate = true) : simulate_(simulate), scratch_(0) {}

    const std::vector<std::pair<uint64_t, int32_t>>& counts() { return scratch_.get().counts; }

    std::expected<void, Error> compute(const Arguments& args, const FingerprintMoleculeContext& ctx,
                                       const FingerprintCallArguments& call, FingerprintAdditionalOutput* out,
                                       uint64_t fold) {
      FingerprintAdditionalOutput* sink = nullptr;
      if (auto ok = begin(args, ctx, call, out, sink); !ok) return ok;
      Buffers& buf = scratch_.get();
      buf.tally.clear();
      if constexpr (requires { Kind::kWholeMolecule; }) {
        if (auto ok = Kind::features(args, ctx, prepared_, call, buf.atom_invariants, fold, sink, buf.tally);
            !ok) {
          return ok;
        }
      } else {
        auto gather = [&buf](uint64_t bit) { buf.tally.push_back(bit); };
        if (auto ok = environment_bits(args, ctx, call, sink, fold, buf, gather); !ok) return ok;
      }
      if (auto ok = buf.tally.counts(buf.counts); !ok)
        return std::unexpected(Kind::wrap(std::move(ok.error())));
      return {};
    }

    // The environments' bits, each handed to `emit` as it comes, in the
    // order `compute` gathers them.
    template <class Emit>
    std::expected<void, Error> emit_environment_bits(const Arguments& args, const FingerprintMoleculeContext& ctx,
                                                     const FingerprintCallArguments& call,
                                                     FingerprintAdditionalOutput* out, uint64_t fold, Emit&& emit) {
      FingerprintAdditionalOutput* sink = nullptr;
      if (auto ok = begin(args, ctx, call, out, sink); !ok) return ok;
      return environment_bits(args, ctx, call, sink, fold, scratch_.get(), emit);
    }

   private:
    // The molecule prepared, the sink chosen and sized, the atom invariants
    // computed.
    std::expected<void, Error> begin(const Arguments& args, const FingerprintMoleculeContext& ctx,
                                     const FingerprintCallArguments& call, FingerprintAdditionalOutput* out,
                                     FingerprintAdditionalOutput*& sink) {
      const size_t atom_count = ctx.topology->atom_count();
      sink = out;
      if (out && simulate_ && args.common.countSimulation) {
        out->resize_for_atoms(atom_count);
        temporary_ = out->empty_like();
        sink = &*temporary_;
      }
      if (auto ok = generator::prepare_molecule(ctx, args.common.includeChirality, prepared_); !ok) {
        return std::visit([](auto& e) { return std::unexpected(Kind::wrap(std::move(e))); }, ok.error().error);
      }
      if (sink) sink->resize_for_atoms(atom_count);
      Buffers& buf = scratch_.get();
      if (call.custom_atom_invariants) {
        buf.atom_invariants = *call.custom_atom_invariants;
      } else if (auto ok = Kind::atom_invariants(args, ctx, buf.atom_invariants); !ok) {
        return std::unexpected(std::move(ok.error()));
      }
      return {};
    }

    template <class Emit>
    std::expected<void, Error> environment_bits(const Arguments& args, const FingerprintMoleculeContext& ctx,
                                                const FingerprintCallArguments& call,
                                                FingerprintAdditionalOutput* sink, uint64_t fold, Buffers& buf,
                                                Emit& emit) {
      const PreparedFingerprintMolecule* prepared = &prepared_;
      bool have_bond_invariants = true;
      if (call.custom_bond_invariants) {
        buf.bond_invariants = *call.custom_bond_invariants;
      } else {
        have_bond_invariants = Kind::bond_invariants(args, ctx, buf.bond_invariants);
      }
      buf.environments.clear();
      const EnvironmentOrder order = sink ? EnvironmentOrder::Defined : EnvironmentOrder::Any;
      if (auto ok = Kind::environments(args, *prepared->topology, call, buf.atom_invariants,
                                       have_bond_invariants ? &buf.bond_invariants : nullptr, order,
                                       buf.environments);
          !ok) {
        return ok;
      }

      // Bits of one feature come before the next feature's; a fold width of
      // 0 keeps raw ids, which every counts vector then accepts.
      const uint32_t per_feature = args.common.numBitsPerFeature;
      const IdFolder fold_id(fold);
      // The usual call, one bit per feature and nothing collected, in a loop
      // that keeps its few values in registers.
      if (!sink && per_feature == 1) {
        fold_id.fold_each(buf.environments, emit);
        return {};
      }
      typename Kind::Scratch scratch;
      for (const auto& env : buf.environments) {
        const uint64_t id = env.id();
        const uint64_t first = fold_id(id);
        emit(first);
        if (sink) {
          if (auto ok = Kind::update_additional_output(env, *prepared->topology, *sink, first, scratch); !ok) return ok;
        }
        if (per_feature > 1) {
          std::expected<void, Error> failed;
          generator::extra_bits(id, per_feature, fold, [&](uint64_t bit) {
            emit(bit);
            if (sink && failed) failed = Kind::update_additional_output(env, *prepared->topology, *sink, bit, scratch);
          });
          if (!failed) return failed;
        }
      }
      return {};
    }

   public:
    std::expected<void, Error> merge(FingerprintAdditionalOutput* out, uint64_t id, uint32_t bit) {
      if (!temporary_) return {};
      if (auto ok = FingerprintAdditionalOutput::merge_simulated(*temporary_, *out, id, bit); !ok) {
        return std::unexpected(Kind::wrap(std::move(ok.error())));
      }
      return {};
    }

    void hand_back_atom_counts(FingerprintAdditionalOutput* out) {
      if (temporary_ && out->atomCounts) out->atomCounts = std::move(temporary_->atomCounts).value_or(std::vector<uint32_t>{});
    }

   private:
    bool simulate_;
    ScratchLease<Buffers> scratch_;
    PreparedFingerprintMolecule prepared_;
    std::optional<FingerprintAdditionalOutput> temporary_;
  };
};

}  // namespace brevantis::fingerprints
