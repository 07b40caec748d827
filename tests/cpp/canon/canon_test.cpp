#include "canon/canon.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <numeric>
#include <optional>
#include <random>
#include <span>
#include <string>
#include <tuple>

#include "canon_test_molecules.hpp"
#include "canon/compare/canon_compare.hpp"
#include "canon/refine/canon_refine.hpp"
#include "canon/symmetry/canon_symmetry.hpp"
#include "model/properties/property_errors.hpp"
#include "rings/ring_families.hpp"
#include "rings/rings_sssr.hpp"
#include "smiles/read/parse.hpp"
#include "smiles/read/parse_params.hpp"
#include "valence/valence.hpp"

namespace brevantis::canon {
namespace {

using model::TopologyBlock;
using testing::molecule;

CanonicalRankOptions classes_only() { return CanonicalRankOptions{}; }

CanonicalRankOptions with_ties_broken() {
  CanonicalRankOptions o;
  o.break_ties = true;
  o.include_chirality = true;
  o.include_isotopes = true;
  o.include_atom_maps = true;
  o.special_chirality = true;
  return o;
}

valence::ValenceCache valences_of(const TopologyBlock& topo) {
  auto v = valence::update_property_cache_lenient(topo);
  EXPECT_TRUE(v.has_value());
  return std::move(*v);
}

std::vector<int64_t> ranks_of(const TopologyBlock& topo, const CanonicalRankOptions& options) {
  auto ranks = rank_molecule_atoms(topo, options, valences_of(topo), nullptr);
  EXPECT_TRUE(ranks.has_value()) << (ranks ? "" : ranks.error().message());
  return ranks.value_or(std::vector<int64_t>{});
}

// Atoms grouped by their rank, each group listed by atom index.
std::vector<std::vector<size_t>> classes(const std::vector<int64_t>& ranks) {
  std::map<int64_t, std::vector<size_t>> by_rank;
  for (size_t i = 0; i < ranks.size(); ++i) by_rank[ranks[i]].push_back(i);
  std::vector<std::vector<size_t>> out;
  for (auto& [rank, atoms] : by_rank) out.push_back(atoms);
  std::sort(out.begin(), out.end());
  return out;
}

// The molecule written in canonical order: atoms by rank with their labels,
// bonds as rank pairs with their types. Equal for two numberings of one
// molecule exactly when the ranking is canonical.
std::string canonical_form(const TopologyBlock& topo, const std::vector<int64_t>& ranks) {
  std::vector<std::tuple<int64_t, int, int, int>> atoms;
  for (size_t i = 0; i < topo.atom_count(); ++i) {
    const auto& a = topo.atoms()[i];
    atoms.emplace_back(ranks[i], a.element, a.properties.formal_charge, a.properties.is_aromatic);
  }
  std::sort(atoms.begin(), atoms.end());
  std::vector<std::tuple<int64_t, int64_t, int>> bonds;
  for (const auto& b : topo.bonds()) {
    int64_t x = ranks[b.begin.value];
    int64_t y = ranks[b.end.value];
    if (x > y) std::swap(x, y);
    bonds.emplace_back(x, y, static_cast<int>(b.order));
  }
  std::sort(bonds.begin(), bonds.end());
  std::string out;
  for (auto [r, e, q, ar] : atoms)
    out += std::to_string(r) + ":" + std::to_string(e) + "," + std::to_string(q) + "," + std::to_string(ar) +
           " ";
  out += "|";
  for (auto [x, y, o] : bonds)
    out += " " + std::to_string(x) + "-" + std::to_string(y) + "/" + std::to_string(o);
  return out;
}

TEST(CanonicalRank, SymmetryEquivalentAtomsShareARank) {
  struct Case {
    const char* name;
    const char* text;
    std::vector<std::vector<size_t>> classes;
  };
  const Case cases[] = {
      {"benzene", "c1ccccc1", {{0, 1, 2, 3, 4, 5}}},
      {"neopentane", "CC(C)(C)C", {{0, 2, 3, 4}, {1}}},
      {"cubane", "C12C3C4C1C5C2C3C45", {{0, 1, 2, 3, 4, 5, 6, 7}}},
      {"para-xylene", "Cc1ccc(C)cc1", {{0, 5}, {1, 4}, {2, 3, 6, 7}}},
      {"toluene", "Cc1ccccc1", {{0}, {1}, {2, 6}, {3, 5}, {4}}},
      {"ethanol", "CCO", {{0}, {1}, {2}}},
      {"1,4-dioxane", "C1COCCO1", {{0, 1, 3, 4}, {2, 5}}},
      {"naphthalene", "c1ccc2ccccc2c1", {{0, 1, 5, 6}, {2, 4, 7, 9}, {3, 8}}},
      {"biphenyl", "c1ccccc1-c1ccccc1", {{0, 4, 7, 11}, {1, 3, 8, 10}, {2, 9}, {5, 6}}},
  };
  for (const Case& c : cases) {
    const auto ranks = ranks_of(molecule(c.text), classes_only());
    EXPECT_EQ(classes(ranks), c.classes) << c.name;
  }
}

TEST(CanonicalRank, TieBreakingGivesAPermutation) {
  for (const char* text : {"c1ccccc1", "CC(C)(C)C", "C12C3C4C1C5C2C3C45", "c1ccc2ccccc2c1", "CC", "C.C.C"}) {
    auto ranks = ranks_of(molecule(text), with_ties_broken());
    std::sort(ranks.begin(), ranks.end());
    for (size_t i = 0; i < ranks.size(); ++i) EXPECT_EQ(ranks[i], static_cast<int64_t>(i)) << text;
  }
}

TEST(CanonicalRank, EthaneSplitsOnlyWhenTiesAreBroken) {
  const auto topo = molecule("CC");
  EXPECT_EQ(ranks_of(topo, classes_only()), (std::vector<int64_t>{0, 0}));
  EXPECT_EQ(ranks_of(topo, with_ties_broken()), (std::vector<int64_t>{0, 1}));
  EXPECT_EQ(ranks_of(molecule("C"), with_ties_broken()), (std::vector<int64_t>{0}));
}

// Of atoms tied after refinement, the one a caller's preference favours
// takes the highest rank of its class, on short molecules and on a chain
// long enough for the refinement to track its classes; atoms refinement
// told apart keep their order.
TEST(CanonicalRank, TiesBreakAsThePreferenceSays) {
  const std::string chain = "O" + std::string(400, 'C') + "O";
  for (const std::string& text : {std::string("OCCO"), std::string("c1ccccc1"), chain}) {
    const auto topo = molecule(text);
    const size_t n = topo.atom_count();
    const std::vector<int64_t> classes = ranks_of(topo, classes_only());
    for (size_t favoured : {size_t{0}, n - 1}) {
      std::vector<uint64_t> preference(n, 0);
      preference[favoured] = 1;
      CanonicalRankOptions o = with_ties_broken();
      o.tie_preference = preference;
      const std::vector<int64_t> ranks = ranks_of(topo, o);
      for (size_t a = 0; a < n; ++a) {
        if (a != favoured && classes[a] == classes[favoured]) {
          EXPECT_LT(ranks[a], ranks[favoured]) << text << " favouring " << favoured;
        }
        if (classes[a] < classes[favoured]) EXPECT_LT(ranks[a], ranks[favoured]) << text;
        if (classes[a] > classes[favoured]) EXPECT_GT(ranks[a], ranks[favoured]) << text;
      }
    }
  }
  // Ties among members of "or" groups, which are broken by the least
  // reading of the groups: of members alike in reading, the favoured one.
  auto parsed = testing::parse_molecule("C[C@H](F)C[C@H](F)C");
  auto first = model::StereoGroup::new_(model::StereoGroupKind::Or, {AtomId(1)}, {});
  auto second = model::StereoGroup::new_(model::StereoGroupKind::Or, {AtomId(4)}, {});
  ASSERT_TRUE(first.has_value() && second.has_value());
  auto grouped =
      TopologyBlock::from_parts(std::move(parsed.atoms), std::move(parsed.bonds), {}, {*first, *second});
  ASSERT_TRUE(grouped.has_value());
  // The two ends tie first; favouring one end's atoms lifts its centre.
  const std::vector<size_t> left_end{0, 1, 2};
  const std::vector<size_t> right_end{4, 5, 6};
  for (const std::vector<size_t>* end : {&left_end, &right_end}) {
    std::vector<uint64_t> preference(grouped->atom_count(), 0);
    for (size_t a : *end) preference[a] = 1;
    CanonicalRankOptions o = with_ties_broken();
    o.include_stereo_groups = true;
    o.tie_preference = preference;
    const std::vector<int64_t> ranks = ranks_of(*grouped, o);
    const size_t favoured = end == &left_end ? 1 : 4;
    EXPECT_GT(ranks[favoured], ranks[favoured == 1 ? 4 : 1]) << "favouring " << favoured;
  }
}

TEST(CanonicalRank, ClassesUnsparseStartPositions) {
  // Without tie breaking a class takes the position where it starts.
  const auto ranks = ranks_of(molecule("CC(C)(C)C"), classes_only());
  EXPECT_EQ(ranks, (std::vector<int64_t>{0, 4, 0, 0, 0}));
}

// Tie breaking only splits the classes refinement leaves, each within its
// own positions: an atom's rank lies among the positions of its class, so
// two atoms of different classes keep their order. A caller comparing a few
// atoms may stop at the classes when they differ. Shown on symmetric rings,
// whose ring atoms only tie breaking tells apart, and on the screening sets.
TEST(CanonicalRank, TieBreakingKeepsTheOrderOfClasses) {
  std::vector<std::string> texts = {"c1ccccc1",          "Cc1ccccc1",       "Cc1ccc(C)cc1",
                                    "c1ccc2ccccc2c1",    "Oc1ccc(O)cc1O",   "c1ccc(-c2ccccc2)cc1",
                                    "C1=CC=CC=C1C1=CC=CC=C1", "c1cc2ccc3cccc4ccc(c1)c2c34", "CC(C)(C)c1ccncc1"};
  for (const char* file : {"muv.smi", "hiv.smi"}) {
    std::ifstream in(std::string(BREVANTIS_TEST_DATA) + "/" + file);
    ASSERT_TRUE(in) << file;
    std::string line;
    for (size_t n = 0; n < 1000 && std::getline(in, line); ++n)
      texts.push_back(line.substr(0, line.find_first_of(" \t")));
  }
  CanonicalRankOptions refined = with_ties_broken();
  refined.break_ties = false;
  size_t tied = 0;
  for (const std::string& text : texts) {
    smiles::SmilesParser parser;
    auto parsed = parser.parse(text, smiles::SmilesParseParams{}, false);
    if (!parsed) continue;
    const TopologyBlock& topo = parsed->topology;
    const valence::ValenceCache valences = valences_of(topo);
    auto classes = rank_molecule_atoms(topo, refined, valences, nullptr);
    auto ranks = rank_molecule_atoms(topo, with_ties_broken(), valences, nullptr);
    ASSERT_EQ(classes.has_value(), ranks.has_value()) << text;
    if (!classes) continue;
    std::map<int64_t, int64_t> class_size;
    for (int64_t c : *classes) ++class_size[c];
    for (size_t a = 0; a < classes->size(); ++a) {
      const int64_t start = (*classes)[a];
      EXPECT_GE((*ranks)[a], start) << text << " atom " << a;
      EXPECT_LT((*ranks)[a], start + class_size[start]) << text << " atom " << a;
    }
    tied += class_size.size() < classes->size();
  }
  // Most of them hold atoms only tie breaking tells apart.
  EXPECT_GT(tied, texts.size() / 2);
}

TEST(CanonicalRank, StableUnderRenumbering) {
  const char* molecules[] = {
      "CC(C)(C)C",      "C12C3C4C1C5C2C3C45", "Cc1ccc(C)cc1",      "c1ccc2ccccc2c1",
      "OC(=O)c1ccncc1", "c1ccc2[nH]ccc2c1",   "C1CC2CCC1CC2",      "c1cc2ccc3cccc4ccc(c1)c2c34",
      "CC(N)C(=O)O",    "[NH4+].[Cl-]",       "C1CCC2(CC1)CCCCC2", "c1ccc(cc1)-c1ccccc1",
  };
  std::mt19937 rng(12345);
  for (const char* text : molecules) {
    const auto topo = molecule(text);
    const auto base_classes = ranks_of(topo, classes_only());
    const auto base_form = canonical_form(topo, ranks_of(topo, with_ties_broken()));
    for (int trial = 0; trial < 5; ++trial) {
      const auto perm = testing::random_permutation(topo.atom_count(), rng);
      const auto other = testing::renumbered(topo, perm, rng);
      const auto other_classes = ranks_of(other, classes_only());
      for (size_t i = 0; i < topo.atom_count(); ++i) {
        EXPECT_EQ(other_classes[perm[i]], base_classes[i]) << text << " atom " << i;
      }
      EXPECT_EQ(canonical_form(other, ranks_of(other, with_ties_broken())), base_form) << text;
    }
  }
}

TEST(CanonicalRank, AtomInvariantsOrderClasses) {
  struct Case {
    const char* name;
    const char* text;
    size_t lower;
    size_t higher;
  };
  // Each pair sits in one molecule, mirror images apart from the tested label.
  const Case cases[] = {
      {"positive charge before negative", "[NH3+]CC[NH3-]", 0, 3},
      {"no charge before positive", "NCC[NH3+]", 0, 3},
      {"fewer hydrogens first", "[CH2]CC[CH3]", 0, 3},
      {"lower atomic number first", "NCCO", 0, 3},
      {"dummy map numbers count", "[*:1]CC[*:2]", 0, 3},
      {"isotope splits", "[CH3]CC[13CH3]", 0, 3},
  };
  CanonicalRankOptions o = classes_only();
  o.include_isotopes = true;
  for (const Case& c : cases) {
    const auto ranks = ranks_of(molecule(c.text), o);
    EXPECT_LT(ranks[c.lower], ranks[c.higher]) << c.name;
  }
  // Map numbers of real atoms count only when asked for.
  const auto mapped = molecule("[CH3:2]C[CH3:1]");
  EXPECT_EQ(ranks_of(mapped, o)[0], ranks_of(mapped, o)[2]);
  o.include_atom_maps = true;
  EXPECT_GT(ranks_of(mapped, o)[0], ranks_of(mapped, o)[2]);
}

TEST(CanonicalRank, ChiralityTellsCentresApart) {
  CanonicalRankOptions o = classes_only();
  o.include_chirality = true;
  // Written with the same tag, the two centres have opposite configurations
  // (the neighbour orders are reversed); written with opposite tags they are
  // related by the molecule's two-fold symmetry.
  const auto opposite = ranks_of(molecule("F[C@H](Cl)CC[C@H](Cl)F"), o);
  EXPECT_NE(opposite[1], opposite[5]);
  const auto related = ranks_of(molecule("F[C@H](Cl)CC[C@@H](Cl)F"), o);
  EXPECT_EQ(related[1], related[5]);
  EXPECT_EQ(ranks_of(molecule("F[C@H](Cl)CC[C@H](Cl)F"), classes_only())[1],
            ranks_of(molecule("F[C@H](Cl)CC[C@H](Cl)F"), classes_only())[5]);
  // Two neighbours in one class leave no usable chirality: opposite tags
  // compare equal.
  const auto unusable = ranks_of(molecule("C[C@H](C)CC[C@@H](C)C"), o);
  EXPECT_EQ(unusable[1], unusable[5]);
  // A tagged centre ranks above an untagged one.
  const auto half = ranks_of(molecule("C[C@H](O)CC(O)C"), o);
  EXPECT_GT(half[1], half[4]);
}

TEST(CanonicalRank, StereoGroupMembershipOutranksTags) {
  auto parsed = testing::parse_molecule("C[C@H](O)CC(O)C");
  auto group = model::StereoGroup::new_(model::StereoGroupKind::Or, {AtomId(4)}, {});
  ASSERT_TRUE(group.has_value());
  auto topo = TopologyBlock::from_parts(std::move(parsed.atoms), std::move(parsed.bonds), {}, {*group});
  ASSERT_TRUE(topo.has_value());
  CanonicalRankOptions o = classes_only();
  o.include_chirality = true;
  o.include_stereo_groups = true;
  const auto ranks = ranks_of(*topo, o);
  EXPECT_GT(ranks[4], ranks[1]);
  o.include_stereo_groups = false;
  const auto without = ranks_of(*topo, o);
  EXPECT_LT(without[4], without[1]);
}

TEST(CanonicalRank, RankingNumberPropertyIsReadAsInteger) {
  const auto with_property = [](model::properties::PropertyValue value) {
    auto parsed = testing::parse_molecule("CCC");
    EXPECT_TRUE(
        parsed.atoms[0].properties.props.insert("_CanonicalRankingNumber", std::move(value)).has_value());
    return std::move(*TopologyBlock::from_parts(std::move(parsed.atoms), std::move(parsed.bonds), {}, {}));
  };
  CanonicalRankOptions o = classes_only();
  o.use_non_stereo_ranks = true;
  // A text with blanks around a number reads as the number; it lifts atom 0
  // above its mirror image atom 2.
  const auto text = with_property(model::properties::PropertyValue::from_str(" 7 "));
  const auto ranks = ranks_of(text, o);
  EXPECT_GT(ranks[0], ranks[2]);

  const auto real = with_property(model::properties::PropertyValue::from_double(1.5));
  auto failed = rank_molecule_atoms(real, o, valences_of(real), nullptr);
  ASSERT_FALSE(failed.has_value());
  EXPECT_EQ(failed.error().message(), "atom 0 property _CanonicalRankingNumber has invalid kind Double");

  const auto big = with_property(model::properties::PropertyValue::from_uint(3000000000u));
  failed = rank_molecule_atoms(big, o, valences_of(big), nullptr);
  ASSERT_FALSE(failed.has_value());
  EXPECT_EQ(
      failed.error().message(),
      "atom 0 property _CanonicalRankingNumber unsigned value 3000000000 causes positive_overflow converting "
      "UInt to signed int");
  // The property is ignored unless asked for.
  EXPECT_TRUE(rank_molecule_atoms(big, classes_only(), valences_of(big), nullptr).has_value());
}

TEST(CanonicalRank, FragmentRanking) {
  const auto topo = molecule("CCOCC");
  const auto v = valences_of(topo);
  const std::vector<uint8_t> atoms{1, 1, 1, 0, 0};
  const std::vector<uint8_t> bonds{1, 1, 1, 1};
  auto ranks =
      rank_fragment_atoms(topo, atoms, bonds, std::nullopt, std::nullopt, with_ties_broken(), v, nullptr);
  ASSERT_TRUE(ranks.has_value());
  EXPECT_EQ(ranks->size(), 5u);
  // Atoms outside the mask are ranked too.
  std::vector<int64_t> sorted = *ranks;
  std::sort(sorted.begin(), sorted.end());
  EXPECT_EQ(sorted, (std::vector<int64_t>{0, 1, 2, 3, 4}));

  // Symbols replace the atoms' own labels; a proper prefix sorts first.
  const std::vector<std::string> symbols{"Ca", "C", "O", "C", "Cab"};
  const std::vector<uint8_t> all_atoms(5, 1);
  ranks = rank_fragment_atoms(topo, all_atoms, bonds, std::span<const std::string>(symbols), std::nullopt,
                              classes_only(), v, nullptr);
  ASSERT_TRUE(ranks.has_value());
  EXPECT_LT((*ranks)[0], (*ranks)[4]);
}

TEST(CanonicalRank, InputErrors) {
  const auto topo = molecule("CCO");
  const auto v = valences_of(topo);
  const std::vector<uint8_t> three(3, 1);
  const std::vector<uint8_t> two(2, 1);
  const std::vector<uint8_t> one(1, 1);

  auto r = rank_fragment_atoms(topo, two, two, std::nullopt, std::nullopt, classes_only(), v, nullptr);
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().message(), "atom mask length 2 does not match topology atom count 3");
  EXPECT_EQ(r.error().debug_text(), "AtomMaskLength { expected: 3, actual: 2 }");

