/*
 * Checks the JSON form of Morgan fingerprint settings in both directions: settings are written to
 * text, text is read back, and the two are compared field by field and as whole strings. Small
 * helpers build generator documents by splicing members into a fixed minimal one, so that a case
 * shows just the part it changes. Two readers are covered: one takes a whole generator document,
 * the other lays a record of parameters over a given base. Failures are checked by message, and
 * often by the kind of the wrapped document error.
 */
#include <gtest/gtest.h>

#include <string>

#include "fingerprints/features.hpp"
#include "fingerprints/json/json_metadata.hpp"
#include "fingerprints/morgan/morgan_operator.hpp"
#include "smarts/parse.hpp"

namespace brevantis::fingerprints::json {
namespace {

// The exact text is the contract: scalars are written as quoted strings, members keep this order,
// and no spaces are added.
constexpr const char* kDefaultArguments =
    R"({"type":"MorganArguments","onlyNonzeroInvariants":"false","radius":"3","countSimulation":"false",)"
    R"("fpSize":"2048","numBitsPerFeature":"1","includeChirality":"false","countBounds":["1","2","4","8"]})";

// The document error a failed reading wraps.
const MetadataError& document_error(const MorganGeneratorError& e) {
  // `get` gives null when the error holds another alternative. The result refers into the error,
  // so it is used while that error is alive.
  const auto* json = e.get<MorganGeneratorError::Json>();
  EXPECT_NE(json, nullptr) << e.message();
  return *json->_0;
}

// Both parameters are spliced in as raw text and must start with a comma when not empty: the first
// lands inside fingerprintArguments after its type, the second after atomEnvironmentGenerator.
// With both empty this is a minimal document that still reads.
std::string generator_text(const std::string& arguments_members, const std::string& rest = "") {
  return R"({"name":"FingerprintGenerator","fingerprintArguments":{"type":"MorganArguments")" +
         arguments_members + R"(},"atomEnvironmentGenerator":{"type":"MorganEnvGenerator"})" + rest + "}";
}

TEST(FingerprintJson, WritesTheDocumentedText) {
  EXPECT_EQ(morgan_params_json(morgan::MorganParams{}), kDefaultArguments);
  morgan::MorganParams p;
  // An empty list is written as the empty string, not as [].
  p.count_bounds = std::vector<uint32_t>{};
  p.radius = 2;
  p.include_chirality = true;
  EXPECT_EQ(
      morgan_params_json(p),
      R"({"type":"MorganArguments","onlyNonzeroInvariants":"false","radius":"2","countSimulation":"false",)"
      R"("fpSize":"2048","numBitsPerFeature":"1","includeChirality":"true","countBounds":""})");
  EXPECT_EQ(json_string("a\"b\\c/d\n\x01"), R"("a\"b\\c\/d\n\u0001")");
}

TEST(FingerprintJson, GeneratorRoundTrip) {
  morgan::MorganParams p;
  p.radius = 2;
  p.fp_size = 1024;
  p.count_simulation = true;
  p.use_bond_types = false;
  p.include_ring_membership = false;
  auto generator = morgan::MorganFingerprintGenerator::new_(p);
  ASSERT_TRUE(generator);
  // The settings are taken back from the built generator, so the text describes what it holds,
  // including its invariant generators.
  const std::string text = morgan_generator_json(generator->arguments().value()).value();
  EXPECT_EQ(text.find(' '), std::string::npos);
  auto back = read_morgan_generator(text);
  ASSERT_TRUE(back) << back.error().message();
  EXPECT_EQ(back->radius, 2u);
  EXPECT_EQ(back->common.fpSize, 1024u);
  EXPECT_TRUE(back->common.countSimulation);
  EXPECT_FALSE(back->useBondTypes);
  EXPECT_FALSE(back->atomInvariants.includeRingMembership);
  // Writing again must give the same text, which also covers members that the field checks above
  // do not name.
  EXPECT_EQ(morgan_generator_json(*back), text);

  // Without invariant members the generator has none, and writes none.
  auto bare = read_morgan_generator(generator_text(""));
  ASSERT_TRUE(bare);
  EXPECT_FALSE(bare->hasAtomInvariants || bare->hasBondInvariants);
  // Missing bounds read as an empty list, not as the default 1, 2, 4, 8, whereas a missing radius
  // reads as 3.
  EXPECT_TRUE(bare->common.countBounds.empty());
  EXPECT_EQ(morgan_generator_json(*bare)->find("InvGenerator"), std::string::npos);
}

TEST(FingerprintJson, ValueReaders) {
  struct Case {
    const char* members;
    uint32_t radius;
    bool nonzero;
  };
  // Numbers may be quoted or bare. A negative one wraps to 32 bits, so -1 becomes 4294967295, and
  // of two equal keys the first wins. Booleans also accept integer text with spaces around it: " 1
  // " is true and "-00" is zero, hence false. Rows without a radius expect the default 3.
  const Case cases[] = {
      {R"(,"radius":"5")", 5, false},
      {R"(,"radius":5)", 5, false},
      {R"(,"radius":"-1")", 4294967295u, false},
      {R"(,"radius":"+07")", 7, false},
      {R"(,"radius":"2","radius":"9")", 2, false},
      {R"(,"onlyNonzeroInvariants":true)", 3, true},
      {R"(,"onlyNonzeroInvariants":" 1 ")", 3, true},
      {R"(,"onlyNonzeroInvariants":"-00")", 3, false},
  };
  for (const Case& c : cases) {
    auto args = read_morgan_generator(generator_text(c.members));
    ASSERT_TRUE(args) << c.members << ": " << args.error().message();
    EXPECT_EQ(args->radius, c.radius) << c.members;
    EXPECT_EQ(args->onlyNonzeroInvariants, c.nonzero) << c.members;
  }
  // Entries follow the same rule as scalars, so bare and quoted numbers may be mixed in one list.
  auto bounds = read_morgan_generator(generator_text(R"(,"countBounds":[3,"5"])"));
  ASSERT_TRUE(bounds);
  EXPECT_EQ(bounds->common.countBounds, (std::vector<uint32_t>{3, 5}));
}

TEST(FingerprintJson, Failures) {
  struct Case {
    std::string text;
    const char* kind;
    const char* message;
  };
  // 4294967296 is 2^32, one past the largest 32-bit value. A scalar where an object belongs counts
  // as a missing node. The arguments' type is checked before the environment generator is looked
  // for, so AtomPairArguments fails on its type although that node is absent too. A component name
  // known from another fingerprint is UnsupportedComponent, while an unknown name is Invalid.
  const Case cases[] = {
      {generator_text(R"(,"radius":"abc")"), "Invalid", "radius must be a 32-bit integer"},
      {generator_text(R"(,"radius":"4294967296")"), "Invalid", "radius must be a 32-bit integer"},
      {generator_text(R"(,"includeChirality":"TRUE")"), "Invalid", "includeChirality must be a boolean"},
      {generator_text(R"(,"onlyNonzeroInvariants":2)"), "Invalid", "onlyNonzeroInvariants must be a boolean"},
      {generator_text(R"(,"countBounds":["1","x"])"), "Invalid",
       "countBounds entry must be a 32-bit integer"},
      {R"({"fingerprintArguments":"MorganArguments"})", "Invalid",
       "missing fingerprintArguments node in JSON"},
      {R"({"fingerprintArguments":{"type":"MorganArguments"}})", "Invalid",
       "missing atomEnvironmentGenerator node in JSON"},
      {R"({"fingerprintArguments":{}})", "Invalid", "FingerprintArguments type not specified in JSON"},
      {R"({"fingerprintArguments":{"type":"AtomPairArguments"}})", "Invalid",
       "JSON does not describe a Morgan fingerprint generator"},
      {R"({"fingerprintArguments":{"type":"MorganArguments"},"atomEnvironmentGenerator":{"type":"AtomPairEnvGenerator"}})",
       "UnsupportedComponent",
       "unsupported source generator component atomEnvironmentGenerator: AtomPairEnvGenerator"},
      {R"({"fingerprintArguments":{"type":"MorganArguments"},"atomEnvironmentGenerator":{"type":"X"}})",
       "Invalid", "Unknown AtomEnvGenerator type: X"},
      {generator_text("", R"(,"atomInvariantsGenerator":{"type":"PathFPAtomInvGenerator"})"),
       "UnsupportedComponent",
       "unsupported source generator component atomInvariantsGenerator: PathFPAtomInvGenerator"},
      {generator_text("", R"(,"bondInvariantsGenerator":{"type":"Y"})"), "Invalid",
       "Unknown BondInvariantsGenerator type: Y"},
      {generator_text("", R"(,"bondInvariantsGenerator":{})"), "Invalid",
       "BondInvariantsGenerator type not specified in JSON"},
  };
  for (const Case& c : cases) {
    auto args = read_morgan_generator(c.text);
    ASSERT_FALSE(args) << c.text;
    EXPECT_EQ(document_error(args.error()).kind(), c.kind) << c.text;
    EXPECT_EQ(args.error().message(), c.message) << c.text;
  }
  // Nesting is bounded: a deep text fails to parse instead of exhausting
  // the stack.
  const std::string deep = std::string(kMaxNesting + 1, '[') + std::string(kMaxNesting + 1, ']');
  EXPECT_EQ(document_error(read_morgan_generator(deep).error()).kind(), "Parse");
  // A hundred levels parse; the error then comes from the later search for fingerprintArguments,
  // which an array does not have.
  const std::string nested = std::string(100, '[') + std::string(100, ']');
  EXPECT_EQ(read_morgan_generator(nested).error().message(), "missing fingerprintArguments node in JSON");
  // A number beyond the reader's range is refused as the text it is in.
  EXPECT_EQ(document_error(read_morgan_generator(R"({"radius":[1e999]})").error()).kind(), "Parse");
  auto broken = read_morgan_generator("{\"fingerprintArguments\":\n{");
  ASSERT_FALSE(broken);
  EXPECT_EQ(document_error(broken.error()).kind(), "Parse");
  EXPECT_NE(broken.error().message().find(" at line 2 column 2"), std::string::npos)
      << broken.error().message();
}

// Builds the arguments through a generator, as a caller would, with custom patterns in place of
// the built-in ones. Each text must parse, since its result is unwrapped without a check.
morgan::MorganArguments with_feature_patterns(std::vector<std::string_view> smarts_texts) {
  std::vector<model::query::QueryGraph> graphs;
  for (std::string_view text : smarts_texts) graphs.push_back(smarts::from_smarts(text).value());
  morgan::AtomInvariantsSelection features;
  features.kind = morgan::AtomInvariantsKind::Features;
  features.featurePatterns = invariants::compile_patterns(graphs);
  return morgan::MorganFingerprintGenerator::new_(morgan::MorganParams{}, &features).value().arguments().value();
}

// Cuts from the key to the first closing brace, inclusive. This works while the member holds no
// nested object and no pattern contains a brace; without the key, `substr` throws.
std::string atom_member(const std::string& text) {
  const size_t at = text.find(R"("atomInvariantsGenerator")");
  return text.substr(at, text.find('}', at) - at + 1);
}

TEST(FingerprintJson, FeaturePatternsWrittenAndReadBack) {
  struct Case {
    const char* name;
    std::vector<std::string_view> patterns;
    const char* member;
  };
  const Case cases[] = {
      {"two patterns, the slash escaped", {"[#8]", "C/C=C/C"},
       R"("atomInvariantsGenerator":{"type":"MorganFeatureAtomInvGenerator","patternSMARTS":["[#8]","C\/C=C\/C"]})"},
      {"an empty list is the empty string", {},
       R"("atomInvariantsGenerator":{"type":"MorganFeatureAtomInvGenerator","patternSMARTS":""})"},
  };
  for (const Case& c : cases) {
    const std::string text = morgan_generator_json(with_feature_patterns(c.patterns)).value();
    EXPECT_EQ(atom_member(text), c.member) << c.name;
    auto back = read_morgan_generator(text);
    ASSERT_TRUE(back) << c.name << ": " << back.error().message();
    // The list must be present even when empty, because an absent list means the built-in
    // patterns.
    ASSERT_TRUE(back->atomInvariants.featurePatterns) << c.name;
    EXPECT_EQ(back->atomInvariants.featurePatterns->size(), c.patterns.size()) << c.name;
    EXPECT_EQ(morgan_generator_json(*back), text) << c.name;
  }
  // The built-in patterns are named by the type alone.
  morgan::AtomInvariantsSelection builtin;
  // With no pattern list set, the written member has no patternSMARTS, and reading it must leave
  // the list absent again.
  builtin.kind = morgan::AtomInvariantsKind::Features;
  const std::string plain =
      morgan_generator_json(morgan::MorganFingerprintGenerator::new_({}, &builtin)->arguments().value()).value();
  EXPECT_EQ(atom_member(plain), R"("atomInvariantsGenerator":{"type":"MorganFeatureAtomInvGenerator"})");
  auto read = read_morgan_generator(plain);
  ASSERT_TRUE(read);
  EXPECT_EQ(read->atomInvariants.kind, morgan::AtomInvariantsKind::Features);
  EXPECT_FALSE(read->atomInvariants.featurePatterns);
}

TEST(FingerprintJson, FeaturePatternTexts) {
  // `list` is inserted as a raw JSON value, so it brings its own brackets or quotes.
  const auto read = [](const std::string& list) {
    return read_morgan_generator(generator_text(
        "", R"(,"atomInvariantsGenerator":{"type":"MorganFeatureAtomInvGenerator","patternSMARTS":)" + list + "}"));
  };
  struct Case {
    const char* list;
    size_t kept;
  };
  // Syntax faults drop their pattern; a scalar has no entries.
  const Case cases[] = {
      {R"(["[#7]","[C","C(C","[O]"])", 2},
      {R"("")", 0},
      {R"("[#7]")", 0},
  };
  for (const Case& c : cases) {
    auto args = read(c.list);
    ASSERT_TRUE(args) << c.list << ": " << args.error().message();
    // A list that ends up empty is still a custom list and must not fall back to the built-in
    // patterns.
    ASSERT_TRUE(args->atomInvariants.featurePatterns) << c.list;
    EXPECT_EQ(args->atomInvariants.featurePatterns->size(), c.kept) << c.list;
  }
  // Any other refusal, such as recursion nested too deep, ends the reading
  // with the parser's message.
  std::string refused = "C";
  // Each pass wraps the pattern in one more recursive SMARTS level, 300 in all.
  for (int i = 0; i < 300; ++i) refused = "[$(" + refused + ")]";
  // Parsing the same text directly supplies the expected message, so the test does not fix the
  // parser's wording.
  auto parsed = smarts::from_smarts(refused);
  ASSERT_FALSE(parsed);
  // The pattern has no quotes or backslashes, so it can stand in a JSON string unescaped.
  auto failed = read(R"([")" + refused + R"("])");
  ASSERT_FALSE(failed);
  EXPECT_TRUE(failed.error().is<MorganGeneratorError::SmartsParse>()) << failed.error().message();
  EXPECT_EQ(failed.error().message(), "Morgan feature SMARTS parse error: " + parsed.error().message());
}

TEST(FingerprintJson, ParameterRecordsReadOverTheirValues) {
  morgan::MorganParams base;
  base.radius = 4;
  base.fp_size = 512;
  // The type member is not checked here, unlike in a generator document.
  auto read = morgan_params_with_json(base, R"({"type":"ignored","fpSize":"64","countBounds":["2"]})");
  ASSERT_TRUE(read);
  // The record has no radius, so the base's 4 stays; the default would be 3.
  EXPECT_EQ(read->radius, 4u);
  EXPECT_EQ(read->fp_size, 64u);
  // A list in the record replaces the base's bounds instead of adding to them.
  EXPECT_EQ(read->count_bounds, (std::vector<uint32_t>{2}));
  // Reading over plain defaults must still restore radius 4 and size 64, which shows that the
  // written record carries them itself.
  auto back = morgan_params_with_json(morgan::MorganParams{}, morgan_params_json(*read));
  ASSERT_TRUE(back);
  EXPECT_EQ(morgan_params_json(*back), morgan_params_json(*read));
  // A value that does not read refuses the record instead of leaving the base's 512 in place.
  EXPECT_FALSE(morgan_params_with_json(base, R"({"fpSize":"x"})"));
}

}  // namespace
}  // namespace brevantis::fingerprints::json
