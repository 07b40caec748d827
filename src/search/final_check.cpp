/*
 * Decides whether a complete atom mapping is accepted, rejected or reported as an error. Checks
 * run in a fixed order: generic group labels, the caller's own test, the duplicate lookup, then
 * stereo, and an accepted atom set is recorded last. Stereo compares tetrahedral centres first and
 * collects outcomes for atoms in stereo groups, which the enhanced-stereo step then judges group
 * by group before double bonds are compared. Broken mappings, such as bad lengths or unmapped
 * neighbours, come back as MatchError, separate from an ordinary rejection.
 */
#include "search/final_check.hpp"

#include <string>

#include "diagnostics/try.hpp"
#include "model/properties/property_errors.hpp"
#include "model/properties/property_text_errors.hpp"
#include "model/properties/property_value.hpp"
#include "search/generic_groups.hpp"
#include "stereo/stereo_errors.hpp"
#include "stereo/stereo_order.hpp"

namespace brevantis::search::matcher {
namespace {

using model::BondStereo;
using model::ChiralTag;
using model::StereoGroupKind;

bool tetrahedral(ChiralTag tag) {
  return tag == ChiralTag::TetrahedralCw || tag == ChiralTag::TetrahedralCcw;
}

// The first bond of `row` joining its atom to `other`.
std::optional<size_t> bond_to(std::span<const AdjacencyEntry> row, size_t other) {
  for (const AdjacencyEntry& e : row)
    if (e.neighbor.value == other) return e.bond.value;
  return std::nullopt;
}

std::expected<bool, MatchError> generic_groups_pass(const MatchTarget& target,
                                                    const model::query::QueryGraph& query,
                                                    std::span<const uint32_t> target_atoms) {
  // Marks the matched target atoms, so that a group test explores just the part of the target
  // outside the match.
  std::vector<uint8_t> mask(target.atom_count(), 0);
  for (uint32_t t : target_atoms) mask[t] = 1;
  for (size_t q = 0; q < query.atoms.size(); ++q) {
    // A label is tested on atoms with at most one query neighbour; one on an atom inside the
    // query's skeleton is ignored.
    if (q < query.adjacency.size() && query.adjacency[q].size() >= 2) continue;
    const model::properties::PropertyValue* label =
        query.atoms[q].properties.props.get("_QueryAtomGenericLabel");
    if (label == nullptr) continue;
    // A label that is not a string is an error, not a mismatch.
    auto text = label->as_string();
    if (!text) return std::unexpected(MatchError::PropertyString{
        model::properties::PropertyProjectionError::UnsupportedKind{label->kind()}});
    generic_groups::GroupTest test = generic_groups::find_group((*text)->view());
    // An unknown label yields no test and so puts no constraint on the mapping.
    if (test != nullptr && !test(target, target_atoms[q], mask)) return false;
  }
  return true;
}

// Parity agreement of one tetrahedral query atom with its image; nullopt
// when the image carries no tetrahedral tag and unspecified targets pass.
std::expected<std::optional<bool>, MatchError> chirality_agrees(
    const MatchTarget& target, const model::query::QueryGraph& query, const SubstructMatchParams& params,
    std::span<const uint32_t> query_atoms, std::span<const uint32_t> target_atoms, size_t q, size_t t) {
  const model::Atom& ta = target.topology->atoms()[t];
  if (!tetrahedral(ta.properties.chiral_tag)) {
    if (params.specified_stereo_query_matches_unspecified) return std::optional<bool>();
    return false;
  }
  const auto& q_row = query.adjacency[q];
  const auto t_row = target.topology->adjacency().neighbors(t);
  // An image with fewer bonds than the query centre cannot carry all its neighbours, so this is a
  // mismatch and not an error. It also keeps the size difference used for padding below from
  // wrapping around.
  if (t_row.size() < q_row.size()) return false;
  std::vector<size_t> query_list;
  std::vector<size_t> target_list;
  // Builds two parallel lists in mapping order: entry k holds a query bond of the centre and the
  // target bond it maps to. Positions that are not neighbours on both sides are skipped, and the
  // loop ends once each query bond has a partner.
  for (size_t pos = 0; pos < query_atoms.size() && query_list.size() < q_row.size(); ++pos) {
    const size_t qn = query_atoms[pos];
    const size_t tn = target_atoms[pos];
    std::optional<size_t> qb;
    for (auto [nbr, bond] : q_row)
      if (nbr == qn) {
        qb = bond;
        break;
      }
    std::optional<size_t> tb = bond_to(t_row, tn);
    if (!qb || !tb) continue;
    query_list.push_back(*qb);
    target_list.push_back(*tb);
  }
  // Falling short means that a neighbour of the centre is unmapped or its image is not bonded to
  // `t`, which a complete mapping should rule out.
  if (query_list.size() < q_row.size())
    return std::unexpected(MatchError::FinalCheckInvariant{"missing matches", q});
  if (query_list.size() != target_list.size())
    return std::unexpected(MatchError::FinalCheckInvariant{"bad matches", q});
  for (size_t b : query_list)
    if (b > UINT32_MAX)
      return std::unexpected(MatchError::StereoOrder{stereo::StereoOrderError::BondIndexSourceWidth{b}});
  std::vector<size_t> q_order;
  for (auto [nbr, bond] : q_row) q_order.push_back(bond);
  // A chiral tag is relative to the atom's own bond order, so what matters is whether mapping
  // order differs from it by an even or odd permutation. With row bonds 0, 1, 2 and mapping order
  // 1, 0, 2 there is one swap, so the parity is odd.
  auto q_swaps = stereo::stereo_order::permutation_swap_count(query_list, q_order);
  if (!q_swaps) return std::unexpected(MatchError::StereoOrder{std::move(q_swaps).error()});
  // Target bonds outside the match all become one placeholder.
  constexpr size_t kPlaceholder = SIZE_MAX;
  std::vector<size_t> t_order;
  for (const AdjacencyEntry& e : t_row) {
    const size_t b = e.bond.value;
    t_order.push_back(
        std::find(target_list.begin(), target_list.end(), b) != target_list.end() ? b : kPlaceholder);
  }
  // Pads the matched bonds so that both lists hold the same elements. For target row 4, 5, 6, 7
  // and matched bonds 5, 4, 7, with P as placeholder, 5, 4, 7, P is compared with 4, 5, P, 7: two
  // swaps, even.
  target_list.resize(target_list.size() + (t_row.size() - q_row.size()), kPlaceholder);
  auto t_swaps = stereo::stereo_order::permutation_swap_count(target_list, t_order);
  if (!t_swaps) return std::unexpected(MatchError::StereoOrder{std::move(t_swaps).error()});
  const bool tags_equal = query.atoms[q].properties.chiral_tag == ta.properties.chiral_tag;
  const bool same_evenness = (*q_swaps % 2) == (*t_swaps % 2);
  // Equal tags agree when both parities are the same, and opposite tags agree when they differ,
  // since one odd permutation inverts the handedness.
  return std::optional<bool>(tags_equal == same_evenness);
}

// Z and Cis, like E and Trans, have to compare equal in double_bond_agrees, whichever form the
// query and the target were stored in.
BondStereo normalised(BondStereo s) {
  if (s == BondStereo::Z) return BondStereo::Cis;
  if (s == BondStereo::E) return BondStereo::Trans;
  return s;
}

// One candidate mapping and what its stereo checks read.
struct MappingCheck {
  // The object borrows everything through references and spans, so it must not outlive the
  // final_check call that builds it.
  const MatchTarget& target;
  const model::query::QueryGraph& query;
  const SubstructMatchParams& params;
  std::span<const uint32_t> query_atoms;
  std::span<const uint32_t> target_atoms;
  const TargetGroupMap& groups;
  // The number of query atoms, and also the length of both spans; final_check verifies this first,
  // so loops over positions need no further length check.
  size_t n;
  size_t target_count;

