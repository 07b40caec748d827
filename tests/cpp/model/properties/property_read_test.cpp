/*
 * Checks how stored property values are read back: as text, as signed and unsigned integers, as a
 * fixed-width decimal field, and as CIP descriptors and neighbour orders. The integer and CIP
 * readers return a value or an error, and the tests compare error texts and kinds exactly. The
 * decimal field reader has no error path; it returns a kind together with a number. Most checks
 * are tables of independent cases, but the descriptor test writes one key of a PropertyStore again
 * and again, so its steps depend on their order.
 */
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <limits>

#include "model/properties/property_errors.hpp"
#include "model/properties/property_numeric.hpp"
#include "model/properties/property_string.hpp"

namespace brevantis::model::properties {
namespace {

using property_numeric::as_i32;
using property_numeric::as_u32;
using property_numeric::as_usize;
using property_numeric::DecimalFieldKind;
using property_numeric::extract_f64_field;
using property_string::property_value_text;

PropertyValue text(std::string_view s) { return PropertyValue::from_str(s); }

TEST(PropertyValueText, OneTextPerKind) {
  // Doubles are written with up to 17 significant digits, enough to read the same value back, so
  // 0.1 becomes 0.10000000000000001. Plain notation reaches 1e16, and 1e17 switches to an
  // exponent. The text does not always identify the value: one text "a,b,c" and the three texts a,
  // b and c both give [a,b,c], and both kinds of empty list give [].
  const std::pair<PropertyValue, const char*> cases[] = {
      {text("a b"), "a b"},
      {PropertyValue::from_int(-2147483648), "-2147483648"},
      {PropertyValue::from_int(0), "0"},
      {PropertyValue::from_uint(4294967295u), "4294967295"},
      {PropertyValue::from_int_vector({3, -1, 0}), "[3,-1,0]"},
      {PropertyValue::from_int_vector({}), "[]"},
      {PropertyValue::from_texts({}), "[]"},
      {PropertyValue::from_texts({PropertyText("a"), PropertyText("b"), PropertyText("c")}), "[a,b,c]"},
      {PropertyValue::from_texts({PropertyText("a,b,c")}), "[a,b,c]"},
      {PropertyValue::from_bool(true), "1"},
      {PropertyValue::from_bool(false), "0"},
      {PropertyValue::from_double(1.5), "1.5"},
      {PropertyValue::from_double(0.1), "0.10000000000000001"},
      {PropertyValue::from_double(100), "100"},
      {PropertyValue::from_double(1e16), "10000000000000000"},
      {PropertyValue::from_double(1e17), "1e+17"},
      {PropertyValue::from_double(0.0001), "0.0001"},
      {PropertyValue::from_double(0.00001), "1.0000000000000001e-05"},
      {PropertyValue::from_double(1e100), "1e+100"},
      {PropertyValue::from_double(std::numeric_limits<double>::denorm_min()), "4.9406564584124654e-324"},
      {PropertyValue::from_double(0.1 + 0.2), "0.30000000000000004"},
      {PropertyValue::from_double(2.0 / 3.0), "0.66666666666666663"},
      {PropertyValue::from_double(DBL_MAX), "1.7976931348623157e+308"},
      {PropertyValue::from_double(-0.0), "-0"},
      {PropertyValue::from_double(-HUGE_VAL), "-inf"},
      {PropertyValue::from_double(std::nan("")), "nan"},
      {PropertyValue::from_double(-std::nan("")), "-nan"},
  };
  for (const auto& [value, expected] : cases) {
    EXPECT_EQ(property_value_text(value), expected) << debug_string(value);
  }
}

TEST(PropertyNumeric, SignedReader) {
  struct Case {
    PropertyValue value;
    std::optional<int32_t> result;
    // Compared only when result is empty, so the cases that succeed leave it blank.
    const char* message;
  };
  // Text may have a sign, digits and trailing whitespace, but no leading space. The magnitude is
  // first read as 32-bit unsigned and then checked together with the sign. So 2147483648 passes
  // with a minus, as INT32_MIN, and fails without one, while 4294967296 already fails in the first
  // step and gets a different message. A Double is refused even when it is whole.
  const Case cases[] = {
      {PropertyValue::from_int(-7), -7, ""},
      {PropertyValue::from_uint(2147483647u), 2147483647, ""},
      {PropertyValue::from_uint(2147483648u),
       {},
       "unsigned value 2147483648 causes positive_overflow converting to signed int"},
      {PropertyValue::from_double(1.0), {}, "bad_any_cast reading Double as signed int"},
      {text("-2147483648"), INT32_MIN, ""},
      {text("+12"), 12, ""},
      {text("5 \t\r\n"), 5, ""},
      {text("-0"), 0, ""},
      {text("2147483648"),
       {},
       "bad_any_cast reading string PropertyText([50, 49, 52, 55, 52, 56, 51, 54, 52, 56]): decimal "
       "magnitude "
       "2147483648 with negative=false exceeds signed int range"},
      {text("-3000000000"),
       {},
       "bad_any_cast reading string PropertyText([45, 51, 48, 48, 48, 48, 48, 48, 48, 48, 48]): decimal "
       "magnitude 3000000000 with negative=true exceeds signed int range"},
      {text("4294967296"),
       {},
       "bad_any_cast reading string PropertyText([52, 50, 57, 52, 57, 54, 55, 50, 57, 54]) as signed int: "
       "unsigned decimal magnitude exceeds u32"},
      // Overflow is seen before the bad byte that follows it.
      {text("99999999999x"),
       {},
       "bad_any_cast reading string PropertyText([57, 57, 57, 57, 57, 57, 57, 57, 57, 57, 57, 120]) as "
       "signed "
       "int: unsigned decimal magnitude exceeds u32"},
      {text(" 5"),
       {},
       "bad_any_cast reading string PropertyText([32, 53]) as signed int: invalid decimal character 32 at "
       "byte 0"},
      {text("12x"),
       {},
       "bad_any_cast reading string PropertyText([49, 50, 120]) as signed int: invalid decimal character 120 "
       "at "
       "byte 2"},
      {text("+"),
       {},
       "bad_any_cast reading string PropertyText([43]) as signed int: empty unsigned decimal magnitude"},
      {text(""),
       {},
       "bad_any_cast reading string PropertyText([]) as signed int: empty unsigned decimal magnitude"},
  };
  for (const Case& c : cases) {
    auto r = as_i32(c.value);
    if (c.result) {
      // The streamed text is evaluated only if the assertion fails, so error() is not called on a
      // good result.
      ASSERT_TRUE(r.has_value()) << debug_string(c.value) << ": " << r.error().message();
      EXPECT_EQ(*r, *c.result);
    } else {
      ASSERT_FALSE(r.has_value()) << debug_string(c.value);
      EXPECT_EQ(r.error().message(), c.message);
    }
  }
}

TEST(PropertyNumeric, UnsignedReaders) {
  struct Case {
    PropertyValue value;
    std::optional<uint64_t> u32;  // nullopt: fails
    std::optional<uint64_t> u64;
    // The error kind expected from the 32-bit reader, blank where u32 has a value; kind64 does the
    // same for the 64-bit reader.
    std::string_view kind32;
    std::string_view kind64;
  };
  // The two widths part at 4294967296, which fails as 32-bit and reads well as 64-bit. One past
  // the 64-bit maximum gives LexicalOverflow from the wide reader but plain Lexical from the
  // narrow one. A negative Int has its own kind, Negative, while the text "-1" is a Lexical error;
  // "-0" is accepted as zero.
  const Case cases[] = {
      {PropertyValue::from_int(5), 5, 5, "", ""},
      {PropertyValue::from_int(-1), {}, {}, "Negative", "Negative"},
      {PropertyValue::from_uint(4294967295u), 4294967295u, 4294967295u, "", ""},
      {PropertyValue::from_double(2.0), {}, {}, "InvalidKind", "InvalidKind"},
      {PropertyValue::from_bool(true), {}, {}, "InvalidKind", "InvalidKind"},
      {text("4294967295 "), 4294967295u, 4294967295u, "", ""},
      {text("4294967296"), {}, 4294967296u, "Lexical", ""},
      {text("18446744073709551615"), {}, UINT64_MAX, "Lexical", ""},
      {text("18446744073709551616"), {}, {}, "Lexical", "LexicalOverflow"},
      {text("-0"), 0, 0, "", ""},
      {text("+0"), 0, 0, "", ""},
      // A minus sign never wraps around to a large value.
      {text("-1"), {}, {}, "Lexical", "Lexical"},
      {text("-5"), {}, {}, "Lexical", "Lexical"},
      {text("5 5"), {}, {}, "Lexical", "Lexical"},
      {text("-"), {}, {}, "Lexical", "Lexical"},
  };
  for (const Case& c : cases) {
    auto r32 = as_u32(c.value);
    auto r64 = as_usize(c.value);
    if (c.u32) {
      ASSERT_TRUE(r32.has_value()) << debug_string(c.value);
      EXPECT_EQ(*r32, *c.u32);
    } else {
      ASSERT_FALSE(r32.has_value()) << debug_string(c.value);
      EXPECT_EQ(r32.error().kind(), c.kind32) << debug_string(c.value);
    }
    if (c.u64) {
      ASSERT_TRUE(r64.has_value()) << debug_string(c.value);
      EXPECT_EQ(*r64, *c.u64);
    } else {
      ASSERT_FALSE(r64.has_value()) << debug_string(c.value);
      EXPECT_EQ(r64.error().kind(), c.kind64) << debug_string(c.value);
    }
  }

  // Byte 45 is the minus sign itself, so "-5" is reported as a bad character at position 0 and not
  // as an overflow.
  auto minus = as_u32(text("-5")).error();
  EXPECT_EQ(
      minus.message(),
      "bad_any_cast reading string PropertyText([45, 53]) as unsigned int: invalid decimal character 45 at "
      "byte 0");
  auto lexical = as_u32(text("12x")).error();
  EXPECT_EQ(lexical.debug_text(),
            "Lexical { value: PropertyText([49, 50, 120]), source: Character { position: 2, byte: 120 } }");
  // The character error is kept as the cause of the Lexical one, and the chain ends there. The
  // ASSERT guards the dereferences that follow.
  ASSERT_NE(lexical.cause(), nullptr);
  EXPECT_EQ(lexical.cause()->message(), "invalid decimal character 120 at byte 2");
  EXPECT_EQ(lexical.cause()->cause(), nullptr);
  EXPECT_EQ(
      as_usize(text("12x")).error().message(),
      "bad_any_cast reading string PropertyText([49, 50, 120]) as uint64_t: invalid decimal character 120 at "
      "byte 2");
  // The message names the target type of the reader, which is where this text and the next one
  // differ.
  EXPECT_EQ(as_usize(PropertyValue::from_int(-1)).error().message(),
            "signed value -1 causes negative_overflow converting to uint64_t");
  EXPECT_EQ(as_u32(PropertyValue::from_int(-1)).error().message(),
            "signed value -1 causes negative_overflow converting to unsigned int");
  // Overflow of the 64-bit reader carries no inner error, unlike the Lexical error above.
  EXPECT_EQ(as_usize(text("18446744073709551616")).error().cause(), nullptr);
}

TEST(PropertyNumeric, FixedWidthRealField) {
  struct Case {
    std::string_view field;
    // Tells whether the number used the whole field, had other bytes after it, was absent, or was
    // too large for a double.
    DecimalFieldKind kind;
    double value;
  };
  // Leading spaces are skipped but a tab is not. Trailing keeps the number read so far, so "1.2.3"
  // gives 1.2, yet an unfinished exponent such as "1e" counts as no number at all. Too large a
  // value is held at DBL_MAX with its sign, while 1e-400 becomes zero and still counts as
  // Complete. A NUL byte ends the field: the explicit length of 4 passes on the "99" behind it,
  // and the result is 7.
  const Case cases[] = {
      {"    1.5000", DecimalFieldKind::Complete, 1.5},
      {"-.5", DecimalFieldKind::Complete, -0.5},
      {"12.5x", DecimalFieldKind::Trailing, 12.5},
      {"1.2.3", DecimalFieldKind::Trailing, 1.2},
      {"1 2", DecimalFieldKind::Trailing, 1.0},
      {"1e", DecimalFieldKind::NoNumber, 0.0},
      {"1e+", DecimalFieldKind::NoNumber, 0.0},
      {"2E-3", DecimalFieldKind::Complete, 0.002},
      {"1e999", DecimalFieldKind::OutOfRange, DBL_MAX},
      {"-1e999", DecimalFieldKind::OutOfRange, -DBL_MAX},
      {"1e-400", DecimalFieldKind::Complete, 0.0},
      {"INF", DecimalFieldKind::Complete, HUGE_VAL},
      {"-Infinity", DecimalFieldKind::Complete, -HUGE_VAL},
      {"infinityx", DecimalFieldKind::NoNumber, 0.0},
      {"          ", DecimalFieldKind::NoNumber, 0.0},
      {"\t1", DecimalFieldKind::NoNumber, 0.0},
      {".", DecimalFieldKind::NoNumber, 0.0},
      {"+", DecimalFieldKind::NoNumber, 0.0},
      {std::string_view("7\0"
                        "99",
                        4),
       DecimalFieldKind::Complete, 7.0},
      {"1234567890123", DecimalFieldKind::Complete, 1234567890.0},  // only ten bytes count
  };
  for (const Case& c : cases) {
    auto r = extract_f64_field(c.field);
    EXPECT_EQ(r.kind, c.kind) << c.field;
    EXPECT_EQ(r.value, c.value) << c.field;
  }
  auto nan = extract_f64_field("-nan(abc)");
  EXPECT_EQ(nan.kind, DecimalFieldKind::Complete);
  // NaN is unequal even to itself, so it cannot go in the table and is tested by class and sign.
  // The text has nine bytes and fits the ten that count.
  EXPECT_TRUE(std::isnan(nan.value) && std::signbit(nan.value));
  // The value underflows to negative zero, which compares equal to 0.0, so the sign needs its own
  // check.
  EXPECT_TRUE(std::signbit(extract_f64_field("-1e-400").value));
}

}  // namespace
}  // namespace brevantis::model::properties

