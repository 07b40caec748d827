/*
 * Decides whether one target atom satisfies a query's atom predicate tree, and whether two such
 * trees, or two property stores, agree. For a match, atom_predicate_matches wraps the atom and its
 * prepared facts in an AtomView, and each leaf the tree walk hands over goes to leaf_holds, which
 * picks one of six group helpers at compile time from the leaf's type. The helpers read the atom
 * through that view. Leaves that depend on valences or ring data return a MatchError when those
 * were not computed, so the PreparedTarget has to be filled before such leaves are evaluated.
 */
#include <climits>
#include <cmath>
#include <type_traits>
#include <variant>

#include "diagnostics/try.hpp"
#include "elements/periodic_table.hpp"
#include "model/properties/property_string.hpp"
#include "rings/ring_families.hpp"
#include "search/query_behavior.hpp"
#include "search/recursive_roots.hpp"
#include "search/tree_walk.hpp"

namespace brevantis::search::query_behavior {
namespace {

using model::query::AtomPredicate;
using model::query::AtomQuery;
using model::query::AtomRangeFunctionKind;
using P = AtomPredicate;

// True when T is exactly one of U. References and const count as differences, which is why the
// visitors decay the leaf type before testing it.
template <class T, class... U>
constexpr bool is_one_of = (std::is_same_v<T, U> || ...);

// One target atom as the leaves see it.
class AtomView {
 public:
  // The view holds references and a span into the target, so the PreparedTarget and its topology
  // must outlive it. The topology pointer has to be non-null and the atom index in range, as
  // neither is checked here. The members are declared in the order in which they depend on each
  // other: topology_ must be set before atom_ and row_ are taken from it.
  AtomView(const PreparedTarget& facts, size_t atom)
      : facts_(facts),
        topology_(*facts.target.topology),
        atom_(topology_.atoms()[atom]),
        index_(atom),
        row_(topology_.adjacency().neighbors(atom)) {}

  const model::Atom& atom() const { return atom_; }
  size_t index() const { return index_; }
  std::span<const AdjacencyEntry> row() const { return row_; }
  int32_t degree() const { return static_cast<int32_t>(row_.size()); }

  // An override that is present replaces the stored element. The override list may be shorter than
  // the atom list, even empty, and atoms past its end keep their stored element. Tests on
  // neighbours go through here too, so an override on one atom also changes what its neighbours
  // count.
  uint8_t element_of(size_t atom) const {
    const auto overrides = facts_.target.element_overrides;
    if (atom < overrides.size() && overrides[atom].present != 0) return overrides[atom].atomic_number;
    return topology_.atoms()[atom].element;
  }
  uint8_t element() const { return element_of(index_); }
  // Anything but hydrogen and carbon counts, including atomic number 0.
  bool is_hetero(size_t atom) const {
    const uint8_t e = element_of(atom);
    return e != 1 && e != 6;
  }

  // An atom flagged no_implicit has zero implicit hydrogens by definition, so it is answered
  // before the valence rows are consulted and never fails. For other atoms a negative row entry
  // means the same as a missing one: the value is not available, and the error names the getter
  // that needed it.
  std::expected<int32_t, MatchError> implicit_hydrogens() const {
    if (atom_.properties.no_implicit) return 0;
    const auto rows = facts_.implicit_hydrogens;
    if (!facts_.has_valences || index_ >= rows.size() || rows[index_] < 0)
      return std::unexpected(context_error(
          MatchContextError::ValencePrecondition{index_, "implicit_hydrogens", "getValence(IMPLICIT)"}));
    return rows[index_];
  }
  // Uses the same guard as implicit_hydrogens but has no shortcut for no_implicit, so such an atom
  // still needs a computed explicit valence.
  std::expected<int32_t, MatchError> explicit_valence() const {
    const auto rows = facts_.explicit_valence;
    if (!facts_.has_valences || index_ >= rows.size() || rows[index_] < 0)
      return std::unexpected(context_error(
          MatchContextError::ValencePrecondition{index_, "explicit_valence", "getValence(EXPLICIT)"}));
    return rows[index_];
  }
  // The explicit part is fetched first, so when both are missing the error names explicit_valence.
  std::expected<int32_t, MatchError> total_valence() const {
    const int32_t v = BV_TRY(explicit_valence());
    return v + BV_TRY(implicit_hydrogens());
  }
  // Sums the computed implicit hydrogens and the explicit count kept in the atom's record.
  // Hydrogens that are atoms of their own in the graph are not included; they appear in row()
  // instead.
  std::expected<int32_t, MatchError> hydrogens_on_atom() const {
    return BV_TRY(implicit_hydrogens()) + atom_.properties.explicit_hydrogens;
  }
  // Graph neighbours plus the hydrogens carried on the atom: two neighbours, one implicit and one
  // explicit hydrogen give 4.
  std::expected<int32_t, MatchError> total_degree() const { return degree() + BV_TRY(hydrogens_on_atom()); }

