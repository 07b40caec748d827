#pragma once

// The leaf vocabulary of atom queries, with the payloads of recursive and
// range leaves.

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

#include "containers/thin_vector.hpp"
#include "model/codes.hpp"
#include "model/optional_box.hpp"
#include "model/query/boxed_payload.hpp"
#include "model/query/predicate.hpp"
#include "model/query/property_with_value.hpp"

namespace brevantis::model::query {

struct QueryGraph;

// Root atoms of a sub-query's matches, as a set. Boxed, since nearly every
// leaf holds none: the leaf stays as small as the other leaves, and so does
// every query atom, whichever leaf it holds.
class RecursiveRoots {
 public:
  RecursiveRoots() = default;
  RecursiveRoots(std::initializer_list<int32_t> atoms) {
    for (const int32_t a : atoms) insert(a);
  }

  bool contains(int32_t atom) const { return roots_ && roots_->contains(atom); }
  void insert(int32_t atom) {
    if (!roots_) roots_.emplace();
    roots_->insert(atom);
  }
  const std::set<int32_t>& items() const { return roots_ ? *roots_ : kNone; }
  bool empty() const { return items().empty(); }

  friend bool operator==(const RecursiveRoots& a, const RecursiveRoots& b) { return a.items() == b.items(); }

 private:
  inline static const std::set<int32_t> kNone{};
  OptionalBox<std::set<int32_t>> roots_;
};

// A sub-query whose root atoms a leaf matches. Copies keep only the
// structure of the sub-query (see `clone`).
struct RecursiveStructureQuery {
  // The sub-query; its root is the atom named by its "_queryRootAtom"
  // property, atom 0 without one.
  std::unique_ptr<QueryGraph> query_graph;
  // Boxed, as the roots are: the text is kept only for writing.
  OptionalBox<std::string> source_smarts;
  // Root atoms of the sub-query's matches in the current target.
  RecursiveRoots atom_indices;
  uint32_t serial_number = 0;
  bool initialized = false;

  RecursiveStructureQuery();
  ~RecursiveStructureQuery();
  RecursiveStructureQuery(RecursiveStructureQuery&&) noexcept;
  RecursiveStructureQuery& operator=(RecursiveStructureQuery&&) noexcept;
  // Copying is `clone`.
  RecursiveStructureQuery(const RecursiveStructureQuery& other);
  RecursiveStructureQuery& operator=(const RecursiveStructureQuery& other);

  // The sub-query is copied structurally (atoms, bonds, adjacency, stereo
  // groups, ring information), without properties, conformers or
  // substance groups; everything else is copied as it is.
  RecursiveStructureQuery clone() const;

  friend bool operator==(const RecursiveStructureQuery& a, const RecursiveStructureQuery& b);
};

enum class AtomRangeBoundsKind : uint8_t { LessEqual = 0, GreaterEqual, Inclusive };

// The bounds of a range leaf read the payload as the left operand: LessEqual
// n holds for quantities of at least n, GreaterEqual n for at most n.
struct AtomRangeBounds {
  AtomRangeBoundsKind kind = AtomRangeBoundsKind::Inclusive;
  int32_t lower = 0;  // LessEqual's n
  int32_t upper = 0;  // GreaterEqual's n
  bool lower_open = false;
  bool upper_open = false;

  static AtomRangeBounds less_equal(int32_t n) {
    return {AtomRangeBoundsKind::LessEqual, n, 0, false, false};
  }
  static AtomRangeBounds greater_equal(int32_t n) {
    return {AtomRangeBoundsKind::GreaterEqual, 0, n, false, false};
  }
  static AtomRangeBounds inclusive(int32_t lower, int32_t upper, bool lower_open, bool upper_open) {
    return {AtomRangeBoundsKind::Inclusive, lower, upper, lower_open, upper_open};
  }

  bool contains(int32_t quantity) const;
  bool operator==(const AtomRangeBounds&) const = default;
};

enum class AtomRangeFunctionKind : uint8_t {
  ExplicitDegree = 0,
  NonHydrogenDegree,
  TotalDegree,
  TotalValence,
  NumAtomRings,
  NumHeteroatomNeighbors,
  NumAliphaticHeteroatomNeighbors,
  MinRingSize,
  RingBondCount,
  ImplicitHydrogenCount,
  FormalCharge,
  NegativeFormalCharge,
  AtomRingSize,
};
constexpr std::string_view enum_name(AtomRangeFunctionKind k) {
  constexpr std::string_view names[] = {"ExplicitDegree",
                                        "NonHydrogenDegree",
                                        "TotalDegree",
                                        "TotalValence",
                                        "NumAtomRings",
                                        "NumHeteroatomNeighbors",
                                        "NumAliphaticHeteroatomNeighbors",
                                        "MinRingSize",
                                        "RingBondCount",
                                        "ImplicitHydrogenCount",
                                        "FormalCharge",
                                        "NegativeFormalCharge",
                                        "AtomRingSize"};
  return names[static_cast<uint8_t>(k)];
}

// The quantity a range leaf compares; AtomRingSize carries its own interval
// (a negative `upper` means no upper end).
struct AtomRangeFunction {
  AtomRangeFunctionKind kind = AtomRangeFunctionKind::ExplicitDegree;
  int32_t lower = 0;
  int32_t upper = 0;
  bool lower_open = false;
  bool upper_open = false;

