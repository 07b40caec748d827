#pragma once

// A structural selection: the models, chains, residues and atoms of a
// structure that it names, the atom rows it matches and the copy of a
// structure restricted to it. Selections are read from and written as CID
// text (cid_parse.cpp, cid_write.cpp).

#include <array>
#include <cstdint>
#include <expected>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bio/hierarchy.hpp"
#include "bio/relationships.hpp"
#include "bio/selection_errors.hpp"

namespace brevantis::bio {

inline constexpr int32_t kSeqOpenBelow = std::numeric_limits<int32_t>::min();
inline constexpr int32_t kSeqOpenAbove = std::numeric_limits<int32_t>::max();

// One end of a residue range. The two extreme numbers mean "no bound";
// `icode` is a letter, ' ' (no insertion code) or '*' (any).
struct CidSeqBound {
  int32_t seq_num = 0;
  uint8_t icode = ' ';

  bool bounded() const { return seq_num != kSeqOpenBelow && seq_num != kSeqOpenAbove; }
  bool operator==(const CidSeqBound&) const = default;
};

struct BioSelection {
  CidList chains;
  CidList residue_names;
  CidList entity_types;
  CidList atom_names;
  CidList altlocs;
  std::string residue_flags;  // never tested: no residue carries a flag
  std::string atom_flags;
  std::vector<CidCondition> conditions;
  std::optional<std::array<bool, 120>> elements;  // 119 stands for deuterium
  CidSeqBound residue_start{kSeqOpenBelow, '*'};
  CidSeqBound residue_end{kSeqOpenAbove, '*'};
  int32_t model = 0;  // 0: every model
  // Indexed by EntityKind, with a sixth entry that no kind uses; read only
  // when `entity_types` is not `all`.
  std::array<bool, 6> entity_kinds{};

  static std::expected<BioSelection, CidParseError> from_cid(std::string_view text);
  // The canonical CID text, which reads back as this selection.
  std::string to_cid() const;
};

// Whether a residue's author number lies inside the selection's range.
bool residue_in_range(const BioSelection& selection, const std::optional<PdbSeqId>& seq_id);

// The atom rows the selection matches, in hierarchy order.
std::expected<std::vector<BioAtomId>, BioRowTraverseError> selected_atom_ids(const BioStructure& structure,
                                                                             const BioSelection& selection);

// A new structure holding the accepted models, chains, residues and atoms
// (a row stays when it passes its own level, even with nothing left below
// it), sharing every other table with the source.
std::expected<BioStructure, BioOperationError> with_selection(const BioStructure& structure,
                                                              const BioSelection& selection);

}  // namespace brevantis::bio