  r = rank_fragment_atoms(topo, three, one, std::nullopt, std::nullopt, classes_only(), v, nullptr);
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().message(), "bond mask length 1 does not match topology bond count 2");

  const std::vector<std::string> symbols(4, "C");
  r = rank_fragment_atoms(topo, three, two, std::span<const std::string>(symbols), std::nullopt,
                          classes_only(), v, nullptr);
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().kind(), "AtomSymbolLength");

  // Mask lengths are checked even before an empty molecule returns.
  const auto empty = TopologyBlock::empty();
  r = rank_fragment_atoms(empty, one, {}, std::nullopt, std::nullopt, classes_only(), valence::ValenceCache{},
                          nullptr);
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().kind(), "AtomMaskLength");
  // An empty molecule needs neither valences nor rings.
  EXPECT_TRUE(rank_molecule_atoms(empty, classes_only(), valence::ValenceCache{}, nullptr)->empty());

  valence::ValenceCache short_cache{{1, 2}, {3, 2}};
  r = rank_molecule_atoms(topo, classes_only(), short_cache, nullptr);
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().message(), "prepared valence dimensions explicit=2, implicit=2 do not match 3 atoms");

  valence::ValenceCache negative = v;
  negative.implicit_hydrogens[1] = -1;
  r = rank_molecule_atoms(topo, classes_only(), negative, nullptr);
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().message(), "prepared valence is invalid for atom 1");

  // Too many ring rows fail; fewer are accepted.
  rings::RingInfo wide = rings::RingInfo::new_(rings::RingFindType::Sssr, 4, 2);
  r = rank_molecule_atoms(topo, classes_only(), v, &wide);
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().message(),
            "prepared ring dimensions atoms=4, bonds=2 do not match topology atoms=3, bonds=2");
  rings::RingInfo narrow = rings::RingInfo::new_(rings::RingFindType::Sssr, 2, 1);
  EXPECT_TRUE(rank_molecule_atoms(topo, classes_only(), v, &narrow).has_value());
}

