/*
 * Runs reactions on molecules in two ways: editing one molecule inside an operation context, or
 * building sets of new product molecules. The two edit entry points share apply_reaction_impl and
 * differ in whether the result is a copy or lands in the receiver. Product runs gather borrowed
 * reactant views, let the runner match and build raw products, turn those into molecules and cut
 * the flat list back into sets. The reaction is taken by mutable reference because a passed
 * validation clears its needs_initialization flag, which later runs then find cleared.
 */
#include "operations/reactions/ops_reactions.hpp"

#include <string>
#include <utility>

#include "model/properties/property_errors.hpp"
#include "reactions/run/matching.hpp"
#include "reactions/run/product_steps.hpp"
#include "reactions/run/runner.hpp"
#include "reactions/run/validation.hpp"

namespace brevantis::operations {

namespace run = reactions::run;
using reactions::Reaction;
using run::ReactantView;
using run::ReactionApplyError;
using run::ReactionRunError;

namespace {

// Products of a run are kept to this many matches of the chosen template.
constexpr uint32_t kSingleTemplateMatchLimit = 1000;

// Product runs report through this wrapper and edits through apply_error, so a caller can tell the
// two kinds of failure apart by the OperationError alternative.
OperationError run_error(ReactionRunError e) {
  return OperationError::ReactionRun{AnyError::of(std::move(e))};
}
OperationError apply_error(ReactionApplyError e) {
  return OperationError::ReactionApply{AnyError::of(std::move(e))};
}

// The view stores the addresses of the topology and coordinates, so both must outlive it. Ring
// information and valences come from the accessors for valid state; nothing is computed here.
ReactantView view_of(const model::TopologyBlock& topology, const model::CoordinateBlock& coordinates,
                     const DerivedCache& cache) {
  return ReactantView{&topology, &coordinates, cache.valid_ring_info_a(), cache.valid_valence_cache()};
}

ReactantView view_of(const Molecule& molecule) {
  return view_of(molecule.topology(), molecule.coordinates(), molecule.derived_cache());
}

// Validates an uninitialized reaction (findings go to standard error) and
// marks it initialized when it passes. A validation that cannot be carried
// out is an error; an invalid reaction stays uninitialized.
std::expected<void, ReactionRunError> initialize(Reaction& reaction) {
  // The flag makes repeated calls cheap: a reaction that passed once is not validated again.
  if (!reaction.needs_initialization) return {};
  run::ReactionValidationReport report;
  auto valid = run::validate_reaction(reaction, false, report);
  if (!valid) {
    return std::unexpected(ReactionRunError::Initialization{
        run::ReactionInitializationError::Validation{std::move(valid).error()}});
  }
  // An invalid reaction returns success with the flag still set, so success here does not mean the
  // reaction is ready. Callers must look at needs_initialization afterwards, as
  // initialize_or_refuse and apply_reaction_impl do.
  if (!*valid) {
    run::write_diagnostic("initialization failed");
    return {};
  }
  reaction.needs_initialization = false;
  return {};
}

// Turns the quiet outcome of initialize for an invalid reaction into a NeedsInitialization error,
// for callers with no check of their own to run in between.
std::expected<void, ReactionRunError> initialize_or_refuse(Reaction& reaction) {
  if (auto r = initialize(reaction); !r) return r;
  if (reaction.needs_initialization) return std::unexpected(ReactionRunError::NeedsInitialization{});
  return {};
}

// A record whose topology holds no atom or bond and no coordinates: the
// stand-in for the reactant templates a single-molecule run leaves out.
struct EmptyReactant {
  model::TopologyBlock topology = model::TopologyBlock::empty();
  model::CoordinateBlock coordinates;
  // The view points at this object's own members, so the object must stay alive and in place while
  // the view is used. The two null pointers stand for absent ring information and valences.
  ReactantView view() const { return ReactantView{&topology, &coordinates, nullptr, nullptr}; }
};

}  // namespace

// Every product atom and bond of a single-molecule run must come from that
// molecule: the other templates stand on an empty placeholder.
std::expected<void, ReactionRunError> check_single_reactant_origins(const std::vector<run::ProductSet>& sets,
                                                                    size_t selected) {
  constexpr std::string_view kStage = "run_Reactant";
  // Sets and products are walked in order, and within one product the atoms are checked before the
  // bonds. The indices k and j go into the error to locate the product.
  for (size_t k = 0; k < sets.size(); ++k) {
    for (size_t j = 0; j < sets[k].size(); ++j) {
      const auto& atoms = sets[k][j].atom_origins;
      for (size_t p = 0; p < atoms.size(); ++p) {
        // An atom without an origin passes, since it was taken from no reactant. With selected = 1
        // and origins {none, (1, 4), (0, 5)}, rows 0 and 1 pass and row 2 fails, reporting origin
        // index 5 and row 2.
        if (!atoms[p] || atoms[p]->reactant == selected) continue;
        return std::unexpected(ReactionRunError::Product{
            k, j, run::invariant(kStage, "row came from an unselected empty reagent", atoms[p]->index, p)});
      }
      for (const auto& origin : sets[k][j].bond_origins) {
        if (!origin || origin->reactant == selected) continue;
        return std::unexpected(
            ReactionRunError::Product{k, j,
                                      run::invariant(kStage, "bond came from an unselected empty reagent",
                                                     std::nullopt, std::nullopt, origin->index)});
      }
    }
  }
  return {};
}

namespace {

// Products of all sets in one list, with one length per set so the grouping can be restored. Sets
// of 2, 0 and 1 products give three candidates and lengths {2, 0, 1}; the zero keeps the empty set
// in its place.
struct FlatProducts {
  std::vector<OutputCandidate> candidates;
  std::vector<size_t> lengths;
};

// Takes the sets by value and moves the blocks out of each product, so large topologies and
// coordinates are not copied.
FlatProducts flatten(std::vector<run::ProductSet> sets) {
  FlatProducts out;
  out.lengths.reserve(sets.size());
  for (auto& set : sets) {
    out.lengths.push_back(set.size());
    for (auto& product : set) {
      OutputCandidate candidate;
      candidate.topology = std::move(product.topology);
      candidate.coordinates = std::move(product.coordinates);
      candidate.properties = std::move(product.properties);
      // Ring information and valences found during the run travel with the candidate as its
      // derived seed.
      candidate.derived = DerivedSeed{std::move(product.ring_info), std::move(product.valences)};
      out.candidates.push_back(std::move(candidate));
    }
  }
  return out;
}

// Flattens the sets, materializes each candidate as an output of the source under the given spec,
// then regroups. The first candidate that fails ends the call, and the molecules made so far are
// dropped.
std::expected<ReactionProductSets, OperationError> materialize_sets(const Molecule& source,
                                                                    const MoleculeOpSpec& spec,
                                                                    std::vector<run::ProductSet> sets) {
  FlatProducts flat = flatten(std::move(sets));
  std::vector<Molecule> molecules;
  molecules.reserve(flat.candidates.size());
  for (auto& candidate : flat.candidates) {
    auto blocks = materialize_output_molecule(source, spec, std::move(candidate));
    if (!blocks) return std::unexpected(std::move(blocks).error());
    molecules.push_back(Molecule::from_block_set(std::move(*blocks)));
  }
  // One molecule was pushed for each candidate in the same order, so the lengths recorded by
  // flatten add up to the list size.
  return group_reaction_product_sets(std::move(molecules), flat.lengths);
}

// Keeps the order of the reactants, so position i in the result describes reactant i. The pointers
// are dereferenced and must not be null, and the molecules must outlive the views.
std::vector<ReactantView> views_of(std::span<const Molecule* const> reactants) {
  std::vector<ReactantView> views;
  views.reserve(reactants.size());
  for (const Molecule* m : reactants) views.push_back(view_of(*m));
  return views;
}

}  // namespace

namespace ops::reaction {

// Returns true when the edit was written to the context and false when the molecule is left as it
// was. The blocks are read first, so a context that cannot supply one fails before the reaction is
// validated.
std::expected<bool, OperationError> apply_reaction_impl(OperationContext& context, Reaction& reaction,
                                                        bool remove_unmatched_atoms) {
  auto topology = context.current_topology();
  if (!topology) return std::unexpected(std::move(topology).error());
  auto coordinates = context.current_coordinates();
  if (!coordinates) return std::unexpected(std::move(coordinates).error());
  auto properties = context.current_properties();
  if (!properties) return std::unexpected(std::move(properties).error());
  auto cache = context.current_derived_cache();
  if (!cache) return std::unexpected(std::move(cache).error());
  const size_t atom_count = (*topology)->atom_count();
  const size_t bond_count = (*topology)->bond_count();

  // Validation comes before the arity check, so a refused reaction is still
  // initialized when it can be.
  if (auto r = initialize(reaction); !r)
    return std::unexpected(apply_error(ReactionApplyError::Matching{std::move(r).error()}));
  // The edit form needs exactly one template on each side. Two reactant templates and one product
  // template give ApplicabilityArity{2, 1}.
  if (reaction.reactant_templates.size() != 1 || reaction.product_templates.size() != 1) {
    return std::unexpected(apply_error(ReactionApplyError::ApplicabilityArity{
        reaction.reactant_templates.size(), reaction.product_templates.size()}));
  }
  // Checked after the arity, so a reaction that is both invalid and of the wrong shape reports the
  // arity.
  if (reaction.needs_initialization)
    return std::unexpected(
        apply_error(ReactionApplyError::Matching{ReactionRunError::NeedsInitialization{}}));

  auto applied =
      run::apply_reaction(reaction, view_of(**topology, **coordinates, **cache), **properties,
                          run::ReactionApplyParams{.remove_unmatched_atoms = remove_unmatched_atoms});
  if (!applied) return std::unexpected(apply_error(std::move(applied).error()));

  // A result without a mapping is handled like an unchanged one. An identity mapping of the
  // original atom and bond counts is recorded, so the context still gets a mapping; no topology is
  // assigned and the derived state is not invalidated on this path. Computed properties are
  // cleared even so.
  if (!applied->changed || !applied->mapping) {
    context.record_mapping(model::topology::TopologyMapping::identity(atom_count, bond_count));
    if (auto r = context.auto_remap(); !r) return std::unexpected(std::move(r).error());
    if (auto r = context.clear_computed_props(); !r) return std::unexpected(std::move(r).error());
    return false;
  }

  // A reference into applied, whose mapping is moved away further down. Whatever is needed from it
  // must be read before that move.
  const model::topology::TopologyMapping& mapping = *applied->mapping;
  // An old row without a new index was removed. For atom_old_to_new = {0, none, 1}, old atom 1 is
  // gone and the result is true; {0, 1, 2} gives false, as does an empty list.
  const auto dropped = [](const auto& rows) {
    for (const auto& row : rows)
      if (!row) return true;
    return false;
  };
  const bool rows_removed = dropped(mapping.atom_old_to_new) || dropped(mapping.bond_old_to_new);
  if (auto r = context.assign_unstaged(std::move(applied->topology), std::nullopt); !r)
    return std::unexpected(std::move(r).error());
  // Recorded before auto_remap, which takes no mapping argument and so has to find it in the
  // context.
  context.record_mapping(std::move(*applied->mapping));
  if (auto r = context.auto_remap(); !r) return std::unexpected(std::move(r).error());
  // An edit that keeps all old rows, such as one that only adds atoms or changes existing ones,
  // skips this block and goes straight to the invalidation below.
  if (rows_removed) {
    // Values computed for the molecule describe it before the change.
    auto props = context.checkout_properties();
    if (!props) return std::unexpected(std::move(props).error());
    // This call has its own error type, so its failure is wrapped as InvalidProperty, while
    // context errors are passed on as they are.
    if (auto r = props->props.clear_computed(); !r)
      return std::unexpected(OperationError::InvalidProperty{std::move(r).error()});
    if (auto r = context.stage_properties(std::move(*props)); !r)
      return std::unexpected(std::move(r).error());
  }
  // Rings, valences and other derived state were computed for the old graph, so all of it is
  // dropped rather than remapped.
  if (auto r = context.invalidate_derived(kAllDerivedStates); !r)
    return std::unexpected(std::move(r).error());
  if (auto r = context.clear_computed_props(); !r) return std::unexpected(std::move(r).error());
  return true;
}

// Matches one reactant template against the source and builds one product set for each match
// found. The remaining templates are filled with an empty placeholder, and the origin check
// afterwards confirms that no product row was drawn from it.
std::expected<ReactionProductSets, OperationError> reaction_products_impl(
    const Molecule& source, Reaction& reaction, size_t reactant_template,
    const run::ReactionCoordinateSelection& selection) {
  if (auto r = initialize_or_refuse(reaction); !r) return std::unexpected(run_error(std::move(r).error()));
  // This comes before the index check, so a reaction without product templates gives an empty
  // result even for an index out of range.
  if (reaction.product_templates.empty()) return ReactionProductSets{};
  const size_t count = reaction.reactant_templates.size();
  // Indices start at zero: with two templates 0 and 1 are accepted, and 2 fails with the pair {2,
  // 2}.
  if (reactant_template >= count)
    return std::unexpected(run_error(ReactionRunError::ReactantTemplateIndex{reactant_template, count}));

  // All placeholder views point into this one object, so it has to live until the last product set
  // is generated.
  const EmptyReactant empty;
  // One view for each template keeps reactant positions equal to template indices, which the
  // origin check relies on when it compares against reactant_template.
  std::vector<ReactantView> views(count, empty.view());
  views[reactant_template] = view_of(source);
  std::vector<run::ReactionCoordinateSelection> selections = run::default_coordinate_selections(count);
  // The caller's selection applies to the source; the placeholders keep the defaults.
  selections[reactant_template] = selection;

  auto matches = run::match_reactant_templates(views, reaction, kSingleTemplateMatchLimit, reactant_template);
  if (!matches) return std::unexpected(run_error(std::move(matches).error()));
  // No match is an ordinary outcome and gives an empty result, not an error.
  if (!*matches) return ReactionProductSets{};

  std::vector<run::ProductSet> sets;
  // Reused for each match: just the selected entry is overwritten, and the others stay default
  // constructed because their templates have no atoms to match.
  std::vector<run::ReactantMatch> combination(count);
  auto& found = (**matches)[reactant_template];
  for (size_t k = 0; k < found.size(); ++k) {
    combination[reactant_template] = std::move(found[k]);
    // The match position k is also the position of this set in the result, since a failure returns
    // at once and no match is skipped.
    auto set = run::generate_one_product_set(reaction, views, combination, selections, k);
    if (!set) return std::unexpected(run_error(std::move(set).error()));
    sets.push_back(std::move(*set));
  }
  // Runs before any molecule is made, so a bad origin fails the whole call.
  if (auto r = check_single_reactant_origins(sets, reactant_template); !r)
    return std::unexpected(run_error(std::move(r).error()));
  return materialize_sets(source, operation_spec("reaction_products_with_params"), std::move(sets));
}

// The reactants feed the run, while the source matters only as the molecule from which the outputs
// are materialized. Unlike reaction_products_impl, this calls no initialization step of its own
// and gives the reaction to run_reactants as it is.
std::expected<ReactionProductSets, OperationError> reaction_products_from_inputs_impl(
    const Molecule& source, Reaction& reaction, std::span<const Molecule* const> reactants,
    const run::ReactionRunParams& params) {
  auto sets = run::run_reactants(reaction, views_of(reactants), params);
  if (!sets) return std::unexpected(run_error(std::move(sets).error()));
  return materialize_sets(source, operation_spec("reaction_products_from_inputs"), std::move(*sets));
}

// Builds molecules straight from the product blocks, because there is no source molecule or
// operation spec to materialize them against.
std::expected<ReactionProductSets, OperationError> run_impl(Reaction& reaction,
                                                            std::span<const Molecule* const> reactants,
                                                            const run::ReactionRunParams& params) {
  auto sets = run::run_reactants(reaction, views_of(reactants), params);
  if (!sets) return std::unexpected(run_error(std::move(sets).error()));
  std::vector<size_t> lengths;
  std::vector<Molecule> molecules;
  for (auto& set : *sets) {
    lengths.push_back(set.size());
    for (auto& product : set) {
      DerivedCache cache;
      // The validity bits tell readers which cached states they may use. Valences are marked for
      // each product, while ring information is marked only if the run supplied it; the bit is
      // added with an or so the valence bit stays.
      cache.validity = kValenceCache;
      cache.valence_cache = std::move(product.valences);
      if (product.ring_info) {
        cache.ring_info_a = std::move(product.ring_info);
        cache.validity |= kRingInfo;
      }
      // Each product gets freshly allocated blocks, so at this point it shares none with the
      // reactants or with other products.
      MoleculeBlocks blocks{
          std::make_shared<const model::TopologyBlock>(std::move(product.topology)),
          std::make_shared<const model::CoordinateBlock>(std::move(product.coordinates)),
          std::make_shared<const model::properties::MoleculeProperties>(std::move(product.properties)),
          std::make_shared<const DerivedCache>(std::move(cache)),
      };
      molecules.push_back(Molecule::from_block_set(std::move(blocks)));
    }
  }
  return group_reaction_product_sets(std::move(molecules), lengths);
}

}  // namespace ops::reaction

// Walks the list once with a single cursor, moving molecules into their sets. Five products with
// lengths {2, 0, 3} become sets of 2, 0 and 3, and the cursor ends at 5.
std::expected<ReactionProductSets, OperationError> group_reaction_product_sets(
    std::vector<Molecule> products, std::span<const size_t> lengths) {
  constexpr std::string_view kOperation = "reaction_products";
  ReactionProductSets out;
  out.reserve(lengths.size());
  size_t next = 0;
  for (size_t length : lengths) {
    // The cursor never passes the list size, so the subtraction cannot wrap. Comparing against
    // what is left also avoids adding next and length, which could overflow.
    const size_t left = products.size() - next;
    // Three products with lengths {2, 2} fail at the second set, with a length of 2 and 1 product
    // left.
    if (length > left) {
      return std::unexpected(OperationError::InvalidAlgorithmResult{std::string(kOperation),
                                                                    "product set length", length, left});
    }
    std::vector<Molecule> set;
    set.reserve(length);
    for (size_t i = 0; i < length; ++i) set.push_back(std::move(products[next++]));
    out.push_back(std::move(set));
  }
  // Leftover products mean the lengths were too short: three products with lengths {2} report 1
  // ungrouped.
  if (next != products.size()) {
    return std::unexpected(OperationError::InvalidAlgorithmResult{
        std::string(kOperation), "ungrouped products", products.size() - next, 0});
  }
  return out;
}

std::expected<ReactionApplyResult, OperationError> apply_reaction_with_params(
    const Molecule& source, Reaction& reaction, const run::ReactionApplyParams& params) {
  // The operation body may return only success or an error, so the flag leaves through this
  // captured variable. It is read after the operation has succeeded.
  bool changed = false;
  auto molecule = run_copy_operation(source, operation_spec("apply_reaction_with_params"),
                                     [&](OperationContext& context) -> std::expected<void, OperationError> {
                                       auto r = ops::reaction::apply_reaction_impl(
                                           context, reaction, params.remove_unmatched_atoms);
                                       if (!r) return std::unexpected(std::move(r).error());
                                       changed = *r;
                                       return {};
                                     });
  if (!molecule) return std::unexpected(std::move(molecule).error());
  return ReactionApplyResult{std::move(*molecule), changed};
}

std::expected<bool, OperationError> apply_reaction_with_params_(Molecule& receiver, Reaction& reaction,
                                                                const run::ReactionApplyParams& params) {
  bool changed = false;
  // Uses the same spec name as the copy form, so both run under one operation description.
  auto done = run_in_place_operation(receiver, operation_spec("apply_reaction_with_params"),
                                     [&](OperationContext& context) -> std::expected<void, OperationError> {
                                       auto r = ops::reaction::apply_reaction_impl(
                                           context, reaction, params.remove_unmatched_atoms);
                                       if (!r) return std::unexpected(std::move(r).error());
                                       changed = *r;
                                       return {};
                                     });
  if (!done) return std::unexpected(std::move(done).error());
  return changed;
}

std::expected<ReactionProductSets, OperationError> reaction_products_with_params(
    const Molecule& source, Reaction& reaction, size_t reactant_template,
    const run::ReactionCoordinateSelection& selection) {
  return ops::reaction::reaction_products_impl(source, reaction, reactant_template, selection);
}

std::expected<ReactionProductSets, OperationError> reaction_products_from_inputs(
    const Molecule& source, Reaction& reaction, std::span<const Molecule* const> reactants,
    const run::ReactionRunParams& params) {
  return ops::reaction::reaction_products_from_inputs_impl(source, reaction, reactants, params);
}

std::expected<ReactionProductSets, OperationError> run_reaction(Reaction& reaction,
                                                                std::span<const Molecule* const> reactants,
                                                                const run::ReactionRunParams& params) {
  return ops::reaction::run_impl(reaction, reactants, params);
}

}  // namespace brevantis::operations
