#pragma once

// Stereo marks for the traversal order. Chiral tags are stored relative to
// an atom's bonds in adjacency order; the text lists its neighbours in
// traversal order. This step re-expresses each centre of a fragment for the
// traversal on the writer's working copy, so that the text writer can write
// the stored tag unchanged, and lays out the "/" and "\" marks of stereo
// double bonds for the written order.

#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <span>
#include <vector>

#include "rings/ring_info.hpp"
#include "valence/valence_cache.hpp"
#include "model/topology.hpp"
#include "smiles/smiles_errors.hpp"
#include "smiles/write/bond_directions.hpp"
#include "smiles/write/traversal.hpp"
#include "smiles/write/writer_rows.hpp"

namespace brevantis::smiles::writer {

// Per-atom and per-bond work arrays, allocated once per write; the entries
// of a fragment's atoms and bonds are reset after it is written.
struct StereoWorkTables {
  std::vector<uint8_t> parity;
  std::vector<uint32_t> out_permutation;
  std::vector<uint64_t> atom_visit_orders;
  std::vector<uint64_t> bond_visit_orders;
  std::vector<uint8_t> ring_stereo_adjusted;
  // Whether an atom a stereo group reads is written clockwise.
  std::vector<uint8_t> written_clockwise;
  // Ring-stereo atoms whose relation is written as it stands, in no form
  // for both its mirror images (see `canonicalize_fragment_stereo`).
  std::vector<uint8_t> ring_stereo_as_stands;
  direction::DirectionTables directions;

  void reset(size_t atom_count, size_t bond_count);
  void reset_fragment(const WriterRows& rows, std::span<const size_t> fragment);
  // The two tables above are sized only for a write with stereo groups.
  void size_group_tables(size_t atom_count);
  bool ring_stereo_written_as_stands(size_t atom) const {
    return atom < ring_stereo_as_stands.size() && ring_stereo_as_stands[atom] != 0;
  }
};

// What the stereo-centre test needs besides the working copy: the block the
// copy was taken from (ring information is checked against it) and the rings
// of the working copy, found the first time a nitrogen asks for them, so that
// molecules without such a tag never pay for ring finding.
struct CentreTest {
  const model::TopologyBlock& source;
  std::optional<rings::RingInfo> rings;
  bool rings_validated = false;
};

// Whether the tetrahedral tag of `atom` marks a possible stereo centre of the
// working copy; a tag on any other atom is written as stored.
std::expected<bool, SmilesError> is_potential_tetrahedral_center(const WriterRows& rows,
                                                                 const valence::ValenceCache& valences,
                                                                 CentreTest& test, size_t atom);

// `stereo_group_map` maps the first member of each stereo group the walk
// reads to the group (empty when not writing canonical isomeric output): the
// group is read so that its first member is written counter-clockwise, or
// where groups share atoms with ring-stereo sets, as `groups_to_invert`
// says. A group whose members lie in several walks must not be listed.
// `relative_ring_stereo`, for a walk from the canonical start, writes ring
// stereo in one form for both mirror images of its relation, except where a
// group member lies on the ring paths between its atoms or on what hangs
// from them: a reading of the group may make the paths unlike, and the
// relation is then written as it stands. `bonds_in_play`,
// when not empty, marks the bonds written: a centre with a bond left out
// keeps its stored tag and is marked "_brokenChirality".
// Whether a bond of the atom is left out of `bonds_in_play`: a fragment
// writes such a centre without its configuration.
bool has_bond_left_out(const WriterRows& rows, size_t atom, std::span<const uint8_t> bonds_in_play);

std::expected<void, SmilesError> canonicalize_fragment_stereo(
    WriterRows& rows, const valence::ValenceCache& valences, std::span<const TraversalStackItem> stack,
    const TraversalState& traversal, std::span<const size_t> fragment, bool isomeric_smiles,
    bool relative_ring_stereo, const std::map<size_t, size_t>& stereo_group_map, CentreTest& centre_test,
    StereoWorkTables& work, std::span<const uint8_t> bonds_in_play = {});

// Inverts every member of a stereo group, atoms and bonds: the same
// molecule, read the other way. Where a member's ring-stereo list relates it
// to an atom outside the group, that relation changes side in both atoms'
// lists.
std::expected<void, SmilesError> invert_stereo_group(WriterRows& rows, std::span<const AtomId> atoms,
                                                     std::span<const BondId> bonds);

// Brings every AND and OR group to one form chosen by the canonical ranks:
// members sorted by rank; a group of bonds alone is inverted unless its
// lowest bond is counter-clockwise, a group with atoms is read in the walk
// (`canonicalize_fragment_stereo`). Returns each group's lowest-ranked atom
// with the group's position.
std::expected<std::map<size_t, size_t>, SmilesError> canonicalize_stereo_groups(WriterRows& rows,
                                                                                std::span<const int32_t> ranks);

}  // namespace brevantis::smiles::writer
