#pragma once

// The molecule value: a handle on four immutable, separately shared blocks
// (topology, coordinates, properties, derived cache) plus a per-molecule memo
// of descriptor results behind a lock. Copying a molecule never copies a
// block; blocks change only through an operation context, which copies the
// blocks it checks out and shares the rest.

#include <array>
#include <cstdint>
#include <expected>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "descriptors/query_cache.hpp"
#include "model/coordinates.hpp"
#include "model/properties/molecule_properties.hpp"
#include "model/topology.hpp"
#include "operations/derived_cache.hpp"
#include "operations/errors_fwd.hpp"
#include "scratch/on_first_use.hpp"
#include "smiles/errors_fwd.hpp"
#include "valence/errors_fwd.hpp"

namespace brevantis::smiles {
struct SmilesParseParams;
struct SmilesWriteParams;
struct CxSmilesWriteParams;
struct RandomSmilesWriteParams;
struct FragmentSmilesOutput;
template <class Writer>
struct FragmentSelection;
using FragmentSmilesWriteParams = FragmentSelection<SmilesWriteParams>;
using FragmentCxSmilesWriteParams = FragmentSelection<CxSmilesWriteParams>;
}  // namespace brevantis::smiles

namespace brevantis::kekulize {
struct KekulizeParams;
}  // namespace brevantis::kekulize
namespace brevantis::formats::mol_read {
struct SdfReadParams;
}  // namespace brevantis::formats::mol_read

namespace brevantis::aromaticity {
struct AromaticityParams;
}  // namespace brevantis::aromaticity
namespace brevantis::stereo::structure_tags {
struct StructureTagParams;
}  // namespace brevantis::stereo::structure_tags
namespace brevantis::depict {
struct Coordinate2DParams;
}  // namespace brevantis::depict
namespace brevantis::cip {
struct CipLabelOptions;
}  // namespace brevantis::cip
namespace brevantis::valence {
struct AtomMetadata;
}  // namespace brevantis::valence

namespace brevantis::operations {

struct ValenceParams;
struct RingSearchParams;
struct AtomPositionParams;
struct Coordinate2DInputParams;
struct Replace3DCoordinatesParams;
struct Coordinate3DInputParams;

// How an operation opens its transaction on a molecule.
struct BeginOperationOptions {
  // The working molecule takes a copy of the descriptor-query cache; without
  // it, an empty one.
  bool keep_cache = false;
};

// Intermediate descriptor results, owned by the cached descriptor queries;
// the operations layer only copies, empties or hands it on.
using DescriptorQueryCache = descriptors::DescriptorQueryCache;

struct MoleculeBlocks {
  std::shared_ptr<const model::TopologyBlock> topology;
  std::shared_ptr<const model::CoordinateBlock> coordinates;
  std::shared_ptr<const model::properties::MoleculeProperties> properties;
  std::shared_ptr<const DerivedCache> derived_cache;

  // Normalises the coordinates' source dimension tag and adds an empty
  // derived cache.
  static MoleculeBlocks from_parts(model::TopologyBlock topology, model::CoordinateBlock coordinates,
                                   model::properties::MoleculeProperties properties);
};

// A tag of none is derived from the conformers: 3D when there is a 3D
// conformer, else 2D when there is a 2D one; a set tag stays.
void normalize_source_dimension(model::CoordinateBlock& coordinates);

class Molecule {
 public:
  // The readers' constructor: a ring seed is kept (valid in slot A) only when
  // initialized; a valence seed is kept valid.
  // The seeds are taken over where the cache is built, not copied on the way.
  static Molecule from_blocks(model::TopologyBlock topology, model::CoordinateBlock coordinates,
                              model::properties::MoleculeProperties properties,
                              std::optional<rings::RingInfo>&& ring_seed,
                              std::optional<valence::ValenceCache>&& valence_seed);
  // The same from blocks taken where the caller holds them: each is moved
  // once, into the molecule, with no copy of it on the way to drop.
  static Molecule from_taken_blocks(model::TopologyBlock&& topology, model::CoordinateBlock&& coordinates,
                                    model::properties::MoleculeProperties&& properties,
                                    std::optional<rings::RingInfo>&& ring_seed,
                                    std::optional<valence::ValenceCache>&& valence_seed);
  static Molecule from_owned_parts(model::TopologyBlock topology, model::CoordinateBlock coordinates,
                                   model::properties::MoleculeProperties properties);
  // A molecule over a block set built by an operation, with the given cache
  // or an empty one (made where it stays: the cache is a large record).
  static Molecule from_block_set(MoleculeBlocks blocks);
  static Molecule from_block_set(MoleculeBlocks blocks, DescriptorQueryCache cache);

