#include "stereo/cip_ranks/deferred_cip_ranks.hpp"

#include <algorithm>
#include <cstddef>
#include <memory>
#include <new>
#include <span>
#include <utility>
#include <vector>

#include "diagnostics/try.hpp"
#include "stereo/cip_ranks/early_order.hpp"

namespace brevantis::stereo::cip_ranks {

namespace {

// Packed rows up to this many bytes (those of molecules of up to about a
// hundred atoms) are allocated with their ranks.
constexpr size_t kRowsWithRanksBytes = 1024;

// Allocates a shared record with `extra` bytes after it, and tells where
// they start: a record and the rows it keeps, made together, in one
// allocation.
template <class T>
struct WithBytesAfter {
  using value_type = T;

  size_t extra = 0;
  // Written by the one allocation.
  std::byte** extra_at = nullptr;

  WithBytesAfter(size_t extra_bytes, std::byte** at) : extra(extra_bytes), extra_at(at) {}
  template <class U>
  WithBytesAfter(const WithBytesAfter<U>& other) : extra(other.extra), extra_at(other.extra_at) {}

  static size_t head_bytes(size_t n) {
    static_assert(alignof(T) <= __STDCPP_DEFAULT_NEW_ALIGNMENT__);
    const size_t bytes = n * sizeof(T);
    return (bytes + alignof(std::max_align_t) - 1) / alignof(std::max_align_t) * alignof(std::max_align_t);
  }
  T* allocate(size_t n) {
    std::byte* const bytes = static_cast<std::byte*>(::operator new(head_bytes(n) + extra));
    if (extra_at != nullptr) *extra_at = bytes + head_bytes(n);
    return reinterpret_cast<T*>(bytes);
  }
  void deallocate(T* p, size_t n) { ::operator delete(p, head_bytes(n) + extra); }
  template <class U>
  bool operator==(const WithBytesAfter<U>& other) const {
    return extra == other.extra;
  }
};

}  // namespace

const std::vector<uint32_t>& DeferredCipRanks::ranks() const {
  if (ranked_.load(std::memory_order_acquire)) return ranks_;
  std::lock_guard lock(mutex_);
  if (!ranked_.load(std::memory_order_relaxed)) rank_locked();
  return ranks_;
}

void DeferredCipRanks::rank_locked() const {
  if (inputs_) {
    inputs_->release_rows_before_ranking();
    rank_cip_inputs_into(*inputs_, ranks_);
  } else {
    CipRankInputs unpacked;
    packed_->unpack(unpacked);
    rank_cip_inputs_into(unpacked, ranks_);
  }
  inputs_ = nullptr;
  packed_.reset();
  ranked_.store(true, std::memory_order_release);
}

void DeferredCipRanks::hold_packed() const {
  std::lock_guard lock(mutex_);
  if (ranked_.load(std::memory_order_relaxed) || !inputs_) return;
  // Inputs read in separate steps, or of a large molecule, are packed only
  // now, once the questions' rows are given back.
  if (!packed_) {
    inputs_->release_question_rows();
    packed_ = PackedCipInputs::pack_taking_slots(*inputs_);
  }
  if (packed_) {
    inputs_ = nullptr;
  } else {
    rank_locked();
  }
}

void DeferredCipRanks::borrow_again(CipRankInputs& inputs) const {
  std::lock_guard lock(mutex_);
  if (ranked_.load(std::memory_order_relaxed) || inputs_ || !packed_) return;
  packed_->unpack(inputs);
  inputs_ = &inputs;
}

std::optional<std::strong_ordering> DeferredCipRanks::order(size_t a, size_t b) const {
  if (!ranked_.load(std::memory_order_acquire)) {
    std::lock_guard lock(mutex_);
    if (!ranked_.load(std::memory_order_relaxed) && inputs_) return order_before_ranking(*inputs_, a, b);
  }
  const std::vector<uint32_t>& ranks = this->ranks();
  return ranks[a] <=> ranks[b];
}

model::properties::PropertyValue DeferredCipRanks::value(size_t row) const {
  return model::properties::PropertyValue::from_uint(ranks()[row]);
}

std::expected<std::shared_ptr<DeferredCipRanks>, CipRankError> deferrable_cip_ranks(
    CipRankInputs& inputs, const model::TopologyBlock& topology, const valence::ValenceCache& valences,
    std::optional<CipQueryAtoms> query_atoms) {
  const auto& atoms = topology.atoms();
  if (atoms.empty()) return nullptr;
  const size_t slots = topology.adjacency().entries().size();
  size_t room_bytes = 0;
  if (atoms.size() <= kRowsWithRanksBytes && slots <= kRowsWithRanksBytes) {
    room_bytes =
        PackedCipInputs::bytes_for(static_cast<uint32_t>(atoms.size()), static_cast<uint32_t>(slots));
    if (room_bytes > kRowsWithRanksBytes) room_bytes = 0;
  }
  std::byte* room = nullptr;
  auto deferred = std::allocate_shared<DeferredCipRanks>(WithBytesAfter<DeferredCipRanks>(room_bytes, &room));
  // Nearly every topology passes every check: one walk reads it, into the
  // narrow rows too, which the ranks keep once the run is done.
  // The narrow rows of a molecule too large to keep them with its ranks are
  // packed only once its run is done with the questions (`hold_packed`),
  // and never when the run ranks it: while the run asks, the inputs, the
  // questions' rows and the narrow rows would be held at once.
  std::optional<PackedCipInputs> kept;
  const bool read = room_bytes == 0
                        ? read_cip_inputs_with_empty_stores(inputs, topology, valences, query_atoms)
                        : read_cip_inputs_with_empty_stores(
                              inputs, kept, topology, valences, query_atoms,
                              std::span<uint8_t>(reinterpret_cast<uint8_t*>(room), room_bytes));
  if (!read) {
    if (!std::all_of(atoms.begin(), atoms.end(),
                     [](const model::Atom& a) { return a.properties.props.empty(); }))
      return nullptr;
    BV_TRY(validate_cip_inputs(topology, valences));
    inputs.lay_out(atoms.size(), topology.adjacency().entries().size());
    std::transform(atoms.begin(), atoms.end(), inputs.invariants().begin(), legacy_cip_invariant);
    BV_TRY(read_cip_neighbour_inputs(inputs, topology, valences.implicit_hydrogens, query_atoms));
  }
  deferred->inputs_ = &inputs;
  deferred->packed_ = std::move(kept);
  deferred->atom_count_ = inputs.atom_count();
  return deferred;
}

void install_deferred_cip_ranks(model::TopologyBlock& topology,
                                std::shared_ptr<const DeferredCipRanks> ranks) {
  model::properties::PropertyStore::defer_into(
      std::move(ranks),
      topology.atom_count(), [&](size_t i) -> auto& { return topology.atom_store_for_edit(i); });
}

std::expected<std::shared_ptr<const DeferredCipRanks>, CipRankError> defer_cip_rank_properties(
    model::TopologyBlock& topology, const valence::ValenceCache& valences,
    std::optional<CipQueryAtoms> query_atoms) {
  CipRankInputs inputs;
  std::shared_ptr<const DeferredCipRanks> ranks =
      BV_TRY(deferrable_cip_ranks(inputs, topology, valences, query_atoms));
  if (!ranks) return ranks;
  ranks->hold_packed();
  install_deferred_cip_ranks(topology, ranks);
  return ranks;
}

}  // namespace brevantis::stereo::cip_ranks
