/*
 * Runs the check on conformer details against a table of small edits. Each case starts from a
 * record that fits five atoms, applies one change and states either the expected message or
 * acceptance. The two flags passed with a case select the improper and the torsion checks, so the
 * same edit can be refused under one setting and accepted under another.
 */
#include <gtest/gtest.h>

#include <functional>

#include "conformers/construction/validate_details.hpp"

namespace brevantis::conformers::construction {
namespace {

// Index 4 in the bond is the last one valid for five atoms, so changing it to 5 crosses the limit
// by one.
EtkdgDetails sound_details() {
  EtkdgDetails d;
  d.exp_torsion_atoms = {{0, 1, 2, 3}};
  d.exp_torsion_angles = {{}};
  d.improper_atoms = {{0, 1, 2, 3, 6, 1}};
  d.bonds = {{0, 4}};
  d.angles = {{0, 1, 2, 0}};
  return d;
}

TEST(EtkdgDetailsCheck, FirstFaultByFlag) {
  struct Case {
    const char* name;
    std::function<void(EtkdgDetails&)> change;
    bool impropers, torsions;
    const char* message;  // nullptr: accepted
  };
  const Case cases[] = {
      {"sound", [](EtkdgDetails&) {}, true, true, nullptr},
      {"constrained flags short", [](EtkdgDetails& d) { d.constrained_atoms = {1, 0, 1}; }, false, true,
       "bad constrained atom bitset"},
      {"constrained flags long", [](EtkdgDetails& d) { d.constrained_atoms.assign(6, 1); }, false, true,
       nullptr},
      {"torsion lists differ", [](EtkdgDetails& d) { d.exp_torsion_angles.clear(); }, false, true,
       "torsion atom/angle size mismatch"},
      {"negative torsion atom", [](EtkdgDetails& d) { d.exp_torsion_atoms[0][3] = -1; }, false, true,
       "point index out of range"},
      {"bond past the atoms", [](EtkdgDetails& d) { d.bonds[0][1] = 5; }, false, true,
       "point index out of range"},
      {"torsion faults unchecked without the flag",
       [](EtkdgDetails& d) {
         // Three faults at once: with the torsion flag off, the list sizes, the bonds and the
         // constrained flags all go unexamined.
         d.exp_torsion_angles.clear();
         d.bonds[0][1] = 5;
         d.constrained_atoms = {1};
       },
       true, false, nullptr},
      {"improper centre past the atoms", [](EtkdgDetails& d) { d.improper_atoms[0][1] = 5; }, true, false,
       "point index out of range"},
      {"improper kind not an index", [](EtkdgDetails& d) { d.improper_atoms[0][4] = 99; }, true, false,
       nullptr},
      {"improper unchecked without the flag", [](EtkdgDetails& d) { d.improper_atoms[0][1] = 5; }, false,
       true, nullptr},
      {"angle past the atoms, any flags", [](EtkdgDetails& d) { d.angles[0][2] = 5; }, false, false,
       "point index out of range"},
  };
  for (const auto& c : cases) {
    auto d = sound_details();
    c.change(d);
    const auto r = validate_etkdg_details(d, 5, c.impropers, c.torsions);
    if (c.message == nullptr) {
      EXPECT_TRUE(r) << c.name << ": " << r.error();
    } else {
      // Stops the test here if the record was accepted, because reading error() needs a failed
      // result.
      ASSERT_FALSE(r) << c.name;
      EXPECT_EQ(r.error(), c.message) << c.name;
    }
  }
  EXPECT_TRUE(validate_etkdg_details(EtkdgDetails{}, 0, true, true));
}

}  // namespace
}  // namespace brevantis::conformers::construction