  // SMILES or CXSMILES text to a molecule: parse, remove hydrogens or
  // sanitize as the options ask, complete the stereochemistry.
  static std::expected<Molecule, SmilesMoleculeError> from_smiles_with_params(
      std::string_view text, const smiles::SmilesParseParams& params);

  // One MOL block, or the first record of SDF text, read, sanitized and
  // stereo-perceived as the options ask (formats/sdf_record.cpp).
  static std::expected<Molecule, SdfError> from_mol_with_params(std::string_view text,
                                                                const formats::mol_read::SdfReadParams& params);
  static std::expected<Molecule, SdfError> from_sdf_with_params(std::string_view text,
                                                                const formats::mol_read::SdfReadParams& params);
  // The same from a file: a whole MOL file, or the first record of an SDF file.
  static std::expected<Molecule, MolecularIoError> read_mol_with_params(
      std::string_view path, const formats::mol_read::SdfReadParams& params);
  static std::expected<Molecule, MolecularIoError> read_sdf_with_params(
      std::string_view path, const formats::mol_read::SdfReadParams& params);

  // The SMILES text of the molecule: its blocks in place, with the ring
  // information of the derived cache when it is valid.
  std::expected<std::string, smiles::SmilesWriteError> to_smiles_with_params(
      const smiles::SmilesWriteParams& params) const;
  // The SMILES text with its extension block; the molecule is unchanged.
  std::expected<std::string, smiles::SmilesWriteError> to_cx_smiles_with_params(
      const smiles::CxSmilesWriteParams& params) const;
  // The SMILES of a selection of atoms and bonds, with the orders they were
  // written in; the same followed by the extension block of what was written.
  std::expected<smiles::FragmentSmilesOutput, smiles::SmilesWriteError> to_fragment_smiles_with_params(
      const smiles::FragmentSmilesWriteParams& params) const;
  std::expected<std::string, smiles::SmilesWriteError> to_fragment_cx_smiles_with_params(
      const smiles::FragmentCxSmilesWriteParams& params) const;
  // `count` random SMILES texts drawn from the process-wide generator.
  std::expected<std::vector<std::string>, smiles::SmilesWriteError> to_random_smiles_with_params(
      uint32_t count, uint32_t seed, const smiles::RandomSmilesWriteParams& params) const;

  Molecule(Molecule&&) noexcept = default;
  Molecule& operator=(Molecule&&) noexcept = default;
  Molecule(const Molecule&) = delete;
  Molecule& operator=(const Molecule&) = delete;

  // Shares every block; copies the descriptor cache. A clone of a molecule
  // whose cache lock is poisoned carries the poisoned mark.
  Molecule clone() const;

  const MoleculeBlocks& blocks() const { return blocks_; }
  const model::TopologyBlock& topology() const { return *blocks_.topology; }
  const model::CoordinateBlock& coordinates() const { return *blocks_.coordinates; }
  const model::properties::MoleculeProperties& properties() const { return *blocks_.properties; }
  const DerivedCache& derived_cache() const { return *blocks_.derived_cache; }

  // Set when this value was cloned from a molecule whose cache lock was
  // poisoned; every operation refuses such a molecule.
  bool descriptor_cache_poisoned() const { return descriptor_cache_poisoned_; }
  // A copy of the descriptor cache as it stands.
  DescriptorQueryCache descriptor_query_cache() const;

