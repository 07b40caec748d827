#pragma once

// The bond record.

#include <cstdint>
#include <expected>
#include <optional>
#include <vector>

#include "model/codes.hpp"
#include "model/optional_box.hpp"
#include "model/property_errors.hpp"
#include "model/property_store.hpp"
#include "model/query/bond_predicate.hpp"
#include "support/ids.hpp"

namespace brevantis::model {

// The fields of a bond that can own heap storage, kept apart for the reason
// the atom's are (see `AtomOwnedFields`): a row of bonds is dropped after one
// test per bond.
struct BondOwnedFields {
  // Reference atoms of the stereo; Cis and Trans need exactly two.
  union {
    std::vector<AtomId> stereo_atoms;
  };
  union {
    PropertyStore properties;
  };
  // Present on bonds that came from a query source; boxed to keep the
  // record small for the common bond that has none.
  union {
    OptionalBox<model::query::BondQuery> query;
  };

  BondOwnedFields() noexcept : stereo_atoms(), properties(), query() {}
  // Delegates first, so that a copy failing part way is dropped whole.
  BondOwnedFields(const BondOwnedFields& other) : BondOwnedFields() {
    if (other.owns_storage()) assign(other);
  }
  BondOwnedFields(BondOwnedFields&& other) noexcept
      : stereo_atoms(std::move(other.stereo_atoms)),
        properties(std::move(other.properties)),
        query(std::move(other.query)) {}
  BondOwnedFields& operator=(const BondOwnedFields& other) {
    if (this != &other && (owns_storage() || other.owns_storage())) assign(other);
    return *this;
  }
  BondOwnedFields& operator=(BondOwnedFields&& other) noexcept {
    if (owns_storage() || other.owns_storage()) {
      stereo_atoms = std::move(other.stereo_atoms);
      properties = std::move(other.properties);
      query = std::move(other.query);
    }
    return *this;
  }
  ~BondOwnedFields() {
    if (owns_storage()) [[unlikely]]
      destroy();
  }

  // False exactly when no field owns storage (every one is as a blank
  // record has it).
  bool owns_storage() const {
    return (reinterpret_cast<uintptr_t>(stereo_atoms.data()) | properties.storage_word() |
            query.storage_word()) != 0;
  }

  bool operator==(const BondOwnedFields& other) const {
    return stereo_atoms == other.stereo_atoms && properties == other.properties && query == other.query;
  }

 private:
  void assign(const BondOwnedFields& other);
  void destroy() noexcept;
};

struct Bond : BondOwnedFields {
  BondId id;
  // Direction and stereo read from `begin` to `end`.
  AtomId begin;
  AtomId end;
  BondOrder order = BondOrder::Unspecified;
  bool is_aromatic = false;
  bool is_conjugated = false;
  BondDirection direction = BondDirection::None;
  BondStereo stereo = BondStereo::None;
  bool unknown_stereo = false;
  uint64_t temporary_flags = 0;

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
  std::expected<void, BondPropertyError> set_stereo(BondStereo value, std::vector<AtomId> atoms);

  bool operator==(const Bond&) const = default;
};

void debug_fmt(DebugWriter& w, const Bond& b);

}  // namespace brevantis::model
