/*
 * Cuts small molecules, parsed from SMILES, down to their scaffolds and compares the elements and
 * explicit hydrogens of what is left. The scaffold functions edit the molecule they are given, so
 * each call starts from a freshly read Input. That reader computes the valence and ring facts from
 * the topology before any cut, and the failure test then withholds or shortens those facts to
 * reach the error messages.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "rings/ring_families.hpp"
#include "scaffolds/scaffolds.hpp"
#include "smiles/read/parse.hpp"
#include "valence/valence.hpp"

namespace brevantis::scaffolds {
namespace {

struct Input {
  ScaffoldMolecule molecule;
  std::optional<valence::ValenceCache> valences;
  std::optional<rings::RingInfo> rings;
};

// Each value() call throws when its step fails, so a test never goes on with half-filled facts.
Input read(const std::string& text) {
  auto parsed = smiles::parse_smiles(text, smiles::SmilesParseParams{}, true);
  EXPECT_TRUE(parsed.has_value()) << text;
  Input in{{std::move(parsed->topology), {}, {}}, std::nullopt, std::nullopt};
  in.valences = valence::update_property_cache_lenient(in.molecule.topology).value();
  in.rings = rings::ring_info_with_families(in.molecule.topology, false).value();
  return in;
}

std::vector<uint8_t> elements(const model::TopologyBlock& t) {
  std::vector<uint8_t> out;
  for (const model::Atom& a : t.atoms()) out.push_back(a.element);
  return out;
}

std::vector<uint8_t> explicit_hydrogens(const model::TopologyBlock& t) {
  std::vector<uint8_t> out;
  for (const model::Atom& a : t.atoms()) out.push_back(a.properties.explicit_hydrogens);
  return out;
}

TEST(Scaffolds, TheThreeSelections) {
  const std::vector<uint8_t> benzene(6, 6);
  struct Case {
    const char* smiles;
    std::vector<uint8_t> murcko, net, decomposed;
  };
  // Element lists follow atom order. For toluene the net scaffold keeps a leading atom of element
  // 0 where the methyl was, while the other two leave six carbons. On cyclohexanone only the
  // decomposition keeps the oxygen, as 8. The CH2 linking two rings stays in all three, 6 + 1 + 6
  // = 13, and a molecule without rings comes out empty.
  const Case cases[] = {
      {"Cc1ccccc1", benzene, {0, 6, 6, 6, 6, 6, 6}, benzene},
      {"O=C1CCCCC1", benzene, {0, 6, 6, 6, 6, 6, 6}, {8, 6, 6, 6, 6, 6, 6}},
      {"c1ccccc1Cc1ccccc1", std::vector<uint8_t>(13, 6), std::vector<uint8_t>(13, 6),
       std::vector<uint8_t>(13, 6)},
      {"CCO", {}, {}, {}},
  };
  for (const Case& c : cases) {
    Input murcko = read(c.smiles);
    auto m = murcko_scaffold(murcko.molecule, murcko.valences, murcko.rings);
    ASSERT_TRUE(m.has_value()) << c.smiles << ": " << m.error().message();
    EXPECT_EQ(elements(murcko.molecule.topology), c.murcko) << c.smiles;
    EXPECT_TRUE(murcko.molecule.properties.props.contains("_StereochemDone"));

    Input net = read(c.smiles);
    auto n = net_scaffold(net.molecule, net.valences, net.rings);
    ASSERT_TRUE(n.has_value()) << c.smiles << ": " << n.error().message();
    EXPECT_EQ(elements(net.molecule.topology), c.net) << c.smiles;

    Input decomposed = read(c.smiles);
    auto d = murcko_decomposition(decomposed.molecule, decomposed.rings);
    ASSERT_TRUE(d.has_value()) << c.smiles << ": " << d.error().message();
    EXPECT_EQ(elements(decomposed.molecule.topology), c.decomposed) << c.smiles;
  }
}

TEST(Scaffolds, PrunedAtomsLeaveTheirHydrogensBehind) {
  Input toluene = read("Cc1ccccc1");
  ASSERT_TRUE(murcko_scaffold(toluene.molecule, toluene.valences, toluene.rings).has_value());
  EXPECT_EQ(explicit_hydrogens(toluene.molecule.topology), std::vector<uint8_t>(6, 1));

  Input ketone = read("O=C1CCCCC1");
  ASSERT_TRUE(murcko_scaffold(ketone.molecule, ketone.valences, ketone.rings).has_value());
  // The ring carbon that lost a double-bonded oxygen gains two hydrogens, where the toluene
  // carbon, which lost a single bond, gains one.
  EXPECT_EQ(explicit_hydrogens(ketone.molecule.topology), std::vector<uint8_t>(6, 2));
}

TEST(Scaffolds, Failures) {
  Input no_rings = read("c1ccccc1C");
  auto missing = murcko_decomposition(no_rings.molecule, std::nullopt);
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error().message(), "MurckoDecompose requires initialized ring information");

  Input rows = read("CC");
  // Ethane has two atoms, so dropping one row leaves 1 where 2 are expected.
  rows.valences->implicit_hydrogens.pop_back();
  auto short_rows = murcko_scaffold(rows.molecule, rows.valences, rows.rings);
  ASSERT_FALSE(short_rows.has_value());
  EXPECT_EQ(short_rows.error().message(), "source valence implicit_hydrogens has 1 rows, expected 2");
}

}  // namespace
}  // namespace brevantis::scaffolds