#include "model/properties/cip_stored.hpp"

namespace brevantis::model::properties {
namespace {

TEST(StoredCip, Descriptor) {
  PropertyStore props;
  // A missing key is a success with an empty optional, so callers can tell "not stored" from
  // "stored but bad".
  EXPECT_EQ(stored_cip_descriptor(props).value(), std::nullopt);
  ASSERT_TRUE(props.insert(kCipCodeKey, PropertyValue::from_str("R")).has_value());
  EXPECT_EQ(stored_cip_descriptor(props).value(), CipDescriptor::R);
  ASSERT_TRUE(props.insert(kCipCodeKey, PropertyValue::from_str("p")).has_value());
  EXPECT_EQ(stored_cip_descriptor(props).value(), CipDescriptor::p);
  // The whole text must match a descriptor: "RS" is refused although it starts with a valid
  // letter, and empty text is an error, not an absent value.
  for (const char* bad : {"RS", "", "Q"}) {
    ASSERT_TRUE(props.insert(kCipCodeKey, PropertyValue::from_str(bad)).has_value());
    EXPECT_EQ(stored_cip_descriptor(props).error().kind(), "InvalidStoredDescriptor") << bad;
  }
  // The store still holds "Q", byte 81, from the last round of the loop, so this text depends on
  // the order of that list.
  EXPECT_EQ(stored_cip_descriptor(props).error().message(),
            "invalid stored modern CIP descriptor PropertyText([81])");
  // A value of the wrong kind is reported by its kind and is not converted to text first.
  ASSERT_TRUE(props.insert(kCipCodeKey, PropertyValue::from_int(1)).has_value());
  auto kind = stored_cip_descriptor(props).error();
  EXPECT_EQ(kind.message(), "property value has kind Int, expected String");
  EXPECT_EQ(kind.cause(), nullptr);
}

TEST(StoredCip, NeighborOrder) {
  // The order may be stored as bracketed text or as an int vector, and both forms give the same
  // kind of list.
  EXPECT_EQ(cip_neighbor_order(PropertyValue::from_str("[3,1,2]")).value(), (std::vector<uint32_t>{3, 1, 2}));
  EXPECT_EQ(cip_neighbor_order(PropertyValue::from_int_vector({3, 1})).value(),
            (std::vector<uint32_t>{3, 1}));
  // Bytes 45 and 49 spell "-1": the error quotes the entry that failed, not the whole list.
  EXPECT_EQ(
      cip_neighbor_order(PropertyValue::from_int_vector({3, -1})).error().message(),
      "invalid stored CIP neighbor order PropertyText([45, 49]): number too small to fit in target type");
  // These are a list cut short, an object in place of a list, a negative number, one past the
  // 32-bit maximum, a string and a fraction. All must be refused with the same error kind, with
  // nothing wrapped or rounded to fit.
  for (const char* bad : {"[1,", "{}", "[-1]", "[4294967296]", "[\"a\"]", "[1.5]"}) {
    EXPECT_EQ(cip_neighbor_order(PropertyValue::from_str(bad)).error().kind(), "InvalidNeighborOrder") << bad;
  }
  EXPECT_EQ(cip_neighbor_order(PropertyValue::from_double(1)).error().message(),
            "property value has kind Double, expected IntVector");
  PropertyStore props;
  // As with the descriptor, an absent order is an empty success and not an error.
  EXPECT_EQ(stored_cip_neighbor_order(props).value(), std::nullopt);
}

}  // namespace
}  // namespace brevantis::model::properties
