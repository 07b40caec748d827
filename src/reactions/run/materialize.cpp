/*
 * Turns product templates into editable molecules and carries template and reactant values onto
 * atoms. convert_template_to_mol builds the atoms and then the bonds of a ProductBuild, leaving
 * each map number behind as an "old_mapno" property, which copy_template_stereo_groups_to_mol
 * later uses to find the product atoms of a template's stereo groups. The remaining functions
 * settle chirality, charge, isotope and hydrogens per atom, with values stated by the template
 * taking precedence over those of the reactant. apply_template_query_values and invariant also
 * serve the in-place path.
 */
#include <algorithm>
#include <string>
#include <utility>

#include "model/properties/property_errors.hpp"
#include "model/properties/property_numeric.hpp"
#include "reactions/run/product_steps.hpp"
#include "reactions/run/template_atoms.hpp"
#include "reactions/run/validation.hpp"

namespace brevantis::reactions::run {

using model::Atom;
using model::BondDirection;
using model::BondOrder;
using model::ChiralTag;
using model::properties::PropertyValue;
using model::query::QueryGraph;

// Positions are optional because a step may know only some of them. Atom rows are widened to 64
// bits, while a bond row becomes a 32-bit bond id.
ReactionProductError invariant(std::string_view stage, std::string_view detail, std::optional<size_t> reactant_atom,
                               std::optional<size_t> product_atom, std::optional<size_t> bond) {
  const auto wide = [](std::optional<size_t> v) -> std::optional<uint64_t> {
    if (!v) return std::nullopt;
    return static_cast<uint64_t>(*v);
  };
  std::optional<BondId> b;
  if (bond) b = BondId(static_cast<uint32_t>(*bond));
  return ReactionProductError::Invariant{std::string(stage), std::string(detail), wide(reactant_atom),
                                         wide(product_atom), b};
}

namespace {

AtomId atom_id(size_t i) { return AtomId(static_cast<uint32_t>(i)); }

bool is_directed(BondDirection d) { return d == BondDirection::EndDownRight || d == BondDirection::EndUpRight; }

// The first bond of the atom's template row that is not double and has a
// slash direction.
std::expected<std::optional<size_t>, ReactionProductError> template_directed_bond(const QueryGraph& t, size_t atom) {
  // Returns a bond row of the template, or an empty optional if no bond qualifies; only a bond row
  // out of range is an error.
  for (const auto& [n, b] : t.adjacency[atom]) {
    if (b >= t.bonds.size()) return std::unexpected(invariant("getNeighboringDirectedBond", "incident bond row out of range", std::nullopt, atom, b));
    const auto& bond = t.bonds[b].bond;
    if (bond.order != BondOrder::Double && is_directed(bond.direction)) return b;
  }
  return std::nullopt;
}

std::expected<void, ReactionProductError> set_int(model::properties::PropertyStore& store, std::string_view key, int32_t v) {
  if (auto r = store.insert(key, PropertyValue::from_int(v)); !r)
    return std::unexpected(ReactionProductError::AtomProperty{std::move(r).error()});
  return {};
}

}  // namespace

// Returns whether any stated value differed from the target. A property that is absent leaves its
// field alone. Values are written one after another, so after an error the target may hold some of
// them; apply_reaction and convert_template_to_mol both give up their unfinished result in that
// case.
std::expected<bool, ReactionProductError> apply_template_query_values(const model::properties::PropertyStore& source, AtomId atom,
                                                                      model::AtomProperties& target) {
  auto& p = target;
  bool changed = false;
  if (const PropertyValue* v = source.get("_QueryFormalCharge")) {
    auto n = model::properties::property_numeric::as_i32(*v);
    if (!n) return std::unexpected(ReactionProductError::PropertyInt{atom, "_QueryFormalCharge", std::move(n).error()});
    if (*n != p.formal_charge) {
      p.formal_charge = static_cast<int8_t>(*n);
      changed = true;
    }
  }
  const auto read_u32 = [&](std::string_view key) -> std::expected<std::optional<uint32_t>, ReactionProductError> {
    const PropertyValue* v = source.get(key);
    if (v == nullptr) return std::nullopt;
    auto n = model::properties::property_numeric::as_u32(*v);
    if (!n) return std::unexpected(ReactionProductError::PropertyUInt{atom, std::string(key), std::move(n).error()});
    return *n;
  };
  auto hcount = read_u32("_QueryHCount");
  if (!hcount) return std::unexpected(std::move(hcount).error());
  // A stated hydrogen count also switches off implicit hydrogens. An atom with 2 explicit
  // hydrogens that still allows implicit ones is therefore changed by a count of 2.
  if (*hcount && !(p.no_implicit && p.explicit_hydrogens == static_cast<uint8_t>(**hcount))) {
    p.explicit_hydrogens = static_cast<uint8_t>(**hcount);
    p.no_implicit = true;
    changed = true;
  }
  // The mass is never stored, but an unreadable one is refused all the same.
  auto mass = read_u32("_QueryMass");
  if (!mass) return std::unexpected(std::move(mass).error());
  auto isotope = read_u32("_QueryIsotope");
  if (!isotope) return std::unexpected(std::move(isotope).error());
  // An isotope of 0 means none. A stated 0 on an atom without an isotope changes nothing, on an
  // atom with isotope 13 it clears the field, and a stated 13 is stored.
  if (*isotope && static_cast<uint16_t>(**isotope) != p.rare().isotope.value_or(0)) {
    if (static_cast<uint16_t>(**isotope) == 0) {
      p.rare_for_edit().isotope.reset();
    } else {
      p.rare_for_edit().isotope = static_cast<uint16_t>(**isotope);
    }
    changed = true;
  }
  return changed;
}


// Returns the row of the new bond. The ends are validated before anything is written, so a refused
// bond leaves the product as it was.
std::expected<size_t, ReactionProductError> add_product_bond(ProductBuild& product, size_t begin, size_t end,
                                                             BondOrder order, const model::query::BondQuery* query) {
  const size_t n = product.atoms.size();
  if (begin >= n || end >= n) {
    const size_t bad = begin >= n ? begin : end;
    return std::unexpected(ReactionProductError::TopologyEdit{model::topology::TopologyEditError::AtomOutOfRange{atom_id(bad), n}});
  }
  // A bond from an atom to itself is reported as a duplicate as well.
  if (begin == end || product.bond_between(begin, end)) {
    return std::unexpected(
        ReactionProductError::TopologyEdit{model::topology::TopologyEditError::DuplicateBond{atom_id(begin), atom_id(end)}});
  }
  // The bond's id equals its row. The bond, its origin entry and the neighbor entries of both ends
  // are added together, because other code finds bonds by these shared rows.
  const size_t index = product.bonds.size();
  model::Bond bond = model::Bond::new_(BondId(static_cast<uint32_t>(index)), atom_id(begin), atom_id(end), order);
  bond.is_aromatic = order == BondOrder::Aromatic;
  if (query != nullptr) bond.rare_for_edit().query = *query;
  product.bonds.push_back(std::move(bond));
  product.bond_origins.emplace_back();
  product.neighbor_lists[begin].emplace_back(end, index);
  product.neighbor_lists[end].emplace_back(begin, index);
  // An aromatic bond makes both atoms aromatic, but a bond of another order does not undo that.
  // Valence facts taken from the source no longer describe an atom that has gained a bond, so they
  // are reset.
  for (size_t a : {begin, end}) {
    if (order == BondOrder::Aromatic) product.atoms[a].properties.is_aromatic = true;
    product.atoms[a].properties.source_valence_facts = {};
  }
  return index;
}

// Atoms come first, since add_product_bond needs both ends in place and row i of the template
// becomes row i of the product. An atom whose identity is not an element cannot be built and fails
// the call.
std::expected<ProductBuild, ReactionProductError> convert_template_to_mol(const QueryGraph& t, size_t j) {
  ProductBuild out;
  out.atoms.reserve(t.atoms.size());
  for (size_t i = 0; i < t.atoms.size(); ++i) {
    const auto& qa = t.atoms[i];
    if (!qa.identity.is_element()) {
      return std::unexpected(ReactionProductError::CarrierIdentity{
          model::query::NonElementAtomicNumber{qa.id, qa.identity.atomic_number()}});
    }
    Atom atom(qa.properties, atom_id(i), qa.identity.atomic_number());
    // These lists run parallel to the atoms and get an entry for each atom before any bond is
    // added.
    out.neighbor_lists.emplace_back();
    out.atom_origins.emplace_back();
    auto map = template_map_number(atom.properties, qa.id, ReactionRole::Product, j);
    if (!map) return std::unexpected(ReactionProductError::TemplateProperty{std::move(map).error()});
    if (*map) {
      // The number moves out of both places that can hold it, the property and the rare field, and
      // lives on as "old_mapno". The list per number allows several atoms to share one.
      out.map_number_atoms[**map].push_back(i);
      if (auto r = atom.properties.props.remove(kAtomMapKey); !r)
        return std::unexpected(ReactionProductError::AtomProperty{std::move(r).error()});
      atom.properties.set_rare(&model::AtomRareFields::atom_map, std::nullopt);
      if (auto r = set_int(atom.properties.props, "old_mapno", **map); !r) return std::unexpected(std::move(r).error());
    }
    auto flag = inversion_flag_of(qa.properties, qa.id);
    if (!flag) return std::unexpected(std::move(flag).error());
    // Only flag 4 takes the tag from the template. Otherwise, also without a flag, the atom starts
    // unspecified, and apply_inversion_flag can settle the tag from the reactant.
    atom.properties.chiral_tag = *flag == 4 ? qa.properties.chiral_tag : ChiralTag::Unspecified;
    if (auto r = apply_template_query_values(atom.properties.props, atom_id(i), atom.properties); !r)
      return std::unexpected(std::move(r).error());
    out.atoms.push_back(std::move(atom));
  }
  for (size_t k = 0; k < t.bonds.size(); ++k) {
    const auto& qb = t.bonds[k];
    const size_t b = qb.bond.begin.value, e = qb.bond.end.value;
    auto added = add_product_bond(out, b, e, qb.bond.order);
    if (!added) return std::unexpected(std::move(added).error());
    // Valid only until the next bond is added, as the vector may then move its storage.
    model::Bond& bond = out.bonds[*added];
    bond.direction = qb.bond.direction;
    if (qb.predicate_origin == model::query::PredicateOrigin::Explicit) {
      // Negations are peeled off first, so the kind of query beneath them decides.
      const model::query::BondQuery* p = &qb.predicate;
      while (p->op() == model::query::PredicateOp::Not && !p->children().empty()) p = &p->children()[0];
      // A single bond whose query is an alternative takes its order from its atoms: between two
      // aromatic atoms it becomes aromatic, otherwise it stays single.
      if (p->op() == model::query::PredicateOp::Or && qb.bond.order == BondOrder::Single) {
        const bool aromatic = out.atoms[b].properties.is_aromatic && out.atoms[e].properties.is_aromatic;
        bond.order = aromatic ? BondOrder::Aromatic : BondOrder::Single;
        bond.is_aromatic = aromatic;
      } else if (const auto* leaf = p->leaf_value();
                 leaf && std::holds_alternative<model::query::BondPredicate::Any>(leaf->leaf)) {
        if (auto r = bond.properties.insert("NullBond", PropertyValue::from_int(1)); !r)
          return std::unexpected(ReactionProductError::BondValue{model::properties::to_bond_property_error(std::move(r).error())});
      }
    }
    if (qb.bond.order == BondOrder::Double) {
      if (b >= t.atoms.size() || e >= t.atoms.size())
        return std::unexpected(invariant("convertTemplateToMol", "degree atom row out of range", std::nullopt, std::nullopt, k));
      // Each end needs another neighbor besides its double-bond partner for a cis or trans
      // arrangement to exist, hence at least two entries per row.
      if (t.adjacency[b].size() >= 2 && t.adjacency[e].size() >= 2) {
        auto at_begin = template_directed_bond(t, b);
        if (!at_begin) return std::unexpected(std::move(at_begin).error());
        bool both = false;
        if (*at_begin) {
          auto at_end = template_directed_bond(t, e);
          if (!at_end) return std::unexpected(std::move(at_end).error());
          both = at_end->has_value();
        }
        // The geometry is given only if both ends have a slash bond. C/C=C/C is left unmarked,
        // while C/C=CC has one at the first end only and is marked as unknown.
        if (!both) {
          if (auto r = bond.properties.insert("_UnknownStereoRxnBond", PropertyValue::from_int(1)); !r)
            return std::unexpected(ReactionProductError::BondValue{model::properties::to_bond_property_error(std::move(r).error())});
        }
      }
    }
    for (const auto& [key, value] : qb.bond.properties.iter()) {
      // Keys set above win over the template's own values.
      if (bond.properties.contains(key->view())) continue;
      if (auto r = bond.properties.insert(key->view(), *value); !r)
        return std::unexpected(ReactionProductError::BondValue{model::properties::to_bond_property_error(std::move(r).error())});
    }
  }
  return out;
}

// Template groups come first in the new list, followed by what is left of the product's groups.
// Product atoms are found through "old_mapno", so the product must come from
// convert_template_to_mol.
std::expected<void, ReactionProductError> copy_template_stereo_groups_to_mol(const QueryGraph& t, size_t j,
                                                                             ProductBuild& product) {
  if (t.stereo_groups.empty()) return {};
  const size_t n = product.atoms.size();
  std::vector<bool> marked(n, false);
  std::vector<model::StereoGroup> groups;
  for (const auto& group : t.stereo_groups) {
    std::vector<AtomId> atoms;
    bool dropped = false;
    for (AtomId a : group.atoms) {
      if (a.value >= t.atoms.size())
        return std::unexpected(invariant("copyTemplateStereoGroupsToMol", "template stereo atom missing", std::nullopt, a.value));
      auto map = template_map_number(t.atoms[a.value].properties, a, ReactionRole::Product, j);
      if (!map) return std::unexpected(ReactionProductError::TemplateProperty{std::move(map).error()});
      // A single atom without a usable map number drops the whole group rather than shrinking it.
      if (!*map || **map == 0) {
        dropped = true;
        break;
      }
      // The scan does not stop at the first hit, so product atoms that share the number all join
      // the group.
      for (size_t p = 0; p < n; ++p) {
        const PropertyValue* v = product.atoms[p].properties.props.get("old_mapno");
        if (v == nullptr) continue;
        auto old = model::properties::property_numeric::as_i32(*v);
        if (!old) return std::unexpected(ReactionProductError::PropertyInt{atom_id(p), "old_mapno", std::move(old).error()});
        if (*old == **map) {
          atoms.push_back(atom_id(p));
          marked[p] = true;
        }
      }
    }
    if (dropped || atoms.empty()) continue;
    auto made = model::StereoGroup::new_(group.kind, std::move(atoms), {});
    if (!made) return std::unexpected(ReactionProductError::StereoGroup{std::move(made).error()});
    made->id = group.id;
    groups.push_back(std::move(*made));
  }
  // Without any new group, the product's existing groups stand untouched.
  if (groups.empty()) return {};
  for (const auto& existing : product.stereo_groups) {
    std::vector<AtomId> kept;
    for (AtomId a : existing.atoms) {
      if (a.value >= n)
        return std::unexpected(invariant("copyTemplateStereoGroupsToMol", "existing stereo-group atom row missing", std::nullopt, a.value));
      if (!marked[a.value]) kept.push_back(a);
    }
    // Groups without marked atoms are taken over whole. Otherwise a group is rebuilt from the
    // rest: atoms 2, 5, 7 with 5 marked leave 2, 7, and a group with all atoms marked vanishes.
    if (kept.size() == existing.atoms.size()) {
      groups.push_back(existing);
    } else if (!kept.empty()) {
      auto made = model::StereoGroup::new_(existing.kind, std::move(kept), {});
      if (!made) return std::unexpected(ReactionProductError::StereoGroup{std::move(made).error()});
      made->id = existing.id;
      groups.push_back(std::move(*made));
    }
  }
  auto merged = model::sgroup::merge_absolute_stereo_groups(std::move(groups));
  if (!merged) return std::unexpected(ReactionProductError::StereoGroup{std::move(merged).error()});
  // Assigned last, so a failure above leaves the product's groups as they were.
  product.stereo_groups = std::move(*merged);
  return {};
}

std::expected<std::optional<int32_t>, ReactionProductError> inversion_flag(const Atom& atom) {
  return inversion_flag_of(atom.properties, atom.id);
}

// The flag must be present here; a missing one is an error, unlike in the in-place path, where it
// counts as 0.
std::expected<void, ReactionProductError> apply_inversion_flag(ChiralTag reactant_tag, Atom& product_atom) {
  auto flag = inversion_flag(product_atom);
  if (!flag) return std::unexpected(std::move(flag).error());
  if (!*flag) return std::unexpected(ReactionProductError::MissingProperty{product_atom.id, std::string(kInversionFlagKey)});
  ChiralTag& tag = product_atom.properties.chiral_tag;
  // The product atom does not start with the reactant's tag, so flags 0 and 2 have to copy it.
  // Flag 4 keeps the tag that convert_template_to_mol took from the template.
  switch (**flag) {
    case 0:
    case 2:
      tag = reactant_tag;
      break;
    case 1:
      if (reactant_tag == ChiralTag::TetrahedralCw) {
        tag = ChiralTag::TetrahedralCcw;
      } else if (reactant_tag == ChiralTag::TetrahedralCcw) {
        tag = ChiralTag::TetrahedralCw;
      } else {
        // Only the two tetrahedral tags can be swapped here; for others the product atom keeps its
        // present tag.
        write_diagnostic("unsupported chiral type on reactant atom ignored");
      }
      break;
    case 3:
      tag = ChiralTag::Unspecified;
      break;
    case 4:
      break;
    default:
      write_diagnostic("unrecognized chiral inversion/retention flag on product atom ignored");
  }
  return {};
}

// Does nothing if the elements differ, since the reactant's charge, isotope and hydrogens belong
// to another element.
void copy_reactant_atom_properties(Atom& p, const Atom& r) {
  if (p.element != r.element) return;
  auto& pp = p.properties;
  const auto& rp = r.properties;
  if (!pp.props.contains("_QueryFormalCharge")) pp.formal_charge = rp.formal_charge;
  if (!pp.props.contains("_QueryIsotope")) {
    pp.rare_for_edit().isotope = rp.rare().isotope;
    // A stored isotope of 0 is turned into an empty field, so that no isotope has a single form.
    if (pp.rare().isotope == 0) pp.rare_for_edit().isotope.reset();
  }
  // The reactant's hydrogen count fits only while the atom keeps its number of neighbors, so a
  // changed degree blocks the copy just as a count stated by the template does.
  if (!pp.props.contains("_ReactionDegreeChanged") && !pp.props.contains("_QueryHCount")) {
    pp.explicit_hydrogens = rp.explicit_hydrogens;
    pp.no_implicit = rp.no_implicit;
  }
}

// For values 4, 7, 9 and list 4, 9 the result is 7. It is empty when each value is in the list,
// which includes having no values.
std::optional<int64_t> first_value_not_in(std::span<const int64_t> values, std::span<const int64_t> list) {
  for (int64_t v : values)
    if (std::find(list.begin(), list.end(), v) == list.end()) return v;
  return std::nullopt;
}

}  // namespace brevantis::reactions::run
