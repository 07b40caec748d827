/*
 * Checks which atoms and bonds count as potential stereo elements and how the row describing one
 * is filled in. Molecules come from SMILES through prepare(), which supplies topology, valences
 * and rings together, and the tests alter copies of them to reach states that the SMILES does not
 * give. Yes-or-no predicates are tested first within each half, then the rows built by
 * atom_stereo_info and bond_stereo_info. Errors are compared by their full text, so a reworded
 * message fails here.
 */
#include "stereo/potential_stereo/potential_stereo_candidates.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../stereo_molecules.hpp"

namespace brevantis::stereo::potential_stereo {
namespace {

using model::BondDirection;
using model::BondStereo;
using model::ChiralTag;
using testing::prepare;
using testing::Prepared;
using testing::with_atom;
using testing::with_bond;

// Works on its own copy, so one prepared molecule can serve several cases. The valences and rings
// stay as prepare() computed them, and an empty permutation overwrites an earlier one.
Prepared with_tag(Prepared m, size_t atom, ChiralTag tag,
                  std::optional<uint32_t> permutation = std::nullopt) {
  m.topology = with_atom(std::move(m.topology), atom, [&](model::Atom& a) {
    a.properties.chiral_tag = tag;
    a.properties.rare_for_edit().chiral_permutation = permutation;
  });
  return m;
}

// The references are atom numbers, first the one on the bond's begin side and then the one on its
// end side. Old references are dropped, so a call without any leaves the stereo value with no
// neighbours named.
Prepared with_stereo(Prepared m, size_t bond, BondStereo stereo, std::vector<size_t> references = {}) {
  m.topology = with_bond(std::move(m.topology), bond, [&](model::Bond& b) {
    b.stereo = stereo;
    b.stereo_atoms.clear();
    for (size_t r : references) b.stereo_atoms.push_back(AtomId(r));
  });
  return m;
}

// Folds the three outcomes into one string, so a caller can expect yes, no or an error message in
// the same way. The rings pointer may be null, which is how the missing-ring error is reached.
std::string tetrahedral(const Prepared& m, size_t atom, const rings::RingInfo* rings) {
  bool validated = false;
  auto result = is_potential_tetrahedral_center(m.topology, m.valences, rings, validated, atom);
  if (!result) return result.error().message();
  return *result ? "yes" : "no";
}

TEST(PotentialStereoCandidates, TetrahedralCentres) {
  struct Case {
    const char* name;
    const char* smiles;
    size_t atom;
    const char* expected;
  };
  // [H][CH](C)O carries one hydrogen as an atom and one implicitly, two like ligands, so the
  // answer is no; deuterium is a different isotope and gives yes. C[PH2+]C passes despite its two
  // hydrogens, unlike the CH2 of propane. A neutral three-coordinate nitrogen passes in a
  // three-membered ring or at a bridgehead but not in an open chain. [PH](C)(C)(C)C fails because
  // four carbons and a hydrogen make five ligands.
  const Case cases[] = {
      {"2-butanol centre", "CC(O)CC", 1, "yes"},
      {"CH2 of propane", "CCC", 1, "no"},
      {"quaternary ammonium", "C[N+](C)(C)CC", 1, "yes"},
      {"three-coordinate phosphorus", "ClP(C)Br", 1, "yes"},
      {"two-coordinate phosphorus with two hydrogens", "C[PH2+]C", 1, "yes"},
      {"two-coordinate carbon", "C=C=C", 1, "no"},
      {"CH with a plain hydrogen atom beside it", "[H][CH](C)O", 1, "no"},
      {"CH with a deuterium atom beside it", "[2H][CH](C)O", 1, "yes"},
      {"tertiary amine", "CN(C)CC", 1, "no"},
      {"aziridine nitrogen", "CN1CC1", 1, "yes"},
      {"bridgehead nitrogen", "C1CN2CCC1CC2", 2, "yes"},
      {"amide nitrogen", "CN(C)C=O", 1, "no"},
      {"sulfoxide", "CS(C)=O", 1, "yes"},
      {"sulfonium", "C[S+](C)C", 1, "yes"},
      {"selenoxide", "C[Se](C)=O", 1, "yes"},
      {"thioether", "CSC", 1, "no"},
      {"five ligands", "[PH](C)(C)(C)C", 0, "no"},
  };
  for (const Case& c : cases) {
    const Prepared m = prepare(c.smiles);
    EXPECT_EQ(tetrahedral(m, c.atom, &m.rings), c.expected) << c.name;
  }
  const Prepared aziridine = prepare("CN1CC1");
  // The answer for this nitrogen depends on its rings, so a null pointer is an error and is not
  // taken to mean no rings.
  EXPECT_EQ(tetrahedral(aziridine, 1, nullptr),
            "invalid ring information: ring information is unavailable for nitrogen potential-stereo branch "
            "at row 0 "
            "(value 0, limit 0)");
  // The temporary lives until the end of the full expression, so the pointer stays valid during
  // the call. The object exists but was never filled, which gives a different error from a null
  // pointer.
  EXPECT_EQ(tetrahedral(aziridine, 1, std::make_unique<rings::RingInfo>().get()),
            "invalid ring information: ring information is not initialized at row 0 (value 0, limit 0)");
  Prepared no_implicit = prepare("CC(O)CC");
  // A valence of -1 is read as not available. The carbon has three bonded atoms and needs its
  // implicit hydrogen count; the sulfur case further down fails on the explicit valence instead.
  no_implicit.valences.implicit_hydrogens[1] = -1;
  EXPECT_EQ(tetrahedral(no_implicit, 1, &no_implicit.rings),
            "valence calculation failed: implicit valence is not available for atom 1");
  EXPECT_EQ(tetrahedral(aziridine, 20, &aziridine.rings), "atom 20 is out of range for 4 atoms");
  Prepared no_explicit = prepare("CS(C)=O");
  no_explicit.valences.explicit_valence[1] = -1;
  EXPECT_EQ(tetrahedral(no_explicit, 1, &no_explicit.rings),
            "valence calculation failed: explicit valence is not available for atom 1");
}

// The molecule has 8 atoms, 8 bonds and one six-membered ring, so the range limits in the messages
// read 8. Each altered copy breaks one property, so that a single check answers for it.
TEST(PotentialStereoCandidates, RingInformationMustFitTheTopology) {
  const Prepared m = prepare("CC1CCC(C)CC1");
  auto message = [&](rings::RingInfo rings) {
    auto ok = validate_ring_info(m.topology, rings);
    return ok ? std::string("ok") : ok.error().message();
  };
  rings::RingInfo atoms_short = m.rings;
  atoms_short.atom_members.pop_back();
  rings::RingInfo bad_atom = m.rings;
  bad_atom.atom_rings.row_mut(0)[0] = 40;
  rings::RingInfo bad_bond = m.rings;
  bad_bond.bond_rings.row_mut(0)[1] = 41;
  rings::RingInfo size_mismatch = m.rings;
  rings::IndexTable shortened = size_mismatch.bond_rings.to_table();
  shortened[0].pop_back();
  size_mismatch.bond_rings = shortened;
  rings::RingInfo table_mismatch = m.rings;
  table_mismatch.bond_rings.emplace_back();
  EXPECT_EQ(message(m.rings), "ok");
  // Ring information perceived before a terminal hydrogen was appended still fits.
  auto parts = m.topology.clone().into_parts();
  // The ring data now has 8 membership rows for 9 atoms and is still accepted, while atoms_short,
  // which lacks the row of ring carbon 7, is refused.
  parts.atoms.push_back(model::Atom::new_(AtomId(8), 1));
  parts.bonds.push_back(model::Bond::new_(BondId(8), AtomId(0), AtomId(8), model::BondOrder::Single));
  auto with_hydrogen =
      model::TopologyBlock::from_parts(std::move(parts.atoms), std::move(parts.bonds), {}, {});
  ASSERT_TRUE(with_hydrogen.has_value());
  EXPECT_TRUE(validate_ring_info(*with_hydrogen, m.rings).has_value());
  EXPECT_EQ(message(rings::RingInfo{}),
            "invalid ring information: ring information is not initialized at row 0 (value 0, limit 0)");
  EXPECT_EQ(message(atoms_short),
            "invalid ring information: atom membership row count mismatch at row 0 (value 7, limit 8)");
  EXPECT_EQ(message(bad_atom),
            "invalid ring information: ring atom out of range at row 0 (value 40, limit 8)");
  EXPECT_EQ(message(bad_bond),
            "invalid ring information: ring bond out of range at row 0 (value 41, limit 8)");
  EXPECT_EQ(message(size_mismatch),
            "invalid ring information: ring atom/bond size mismatch at row 0 (value 6, limit 5)");
  EXPECT_EQ(message(table_mismatch),
            "invalid ring information: atom/bond ring table length mismatch at row 0 (value 1, limit 2)");
}

TEST(PotentialStereoCandidates, NonTetrahedralCentres) {
  struct Case {
    const char* name;
    Prepared molecule;
    size_t atom;
    bool expected;
  };
  // A tag can overrule the element and coordination rules: beryllium with two neighbours fails
  // untagged but passes as square planar, and platinum, accepted untagged, fails once it is tagged
  // tetrahedral.
  const Case cases[] = {
      {"untagged four-coordinate platinum", prepare("Cl[Pt](Cl)(N)N"), 1, true},
      {"untagged sulfur hexafluoride", prepare("FS(F)(F)(F)(F)F"), 1, true},
      {"carbon is too light", prepare("CC(C)(C)C"), 1, false},
      {"untagged two-coordinate beryllium", prepare("C[Be]C"), 1, false},
      {"square-planar tagged beryllium", with_tag(prepare("C[Be]C"), 1, ChiralTag::SquarePlanar), 1, true},
      {"tetrahedral-tagged platinum", with_tag(prepare("Cl[Pt](Cl)(N)N"), 1, ChiralTag::TetrahedralCw), 1,
       false},
  };
  for (const Case& c : cases) {
    auto result = is_potential_nontetrahedral_center(c.molecule.topology,
                                                     c.molecule.valences.implicit_hydrogens, c.atom);
    ASSERT_TRUE(result.has_value()) << c.name << ": " << result.error().message();
    EXPECT_EQ(*result, c.expected) << c.name;
  }
}

TEST(PotentialStereoCandidates, AtomRows) {
  using enum PotentialStereoType;
  using enum PotentialStereoSpecified;
  using enum PotentialStereoDescriptor;
  // Atom 3 lists its neighbours as 2, 4, 5, 0 (the ring closure comes
  // last): three exchanges from ascending order, so a clockwise tag reads
  // counterclockwise.
  const Prepared ring = prepare("C1CCC1(F)Cl");
  // Guards the premise above: with the closure neighbour listed elsewhere the number of exchanges
  // could turn even, and the expected descriptors would be reversed.
  ASSERT_EQ(ring.topology.adjacency().neighbors(3)[3].neighbor, AtomId(0));
  // The tag stays set here and in the wavy case, so both show that a mark for unknown stereo takes
  // precedence over it.
  Prepared unknown_atom = with_tag(ring, 3, ChiralTag::TetrahedralCw);
  unknown_atom.topology = with_atom(std::move(unknown_atom.topology), 3,
                                    [](model::Atom& a) { a.properties.unknown_stereo = true; });
  Prepared wavy = with_tag(ring, 3, ChiralTag::TetrahedralCw);
  wavy.topology =
      with_bond(std::move(wavy.topology), 4, [](model::Bond& b) { b.direction = BondDirection::Unknown; });
  const Prepared sf6 = prepare("FS(F)(F)(F)(F)F");
  struct Case {
    const char* name;
    Prepared molecule;
    size_t atom;
    PotentialStereoType type;
    PotentialStereoSpecified specified;
    PotentialStereoDescriptor descriptor;
    uint32_t permutation;
  };
  // Atom 1 is a ring CH2 but still gets a specified row from its tag, so building a row does not
  // test whether the atom can be a centre. Its neighbours 0 and 2 are already ascending, which
  // keeps the tag's direction. For the other shapes the permutation number carries the arrangement
  // and the descriptor stays none; an explicit 0 reads as unknown, whereas a missing tag reads as
  // unspecified.
  const Case cases[] = {
      {"clockwise tag, odd order", with_tag(ring, 3, ChiralTag::TetrahedralCw), 3, atom_tetrahedral,
       specified, tetrahedral_counterclockwise, 0},
      {"counterclockwise tag, odd order", with_tag(ring, 3, ChiralTag::TetrahedralCcw), 3, atom_tetrahedral,
       specified, tetrahedral_clockwise, 0},
      {"clockwise tag, ascending order", with_tag(ring, 1, ChiralTag::TetrahedralCw), 1, atom_tetrahedral,
       specified, tetrahedral_clockwise, 0},
      {"no tag", ring, 3, atom_tetrahedral, unspecified, none, 0},
      {"unknown-stereo atom", unknown_atom, 3, atom_tetrahedral, unknown, none, 0},
      {"wavy bond", wavy, 3, atom_tetrahedral, unknown, none, 0},
      {"untagged six-coordinate", sf6, 1, atom_octahedral, unspecified, none, 0},
      {"octahedral with permutation", with_tag(sf6, 1, ChiralTag::Octahedral, 5), 1, atom_octahedral,
       specified, none, 5},
      {"octahedral with permutation 0", with_tag(sf6, 1, ChiralTag::Octahedral, 0), 1, atom_octahedral,
       unknown, none, 0},
      {"square planar", with_tag(prepare("Cl[Pt](Cl)(N)N"), 1, ChiralTag::SquarePlanar, 2), 1,
       atom_squareplanar, specified, none, 2},
  };
  for (const Case& c : cases) {
    auto info = atom_stereo_info(c.molecule.topology, c.molecule.valences.implicit_hydrogens, c.atom, true);
    ASSERT_TRUE(info.has_value()) << c.name << ": " << info.error().message();
    EXPECT_EQ(info->stereo_type, c.type) << c.name;
    EXPECT_EQ(info->specified, c.specified) << c.name;
    EXPECT_EQ(info->descriptor, c.descriptor) << c.name;
    EXPECT_EQ(info->permutation, c.permutation) << c.name;
    EXPECT_EQ(info->centered_on, (PotentialStereoCenter{PotentialStereoCenterKind::atom, c.atom})) << c.name;
  }
  auto row = atom_stereo_info(ring.topology, ring.valences.implicit_hydrogens, 3, true);
  ASSERT_TRUE(row.has_value());
  // The row lists the neighbours in ascending order, not in the adjacency order 2, 4, 5, 0, which
  // is why the tag has to be converted.
  EXPECT_EQ(row->controlling_atoms,
            (std::vector<std::optional<AtomId>>{AtomId(0), AtomId(2), AtomId(4), AtomId(5)}));
  // Without non-tetrahedral geometry the octahedral centre is a plain candidate.
  auto plain = atom_stereo_info(sf6.topology, sf6.valences.implicit_hydrogens, 1, false);
  ASSERT_TRUE(plain.has_value());
  EXPECT_EQ(plain->stereo_type, atom_tetrahedral);
}

TEST(PotentialStereoCandidates, StereoBonds) {
  struct Case {
    const char* name;
    const char* smiles;
    size_t bond;
    bool expected;
  };
  // A ring double bond fails with six or seven members and passes with eight. The check is local:
  // the trisubstituted case passes although one end carries two equal methyl groups, while the two
  // hydrogens of a terminal CH2 rule the bond out.
  const Case cases[] = {
      {"2-butene", "CC=CC", 1, true},
      {"terminal CH2", "C=CC", 0, false},
      {"trisubstituted", "CC=C(C)C", 1, true},
      {"six-membered ring", "C1=CCCCC1", 0, false},
      {"seven-membered ring", "C1=CCCCCC1", 0, false},
      {"eight-membered ring", "C1=CCCCCCC1", 0, true},
      {"imine", "CC=NC", 1, true},
      {"triple bond", "CC#CC", 1, false},
      {"cumulated double bond", "CC=C=CC", 1, true},
  };
  for (const Case& c : cases) {
    const Prepared m = prepare(c.smiles);
    RingExtensionCache cache;
    auto result =
        is_potential_stereo_bond(m.topology, m.valences.implicit_hydrogens, m.rings, c.bond, &cache);
    ASSERT_TRUE(result.has_value()) << c.name << ": " << result.error().message();
    EXPECT_EQ(*result, c.expected) << c.name;
  }
  const Prepared butene = prepare("CC=CC");
  RingExtensionCache cache;
  // Passing a cache makes initialized ring information a requirement, even for a chain without
  // rings.
  auto refused = is_potential_stereo_bond(butene.topology, butene.valences.implicit_hydrogens,
                                          rings::RingInfo{}, 1, &cache);
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().message(),
            "invalid ring information: ring information is not initialized at row 0 (value 0, limit 0)");
  // Without a cache missing ring information means no rings.
  auto lenient = is_potential_stereo_bond(butene.topology, butene.valences.implicit_hydrogens,
                                          rings::RingInfo{}, 1, nullptr);
  ASSERT_TRUE(lenient.has_value());
  EXPECT_TRUE(*lenient);
}

TEST(PotentialStereoCandidates, BondRows) {
  using enum PotentialStereoSpecified;
  using enum PotentialStereoDescriptor;
  // Bond 2 joins atom 1 (slots 0, 2) and atom 3 (slots 4, 5).
  const Prepared m = prepare("CC(F)=C(Cl)C");
  Prepared either = m;
  either.topology = with_bond(std::move(either.topology), 2,
                              [](model::Bond& b) { b.direction = BondDirection::EitherDouble; });
  Prepared wavy = m;
  wavy.topology =
      with_bond(std::move(wavy.topology), 4, [](model::Bond& b) { b.direction = BondDirection::Unknown; });
  struct Case {
    const char* name;
    Prepared molecule;
    PotentialStereoSpecified specified;
    PotentialStereoDescriptor descriptor;
  };
  // The descriptor is stated for the first slot of each end, atoms 0 and 4. Each reference in a
  // second slot flips the value once: Cis on 2 and 5 flips twice and stays cis, Cis on 0 and 5
  // flips once and becomes trans. E counts as trans and Z as cis before the flips, so E on 2 and 4
  // becomes cis. A wavy neighbour bond wins over a stereo value that is set.
  const Case cases[] = {
      {"cis, both second slots", with_stereo(m, 2, BondStereo::Cis, {2, 5}), specified, bond_cis},
      {"cis, first and second slot", with_stereo(m, 2, BondStereo::Cis, {0, 5}), specified, bond_trans},
      {"trans, both first slots", with_stereo(m, 2, BondStereo::Trans, {0, 4}), specified, bond_trans},
      {"E, second and first slot", with_stereo(m, 2, BondStereo::E, {2, 4}), specified, bond_cis},
      {"Z, both first slots", with_stereo(m, 2, BondStereo::Z, {0, 4}), specified, bond_cis},
      {"no stereo", m, unspecified, none},
      {"stereo any", with_stereo(m, 2, BondStereo::Any), unknown, none},
      {"either-double direction", either, unknown, none},
      {"wavy neighbour bond", with_stereo(wavy, 2, BondStereo::Cis, {2, 5}), unknown, none},
  };
  for (const Case& c : cases) {
    auto info = bond_stereo_info(c.molecule.topology, 2);
    ASSERT_TRUE(info.has_value()) << c.name << ": " << info.error().message();
    EXPECT_EQ(info->stereo_type, PotentialStereoType::bond_double) << c.name;
    EXPECT_EQ(info->specified, c.specified) << c.name;
    EXPECT_EQ(info->descriptor, c.descriptor) << c.name;
    EXPECT_EQ(info->controlling_atoms,
              (std::vector<std::optional<AtomId>>{AtomId(0), AtomId(2), AtomId(4), AtomId(5)}))
        << c.name;
  }
  const Prepared butene = prepare("CC=CC");
  auto one_each = bond_stereo_info(butene.topology, 1);
  ASSERT_TRUE(one_each.has_value());
  // Each end has one neighbour besides the other end. Its second slot stays empty instead of
  // closing up, so the first two slots still belong to the begin atom and the last two to the end
  // atom.
  EXPECT_EQ(one_each->controlling_atoms,
            (std::vector<std::optional<AtomId>>{AtomId(0), std::nullopt, AtomId(3), std::nullopt}));

  // A biaryl axis (bond 5): the begin end lists 4 and 0, the end end 7 and 11.
  const Prepared biaryl = with_stereo(prepare("c1ccccc1-c1ccccc1"), 5, BondStereo::AtropCcw);
  auto axis = bond_stereo_info(biaryl.topology, 5);
  ASSERT_TRUE(axis.has_value()) << axis.error().message();
  EXPECT_EQ(axis->stereo_type, PotentialStereoType::bond_atropisomer);
  EXPECT_EQ(axis->descriptor, bond_atrop_ccw);
  // The neighbours of an axis keep their adjacency order, 4 before 0, unlike the sorted list of a
  // tetrahedral row.
  EXPECT_EQ(axis->controlling_atoms,
            (std::vector<std::optional<AtomId>>{AtomId(4), AtomId(0), AtomId(7), AtomId(11)}));
}

TEST(PotentialStereoCandidates, BondRowErrors) {
  const Prepared m = prepare("CC(F)=C(Cl)C");
  auto message = [](const Prepared& p, size_t bond) {
    auto info = bond_stereo_info(p.topology, bond);
    return info ? std::string("ok") : info.error().message();
  };
  EXPECT_EQ(message(with_stereo(m, 2, BondStereo::Cis, {2}), 2),
            "double-bond stereo calculation failed: bond 2 stereo Cis requires two stereo references");
  // Atom 3 is the other end of bond 2 itself, so it cannot serve as the substituent on the begin
  // side.
  EXPECT_EQ(message(with_stereo(m, 2, BondStereo::Cis, {3, 5}), 2),
            "double-bond stereo calculation failed: bond 2 begin reference 3 is the opposite endpoint");
  EXPECT_EQ(message(with_stereo(m, 2, BondStereo::AtropCw, {0, 4}), 2),
            "double-bond stereo calculation failed: bond 2 has unsupported stereo AtropCw");
  EXPECT_EQ(message(prepare("CC#CC"), 1),
            "double-bond stereo calculation failed: bond 1 has order Triple, expected Double");
  // Bond 3 joins atom 0, which also carries three methyl groups, to the ring. A row has two slots
  // for each end, and this end would need three.
  EXPECT_EQ(message(with_stereo(prepare("C(C)(C)(C)c1ccccc1"), 3, BondStereo::AtropCw), 3),
            "bond 3 begin endpoint has invalid degree 4");
  // Five bonds are numbered 0 to 4.
  EXPECT_EQ(message(m, 9), "double-bond stereo calculation failed: bond 9 is out of range for 5 bonds");
}

}  // namespace
}  // namespace brevantis::stereo::potential_stereo
