/*
 * Runs one torsion-preference call from start to end over a single `MatchState`. It checks the
 * inputs, clears the output lists, prepares one search target and then runs the steps that
 * `params` switches on. Their order matters: forced terms leave their bonds open for the table,
 * and ring planarity comes last because it fills only bonds that no earlier step gave a term. The
 * first error is returned at once, and the record may then be partly filled.
 */
#include "conformers/torsion_preferences/torsion_terms.hpp"

#include <string>

#include "conformers/conformers_errors.hpp"
#include "conformers/torsion_preferences/preference_table.hpp"
#include "conformers/torsion_preferences/term_steps.hpp"
#include "conformers/torsion_preferences/traces.hpp"
#include "diagnostics/try.hpp"
#include "search/search_errors.hpp"
#include "search/target.hpp"

namespace brevantis::conformers::torsion_preferences {

namespace {

using E = TorsionPreferencesError;

// The facts every search of the call reads: valence rows of one entry per
// atom and ring tables that fit the topology.
std::expected<void, E> check_target_facts(const model::TopologyBlock& topology, const rings::RingInfo& rings,
                                          std::span<const int32_t> explicit_valence,
                                          std::span<const int32_t> implicit_hydrogens) {
  // Both rows must have exactly one entry per atom. They are tested in turn, so if both are wrong
  // only `explicit_valence` is reported.
  const size_t n = topology.atom_count();
  if (explicit_valence.size() != n)
    return std::unexpected(E::PreparedTarget{
        search::MatchContextError::ValenceRows{"explicit_valence", n, explicit_valence.size()}});
  if (implicit_hydrogens.size() != n)
    return std::unexpected(E::PreparedTarget{
        search::MatchContextError::ValenceRows{"implicit_hydrogens", n, implicit_hydrogens.size()}});
  auto rings_ok = search::target::validate_ring_tables(n, topology.bond_count(), rings);
  if (!rings_ok) return std::unexpected(E::PreparedTarget{std::move(rings_ok).error()});
  return {};
}

}  // namespace

std::expected<void, TorsionPreferencesError> torsion_preferences(
    const model::TopologyBlock& topology, const rings::RingInfo& rings,
    std::span<const int32_t> explicit_valence, std::span<const int32_t> implicit_hydrogens,
    const EmbedParams& params, EtkdgDetails& details, std::optional<std::string_view> table) {
  if (topology.atom_count() == 0) return std::unexpected(E::EmptyMolecule{});
  // An empty molecule is refused before this point and leaves the record untouched. After any
  // later failure the earlier contents are gone.
  details.exp_torsion_atoms.clear();
  details.exp_torsion_angles.clear();
  details.improper_atoms.clear();
  BV_TRY(check_target_facts(topology, rings, explicit_valence, implicit_hydrogens));

  // One prepared target serves every search of the call.
  search::PreparedTarget target;
  // The target refers to the caller's rings and valence rows, so it is kept local to this call.
  target.target = search::MatchTarget::of(topology, &rings);
  target.rings = &rings;
  target.explicit_valence = explicit_valence;
  target.implicit_hydrogens = implicit_hydrogens;
  target.has_valences = true;

  MatchState state(topology, rings, details);
  if (params.use_basic_knowledge) BV_TRY(add_forced_amide_ester_terms(state));
  if (params.use_exp_torsion_angle_prefs) {
    // `table` may become a view into this string, so it is declared outside the inner block to
    // live until `add_table_terms` returns. When the caller supplies a table, `table_text` is not
    // called and `et_version` goes unchecked.
    std::string assembled;
    if (!table) {
      assembled = BV_TRY(
          table_text(params.et_version, params.use_small_ring_torsions, params.use_macrocycle_torsions));
      table = assembled;
    }
    BV_TRY(add_table_terms(state, target, *table));
  }
  if (params.use_basic_knowledge) {
    add_improper_atoms(state);
    add_small_ring_planarity_terms(state);
  }
  traces::closing(topology.atom_count(), details);
  return {};
}

// Leaves `table` at its default, so the text comes from the embedded tables.
std::expected<void, TorsionPreferencesError> experimental_torsion_terms(
    const model::TopologyBlock& topology, const rings::RingInfo& rings,
    std::span<const int32_t> explicit_valence, std::span<const int32_t> implicit_hydrogens,
    const EmbedParams& params, EtkdgDetails& details) {
  return torsion_preferences(topology, rings, explicit_valence, implicit_hydrogens, params, details);
}

}  // namespace brevantis::conformers::torsion_preferences
