#pragma once

// The options of the SMILES writers beyond the plain one: random SMILES,
// CXSMILES (which annotations, which coordinate set) and fragment output
// (which atoms and bonds, symbol overrides). Plain records; nothing here is
// checked against a molecule, the writers judge indices when they run.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "smiles/write/writer_params.hpp"

namespace brevantis::smiles {

struct RandomSmilesWriteParams {
  bool isomeric_smiles = true;
  bool kekule = false;
  bool all_bonds_explicit = false;
  bool all_hydrogens_explicit = false;

  bool operator==(const RandomSmilesWriteParams&) const = default;
};

// Which CX annotations are written: bit 0 atom labels, 1 MOL-file values,
// 2 coordinates, 3 radicals, 4 atom properties, 5 link nodes, 6 enhanced
// stereo, 7 SGroups, 8 polymer SGroups, 9 bond configuration, 10 atropisomer
// bonds, 11 coordinate bonds, 12 hydrogen bonds, 13 zero-order bonds. Bit 31
// is never set.
struct CxSmilesFields {
  uint32_t bits = kAll;

  static constexpr uint32_t kNone = 0;
  static constexpr uint32_t kCoords = 0x4;
  static constexpr uint32_t kAll = 0x7fffffff;
  static constexpr uint32_t kAllButCoords = kAll & ~kCoords;

  bool contains(CxSmilesFields other) const { return (other.bits & ~bits) == 0; }
  bool operator==(const CxSmilesFields&) const = default;
};

// The coordinate set the coordinate annotation reads: resolved
// automatically, or a stored 2D set or 3D conformer by identifier.
struct CxCoordinateSelection {
  enum class Kind : uint8_t { Auto = 0, TwoD, ThreeD };
  Kind kind = Kind::Auto;
  uint64_t id = 0;  // ignored for Auto

  bool operator==(const CxCoordinateSelection& o) const {
    return kind == o.kind && (kind == Kind::Auto || id == o.id);
  }
};

// The selection as error messages name it: Auto, TwoD { id: 0 }, ThreeD { id: 2 }.
std::string coordinate_selection_text(const CxCoordinateSelection& s);

struct CxSmilesWriteParams {
  SmilesWriteParams smiles;
  CxSmilesFields fields;
  CxCoordinateSelection coordinate_selection;

  bool operator==(const CxSmilesWriteParams&) const = default;
};

// Indices and symbol arrays refer to the full molecule; absent bonds mean the
// bonds between the selected atoms.
template <class Writer>
struct FragmentSelection {
  std::vector<size_t> atoms;
  Writer writer;
  std::optional<std::vector<size_t>> bonds;
  std::optional<std::vector<std::string>> atom_symbols;
  std::optional<std::vector<std::string>> bond_symbols;

  bool operator==(const FragmentSelection&) const = default;
};

using FragmentSmilesWriteParams = FragmentSelection<SmilesWriteParams>;
using FragmentCxSmilesWriteParams = FragmentSelection<CxSmilesWriteParams>;

}  // namespace brevantis::smiles
