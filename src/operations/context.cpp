/*
 * Carries one molecule edit as a transaction over topology, coordinates, properties and derived
 * cache. Each block has a slot that is untouched, checked out or staged; a check-out takes the
 * value, staging puts it back, and commit() shares untouched blocks with the working molecule
 * while storing staged ones anew. A recorded mapping lets auto_remap() carry coordinates and
 * properties over to the new numbering. For an operation split in two, seal_pending() moves the
 * slots into a PendingMolecule and finalize() reunites them with the same context before
 * committing. materialize_output_molecule() sends a finished candidate through the same steps.
 */
#include "operations/context.hpp"

#include "model/properties/property_errors.hpp"
#include "search/target.hpp"

#include <algorithm>
#include <cstring>
#include <string>
#include <type_traits>
#include <vector>

namespace brevantis::operations {
namespace {

constexpr std::string_view kTopologyName = "topology";
constexpr std::string_view kCoordinatesName = "coordinates";
constexpr std::string_view kPropertiesName = "properties";
constexpr std::string_view kDerivedCacheName = "derived_cache";

// The block a reader should see: the staged value, else the working one, or null while checked
// out, which the callers turn into an error. A pointer into a staged slot ends with the next
// check-out or reset of that slot.
template <class T>
const T* current(const BlockSlot<T>& slot, const T& working_block) {
  if (slot.state == SlotState::Staged) return &*slot.staged;
  if (slot.state == SlotState::Untouched) return &working_block;
  return nullptr;
}

// The slot's value for a check-out, or nothing when it is checked out.
template <class T>
std::optional<T> take(BlockSlot<T>& slot, const T& working_block) {
  std::optional<T> out;
  if (slot.state == SlotState::CheckedOut) return out;
  if (slot.state == SlotState::Staged) {
    // A staged value is moved out, so a second check-out in one operation builds on the first; an
    // untouched one is copied, and the working molecule keeps its block.
    out = std::move(slot.staged);
    slot.staged.reset();
  } else {
    out.emplace(working_block);
  }
  slot.state = SlotState::CheckedOut;
  return out;
}

// Accepts a block only for a slot that is checked out, so an edit cannot overwrite a value it has
// not taken.
template <class T>
bool put(BlockSlot<T>& slot, T&& block) {
  if (slot.state != SlotState::CheckedOut) return false;
  slot.staged = std::move(block);
  slot.state = SlotState::Staged;
  return true;
}

// An untouched block keeps the working molecule's pointer, which costs no copy; a staged one is
// moved into a new shared block.
template <class T>
std::shared_ptr<const T> commit_block(BlockSlot<T>& slot, const std::shared_ptr<const T>& working_block) {
  if (slot.state == SlotState::Staged) return std::make_shared<const T>(std::move(*slot.staged));
  return working_block;
}

constexpr std::string_view kSealed = "transaction already sealed as pending molecule";

// The conformer order a block stands for: its stored order, or, without one,
// every conformer under its single dimension; none for mixed conformers
// without an order.
std::optional<std::vector<model::CoordinateDimension>> effective_order(const model::CoordinateBlock& b) {
  if (b.source_conformer_order) return b.source_conformer_order;
  if (!b.conformers_2d.empty() && !b.conformers_3d.empty()) return std::nullopt;
  return std::vector<model::CoordinateDimension>(
      b.conformers_2d.size() + b.conformers_3d.size(),
      b.conformers_2d.empty() ? model::CoordinateDimension::ThreeD : model::CoordinateDimension::TwoD);
}

// Field by field; coordinates compare as reals, so NaN never equals.
bool same_coordinates(const model::CoordinateBlock& a, const model::CoordinateBlock& b) {
  if (a.conformers_2d != b.conformers_2d || a.conformers_3d != b.conformers_3d ||
      a.source_coordinate_dim != b.source_coordinate_dim) {
    return false;
  }
  // The implied order is needed only when one side states an order: two 2D conformers without one
  // equal the same two with the order TwoD, TwoD. A mixed block without an order implies none and
  // so differs from a block that states it.
  if (a.source_conformer_order.has_value() == b.source_conformer_order.has_value()) {
    return a.source_conformer_order == b.source_conformer_order;
  }
  return effective_order(a) == effective_order(b);
}

// Coordinates compare as bit patterns: -0.0 differs from 0.0, and a NaN
// equals the same NaN, so a block is given back only when nothing could tell
// the copy from the source.
template <class Row>
bool same_bits(const std::vector<Row>& a, const std::vector<Row>& b) {
  // memcmp is skipped for empty vectors, whose data() may be null.
  return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(Row)) == 0);
}