TEST(CanonicalRank, NoImplicitAcceptsANegativeCount) {
  const auto topo = molecule("[CH3]C[CH3]");
  valence::ValenceCache v = valences_of(topo);
  v.implicit_hydrogens[0] = -1;
  auto r = rank_molecule_atoms(topo, classes_only(), v, nullptr);
  ASSERT_TRUE(r.has_value());
  EXPECT_EQ((*r)[0], (*r)[2]);
}

// The rows entry ranks in buffers kept per thread, grown and never cut: a
// ranking after a larger one (with bond records, or ties to break) must
// read only its own slots and give the ranks of a fresh graph.
TEST(CanonicalRank, RowsEntryAfterLargerMoleculesRanksAsAFreshGraph) {
  const char* const smiles[] = {
      "C/C=C/c1ccc2cc3ccccc3cc2c1CC(=O)O[C@@H](N)C1CCCCC1",
      "CCO",
      "c1ccc2ccccc2c1",
      "F/C=C/F",
      "C1CC2CCC1CC2",
      "O",
  };
  for (const char* text : smiles) {
    const auto topo = molecule(text);
    const auto v = valences_of(topo);
    const auto expected = rank_molecule_atoms(topo, with_ties_broken(), v, nullptr);
    ASSERT_TRUE(expected.has_value()) << text;
    std::vector<uint64_t> rows_ranks;
    ASSERT_TRUE(rank_rows_into(topo, {}, with_ties_broken(), v, nullptr, rows_ranks).has_value()) << text;
    EXPECT_EQ(std::vector<int64_t>(rows_ranks.begin(), rows_ranks.end()), *expected) << text;
  }
}

// The rows entry checks the prepared values while filling the records: it
// must fail on the same atom as the molecule entry, and before the ring
// checks, whatever is wrong.
TEST(CanonicalRank, RowsEntryChecksPreparedValuesAsTheMoleculeEntry) {
  const auto topo = molecule("[CH3]CCO");
  const auto v = valences_of(topo);
  rings::RingInfo wide = rings::RingInfo::new_(rings::RingFindType::Sssr, 5, 3);
  struct Case {
    const char* name;
    int explicit_atom;  // made negative, or -1
    int implicit_atom;  // made negative, or -1
    const rings::RingInfo* ring_info;
  };
  const Case cases[] = {
      {"valid", -1, -1, nullptr},
      {"negative explicit valence", 2, -1, nullptr},
      {"negative implicit count", -1, 3, nullptr},
      {"negative implicit count without implicit hydrogens", -1, 0, nullptr},
      {"the first of two atoms", 3, 1, nullptr},
      {"before too many ring rows", 2, -1, &wide},
      {"too many ring rows", -1, -1, &wide},
  };
  for (const Case& c : cases) {
    valence::ValenceCache broken = v;
    if (c.explicit_atom >= 0) broken.explicit_valence[c.explicit_atom] = -1;
    if (c.implicit_atom >= 0) broken.implicit_hydrogens[c.implicit_atom] = -1;
    const auto expected = rank_molecule_atoms(topo, with_ties_broken(), broken, c.ring_info);
    std::vector<uint64_t> rows_ranks;
    const auto rows = rank_rows_into(topo, {}, with_ties_broken(), broken, c.ring_info, rows_ranks);
    ASSERT_EQ(rows.has_value(), expected.has_value()) << c.name;
    if (expected) {
      EXPECT_EQ(std::vector<int64_t>(rows_ranks.begin(), rows_ranks.end()), *expected) << c.name;
    } else {
      EXPECT_EQ(rows.error().message(), expected.error().message()) << c.name;
    }
  }
}

TEST(CanonicalRank, AtropisomerBondWithoutNeighboursIsProtocolDebt) {
  auto parsed = testing::parse_molecule("CC");
  parsed.bonds[0].stereo = model::BondStereo::AtropCw;
  auto topo = TopologyBlock::from_parts(std::move(parsed.atoms), std::move(parsed.bonds), {}, {});
  ASSERT_TRUE(topo.has_value());
  CanonicalRankOptions o = classes_only();
  o.include_chirality = true;
  auto r = rank_molecule_atoms(*topo, o, valences_of(*topo), nullptr);
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(
      r.error().message(),
      "incomplete canonical-rank support for Atropisomers::getAtropisomerAtomsAndBonds invariant: could not "
      "find atropisomer controlling atoms");
  // Without chirality no record fails.
  EXPECT_TRUE(rank_molecule_atoms(*topo, classes_only(), valences_of(*topo), nullptr).has_value());
}

