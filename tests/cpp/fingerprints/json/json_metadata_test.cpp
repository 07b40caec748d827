#include <gtest/gtest.h>

#include <string>

#include "fingerprints/json/json_metadata.hpp"
#include "fingerprints/morgan/morgan_operator.hpp"

namespace brevantis::fingerprints::json {
namespace {

constexpr const char* kDefaultArguments =
    R"({"type":"MorganArguments","onlyNonzeroInvariants":"false","radius":"3","countSimulation":"false",)"
    R"("fpSize":"2048","numBitsPerFeature":"1","includeChirality":"false","countBounds":["1","2","4","8"]})";

std::string generator_text(const std::string& arguments_members, const std::string& rest = "") {
  return R"({"name":"FingerprintGenerator","fingerprintArguments":{"type":"MorganArguments")" +
         arguments_members + R"(},"atomEnvironmentGenerator":{"type":"MorganEnvGenerator"})" + rest + "}";
}

TEST(FingerprintJson, WritesTheDocumentedText) {
  EXPECT_EQ(morgan_params_json(morgan::MorganParams{}), kDefaultArguments);
  morgan::MorganParams p;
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
  const std::string text = morgan_generator_json(generator->settings());
  EXPECT_EQ(text.find(' '), std::string::npos);
  auto back = read_morgan_generator(text);
  ASSERT_TRUE(back) << back.error().message();
  EXPECT_EQ(back->radius, 2u);
  EXPECT_EQ(back->common.fpSize, 1024u);
  EXPECT_TRUE(back->common.countSimulation);
  EXPECT_FALSE(back->useBondTypes);
  EXPECT_FALSE(back->atomInvariants.includeRingMembership);
  EXPECT_EQ(morgan_generator_json(*back), text);

  // Without invariant members the generator has none, and writes none.
  auto bare = read_morgan_generator(generator_text(""));
  ASSERT_TRUE(bare);
  EXPECT_FALSE(bare->hasAtomInvariants || bare->hasBondInvariants);
  EXPECT_TRUE(bare->common.countBounds.empty());
  EXPECT_EQ(morgan_generator_json(*bare).find("InvGenerator"), std::string::npos);
}

TEST(FingerprintJson, ValueReaders) {
  struct Case {
    const char* members;
    uint32_t radius;
    bool nonzero;
  };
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
    EXPECT_EQ(args.error().kind(), c.kind) << c.text;
    EXPECT_EQ(args.error().message(), c.message) << c.text;
  }
  // Nesting is bounded: a deep text fails to parse instead of exhausting
  // the stack.
  const std::string deep = std::string(kMaxNesting + 1, '[') + std::string(kMaxNesting + 1, ']');
  EXPECT_EQ(read_morgan_generator(deep).error().kind(), "Parse");
  const std::string nested = std::string(100, '[') + std::string(100, ']');
  EXPECT_EQ(read_morgan_generator(nested).error().message(), "missing fingerprintArguments node in JSON");
  // A number beyond the reader's range is refused as the text it is in.
  EXPECT_EQ(read_morgan_generator(R"({"radius":[1e999]})").error().kind(), "Parse");
  auto broken = read_morgan_generator("{\"fingerprintArguments\":\n{");
  ASSERT_FALSE(broken);
  EXPECT_EQ(broken.error().kind(), "Parse");
  EXPECT_NE(broken.error().message().find(" at line 2 column 2"), std::string::npos)
      << broken.error().message();
}

TEST(FingerprintJson, ParameterRecordsReadOverTheirValues) {
  morgan::MorganParams base;
  base.radius = 4;
  base.fp_size = 512;
  auto read = morgan_params_with_json(base, R"({"type":"ignored","fpSize":"64","countBounds":["2"]})");
  ASSERT_TRUE(read);
  EXPECT_EQ(read->radius, 4u);
  EXPECT_EQ(read->fp_size, 64u);
  EXPECT_EQ(read->count_bounds, (std::vector<uint32_t>{2}));
  auto back = morgan_params_with_json(morgan::MorganParams{}, morgan_params_json(*read));
  ASSERT_TRUE(back);
  EXPECT_EQ(morgan_params_json(*back), morgan_params_json(*read));
  EXPECT_FALSE(morgan_params_with_json(base, R"({"fpSize":"x"})"));
}

}  // namespace
}  // namespace brevantis::fingerprints::json
