#pragma once

// The bond record.

#include <cstdint>
#include <expected>
#include <optional>
#include <type_traits>
#include <vector>

#include "containers/thin_vector.hpp"
#include "ids/ids.hpp"
#include "model/codes.hpp"
#include "model/optional_box.hpp"
#include "model/properties/errors_fwd.hpp"
#include "model/properties/property_store.hpp"
#include "model/query/bond_predicate.hpp"
#include "model/rare_fields_box.hpp"

namespace brevantis::model {

// The fields of a bond that most bonds never set, boxed together.
struct BondRareFields {
  // Present on bonds that came from a query source.
  OptionalBox<model::query::BondQuery> query;
  uint64_t temporary_flags = 0;

  bool operator==(const BondRareFields&) const = default;
};

// The fields of a bond that can own heap storage.
struct BondOwnedFields {
  // Reference atoms of the stereo; Cis and Trans need exactly two. One word
  // while empty, as it is on most bonds.
  containers::ThinVector<AtomId> stereo_atoms;
  properties::PropertyStore properties;
  RareFieldsBox<BondRareFields> rare_fields;

  // The rarely set fields: blank ones when the bond has none set.
  const BondRareFields& rare() const { return rare_fields.get(); }
  // The rarely set fields for writing; the bond's box of them is made on the
  // first call.
  BondRareFields& rare_for_edit() { return rare_fields.edit(); }
  // Writes one rarely set field; a blank value on a bond without any makes
  // no box.
  template <class Member, class Value>
  void set_rare(Member BondRareFields::* field, Value&& value) {
    rare_fields.set(field, std::forward<Value>(value));
  }

  bool operator==(const BondOwnedFields&) const = default;
};

// The fields of a bond that own nothing, apart from the owning ones: a copy
// of them is a copy of their bytes.
struct BondValueFields {
  BondId id;
  // Direction and stereo read from `begin` to `end`.
  AtomId begin;
  AtomId end;
  BondOrder order = BondOrder::Unspecified;
  BondDirection direction = BondDirection::None;
  BondStereo stereo = BondStereo::None;
  // One byte for the three flags, so that the record with its owning
  // fields is five words.
  bool is_aromatic : 1 = false;
  bool is_conjugated : 1 = false;
  bool unknown_stereo : 1 = false;

  bool operator==(const BondValueFields&) const = default;
};
static_assert(std::is_trivially_copyable_v<BondValueFields>);

struct Bond : BondOwnedFields, BondValueFields {

  // Provided rather than implied, as for atoms: an implied constructor
  // would first clear the whole record before setting its fields.
  Bond() noexcept {}

  static Bond new_(BondId id, AtomId begin, AtomId end, BondOrder order) {
    Bond b;
    b.id = id;
    b.begin = begin;
    b.end = end;
    b.order = order;
    return b;
  }

  // The atom across the bond from `atom` (which must be an endpoint).
  AtomId other_atom(AtomId atom) const { return atom == begin ? end : begin; }

  // Sets stereo and reference atoms together, so that a Cis or Trans value
  // never lacks its two references. On failure the bond is unchanged.
  std::expected<void, properties::BondPropertyError> set_stereo(BondStereo value,
                                                                containers::ThinVector<AtomId> atoms);

  bool operator==(const Bond&) const = default;
};
// Parsers make rows by the thousand and molecules hold them for their life.
static_assert(sizeof(Bond) == 40);

void debug_fmt(DebugWriter& w, const Bond& b);

}  // namespace brevantis::model