bool identical_coordinates(const model::CoordinateBlock& a, const model::CoordinateBlock& b) {
  if (a.source_coordinate_dim != b.source_coordinate_dim ||
      a.source_conformer_order != b.source_conformer_order ||
      a.conformers_2d.size() != b.conformers_2d.size() || a.conformers_3d.size() != b.conformers_3d.size()) {
    return false;
  }
  // The sizes were found equal above, so one index serves both vectors.
  for (size_t i = 0; i < a.conformers_2d.size(); ++i) {
    const auto &x = a.conformers_2d[i], &y = b.conformers_2d[i];
    if (x.id != y.id || x.props != y.props || !same_bits(x.coords, y.coords)) return false;
  }
  for (size_t i = 0; i < a.conformers_3d.size(); ++i) {
    const auto &x = a.conformers_3d[i], &y = b.conformers_3d[i];
    if (x.id != y.id || x.is_3d != y.is_3d || x.props != y.props ||
        !same_bits(x.coordinates, y.coordinates)) {
      return false;
    }
  }
  return true;
}

}  // namespace

// Keeps pointers to the spec and the in-place target without owning them, so both must outlive
// their use by the context.
OperationContext::OperationContext(Molecule working, const MoleculeOpSpec& spec, Molecule* in_place_target)
    : working_(std::move(working)), spec_(&spec), in_place_target_(in_place_target) {}

OperationError OperationContext::checked_out(std::string_view block) const {
  return OperationError::BlockCheckedOut{std::string(method()), std::string(block)};
}

OperationError OperationContext::not_checked_out(std::string_view block) const {
  return OperationError::BlockNotCheckedOut{std::string(method()), std::string(block)};
}

OperationError OperationContext::incomplete(std::string_view block) const {
  return OperationError::IncompleteCommit{std::string(method()), std::string(block)};
}

// Lends the block without copying it. This fails while the block is checked out, which after
// seal_pending() holds for all four.
std::expected<const model::TopologyBlock*, OperationError> OperationContext::current_topology() const {
  if (const auto* b = current(topology_, working_.topology())) return b;
  return std::unexpected(checked_out(kTopologyName));
}

std::expected<const model::CoordinateBlock*, OperationError> OperationContext::current_coordinates() const {
  if (const auto* b = current(coordinates_, working_.coordinates())) return b;
  return std::unexpected(checked_out(kCoordinatesName));
}

std::expected<const model::properties::MoleculeProperties*, OperationError>
OperationContext::current_properties() const {
  if (const auto* b = current(properties_, working_.properties())) return b;
  return std::unexpected(checked_out(kPropertiesName));
}

std::expected<const DerivedCache*, OperationError> OperationContext::current_derived_cache() const {
  if (const auto* b = current(derived_cache_, working_.derived_cache())) return b;
  return std::unexpected(checked_out(kDerivedCacheName));
}

// The slot stays checked out until a matching stage call; commit() and seal_pending() refuse a
// context with an open check-out.
std::expected<model::TopologyBlock, OperationError> OperationContext::checkout_topology() {
  if (auto b = take(topology_, working_.topology())) return std::move(*b);
  return std::unexpected(checked_out(kTopologyName));
}

std::expected<model::CoordinateBlock, OperationError> OperationContext::checkout_coordinates() {
  if (auto b = take(coordinates_, working_.coordinates())) return std::move(*b);
  return std::unexpected(checked_out(kCoordinatesName));
}

std::expected<model::properties::MoleculeProperties, OperationError> OperationContext::checkout_properties() {
  if (auto b = take(properties_, working_.properties())) return std::move(*b);
  return std::unexpected(checked_out(kPropertiesName));
}

