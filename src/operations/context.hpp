#pragma once

// The transaction every molecule operation runs in. The body checks out the
// blocks it changes (each a private deep copy), stages the new values, applies
// its declared derived-cache and CIP-state effects, and the context commits
// into a result molecule that shares every untouched block with the source.
// Nothing is written anywhere before commit; a dropped context leaves no trace.

#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <utility>

#include "model/topology/mapping.hpp"
#include "operations/molecule.hpp"
#include "operations/op_spec.hpp"
#include "operations/operation_errors.hpp"

namespace brevantis::operations {

enum class SlotState : uint8_t { Untouched = 0, CheckedOut, Staged };
constexpr std::string_view enum_name(SlotState s) {
  return s == SlotState::Untouched ? "Untouched" : s == SlotState::CheckedOut ? "CheckedOut" : "Staged";
}

// One block of the transaction: still the working molecule's (untouched),
// taken by the body (checked out), or replaced by a value the body installed
// (staged).
template <class T>
struct BlockSlot {
  SlotState state = SlotState::Untouched;
  std::optional<T> staged;

  void reset() {
    state = SlotState::Untouched;
    staged.reset();
  }
};

class OperationContext;

// A sealed transaction: the block slots moved out of their context, to be put
// back into exactly that context and committed once the operation has built
// the rest of its result.
class PendingMolecule {
 public:
  bool finalized() const { return finalized_; }

  // Puts the slots back into `context` and commits it. Refuses a pending
  // molecule finalised before, or one sealed by another transaction.
  static std::expected<Molecule, OperationError> finalize(OperationContext context, PendingMolecule& pending);

 private:
  friend class OperationContext;
  BlockSlot<model::TopologyBlock> topology_;
  BlockSlot<model::CoordinateBlock> coordinates_;
  BlockSlot<model::properties::MoleculeProperties> properties_;
  BlockSlot<DerivedCache> derived_cache_;
  std::shared_ptr<const int> seal_token_;
  bool finalized_ = false;
};

// Derived data an output candidate brings along.
struct DerivedSeed {
  std::optional<rings::RingInfo> ring_info;  // for ring slot A
  valence::ValenceCache valences;
};

// One output of a multiple-output operation, before it becomes a molecule.
struct OutputCandidate {
  model::TopologyBlock topology = model::TopologyBlock::empty();
  // Absent: the output keeps the source's coordinates.
  std::optional<model::CoordinateBlock> coordinates;
  model::properties::MoleculeProperties properties;
  std::optional<DerivedSeed> derived;
  // From the source's rows to the candidate's.
  std::optional<model::topology::TopologyMapping> mapping;
};

// The block set of one output, built in its own transaction on `source`:
// every block equal to the source's is shared with it.
std::expected<MoleculeBlocks, OperationError> materialize_output_molecule(const Molecule& source,
                                                                          const MoleculeOpSpec& spec,
                                                                          OutputCandidate candidate);

class OperationContext {
 public:
  // `in_place_target` is the receiver of an in-place method, else null.
  OperationContext(Molecule working, const MoleculeOpSpec& spec, Molecule* in_place_target = nullptr);

  const MoleculeOpSpec& spec() const { return *spec_; }
  std::string_view method() const { return spec_->method; }
  const Molecule& working() const { return working_; }

  SlotState topology_state() const { return topology_.state; }
  SlotState coordinates_state() const { return coordinates_.state; }
  SlotState properties_state() const { return properties_.state; }
  SlotState derived_cache_state() const { return derived_cache_.state; }

  // The block as the transaction stands: the staged value, else the working
  // molecule's; a checked-out block cannot be read.
  std::expected<const model::TopologyBlock*, OperationError> current_topology() const;
  std::expected<const model::CoordinateBlock*, OperationError> current_coordinates() const;
  std::expected<const model::properties::MoleculeProperties*, OperationError> current_properties() const;
  std::expected<const DerivedCache*, OperationError> current_derived_cache() const;

  // Untouched: a deep copy of the working block; staged: the staged value
  // moved out. The slot is checked out afterwards.
  std::expected<model::TopologyBlock, OperationError> checkout_topology();
  std::expected<model::CoordinateBlock, OperationError> checkout_coordinates();
  std::expected<model::properties::MoleculeProperties, OperationError> checkout_properties();
  std::expected<DerivedCache, OperationError> checkout_derived_cache();

  // Installs a value into a checked-out slot; otherwise the value is
  // discarded and the slot stays as it was. Coordinates get their source
  // dimension tag normalised.
  std::expected<void, OperationError> stage_topology(model::TopologyBlock block);
  std::expected<void, OperationError> stage_coordinates(model::CoordinateBlock block);
  std::expected<void, OperationError> stage_properties(model::properties::MoleculeProperties block);
  std::expected<void, OperationError> stage_derived_cache(DerivedCache block);

  // Conditional assignment: installs the new blocks a service made from the
  // untouched topology and properties it was given, without a checkout; an
  // absent block stays shared with the working molecule. Refused on a sealed
  // context, when either slot was touched, or while the derived cache is
  // checked out.
  std::expected<void, OperationError> assign_unstaged(
      std::optional<model::TopologyBlock> topology,
      std::optional<model::properties::MoleculeProperties> properties);
  // Whether `assign_unstaged` would be accepted now; a service asks before
  // it does its work.
  std::expected<void, OperationError> check_unstaged() const;

  // The index mapping of a topology edit; replaces an earlier one.
  void record_mapping(model::topology::TopologyMapping mapping) { mapping_ = std::move(mapping); }
  const std::optional<model::topology::TopologyMapping>& mapping() const { return mapping_; }