TEST(CanonicalRank, CisTransWithOneReferenceIsProtocolDebt) {
  // Working rows may carry what the validated constructor refuses.
  auto parsed = testing::parse_molecule("CC=CC");
  parsed.bonds[1].stereo = model::BondStereo::Cis;
  parsed.bonds[1].stereo_atoms = {AtomId(0)};
  auto adjacency = model::Adjacency::build(parsed.atoms.size(), parsed.bonds);
  ASSERT_TRUE(adjacency.has_value());
  valence::TopologyRef rows(parsed.atoms, parsed.bonds, *adjacency);
  valence::ValenceCache v{{1, 3, 3, 1}, {3, 1, 1, 3}};
  const std::vector<uint8_t> atoms(4, 1);
  const std::vector<uint8_t> bonds(3, 1);
  CanonicalRankOptions o = classes_only();
  o.include_chirality = true;
  auto r = rank_fragment_atoms(rows, atoms, bonds, std::nullopt, std::nullopt, o, v, nullptr);
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().kind(), "ProtocolDebt");
  EXPECT_EQ(
      r.error().message(),
      "incomplete canonical-rank support for makeBondHolder cis/trans stereo atoms: cis/trans bond stereo "
      "requires the two stereo atom references");
  EXPECT_TRUE(
      rank_fragment_atoms(rows, atoms, bonds, std::nullopt, std::nullopt, classes_only(), v, nullptr));
}

TEST(CanonicalRank, CisTransConfigurationIsIndependentOfReferenceChoice) {
  // F/C(Cl)=C/F written with either substituent as the begin reference.
  const auto build = [](size_t begin_ref, model::BondStereo stereo) {
    auto parsed = testing::parse_molecule("FC(Cl)=CF");
    parsed.bonds[2].stereo = stereo;
    parsed.bonds[2].stereo_atoms = {AtomId(begin_ref), AtomId(4)};
    return std::move(*TopologyBlock::from_parts(std::move(parsed.atoms), std::move(parsed.bonds), {}, {}));
  };
  CanonicalRankOptions o = classes_only();
  o.include_chirality = true;
  const auto a = build(0, model::BondStereo::Cis);
  const auto b = build(2, model::BondStereo::Trans);
  EXPECT_EQ(ranks_of(a, o), ranks_of(b, o));
}

TEST(CanonicalRank, CleanupEntryComputesItsOwnInputs) {
  CanonicalRankOptions o = with_ties_broken();
  o.include_stereo_groups = true;
  o.ring_code_follows_special_chirality = true;
  const auto topo = molecule("c1ccccc1C");
  auto r = rank_atoms_for_cleanup(topo, topo.stereo_groups(), o);
  ASSERT_TRUE(r.has_value());
  EXPECT_EQ(*r, ranks_of(topo, o));
}

TEST(CanonicalRankErrors, MessagesAndCauses) {
  CanonicalRankError scratch = CanonicalRankError::HanoiScratchTooSmall{};
  EXPECT_EQ(scratch.message(), "hanoi scratch is too small");
  EXPECT_EQ(scratch.debug_text(), "HanoiScratchTooSmall");
  CanonicalRankError ring = CanonicalRankError::PreparedRingLength{3, 4, 2, 5};
  EXPECT_EQ(ring.debug_text(),
            "PreparedRingLength { expected_atoms: 3, actual_atoms: 4, expected_bonds: 2, actual_bonds: 5 }");
  CanonicalRankError group = CanonicalRankError::StereoGroup{model::StereoGroupError::DuplicateAtom{}};
  EXPECT_EQ(group.message(), "Duplicate atom in StereoGroup");
  ASSERT_NE(group.cause(), nullptr);
  EXPECT_EQ(group.cause()->kind(), "DuplicateAtom");
}

}  // namespace
}  // namespace brevantis::canon

