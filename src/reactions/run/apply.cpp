/*
 * Edits a molecule along one match of a reaction with a single reactant and a single product
 * template. apply_reaction pairs the template atoms by map number, runs the matcher and hands the
 * result to InPlaceApplication, which works out the atoms to delete and then changes atoms and
 * bonds in a TopologyEditor. Those changes address atoms by their original rows, so the deletions
 * come after them, and apply_edit then yields the new topology with its old-to-new mapping.
 * Coordinates follow that mapping. The input blocks are only read, and results reach the caller
 * only in the returned AppliedReaction.
 */
#include "reactions/run/apply.hpp"

#include <deque>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "model/properties/property_errors.hpp"
#include "model/properties/property_numeric.hpp"
#include "model/topology/editor.hpp"
#include "reactions/run/matching.hpp"
#include "reactions/run/product_steps.hpp"
#include "reactions/run/template_atoms.hpp"
#include "reactions/run/validation.hpp"
#include "stereo/chirality_inversion.hpp"
#include "stereo/stereo_order.hpp"

namespace brevantis::reactions::run {

using model::query::QueryGraph;
using model::topology::TopologyEditError;
using model::topology::TopologyEditor;

namespace {

// Map number to template atom; numbers are never 0 here.
using AtomMap = std::map<int32_t, size_t>;

ReactionApplyError product_error(ReactionProductError e) { return ReactionApplyError::Product{std::move(e)}; }

// Wraps a broken internal assumption as an error. The stage names the step that noticed it, and
// positions that are not known stay empty.
ReactionApplyError apply_invariant(std::string_view stage, std::string_view detail,
                                   std::optional<size_t> reactant_atom = std::nullopt,
                                   std::optional<size_t> product_atom = std::nullopt,
                                   std::optional<size_t> bond = std::nullopt) {
  return product_error(invariant(stage, detail, reactant_atom, product_atom, bond));
}

// Callers treat 0 as an atom without a map number. The last argument is the template number, fixed
// at 0 because apply_reaction accepts just one template on each side.
std::expected<int32_t, ReactionApplyError> map_of(const QueryGraph& t, size_t atom, ReactionRole role) {
  auto m = template_map_number_or_zero(t.atoms[atom].properties, t.atoms[atom].id, role, 0);
  if (!m) return std::unexpected(product_error(ReactionProductError::TemplateProperty{std::move(m).error()}));
  return *m;
}

// Holds references only, so the templates, molecule, match and maps must outlive it. It keeps no
// state between calls: removal_mask reads the molecule, and the update methods write to the editor
// they are given.
class InPlaceApplication {
 public:
  InPlaceApplication(const QueryGraph& reactant, const QueryGraph& product, const model::TopologyBlock& molecule,
                     const ReactantMatch& match, const AtomMap& product_map, const AtomMap& shared)
      : reactant_(reactant), product_(product), molecule_(molecule), match_(match), product_map_(product_map),
        shared_(shared) {}

