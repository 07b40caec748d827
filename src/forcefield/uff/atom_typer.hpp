#pragma once

// UFF atom typing: every atom gets a UFF label (element, geometry
// character, charge suffix) and the table row of that label. A label
// without a row is no failure: the atom stays without parameters and a
// diagnostic says so.

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "forcefield/uff/params.hpp"
#include "model/topology.hpp"

namespace brevantis::forcefield::uff {

enum class UffDiagnosticSeverity : uint8_t { Warning, Error };

struct UffDiagnostic {
  std::optional<AtomId> atom;
  std::string text;  // one of the fixed texts below
  UffDiagnosticSeverity severity = UffDiagnosticSeverity::Warning;
  bool operator==(const UffDiagnostic&) const = default;
};

inline constexpr std::string_view kWarnSp3 = "UFFTYPER: Warning: hybridization set to SP3 for atom ";
inline constexpr std::string_view kWarnSp = "UFFTYPER: Warning: hybridization set to SP for atom ";
inline constexpr std::string_view kUnknownHybridization = "UFFTYPER: Unrecognized hybridization for atom: ";
inline constexpr std::string_view kUnknownChargeState = "UFFTYPER: Unrecognized charge state for atom: ";
inline constexpr std::string_view kUnknownAtomType = "UFFTYPER: Unrecognized atom type: ";
inline constexpr std::string_view kMissingHydrogens =
    "Molecule does not have explicit Hs. Consider calling AddHs()";

// The facts a caller already holds, one entry per atom.
struct UffPreparedValence {
  std::span<const int32_t> total_valence;
  const std::vector<bool>* has_conjugated_bond = nullptr;
};

// The molecule's prepared valence state, one entry per atom.
struct UffMoleculeValence {
  std::span<const int32_t> explicit_valence;
  std::span<const int32_t> implicit_hydrogens;
};

using UffValenceSource = std::variant<UffPreparedValence, UffMoleculeValence>;

struct UffHybridizationOverride {
  std::span<const model::Hybridization> hybridization;  // one per atom
  const std::vector<bool>* bond_conjugated = nullptr;   // one per bond
};

struct UffTypingResult {
  // Rows of the table the caller passed; it must outlive them.
  std::vector<const UffAtomParams*> params;
  // The label each atom was given, found in the table or not.
  std::vector<std::string> labels;
  bool all_found = true;
};

namespace atom_typer {

bool has_conjugated_bond(const model::TopologyBlock& topology, size_t atom, const UffValenceSource& source,
                         const UffHybridizationOverride* override_);

// Appends the charge suffix an element always carries, if it has one.
void push_charge_suffix(uint8_t atomic_number, std::string& label);

// Types every atom in index order; diagnostics of each atom follow the
// steps, atoms in order. Fails only on missing element data.
std::expected<UffTypingResult, UffTypingError> uff_atom_label(const model::TopologyBlock& topology,
                                                              const UffValenceSource& source,
                                                              const UffHybridizationOverride* override_,
                                                              const UffParamTable& table,
                                                              std::vector<UffDiagnostic>& diagnostics);

}  // namespace atom_typer

}  // namespace brevantis::forcefield::uff
