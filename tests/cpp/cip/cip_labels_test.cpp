#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "cip/labels.hpp"
#include "model/coordinates.hpp"
#include "model/properties/property_errors.hpp"
#include "operations/molecule.hpp"
#include "operations/smiles_molecule_errors.hpp"
#include "smiles/read/parse_params.hpp"
#include "smiles/write/output_params.hpp"
#include "smiles/write/writer_params.hpp"
#include "smiles/writer_errors.hpp"

namespace brevantis::cip {
namespace {

using Labels = std::map<std::string, std::string>;

operations::Molecule read(std::string_view smiles) {
  auto m = operations::Molecule::from_smiles_with_params(smiles, smiles::SmilesParseParams{});
  if (!m) ADD_FAILURE() << smiles << ": " << m.error().message();
  return std::move(*m);
}

std::string code_of(const model::properties::PropertyStore& props) {
  const auto* v = props.get("_CIPCode");
  if (v == nullptr) return "";
  auto text = v->as_string();
  return text ? std::string((*text)->view()) : "?";
}

// Labels keyed by atom ("3") or by the bond's two atoms ("1=2"); `key`
// turns an atom index into the name used in the key.
template <class Key>
Labels labels_of(const model::TopologyBlock& t, Key key) {
  Labels out;
  for (size_t a = 0; a < t.atom_count(); ++a) {
    if (auto c = code_of(t.atoms()[a].properties.props); !c.empty()) out[std::to_string(key(a))] = c;
  }
  for (const auto& b : t.bonds()) {
    if (auto c = code_of(b.properties); !c.empty()) {
      auto x = key(b.begin.value);
      auto y = key(b.end.value);
      out[std::to_string(std::min(x, y)) + "=" + std::to_string(std::max(x, y))] = c;
    }
  }
  return out;
}

std::expected<CipLabelOutcome, CipLabelerError> run(const operations::Molecule& m, CipLabelOptions options = {}) {
  return assign_cip_labels(m.topology(), m.properties(), options);
}

Labels label(const std::string& smiles) {
  auto m = read(smiles);
  auto out = run(m);
  if (!out) {
    ADD_FAILURE() << smiles << ": " << out.error().message();
    return {};
  }
  return labels_of(out->topology ? *out->topology : m.topology(), [](size_t a) { return a; });
}

struct Case {
  const char* what;
  const char* smiles;
  Labels expected;
};

// Expected labels worked out by hand from the SMILES.
const Case kCases[] = {
    {"atomic number (L-alanine)", "N[C@@H](C)C(=O)O", {{"1", "S"}}},
    {"atomic number, four halogens", "F[C@](Cl)(Br)I", {{"1", "S"}}},
    {"mass: deuterium over hydrogen", "C[C@H]([2H])O", {{"1", "S"}}},
    {"Z before E, with the double bonds' own labels as auxiliary descriptors",
     "C/C=C\\[C@H](O)\\C=C\\C",
     {{"1=2", "Z"}, {"3", "R"}, {"5=6", "E"}}},
    {"pseudo-asymmetric r between R and S", "C[C@@H](O)[C@H](O)[C@@H](O)C", {{"1", "R"}, {"3", "r"}, {"5", "S"}}},
    {"pseudo-asymmetric s between R and S", "C[C@@H](O)[C@@H](O)[C@@H](O)C", {{"1", "R"}, {"3", "s"}, {"5", "S"}}},
    {"like ligands leave no centre", "C[C@@H](O)[C@H](O)[C@H](O)C", {{"1", "R"}, {"5", "R"}}},
    {"cis double bond in an eight-membered ring", "C1CCC/C=C\\CC1", {{"4=5", "Z"}}},
    {"trans double bond in an eight-membered ring", "C1CCC/C=C/CC1", {{"4=5", "E"}}},
    {"sulfoxide with its lone pair", "C[S@](=O)c1ccccc1", {{"1", "S"}}},
    // Two sec-butyl ligands on atom 4, one with a configuration (2 is R:
    // C4 > ethyl > methyl) and one without: the configured one ranks above
    // the other, so O > C2 > C6 > H and atom 4 is R.
    {"a configured ligand before an unconfigured one", "CC[C@@H](C)[C@H](O)C(C)CC", {{"2", "R"}, {"4", "R"}}},
    // Atom 1 carries F, H and two CH(Cl)CH(Cl)CH3 ligands. Each CHCl centre
    // ranks Cl > the carbon towards the far Cl > the other carbon > H, which
    // makes 2, 4 and 7 R and 9 S: ligand 2 is the like pair R,R and ligand 7
    // the unlike pair R,S. Like before unlike gives F > C2 > C7 > H: S.
    {"a like pair of centres before an unlike pair",
     "F[C@H]([C@@H](Cl)[C@H](Cl)C)[C@@H](Cl)[C@@H](Cl)C",
     {{"1", "S"}, {"2", "R"}, {"4", "R"}, {"7", "R"}, {"9", "S"}}},
    // Atom 1 carries F, H and two CH(CHClCH3)2 ligands whose CHCl centres are
    // R and S in each (3 and 10 R, 6 and 13 S). Their middle atoms 2 and 9
    // are pseudo-asymmetric: R-ligand > S-ligand > C1 > H makes 2 r and 9 s.
    // The two ligands tie through the like/unlike comparison, and r before s
    // gives F > C2 > C9 > H: S.
    {"a pseudo-asymmetric r ligand before an s one",
     "F[C@H]([C@@H]([C@H](Cl)C)[C@@H](Cl)C)[C@H]([C@H](Cl)C)[C@@H](Cl)C",
     {{"1", "S"}, {"2", "r"}, {"3", "R"}, {"6", "S"}, {"9", "s"}, {"10", "R"}, {"13", "S"}}},
    // A P2O2 ring, each P with a methyl and an exocyclic P=O. Seen from P1,
    // the ring oxygens 3 and 7 tie on every rule up to the configuration of
    // P4 reached through each. At P4 (through 3) the ligands are O3 (back to
    // the real P1), O7 and O6, C5; O7 and O6 each end in one terminal
    // duplicate of a phosphorus and tie on atomic numbers throughout, but
    // O7's is a ring-closure duplicate and O6's a double-bond one, so O7
    // ranks higher on that alone: O3 > O7 > O6 > C5 makes P4 R through O3
    // and S through O7. R before S puts O3 above O7 at P1, so O3 > O7 > O2 >
    // C0 and P1 is r; by the same steps P4 is r. Inverting P4 gives s, s.
    {"ring-closure duplicates over double-bond ones", "C[P@]1(=O)O[P@](C)(=O)O1", {{"1", "r"}, {"4", "r"}}},
    {"ring-closure duplicates over double-bond ones, other ring isomer", "C[P@]1(=O)O[P@@](C)(=O)O1",
     {{"1", "s"}, {"4", "s"}}},
    // 4-Methylcyclohexanol: at each ring carbon the two ring arms tie up to
    // the carbon across the ring, which ranks its own ring neighbours apart
    // by the real or duplicate root they lead back to, so it is R through
    // one arm and S through the other; rule 5 puts the R arm first. Trans is
    // (1r,4r), cis (1s,4s).
    {"trans ring pair", "O[C@@H]1CC[C@@H](C)CC1", {{"1", "r"}, {"4", "r"}}},
    {"cis ring pair", "O[C@H]1CC[C@@H](C)CC1", {{"1", "s"}, {"4", "s"}}},
    // The same arms tie at both ends of a double bond between two such rings:
    // the bond's E or Z follows from the ring carbons across, s and s with E.
    {"a double bond between two tied rings", "CC[C@H]1CC/C(=C2\\CC[C@@H](CC)CC2)CC1",
     {{"2", "s"}, {"9", "s"}, {"5=6", "E"}}},
};

TEST(CipLabels, HandCheckedMolecules) {
  for (const auto& c : kCases) EXPECT_EQ(label(c.smiles), c.expected) << c.what << ": " << c.smiles;
}

// Mancude rings average the atomic numbers over their typed atoms, so that
// duplicates do not depend on the Kekule form; a ring of Group14Neutral
// atoms alone, or one whose NH nitrogen stays untyped, keeps whole numbers.
TEST(CipLabels, FractionalAtomicNumbersOfMancudeRings) {
  const struct {
    const char* smiles;
    std::vector<std::pair<int32_t, int32_t>> expected;
  } cases[] = {
      {"c1ccncc1", {{12, 2}, {12, 2}, {13, 2}, {12, 2}, {13, 2}, {12, 2}}},
      {"[cH-]1cccc1", {{24, 5}, {24, 5}, {24, 5}, {24, 5}, {24, 5}}},
      {"c1ccccc1", {{6, 1}, {6, 1}, {6, 1}, {6, 1}, {6, 1}, {6, 1}}},
      {"[nH]1cccc1", {{7, 1}, {6, 1}, {6, 1}, {6, 1}, {6, 1}}},
  };
  for (const auto& c : cases) {
    auto m = read(c.smiles);
    CipMoleculeView view(m.topology(), std::nullopt, nullptr);
    std::vector<std::pair<int32_t, int32_t>> got;
    for (size_t a = 0; a < m.topology().atom_count(); ++a) {
      auto f = view.fractional_atomic_number(a);
      ASSERT_TRUE(f.has_value()) << c.smiles << ": " << f.error().message();
      got.emplace_back(f->numerator, f->denominator);
    }
    EXPECT_EQ(got, c.expected) << c.smiles;
  }
}

// The same molecule written from every root atom (atom maps carry the
// original numbering) gets the same labels.
TEST(CipLabels, LabelsDoNotDependOnAtomOrder) {
  for (const auto& c : kCases) {
    auto m = read(c.smiles);
    auto parts = m.topology().clone().into_parts();
    for (size_t a = 0; a < parts.atoms.size(); ++a)
      parts.atoms[a].properties.rare_for_edit().atom_map = static_cast<uint32_t>(a + 1);
    auto mapped_topology = model::TopologyBlock::from_parts(std::move(parts.atoms), std::move(parts.bonds),
                                                            std::move(parts.substance_groups),
                                                            std::move(parts.stereo_groups));
    ASSERT_TRUE(mapped_topology.has_value());
    auto mapped = operations::Molecule::from_owned_parts(std::move(*mapped_topology), model::CoordinateBlock{},
                                                         m.properties().clone());
    for (size_t root = 0; root < m.topology().atom_count(); ++root) {
      smiles::SmilesWriteParams params;
      params.canonical = false;
      params.rooted_at_atom = root;
      auto text = mapped.to_smiles_with_params(params);
      ASSERT_TRUE(text.has_value()) << c.smiles;
      auto again = read(*text);
      auto out = run(again);
      ASSERT_TRUE(out.has_value()) << *text << ": " << out.error().message();
      const auto& t = out->topology ? *out->topology : again.topology();
      auto by_map = [&](size_t a) {
        return static_cast<size_t>(*t.atoms()[a].properties.rare().atom_map - 1);
      };
      EXPECT_EQ(labels_of(t, by_map), c.expected) << c.what << " written as " << *text;
    }
  }
}

// Molecules of a screening set with stereo marks, each written in random
// atom orders (atom maps carry the numbering back): texts that still denote
// the same stereoisomer must get the same labels.
TEST(CipLabels, ScreeningLabelsDoNotDependOnAtomOrder) {
  std::ifstream in(BREVANTIS_TEST_DATA "/muv.smi");
  ASSERT_TRUE(in.good());
  std::string line;
  size_t compared = 0;
  for (size_t no = 1; no <= 20000 && std::getline(in, line); ++no) {
    const std::string smiles = line.substr(0, line.find_first_of(" \t"));
    if (smiles.find_first_of("@/\\") == std::string::npos) continue;
    auto m = read(smiles);
    auto base = run(m);
    ASSERT_TRUE(base.has_value()) << smiles;
    const Labels expected =
        labels_of(base->topology ? *base->topology : m.topology(), [](size_t a) { return a; });
    auto canonical = m.to_smiles_with_params(smiles::SmilesWriteParams{});
    ASSERT_TRUE(canonical.has_value()) << smiles;
    auto parts = m.topology().clone().into_parts();
    for (size_t a = 0; a < parts.atoms.size(); ++a)
      parts.atoms[a].properties.rare_for_edit().atom_map = static_cast<uint32_t>(a + 1);
    auto mapped_topology = model::TopologyBlock::from_parts(std::move(parts.atoms), std::move(parts.bonds),
                                                            std::move(parts.substance_groups),
                                                            std::move(parts.stereo_groups));
    ASSERT_TRUE(mapped_topology.has_value());
    auto mapped = operations::Molecule::from_owned_parts(std::move(*mapped_topology), model::CoordinateBlock{},
                                                         m.properties().clone());
    auto texts = mapped.to_random_smiles_with_params(2, static_cast<uint32_t>(no), smiles::RandomSmilesWriteParams{});
    ASSERT_TRUE(texts.has_value()) << smiles;
    for (const std::string& text : *texts) {
      auto again = read(text);
      auto unmapped = again.topology().clone().into_parts();
      std::vector<size_t> original(unmapped.atoms.size());
      for (size_t a = 0; a < unmapped.atoms.size(); ++a) {
        original[a] = *unmapped.atoms[a].properties.rare().atom_map - 1;
        unmapped.atoms[a].properties.rare_for_edit().atom_map.reset();
      }
      auto plain_topology = model::TopologyBlock::from_parts(std::move(unmapped.atoms), std::move(unmapped.bonds),
                                                             std::move(unmapped.substance_groups),
                                                             std::move(unmapped.stereo_groups));
      ASSERT_TRUE(plain_topology.has_value());
      auto plain = operations::Molecule::from_owned_parts(std::move(*plain_topology), model::CoordinateBlock{},
                                                          again.properties().clone());
      // Random output may still write another stereoisomer; such texts say
      // nothing about the labeller.
      if (plain.to_smiles_with_params(smiles::SmilesWriteParams{}) != canonical) continue;
      auto out = run(again);
      ASSERT_TRUE(out.has_value()) << text << ": " << out.error().message();
      const auto& t = out->topology ? *out->topology : again.topology();
      EXPECT_EQ(labels_of(t, [&](size_t a) { return original[a]; }), expected) << smiles << " written as " << text;
      ++compared;
    }
  }
  EXPECT_GT(compared, 0u);
}

}  // namespace
}  // namespace brevantis::cip

