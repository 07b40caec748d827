/*
 * Checks the sanitization pipeline on small molecules built by hand from atom and bond tables. A
 * test builds a topology, runs it with a chosen set of step bits, and reads back the topology, the
 * valence table, the ring information and the aromatic ring count, or the error with its stage and
 * cause. Where a case needs property stores or bond flags that the builder does not give, the
 * block is taken apart, edited and put together again. The tests cover which bits are accepted,
 * which step fails first, that the caller's block stays as it was, and that the result does not
 * follow atom order. The last tests call single entry points directly: the aromatic atom mask, the
 * atropisomer hybridizations, the tautomer pass and the ring count conversion.
 */
#include "model/properties/property_errors.hpp"
#include "sanitize/sanitize.hpp"
#include "sanitize/sanitized_topology.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "valence/valence.hpp"
#include "../valence/valence_fixtures.hpp"

namespace brevantis::sanitize {
namespace {

using model::BondOrder;
using testing::A;
using testing::B;
using testing::mol;
using Ops = SanitizeOperations;

constexpr BondOrder kS = BondOrder::Single;
constexpr BondOrder kD = BondOrder::Double;
constexpr BondOrder kAr = BondOrder::Aromatic;

// For runs that are expected to succeed, since the outcome is taken out of the result whatever the
// check says. Tests that expect an error call the sanitize functions themselves.
SanitizeOutcome sanitized(const model::TopologyBlock& t, Ops ops = Ops::ALL) {
  auto r = sanitize::sanitize_topology(t, ops.bits);
  EXPECT_TRUE(r.has_value()) << r.error().message();
  return std::move(*r);
}

// Entry i belongs to atom i. Only the atom flags are read, so an aromatic bond between unflagged
// atoms does not show here.
std::vector<bool> aromatic_atoms(const model::TopologyBlock& t) {
  std::vector<bool> out;
  for (const auto& a : t.atoms()) out.push_back(a.properties.is_aromatic);
  return out;
}

// Six-membered aromatic rings written with aromatic bonds; `ring` gives the
// atoms, closing back to the first.
std::vector<B> ring_bonds(std::initializer_list<size_t> ring, BondOrder order = kAr) {
  std::vector<B> out;
  std::vector<size_t> atoms(ring);
  // The modulo closes the ring: for {0, 1, 2, 3, 4} the last step, i = 4, gives the bond 4-0. Any
  // ring size works, and the tests pass five, six and eight atoms.
  for (size_t i = 0; i < atoms.size(); ++i) out.push_back(B{atoms[i], atoms[(i + 1) % atoms.size()], order});
  return out;
}

model::TopologyBlock build(const std::vector<A>& atoms, const std::vector<B>& bonds) {
  return mol(atoms, bonds);
}

// The fields are atomic number, formal charge, explicit hydrogens, bracket flag and aromatic flag.
// Both atoms are written without brackets, so their hydrogens are left for the valence step to
// find.
const A c_ar{6, 0, 0, false, true};
const A n_ar{7, 0, 0, false, true};

TEST(SanitizeOperations, FromBitsAcceptsEveryCombinationOfDefinedBitsAndAll) {
  // 3071 is 0x0BFF, the twelve low bits with one taken out, and 0x0FFF & ~8u leaves out another.
  // 0x0FFFFFFF goes far beyond the twelve bits and is accepted as one whole value.
  for (uint32_t bits : {0u, 1u, 0x0FFFu, 0x0FFFu & ~8u, 3071u, 0x0FFFFFFFu}) {
    auto ops = Ops::from_bits(bits);
    ASSERT_TRUE(ops.has_value()) << bits;
    EXPECT_EQ(ops->bits, bits);
  }
  struct Case {
    uint32_t bits, unknown;
  };
  // The unknown part is what remains above the twelve low bits, so 0x10000FFF reports 0x10000000
  // and leaves out the valid 0x0FFF. High bits pass only in the exact pattern accepted above: with
  // all 32 bits set, 0xFFFFF000 is reported.
  for (Case c : {Case{0x1000, 0x1000}, Case{0x1001, 0x1000}, Case{0xFFFFFFFF, 0xFFFFF000},
                 Case{0x10000FFF, 0x10000000}}) {
    auto ops = Ops::from_bits(c.bits);
    ASSERT_FALSE(ops.has_value()) << c.bits;
    const auto* v = ops.error().get<SanitizeError::InvalidOperations>();
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->bits, c.bits);
    EXPECT_EQ(v->unknown_bits, c.unknown);
  }
  const auto e = Ops::from_bits(0x1001).error();
  // The message prints the bits as eight hex digits while the debug form prints them in decimal:
  // 0x1001 is 4097 and 0x1000 is 4096.
  EXPECT_EQ(e.message(), "invalid sanitize operation bits 0x00001001; unknown bits 0x00001000");
  EXPECT_EQ(e.debug_text(), "InvalidOperations { bits: 4097, unknown_bits: 4096 }");
  EXPECT_EQ(e.cause(), nullptr);
}

TEST(SanitizeOperations, AllAndTheTwelveBitsSelectTheSameSteps) {
  const auto benzene = build({c_ar, c_ar, c_ar, c_ar, c_ar, c_ar}, ring_bonds({0, 1, 2, 3, 4, 5}));
  const auto all = sanitized(benzene, Ops::ALL);
  const auto twelve = sanitized(benzene, Ops{0x0FFF});
  EXPECT_EQ(all.topology, twelve.topology);
  EXPECT_EQ(all.aromatic_ring_count, twelve.aromatic_ring_count);
  EXPECT_EQ(all.strict_valences, twelve.strict_valences);
}

TEST(Sanitize, NoneClearsComputedPropertiesAndKeepsTheLenientTable) {
  // The property stores are filled on the separated parts, and the block is then rebuilt from
  // them.
  auto parts = mol({{6}, {8}}, {{0, 1}}).clone().into_parts();
  // A value stored with set_computed is dropped by sanitization, and one stored with insert
  // survives. Having both on the same atom shows that single entries are removed, not the whole
  // store.
  ASSERT_TRUE(parts.atoms[0].properties.props.set_computed("seen", model::properties::PropertyValue::from_int(1)));
  ASSERT_TRUE(parts.atoms[0].properties.props.insert("kept", model::properties::PropertyValue::from_int(2)));
  ASSERT_TRUE(parts.bonds[0].properties.set_computed("seen", model::properties::PropertyValue::from_int(3)));
  const auto t = *model::TopologyBlock::from_parts(std::move(parts.atoms), std::move(parts.bonds), {}, {});

  const auto out = sanitized(t, Ops::NONE);
  EXPECT_FALSE(out.topology.atoms()[0].properties.props.contains("seen"));
  EXPECT_TRUE(out.topology.atoms()[0].properties.props.contains("kept"));
  EXPECT_FALSE(out.topology.bonds()[0].properties.contains("seen"));
  EXPECT_FALSE(out.ring_info.has_value());
  EXPECT_FALSE(out.aromatic_ring_count.has_value());
  EXPECT_FALSE(out.strict_valences.has_value());
  ASSERT_TRUE(out.lenient_valences.has_value());
  // Carbon and oxygen share one single bond, which leaves 4 - 1 = 3 hydrogens on the carbon and 2
  // - 1 = 1 on the oxygen.
  EXPECT_EQ(out.lenient_valences->implicit_hydrogens, (std::vector<int32_t>{3, 1}));
  // The caller's block still holds what it had.
  EXPECT_TRUE(t.atoms()[0].properties.props.contains("seen"));
}

// The clearing is skipped when no store holds storage at all; each case
// puts storage in one place only, so that place alone decides.
TEST(Sanitize, ComputedPropertiesAreClearedWhicheverStoreHoldsThem) {
  struct Case {
    const char* name;
    // The molecule has atoms 0 to 2, so 3 is the first index that names no atom, and the `c.atom <
    // 3` tests below rely on that.
    size_t atom;  // the atom with a store (3: none)
    bool atom_computed;
    bool bond_computed;  // on the last bond
  };
  // The computed values sit on the last atom or the last bond, so a search that stopped early
  // would miss them. The third case has storage with nothing computed in it, and its plain value
  // must come through the clearing.
  for (const Case c : {Case{"last atom computed", 2, true, false}, Case{"bond only", 3, false, true},
                       Case{"atom plain value only", 1, false, false}}) {
    SCOPED_TRACE(c.name);
    auto parts = mol({{6}, {6}, {8}}, {{0, 1}, {1, 2}}).clone().into_parts();
    if (c.atom < 3) {
      auto& props = parts.atoms[c.atom].properties.props;
      ASSERT_TRUE(c.atom_computed ? props.set_computed("seen", model::properties::PropertyValue::from_int(1))
                                  : props.insert("kept", model::properties::PropertyValue::from_int(1)));
    }
    if (c.bond_computed) {
      ASSERT_TRUE(parts.bonds[1].properties.set_computed("seen", model::properties::PropertyValue::from_int(2)));
    }
    const auto t = *model::TopologyBlock::from_parts(std::move(parts.atoms), std::move(parts.bonds), {}, {});
    const auto out = sanitized(t);
    for (const auto& a : out.topology.atoms()) EXPECT_FALSE(a.properties.props.contains("seen"));
    for (const auto& b : out.topology.bonds()) EXPECT_FALSE(b.properties.contains("seen"));
    if (c.atom < 3 && !c.atom_computed) {
      EXPECT_TRUE(out.topology.atoms()[c.atom].properties.props.contains("kept"));
    }
  }
}

// Radicals are found on bracket atoms only, and never on a dummy.
TEST(Sanitize, RadicalsAreFoundOnBracketAtomsOtherThanDummies) {
  struct Case {
    const char* name;
    std::vector<A> atoms;
    std::vector<int8_t> radicals;
  };
  // The bracket methyl has one bond and two hydrogens, which leaves 4 - 3 = 1 radical electron.
  // The bracket carbon beside the dummy has one bond and no hydrogens, which leaves 3. A carbon
  // outside brackets gets implicit hydrogens instead, so it stays at 0.
  const std::vector<Case> cases{
      {"no bracket atom", {{6}, {6}}, {0, 0}},
      {"bracket methyl", {{6}, {6, 0, 2, true}}, {0, 1}},
      {"bracket dummy", {{6}, {0, 0, 0, true}}, {0, 0}},
      {"dummy then bracket carbon", {{0, 0, 0, true}, {6, 0, 0, true}}, {0, 3}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto out = sanitized(mol(c.atoms, {{0, 1}}));
    std::vector<int8_t> found;
    for (const auto& a : out.topology.atoms()) found.push_back(a.properties.radical_electrons);
    EXPECT_EQ(found, c.radicals);
  }
}

TEST(Sanitize, ImpossibleValencePassesLenientlyAndFailsStrictlyAtProperties) {
  // Atom 0 is a carbon with five single bonds, one more than carbon permits. With no step selected
  // only the lenient table is built, and that accepts it.
  const auto carbon5 = testing::star(A{6}, 5);
  const auto lenient = sanitized(carbon5, Ops::NONE);
  EXPECT_TRUE(lenient.lenient_valences.has_value());

  auto strict = sanitize::sanitize_topology(carbon5, Ops::PROPERTIES.bits);
  ASSERT_FALSE(strict.has_value());
  const auto* v = strict.error().get<SanitizeError::Properties>();
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(v->stage, SanitizeStage::Properties);
  // Running the valence step directly gives the inner error, so the first comparison shows that
  // the wrapper passes that text on unchanged. The literal comparison after it fixes the wording,
  // which the first would not notice changing on both sides.
  const auto inner = valence::update_property_cache(carbon5, true);
  ASSERT_FALSE(inner.has_value());
  EXPECT_EQ(strict.error().message(),
            "sanitization failed at Properties: property-cache valence assignment failed: " +
                inner.error().message());
  EXPECT_EQ(strict.error().message(),
            "sanitization failed at Properties: property-cache valence assignment failed: Explicit valence "
            "for atom # 0 C, 5, is greater than permitted");
  ASSERT_NE(strict.error().cause(), nullptr);
  EXPECT_EQ(strict.error().cause()->type_name(), "PropertyCacheValenceError");
}

TEST(Sanitize, UnkekulizableRingFailsAtKekulize) {
  // Five aromatic carbons with no hydrogens to place: no Kekulé form.
  const auto ring = build({c_ar, c_ar, c_ar, c_ar, c_ar}, ring_bonds({0, 1, 2, 3, 4}));
  // Each of the five carbons needs exactly one double bond within the ring. Double bonds take
  // atoms in pairs, so an odd ring leaves one atom over.
  auto r = sanitize::sanitize_topology(ring, Ops::ALL.bits);
  ASSERT_FALSE(r.has_value());
  const auto* v = r.error().get<SanitizeError::Kekulize>();
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(v->stage, SanitizeStage::Kekulize);
  EXPECT_TRUE(v->source->is<kekulize::KekulizeError::NotKekulizable>()) << r.error().debug_text();
  EXPECT_EQ(r.error().message(), "sanitization failed at Kekulize: " + v->source->message());
  // Only the start of the message is fixed, so the test does not depend on which atoms the search
  // leaves unmatched.
  EXPECT_TRUE(r.error().message().starts_with(
      "sanitization failed at Kekulize: could not kekulize molecule; remaining atoms: [AtomId("))
      << r.error().message();
  // The addresses are compared: the cause is the very error object held in `source`, not a copy,
  // so it can be used only while the outer error lives.
  EXPECT_EQ(r.error().cause(), &*v->source);
}

// The nitrogen starts with valence 1 + 2 + 2 = 5 and no charge. Kekulization is reached only after
// earlier steps have had something to change, so a run that worked on the caller's block would
// leave traces in it.
TEST(Sanitize, FailureAfterEarlierStepsLeavesTheCallersTopologyUnchanged) {
  // A neutral pentavalent nitro group (rewritten by Cleanup) next to an
  // unkekulizable ring, with a computed property that step 1 clears.
  auto t = build({{6}, {7}, {8}, {8}, c_ar, c_ar, c_ar, c_ar, c_ar}, {{0, 1},
                                                                      {1, 2, kD},
                                                                      {1, 3, kD},
                                                                      {0, 4},
                                                                      {4, 5, kAr},
                                                                      {5, 6, kAr},
                                                                      {6, 7, kAr},
                                                                      {7, 8, kAr},
                                                                      {8, 4, kAr}});
  auto parts = t.clone().into_parts();
  ASSERT_TRUE(parts.atoms[1].properties.props.set_computed("tag", model::properties::PropertyValue::from_int(1)));
  t = *model::TopologyBlock::from_parts(std::move(parts.atoms), std::move(parts.bonds), {}, {});
  // Taken after the computed property is in place, so the comparisons below also notice if that
  // property is lost from `t`.
  const model::TopologyBlock before = t.clone();

  auto r = sanitize::sanitize_topology(t, Ops::ALL.bits);
  ASSERT_FALSE(r.has_value());
  EXPECT_TRUE(r.error().is<SanitizeError::Kekulize>());
  EXPECT_EQ(t, before);

  // This entry takes the block by value and may rewrite it, hence the clone. That `t` still equals
  // `before` shows that changes to a clone do not reach the block it was made from.
  auto owned = sanitize::sanitize_mol(t.clone(), Ops::ALL.bits);
  ASSERT_FALSE(owned.has_value());
  EXPECT_EQ(t, before);
}

TEST(Sanitize, KekulizeRunsBeforeAromaticityWhateverTheBits) {
  const auto benzene = build({c_ar, c_ar, c_ar, c_ar, c_ar, c_ar}, ring_bonds({0, 1, 2, 3, 4, 5}));
  // With kekulization alone the aromatic flags are gone and there is no ring count, as aromaticity
  // never ran. Ring information is stored all the same.
  const auto kekulized = sanitized(benzene, Ops::KEKULIZE);
  EXPECT_EQ(aromatic_atoms(kekulized.topology), std::vector<bool>(6, false));
  EXPECT_FALSE(kekulized.aromatic_ring_count.has_value());
  ASSERT_TRUE(kekulized.ring_info.has_value());

  // Had aromaticity run first, kekulization would leave a Kekulé ring.
  const auto both = sanitized(benzene, Ops::SET_AROMATICITY | Ops::KEKULIZE);
  EXPECT_EQ(aromatic_atoms(both.topology), std::vector<bool>(6, true));
  EXPECT_EQ(both.aromatic_ring_count, 1u);
}

// An eight-membered ring written aromatic is not aromatic, so it stays in a
// Kekulé form, and with two substituents its two forms are different
// molecules: the form chosen must not follow the order the atoms came in.
// Each case is sanitized in many atom and bond orders and every bond must come out
// with the order it has in the first.
TEST(Sanitize, KekuleFormLeftByAromaticityDoesNotDependOnAtomOrder) {
  struct Case {
    const char* name;
    // The methyl group sits on ring atom 0, so position 5 gives the 1,6 and position 2 the 1,3
    // pattern. With 1,6 the short side 5-6-7-0 has three bonds, holding two double bonds in one
    // form and one in the other. With 1,3 the double bond is next to either the methyl or the
    // hydroxy carbon.
    size_t second_substituent;  // ring position of the hydroxy group
  };
  const Case cases[] = {{"1,6-disubstituted", 5}, {"1,3-disubstituted", 2}};
  const A c{6};
  const A o{8};
  for (const Case& cs : cases) {
    // Ring atoms 0-7, methyl 8 on ring atom 0, hydroxy 9.
    std::vector<A> atoms(8, c_ar);
    atoms.push_back(c);
    atoms.push_back(o);
    std::vector<B> bonds = ring_bonds({0, 1, 2, 3, 4, 5, 6, 7});
    bonds.push_back(B{0, 8});
    bonds.push_back(B{cs.second_substituent, 9});

    // place[i] is the new index of original atom i. Round 0 keeps the identity order and gives the
    // reference that later rounds are compared with.
    std::vector<size_t> place(atoms.size());
    for (size_t i = 0; i < place.size(); ++i) place[i] = i;
    // The fixed seed repeats the same random sequence on each run, so a failing round can be run
    // again.
    std::mt19937 random(11);
    std::vector<BondOrder> first;
    for (int round = 0; round < 16; ++round) {
      if (round > 0) std::shuffle(place.begin(), place.end(), random);
      std::vector<A> moved(atoms.size(), c);
      for (size_t i = 0; i < atoms.size(); ++i) moved[place[i]] = atoms[i];
      std::vector<B> moved_bonds;
      // Bond ends have to go through the same mapping as the atoms, or the shuffled molecule would
      // be a different one. The bond list is then shuffled on its own, so that bond order is
      // varied too.
      for (const B& b : bonds) moved_bonds.push_back(B{place[b.begin], place[b.end], b.order});
      if (round > 0) std::shuffle(moved_bonds.begin(), moved_bonds.end(), random);
      const auto out = sanitized(build(moved, moved_bonds)).topology;
      std::vector<BondOrder> orders;
      for (const B& b : bonds) {
        // Bonds are looked up by their mapped ends in the original bond order. That way orders[j]
        // means the same chemical bond in each round, although its id in the block may differ.
        const auto id = out.bond_between(AtomId(place[b.begin]), AtomId(place[b.end]));
        ASSERT_TRUE(id.has_value());
        orders.push_back(out.bond(*id).order);
      }
      if (round == 0) {
        first = orders;
        // Eight ring atoms, each in one double bond, make four. Without this check a result that
        // is the same in all rounds but wrong, such as bonds left aromatic, would pass.
        EXPECT_EQ(std::count(orders.begin(), orders.end(), kD), 4) << cs.name;
      }
      EXPECT_EQ(orders, first) << cs.name << " round " << round;
    }
  }
}

TEST(Sanitize, RealMoleculesGetAromaticityHydrogensAndRingCounts) {
  const A c{6};
  const A o{8};
  struct Case {
    const char* name;
    model::TopologyBlock topology;
    std::vector<bool> aromatic;
    // Implicit hydrogens only. The pyrrole and indole nitrogens are bracket atoms that carry their
    // hydrogen explicitly, so they are listed with 0.
    std::vector<int32_t> implicit_hs;
    uint64_t rings;
  };
  std::vector<Case> cases;
  cases.push_back({"benzene from a Kekule ring",
                   build({c, c, c, c, c, c}, {{0, 1, kD}, {1, 2}, {2, 3, kD}, {3, 4}, {4, 5, kD}, {5, 0}}),
                   std::vector<bool>(6, true),
                   {1, 1, 1, 1, 1, 1},
                   1});
  cases.push_back({"pyridine",
                   build({n_ar, c_ar, c_ar, c_ar, c_ar, c_ar}, ring_bonds({0, 1, 2, 3, 4, 5})),
                   std::vector<bool>(6, true),
                   {0, 1, 1, 1, 1, 1},
                   1});
  cases.push_back({"pyrrole",
                   build({A{7, 0, 1, true, true}, c_ar, c_ar, c_ar, c_ar}, ring_bonds({0, 1, 2, 3, 4})),
                   std::vector<bool>(5, true),
                   {0, 1, 1, 1, 1},
                   1});
  {
    // Indole: the pyrrole ring 0-1-2-3-8 fused to the benzene ring 3..8.
    auto bonds = ring_bonds({3, 4, 5, 6, 7, 8});
    // The shared bond 3-8 is already there as the closing bond of the six-membered ring, so only
    // the other four bonds of the pyrrole ring are added.
    for (B b : {B{0, 1, kAr}, B{1, 2, kAr}, B{2, 3, kAr}, B{8, 0, kAr}}) bonds.push_back(b);
    cases.push_back({"indole",
                     build({A{7, 0, 1, true, true}, c_ar, c_ar, c_ar, c_ar, c_ar, c_ar, c_ar, c_ar}, bonds),
                     std::vector<bool>(9, true),
                     {0, 1, 1, 0, 1, 1, 1, 1, 0},
                     2});
  }
  // The nitrogen is given as neutral with valence 5, and the full run passes the strict valence
  // check because the nitro group is rewritten first. The oxygen that ends up singly bonded
  // carries a negative charge, so it gets no hydrogen.
  cases.push_back({"nitromethane",
                   build({c, {7}, o, o}, {{0, 1}, {1, 2, kD}, {1, 3, kD}}),
                   std::vector<bool>(4, false),
                   {3, 0, 0, 0},
                   0});
  cases.push_back({"acetate",
                   build({c, c, o, A{8, -1, 0, true}}, {{0, 1}, {1, 2, kD}, {1, 3}}),
                   std::vector<bool>(4, false),
                   {3, 0, 0, 0},
                   0});
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    const auto out = sanitized(k.topology);
    EXPECT_EQ(aromatic_atoms(out.topology), k.aromatic);
    // A run that includes the strict valence step returns the strict table in place of the lenient
    // one, the opposite of a run with no steps.
    ASSERT_TRUE(out.strict_valences.has_value());
    EXPECT_FALSE(out.lenient_valences.has_value());
    EXPECT_EQ(out.strict_valences->implicit_hydrogens, k.implicit_hs);
    // The count is optional, so the expected 0 for the molecules without rings means a stored
    // zero. An empty count would fail here.
    EXPECT_EQ(out.aromatic_ring_count, k.rings);
    ASSERT_TRUE(out.ring_info.has_value());
    EXPECT_TRUE(out.ring_info->initialized);
  }
}

TEST(Sanitize, NitroGroupIsChargeSeparatedAndCarboxylateConjugated) {
  const auto nitro = sanitized(build({{6}, {7}, {8}, {8}}, {{0, 1}, {1, 2, kD}, {1, 3, kD}}));
  const auto& atoms = nitro.topology.atoms();
  EXPECT_EQ(atoms[1].properties.formal_charge, 1);
  // The two oxygens are equivalent, so the sum is checked and either one may take the charge.
  EXPECT_EQ(atoms[2].properties.formal_charge + atoms[3].properties.formal_charge, -1);
  EXPECT_EQ(atoms[1].properties.hybridization, model::Hybridization::Sp2);

  const auto acetate = sanitized(build({{6}, {6}, {8}, A{8, -1, 0, true}}, {{0, 1}, {1, 2, kD}, {1, 3}}));
  const auto& bonds = acetate.topology.bonds();
  // Bond 0 joins the methyl carbon, which is sp3 and stays out of the conjugation. The double bond
  // and the bond to the charged oxygen are both in it.
  EXPECT_FALSE(bonds[0].is_conjugated);
  EXPECT_TRUE(bonds[1].is_conjugated);
  EXPECT_TRUE(bonds[2].is_conjugated);
  EXPECT_EQ(acetate.topology.atoms()[0].properties.hybridization, model::Hybridization::Sp3);
  EXPECT_EQ(acetate.topology.atoms()[1].properties.hybridization, model::Hybridization::Sp2);
}

// The topology-only entry against the full run it stands for: the clean-up
// selections take the short path, every other selection the full run, and
// both give the same topology or the same error.
TEST(Sanitize, TopologyOnlyRunGivesTheOutcomesTopologyAndErrors) {
  // The list mixes molecules that the clean-up steps rewrite with an empty block, an overfull
  // carbon and extreme element, bond and charge values, so that errors are compared as well as
  // topologies.
  const std::vector<model::TopologyBlock> molecules = {
      model::TopologyBlock::empty(),
      build({{6}, {7}, {8}, {8}}, {{0, 1}, {1, 2, kD}, {1, 3, kD}}),
      build({{7}, {6}, {6}, {6}, {78}}, {{0, 1}, {0, 2}, {0, 3}, {0, 4}}),
      build({c_ar, c_ar, c_ar, c_ar, c_ar, c_ar}, ring_bonds({0, 1, 2, 3, 4, 5})),
      testing::star(A{6}, 5),
      build({{200}}, {}),
      build({{6}, {6}}, {{0, 1, BondOrder::ThreeCenter}}),
      build({{6, -128}, {6}}, {{0, 1}}),
  };
  const uint32_t selections[] = {Ops::NONE.bits,
                                 Ops::CLEANUP.bits,
                                 Ops::CLEANUP_ORGANOMETALLICS.bits,
                                 (Ops::CLEANUP | Ops::CLEANUP_ORGANOMETALLICS).bits,
                                 (Ops::CLEANUP | Ops::PROPERTIES).bits,
                                 Ops::ALL.bits};
  size_t failures = 0;
  for (size_t k = 0; k < molecules.size(); ++k) {
    for (uint32_t bits : selections) {
      // Both entries consume their argument, so each gets its own clone and the entry in the list
      // stays whole for the next selection.
      auto full = sanitize::sanitize_mol(molecules[k].clone(), bits);
      auto alone = sanitize::sanitized_topology(molecules[k].clone(), bits);
      ASSERT_EQ(full.has_value(), alone.has_value()) << "molecule " << k << " bits " << bits;
      if (full) {
        EXPECT_TRUE(full->topology == *alone) << "molecule " << k << " bits " << bits;
      } else {
        ++failures;
        EXPECT_TRUE(full.error() == alone.error())
            << "molecule " << k << " bits " << bits << ": " << full.error().message() << " / "
            << alone.error().message();
      }
    }
  }
  // Makes sure the error branch was taken at least once; if all inputs began to pass, the errors
  // would no longer be compared.
  EXPECT_GT(failures, 0u);
}

TEST(Sanitize, EmptyMoleculePassesEveryStep) {
  const auto out = sanitized(model::TopologyBlock::empty());
  EXPECT_EQ(out.topology.atom_count(), 0u);
  // The aromaticity step ran and found nothing, so the count is a stored 0, not empty.
  EXPECT_EQ(out.aromatic_ring_count, 0u);
  EXPECT_TRUE(AromaticAtomMask::new_(0).words.empty());
  // Each mask word holds 64 atoms, so atom 64, the 65th, needs a second word, and zero atoms need
  // none.
  EXPECT_EQ(AromaticAtomMask::new_(65).words.size(), 2u);
}

TEST(Sanitize, MarkAromaticAtomsAddsAtomsAndBothEndsOfAromaticBonds) {
  // Atom 0 aromatic by flag; bond 2-3 aromatic by flag with plain ends.
  auto parts = build({c_ar, {6}, {6}, {6}, {6}}, {{0, 1}, {1, 2}, {2, 3}, {3, 4}}).clone().into_parts();
  parts.bonds[2].is_aromatic = true;
  const auto t = *model::TopologyBlock::from_parts(std::move(parts.atoms), std::move(parts.bonds), {}, {});
  AromaticAtomMask mask = AromaticAtomMask::new_(t.atom_count());
  // Set beforehand to show that marking adds to the mask and does not start it afresh.
  mask.set(4);
  sanitize::mark_aromatic_atoms(t, mask);
  // Bit 0 comes from the atom flag, bits 2 and 3 from the ends of the aromatic bond, and bit 4 was
  // set before the call. Atom 1 has only plain bonds and no flag, so its bit stays clear.
  EXPECT_EQ(mask.words, (std::vector<uint64_t>{0b11101}));
}

TEST(Sanitize, AtropisomerCleanupAloneReadsHybridizationFromACopy) {
  const auto butadiene = build({{6}, {6}, {6}, {6}}, {{0, 1, kD}, {1, 2}, {2, 3, kD}});
  // This step needs hybridization, but its own selection does not ask for any to be stored. The
  // returned atoms must therefore still be unspecified and the bonds unconjugated.
  const auto out = sanitized(butadiene, Ops::CLEANUP_ATROPISOMERS);
  for (const auto& a : out.topology.atoms())
    EXPECT_EQ(a.properties.hybridization, model::Hybridization::Unspecified);
  for (const auto& b : out.topology.bonds()) EXPECT_FALSE(b.is_conjugated);

  // The null pointer means that no perceived list is offered. The butadiene atoms carry no
  // hybridization of their own, so it has to be worked out, and all four come out as sp2.
  auto hyb = sanitize::atropisomer_hybridizations(butadiene, nullptr);
  ASSERT_TRUE(hyb.has_value());
  EXPECT_EQ(*hyb, std::vector<model::Hybridization>(4, model::Hybridization::Sp2));
  // Atoms that carry hybridization are read as they are, and a perceived
  // list that disagrees with them is not used.
  const auto perceived = sanitized(butadiene, Ops::SET_CONJUGATION | Ops::SET_HYBRIDIZATION).topology;
  const std::vector<model::Hybridization> stale(4, model::Hybridization::Sp3);
  // The list offered says sp3 for each atom while the atoms themselves say sp2, so an answer equal
  // to `hyb` shows that the atoms won.
  EXPECT_EQ(*sanitize::atropisomer_hybridizations(perceived, &stale), *hyb);
}

TEST(Sanitize, TautomerPassPerceivesAndStoresTheRingCount) {
  auto t =
      build({{6}, {6}, {6}, {6}, {6}, {6}}, {{0, 1, kD}, {1, 2}, {2, 3, kD}, {3, 4}, {4, 5, kD}, {5, 0}});
  model::properties::MoleculeProperties props;
  ASSERT_TRUE(props.props.set_computed("stale", model::properties::PropertyValue::from_int(1)));
  valence::ValenceCache valences;
  rings::RingInfo rings;
  // The topology, properties, valences and rings are all updated in place and the result tells
  // only success or failure, so the checks below read the arguments.
  ASSERT_TRUE(sanitize::sanitize_for_tautomer(t, props, valences, rings).has_value());
  EXPECT_EQ(aromatic_atoms(t), std::vector<bool>(6, true));
  EXPECT_FALSE(props.props.contains("stale"));
  // The aromatic ring count is stored as an integer property of the molecule, while the older
  // computed value "stale" must be gone.
  const auto* count = props.props.get(sanitize::kNumAromKey);
  ASSERT_NE(count, nullptr);
  EXPECT_EQ(*count, model::properties::PropertyValue::from_int(1));
  EXPECT_TRUE(rings.initialized);
  EXPECT_EQ(valences.implicit_hydrogens, std::vector<int32_t>(6, 1));
  EXPECT_EQ(t.atoms()[0].properties.hybridization, model::Hybridization::Sp2);
}

TEST(Sanitize, RingCountsFromTwoToTheThirtyOneAreRefused) {
  // The count is stored as a signed 32-bit integer. 2^31 - 1 = 2147483647 is the largest that
  // fits, and one more gives an error instead of wrapping to a negative number.
  EXPECT_EQ(*sanitize::num_arom_value((uint64_t{1} << 31) - 1), INT32_MAX);
  auto r = sanitize::num_arom_value(uint64_t{1} << 31);
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().message(),
            "sanitization failed at SetAromaticity: integer overflow while computing source numArom int");
  EXPECT_EQ(
      r.error().debug_text(),
      "Aromaticity { stage: SetAromaticity, source: IntegerOverflow { field: \"source numArom int\" } }");
}

}  // namespace
}  // namespace brevantis::sanitize