namespace brevantis::canon {
namespace {

// Random connected molecules with rings: a random tree plus a few ring
// closures, carbons with some nitrogens, oxygens and charges.
TopologyBlock random_molecule(std::mt19937& rng, size_t min_atoms = 2, size_t max_atoms = 40) {
  const size_t n = std::uniform_int_distribution<size_t>(min_atoms, max_atoms)(rng);
  std::vector<model::Atom> atoms;
  std::vector<model::Bond> bonds;
  std::vector<int> degree(n, 0);
  std::set<std::pair<size_t, size_t>> edges;
  const uint8_t elements[] = {6, 6, 6, 6, 7, 8};
  for (size_t i = 0; i < n; ++i) {
    model::Atom a = model::Atom::new_(AtomId(i), elements[rng() % 6]);
    if (rng() % 10 == 0) a.properties.formal_charge = static_cast<int8_t>(rng() % 2 ? 1 : -1);
    atoms.push_back(std::move(a));
  }
  const auto add = [&](size_t a, size_t b) {
    if (a == b || degree[a] >= 4 || degree[b] >= 4 || !edges.insert({std::min(a, b), std::max(a, b)}).second)
      return;
    ++degree[a];
    ++degree[b];
    bonds.push_back(model::Bond::new_(BondId(bonds.size()), AtomId(a), AtomId(b),
                                      rng() % 6 == 0 ? model::BondOrder::Double : model::BondOrder::Single));
  };
  for (size_t i = 1; i < n; ++i) add(std::uniform_int_distribution<size_t>(0, i - 1)(rng), i);
  const size_t closures = rng() % 5;
  for (size_t k = 0; k < closures; ++k) add(rng() % n, rng() % n);
  return std::move(*TopologyBlock::from_parts(std::move(atoms), std::move(bonds), {}, {}));
}

// The same molecule with its double bonds between atoms of other bonds set
// cis or trans at random (all cis without `rng`) against each end's first
// other neighbour, or with `random_references` all cis against one drawn
// at random.
TopologyBlock with_double_bond_stereo(const TopologyBlock& topo, std::mt19937* rng,
                                      bool random_references = false) {
  std::vector<model::Atom> atoms(topo.atoms().begin(), topo.atoms().end());
  std::vector<model::Bond> bonds(topo.bonds().begin(), topo.bonds().end());
  const auto other_neighbor = [&](size_t atom, size_t across) -> std::optional<AtomId> {
    std::vector<AtomId> others;
    for (const auto& entry : topo.adjacency().neighbors(atom)) {
      if (entry.neighbor.value != across) others.push_back(entry.neighbor);
    }
    if (others.empty()) return std::nullopt;
    return random_references && rng != nullptr ? others[(*rng)() % others.size()] : others[0];
  };
  for (model::Bond& bond : bonds) {
    if (bond.order != model::BondOrder::Double) continue;
    const auto s0 = other_neighbor(bond.begin.value, bond.end.value);
    const auto s1 = other_neighbor(bond.end.value, bond.begin.value);
    if (!s0 || !s1) continue;
    bond.stereo = rng != nullptr && !random_references && (*rng)() % 2 ? model::BondStereo::Trans
                                                                       : model::BondStereo::Cis;
    bond.stereo_atoms = {*s0, *s1};
  }
  return std::move(*TopologyBlock::from_parts(std::move(atoms), std::move(bonds), {}, {}));
}

// The same molecule with each bond's type drawn from `types` (an aromatic
// flag set on some: such a bond ranks by its flag, whatever its order).
TopologyBlock with_bond_types(const TopologyBlock& topo, std::span<const model::BondOrder> types,
                              std::mt19937& rng) {
  std::vector<model::Atom> atoms(topo.atoms().begin(), topo.atoms().end());
  std::vector<model::Bond> bonds(topo.bonds().begin(), topo.bonds().end());
  for (model::Bond& bond : bonds) {
    bond.order = types[rng() % types.size()];
    bond.is_aromatic = rng() % 8 == 0;
  }
  return std::move(*TopologyBlock::from_parts(std::move(atoms), std::move(bonds), {}, {}));
}

TEST(CanonicalRank, RandomMoleculesRankTheSameUnderRenumbering) {
  std::mt19937 rng(2024);
  for (int trial = 0; trial < 300; ++trial) {
    const auto topo = random_molecule(rng);
    const auto base_classes = ranks_of(topo, classes_only());
    const auto base_form = canonical_form(topo, ranks_of(topo, with_ties_broken()));
    const auto perm = testing::random_permutation(topo.atom_count(), rng);
    const auto other = testing::renumbered(topo, perm, rng);
    const auto other_classes = ranks_of(other, classes_only());
    for (size_t i = 0; i < topo.atom_count(); ++i)
      ASSERT_EQ(other_classes[perm[i]], base_classes[i]) << trial;
    ASSERT_EQ(canonical_form(other, ranks_of(other, with_ties_broken())), base_form) << trial;
  }
}

// The packed comparison, the first sort by keys (in one word where the
// fields fit), the record words of plain classes (built for the degree the
// class's members share), the touched classes of a
// small molecule kept as bits, the key-only record refresh and the marking
// of every atom after a plain run's first sort (its classes pushed as the
// sort by words closes them, the first pass's changed marks left to that
// sort) are shortcuts: a ranking that must compare
// field by field (it reads a ranking
// number, absent here, so 0 for every atom) agrees with them. The fixtures
// include what makes a shortcut decline: more than four bonds, atom maps
// (on dummy atoms too), large isotopes, more than 64 atoms with many ties, and 2048 atoms or more
// (whose plain classes are sorted by wide record keys, from the members that
// can differ from their classmates: chains refined from their ends, combs and
// stars with many ties to break, a large class left tied after others left
// it, ring systems that take the symmetry pass in between, random trees
// with rings).
// The words count the records' bond types, which must order as the types
// sorted do: random molecules have bonds of the types counted, several on
// one atom, and of the others.
// Molecules with cis/trans bonds are ranked by the full comparison but for
// the first sort (by keys and the records' codes, in two words where the
// keys fit: not with an atom map or a large isotope) and the classes
// without an end of such a bond (by record words), and in large molecules
// whose configurations no change of classes flips, by the class tracker
// with the records' type and stereo codes in its keys, after the
// configurations of chiral centres (and their stereo groups' kinds) where
// nothing else is read of their groups.
// Bond symbols all alike order nothing, but have the bond records built with
// the atoms rather than when first compared; with the masks (all in) they
// also take the set-up loops that check masks and symbols, where an
// unmasked ranking skips those checks. Ranking rows builds the first
// sort's words with the records (and drops them for stereo groups).
TEST(CanonicalRank, ShortcutsAgreeWithTheFullComparison) {
  std::mt19937 rng(7);
  std::vector<TopologyBlock> molecules;
  const std::string arm = "(" + std::string(22, 'C') + ")";
  const std::string star = "C" + arm + arm + arm;
  const std::string long_arm = "(" + std::string(520, 'C') + ")";
  const std::string large_star = "C" + long_arm + long_arm + long_arm + long_arm;
  // Refined one layer a step from each end: a large class losing a few
  // members above and below its common key each time.
  const std::string long_chain = "N" + std::string(2100, 'C') + "O";
  // The same with both ends alike: the members leaving go to the front of
  // the class, whose start moves, and pairs stay tied until broken.
  const std::string alkane(2500, 'C');
  // A chain and two rings alike in their atoms: the chain's members leave
  // the class the rings' share, which stays large and tied until its ties
  // are broken.
  const std::string ring = "C1" + std::string(698, 'C') + "C1";
  const std::string chain_and_rings = ring + "." + ring + ".N" + std::string(700, 'C') + "O";
  std::string comb;
  for (int k = 0; k < 700; ++k) comb += "C(CC)";
  const std::string unequal_star =
      "C(" + std::string(700, 'C') + ")(" + std::string(701, 'C') + ")(" + std::string(702, 'C') + ")O";
  // Four alike arms of decalins on a chain: classes of four ring atoms, so
  // the symmetry pass runs between the plain runs.
  std::string decalin_arm;
  for (int k = 0; k < 52; ++k) decalin_arm += "C(C1CCC2CCCCC2C1)";
  const std::string decalin_star =
      "C(" + decalin_arm + ")(" + decalin_arm + ")(" + decalin_arm + ")" + decalin_arm;
  // Long alike arms ending in decalins: refined as chains, with the class
  // tracker, before the symmetry pass compares the bond records.
  const std::string long_decalin_arm = std::string(600, 'C') + "C1CCC2CCCCC2C1";
  const std::string long_decalin_star =
      "C(" + long_decalin_arm + ")(" + long_decalin_arm + ")(" + long_decalin_arm + ")" + long_decalin_arm;
  for (const std::string& text :
       {std::string("CC(=O)[O-]"), std::string("F[C@H](Cl)CC[C@H](Cl)F"), std::string("c1ccc2ccccc2c1"),
        std::string("C1CC2CCC1CC2"), std::string("FS(F)(F)(F)(F)F.CC"), std::string("[Fe].C"),
        std::string("[CH3:1]CC[CH3:2]C"), std::string("[600CH3]CC([13CH3])C"),
        // Maps read on dummy atoms alone: on a dummy, and beside a dummy.
        std::string("[*:1]CC[*]"), std::string("[*]CC[CH3:3]"),
        // Two alike after the first sort, one with every neighbour in the
        // first class.
        std::string("CC(C)(C)C.CC(C)(C)CO"), star, large_star,
        long_chain, alkane, comb, unequal_star, decalin_star, long_decalin_star}) {
    molecules.push_back(molecule(text));
  }
  for (int k = 0; k < 200; ++k) molecules.push_back(random_molecule(rng));
  for (int k = 0; k < 200; ++k) molecules.push_back(with_double_bond_stereo(random_molecule(rng), &rng));
  // Bonds of the types the first sort's words count, mixed on one atom (and
  // none, whose count the degree gives), and of every type: one that the
  // words do not count voids them.
  using model::BondOrder;
  const BondOrder counted[] = {BondOrder::Unspecified, BondOrder::Single,   BondOrder::Double,
                               BondOrder::Triple,      BondOrder::Aromatic, BondOrder::Dative};
  std::vector<BondOrder> every;
  for (uint8_t c = 0; c <= model::code(BondOrder::Zero); ++c) every.push_back(static_cast<BondOrder>(c));
  // (Those whose valences cannot be worked out are left out.)
  const auto add_typed = [&](std::span<const BondOrder> types, int count) {
    for (int k = 0; k < count; ++k) {
      auto typed = with_bond_types(random_molecule(rng), types, rng);
      if (valence::update_property_cache_lenient(typed)) molecules.push_back(std::move(typed));
    }
  };
  add_typed(counted, 150);
  add_typed(every, 50);
  // Alike but for the configuration: both bonds cis against the first
  // other neighbour, a methyl at one end and the chain at the other.
  molecules.push_back(with_double_bond_stereo(molecule("CC=C(C)CC(C)=CC"), nullptr));
  molecules.push_back(with_double_bond_stereo(molecule("CC=CC(C=CC)C(C=CC)C=CC"), &rng));
  for (const char* unfit : {"[CH3:1]C=CC(C)C=CC", "[600CH3]C=CC(C)C=CC"}) {
    molecules.push_back(with_double_bond_stereo(molecule(unfit), &rng));
  }
  // Ylidene pairs across a ring, whose ring branches only the bonds' sides
  // tell apart.
  for (const char* pair : {"CC=C1CCC(=CC)CC1", "ON=C1CCC(=NO)CC1", "CC=C1CC(F)(F)C(=CC)C(F)(F)C1"}) {
    molecules.push_back(with_double_bond_stereo(molecule(pair), nullptr));
    molecules.push_back(with_double_bond_stereo(molecule(pair), &rng));
  }
  for (int k = 0; k < 4; ++k) molecules.push_back(random_molecule(rng, 2048, 3000));
  // Large molecules with many cis/trans bonds, refined with the class
  // tracker where no bond end has two neighbours to choose between (chains,
  // rings, conjugated and crossed bonds), by the full comparison where one
  // has: a methyl, or two ethyls tied until their ties are broken, which
  // flips the bonds set against the ethyl ranked higher then.
  const auto repeated = [](const std::string& unit, int count) {
    std::string text;
    for (int k = 0; k < count; ++k) text += unit;
    return text;
  };
  for (const auto& [unit, count] : {std::pair<std::string, int>{"CCC=CC", 500}, {"C1CC1CC=CC", 300},
                                    {"CC=CC=CC", 400}, {"C=CC(C=CC)", 420}, {"CC(C)=CC", 450}}) {
    molecules.push_back(with_double_bond_stereo(molecule(repeated(unit, count)), nullptr));
    molecules.push_back(with_double_bond_stereo(molecule(repeated(unit, count)), &rng));
  }
  molecules.push_back(with_double_bond_stereo(molecule(repeated("CC(=C(CC)CC)", 320)), &rng, true));
  // Numbered out of any order the structure gives, so that the members
  // staying in a class are moved about as others leave it, in the
  // refinement between tie breaks too.
  for (const std::string& text : {large_star, chain_and_rings}) {
    const auto topo = molecule(text);
    molecules.push_back(testing::renumbered(topo, testing::random_permutation(topo.atom_count(), rng), rng));
  }
  // Past 4096 atoms the first sort goes by its keys alone, classes counted
  // from them, the records' codes read from the slots, greatest first: an
  // allene's centre (two double bonds) orders below a triple bond's end.
  // It sorts the distinct keys only, unless there are more than 4096 of
  // them (as with an isotope per atom, when isotopes are read).
  for (int k = 0; k < 2; ++k) molecules.push_back(random_molecule(rng, 4100, 5000));
  molecules.push_back(molecule("N" + std::string(4200, 'C') + "O"));
  std::string isotope_per_atom;
  for (int k = 4300; k > 0; --k) isotope_per_atom += "[" + std::to_string(k % 5 == 0 ? 4300 - k : k) + "CH2]";
  molecules.push_back(molecule(isotope_per_atom));
  std::string allenes_and_triples;
  for (int k = 0; k < 600; ++k) allenes_and_triples += "CC#CCC=C=CC";
  molecules.push_back(molecule(allenes_and_triples));
  // Large molecules whose atoms read their chirality, refined with the class
  // tracker where each centre's configuration under its neighbours' classes
  // and its stereo group are all it reads: a centre ahead of a run of
  // cis/trans bonds, chains alike at both ends whose centres' configurations
  // alone tell their halves apart (with cis/trans bonds between them too),
  // or do not (each centre the mirror image of its counterpart, tied until
  // ties are broken), and those centres in stereo groups (below).
  const auto tagged = [&](const std::string& unit, int count) {
    std::string text;
    for (int k = 0; k < count; ++k) {
      text += rng() % 2 ? unit : std::string(unit).replace(unit.find('@'), 1, "@@");
    }
    return text;
  };
  molecules.push_back(with_double_bond_stereo(molecule("F[C@H](Cl)" + repeated("CCC=CC", 450)), &rng));
  const auto centre_chain = molecule("C" + tagged("[C@H](F)C", 700));
  molecules.push_back(centre_chain);
  molecules.push_back(with_double_bond_stereo(molecule("C" + tagged("[C@H](F)CC=CC", 420)), &rng));
  std::vector<bool> clockwise(700);
  for (size_t k = 0; k < clockwise.size() / 2; ++k) {
    clockwise[k] = rng() % 2 == 0;
    clockwise[clockwise.size() - 1 - k] = !clockwise[k];
  }
  std::string mirrored = "C";
  for (const bool cw : clockwise) mirrored += cw ? "[C@@H](F)C" : "[C@H](F)C";
  const auto mirrored_chain = molecule(mirrored);
  molecules.push_back(mirrored_chain);
  // The centres of a chain by the group of each (or none), in chain order,
  // each group of the kind at its index (the last for the groups past it).
  using Kind = model::StereoGroupKind;
  constexpr size_t kNoGroup = SIZE_MAX;
  constexpr size_t kOwnGroup = SIZE_MAX - 1;
  const auto centres_grouped = [](const TopologyBlock& chain, const std::vector<Kind>& kinds,
                                  const std::vector<size_t>& group_of) {
    size_t group_count = 0;
    for (size_t g : group_of) group_count = g == kNoGroup ? group_count : std::max(group_count, g + 1);
    std::vector<std::vector<AtomId>> members(group_count);
    size_t centre = 0;
    for (const model::Atom& atom : chain.atoms()) {
      if (atom.properties.chiral_tag == model::ChiralTag::Unspecified) continue;
      const size_t g = group_of[centre++];
      if (g != kNoGroup) members[g].push_back(atom.id);
    }
    std::vector<model::StereoGroup> groups;
    for (size_t g = 0; g < members.size(); ++g) {
      const Kind kind = kinds[std::min(g, kinds.size() - 1)];
      groups.push_back(*model::StereoGroup::new_(kind, std::move(members[g]), {}));
    }
    return std::move(*TopologyBlock::from_parts({chain.atoms().begin(), chain.atoms().end()},
                                                {chain.bonds().begin(), chain.bonds().end()}, {},
                                                std::move(groups)));
  };
  // The centres in turn in the groups of `pattern`, in groups of their own
  // where it says `kOwnGroup`, in none where it says `kNoGroup`.
  const auto in_turn = [&](const std::vector<size_t>& pattern) {
    std::vector<size_t> group_of(clockwise.size());
    size_t own = 0;
    for (size_t g : pattern) own = g >= kOwnGroup ? own : std::max(own, g + 1);
    for (size_t k = 0; k < group_of.size(); ++k) {
      const size_t g = pattern[k % pattern.size()];
      group_of[k] = g == kOwnGroup ? own++ : g;
    }
    return group_of;
  };
  std::vector<size_t> one_group(clockwise.size(), 0);
  std::vector<size_t> group_each(clockwise.size());
  std::iota(group_each.begin(), group_each.end(), size_t{0});
  // Each centre and its mirror image in different groups: the groups' sets
  // of classes stay alike until a tie is broken.
  std::vector<size_t> two_groups(clockwise.size());
  for (size_t k = 0; k < clockwise.size() / 2; ++k) {
    two_groups[k] = rng() % 2;
    two_groups[clockwise.size() - 1 - k] = 1 - two_groups[k];
  }
  const auto in_thirds = in_turn({0, 1, 2});
  const auto by_kind_and_none = in_turn({0, 1, kNoGroup});
  const auto one_and_own = in_turn({0, kOwnGroup});
  // Keyed: one group of many (absolute, whose members compare by their
  // configurations, or not), or a group each; a group of many of each kind,
  // or of two kinds with ungrouped centres between, or one group of many
  // beside groups of one atom of another kind. Declined, as their members'
  // groups compare by the classes of all their members: two groups of many
  // of one kind (with or without an absolute group beside them), or one
  // beside groups of one atom of its kind.
  const std::vector<std::pair<std::vector<Kind>, const std::vector<size_t>*>> groupings = {
      {{Kind::Absolute}, &one_group},
      {{Kind::Or}, &one_group},
      {{Kind::Absolute}, &group_each},
      {{Kind::Or}, &two_groups},
      {{Kind::Absolute, Kind::Or, Kind::And}, &in_thirds},
      {{Kind::Or, Kind::And}, &by_kind_and_none},
      {{Kind::And, Kind::Absolute}, &one_and_own},
      {{Kind::Absolute, Kind::Or}, &in_thirds},
      {{Kind::Or}, &in_thirds},
      {{Kind::And}, &one_and_own},
  };
  for (const TopologyBlock* chain : {&centre_chain, &mirrored_chain}) {
    for (const auto& [kinds, group_of] : groupings) {
      molecules.push_back(centres_grouped(*chain, kinds, *group_of));
    }
  }
  // Atoms 1 and 4 alike but for the group holding atom 1.
  auto grouped = testing::parse_molecule("FC(Cl)CC(Cl)F");
  auto group = model::StereoGroup::new_(model::StereoGroupKind::Absolute, {AtomId(1)}, {});
  ASSERT_TRUE(group.has_value());
  molecules.push_back(
      std::move(*TopologyBlock::from_parts(std::move(grouped.atoms), std::move(grouped.bonds), {}, {*group})));
  for (const auto& topo : molecules) {
    const std::vector<uint8_t> all_atoms(topo.atom_count(), 1);
    const std::vector<uint8_t> all_bonds(topo.bond_count(), 1);
    const std::vector<std::string> alike(topo.bond_count(), "~");
    CanonicalRankOptions with_groups = classes_only();
    with_groups.include_chirality = true;
    with_groups.include_stereo_groups = true;
    for (CanonicalRankOptions o : {classes_only(), with_ties_broken(), with_groups}) {
      const auto shortcut = ranks_of(topo, o);
      std::vector<uint64_t> rows_ranks;
      ASSERT_TRUE(rank_rows_into(topo, topo.stereo_groups(), o, valences_of(topo), nullptr, rows_ranks));
      ASSERT_EQ(std::vector<int64_t>(rows_ranks.begin(), rows_ranks.end()), shortcut) << topo.atom_count();
      // A fragment's ranking reads no stereo groups.
      if (topo.stereo_groups().empty()) {
        const auto with_symbols = rank_fragment_atoms(topo, all_atoms, all_bonds, std::nullopt,
                                                      std::span<const std::string>(alike), o,
                                                      valences_of(topo), nullptr);
        ASSERT_TRUE(with_symbols.has_value());
        ASSERT_EQ(*with_symbols, shortcut) << topo.atom_count();
      }
      o.use_non_stereo_ranks = true;
      ASSERT_EQ(ranks_of(topo, o), shortcut) << topo.atom_count();
    }
  }
}

}  // namespace
}  // namespace brevantis::canon

