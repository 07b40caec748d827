#pragma once

// The leaf vocabulary of bond queries.

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "model/codes.hpp"
#include "model/query/bond_order_list.hpp"
#include "model/query/boxed_payload.hpp"
#include "model/query/predicate.hpp"
#include "model/query/property_with_value.hpp"

namespace brevantis::model::query {

struct BondPredicate {
  struct Any {
    bool operator==(const Any&) const = default;
  };
  struct Order {
    BondOrder order;
    bool operator==(const Order&) const = default;
  };
  struct OrderIn {
    BondOrderList orders;
    bool operator==(const OrderIn&) const = default;
  };
  struct IsAromatic {
    bool value;
    bool operator==(const IsAromatic&) const = default;
  };
  struct IsInRing {
    bool value;
    bool operator==(const IsInRing&) const = default;
  };
  struct Direction {
    BondDirection direction;
    bool operator==(const Direction&) const = default;
  };
  struct Stereo {
    BondStereo stereo;
    bool operator==(const Stereo&) const = default;
  };
  struct HasStereo {
    bool operator==(const HasStereo&) const = default;
  };
  struct IsConjugated {
    bool operator==(const IsConjugated&) const = default;
  };
  struct NumRingBonds {
    int32_t count;
    bool operator==(const NumRingBonds&) const = default;
  };
  struct InRingOfSize {
    int32_t size;
    bool operator==(const InRingOfSize&) const = default;
  };
  struct MinRingSize {
    int32_t size;
    bool operator==(const MinRingSize&) const = default;
  };
  struct NumRingBondsGreaterEqual {
    uint8_t count;
    bool operator==(const NumRingBondsGreaterEqual&) const = default;
  };
  struct NumRingBondsLessEqual {
    uint8_t count;
    bool operator==(const NumRingBondsLessEqual&) const = default;
  };
  // Never holds; carries a MOL query bond code for writing.
  struct MolFileQueryCode {
    uint32_t code;
    bool operator==(const MolFileQueryCode&) const = default;
  };
  struct HasProperty {
    BoxedPayload<std::string> name;
    bool operator==(const HasProperty&) const = default;
  };
  // The property's text form must equal `value` byte for byte.
  using PropertyValue = PropertyWithValue;
  // Never holds; a query with such a leaf is refused before matching. The
  // text is a fixed text of the program, shared by every copy.
  struct UnsupportedFeature {
    BoxedPayload<std::string_view> feature;
    bool operator==(const UnsupportedFeature&) const = default;
  };

  using Leaf = std::variant<Any, Order, OrderIn, IsAromatic, IsInRing, Direction, Stereo, HasStereo,
                            IsConjugated, NumRingBonds, InRingOfSize, MinRingSize, NumRingBondsGreaterEqual,
                            NumRingBondsLessEqual, MolFileQueryCode, HasProperty, PropertyValue,
                            UnsupportedFeature, PredicateCombination<BondPredicate>>;
  Leaf leaf;

  template <class T>
  requires std::is_constructible_v<Leaf, T&&> BondPredicate(T&& value) : leaf(std::forward<T>(value)) {}

  // Whether the leaf reads the ring membership of the target bond.
  bool needs_rings() const;

  bool operator==(const BondPredicate&) const = default;
};

using BondQuery = Predicate<BondPredicate>;

// Any, Order(Single), OrderIn([Single, Double]), PropertyValue { name: .., value: .. }.
void debug_fmt(DebugWriter& w, const BondPredicate& p);

}  // namespace brevantis::model::query