std::expected<DerivedCache, OperationError> OperationContext::checkout_derived_cache() {
  if (auto b = take(derived_cache_, working_.derived_cache())) return std::move(*b);
  return std::unexpected(checked_out(kDerivedCacheName));
}

std::expected<void, OperationError> OperationContext::stage_topology(model::TopologyBlock block) {
  // Asked first, because sealed slots read as checked out and put() would otherwise accept the
  // block.
  if (sealed()) return std::unexpected(incomplete(kSealed));
  if (put(topology_, std::move(block))) return {};
  return std::unexpected(not_checked_out(kTopologyName));
}

std::expected<void, OperationError> OperationContext::stage_coordinates(model::CoordinateBlock block) {
  if (sealed()) return std::unexpected(incomplete(kSealed));
  // With the state checked here, put() below cannot refuse, which is why its result is not looked
  // at.
  if (coordinates_.state != SlotState::CheckedOut) return std::unexpected(not_checked_out(kCoordinatesName));
  normalize_source_dimension(block);
  put(coordinates_, std::move(block));
  return {};
}

std::expected<void, OperationError> OperationContext::stage_properties(
    model::properties::MoleculeProperties block) {
  if (sealed()) return std::unexpected(incomplete(kSealed));
  if (put(properties_, std::move(block))) return {};
  return std::unexpected(not_checked_out(kPropertiesName));
}

std::expected<void, OperationError> OperationContext::stage_derived_cache(DerivedCache block) {
  if (sealed()) return std::unexpected(incomplete(kSealed));
  if (put(derived_cache_, std::move(block))) return {};
  return std::unexpected(not_checked_out(kDerivedCacheName));
}

std::expected<void, OperationError> OperationContext::check_unstaged() const {
  if (sealed()) return std::unexpected(incomplete(kSealed));
  // Coordinates are not looked at, since assign_unstaged() replaces only topology and properties.
  // A staged derived cache is accepted, but one that is checked out is not.
  if (topology_.state != SlotState::Untouched || properties_.state != SlotState::Untouched) {
    return std::unexpected(incomplete("conditional assignment requires unstaged topology and properties"));
  }
  if (derived_cache_.state == SlotState::CheckedOut) return std::unexpected(checked_out(kDerivedCacheName));
  return {};
}

std::expected<void, OperationError> OperationContext::assign_unstaged(
    std::optional<model::TopologyBlock> topology,
    std::optional<model::properties::MoleculeProperties> properties) {
  // Everything is verified before the first assignment, so a refusal changes neither slot. An
  // empty argument leaves its block untouched.
  if (auto ok = check_unstaged(); !ok) return ok;
  if (topology) topology_ = {SlotState::Staged, std::move(topology)};
  if (properties) properties_ = {SlotState::Staged, std::move(properties)};
  return {};
}

// Gives a writable cache inside the slot, cloning the working one on first use so that the working
// molecule's own cache is not written. The pointer ends when the slot is checked out, moved or
// reset.
std::expected<DerivedCache*, OperationError> OperationContext::materialize_derived_cache() {
  switch (derived_cache_.state) {
    case SlotState::CheckedOut:
      return std::unexpected(checked_out(kDerivedCacheName));
    case SlotState::Untouched:
      derived_cache_.staged = working_.derived_cache().clone();
      derived_cache_.state = SlotState::Staged;
      break;
    case SlotState::Staged:
      break;
  }
  return &*derived_cache_.staged;
}

// Rebuilds each conformer from the rows named, in that order: kept_rows [0, 2] turns the rows a,
// b, c into a, c. Each index must be below the conformer's row count.
void remap_coordinate_rows(model::CoordinateBlock& coordinates, std::span<const size_t> kept_rows) {
  auto pick = [&](auto& rows) {
    std::remove_reference_t<decltype(rows)> kept;
    kept.reserve(kept_rows.size());
    for (size_t row : kept_rows) kept.push_back(rows[row]);
    rows = std::move(kept);
  };
  for (model::Conformer2D& c : coordinates.conformers_2d) pick(c.coords);
  for (model::Conformer3D& c : coordinates.conformers_3d) pick(c.coordinates);
}

