#pragma once

// Which reading of each "or" and "and" group a canonical text shows.
//
// Inverting every member of such a group describes the same molecule, and
// so does inverting every atom of a ring-stereo set (the relation of its
// atoms is what counts). A text shows one reading: the one in which each
// group's first member, and each set's first written atom, is written
// counter-clockwise. Where groups and sets share atoms these conditions are
// not independent, so the inversions are first brought to a reduced form,
// each with an atom of its own that no other one inverts, and each is
// applied exactly when that atom is written clockwise.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "model/topology.hpp"

namespace brevantis::smiles::writer {

// Atoms that may be inverted together, in order of preference as the atom
// whose written tag decides (groups: members by rank; sets: the first
// written atom first).
struct JointInversion {
  std::vector<size_t> atoms;
};

// For each group, whether to invert it. `groups` come in the order they are
// decided (by their first member's place in the text); `sets` are disjoint,
// as are `groups`. `written_clockwise` and `place` are indexed by atom:
// whether the atom as written is clockwise, and its place in the text (for
// atoms a set brings into a group's inversion). Every listed atom must be a
// tetrahedral centre whose written tag is known.
std::vector<uint8_t> groups_to_invert(std::span<const JointInversion> groups,
                                      std::span<const JointInversion> sets,
                                      std::span<const uint8_t> written_clockwise,
                                      std::span<const uint64_t> place);

// By group: whether an "or" or "and" group has members (atoms, and bonds by
// their first atom) in more than one of the fragments `fragment_of` gives
// by atom.
std::vector<uint8_t> groups_spanning_fragments(std::span<const model::StereoGroup> groups,
                                               std::span<const model::Bond> bonds,
                                               std::span<const size_t> fragment_of);

// The "or" and "and" groups with members in more than one fragment. No walk
// sees all of such a group's members, so a canonical text is the least of
// the texts of its readings.
std::vector<size_t> groups_across_fragments(const model::TopologyBlock& topology);

// The most such groups whose readings are tried (one write each of 2^n);
// past it they are written as they stand.
inline constexpr size_t kMostGroupsAcrossFragments = 4;

// How the text of one reading of `across` (groups whose members no walk
// sees together) ranks among the others': first a reading in which each such
// group's first written centre is counter-clockwise, as a walk reads a group
// of its own; then the least text; then the least places of the groups
// (kind, members' places in the output, ascending), which tell apart two
// readings whose texts are alike.
struct ReadingRank {
  bool read_otherwise = false;
  std::string text;
  std::vector<std::vector<size_t>> groups;
  auto operator<=>(const ReadingRank&) const = default;
};

// `tags` holds each atom's tag as written.
ReadingRank rank_reading(std::span<const model::StereoGroup> groups, std::span<const size_t> across,
                         std::string_view text, std::span<const size_t> atom_output_order,
                         std::span<const model::ChiralTag> tags);

// Of the writes of every reading of `count` such groups, the output of the
// one ranked first. `write(reading)` writes the molecule with the groups
// whose bits `reading` sets inverted and gives its output with its rank (an
// `std::expected` of a pair), or the error that ends the search.
template <class Write>
auto least_reading(size_t count, Write&& write) {
  using Written = decltype(write(size_t{0}));
  using Output = typename Written::value_type::first_type;
  using Result = std::expected<Output, typename Written::error_type>;
  std::optional<typename Written::value_type> least;
  for (size_t reading = 0; reading < (size_t{1} << count); ++reading) {
    Written next = write(reading);
    if (!next) return Result(std::unexpect, std::move(next).error());
    if (least && least->second <= next->second) continue;
    least = std::move(*next);
  }
  return Result(std::move(least->first));
}

}  // namespace brevantis::smiles::writer