  // The image of a query atom, found at its position in the mapping (the
  // last such position); SIZE_MAX when it is not mapped.
  size_t image_of(AtomId q) const {
    size_t image = SIZE_MAX;
    for (size_t pos = 0; pos < n; ++pos)
      if (query_atoms[pos] == q.value) image = target_atoms[pos];
    return image;
  }

  // The image at the first position mapping `q`.
  size_t first_image_of(AtomId q) const {
    for (size_t pos = 0; pos < n; ++pos)
      if (query_atoms[pos] == q.value) return size_t{target_atoms[pos]};
    return SIZE_MAX;
  }

  // Called before the uniqueness key is made, so an out-of-range target index is reported as an
  // error and never enters the set of accepted matches.
  std::expected<void, MatchError> check_target_indices() const {
    for (size_t pos = 0; pos < n; ++pos) {
      const size_t t = target_atoms[pos];
      if (t >= target_count)
        return std::unexpected(MatchError::FinalCheckMappingIndex{"target", pos, t, target_count});
    }
    return {};
  }

  // Checks every tetrahedral query centre. The outcome at an atom of an Or
  // or And group is recorded in `outcomes` (true: matched as stored) for the
  // group check; a disagreement elsewhere rejects the mapping.
  std::expected<bool, MatchError> centres_agree(std::unordered_map<uint32_t, bool>& outcomes) const {
    for (size_t pos = 0; pos < n; ++pos) {
      const size_t q = query_atoms[pos];
      const size_t t = target_atoms[pos];
      // Both indices are checked before they are used to index the query and target tables.
      if (q >= n) return std::unexpected(MatchError::FinalCheckMappingIndex{"query", pos, q, n});
      if (t >= target_count)
        return std::unexpected(MatchError::FinalCheckMappingIndex{"target", pos, t, target_count});
      // A tagged query atom with fewer than three bonds puts no constraint on the target.
      if (query.adjacency[q].size() < 3 || !tetrahedral(query.atoms[q].properties.chiral_tag)) continue;
      const std::optional<bool> agrees =
          BV_TRY(chirality_agrees(target, query, params, query_atoms, target_atoms, q, t));
      // An unspecified image leaves no outcome, so the group check treats it as absent.
      if (!agrees) continue;
      // A grouped centre may match inverted as long as its whole group does, which cannot be
      // judged one atom at a time, so the result is stored. If `groups` is empty, each
      // disagreement rejects at once.
      if (groups.contains(static_cast<uint32_t>(t))) {
        outcomes[static_cast<uint32_t>(t)] = *agrees;
      } else if (!*agrees) {
        return false;
      }
    }
    return true;
  }

