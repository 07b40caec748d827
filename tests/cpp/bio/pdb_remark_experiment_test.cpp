#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "pdb_remark_text.hpp"

namespace brevantis::bio::pdb {
namespace {

using test::remark;

std::string r200(const std::string& text, bool pad = false) { return remark(200, text, pad); }

// An X-ray experiment at a synchrotron with one highest-resolution shell
// and a crystal description over two lines.
std::string experiment_text() {
  return r200(" STARTING MODEL: 1ABC") + r200(" EXPERIMENTAL DETAILS") +
         r200("  EXPERIMENT TYPE                : X-RAY DIFFRACTION") +
         r200("  DATE OF DATA COLLECTION        : 25-MAY-17") +
         r200("  TEMPERATURE           (KELVIN) : 100") + r200("  PH                             : 7.5") +
         r200("  NUMBER OF CRYSTALS USED        : 1") + r200("  SYNCHROTRON              (Y/N) : Y") +
         r200("  RADIATION SOURCE               : ESRF") + r200("  BEAMLINE                       : ID23-1") +
         r200("  MONOCHROMATIC OR LAUE    (M/L) : M") +
         r200("  WAVELENGTH OR RANGE        (A) : 0.9763, 1.0") +
         r200("  MONOCHROMATOR                  : SI(111)") +
         r200("  OPTICS                         : NULL") + r200("  DETECTOR TYPE                  : PIXEL") +
         r200("  DETECTOR MANUFACTURER          : DECTRIS PILATUS 6M") +
         r200("  INTENSITY-INTEGRATION SOFTWARE : XDS") +
         r200("  DATA SCALING SOFTWARE          : AIMLESS 0.5.1") +
         r200("  NUMBER OF UNIQUE REFLECTIONS   : 25123") + r200("  RESOLUTION RANGE HIGH      (A) : 1.800") +
         r200("  RESOLUTION RANGE LOW       (A) : 45.0") + r200("  DATA REDUNDANCY                : 6.5") +
         r200("  R MERGE                    (I) : 0.070") + r200(" IN THE HIGHEST RESOLUTION SHELL.") +
         r200("  HIGHEST RESOLUTION SHELL, RANGE HIGH (A) : 1.80") +
         r200("  COMPLETENESS FOR SHELL     (%) : 98.0") + r200("  <I/SIGMA(I)> FOR SHELL         : 2.1") +
         r200(" METHOD USED TO DETERMINE THE STRUCTURE: MOLECULAR REPLACEMENT") +
         r200(" SOFTWARE USED: PHASER") + r200(" REMARK: CRYSTALS GROWN") + r200(" AT 293 K") +
         r200("   ", true) + remark(200, "OPTICS : MIRRORS");
}

TEST(PdbRemarkExperiment, ExperimentCrystalDiffractionAndShell) {
  const BioMetadata m = test::remark_metadata(experiment_text());
  EXPECT_EQ(m.starting_model, "1ABC");
  EXPECT_EQ(m.solved_by, "MOLECULAR REPLACEMENT");
  ASSERT_EQ(m.experiments.size(), 1u);
  const BioExperimentInfo& e = m.experiments[0];
  EXPECT_EQ(e.method, "X-RAY DIFFRACTION");
  EXPECT_EQ(e.number_of_crystals, 1);
  EXPECT_EQ(e.unique_reflections, 25123);
  EXPECT_EQ(e.diffraction_ids, (std::vector<std::string>{"1"}));
  EXPECT_EQ(e.reflections.resolution_high, 1.8);
  EXPECT_EQ(e.reflections.resolution_low, 45.0);
  EXPECT_EQ(e.reflections.redundancy, 6.5);
  EXPECT_EQ(e.reflections.r_merge, 0.07);
  EXPECT_TRUE(std::isnan(e.reflections.r_sym));
  EXPECT_TRUE(std::isnan(e.b_wilson));
  ASSERT_EQ(e.shells.size(), 1u);
  EXPECT_EQ(e.shells[0].resolution_high, 1.8);
  EXPECT_EQ(e.shells[0].completeness, 98.0);
  EXPECT_EQ(e.shells[0].mean_i_over_sigma, 2.1);
  EXPECT_TRUE(std::isnan(e.shells[0].r_merge));

  ASSERT_EQ(m.crystals.size(), 1u);
  const BioExperimentalCrystalInfo& c = m.crystals[0];
  EXPECT_EQ(c.id, "1");
  EXPECT_EQ(c.ph, 7.5);
  EXPECT_EQ(c.ph_range, "");
  // The blank line continues without adding text; a line with text in
  // column 12 ends the continuation and is read.
  EXPECT_EQ(c.description, "CRYSTALS GROWN AT 293 K");
  ASSERT_EQ(c.diffractions.size(), 1u);
  const BioDiffractionInfo& d = c.diffractions[0];
  EXPECT_EQ(d.id, "1");
  EXPECT_EQ(d.scattering_type, "x-ray");
  EXPECT_EQ(d.collection_date, "2017-05-25");
  EXPECT_EQ(d.temperature, 100.0);
  EXPECT_EQ(d.source, "SYNCHROTRON");
  EXPECT_EQ(d.synchrotron, "ESRF");
  EXPECT_EQ(d.beamline, "ID23-1");
  EXPECT_EQ(d.source_type, "ESRF BEAMLINE ID23-1");
  EXPECT_EQ(d.mono_or_laue, 'M');
  EXPECT_EQ(d.wavelengths, "0.9763, 1.0");
  EXPECT_EQ(d.monochromator, "SI(111)");
  EXPECT_EQ(d.optics, "MIRRORS");
  EXPECT_EQ(d.detector, "PIXEL");
  EXPECT_EQ(d.detector_make, "DECTRIS PILATUS 6M");

  ASSERT_EQ(m.software.size(), 3u);
  EXPECT_EQ(m.software[0].name, "XDS");
  EXPECT_EQ(m.software[0].classification, BioSoftwareClassification::DataReduction);
  EXPECT_EQ(m.software[1].version, "0.5.1");
  EXPECT_EQ(m.software[1].classification, BioSoftwareClassification::DataScaling);
  EXPECT_EQ(m.software[2].classification, BioSoftwareClassification::Phasing);
}

TEST(PdbRemarkExperiment, KeysBeforeTheFirstExperimentAndLaterExperiments) {
  const BioMetadata m = test::remark_metadata(
      r200("  TEMPERATURE           (KELVIN) : 100") + r200(" SOFTWARE USED: SHELX") +
      r200(" EXPERIMENTAL DETAILS") + remark(230, " EXPERIMENTAL DETAILS") +
      remark(230, "  NEUTRON SOURCE                 : REACTOR") +
      r200("  X-RAY GENERATOR MODEL          : X") + r200("  SYNCHROTRON              (Y/N) : Y") +
      r200("  RADIATION SOURCE               : APS") + r200("  BEAMLINE                       : 19-ID") +
      remark(240, " EXPERIMENTAL DETAILS") + remark(240, "  TEMPERATURE           (KELVIN) : NULL") +
      remark(240, "  PH : ") + remark(240, "  NUMBER OF CRYSTALS USED        : NONE") +
      remark(240, "  DATA REDUNDANCY : N/A"));
  EXPECT_EQ(m.software.size(), 1u);
  ASSERT_EQ(m.crystals.size(), 3u);
  EXPECT_TRUE(std::isnan(m.crystals[0].diffractions[0].temperature));
  EXPECT_EQ(m.crystals[1].id, "2");
  EXPECT_EQ(m.experiments[1].diffraction_ids, (std::vector<std::string>{"2"}));
  const BioDiffractionInfo& neutron = m.crystals[1].diffractions[0];
  EXPECT_EQ(neutron.scattering_type, "neutron");
  EXPECT_EQ(neutron.source, "SYNCHROTRON");  // the neutron source, then the flag
  EXPECT_EQ(neutron.synchrotron, "APS");
  EXPECT_EQ(neutron.source_type, "X");  // given before the beamline
  const BioExperimentalCrystalInfo& electron = m.crystals[2];
  EXPECT_EQ(electron.diffractions[0].scattering_type, "electron");
  EXPECT_TRUE(std::isnan(electron.diffractions[0].temperature));
  // Values without a number leave the field unreported; they never read as 0.
  EXPECT_TRUE(std::isnan(electron.ph));
  EXPECT_EQ(m.experiments[2].number_of_crystals, -1);
  EXPECT_TRUE(std::isnan(m.experiments[2].reflections.redundancy));
}

TEST(PdbRemarkExperiment, PhIsANumberOrARange) {
  const std::string head = r200(" EXPERIMENTAL DETAILS");
  struct Case {
    std::string line;
    double ph;  // NaN: a range
    const char* range;
  } cases[] = {
      {r200("  PH : 7.5"), 7.5, ""},
      {r200("  PH : 7.0 - 8.0"), std::nan(""), "7.0 - 8.0"},
      {r200("  PH : 7.50", true), 7.5, ""},
      {r200("  PH : 7.123"), 7.123, ""},
      {r200("  PH : -6"), -6.0, ""},
      {r200("  PH : 6.x"), 6.0, ""},  // the byte right after the point is not looked at
      {r200("  PH : ABOUT 7"), std::nan(""), "ABOUT 7"},
  };
  for (const Case& c : cases) {
    const BioMetadata m = test::remark_metadata(head + c.line);
    const BioExperimentalCrystalInfo& crystal = m.crystals.at(0);
    if (std::isnan(c.ph)) {
      EXPECT_TRUE(std::isnan(crystal.ph)) << c.line;
    } else {
      EXPECT_EQ(crystal.ph, c.ph) << c.line;
    }
    EXPECT_EQ(crystal.ph_range, c.range) << c.line;
  }
  EXPECT_EQ(test::remark_failure(head + r200("  PH : 7.50")), "Remark200(UndefinedPhNumericScreening)");
  EXPECT_EQ(test::remark_failure(head + r200("  NUMBER OF CRYSTALS USED : 99999999999")),
            "Remark200(IntegerOutsideSourceDefinedRange)");
}

}  // namespace
}  // namespace brevantis::bio::pdb
