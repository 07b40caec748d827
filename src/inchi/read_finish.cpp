/*
 * Takes a graph read from InChI through clean-up, optional sanitization and final stereo
 * assignment, then splits it into the parts of a molecule. One perception record passes through
 * the steps and supplies the ring information at the end, and the first failing step ends the
 * work.
 */
#include "inchi/read_finish.hpp"

#include <utility>

#include "inchi/cleanup.hpp"
#include "inchi/to_inchi.hpp"
#include "inchi/toolkit.hpp"
#include "inchi/toolkit_steps.hpp"

namespace brevantis::inchi {

namespace {

InchiError read_error(InchiReadFailure failure) { return failure.into_inchi_error(); }

}  // namespace

std::expected<InchiMoleculeParts, InchiError> finish_inchi_graph(AdapterGraph graph,
                                                                 const InchiReadParams& params) {
  if (auto r = clean_up(graph); !r) return std::unexpected(read_error({std::move(r).error()}));
  toolkit::PerceptionRecord record;
  // Hydrogen removal is asked for only within sanitization: with `sanitize` false, `remove_hs` has
  // no effect.
  if (params.sanitize) {
    auto r = params.remove_hs ? toolkit::remove_hydrogens(graph, record) : toolkit::sanitize(graph, record);
    if (!r) return std::unexpected(read_error({std::move(r).error()}));
  }
  if (auto r = toolkit::assign_final_stereo(graph, record); !r) {
    return std::unexpected(read_error({std::move(r).error()}));
  }
  auto parts = toolkit::molecule_parts_from_graph(graph);
  if (!parts)
    return std::unexpected(inchi_error(InchiErrorKind::Toolkit, "inchi_model", parts.error().message));
  // This must stay ahead of the ring fallback below, which dereferences the stereo record.
  if (!record.stereo) {
    return std::unexpected(inchi_error(InchiErrorKind::InvalidSourceOutput, "from_inchi",
                                       "InChI parsing did not execute final stereo assignment"));
  }
  // Rings from the derived facts are preferred; those of the stereo step serve when there are
  // none.
  std::optional<rings::RingInfo> rings = record.derived ? std::move(record.derived->rings) : std::nullopt;
  if (!rings) rings = std::move(record.stereo->rings);
  return InchiMoleculeParts{std::move(parts->first), toolkit::valence_facts(graph.atoms), std::move(rings)};
}

}  // namespace brevantis::inchi
