/*
 * Checks the plain atom and bond records: enum names and codes, default values, and who owns the
 * storage behind their fields. Most ownership tests are tables of small functions that set one
 * field, run through a shared routine that copies, moves and assigns the record and compares the
 * results. Rarely used fields sit in a separately allocated box, read through rare() and written
 * through rare_for_edit() or set_rare(). The tests fix when that box is made, that copies do not
 * share it, and that a blank box compares equal to none.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <new>
#include <utility>

#include "model/atom.hpp"
#include "model/bond.hpp"
#include "model/codes.hpp"
#include "model/properties/property_errors.hpp"
#include "model/properties/property_value.hpp"

namespace brevantis::model {
namespace {

TEST(Vocabularies, CodesAndNames) {
  EXPECT_EQ(enum_name(ChiralTag::Octahedral), "Octahedral");
  EXPECT_EQ(code(ChiralTag::TrigonalBipyramidal), 7);
  EXPECT_EQ(enum_name(Hybridization::Sp3d2), "Sp3d2");
  EXPECT_EQ(code(Hybridization::Other), 8);
  EXPECT_EQ(enum_name(BondDirection::EitherDouble), "EitherDouble");
  EXPECT_EQ(enum_name(BondStereo::AtropCcw), "AtropCcw");
  EXPECT_EQ(enum_name(StereoGroupKind::And), "And");
  EXPECT_EQ(enum_name(PropertyValueKind::StringVector), "StringVector");

  // A bond order has two spellings: enum_name gives the enumerator and symbolic_name an upper-case
  // form that is not a mere case change, as OneAndHalf against ONEANDAHALF shows.
  EXPECT_EQ(enum_name(BondOrder::OneAndHalf), "OneAndHalf");
  EXPECT_EQ(symbolic_name(BondOrder::OneAndHalf), "ONEANDAHALF");
  EXPECT_EQ(symbolic_name(*bond_order_from_code(18)), "DATIVEL");
  EXPECT_EQ(symbolic_name(*bond_order_from_code(19)), "DATIVER");
  EXPECT_EQ(enum_name(*bond_order_from_code(21)), "Zero");

  // Codes outside a vocabulary give an empty optional, not a fallback value. The limits are tight:
  // order 21 is accepted above and 22 refused, and hybridization 8 is Other while 9 is refused.
  EXPECT_FALSE(bond_order_from_code(22).has_value());
  EXPECT_FALSE(chiral_tag_from_code(9).has_value());
  EXPECT_FALSE(bond_stereo_from_code(8).has_value());
  EXPECT_FALSE(bond_direction_from_code(7).has_value());
  EXPECT_FALSE(hybridization_from_code(9).has_value());
}

TEST(AtomRecord, NewAtomDefaults) {
  Atom atom = Atom::new_(AtomId(3), 8);
  const AtomProperties& p = atom.properties;
  EXPECT_EQ(atom.id, AtomId(3));
  EXPECT_EQ(atom.element, 8);
  // Both valence facts start at -1, so a blank atom differs from one whose valence was set to 0.
  EXPECT_EQ(p.source_valence_facts.explicit_valence, -1);
  EXPECT_EQ(p.source_valence_facts.implicit_valence, -1);
  EXPECT_FALSE(p.rare_fields.made());
  const AtomRareFields& r = p.rare();
  // These are optionals, so the test is for presence, not value: an isotope or parity set to 0
  // would count as set and fail here. Reading them through rare() works although no box has been
  // made.
  EXPECT_FALSE(r.chiral_permutation || r.mol_parity || r.mol_inversion_flag || r.isotope || r.atom_map ||
               r.pdb_residue_info || r.template_attachment_order);
  EXPECT_EQ(p.chiral_tag, ChiralTag::Unspecified);
  EXPECT_EQ(p.hybridization, Hybridization::Unspecified);
  EXPECT_TRUE(p.props.empty());
}

// Blank records are made in storage that earlier records used; every field
// must be set by the constructor, whatever bytes the storage held.
template <class Record>
Record blank_over(unsigned char fill) {
  // Placement new needs storage aligned for Record, which a plain byte array does not promise.
  alignas(Record) unsigned char storage[sizeof(Record)];
  std::memset(storage, fill, sizeof storage);
  // Keeps the fill: the compiler may otherwise drop it as overwritten.
  asm volatile("" : : "r"(storage) : "memory");
  // A field the constructor forgot would keep the fill bytes. That shows only if the record's
  // default constructor is user-provided, since Record() zeroes the object first when it is not.
  Record* record = new (storage) Record();
  // The record must be moved out before its storage goes away, and its destructor called by hand,
  // because nothing else ends the life of an object made by placement new.
  Record out = std::move(*record);
  record->~Record();
  return out;
}

TEST(BlankRecords, DoNotDependOnTheStorageTheyAreMadeIn) {
  for (unsigned char fill : {0x00, 0x5a, 0xff}) {
    EXPECT_EQ(blank_over<Atom>(fill), Atom::new_(AtomId(0), 0)) << int(fill);
    // Blank bonds are compared with one made over zeroed storage. For fill 0x00 that compares like
    // with like, so the order and id are also checked against fixed values.
    const Bond bond = blank_over<Bond>(fill);
    EXPECT_EQ(bond, blank_over<Bond>(0x00)) << int(fill);
    EXPECT_EQ(bond.order, BondOrder::Unspecified);
    EXPECT_EQ(bond.id, BondId(0));
  }
}

TEST(BondRecord, CisTransStereoNeedsTwoReferences) {
  Bond b = Bond::new_(BondId(0), AtomId(1), AtomId(2), BondOrder::Double);
  // One reference atom is too few for Trans. The refused call leaves the stereo at None, so the
  // check comes before any write.
  auto fail = b.set_stereo(BondStereo::Trans, {AtomId(0)});
  ASSERT_FALSE(fail.has_value());
  EXPECT_EQ(fail.error().message(), "CIS/TRANS bond stereo requires two reference atoms");
  EXPECT_EQ(b.stereo, BondStereo::None);
  EXPECT_TRUE(b.set_stereo(BondStereo::Trans, {AtomId(0), AtomId(3)}).has_value());
  EXPECT_EQ(b.stereo_atoms.size(), 2u);
  // E needs no reference atoms, so an empty list is accepted.
  EXPECT_TRUE(b.set_stereo(BondStereo::E, {}).has_value());
  EXPECT_EQ(b.other_atom(AtomId(2)), AtomId(1));
}

// Each owning field of a record holding storage alone: a copy, a move and
// both assignments must carry it over, and a blank record assigned over it
// must clear it. A field that holds only spare room equals a blank one yet
// still owns storage.
template <class Record>
void check_owned_field(const char* name, const Record& blank, void (*fill)(Record&)) {
  SCOPED_TRACE(name);
  // This copy stays untouched as the yardstick, because the later moves consume copied and
  // copy_assigned.
  Record filled = blank;
  fill(filled);
  Record copied(filled);
  EXPECT_EQ(copied, filled);
  Record copy_assigned = blank;
  copy_assigned = filled;
  EXPECT_EQ(copy_assigned, filled);
  Record moved(std::move(copied));
  EXPECT_EQ(moved, filled);
  Record move_assigned = blank;
  move_assigned = std::move(copy_assigned);
  EXPECT_EQ(move_assigned, filled);
  // The record now owns storage, so assigning a blank over it must release or clear what it held.
  // This line does so by copy assignment, and the temporary below does so by move assignment.
  moved = blank;
  EXPECT_EQ(moved, blank);
  move_assigned = Record(blank);
  EXPECT_EQ(move_assigned, blank);
}

TEST(OwnedFields, EachFieldIsCarriedAndClearedAlone) {
  using AtomFill = void (*)(Atom&);
  // Each function fills one field only, so a field left out of a copy or move cannot hide behind
  // another. ASSERT_TRUE may be used inside because the functions return void; on failure it
  // leaves just that function. In the room-only cases the filled record equals the blank one, so
  // the comparisons cannot tell them apart and what is exercised is the handling of the storage.
  const std::pair<const char*, AtomFill> atom_cases[] = {
      {"tracked hydrogens",
       [](Atom& a) { a.properties.rare_for_edit().tracked_isotopic_hydrogens = {2, 3}; }},
      {"tracked hydrogens, room only",
       [](Atom& a) { a.properties.rare_for_edit().tracked_isotopic_hydrogens.reserve(4); }},
      {"props",
       [](Atom& a) { ASSERT_TRUE(a.properties.props.insert("k", properties::PropertyValue::from_int(1))); }},
      {"pdb residue",
       [](Atom& a) { a.properties.rare_for_edit().pdb_residue_info.emplace().serial_number = 7; }},
      {"attachment order",
       [](Atom& a) {
         a.properties.rare_for_edit().template_attachment_order =
             TemplateAttachmentOrder{{{AtomId(0), "R1"}}};
       }},
  };
  for (const auto& [name, fill] : atom_cases) check_owned_field<Atom>(name, Atom::new_(AtomId(1), 6), fill);

  using BondFill = void (*)(Bond&);
  const std::pair<const char*, BondFill> bond_cases[] = {
      {"stereo atoms", [](Bond& b) { b.stereo_atoms = {AtomId(0), AtomId(3)}; }},
      {"stereo atoms, room only", [](Bond& b) { b.stereo_atoms.reserve(2); }},
      {"properties",
       [](Bond& b) { ASSERT_TRUE(b.properties.insert("k", properties::PropertyValue::from_bool(true))); }},
      {"query",
       [](Bond& b) {
         b.rare_for_edit().query =
             model::query::BondQuery::leaf(model::query::BondPredicate::IsAromatic{true});
       }},
  };
  const Bond blank_bond = Bond::new_(BondId(0), AtomId(1), AtomId(2), BondOrder::Single);
  for (const auto& [name, fill] : bond_cases) check_owned_field<Bond>(name, blank_bond, fill);
}

// The rarely set fields live in a box that only a set value makes: a blank
// value written to a record without one leaves it without one, a copy owns
// its own box, and a box whose fields are blank again equals no box.
TEST(RareFields, BoxedOnlyWhenSetAndEqualToNoneWhenBlankAgain) {
  // With blank true, set writes the field's blank value; otherwise it writes a value that
  // reads_set recognises. A new rare field needs both functions to be covered here.
  struct AtomCase {
    const char* name;
    void (*set)(AtomProperties&, bool blank);
    bool (*reads_set)(const AtomRareFields&);
  };
  const AtomCase atom_cases[] = {
      {"isotope",
       [](AtomProperties& p, bool blank) {
         p.set_rare(&AtomRareFields::isotope, blank ? std::nullopt : std::optional<uint16_t>(13));
       },
       [](const AtomRareFields& r) { return r.isotope == 13; }},
      {"chiral permutation",
       [](AtomProperties& p, bool blank) {
         p.set_rare(&AtomRareFields::chiral_permutation, blank ? std::nullopt : std::optional<uint32_t>(2));
       },
       [](const AtomRareFields& r) { return r.chiral_permutation == 2u; }},
      {"mol parity",
       [](AtomProperties& p, bool blank) {
         // Zero is a set value here, since blank means an empty optional. For temporary_flags
         // further down, which is not optional, zero itself is the blank.
         p.set_rare(&AtomRareFields::mol_parity, blank ? std::nullopt : std::optional<int32_t>(0));
       },
       [](const AtomRareFields& r) { return r.mol_parity == 0; }},
      {"inversion flag",
       [](AtomProperties& p, bool blank) {
         p.set_rare(&AtomRareFields::mol_inversion_flag, blank ? std::nullopt : std::optional<int32_t>(-1));
       },
       [](const AtomRareFields& r) { return r.mol_inversion_flag == -1; }},
      {"atom map",
       [](AtomProperties& p, bool blank) {
         // The largest 32-bit number must survive, so it cannot double as a marker for "no atom
         // map".
         p.set_rare(&AtomRareFields::atom_map, blank ? std::nullopt : std::optional<uint32_t>(UINT32_MAX));
       },
       [](const AtomRareFields& r) { return r.atom_map == UINT32_MAX; }},
      {"temporary flags",
       [](AtomProperties& p, bool blank) {
         p.set_rare(&AtomRareFields::temporary_flags, blank ? 0 : ~uint64_t{0});
       },
       [](const AtomRareFields& r) { return r.temporary_flags == ~uint64_t{0}; }},
      {"tracked hydrogens",
       [](AtomProperties& p, bool blank) {
         p.set_rare(&AtomRareFields::tracked_isotopic_hydrogens,
                    blank ? containers::ThinVector<uint16_t>() : containers::ThinVector<uint16_t>{2});
       },
       [](const AtomRareFields& r) { return r.tracked_isotopic_hydrogens.size() == 1; }},
      {"attachment order",
       [](AtomProperties& p, bool blank) {
         p.set_template_attachment_order(blank ? std::nullopt
                                               : std::optional(TemplateAttachmentOrder{{{AtomId(0), "R1"}}}));
       },
       [](const AtomRareFields& r) { return r.template_attachment_order.has_value(); }},
  };
  const Atom blank_atom = Atom::new_(AtomId(1), 6);
  for (const AtomCase& c : atom_cases) {
    SCOPED_TRACE(c.name);
    Atom atom = blank_atom;
    // The blank write must come first, while no box exists. Once a box is made, blanking its
    // fields does not remove it.
    c.set(atom.properties, true);
    EXPECT_EQ(atom.properties.rare_fields.storage_word(), 0u);
    c.set(atom.properties, false);
    EXPECT_TRUE(c.reads_set(atom.properties.rare()));
    EXPECT_NE(atom, blank_atom);
    // Blanking the copy must not reach the original. The copy still has its box afterwards, yet
    // equals an atom that never had one, so equality looks at the field values and not at the box.
    Atom copy = atom;
    c.set(copy.properties, true);
    EXPECT_TRUE(c.reads_set(atom.properties.rare()));
    EXPECT_TRUE(copy.properties.rare_fields.made());
    EXPECT_EQ(copy, blank_atom);
  }

  Bond bond = Bond::new_(BondId(0), AtomId(1), AtomId(2), BondOrder::Single);
  const Bond blank_bond = bond;
  bond.set_rare(&BondRareFields::temporary_flags, uint64_t{0});
  bond.set_rare(&BondRareFields::query, std::nullopt);
  EXPECT_EQ(bond.rare_fields.storage_word(), 0u);
  // Bit 40 lies above the low 32 bits, so the flags would be lost if they passed through a 32-bit
  // type.
  bond.set_rare(&BondRareFields::temporary_flags, uint64_t{1} << 40);
  Bond copy = bond;
  copy.set_rare(&BondRareFields::temporary_flags, uint64_t{0});
  EXPECT_EQ(bond.rare().temporary_flags, uint64_t{1} << 40);
  EXPECT_EQ(copy, blank_bond);
}

}  // namespace
}  // namespace brevantis::model
