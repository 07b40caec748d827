/*
 * Merges one matched reactant into a product under construction. A merge object first relates
 * reactant rows to product rows through the atom map numbers, then adjusts the template's bonds,
 * then takes the matched atoms one by one: it merges their data and walks outward to add the
 * reactant parts that the template did not mention. Stereo and, if asked for, coordinates come
 * last, because they need the finished atoms and bonds. The steps share one mapping that grows
 * with each added atom, so their order matters.
 */
#include <algorithm>
#include <deque>
#include <string>
#include <vector>

#include "model/bond_order_values.hpp"
#include "model/properties/property_errors.hpp"
#include "model/properties/property_numeric.hpp"
#include "reactions/run/product_steps.hpp"
#include "reactions/run/template_atoms.hpp"
#include "valence/valence_errors.hpp"

namespace brevantis::reactions::run {

using model::Atom;
using model::BondDirection;
using model::BondOrder;
using model::properties::PropertyValue;

namespace {

constexpr std::string_view kStage = "addReactantAtomsAndBonds";

// Bond orders as valence contributions, doubled so that they stay whole;
// orders without a value give none. A dative bond counts its whole order.
std::optional<int> doubled_order_value(BondOrder o) {
  const int32_t halves = model::half_contribution(o, true);
  // A negative contribution marks an order without a value; otherwise an order worth 1.5 comes
  // back as 3.
  if (halves < 0) return std::nullopt;
  return halves;
}

// Turns a missing value into an error that names the bond row and its order, for callers that
// cannot go on without a number.
std::expected<int, ReactionProductError> order_value(BondOrder o, size_t bond) {
  if (auto v = doubled_order_value(o)) return *v;
  return std::unexpected(ReactionProductError::Valence{valence::ValenceError::BadBondType{
      BondId(static_cast<uint32_t>(bond)), o}});
}

std::expected<void, ReactionProductError> store_uint(Atom& atom, std::string_view key, uint32_t v) {
  if (auto r = atom.properties.props.insert(key, PropertyValue::from_uint(v)); !r)
    return std::unexpected(ReactionProductError::AtomProperty{std::move(r).error()});
  return {};
}

std::expected<void, ReactionProductError> store_provenance(Atom& atom, size_t reactant_atom, size_t reactant_number) {
  // Both numbers are checked before either is stored, so an overflow leaves the atom without a
  // half-written origin.
  if (reactant_atom > UINT32_MAX) return std::unexpected(ReactionProductError::RowOverflow{"reactant atom", reactant_atom});
  if (reactant_number > UINT32_MAX) return std::unexpected(ReactionProductError::RowOverflow{"reactant", reactant_number});
  if (auto r = store_uint(atom, "react_atom_idx", static_cast<uint32_t>(reactant_atom)); !r) return r;
  return store_uint(atom, "react_idx", static_cast<uint32_t>(reactant_number));
}

// Keys already in the target win; the source only fills gaps.
void add_missing_properties(model::properties::PropertyStore& target, const model::properties::PropertyStore& source) {
  for (const auto& [key, value] : source.iter()) {
    if (target.contains(key->view())) continue;
    (void)target.insert(key->view(), *value);
  }
}

// State of one merge. It keeps references to its arguments, so it must not outlive them, and the
// reactant's topology pointer must not be null. The mapping and the list of chiral atoms are not
// emptied by `run`, so one object serves one run.
class ReactantMerge {
 public:
  ReactantMerge(bool implicit_properties, ProductBuild& product, const ReactantView& reactant,
                const ReactantMatch& match, const model::query::QueryGraph& tmpl, size_t number)
      : implicit_properties_(implicit_properties),
        product_(product),
        reactant_(reactant),
        topo_(*reactant.topology),
        match_(match),
        tmpl_(tmpl),
        number_(number) {}