  // After a topology edit: brings the coordinate rows and the per-atom and
  // per-bond property lists in line with the current topology through the
  // recorded mapping, for the blocks the declaration's `auto_remap` names.
  // Only untouched blocks are remapped; a staged block is taken as the body
  // made it. Each block is remapped at most once per transaction.
  std::expected<void, OperationError> auto_remap();

  // Clears derived states (and the values they guard). Copies the derived
  // cache only when the working cache holds one of the states.
  std::expected<void, OperationError> invalidate_derived(DerivedState mask);
  // Marks derived states valid after the body installed their data;
  // materialises an untouched derived cache.
  std::expected<void, OperationError> mark_derived_recomputed(DerivedState mask);
  // The CIP-state step of the declaration: `ClearComputed` clears every
  // computed property of atoms, bonds and molecule; other states do nothing.
  std::expected<void, OperationError> clear_computed_props();

  // Returns every staged block equal to the working molecule's to untouched,
  // so the result shares the source's block instead of an equal copy.
  std::expected<void, OperationError> preserve_unchanged_blocks();

  // Moves every slot into a pending molecule; the context can then only be
  // finalised with it or dropped.
  std::expected<PendingMolecule, OperationError> seal_pending();
  bool sealed() const { return seal_token_ != nullptr; }

  // Consumes the context into the result molecule.
  std::expected<Molecule, OperationError> commit() &&;
  // Abandons the transaction.
  void drop() &&;

  // Back to the state at open: every slot untouched, no mapping, nothing
  // remapped. Used when an in-place body fails.
  void reset_slots();
  // The receiver of an in-place method, handed out once.
  Molecule* take_in_place_target() { return std::exchange(in_place_target_, nullptr); }

 private:
  OperationError checked_out(std::string_view block) const;
  OperationError not_checked_out(std::string_view block) const;
  OperationError incomplete(std::string_view block) const;
  // The first block, in slot order, still checked out; none when all are
  // staged or untouched.
  std::optional<std::string_view> first_checked_out() const;
  // Stages a deep copy of the working derived cache when the slot is
  // untouched.
  std::expected<DerivedCache*, OperationError> materialize_derived_cache();

  Molecule working_;
  const MoleculeOpSpec* spec_;
  Molecule* in_place_target_;
  BlockSlot<model::TopologyBlock> topology_;
  BlockSlot<model::CoordinateBlock> coordinates_;
  BlockSlot<model::properties::MoleculeProperties> properties_;
  BlockSlot<DerivedCache> derived_cache_;
  std::optional<model::topology::TopologyMapping> mapping_;
  // Blocks already remapped after a topology edit (coordinates, properties).
  BlockSet remapped_blocks_;
  std::shared_ptr<const int> seal_token_;

  friend class PendingMolecule;
  friend std::expected<MoleculeBlocks, OperationError> materialize_output_molecule(const Molecule&,
                                                                                   const MoleculeOpSpec&,
                                                                                   OutputCandidate);
};

// Lets `edit(parts)` change the atom and bond records of a block in place;
// the adjacency, which such edits leave valid, is carried over.
template <class Edit>
model::TopologyBlock edit_topology_records(model::TopologyBlock block, Edit&& edit) {
  model::Adjacency adjacency = block.adjacency();
  auto parts = std::move(block).into_parts();
  std::forward<Edit>(edit)(parts);
  return model::TopologyBlock::from_valid_parts(std::move(parts.atoms), std::move(parts.bonds),
                                                std::move(adjacency), std::move(parts.substance_groups),
                                                std::move(parts.stereo_groups));
}

// Rebuilds every conformer with one row per kept old row index, in list
// order; ids, flags and the source conformer order stay.
void remap_coordinate_rows(model::CoordinateBlock& coordinates, std::span<const size_t> kept_rows);

// The copy form of an operation: a new molecule from `source`, which stays
// as it is. `body(OperationContext&)` returns std::expected<void,
// OperationError>.
template <class Body>
std::expected<Molecule, OperationError> run_copy_operation(const Molecule& source, const MoleculeOpSpec& spec,
                                                           Body&& body) {
  auto working = source.begin_operation({.keep_cache = keeps_descriptor_cache(spec.cip_state)}, spec.method);
  if (!working) return std::unexpected(std::move(working).error());
  OperationContext context(std::move(*working), spec);
  if (auto done = std::forward<Body>(body)(context); !done) {
    std::move(context).drop();
    return std::unexpected(std::move(done).error());
  }
  return std::move(context).commit();
}

// The in-place form: the same body; the receiver takes the committed value
// only after a successful commit and is unchanged on any failure.
template <class Body>
std::expected<void, OperationError> run_in_place_operation(Molecule& receiver, const MoleculeOpSpec& spec,
                                                           Body&& body) {
  auto working =
      receiver.begin_operation({.keep_cache = keeps_descriptor_cache(spec.cip_state)}, spec.method);
  if (!working) return std::unexpected(std::move(working).error());
  OperationContext context(std::move(*working), spec, &receiver);
  if (auto done = std::forward<Body>(body)(context); !done) {
    context.reset_slots();
    std::move(context).drop();
    return std::unexpected(std::move(done).error());
  }
  Molecule* target = context.take_in_place_target();
  if (target == nullptr) {
    std::move(context).drop();
    return std::unexpected(OperationError::IncompleteCommit{std::string(spec.method), "in_place_target"});
  }
  auto committed = std::move(context).commit();
  if (!committed) return std::unexpected(std::move(committed).error());
  *target = std::move(*committed);
  return {};
}

}  // namespace brevantis::operations
