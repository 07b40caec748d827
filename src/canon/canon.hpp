#pragma once

// Canonical atom ranking: ranks that depend only on the molecule's graph and
// labels, not on the order its atoms are stored in. With tie breaking the
// ranks are a permutation of 0..n-1 that fixes one canonical atom order.

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "canon/canon_atom.hpp"
#include "canon/canon_errors.hpp"
#include "rings/ring_info.hpp"
#include "valence/valence.hpp"
#include "model/topology.hpp"

namespace brevantis::canon {

// The prepared input of one ranking: the topology rows, one explicit valence
// and implicit hydrogen count per atom, and how many rings hold each atom
// (read from the caller's ring information, or smallest rings counted for
// this call), by atom.
struct RankInput {
  valence::TopologyRef topology;
  std::span<const int32_t> explicit_valences;
  std::span<const int32_t> implicit_hydrogens;
  std::vector<uint32_t> ring_counts;
  // When set, the counts are this record's own (`num_atom_rings`) and
  // `ring_counts` is not read: records fill from it without a copy.
  const rings::RingInfo* ring_rows = nullptr;
  // Set when the per-atom checks of the preparation (ids in range, no
  // negative prepared value) were left to the atom records, which read the
  // same values anyway.
  bool atom_checks_pending = false;
  // Set when the rings were left uncounted (neither `ring_rows` nor
  // `ring_counts` is valid): most rankings never read a ring count, and the
  // records count them from these inputs when one is first read (see
  // `fill_ring_counts`).
  bool rings_pending = false;
  std::span<const uint8_t> cycle_bonds{};
  const rings::RingInfo* known_rings = nullptr;

