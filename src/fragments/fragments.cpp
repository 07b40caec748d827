/*
 * Splits a molecule into its connected pieces and returns each as a detached, sanitized fragment
 * with what its sanitization perceived. Control runs from get_mol_frags, which finds the pieces,
 * to build_fragments, which picks a copy route for each, and back to get_mol_frags, which clears
 * computed molecule properties and brings each piece to its final form. Two optional fields steer
 * that last step: final_sanitization marks a piece that is already final, and a present ring_info
 * asks for the newly perceived rings. Failures after the pieces are found carry the index of the
 * piece.
 */
#include "fragments/fragments.hpp"

#include <utility>

#include "diagnostics/try.hpp"
#include "fragments/full_copy.hpp"
#include "fragments/subset_copy.hpp"
#include "model/properties/property_errors.hpp"
#include "model/properties/property_store.hpp"
#include "sanitize/sanitize.hpp"

namespace brevantis::fragments {
namespace {

// An index past the end of the mask counts as outside the piece, so such an id in a group is
// passed over rather than read.
bool in(const std::vector<bool>& mask, size_t index) { return index < mask.size() && mask[index]; }

// Whether the piece carries nothing that only the editor knows how to carry:
// atom or bond stereo, or membership of a substance or stereo group.
bool component_without_stereo_or_groups(const model::TopologyBlock& t, std::span<const size_t> atoms,
                                        const std::vector<bool>& mask) {
  // Other and Any pass together with the unset values, so neither sends a piece to the copy with
  // deletion. A bond inside the piece is met from both of its ends, which only repeats the test.
  for (size_t a : atoms) {
    const model::ChiralTag tag = t.atoms()[a].properties.chiral_tag;
    if (tag != model::ChiralTag::Unspecified && tag != model::ChiralTag::Other) return false;
    for (const model::AdjacencyEntry& e : t.adjacency().neighbors(a)) {
      if (!in(mask, e.neighbor.value)) continue;
      const model::BondStereo s = t.bonds()[e.bond.value].stereo;
      if (s != model::BondStereo::None && s != model::BondStereo::Any) return false;
    }
  }
  // One atom in common is enough to rule the piece out, even if the rest of the group lies
  // elsewhere.
  for (const model::SubstanceGroup& g : t.substance_groups()) {
    for (AtomId a : g.atoms)
      if (in(mask, a.value)) return false;
    for (AtomId a : g.parent_atoms)
      if (in(mask, a.value)) return false;
  }
  for (const model::StereoGroup& g : t.stereo_groups()) {
    for (AtomId a : g.atoms)
      if (in(mask, a.value)) return false;
    // A bond of a stereo group counts only with both ends in the piece. The range test comes first
    // because the id is then used as an index.
    for (BondId b : g.bonds) {
      if (b.value >= t.bond_count()) continue;
      const model::Bond& bond = t.bonds()[b.value];
      if (in(mask, bond.begin.value) && in(mask, bond.end.value)) return false;
    }
  }
  return true;
}

// Rebuilds a requested index-group map, checking every index; empty lists
// are not carried.
std::expected<IndexGroups, SlowFullCopyError> checked_groups(const IndexGroups& groups, size_t count,
                                                             bool atoms) {
  // One bad index fails the whole map: with a count of 5, index 4 passes and index 5 is reported
  // together with that count.
  IndexGroups out;
  for (const auto& [key, list] : groups) {
    for (size_t i : list) {
      if (i >= count) {
        return std::unexpected(SlowFullCopyError::TopologyEdit{
            atoms ? model::topology::TopologyEditError{model::topology::TopologyEditError::AtomOutOfRange{
                        AtomId(i), count}}
                  : model::topology::TopologyEditError{
                        model::topology::TopologyEditError::BondOutOfRange{BondId(i), count}}});
      }
    }
    if (!list.empty()) out.emplace(key, list);
  }
  return out;
}

// A single piece keeps the source numbering, so every row maps to itself and requested groups are
// checked but not renumbered. Nothing is sanitized here: final_sanitization stays unset, which
// makes get_mol_frags do it. Failures name piece 0.
std::expected<FragmentParts, FragmentBuildError> whole_copy(
    const model::TopologyBlock& topology, const model::CoordinateView& coordinates,
    const model::properties::MoleculeProperties& properties, const FragmentDerivedRequest& request) {
  const auto failed = [](SlowFullCopyError e) { return FragmentBuildError::SlowFullCopy{0, std::move(e)}; };
  FragmentParts parts(topology.clone());
  parts.coordinates = gathered_coordinates(
      coordinates, topology.atom_count(), [](size_t k) { return k; }, true);
  parts.properties = properties.clone();
  parts.mapping = model::topology::TopologyMapping::identity(topology.atom_count(), topology.bond_count());
  // These source rings last only until get_mol_frags puts the rings of the final sanitization in
  // their place.
  if (request.ring_info) parts.ring_info = *request.ring_info;
  if (request.atom_index_groups)
    parts.atom_index_groups =
        BV_TRY_MAP(checked_groups(*request.atom_index_groups, topology.atom_count(), true), failed);
  if (request.bond_index_groups)
    parts.bond_index_groups =
        BV_TRY_MAP(checked_groups(*request.bond_index_groups, topology.bond_count(), false), failed);
  parts.source_atoms.resize(topology.atom_count());
  for (size_t a = 0; a < topology.atom_count(); ++a) parts.source_atoms[a] = a;
  return parts;
}

// The fragment's final form: sanitized, unless the route that built it left
// it so.
std::expected<FinalSanitization, sanitize::SanitizeError> final_sanitization(FragmentParts& parts) {
  // The field is emptied after the move so that the fragment handed to the caller holds no
  // moved-from value.
  if (parts.final_sanitization) {
    FinalSanitization done = std::move(*parts.final_sanitization);
    parts.final_sanitization.reset();
    return done;
  }
  // The topology is moved into the call and is not put back on failure, so the fragment must be
  // dropped then, as get_mol_frags does by returning.
  sanitize::SanitizeOutcome sanitized =
      BV_TRY(sanitize::sanitize_mol(std::move(parts.topology), sanitize::SanitizeOperations::kAllBits));
  parts.topology = std::move(sanitized.topology);
  return FinalSanitization{std::move(sanitized.strict_valences), std::move(sanitized.ring_info)};
}

}  // namespace

std::expected<std::vector<FragmentParts>, FragmentBuildError> build_fragments(
    const model::TopologyBlock& topology, const model::CoordinateView& coordinates,
    const model::properties::MoleculeProperties& properties, const FragmentDerivedRequest& request,
    paths::ConnectedComponents components) {
  std::vector<FragmentParts> fragments;
  const size_t count = components.components.size();
  if (count == 0) return fragments;
  if (count == 1) {
    fragments.push_back(BV_TRY(whole_copy(topology, coordinates, properties, request)));
    return fragments;
  }
  fragments.reserve(count);
  // One mask serves all pieces in turn. Raising and lowering the flags touches just the atoms of
  // the current piece, so the mask is not refilled for each one.
  std::vector<bool> mask(topology.atom_count(), false);
  for (size_t c = 0; c < count; ++c) {
    std::vector<size_t>& atoms = components.components[c];
    for (size_t a : atoms) mask[a] = true;
    const auto fast_failed = [&](FastSubsetError e) {
      return FragmentBuildError::FastSubset{c, std::move(e)};
    };
    const auto slow_failed = [&](SlowFullCopyError e) {
      return FragmentBuildError::SlowFullCopy{c, std::move(e)};
    };
    // With three pieces, a plain two-atom piece still takes the copy with deletion; with four it
    // takes the subset copy. A one-atom piece is settled by the first test and is not scanned.
    const bool subset =
        atoms.size() == 1 || (count > 3 && component_without_stereo_or_groups(topology, atoms, mask));
    FragmentParts parts =
        subset ? BV_TRY_MAP(fast_subset_copy(topology, coordinates, mask, request), fast_failed)
               : BV_TRY_MAP(slow_full_copy(topology, coordinates, properties, mask), slow_failed);
    // The flags go down while the list is still here to name them. Left up, they would add this
    // piece's atoms to the next one.
    for (size_t a : atoms) mask[a] = false;
    parts.source_atoms = std::move(atoms);
    fragments.push_back(std::move(parts));
  }
  return fragments;
}

std::expected<FragmentList, MoleculeFragmentsError> get_mol_frags(
    const model::TopologyBlock& topology, const model::CoordinateView& coordinates,
    const model::properties::MoleculeProperties& properties, const FragmentDerivedRequest& request) {
  const auto failed = [](MoleculeFragmentsFailure f) { return MoleculeFragmentsError{std::move(f)}; };
  paths::ConnectedComponents components =
      BV_TRY_MAP(paths::connected_components(topology), [&](paths::PathError e) {
        return failed(MoleculeFragmentsFailure::Build{FragmentBuildError::ComponentLabels{std::move(e)}});
      });
  std::vector<FragmentParts> built =
      BV_TRY_MAP(build_fragments(topology, coordinates, properties, request, std::move(components)),
                 [&](FragmentBuildError e) { return failed(MoleculeFragmentsFailure::Build{std::move(e)}); });

  FragmentList result;
  result.reserve(built.size());
  for (size_t i = 0; i < built.size(); ++i) {
    FragmentParts& parts = built[i];
    BV_TRY_MAP(parts.properties.props.clear_computed(), [&](model::properties::PropertyError e) {
      return failed(MoleculeFragmentsFailure::FinalComputedProperties{i, std::move(e)});
    });
    FinalSanitization sanitized = BV_TRY_MAP(final_sanitization(parts), [&](sanitize::SanitizeError e) {
      return failed(MoleculeFragmentsFailure::FinalSanitize{i, std::move(e)});
    });
    // This copies the perceived rings, so it has to come before they are moved out below. A
    // fragment without ring_info stays without it, and one with it gets an empty RingInfo if none
    // were perceived.
    if (parts.ring_info) parts.ring_info = sanitized.ring_info ? *sanitized.ring_info : rings::RingInfo{};
    FragmentPerception perception;
    if (sanitized.strict_valences && sanitized.ring_info)
      perception.state.emplace(std::move(*sanitized.strict_valences), std::move(*sanitized.ring_info));
    result.emplace_back(std::move(parts), std::move(perception));
  }
  return result;
}

}  // namespace brevantis::fragments
