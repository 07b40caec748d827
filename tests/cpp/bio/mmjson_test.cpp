/*
 * Checks the mmJSON reader at three levels: the JSON parser, the conversion of JSON values to CIF
 * text, and read_document, which turns the result into a cif::Document. The parser works on a
 * buffer inside parser::State, decodes strings in place and stores values in an arena as index
 * ranges. The document tests compare blocks, loops and pairs with what CIF text would give. The
 * failure tests compare messages, chains of causes and exact byte positions, all counted in the
 * text as it was given.
 */
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "bio/cif/values.hpp"
#include "bio/mmjson/parser.hpp"
#include "bio/mmjson/read_document.hpp"
#include "bio/mmjson/value_text.hpp"

namespace brevantis::bio::mmjson {
namespace {

// Two atoms, a cell given as one row, an empty category and a category of
// every scalar kind.
constexpr std::string_view kDocument = R"({
  "data_1ABC": {
    "atom_site": {
      "group_PDB": ["ATOM", "HETATM"],
      "id": [1, 2],
      "type_symbol": ["N", "O"],
      "label_atom_id": ["N", "O"],
      "Cartn_x": [1.50, -0.25e1],
      "occupancy": [null, 1.0]
    },
    "cell": {"length_a": [10.5], "length_b": [20], "angle_alpha": [90.0]},
    "struct_conn": {"id": [], "conn_type_id": []},
    "scalars": {"n": [null], "t": [true], "f": [false], "s": ["a b"], "dot": ["."], "q": ["?"]}
  },
  "data_": {}
})";

// A failed read is recorded but does not end the test: the caller gets an empty document, so it
// must check sizes or use at() before it looks at single items.
cif::Document read(std::string_view text) {
  auto doc = read_document(text, "t.json");
  EXPECT_TRUE(doc.has_value()) << (doc ? "" : doc.error().message());
  return doc ? *doc : cif::Document{};
}

std::vector<std::string> texts(const std::vector<CifValue>& values) {
  std::vector<std::string> out;
  for (const auto& v : values) out.push_back(v.text);
  return out;
}

TEST(MmjsonDocument, CategoriesBecomeLoopsOrPairsOfCifValueTexts) {
  const cif::Document doc = read(kDocument);
  EXPECT_EQ(doc.source, "t.json");
  ASSERT_EQ(doc.blocks.size(), 2u);
  const cif::Block& b = doc.blocks[0];
  EXPECT_EQ(b.name, "1ABC");
  EXPECT_EQ(doc.blocks[1].name, "");
  EXPECT_TRUE(doc.blocks[1].items.empty());
  // One loop, three cell pairs, nothing for the empty category, six pairs.
  ASSERT_EQ(b.items.size(), 10u);
  const cif::Loop* atoms = b.items[0].loop();
  ASSERT_NE(atoms, nullptr);
  EXPECT_EQ(atoms->tags, (std::vector<std::string>{"_atom_site.group_PDB", "_atom_site.id",
                                                   "_atom_site.type_symbol", "_atom_site.label_atom_id",
                                                   "_atom_site.Cartn_x", "_atom_site.occupancy"}));
  // The JSON holds columns, but the loop stores its values row by row, so the first six belong to
  // the first atom. Numbers keep their spelling, as in 1.50 and -0.25e1, and a null becomes a
  // question mark.
  EXPECT_EQ(texts(atoms->values), (std::vector<std::string>{"ATOM", "1", "N", "N", "1.50", "?", "HETATM", "2",
                                                            "O", "O", "-0.25e1", "1.0"}));
  // Values from JSON have no place in a CIF text, so their line and column stay 0.
  EXPECT_EQ(atoms->line, 0u);
  EXPECT_EQ(atoms->values[0].line, 0u);
  EXPECT_EQ(atoms->values[0].column, 0u);
  std::vector<std::pair<std::string, std::string>> pairs;
  // Item 0 is the loop. Categories with a single row come as pairs, one for each column, in the
  // order of the JSON text.
  for (size_t i = 1; i < b.items.size(); ++i) {
    const cif::Pair* p = b.items[i].pair();
    ASSERT_NE(p, nullptr);
    pairs.emplace_back(p->tag, p->value->text);
  }
  // Booleans are spelled YES and NO. Strings that would read as a null or fall apart at a blank
  // get quotes.
  EXPECT_EQ(pairs, (std::vector<std::pair<std::string, std::string>>{{"_cell.length_a", "10.5"},
                                                                     {"_cell.length_b", "20"},
                                                                     {"_cell.angle_alpha", "90.0"},
                                                                     {"_scalars.n", "?"},
                                                                     {"_scalars.t", "YES"},
                                                                     {"_scalars.f", "NO"},
                                                                     {"_scalars.s", "'a b'"},
                                                                     {"_scalars.dot", "'.'"},
                                                                     {"_scalars.q", "'?'"}}));
  // The quoted "." and "?" stay texts; the JSON null reads as CIF null.
  const auto q = cif::find_item(b.items, "_scalars.q");
  const auto n = cif::find_item(b.items, "_scalars.n");
  EXPECT_FALSE(cif::is_null_text(q->text));
  EXPECT_TRUE(cif::is_null_text(n->text));
  EXPECT_EQ(cif::unquote_value(q->text), "?");
}