  std::expected<void, ReactionProductError> run(ConformerAccumulator* conformer,
                                                const ReactionCoordinateSelection& selection) {
    const size_t n = topo_.atom_count();
    // Reactant rows are narrowed to 32 bits further down; this bound keeps those casts exact.
    if (n > UINT32_MAX) return std::unexpected(ReactionProductError::RowOverflow{"reactant atom count", n});
    // The bit lists get their size before the mapping step, which checks rows against it.
    m_.mapped.assign(n, false);
    m_.skipped.assign(n, false);
    visited_.assign(n, false);
    // Must come before the bond step, which finds the reactant atoms behind a product bond through
    // this mapping.
    if (auto r = atom_mappings(); !r) return r;
    if (auto r = set_bond_properties(); !r) return r;
    for (size_t t = 0; t < match_.size(); ++t) {
      const size_t r = match_[t];
      if (r >= n) return std::unexpected(invariant(kStage, "mapped bit index out of range", r));
      // A matched atom without a counterpart in the product has nothing to merge and starts no
      // walk.
      if (!m_.mapped[r]) continue;
      if (auto step = merge_matched(r); !step) return step;
      if (auto step = walk_from(r); !step) return step;
      // Comes after the walk from `r`, so that neighbours added by that walk are already in the
      // product.
      if (auto step = check_and_correct_chirality_of_matching_atoms_in_product(reactant_, r, product_, m_); !step)
        return step;
    }
    // Treats the chiral atoms that the walks added. It waits until all walks are done, since a
    // later walk can still add a bond to such an atom.
    if (auto r = check_and_correct_chirality_of_product(chiral_walk_, reactant_, product_, m_); !r) return r;
    if (auto r = update_stereo_bonds(product_, reactant_, m_); !r) return r;
    if (auto r = copy_enhanced_stereo_groups(product_, topo_, m_); !r) return r;
    // A null conformer means that no coordinates are wanted.
    if (conformer != nullptr) {
      // Rows already present keep their positions; rows for the atoms just added start at the
      // origin until they are filled in.
      conformer->rows.resize(product_.atoms.size(), model::Point3D{0.0, 0.0, 0.0});
      static const model::CoordinateBlock kNoCoordinates;
      // A reactant without coordinates passes an empty block, so the call below needs no separate
      // case.
      const model::CoordinateBlock& coords = reactant_.coordinates ? *reactant_.coordinates : kNoCoordinates;
      if (auto r = generate_product_conformers(*conformer, topo_, coords, m_, selection); !r) return r;
    }
    return {};
  }

 private:
  // The map number of template atom `t`, with 0 for an unmapped one. The caller must have checked
  // `t`, as the bond loop below does for both ends.
  std::expected<int32_t, ReactionProductError> map_or_zero(size_t t) const {
    auto m = template_map_number_or_zero(tmpl_.atoms[t].properties, tmpl_.atoms[t].id, ReactionRole::Reactant, number_);
    if (!m) return std::unexpected(ReactionProductError::TemplateProperty{std::move(m).error()});
    return *m;
  }

  // Fills the shared mapping: which map numbers are bonded in the reactant template, which
  // reactant atoms have product atoms, and which matched atoms have none.
  std::expected<void, ReactionProductError> atom_mappings() {
    constexpr std::string_view stage = "getAtomMappingsReactantProduct";
    for (size_t k = 0; k < tmpl_.bonds.size(); ++k) {
      const auto& b = tmpl_.bonds[k].bond;
      if (b.begin.value >= tmpl_.atoms.size())
        return std::unexpected(invariant(stage, "template bond begin atom out of range", std::nullopt, b.begin.value, k));
      if (b.end.value >= tmpl_.atoms.size())
        return std::unexpected(invariant(stage, "template bond end atom out of range", std::nullopt, b.end.value, k));
      auto x = map_or_zero(b.begin.value);
      if (!x) return std::unexpected(std::move(x).error());
      auto y = map_or_zero(b.end.value);
      if (!y) return std::unexpected(std::move(y).error());
      // The smaller number goes first, so a bond between maps 3 and 1 is stored as (1, 3) whatever
      // its direction. `walk_from` orders its lookup the same way.
      m_.mapped_bond_pairs.emplace(std::min(*x, *y), std::max(*x, *y));
    }
    for (size_t t = 0; t < match_.size(); ++t) {
      const size_t r = match_[t];
      if (t > UINT32_MAX) return std::unexpected(ReactionProductError::RowOverflow{"matched query row", t});
      if (r > UINT32_MAX) return std::unexpected(ReactionProductError::RowOverflow{"matched reactant row", r});
      if (t >= tmpl_.atoms.size()) return std::unexpected(invariant(stage, "matched template atom out of range", r, t));
      auto m = template_map_number(tmpl_.atoms[t].properties, tmpl_.atoms[t].id, ReactionRole::Reactant, number_);
      if (!m) return std::unexpected(ReactionProductError::TemplateProperty{std::move(m).error()});
      // A template atom without a map number, or with a number that no product atom carries,
      // counts as not found. Its reactant atom is marked as skipped and the walks will not add it.
      const auto entry = *m ? product_.map_number_atoms.find(**m) : product_.map_number_atoms.end();
      if (entry == product_.map_number_atoms.end()) {
        if (r >= m_.skipped.size()) return std::unexpected(invariant(stage, "skipped bit index out of range", r));
        m_.skipped[r] = true;
        continue;
      }
      // One map number can stand on several product atoms, so a reactant atom may have a list of
      // copies, while a product atom points back to a single reactant atom.
      for (size_t p : entry->second) {
        m_.reactant_to_product[r].push_back(p);
        if (r >= m_.mapped.size()) return std::unexpected(invariant(stage, "mapped bit index out of range", r));
        m_.mapped[r] = true;
        if (p >= product_.atoms.size()) return std::unexpected(invariant(stage, "product row out of range", r, p));
        m_.product_to_reactant[p] = r;
      }
    }
    return {};
  }

