#pragma once

// Stereo perception on the writer's working copy. Each connected component
// is perceived by itself, so that the written marks of a component are the
// ones perception confirms for that component alone: `clean_stereo` drops
// the marks that describe no stereo element. A molecule of one component
// whose stereo was perceived already is taken as it stands.

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string_view>
#include <variant>
#include <vector>

#include "model/properties/molecule_properties.hpp"
#include "rings/ring_errors.hpp"
#include "rings/ring_info.hpp"
#include "smiles/smiles_errors.hpp"
#include "smiles/write/fragment_copy.hpp"
#include "smiles/write/writer_helpers.hpp"
#include "smiles/write/writer_kekule.hpp"
#include "smiles/write/writer_rows.hpp"
#include "stereo/legacy_stereo/legacy_errors.hpp"
#include "stereo/legacy_stereo/legacy_stereo_records.hpp"
#include "stereo/potential_stereo/ring_stereo.hpp"
#include "valence/valence_errors.hpp"

namespace brevantis::smiles::writer {

// What the molecule properties say of earlier stereo perception: its mark
// set by a caller, set by perception (listed as computed), or absent.
enum class StereochemDoneState : uint8_t { Stored, Computed, Absent };

std::expected<StereochemDoneState, SmilesError> stereochem_done_state(
    const model::properties::MoleculeProperties* properties);

// One entry of an atom's "_ringStereoAtoms" list: a ring-stereo partner
// and whether it lies on the same side (stored as id + 1, negated for the
// opposite side).
struct RingStereoEntry {
  bool same_side = false;
  size_t atom = 0;
};

// The entries of a "_ringStereoAtoms" value, checked against `atom_count`.
std::expected<std::vector<RingStereoEntry>, SmilesError> decode_ring_stereo_atoms(
    const model::properties::PropertyValue& value, size_t atom_count);

// Checks every atom's "_ringStereoAtoms" list against the rows, so that the
// steps after can rely on them.
std::expected<void, SmilesError> check_ring_stereo_atoms(const WriterRows& rows);

// Whether component `c` of the indexed components is copied row by row:
// always for one atom, and with four components or more when it carries no
// stereo data; never for the only component.
bool uses_fast_fragment_copy(const WriterRows& rows, const ComponentIndex& index, size_t c);

// The stereo groups of component `c`, in their order and with their ids,
// listing only the component's atoms and the bonds inside it. With
// `fast_copy` a group stays when each of its lists is empty or keeps an
// entry; otherwise when it keeps any entry or had none. `kept`, when given,
// receives the source position of each group returned.
std::expected<std::vector<model::StereoGroup>, SmilesError> fragment_stereo_groups(
    const WriterRows& rows, const ComponentIndex& index, size_t c, bool fast_copy,
    std::vector<size_t>* kept = nullptr);

// The failure of one stage of perception, for callers that report each
// stage in their own terms.
using PerceptionError =
    std::variant<valence::ValenceError, rings::RingFindingError, stereo::legacy_stereo::StereoError>;

// `copy` with its stereo perceived. `valence_rows` are the rows its valences
// are computed from; `ring_info`, when given, holds the rings of `copy`,
// which are found otherwise.
std::expected<model::TopologyBlock, PerceptionError> perceived_copy(model::TopologyBlock copy,
                                                                    const valence::TopologyRef& valence_rows,
                                                                    const rings::RingInfo* ring_info,
                                                                    bool clean_stereo);

// Assigns, where it stands, the stereo of a molecule no perception has seen
// (one a caller built, or whose properties were cleared), cleaning away the
// marks that describe no stereo element; `conformer` is the drawing the
// atropisomer marks are read from. For the extension block, whose fields
// must speak of the stereo the text states.
std::expected<void, SmilesError> assign_unperceived_stereo(model::TopologyBlock& topology,
                                                           std::optional<stereo::ConformerRef> conformer);

// Takes the perceived stereo of a copy back into the rows its atoms and
// bonds came from (`copy`'s sources; the same ids when `copy` is null): the
// atoms' tags and hydrogen data, the bonds' directions, stereo and reference
// atoms, and the computed properties perception left on them
// ("_ringStereoAtoms" renumbered to the rows). True when an atom's hydrogen
// data changed (a hydrogen that only carried a dropped tag): valences taken
// from the rows before then no longer hold for it.
std::expected<bool, SmilesError> take_back_stereo(WriterRows& rows, const model::TopologyBlock& perceived,
                                                  const FragmentCopy* copy);

// One per component: the component's perceived copy, kept for its Kekulé
// form, or nothing where no copy was perceived.
using KekuleSlots = std::vector<std::optional<FragmentCopy>>;

// Perceives stereo on each component of `rows` on a copy of its own and
// takes the result back into the rows. `source` is the block the rows were
// taken from; `ring_info` is that of the whole molecule, used only when it is
// the one component. Several components are indexed into `index` first.
// With `slots` (one per component), each perceived copy is stored in its
// component's slot. With `regrouped`, the rows read some stereo group the
// other way from `source`: a molecule of one component is perceived from
// the rows, even where it says its stereo was computed (for the other
// reading). True when an atom's hydrogen data changed, as for
// `take_back_stereo`.
std::expected<bool, SmilesError> perceive_fragment_stereo(
    WriterRows& rows, const model::TopologyBlock& source, StereochemDoneState state,
    const rings::RingInfo* ring_info, bool clean_stereo, const Components& components, ComponentIndex& index,
    KekuleSlots* slots = nullptr, bool regrouped = false);

}  // namespace brevantis::smiles::writer
