/*
 * Finds the neighbours that stand for each end of a stereo double bond and reads the marks that
 * make a configuration unknown. Slots are built from an end's adjacency row and then searched for
 * a given atom, so a slot index has meaning only against the pair it was looked up in. Stored
 * references are checked against the same adjacency, while default ones are picked by atom index.
 * Failures come back as DoubleBondStereoError values, with errors of the property and bond layers
 * carried inside them.
 */
#include "stereo/double_stereo/double_stereo_references.hpp"

#include <string>

#include "model/properties/property_errors.hpp"
#include "model/properties/property_numeric.hpp"

namespace brevantis::stereo::double_stereo {
namespace {

// Reads "_UnknownStereo" from one store; `atom` and `bond` name the owner
// in errors.
std::expected<bool, DoubleBondStereoError> unknown_stereo_property(const model::properties::PropertyStore& store,
                                                                   std::optional<AtomId> atom,
                                                                   std::optional<BondId> bond) {
  const model::properties::PropertyValue* value = store.get(kUnknownStereoKey);
  // An absent property counts as unmarked, as does a stored 0; any other value that reads as an
  // i32, such as 1 or -1, counts as marked.
  if (value == nullptr) return false;
  auto read = model::properties::property_numeric::as_i32(*value);
  if (read) return *read != 0;
  const std::string property(kUnknownStereoKey);
  model::properties::IntegerPropertyError& e = read.error();
  // `overflow` and `kind` point into `e`, so both branches must return before the last one moves
  // it.
  if (const auto* overflow = std::get_if<model::properties::IntegerPropertyError::UnsignedOverflow>(&e.var)) {
    return std::unexpected(
        DoubleBondStereoError::UnsignedPropertyOverflow{atom, bond, property, overflow->value});
  }
  if (const auto* kind = std::get_if<model::properties::IntegerPropertyError::InvalidKind>(&e.var)) {
    return std::unexpected(DoubleBondStereoError::InvalidPropertyKind{atom, bond, property, kind->kind});
  }
  return std::unexpected(DoubleBondStereoError::NumericPropertyRead{atom, bond, property, std::move(e)});
}

}  // namespace

void debug_fmt(DebugWriter& w, const ControllingSlot& s) {
  if (s.atom) {
    debug_tuple(w, "Present", *s.atom);
  } else {
    w.write("Implicit");
  }
}

std::expected<ControllingSlots, DoubleBondStereoError> controlling_slots(TopologyRows topology, BondId bond,
                                                                         AtomId endpoint,
                                                                         std::string_view label) {
  const auto row = topology.neighbors(endpoint);
  const size_t degree = row.size();
  // The degree includes the double bond itself, so 1 to 3 leaves zero to two neighbours for the
  // slots.
  if (degree < 1 || degree > 3) {
    return std::unexpected(DoubleBondStereoError::InvalidEndpointDegree{bond, std::string(label), degree});
  }
  // Both slots start implicit, and those the row does not fill stay so: an end whose only other
  // neighbour is atom 7 gives (Present 7, Implicit).
  ControllingSlots slots{ControllingSlot::implicit(), ControllingSlot::implicit()};
  size_t filled = 0;
  for (const model::AdjacencyEntry& e : row) {
    if (e.bond == bond) continue;
    // With at most three entries, a third candidate turns up only when none of them is `bond`,
    // that is, when `bond` does not touch `endpoint`.
    if (filled == 2) {
      return std::unexpected(
          DoubleBondStereoError::ControllingSlotOverflow{bond, std::string(label), degree});
    }
    (filled == 0 ? slots.first : slots.second) = ControllingSlot::present(e.neighbor);
    ++filled;
  }
  return slots;
}

// An implicit slot holds no atom and compares unequal to any id, so an atom that was left implicit
// ends in the mismatch error, not in a slot.
std::expected<bool, DoubleBondStereoError> controlling_slot_of(const ControllingSlots& slots, AtomId atom,
                                                               BondId bond, std::string_view label) {
  if (slots.first.atom == atom) return false;
  if (slots.second.atom == atom) return true;
  return std::unexpected(DoubleBondStereoError::ControllingAtomMismatch{bond, std::string(label), atom});
}

std::expected<size_t, DoubleBondStereoError> controlling_slot_index(const ControllingSlots& slots,
                                                                    AtomId atom, BondId bond,
                                                                    std::string_view label) {
  auto second = controlling_slot_of(slots, atom, bond, label);
  if (!second) return std::unexpected(std::move(second).error());
  return *second ? 1 : 0;
}

std::expected<void, DoubleBondStereoError> validate_stereo_references(TopologyRows topology, BondId bond,
                                                                      AtomId begin_reference,
                                                                      AtomId end_reference) {
  if (bond.value >= topology.bonds.size()) {
    return std::unexpected(DoubleBondStereoError::BondOutOfRange{bond, topology.bonds.size()});
  }
  const model::Bond& b = topology.bonds[bond.value];
  auto check = [&](AtomId endpoint, AtomId opposite, AtomId reference,
                   std::string_view label) -> std::expected<void, DoubleBondStereoError> {
    // This test comes before the search because the opposite end is itself a neighbour of
    // `endpoint` and would be accepted there.
    if (reference == opposite) {
      return std::unexpected(
          DoubleBondStereoError::StereoReferenceIsOppositeEndpoint{bond, std::string(label), reference});
    }
    bool neighbor = false;
    // An out-of-range reference skips the search and is reported as not being a neighbour.
    if (reference.value < topology.atoms.size()) {
      for (const model::AdjacencyEntry& e : topology.neighbors(endpoint))
        neighbor = neighbor || e.neighbor == reference;
    }
    if (!neighbor) {
      return std::unexpected(
          DoubleBondStereoError::StereoReferenceNotNeighbor{bond, std::string(label), reference});
    }
    return {};
  };
  // The begin end is checked first, so when both references are bad only the begin error is
  // returned.
  if (auto r = check(b.begin, b.end, begin_reference, "begin"); !r) return r;
  return check(b.end, b.begin, end_reference, "end");
}

std::expected<bool, DoubleBondStereoError> set_stereo_any_with_default_references(WorkingTopology& topology,
                                                                                  BondId bond) {
  if (bond.value >= topology.bonds.size()) {
    return std::unexpected(DoubleBondStereoError::BondOutOfRange{bond, topology.bonds.size()});
  }
  model::Bond& b = topology.bonds[bond.value];
  // References are chosen by atom index, not by the bond's stored direction, so swapping begin and
  // end leaves the same atom chosen at each end.
  const AtomId lo = std::min(b.begin, b.end);
  const AtomId hi = std::max(b.begin, b.end);
  std::optional<AtomId> lo_ref;
  std::optional<AtomId> hi_ref;
  for (const model::AdjacencyEntry& e : topology.adjacency.neighbors(lo)) {
    if (e.neighbor != hi && (!lo_ref || e.neighbor < *lo_ref)) lo_ref = e.neighbor;
  }
  for (const model::AdjacencyEntry& e : topology.adjacency.neighbors(hi)) {
    if (e.neighbor != lo && (!hi_ref || e.neighbor > *hi_ref)) hi_ref = e.neighbor;
  }
  if (!lo_ref || !hi_ref) return false;
  // The pair goes back into begin/end order here. For a bond with begin 5 and end 2, where atom 2
  // also has neighbours 1 and 3 and atom 5 has 6 and 7, the lower end picks 1, the higher picks 7,
  // and the stored pair is {7, 1}.
  const AtomId begin_ref = b.begin == lo ? *lo_ref : *hi_ref;
  const AtomId end_ref = b.begin == lo ? *hi_ref : *lo_ref;
  if (auto set = b.set_stereo(model::BondStereo::Any, {begin_ref, end_ref}); !set) {
    return std::unexpected(DoubleBondStereoError::BondValue{std::move(set).error()});
  }
  return true;
}

std::expected<bool, DoubleBondStereoError> atom_has_unknown_stereo(std::span<const model::Atom> atoms,
                                                                   size_t atom) {
  const model::Atom& a = atoms[atom];
  // A set flag settles the answer before the property is read, so an unreadable property raises no
  // error on such an atom.
  if (a.properties.unknown_stereo) return true;
  return unknown_stereo_property(a.properties.props, AtomId(atom), std::nullopt);
}

std::expected<bool, DoubleBondStereoError> bond_has_unknown_stereo_property(const model::Bond& bond) {
  return unknown_stereo_property(bond.properties, std::nullopt, bond.id);
}

}  // namespace brevantis::stereo::double_stereo