  // Two outcomes are kept apart: a row out of range is an error, while two valid atoms without a
  // bond between them give an empty optional.
  std::expected<std::optional<size_t>, ReactionProductError> reactant_bond(size_t a, size_t b) const {
    if (a >= topo_.atom_count() || b >= topo_.atom_count()) {
      const size_t bad = a >= topo_.atom_count() ? a : b;
      return std::unexpected(ReactionProductError::TopologyEdit{model::topology::TopologyEditError::AtomOutOfRange{
          AtomId(static_cast<uint32_t>(bad)), topo_.atom_count()}});
    }
    for (const auto& e : topo_.adjacency().neighbors(a))
      if (e.neighbor.value == b) return static_cast<size_t>(e.bond.value);
    return std::nullopt;
  }

  // Gives bonds of the product template the data of the reactant bond they stand for. This applies
  // where both ends come from this reactant, the two atoms are bonded there, and either the
  // product bond is marked as a placeholder or the reactant bond carries a query.
  std::expected<void, ReactionProductError> set_bond_properties() {
    for (size_t b = 0; b < product_.bonds.size(); ++b) {
      model::Bond& pb = product_.bonds[b];
      const auto rb = m_.product_to_reactant.find(pb.begin.value);
      const auto re = m_.product_to_reactant.find(pb.end.value);
      if (rb == m_.product_to_reactant.end() || re == m_.product_to_reactant.end()) continue;
      auto found = reactant_bond(rb->second, re->second);
      if (!found) return std::unexpected(std::move(found).error());
      // The atoms are not bonded in the reactant, so the reaction forms this bond and the
      // template's order stands.
      if (!*found) continue;
      const model::Bond& r = topo_.bonds()[**found];
      const bool null_bond = pb.properties.contains("NullBond") || pb.properties.contains("_MolFileBondQuery");
      // A bond with an order of its own in the template keeps it, even if the reactant had
      // another.
      if (!null_bond && !r.rare().query) continue;
      if (r.rare().query) {
        // Both values are needed before the bond is replaced, since the old order is lost with it.
        auto old_value = order_value(pb.order, b);
        if (!old_value) return std::unexpected(std::move(old_value).error());
        auto new_value = order_value(r.order, r.id.value);
        if (!new_value) return std::unexpected(std::move(new_value).error());
        model::Bond fresh = model::Bond::new_(pb.id, pb.begin, pb.end, r.order);
        fresh.rare_for_edit().query = *r.rare().query;
        fresh.properties = pb.properties;
        pb = std::move(fresh);
        if (*new_value > *old_value) {
          // Doubled values keep half orders whole; the count left is
          // truncated toward zero.
          const int diff = *new_value - *old_value;
          // A higher order uses up valence, so both ends give up explicit hydrogens, never below
          // zero. From single (2) to double (4) the difference is 2, and 3 hydrogens become (6 -
          // 2) / 2 = 2. With a difference of 1, a lone hydrogen becomes (2 - 1) / 2 = 0.
          for (AtomId end : {pb.begin, pb.end}) {
            auto& h = product_.atoms[end.value].properties.explicit_hydrogens;
            if (h != 0) h = static_cast<uint8_t>(std::max(0, 2 * int{h} - diff) / 2);
          }
        }
      } else {
        pb.order = r.order;
      }
      if (r.order == BondOrder::Double && r.direction == BondDirection::EitherDouble)
        pb.direction = BondDirection::EitherDouble;
      pb.is_aromatic = r.is_aromatic;
      pb.properties = r.properties;
      // The properties were just replaced by the reactant's, which may hold this mark themselves;
      // the bond now has a real order, so the mark must go.
      if (pb.properties.contains("NullBond")) {
        if (auto e = pb.properties.remove("NullBond"); !e)
          return std::unexpected(ReactionProductError::BondValue{model::properties::to_bond_property_error(std::move(e).error())});
      }
      product_.bond_origins[b] = ReactantOrigin{number_, r.id.value};
    }
    return {};
  }

