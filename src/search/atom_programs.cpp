/*
 * Compiles a query's atoms in order, so that entry q belongs to atom q, with all programs sharing
 * one step vector.
 */
#include "search/atom_programs.hpp"

namespace brevantis::search {

AtomPrograms AtomPrograms::of(const model::query::QueryGraph& query, std::span<const uint8_t> skip) {
  AtomPrograms out;
  out.entries_.reserve(query.atoms.size());
  for (size_t q = 0; q < query.atoms.size(); ++q) {
    const auto& atom = query.atoms[q];
    // Atoms beyond the end of `skip` count as not skipped.
    const bool compiled =
        atom.predicate_origin == model::query::PredicateOrigin::Explicit && (q >= skip.size() || skip[q] == 0);
    out.entries_.push_back(compiled ? append_program(atom.predicate, out.steps_) : kWalksTree);
  }
  return out;
}

}  // namespace brevantis::search
