#pragma once

// The working rows of one lowering call, shared by the record steps of the
// lowering and those of the substance groups, whether the rows came from a
// molecule under construction or from a query graph.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "model/adjacency.hpp"
#include "model/stereo_group_tracker.hpp"
#include "smiles/cx/records.hpp"
#include "smiles/read/molecule_parts.hpp"
#include "smiles/smiles_errors.hpp"

namespace brevantis::smiles::cx::detail {

inline SmilesError cx_failure() { return SmilesError::Cx{"failure parsing CXSMILES extensions"}; }

// Why a record could not be applied, beyond the one failure a molecule
// reports: a query names the bond, the atom or the rule.
struct LoweringFailure {
  enum class Kind : uint8_t { Rule, BondIndex, BondAtomMismatch, WedgeAtomMismatch };
  Kind kind = Kind::Rule;
  uint64_t atom = 0;
  uint64_t bond = 0;
  std::string text;
};

struct Lowering {
  MoleculeParts& parts;
  std::vector<model::Atom> atoms;
  std::vector<model::Bond> bonds;
  std::vector<model::SubstanceGroup> sgroups;
  std::vector<model::StereoGroup> stereo_groups;
  model::Adjacency adjacency;
  model::sgroup::StereoGroupTracker stereo_tracker;
  uint32_t sgroup_counter = 0;
  std::optional<LoweringFailure> failure;

  size_t n() const { return atoms.size(); }
  size_t m() const { return bonds.size(); }
  void rebuild_adjacency() { adjacency = model::Adjacency::build_valid(atoms.size(), bonds); }
  // Records why the record fails and returns the failure of the block.
  std::unexpected<SmilesError> fail(LoweringFailure why) {
    failure = std::move(why);
    return std::unexpected(cx_failure());
  }

  std::expected<void, SmilesError> data_sgroup(const DataSGroup& rec);
  std::expected<void, SmilesError> polymer_sgroup(const PolymerSGroup& rec);
  std::expected<void, SmilesError> sgroup_hierarchy(const SGroupHierarchy& rec);
};

// Applies one record to the working rows. Records only a query graph can
// express (query labels, unsaturation, ring-bond and substitution counts)
// are left to the caller: the molecule lowering refuses them up front and
// the query lowering applies them to its predicates.
std::expected<void, SmilesError> lower_record(Lowering& l, const CxRecord& record);


}  // namespace brevantis::smiles::cx::detail