  // How many rings hold the atom.
  uint32_t ring_count(size_t atom) const { return ring_count_of(ring_rows, ring_counts.data(), atom); }
  static uint32_t ring_count_of(const rings::RingInfo* rows, const uint32_t* counts, size_t atom) {
    return rows != nullptr ? static_cast<uint32_t>(rows->num_atom_rings(atom)) : counts[atom];
  }
};

// Whether an atom's prepared values can be ranked: its explicit valence is
// not negative, nor its implicit hydrogen count unless it takes none. An
// atom failing this fails a ranking with `PreparedValenceInvalid`.
inline bool prepared_values_valid(const model::Atom& atom, int32_t explicit_valence,
                                  int32_t implicit_hydrogens) {
  return explicit_valence >= 0 && (atom.properties.no_implicit || implicit_hydrogens >= 0);
}

// Ranks of the rows' atoms into `ranks` (resized to the atom count), with
// the buffers of the ranking kept per thread between calls; the stereo
// groups are read when `include_chirality` and `include_stereo_groups` are
// both set. What `rank_molecule_atoms` gives, for callers that keep rows.
// `cycle_bonds` (one flag per bond, or empty) marks the bonds on a cycle,
// which spares most of the ring counting when no ring information is used;
// `known_rings`, the molecule's ring record, spares the search of its large
// fused systems when its decomposition is of this same graph.
// The ranks come as 64-bit values or, for callers that keep them so, as
// 32-bit ones, unsigned or signed (an atom outside the ranking, -1, as all
// ones either way).
template <class Rank>
std::expected<void, CanonicalRankError> rank_rows_into(
    valence::TopologyRef topology, std::span<const model::StereoGroup> stereo_groups,
    const CanonicalRankOptions& options, const valence::ValenceCache& valences, const rings::RingInfo* ring_info,
    std::vector<Rank>& ranks, std::span<const uint8_t> cycle_bonds = {},
    const rings::RingInfo* known_rings = nullptr);
extern template std::expected<void, CanonicalRankError> rank_rows_into<uint64_t>(
    valence::TopologyRef, std::span<const model::StereoGroup>, const CanonicalRankOptions&,
    const valence::ValenceCache&, const rings::RingInfo*, std::vector<uint64_t>&, std::span<const uint8_t>,
    const rings::RingInfo*);
extern template std::expected<void, CanonicalRankError> rank_rows_into<uint32_t>(
    valence::TopologyRef, std::span<const model::StereoGroup>, const CanonicalRankOptions&,
    const valence::ValenceCache&, const rings::RingInfo*, std::vector<uint32_t>&, std::span<const uint8_t>,
    const rings::RingInfo*);
extern template std::expected<void, CanonicalRankError> rank_rows_into<int32_t>(
    valence::TopologyRef, std::span<const model::StereoGroup>, const CanonicalRankOptions&,
    const valence::ValenceCache&, const rings::RingInfo*, std::vector<int32_t>&, std::span<const uint8_t>,
    const rings::RingInfo*);

// Ranks of all atoms of the molecule; the stereo groups are read when
// `include_chirality` and `include_stereo_groups` are both set.
std::expected<std::vector<int64_t>, CanonicalRankError> rank_molecule_atoms(
    const model::TopologyBlock& topology, const CanonicalRankOptions& options, const valence::ValenceCache& valences,
    const rings::RingInfo* ring_info);

// Ranks with only the masked atoms and bonds taking part, optionally told
// apart by caller symbols instead of their own labels. Atoms outside the
// mask are ranked all the same. The stereo groups are read when given and
// `include_chirality` and `include_stereo_groups` are both set, so that a
// text written by the ranks does not follow the reading of an "or" or
// "and" group.
std::expected<std::vector<int64_t>, CanonicalRankError> rank_fragment_atoms(
    valence::TopologyRef topology, std::span<const uint8_t> atom_mask, std::span<const uint8_t> bond_mask,
    std::optional<std::span<const std::string>> atom_symbols,
    std::optional<std::span<const std::string>> bond_symbols, CanonicalRankOptions options,
    const valence::ValenceCache& valences, const rings::RingInfo* ring_info,
    std::span<const model::StereoGroup> stereo_groups = {});

// As `rank_fragment_atoms`, the atoms' ranking numbers (their integer
// property "_CanonicalRankingNumber") compared before anything else: for a
// writer that splits the ties of the graph by data of its own.
std::expected<std::vector<int64_t>, CanonicalRankError> rank_fragment_atoms_by_numbers(
    valence::TopologyRef topology, std::span<const uint8_t> atom_mask, std::span<const uint8_t> bond_mask,
    std::optional<std::span<const std::string>> atom_symbols,
    std::optional<std::span<const std::string>> bond_symbols, CanonicalRankOptions options,
    const valence::ValenceCache& valences, std::span<const model::StereoGroup> stereo_groups);

// Ranks for the organometallic clean-up: smallest rings and lenient
// valences are computed here. Takes working rows, with the molecule's
// stereo groups beside them.
std::expected<std::vector<int64_t>, CanonicalRankError> rank_atoms_for_cleanup(
    valence::TopologyRef topology, std::span<const model::StereoGroup> stereo_groups,
    const CanonicalRankOptions& options);

// Checks the valences and ring information and computes smallest rings
// when the supplied ones are unusable. `atom_mask` limits the checks.
std::expected<RankInput, CanonicalRankError> prepare_rank_input(
    valence::TopologyRef topology, std::span<const int32_t> explicit_valences,
    std::span<const int32_t> implicit_hydrogens, const rings::RingInfo* ring_info,
    std::optional<std::span<const uint8_t>> atom_mask);

// Builds the atom records and their bond records (sorted) into `graph`,
// reusing its buffers; with `word_settings`, also the first sort's words
// for a ranking under those settings where they fit.
std::expected<void, CanonicalRankError> init_canon_atoms_into(
    CanonGraph& graph, const RankInput& input, std::optional<std::span<const uint8_t>> atom_mask,
    std::optional<std::span<const uint8_t>> bond_mask,
    std::optional<std::span<const std::string>> atom_symbols,
    std::optional<std::span<const std::string>> bond_symbols, bool include_chirality,
    const AtomComparisonSettings* word_settings = nullptr);

// Builds the atom records and their bond records (sorted).
std::expected<CanonGraph, CanonicalRankError> init_canon_atoms(
    const RankInput& input, std::optional<std::span<const uint8_t>> atom_mask,
    std::optional<std::span<const uint8_t>> bond_mask,
    std::optional<std::span<const std::string>> atom_symbols,
    std::optional<std::span<const std::string>> bond_symbols, bool include_chirality);

// The records' ring flags (`in_ring`, `in_two_rings` and `is_ring_atom`)
// when the records were built without them (see `CanonGraph::ring_input`),
// counting the input's rings if it left them uncounted; nothing when they
// are in already.
std::expected<void, CanonicalRankError> fill_ring_counts(CanonGraph& graph);

// Whether some atom's records hold three or more of the input's cycle bonds
// (one flag per bond; a loop fills two records). Without one no atom lies in
// two rings: two cycles through an atom on two cycle bonds share a bond, and
// part at an atom with three. Where the records' bonds were let go, every
// bond takes part, and an atom's topology row holds its records' bonds.
bool some_atom_has_three_cycle_bonds(const CanonGraph& graph, const RankInput& input);

// Whether some atom lies in two rings or more, with the ring counts read
// only when the cycle bonds cannot rule that out.
std::expected<bool, CanonicalRankError> has_multi_ring_atoms(CanonGraph& graph);

// False when the atom lies in no ring, read from the ring counts if they are
// in, else from the cycle bonds (a ring's bonds are all cycle bonds); true
// when neither rules it out.
bool may_be_ring_atom(const CanonGraph& graph, uint32_t atom);

// Records each stereo group's 1-based position and kind on its atoms (an
// atom in several groups keeps the last), and whether the group is read as
// written (`read_as_written` by group, or empty).
void assign_stereo_groups(CanonGraph& graph, std::span<const model::StereoGroup> stereo_groups,
                          std::span<const uint8_t> read_as_written = {});

// Runs the driver with settings derived from the options; the ranks by atom.
std::expected<std::vector<int64_t>, CanonicalRankError> rank_canon_atoms(CanonGraph& graph,
                                                                         const CanonicalRankOptions& options);

// One neighbour record of `bond` for the atom across from `neighbor`, with
// the bond's controlling atoms in `controlling` (none where it has no
// stereo, or chirality is left out).
std::expected<BondHolder, CanonicalRankError> make_bond_holder(const RankInput& input, size_t bond,
                                                               uint32_t neighbor, bool include_chirality,
                                                               ControllingAtoms& controlling);

}  // namespace brevantis::canon