  // The query's Or and And group of each image of a grouped query atom;
  // nullopt when an image lies outside the target's groups or an And atom
  // falls in a group of another kind.
  std::optional<std::unordered_map<uint32_t, size_t>> query_groups_of_images() const {
    const auto& target_groups = target.topology->stereo_groups();
    std::unordered_map<uint32_t, size_t> query_group_of;
    for (size_t g = 0; g < query.stereo_groups.size(); ++g) {
      const auto& group = query.stereo_groups[g];
      if (group.kind != StereoGroupKind::Or && group.kind != StereoGroupKind::And) continue;
      for (AtomId a : group.atoms) {
        if (a.value >= n) continue;
        const size_t image = image_of(a);
        auto it = groups.find(static_cast<uint32_t>(image));
        if (it == groups.end()) return std::nullopt;
        // The stored position indexes the target's stereo groups, so `groups` must have been built
        // from this same target. An Or query atom accepts an Or or an And group, whereas an And
        // query atom needs an And group.
        if (group.kind == StereoGroupKind::And && target_groups[it->second].kind != StereoGroupKind::And)
          return std::nullopt;
        query_group_of[static_cast<uint32_t>(image)] = g;
      }
    }
    return query_group_of;
  }

  // Each target Or or And group matched all one way, and its matched atoms
  // come from one query group or from none.
  bool target_groups_consistent(const std::unordered_map<uint32_t, bool>& outcomes,
                                const std::unordered_map<uint32_t, size_t>& query_group_of) const {
    // With target group {3, 7}, outcomes true and false reject the mapping, while false and false
    // pass as the inverted form. Atoms without an outcome are skipped, and groups of other kinds
    // are not judged here.
    for (const auto& group : target.topology->stereo_groups()) {
      if (group.kind != StereoGroupKind::Or && group.kind != StereoGroupKind::And) continue;
      std::optional<bool> outcome;
      std::optional<size_t> query_group;
      bool any_in_query_group = false;
      bool any_outside = false;
      for (AtomId a : group.atoms) {
        auto o = outcomes.find(a.value);
        if (o == outcomes.end()) continue;
        if (outcome && *outcome != o->second) return false;
        outcome = o->second;
        auto qg = query_group_of.find(a.value);
        if (qg == query_group_of.end()) {
          any_outside = true;
        } else {
          // One target group may not serve two query groups, because they could then no longer
          // vary independently.
          if (query_group && *query_group != qg->second) return false;
          query_group = qg->second;
          any_in_query_group = true;
        }
      }
      // Nor may it mix atoms of a query group with centres the query leaves ungrouped.
      if (any_in_query_group && any_outside) return false;
    }
    return true;
  }

  bool enhanced_stereo_agrees(const std::unordered_map<uint32_t, bool>& outcomes) const {
    // Needed even without outcomes, since a grouped query atom whose image lies in no target group
    // already rejects the mapping.
    const auto query_group_of = query_groups_of_images();
    if (!query_group_of) return false;
    return outcomes.empty() || target_groups_consistent(outcomes, *query_group_of);
  }

  std::expected<size_t, MatchError> endpoint_image(AtomId q, const char* endpoint) const {
    const size_t image = image_of(q);
    // An unmapped atom gives SIZE_MAX and therefore fails this range test as well.
    if (image >= target_count)
      return std::unexpected(MatchError::FinalCheckBondEndpoint{"target", endpoint, image, target_count});
    return image;
  }

