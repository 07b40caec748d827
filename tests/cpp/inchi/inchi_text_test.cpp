/*
 * Checks the reader that examines InChI text before the InChI library sees it. check_inchi_text
 * returns the text without its final line end, along with facts about the atoms, or else a message
 * that names the first problem. One table holds texts that must pass and another holds texts that
 * must fail, each with a part of its message. The last tests build texts in loops to reach the
 * limits on length, bonds per atom and branch depth.
 */
#include <gtest/gtest.h>

#include <string>

#include "inchi/text/layers.hpp"

namespace brevantis::inchi::text {
namespace {

TEST(InchiText, TakesWhatTheLibraryWrites) {
  // The later rows matter most when the layer order changes. They combine repeated components,
  // proton layers, fixed-hydrogen layers after /f and a reconnected structure after /r, which has
  // layers of its own.
  const char* texts[] = {
      "InChI=1S/CH4/h1H4",
      "InChI=1S/p+1",
      "InChI=1S/p+5",
      "InChI=1S/H2/h1H",
      "InChI=1S/H2O/h1H2/i/hD2",
      "InChI=1/p+1/i/hD/fH/q+1/i1+1",
      "InChI=1S/ClHO4/c2-1(3,4)5/h(H,2,3,4,5)/p-1",
      "InChI=1S/B2H6/c1-3-2-4-1/h1-2H2",
      "InChI=1S/C3H7NO2/c1-2(4)3(5)6/h2H,4H2,1H3,(H,5,6)/t2-/m0/s1",
      "InChI=1S/C2H6O/c1-2-3/h3H,2H2,1H3/i2D/t2-/m0/s1",
      "InChI=1S/C6H10/c1-3-5-6-4-2/h3-6H,1-2H3/b5-3-,6-4+",
      "InChI=1S/2C2H4O2.Cu/c2*1-2(3)4;/h2*1H3,(H,3,4);/q;;+2/p-2",
      "InChI=1/2C2H4O2.Cu/c2*1-2(3)4;/h2*1H3,(H,3,4);/q;;+2/p-2/f2C2H3O2.Cu/q2*-1;m",
      "InChI=1/2C10H13NO2S.2BrH.Sn/c2*1-4-13-10(12)8-6(2)5-7(3)11-9(8)14;;;/h2*5H,4H2,1-3H3,(H,11,14);2*1H;"
      "/q;;;;+4/p-4/f2C10H12NO2S.2Br.Sn/h;;2*1h;/q4*-1;m",
      "InChI=1/2C5.2C2HCl3O2.Fe/c2*1-2-4-5-3-1;2*3-2(4,5)1(6)7;/h;;2*(H,6,7);/q2*-1;;;+3/p-1/i;;1+1;;"
      "/f2C5.C2Cl3O2.C2HCl3O2.Fe/h;;;6H;/q2m;-1;;m/i;;;1+1;/o(3,4)/rC10Fe.2C2HCl3O2/c1-2-4-5-3(1)11(1,2,4,5)"
      "6-7(11)9(11)10(11)8(6)11;2*3-2(4,5)1(6)7/h;2*(H,6,7)/q+1;;/p-1/i;1+1;/fC10Fe.C2Cl3O2.C2HCl3O2/h;;6H/"
      "qm;-1",
      // A final line end is dropped.
      "InChI=1S/CH4/h1H4\n",
  };
  for (const char* text : texts) {
    auto checked = check_inchi_text(text);
    // error() is read just when the check fails, because the macro evaluates what is streamed into
    // it only then. On success there is no error to read.
    EXPECT_TRUE(checked.has_value()) << text << ": " << checked.error();
  }
  // A carriage return before the line feed goes too, and the returned text is the bare identifier.
  auto checked = check_inchi_text("InChI=1S/CH4/h1H4\r\n");
  ASSERT_TRUE(checked.has_value());
  EXPECT_EQ(checked->text, "InChI=1S/CH4/h1H4");
}

TEST(InchiText, GivesWhatTheFormulaAndProtonLayersDescribe) {
  auto checked = check_inchi_text("InChI=1S/2C2H4O2.Cu/c2*1-2(3)4;/h2*1H3,(H,3,4);/q;;+2/p-2");
  ASSERT_TRUE(checked.has_value()) << checked.error();
  // Two acetic acid units have 2 + 2 atoms each besides hydrogen, and copper adds one: 2 x 4 + 1 =
  // 9. The hydrogens are 2 x 4 = 8.
  EXPECT_EQ(checked->facts.heavy_atoms, 9u);
  EXPECT_EQ(checked->facts.hydrogens, 8u);
  // The two removed protons are reported with their sign and are not taken off the 8 hydrogens
  // above.
  EXPECT_EQ(checked->facts.protons, -2);
}

struct Refused {
  const char* text;
  // Matching a part keeps the rows short and still shows which check refused the text, since a
  // text can be wrong in more than one way.
  const char* problem;  // a part of the problem text
};

TEST(InchiText, RefusesWhatTheLibraryWouldMisread) {
  // Limits differ by layer. For C2H6O a number in /c may go up to 9, which equals 2 + 6 + 1 atoms:
  // 1-2-9 passes that limit and fails because atom 3 is not connected, while 1-2-10 fails on the
  // number itself. In /h and /t the limit is 3, the atoms other than hydrogen, so 4H and 5- are
  // refused. The proton count is compared with the formula as well: /p-999 asks for more than the
  // 4 hydrogens of CH4.
  const Refused cases[] = {
      // Texts that crash older libraries inside their structure reconstruction.
      {"InChI=1S/C2/c2/b3+", "does not connect all 2 atoms of component 1"},
      {"InChI=1S/C4H8/c4/b-3+", "does not connect all 4 atoms"},
      {"InChI=1S/C4H8/c4/b3-4+", "does not connect all 4 atoms"},
      {"InChI=1S/C2H3O/c3/12--", "does not connect all 3 atoms"},
      {"InChI=1S/C2H3O/c1-2-3/12--", "the layer /1 is unknown or out of place"},
      {"InChI=1S/C2H6O/c1-2-3/h3H,2H2,1H3/b1-2", "a parity"},
      // Proton layers that do not fit the formula.
      {"InChI=1S/CH4/p-99999",
       "the proton count of the proton layer (/p) is 99999, above the limit of 32766"},
      {"InChI=1S/CH4/p-999", "removes 999 protons from a formula of 4 hydrogens"},
      {"InChI=1S/CH4/p+99999999", "above the limit"},
      {"InChI=1S/CH4/h1H4/p+2", "adds 2 protons to a formula of 1 atoms"},
      {"InChI=1S/CH4/p+0", "is 0"},
      // Counts and numbers the library would size buffers or index with.
      {"InChI=1S/C888888888882/h1H", "the count of C in the formula layer is 888888888882, above the limit"},
      {"InChI=1S/999999999C2H6O/c1-2-3", "a multiplier in the formula layer is 999999999, above"},
      {"InChI=1S/0C/h", "a multiplier in the formula layer is 0"},
      {"InChI=1S/CH99/h1H4", "99 hydrogens for 1 other atoms"},
      {"InChI=1/21515KH5/p+3", "describes 21515 atoms other than hydrogen; at most 4096 are read"},
      {"InChI=1S/p+5000", "describes 5000 atoms"},
      {"InChI=1S/C2H6O/c1-2-9", "does not connect all 3 atoms of component 1"},
      {"InChI=1S/C2H6O/c1-2-10", "is 10, above the limit of 9"},
      {"InChI=1S/C2H6O/c1-2-03", "leading zero"},
      {"InChI=1S/C2H6O/c1-2-1", "lists the bond 1-2 twice"},
      {"InChI=1S/C2H6O/c1-1-2-3", "bonds atom 1 to itself"},
      {"InChI=1S/C2H6O/c1-2(-3", "where an atom number is expected"},
      {"InChI=1S/C2H6O/c1-2(3", "leaves a branch open"},
      {"InChI=1S/C2H6O/c1-2)3", "where '-', '(' or the end is expected"},
      {"InChI=1S/C2H6O/c1-2-3;4", "describes more components than the formula's 1"},
      {"InChI=1S/C2H6O", "does not connect the 3 atoms of component 1"},
      {"InChI=1S/C2H6O/c1-2-3/h0*3H", "a component multiplier in the hydrogen layer (/h) is 0"},
      {"InChI=1S/C2H6O/c1-2-3/h2*3H", "describes more components"},
      {"InChI=1S/C2H6O/c1-2-3/h3H,2H2,1", "lists atoms without a hydrogen count"},
      {"InChI=1S/C2H6O/c1-2-3/h3-1H", "the empty range 3-1"},
      {"InChI=1S/C2H6O/c1-2-3/h4H", "is 4, above the limit of 3"},
      {"InChI=1S/C2H6O/c1-2-3/h3H,2H2,1H3/t5-", "is 5, above the limit of 3"},
      {"InChI=1S/C2H6O/c1-2-3/h3H,2H2,1H3/b1-1+", "joins atom 1 to itself"},
      {"InChI=1S/C2H6O/c1-2-3/h3H,2H2,1H3/i2+101", "a mass difference in the isotopic layer (/i) is 101"},
      {"InChI=1S/C2H6O/c1-2-3/h3H,2H2,1H3/m2", "'2' where '0', '1' or '.' is expected"},
      {"InChI=1S/C2H6O/c1-2-3/h3H,2H2,1H3/s4", "is not 1, 2 or 3"},
      {"InChI=1S/C2H6O/c1-2-3/h3H,2H2,1H3/q+999", "a charge in the charge layer (/q) is 999"},
      {"InChI=1S/C2H6O/c1-2-3/h3H,2H2,1H3/i/hX", "'T', 'D' or 'H'"},
      {"InChI=1/C2H6O/c1-2-3/h3H,2H2,1H3/fC3H7O", "does not describe the formula's atoms"},
      {"InChI=1/C2H6O/c1-2-3/h3H,2H2,1H3/f/o(1)", "a group of one component"},
      {"InChI=1/C2H6O/c1-2-3/h3H,2H2,1H3/rC3H6O/c1-2-3", "does not describe the formula's atoms"},
      {"InChI=1/C2H6O/c1-2-3/h3H,2H2,1H3/rC2H6O/c1-2-3/rC2H6O", "the layer /r is unknown or out of place"},
      // Layer order and shape.
      {"InChI=1S/C2H6O/c1-2-3/q+1/h3H,2H2,1H3", "the layer /h is unknown or out of place"},
      {"InChI=1S/C2H6O/c1-2-3//h3H", "an empty layer"},
      {"InChI=1S/C2H6O/c1-2-3/z101", "polymer layers (/z) are not supported"},
      {"InChI=1S/Zz", "names the unknown element Zz"},
      {"InChI=1S/c1-2", "no formula layer"},
      {"InChI=1S/", "has no layers"},
      {"InChI=1S//", "an empty layer"},
      {"InChI=2S/CH4/h1H4", R"(must begin with "InChI=1S/", "InChI=1/" or "InChI=1B/")"},
      {"CCO", R"(does not begin with "InChI=")"},
      {" InChI=1S/CH4/h1H4", "the byte 0x20 at index 0"},
      {"InChI=1S/CH4/h1H4 ", "the byte 0x20 at index 17"},
      {"InChI=1S/CH4/h1H4\nAuxInfo=1/0/N:1", "the byte 0x0a"},
      // The library's log takes the text as a format.
      {"InChI=1S/CH4/h1H4%n%s", "has '%' where"},
  };
  for (const Refused& c : cases) {
    auto checked = check_inchi_text(c.text);
    ASSERT_FALSE(checked.has_value()) << c.text;
    // The full message is printed on a mismatch, so a changed wording can be told from a different
    // check firing.
    EXPECT_NE(checked.error().find(c.problem), std::string::npos) << c.text << ": " << checked.error();
  }
  // The length is given so that the NUL and what follows it are part of the view: 12 characters,
  // the NUL and 5 more make 18. The NUL is therefore at index 12.
  auto with_nul = check_inchi_text(std::string_view("InChI=1S/CH4\0/h1H4", 18));
  ASSERT_FALSE(with_nul.has_value());
  EXPECT_EQ(with_nul.error(), "InChI text holds the byte 0x00 at index 12");
}

TEST(InchiText, RefusesTextsLongerThanTheLibraryReadsSafely) {
  // An unbranched chain of 4000 atoms stays within the limit of 4096 atoms and comes to about
  // 19,000 bytes, so it passes.
  std::string chain = "InChI=1B/C4000/c1";
  for (int a = 2; a <= 4000; ++a) chain += "-" + std::to_string(a);
  EXPECT_TRUE(check_inchi_text(chain).has_value());
  // Zeros fill the text to exactly 32768 bytes, one more than is read. They also turn the last
  // atom number into nonsense, yet the message is about length, so the length is checked first.
  const std::string longer = chain + std::string(32768 - chain.size(), '0');
  auto checked = check_inchi_text(longer);
  ASSERT_FALSE(checked.has_value());
  EXPECT_EQ(checked.error(), "InChI text of 32768 bytes is longer than the 32767 that are read");
}

TEST(InchiText, RefusesAtomsWithMoreBondsThanTheLibraryKeeps) {
  std::string text = "InChI=1S/C22/c1(";
  // Atom 1 gets a branch to each of the atoms 2 to 22, which makes 21 bonds, one above the limit.
  // The last number is followed by the closing bracket instead of a comma.
  for (int a = 2; a <= 22; ++a) text += std::to_string(a) + (a < 22 ? "," : ")");
  auto checked = check_inchi_text(text);
  ASSERT_FALSE(checked.has_value());
  EXPECT_NE(checked.error().find("gives an atom more than 20 bonds"), std::string::npos) << checked.error();
}

TEST(InchiText, ChecksDeepBranchesWithoutRecursion) {
  // Branches nested 3,000 deep: read with an explicit stack.
  std::string chain = "InChI=1S/C3000/c";
  // Opens a branch after each of the atoms 1 to 2999, giving 1(2(3( and so on. Atom 3000 stands
  // innermost, and 2999 closing brackets are needed to balance the text.
  for (int a = 1; a < 3000; ++a) chain += std::to_string(a) + "(";
  chain += "3000";
  chain += std::string(2999, ')');
  auto checked = check_inchi_text(chain);
  // The message is cut to 200 characters so that a failure does not fill the log.
  EXPECT_TRUE(checked.has_value()) << checked.error().substr(0, 200);
}

}  // namespace
}  // namespace brevantis::inchi::text