// The two documents are compared as whole objects, so item order, tags and raw value text must
// agree, including the quotes around a b.
TEST(MmjsonDocument, MatchesTheCifDocumentOfTheSameDataApartFromPositions) {
  auto from_cif = cif::parse_document(
      "data_1ABC\n_cell.length_a 10.5\n_cell.length_b 'a b'\nloop_\n_atom_site.id\n_atom_site.type_symbol\n"
      "1 N\n2 ?\n",
      "same");
  ASSERT_TRUE(from_cif);
  cif::Document from_json =
      read(R"({"data_1ABC":{"cell":{"length_a":[10.5],"length_b":["a b"]},"atom_site":{"id":[1,2],)"
           R"("type_symbol":["N",null]}}})");
  // The source name and the positions are the expected differences. The name is set equal here,
  // and the loop below clears the positions that the CIF parser recorded.
  from_json.source = "same";
  for (cif::Block& block : from_cif->blocks) {
    block.line = 0;
    for (cif::Item& item : block.items) {
      if (auto* p = std::get_if<cif::Pair>(&item.value)) {
        p->tag_line = 0;
        p->value->line = p->value->column = 0;
      } else if (auto* l = std::get_if<cif::Loop>(&item.value)) {
        l->line = 0;
        for (CifValue& v : l->values) v.line = v.column = 0;
      }
    }
  }
  EXPECT_EQ(from_json, *from_cif);
}

// Blanks around the root object are accepted.
TEST(MmjsonDocument, EmptyRootObjectGivesNoBlocks) { EXPECT_TRUE(read(" {} ").blocks.empty()); }

TEST(MmjsonDocument, EscapedStringsDecodeToUtf8BeforeQuoting) {
  const cif::Document doc =
      read(R"({"data_x":{"c":{"a":["caf\u00e9"],"b":["\ud83d\ude00"],"c":["tab\there"],"d":["q\"\\\/"],)"
           R"("e":["line\nbreak"]}}})");
  const auto& items = doc.blocks.at(0).items;
  EXPECT_EQ(items.at(0).pair()->value->text, "'caf\xC3\xA9'");
  EXPECT_EQ(items.at(1).pair()->value->text, "'\xF0\x9F\x98\x80'");
  EXPECT_EQ(items.at(2).pair()->value->text, "'tab\there'");
  EXPECT_EQ(items.at(3).pair()->value->text, "'q\"\\/'");
  EXPECT_EQ(items.at(4).pair()->value->text, ";line\nbreak\n;");
}

struct ShapeCase {
  const char* name;
  const char* text;
  const char* message;
};

