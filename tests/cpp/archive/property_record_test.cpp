/*
 * Pins the exact bytes of property values, properties, pairs and lists, and the error texts for
 * malformed input. Wire input is tagged: 8n opens a sequence of n items, Cn is a small number or
 * field tag, and 4n is a pack of n bytes. Storage input has bare counts, tags and contents, so it
 * cannot step over a field it does not know. Expected encodings are checked for wire only; storage
 * is checked by decoding. The last test converts from the model's property types instead of from
 * bytes.
 */
#include <gtest/gtest.h>

#include <bit>
#include <string>
#include <utility>
#include <vector>

#include "archive/records/property.hpp"
#include "archive_test_util.hpp"
#include "model/properties/molecule_properties.hpp"
#include "model/properties/property_errors.hpp"
#include "model/properties/property_store.hpp"
#include "model/properties/property_value.hpp"

namespace brevantis::archive::records {
namespace {

using namespace testing;

Bytes b(std::string_view s) { return Bytes(s.begin(), s.end()); }
Value val(Value::Payload p) { return Value{std::move(p)}; }

// The storage form of a value is its variant byte and the pack's content.
Bytes storage_of_wire_value(const Bytes& wire) {
  // Six set low bits in the pack header mean that a length byte follows, which moves the content
  // from index 3 to 4. One such byte covers lengths up to 127. For 82 C1 41 09 the start is 3 and
  // the result is 01 09.
  const size_t start = (wire[2] & 0x3F) == 0x3F ? 4 : 3;
  Bytes out(wire.size() - start + 1);
  out[0] = static_cast<uint8_t>(wire[1] - 0xC0);
  std::copy(wire.begin() + static_cast<long>(start), wire.end(), out.begin() + 1);
  return out;
}

// Signed numbers are zigzag coded and then written seven bits at a time, low bits first: -5
// becomes 9, and 300 becomes AC 02. A double goes the same way as its 64-bit pattern, so 0.0 takes
// one content byte and -0.0, with just the top bit set, takes ten.
TEST(ValueRecord, EveryVariantHasItsBytesAndRoundTripsInBothEncodings) {
  const std::pair<Value, std::string> cases[] = {
      {val(int32_t{-5}), "82 C1 41 09"},
      {val(int32_t{-2147483647 - 1}), "82 C1 45 FF FF FF FF 0F"},
      {val(uint32_t{300}), "82 C2 42 AC 02"},
      {val(b("abc")), "82 C0 44 03 61 62 63"},
      {val(std::vector<int32_t>{1, -1}), "82 C3 43 02 02 01"},
      {val(std::vector<Bytes>{b("a"), b("")}), "82 C6 44 02 01 61 00"},
      {val(1.0), "82 C4 49 80 80 80 80 80 80 80 F8 3F"},
      {val(0.0), "82 C4 41 00"},
      {val(-0.0), "82 C4 4A 80 80 80 80 80 80 80 80 80 01"},
      {val(true), "82 C5 41 01"},
  };
  for (const auto& [value, bytes] : cases) {
    EXPECT_EQ(wire_hex(value), bytes);
    EXPECT_EQ(read_wire<Value>(hex(bytes)).value(), value) << bytes;
    EXPECT_EQ(read_storage<Value>(storage_of_wire_value(hex(bytes))).value(), value) << bytes;
  }
  // Neither this line's round trip nor the signed zero check below would pass with plain double
  // comparison, where NaN differs from itself and 0.0 equals -0.0.
  const Value nan = val(std::bit_cast<double>(uint64_t{0xFFF0000000000ABC}));
  EXPECT_EQ(read_wire<Value>(hex(wire_hex(nan))).value(), nan);
  EXPECT_NE(val(0.0), val(-0.0));
  // A pack header's long form starts at a payload of 63 bytes.
  EXPECT_EQ(wire_hex(val(Bytes(61, 'x'))).substr(6, 2), "7E");
  // The pack also holds the length byte of the text: 61 characters make 62 bytes, header 7E, while
  // 62 make 63, header 7F and then 3F. Each byte takes three characters in the hex text, so offset
  // 6 is the third byte.
  EXPECT_EQ(wire_hex(val(Bytes(62, 'x'))).substr(6, 5), "7F 3F");
  EXPECT_EQ(read_wire<Value>(hex(wire_hex(val(Bytes(62, 'x'))))).value(), val(Bytes(62, 'x')));
}

TEST(ValueRecord, DecodersCheckHeaderVariantAndPackBounds) {
  // The pack claims three bytes and the number uses one; AA BB is skipped. The next line gives the
  // variant in its long form, FF 01, which reads the same as C1.
  EXPECT_EQ(read_wire<Value>(hex("82 C1 43 02 AA BB")).value(), val(int32_t{1}));
  EXPECT_EQ(read_wire<Value>(hex("82 FF 01 41 02")).value(), val(int32_t{1}));
  EXPECT_EQ(read_storage<Value>(hex("01 09")).value(), val(int32_t{-5}));
  // Two limits are at work. In 42 05 61 the text claims five bytes, but the pack ends after one.
  // In 43 02 the number itself decodes, and the error comes when the other two bytes of the pack
  // are to be skipped. The long sequence header BF 02 is refused although it also states a length
  // of 2.
  const std::pair<std::string, std::string> cases[] = {
      {wire_outcome<Value>("82 C0 42 05 61"), "Reader out of bounds"},
      {wire_outcome<Value>("82 C7 41 00"), "Type Value received invalid variant tag 7"},
      {storage_outcome<Value>("07 00"), "Type Value received invalid variant tag 7"},
      {storage_outcome<Value>("05 02"), "Bad boolean byte 0x02"},
      {wire_outcome<Value>("82 C5 41 02"), "Bad boolean byte 0x02"},
      {wire_outcome<Value>("BF 02 C1 41 02"), "Expected Sequence but was Tag { kind: Sequence, data: None }"},
      {wire_outcome<Value>("82 C1 C2"), "Expected length prefix for pack, but got Continuation"},
      {wire_outcome<Value>("82 C1 43 02"), "Tried to read 2 bytes from slice, with 0 byte remaining"},
      {wire_outcome<Value>("82 C3 43 05 02"), "Tried to read 1 bytes from slice, with 0 byte remaining"},
      {wire_outcome<Value>(""), "Tried to read 1 bytes from slice, with 0 byte remaining"},
      {storage_outcome<Value>(""), "Tried to read 1 bytes from slice, with 0 byte remaining"},
  };
  for (const auto& [got, want] : cases) EXPECT_EQ(got, want);
}

TEST(PropertyRecord, ListsHaveTheirBytesInBothEncodings) {
  const std::vector<Property> list{{b("n"), val(int32_t{1}), false}};
  WireWriter w;
  Property::encode_wire_list(w, list);
  // 81 is one property and 86 its six items, which are three tag and value pairs. The key byte 6E
  // is 110, too large for the short form, so it is FF 6E. Storage counts pairs instead and writes
  // 03.
  EXPECT_EQ(to_hex(w.bytes()), "81 86 C0 81 FF 6E C1 82 C1 41 02 C2 C0");
  EXPECT_EQ(read_wire<std::vector<Property>>(w.bytes()).value(), list);
  EXPECT_EQ(read_storage<std::vector<Property>>(hex("01 03 00 01 6E 01 01 02 02 00")).value(), list);
  EXPECT_EQ(wire_hex(std::vector<Property>{}), "80");
  EXPECT_TRUE(read_storage<std::vector<Property>>(hex("00")).value().empty());
  // Key bytes of 63 and more take the long number forms.
  EXPECT_EQ(wire_hex(b("?\x80")), "82 FF 3F FF 80 01");
}

TEST(PropertyRecord, FieldsComeInAnyOrderAndMissingOrUnknownOnesAreJudged) {
  const Property n{b("n"), val(int32_t{1}), false};
  EXPECT_EQ(read_wire<Property>(hex("86 C2 C0 C0 81 FF 6E C1 82 C1 41 02")).value(), n);
  // Tag 5 is unknown, and its whole value, 83 C0 C0 C0, is stepped over.
  EXPECT_EQ(read_wire<Property>(hex("88 C0 81 FF 6E C1 82 C1 41 02 C2 C0 C5 83 C0 C0 C0")).value(), n);
  // The key comes twice, first as the byte 01 and then as n; the later one wins.
  EXPECT_EQ(read_wire<Property>(hex("88 C0 81 C1 C1 82 C1 41 02 C2 C0 C0 81 FF 6E")).value(), n);
  // Storage refuses the unknown tag 5 that wire skips. When several fields are missing, the lowest
  // tag is named: with only tag 2 given, the error is for tag 0. A wire bool must also be in short
  // form, so FF 01 fails.
  const std::pair<std::string, std::string> cases[] = {
      {storage_outcome<Property>("04 00 01 6E 01 01 02 02 00 05 00"), "Type Property is missing invalid field tag 5"},
      {wire_outcome<Property>("84 C0 81 FF 6E C1 82 C1 41 02"), "Type Property expected tag 2"},
      {wire_outcome<Property>("82 C2 C0"), "Type Property expected tag 0"},
      {storage_outcome<Property>("00"), "Type Property expected tag 0"},
      {wire_outcome<Property>("85"), "Expected even length for pair sequence, but got 5"},
      {wire_outcome<Property>("86 C0 80 C1 82 C5 41 01 C2 FF 01"), "Bad boolean tag Tag { kind: Continuation, data: None }"},
      {storage_outcome<Property>("03 00 00 01 05 01 02 02"), "Bad boolean byte 0x02"},
  };
  for (const auto& [got, want] : cases) EXPECT_EQ(got, want);
}

TEST(PropertyRecord, PairsAndSdfListsHaveTheirBytes) {
  // A pair is positional and has no field tags. Wire ignores a surplus third element, but storage
  // reports it; both refuse a pair with one element.
  const PropertyPair pair{b("n"), val(true)};
  EXPECT_EQ(wire_hex(pair), "82 81 FF 6E 82 C5 41 01");
  EXPECT_EQ(read_wire<PropertyPair>(hex("83 81 FF 6E 82 C5 41 01 C0")).value(), pair);
  EXPECT_EQ(wire_outcome<PropertyPair>("81 81 FF 6E"), "No more tuple elements to decode");
  EXPECT_EQ(storage_outcome<PropertyPair>("01 01 6E"), "No remaining elements");
  EXPECT_EQ(storage_outcome<PropertyPair>("03 01 6E 05 01 00"), "Caller did not decode all available map entries");

  const PropertyList list{PropertyTargetRecord::Bond, b("x"), {val(int32_t{7}), std::nullopt}};
  EXPECT_EQ(wire_hex(list), "86 C0 C1 C1 81 FF 78 C2 82 81 82 C1 41 0E 80");
  EXPECT_EQ(read_wire<PropertyList>(hex(wire_hex(list))).value(), list);
  EXPECT_EQ(read_storage<PropertyList>(hex("03 00 01 01 01 78 02 02 01 01 0E 00")).value(), list);
  // The last presence byte is 07 here and 00 above, and both read as an absent value. Wire is
  // stricter: an optional is a sequence of zero or one, and 82 is an error.
  EXPECT_EQ(read_storage<PropertyList>(hex("03 00 01 01 01 78 02 02 01 01 0E 07")).value(), list);
  EXPECT_EQ(wire_outcome<PropertyList>("86 C0 C2 C1 80 C2 80"), "Type PropertyTargetRecord received invalid variant tag 2");
  EXPECT_EQ(storage_outcome<PropertyList>("03 00 02 01 00 02 00"), "Type PropertyTargetRecord received invalid variant tag 2");
  EXPECT_EQ(wire_outcome<PropertyList>("86 C0 C0 C1 80 C2 81 82"),
            "Expected zero-to-single sequence, was Tag { kind: Sequence, data: Some(2) }");
  EXPECT_EQ(wire_outcome<PropertyList>("84 C0 C0 C1 80"), "Type PropertyList expected tag 2");
}

TEST(PropertyRecord, StoresAndSdfListsConvertInTheirOrder) {
  model::properties::PropertyStore store;
  ASSERT_TRUE(store.insert("z", model::properties::PropertyValue::from_double(2.5)));
  // A computed property also adds an entry under kComputedPropsKey that lists its name, so the
  // store holds more than the three keys set here.
  ASSERT_TRUE(store.set_computed("a", model::properties::PropertyValue::from_uint(3)));
  ASSERT_TRUE(store.insert("m", model::properties::PropertyValue::from_str("t")));
  const std::vector<Property> list = Property::list_from_store(store);
  ASSERT_EQ(list.size(), store.size());
  // Records follow the store's entries, with z first although it sorts last. The computed flag
  // stays false even for a; the name list checked below is what carries that fact.
  for (size_t i = 0; i < list.size(); ++i) {
    EXPECT_EQ(std::string(list[i].key.begin(), list[i].key.end()), store.entries()[i].key.bytes);
    EXPECT_FALSE(list[i].computed);
  }
  EXPECT_EQ(list[0].value, val(2.5));
  const auto computed = std::find_if(list.begin(), list.end(), [](const Property& p) {
    return p.key == b(model::properties::kComputedPropsKey);
  });
  ASSERT_NE(computed, list.end());
  EXPECT_EQ(computed->value, val(std::vector<Bytes>{b("a")}));

  model::properties::SdfPropertyList sdf;
  sdf.target = model::properties::SdfPropertyListTarget::Bond;
  sdf.name = model::properties::PropertyText("q");
  // The missing first value must keep its place, or the second would move to another index.
  sdf.values = {std::nullopt, model::properties::PropertyValue::from_int_vector({4, -4})};
  const PropertyList converted = PropertyList::from_sdf_property_list(sdf);
  EXPECT_EQ(converted, (PropertyList{PropertyTargetRecord::Bond, b("q"),
                                     {std::nullopt, val(std::vector<int32_t>{4, -4})}}));
}

}  // namespace
}  // namespace brevantis::archive::records