  // Atoms of the molecule that disappear.
  std::expected<std::vector<bool>, ReactionApplyError> removal_mask(bool remove_unmatched) const {
    std::vector<bool> mask(molecule_.atom_count(), false);
    constexpr std::string_view kIdentify = "identifyAtomsInReactantTemplateNotProductTemplate";
    for (size_t t = 0; t < reactant_.atoms.size(); ++t) {
      auto m = map_of(reactant_, t, ReactionRole::Reactant);
      if (!m) return std::unexpected(std::move(m).error());
      // An atom stays when its number is in both templates. With reactant numbers 1, 2, 3 and
      // product numbers 1, 3, the atom matched by number 2 goes, as does an atom matched by a
      // template atom without a number.
      if (*m != 0 && shared_.contains(*m)) continue;
      if (t >= match_.size()) return std::unexpected(apply_invariant(kIdentify, "template match index out of range", std::nullopt, t));
      if (match_[t] >= mask.size()) return std::unexpected(apply_invariant(kIdentify, "removed atom bit index out of range", match_[t]));
      mask[match_[t]] = true;
    }
    if (!remove_unmatched) return mask;
    // Open atoms are neither matched nor marked yet. The flood below closes those reachable from a
    // kept atom, and whatever is still open at the end is removed. In a chain 0-1-2-3-4 with 1
    // kept and 2 removed, atom 0 is reached from 1 and stays, while 3 and 4 could only be reached
    // through 2 and go.
    std::vector<bool> open(mask.size());
    for (size_t x = 0; x < mask.size(); ++x) open[x] = !mask[x];
    for (size_t r : match_) open[r] = false;
    for (size_t t = 0; t < reactant_.atoms.size() && t < match_.size(); ++t) {
      auto m = map_of(reactant_, t, ReactionRole::Reactant);
      if (!m) return std::unexpected(std::move(m).error());
      const size_t w = match_[t];
      // The flood starts from kept atoms only. Starting from a removed atom would rescue the very
      // atoms that hang on it.
      if (*m == 0 || mask[w]) continue;
      // New atoms enter at the front; the next is taken from the back.
      std::deque<size_t> queue{w};
      while (!queue.empty()) {
        const size_t p = queue.back();
        queue.pop_back();
        // An atom is closed when visited, not when queued, so a ring can queue it twice. The loop
        // still ends, because only open atoms are queued.
        open[p] = false;
        for (const auto& e : molecule_.adjacency().neighbors(p))
          if (open[e.neighbor.value]) queue.push_front(e.neighbor.value);
      }
    }
    for (size_t x = 0; x < mask.size(); ++x)
      if (open[x]) mask[x] = true;
    return mask;
  }

  // Resolves one shared entry to (reactant template atom, product template
  // atom, molecule atom).
  struct Entry {
    // Here t is a row of the reactant template, p of the product template and a of the editor's
    // atoms.
    size_t t, p, a;
  };
  std::expected<Entry, ReactionApplyError> resolve(std::string_view stage, int32_t m, size_t t,
                                                   const TopologyEditor& editor) const {
    // Each index is checked before use, so callers can index with the returned Entry directly. A
    // molecule atom out of range is reported as an edit error, the other cases as broken
    // invariants.
    if (t >= reactant_.atoms.size()) return std::unexpected(apply_invariant(stage, "reactant template atom row missing", std::nullopt, t));
    auto p = product_map_.find(m);
    if (p == product_map_.end()) return std::unexpected(apply_invariant(stage, "product atom map key missing"));
    if (p->second >= product_.atoms.size()) return std::unexpected(apply_invariant(stage, "product template atom row missing", std::nullopt, p->second));
    if (t >= match_.size()) return std::unexpected(apply_invariant(stage, "template match index out of range", std::nullopt, t));
    const size_t a = match_[t];
    if (a >= editor.atoms.size()) {
      return std::unexpected(ReactionApplyError::Edit{
          TopologyEditError::AtomOutOfRange{AtomId(static_cast<uint32_t>(a)), editor.atoms.size()}});
    }
    return Entry{t, p->second, a};
  }

  std::expected<bool, ReactionApplyError> update_atoms(TopologyEditor& editor) const {
    constexpr std::string_view kStage = "updateAtomsModifiedByReaction";
    bool changed = false;
    for (const auto& [m, t0] : shared_) {
      auto entry = resolve(kStage, m, t0, editor);
      if (!entry) return std::unexpected(std::move(entry).error());
      const auto& pa = product_.atoms[entry->p];
      model::Atom& atom = editor.atoms[entry->a];
      const uint8_t pnum = pa.identity.atomic_number();
      // The element is touched only where the two templates disagree on it. A product atom with
      // number 0 and an explicit predicate names no element, so the molecule's atom keeps its own;
      // a carrier-derived 0 goes on to the element check below.
      if (pnum != reactant_.atoms[entry->t].identity.atomic_number() &&
          (pnum != 0 || pa.predicate_origin == model::query::PredicateOrigin::CarrierDerived)) {
        if (!pa.identity.is_element())
          return std::unexpected(apply_invariant(kStage, "product atomic number is not a modeled element", entry->a, entry->p));
        // The atom may already be this element although the templates differ, for instance when
        // the reactant template atom accepts several elements. That is not counted as a change.
        if (atom.element != pnum) changed = true;
        atom.element = pnum;
      }
      auto values = apply_template_query_values(pa.properties.props, pa.id, atom.properties);
      if (!values) return std::unexpected(product_error(std::move(values).error()));
      changed = changed || *values;
      // A product atom without a flag is handled as flag 0, which leaves the chirality alone.
      auto flag = inversion_flag_of(pa.properties, pa.id);
      if (!flag) return std::unexpected(product_error(std::move(flag).error()));
      auto stereo = apply_flag(flag->value_or(0), entry->a, entry->p, atom);
      if (!stereo) return std::unexpected(std::move(stereo).error());
      changed = changed || *stereo;
    }
    return changed;
  }