  static AtomRangeFunction of(AtomRangeFunctionKind k) { return {k, 0, 0, false, false}; }
  static AtomRangeFunction atom_ring_size(int32_t lower, int32_t upper, bool lower_open, bool upper_open) {
    return {AtomRangeFunctionKind::AtomRingSize, lower, upper, lower_open, upper_open};
  }
  bool operator==(const AtomRangeFunction&) const = default;
};

struct AtomRangeQuery {
  AtomRangeBounds bounds;
  AtomRangeFunction data_function;
  bool operator==(const AtomRangeQuery&) const = default;
};

namespace atom_leaf {
// A leaf without payload, and one with a single payload; the tag keeps
// leaves of equal payload apart.
template <class Tag>
struct Unit {
  bool operator==(const Unit&) const = default;
};
template <class Tag, class T>
struct Valued {
  T value;
  bool operator==(const Valued&) const = default;
};
}  // namespace atom_leaf

struct AtomPredicate {
#define BV_UNIT(Name) using Name = atom_leaf::Unit<struct AtomLeaf##Name##Tag>
#define BV_VALUED(Name, T) using Name = atom_leaf::Valued<struct AtomLeaf##Name##Tag, T>
  BV_UNIT(Any);
  BV_VALUED(AtomicNumber, uint8_t);
  struct AtomType {
    uint8_t atomic_number;
    bool aromatic;
    bool operator==(const AtomType&) const = default;
  };
  BV_VALUED(AtomicNumberIn, containers::ThinVector<uint8_t>);
  BV_VALUED(AtomicNumberNotIn, containers::ThinVector<uint8_t>);
  BV_VALUED(FormalCharge, int32_t);
  BV_VALUED(NegativeFormalCharge, int32_t);
  BV_VALUED(NumRadicalElectrons, uint8_t);
  BV_UNIT(HasChiralTag);
  BV_UNIT(MissingChiralTag);
  BV_VALUED(Isotope, int32_t);
  BV_VALUED(HydrogenCount, int32_t);
  BV_UNIT(HasImplicitHydrogen);
  BV_VALUED(ImplicitHydrogenCount, int32_t);
  BV_VALUED(ImplicitHydrogenCountLessEqual, uint8_t);
  BV_VALUED(ImplicitValence, int32_t);
  BV_VALUED(ExplicitValence, int32_t);
  BV_VALUED(ExplicitDegree, int32_t);
  BV_VALUED(ExplicitDegreeLessEqual, uint8_t);
  BV_VALUED(NonHydrogenDegree, uint32_t);
  BV_VALUED(NonHydrogenDegreeLessEqual, uint32_t);
  BV_VALUED(NonHydrogenDegreeGreaterEqual, uint32_t);
  BV_VALUED(HeavyAtomDegree, uint32_t);
  BV_VALUED(NumHeteroatomNeighbors, int32_t);
  BV_UNIT(HasHeteroatomNeighbors);
  BV_VALUED(NumAliphaticHeteroatomNeighbors, int32_t);
  BV_UNIT(HasAliphaticHeteroatomNeighbors);
  BV_VALUED(RingBondCount, int32_t);
  // A lower bound, unlike the other LessEqual leaves.
  BV_VALUED(RingBondCountLessEqual, uint8_t);
  BV_UNIT(HasRingBond);
  BV_UNIT(IsBridgehead);
  BV_VALUED(IsAromatic, bool);
  BV_UNIT(IsUnsaturated);
  BV_VALUED(RecursiveSmarts, BoxedPayload<RecursiveStructureQuery>);
  BV_VALUED(HasProperty, BoxedPayload<std::string>);
  // The property's text form must equal `value` byte for byte.
  using PropertyValue = PropertyWithValue;
  // Never holds; carries a MOL R-group label for writing.
  BV_VALUED(RGroupLabel, uint32_t);
  // Never holds; carries a MOL atom alias for writing.
  BV_VALUED(MolFileAlias, BoxedPayload<std::string>);
  BV_VALUED(HybridizationMatch, Hybridization);
  BV_VALUED(TotalDegree, int32_t);
  BV_VALUED(TotalDegreeLessEqual, uint8_t);
  BV_VALUED(TotalDegreeGreaterEqual, uint8_t);
  BV_VALUED(TotalValence, int32_t);
  BV_VALUED(TotalValenceLessEqual, uint8_t);
  BV_VALUED(TotalValenceGreaterEqual, uint8_t);
  BV_UNIT(InRing);
  BV_VALUED(NumAtomRings, int32_t);
  BV_VALUED(InRingOfSize, int32_t);
  BV_VALUED(InRingOfSizeLessEqual, uint8_t);
  BV_VALUED(InRingOfSizeGreaterEqual, uint8_t);
  BV_VALUED(SmallestRingSize, int32_t);
  BV_VALUED(SmallestRingSizeLessEqual, uint8_t);
  BV_VALUED(SmallestRingSizeGreaterEqual, uint8_t);
  BV_VALUED(Mass, uint16_t);
  BV_VALUED(ChiralTagMatch, ChiralTag);
  BV_VALUED(ChiralPermutationMatch, uint32_t);
  BV_VALUED(DegreeLessEqual, uint8_t);
  BV_VALUED(DegreeGreaterEqual, uint8_t);
  BV_VALUED(Range, BoxedPayload<AtomRangeQuery>);
  // Never holds; a query with such a leaf is refused before matching. The
  // text is a fixed text of the program, shared by every copy.
  BV_VALUED(UnsupportedFeature, BoxedPayload<std::string_view>);
#undef BV_UNIT
#undef BV_VALUED