// Brings untouched coordinates and properties into the new atom and bond numbering. A staged block
// is taken to follow that numbering already and is only recorded; a checked-out one is refused.
// remapped_blocks_ lets a block be remapped once, since the same mapping applied twice would pick
// the wrong rows.
std::expected<void, OperationError> OperationContext::auto_remap() {
  auto topology = current_topology();
  if (!topology) return std::unexpected(std::move(topology).error());
  const BlockSet mask = spec_->auto_remap;
  if (intersects(mask, kTopologyBlock | kDerivedCacheBlock)) {
    return std::unexpected(
        OperationError::AutoRemapContract{std::string(method()), "non-dependent-state",
                                          "only coordinates and properties support generic topology remap"});
  }
  const bool coordinates = intersects(mask, kCoordinatesBlock);
  const bool properties = intersects(mask, kPropertiesBlock);
  auto repeated = [&](std::string_view block) {
    return std::unexpected(OperationError::AutoRemapContract{std::string(method()), std::string(block),
                                                             "remap was already applied"});
  };
  // Reached only for an untouched block that the spec wants remapped; staged blocks need no
  // mapping.
  auto unmapped = [&] {
    return std::unexpected(OperationError::MappingContract{
        std::string(method()), "auto-remap requires a recorded mapping", spec_->requires_mapping});
  };

  // An identity edit leaves untouched blocks valid as they are: share them.
  if (mapping_ && coordinates_.state == SlotState::Untouched && properties_.state == SlotState::Untouched &&
      mapping_->is_identity((*topology)->atom_count(), (*topology)->bond_count())) {
    if (coordinates && intersects(remapped_blocks_, kCoordinatesBlock)) return repeated(kCoordinatesName);
    if (properties && intersects(remapped_blocks_, kPropertiesBlock)) return repeated(kPropertiesName);
    // The whole mask is recorded, so a later call is refused just as after a real remap.
    remapped_blocks_ |= mask;
    return {};
  }

  // Both blocks are prepared before either is installed, so a failure
  // leaves the slots as they were.
  std::optional<model::CoordinateBlock> new_coordinates;
  if (coordinates) {
    if (intersects(remapped_blocks_, kCoordinatesBlock)) return repeated(kCoordinatesName);
    if (coordinates_.state == SlotState::CheckedOut) return std::unexpected(checked_out(kCoordinatesName));
    if (coordinates_.state == SlotState::Untouched) {
      if (!mapping_) return unmapped();
      const model::CoordinateBlock& old = working_.coordinates();
      const bool populated = !old.conformers_2d.empty() || !old.conformers_3d.empty();
      const auto& new_to_old = mapping_->atom_new_to_old;
      // An added atom has no old row to copy. With new_to_old [0, none] and a conformer present
      // the remap is refused; without conformers there is nothing to fill and it goes on.
      if (populated && std::ranges::any_of(new_to_old, [](const auto& e) { return !e.has_value(); })) {
        return std::unexpected(OperationError::CoordinateAppendRequiresValues{std::string(method())});
      }
      new_coordinates = old;
      remap_coordinate_rows(*new_coordinates, model::topology::TopologyMapping::kept_indices(new_to_old));
    }
  }
  std::optional<model::properties::MoleculeProperties> new_properties;
  if (properties) {
    if (intersects(remapped_blocks_, kPropertiesBlock)) return repeated(kPropertiesName);
    if (properties_.state == SlotState::CheckedOut) return std::unexpected(checked_out(kPropertiesName));
    if (properties_.state == SlotState::Untouched) {
      if (!mapping_) return unmapped();
      new_properties = working_.properties();
      model::topology::remap_property_lists(*new_properties, mapping_->atom_new_to_old,
                                            mapping_->bond_new_to_old);
    }
  }

  // No step below returns an error, so the slots and the record of remapped blocks change
  // together.
  if (coordinates) {
    if (new_coordinates) {
      coordinates_.staged = std::move(new_coordinates);
      coordinates_.state = SlotState::Staged;
    }
    remapped_blocks_ |= kCoordinatesBlock;
  }
  if (properties) {
    if (new_properties) {
      properties_.staged = std::move(new_properties);
      properties_.state = SlotState::Staged;
    }
    remapped_blocks_ |= kPropertiesBlock;
  }
  return {};
}