namespace brevantis::cip {
namespace {

// Chains of 500 and of 4,999 carbons on each side of a centre tie sphere by
// sphere until the halogens at their ends; no depth limit may stop the
// comparison, and the larger digraph must stay within memory.
TEST(CipLabels, CentresBetweenLongChainsAreLabelled) {
  for (size_t n : {500u, 4999u}) {
    const std::string chain(n, 'C');
    EXPECT_EQ(label("F" + chain + "[C@H](O)" + chain + "Cl"), (Labels{{std::to_string(n + 1), "S"}})) << n;
  }
}

// Isobutyl-branched chains tie branch against chain at every unit, so each
// unit nests one more comparison: 300 units are labelled; at 1,500 the
// nesting bound ends the run with the budget error instead of overflowing
// the stack.
TEST(CipLabels, NestedTiesAreBounded) {
  auto chains = [](size_t n) {
    std::string unit;
    for (size_t i = 0; i < n; ++i) unit += "C(C(C)C)";
    return "F" + unit + "[C@H](O)" + unit + "Cl";
  };
  EXPECT_EQ(label(chains(300)), (Labels{{"1201", "S"}}));
  auto deep = run(read(chains(1500)));
  ASSERT_FALSE(deep.has_value());
  EXPECT_TRUE(deep.error().is<CipLabelerError::MaxIterationsExceeded>());
}

// An atropisomeric biaryl axis: the side with the hydroxy group has its
// carrier first in rank, the methyl side has it second.
TEST(CipLabels, AtropisomerAxis) {
  auto m = read("Oc1ccccc1-c1ccccc1C");
  for (auto [stereo, expected] : {std::pair{model::BondStereo::AtropCw, "M"}, {model::BondStereo::AtropCcw, "P"}}) {
    auto parts = m.topology().clone().into_parts();
    const size_t axis = m.topology().bond_between(AtomId{6}, AtomId{7})->value;
    parts.bonds[axis].stereo = stereo;
    auto t = model::TopologyBlock::from_parts(std::move(parts.atoms), std::move(parts.bonds),
                                              std::move(parts.substance_groups), std::move(parts.stereo_groups));
    ASSERT_TRUE(t.has_value());
    auto out = assign_cip_labels(*t, m.properties(), {});
    ASSERT_TRUE(out.has_value()) << out.error().message();
    EXPECT_EQ(labels_of(*out->topology, [](size_t a) { return a; }), (Labels{{"6=7", expected}}));
  }
}

TEST(CipLabels, SelectionAndCompletionMark) {
  auto m = read("C[C@@H](O)[C@H](O)[C@@H](O)C");
  CipLabelOptions only_first;
  only_first.atoms = std::vector<uint64_t>{1};
  auto out = run(m, only_first);
  ASSERT_TRUE(out.has_value());
  // Labels of atoms that were not selected stay as they were.
  auto expected = labels_of(m.topology(), [](size_t a) { return a; });
  expected["1"] = "R";
  EXPECT_EQ(labels_of(*out->topology, [](size_t a) { return a; }), expected);
  EXPECT_FALSE(out->properties.props.contains("_CIPComputed"));
  auto all = run(m);
  ASSERT_TRUE(all.has_value());
  ASSERT_NE(all->properties.props.get("_CIPComputed"), nullptr);
  EXPECT_EQ(code_of(all->topology->atoms()[3].properties.props), "r");
  const auto* order = all->topology->atoms()[3].properties.props.get("_CIPNeighborOrder");
  ASSERT_NE(order, nullptr);
  EXPECT_EQ((*order->as_string())->view(), "[4,1,5]");

  CipLabelOptions out_of_range;
  out_of_range.atoms = std::vector<uint64_t>{8};
  auto failed = run(m, out_of_range);
  ASSERT_FALSE(failed.has_value());
  EXPECT_EQ(failed.error().message(), "CIPLabeler atom index 8 is out of range for 8 atoms");

  // A molecule without stereo keeps its topology and still gets the mark.
  auto plain = read("CCO");
  auto none = run(plain);
  ASSERT_TRUE(none.has_value());
  EXPECT_FALSE(none->topology.has_value());
  EXPECT_NE(none->properties.props.get("_CIPComputed"), nullptr);
}

}  // namespace
}  // namespace brevantis::cip