  // Gate for the atom ring queries: the returned pointer is non-null and its data initialized. The
  // getter text only labels the error.
  std::expected<const rings::RingInfo*, MatchError> rings(std::string_view getter) const {
    if (facts_.rings == nullptr || !facts_.rings->initialized)
      return std::unexpected(
          context_error(MatchContextError::RingPrecondition{std::string(getter), index_, std::nullopt}));
    return facts_.rings;
  }
  // Bonds of the atom that lie in a ring.
  std::expected<int32_t, MatchError> ring_bond_count(std::string_view getter) const {
    // An atom without bonds has no ring bonds whatever the ring data says, so it succeeds even
    // when rings were not computed. The early return also guarantees that row_[0] exists for the
    // error below, which names the first bond and not the atom.
    if (row_.empty()) return 0;
    if (facts_.rings == nullptr || !facts_.rings->initialized)
      return std::unexpected(context_error(MatchContextError::RingPrecondition{
          std::string(getter), std::nullopt, size_t{row_[0].bond.value}}));
    int32_t c = 0;
    // A bond shared by several rings still adds only one: in a fused pair of rings, an atom on the
    // shared bond with three ring bonds gives 3.
    for (const AdjacencyEntry& e : row_) c += facts_.rings->num_bond_rings(e.bond.value) > 0 ? 1 : 0;
    return c;
  }
  std::expected<int32_t, MatchError> ring_count() const {
    return static_cast<int32_t>(BV_TRY(rings("numAtomRings"))->num_atom_rings(index_));
  }
  std::expected<int32_t, MatchError> min_ring_size() const {
    return static_cast<int32_t>(BV_TRY(rings("minAtomRingSize"))->min_atom_ring_size(index_));
  }
  // The first size, in ring order, that `fits`; `none` when no ring fits.
  template <class Fits>
  std::expected<int64_t, MatchError> first_ring_size(Fits fits, int64_t none) const {
    // Because the search stops at the first fit, the result depends on the order of the atom's
    // rings. With sizes 6 then 5 and a test that accepts both, it returns 6. The caller picks
    // `none` so that its own comparison comes out as it wants when nothing fits.
    const rings::RingInfo* info = BV_TRY(rings("atomRingSizes"));
    for (size_t r : info->atom_rings_of(index_)) {
      const int64_t size = static_cast<int64_t>(info->atom_rings[r].size());
      if (fits(size)) return size;
    }
    return none;
  }

  // Hydrogen neighbours with an isotope above 1 are counted, while plain hydrogen and isotope 1
  // are not. Neighbours C, H, deuterium and an atom of number 0 give 3. HeavyAtomDegree uses a
  // stricter test and gives 1 for the same neighbours.
  uint32_t non_hydrogen_degree() const {
    uint32_t n = 0;
    for (const AdjacencyEntry& e : row_) {
      const auto& iso = topology_.atoms()[e.neighbor.value].properties.rare().isotope;
      if (element_of(e.neighbor.value) != 1 || (iso && *iso > 1)) ++n;
    }
    return n;
  }
  // With stop_at_first the result is only 0 or 1, enough for the "has" leaves; the counting leaves
  // must pass false to get the full number. Aromaticity is read from the neighbour's record, not
  // from the bond.
  int32_t hetero_neighbors(bool aliphatic_only, bool stop_at_first) const {
    int32_t n = 0;
    for (const AdjacencyEntry& e : row_) {
      if (!is_hetero(e.neighbor.value)) continue;
      if (aliphatic_only && topology_.atoms()[e.neighbor.value].properties.is_aromatic) continue;
      ++n;
      if (stop_at_first) break;
    }
    return n;
  }

  const model::TopologyBlock& topology() const { return topology_; }
  const PreparedTarget& facts() const { return facts_; }

