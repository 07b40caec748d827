/*
 * Tells which bond query leaves depend on ring data, and writes a leaf as debug text. Printing
 * hands the leaf variant to a visitor with one overload for each kind of leaf, so the leaf's
 * static type picks the format.
 */
#include "model/query/bond_predicate.hpp"

namespace brevantis::model::query {

// Goes by the alternative held, not its payload, so IsInRing with false needs ring data as much as
// with true. An alternative not listed gives false.
bool BondPredicate::needs_rings() const {
  return std::holds_alternative<IsInRing>(leaf) || std::holds_alternative<NumRingBonds>(leaf) ||
         std::holds_alternative<InRingOfSize>(leaf) || std::holds_alternative<MinRingSize>(leaf) ||
         std::holds_alternative<NumRingBondsGreaterEqual>(leaf) ||
         std::holds_alternative<NumRingBondsLessEqual>(leaf);
}

namespace {

// There is no catch-all overload, so a new leaf type needs one of its own here. Leaves without a
// payload print as a bare name.
struct LeafDebug {
  DebugWriter& w;
  void operator()(const BondPredicate::Any&) { w.write("Any"); }
  void operator()(const BondPredicate::Order& p) { debug_tuple(w, "Order", p.order); }
  void operator()(const BondPredicate::OrderIn& p) { debug_tuple(w, "OrderIn", p.orders); }
  // The flag stays in the text, so a leaf holding false prints as IsAromatic(false) and cannot be
  // mistaken for its opposite.
  void operator()(const BondPredicate::IsAromatic& p) { debug_tuple(w, "IsAromatic", p.value); }
  void operator()(const BondPredicate::IsInRing& p) { debug_tuple(w, "IsInRing", p.value); }
  void operator()(const BondPredicate::Direction& p) { debug_tuple(w, "Direction", p.direction); }
  void operator()(const BondPredicate::Stereo& p) { debug_tuple(w, "Stereo", p.stereo); }
  void operator()(const BondPredicate::HasStereo&) { w.write("HasStereo"); }
  void operator()(const BondPredicate::IsConjugated&) { w.write("IsConjugated"); }
  void operator()(const BondPredicate::NumRingBonds& p) { debug_tuple(w, "NumRingBonds", p.count); }
  void operator()(const BondPredicate::InRingOfSize& p) { debug_tuple(w, "InRingOfSize", p.size); }
  void operator()(const BondPredicate::MinRingSize& p) { debug_tuple(w, "MinRingSize", p.size); }
  void operator()(const BondPredicate::NumRingBondsGreaterEqual& p) {
    debug_tuple(w, "NumRingBondsGreaterEqual", p.count);
  }
  void operator()(const BondPredicate::NumRingBondsLessEqual& p) {
    debug_tuple(w, "NumRingBondsLessEqual", p.count);
  }
  void operator()(const BondPredicate::MolFileQueryCode& p) { debug_tuple(w, "MolFileQueryCode", p.code); }
  // The name prints through its box, which must still hold a value; a leaf moved from must not be
  // printed.
  void operator()(const BondPredicate::HasProperty& p) { debug_tuple(w, "HasProperty", p.name); }
  void operator()(const BondPredicate::PropertyValue& p) {
    debug_record(w, "PropertyValue", "name", p.name(), "value", p.value());
  }
  void operator()(const BondPredicate::UnsupportedFeature& p) {
    debug_tuple(w, "UnsupportedFeature", p.feature);
  }
};

}  // namespace

void debug_fmt(DebugWriter& w, const BondPredicate& p) { visit_leaf(LeafDebug{w}, p.leaf); }

}  // namespace brevantis::model::query
