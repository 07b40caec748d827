/*
 * Turns the model's properties into archive records and carries single values to and from the wire
 * and storage encodings. A value travels as a variant number, which is its index in
 * Value::Payload, followed by a tagless payload. On the wire that payload sits inside a pack, in
 * storage it follows directly, and both decoders share read_payload once they have checked the
 * number. Lists and keyed records go through the generic codecs, which reach values through
 * Value's own coders.
 */
#include "archive/records/property.hpp"

#include <bit>

#include "model/properties/molecule_properties.hpp"
#include "model/properties/property_store.hpp"
#include "model/properties/property_value.hpp"

namespace brevantis::archive::records {

namespace {

Bytes text_bytes(const model::properties::PropertyText& t) { return Bytes(t.bytes.begin(), t.bytes.end()); }

// Has to equal the number of alternatives in Value::Payload: numbers 0 to 6 pass and 7 is refused.
// The default branch of read_payload relies on this check having been made.
constexpr uint8_t kValueVariants = 7;

// Writes no variant number, so the reader has to learn it from elsewhere. The branch is picked by
// type, and the final else serves the list of byte strings.
void write_payload(TaglessWriter& out, const Value& v) {
  std::visit(
      [&]<class T>(const T& x) {
        if constexpr (std::is_same_v<T, Bytes>) {
          out.byte_string(x);
        } else if constexpr (std::is_same_v<T, int32_t>) {
          out.i32(x);
        } else if constexpr (std::is_same_v<T, uint32_t>) {
          out.uint(x);
        } else if constexpr (std::is_same_v<T, std::vector<int32_t>>) {
          // The count goes first so that the reader knows where the list ends: {5, -1} is written
          // as 2, 5, -1.
          out.uint(x.size());
          for (int32_t e : x) out.i32(e);
        } else if constexpr (std::is_same_v<T, double>) {
          out.f64(x);
        } else if constexpr (std::is_same_v<T, bool>) {
          out.boolean(x);
        } else {
          out.uint(x.size());
          for (const Bytes& e : x) out.byte_string(e);
        }
      },
      v.payload);
}

// The payload in the tagless form, from the content of a wire pack or
// straight from a storage block; lists take their nesting levels.
Result<Value> read_payload(StorageReader& r, uint8_t variant) {
  Value v;
  // Collects the outcome of the numeric, boolean and list cases for the one test after the switch.
  // Case 0 returns its own error and leaves this at success.
  Result<void> e;
  switch (variant) {
    case 0: {
      auto b = r.byte_string();
      if (!b) return std::unexpected(std::move(b).error());
      v.payload = std::move(*b);
      break;
    }
    case 1: {
      int32_t x = 0;
      e = Codec<int32_t>::read_storage(r, x);
      v.payload = x;
      break;
    }
    case 2: {
      uint32_t x = 0;
      e = Codec<uint32_t>::read_storage(r, x);
      v.payload = x;
      break;
    }
    case 3: {
      std::vector<int32_t> x;
      e = Codec<std::vector<int32_t>>::read_storage(r, x);
      v.payload = std::move(x);
      break;
    }
    case 4: {
      double x = 0;
      e = Codec<double>::read_storage(r, x);
      v.payload = x;
      break;
    }
    case 5: {
      bool x = false;
      e = Codec<bool>::read_storage(r, x);
      v.payload = x;
      break;
    }
    // Stands for number 6 alone, since both callers refuse anything higher before they get here.
    default: {
      std::vector<Bytes> x;
      e = Codec<std::vector<Bytes>>::read_storage(r, x);
      v.payload = std::move(x);
      break;
    }
  }
  // The cases store into v even when their read failed, so this test has to come before v is
  // returned.
  if (!e) return std::unexpected(std::move(e).error());
  return v;
}

}  // namespace

// Selects by type and not by the model's index, because the two variants order their alternatives
// differently. Text is copied into byte lists; the other types are assigned as they are and land
// on the matching alternative of Payload.
Value Value::from_property_value(const model::properties::PropertyValue& v) {
  Value out;
  std::visit(
      [&]<class T>(const T& x) {
        if constexpr (std::is_same_v<T, model::properties::PropertyText>) {
          out.payload = text_bytes(x);
        } else if constexpr (std::is_same_v<T, std::vector<model::properties::PropertyText>>) {
          std::vector<Bytes> texts;
          texts.reserve(x.size());
          for (const auto& t : x) texts.push_back(text_bytes(t));
          out.payload = std::move(texts);
        } else {
          out.payload = x;
        }
      },
      v.payload());
  return out;
}

void Value::encode_wire(WireWriter& w, const Value& v) {
  // The index is the archived number, so reordering Payload would change the format. A double 1.5
  // has index 4: variant 4 is written, then a pack with 1.5 in tagless form.
  w.variant_with_data(static_cast<uint8_t>(v.payload.index()));
  // The payload is completed in a buffer of its own because pack takes the whole content at once.
  TaglessWriter content;
  write_payload(content, v);
  w.pack(content.bytes());
}

Result<Value> Value::decode_wire(WireReader& r) {
  // Two nesting levels are entered, one for the enumeration and one for its payload, and left in
  // reverse order around end_pack. Error returns skip leave(), so a reader that has failed is not
  // to be read further.
  if (auto e = r.variant_with_data(); !e) return std::unexpected(std::move(e).error());
  if (auto e = r.enter(); !e) return std::unexpected(std::move(e).error());
  auto variant = r.variant();
  if (!variant) return std::unexpected(std::move(variant).error());
  if (*variant >= kValueVariants) return fail_variant("Value", *variant);
  auto pack = r.begin_pack();
  if (!pack) return std::unexpected(std::move(pack).error());
  if (auto e = r.enter(); !e) return std::unexpected(std::move(e).error());
  auto v = read_payload(*pack, *variant);
  if (!v) return v;
  r.leave();
  // Closing the pack can still fail after the payload has decoded, so v is handed out only once
  // this has succeeded.
  if (auto e = r.end_pack(*pack); !e) return std::unexpected(std::move(e).error());
  r.leave();
  return v;
}

// Mirrors decode_wire with the same two levels, but reads the payload from r itself, as storage
// has no pack around it.
Result<Value> Value::decode_storage(StorageReader& r) {
  if (auto e = r.enter(); !e) return std::unexpected(std::move(e).error());
  auto variant = r.variant();
  if (!variant) return std::unexpected(std::move(variant).error());
  if (*variant >= kValueVariants) return fail_variant("Value", *variant);
  if (auto e = r.enter(); !e) return std::unexpected(std::move(e).error());
  auto v = read_payload(r, *variant);
  if (!v) return v;
  r.leave();
  r.leave();
  return v;
}

bool operator==(const Value& a, const Value& b) {
  // Comes first so that std::get<double> on b below cannot throw; it also keeps an Int 1 and a
  // UInt 1 unequal.
  if (a.payload.index() != b.payload.index()) return false;
  if (const double* x = std::get_if<double>(&a.payload)) {
    return std::bit_cast<uint64_t>(*x) == std::bit_cast<uint64_t>(std::get<double>(b.payload));
  }
  return a.payload == b.payload;
}

BV_RECORD_CODERS_DEFINE(Property)

std::vector<Property> Property::list_from_store(const model::properties::PropertyStore& store) {
  std::vector<Property> out;
  out.reserve(store.size());
  for (const auto& entry : store.entries()) {
    out.push_back(Property{text_bytes(entry.key), Value::from_property_value(entry.value), false});
  }
  return out;
}

void Property::encode_wire_list(WireWriter& w, const std::vector<Property>& list) {
  Codec<std::vector<Property>>::write(w, list);
}

Result<std::vector<Property>> Property::decode_wire_list(WireReader& r) {
  std::vector<Property> out;
  if (auto e = Codec<std::vector<Property>>::read_wire(r, out); !e) return std::unexpected(std::move(e).error());
  return out;
}

Result<std::vector<Property>> Property::decode_storage_list(StorageReader& r) {
  std::vector<Property> out;
  if (auto e = Codec<std::vector<Property>>::read_storage(r, out); !e) {
    return std::unexpected(std::move(e).error());
  }
  return out;
}

BV_RECORD_CODERS_DEFINE(PropertyList)

PropertyList PropertyList::from_sdf_property_list(const model::properties::SdfPropertyList& list) {
  PropertyList out;
  // Carries the number over unchanged, so the model's target numbering has to agree with Atom 0
  // and Bond 1.
  out.target = static_cast<PropertyTargetRecord>(list.target);
  out.name = text_bytes(list.name);
  out.values.reserve(list.values.size());
  for (const auto& row : list.values) {
    // An absent row keeps its place as an empty entry, so positions still match the source: {3,
    // absent, 5} gives three values, not two.
    out.values.push_back(row ? std::optional<Value>(Value::from_property_value(*row)) : std::nullopt);
  }
  return out;
}

void PropertyList::encode_wire_list(WireWriter& w, const std::vector<PropertyList>& lists) {
  Codec<std::vector<PropertyList>>::write(w, lists);
}

}  // namespace brevantis::archive::records