  using Leaf = std::variant<
      Any, AtomicNumber, AtomType, AtomicNumberIn, AtomicNumberNotIn, FormalCharge, NegativeFormalCharge,
      NumRadicalElectrons, HasChiralTag, MissingChiralTag, Isotope, HydrogenCount, HasImplicitHydrogen,
      ImplicitHydrogenCount, ImplicitHydrogenCountLessEqual, ImplicitValence, ExplicitValence, ExplicitDegree,
      ExplicitDegreeLessEqual, NonHydrogenDegree, NonHydrogenDegreeLessEqual, NonHydrogenDegreeGreaterEqual,
      HeavyAtomDegree, NumHeteroatomNeighbors, HasHeteroatomNeighbors, NumAliphaticHeteroatomNeighbors,
      HasAliphaticHeteroatomNeighbors, RingBondCount, RingBondCountLessEqual, HasRingBond, IsBridgehead,
      IsAromatic, IsUnsaturated, RecursiveSmarts, HasProperty, PropertyValue, RGroupLabel, MolFileAlias,
      HybridizationMatch, TotalDegree, TotalDegreeLessEqual, TotalDegreeGreaterEqual, TotalValence,
      TotalValenceLessEqual, TotalValenceGreaterEqual, InRing, NumAtomRings, InRingOfSize,
      InRingOfSizeLessEqual, InRingOfSizeGreaterEqual, SmallestRingSize, SmallestRingSizeLessEqual,
      SmallestRingSizeGreaterEqual, Mass, ChiralTagMatch, ChiralPermutationMatch, DegreeLessEqual,
      DegreeGreaterEqual, Range, UnsupportedFeature, PredicateCombination<AtomPredicate>>;
  Leaf leaf;

  template <class T>
  requires std::is_constructible_v<Leaf, T&&> AtomPredicate(T&& value) : leaf(std::forward<T>(value)) {}

  // The leaf's name, as its Debug text spells it.
  std::string_view name() const;
  // Whether the leaf reads the target's ring information, or its valences.
  bool needs_rings() const;
  bool needs_valence() const;

  bool operator==(const AtomPredicate&) const = default;
};

using AtomQuery = Predicate<AtomPredicate>;

// Any, AtomicNumber(6), AtomType { atomic_number: 6, aromatic: true }, ...
void debug_fmt(DebugWriter& w, const AtomPredicate& p);
void debug_fmt(DebugWriter& w, const AtomRangeBounds& b);
void debug_fmt(DebugWriter& w, const AtomRangeFunction& f);
void debug_fmt(DebugWriter& w, const AtomRangeQuery& q);
void debug_fmt(DebugWriter& w, const RecursiveStructureQuery& q);
void debug_fmt(DebugWriter& w, const RecursiveRoots& r);

}  // namespace brevantis::model::query
