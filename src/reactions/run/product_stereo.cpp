/*
 * Settles the stereo of the double bonds in a product under construction. update_stereo_bonds
 * walks the product's bonds and, for each double bond, tries sources in a fixed order: a marker
 * for unknown stereo, then directed single bonds at both ends, then the matching double bond of
 * the given reactant. The second source compares directions inside the product alone; the third
 * goes through the reactant-product atom mapping and may have to replace anchor atoms the reaction
 * removed. Both end in set_stereo, which records Cis or Trans with one anchor atom per end. Failed
 * consistency checks come back as errors, while stereo that merely cannot be carried over leaves
 * the function with success.
 */
#include <string>
#include <vector>

#include "model/properties/property_errors.hpp"
#include "model/properties/property_numeric.hpp"
#include "reactions/run/product_steps.hpp"
#include "reactions/run/validation.hpp"
#include "search/search_errors.hpp"

namespace brevantis::reactions::run {

using model::BondDirection;
using model::BondOrder;
using model::BondStereo;

namespace {

// The cast drops high bits unchecked, so a row must fit in 32 bits for the id to name the same
// atom.
AtomId atom_id(size_t i) { return AtomId(static_cast<uint32_t>(i)); }

// Only the two slanted directions say on which side a substituent lies; other direction values
// count as undirected here.
bool is_directed(BondDirection d) { return d == BondDirection::EndDownRight || d == BondDirection::EndUpRight; }

// Takes the first directed bond in neighbour-list order. None is a normal answer and makes the
// caller fall back to the reactant's stereo.
std::expected<std::optional<size_t>, ReactionProductError> neighboring_directed_bond(const ProductBuild& product,
                                                                                     size_t atom) {
  for (const auto& [n, b] : product.neighbor_lists[atom]) {
    if (b >= product.bonds.size())
      return std::unexpected(invariant("getNeighboringDirectedBond", "incident bond row missing", std::nullopt, atom, b));
    const auto& bond = product.bonds[b];
    // Double bonds are skipped, so the bond whose stereo is being worked out can never serve as
    // its own neighbour.
    if (bond.order != BondOrder::Double && is_directed(bond.direction)) return b;
  }
  return std::nullopt;
}

// Wraps the bond's own refusal of a stereo value or anchor pair as a BondValue error, so callers
// can return it directly.
std::expected<void, ReactionProductError> set_stereo(model::Bond& bond, BondStereo stereo,
                                                      containers::ThinVector<AtomId> atoms) {
  if (auto r = bond.set_stereo(stereo, std::move(atoms)); !r)
    return std::unexpected(ReactionProductError::BondValue{std::move(r).error()});
  return {};
}

// Turns the directions of sb, at the begin atom of pb, and eb, at its end atom, into Cis or Trans.
// Both rows index the bond table unchecked; neighboring_directed_bond has already bounded them.
std::expected<void, ReactionProductError> translate_directions(ProductBuild& product, size_t pb, size_t sb, size_t eb) {
  constexpr std::string_view kStage = "translateProductStereoBondDirections";
  if (pb >= product.bonds.size()) return std::unexpected(invariant(kStage, "no product bond", std::nullopt, std::nullopt, pb));
  const model::Bond& s = product.bonds[sb];
  const model::Bond& e = product.bonds[eb];
  if (!is_directed(s.direction) || !is_directed(e.direction))
    return std::unexpected(invariant(kStage, "Both neighboring bonds must have bond directions", std::nullopt, std::nullopt, pb));
  const AtomId pbegin = product.bonds[pb].begin, pend = product.bonds[pb].end;
  // other_atom only makes sense for an atom that is on the bond, so the neighbour lists are
  // checked against the bond records first.
  if (s.begin != pbegin && s.end != pbegin)
    return std::unexpected(invariant("Bond::getOtherAtomIdx", "bad index", std::nullopt, pbegin.value, sb));
  if (e.begin != pend && e.end != pend)
    return std::unexpected(invariant("Bond::getOtherAtomIdx", "bad index", std::nullopt, pend.value, eb));
  // The anchors are the far ends of the two directed bonds, and the Cis or Trans set below is
  // relative to exactly these atoms.
  const AtomId start_anchor = s.other_atom(pbegin), end_anchor = e.other_atom(pend);
  if (!product.bond_between(pbegin.value, start_anchor.value))
    return std::unexpected(invariant("Bond::setStereoAtoms", "bgnIdx not connected to begin atom of bond", std::nullopt, start_anchor.value, pb));
  if (!product.bond_between(pend.value, end_anchor.value))
    return std::unexpected(invariant("Bond::setStereoAtoms", "endIdx not connected to end atom of bond", std::nullopt, end_anchor.value, pb));
  // A direction reads from a bond's begin to its end atom, so each bond stored the other way round
  // flips the answer. In F/C=C/F the first bond ends at the double bond, the second starts there
  // and the directions are equal: false ^ true ^ false gives Trans. With F/C=C\F the directions
  // differ, all three terms are false and the result is Cis.
  const bool trans = (s.begin == pbegin) ^ (s.direction == e.direction) ^ (e.begin != pend);
  return set_stereo(product.bonds[pb], trans ? BondStereo::Trans : BondStereo::Cis, {start_anchor, end_anchor});
}

// The neighbour of a reactant atom with the highest CIP rank, none when a
// neighbour lacks a rank or the best rank is shared.
std::expected<std::optional<size_t>, ReactionProductError> highest_cip_neighbor(const model::TopologyBlock& topo,
                                                                                size_t atom, size_t other) {
  std::optional<size_t> best;
  std::optional<uint32_t> best_rank;
  bool tie = false;
  for (const auto& entry : topo.adjacency().neighbors(atom)) {
    const size_t n = entry.neighbor.value;
    // The atom across the double bond is no substituent and must not compete for the highest rank.
    if (n == other) continue;
    const model::properties::PropertyValue* v = topo.atoms()[n].properties.props.get("_CIPRank");
    // One unranked neighbour ends the search, since a highest rank among only some of the
    // substituents would not define Z or E.
    if (v == nullptr) return std::nullopt;
    auto rank = model::properties::property_numeric::as_u32(*v);
    // A rank that is present but does not read as unsigned 32-bit is an error, unlike a missing
    // one.
    if (!rank) return std::unexpected(ReactionProductError::PropertyUInt{atom_id(n), "_CIPRank", std::move(rank).error()});
    if (!best_rank || tie || *rank > *best_rank) {
      best = n;
      best_rank = *rank;
      tie = false;
    } else if (*rank == *best_rank) {
      best.reset();
      tie = true;
      write_diagnostic("Warning: duplicate CIP ranks found in findHighestCIPNeighbor()");
    }
  }
  if (tie) return std::nullopt;
  return best;
}

// The other substituent of a double-bond end.
std::expected<std::optional<size_t>, ReactionProductError> end_cap(const ReactantView& reactant, size_t atom,
                                                                   size_t other, size_t stereo_atom) {
  constexpr std::string_view kStage = "StereoBondEndCap";
  const model::TopologyBlock& topo = *reactant.topology;
  // Checked up front because anchors are later stored as 32-bit atom ids.
  if (stereo_atom > UINT32_MAX) return std::unexpected(ReactionProductError::RowOverflow{"stereo anchor", stereo_atom});
  if (atom >= topo.atom_count()) return std::unexpected(invariant(kStage, "no atom", atom));
  if (other >= topo.atom_count()) return std::unexpected(invariant(kStage, "no other double-bond atom", other));
  const auto& props = topo.atoms()[atom].properties;
  int64_t implicit = 0;
  // Atoms flagged no_implicit count zero implicit hydrogens and need no valence data. For the
  // others the reactant must bring a computed, non-negative count, otherwise the hydrogen total
  // cannot be trusted and the call fails.
  if (!props.no_implicit) {
    if (reactant.valences == nullptr || atom >= reactant.valences->implicit_hydrogens.size() ||
        reactant.valences->implicit_hydrogens[atom] < 0) {
      return std::unexpected(ReactionProductError::StereoGetter{
          atom_id(atom), search::MatchError::QueryContext{search::MatchContextError::ValencePrecondition{
                             atom, "implicit_hydrogens", "getValence(IMPLICIT)"}}});
    }
    implicit = reactant.valences->implicit_hydrogens[atom];
  }
  const auto row = topo.adjacency().neighbors(atom);
  // The row includes the double-bond partner, so an end may have at most three neighbours,
  // hydrogens included. A =CH- carbon gives 0 explicit + 1 implicit + 2 rows = 3 and passes.
  if (props.explicit_hydrogens + implicit + static_cast<int64_t>(row.size()) >= 4)
    return std::unexpected(invariant(kStage, "Stereo Bond extremes must have less than four neighbors", atom));
  for (const auto& entry : row) {
    const size_t n = entry.neighbor.value;
    if (n >= topo.atom_count()) return std::unexpected(invariant(kStage, "non-anchor atom row out of range", n));
    if (n != other && n != stereo_atom) return n;
  }
  return std::nullopt;
}

// Picks which product copy of a reactant atom to use, as one reactant atom can map to several
// product atoms. Here anchor is the product's double-bond end, and the copy bonded to it wins.
std::expected<size_t, ReactionProductError> anchor_index(const ProductBuild& product, size_t anchor,
                                                         const std::vector<size_t>& candidates) {
  // A single candidate is returned without a bond check; forward_reactant_stereo tests the bond
  // itself and treats its absence as lost stereo, not as an error.
  if (candidates.size() == 1) return candidates[0];
  if (anchor >= product.neighbor_lists.size())
    return std::unexpected(invariant("reactProdMapAnchorIdx", "atom row out of range", std::nullopt, anchor));
  for (size_t c : candidates)
    if (product.bond_between(anchor, c)) return c;
  return std::unexpected(invariant("reactProdMapAnchorIdx", "match not found", std::nullopt, anchor));
}

// Carries the stereo of reactant bond rb to product bond pb. It finds an anchor for each reactant
// end, orders them as the product bond runs, maps them into the product and flips Cis and Trans
// when exactly one anchor had to be replaced.
std::expected<void, ReactionProductError> forward_reactant_stereo(ProductBuild& product, size_t pb,
                                                                  const ReactantView& reactant, size_t rb,
                                                                  const ReactantProductMapping& mapping) {
  constexpr std::string_view kStage = "forwardReactantBondStereo";
  const model::TopologyBlock& topo = *reactant.topology;
  const model::Bond& r = topo.bonds()[rb];
  // A reactant bond without stereo leaves whatever the product bond already holds.
  if (r.stereo == BondStereo::None) return {};
  if (r.stereo == BondStereo::Any) {
    product.bonds[pb].stereo = BondStereo::Any;
    return {};
  }
  const size_t rbegin = r.begin.value, rend = r.end.value;
  std::optional<size_t> a1, a2;
  // Stored anchors take precedence; the first belongs to the begin atom, the second to the end
  // atom. CIP ranks serve only Z and E, which are defined by them, so Cis or Trans without anchors
  // cannot be resolved.
  if (r.stereo_atoms.size() == 2) {
    a1 = r.stereo_atoms[0].value;
    a2 = r.stereo_atoms[1].value;
  } else if (r.stereo == BondStereo::Z || r.stereo == BondStereo::E) {
    auto x = highest_cip_neighbor(topo, rbegin, rend);
    if (!x) return std::unexpected(std::move(x).error());
    auto y = highest_cip_neighbor(topo, rend, rbegin);
    if (!y) return std::unexpected(std::move(y).error());
    // Both ends or neither: a single anchor does not fix a configuration.
    if (*x && *y) {
      a1 = *x;
      a2 = *y;
    }
  } else {
    write_diagnostic("Unable to assign stereo atoms for bond " + std::to_string(rb));
  }
  if (!a1 || !a2) {
    write_diagnostic(
        "WARNING: neither stereo atoms nor CIP codes found for double bond. Stereochemistry info will not be "
        "propagated to product.");
    product.bonds[pb].stereo = BondStereo::None;
    product.bonds[pb].stereo_atoms.clear();
    return {};
  }
  // The caps are the other substituents, looked up on the reactant while a1 still belongs to
  // rbegin and a2 to rend.
  auto c1 = end_cap(reactant, rbegin, rend, *a1);
  if (!c1) return std::unexpected(std::move(c1).error());
  auto c2 = end_cap(reactant, rend, rbegin, *a2);
  if (!c2) return std::unexpected(std::move(c2).error());
  const size_t pbegin = product.bonds[pb].begin.value, pend = product.bonds[pb].end.value;
  const auto pr = mapping.product_to_reactant.find(pbegin);
  if (pr == mapping.product_to_reactant.end()) return std::unexpected(invariant(kStage, "product begin atom missing", std::nullopt, pbegin, pb));
  if (mapping.product_to_reactant.find(pend) == mapping.product_to_reactant.end())
    return std::unexpected(invariant(kStage, "product end atom missing", std::nullopt, pend, pb));
  std::optional<size_t> cap1 = *c1, cap2 = *c2;
  // The product bond may run opposite to the reactant bond. Anchors and caps are swapped together,
  // so that index 1 means the product's begin atom from here on.
  if (pr->second == rend) {
    std::swap(a1, a2);
    std::swap(cap1, cap2);
  } else if (pr->second != rbegin) {
    return std::unexpected(invariant(kStage, "Reactant and Product bond ends do not match", pr->second, pbegin, pb));
  }
  // Finds the product atoms for one end: those of the anchor if it survived, else those of the
  // cap, with swapped set because the cap lies on the opposite side of the double bond.
  const auto side = [&](size_t anchor, std::optional<size_t> cap, bool& swapped) -> const std::vector<size_t>* {
    if (auto it = mapping.reactant_to_product.find(anchor); it != mapping.reactant_to_product.end() && !it->second.empty()) {
      swapped = false;
      return &it->second;
    }
    if (cap) {
      if (auto it = mapping.reactant_to_product.find(*cap); it != mapping.reactant_to_product.end() && !it->second.empty()) {
        swapped = true;
        return &it->second;
      }
    }
    return nullptr;
  };
  bool swapped1 = false, swapped2 = false;
  const std::vector<size_t>* list1 = side(*a1, cap1, swapped1);
  const std::vector<size_t>* list2 = side(*a2, cap2, swapped2);
  // With neither substituent of an end in the product there is nothing to refer to, and the
  // product bond stays as it is.
  if (list1 == nullptr || list2 == nullptr) return {};
  auto p1 = anchor_index(product, pbegin, *list1);
  if (!p1) return std::unexpected(std::move(p1).error());
  auto p2 = anchor_index(product, pend, *list2);
  if (!p2) return std::unexpected(std::move(p2).error());
  // Mapped rows are bounded before they are used in bond lookups and narrowed to ids.
  if (*p1 >= product.atoms.size() || *p2 >= product.atoms.size()) {
    const size_t bad = *p1 >= product.atoms.size() ? *p1 : *p2;
    return std::unexpected(ReactionProductError::TopologyEdit{
        model::topology::TopologyEditError::AtomOutOfRange{atom_id(bad), product.atoms.size()}});
  }
  if (!product.bond_between(pbegin, *p1) || !product.bond_between(pend, *p2)) {
    write_diagnostic("stereo atoms in input cannot be mapped to output (atoms are no longer bonded)");
    return {};
  }
  // Two replaced anchors cancel out and one inverts. A Z bond with only its first anchor replaced
  // has same == false and cis_like == true, giving Trans; an E bond in that case gives Cis.
  const bool same = swapped1 == swapped2;
  const bool cis_like = r.stereo == BondStereo::Z || r.stereo == BondStereo::Cis;
  const BondStereo stereo = cis_like == same ? BondStereo::Cis : BondStereo::Trans;
  return set_stereo(product.bonds[pb], stereo, {atom_id(*p1), atom_id(*p2)});
}

}  // namespace

// Visits every product bond but reads stereo only from the reactant passed in; a double bond whose
// ends do not both map to atoms in the mapping is skipped unless an earlier source settled it.
std::expected<void, ReactionProductError> update_stereo_bonds(ProductBuild& product, const ReactantView& reactant,
                                                              const ReactantProductMapping& mapping) {
  const model::TopologyBlock& topo = *reactant.topology;
  for (size_t b = 0; b < product.bonds.size(); ++b) {
    if (product.bonds[b].order != BondOrder::Double) continue;
    // The marker outranks directions and reactant stereo. It is removed once applied, so it does
    // not stay on the product bond.
    if (product.bonds[b].properties.contains("_UnknownStereoRxnBond")) {
      product.bonds[b].stereo = BondStereo::None;
      product.bonds[b].stereo_atoms.clear();
      if (auto r = product.bonds[b].properties.remove("_UnknownStereoRxnBond"); !r)
        return std::unexpected(ReactionProductError::BondValue{model::properties::to_bond_property_error(std::move(r).error())});
      continue;
    }
    const size_t begin = product.bonds[b].begin.value, end = product.bonds[b].end.value;
    auto s = neighboring_directed_bond(product, begin);
    if (!s) return std::unexpected(std::move(s).error());
    auto e = neighboring_directed_bond(product, end);
    if (!e) return std::unexpected(std::move(e).error());
    // Directions are needed at both ends; one alone says nothing about the relative sides.
    if (*s && *e) {
      if (auto r = translate_directions(product, b, **s, **e); !r) return r;
      continue;
    }
    const auto rb = mapping.product_to_reactant.find(begin);
    const auto re = mapping.product_to_reactant.find(end);
    if (rb == mapping.product_to_reactant.end() || re == mapping.product_to_reactant.end()) continue;
    if (rb->second >= topo.atom_count())
      return std::unexpected(invariant("updateStereoBonds", "reactant adjacency row missing", rb->second, begin));
    // The two mapped atoms need not be bonded in the reactant, so the bond is searched for among
    // the begin atom's neighbours.
    std::optional<size_t> rbond;
    for (const auto& entry : topo.adjacency().neighbors(rb->second)) {
      if (entry.neighbor.value != re->second) continue;
      if (entry.bond.value >= topo.bond_count())
        return std::unexpected(invariant("updateStereoBonds", "reactant bond row missing", rb->second, begin, entry.bond.value));
      rbond = entry.bond.value;
      break;
    }
    // A double bond the reaction formed, from no bond or one of another order, has no reactant
    // stereo to inherit.
    if (!rbond || topo.bonds()[*rbond].order != BondOrder::Double) continue;
    if (auto r = forward_reactant_stereo(product, b, reactant, *rbond, mapping); !r) return r;
  }
  return {};
}

}  // namespace brevantis::reactions::run