  // Kept apart because only a removal makes apply_reaction clear computed values and subset the
  // coordinates.
  struct BondFlags {
    bool changed = false;
    bool removed = false;
  };
  // Works in two passes per shared atom: the first sets orders and adds bonds from the product
  // template, the second removes bonds that only the reactant template has. A bond is looked up by
  // its atoms right before it is changed, so no bond row is held across an edit.
  std::expected<BondFlags, ReactionApplyError> update_bonds(TopologyEditor& editor) const {
    constexpr std::string_view kStage = "updateBondsModifiedByReaction";
    BondFlags flags;
    const auto edit = [](auto r) -> std::expected<std::remove_cvref_t<decltype(*r)>, ReactionApplyError> {
      if (!r) return std::unexpected(ReactionApplyError::Edit{std::move(r).error()});
      return *r;
    };
    const auto id = [](size_t i) { return AtomId(static_cast<uint32_t>(i)); };
    for (const auto& [m, t0] : shared_) {
      auto entry = resolve(kStage, m, t0, editor);
      if (!entry) return std::unexpected(std::move(entry).error());
      const size_t t = entry->t, p = entry->p, a = entry->a;
      for (const auto& [q, pb] : product_.adjacency[p]) {
        if (q >= product_.atoms.size()) return std::unexpected(apply_invariant(kStage, "template atom row missing", std::nullopt, q));
        auto mq = map_of(product_, q, ReactionRole::Product);
        if (!mq) return std::unexpected(std::move(mq).error());
        if (*mq == 0) continue;
        auto tq = shared_.find(*mq);
        if (tq == shared_.end()) return std::unexpected(apply_invariant(kStage, "reactant product map key missing", std::nullopt, q));
        if (tq->second >= match_.size()) return std::unexpected(apply_invariant(kStage, "template match index out of range", std::nullopt, tq->second));
        const size_t b = match_[tq->second];
        if (pb >= product_.bonds.size()) return std::unexpected(apply_invariant(kStage, "template edge bond row missing", std::nullopt, p, pb));
        const model::Bond& pbond = product_.bonds[pb].bond;
        // The reactant template's bond between the same two mapped atoms, if there is one. Three
        // cases follow: the template has the bond, only the molecule has it, or it has to be
        // added.
        std::optional<size_t> rb;
        for (const auto& [n, bond] : reactant_.adjacency[t])
          if (n == tq->second) rb = bond;
        if (rb) {
          const model::Bond& rbond = reactant_.bonds[*rb].bond;
          // An order that is unspecified, or the same in both templates, describes no change. The
          // molecule's bond then keeps its own order, even if it matched with a different one.
          if (pbond.order == model::BondOrder::Unspecified || pbond.order == rbond.order) continue;
          auto found = edit(editor.bond_between(id(match_[rbond.begin.value]), id(match_[rbond.end.value])));
          if (!found) return std::unexpected(std::move(found).error());
          if (!*found) return std::unexpected(apply_invariant(kStage, "missing bond between known neighbors in reactant", a));
          editor.bonds[(*found)->value].order = pbond.order;
          flags.changed = true;
          continue;
        }
        auto found = edit(editor.bond_between(id(a), id(b)));
        if (!found) return std::unexpected(std::move(found).error());
        // The molecule can have a bond that the reactant template does not mention, such as one
        // that closes a ring. Its order is set instead of adding a second bond between the same
        // atoms.
        if (*found) {
          model::Bond& mb = editor.bonds[(*found)->value];
          if (mb.order != pbond.order) {
            mb.order = pbond.order;
            flags.changed = true;
          }
          continue;
        }
        // Leads from an end of the product bond over its map number to the matched molecule atom.
        // Both ends are resolved from the bond itself rather than taken from a and b, so the new
        // bond runs from begin to end as in the template, whichever end the loop came from.
        const auto molecule_atom = [&](AtomId end) -> std::expected<size_t, ReactionApplyError> {
          if (end.value >= product_.atoms.size()) return std::unexpected(apply_invariant("run_Reactant", "template atom out of range"));
          auto me = map_of(product_, end.value, ReactionRole::Product);
          if (!me) return std::unexpected(std::move(me).error());
          auto te = shared_.find(*me);
          if (te == shared_.end()) return std::unexpected(apply_invariant(kStage, "reactant product map key missing", std::nullopt, end.value));
          return match_[te->second];
        };
        auto begin = molecule_atom(pbond.begin);
        if (!begin) return std::unexpected(std::move(begin).error());
        auto end = molecule_atom(pbond.end);
        if (!end) return std::unexpected(std::move(end).error());
        // A carrier-derived bond is fully described by its order, while an explicit predicate is
        // stored on the new bond as its query.
        if (product_.bonds[pb].predicate_origin == model::query::PredicateOrigin::CarrierDerived) {
          if (auto r = edit(editor.add_bond_with_order(id(*begin), id(*end), pbond.order)); !r) return std::unexpected(std::move(r).error());
        } else {
          model::Bond fresh = model::Bond::new_(BondId(0), id(*begin), id(*end), pbond.order);
          fresh.rare_for_edit().query = product_.bonds[pb].predicate;
          if (auto r = edit(editor.add_bond(std::move(fresh))); !r) return std::unexpected(std::move(r).error());
        }
        flags.changed = true;
      }
      // A bond goes when both its atoms survive but the product template no longer joins them. If
      // the reactant has 1-2-3 and the product 1-2 with a separate 3, only the bond 2-3 is
      // removed. Bonds to atoms missing from the product are passed over, since apply_reaction
      // removes those atoms later.
      for (const auto& [tq, rb] : reactant_.adjacency[t]) {
        (void)rb;
        auto mq = map_of(reactant_, tq, ReactionRole::Reactant);
        if (!mq) return std::unexpected(std::move(mq).error());
        if (*mq == 0 || !product_map_.contains(*mq)) continue;
        const size_t q = product_map_.at(*mq);
        bool kept = false;
        for (const auto& [n, bond] : product_.adjacency[p])
          if (n == q) kept = true;
        if (kept) continue;
        if (tq >= match_.size()) return std::unexpected(apply_invariant(kStage, "template match index out of range", std::nullopt, tq));
        auto found = edit(editor.bond_between(id(a), id(match_[tq])));
        if (!found) return std::unexpected(std::move(found).error());
        // Nothing is found when the pair was already separated from its other atom.
        if (!*found) continue;
        // Earlier turns of the loop may have added or removed bonds, so the adjacency is brought
        // up to date before the removal.
        editor.refresh_adjacency();
        if (auto r = editor.remove_bond_between(id(a), id(match_[tq])); !r) return std::unexpected(ReactionApplyError::Edit{std::move(r).error()});
        flags.removed = true;
      }
    }
    return flags;
  }