std::expected<void, OperationError> OperationContext::invalidate_derived(DerivedState mask) {
  if (sealed()) return std::unexpected(incomplete(kSealed));
  // A cache that is out could be staged later with the stale states still marked valid, so the
  // call is refused.
  if (derived_cache_.state == SlotState::CheckedOut) return std::unexpected(checked_out(kDerivedCacheName));
  // Nothing to clear: keep sharing the working cache.
  if (derived_cache_.state == SlotState::Untouched && !intersects(working_.derived_cache().validity, mask)) {
    return {};
  }
  auto cache = materialize_derived_cache();
  if (!cache) return std::unexpected(std::move(cache).error());
  (*cache)->invalidate(mask);
  return {};
}

std::expected<void, OperationError> OperationContext::mark_derived_recomputed(DerivedState mask) {
  if (sealed()) return std::unexpected(incomplete(kSealed));
  // Only the validity bits are set here; the recomputed values themselves have to be stored in the
  // cache separately.
  auto cache = materialize_derived_cache();
  if (!cache) return std::unexpected(std::move(cache).error());
  (*cache)->validity |= mask;
  return {};
}

std::expected<void, OperationError> OperationContext::clear_computed_props() {
  if (sealed()) return std::unexpected(incomplete(kSealed));
  // Under a spec with another CIP state the call succeeds without touching a slot.
  if (spec_->cip_state != CipState::ClearComputed) return {};
  // Both slots are checked before either is taken, so a refusal leaves the
  // topology slot as it was.
  if (topology_.state == SlotState::CheckedOut) return std::unexpected(checked_out(kTopologyName));
  if (properties_.state == SlotState::CheckedOut) return std::unexpected(checked_out(kPropertiesName));
  // Both slots end up staged even when no property was cleared; preserve_unchanged_blocks() can
  // then give them back.
  model::TopologyBlock topology = *take(topology_, working_.topology());
  model::properties::MoleculeProperties properties = *take(properties_, working_.properties());

  // The first failure ends the clearing; both blocks go back all the same.
  std::optional<OperationError> failure;
  topology = edit_topology_records(std::move(topology), [&](model::TopologyBlock::Parts& parts) {
    for (model::Atom& atom : parts.atoms) {
      if (auto r = atom.properties.props.clear_computed(); !r) {
        failure = OperationError::AtomProperty{model::properties::to_atom_property_error(r.error())};
        // Leaves the edit at once; the atoms after this one and all bonds keep their computed
        // properties.
        return;
      }
    }
    for (model::Bond& bond : parts.bonds) {
      if (auto r = bond.properties.clear_computed(); !r) {
        failure = OperationError::BondProperty{model::properties::to_bond_property_error(r.error())};
        return;
      }
    }
  });
  if (!failure) {
    if (auto r = properties.props.clear_computed(); !r) failure = OperationError::InvalidProperty{r.error()};
  }
  // Staged again even after a failure, possibly half cleared, so that no slot stays checked out
  // while the error travels up.
  put(topology_, std::move(topology));
  put(properties_, std::move(properties));
  if (failure) return std::unexpected(std::move(*failure));
  return {};
}

std::expected<void, OperationError> OperationContext::preserve_unchanged_blocks() {
  if (sealed()) return std::unexpected(incomplete(kSealed));
  // A slot that is reset counts as untouched again, so commit() shares the working block instead
  // of storing an equal copy.
  auto give_back = [](auto& slot, const auto& working_block, auto same) {
    if (slot.state == SlotState::Staged && same(*slot.staged, working_block)) slot.reset();
  };
  auto equal = [](const auto& a, const auto& b) { return a == b; };
  give_back(topology_, working_.topology(), equal);
  give_back(coordinates_, working_.coordinates(), identical_coordinates);
  give_back(properties_, working_.properties(), equal);
  give_back(derived_cache_, working_.derived_cache(), equal);
  return {};
}

std::optional<std::string_view> OperationContext::first_checked_out() const {
  // The order here decides which block an error names when several are out.
  const std::pair<SlotState, std::string_view> slots[] = {
      {topology_.state, kTopologyName},
      {coordinates_.state, kCoordinatesName},
      {properties_.state, kPropertiesName},
      {derived_cache_.state, kDerivedCacheName},
  };
  for (const auto& [state, name] : slots) {
    if (state == SlotState::CheckedOut) return name;
  }
  return std::nullopt;
}

