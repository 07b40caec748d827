#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "pdb_remark_text.hpp"
#include "pdb_text.hpp"

namespace brevantis::bio::pdb {
namespace {

using test::remark;

std::string r3(const std::string& text, bool pad = false) { return remark(3, text, pad); }

// A refinement with one bin, restraints, error estimates and two TLS
// groups, one given by residue range and one by a selection text that
// runs over two lines.
std::string refinement_text() {
  return r3("REFINEMENT.") + r3("  PROGRAM     : REFMAC 5.8.0135") + r3(" DATA USED IN REFINEMENT.") +
         r3("  RESOLUTION RANGE HIGH (ANGSTROMS) : 1.80") +
         r3("  RESOLUTION RANGE LOW  (ANGSTROMS) : 40.00") +
         r3("  COMPLETENESS FOR RANGE        (%) : 99.5") +
         r3("  NUMBER OF REFLECTIONS             : 25000") +
         r3("  CROSS-VALIDATION METHOD          : THROUGHOUT") +
         r3("  FREE R VALUE TEST SET SELECTION  : RANDOM") +
         r3("  R VALUE     (WORKING + TEST SET) : 0.180") + r3("  R VALUE            (WORKING SET) : 0.178") +
         r3("  FREE R VALUE                     : 0.220") + r3("  FREE R VALUE TEST SET COUNT      : 1250") +
         r3(" FIT IN THE HIGHEST RESOLUTION BIN.") + r3("  TOTAL NUMBER OF BINS USED           : 20") +
         r3("  BIN RESOLUTION RANGE HIGH       (A) : 1.80") +
         r3("  REFLECTIONS IN BIN    (WORKING SET) : 1800") +
         r3("  BIN R VALUE           (WORKING SET) : 0.300") +
         r3("  BIN FREE R VALUE                    : NULL") +
         r3("  MEAN B VALUE      (OVERALL, A**2) : 25.4") + r3("   B11 (A**2) : -0.50") +
         r3("   B23 (A**2) : 0.12") + r3("  ESD FROM LUZZATI PLOT                    (A) : 0.20") +
         r3("  DPI (CRUICKSHANK) BASED ON FREE R VALUE  (A) : 0.11") +
         r3("  BOND LENGTHS              : 2360 ; 2.000 ; HARMONIC") +
         r3("  BOND ANGLES               : 3200") + r3("  TORSION ANGLES            : NONE") +
         r3(" TLS DETAILS") + r3("  NUMBER OF TLS GROUPS  : 2") + r3("  TLS GROUP : 1") +
         test::record(
             {{1, "REMARK   3"}, {15, "RESIDUE RANGE :"}, {32, "A"}, {40, "1"}, {47, "A"}, {53, "100"}}) +
         r3("   ORIGIN FOR THE GROUP (A):  10.1000  20.2000  30.3000") + r3("   T TENSOR") +
         r3("     T11:   0.0512 T22:   0.0353") + r3("     L12:   0.1000 L21:   0.2000") +
         r3("     S12:   0.0012 S21:  -0.0010") + r3("  TLS GROUP : 2") +
         r3("   SELECTION: CHAIN B AND RESID 1:100") + r3("              OR CHAIN C", true) +
         r3("              OR RESID 101:200") + r3("", true) +
         r3("   ORIGIN FOR THE GROUP (A):   1.0   2.0") + r3("              OR CHAIN D");
}

TEST(PdbRemark3, RefinementStatisticsBinsRestraintsAndTlsGroups) {
  const BioMetadata m = test::remark_metadata(refinement_text());
  ASSERT_EQ(m.software.size(), 1u);
  EXPECT_EQ(m.software[0].name, "REFMAC");
  EXPECT_EQ(m.software[0].classification, BioSoftwareClassification::Refinement);
  ASSERT_EQ(m.refinement.size(), 1u);
  const BioRefinementInfo& r = m.refinement[0];
  EXPECT_EQ(r.id, "1");
  EXPECT_EQ(r.basic.resolution_high, 1.8);
  EXPECT_EQ(r.basic.resolution_low, 40.0);
  EXPECT_EQ(r.basic.completeness, 99.5);
  EXPECT_EQ(r.basic.reflection_count, 25000);
  EXPECT_EQ(r.basic.work_set_count, -1);
  EXPECT_EQ(r.basic.rfree_set_count, 1250);
  EXPECT_EQ(r.basic.r_all, 0.18);
  EXPECT_EQ(r.basic.r_work, 0.178);
  EXPECT_EQ(r.basic.r_free, 0.22);
  EXPECT_TRUE(std::isnan(r.basic.cc_fo_fc_work));
  EXPECT_EQ(r.cross_validation_method, "THROUGHOUT");
  EXPECT_EQ(r.rfree_selection_method, "RANDOM");
  EXPECT_EQ(r.bin_count, 20);
  ASSERT_EQ(r.bins.size(), 1u);
  EXPECT_EQ(r.bins[0].resolution_high, 1.8);
  EXPECT_EQ(r.bins[0].work_set_count, 1800);
  EXPECT_EQ(r.bins[0].r_work, 0.3);
  EXPECT_TRUE(std::isnan(r.bins[0].r_free));
  EXPECT_EQ(r.mean_b, 25.4);
  EXPECT_EQ(r.aniso_b[0], -0.5);
  EXPECT_TRUE(std::isnan(r.aniso_b[1]));
  EXPECT_EQ(r.aniso_b[5], 0.12);
  EXPECT_EQ(r.luzzati_error, 0.2);
  EXPECT_TRUE(std::isnan(r.dpi_blow_r));
  EXPECT_EQ(r.dpi_cruickshank_rfree, 0.11);

  ASSERT_EQ(r.restr_stats.size(), 2u);
  EXPECT_EQ(r.restr_stats[0].name, "t_bond_d");
  EXPECT_EQ(r.restr_stats[0].count, 2360);
  EXPECT_EQ(r.restr_stats[0].weight, 2.0);
  EXPECT_EQ(r.restr_stats[0].function, "HARMONIC");
  EXPECT_TRUE(std::isnan(r.restr_stats[0].dev_ideal));
  EXPECT_EQ(r.restr_stats[1].name, "t_angle_deg");
  EXPECT_EQ(r.restr_stats[1].count, 3200);
  EXPECT_TRUE(std::isnan(r.restr_stats[1].weight));
  EXPECT_EQ(r.restr_stats[1].function, "");

  ASSERT_EQ(r.tls_groups.size(), 2u);
  const BioTlsGroup& g1 = r.tls_groups[0];
  EXPECT_EQ(g1.id, "1");
  EXPECT_EQ(g1.num_id, 1);
  ASSERT_EQ(g1.selections.size(), 1u);
  EXPECT_EQ(g1.selections[0].chain, "A");
  EXPECT_EQ(g1.selections[0].res_begin, (PdbSeqId{1, std::nullopt}));
  EXPECT_EQ(g1.selections[0].res_end, (PdbSeqId{100, std::nullopt}));
  EXPECT_EQ(g1.origin, (std::array<double, 3>{10.1, 20.2, 30.3}));
  EXPECT_EQ(g1.t[0], 0.0512);
  EXPECT_EQ(g1.t[1], 0.0353);
  EXPECT_TRUE(std::isnan(g1.t[2]));
  EXPECT_EQ(g1.l[3], 0.2);  // L12 then L21: the same component
  EXPECT_EQ(g1.s[0][1], 0.0012);
  EXPECT_EQ(g1.s[1][0], -0.001);
  EXPECT_TRUE(std::isnan(g1.s[0][0]));

  const BioTlsGroup& g2 = r.tls_groups[1];
  ASSERT_EQ(g2.selections.size(), 1u);
  EXPECT_EQ(g2.selections[0].details, "CHAIN B AND RESID 1:100 OR CHAIN C OR RESID 101 ");
  EXPECT_EQ(g2.selections[0].res_begin.seq_num, std::numeric_limits<int32_t>::min());
  EXPECT_EQ(g2.selections[0].chain, "");
  EXPECT_EQ(g2.origin, (std::array<double, 3>{0, 0, 0}));  // two words are not an origin
}

TEST(PdbRemark3, KeysNeedARefinementExceptProgram) {
  const BioMetadata m =
      test::remark_metadata(r3("  PROGRAM     : PHENIX") + r3("  RESOLUTION RANGE HIGH (ANGSTROMS) : 1.80") +
                            r3("  TLS GROUP : 1") + r3(" DATA USED IN REFINEMENT.") +
                            r3("  BIN FREE R VALUE                    : 0.3") + r3("   T11:   0.0512") +
                            r3(" DATA USED IN REFINEMENT."));
  EXPECT_EQ(m.software.size(), 1u);
  ASSERT_EQ(m.refinement.size(), 2u);
  EXPECT_TRUE(std::isnan(m.refinement[0].basic.resolution_high));
  EXPECT_TRUE(m.refinement[0].bins.empty());
  EXPECT_TRUE(m.refinement[0].tls_groups.empty());
  EXPECT_EQ(m.refinement[1].id, "2");
}

TEST(PdbRemark3, TlsGroupNumbersAndResidueRanges) {
  const std::string head = r3(" DATA USED IN REFINEMENT.");
  struct NumberCase {
    const char* value;
    int16_t num_id;
  } numbers[] = {{"1", 1}, {"70000", 4464}, {"A", 0}, {"12B", 12}};
  for (const NumberCase& c : numbers) {
    const BioMetadata m = test::remark_metadata(head + r3(std::string("  TLS GROUP : ") + c.value));
    ASSERT_EQ(m.refinement[0].tls_groups.size(), 1u);
    EXPECT_EQ(m.refinement[0].tls_groups[0].num_id, c.num_id) << c.value;
    EXPECT_EQ(m.refinement[0].tls_groups[0].id, c.value);
  }
  const auto range = [&](const char* chain1, const char* res1, const char* chain2, const char* res2) {
    return head + r3("  TLS GROUP : 1") +
           test::record({{1, "REMARK   3"},
                         {15, "RESIDUE RANGE :"},
                         {30, chain1},
                         {35, res1},
                         {45, chain2},
                         {50, res2}});
  };
  struct RangeCase {
    const char* name;
    std::string text;
    std::vector<std::array<PdbSeqId, 2>> ranges;
  } ranges[] = {
      {"insertion code",
       range("A", "   12A", "A", "   100"),
       {{PdbSeqId{12, uint8_t{'a'}}, PdbSeqId{100, std::nullopt}}}},
      {"negative number",
       range("A", "   -3", "A", "    -1"),
       {{PdbSeqId{-3, std::nullopt}, PdbSeqId{-1, std::nullopt}}}},
      {"different chains", range("A", "     1", "B", "     9"), {}},
      {"two bytes after the number", range("A", "  12AB", "A", "    20"), {}},
      {"blank residue", range("A", "      ", "A", "    20"), {}},
      {"too short", head + r3("  TLS GROUP : 1") + r3("   RESIDUE RANGE :   A     1"), {}},
  };
  for (const RangeCase& c : ranges) {
    const BioMetadata m = test::remark_metadata(c.text);
    std::vector<std::array<PdbSeqId, 2>> got;
    for (const BioTlsSelection& s : m.refinement[0].tls_groups[0].selections)
      got.push_back({s.res_begin, s.res_end});
    EXPECT_EQ(got, c.ranges) << c.name;
  }
  EXPECT_EQ(test::remark_failure(head + r3("  TLS GROUP : 3000000000")),
            "Remark3(IntegerOutsideSourceDefinedRange)");
  EXPECT_EQ(test::remark_failure(range("ABCDE", "     1", "ABCDE", "     2")),
            "Remark3(TlsChainIdNotRepresentable { width: 5 })");
}

TEST(PdbRemark3, RestraintStatistics) {
  struct Case {
    const char* value;
    int32_t count;
    double weight;
    const char* function;
  } cases[] = {
      {"2360 ; 2.000 ; HARMONIC", 2360, 2.0, "HARMONIC"},
      {"2360", 2360, std::nan(""), ""},
      {"12 ; 1.5", 12, 1.5, ""},
      {"; 3.0 ; SINUSOIDAL", -1, 3.0, "SINUSOIDAL"},  // no count: not reported
      {"7 ; N/A ; HARMONIC", 7, std::nan(""), "HARMONIC"},
  };
  for (const Case& c : cases) {
    const BioMetadata m = test::remark_metadata(r3(" DATA USED IN REFINEMENT.") +
                                                r3(std::string("  GENERAL PLANES : ") + c.value));
    ASSERT_EQ(m.refinement[0].restr_stats.size(), 1u) << c.value;
    const BioRefinementRestraint& s = m.refinement[0].restr_stats[0];
    EXPECT_EQ(s.name, "t_gen_planes");
    EXPECT_EQ(s.count, c.count) << c.value;
    if (std::isnan(c.weight)) {
      EXPECT_TRUE(std::isnan(s.weight)) << c.value;
    } else {
      EXPECT_EQ(s.weight, c.weight) << c.value;
    }
    EXPECT_EQ(s.function, c.function) << c.value;
  }
}

}  // namespace
}  // namespace brevantis::bio::pdb