namespace brevantis::canon {
namespace {

TEST(CanonicalRank, SymmetryListsCountLevelsAndRevisits) {
  const auto topo = molecule("C1CCCCC1C");
  const auto v = valences_of(topo);
  auto input = prepare_rank_input(topo, v.explicit_valence, v.implicit_hydrogens, nullptr, std::nullopt);
  ASSERT_TRUE(input.has_value());
  auto graph = init_canon_atoms(*input, std::nullopt, std::nullopt, std::nullopt, std::nullopt, false);
  ASSERT_TRUE(graph.has_value());
  build_symmetry_lists(*graph);
  // From atom 0 the walk reaches two atoms, then three (the methyl counts
  // when it is reached, though the walk does not go on from it), then the
  // atom opposite; atom 5 is revisited from 4 and from the methyl.
  EXPECT_EQ(graph->neighbor_numbers[0], (std::vector<int32_t>{2, -1, 3, -1, 1, -1, 0, -1}));
  EXPECT_EQ(graph->revisited_neighbors[0], (std::vector<int32_t>{2, -1, 1, 2, -1, 1, 1, -1, -1}));
  EXPECT_EQ(graph->neighbor_numbers[5], (std::vector<int32_t>{3, -1, 2, -1, 1, -1, 0, -1}));
  EXPECT_TRUE(graph->neighbor_numbers[6].empty());
  // Walking from some atoms only gives them the same lists and leaves the
  // others without.
  const auto all_numbers = graph->neighbor_numbers;
  const auto all_revisited = graph->revisited_neighbors;
  const std::vector<uint8_t> walked{0, 1, 0, 0, 0, 1, 0};
  build_symmetry_lists(*graph, walked);
  for (size_t a = 0; a < walked.size(); ++a) {
    EXPECT_EQ(graph->neighbor_numbers[a], walked[a] ? all_numbers[a] : std::vector<int32_t>{}) << a;
    EXPECT_EQ(graph->revisited_neighbors[a], walked[a] ? all_revisited[a] : std::vector<int32_t>{}) << a;
  }
}

}  // namespace
}  // namespace brevantis::canon