// Keys, blocks, categories and columns are counted from 0. The first column decides whether
// something is a category and how many rows it has, so a fault there gives an invalid category,
// while later columns are reported by their own number. A lone trail surrogate passes the JSON
// parser and is refused when its text is read; byte 22 is where that string starts, just after its
// opening quote.
TEST(MmjsonDocument, TextsWithoutTheMmjsonShapeFailWithTheirPositions) {
  const ShapeCase cases[] = {
      {"root array", "[]", "s: not mmJSON - the root is not of type object"},
      {"first key in capitals", R"({"DATA_x":{}})", "s: top-level key 0 should start with data_"},
      {"second key without prefix", R"({"data_a":{},"dat":{}})",
       "s: top-level key 1 should start with data_"},
      {"block is a number", R"({"data_a":5})", "s: block 0 is not an object"},
      {"category is empty", R"({"data_a":{"x":{"i":[1]}},"data_b":{"c":{}}})",
       "s: invalid category 0 in block 1"},
      {"first item not an array", R"({"data_a":{"x":{"i":[1]},"y":{"i":1}}})",
       "s: invalid category 1 in block 0"},
      {"category is an array", R"({"data_a":{"x":[1]}})", "s: invalid category 0 in block 0"},
      {"second column a number", R"({"data_a":{"c":{"i":[1],"j":7}}})",
       "s: column 1: Expected array, got <double>"},
      {"second column an object", R"({"data_a":{"c":{"i":[1],"j":{}}}})",
       "s: column 1: Expected array, got <object>"},
      {"second column true", R"({"data_a":{"c":{"i":[1],"j":true}}})",
       "s: column 1: Expected array, got <true>"},
      {"second column longer", R"({"data_a":{"c":{"i":[1],"j":[1,2]}}})",
       "s: column 1: Expected array of length 1 not 2"},
      {"object as value", R"({"data_a":{"c":{"i":[{}]}}})", "s: Unexpected <object> as value in JSON."},
      {"null in nested array", R"({"data_a":{"c":{"i":[[null]]}}})",
       "s: array element <null> has no source-defined as_string value"},
      {"lone trail surrogate in a value", R"({"data_a":{"c":{"i":["\udc00"]}}})",
       "s: invalid UTF-8 in mmJSON value at byte 22"},
      {"lone trail surrogate in a key", R"({"data_\udc00":{}})",
       "s: invalid UTF-8 in mmJSON value at byte 7"},
  };
  for (const auto& c : cases) {
    auto doc = read_document(c.text, "s");
    ASSERT_FALSE(doc.has_value()) << c.name;
    const CifDocumentError& e = doc.error();
    // A wrong shape in well-formed JSON is a Structure error with an MmjsonError as its cause;
    // malformed JSON gives the Parse variant instead.
    EXPECT_TRUE(e.is<CifDocumentError::Structure>()) << c.name;
    EXPECT_EQ(e.message(), c.message) << c.name;
    ASSERT_NE(e.cause(), nullptr) << c.name;
    EXPECT_EQ(e.cause()->type_name(), "MmjsonError") << c.name;
  }
}

// The failure is wrapped twice: the value error is the cause of the Text error, which in turn is
// the cause of the document error. Each layer must stay reachable through cause().
TEST(MmjsonDocument, ValueErrorsAreTheCauseOfTheTextVariant) {
  auto doc = read_document(R"({"data_a":{"c":{"i":[{}]}}})", "s");
  ASSERT_FALSE(doc);
  const Error* shape = doc.error().cause();
  ASSERT_NE(shape, nullptr);
  EXPECT_EQ(shape->kind(), "Text");
  ASSERT_NE(shape->cause(), nullptr);
  EXPECT_EQ(shape->cause()->type_name(), "MmjsonValueError");
  EXPECT_EQ(shape->cause()->kind(), "UnexpectedType");
}

// The text is a string_view because two cases contain a NUL byte, at which a plain C string would
// end.
struct SyntaxCase {
  const char* name;
  std::string_view text;
  JsonErrorKind kind;
  uint64_t offset;
};

