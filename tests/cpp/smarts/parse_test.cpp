/*
 * Drives the SMARTS reader and writer with tables of short texts and compares graphs, error
 * messages and written text. parse() gives the graph and shape() prints a predicate tree compactly
 * enough to sit in a table, while error_of() gives the message of a text that should fail. Most
 * tests go through from_smarts_with_params; a few call the scanner, the labelling of recursive
 * SMARTS or the perception steps directly. The writer's tests send written text back through
 * parse() and use the returned output orders to line up the two graphs. Tests share no state, so
 * each sets its own parameters.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "../../support/small_stack.hpp"
#include "model/properties/property_errors.hpp"
#include "smarts/grammar.hpp"
#include "smarts/parse.hpp"
#include "smarts/scanner.hpp"
#include "smarts/write.hpp"
#include "stereo/legacy_stereo/legacy_stereo.hpp"
#include "valence/valence.hpp"

namespace brevantis::smarts {
namespace {

using model::BondDirection;
using model::BondOrder;
using model::ChiralTag;
using model::query::AtomPredicate;
using model::query::AtomQuery;
using model::query::BondQuery;
using model::query::PredicateOp;
using model::query::QueryGraph;

// A compact form of a tree: leaf names, with And[..], Or[..], Not[..].
template <class L>
std::string shape(const model::query::Predicate<L>& tree) {
  // Atom leaves print their name alone, so C and N both show as AtomType and a count shows no
  // number. Bond leaves print their value as well, since their orders are what the bond tables
  // compare.
  if (const L* leaf = tree.leaf_value()) {
    if constexpr (std::is_same_v<L, AtomPredicate>) {
      return std::string(leaf->name());
    } else {
      return debug_string(*leaf);
    }
  }
  // An inner node prints its operator and then its children in stored order, so And[A, B] and
  // And[B, A] count as different shapes. The recursion goes as deep as the tree.
  std::string out(model::query::enum_name(tree.op()));
  out += '[';
  bool first = true;
  for (const auto& child : tree.children()) {
    if (!first) out += ", ";
    first = false;
    out += shape(child);
  }
  return out + ']';
}

QueryGraph parse(std::string_view text, const SmartsParseParams& params = {}) {
  auto q = from_smarts_with_params(text, params);
  // A text that does not parse fails the test here and hands back a graph without atoms.
  EXPECT_TRUE(q.has_value()) << text << ": " << (q ? "" : q.error().message());
  return q ? std::move(*q) : QueryGraph{};
}

std::string error_of(std::string_view text, const SmartsParseParams& params = {}) {
  auto q = from_smarts_with_params(text, params);
  // A text that parses after all returns "parsed", which equals none of the expected messages, so
  // the comparison fails and shows why.
  return q ? std::string("parsed") : q.error().message();
}

struct StructureCase {
  std::string_view smarts;
  size_t atoms;
  size_t bonds;
  std::string_view first_atom;  // shape of atom 0's predicate
};

TEST(SmartsParse, StructureOfTexts) {
  // The rows fix how operators bind: '&' and plain adjacency before ',', and ',' before ';', so
  // [C,N&O] is an Or holding an And while [C,N;O] is an And holding an Or. A double negation
  // cancels, and conditions written side by side nest to the left. H is an element in [2H] and
  // [H+] but a hydrogen count in [H2] and [Hc]. C1CC1C1CC1 uses its digit twice: five chain bonds
  // and two closures make seven.
  const StructureCase cases[] = {
      {"C", 1, 0, "AtomType"},
      {"CCO", 3, 2, "AtomType"},
      {"c1ccccc1", 6, 6, "AtomType"},
      {"*", 1, 0, "Any"},
      {"a", 1, 0, "IsAromatic"},
      {"[#6]", 1, 0, "AtomicNumber"},
      {"[Na]", 1, 0, "AtomicNumber"},
      {"[13C]", 1, 0, "And[AtomType, Isotope]"},
      {"[2H]", 1, 0, "And[AtomicNumber, Isotope]"},
      {"[H+]", 1, 0, "And[AtomicNumber, FormalCharge]"},
      {"[H2]", 1, 0, "HydrogenCount"},
      {"[2*]", 1, 0, "Isotope"},
      {"[13]", 1, 0, "Isotope"},
      {"[12#6]", 1, 0, "And[AtomicNumber, Isotope]"},
      {"[13CH2]", 1, 0, "And[And[AtomType, Isotope], HydrogenCount]"},
      {"[C&N]", 1, 0, "And[AtomType, AtomType]"},
      {"[CN]", 1, 0, "And[AtomType, AtomType]"},
      {"[C,N;O]", 1, 0, "And[Or[AtomType, AtomType], AtomType]"},
      {"[C;N,O]", 1, 0, "And[AtomType, Or[AtomType, AtomType]]"},
      {"[C,N&O]", 1, 0, "Or[AtomType, And[AtomType, AtomType]]"},
      {"[!C]", 1, 0, "Not[AtomType]"},
      {"[!!C]", 1, 0, "AtomType"},
      {"[Hc]", 1, 0, "And[HydrogenCount, AtomType]"},
      {"[R]", 1, 0, "NumAtomRings"},
      {"[r5]", 1, 0, "SmallestRingSize"},
      {"[k5]", 1, 0, "InRingOfSize"},
      {"[r]", 1, 0, "InRing"},
      {"[h]", 1, 0, "HasImplicitHydrogen"},
      {"[x2]", 1, 0, "RingBondCount"},
      {"[z]", 1, 0, "HasHeteroatomNeighbors"},
      {"[Z2]", 1, 0, "NumAliphaticHeteroatomNeighbors"},
      {"[v4]", 1, 0, "TotalValence"},
      {"[X3]", 1, 0, "TotalDegree"},
      {"[d2]", 1, 0, "NonHydrogenDegree"},
      {"[^3]", 1, 0, "HybridizationMatch"},
      {"[D{2-4}]", 1, 0, "Range"},
      {"[C@@]", 1, 0, "And[AtomType, ChiralTagMatch]"},
      {"[C@TH2]", 1, 0, "And[AtomType, And[ChiralTagMatch, ChiralPermutationMatch]]"},
      {"[+0]", 1, 0, "FormalCharge"},
      {"[C;$(C=O)]", 1, 0, "And[AtomType, RecursiveSmarts]"},
      {"C(C)(O)N", 4, 3, "AtomType"},
      {"C.C", 2, 0, "AtomType"},
      {"C1CC1C1CC1", 6, 7, "AtomType"},
      {"C%(123)CC%(123)", 3, 3, "AtomType"},
      {"[CH3:12]", 1, 0, "And[AtomType, HydrogenCount]"},
      {"CCO ethanol", 3, 2, "AtomType"},
      {"", 0, 0, ""},
  };
  for (const StructureCase& c : cases) {
    const QueryGraph q = parse(c.smarts);
    EXPECT_EQ(q.atoms.size(), c.atoms) << c.smarts;
    EXPECT_EQ(q.bonds.size(), c.bonds) << c.smarts;
    // An empty text parses to a graph without atoms, so there is no predicate to print for that
    // row.
    if (!q.atoms.empty()) {
      EXPECT_EQ(shape(q.atoms[0].predicate), c.first_atom) << c.smarts;
      // Every atom has its adjacency row, bonded or not.
      EXPECT_EQ(q.adjacency.size(), q.atoms.size()) << c.smarts;
    }
  }
}

struct ErrorCase {
  std::string_view smarts;
  std::string_view message;
};

TEST(SmartsParse, MalformedTextsFailWithTheirPlace) {
  // Messages about a source byte count from the start of the text, those about an atom primitive
  // from just after the opening bracket: in [C&&N] the second '&' is at 2, and in [$(CX)] the X is
  // at 4. Several rows sit just past a limit: 256 for a byte-sized atomic number, 4294967296 for a
  // 32-bit map number, and a sixth digit in %(123456).
  const ErrorCase cases[] = {
      {"[C", "unclosed bracket at position 0"},
      {"C?C", "unexpected source byte 0x3f at position 1: unexpected character in SMARTS string"},
      {"CH",
       "unexpected source byte 0x48 at position 1: unexpected AtomPrimitive(72) token in molecule SMARTS"},
      {"C%01C", "unexpected source byte 0x30 at position 2: invalid ring closure number"},
      {"C%1", "unexpected end of SMARTS: expected ring closure number"},
      {"C%(123456)C", "unexpected source byte 0x36 at position 8: invalid ring closure number"},
      {"C()C", "unexpected source byte 0x29 at position 2: expected atom expression"},
      {"C(C", "unexpected end of SMARTS: expected close parenthesis"},
      {"C)C", "unexpected source byte 0x29 at position 1: unexpected trailing token in molecule SMARTS"},
      {"C.", "unexpected end of SMARTS: expected atom but reached end"},
      {"C11", "SMARTS parse error: duplicated ring closure 1 bonds atom 0 to itself"},
      {"C1C1", "SMARTS parse error: ring closure 1 duplicates bond between atom 0 and atom 1"},
      {"C1CC", "SMARTS parse error: unclosed ring"},
      {"C&C", "unexpected source byte 0x26 at position 1: expected bond query primitive"},
      {"[]", "invalid atom primitive at position 0: empty atom expression"},
      {"[:1]", "invalid atom primitive at position 0: empty atom expression"},
      {"[C:]", "invalid atom primitive at position 1: unexpected character ':'"},
      {"[C:4294967296]", "invalid atom primitive at position 2: atom map number is out of range"},
      {"[#256]",
       "invalid atom primitive at position 1: atomic number is outside the parser carrier's u8 range"},
      {"[#]", "unexpected end of SMARTS: expected number"},
      {"[^12]", "invalid atom primitive at position 0: hybridization must be in ^0..^5"},
      {"[D{-}]", "invalid atom primitive at position 0: empty atom range"},
      {"[D{2}]", "invalid atom primitive at position 0: expected '-' in atom range"},
      {"[D{2-3]", "invalid atom primitive at position 0: expected '}' to close atom range"},
      {"[C@SP0]", "invalid atom primitive at position 4: chiral permutation cannot be zero"},
      {"[+2147483640]", "invalid atom primitive at position 1: number too large"},
      {"[C!]", "invalid atom primitive at position 1: NOT has no point query"},
      {"[&C]", "invalid atom primitive at position 0: operator '&' has no left operand"},
      {"[C&&N]", "invalid atom primitive at position 2: operator '&' has no left operand"},
      {"[C,]", "invalid atom primitive at position 1: atom expression ends without an operand"},
      {"[C;,N]", "invalid atom primitive at position 2: operator ',' has no left operand"},
      {"[13#300]", "invalid atom primitive at position 3: atomic number is out of range"},
      {"[C@TH3]", "SMARTS parse error: Invalid chiral specification on atom 0"},
      {"[C@OH31]", "SMARTS parse error: Invalid chiral specification on atom 0"},
      {"[$(CO)_0]", "invalid atom primitive at position 6: recursive SMARTS serial number must be nonzero"},
      {"[$(CO)_]", "invalid atom primitive at position 6: recursive SMARTS serial number must be nonzero"},
      {"[$()]", "invalid atom primitive at position 0: recursive SMARTS requires a molecule"},
      {"[$(C=)]",
       "invalid atom primitive at position 0: unexpected end of SMARTS: expected atom but reached end"},
      {"[$(CX)]", "unexpected source byte 0x58 at position 4: unexpected character in SMARTS string"},
      {"[$(CO))]", "invalid atom primitive at position 5: unexpected character ')'"},
      {"CCO xyz", "CXSMARTS parse error: failure parsing CXSMILES extensions"},
  };
  for (const ErrorCase& c : cases) {
    SmartsParseParams params;
    // With names allowed, "xyz" would be read as the name and the text would parse. This row
    // therefore turns names off and is compared with the message built below, not with the one in
    // the table.
    if (c.smarts == "CCO xyz") params.parse_name = false;
    const std::string expected =
        c.smarts == "CCO xyz"
            ? "CXSMARTS parse error: CXSMILES extension does not start with | and parseName=false"
            : std::string(c.message);
    EXPECT_EQ(error_of(c.smarts, params), expected) << c.smarts;
  }
  // The empty text parses with default parameters, so the refusal here comes from the flag alone.
  SmartsParseParams debug;
  debug.debug_parse = true;
  EXPECT_EQ(error_of("", debug), "unsupported SMARTS feature: Bison debug_parse diagnostic output");
}

TEST(SmartsParse, BondsTakeOrderPredicateAndDirection) {
  struct Case {
    std::string_view smarts;
    BondOrder order;
    std::string_view predicate;
    BondDirection direction;
  };
  // An unwritten bond tests for single or aromatic, and the order stored beside the test follows
  // the atoms: Single in CC, Aromatic in cc. With several operands the first one sets the stored
  // order, so C=,#;@C stores Double. Negation changes the test and leaves the stored order and
  // direction, as C!-C and C!/C show. In C-/C the first operand has no direction, and none is
  // stored.
  const Case cases[] = {
      {"CC", BondOrder::Single, "OrderIn([Single, Aromatic])", BondDirection::None},
      {"cc", BondOrder::Aromatic, "OrderIn([Single, Aromatic])", BondDirection::None},
      {"C=C", BondOrder::Double, "Order(Double)", BondDirection::None},
      {"C~C", BondOrder::Unspecified, "Any", BondDirection::None},
      {"C@C", BondOrder::Unspecified, "IsInRing(true)", BondDirection::None},
      {"C!-C", BondOrder::Single, "Not[Order(Single)]", BondDirection::None},
      {"C-,=C", BondOrder::Single, "Or[Order(Single), Order(Double)]", BondDirection::None},
      {"C=,#;@C", BondOrder::Double, "And[Or[Order(Double), Order(Triple)], IsInRing(true)]",
       BondDirection::None},
      {"C/C", BondOrder::Single, "OrderIn([Single, Aromatic])", BondDirection::EndUpRight},
      {"C!/C", BondOrder::Single, "Not[OrderIn([Single, Aromatic])]", BondDirection::EndUpRight},
      {"C-/C", BondOrder::Single, "And[Order(Single), OrderIn([Single, Aromatic])]", BondDirection::None},
      {"C->N", BondOrder::Dative, "Order(Dative)", BondDirection::None},
  };
  for (const Case& c : cases) {
    const QueryGraph q = parse(c.smarts);
    ASSERT_EQ(q.bonds.size(), 1u) << c.smarts;
    EXPECT_EQ(q.bonds[0].bond.order, c.order) << c.smarts;
    EXPECT_EQ(shape(q.bonds[0].predicate), c.predicate) << c.smarts;
    EXPECT_EQ(q.bonds[0].bond.direction, c.direction) << c.smarts;
  }
  // The arrow points at the carbon, so the bond begins at the nitrogen, atom 1, although the
  // carbon is written first.
  const QueryGraph left = parse("C<-N");
  EXPECT_EQ(left.bonds[0].bond.begin.value, 1u);
  EXPECT_EQ(left.bonds[0].bond.end.value, 0u);
}

TEST(SmartsParse, RingClosuresThatRepeatABondAreRefusedInResolvingOrder) {
  // Rings are resolved by ascending number, each number's pairs in text
  // order; the first refused is reported, whether it repeats a chain bond
  // or an earlier closure, and a reused number pairs its digits anew.
  const std::vector<std::pair<std::string_view, std::string_view>> cases = {
      {"C1C1", "ring closure 1 duplicates bond between atom 0 and atom 1"},
      {"C12CC12", "ring closure 2 duplicates bond between atom 0 and atom 2"},
      {"C21CC12", "ring closure 2 duplicates bond between atom 0 and atom 2"},
      {"C1CC1C1C1", "ring closure 1 duplicates bond between atom 3 and atom 4"},
      {"C22.C1C1", "ring closure 1 duplicates bond between atom 1 and atom 2"},
      {"C11.C2C2", "duplicated ring closure 1 bonds atom 0 to itself"},
  };
  // In C12CC12 closure 1 bonds atoms 0 and 2 first, so closure 2 is the repeat. C21CC12 gives the
  // same message with the digits swapped, which shows that the number decides and not the text.
  // C22.C1C1 reports closure 1 although the self-bond of closure 2 stands earlier.
  for (const auto& [smarts, message] : cases) {
    EXPECT_EQ(error_of(smarts), "SMARTS parse error: " + std::string(message)) << smarts;
  }
  // Atom 3 takes both digits, and after the dot it has no chain bond to atom 2. Two chain bonds
  // and the closures 0-3 and 2-3 make four.
  EXPECT_EQ(parse("C1CC2.C12").bonds.size(), 4u);
}

TEST(SmartsParse, RingClosuresChooseTheWrittenBond) {
  struct Case {
    std::string_view smarts;
    size_t begin, end;
    BondOrder order;
    BondDirection direction;
  };
  // A closure begins at the atom whose digit carries the bond symbol, at the closing atom if
  // neither does, and at the opening atom if both do; dative arrows then set the direction by
  // where they point. In C-1CCC/1 the opening side gives order and begin, while the '/' was
  // written at the far end and so turns into EndDownRight. In C1CC<-1 the arrow points at atom 2,
  // so the bond runs from 0 to 2.
  const Case cases[] = {
      {"C1CC1", 2, 0, BondOrder::Single, BondDirection::None},
      {"c1ccccc1", 5, 0, BondOrder::Aromatic, BondDirection::None},
      {"C=1CCC1", 0, 3, BondOrder::Double, BondDirection::None},
      {"C1CCC=1", 3, 0, BondOrder::Double, BondDirection::None},
      {"C=1CCC-1", 0, 3, BondOrder::Double, BondDirection::None},
      {"C/1CCC1", 0, 3, BondOrder::Single, BondDirection::EndUpRight},
      {"C1CCC\\1", 3, 0, BondOrder::Single, BondDirection::EndDownRight},
      {"C-1CCC/1", 0, 3, BondOrder::Single, BondDirection::EndDownRight},
      {"C->1CC1", 0, 2, BondOrder::Dative, BondDirection::None},
      {"C1CC<-1", 0, 2, BondOrder::Dative, BondDirection::None},
      {"C<-1CC1", 2, 0, BondOrder::Dative, BondDirection::None},
  };
  for (const Case& c : cases) {
    const QueryGraph q = parse(c.smarts);
    // Closures are stored after the chain bonds, so in these texts with one ring the closure is
    // the last bond.
    const model::Bond& ring = q.bonds.back().bond;
    EXPECT_EQ(ring.begin.value, c.begin) << c.smarts;
    EXPECT_EQ(ring.end.value, c.end) << c.smarts;
    EXPECT_EQ(ring.order, c.order) << c.smarts;
    EXPECT_EQ(ring.direction, c.direction) << c.smarts;
    // A dative ring bond tests for what it stores, as a chain bond does.
    if (c.order == BondOrder::Dative) {
      EXPECT_EQ(shape(q.bonds.back().predicate), "Order(Dative)") << c.smarts;
    }
  }
}

TEST(SmartsParse, BookkeepingStaysOnlyWithoutCleanup) {
  SmartsParseParams keep;
  keep.skip_cleanup = true;
  const QueryGraph q = parse("C1CC1.[$(CC)]C", keep);
  const auto* closures = q.atoms[0].properties.props.get("_RingClosures");
  ASSERT_NE(closures, nullptr);
  // The graph has chain bonds 0-1, 1-2 and 3-4 in rows 0 to 2, and the closure follows as row 3.
  EXPECT_EQ(**closures->as_int_vector(), std::vector<int32_t>{3});
  // Atom 3 opens the second fragment, after the dot.
  EXPECT_TRUE(q.atoms[3].properties.props.contains("_SmilesStart"));
  // The bond inside the recursive SMARTS counts first.
  EXPECT_EQ(*q.bonds[2].bond.properties.get("_cxsmilesBondIdx")->as_uint(), 4u);
  // The numbers follow the text, not the rows. The closure ends at the third atom and gets 2, the
  // bond inside the brackets gets 3, and the chain bond after it gets 4 although it is stored
  // before the closure.
  EXPECT_EQ(*q.bonds[3].bond.properties.get("_cxsmilesBondIdx")->as_uint(), 2u);
  // The default cleanup leaves these atoms and bonds with no properties at all, including the atom
  // that opened the ring.
  const QueryGraph clean = parse("C1CC1");
  EXPECT_TRUE(clean.atoms[0].properties.props.empty());
  EXPECT_TRUE(clean.bonds[0].bond.properties.empty());
}

TEST(SmartsParse, ChiralityFollowsStorageOrder) {
  // The tag describes the neighbours in stored order, not the sign in the text: @@ at the start of
  // the text and @ after the fluorine both come out as TetrahedralCcw.
  EXPECT_EQ(parse("[C@@H](F)(Cl)Br").atoms[0].properties.chiral_tag, ChiralTag::TetrahedralCcw);
  EXPECT_EQ(parse("F[C@H](Cl)Br").atoms[1].properties.chiral_tag, ChiralTag::TetrahedralCcw);
  EXPECT_EQ(parse("C[C@]1(F)CC1").atoms[1].properties.chiral_tag, ChiralTag::TetrahedralCcw);
  // Three neighbours, one of them through a ring closure: without a hydrogen
  // one more swap is counted, at the start of the text or not.
  EXPECT_EQ(parse("C[C@]1CCC1").atoms[1].properties.chiral_tag, ChiralTag::TetrahedralCcw);
  EXPECT_EQ(parse("C[C@H]1CCC1").atoms[1].properties.chiral_tag, ChiralTag::TetrahedralCw);
  EXPECT_EQ(parse("[C@]1(C)CCC1").atoms[0].properties.chiral_tag, ChiralTag::TetrahedralCw);
  // A tetrahedral permutation is folded into the tag: TH2 gives Cw, bare TH gives Ccw, and the
  // number is not kept on the atom. The predicate still tests for it, as the shape of [C@TH2] in
  // the table above shows.
  const QueryGraph th = parse("[C@TH2]");
  EXPECT_EQ(th.atoms[0].properties.chiral_tag, ChiralTag::TetrahedralCw);
  EXPECT_FALSE(th.atoms[0].properties.rare().chiral_permutation.has_value());
  EXPECT_EQ(parse("[C@TH]").atoms[0].properties.chiral_tag, ChiralTag::TetrahedralCcw);
  EXPECT_EQ(parse("[C@OH30]").atoms[0].properties.chiral_tag, ChiralTag::Octahedral);
}

TEST(SmartsParse, CarrierFollowsTheOperands) {
  // Gives the atom stored next to the predicate. It is returned by value because the graph it
  // comes from is a temporary.
  const auto carrier = [](std::string_view s) { return parse(s).atoms[0]; };
  // C or N names no single element, so the stored atom has atomic number 0. After ';' the carbon
  // stays, but the H1 does not reach the stored hydrogen count.
  EXPECT_EQ(carrier("[C,N]").identity.atomic_number(), 0);
  EXPECT_EQ(carrier("[C;H1]").identity.atomic_number(), 6);
  EXPECT_EQ(carrier("[C;H1]").properties.explicit_hydrogens, 0);
  const auto ch3 = carrier("[CH3+]");
  EXPECT_EQ(ch3.properties.explicit_hydrogens, 3);
  EXPECT_EQ(ch3.properties.formal_charge, 1);
  EXPECT_EQ(carrier("[!C]").identity.atomic_number(), 0);
  // Operands that disagree cancel: +1 and -1 leave 0, while two equal charges keep 1.
  EXPECT_EQ(carrier("[C+&-]").properties.formal_charge, 0);
  EXPECT_EQ(carrier("[C+&+]").properties.formal_charge, 1);
  // Counts of 2 and 3 also cancel to 0, but having named hydrogens at all still sets no_implicit.
  const auto h = carrier("[CH2&H3]");
  EXPECT_EQ(h.properties.explicit_hydrogens, 0);
  EXPECT_TRUE(h.properties.no_implicit);
  EXPECT_EQ(carrier("[13C]").properties.rare().isotope, std::optional<uint16_t>(13));
  // Without an element the isotope lives in the predicate alone.
  EXPECT_FALSE(carrier("[13]").properties.rare().isotope.has_value());
  EXPECT_EQ(carrier("[C:007]").properties.rare().atom_map, std::optional<uint32_t>(7));
  // 200 fits the byte that the predicate tests, so the text parses, yet it is no element.
  EXPECT_FALSE(carrier("[#200]").identity.is_element());
}

TEST(SmartsParse, RecursiveSmartsCarryTheirQuery) {
  const QueryGraph q = parse("[$(CO)_101]");
  const auto* leaf = q.atoms[0].predicate.leaf_value();
  ASSERT_NE(leaf, nullptr);
  // The reference points into the query held by q, so q has to stay alive while rq is read.
  const auto& rq = *std::get<AtomPredicate::RecursiveSmarts>(leaf->leaf).value;
  EXPECT_EQ(rq.serial_number, 101u);
  ASSERT_TRUE(rq.source_smarts);
  // The kept source leaves off the serial number, which has its own field.
  EXPECT_EQ(*rq.source_smarts, "$(CO)");
  EXPECT_EQ(rq.query_graph->atoms.size(), 2u);
  EXPECT_EQ(rq.query_graph->bonds.size(), 1u);
  // Equal bodies share a serial number, and automatic numbering starts at 100, so both atoms carry
  // 100 and not 100 and 101.
  const QueryGraph labelled = parse("[$(CO)]-[$(CO)]");
  for (const auto& atom : labelled.atoms) {
    EXPECT_EQ(std::get<AtomPredicate::RecursiveSmarts>(atom.predicate.leaf_value()->leaf).value->serial_number,
              100u);
  }
}

TEST(SmartsParse, LongBracketAtomsAreReadWhole) {
  // Bracket atoms of 254 to 256 bytes once their body's serial number is
  // added (255 and more is past what an item says of its own length), and a
  // longer one, between other atoms and ring closures.
  for (const size_t n : {245, 246, 247, 400}) {
    const std::string body(n, 'C');
    const QueryGraph q = parse("N[$(" + body + ")]1CC1O");
    // N, the bracket atom, two carbons and O. Four chain bonds and the closure from atom 1 to atom
    // 3 make five bonds.
    ASSERT_EQ(q.atoms.size(), 5u) << n;
    EXPECT_EQ(q.bonds.size(), 5u) << n;
    const auto* leaf = q.atoms[1].predicate.leaf_value();
    ASSERT_NE(leaf, nullptr) << n;
    const auto& rq = *std::get<AtomPredicate::RecursiveSmarts>(leaf->leaf).value;
    EXPECT_EQ(*rq.source_smarts, "$(" + body + ")") << n;
    EXPECT_EQ(rq.query_graph->atoms.size(), n);
    // Each body is read with its serial number, "_100", after it.
    EXPECT_EQ(error_of("[$(" + body + ")]C[$(" + body + ")]?"), "unexpected source byte 0x3f at position " +
                                                                    std::to_string(2 * n + 19) +
                                                                    ": unexpected character in SMARTS string")
        << n;
  }
}

TEST(SmartsParse, RecursiveSmartsLabels) {
  EXPECT_EQ(label_recursive_smarts("[$(CO)]-[$(CN)]"), "[$(CO)_100]-[$(CN)_101]");
  // A body is numbered once it is complete, so the inner one gets 100 and the outer one, which
  // closes later, gets 101.
  EXPECT_EQ(label_recursive_smarts("[$([$(C)]O)]"), "[$([$(C)_100]O)_101]");
  // A number that is already written is kept and no second one is added.
  EXPECT_EQ(label_recursive_smarts("[$(CO)_7]"), "[$(CO)_7]");
  // A text whose parentheses do not balance comes back unchanged, and reporting it is left to the
  // parser.
  EXPECT_EQ(label_recursive_smarts("C)[$(CO)]"), "C)[$(CO)]");
}

TEST(SmartsParse, NameCxBlockAndReplacements) {
  // Blanks on both sides are trimmed from the name; a tab separates it just as a space does.
  const QueryGraph named = parse("CCO \t ethanol  ");
  EXPECT_EQ((*named.props.get("_Name")->as_string())->view(), "ethanol");
  const QueryGraph tab = parse("CCO\tname");
  EXPECT_EQ((*tab.props.get("_Name")->as_string())->view(), "name");
  // With CX blocks off, a bar has no special meaning and the rest of the line is the name, bars
  // included.
  SmartsParseParams no_cx;
  no_cx.allow_cxsmiles = false;
  EXPECT_EQ((*parse("CCO |x|", no_cx).props.get("_Name")->as_string())->view(), "|x|");
  // With names off and lenient reading, the leftover text is dropped without an error; under the
  // strict default the same text fails.
  SmartsParseParams lenient;
  lenient.parse_name = false;
  lenient.strict_cxsmiles = false;
  EXPECT_FALSE(parse("CCO xyz", lenient).props.contains("_Name"));
  // With names and blocks both off nothing may follow the SMARTS, so the space itself is the
  // unexpected byte, at 3.
  SmartsParseParams plain;
  plain.allow_cxsmiles = false;
  plain.parse_name = false;
  EXPECT_EQ(error_of("CCO name", plain),
            "unexpected source byte 0x20 at position 3: unexpected character in SMARTS string");
  SmartsParseParams replace;
  // Keys apply in key order, each once: "XC" finds nothing left to replace.
  replace.replacements = {{"X", "[#6]"}, {"XC", "N"}};
  // X becomes [#6] first, giving "[#6]CO" with three atoms; had XC applied, there would be two.
  const QueryGraph replaced = parse("XCO", replace);
  EXPECT_EQ(replaced.atoms.size(), 3u);
  EXPECT_EQ(shape(replaced.atoms[0].predicate), "AtomicNumber");
  // Control bytes at either end are blanks; bytes past ASCII are read, and
  // refused, where they stand.
  EXPECT_EQ(parse("\x01\x1f"
                  "CC\x1f\x01")
                .atoms.size(),
            2u);
  // Places count after the leading blanks are gone, so 0xff stands at 0 although it was byte 1.
  // The literals are split because C is a hex digit and would otherwise be read as part of the
  // escape before it.
  EXPECT_EQ(error_of("\x01\xff"
                     "CC"),
            "unexpected source byte 0xff at position 0: unexpected character in SMARTS string");
  EXPECT_EQ(error_of("\x01"
                     "CC\x80\x1f"),
            "unexpected source byte 0x80 at position 2: unexpected character in SMARTS string");
}

TEST(SmartsParse, DirectionsGiveDoubleBondStereo) {
  struct Case {
    std::string_view smarts;
    model::BondStereo stereo;
  };
  // In C(\F)=C/F the fluorine is written after its carbon instead of before it, which reverses the
  // sense of the mark, so '\' there equals '/' in F/C. A mark on one side alone fixes nothing,
  // hence None for FC=C/F.
  const Case cases[] = {{"F/C=C/F", model::BondStereo::Trans},
                        {"F/C=C\\F", model::BondStereo::Cis},
                        {"C(\\F)=C/F", model::BondStereo::Trans},
                        {"FC=C/F", model::BondStereo::None}};
  for (const Case& c : cases) {
    const QueryGraph q = parse(c.smarts);
    for (const auto& qb : q.bonds) {
      if (qb.bond.order == BondOrder::Double) {
        EXPECT_EQ(qb.bond.stereo, c.stereo) << c.smarts;
      }
    }
  }
  const QueryGraph q = parse("F/C=C/F");
  // The reference atoms are the two fluorines, one for each end of the double bond.
  EXPECT_EQ(q.bonds[1].bond.stereo_atoms, (std::vector<AtomId>{AtomId(0), AtomId(3)}));
}

TEST(SmartsParse, MergedHydrogensBecomeCounts) {
  SmartsParseParams merge;
  merge.merge_hs = true;
  struct Case {
    std::string_view smarts;
    size_t atoms;
    std::string_view first_atom;
  };
  // A plain [#1] with a heavy neighbour is dropped and becomes a condition on that neighbour, one
  // condition for each hydrogen. It stays an atom when it has an isotope, when it is one choice
  // among several, or when its neighbour is a hydrogen too, as in [#1][#1].
  const Case cases[] = {
      {"C[#1]", 1, "And[AtomType, Not[HydrogenCount]]"},
      {"[#1]C[#1]", 1, "And[And[AtomType, Not[HydrogenCount]], Not[HydrogenCount]]"},
      {"[#1][#1]", 2, "AtomicNumber"},
      {"[2#1]C", 2, "And[AtomicNumber, Isotope]"},
      {"[#1,#6]C", 2, "Or[AtomicNumber, AtomicNumber]"},
  };
  for (const Case& c : cases) {
    const QueryGraph q = parse(c.smarts, merge);
    EXPECT_EQ(q.atoms.size(), c.atoms) << c.smarts;
    EXPECT_EQ(shape(q.atoms[0].predicate), c.first_atom) << c.smarts;
    // Removing atoms renumbers the rest, and the adjacency must shrink with them.
    EXPECT_EQ(q.adjacency.size(), q.atoms.size()) << c.smarts;
  }
  // Merging also reaches into recursive bodies: C[#1] inside the brackets is left with one atom.
  // The recursive test is the second operand of ';', hence children()[1].
  const QueryGraph nested = parse("[C;$(C[#1])]", merge);
  const auto& rq =
      *std::get<AtomPredicate::RecursiveSmarts>(nested.atoms[0].predicate.children()[1].leaf_value()->leaf)
          .value;
  EXPECT_EQ(rq.query_graph->atoms.size(), 1u);

  // Groups past a merged hydrogen follow their atoms to the new numbers.
  const QueryGraph grouped = parse("[#1]C.CC |SgD:2,3:P:v::::|", merge);
  // The hydrogen was atom 0, so its removal moves atoms 2 and 3, the members of the group, down to
  // 1 and 2.
  ASSERT_EQ(grouped.substance_groups.size(), 1u);
  EXPECT_EQ(grouped.substance_groups[0].atoms, (std::vector<AtomId>{AtomId(1), AtomId(2)}));
}

TEST(SmartsParse, DeepNestingIsRefusedNotOverflowed) {
  // Builds C(C(C...)) with 5000 open branches: one atom at the start and one for each branch.
  std::string branches = "C";
  for (int i = 0; i < 5000; ++i) branches += "(C";
  for (int i = 0; i < 5000; ++i) branches += ")";
  EXPECT_EQ(parse(branches).atoms.size(), 5001u);
  // No atom follows the first parenthesis, yet the message is about depth, so the depth is checked
  // before the missing atom is noticed.
  std::string deeper = "C" + std::string(20000, '(');
  EXPECT_EQ(error_of(deeper), "SMARTS parse error: nesting is deeper than 10000 levels");
  const auto nested = [](int levels) {
    std::string text;
    for (int i = 0; i < levels; ++i) text += "[$(";
    text += "C";
    for (int i = 0; i < levels; ++i) text += ")]";
    return text;
  };
  // 256 levels is the deepest accepted and 257 the first refused. The outer graph keeps one atom
  // however deep the bodies go.
  EXPECT_EQ(parse(nested(256)).atoms.size(), 1u);
  EXPECT_EQ(error_of(nested(257)), "SMARTS parse error: recursive SMARTS nesting is deeper than 256 levels");
}

TEST(SmartsParse, DeepestRecursionParsesAndWritesOnASmallStack) {
  const auto nested = [](int levels) {
    std::string text;
    for (int i = 0; i < levels; ++i) text += "[$(";
    text += "C";
    for (int i = 0; i < levels; ++i) text += ")]";
    return text;
  };
  size_t depth = 0;
  std::string innermost;
  std::string written;
  std::string refused;
  std::string dropped;
  // 256 KiB over 256 levels leaves 1 KiB for each, which plain recursion through the reader or
  // writer would soon use up. Results are copied to the variables outside so the checks run on the
  // normal stack; the query itself is also destroyed on the small one.
  brevantis::testing::run_on_small_stack(256 * 1024, [&] {
    auto q = from_smarts(nested(256));
    // Returning early leaves depth at 0, so the checks after the run report the failure.
    if (!q) return;
    const QueryGraph* level = &*q;
    // Goes down one body at a time in a loop and not by recursion, to spare the stack under test.
    // It ends at the first leaf that is not a recursive SMARTS, here the C in the middle, and the
    // pointer stays good because q owns the levels.
    while (const AtomPredicate* leaf = level->atoms[0].predicate.leaf_value()) {
      const auto* rq = std::get_if<AtomPredicate::RecursiveSmarts>(&leaf->leaf);
      if (rq == nullptr) break;
      ++depth;
      level = rq->value->query_graph.get();
    }
    innermost = shape(level->atoms[0].predicate);
    auto text = write_query_smarts(*q, {});
    written = text ? text->text : text.error().message();
    refused = error_of(nested(257));
    // A failure after the bodies were built drops them on this stack too.
    dropped = error_of(nested(256) + "(");
  });
  EXPECT_EQ(depth, 256u);
  EXPECT_EQ(innermost, "AtomType");
  EXPECT_EQ(written, nested(256));
  EXPECT_EQ(refused, "SMARTS parse error: recursive SMARTS nesting is deeper than 256 levels");
  EXPECT_EQ(dropped, "unexpected end of SMARTS: expected atom expression");
}

TEST(SmartsParse, RecursiveBodiesReportTheirErrorsInTextOrder) {
  // The first faulty part in the text wins, whether it is a primitive, a body or something after
  // the bracket. Each level of recursion puts its own "invalid atom primitive" in front, so a body
  // inside a body shows it twice.
  const ErrorCase cases[] = {
      {"[D{2}$(C=)]", "invalid atom primitive at position 0: expected '-' in atom range"},
      {"[$(C=)D{2}]",
       "invalid atom primitive at position 0: unexpected end of SMARTS: expected atom but reached end"},
      {"[$(C=)]C(",
       "invalid atom primitive at position 0: unexpected end of SMARTS: expected atom but reached end"},
      {"C=[$(CC)]-[$(C[$(C=)])]",
       "invalid atom primitive at position 0: invalid atom primitive at position 0: unexpected end of "
       "SMARTS: "
       "expected atom but reached end"},
      // Serial numbers are added before parsing: the second "$" stands at 8.
      {"[$(C)$(C1)]", "invalid atom primitive at position 8: SMARTS parse error: unclosed ring"},
  };
  for (const ErrorCase& c : cases) EXPECT_EQ(error_of(c.smarts), c.message) << c.smarts;
}

TEST(SmartsScanner, TokensPrintTheirPayload) {
  SmartsScanner s;
  // The scanner needs a zero byte after the text, and `end` is the index of that byte, so the
  // terminator is not counted as input.
  s.text = std::string("[Cl]C\\\\C") + '\0';
  s.end = s.text.size() - 1;
  const auto tokens = scan_smarts(s);
  ASSERT_TRUE(tokens.has_value());
  std::vector<std::string> printed;
  for (const auto& t : *tokens) printed.push_back(format_token(t, s.text));
  // Two backslashes in the text make a single bond token, printed as 92, the ASCII code of the
  // backslash. A start token and an end token enclose the rest.
  EXPECT_EQ(printed, (std::vector<std::string>{"Start(0)", "AtomOpen", "OrganicElement(\"Cl\")", "AtomClose",
                                               "OrganicElement(\"C\")", "BondSpec(92)",
                                               "OrganicElement(\"C\")", "EndOfStream"}));
}

}  // namespace
}  // namespace brevantis::smarts

namespace brevantis::smarts {
namespace {

TEST(SmartsWrite, ParsedQueriesWriteBackToTheSameQuery) {
  struct Case {
    std::string_view smarts;
    std::string_view written;
  };
  // Where the two columns differ, the writer has put the query in its own form. A ';' becomes '&'
  // when neither side holds an Or, as in [!C;!N], but stays in [C,N;H1], since '&' would bind to N
  // alone. The last two rows start at different atoms and still give one text.
  const Case cases[] = {
      {"CCO", "CCO"},
      {"c1ccccc1", "c1ccccc1"},
      {"C-C=C#N", "C-C=C#N"},
      {"[#6]", "[#6]"},
      {"[!R]", "[!R]"},
      {"C=,#;@C", "C=,#;@C"},
      {"[C,N;H1]", "[C,N;H1]"},
      {"[C&N]", "[C&N]"},
      {"[!C;!N]", "[!C&!N]"},
      {"[13C]", "[C&13*]"},
      {"[CH3+]", "[C&H3&+]"},
      {"[D{2-4}]", "[D{2-4}]"},
      {"[$(CO)]C", "[$(CO)]C"},
      {"C(C)(O)N", "C(C)(O)N"},
      {"C1CC1C1CC1", "C1CC1C1CC1"},
      {"C.O", "C.O"},
      {"[C:4]~[N:5]", "[C:4]~[N:5]"},
      {"C!@C", "C!@C"},
      {"F/C=C/F", "F/C=C/F"},
      {"C->N", "C->N"},
      {"[se]", "[se]"},
      {"*", "*"},
      {"[^3;X4]", "[^3&X4]"},
      {"F[C@H](Cl)Br", "F[C&@&H1](Cl)Br"},
      {"[C@@H](F)(Cl)Br", "F[C&@&H1](Cl)Br"},
  };
  for (const Case& c : cases) {
    const QueryGraph first = parse(c.smarts);
    const auto written = write_query_smarts(first, {});
    ASSERT_TRUE(written.has_value()) << c.smarts << ": " << written.error().message();
    EXPECT_EQ(written->text, c.written) << c.smarts;
    EXPECT_EQ(written->atom_output_order.size(), first.atoms.size()) << c.smarts;
    const QueryGraph again = parse(written->text);
    ASSERT_EQ(again.atoms.size(), first.atoms.size()) << c.smarts;
    ASSERT_EQ(again.bonds.size(), first.bonds.size()) << c.smarts;
    for (size_t i = 0; i < again.atoms.size(); ++i) {
      // atom_output_order[i] is the source row of the i-th written atom. The second graph's rows
      // follow the written text, so they have to be looked up through it; bonds work the same way
      // below.
      const auto& source = first.atoms[written->atom_output_order[i]];
      EXPECT_EQ(shape(again.atoms[i].predicate), shape(source.predicate)) << c.smarts;
      EXPECT_EQ(again.atoms[i].properties.chiral_tag, source.properties.chiral_tag) << c.smarts;
    }
    for (size_t i = 0; i < again.bonds.size(); ++i) {
      EXPECT_EQ(shape(again.bonds[i].predicate), shape(first.bonds[written->bond_output_order[i]].predicate))
          << c.smarts;
    }
  }
}

TEST(SmartsWrite, UnwritableQueriesFail) {
  QueryGraph q = parse("CC");
  // The leaf is put in by hand: the reader places a permutation beside a tag test, and alone it
  // has no SMARTS spelling.
  q.atoms[0].predicate = AtomQuery::leaf(AtomPredicate::ChiralPermutationMatch{2});
  const auto refused = write_query_smarts(q, {});
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().message(),
            "Can't write smarts for this query atom type: ChiralPermutationMatch(2)");
  QueryGraph rooted = parse("CC");
  SmartsWriteParams params;
  // Two atoms make 0 and 1 the valid roots, so 2 is the first index refused.
  params.rooted_at_atom = 2;
  EXPECT_EQ(write_query_smarts(rooted, params).error().message(), "rooted atom index 2 is out of range");
  params.rooted_at_atom = 1;
  EXPECT_EQ(write_query_smarts(rooted, params)->text, "CC");
  // The text reads CC from either end; the order is what shows that writing began at atom 1.
  EXPECT_EQ(write_query_smarts(rooted, params)->atom_output_order, (std::vector<size_t>{1, 0}));
}

// The writer leaves queries with tags alone unperceived: the run on their
// carrier changes no tag, hydrogen count or bond record the walk reads.
TEST(SmartsWrite, QueriesWithTagsAloneNeedNoPerception) {
  for (const char* smarts :
       {"C[C@H](F)Cl", "C[C@@H]1CC[C@H](C)CC1", "N[C@@H](C)C(=O)O", "F[C@]12CC[C@@H](C1)C2", "[C@H](F)(Cl)Br",
        "Cl[Pt@SP1](Cl)([NH3])[NH3]", "C[N@](CC)C"}) {
    SCOPED_TRACE(smarts);
    const QueryGraph q = parse(smarts);
    // The rest of the loop tests what this answer promises, so a query that does not qualify stops
    // the test here.
    ASSERT_TRUE(perception_reads_only_atom_tags(q));
    model::TopologyBlock carrier = *query_carrier(q, false);
    // Perception edits the carrier in place, so the copy to compare with has to be taken first.
    const model::TopologyBlock before = carrier.clone();
    // The valences are worked out before the stereo step because that step takes them as an
    // argument.
    const auto valences = valence::update_property_cache_lenient(carrier);
    ASSERT_TRUE(valences.has_value());
    std::optional<rings::RingInfo> found;
    std::vector<stereo::ValenceFactUpdate> updates;
    ASSERT_TRUE(stereo::legacy_stereo::assign_stereochemistry_impl(
        carrier, *valences, rings::RingInfo{}, std::nullopt, std::nullopt, false, false, found, updates));
    // The run hands back its changes to valence facts in this list; an empty one means that it
    // asked for none.
    EXPECT_TRUE(updates.empty());
    for (size_t i = 0; i < carrier.atom_count(); ++i) {
      const model::AtomProperties& was = before.atoms()[i].properties;
      const model::AtomProperties& is = carrier.atoms()[i].properties;
      EXPECT_EQ(is.chiral_tag, was.chiral_tag) << i;
      EXPECT_EQ(is.explicit_hydrogens, was.explicit_hydrogens) << i;
      EXPECT_EQ(is.no_implicit, was.no_implicit) << i;
    }
    for (size_t j = 0; j < carrier.bond_count(); ++j) {
      const model::Bond& was = before.bonds()[j];
      const model::Bond& is = carrier.bonds()[j];
      EXPECT_EQ(is.direction, was.direction) << j;
      EXPECT_EQ(is.stereo, was.stereo) << j;
      EXPECT_EQ(is.stereo_atoms, was.stereo_atoms) << j;
    }
  }
  // Direction marks on bonds need more than the atoms' tags, so this query must not take the
  // shortcut.
  EXPECT_FALSE(perception_reads_only_atom_tags(parse("F/C=C/F")));
}

// Stereo the query's source left unperceived is perceived before the walk,
// on the query's one drawing: a query drawn twice without the mark of
// perception does not say which drawing to perceive on.
TEST(SmartsWrite, UnperceivedStereoNeedsOneDrawing) {
  QueryGraph drawn = parse("CC");
  // Both sets have a row for each of the two atoms, so each could be used by itself; having one 2D
  // and one 3D set is what makes the choice ambiguous.
  drawn.conformers_2d.push_back(model::Conformer2D{0, {{0.0, 0.0}, {1.0, 0.0}}, {}});
  model::Conformer3D spatial;
  spatial.coordinates = {{0.0, 0.0, 0.0}, {1.0, 0.0, 0.0}};
  drawn.conformers_3d.push_back(spatial);
  const auto refused = write_query_smarts(drawn, {});
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().message(),
            "SMARTS canonical traversal: CX coordinate selection is ambiguous (1 2D and 1 3D sets)");
  // The mark says that stereo is already perceived, so no drawing has to be chosen and the same
  // query is written.
  ASSERT_TRUE(drawn.props.insert("_StereochemDone", model::properties::PropertyValue::from_bool(true)));
  EXPECT_EQ(write_query_smarts(drawn, {})->text, "CC");
}

}  // namespace
}  // namespace brevantis::smarts