 private:
  std::expected<bool, ReactionApplyError> invert(model::Atom& atom) const {
    auto r = stereo::invert_chirality(atom);
    if (!r) return std::unexpected(product_error(ReactionProductError::StereoOrder{std::move(r).error()}));
    return *r;
  }

  std::expected<bool, ReactionApplyError> apply_flag(int32_t flag, size_t a, size_t p, model::Atom& atom) const {
    constexpr std::string_view kStage = "updateAtomsModifiedByReaction";
    // Flags 0 and 2 need no work because the edited atom already carries the reactant's tag. Flag
    // 1 inverts it, 3 clears it, and 4 takes the product template's tag and fits it to the
    // molecule below.
    switch (flag) {
      case 0:
      case 2:
        return false;
      case 1:
        return invert(atom);
      case 3: {
        const bool had = atom.properties.chiral_tag != model::ChiralTag::Unspecified;
        atom.properties.chiral_tag = model::ChiralTag::Unspecified;
        return had;
      }
      case 4:
        break;
      default:
        write_diagnostic("unrecognized chiral inversion/retention flag on product atom ignored");
        return false;
    }
    atom.properties.chiral_tag = product_.atoms[p].properties.chiral_tag;
    // A chiral tag only has meaning relative to a neighbor order, so the template's order is
    // compared with the molecule's. Both lists hold map numbers, the first in product template
    // order, the second in the molecule's neighbor order.
    std::vector<size_t> product_list, reactant_list;
    if (p >= product_.adjacency.size()) return std::unexpected(apply_invariant(kStage, "product template adjacency row missing", a, p));
    for (const auto& [q, bond] : product_.adjacency[p]) {
      if (q >= product_.atoms.size()) return std::unexpected(apply_invariant("run_Reactant", "template atom out of range"));
      auto m = map_of(product_, q, ReactionRole::Product);
      if (!m) return std::unexpected(std::move(m).error());
      if (*m != 0) product_list.push_back(static_cast<size_t>(*m));
    }
    // Reads the original adjacency, not the editor's, so bond edits cannot disturb the order.
    // Neighbors outside the match or without a map number are left out.
    for (const auto& e : molecule_.adjacency().neighbors(a)) {
      for (size_t t = 0; t < match_.size(); ++t) {
        if (match_[t] != e.neighbor.value) continue;
        if (t >= reactant_.atoms.size()) return std::unexpected(apply_invariant("run_Reactant", "template atom out of range"));
        auto m = map_of(reactant_, t, ReactionRole::Reactant);
        if (!m) return std::unexpected(std::move(m).error());
        if (*m != 0) reactant_list.push_back(static_cast<size_t>(*m));
        break;
      }
    }
    // An odd number of swaps reverses the tag. Going from 1, 2, 3 to 2, 1, 3 takes one swap, so
    // the tag is inverted; 2, 3, 1 takes two, so it stands. Lists of different length are no
    // permutations of each other, and the template's tag is then kept as given.
    if (product_list.size() == reactant_list.size()) {
      auto n = stereo::stereo_order::permutation_swap_count(reactant_list, product_list);
      if (!n) return std::unexpected(product_error(ReactionProductError::StereoOrder{std::move(n).error()}));
      if (*n % 2 == 1) {
        if (auto r = invert(atom); !r) return std::unexpected(std::move(r).error());
      }
    }
    // Flag 4 is reported as a change even when the final tag equals the one the atom had.
    return true;
  }

