#pragma once

// Carrying a query's stereo and substance groups over to a query made of a
// subset of its atoms and bonds (merged hydrogens, split fragments).

#include <expected>
#include <optional>
#include <span>
#include <vector>

#include "ids/ids.hpp"
#include "model/stereo_group.hpp"
#include "model/substance_group.hpp"
#include "smarts/smarts_errors.hpp"

namespace brevantis::smarts {

// Per old atom and per old bond: its new index, or none when it is gone.
struct QueryIndexMap {
  std::vector<std::optional<AtomId>> atoms;
  std::vector<std::optional<BondId>> bonds;

  std::optional<AtomId> atom(AtomId a) const {
    return a.value < atoms.size() ? atoms[a.value] : std::nullopt;
  }
  std::optional<BondId> bond(BondId b) const {
    return b.value < bonds.size() ? bonds[b.value] : std::nullopt;
  }
};

// Each group keeps its surviving atoms and bonds, renumbered; a group left
// with neither is dropped. Kind, id and write id stay.
std::expected<std::vector<model::StereoGroup>, SmartsParseError> remap_query_stereo_groups(
    std::span<const model::StereoGroup> groups, const QueryIndexMap& map);

// A group that refers to a removed atom or bond goes, with every group below
// it in the parent hierarchy; the others are renumbered, their ids becoming
// their new positions and their parents following.
std::vector<model::SubstanceGroup> remap_query_substance_groups(std::span<const model::SubstanceGroup> groups,
                                                                const QueryIndexMap& map);

}  // namespace brevantis::smarts
