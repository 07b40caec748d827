/*
 * Builds a molecule from SMILES together with the ring and valence data that the matcher takes as
 * input, then runs the matcher on it. Construction does all the preparation, and run() can
 * afterwards be called repeatedly with different switches, tables and starting details.
 */
#pragma once

// Molecules prepared for torsion-preference matching as the conformer
// driver prepares them: read and sanitized from SMILES (hydrogens kept when
// written), with their valences and ring families.

#include <gtest/gtest.h>

#include <string_view>

#include "conformers/conformers_errors.hpp"
#include "conformers/embed_params.hpp"
#include "conformers/etkdg_details.hpp"
#include "conformers/torsion_preferences/torsion_terms.hpp"
#include "operations/molecule.hpp"
#include "operations/smiles_molecule_errors.hpp"
#include "rings/ring_families.hpp"
#include "smiles/read/parse_params.hpp"
#include "valence/valence.hpp"

namespace brevantis::conformers::torsion_preferences::testing {

struct Prepared {
  operations::Molecule mol;
  rings::RingInfo rings;
  valence::ValenceCache valences;

  explicit Prepared(std::string_view smiles) : mol(read(smiles)) {
    // The rings and valences are computed from the topology, so the molecule must exist first.
    // value() throws if either step fails.
    rings = rings::ring_info_with_families(topology(), false).value();
    valences = valence::update_property_cache(topology(), false).value();
  }

  static operations::Molecule read(std::string_view smiles) {
    smiles::SmilesParseParams p;
    // Written hydrogens stay as atoms, so indices in the tests count them.
    p.remove_hs = false;
    auto m = operations::Molecule::from_smiles_with_params(smiles, p);
    EXPECT_TRUE(m.has_value()) << smiles;
    return std::move(*m);
  }

  const model::TopologyBlock& topology() const { return mol.topology(); }
  // The two atoms must be bonded, since the lookup result is dereferenced directly.
  size_t bond(size_t a, size_t b) const { return topology().bond_between(AtomId(a), AtomId(b))->value; }

  // The details of one call, or the call's error.
  std::expected<EtkdgDetails, TorsionPreferencesError> run(
      const EmbedParams& params, std::optional<std::string_view> table = std::nullopt,
      EtkdgDetails details = {}) const {
    // The matcher writes into the by-value copy, so the caller's record stays as it was.
    auto r = torsion_preferences(topology(), rings, valences.explicit_valence, valences.implicit_hydrogens,
                                 params, details, table);
    if (!r) return std::unexpected(std::move(r).error());
    return details;
  }
};

inline EmbedParams switches(bool table_terms, bool basic_knowledge) {
  EmbedParams p;
  p.use_exp_torsion_angle_prefs = table_terms;
  p.use_basic_knowledge = basic_knowledge;
  return p;
}

}  // namespace brevantis::conformers::torsion_preferences::testing