namespace {

// A committed molecule may be held for long: the ring records it takes keep
// no spare room.
void fit_ring_records(BlockSlot<DerivedCache>& slot) {
  // An untouched cache is shared with the working molecule and is left alone.
  if (slot.state != SlotState::Staged || !slot.staged) return;
  if (slot.staged->ring_info_a) slot.staged->ring_info_a->fit_storage();
  if (slot.staged->ring_info_b) slot.staged->ring_info_b->fit_storage();
}

// Every search of the molecule checks its ring lists; they are checked
// once here instead, since a committed record no longer changes.
void mark_ring_lists(BlockSlot<DerivedCache>& slot) {
  if (slot.state != SlotState::Staged || !slot.staged || !slot.staged->ring_info_a) return;
  search::target::mark_ring_lists_checked(*slot.staged->ring_info_a);
}

}  // namespace

// Consumes the context. A sealed one is refused by the check-out test, since its slots read as
// checked out until finalize() restores them.
std::expected<Molecule, OperationError> OperationContext::commit() && {
  // The descriptor cache is carried over only where the spec's CIP state allows it; otherwise the
  // new molecule starts with an empty one.
  DescriptorQueryCache cache =
      keeps_descriptor_cache(spec_->cip_state) ? working_.descriptor_query_cache() : DescriptorQueryCache{};
  if (auto name = first_checked_out()) {
    return std::unexpected(OperationError::IncompleteCommit{std::string(method()), std::string(*name)});
  }
  const MoleculeBlocks& source = working_.blocks();
  // Both calls adjust the staged cache in place and so must come before commit_block() moves it
  // behind a pointer to const.
  fit_ring_records(derived_cache_);
  mark_ring_lists(derived_cache_);
  MoleculeBlocks blocks{
      commit_block(topology_, source.topology), commit_block(coordinates_, source.coordinates),
      commit_block(properties_, source.properties), commit_block(derived_cache_, source.derived_cache)};
  mapping_.reset();
  seal_token_.reset();
  return Molecule::from_block_set(std::move(blocks), std::move(cache));
}

std::expected<PendingMolecule, OperationError> OperationContext::seal_pending() {
  if (sealed()) return std::unexpected(incomplete(kSealed));
  if (auto name = first_checked_out()) return std::unexpected(incomplete(*name));
  PendingMolecule pending;
  // The number stored in the token does not matter; its address ties this pending molecule to this
  // context, and finalize() compares the pointers.
  seal_token_ = std::make_shared<const int>(0);
  pending.seal_token_ = seal_token_;
  // The slot left behind is marked checked out, so reads, check-outs and commit() fail until
  // finalize() brings the contents back.
  auto move_out = [](auto& from, auto& to) {
    to = std::move(from);
    from.staged.reset();
    from.state = SlotState::CheckedOut;
  };
  move_out(topology_, pending.topology_);
  move_out(coordinates_, pending.coordinates_);
  move_out(properties_, pending.properties_);
  move_out(derived_cache_, pending.derived_cache_);
  return pending;
}

std::expected<Molecule, OperationError> PendingMolecule::finalize(OperationContext context,
                                                                  PendingMolecule& pending) {
  // Comes before the token test: finalizing clears the token, so a second call would otherwise be
  // reported as foreign.
  if (pending.finalized_) return std::unexpected(context.incomplete("pending molecule already finalized"));
  if (pending.seal_token_ == nullptr || pending.seal_token_ != context.seal_token_) {
    auto error = context.incomplete("foreign pending molecule");
    std::move(context).drop();
    return std::unexpected(std::move(error));
  }
  pending.finalized_ = true;
  pending.seal_token_.reset();
  // The context stops being sealed before the slots return. Their states come back with them,
  // untouched or staged, so the check-out test in commit() passes.
  context.seal_token_.reset();
  context.topology_ = std::move(pending.topology_);
  context.coordinates_ = std::move(pending.coordinates_);
  context.properties_ = std::move(pending.properties_);
  context.derived_cache_ = std::move(pending.derived_cache_);
  return std::move(context).commit();
}