  // Carries the data of reactant atom `r` over to each of its product copies. The atom must have
  // been mapped, or the lookup fails with an error.
  std::expected<void, ReactionProductError> merge_matched(size_t r) {
    const auto copies = m_.reactant_to_product.find(r);
    if (copies == m_.reactant_to_product.end())
      return std::unexpected(invariant(kStage, "mapped reactant atom not present in product.", r));
    if (r >= topo_.atom_count()) return std::unexpected(invariant(kStage, "matched reactant atom row missing", r));
    const Atom& ra = topo_.atoms()[r];
    for (size_t p : copies->second) {
      if (p >= product_.atoms.size()) return std::unexpected(invariant(kStage, "mapped product atom row missing", r, p));
      Atom& pa = product_.atoms[p];
      auto& props = pa.properties;
      // The template left this atom open, so the element and aromaticity come from the reactant.
      if (pa.element == 0 || props.props.contains("_MolFileAtomQuery")) {
        pa.element = ra.element;
        props.is_aromatic = ra.properties.is_aromatic;
        if (!implicit_properties_) {
          props.rare_for_edit().isotope = ra.properties.rare().isotope;
          // A stored isotope of 0 means the same as none, so it is cleared.
          if (props.rare().isotope == 0) props.rare_for_edit().isotope.reset();
        }
        // The placeholder labels no longer fit an atom that has taken a real element.
        for (std::string_view key : {"dummyLabel", "_MolFileRLabel"}) {
          if (auto e = props.props.remove(key); !e) return std::unexpected(ReactionProductError::AtomProperty{std::move(e).error()});
        }
        if (auto e = props.props.insert("was_dummy", PropertyValue::from_bool(true)); !e)
          return std::unexpected(ReactionProductError::AtomProperty{std::move(e).error()});
      } else if (auto e = props.props.remove("was_dummy"); !e) {
        // Reached for an atom whose element the template fixed: a `was_dummy` mark it may carry is
        // taken off, so the mark stays limited to atoms filled in above.
        return std::unexpected(ReactionProductError::AtomProperty{std::move(e).error()});
      }
      if (auto e = store_provenance(pa, r, number_); !e) return e;
      // Runs before the inversion flag is applied, so that the copy cannot overwrite what the flag
      // decides.
      if (implicit_properties_) copy_reactant_atom_properties(pa, ra);
      // The flag matters only when the reactant atom has a definite chirality to start from.
      if (is_specified_chirality(ra.properties.chiral_tag) &&
          atom_has_property(props, kInversionFlagKey)) {
        if (auto e = apply_inversion_flag(ra.properties.chiral_tag, pa); !e) return e;
      }
      if (ra.properties.rare().pdb_residue_info)
        props.rare_for_edit().pdb_residue_info = ra.properties.rare().pdb_residue_info;
      if (p >= product_.atom_origins.size())
        return std::unexpected(invariant(kStage, "mapped product provenance row missing", r, p));
      product_.atom_origins[p] = ReactantOrigin{number_, r};
    }
    return {};
  }