namespace brevantis::canon {
namespace {

TEST(CanonicalRank, DriverWithCallerKeys) {
  const auto topo = molecule("CCC");
  const auto v = valences_of(topo);
  auto input = prepare_rank_input(topo, v.explicit_valence, v.implicit_hydrogens, nullptr, std::nullopt);
  ASSERT_TRUE(input.has_value());
  auto graph = init_canon_atoms(*input, std::nullopt, std::nullopt, std::nullopt, std::nullopt, false);
  ASSERT_TRUE(graph.has_value());
  // Keys replace the atoms' own labels: the end atoms, alike by their
  // labels, are told apart and the middle atom sorts first.
  const std::vector<AtomRankKey> keys{{5, 0, 0, 0}, {1, 0, 0, 0}, {3, 0, 0, 0}};
  AtomComparisonSettings settings;
  settings.external_keys = std::span<const AtomRankKey>(keys);
  std::vector<uint32_t> order;
  ASSERT_TRUE(rank_with_comparator(*graph, false, false, settings, order).has_value());
  EXPECT_EQ(graph->atoms[0].index, 2);
  EXPECT_EQ(graph->atoms[1].index, 0);
  EXPECT_EQ(graph->atoms[2].index, 1);
  EXPECT_EQ(order, (std::vector<uint32_t>{1, 2, 0}));
}

}  // namespace
}  // namespace brevantis::canon

namespace brevantis::canon {
namespace {

TEST(CanonicalRank, SharedStereoGroupKinds) {
  // The two centres have opposite configurations; an Or or And group makes
  // their configurations relative, an Absolute group keeps them apart, and
  // so does a relative group read as written.
  const auto ranks_in_group = [](model::StereoGroupKind kind, bool as_written) {
    auto parsed = testing::parse_molecule("F[C@H](Cl)CC[C@H](Cl)F");
    auto group = model::StereoGroup::new_(kind, {AtomId(1), AtomId(5)}, {});
    EXPECT_TRUE(group.has_value());
    auto topo = TopologyBlock::from_parts(std::move(parsed.atoms), std::move(parsed.bonds), {}, {*group});
    EXPECT_TRUE(topo.has_value());
    CanonicalRankOptions o = classes_only();
    o.include_chirality = true;
    o.include_stereo_groups = true;
    const std::vector<uint8_t> read_as_written{static_cast<uint8_t>(as_written)};
    o.groups_read_as_written = read_as_written;
    return ranks_of(*topo, o);
  };
  for (model::StereoGroupKind kind : {model::StereoGroupKind::Or, model::StereoGroupKind::And}) {
    const auto relative = ranks_in_group(kind, false);
    EXPECT_EQ(relative[1], relative[5]);
    const auto as_written = ranks_in_group(kind, true);
    EXPECT_NE(as_written[1], as_written[5]);
  }
  const auto absolute = ranks_in_group(model::StereoGroupKind::Absolute, false);
  EXPECT_NE(absolute[1], absolute[5]);
}

// A carbon chain's atom records, whose classes a test sets by hand.
struct HandSetClasses {
  TopologyBlock topo;
  valence::ValenceCache valences = valences_of(topo);
  std::expected<RankInput, CanonicalRankError> input =
      prepare_rank_input(topo, valences.explicit_valence, valences.implicit_hydrogens, nullptr, std::nullopt);
  std::expected<CanonGraph, CanonicalRankError> graph =
      input ? init_canon_atoms(*input, std::nullopt, std::nullopt, std::nullopt, std::nullopt, false)
            : std::unexpected(input.error());

  explicit HandSetClasses(size_t atoms) : topo(molecule(std::string(atoms, 'C'))) {}
};

// The groups' classes kept in step with reported moves (with the orders of
// long groups kept per epoch, and groups of one member compared by that
// member) compare as sets built anew: alike sets (every set while all atoms
// share a class), proper prefixes, the first class deciding over the
// length; moves of few atoms and of many, and classes changed without a
// report read once forgotten.
TEST(CanonicalRank, StereoGroupClassesKeptInStepCompareAsBuiltAnew) {
  constexpr uint32_t kAtoms = 28;
  HandSetClasses chain(kAtoms);
  ASSERT_TRUE(chain.graph.has_value());
  auto& graph = chain.graph;
  std::vector<model::StereoGroup> groups;
  for (const auto& [first, count] :
       std::vector<std::pair<uint32_t, uint32_t>>{{0, 10}, {10, 10}, {20, 4}, {24, 2}, {26, 1}, {27, 1}}) {
    std::vector<AtomId> atoms;
    for (uint32_t a = first; a < first + count; ++a) atoms.push_back(AtomId(a));
    groups.push_back(*model::StereoGroup::new_(model::StereoGroupKind::And, atoms, {}));
  }
  assign_stereo_groups(*graph, groups);
  graph->stereo_group_classes.follow();
  std::mt19937 random(7);
  for (uint32_t a = 0; a < kAtoms; ++a) graph->atoms[a].index = 0;
  for (int epoch = 0; epoch < 60; ++epoch) {
    // Few classes, so that the long sets often agree on a long prefix.
    std::vector<uint32_t> moved;
    const uint32_t moves = epoch % 5 == 0 ? kAtoms : 1 + random() % 4;
    for (uint32_t k = 0; k < moves; ++k) {
      const uint32_t a = random() % kAtoms;
      graph->atoms[a].index = static_cast<int32_t>(random() % 3) * 8;
      moved.push_back(a);
    }
    if (epoch % 7 == 3) {
      for (uint32_t a = 10; a < 20; ++a) {
        graph->atoms[a].index = graph->atoms[a - 10].index;
        moved.push_back(a);
      }
    }
    if (epoch % 9 == 4) {
      graph->atoms[moved.back()].index += 1;
      forget_stereo_group_sets(*graph);
    } else {
      graph->stereo_group_classes.note_moved(moved.data(), static_cast<uint32_t>(moved.size()));
    }
    ++graph->class_epoch;
    for (int pass = 0; pass < 2; ++pass) {
      for (uint32_t i = 0; i < kAtoms; ++i) {
        for (uint32_t j = 0; j < kAtoms; ++j) {
          ASSERT_EQ(compare_chirality_with_kept_sets(*graph, i, j), compare_chirality(*graph, i, j))
              << epoch << " " << i << " " << j;
        }
      }
    }
  }
  graph->stereo_group_classes.stop_following();
}

}  // namespace
}  // namespace brevantis::canon

namespace brevantis::canon {
namespace {

// A ring stereo atom and its neighbours are flagged in the records, with a
// mask (every atom in) as without, and both rank alike.
TEST(CanonicalRank, RingStereoFlagsWithAndWithoutAMask) {
  for (const bool marked : {false, true}) {
    SCOPED_TRACE(marked);
    auto parsed = testing::parse_molecule("C[C@H]1CC[C@@H](C)CC1");
    if (marked) {
      (void)parsed.atoms[1].properties.props.insert("_ringStereoAtoms",
                                                    model::properties::PropertyValue::from_int_vector({5}));
    }
    auto topo = TopologyBlock::from_parts(std::move(parsed.atoms), std::move(parsed.bonds), {}, {});
    ASSERT_TRUE(topo.has_value());
    const auto v = valences_of(*topo);
    auto input = prepare_rank_input(*topo, v.explicit_valence, v.implicit_hydrogens, nullptr, std::nullopt);
    ASSERT_TRUE(input.has_value());
    const std::vector<uint8_t> all_atoms(topo->atom_count(), 1);
    auto plain = init_canon_atoms(*input, std::nullopt, std::nullopt, std::nullopt, std::nullopt, true);
    auto masked = init_canon_atoms(*input, std::span<const uint8_t>(all_atoms), std::nullopt, std::nullopt,
                                   std::nullopt, true);
    ASSERT_TRUE(plain.has_value());
    ASSERT_TRUE(masked.has_value());
    for (size_t a = 0; a < topo->atom_count(); ++a) {
      SCOPED_TRACE(a);
      EXPECT_EQ(plain->atoms[a].is_ring_stereo_atom, marked && a == 1);
      EXPECT_EQ(plain->atoms[a].has_ring_stereo_neighbor, marked && (a == 0 || a == 2 || a == 7));
      EXPECT_EQ(masked->atoms[a].is_ring_stereo_atom, plain->atoms[a].is_ring_stereo_atom);
      EXPECT_EQ(masked->atoms[a].has_ring_stereo_neighbor, plain->atoms[a].has_ring_stereo_neighbor);
    }
    auto plain_ranks = rank_canon_atoms(*plain, with_ties_broken());
    auto masked_ranks = rank_canon_atoms(*masked, with_ties_broken());
    ASSERT_TRUE(plain_ranks.has_value());
    ASSERT_TRUE(masked_ranks.has_value());
    EXPECT_EQ(*plain_ranks, *masked_ranks);
  }
}

}  // namespace
}  // namespace brevantis::canon

