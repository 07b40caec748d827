#pragma once

// The reference atoms of stereo double bonds: the neighbours that control
// each end, checks of stored references, the default references of stereo
// Any, and the "_UnknownStereo" marks of atoms and bonds.

#include <cstddef>
#include <expected>
#include <optional>
#include <span>
#include <string_view>
#include <utility>

#include "stereo/double_stereo/double_bond_errors.hpp"
#include "stereo/double_stereo/double_stereo_work.hpp"

namespace brevantis::stereo::double_stereo {

inline constexpr std::string_view kUnknownStereoKey = "_UnknownStereo";

// One of the two neighbours that fix the configuration at one end of a
// stereo bond: a present atom, or an implicit one (an implicit hydrogen or
// a missing neighbour).
struct ControllingSlot {
  std::optional<AtomId> atom;

  static ControllingSlot present(AtomId a) { return ControllingSlot{a}; }
  static ControllingSlot implicit() { return ControllingSlot{}; }
  bool is_implicit() const { return !atom.has_value(); }
  bool operator==(const ControllingSlot&) const = default;
};
using ControllingSlots = std::pair<ControllingSlot, ControllingSlot>;

// Present(AtomId(3)) or Implicit.
void debug_fmt(DebugWriter& w, const ControllingSlot& s);

// The neighbours of `endpoint` other than across `bond`, in adjacency order;
// `label` ("begin" or "end") only names the end in errors.
std::expected<ControllingSlots, DoubleBondStereoError> controlling_slots(TopologyRows topology, BondId bond,
                                                                         AtomId endpoint,
                                                                         std::string_view label);
inline std::expected<ControllingSlots, DoubleBondStereoError> endpoint_controlling_slots(
    TopologyRows topology, BondId bond, AtomId endpoint, std::string_view label) {
  return controlling_slots(topology, bond, endpoint, label);
}

// false: `atom` fills the first slot; true: the second.
std::expected<bool, DoubleBondStereoError> controlling_slot_of(const ControllingSlots& slots, AtomId atom,
                                                               BondId bond, std::string_view label);
// The same as an index, 0 or 1.
std::expected<size_t, DoubleBondStereoError> controlling_slot_index(const ControllingSlots& slots,
                                                                    AtomId atom, BondId bond,
                                                                    std::string_view label);

// The begin reference must be a neighbour of the begin atom other than the
// end atom, the end reference a neighbour of the end atom other than the
// begin atom.
std::expected<void, DoubleBondStereoError> validate_stereo_references(TopologyRows topology, BondId bond,
                                                                      AtomId begin_reference,
                                                                      AtomId end_reference);
inline std::expected<void, DoubleBondStereoError> validate_stereo_atoms(TopologyRows topology, BondId bond,
                                                                        AtomId begin_reference,
                                                                        AtomId end_reference) {
  return validate_stereo_references(topology, bond, begin_reference, end_reference);
}

// Gives the bond stereo Any with one reference at each end (the smallest
// neighbour index at the lower end atom, the largest at the higher); false,
// with nothing changed, when an end has no other neighbour.
std::expected<bool, DoubleBondStereoError> set_stereo_any_with_default_references(WorkingTopology& topology,
                                                                                  BondId bond);
inline std::expected<bool, DoubleBondStereoError> mark_double_bond_any(WorkingTopology& topology,
                                                                       BondId bond) {
  return set_stereo_any_with_default_references(topology, bond);
}

// The atom's unknown-stereo flag, or else a non-zero "_UnknownStereo"
// property. `atom` must be in range.
std::expected<bool, DoubleBondStereoError> atom_has_unknown_stereo(std::span<const model::Atom> atoms,
                                                                   size_t atom);

// Whether the bond carries a non-zero "_UnknownStereo" property.
std::expected<bool, DoubleBondStereoError> bond_has_unknown_stereo_property(const model::Bond& bond);

}  // namespace brevantis::stereo::double_stereo
