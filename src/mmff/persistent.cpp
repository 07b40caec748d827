/*
 * Builds an owned MMFF force field for one conformer in a fixed order: type the atoms, choose the
 * conformer, check its rows, copy them, then build the terms over the copy. Each stage returns its
 * own error, and atom typing problems are reported before conformer problems.
 */
#include "mmff/persistent.hpp"

#include <algorithm>

#include "forcefield/forcefield_errors.hpp"
#include "mmff/builder.hpp"
#include "mmff/optimization.hpp"

namespace brevantis::mmff::persistent {

std::expected<forcefield::MolecularForceField, MmffEvaluatorError> mmff_force_field(
    const model::TopologyBlock& topology, std::span<const model::Conformer3D> conformers,
    const model::properties::PropertyStore& properties, const rings::RingInfo* ring_info,
    const MmffForceFieldParams& params) {
  using forcefield::MolecularForceFieldErrorKind;
  const bool sanitized = properties.contains(optimization::kMmffSanitizedKey);
  auto typed = MmffMolProperties::new_(topology, sanitized, params.mmff_variant, ring_info);
  if (!typed) {
    return std::unexpected(
        MmffEvaluatorError::Setup{MmffForceFieldError::MolProperties{std::move(typed.error())}});
  }
  if (auto untyped = typed->untyped_atom()) {
    return std::unexpected(MmffEvaluatorError::InvalidParameterization{std::move(*untyped)});
  }
  const model::Conformer3D* conformer = nullptr;
  // A requested id must match a stored conformer, with no fallback to another one. Without a
  // request the first conformer is used.
  if (params.conformer_id) {
    const auto it = std::ranges::find(conformers, *params.conformer_id, &model::Conformer3D::id);
    if (it != conformers.end()) conformer = &*it;
  } else if (!conformers.empty()) {
    conformer = &conformers.front();
  }
  if (conformer == nullptr) {
    // With no id requested, this point is reached only when there are no conformers, and -1 is
    // reported.
    const int64_t id = params.conformer_id ? static_cast<int64_t>(*params.conformer_id) : -1;
    return std::unexpected(MmffEvaluatorError::Setup{MmffForceFieldError::Missing3dConformer{id}});
  }
  if (auto ok = forcefield::check_conformer_rows(conformer->coordinates, typed->atom_count()); !ok) {
    return std::unexpected(MmffEvaluatorError::Evaluator{std::move(ok.error())});
  }
  std::vector<model::Point3D> rows = conformer->coordinates;
  std::vector<std::span<double>> views;
  views.reserve(rows.size());
  // Each span points into an element of `rows`, so `rows` must not grow or be reassigned from here
  // on.
  for (auto& row : rows) views.emplace_back(row.data(), row.size());
  auto ff = builder::construct_mmff_force_field(typed->topology(), *typed, std::move(views),
                                                params.ignore_interfragment_interactions,
                                                params.non_bonded_threshold);
  if (!ff) return std::unexpected(MmffEvaluatorError::Setup{std::move(ff.error())});
  // Moving the vector hands over its buffer, so the spans held by the force field still refer to
  // the same elements.
  return forcefield::MolecularForceField::adopt(std::move(rows), std::move(*ff), conformer->id,
                                                forcefield::ForceFieldKind::Mmff);
}

}  // namespace brevantis::mmff::persistent