// Offsets are byte positions from 0. Most errors point at the byte that does not fit, but a wrong
// or truncated literal is reported at its first letter, as with [tru at 1.
TEST(MmjsonSyntax, MalformedJsonFailsAtTheOffendingByte) {
  using K = JsonErrorKind;
  // In [01] the 0 is already a complete number, so the 1 at offset 2 lacks a comma. After a lead
  // surrogate the remaining length is checked first: with only a quote and a bracket left the
  // error is UnexpectedEndOfUtf16, while longer text gives ExpectedU, both at offset 8. If an
  // escape follows but is no trail surrogate, the offset lies behind its four digits, at 14. The
  // UTF-8 cases have an escape in front because a bad byte in a string without escapes gets
  // through the parser.
  const SyntaxCase cases[] = {
      {"empty text", "", K::MissingRootElement, 0},
      {"only blanks", " \t\r\n", K::MissingRootElement, 4},
      {"bare number", "12", K::BadRoot, 0},
      {"bare string", " \"a\"", K::BadRoot, 1},
      {"unclosed object", "{", K::UnexpectedEnd, 1},
      {"trailing comma in array", "[1,]", K::ExpectedValue, 3},
      {"two commas", "[1,,2]", K::UnexpectedComma, 3},
      {"comma after bracket", "[,1]", K::UnexpectedComma, 1},
      {"missing comma", "[1 2]", K::ExpectedComma, 3},
      {"leading zero", "[01]", K::ExpectedComma, 2},
      {"trailing comma in object", "{\"a\":1,}", K::MissingObjectKey, 7},
      {"key not a string", "{1:2}", K::MissingObjectKey, 1},
      {"key without colon", "{\"a\" 1}", K::ExpectedColon, 5},
      {"key at the end", "{\"a\"", K::UnexpectedEnd, 4},
      {"bare minus", "[-]", K::InvalidNumber, 2},
      {"number ending in a point", "[1.]", K::InvalidNumber, 3},
      {"exponent without digits", "[1e+]", K::MissingExponent, 4},
      {"number at the end", "[12", K::UnexpectedEnd, 3},
      {"truncated literal", "[tru", K::UnexpectedEnd, 1},
      {"truncated null", "[nul", K::UnexpectedEnd, 1},
      {"misspelt true", "[trve]", K::ExpectedTrue, 1},
      {"misspelt false", "[fals0]", K::ExpectedFalse, 1},
      {"misspelt null", "[nulx]", K::ExpectedNull, 1},
      {"letter after literal", "[truex]", K::ExpectedComma, 5},
      {"letter after root", "{} x", K::ExpectedEndOfInput, 3},
      {"NUL after root", std::string_view("[]\0", 3), K::ExpectedEndOfInput, 2},
      {"NUL as value", std::string_view("[1,\0]", 5), K::UnexpectedEnd, 3},
      {"stray byte as value", "[#]", K::ExpectedValue, 1},
      {"unterminated string", "[\"abc", K::UnexpectedEnd, 5},
      {"unterminated escaped string", "[\"a\\n", K::UnexpectedEnd, 5},
      {"backslash at the end", "[\"a\\", K::UnexpectedEnd, 4},
      {"unknown escape", "[\"\\x\"]", K::UnknownEscape, 3},
      {"bad hex digit", "[\"\\u12G4\"]", K::InvalidUnicodeEscape, 7},
      {"short u-escape", "[\"\\u12", K::UnexpectedEnd, 4},
      {"lead surrogate then text", "[\"\\ud83dabcdefg\"]", K::ExpectedU, 8},
      {"lead surrogate near the end", "[\"\\ud83d\"]", K::UnexpectedEndOfUtf16, 8},
      {"lead surrogate then a letter escape", "[\"\\ud83d\\u0041\"]", K::InvalidUtf16TrailSurrogate, 14},
      {"byte above 0xF7 after an escape", "[\"\\n\xF8\"]", K::InvalidUtf8, 4},
      {"broken sequence after an escape", "[\"\\n\xC3(\"]", K::InvalidUtf8, 5},
      {"sequence cut by the end", "[\"\\n\xE2\x82", K::UnexpectedEnd, 4},
      {"mismatched bracket", "[1}", K::ExpectedComma, 2},
  };
  for (const auto& c : cases) {
    // Parsing changes the buffer, so each case needs its own state.
    parser::State state(c.text);
    auto root = parser::parse(state);
    ASSERT_FALSE(root.has_value()) << c.name;
    EXPECT_EQ(root.error().kind_, c.kind) << c.name << ": " << root.error().message();
    EXPECT_EQ(root.error().byte_offset, c.offset) << c.name;
  }
}