  // The configuration of query double bond `qb` against its image's.
  std::expected<bool, MatchError> double_bond_agrees(size_t qb) const {
    const model::Bond& bond = query.bonds[qb].bond;
    // Relies on the enum placing unspecified values at or below Any. Such a query bond, or one
    // without two reference atoms, accepts any image.
    if (bond.order != model::BondOrder::Double || bond.stereo <= BondStereo::Any ||
        bond.stereo_atoms.size() != 2)
      return true;
    const size_t begin = BV_TRY(endpoint_image(bond.begin, "begin"));
    const size_t end = BV_TRY(endpoint_image(bond.end, "end"));
    std::optional<size_t> tb = bond_to(target.topology->adjacency().neighbors(begin), end);
    if (!tb) return std::unexpected(MatchError::FinalCheckMissingBond{qb, begin, end});
    const model::Bond& t = target.topology->bonds()[*tb];
    // The image of a double query bond may have another order, for example aromatic, and then has
    // no configuration to compare.
    if (t.order != model::BondOrder::Double) return true;
    if (!params.specified_stereo_query_matches_unspecified && t.stereo <= BondStereo::Any) return false;
    if (t.stereo_atoms.size() != 2) return true;
    const size_t q0 = first_image_of(bond.stereo_atoms[0]);
    const size_t q1 = first_image_of(bond.stereo_atoms[1]);
    int holds = 0;
    // The target bond may be stored in the opposite direction to the query's, in which case its
    // two reference atoms trade places.
    if (t.begin.value == begin) {
      holds += t.stereo_atoms[0].value == q0 ? 1 : 0;
      holds += t.stereo_atoms[1].value == q1 ? 1 : 0;
    } else {
      holds += t.stereo_atoms[1].value == q0 ? 1 : 0;
      holds += t.stereo_atoms[0].value == q1 ? 1 : 0;
    }
    // Agreement is a matter of parity. Both references equal and the same configuration give 2,
    // which passes; one reference changed and the configuration flipped give 1 + 1, which also
    // passes; one reference changed alone gives 1 and rejects.
    holds += normalised(t.stereo) != normalised(bond.stereo) ? 1 : 0;
    return holds % 2 == 0;
  }

  std::expected<bool, MatchError> stereo_agrees() const {
    std::unordered_map<uint32_t, bool> outcomes;
    // Has to run first, because it fills the outcomes that the enhanced-stereo check reads.
    if (!BV_TRY(centres_agree(outcomes))) return false;
    if (params.use_enhanced_stereo && !enhanced_stereo_agrees(outcomes)) return false;
    for (size_t qb = 0; qb < query.bonds.size(); ++qb) {
      if (!BV_TRY(double_bond_agrees(qb))) return false;
    }
    return true;
  }
};

}  // namespace

std::expected<Verdict, MatchError> final_check(const MatchTarget& target,
                                               const model::query::QueryGraph& query,
                                               const SubstructMatchParams& params,
                                               std::span<const uint32_t> query_atoms,
                                               std::span<const uint32_t> target_atoms,
                                               const TargetGroupMap& groups, UniquenessSet& unique) {
  const size_t n = query.atoms.size();
  // Later code indexes both spans by position up to `n`, so this check must stay in front.
  if (query_atoms.size() != n || target_atoms.size() != n)
    return std::unexpected(MatchError::FinalCheckMappingLength{query_atoms.size(), target_atoms.size(), n});
  if (params.use_generic_matchers && !BV_TRY(generic_groups_pass(target, query, target_atoms)))
    return Verdict::Reject;
  if (params.extra_final_check && !(*params.extra_final_check)(target, target_atoms)) return Verdict::Reject;
  const MappingCheck check{target, query, params, query_atoms, target_atoms, groups, n, target.atom_count()};
  std::span<const uint32_t> key;
  // With a limit of one, the first accepted match ends the search, so no
  // later match is ever compared with it.
  const bool keep_sets = params.uniquify && params.max_matches != 1;
  // Mappings onto the same atoms share a sorted key: images 5, 9, 2 and 9, 5, 2 both give 2, 5, 9.
  // The lookup comes before stereo to spare that work for repeats.
  if (keep_sets) {
    BV_TRY(check.check_target_indices());
    key = unique.key_of(target_atoms);
    if (unique.contains(key)) return Verdict::Reject;
  }
  if (params.use_chirality && !BV_TRY(check.stereo_agrees())) return Verdict::Reject;
  // Inserted only after stereo has passed: a set recorded earlier would block another mapping of
  // the same atoms that does satisfy stereo. `key` still points into the set's own buffer, so
  // key_of must not be called between the lookup and this line.
  if (keep_sets) unique.insert(key);
  return Verdict::Accept;
}

}  // namespace brevantis::search::matcher