// Turns one candidate into finished blocks: settle the mapping, stage what differs from the
// source, reconcile the derived cache, clear computed properties, commit. Blocks found equal to
// the source are not staged here.
std::expected<MoleculeBlocks, OperationError> materialize_output_molecule(const Molecule& source,
                                                                          const MoleculeOpSpec& spec,
                                                                          OutputCandidate candidate) {
  const std::string method(spec.method);
  std::optional<model::topology::TopologyMapping> mapping = std::move(candidate.mapping);
  // A missing mapping that the spec demands is filled in as the identity only when atom and bond
  // counts agree: a candidate of 4 atoms from a source of 5 is refused.
  if (!mapping && (spec.requires_mapping == MappingRequirement::Identity ||
                   spec.requires_mapping == MappingRequirement::Required)) {
    const model::TopologyBlock& old = source.topology();
    if (candidate.topology.atom_count() != old.atom_count() ||
        candidate.topology.bond_count() != old.bond_count()) {
      return std::unexpected(OperationError::MappingContract{
          method, "multiple-output tuple has no non-identity mapping evidence", spec.requires_mapping});
    }
    mapping = model::topology::TopologyMapping::identity(old.atom_count(), old.bond_count());
  }

  auto working = source.begin_operation({.keep_cache = false}, spec.method);
  if (!working) return std::unexpected(std::move(working).error());
  OperationContext context(std::move(*working), spec);
  const Molecule& src = context.working();
  if (candidate.topology != src.topology()) {
    context.topology_ = {SlotState::Staged, std::move(candidate.topology)};
  }
  // Compares as reals and counts the implied order, so an order that is merely spelled out for the
  // same conformers stages nothing, while coordinates with a NaN are staged.
  if (candidate.coordinates && !same_coordinates(*candidate.coordinates, src.coordinates())) {
    normalize_source_dimension(*candidate.coordinates);
    context.coordinates_ = {SlotState::Staged, std::move(candidate.coordinates)};
  }
  if (candidate.properties != src.properties()) {
    context.properties_ = {SlotState::Staged, std::move(candidate.properties)};
  }
  context.mapping_ = std::move(mapping);
  context.remapped_blocks_ = spec.auto_remap;

  DerivedState supplied;
  if (candidate.derived) {
    // Valences come with every derived record but ring info is optional, so it is claimed only
    // when present.
    supplied = kValenceCache | (candidate.derived->ring_info ? kRingInfo : kNoDerivedStates);
  }
  const DerivedEffects& effects = spec.derived_effects;
  // What the spec affects minus what the candidate brings. If recompute names valence and ring
  // info and only valences are supplied, ring info is invalidated here and the valences are
  // installed below.
  const DerivedState stale = (effects.recompute | effects.invalidate | effects.operation_defined) - supplied;
  if (auto r = context.invalidate_derived(stale); !r) return std::unexpected(std::move(r).error());
  if (candidate.derived) {
    auto cache = context.materialize_derived_cache();
    if (!cache) return std::unexpected(std::move(cache).error());
    // Without new ring info the field stays as invalidation left it, and supplied does not mark it
    // valid.
    if (candidate.derived->ring_info) (*cache)->ring_info_a = std::move(candidate.derived->ring_info);
    (*cache)->valence_cache = std::move(candidate.derived->valences);
    (*cache)->validity |= supplied;
  }
  if (auto r = context.clear_computed_props(); !r) return std::unexpected(std::move(r).error());
  auto output = std::move(context).commit();
  if (!output) return std::unexpected(std::move(output).error());
  return output->blocks();
}

// Abandons the edit: staged values are released and the in-place target is forgotten, without
// writing to it.
void OperationContext::drop() && {
  reset_slots();
  in_place_target_ = nullptr;
}

// Also forgets the mapping, the record of remapped blocks and the seal, so nothing of the edit
// remains; the working molecule is not touched.
void OperationContext::reset_slots() {
  topology_.reset();
  coordinates_.reset();
  properties_.reset();
  derived_cache_.reset();
  mapping_.reset();
  remapped_blocks_ = kNoBlocks;
  seal_token_.reset();
}

}  // namespace brevantis::operations
