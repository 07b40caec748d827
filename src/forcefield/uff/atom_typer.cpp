/*
 * Builds a UFF label for each atom and looks up its parameter row. List lengths are checked first,
 * because the later steps index without checks. A label grows from left to right as symbol,
 * padding, geometry character and charge suffix, and the order matters since one charge rule reads
 * the label built so far. Doubtful chemistry and unknown labels go to the diagnostics and typing
 * continues, whereas short lists and missing element data end it with an error.
 */
#include "forcefield/uff/atom_typer.hpp"

#include "elements/element.hpp"
#include "elements/periodic_table.hpp"
#include "model/properties/property_string.hpp"
#include "valence/valence_errors.hpp"

namespace brevantis::forcefield::uff::atom_typer {

namespace {

using model::Hybridization;

std::unexpected<UffTypingError> lookup_failure(uint8_t atomic_number, std::string_view field) {
  return std::unexpected<UffTypingError>(UffTypingError::CoreValence{
      valence::ValenceError::PeriodicTableLookup{atomic_number, std::string(field)}});
}

int32_t total_valence(const model::Atom& atom, size_t index, const UffValenceSource& source) {
  // Prepared totals are taken as given. Otherwise implicit hydrogens are added unless the atom
  // forbids them: explicit 3 with 1 implicit gives 4, but 3 when no_implicit is set.
  if (const auto* prepared = std::get_if<UffPreparedValence>(&source)) return prepared->total_valence[index];
  const auto& mol = std::get<UffMoleculeValence>(source);
  return mol.explicit_valence[index] + (atom.properties.no_implicit ? 0 : mol.implicit_hydrogens[index]);
}

bool in(uint8_t z, std::initializer_list<uint8_t> set) {
  for (uint8_t s : set) {
    if (s == z) return true;
  }
  return false;
}

// Made anew for each atom so that every message carries its id; messages are appended to the
// caller's list, after whatever it already holds.
struct Diagnose {
  std::vector<UffDiagnostic>& out;
  AtomId atom;
  void warn(std::string_view text) {
    out.push_back({atom, std::string(text), UffDiagnosticSeverity::Warning});
  }
  void error(std::string_view text) {
    out.push_back({atom, std::string(text), UffDiagnosticSeverity::Error});
  }
};

void add_geometry(uint8_t z, Hybridization hyb, bool aromatic_or_conjugated, std::string& label,
                  Diagnose& diag) {
  // These elements get '3' whatever their hybridization; one other than sp3 adds a warning but
  // does not change the label.
  if (in(z, {12, 13, 14, 15, 50, 51, 52, 81, 82, 83, 84})) {
    label += '3';
    if (hyb != Hybridization::Sp3) diag.warn(kWarnSp3);
    return;
  }
  if (z == 80) {
    label += '1';
    if (hyb != Hybridization::Sp) diag.warn(kWarnSp);
    return;
  }
  switch (hyb) {
    case Hybridization::S:
      // Adds no character, so the label keeps only its padded symbol.
      return;
    case Hybridization::Sp:
      label += '1';
      return;
    case Hybridization::Sp2:
      // Only carbon, nitrogen, oxygen and sulfur have the resonant form: a conjugated sp2 carbon
      // becomes C_R, a plain one C_2, and other elements take '2' even when conjugated.
      label += aromatic_or_conjugated && in(z, {6, 7, 8, 16}) ? 'R' : '2';
      return;
    case Hybridization::Sp3:
      label += '3';
      return;
    case Hybridization::Sp2d:
      label += '4';
      return;
    case Hybridization::Sp3d:
      label += '5';
      return;
    case Hybridization::Sp3d2:
      label += '6';
      return;
    case Hybridization::Unspecified:
    case Hybridization::Other:
      // The label goes on without a geometry character, and the charge step and table lookup still
      // run.
      diag.error(kUnknownHybridization);
      return;
  }
}

void add_charge(uint8_t z, int32_t tv, Hybridization stored, std::string& label, Diagnose& diag) {
  // The suffix is added even when the valence differs from the expected one, so the lookup still
  // has a full label to try. Zinc with valence 4 gets "+2" and an error.
  auto suffix_checked = [&](std::string_view suffix, int32_t expected) {
    label += suffix;
    if (tv != expected) diag.error(kUnknownChargeState);
  };
  if (in(z, {12, 30, 34, 48, 52, 80, 84})) return suffix_checked("+2", 2);
  if (in(z, {31, 33, 49, 51, 81, 83})) return suffix_checked("+3", 3);
  // The valence tested is 6 although the suffix is "+3"; the two arguments are independent.
  if (z >= 57 && z <= 71) return suffix_checked("+3", 6);
  switch (z) {
    case 13:
      // An empty suffix leaves the label alone and only tests the valence, so aluminium stays Al3
      // and records an error unless its valence is 3.
      return suffix_checked("", 3);
    case 14:
      return suffix_checked("", 4);
    case 82:
      return suffix_checked("", 3);
    case 15:
      if (tv == 5) {
        label += "+5";
      } else if (tv == 3) {
        label += "+3";
      } else {
        // Any valence but 5 or 3 falls back to "+5" with an error: an sp3 phosphorus of valence 4
        // becomes P_3+5.
        suffix_checked("+5", 5);
      }
      return;
    case 16:
      // Sulfur stored as sp2 takes no suffix and has no valence test, so a label such as S_R
      // stands as it is.
      if (stored == Hybridization::Sp2) return;
      if (tv == 6 || tv == 4 || tv == 2) {
        label += tv == 6 ? "+6" : tv == 4 ? "+4" : "+2";
      } else {
        suffix_checked("+6", 6);
      }
      return;
    case 75:
      // Chosen by the geometry character, not the valence, so add_geometry must have run before
      // this. Re6 becomes Re6+5 and Re3 becomes Re3+7.
      if (label == "Re6") {
        label += "+5";
      } else if (label == "Re3") {
        label += "+7";
      } else {
        diag.error(kUnknownChargeState);
      }
      return;
    default:
      push_charge_suffix(z, label);
      return;
  }
}

// Every per-atom and per-bond list must cover the molecule; the first atom
// or bond without an entry is named.
std::expected<void, UffTypingError> check_lengths(const model::TopologyBlock& topology,
                                                  const UffValenceSource& source,
                                                  const UffHybridizationOverride* override_) {
  const size_t atoms = topology.atom_count();
  const size_t bonds = topology.bond_count();
  auto atom_list = [&](size_t size) -> std::expected<void, UffTypingError> {
    // The size is also the index of the first missing entry: 5 entries for 7 atoms name atom 5.
    // Longer lists pass.
    if (size < atoms) return std::unexpected(UffTypingError::AtomIndexOutOfBounds{size, atoms});
    return {};
  };
  if (const auto* prepared = std::get_if<UffPreparedValence>(&source)) {
    if (prepared->total_valence.size() < atoms) {
      return std::unexpected(UffTypingError::PreparedStateLength{UffPreparedStateInput::TotalValence, atoms,
                                                                 prepared->total_valence.size()});
    }
    if (prepared->has_conjugated_bond && prepared->has_conjugated_bond->size() < atoms) {
      return std::unexpected(UffTypingError::PreparedStateLength{
          UffPreparedStateInput::ConjugatedBondPresence, atoms, prepared->has_conjugated_bond->size()});
    }
  } else {
    const auto& mol = std::get<UffMoleculeValence>(source);
    if (auto ok = atom_list(mol.explicit_valence.size()); !ok) return ok;
    if (auto ok = atom_list(mol.implicit_hydrogens.size()); !ok) return ok;
  }
  if (override_) {
    if (auto ok = atom_list(override_->hybridization.size()); !ok) return ok;
    const size_t conj = override_->bond_conjugated ? override_->bond_conjugated->size() : 0;
    if (override_->bond_conjugated && conj < bonds) {
      return std::unexpected(UffTypingError::BondIdOutOfBounds{BondId(conj), bonds});
    }
  }
  return {};
}

}  // namespace

// The first source present decides alone, even when its answer is false: the override's bond list,
// then the prepared per-atom list, then the flags stored on the bonds. Entries are read without
// bounds checks, so the lists must already cover the molecule.
bool has_conjugated_bond(const model::TopologyBlock& topology, size_t atom, const UffValenceSource& source,
                         const UffHybridizationOverride* override_) {
  const auto row = topology.adjacency().neighbors(atom);
  if (override_ != nullptr && override_->bond_conjugated != nullptr) {
    for (const auto& e : row) {
      if ((*override_->bond_conjugated)[e.bond.value]) return true;
    }
    return false;
  }
  if (const auto* prepared = std::get_if<UffPreparedValence>(&source);
      prepared && prepared->has_conjugated_bond) {
    return (*prepared->has_conjugated_bond)[atom];
  }
  for (const auto& e : row) {
    if (topology.bond(e.bond).is_conjugated) return true;
  }
  return false;
}

// Depends on the element alone, with no valence test. An element in none of the sets keeps its
// label, so C_3 stays C_3 while an iron label gains "+2".
void push_charge_suffix(uint8_t z, std::string& label) {
  if (z == 29 || z == 47) {
    label += "+1";
  } else if (in(z, {4, 20, 25, 26, 28, 46, 78})) {
    label += "+2";
  } else if (in(z, {21, 24, 27, 79, 89}) || (z >= 96 && z <= 103)) {
    label += "+3";
  } else if (in(z, {2, 18, 22, 36, 54}) || (z >= 90 && z <= 95)) {
    label += "+4";
  } else if (in(z, {23, 41, 43, 73})) {
    label += "+5";
  } else if (z == 42) {
    label += "+6";
  }
}

// An aromatic sp2 carbon goes through C, C_ and C_R, and an sp3 magnesium of valence 2 through Mg,
// Mg3 and Mg3+2. The returned pointers lead into `table`, which must therefore outlive the result.
std::expected<UffTypingResult, UffTypingError> uff_atom_label(const model::TopologyBlock& topology,
                                                              const UffValenceSource& source,
                                                              const UffHybridizationOverride* override_,
                                                              const UffParamTable& table,
                                                              std::vector<UffDiagnostic>& diagnostics) {
  if (auto ok = check_lengths(topology, source, override_); !ok)
    return std::unexpected(std::move(ok.error()));
  UffTypingResult result;
  result.params.reserve(topology.atom_count());
  result.labels.reserve(topology.atom_count());
  std::string label;
  for (size_t i = 0; i < topology.atom_count(); ++i) {
    const model::Atom& atom = topology.atoms()[i];
    const uint8_t z = atom.element;
    Diagnose diag{diagnostics, atom.id};
    // Must come before the symbol array is indexed with z.
    if (z > elements::kMaxAtomicNumber) return lookup_failure(z, "symbol");
    if (z == 0) {
      // A dummy atom may carry its own label text; without it the label is "*", padded to "*_".
      // Geometry and charge are skipped for it.
      const model::properties::PropertyValue* stored = atom.properties.props.get("dummyLabel");
      label = stored ? model::properties::property_string::property_value_text(*stored) : std::string("*");
    } else {
      // The parameter table names lawrencium by its older symbol, Lw; with
      // today's symbol its row could never be found.
      label = z == 103 ? std::string("Lw") : std::string(elements::kElementSymbols[z]);
    }
    // Puts the geometry character third for one-letter and two-letter symbols alike: C becomes C_,
    // while Cl is left as it is.
    if (label.size() == 1) label += '_';
    if (z != 0) {
      const auto valences = elements::periodic_table::valences(z);
      if (!valences || valences->empty()) return lookup_failure(z, "valences");
      const auto outer = elements::periodic_table::outer_electrons(z);
      if (!outer) return lookup_failure(z, "outer_electrons");
      const bool fixed_valence = (*valences)[0] != -1;
      // Elements with a fixed valence and 1 or 7 outer electrons, such as hydrogen and chlorine,
      // take no geometry character. A first valence of -1 means none is fixed, and such elements
      // do get one.
      if (!(fixed_valence && (*outer == 1 || *outer == 7))) {
        const Hybridization hyb = override_ ? override_->hybridization[i] : atom.properties.hybridization;
        const bool conjugated =
            atom.properties.is_aromatic || has_conjugated_bond(topology, i, source, override_);
        add_geometry(z, hyb, conjugated, label, diag);
      }
      add_charge(z, total_valence(atom, i, source), atom.properties.hybridization, label, diag);
    }
    if (auto it = table.find(label); it != table.end()) {
      result.params.push_back(&it->second);
    } else {
      // The null entry keeps params in step with the atoms, and the label is still recorded below.
      result.params.push_back(nullptr);
      result.all_found = false;
      diag.error(kUnknownAtomType);
    }
    result.labels.push_back(label);
  }
  return result;
}

}  // namespace brevantis::forcefield::uff::atom_typer