  // Runs `f` on the descriptor cache under its lock. Refused (nullopt) for a
  // poisoned molecule or lock. An exception escaping `f` poisons the lock
  // and propagates; an error value `f` returns does not.
  template <class F>
  auto with_descriptor_query_cache(F&& f) const
      -> std::optional<std::invoke_result_t<F, DescriptorQueryCache&>>;

  // Perceives the explicit valence and implicit hydrogen count of every atom
  // into the derived cache (copy and in-place forms; perception/ops_valence.hpp).
  std::expected<Molecule, OperationError> with_assigned_valence_with_params(
      const ValenceParams& params) const;
  std::expected<void, OperationError> assign_valence_with_params_(const ValenceParams& params);

  // The selected sanitization steps (perception/ops_perception.hpp).
  std::expected<Molecule, OperationError> sanitize_with_params(uint32_t operations) const;
  std::expected<void, OperationError> sanitize_with_params_(uint32_t operations);
  // Aromatic flags under the model, with the ring information they rest on.
  std::expected<Molecule, OperationError> with_assigned_aromaticity_with_params(
      const aromaticity::AromaticityParams& params) const;
  std::expected<void, OperationError> assign_aromaticity_with_params_(const aromaticity::AromaticityParams& params);
  // Explicit single and double bonds for aromatic systems.
  std::expected<Molecule, OperationError> with_kekulized_bonds_with_params(
      const kekulize::KekulizeParams& params) const;
  std::expected<void, OperationError> kekulize_bonds_with_params_(const kekulize::KekulizeParams& params);
  // The radical electron count of every atom.
  std::expected<Molecule, OperationError> with_assigned_radicals() const;
  std::expected<void, OperationError> assign_radicals_();
  // Ring membership, in the ordinary ring slot of the derived cache.
  std::expected<Molecule, OperationError> with_assigned_rings() const;
  std::expected<void, OperationError> assign_rings_();
  // The unique ring families, in the ring-family slot of the derived cache.
  std::expected<Molecule, OperationError> with_assigned_ring_families_with_params(
      const RingSearchParams& params) const;
  std::expected<void, OperationError> assign_ring_families_with_params_(const RingSearchParams& params);
  // Chiral tags read off a stored 3D conformer.
  std::expected<Molecule, OperationError> with_chiral_tags_from_structure_with_params(
      const stereo::structure_tags::StructureTagParams& params) const;
  std::expected<void, OperationError> assign_chiral_tags_from_structure_with_params_(
      const stereo::structure_tags::StructureTagParams& params);
  // CIP descriptors as "_CIPCode" and "_CIPNeighborOrder" properties.
  std::expected<Molecule, OperationError> with_cip_labels_with_options(const cip::CipLabelOptions& options) const;
  std::expected<void, OperationError> assign_cip_labels_with_options_(const cip::CipLabelOptions& options);