TEST(MmjsonSyntax, ParseFailuresNameSourceLineAndMessage) {
  auto doc = read_document("[\"a\tb\"]", "in.json");
  ASSERT_FALSE(doc);
  EXPECT_TRUE(doc.error().is<CifDocumentError::Parse>());
  // The argument 9 is the code of the tab character. It stands at byte offset 3, which is column 4
  // because lines and columns count from 1.
  EXPECT_EQ(doc.error().message(), "in.json:1 error: illegal unprintable codepoint in string: 9");
  const Error* cause = doc.error().cause();
  ASSERT_NE(cause, nullptr);
  EXPECT_EQ(cause->type_name(), "JsonError");
  const auto& json = *doc.error().get<CifDocumentError::Parse>()->error;
  EXPECT_EQ(json.argument, 9u);
  EXPECT_EQ(json.column, 4u);
  EXPECT_EQ(json.debug_text(),
            "JsonError { kind: IllegalCodepoint, byte_offset: 3, line: 1, column: 4, argument: Some(9) }");
}

TEST(MmjsonSyntax, LinesCountLfCrAndCrLfOnceOverTheTextAsGiven) {
  // Escaped line breaks in earlier strings are decoded in place; the
  // position still counts the text as given.
  const std::string text = "{\"a\\n\\r\\n\":\r\n[1,\r2,\n 3 x]}";
  parser::State state(text);
  auto root = parser::parse(state);
  ASSERT_FALSE(root);
  EXPECT_EQ(root.error().kind_, JsonErrorKind::ExpectedComma);
  EXPECT_EQ(root.error().line, 4u);
  EXPECT_EQ(root.error().column, 4u);
  EXPECT_EQ(read_document(text, "f").error().message(), "f:4 error: expected ,");
}

// The limit itself is still accepted and one level more is refused. The bracket that goes too deep
// comes after kMaxJsonNesting others, so its offset from 0 equals the limit.
TEST(MmjsonSyntax, NestingIsRefusedPastTheDepthLimit) {
  auto nested = [](size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); };
  const std::string limit = nested(kMaxJsonNesting), beyond = nested(kMaxJsonNesting + 1);
  parser::State deep(limit);
  EXPECT_TRUE(parser::parse(deep).has_value());
  parser::State deeper(beyond);
  auto root = parser::parse(deeper);
  ASSERT_FALSE(root);
  EXPECT_EQ(root.error().kind_, JsonErrorKind::NestingTooDeep);
  EXPECT_EQ(root.error().byte_offset, kMaxJsonNesting);
}

// Spans are half open and leave out the quotes: abc covers 1 to 4. The NUL replaces the closing
// quote at index 4, and the position moves on to 5, behind it.
TEST(MmjsonParser, StringsAreDecodedInPlaceAndEndedByNul) {
  parser::State plain("\"abc\" ");
  auto scanned = parser::scan_string(plain);
  ASSERT_TRUE(scanned);
  EXPECT_FALSE(scanned->needs_unescape);
  EXPECT_EQ(scanned->span.start, 1u);
  EXPECT_EQ(scanned->span.end, 4u);
  EXPECT_EQ(plain.buffer[4], '\0');
  EXPECT_EQ(plain.pos, 5u);

  // Each six-character escape shrinks when decoded, to two bytes for the first and three for the
  // second. The span therefore ends earlier than the source text, and the NUL follows the decoded
  // bytes, while the position still moves past the original closing quote. The three bytes for the
  // lone surrogate are not valid UTF-8, which the document tests see as an error.
  parser::State escaped("\"x\\u00e9\\udc00y\"");
  auto span = parser::read_string(escaped);
  ASSERT_TRUE(span);
  const std::string_view decoded(escaped.buffer.data() + span->start, span->end - span->start);
  EXPECT_EQ(decoded, "x\xC3\xA9\xED\xB0\x80y");
  EXPECT_EQ(escaped.buffer[span->end], '\0');
  EXPECT_EQ(escaped.pos, escaped.size());
}

