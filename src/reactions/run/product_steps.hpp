#pragma once

// The steps that build one product from a product template and the matched
// reactants, in the order product assembly calls them.

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "model/query/query_graph.hpp"
#include "model/topology/edit_errors.hpp"
#include "reactions/run/matching.hpp"
#include "reactions/run/product_build.hpp"
#include "reactions/run/run_errors.hpp"
#include "reactions/run/run_params.hpp"

namespace brevantis::reactions::run {

// Rows of the product's coordinates while reactants are added.
struct ConformerAccumulator {
  std::vector<model::Point3D> rows;
  bool is_3d = false;
};

ReactionProductError invariant(std::string_view stage, std::string_view detail,
                               std::optional<size_t> reactant_atom = std::nullopt,
                               std::optional<size_t> product_atom = std::nullopt,
                               std::optional<size_t> bond = std::nullopt);

// The product skeleton: template atoms and bonds as plain records, with
// map numbers moved to "old_mapno" and the template's query values applied.
std::expected<ProductBuild, ReactionProductError> convert_template_to_mol(
    const model::query::QueryGraph& product_template, size_t template_index);

// The template's stereo groups over the product atoms of the same map
// numbers, ahead of the groups the reactants brought.
std::expected<void, ReactionProductError> copy_template_stereo_groups_to_mol(
    const model::query::QueryGraph& product_template, size_t template_index, ProductBuild& product);

// Appends a bond to the product and to both atoms' neighbour lists, with
// no origin; an aromatic order marks both atoms aromatic.
std::expected<size_t, ReactionProductError> add_product_bond(ProductBuild& product, size_t begin, size_t end,
                                                             model::BondOrder order,
                                                             const model::query::BondQuery* query = nullptr);

// The charge, hydrogen count and isotope a product template atom fixes
// through its "_Query..." annotations (in `source`), written into `target`;
// true when a field changed.
std::expected<bool, ReactionProductError> apply_template_query_values(const model::properties::PropertyStore& source, AtomId atom,
                                                                      model::AtomProperties& target);

std::expected<std::optional<int32_t>, ReactionProductError> inversion_flag(const model::Atom& atom);
// Sets the product atom's chirality from the reactant's as its inversion
// flag says.
std::expected<void, ReactionProductError> apply_inversion_flag(model::ChiralTag reactant_tag,
                                                               model::Atom& product_atom);
// Charge, isotope and hydrogens of the reactant atom, where the template
// left them open.
void copy_reactant_atom_properties(model::Atom& product_atom, const model::Atom& reactant_atom);
// The first of `values` not in `list`.
std::optional<int64_t> first_value_not_in(std::span<const int64_t> values, std::span<const int64_t> list);

// Merges one matched reactant into the product.
std::expected<void, ReactionProductError> add_reactant_atoms_and_bonds(
    bool implicit_properties, ProductBuild& product, const ReactantView& reactant, const ReactantMatch& match,
    const model::query::QueryGraph& reactant_template, size_t reactant_number, ConformerAccumulator* conformer,
    const ReactionCoordinateSelection& selection);

std::expected<void, ReactionProductError> check_and_correct_chirality_of_matching_atoms_in_product(
    const ReactantView& reactant, size_t reactant_atom, ProductBuild& product,
    const ReactantProductMapping& mapping);
std::expected<void, ReactionProductError> check_and_correct_chirality_of_product(
    std::span<const size_t> chiral_atoms, const ReactantView& reactant, ProductBuild& product,
    const ReactantProductMapping& mapping);

std::expected<void, ReactionProductError> update_stereo_bonds(ProductBuild& product, const ReactantView& reactant,
                                                              const ReactantProductMapping& mapping);

std::expected<void, ReactionProductError> add_missing_product_bonds(const model::Bond& reactant_bond,
                                                                    ProductBuild& product,
                                                                    const ReactantProductMapping& mapping,
                                                                    size_t reactant_number);
std::expected<void, ReactionProductError> copy_enhanced_stereo_groups(ProductBuild& product,
                                                                      const model::TopologyBlock& reactant,
                                                                      const ReactantProductMapping& mapping);
std::expected<void, ReactionProductError> generate_product_conformers(ConformerAccumulator& conformer,
                                                                      const model::TopologyBlock& reactant,
                                                                      const model::CoordinateBlock& coordinates,
                                                                      const ReactantProductMapping& mapping,
                                                                      const ReactionCoordinateSelection& selection);

// One product per product template for one combination of matches.
std::expected<ProductSet, ReactionRunError> generate_one_product_set(
    const Reaction& reaction, std::span<const ReactantView> reactants, std::span<const ReactantMatch> combination,
    std::span<const ReactionCoordinateSelection> selections, size_t set_number);

}  // namespace brevantis::reactions::run