  // One atom of a stored 3D conformer moved to `position`.
  std::expected<Molecule, OperationError> with_atom_position_with_params(size_t atom,
                                                                         const model::Point3D& position,
                                                                         const AtomPositionParams& params) const;
  std::expected<void, OperationError> set_atom_position_with_params_(size_t atom, const model::Point3D& position,
                                                                     const AtomPositionParams& params);
  // A generated 2D layout as a new 2D conformer (depict/ops_depict.hpp).
  std::expected<Molecule, OperationError> with_2d_coordinates_with_params(
      const ::brevantis::depict::Coordinate2DParams& params) const;
  std::expected<void, OperationError> set_2d_coordinates_generated_with_params_(
      const ::brevantis::depict::Coordinate2DParams& params);
  // Caller rows as the one 2D layout, as the rows of one 3D conformer, as the
  // only 3D conformer or as one more (coordinates/ops_coordinates.hpp).
  std::expected<Molecule, OperationError> with_2d_coordinate_block_with_params(
      const std::vector<std::vector<double>>& rows, const Coordinate2DInputParams& params) const;
  std::expected<void, OperationError> set_2d_coordinates_with_params_(const std::vector<std::vector<double>>& rows,
                                                                      const Coordinate2DInputParams& params);
  std::expected<Molecule, OperationError> with_3d_coordinates_with_params(
      const std::vector<std::vector<double>>& rows, const Replace3DCoordinatesParams& params) const;
  std::expected<void, OperationError> set_3d_coordinates_with_params_(const std::vector<std::vector<double>>& rows,
                                                                      const Replace3DCoordinatesParams& params);
  std::expected<Molecule, OperationError> with_only_3d_conformer_with_params(
      const std::vector<std::vector<double>>& rows, const Coordinate3DInputParams& params) const;
  std::expected<void, OperationError> set_only_3d_conformer_with_params_(
      const std::vector<std::vector<double>>& rows, const Coordinate3DInputParams& params);
  std::expected<Molecule, OperationError> with_added_3d_conformer_with_params(
      const std::vector<std::vector<double>>& rows, const Coordinate3DInputParams& params) const;
  std::expected<void, OperationError> add_3d_conformer_with_params_(const std::vector<std::vector<double>>& rows,
                                                                    const Coordinate3DInputParams& params);
  std::expected<Molecule, OperationError> with_cleared_3d_conformers() const;
  std::expected<void, OperationError> clear_3d_conformers_();

  // One user property on one atom (perception/ops_atom_property.cpp).
  std::expected<Molecule, OperationError> with_atom_property(size_t atom, std::string_view key,
                                                             const model::properties::PropertyValue& value) const;
  std::expected<void, OperationError> set_atom_property_(size_t atom, std::string_view key,
                                                         const model::properties::PropertyValue& value);
  // Per-atom valence facts: recomputed strictly, or read from a valid
  // valence cache. Never changes the molecule.
  std::expected<std::vector<valence::AtomMetadata>, valence::ValenceError> atom_metadata(bool recalculate) const;

  // Opens a transaction: a working molecule sharing every block, with the
  // descriptor-query cache as `options` ask. Refuses a poisoned molecule,
  // naming `method`.
  std::expected<Molecule, OperationError> begin_operation(BeginOperationOptions options,
                                                          std::string_view method) const;

 private:
  struct CacheCell {
    std::mutex mutex;
    bool lock_poisoned = false;
    DescriptorQueryCache cache;
    // Provided rather than defaulted: every molecule makes one by value,
    // which would otherwise clear the whole cell before its members, which
    // all set themselves, are made.
    CacheCell() noexcept {}
  };

  explicit Molecule(MoleculeBlocks blocks);
  // The blocks made by `make` where they stay, for the readers' molecule:
  // the handles are not moved on the way.
  template <class MakeBlocks>
  Molecule(std::in_place_t, MakeBlocks&& make)
      : blocks_(std::forward<MakeBlocks>(make)()) {}
  Molecule(MoleculeBlocks blocks, DescriptorQueryCache cache, bool poisoned);
  // The cache copied under the lock, and whether the lock was poisoned.
  std::pair<DescriptorQueryCache, bool> copy_cache() const;

  // Held in the value rather than shared behind one more handle: each block
  // is shared already, and a molecule is made and dropped per record read.
  MoleculeBlocks blocks_;
  // One per value, made when the value first reads or writes its cache (most
  // molecules a reader makes never do) and dropped with it.
  scratch::OnFirstUse<CacheCell> cache_;
  bool descriptor_cache_poisoned_ = false;
};

template <class F>
auto Molecule::with_descriptor_query_cache(F&& f) const
    -> std::optional<std::invoke_result_t<F, DescriptorQueryCache&>> {
  if (descriptor_cache_poisoned_) return std::nullopt;
  CacheCell& cell = cache_.get();
  std::lock_guard lock(cell.mutex);
  if (cell.lock_poisoned) return std::nullopt;
  try {
    return std::forward<F>(f)(cell.cache);
  } catch (...) {
    cell.lock_poisoned = true;
    throw;
  }
}

}  // namespace brevantis::operations