TEST(MmjsonParser, ArenaKeepsMembersInOrderWithDuplicates) {
  parser::State state(R"({"b":[1,"s"],"a":null,"b":{}})");
  auto root = parser::parse(state);
  ASSERT_TRUE(root);
  // The arena stores indices, not pointers: the root is an index into values, and an object holds
  // a range in members. Each member in turn has the index of its value and the span of its key in
  // the buffer.
  const Arena& a = state.arena;
  const Value& object = a.values.at(*root);
  ASSERT_EQ(object.kind, ValueKind::Object);
  ASSERT_EQ(object.end - object.start, 3u);
  std::vector<std::string> keys;
  std::vector<ValueKind> kinds;
  for (uint64_t m = object.start; m < object.end; ++m) {
    const Member& member = a.members[m];
    keys.emplace_back(state.buffer.substr(member.key_start, member.key_end - member.key_start));
    kinds.push_back(a.values.at(member.value).kind);
  }
  // The parser neither merges nor sorts keys, so the second b stays a separate member with its own
  // value.
  EXPECT_EQ(keys, (std::vector<std::string>{"b", "a", "b"}));
  EXPECT_EQ(kinds, (std::vector<ValueKind>{ValueKind::Array, ValueKind::Null, ValueKind::Object}));
  // Both work lists must be empty after a successful parse; anything left over would mean a
  // container that was not closed or handed to the arena.
  EXPECT_TRUE(state.open.empty());
  EXPECT_TRUE(state.pending.empty());
}

TEST(MmjsonValueText, ArraysJoinTheirElementsAndRefuseOtherFirstKinds) {
  // The parser accepts only an array or object as root, so the value under test is wrapped in an
  // outer array and fetched as its first element. The inputs must not be empty arrays, because
  // elements.at() would then have nothing to find.
  auto text_of = [](std::string_view json) -> std::expected<std::string, MmjsonValueError> {
    parser::State state(json);
    auto root = parser::parse(state);
    EXPECT_TRUE(root);
    const Value& outer = state.arena.values.at(*root);
    return cif_value_text(state.arena.values.at(state.arena.elements.at(outer.start)), state.arena,
                          state.buffer);
  };
  // The elements are joined with single blanks first and the result is quoted as one value. An
  // empty array gives the empty quoted string.
  EXPECT_EQ(text_of(R"([["A","B","C"]])").value(), "'A B C'");
  EXPECT_EQ(text_of(R"([[1,2.5]])").value(), "'1 2.5'");
  EXPECT_EQ(text_of("[[]]").value(), "''");
  EXPECT_EQ(text_of("[1.50]").value(), "1.50");
  EXPECT_EQ(text_of("[true]").value(), "YES");
  EXPECT_EQ(text_of("[null]").value(), "?");
  // A null or boolean is fine as a value of its own but not as the first element of a nested
  // array, where there is no text form for it.
  EXPECT_EQ(text_of("[[null]]").error().message(),
            "array element <null> has no source-defined as_string value");
  EXPECT_EQ(text_of("[[false]]").error().message(),
            "array element <false> has no source-defined as_string value");
  EXPECT_EQ(text_of("[[[1]]]").error().message(),
            "array element <array> has no source-defined as_string value");
  // This string has no escape, so the parser lets the byte through and the conversion is the step
  // that refuses it. The offset 2 is the start of the string, behind the bracket and the quote.
  EXPECT_EQ(text_of("[\"\xF8\"]").error().message(), "invalid UTF-8 in mmJSON value at byte 2");
  // A span is refused if its end lies before its start, and also if it reaches past the text: 9 is
  // beyond the six bytes here.
  EXPECT_EQ(span_text({5, 3}, "abcdef").error().message(), "invalid mmJSON byte span 5..3");
  EXPECT_EQ(span_text({2, 9}, "abcdef").error().message(), "invalid mmJSON byte span 2..9");
}

}  // namespace
}  // namespace brevantis::bio::mmjson