namespace brevantis::cip {
namespace {

// The molecule of `smiles` with every isotope label dropped and the chiral
// tags of `tags` set: stereo perception keeps a tag only on a centre whose
// neighbours it tells apart, so symmetric centres are tagged here.
using Tags = std::vector<std::pair<size_t, model::ChiralTag>>;

model::TopologyBlock retagged(const std::string& smiles, const Tags& tags) {
  auto m = read(smiles);
  auto parts = m.topology().clone().into_parts();
  for (auto& atom : parts.atoms) atom.properties.rare_for_edit().isotope.reset();
  for (auto [atom, tag] : tags) parts.atoms[atom].properties.chiral_tag = tag;
  auto t = model::TopologyBlock::from_parts(std::move(parts.atoms), std::move(parts.bonds),
                                            std::move(parts.substance_groups),
                                            std::move(parts.stereo_groups));
  EXPECT_TRUE(t.has_value()) << smiles;
  return std::move(*t);
}

// Spiro centres whose four arms are equivalent in pairs: the reference-atom
// rule ranks the arm met first above its twin, and the arm of the other ring
// that reaches the reference first above the other. In spiro[4.4]nonane-
// 1,6-dione the centre 5 carries C1(=O) and C4H2 in one ring, C9(=O) and
// C6H2 in the other; with C9 as reference: C9 > C1 > C6 > C4, which the
// tag written as [C@] with neighbours 4, 1, 9, 6 makes S. A heavy oxygen on
// C9 gives the same order by mass, and the two tags give the two labels
// with it and without it. All four arms equal (spiro[4.4]nonane): no label.
TEST(CipLabels, SpiroCentresWithArmsEquivalentInPairs) {
  const struct {
    const char* what;
    const char* smiles;
    size_t centre;
    Tags tags;
    Labels expected;
  } cases[] = {
      {"dione", "O=C1CCC[C@]12CCCC2=[18O]", 5, {}, {{"5", "S"}}},
      {"dione, mirror image", "O=C1CCC[C@@]12CCCC2=[18O]", 5, {}, {{"5", "R"}}},
      {"four equal arms", "C1CCC2(C1)CCCC2", 3, {{3, model::ChiralTag::TetrahedralCw}}, {}},
      {"four equal arms, other tag", "C1CCC2(C1)CCCC2", 3, {{3, model::ChiralTag::TetrahedralCcw}}, {}},
  };
  for (const auto& c : cases) {
    const model::TopologyBlock t = retagged(c.smiles, c.tags);
    ASSERT_NE(t.atoms()[c.centre].properties.chiral_tag, model::ChiralTag::Unspecified) << c.what;
    auto out = assign_cip_labels(t, read(c.smiles).properties(), {});
    ASSERT_TRUE(out.has_value()) << c.what << ": " << out.error().message();
    const auto& labelled = out->topology ? *out->topology : t;
    EXPECT_EQ(labels_of(labelled, [](size_t a) { return a; }), c.expected) << c.what;
    EXPECT_EQ(label(c.smiles), c.expected) << c.what << ", isotope kept";
  }
}

// The reference atom is one arm of a tied pair, chosen by the order of the
// ligands; either choice gives the same label, so the dione written from
// every root atom keeps it.
TEST(CipLabels, SpiroLabelDoesNotDependOnAtomOrder) {
  const std::pair<const char*, const char*> diones[] = {{"O=C1CCC[C@]12CCCC2=[18O]", "S"},
                                                        {"O=C1CCC[C@@]12CCCC2=[18O]", "R"}};
  for (auto [smiles, expected] : diones) {
    auto m = read(smiles);
    for (size_t root = 0; root < m.topology().atom_count(); ++root) {
      smiles::SmilesWriteParams params;
      params.canonical = false;
      params.rooted_at_atom = root;
      auto text = m.to_smiles_with_params(params);
      ASSERT_TRUE(text.has_value()) << smiles;
      const model::TopologyBlock t = retagged(*text, {});
      auto out = assign_cip_labels(t, m.properties(), {});
      ASSERT_TRUE(out.has_value()) << *text << ": " << out.error().message();
      const Labels labels = labels_of(out->topology ? *out->topology : t, [](size_t a) { return a; });
      ASSERT_EQ(labels.size(), 1u) << *text;
      EXPECT_EQ(labels.begin()->second, expected) << *text;
    }
  }
}

// The labeller's configurations are tetrahedral centres, double bonds and
// atropisomeric single bonds; an allene's central atom has two neighbours and
// no hydrogen, so a tag that reaches it is not stereogenic and the run ends
// with the invalid-descriptor error (stereo perception never leaves such a
// tag: parsed allenes carry none, see the Python tests).
TEST(CipLabels, AlleneCentreTagIsNotStereogenic) {
  const model::TopologyBlock t = retagged("CC=C=CC", {{2, model::ChiralTag::TetrahedralCw}});
  auto out = assign_cip_labels(t, read("CC=C=CC").properties(), {});
  ASSERT_FALSE(out.has_value());
  EXPECT_EQ(out.error().message(), "Received an invalid Atom Descriptor");
}

}  // namespace
}  // namespace brevantis::cip
