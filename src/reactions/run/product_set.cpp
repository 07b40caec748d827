#include <utility>

#include "model/adjacency.hpp"
#include "reactions/run/product_steps.hpp"
#include "rings/ring_families.hpp"
#include "stereo/double_stereo/double_stereo.hpp"
#include "valence/valence.hpp"

namespace brevantis::reactions::run {

namespace {

std::expected<ProductRecord, ReactionProductError> finish_product(ProductBuild product, ConformerAccumulator* conformer,
                                                                  bool bond_directions,
                                                                  const model::query::QueryGraph& tmpl, size_t j) {
  ProductRecord record;
  if (conformer != nullptr) {
    if (conformer->rows.size() != product.atoms.size()) {
      return std::unexpected(ReactionProductError::Coordinate{
          model::CoordinateError::RowCount{"3D", 0, conformer->rows.size(), product.atoms.size()}});
    }
    model::Conformer3D c;
    c.id = 0;
    c.is_3d = conformer->is_3d;
    c.coordinates = std::move(conformer->rows);
    record.coordinates.conformers_3d.push_back(std::move(c));
  }
  auto adjacency = model::Adjacency::build(product.atoms.size(), product.bonds);
  if (!adjacency) return std::unexpected(ReactionProductError::Adjacency{std::move(adjacency).error()});
  model::TopologyBlock topology = model::TopologyBlock::from_valid_parts(
      std::move(product.atoms), std::move(product.bonds), std::move(*adjacency), {}, {});
  if (bond_directions) {
    auto rings = rings::ring_info_with_families(topology, false);
    if (!rings) return std::unexpected(ReactionProductError::RingFinding{std::move(rings).error()});
    auto detected = stereo::double_stereo::detect_bond_stereochemistry(std::move(topology), *rings, nullptr);
    if (!detected) return std::unexpected(ReactionProductError::DoubleBondStereo{std::move(detected).error()});
    topology = std::move(detected->topology);
    record.ring_info = std::move(*rings);
  }
  // The template's groups need the product's atoms with their map numbers.
  auto parts = std::move(topology).into_parts();
  product.atoms = std::move(parts.atoms);
  if (auto r = copy_template_stereo_groups_to_mol(tmpl, j, product); !r) return std::unexpected(std::move(r).error());
  auto rebuilt = model::TopologyBlock::from_parts(std::move(product.atoms), std::move(parts.bonds), {},
                                                  std::move(product.stereo_groups));
  if (!rebuilt) {
    return std::unexpected(ReactionProductError::TopologyEdit{
        model::topology::TopologyEditError::InvalidResult{std::move(rebuilt).error()}});
  }
  auto valences = valence::update_property_cache(valence::TopologyRef(*rebuilt), false);
  if (!valences) return std::unexpected(ReactionProductError::Valence{std::move(valences).error()});
  record.topology = std::move(*rebuilt);
  record.valences = std::move(*valences);
  record.atom_origins = std::move(product.atom_origins);
  record.bond_origins = std::move(product.bond_origins);
  return record;
}

}  // namespace

std::expected<ProductSet, ReactionRunError> generate_one_product_set(
    const Reaction& reaction, std::span<const ReactantView> reactants, std::span<const ReactantMatch> combination,
    std::span<const ReactionCoordinateSelection> selections, size_t set_number) {
  if (reactants.size() != combination.size())
    return std::unexpected(ReactionRunError::ReactantArity{reactants.size(), combination.size()});
  if (reactants.size() != selections.size())
    return std::unexpected(ReactionRunError::CoordinateSelectionArity{reactants.size(), selections.size()});
  bool has_conformers = false, has_directions = false;
  for (const ReactantView& r : reactants) {
    if (has_conformers && has_directions) break;
    if (r.coordinates && (!r.coordinates->conformers_2d.empty() || !r.coordinates->conformers_3d.empty()))
      has_conformers = true;
    if (!has_directions) {
      for (const auto& b : r.topology->bonds()) {
        if (b.order == model::BondOrder::Single && b.direction != model::BondDirection::None) {
          has_directions = true;
          break;
        }
      }
    }
  }
  ProductSet out;
  for (size_t j = 0; j < reaction.product_templates.size(); ++j) {
    const auto fail = [&](ReactionProductError e) {
      return std::unexpected(ReactionRunError::Product{set_number, j, std::move(e)});
    };
    const auto& tmpl = reaction.product_templates[j];
    auto product = convert_template_to_mol(tmpl, j);
    if (!product) return fail(std::move(product).error());
    ConformerAccumulator conformer;
    ConformerAccumulator* acc = has_conformers ? &conformer : nullptr;
    for (size_t i = 0; i < reaction.reactant_templates.size(); ++i) {
      if (i >= reactants.size()) return fail(invariant("generateOneProductSet", "reactant input index out of range"));
      auto added = add_reactant_atoms_and_bonds(reaction.implicit_properties, *product, reactants[i], combination[i],
                                                reaction.reactant_templates[i], i, acc, selections[i]);
      if (!added) return fail(std::move(added).error());
    }
    auto record = finish_product(std::move(*product), acc, has_directions, tmpl, j);
    if (!record) return fail(std::move(record).error());
    out.push_back(std::move(*record));
  }
  return out;
}

}  // namespace brevantis::reactions::run
