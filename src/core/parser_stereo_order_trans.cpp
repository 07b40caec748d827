/*
 * Answers each query with a constant whatever the arguments: no position, no ligand and an angle
 * of 0.0.
 */
#include "core/parser_stereo_order_trans.hpp"

namespace brevantis::core::parser_stereo_order {

std::optional<size_t> trans_position(model::ChiralTag, uint32_t, size_t) { return std::nullopt; }

std::optional<AtomId> trans_ligand(const model::TopologyBlock&, AtomId, AtomId) { return std::nullopt; }

double ideal_angle_between_ligands(const model::TopologyBlock&, AtomId, AtomId, AtomId) { return 0.0; }

}  // namespace brevantis::core::parser_stereo_order
