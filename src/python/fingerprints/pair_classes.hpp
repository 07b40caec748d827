#pragma once

// The bound atom-pair and topological-torsion option classes, named by
// more than one file of the fingerprint interface.

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include "fingerprints/atom_pairs/atom_pair.hpp"
#include "fingerprints/torsions/torsion.hpp"
#include "fingerprints/torsions/torsion_generator.hpp"
#include "fingerprints/torsions/torsion_legacy.hpp"
#include "operations/fingerprints/ops_atom_code.hpp"
#include "python/binding/binding.hpp"
#include "python/binding/options.hpp"

namespace brevantis::py {

BV_PY_CLASS(::brevantis::fingerprints::AtomPairAtomInvGenerator, "AtomPairAtomInvariantsGenerator", WithDict);
BV_PY_CLASS(::brevantis::fingerprints::atom_pairs::AtomPairParams, "AtomPairParams", WithDict);
BV_PY_CLASS(::brevantis::fingerprints::atom_pairs::AtomPairFingerprintParams, "AtomPairFingerprintParams", WithDict);
BV_PY_CLASS(::brevantis::fingerprints::torsions::TopologicalTorsionParams, "TopologicalTorsionParams", WithDict);
BV_PY_CLASS(::brevantis::fingerprints::torsions::TopologicalTorsionFingerprintParams, "TopologicalTorsionFingerprintParams",
            WithDict);
BV_PY_CLASS(::brevantis::fingerprints::torsions::LegacyTopologicalTorsionParams, "LegacyTopologicalTorsionParams", WithDict);
BV_PY_CLASS(::brevantis::fingerprints::torsions::TopologicalTorsionFingerprintGenerator,
            "TopologicalTorsionFingerprintGenerator", Plain);
BV_PY_CLASS(::brevantis::fingerprints::torsions::TopologicalTorsionSettings, "TopologicalTorsionSettings",
            Plain);
BV_PY_CLASS(::brevantis::fingerprints::torsions::TopologicalTorsionCallParams, "TopologicalTorsionCallParams",
            WithDict);

namespace fingerprints {
// The code format's constants, offered by a class that is never instantiated.
struct AtomPairsParameters {};
// The fields read back from one atom code; never changes once made.
struct AtomCodeExplanation {
  std::string_view symbol;
  std::optional<std::string_view> chirality;  // absent when not asked for
  uint32_t branch_count;
  uint32_t pi_electrons;
};
}  // namespace fingerprints
BV_PY_CLASS(fingerprints::AtomPairsParameters, "AtomPairsParameters", Plain);
BV_PY_CLASS(fingerprints::AtomCodeExplanation, "AtomCodeExplanation", Plain);
BV_PY_CLASS(operations::AtomPairAtomCodeResult, "AtomPairAtomCodeResult", Plain);

namespace fingerprints {

// The documented texts of the call selection, one set for every record built on it.
struct CallFieldDocs {
  const char* from_atoms;
  const char* custom_bond_invariants;
  const char* conformer_id;
  const char* ignore_atoms;
};

inline constexpr CallFieldDocs kCallFieldDocs{
    "Atom indices used as fingerprint starting centers; an omitted list uses all eligible atoms.",
    "Caller-supplied bond invariants in bond-index order.",
    "Stored 3D conformer identifier used by this operation; not its position in the conformer list.",
    "Atom indices excluded from fingerprint feature enumeration."};

// The fields of the shared call selection, for any record built on it.
template <class P, const CallFieldDocs& Docs>
constexpr std::array<OptionField<P>, 5> call_selection_fields() {
  return {field<&P::from_atoms, P>("from_atoms", "None", Docs.from_atoms),
          field<&P::ignore_atoms, P>("ignore_atoms", "None", Docs.ignore_atoms),
          field<&P::custom_atom_invariants, P>("custom_atom_invariants", "None",
                                               "Caller-supplied atom invariants in atom-index order."),
          field<&P::custom_bond_invariants, P>("custom_bond_invariants", "None", Docs.custom_bond_invariants),
          field<&P::conformer_id, P>("conformer_id", "...", Docs.conformer_id)};
}

template <class P>
constexpr OptionField<P> legacy_stereo_field() {
  return field<&P::use_legacy_stereo_perception, P>("use_legacy_stereo_perception", "True",
                                                    "Whether legacy stereochemistry perception is used by the fingerprint operation.");
}

// The atom-pair and torsion records: the generator, the call selection,
// the atom-code settings.
template <class P, const CallFieldDocs& Docs>
constexpr auto atom_code_params_fields() {
  return joined_fields(
      std::array{nested_field<&P::generator>(
          "generator", "Fingerprint generator configuration; nested edits update the parent parameter object.")},
      call_selection_fields<P, Docs>(),
      std::array{field<&P::atom_invariants_generator, P>(
                     "atom_invariants_generator", "None",
                     "Atom-invariant generator used instead of the default invariant calculation."),
                 legacy_stereo_field<P>()});
}

}  // namespace fingerprints
}  // namespace brevantis::py
