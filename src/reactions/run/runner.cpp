/*
 * Drives a reaction run from validation to finished product sets. run_reactants validates the
 * reaction if it is still flagged, checks the argument counts, matches the reactant templates,
 * combines the matches and builds one product set per combination. If asked, copy_atom_properties
 * then fills in each set from the reactants, relying on the atom origins recorded during the
 * build. Errors end the run and discard the sets built so far, while having no match yields an
 * empty result.
 */
#include "reactions/run/runner.hpp"

#include <string>
#include <utility>

#include "model/properties/property_errors.hpp"
#include "reactions/run/matching.hpp"
#include "reactions/run/product_steps.hpp"
#include "reactions/run/validation.hpp"

namespace brevantis::reactions::run {

// Gives each of the count reactants the automatic coordinate choice; run_reactants uses it when
// the caller passes no selections.
std::vector<ReactionCoordinateSelection> default_coordinate_selections(size_t count) {
  return std::vector<ReactionCoordinateSelection>(count, ReactionCoordinateSelection::auto_());
}

namespace {

// Fills the user properties a product atom lacks from its reactant atom.
std::expected<void, ReactionRunError> copy_atom_properties(ProductSet& set, std::span<const ReactantView> reactants,
                                                           size_t set_number) {
  constexpr std::string_view kStage = "copy_atom_properties";
  for (size_t j = 0; j < set.size(); ++j) {
    // Tags each error with the set and the product within it, so a failure can be traced to one
    // match combination.
    const auto fail = [&](ReactionProductError e) {
      return std::unexpected(ReactionRunError::Product{set_number, j, std::move(e)});
    };
    ProductRecord& record = set[j];
    // Read before the topology is moved out below, because the origin check and the atom loop both
    // depend on it.
    const size_t atom_count = record.topology.atom_count();
    if (record.atom_origins.size() != atom_count) return fail(invariant(kStage, "origin count differs from atom count"));
    // Atom rows are rebuilt into a new block, so that the block's
    // invariants are checked again after the change.
    auto parts = std::move(record.topology).into_parts();
    for (size_t p = 0; p < atom_count; ++p) {
      const auto& origin = record.atom_origins[p];
      // An atom without an origin comes from no reactant atom and has nothing to copy.
      if (!origin) continue;
      // Both indices are checked, since they select a reactant and then a row in its atom table.
      if (origin->reactant >= reactants.size() || origin->index >= reactants[origin->reactant].atom_count())
        return fail(invariant(kStage, "source origin is out of range", origin->index, p));
      const model::Atom& source = reactants[origin->reactant].topology->atoms()[origin->index];
      auto entries = source.user_property_entries();
      if (!entries) return fail(ReactionProductError::AtomProperty{model::properties::PropertyError::ComputedListKind{std::move(entries).error()}});
      model::properties::PropertyStore& target = parts.atoms[p].properties.props;
      for (const auto& [key, value] : *entries) {
        // Keys with a leading underscore and those ruled non-transferable stay behind on the
        // reactant.
        if (key->view().starts_with("_") || !model::properties::property_value::is_transferable_key(key->view())) continue;
        // Values already on the product atom win; the copy only fills gaps.
        if (target.contains(key->view())) continue;
        if (auto r = target.insert(key->view(), *value); !r) return fail(ReactionProductError::AtomProperty{std::move(r).error()});
      }
    }
    // The record's topology was emptied by the move, so it must be replaced before the set is
    // used. On failure the caller drops the whole set.
    auto rebuilt = model::TopologyBlock::from_parts(std::move(parts.atoms), std::move(parts.bonds),
                                                    std::move(parts.substance_groups), std::move(parts.stereo_groups));
    if (!rebuilt) {
      return fail(ReactionProductError::TopologyEdit{
          model::topology::TopologyEditError::InvalidResult{std::move(rebuilt).error()}});
    }
    record.topology = std::move(*rebuilt);
  }
  return {};
}

}  // namespace

std::expected<std::vector<ProductSet>, ReactionRunError> run_reactants(Reaction& reaction,
                                                                       std::span<const ReactantView> reactants,
                                                                       const ReactionRunParams& params) {
  // The flag is cleared only after a successful validation, so a reaction that failed is validated
  // again on the next run.
  if (reaction.needs_initialization) {
    ReactionValidationReport report;
    auto valid = validate_reaction(reaction, false, report);
    if (!valid) {
      return std::unexpected(
          ReactionRunError::Initialization{ReactionInitializationError::Validation{std::move(valid).error()}});
    }
    // Validation itself ran but judged the reaction invalid, which is reported apart from
    // validation breaking off with an error.
    if (!*valid) {
      write_diagnostic("initialization failed");
      return std::unexpected(ReactionRunError::NeedsInitialization{});
    }
    reaction.needs_initialization = false;
  }
  const size_t template_count = reaction.reactant_templates.size();
  if (reactants.size() != template_count)
    return std::unexpected(ReactionRunError::ReactantArity{template_count, reactants.size()});
  // An empty list means automatic selection throughout; otherwise there must be one entry per
  // reactant, as they are paired by position.
  if (!params.coordinate_selections.empty() && params.coordinate_selections.size() != reactants.size()) {
    return std::unexpected(
        ReactionRunError::CoordinateSelectionArity{reactants.size(), params.coordinate_selections.size()});
  }
  std::vector<ProductSet> out;
  // Comes after the count checks, so a wrong number of reactants fails even for a reaction without
  // products.
  if (reaction.product_templates.empty()) return out;
  auto matches = match_reactant_templates(reactants, reaction, params.max_products);
  if (!matches) return std::unexpected(std::move(matches).error());
  // No matches is an ordinary outcome and gives an empty list, not an error.
  if (!*matches) return out;
  std::vector<std::vector<ReactantMatch>> combinations;
  auto hit = combine_matches(**matches, template_count, combinations, 0,
                             std::vector<ReactantMatch>(template_count), params.max_products);
  if (!hit) return std::unexpected(std::move(hit).error());
  // Reaching the limit is only reported; the combinations gathered until then are still turned
  // into products.
  if (*hit) {
    write_diagnostic("Maximum product count hit " + std::to_string(params.max_products) +
                     ", stopping reaction early...");
  }
  const std::vector<ReactionCoordinateSelection> selections = params.coordinate_selections.empty()
                                                                  ? default_coordinate_selections(reactants.size())
                                                                  : params.coordinate_selections;
  // k numbers the sets in results and errors alike. With 2 matches for the first template and 3
  // for the second, k = 4 is the second match of each, as 4 = 1 * 3 + 1.
  for (size_t k = 0; k < combinations.size(); ++k) {
    auto set = generate_one_product_set(reaction, reactants, combinations[k], selections, k);
    if (!set) return std::unexpected(std::move(set).error());
    if (params.copy_atom_properties) {
      if (auto r = copy_atom_properties(*set, reactants, k); !r) return std::unexpected(std::move(r).error());
    }
    out.push_back(std::move(*set));
  }
  return out;
}

}  // namespace brevantis::reactions::run