  // Adds a product copy of reactant atom `n` and bonds it to `p`, a product copy of its neighbour
  // `a`.
  std::expected<void, ReactionProductError> add_missing_atom(size_t a, size_t n, size_t p) {
    const Atom& ra = topo_.atoms()[n];
    const size_t q = product_.atoms.size();
    product_.atoms.emplace_back(ra.properties, AtomId(static_cast<uint32_t>(q)), ra.element);
    // Atoms, neighbour lists and origins are indexed by the same row, so each grows by one here.
    // The bond added below relies on the new list.
    product_.neighbor_lists.emplace_back();
    product_.atom_origins.emplace_back(ReactantOrigin{number_, n});
    if (auto e = store_provenance(product_.atoms[q], n, number_); !e) return e;
    // Recording the new row in both directions lets the walk see later that `n` is already in the
    // product.
    m_.reactant_to_product[n].push_back(q);
    m_.product_to_reactant[q] = n;
    auto found = reactant_bond(a, n);
    if (!found) return std::unexpected(std::move(found).error());
    if (!*found) return std::unexpected(invariant("addMissingProductAtom", "missing reactant neighbor bond", a, q));
    if (**found >= topo_.bond_count())
      return std::unexpected(invariant("addMissingProductAtom", "reactant edge bond row out of range", a, q, **found));
    const model::Bond& r = topo_.bonds()[**found];
    // Keeps the direction of the reactant bond: if it begins at `a`, the new bond runs from `p` to
    // `q`, otherwise from `q` to `p`.
    const bool forward = r.begin.value == a;
    const model::query::BondQuery* query = r.rare().query ? &*r.rare().query : nullptr;
    auto added = add_product_bond(product_, forward ? p : q, forward ? q : p, r.order, query);
    if (!added) return std::unexpected(std::move(added).error());
    model::Bond& pb = product_.bonds[*added];
    product_.bond_origins[*added] = ReactantOrigin{number_, r.id.value};
    if (r.order == BondOrder::Double && r.direction == BondDirection::EitherDouble)
      pb.direction = BondDirection::EitherDouble;
    add_missing_properties(pb.properties, r.properties);
    return {};
  }

  // For two reactant atoms that both have product atoms already: finds their bond in the reactant
  // and hands it over together with the mapping, which knows the copies.
  std::expected<void, ReactionProductError> add_bonds_of(size_t a, size_t n) {
    auto found = reactant_bond(a, n);
    if (!found) return std::unexpected(std::move(found).error());
    if (!*found) return std::unexpected(invariant("addReactantNeighborsToProduct", "missing reactant neighbor bond", a));
    if (**found >= topo_.bond_count())
      return std::unexpected(invariant("addReactantNeighborsToProduct", "reactant edge bond row out of range", a, std::nullopt, **found));
    return add_missing_product_bonds(topo_.bonds()[**found], product_, m_, number_);
  }

  // The map number that a product atom had in its template. A missing or non-integer value is an
  // error, not 0, because it decides whether a bond is kept.
  std::expected<int32_t, ReactionProductError> old_mapno(size_t p) const {
    const PropertyValue* v = product_.atoms[p].properties.props.get("old_mapno");
    if (v == nullptr)
      return std::unexpected(ReactionProductError::MissingProperty{AtomId(static_cast<uint32_t>(p)), "old_mapno"});
    auto n = model::properties::property_numeric::as_i32(*v);
    if (!n)
      return std::unexpected(ReactionProductError::PropertyInt{AtomId(static_cast<uint32_t>(p)), "old_mapno", std::move(n).error()});
    return *n;
  }

