/*
 * Builds small topologies by hand and compares the explicit valence and implicit hydrogen counts
 * worked out for their atoms with fixed expected values. The whole-molecule calls run first in
 * lenient and strict form; later tests call the per-atom functions beneath them, where separate
 * flags choose between failing, returning a number and probing. The last part checks error kinds,
 * exact message texts and cause chains, so a reworded message breaks these tests. Each test builds
 * its own molecules and shares no mutable state with the others, so they can run in any order.
 */
#include <gtest/gtest.h>

#include "model/bond_order_values.hpp"
#include "valence/valence.hpp"
#include "valence_fixtures.hpp"

namespace brevantis::valence {
namespace {

using model::BondOrder;
using testing::A;
using testing::mol;
using testing::star;

constexpr BondOrder kDouble = BondOrder::Double;
constexpr BondOrder kAromatic = BondOrder::Aromatic;

// The initializers give an atom as atomic number, charge, written hydrogens, a flag that bars
// implicit hydrogens, an aromatic flag and radical electrons. A charge usually shifts the lookup
// to another element: ammonium is 7 - 1 = 6 and fills up like carbon to 4, oxonium is 8 - 1 = 7
// and gets 3.
TEST(Valence, ExplicitValenceAndImplicitHydrogensOfKnownAtoms) {
  struct Case {
    const char* what;
    model::TopologyBlock topology;
    // Index of the atom to compare, which need not be the first: the ethanol oxygen is atom 2 and
    // the sulfone sulfur atom 1.
    size_t atom;
    int32_t explicit_valence;
    int32_t hydrogens;
  };
  // Benzene CH adds 1.5 + 1.5 = 3 and leaves 4 - 3 = 1 hydrogen. For pyrrole NH two aromatic bonds
  // and one written hydrogen add up to 4, yet 3 is expected, because an aromatic atom is brought
  // back to a valence its element has. A radical electron takes the place of a hydrogen: carbon
  // with three bonds gets 0 with it and 1 without.
  const Case cases[] = {
      {"methane", mol({{6}}), 0, 0, 4},
      {"ethanol oxygen", mol({{6}, {6}, {8}}, {{0, 1}, {1, 2}}), 2, 1, 1},
      {"benzene CH",
       mol({{6, 0, 0, false, true}, {6, 0, 0, false, true}, {6, 0, 0, false, true}},
           {{0, 1, kAromatic}, {1, 2, kAromatic}, {2, 0, kAromatic}}),
       0, 3, 1},
      {"fused aromatic carbon rounds 4.5 down", star({6, 0, 0, false, true}, 3, 6, kAromatic), 0, 4, 0},
      {"pyrrole NH", star({7, 0, 1, false, true}, 2, 6, kAromatic), 0, 3, 0},
      {"pyridine N", star({7, 0, 0, false, true}, 2, 6, kAromatic), 0, 3, 0},
      {"ammonium as written", mol({{7, 1, 4, true}}), 0, 4, 0},
      {"ammonium from its charge", mol({{7, 1}}), 0, 0, 4},
      {"carbanion", mol({{6, -1}}), 0, 0, 3},
      {"oxonium", mol({{8, 1}}), 0, 0, 3},
      {"trivalent cationic nitrogen", star({7, 1}, 3), 0, 3, 1},
      {"sulfoxide sulfur", mol({{6}, {16}, {8}, {6}}, {{0, 1}, {1, 2, kDouble}, {1, 3}}), 1, 4, 0},
      {"sulfone sulfur", mol({{6}, {16}, {8}, {8}, {6}}, {{0, 1}, {1, 2, kDouble}, {1, 3, kDouble}, {1, 4}}),
       1, 6, 0},
      {"trivalent sulfur takes the next valence", star({16}, 3), 0, 3, 1},
      {"thiolate uses sulfur's own valences", star({16, -1}, 1), 0, 1, 0},
      {"phosphine oxide", mol({{15}, {8}, {6}, {6}, {6}}, {{0, 1, kDouble}, {0, 2}, {0, 3}, {0, 4}}), 0, 5,
       0},
      {"phosphorus trichloride", star({15}, 3, 17), 0, 3, 0},
      {"chloromethane chlorine", mol({{17}, {6}}, {{0, 1}}), 0, 1, 0},
      {"hydrogen chloride", mol({{17}}), 0, 0, 1},
      {"iodine(III)", star({53}, 3, 9), 0, 3, 0},
      {"radical carbon", mol({{6, 0, 0, false, false, 1}, {6}, {6}, {6}}, {{0, 1}, {0, 2}, {0, 3}}), 0, 3, 0},
      {"trivalent carbon without a radical", star({6}, 3), 0, 3, 1},
      {"dative bond counts nothing at its begin", mol({{7}, {26}}, {{0, 1, BondOrder::Dative}}), 0, 0, 3},
      {"dative bond counts one at its end", mol({{7}, {26}}, {{0, 1, BondOrder::Dative}}), 1, 1, 0},
      {"ionic bond counts nothing", mol({{11}, {17}}, {{0, 1, BondOrder::Ionic}}), 1, 0, 1},
      {"zero-order bond counts nothing", mol({{6}, {26}}, {{0, 1, BondOrder::Zero}}), 0, 0, 4},
      {"bracket hydride on one atom", mol({{1, -1, 0, true}, {5}}, {{0, 1}}), 0, 1, 0},
      {"dummy atom", star({0}, 2), 0, 2, 0},
      {"aromatic-flagged iron without bonds", mol({{26, 0, 0, false, true}}), 0, 0, 0},
  };
  for (const Case& c : cases) {
    // Adds the case name to any failure below, since the expectations share the same source lines
    // for the whole table.
    SCOPED_TRACE(c.what);
    auto cache = update_property_cache(c.topology, false);
    // Has to be an ASSERT, because the next lines dereference the result. It also ends the test,
    // so the cases after a failing one are not run.
    ASSERT_TRUE(cache.has_value()) << cache.error().message();
    EXPECT_EQ(cache->explicit_valence[c.atom], c.explicit_valence);
    EXPECT_EQ(cache->implicit_hydrogens[c.atom], c.hydrogens);
    // Every case here is a valence the element allows.
    EXPECT_TRUE(update_property_cache_strict(c.topology).has_value());
  }
  // Three 1.5 bonds on an atom that is not aromatic sum to 4.5 and round up.
  EXPECT_EQ(calc_explicit_valence(star({6}, 3, 6, BondOrder::OneAndHalf), 0, false, false), 5);
}

// Pairs each strict failure with a lenient success on the same molecule, which shows that
// strictness decides only whether an impossible valence is reported.
TEST(Valence, StrictModeRejectsImpossibleValencesWithTheirMessages) {
  struct Case {
    const char* what;
    model::TopologyBlock topology;
    const char* message;
  };
  // S+ is looked up as 16 - 1 = 15, so six bonds are beyond what phosphorus takes. S- stays with
  // sulfur's list and its charge is counted on top: 6 + 1 = 7 is too many, while the five bonds
  // tried after the loop make 6 and pass.
  const Case cases[] = {
      {"pentavalent carbon", star({6}, 5), "Explicit valence for atom # 0 C, 5, is greater than permitted"},
      {"tetravalent neutral nitrogen", star({7}, 4),
       "Explicit valence for atom # 0 N, 4, is greater than permitted"},
      {"S+ counts as phosphorus", star({16, 1}, 6),
       "Explicit valence for atom # 0 S, 6, is greater than permitted"},
      {"S- may not exceed six with its charge", star({16, -1}, 6),
       "Explicit valence for atom # 0 S, 6, is greater than permitted"},
      {"trivalent oxygen", star({8}, 3), "Explicit valence for atom # 0 O, 3, is greater than permitted"},
      {"hydrogen with charge +2", mol({{1, 2}}), "Unreasonable formal charge on atom # 0."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto cache = update_property_cache_strict(c.topology);
    ASSERT_FALSE(cache.has_value());
    EXPECT_EQ(cache.error().message(), c.message);
    // The kind is the same for the hydrogen case, although that one is raised by the implicit
    // count and not by the explicit valence.
    EXPECT_EQ(cache.error().kind(), "InvalidValence");
    // Lenient computation accepts the same molecule.
    EXPECT_TRUE(update_property_cache_lenient(c.topology).has_value());
  }
  // Its charge lets S- carry five bonds.
  EXPECT_TRUE(update_property_cache_strict(star({16, -1}, 5)).has_value());
  // Elements without a default valence are never too high.
  EXPECT_TRUE(update_property_cache_strict(star({26}, 8)).has_value());
}

TEST(Valence, InvalidValenceCarriesItsPhaseAndValue) {
  auto err = update_property_cache_strict(star({6}, 5)).error();
  // The calculated value appears as Some(5) and the quotes around both strings belong to the text,
  // so the whole layout is compared and not only the message.
  EXPECT_EQ(
      err.debug_text(),
      "InvalidValence { atom: AtomId(0), atomic_number: 6, formal_charge: 0, phase: Explicit, calculated: "
      "Some(5), reason: \"greater than permitted\", message: \"Explicit valence for atom # 0 C, 5, is "
      "greater "
      "than permitted\" }");

  // A lone H+2 has no bonds, so its explicit valence of 0 passes and the implicit count is the
  // first step to refuse it. That is why the phase is Implicit and the calculated value 0.
  auto hydrogen = update_property_cache_strict(mol({{1, 2}})).error();
  const auto* v = hydrogen.get<ValenceError::InvalidValence>();
  // The lookup by type gives a null pointer if the error holds another alternative, so this must
  // come before the fields are read.
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(v->phase, ValencePhase::Implicit);
  EXPECT_EQ(v->calculated, 0);
  EXPECT_EQ(v->reason, "unreasonable hydrogen formal charge");
}

// The third argument is an explicit valence the caller has already worked out; the two flags after
// it are strict and probe. For a valence that fits nothing, neither flag gives 0, probe gives -1
// and strict gives an error.
TEST(Valence, ImplicitCountInItsThreeModes) {
  const model::TopologyBlock nitrogen = star({7}, 4);
  EXPECT_EQ(calc_implicit_valence(nitrogen, 0, 4, false, false), 0);
  EXPECT_EQ(calc_implicit_valence(nitrogen, 0, 4, false, true), -1);
  auto strict = calc_implicit_valence(nitrogen, 0, 4, true, false);
  ASSERT_FALSE(strict.has_value());
  // Unlike the message from the explicit step, this one has no number and no commas after the
  // element symbol.
  EXPECT_EQ(strict.error().message(), "Explicit valence for atom # 0 N greater than permitted");

  // An aromatic atom must hit an accepted valence exactly. Sulfur at 3 lies between 2 and 4 and is
  // refused here, whereas the non-aromatic sulfur with three bonds in the first table moves up to
  // 4 by taking one hydrogen.
  const model::TopologyBlock sulfur = star({16, 0, 0, false, true}, 2, 6, kAromatic);
  EXPECT_EQ(calc_implicit_valence(sulfur, 0, 3, false, true), -1);
  EXPECT_EQ(calc_implicit_valence(sulfur, 0, 3, false, false), 0);
  // The line break at the end is part of the message and is compared too.
  EXPECT_EQ(calc_implicit_valence(sulfur, 0, 3, true, false).error().message(),
            "Explicit valence for aromatic atom # 0 not equal to any accepted valence\n");

  // A noble gas has nothing to reject: its last allowed valence is 0.
  EXPECT_EQ(calc_implicit_valence(star({2}, 1), 0, 1, true, false), 0);
  // Bracket atoms and dummies never take hydrogens.
  EXPECT_EQ(calc_implicit_valence(mol({{6, 0, 0, true}}), 0, 0, true, false), 0);

  // The probe reports a too-high explicit valence as -1 instead of failing.
  EXPECT_EQ(calc_explicit_valence(star({6}, 5), 0, false, true), -1);
  // With both flags off the plain sum comes back unchecked, so a caller in this mode must not take
  // 5 on carbon as a permitted valence.
  EXPECT_EQ(calc_explicit_valence(star({6}, 5), 0, false, false), 5);
}

// The effective number is the atomic number minus the charge, here 1 - 5 = -4, which matches no
// element.
TEST(Valence, EffectiveAtomicNumberIsClampedUnlessProbing) {
  const model::TopologyBlock h = mol({{1, 5}});
  EXPECT_EQ(effective_atomic_number(h.atoms()[0], false), 0);
  // A probe does not turn everything into -1: an effective number below zero is still an error,
  // and it carries the unclamped -4.
  auto probe = calc_explicit_valence(h, 0, false, true);
  ASSERT_FALSE(probe.has_value());
  EXPECT_EQ(probe.error().message(), "Effective atomic number out of range");
  EXPECT_EQ(probe.error().get<ValenceError::InvalidValence>()->phase, ValencePhase::EffectiveAtomicNumber);
  EXPECT_EQ(probe.error().get<ValenceError::InvalidValence>()->calculated, -4);
  EXPECT_FALSE(effective_atomic_number_strict(h.atoms()[0]).has_value());
  // Strict mode alone does not bring the range error back in this function. The number is clamped
  // to 0, and with no bonds the sum is 0.
  EXPECT_EQ(calc_explicit_valence(h, 0, true, false), 0);
}

// These failures do not depend on strictness: a bond order without a contribution or an element
// outside the table stops even the lenient call.
TEST(Valence, LookupAndBondErrors) {
  auto three_center = update_property_cache_lenient(mol({{6}, {6}}, {{0, 1, BondOrder::ThreeCenter}}));
  ASSERT_FALSE(three_center.has_value());
  EXPECT_EQ(three_center.error().message(), "Bad bond type");
  EXPECT_EQ(three_center.error().debug_text(), "BadBondType { bond: Some(BondId(0)), order: ThreeCenter }");

  auto beyond = update_property_cache_lenient(mol({{200}}));
  ASSERT_FALSE(beyond.has_value());
  EXPECT_EQ(beyond.error().message(), "periodic-table field valences is unavailable for atomic number 200");
  EXPECT_FALSE(valence_list_checked(119).has_value());
  // The default is a single number even where more are accepted; the phosphine oxide in the first
  // table has phosphorus at 5.
  EXPECT_EQ(default_valence(15), 3);

  const model::TopologyBlock c = mol({{6}});
  // Index 1 is the first one past the end of a one-atom molecule, so this checks the exact
  // boundary.
  EXPECT_EQ(calc_explicit_valence(c, 1, false, false).error().message(),
            "atom 1 is out of range for 1 atoms");
  EXPECT_EQ(is_aromatic_atom(c, 3).error().kind(), "AtomOutOfRange");
}

// Every bond order, twice on a dummy atom (no valence rules to round by),
// as the centre's begin and as its end: the explicit valence is the sum of
// the contributions, and an order without one is refused.
TEST(Valence, ExplicitValenceSumsTheContributionOfEveryOrder) {
  // Relies on the order codes running from 0 without gaps, one for each entry in the name table,
  // so that an order added there is covered without a change here.
  for (uint8_t code = 0; code < model::kBondOrderNames.size(); ++code) {
    const auto order = static_cast<BondOrder>(code);
    // Both directions are needed because a dative bond counts 0 at its begin and 1 at its end.
    for (bool centre_is_end : {false, true}) {
      const model::TopologyBlock t = centre_is_end ? mol({{0}, {6}, {6}}, {{1, 0, order}, {2, 0, order}})
                                                   : mol({{0}, {6}, {6}}, {{0, 1, order}, {0, 2, order}});
      const auto ev = calc_explicit_valence(t, 0, false, false);
      const std::optional<double> c = model::bond_valence_contribution(order, centre_is_end);
      if (!c) {
        ASSERT_FALSE(ev.has_value()) << model::enum_name(order);
        EXPECT_EQ(ev.error().kind(), "BadBondType");
        // The contribution is empty here, so the comparison below must not be reached.
        continue;
      }
      ASSERT_TRUE(ev.has_value()) << model::enum_name(order);
      // Two equal bonds turn half contributions into whole numbers, so the cast loses nothing: 1.5
      // gives 2 * 1.5 = 3.
      EXPECT_EQ(*ev, static_cast<int32_t>(2 * *c)) << model::enum_name(order) << " end " << centre_is_end;
    }
  }
}

TEST(Valence, PropertyCacheFillsCellsUntilTheFirstFailure) {
  EXPECT_EQ(update_property_cache_strict(model::TopologyBlock::empty()), ValenceCache{});

  // Starts at -1, which neither successful result equals, so a cell that was not written would
  // show up.
  model::SourceAtomValenceFacts cells{-1, -1};
  EXPECT_EQ(calc_atom_valences(star({6}, 3), 0, cells, true), std::make_pair(3, 1));
  EXPECT_EQ(cells, (model::SourceAtomValenceFacts{3, 1}));

  // A failed implicit count leaves the new explicit valence and the old implicit cell.
  cells = {-1, -1};
  EXPECT_FALSE(calc_atom_valences(mol({{1, 2}}), 0, cells, true).has_value());
  EXPECT_EQ(cells, (model::SourceAtomValenceFacts{0, -1}));
  // A failed explicit valence leaves both cells.
  cells = {7, 7};
  // The old 7s differ from the 5 this carbon adds up to, so a value stored before the check would
  // be noticed.
  EXPECT_FALSE(calc_atom_valences(star({6}, 5), 0, cells, true).has_value());
  EXPECT_EQ(cells, (model::SourceAtomValenceFacts{7, 7}));
}

// A query is complex when it leaves the bond order open. Tests on other properties do not count,
// and the position of a lone order test among its siblings makes no difference.
TEST(Valence, ComplexBondOrderQueries) {
  using model::query::BondPredicate;
  using Q = model::query::BondQuery;
  auto order = [](BondOrder o) { return Q::leaf(BondPredicate::Order{o}); };
  // Collects the queries into a vector in argument order. The order matters, since two cases
  // differ in whether the ring test or the order test comes first.
  auto kids = [](auto... qs) {
    std::vector<Q> v;
    (v.push_back(qs), ...);
    return v;
  };
  struct Case {
    const char* what;
    Q query;
    bool complex;
  };
  const Case cases[] = {
      {"one order", order(BondOrder::Single), false},
      {"a set of orders", Q::leaf(BondPredicate::OrderIn{{BondOrder::Single, BondOrder::Double}}), true},
      {"a negated order", Q::not_(order(BondOrder::Double)), true},
      {"either of two orders", Q::or_(kids(order(BondOrder::Single), order(BondOrder::Double))), true},
      {"an order and a ring test",
       Q::and_(kids(order(BondOrder::Single), Q::leaf(BondPredicate::IsInRing{true}))), false},
      {"a ring test before an order",
       Q::and_(kids(Q::leaf(BondPredicate::IsInRing{true}), order(BondOrder::Single))), false},
      {"an order, then a nested order", Q::and_(kids(order(BondOrder::Single), Q::or_(kids(order(kDouble))))),
       true},
      {"no order at all", Q::leaf(BondPredicate::Any{}), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(has_complex_bond_order_query(c.query), c.complex);
  }

  // Such a bond makes implicit hydrogens meaningless.
  std::vector<model::Atom> atoms{model::Atom::new_(AtomId(0), 6), model::Atom::new_(AtomId(1), 6)};
  std::vector<model::Bond> bonds{model::Bond::new_(BondId(0), AtomId(0), AtomId(1), BondOrder::Single)};
  // The stored order stays Single and only the query admits a double bond. Without the query an
  // explicit valence of 1 would leave this carbon 3 hydrogens; with it the count is 0, and strict
  // mode raises no error.
  bonds[0].rare_for_edit().query = Q::or_(kids(order(BondOrder::Single), order(kDouble)));
  auto topology = *model::TopologyBlock::from_parts(std::move(atoms), std::move(bonds), {}, {});
  EXPECT_EQ(calc_implicit_valence(topology, 0, 1, true, false), 0);
}

// The errors are constructed directly, which reaches alternatives and empty optional fields that
// the calculations above do not produce.
TEST(Valence, ErrorTypesPrintAndChain) {
  ValenceError lookup = ValenceError::PeriodicTableLookup{119, "outer_electrons"};
  EXPECT_EQ(lookup.message(), "periodic-table field outer_electrons is unavailable for atomic number 119");
  EXPECT_EQ(lookup.debug_text(), "PeriodicTableLookup { atomic_number: 119, field: \"outer_electrons\" }");

  ValenceError mismatch =
      ValenceError::AdjacencyEndpointMismatch{AtomId(2), 4, BondId(1), AtomId(0), AtomId(3)};
  EXPECT_EQ(mismatch.message(),
            "adjacency for atom 2 references neighbor row 4 through bond 1, but that bond has endpoints 0-3");
  // The pretty form puts each field on its own line, in declaration order.
  const std::string pretty = mismatch.debug_text(true);
  size_t at = 0;
  for (const char* field :
       {"\n    atom: ", "\n    neighbor_atom: 4,", "\n    bond: ", "\n    begin: ", "\n    end: "}) {
    // Searching from the previous hit makes a field that is printed too early count as missing.
    // The line break and indent in each pattern keep "atom: " from matching inside "neighbor_atom:
    // ".
    const size_t next = pretty.find(field, at);
    ASSERT_NE(next, std::string::npos) << field;
    at = next;
  }

  ValenceError overflow = ValenceError::HydrogenCountOverflow{AtomId(1), 2, 3, 4};
  EXPECT_EQ(overflow.message(),
            "hydrogen count overflow at atom 1: explicit=2, implicit=3, neighbor_hydrogens=4");
  EXPECT_EQ(ValenceError(ValenceError::BadBondType{std::nullopt, BondOrder::Unspecified}).debug_text(),
            "BadBondType { bond: None, order: Unspecified }");
  EXPECT_EQ(
      ValenceError(
          ValenceError::InvalidValence{AtomId(0), 8, -1, ValencePhase::Explicit, std::nullopt, "r", "m"})
          .debug_text(),
      "InvalidValence { atom: AtomId(0), atomic_number: 8, formal_charge: -1, phase: Explicit, calculated: "
      "None, reason: \"r\", message: \"m\" }");

  model::TopologyError topo = model::TopologyError::SelfLoopBond{BondId(0), AtomId(3)};
  ValenceError invalid = ValenceError::InvalidTopology{topo};
  EXPECT_EQ(invalid.message(), "invalid topology: bond 0 is a self-loop on atom 3");
  // An error has a cause only if it wraps another one: the topology error is reachable from here,
  // while the table lookup error has none.
  ASSERT_NE(invalid.cause(), nullptr);
  EXPECT_EQ(invalid.cause()->type_name(), "TopologyError");
  EXPECT_EQ(lookup.cause(), nullptr);

  // Wrapping adds one more level. Each level puts its own prefix before the inner message, and the
  // chain is walked one cause at a time from the property cache to the valence error to the
  // topology error.
  PropertyCacheValenceError wrapped = PropertyCacheValenceError::Valence{invalid};
  EXPECT_EQ(wrapped.message(),
            "property-cache valence assignment failed: invalid topology: bond 0 is a self-loop on atom 3");
  ASSERT_NE(wrapped.cause(), nullptr);
  EXPECT_EQ(wrapped.cause()->type_name(), "ValenceError");
  EXPECT_EQ(wrapped.cause()->cause()->type_name(), "TopologyError");
}

}  // namespace
}  // namespace brevantis::valence
