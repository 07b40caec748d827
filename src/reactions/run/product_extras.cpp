#include <string>
#include <vector>

#include "reactions/run/product_steps.hpp"
#include "reactions/run/validation.hpp"
#include "smiles/smiles_errors.hpp"
#include "smiles/write/output_params.hpp"

namespace brevantis::reactions::run {

using model::CoordinateDimension;

std::expected<void, ReactionProductError> add_missing_product_bonds(const model::Bond& r, ProductBuild& product,
                                                                    const ReactantProductMapping& mapping,
                                                                    size_t reactant_number) {
  static const std::vector<size_t> kNone;
  const auto list = [&](AtomId a) -> const std::vector<size_t>& {
    auto it = mapping.reactant_to_product.find(a.value);
    return it == mapping.reactant_to_product.end() ? kNone : it->second;
  };
  const std::vector<size_t>& begins = list(r.begin);
  const std::vector<size_t>& ends = list(r.end);
  if (begins.size() != ends.size())
    return std::unexpected(invariant("addMissingProductBonds", "different number of start-end points", r.begin.value,
                                     std::nullopt, r.id.value));
  for (size_t k = 0; k < begins.size(); ++k) {
    const model::query::BondQuery* query = r.rare().query ? &*r.rare().query : nullptr;
    auto added = add_product_bond(product, begins[k], ends[k], r.order, query);
    if (!added) return std::unexpected(std::move(added).error());
    product.bond_origins[*added] = ReactantOrigin{reactant_number, r.id.value};
  }
  return {};
}

std::expected<void, ReactionProductError> copy_enhanced_stereo_groups(ProductBuild& product,
                                                                      const model::TopologyBlock& reactant,
                                                                      const ReactantProductMapping& mapping) {
  constexpr std::string_view kStage = "copyEnhancedStereoGroups";
  std::vector<model::StereoGroup> groups;
  for (const auto& group : reactant.stereo_groups()) {
    std::vector<AtomId> atoms;
    for (AtomId a : group.atoms) {
      if (a.value >= reactant.atom_count())
        return std::unexpected(invariant(kStage, "reactant stereo-group atom row missing", a.value));
      auto it = mapping.reactant_to_product.find(a.value);
      if (it == mapping.reactant_to_product.end()) continue;
      for (size_t p : it->second) {
        if (p >= product.atoms.size())
          return std::unexpected(invariant(kStage, "product stereo-group atom row missing", a.value, p));
        const model::Atom& atom = product.atoms[p];
        auto flag = inversion_flag(atom);
        if (!flag) return std::unexpected(std::move(flag).error());
        if (atom.properties.chiral_tag != model::ChiralTag::Unspecified && *flag != 4)
          atoms.push_back(AtomId(static_cast<uint32_t>(p)));
      }
    }
    if (atoms.empty()) continue;
    auto made = model::StereoGroup::new_(group.kind, std::move(atoms), {});
    if (!made) return std::unexpected(ReactionProductError::StereoGroup{std::move(made).error()});
    made->id = group.id;
    groups.push_back(std::move(*made));
  }
  if (groups.empty()) return {};
  for (const auto& g : product.stereo_groups) groups.push_back(g);
  auto merged = model::sgroup::merge_absolute_stereo_groups(std::move(groups));
  if (!merged) return std::unexpected(ReactionProductError::StereoGroup{std::move(merged).error()});
  product.stereo_groups = std::move(*merged);
  return {};
}

namespace {

struct ChosenConformer {
  const std::vector<model::Point2D>* rows_2d = nullptr;
  const std::vector<model::Point3D>* rows_3d = nullptr;
  size_t position = 0;
  bool is_3d = false;
};

ReactionProductError missing_selection(smiles::CxCoordinateSelection::Kind kind, uint64_t id) {
  return ReactionProductError::CoordinateSelection{
      smiles::SmilesError::MissingCoordinateSelection{smiles::coordinate_selection_text({kind, id})}};
}

std::expected<std::optional<ChosenConformer>, ReactionProductError> choose_conformer(
    const model::CoordinateBlock& c, const ReactionCoordinateSelection& selection) {
  const auto two_d = [&](size_t k) { return ChosenConformer{&c.conformers_2d[k].coords, nullptr, k, false}; };
  const auto three_d = [&](size_t k) {
    return ChosenConformer{nullptr, &c.conformers_3d[k].coordinates, k, c.conformers_3d[k].is_3d};
  };
  if (selection.is_2d()) {
    for (size_t k = 0; k < c.conformers_2d.size(); ++k)
      if (c.conformers_2d[k].id == selection.id) return two_d(k);
    return std::unexpected(missing_selection(smiles::CxCoordinateSelection::Kind::TwoD, selection.id));
  }
  if (selection.is_3d()) {
    for (size_t k = 0; k < c.conformers_3d.size(); ++k)
      if (c.conformers_3d[k].id == selection.id) return three_d(k);
    return std::unexpected(missing_selection(smiles::CxCoordinateSelection::Kind::ThreeD, selection.id));
  }
  if (!c.source_conformer_order) {
    if (!c.conformers_2d.empty() && !c.conformers_3d.empty())
      return std::unexpected(ReactionProductError::Coordinate{model::CoordinateError::MissingSourceConformerOrder{}});
    if (!c.conformers_2d.empty()) return two_d(0);
    return three_d(0);
  }
  const auto& order = *c.source_conformer_order;
  if (order.empty()) return std::nullopt;
  if (order.front() == CoordinateDimension::ThreeD) {
    if (c.conformers_3d.empty()) return std::nullopt;
    return three_d(0);
  }
  if (c.conformers_2d.empty()) return std::nullopt;
  return two_d(0);
}

}  // namespace

std::expected<void, ReactionProductError> generate_product_conformers(ConformerAccumulator& acc,
                                                                      const model::TopologyBlock& reactant,
                                                                      const model::CoordinateBlock& coordinates,
                                                                      const ReactantProductMapping& mapping,
                                                                      const ReactionCoordinateSelection& selection) {
  if (coordinates.conformers_2d.empty() && coordinates.conformers_3d.empty()) return {};
  auto chosen = choose_conformer(coordinates, selection);
  if (!chosen) return std::unexpected(std::move(chosen).error());
  if (!*chosen) return {};
  const ChosenConformer& conf = **chosen;
  if (conf.is_3d) acc.is_3d = true;
  const size_t rows = conf.rows_2d ? conf.rows_2d->size() : conf.rows_3d->size();
  for (const auto& [r, products] : mapping.reactant_to_product) {
    if (products.size() > 1)
      write_diagnostic("reactant atom match more than one product atom, coordinates need to be revised");
    if (r > UINT32_MAX) return std::unexpected(ReactionProductError::RowOverflow{"reactant coordinate atom", r});
    if (rows != reactant.atom_count()) {
      return std::unexpected(ReactionProductError::Coordinate{model::CoordinateError::RowCount{
          conf.rows_2d ? "2D" : "3D", conf.position, rows, reactant.atom_count()}});
    }
    if (r >= reactant.atom_count())
      return std::unexpected(invariant("generateProductConformers", "reactant conformer atom out of range", r));
    model::Point3D xyz{};
    if (conf.rows_2d) {
      xyz = {(*conf.rows_2d)[r][0], (*conf.rows_2d)[r][1], 0.0};
    } else {
      xyz = (*conf.rows_3d)[r];
    }
    for (size_t p : products) {
      if (p >= UINT32_MAX)
        return std::unexpected(ReactionProductError::Coordinate{model::CoordinateError::AtomIndexOverflow{p}});
      if (acc.rows.size() <= p) acc.rows.resize(p + 1, model::Point3D{0.0, 0.0, 0.0});
      acc.rows[p] = xyz;
    }
  }
  return {};
}

}  // namespace brevantis::reactions::run