  // Breadth-first walk from a matched atom through the unmatched part of the reactant. Only newly
  // added atoms are queued, so the walk ends at other matched atoms, which start walks of their
  // own, and each added atom is queued once.
  std::expected<void, ReactionProductError> walk_from(size_t s) {
    constexpr std::string_view stage = "addReactantNeighborsToProduct";
    if (s >= topo_.atom_count()) return std::unexpected(invariant(kStage, "start atom row out of range", s));
    std::deque<size_t> queue{s};
    while (!queue.empty()) {
      const size_t a = queue.front();
      queue.pop_front();
      const auto copies = m_.reactant_to_product.find(a);
      if (copies == m_.reactant_to_product.end())
        return std::unexpected(invariant(stage, "traversal atom not present in product", a));
      // Taken by value because `add_missing_atom` inserts into the same map while this list is
      // being read.
      const std::vector<size_t> list = copies->second;
      if (a >= visited_.size()) return std::unexpected(invariant(stage, "visited bit index out of range", a));
      // Kept across the walks of one run, so an atom handled from an earlier start is not expanded
      // again.
      visited_[a] = true;
      for (const auto& entry : topo_.adjacency().neighbors(a)) {
        const size_t n = entry.neighbor.value;
        if (n >= topo_.atom_count()) return std::unexpected(invariant(stage, "neighbor atom row out of range", n));
        // Bonds to a visited atom were dealt with from its side. A skipped atom also blocks the
        // way: whatever hangs on the reactant only through it is left out of the product.
        if (visited_[n] || m_.skipped[n]) continue;
        if (m_.mapped[n] && !m_.mapped[a]) {
          // An added atom meets a matched one, as when a side chain closes a ring back to the
          // template.
          if (auto e = add_bonds_of(a, n); !e) return e;
        } else if (m_.mapped[n] && m_.mapped[a]) {
          const auto n_copies = m_.reactant_to_product.find(n);
          if (n_copies == m_.reactant_to_product.end() || n_copies->second.empty())
            return std::unexpected(invariant(stage, "atoms should be mapped in product", n));
          // The first copy of each atom stands for the others in this test.
          const size_t pa = list.front(), pn = n_copies->second.front();
          if (product_.bond_between(pa, pn)) continue;
          auto x = old_mapno(pa);
          if (!x) return std::unexpected(std::move(x).error());
          auto y = old_mapno(pn);
          if (!y) return std::unexpected(std::move(y).error());
          // The reactant template has this bond but the product does not, so the reaction breaks
          // it and it must not come back. If the template bonds maps 1 and 2, the pair (1, 2) is
          // found and the bond is dropped; a bond that only the reactant molecule has is kept.
          if (m_.mapped_bond_pairs.contains({std::min(*x, *y), std::max(*x, *y)})) continue;
          if (auto e = add_bonds_of(a, n); !e) return e;
        } else if (m_.reactant_to_product.contains(n)) {
          // The neighbour was added earlier, so only the bond is missing, for example the last one
          // of a ring outside the template.
          if (auto e = add_bonds_of(a, n); !e) return e;
        } else {
          // Every copy of `a` gets its own copy of `n`: two copies of `a` lead to two new atoms,
          // while `n` itself is queued once.
          for (size_t p : list)
            if (auto e = add_missing_atom(a, n, p); !e) return e;
          queue.push_back(n);
          // Remembered for the chirality step at the end of the run.
          if (topo_.atoms()[n].properties.chiral_tag != model::ChiralTag::Unspecified) chiral_walk_.push_back(n);
        }
      }
    }
    return {};
  }

  bool implicit_properties_;
  ProductBuild& product_;
  const ReactantView& reactant_;
  const model::TopologyBlock& topo_;
  const ReactantMatch& match_;
  const model::query::QueryGraph& tmpl_;
  // The reactant's number, written into atom and bond origins and passed on with template errors.
  size_t number_;
  ReactantProductMapping m_;
  std::vector<bool> visited_;
  std::vector<size_t> chiral_walk_;
};

}  // namespace

// Builds a merge object for this one call. The product is edited in place, so after an error it
// may hold part of the reactant.
std::expected<void, ReactionProductError> add_reactant_atoms_and_bonds(
    bool implicit_properties, ProductBuild& product, const ReactantView& reactant, const ReactantMatch& match,
    const model::query::QueryGraph& reactant_template, size_t reactant_number, ConformerAccumulator* conformer,
    const ReactionCoordinateSelection& selection) {
  ReactantMerge merge(implicit_properties, product, reactant, match, reactant_template, reactant_number);
  return merge.run(conformer, selection);
}

}  // namespace brevantis::reactions::run
