/*
 * Pins down the embedding settings as plain values: how the named presets relate to one another,
 * and how settings turn into JSON text and back. The round trips write a set of parameters, read
 * the text on top of default ones and compare the result with the start. A table of small inputs
 * then fixes which spellings the reader takes and the exact message for those it refuses. No
 * molecule is embedded here.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "conformers/embed_params.hpp"

namespace brevantis::conformers {
namespace {

TEST(EmbedParams, PresetsDifferFromTheDefaultOnlyInTheirFields) {
  EXPECT_TRUE(same_values(EmbedParams::dg(), EmbedParams{}));
  auto v3 = EmbedParams::etkdg_v3();
  auto sr = EmbedParams::sr_etkdg_v3();
  EXPECT_TRUE(v3.use_macrocycle_torsions && v3.use_macrocycle14config && !v3.use_small_ring_torsions);
  EXPECT_TRUE(sr.use_small_ring_torsions && !sr.use_macrocycle_torsions && !sr.use_macrocycle14config);
  // Undoing the one flag sr sets and setting the two it leaves off must give v3, so no other field
  // that same_values compares can differ between the two presets.
  sr.use_small_ring_torsions = false;
  sr.use_macrocycle_torsions = sr.use_macrocycle14config = true;
  EXPECT_TRUE(same_values(sr, v3));
  EXPECT_EQ(EmbedParams::kdg().et_version, 1u);
  EXPECT_TRUE(EmbedParams::kdg().use_basic_knowledge);
  EXPECT_FALSE(EmbedParams::kdg().use_exp_torsion_angle_prefs);
}

TEST(EmbedParamsJson, WriterFormAndRoundTrip) {
  const auto text = params::embed_params_to_json(EmbedParams{});
  // Numbers and booleans go out as quoted strings. The comparison is on exact text, so a new key
  // order or number format fails here even if the reader still accepts it.
  EXPECT_TRUE(text.starts_with(
      R"({"basinThresh":"5","boundsMatForceScaling":"1","boxSizeMult":"2","clearConfs":"true",)"))
      << text;
  EXPECT_TRUE(text.ends_with(R"("useSymmetryForPruning":"true","verbose":"false"})")) << text;
  EXPECT_NE(text.find(R"("optimizerForceTol":"0.001")"), std::string::npos);
  EXPECT_NE(text.find(R"("pruneRmsThresh":"-1")"), std::string::npos);

  EmbedParams p = EmbedParams::etkdg_v3();
  p.random_seed = 42;
  p.max_iterations = 7;
  p.optimizer_force_tol = 1e-7;
  p.box_size_mult = -3.25;
  p.num_threads = -2;
  // The coordinates are written with six decimals, as the check below shows. These values fit six
  // decimals exactly, which the same_values comparison after the round trip relies on.
  p.coord_map = {{{0, {1.5, 0, -2}}, {3, {0, 0, 0}}}};
  const auto written = params::embed_params_to_json(p);
  EXPECT_NE(written.find(R"("optimizerForceTol":"0.0000001")"), std::string::npos);
  EXPECT_NE(
      written.find(R"("coordMap":{"0":[1.500000,0.000000,-2.000000],"3":[0.000000,0.000000,0.000000]})"),
      std::string::npos);
  auto back = params::embed_params_with_json(EmbedParams{}, written);
  ASSERT_TRUE(back) << back.error().message();
  EXPECT_TRUE(same_values(*back, p));

  // Extreme floats survive the text form.
  for (double v : {1e308, 5e-324, -0.0, double{INFINITY}, -double{INFINITY}}) {
    EmbedParams q;
    q.basin_thresh = v;
    auto r = params::embed_params_with_json(EmbedParams{}, params::embed_params_to_json(q));
    ASSERT_TRUE(r) << v;
    EXPECT_EQ(r->basin_thresh, v);
    // -0.0 == 0.0 is true, so the comparison above cannot see a lost minus sign; signbit can.
    EXPECT_EQ(std::signbit(r->basin_thresh), std::signbit(v));
  }
  EmbedParams nan;
  nan.prune_rms_thresh = NAN;
  EXPECT_TRUE(
      std::isnan(params::embed_params_with_json({}, params::embed_params_to_json(nan))->prune_rms_thresh));

  // JSON has no number for these: they go as the strings the reader reads.
  EmbedParams odd;
  odd.coord_map = {{{3, {1.5, NAN, -INFINITY}}}};
  const auto odd_text = params::embed_params_to_json(odd);
  EXPECT_TRUE(odd_text.ends_with(R"("coordMap":{"3":[1.500000,"NaN","-inf"]}})")) << odd_text;
  auto odd_back = params::embed_params_with_json({}, odd_text);
  ASSERT_TRUE(odd_back) << odd_back.error().message();
  const auto& xyz = odd_back->coord_map->at(3);
  EXPECT_TRUE(xyz[0] == 1.5 && std::isnan(xyz[1]) && xyz[2] == -INFINITY);
}

TEST(EmbedParamsJson, ReaderConversionsAndErrors) {
  struct Case {
    const char* json;
    const char* error;  // nullptr: accepted
  };
  // The limits are tried one step outside: 4294967296 is 2^32, one past the largest unsigned
  // 32-bit value, and 2147483648 is 2^31, one past the largest signed one. The row with two bad
  // fields reports basinThresh although verbose stands first in the text, so the order of checks
  // does not follow the input.
  const Case cases[] = {
      {R"({"maxIterations":-1})", "maxIterations must be an unsigned 32-bit integer"},
      {R"({"maxIterations":1.5})", "maxIterations must be an unsigned 32-bit integer"},
      {R"({"maxIterations":4294967296})", "maxIterations must be an unsigned 32-bit integer"},
      {R"({"maxIterations":"4e3"})", "maxIterations must be an unsigned 32-bit integer"},
      {R"({"maxIterations":"+12"})", nullptr},
      {R"({"randomSeed":2147483648})", "randomSeed must be a 32-bit integer"},
      {R"({"randomSeed":"-1"})", nullptr},
      {R"({"verbose":2})", "verbose must be a boolean"},
      {R"({"verbose":"yes"})", "verbose must be a boolean"},
      {R"({"verbose":"True"})", "verbose must be a boolean"},
      {R"({"basinThresh":" 5"})", "basinThresh must be a floating-point number"},
      {R"({"verbose":2,"basinThresh":"x"})", "basinThresh must be a floating-point number"},
      {R"({"coordMap":{"3":[1,2]}})", "coordMap value must be an array with at least three coordinates"},
      {R"({"coordMap":[]})", "coordMap must be an object"},
      {R"({"coordMap":{"a":[1,2,3]}})", "coordMap key must be a 32-bit integer"},
      {R"({"coordMap":{"-1":[0,0,0]}})", nullptr},
      {R"({"useLegacyImplementation":null})", nullptr},
  };
  for (const auto& c : cases) {
    auto r = params::embed_params_with_json(EmbedParams{}, c.json);
    if (c.error) {
      ASSERT_FALSE(r) << c.json;
      EXPECT_EQ(r.error().message(), std::string("invalid embed parameters JSON: ") + c.error) << c.json;
    } else {
      // gtest evaluates the streamed message on failure only, so error() is not called on a result
      // that holds a value.
      EXPECT_TRUE(r) << c.json << ": " << r.error().message();
    }
  }
  EXPECT_EQ(params::embed_params_with_json({}, R"({"maxIterations":"+12"})")->max_iterations, 12u);
  EXPECT_TRUE(std::isinf(params::embed_params_with_json({}, R"({"basinThresh":"inf"})")->basin_thresh));
  EXPECT_TRUE(params::embed_params_with_json({}, R"({"verbose":1})")->verbose);
  // This flag reads more loosely than verbose: it takes padded text and the number 2, while
  // verbose refuses 2.
  EXPECT_FALSE(
      params::embed_params_with_json({}, R"({"useLegacyImplementation":" 0 "})")->use_legacy_implementation);
  EXPECT_TRUE(
      params::embed_params_with_json({}, R"({"useLegacyImplementation":2})")->use_legacy_implementation);
  // With a repeated key the first value counts: 0 then 1 gives false.
  EXPECT_FALSE(
      params::embed_params_with_json({}, R"({"useLegacyImplementation":0,"useLegacyImplementation":1})")
          ->use_legacy_implementation);
  // A top-level array is accepted, while text after the closing brace is an error that gives its
  // position.
  EXPECT_TRUE(params::embed_params_with_json({}, "[1,2]").has_value());
  auto trailing = params::embed_params_with_json({}, "{} x");
  ASSERT_FALSE(trailing);
  EXPECT_NE(trailing.error().message().find("at line 1 column"), std::string::npos)
      << trailing.error().message();
}

}  // namespace
}  // namespace brevantis::conformers