 private:
  const PreparedTarget& facts_;
  const model::TopologyBlock& topology_;
  const model::Atom& atom_;
  size_t index_;
  std::span<const AdjacencyEntry> row_;
};

// Mass as a rounded integer, so that the Mass leaf can compare exactly: 12.011 becomes 12011. It
// reads the element stored in the record and not the override that element_of applies.
int32_t mass_in_thousandths(const model::Atom& atom) {
  double mass = 0.0;
  auto element = elements::Element::from_atomic_number(atom.element);
  // The error built for an unknown atomic number is never reported; it only makes both failures
  // take the same branch below.
  std::expected<double, elements::PeriodicTableError> looked_up =
      element ? elements::periodic_table::atom_mass(*element, atom.properties.rare().isotope)
              : std::unexpected(elements::PeriodicTableError::UnknownIsotope{elements::Element::of(0), 0});
  if (looked_up) {
    // When the table has no mass, a labelled atom uses its isotope number as the mass, so isotope
    // 300 gives 300000. An atom of number 0, or one without a label, keeps 0.
    mass = *looked_up;
  } else if (atom.properties.rare().isotope && atom.element != 0) {
    mass = *atom.properties.rare().isotope;
  }
  const double scaled = std::round(mass * 1000.0);
  // Converting NaN or an out-of-range double to an integer is undefined behaviour, so NaN becomes
  // 0 and the extremes are clamped before the cast.
  if (std::isnan(scaled)) return 0;
  if (scaled <= static_cast<double>(INT32_MIN)) return INT32_MIN;
  if (scaled >= static_cast<double>(INT32_MAX)) return INT32_MAX;
  return static_cast<int32_t>(scaled);
}

// Computes the number that a Range leaf then tests against its bounds. Errors from the view pass
// through unchanged, so a range over valences or rings has the same prerequisites as the plain
// leaves.
std::expected<int64_t, MatchError> range_quantity(const AtomView& a,
                                                  const model::query::AtomRangeFunction& f) {
  switch (f.kind) {
    case AtomRangeFunctionKind::ExplicitDegree:
      return a.degree();
    case AtomRangeFunctionKind::NonHydrogenDegree:
      return a.non_hydrogen_degree();
    case AtomRangeFunctionKind::TotalDegree:
      return a.total_degree();
    case AtomRangeFunctionKind::TotalValence:
      return a.total_valence();
    case AtomRangeFunctionKind::NumAtomRings:
      return a.ring_count();
    case AtomRangeFunctionKind::NumHeteroatomNeighbors:
      return a.hetero_neighbors(false, false);
    case AtomRangeFunctionKind::NumAliphaticHeteroatomNeighbors:
      return a.hetero_neighbors(true, false);
    case AtomRangeFunctionKind::MinRingSize:
      return a.min_ring_size();
    case AtomRangeFunctionKind::RingBondCount:
      return a.ring_bond_count("numBondRings");
    case AtomRangeFunctionKind::ImplicitHydrogenCount:
      // This kind covers implicit and explicit hydrogens together, as the ImplicitHydrogenCount
      // leaf does.
      return a.hydrogens_on_atom();
    case AtomRangeFunctionKind::FormalCharge:
      return a.atom().properties.formal_charge;
    case AtomRangeFunctionKind::NegativeFormalCharge:
      // The sign is flipped so that bounds can be written as positive numbers: a charge of -2
      // yields 2.
      return -a.atom().properties.formal_charge;
    case AtomRangeFunctionKind::AtomRingSize: {
      // A negative bound means that side is unlimited, and an open bound excludes its own value.
      // With lower 5 open and upper 7 closed, size 5 is refused while 6 and 7 fit.
      auto fits = [&](int64_t s) {
        const bool above = f.lower < 0 || s > f.lower || (s == f.lower && !f.lower_open);
        const bool below = f.upper < 0 || s < f.upper || (s == f.upper && !f.upper_open);
        return above && below;
      };
      // The result when no ring fits lies outside the side that was limited: -1 is below a lower
      // bound of zero or more, and INT32_MAX is the largest value the later cast to int32_t can
      // hold. Without limits on either side, an atom in no ring reports 0.
      const int64_t none = f.lower >= 0 ? -1 : f.upper < 0 ? 0 : INT32_MAX;
      return a.first_ring_size(fits, none);
    }
  }
  // Reached only when the kind matches none of the cases.
  return 0;
}

// Looks for the answer in three places, in this order: root lists already in the table, the lazy
// evaluator, and finally the atom indices stored in the leaf itself. The first source that knows
// the query decides, so a root list that lacks the atom means false and the later sources are not
// asked.
std::expected<bool, MatchError> in_recursive_set(const P::RecursiveSmarts& leaf, size_t atom,
                                                 const RecursiveMatchTable* table) {
  if (table != nullptr) {
    const RecursiveMatchTable::Key key = RecursiveMatchTable::key_of(leaf.value);
    if (!table->empty()) {
      if (const std::vector<uint32_t>* roots = table->find(key))
        return std::binary_search(roots->begin(), roots->end(), static_cast<uint32_t>(atom));
    }
    if (const matcher::LazyRecursiveRoots* lazy = table->lazy()) {
      // The lazy evaluator reports through this flag whether it knows the key. Its answer counts
      // only if the flag is still true afterwards; otherwise the leaf's own set decides.
      bool registered = true;
      const bool holds = BV_TRY(lazy->holds(key, static_cast<uint32_t>(atom), registered));
      if (registered) return holds;
    }
  }
  return leaf.value->atom_indices.contains(static_cast<int32_t>(atom));
}

// Compares the text form of the stored value, so it need not have been stored as a string. An
// absent property does not match, even against empty text.
bool property_has_text(const model::properties::PropertyStore& props, const std::string& name,
                       const std::string& value) {
  const model::properties::PropertyValue* v = props.get(name);
  return v != nullptr && model::properties::property_string::property_value_text(*v) == value;
}

// The six group constants split up the leaf types for leaf_holds. A new leaf type has to be added
// to one of them and given a branch in that group's helper; leaving out either step stops the
// build at a static_assert.
template <class T>
constexpr bool kRecordLeaf =
    is_one_of<T, P::Any, P::AtomicNumber, P::AtomType, P::AtomicNumberIn, P::AtomicNumberNotIn,
              P::FormalCharge, P::NegativeFormalCharge, P::NumRadicalElectrons, P::Isotope, P::Mass,
              P::IsAromatic, P::HybridizationMatch>;

template <class T>
constexpr bool kChiralityLeaf =
    is_one_of<T, P::HasChiralTag, P::MissingChiralTag, P::ChiralTagMatch, P::ChiralPermutationMatch>;

template <class T>
constexpr bool kHydrogenLeaf =
    is_one_of<T, P::HydrogenCount, P::HasImplicitHydrogen, P::ImplicitHydrogenCount,
              P::ImplicitHydrogenCountLessEqual, P::ImplicitValence, P::ExplicitValence, P::TotalValence,
              P::TotalValenceLessEqual, P::TotalValenceGreaterEqual, P::IsUnsaturated>;

template <class T>
constexpr bool kDegreeLeaf =
    is_one_of<T, P::ExplicitDegree, P::ExplicitDegreeLessEqual, P::DegreeLessEqual, P::DegreeGreaterEqual,
              P::TotalDegree, P::TotalDegreeLessEqual, P::TotalDegreeGreaterEqual, P::NonHydrogenDegree,
              P::NonHydrogenDegreeLessEqual, P::NonHydrogenDegreeGreaterEqual, P::HeavyAtomDegree,
              P::NumHeteroatomNeighbors, P::HasHeteroatomNeighbors, P::NumAliphaticHeteroatomNeighbors,
              P::HasAliphaticHeteroatomNeighbors>;

template <class T>
constexpr bool kRingLeaf =
    is_one_of<T, P::RingBondCount, P::RingBondCountLessEqual, P::HasRingBond, P::IsBridgehead, P::InRing,
              P::NumAtomRings, P::InRingOfSize, P::InRingOfSizeLessEqual, P::InRingOfSizeGreaterEqual,
              P::SmallestRingSize, P::SmallestRingSizeLessEqual, P::SmallestRingSizeGreaterEqual>;

template <class T>
constexpr bool kOtherLeaf = is_one_of<T, P::RecursiveSmarts, P::HasProperty, P::PropertyValue, P::RGroupLabel,
                                      P::MolFileAlias, P::UnsupportedFeature, P::Range>;

// What the atom's record states: element, charge, isotope, mass, radicals,
// aromaticity and hybridization.
template <class T>
std::expected<bool, MatchError> record_leaf_holds(const T& leaf, const AtomView& a) {
  // These tests need neither valences nor rings, so none of them can fail with an error.
  const model::Atom& atom = a.atom();
  const model::AtomProperties& props = atom.properties;
  if constexpr (std::is_same_v<T, P::Any>) {
    return true;
  } else if constexpr (std::is_same_v<T, P::AtomicNumber>) {
    return a.element() == leaf.value;
  } else if constexpr (std::is_same_v<T, P::AtomType>) {
    return a.element() == leaf.atomic_number && props.is_aromatic == leaf.aromatic;
  } else if constexpr (std::is_same_v<T, P::AtomicNumberIn>) {
    // An empty list matches no atom here, whereas in AtomicNumberNotIn an empty list matches every
    // atom.
    return std::find(leaf.value.begin(), leaf.value.end(), a.element()) != leaf.value.end();
  } else if constexpr (std::is_same_v<T, P::AtomicNumberNotIn>) {
    return std::find(leaf.value.begin(), leaf.value.end(), a.element()) == leaf.value.end();
  } else if constexpr (std::is_same_v<T, P::FormalCharge>) {
    return props.formal_charge == leaf.value;
  } else if constexpr (std::is_same_v<T, P::NegativeFormalCharge>) {
    // The leaf holds the charge with its sign reversed: value 2 matches a charge of -2. Widening
    // before the negation avoids overflow at the smallest 32-bit value.
    return props.formal_charge == -int64_t{leaf.value};
  } else if constexpr (std::is_same_v<T, P::NumRadicalElectrons>) {
    return props.radical_electrons == leaf.value;
  } else if constexpr (std::is_same_v<T, P::Isotope>) {
    // An atom without an isotope label reads as 0, so a leaf value of 0 selects unlabelled atoms.
    return int64_t{props.rare().isotope.value_or(0)} == leaf.value;
  } else if constexpr (std::is_same_v<T, P::IsAromatic>) {
    return props.is_aromatic == leaf.value;
  } else if constexpr (std::is_same_v<T, P::HybridizationMatch>) {
    return props.hybridization == leaf.value;
  } else if constexpr (std::is_same_v<T, P::Mass>) {
    // Both sides are in thousandths: leaf value 12 becomes 12000, which a mass of 12.0 meets and
    // 12.011 does not. The product is taken in 64 bits because 1000 times a large value would
    // overflow 32.
    return int64_t{mass_in_thousandths(atom)} == int64_t{1000} * leaf.value;
  } else {
    // The condition depends on T, so it is only checked when this branch is instantiated, that is,
    // when a type of the group has no branch above.
    static_assert(sizeof(T) == 0, "every leaf of the group is evaluated");
  }
}

// Chiral tags and permutations; `use_chirality` false lets every mark hold.
template <class T>
std::expected<bool, MatchError> chirality_leaf_holds(const T& leaf, const AtomView& a, bool use_chirality) {
  // The two presence tests, HasChiralTag and MissingChiralTag, read the record whatever
  // use_chirality says. Only the tag and permutation comparisons are switched off by it.
  const model::AtomProperties& props = a.atom().properties;
  if constexpr (std::is_same_v<T, P::HasChiralTag>) {
    return props.chiral_tag != model::ChiralTag::Unspecified;
  } else if constexpr (std::is_same_v<T, P::MissingChiralTag>) {
    // An untagged atom qualifies only if it also carries the property that marks it as a possible
    // centre; the property's value is not looked at.
    return props.chiral_tag == model::ChiralTag::Unspecified && props.props.contains("_ChiralityPossible");
  } else if constexpr (std::is_same_v<T, P::ChiralTagMatch>) {
    // A clockwise or anticlockwise mark names an order of the query
    // atom's own neighbours, which the stored tag of a target atom
    // need not share: the leaf asks only for a tetrahedral centre, and
    // the parity is decided once the neighbours are mapped, when the
    // whole match is accepted. Negated, it asks for an atom without one.
    if (leaf.value == model::ChiralTag::TetrahedralCw || leaf.value == model::ChiralTag::TetrahedralCcw)
      return !use_chirality || props.chiral_tag == model::ChiralTag::TetrahedralCw ||
             props.chiral_tag == model::ChiralTag::TetrahedralCcw;
    return !use_chirality || props.chiral_tag == leaf.value;
  } else if constexpr (std::is_same_v<T, P::ChiralPermutationMatch>) {
    // A permutation that was never set reads as 0, so it equals a leaf value of 0.
    return !use_chirality || props.rare().chiral_permutation.value_or(0) == leaf.value;
  } else {
    static_assert(sizeof(T) == 0, "every leaf of the group is evaluated");
  }
}

// Hydrogen counts and valences.
template <class T>
std::expected<bool, MatchError> hydrogen_leaf_holds(const T& leaf, const AtomView& a) {
  const model::Atom& atom = a.atom();
  const model::AtomProperties& props = atom.properties;
  if constexpr (std::is_same_v<T, P::HydrogenCount>) {
    // The full count adds neighbours that are hydrogen atoms, of any isotope, to the hydrogens
    // carried on the atom: 2 implicit, 1 explicit and 1 hydrogen neighbour give 4.
    int32_t h = BV_TRY(a.hydrogens_on_atom());
    for (const AdjacencyEntry& e : a.row()) h += a.element_of(e.neighbor.value) == 1 ? 1 : 0;
    return h == leaf.value;
  } else if constexpr (std::is_same_v<T, P::HasImplicitHydrogen>) {
    // Explicit hydrogens in the record count here as well, so an atom flagged no_implicit with one
    // explicit hydrogen still satisfies the leaf.
    return BV_TRY(a.hydrogens_on_atom()) > 0;
  } else if constexpr (std::is_same_v<T, P::ImplicitHydrogenCount>) {
    return BV_TRY(a.hydrogens_on_atom()) == leaf.value;
  } else if constexpr (std::is_same_v<T, P::ImplicitHydrogenCountLessEqual>) {
    return BV_TRY(a.hydrogens_on_atom()) <= leaf.value;
  } else if constexpr (std::is_same_v<T, P::ImplicitValence>) {
    return BV_TRY(a.implicit_hydrogens()) == leaf.value;
  } else if constexpr (std::is_same_v<T, P::ExplicitValence>) {
    // The explicit hydrogens are taken out of the stored valence before comparing: a stored
    // valence of 4 with one explicit hydrogen matches leaf value 3.
    return BV_TRY(a.explicit_valence()) - props.explicit_hydrogens == leaf.value;
  } else if constexpr (std::is_same_v<T, P::TotalValence>) {
    return BV_TRY(a.total_valence()) == leaf.value;
  } else if constexpr (std::is_same_v<T, P::TotalValenceLessEqual>) {
    return BV_TRY(a.total_valence()) <= leaf.value;
  } else if constexpr (std::is_same_v<T, P::TotalValenceGreaterEqual>) {
    return BV_TRY(a.total_valence()) >= leaf.value;
  } else if constexpr (std::is_same_v<T, P::IsUnsaturated>) {
    // Unsaturated means that the valence used exceeds the number of partners. A CH2 carbon double
    // bonded to oxygen has degree 1, 2 implicit hydrogens and explicit valence 2, and 1 + 0 + 2 <
    // 2 + 2 holds. The implicit count appears on both sides and cancels, but fetching it still
    // makes the leaf fail when it was not computed.
    const int32_t himp = BV_TRY(a.implicit_hydrogens());
    const int32_t vexp = BV_TRY(a.explicit_valence());
    return a.degree() + props.explicit_hydrogens + himp < vexp + himp;
  } else {
    static_assert(sizeof(T) == 0, "every leaf of the group is evaluated");
  }
}

// Degrees and neighbour counts.
template <class T>
std::expected<bool, MatchError> degree_leaf_holds(const T& leaf, const AtomView& a) {
  if constexpr (std::is_same_v<T, P::ExplicitDegree>) {
    return leaf.value >= 0 && a.degree() == leaf.value;
  } else if constexpr (is_one_of<T, P::ExplicitDegreeLessEqual, P::DegreeLessEqual>) {
    return a.degree() <= leaf.value;
  } else if constexpr (std::is_same_v<T, P::DegreeGreaterEqual>) {
    return a.degree() >= leaf.value;
  } else if constexpr (std::is_same_v<T, P::TotalDegree>) {
    return BV_TRY(a.total_degree()) == leaf.value;
  } else if constexpr (std::is_same_v<T, P::TotalDegreeLessEqual>) {
    return BV_TRY(a.total_degree()) <= leaf.value;
  } else if constexpr (std::is_same_v<T, P::TotalDegreeGreaterEqual>) {
    return BV_TRY(a.total_degree()) >= leaf.value;
  } else if constexpr (std::is_same_v<T, P::NonHydrogenDegree>) {
    return a.non_hydrogen_degree() == leaf.value;
  } else if constexpr (std::is_same_v<T, P::NonHydrogenDegreeLessEqual>) {
    return a.non_hydrogen_degree() <= leaf.value;
  } else if constexpr (std::is_same_v<T, P::NonHydrogenDegreeGreaterEqual>) {
    return a.non_hydrogen_degree() >= leaf.value;
  } else if constexpr (std::is_same_v<T, P::HeavyAtomDegree>) {
    // Atomic number 0 and hydrogen of any isotope are left out here, unlike in
    // non_hydrogen_degree.
    uint32_t n = 0;
    for (const AdjacencyEntry& e : a.row()) n += a.element_of(e.neighbor.value) > 1 ? 1 : 0;
    return n == leaf.value;
  } else if constexpr (std::is_same_v<T, P::NumHeteroatomNeighbors>) {
    return a.hetero_neighbors(false, false) == leaf.value;
  } else if constexpr (std::is_same_v<T, P::HasHeteroatomNeighbors>) {
    return a.hetero_neighbors(false, true) > 0;
  } else if constexpr (std::is_same_v<T, P::NumAliphaticHeteroatomNeighbors>) {
    return a.hetero_neighbors(true, false) == leaf.value;
  } else if constexpr (std::is_same_v<T, P::HasAliphaticHeteroatomNeighbors>) {
    return a.hetero_neighbors(true, true) > 0;
  } else {
    static_assert(sizeof(T) == 0, "every leaf of the group is evaluated");
  }
}

// Ring membership, ring sizes and ring bond counts.
template <class T>
std::expected<bool, MatchError> ring_leaf_holds(const T& leaf, const AtomView& a) {
  if constexpr (std::is_same_v<T, P::RingBondCount>) {
    const int32_t c = BV_TRY(a.ring_bond_count("numBondRings"));
    // A negative value asks for at least one ring bond, while 0 asks for none. NumAtomRings
    // follows the same convention with ring counts.
    return leaf.value < 0 ? c > 0 : c == leaf.value;
  } else if constexpr (std::is_same_v<T, P::RingBondCountLessEqual>) {
    return BV_TRY(a.ring_bond_count("numBondRings")) >= leaf.value;
  } else if constexpr (std::is_same_v<T, P::HasRingBond>) {
    return BV_TRY(a.ring_bond_count("numBondRings")) > 0;
  } else if constexpr (std::is_same_v<T, P::IsBridgehead>) {
    // A null ring pointer gives false here and not an error, unlike the other leaves of this
    // group.
    const rings::RingInfo* info = a.facts().rings;
    return info != nullptr && rings::is_bridgehead_atom(a.topology(), a.index(), *info);
  } else if constexpr (std::is_same_v<T, P::InRing>) {
    return BV_TRY(a.ring_count()) > 0;
  } else if constexpr (std::is_same_v<T, P::NumAtomRings>) {
    const int32_t c = BV_TRY(a.ring_count());
    return leaf.value < 0 ? c > 0 : c == leaf.value;
  } else if constexpr (std::is_same_v<T, P::InRingOfSize>) {
    // The ring data is required before the value is examined, so even values with a fixed answer
    // return an error without it. Negative sizes never hold and must be caught before the cast to
    // size_t, which would turn them into huge numbers; size 0 holds for every atom, in a ring or
    // not.
    const rings::RingInfo* info = BV_TRY(a.rings("isAtomInRingOfSize"));
    if (leaf.value < 0) return false;
    if (leaf.value == 0) return true;
    return info->is_atom_in_ring_of_size(a.index(), static_cast<size_t>(leaf.value));
  } else if constexpr (std::is_same_v<T, P::InRingOfSizeLessEqual>) {
    const int64_t v = leaf.value;
    return BV_TRY(a.first_ring_size([v](int64_t s) { return s >= v; }, -1)) <= v;
  } else if constexpr (std::is_same_v<T, P::InRingOfSizeGreaterEqual>) {
    const int64_t v = leaf.value;
    return BV_TRY(a.first_ring_size([v](int64_t s) { return s <= v; }, INT32_MAX)) >= v;
  } else if constexpr (std::is_same_v<T, P::SmallestRingSize>) {
    return BV_TRY(a.min_ring_size()) == leaf.value;
  } else if constexpr (std::is_same_v<T, P::SmallestRingSizeLessEqual>) {
    return BV_TRY(a.min_ring_size()) <= leaf.value;
  } else if constexpr (std::is_same_v<T, P::SmallestRingSizeGreaterEqual>) {
    return BV_TRY(a.min_ring_size()) >= leaf.value;
  } else {
    static_assert(sizeof(T) == 0, "every leaf of the group is evaluated");
  }
}

// Recursive queries, stored properties, ranges and the leaves that never hold.
template <class T>
std::expected<bool, MatchError> other_leaf_holds(const T& leaf, const AtomView& a,
                                                 const RecursiveMatchTable* table) {
  const model::AtomProperties& props = a.atom().properties;
  if constexpr (std::is_same_v<T, P::RecursiveSmarts>) {
    return in_recursive_set(leaf, a.index(), table);
  } else if constexpr (std::is_same_v<T, P::HasProperty>) {
    return props.props.contains(*leaf.value);
  } else if constexpr (std::is_same_v<T, P::PropertyValue>) {
    return property_has_text(props.props, leaf.name(), leaf.value());
  } else if constexpr (is_one_of<T, P::RGroupLabel, P::MolFileAlias, P::UnsupportedFeature>) {
    // These leaves are constant false, so a negation above one in the tree has false as its
    // operand.
    return false;
  } else if constexpr (std::is_same_v<T, P::Range>) {
    const int64_t x = BV_TRY(range_quantity(a, leaf.value->data_function));
    return leaf.value->bounds.contains(static_cast<int32_t>(x));
  } else {
    static_assert(sizeof(T) == 0, "every leaf of the group is evaluated");
  }
}

// Each leaf is evaluated by the helper of its group.
std::expected<bool, MatchError> leaf_holds(const AtomPredicate& predicate, const AtomView& a,
                                           bool use_chirality, const RecursiveMatchTable* table) {
  // The branch is chosen while compiling, so each leaf type instantiates only its own helper. The
  // chirality flag and the recursive table are passed on only to the groups that use them.
  return model::query::visit_leaf(
      [&](const auto& leaf) -> std::expected<bool, MatchError> {
        using T = std::decay_t<decltype(leaf)>;
        if constexpr (kRecordLeaf<T>) {
          return record_leaf_holds(leaf, a);
        } else if constexpr (kChiralityLeaf<T>) {
          return chirality_leaf_holds(leaf, a, use_chirality);
        } else if constexpr (kHydrogenLeaf<T>) {
          return hydrogen_leaf_holds(leaf, a);
        } else if constexpr (kDegreeLeaf<T>) {
          return degree_leaf_holds(leaf, a);
        } else if constexpr (kRingLeaf<T>) {
          return ring_leaf_holds(leaf, a);
        } else if constexpr (kOtherLeaf<T>) {
          return other_leaf_holds(leaf, a, table);
        } else {
          static_assert(sizeof(T) == 0, "every atom leaf is evaluated");
        }
      },
      predicate.leaf);
}

// Leaves whose equality (payload included) the query-against-query
// comparison decides.
bool comparable_leaf(const AtomPredicate& p) {
  // Leaf types left off this list never count as agreeing in atom_predicates_compatible, even when
  // the two leaves are identical.
  return std::visit(
      [](const auto& leaf) {
        using T = std::decay_t<decltype(leaf)>;
        return is_one_of<T, P::AtomType, P::RingBondCount, P::InRingOfSize, P::SmallestRingSize,
                         P::ImplicitValence, P::ExplicitValence, P::TotalValence, P::AtomicNumber,
                         P::ExplicitDegree, P::TotalDegree, P::HydrogenCount, P::IsAromatic, P::IsUnsaturated,
                         P::Mass, P::FormalCharge, P::NegativeFormalCharge, P::HybridizationMatch, P::InRing,
                         P::NumAtomRings>;
      },
      p.leaf);
}

}  // namespace

// One view serves all leaves of the tree. The atom index must be valid for the target's topology,
// and table may be null, in which case recursive leaves use their stored atom indices.
std::expected<bool, MatchError> atom_predicate_matches(const AtomQuery& tree, size_t atom,
                                                       const PreparedTarget& facts, bool use_chirality,
                                                       const RecursiveMatchTable* table) {
  const AtomView view(facts, atom);
  return detail::evaluate_tree(
      tree, [&](const AtomPredicate& p) { return leaf_holds(p, view, use_chirality, table); });
}

bool atom_predicates_compatible(const AtomQuery& query, const AtomQuery& target) {
  return detail::trees_compatible(query, target,
                                  [](const AtomPredicate& q, const AtomPredicate& t, bool parity) {
                                    // Both leaves must be of the same type whatever the parity.
                                    // This has to be tested first, since the std::get below would
                                    // throw on a different alternative.
                                    if (q.leaf.index() != t.leaf.index() || !comparable_leaf(q)) return false;
                                    if (auto* qa = std::get_if<P::IsAromatic>(&q.leaf)) {
                                      if (qa->value != std::get<P::IsAromatic>(t.leaf).value) return false;
                                    }
                                    // Parity reverses the comparison: with parity false, atomic
                                    // numbers 6 and 6 agree; with parity true they do not, while 6
                                    // and 7 do.
                                    return (q == t) != parity;
                                  });
}

// Every listed name must be absent from both stores or present in both with the same text, so an
// empty list agrees at once. Values are compared as text, which lets differently typed values
// agree when they print alike.
bool properties_agree(const model::properties::PropertyStore& query,
                      const model::properties::PropertyStore& target, std::span<const std::string> names) {
  for (const std::string& name : names) {
    const model::properties::PropertyValue* q = query.get(name);
    const model::properties::PropertyValue* t = target.get(name);
    if (q == nullptr && t == nullptr) continue;
    if (q == nullptr || t == nullptr) return false;
    if (model::properties::property_string::property_value_text(*q) !=
        model::properties::property_string::property_value_text(*t))
      return false;
  }
  return true;
}

}  // namespace brevantis::search::query_behavior
