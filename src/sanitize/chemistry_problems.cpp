/*
 * Runs the clean-up, valence and kekulization steps on a private copy of the molecule and sorts
 * each failure into one of two outcomes. A chemistry problem is appended to the list and the work
 * goes on; any other failure returns at once, and the problems gathered so far are dropped. The
 * steps run in a fixed order, because kekulization takes both the rows and the valence table that
 * the earlier steps leave.
 */
#include "sanitize/chemistry_problems.hpp"

#include <optional>
#include <utility>

#include "diagnostics/debug.hpp"
#include "diagnostics/try.hpp"
#include "kekulize/kekulize.hpp"
#include "model/topology_field_rows.hpp"
#include "sanitize/cleanup.hpp"
#include "sanitize/sanitize.hpp"
#include "valence/valence.hpp"

namespace brevantis::sanitize {
namespace {

using Stage = SanitizeStage;

bool is_invalid_valence(const valence::ValenceError& e) {
  return std::holds_alternative<valence::ValenceError::InvalidValence>(e.var);
}

// The kekulization failures that say the molecule's electrons do not add up,
// as opposed to a fault of the input's structure.
bool is_kekulize_problem(const kekulize::KekulizeError& e) {
  using K = kekulize::KekulizeError;
  if (e.is<K::AromaticAtomOutsideRing>() || e.is<K::NotKekulizable>() ||
      e.is<K::PostconditionValenceMismatch>())
    return true;
  // A valence failure met during kekulization counts only when it is an impossible valence, the
  // same test the atom loop applies.
  const auto* v = std::get_if<K::Valence>(&e.var);
  return v != nullptr && is_invalid_valence(*v->_0);
}

SanitizeError properties_failure(valence::ValenceError e) {
  return SanitizeError::Properties{Stage::Properties,
                                   valence::PropertyCacheValenceError::Valence{std::move(e)}};
}

}  // namespace

void debug_fmt(DebugWriter& w, const ChemistryProblem& p) {
  debug_record(w, "ChemistryProblem", "operation", p.operation, "error", p.error);
}

std::expected<std::vector<ChemistryProblem>, SanitizeError> detect_chemistry_problems(
    const model::TopologyBlock& topology, uint32_t operations) {
  const bool cleanup = (operations & static_cast<uint32_t>(Stage::Cleanup)) != 0;
  const bool strict = (operations & static_cast<uint32_t>(Stage::Properties)) != 0;
  const bool kekulize = (operations & static_cast<uint32_t>(Stage::Kekulize)) != 0;

  // The steps below rewrite rows, so they work on a clone.
  model::TopologyBlock work = topology.clone();
  BV_TRY(clear_computed_row_properties(work));
  if (cleanup) {
    // Only the standard rules run here; the organometallic pass is switched off.
    if (auto r = cleanup::cleanup_mol(work, true, false); !r) {
      return std::unexpected(SanitizeError::Cleanup{Stage::Cleanup, std::move(r).error()});
    }
  }

  std::vector<ChemistryProblem> problems;
  valence::ValenceCache table;
  {
    // Each atom's own valence cells receive its values, as sanitization's
    // property step leaves them.
    model::TopologyFieldRows rows(std::move(work));
    const valence::TopologyRef view(rows.atoms(), rows.bonds(), rows.adjacency());
    for (size_t a = 0; a < rows.atoms().size(); ++a) {
      model::SourceAtomValenceFacts& cells = rows.atoms()[a].properties.source_valence_facts;
      // This runs even without the Properties bit, since kekulization needs the valences. The bit
      // only makes the check strict.
      auto v = valence::calc_atom_valences(view, a, cells, strict);
      if (v) continue;
      // Without the Properties bit, even an impossible valence ends the inspection as an error.
      if (strict && is_invalid_valence(v.error())) {
        problems.push_back(
            {Stage::Properties, kekulize::KekulizeValenceError::Valence{std::move(v).error()}});
        continue;
      }
      return std::unexpected(properties_failure(std::move(v).error()));
    }
    table.explicit_valence.reserve(rows.atoms().size());
    table.implicit_hydrogens.reserve(rows.atoms().size());
    // Atoms reported above get an entry too, so entry k belongs to atom k: with 6 atoms and a
    // problem on atom 2, both columns still hold 6 values.
    for (const model::Atom& atom : rows.atoms()) {
      table.explicit_valence.push_back(atom.properties.source_valence_facts.explicit_valence);
      table.implicit_hydrogens.push_back(atom.properties.source_valence_facts.implicit_valence);
    }
    // The rows took over the block, so it must be handed back before kekulization reads it.
    work = std::move(rows).close_flags();
  }

  if (kekulize) {
    std::optional<rings::RingInfo> ring_info;
    // Recorded valence problems do not stop this step, so one call can report both kinds.
    auto r = kekulize::kekulize_sanitize_step(work, table, ring_info, std::nullopt);
    if (!r) {
      if (!is_kekulize_problem(r.error())) {
        return std::unexpected(SanitizeError::Kekulize{Stage::Kekulize, std::move(r).error()});
      }
      problems.push_back({Stage::Kekulize, kekulize::KekulizeValenceError::Kekulize{std::move(r).error()}});
    }
  }
  return problems;
}

}  // namespace brevantis::sanitize