  const QueryGraph& reactant_;
  const QueryGraph& product_;
  const model::TopologyBlock& molecule_;
  // Indexed by reactant template atom; the value is the molecule atom it matched.
  const ReactantMatch& match_;
  // Leads from a map number to the product template atom, whereas shared_ leads from the same
  // number to the reactant template atom.
  const AtomMap& product_map_;
  const AtomMap& shared_;
};

}  // namespace

std::expected<AppliedReaction, ReactionApplyError> apply_reaction(Reaction& reaction, const ReactantView& molecule,
                                                                  const model::properties::MoleculeProperties& properties,
                                                                  const ReactionApplyParams& params) {
  if (reaction.reactant_templates.size() != 1 || reaction.product_templates.size() != 1) {
    return std::unexpected(ReactionApplyError::ApplicabilityArity{reaction.reactant_templates.size(),
                                                                  reaction.product_templates.size()});
  }
  // The flag is cleared only after validation succeeds, so a reaction that failed is validated
  // again on the next call.
  if (reaction.needs_initialization) {
    ReactionValidationReport report;
    auto valid = validate_reaction(reaction, false, report);
    if (!valid) {
      return std::unexpected(
          ReactionApplyError::Initialization{ReactionInitializationError::Validation{std::move(valid).error()}});
    }
    if (!*valid) {
      write_diagnostic("initialization failed");
      return std::unexpected(ReactionApplyError::Initialization{ReactionInitializationError::Invalid{std::move(report)}});
    }
    reaction.needs_initialization = false;
  }
  const QueryGraph& reactant = reaction.reactant_templates[0];
  const QueryGraph& product = reaction.product_templates[0];
  // When a map number occurs twice in a template, emplace keeps the first atom that has it.
  AtomMap reactant_map, product_map, shared;
  for (size_t t = 0; t < reactant.atoms.size(); ++t) {
    auto m = map_of(reactant, t, ReactionRole::Reactant);
    if (!m) return std::unexpected(std::move(m).error());
    if (*m != 0) reactant_map.emplace(*m, t);
  }
  for (size_t p = 0; p < product.atoms.size(); ++p) {
    auto m = map_of(product, p, ReactionRole::Product);
    if (!m) return std::unexpected(std::move(m).error());
    // Atoms are edited here but never created, so each product atom needs a counterpart in the
    // reactant template. The check precedes matching, so such a reaction fails even for a molecule
    // it would not match.
    if (*m == 0 || !reactant_map.contains(*m)) return std::unexpected(ReactionApplyError::AddsProductAtom{product.atoms[p].id});
    product_map.emplace(*m, p);
  }
  // Numbers 1, 2, 3 on reactant atoms 0, 1, 2 and numbers 1, 3 in the product give the shared
  // entries 1 to 0 and 3 to 2.
  for (const auto& [m, t] : reactant_map)
    if (product_map.contains(m)) shared.emplace(m, t);

  AppliedReaction out;
  out.coordinates = molecule.coordinates ? *molecule.coordinates : model::CoordinateBlock{};
  out.properties = properties;
  // One mapping is requested. If it touches a protected atom it is dropped, and the empty list
  // counts as no match without another mapping being tried.
  auto matches = match_reactant_template(molecule, reactant, 1, reaction.match_params, 0, 0);
  if (!matches) return std::unexpected(ReactionApplyError::Matching{std::move(matches).error()});
  if (matches->empty()) {
    out.topology = molecule.topology->clone();
    return out;
  }
  const ReactantMatch& match = matches->front();
  InPlaceApplication app(reactant, product, *molecule.topology, match, product_map, shared);
  // Works on the original bonds, so a bond that the reaction breaks still connects its atoms for
  // the flood.
  auto mask = app.removal_mask(params.remove_unmatched_atoms);
  if (!mask) return std::unexpected(std::move(mask).error());
  TopologyEditor editor = TopologyEditor::from_shared_topology(*molecule.topology);
  auto atoms = app.update_atoms(editor);
  if (!atoms) return std::unexpected(std::move(atoms).error());
  auto bonds = app.update_bonds(editor);
  if (!bonds) return std::unexpected(std::move(bonds).error());
  bool removed = bonds->removed;
  // The mask is indexed by original rows, so this relies on the editor keeping atom rows in place
  // until apply_edit renumbers them.
  for (size_t a = 0; a < mask->size(); ++a) {
    if (!(*mask)[a]) continue;
    if (auto r = editor.remove_atom(AtomId(static_cast<uint32_t>(a))); !r) return std::unexpected(ReactionApplyError::Edit{std::move(r).error()});
    removed = true;
  }
  editor.refresh_adjacency();
  // Has to run after the removals and before the commit, while the editor can still be changed.
  model::topology::move_stereo_references_off_removals(editor);
  if (removed) {
    // Computed values describe the molecule before the change.
    for (auto& atom : editor.atoms)
      if (auto r = atom.properties.props.clear_computed(); !r)
        return std::unexpected(ReactionApplyError::Edit{TopologyEditError::AtomProperty{model::properties::to_atom_property_error(std::move(r).error())}});
    for (auto& bond : editor.bonds) (void)bond.properties.clear_computed();
    if (auto r = out.properties.props.clear_computed(); !r)
      return std::unexpected(ReactionApplyError::Edit{TopologyEditError::MoleculeProperty{std::move(r).error()}});
  }
  auto committed = model::topology::apply_edit(std::move(editor));
  if (!committed) return std::unexpected(ReactionApplyError::Edit{std::move(committed).error()});
  // Since no atoms are added, the coordinate rows still fit when nothing was removed.
  if (removed) {
    const size_t kept = committed->first.atom_count();
    if (auto r = out.coordinates.subset_rows(committed->second.atom_old_to_new, kept); !r)
      return std::unexpected(ReactionApplyError::Edit{TopologyEditError::Coordinate{std::move(r).error()}});
  }
  out.topology = std::move(committed->first);
  out.mapping = std::move(committed->second);
  out.changed = *atoms || bonds->changed || removed;
  return out;
}

}  // namespace brevantis::reactions::run
