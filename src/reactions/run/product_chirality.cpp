#include <algorithm>
#include <vector>

#include "reactions/run/product_steps.hpp"
#include "reactions/run/template_atoms.hpp"
#include "stereo/chirality_inversion.hpp"
#include "stereo/stereo_order.hpp"

namespace brevantis::reactions::run {

using model::ChiralTag;

namespace {

constexpr int64_t kNoCounterpart = -1;

std::expected<void, ReactionProductError> invert(model::Atom& atom) {
  if (auto r = stereo::invert_chirality(atom); !r)
    return std::unexpected(ReactionProductError::StereoOrder{std::move(r).error()});
  return {};
}

// Swap count between two orders of the same bond ids (as signed values).
std::expected<uint32_t, ReactionProductError> swaps(std::span<const int64_t> reference, std::span<const int64_t> probe) {
  std::vector<size_t> p(reference.begin(), reference.end()), q(probe.begin(), probe.end());
  auto n = stereo::stereo_order::permutation_swap_count(p, q);
  if (!n) return std::unexpected(ReactionProductError::StereoOrder{std::move(n).error()});
  return *n;
}

}  // namespace

std::expected<void, ReactionProductError> check_and_correct_chirality_of_matching_atoms_in_product(
    const ReactantView& reactant, size_t r, ProductBuild& product, const ReactantProductMapping& mapping) {
  constexpr std::string_view kStage = "checkAndCorrectChiralityOfMatchingAtomsInProduct";
  const auto copies = mapping.reactant_to_product.find(r);
  if (copies == mapping.reactant_to_product.end()) return {};
  const model::TopologyBlock& topo = *reactant.topology;
  for (size_t p : copies->second) {
    if (p >= product.atoms.size()) return std::unexpected(invariant(kStage, "product atom row missing", r, p));
    if (r >= topo.atom_count()) return std::unexpected(invariant(kStage, "reactant atom row missing", r, p));
    auto flag = inversion_flag(product.atoms[p]);
    if (!flag) return std::unexpected(std::move(flag).error());
    const ChiralTag tr = topo.atoms()[r].properties.chiral_tag;
    if (!is_specified_chirality(tr) || (*flag && **flag > 2)) continue;
    const auto row = topo.adjacency().neighbors(r);
    const size_t dr = row.size();
    if (dr < 3) continue;
    if (p >= product.neighbor_lists.size()) return std::unexpected(invariant(kStage, "product adjacency row missing", r, p));
    const auto& plist = product.neighbor_lists[p];
    const size_t dp = plist.size();
    if (dp < 3 || dr > dp || dp > dr + 1) continue;
    std::vector<int64_t> reactant_order;
    for (const auto& entry : row) {
      if (entry.bond.value >= topo.bond_count()) return std::unexpected(invariant(kStage, "reactant bond row missing", r, p, entry.bond.value));
      reactant_order.push_back(entry.bond.value);
    }
    std::vector<int64_t> product_order;
    size_t unmatched = 0;
    for (const auto& [q, bond] : plist) {
      int64_t id = kNoCounterpart;
      if (auto x = mapping.product_to_reactant.find(q); x != mapping.product_to_reactant.end()) {
        for (const auto& entry : row) {
          if (entry.neighbor.value != x->second) continue;
          if (entry.bond.value >= topo.bond_count())
            return std::unexpected(invariant(kStage, "expected reactant bond not found", r, p, entry.bond.value));
          id = entry.bond.value;
          break;
        }
      }
      if (id == kNoCounterpart) ++unmatched;
      product_order.push_back(id);
    }
    if (unmatched > 1) continue;
    const auto slot = std::find(product_order.begin(), product_order.end(), kNoCounterpart);
    if (dp == dr) {
      if (slot != product_order.end()) {
        if (auto missing = first_value_not_in(reactant_order, product_order)) *slot = *missing;
      }
      if (std::find(product_order.begin(), product_order.end(), kNoCounterpart) != product_order.end())
        return std::unexpected(invariant(kStage, "extra unmapped atom", r, p));
    } else {
      if (slot == product_order.end()) return std::unexpected(invariant(kStage, "extra unmapped atom", r, p));
      product_order.erase(slot);
    }
    product.atoms[p].properties.chiral_tag = tr;
    auto n = swaps(reactant_order, product_order);
    if (!n) return std::unexpected(std::move(n).error());
    auto again = inversion_flag(product.atoms[p]);
    if (!again) return std::unexpected(std::move(again).error());
    const bool odd = (*n % 2) == 1;
    const bool flag_inverts = *again && **again == 1;
    if (odd != flag_inverts) {
      if (auto inv = invert(product.atoms[p]); !inv) return inv;
    }
  }
  return {};
}

std::expected<void, ReactionProductError> check_and_correct_chirality_of_product(
    std::span<const size_t> chiral_atoms, const ReactantView& reactant, ProductBuild& product,
    const ReactantProductMapping& mapping) {
  constexpr std::string_view kStage = "checkAndCorrectChiralityOfProduct";
  const model::TopologyBlock& topo = *reactant.topology;
  for (size_t c : chiral_atoms) {
    if (c >= topo.atom_count()) return std::unexpected(invariant(kStage, "reactant atom row missing", c));
    const ChiralTag tc = topo.atoms()[c].properties.chiral_tag;
    if (tc == ChiralTag::Unspecified) return std::unexpected(invariant(kStage, "missing atom chirality.", c));
    const auto row = topo.adjacency().neighbors(c);
    const auto copies = mapping.reactant_to_product.find(c);
    if (copies == mapping.reactant_to_product.end()) continue;
    for (size_t k = 0; k < copies->second.size(); ++k) {
      const size_t p = copies->second[k];
      if (p >= product.atoms.size()) return std::unexpected(invariant(kStage, "product atom row missing", c, p));
      if (product.atoms[p].properties.chiral_tag != tc)
        return std::unexpected(invariant(kStage, "invalid product chirality.", c, p));
      if (p >= product.neighbor_lists.size()) return std::unexpected(invariant(kStage, "product adjacency row missing", c, p));
      const auto& plist = product.neighbor_lists[p];
      if (plist.size() != row.size()) {
        product.atoms[p].properties.chiral_tag = ChiralTag::Unspecified;
        continue;
      }
      if (tc != ChiralTag::TetrahedralCw && tc != ChiralTag::TetrahedralCcw) continue;
      std::vector<int64_t> new_order;
      for (const auto& entry : row) {
        if (entry.bond.value >= topo.bond_count()) return std::unexpected(invariant(kStage, "reactant bond row missing", c, p, entry.bond.value));
        const model::Bond& rb = topo.bonds()[entry.bond.value];
        if (rb.begin.value != c && rb.end.value != c)
          return std::unexpected(invariant("Bond::getOtherAtomIdx", "bad index", c, p, entry.bond.value));
        const size_t other = rb.other_atom(AtomId(static_cast<uint32_t>(c))).value;
        const auto other_copies = mapping.reactant_to_product.find(other);
        if (other_copies == mapping.reactant_to_product.end() || other_copies->second.empty())
          return std::unexpected(invariant(kStage, "other atom from bond not mapped.", other, p));
        if (other_copies->second.size() <= k)
          return std::unexpected(invariant(kStage, "other atom product copy missing", other, p));
        const size_t oc = other_copies->second[k];
        std::optional<size_t> found;
        for (const auto& [q, bond] : plist)
          if (q == oc) found = bond;
        if (!found) return std::unexpected(invariant(kStage, "no matching bond found in product", other, p));
        if (*found >= product.bonds.size()) return std::unexpected(invariant(kStage, "product bond row missing", other, p, *found));
        new_order.push_back(static_cast<int64_t>(*found));
      }
      std::vector<int64_t> current;
      for (const auto& [q, bond] : plist) {
        if (bond >= product.bonds.size()) return std::unexpected(invariant("Atom::getPerturbationOrder", "product bond row missing", c, p, bond));
        current.push_back(static_cast<int64_t>(bond));
      }
      auto n = swaps(new_order, current);
      if (!n) return std::unexpected(std::move(n).error());
      if (*n % 2 == 1) {
        if (auto inv = invert(product.atoms[p]); !inv) return inv;
      }
    }
  }
  return {};
}

}  // namespace brevantis::reactions::run
