#pragma once

// Property records: a typed value, a keyed property with its computed mark,
// the key-value pair of substance-group stores, and the per-atom or per-bond
// property lists of SDF data.

#include <cstdint>
#include <optional>
#include <utility>
#include <variant>
#include <vector>

#include "archive/records/value_codec.hpp"

namespace brevantis::model::properties {
class PropertyValue;
class PropertyStore;
struct SdfPropertyList;
}  // namespace brevantis::model::properties

namespace brevantis::archive::records {

// One property value. The variant numbers are the archive's own: Double,
// Bool and StringVector sit in another order than in the model.
struct Value {
  enum class Kind : uint8_t { String = 0, Int, UInt, IntVector, Double, Bool, StringVector };
  // Alternatives in variant-number order.
  using Payload = std::variant<Bytes, int32_t, uint32_t, std::vector<int32_t>, double, bool, std::vector<Bytes>>;
  Payload payload;

  Kind kind() const { return static_cast<Kind>(payload.index()); }

  static Value from_property_value(const model::properties::PropertyValue& v);

  // An enumeration with data whose content is a packed value holding the
  // payload in the tagless form.
  static void encode_wire(WireWriter& w, const Value& v);
  static Result<Value> decode_wire(WireReader& r);
  static Result<Value> decode_storage(StorageReader& r);

  // Doubles compare by bit pattern, so NaN payloads and signed zeros count.
  friend bool operator==(const Value& a, const Value& b);
};

struct Property {
  Bytes key;
  Value value;
  bool computed = false;

  static constexpr std::string_view type_name = "Property";
  static constexpr auto fields() {
    return std::tuple{field<&Property::key>(0), field<&Property::value>(1), field<&Property::computed>(2)};
  }
  BV_RECORD_CODERS(Property);

  // One record per key in the store's key order, none marked computed.
  static std::vector<Property> list_from_store(const model::properties::PropertyStore& store);
  static void encode_wire_list(WireWriter& w, const std::vector<Property>& list);
  static Result<std::vector<Property>> decode_wire_list(WireReader& r);
  static Result<std::vector<Property>> decode_storage_list(StorageReader& r);

  bool operator==(const Property&) const = default;
};

// A substance group's property: key and value, without computed mark.
using PropertyPair = std::pair<Bytes, Value>;

enum class PropertyTargetRecord : uint8_t { Atom = 0, Bond = 1 };

template <>
struct EnumRecordTraits<PropertyTargetRecord> {
  static constexpr std::string_view name = "PropertyTargetRecord";
  static constexpr bool valid(uint8_t v) { return v < 2; }
};

struct PropertyList {
  PropertyTargetRecord target = PropertyTargetRecord::Atom;
  Bytes name;
  std::vector<std::optional<Value>> values;

  static constexpr std::string_view type_name = "PropertyList";
  static constexpr auto fields() {
    return std::tuple{field<&PropertyList::target>(0), field<&PropertyList::name>(1),
                      field<&PropertyList::values>(2)};
  }
  BV_RECORD_CODERS(PropertyList);

  static PropertyList from_sdf_property_list(const model::properties::SdfPropertyList& list);
  static void encode_wire_list(WireWriter& w, const std::vector<PropertyList>& lists);

  bool operator==(const PropertyList&) const = default;
};

}  // namespace brevantis::archive::records