namespace brevantis::canon {
namespace {

// A caller's ring record gives the per-atom counts as counted rings would:
// the ranks are those of the counted smallest rings where the record holds
// them, and an atom past the record's rows lies in no ring.
TEST(CanonicalRank, RingRecordIsReadAsCounts) {
  const char* const cases[] = {"C1CCC2CCCCC2C1", "C12C3C4C1C5C2C3C45", "c1ccccc1-c1ccccc1C[C@H](N)O",
                               "C1CC12CC2.CCO"};
  for (const char* text : cases) {
    SCOPED_TRACE(text);
    const auto topo = molecule(text);
    const auto v = valences_of(topo);
    auto record =
        rings::ring_info_with_sssr(topo.atom_count(), topo.bonds(), topo.bond_count(), topo.adjacency());
    ASSERT_TRUE(record.has_value());
    auto read = prepare_rank_input(topo, v.explicit_valence, v.implicit_hydrogens, &*record, std::nullopt);
    auto counted = prepare_rank_input(topo, v.explicit_valence, v.implicit_hydrogens, nullptr, std::nullopt);
    ASSERT_TRUE(read.has_value());
    ASSERT_TRUE(counted.has_value());
    for (size_t a = 0; a < topo.atom_count(); ++a) {
      EXPECT_EQ(read->ring_count(a), counted->ring_count(a)) << a;
    }
    for (const CanonicalRankOptions& options : {classes_only(), with_ties_broken()}) {
      std::vector<uint64_t> with_record;
      std::vector<uint64_t> without;
      ASSERT_TRUE(rank_rows_into(topo, {}, options, v, &*record, with_record));
      ASSERT_TRUE(rank_rows_into(topo, {}, options, v, nullptr, without));
      EXPECT_EQ(with_record, without);
    }
  }
  const auto topo = molecule("C1CC1C");
  const auto v = valences_of(topo);
  rings::RingInfo narrow = rings::RingInfo::new_(rings::RingFindType::Sssr, 2, 1);
  auto read = prepare_rank_input(topo, v.explicit_valence, v.implicit_hydrogens, &narrow, std::nullopt);
  ASSERT_TRUE(read.has_value());
  for (size_t a = 0; a < topo.atom_count(); ++a) EXPECT_EQ(read->ring_count(a), 0u) << a;
}

}  // namespace
}  // namespace brevantis::canon

namespace brevantis::canon {
namespace {

// Where the records' bonds were let go (see `CanonGraph::slot_bonds`), the
// test for an atom on three cycle bonds reads the atoms' topology rows; it
// answers as the records do: fused and cage systems hold such atoms, rings
// joined by chain bonds and chains none.
TEST(CanonicalRank, CycleBondsFromTheRowsAgreeWithTheRecords) {
  for (const auto& [text, expected] :
       {std::pair{"C1CCC2CCCCC2C1CC", true}, std::pair{"C12C3C4C1C5C2C3C45", true},
        std::pair{"C1CCC(CC1)C1CCC(CC1)", false}, std::pair{"CCO", false}}) {
    SCOPED_TRACE(text);
    const auto topo = molecule(text);
    const auto v = valences_of(topo);
    auto input = prepare_rank_input(valence::TopologyRef(topo), v.explicit_valence, v.implicit_hydrogens,
                                    nullptr, std::nullopt);
    ASSERT_TRUE(input.has_value());
    rings::RingInfo families =
        rings::RingInfo::new_(rings::RingFindType::Other, topo.atom_count(), topo.bond_count());
    ASSERT_TRUE(rings::find_ring_families(rings::RingGraphView::of_topology(topo), families, false, false));
    rings::RingInfo smallest;
    ASSERT_TRUE(
        rings::assign_sssr_from_families(rings::RingGraphView::of_topology(topo), families, smallest));
    std::vector<uint8_t> cycle_bonds(topo.bond_count());
    for (size_t b = 0; b < topo.bond_count(); ++b) cycle_bonds[b] = smallest.num_bond_rings(b) != 0 ? 1 : 0;
    input->cycle_bonds = cycle_bonds;
    auto graph = init_canon_atoms(*input, std::nullopt, std::nullopt, std::nullopt, std::nullopt, false);
    ASSERT_TRUE(graph.has_value());
    EXPECT_EQ(some_atom_has_three_cycle_bonds(*graph, *input), expected);
    graph->slot_bonds.clear();
    EXPECT_EQ(some_atom_has_three_cycle_bonds(*graph, *input), expected);
  }
}

// Ranking rows leaves the rings uncounted while the first sort goes by
// words, and counts them only for the ring-symmetry pass, after refinement
// left a class of three that may be of ring atoms and the cycle bonds did
// not rule out an atom in two rings. Whatever the route (no ties, ties
// without fused rings, classes of three off the rings of a fused system,
// fused and cage systems that take the pass, words that do not fit, stereo
// records, stereo groups), the ranks are those of counting the rings first.
TEST(CanonicalRank, RingCountsLeftWaitingRankAsCountedFirst) {
  std::string decalins;
  for (int k = 0; k < 4; ++k) decalins += "C(C1CCC2CCCCC2C1)";
  const std::string decalin_star = "C(" + decalins + ")(" + decalins + ")(" + decalins + ")" + decalins;
  std::vector<TopologyBlock> molecules;
  for (const std::string& text :
       {std::string("CCO"), std::string("CC(C)C"), std::string("c1ccccc1"), std::string("C1CCC2CCCCC2C1"),
        std::string("C12C3C4C1C5C2C3C45"), std::string("C1CC2CCC1CC2"), std::string("CC1CCC2(CC1)OCC1(CCOC1)O2"), std::string("C1CC1.C1CCCCC1.C1CCC2CCCCC2C1"),
        std::string("c1ccccc1-c1ccccc1"), std::string("[CH3:1]CC[CH3:2]C"), std::string("F[C@H](Cl)CC[C@H](Cl)F"),
        std::string("CC(C)(C)C1CCC2CCCCC2C1"), std::string("c1ccc(cc1)C(c1ccccc1)(c1ccccc1)C1CCC2CCCCC2C1"),
        decalin_star}) {
    molecules.push_back(molecule(text));
  }
  molecules.push_back(with_double_bond_stereo(molecule("CC=C1CCC(=CC)CC1"), nullptr));
  // Stereo records with the rings left waiting, which their comparison does
  // not read: one bond leaving a ring (no ylidene pair), bonds in a chain,
  // and chiral tags whose ring neighbours the chirality pass asks about.
  for (const char* text : {"CC=C1CCCCC1", "CC=CC=CC1CCCCC1", "CC=CC1CC[C@@H](C)CC1", "C[C@H]1CC[C@@H](C)CC1",
                           "CC=CC(C=CC)[C@@H]1CCC(C=CC)CC1"}) {
    molecules.push_back(with_double_bond_stereo(molecule(text), nullptr));
  }
  auto grouped = testing::parse_molecule("FC(Cl)C1CCC(Cl)C1");
  auto group = model::StereoGroup::new_(model::StereoGroupKind::Absolute, {AtomId(1)}, {});
  ASSERT_TRUE(group.has_value());
  molecules.push_back(
      std::move(*TopologyBlock::from_parts(std::move(grouped.atoms), std::move(grouped.bonds), {}, {*group})));
  for (const auto& topo : molecules) {
    SCOPED_TRACE(topo.atom_count());
    const auto v = valences_of(topo);
    rings::RingInfo families =
        rings::RingInfo::new_(rings::RingFindType::Other, topo.atom_count(), topo.bond_count());
    ASSERT_TRUE(rings::find_ring_families(rings::RingGraphView::of_topology(topo), families, false, false));
    rings::RingInfo smallest;
    ASSERT_TRUE(rings::assign_sssr_from_families(rings::RingGraphView::of_topology(topo), families, smallest));
    std::vector<uint8_t> cycle_bonds(topo.bond_count());
    for (size_t b = 0; b < topo.bond_count(); ++b) cycle_bonds[b] = smallest.num_bond_rings(b) != 0 ? 1 : 0;
    CanonicalRankOptions with_groups = with_ties_broken();
    with_groups.include_stereo_groups = true;
    for (const CanonicalRankOptions& o : {classes_only(), with_ties_broken(), with_groups}) {
      const auto counted_first = ranks_of(topo, o);
      std::vector<uint64_t> flagged;
      std::vector<uint64_t> unflagged;
      std::vector<uint64_t> read;
      ASSERT_TRUE(rank_rows_into(topo, topo.stereo_groups(), o, v, nullptr, flagged, cycle_bonds, &smallest));
      ASSERT_TRUE(rank_rows_into(topo, topo.stereo_groups(), o, v, nullptr, unflagged));
      ASSERT_TRUE(rank_rows_into(topo, topo.stereo_groups(), o, v, &smallest, read));
      EXPECT_EQ(std::vector<int64_t>(flagged.begin(), flagged.end()), counted_first);
      EXPECT_EQ(std::vector<int64_t>(unflagged.begin(), unflagged.end()), counted_first);
      EXPECT_EQ(std::vector<int64_t>(read.begin(), read.end()), counted_first);
    }
  }
}

}  // namespace
}  // namespace brevantis::canon
