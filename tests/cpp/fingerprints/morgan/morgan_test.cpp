#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <fstream>
#include <stdexcept>
#include <string>
#include <tuple>
#include <type_traits>

#include "../fingerprint_fixtures.hpp"
#include "fingerprints/adjacency_rows.hpp"
#include "fingerprints/component_memo.hpp"
#include "fingerprints/invariants.hpp"
#include "fingerprints/morgan/flat_layers.hpp"
#include "fingerprints/morgan/morgan.hpp"
#include "fingerprints/morgan/morgan_operator.hpp"
#include "fingerprints/morgan/morgan_params.hpp"
#include "fingerprints/morgan/neighbor_keys.hpp"
#include "matrices/distance_matrix.hpp"
#include "operations/fingerprints/ops_fingerprints.hpp"
#include "operations/formats/molecule_files.hpp"
#include "operations/molecule.hpp"
#include "operations/smiles_molecule_errors.hpp"
#include "smiles/read/parse_params.hpp"
#include "smiles/write/writer_params.hpp"
#include "smiles/writer_errors.hpp"

namespace brevantis::fingerprints::morgan {
namespace {

using operations::Molecule;

using testing::molecule;

std::vector<uint32_t> connectivity(const Molecule& m, bool ring_membership = true) {
  std::vector<uint32_t> out;
  auto src = operations::fingerprint_source(m);
  EXPECT_TRUE(
      invariants::connectivity_invariants(ring_membership, *src.topology, src.valences, src.rings, out));
  return out;
}

TEST(MorganInvariants, ConnectivityWorkedValues) {
  struct Case {
    const char* smiles;
    bool remove_hs;
    bool ring_membership;
    uint32_t value;
    size_t atom = 0;
  };
  for (const Case& c :
       {Case{"C", true, true, 2246733040u}, Case{"[H]C([H])([H])[H]", false, true, 2246733040u, 1},
        Case{"[13CH4]", true, true, 2246733040u}, Case{"CC", true, true, 2246728737u},
        Case{"c1ccccc1", true, true, 3218693969u}, Case{"c1ccccc1", true, false, 2246703798u},
        Case{"[OH-]", true, true, 864922462u}, Case{"O", true, true, 864666390u}}) {
    auto m = molecule(c.smiles, c.remove_hs);
    auto invariants = connectivity(m, c.ring_membership);
    ASSERT_GT(invariants.size(), c.atom);
    EXPECT_EQ(invariants[c.atom], c.value) << c.smiles;
  }
}

// Atoms of one kind share a packed key whose hash the memo keeps: it must be
// the hash of the components themselves, also once another key has taken
// the slot, and a hydrogen neighbour added to a key counts one hydrogen more.
TEST(MorganInvariants, PackedKeysHashAsTheirComponents) {
  using invariants::ComponentKey;
  invariants::ComponentMemo memo;
  for (int round = 0; round < 2; ++round) {
    for (uint32_t element : {0u, 1u, 6u, 8u, 53u, 255u}) {
      for (int charge : {-128, -1, 0, 2, 127}) {
        for (const auto& [degree, hydrogens] : {std::pair{0u, 0u}, {4u, 3u}, {300u, 2u}, {16000u, 16000u}}) {
          for (bool ring : {false, true}) {
            ASSERT_TRUE(ComponentKey::fits(degree, hydrogens));
            const uint64_t key = ComponentKey::pack(static_cast<uint8_t>(element),
                                                    static_cast<int8_t>(charge), degree, hydrogens, ring);
            EXPECT_EQ(memo.get(key), invariants::component_hash(element, degree, hydrogens,
                                                                static_cast<uint32_t>(charge), 0, ring))
                << element << " " << charge << " " << degree << " " << hydrogens << " " << ring;
          }
        }
      }
    }
  }
  EXPECT_EQ(ComponentKey::pack(6, 0, 4, 3, true) + ComponentKey::kOneHydrogen,
            ComponentKey::pack(6, 0, 4, 4, true));
  EXPECT_FALSE(ComponentKey::fits(ComponentKey::kWideLimit, 0));
  EXPECT_FALSE(ComponentKey::fits(20000, 20000));
}

// The invariants from packed keys equal those hashed from each atom's own
// components, for atoms with isotopes, charges and hydrogens in the graph.
TEST(MorganInvariants, PackedInvariantsAgreeWithTheComponents) {
  std::vector<Molecule> molecules = testing::muv_molecules(150);
  for (const char* smiles : {"[H]C([H])([H])[H]", "[2H]OC([H])=O", "[13CH3][C-]1CC1", "[30CH4]", "[H][H]"}) {
    molecules.push_back(molecule(smiles, false));
  }
  for (const Molecule& m : molecules) {
    const auto src = operations::fingerprint_source(m);
    const auto& topology = m.topology();
    const std::vector<uint32_t> got = connectivity(m);
    ASSERT_EQ(got.size(), topology.atom_count());
    for (size_t i = 0; i < topology.atom_count(); ++i) {
      const model::Atom& atom = topology.atoms()[i];
      const auto neighbors = topology.adjacency().neighbors(i);
      uint32_t hydrogen_neighbors = 0;
      for (const auto& e : neighbors) hydrogen_neighbors += topology.atoms()[e.neighbor.value].element == 1;
      const uint32_t hydrogens =
          atom.properties.explicit_hydrogens +
          (atom.properties.no_implicit ? 0 : static_cast<uint32_t>(src.valences->implicit_hydrogens[i]));
      const uint32_t plain = invariants::component_hash(
          atom.element, static_cast<uint32_t>(neighbors.size()) + hydrogens, hydrogens + hydrogen_neighbors,
          static_cast<uint32_t>(static_cast<int32_t>(atom.properties.formal_charge)), 0,
          src.rings->num_atom_rings(i) != 0);
      // An isotope only moves the mass term, which the worked values check.
      if (!atom.properties.rare().isotope) {
        EXPECT_EQ(got[i], plain) << i;
      }
    }
  }
  // Deuterium's mass term is 1, so it differs from a plain hydrogen atom.
  EXPECT_NE(connectivity(molecule("[2H]O", false))[0], connectivity(molecule("[H]O", false))[0]);
  // Atoms without a key are hashed from their components, a hydrogen
  // neighbour counting as an implicit one; the atoms with keys among them
  // keep theirs.
  const std::vector<uint32_t> plain = connectivity(molecule("[13CH3]C[13CH2]C"));
  const std::vector<uint32_t> counted = connectivity(molecule("[13CH3]C[13CH2]C[H]", false));
  ASSERT_EQ(plain.size(), 4u);
  ASSERT_EQ(counted.size(), 5u);
  EXPECT_EQ(plain, std::vector<uint32_t>(counted.begin(), counted.begin() + 4));
  EXPECT_NE(plain[0], plain[1]);
}

// Ring rows that stop before the last atoms read as no rings for them.
TEST(MorganInvariants, RingRowsShortOfTheAtomsReadAsNoRings) {
  for (const char* smiles : {"C1CC1CC", "c1ccccc1C(=O)[O-]", "[NH4+].C1CC1CN"}) {
    const Molecule m = molecule(smiles);
    const auto src = operations::fingerprint_source(m);
    const size_t n = m.topology().atom_count();
    rings::RingInfo short_rings = *src.rings;
    short_rings.atom_members.resize(n - 2);
    ASSERT_EQ(short_rings.num_atom_rings(n - 1), 0u) << smiles;
    std::vector<uint32_t> checked;
    ASSERT_TRUE(invariants::connectivity_invariants(true, m.topology(), src.valences, &short_rings, checked));
    EXPECT_EQ(checked, connectivity(m)) << smiles;
  }
}

// A molecule read from PDB text holds no ring information, so the run
// perceives its own, which must last as long as the run: the fingerprint is
// that of the same molecule read from SMILES.
TEST(MorganInvariants, RingsPerceivedForTheRunAsTheMoleculesOwn) {
  const auto bits = [](const Molecule& m) {
    auto fp = operations::fingerprint_morgan_with_params(m, {});
    EXPECT_TRUE(fp.has_value()) << fp.error().message();
    return fp ? fp->get_on_bits() : std::vector<uint32_t>{};
  };
  const char* one_carbon = "HETATM    1  C1  UNL     1       0.000   0.000   0.000  1.00  0.00           C\n";
  auto carbon = operations::molecule_from_pdb_with_params(one_carbon, {});
  ASSERT_TRUE(carbon.has_value()) << carbon.error().message();
  ASSERT_EQ(carbon->derived_cache().valid_ring_info_a(), nullptr);
  EXPECT_EQ(bits(*carbon), bits(molecule("C")));
  for (const char* smiles : {"c1ccccc1", "CC(=O)[O-]", "C[NH3+]"}) {
    const Molecule m = molecule(smiles);
    auto back = operations::molecule_from_pdb_with_params(operations::to_pdb_with_params(m, {}).value(), {});
    ASSERT_TRUE(back.has_value()) << smiles << ": " << back.error().message();
    EXPECT_EQ(bits(*back), bits(m)) << smiles;
  }
}

TEST(MorganInvariants, RingMembershipNeedsRings) {
  auto m = molecule("CC");
  auto src = operations::fingerprint_source(m);
  std::vector<uint32_t> out;
  auto r = invariants::connectivity_invariants(true, *src.topology, src.valences, nullptr, out);
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().message(),
            "Morgan fingerprint error: pre-condition violation: RingInfo not initialized");
  EXPECT_TRUE(invariants::connectivity_invariants(false, *src.topology, src.valences, nullptr, out));
}

TEST(MorganInvariants, BondInvariants) {
  auto m = molecule("C/C=C/c1ccccc1");
  std::vector<uint32_t> out;
  invariants::morgan_bond_invariants(false, true, m.topology(), out);
  EXPECT_EQ(out, std::vector<uint32_t>(m.topology().bond_count(), 1));
  invariants::morgan_bond_invariants(true, false, m.topology(), out);
  EXPECT_EQ(out[1], 2u);
  EXPECT_EQ(out[4], 12u);
  invariants::morgan_bond_invariants(true, true, m.topology(), out);
  EXPECT_EQ(out[1], 123u);
  EXPECT_EQ(out[4], 12u);
}

std::vector<MorganEnvironment> environments(const Molecule& m, MorganArguments args,
                                            const FingerprintCallArguments& call = {}) {
  std::vector<uint32_t> atom_inv(m.topology().atom_count(), 2246728737u);
  std::vector<uint32_t> bond_inv(m.topology().bond_count(), 1);
  std::vector<MorganEnvironment> out;
  EXPECT_TRUE(morgan::get_environments(m.topology(), args, call, atom_inv, &bond_inv, out));
  return out;
}

TEST(MorganEnvironments, EthaneWorkedValues) {
  auto ethane = molecule("CC");
  MorganArguments args;
  args.radius = 2;
  using E = std::vector<MorganEnvironment>;
  EXPECT_EQ(environments(ethane, args), (E{{2246728737u, 0, 0}, {2246728737u, 1, 0}, {3545175291u, 0, 1}}));
  args.includeRedundantEnvironments = true;
  EXPECT_EQ(environments(ethane, args), (E{{2246728737u, 0, 0},
                                           {2246728737u, 1, 0},
                                           {3545175291u, 0, 1},
                                           {3545175291u, 1, 1},
                                           {2760176187u, 0, 2},
                                           {2760176187u, 1, 2}}));
  args.includeRedundantEnvironments = false;
  // Once every atom is dead no layer adds anything, so the largest radius
  // ends as soon as a small one does.
  const E small = environments(ethane, args);
  args.radius = UINT32_MAX;
  EXPECT_EQ(environments(ethane, args), small);
  args.radius = 1;
  FingerprintCallArguments call;
  call.from_atoms = std::vector<uint32_t>{1};
  EXPECT_EQ(environments(ethane, args, call), (E{{2246728737u, 1, 0}, {3545175291u, 1, 1}}));
  args.radius = 0;
  EXPECT_EQ(environments(ethane, args).size(), 2u);
  args.radius = 3;
  EXPECT_EQ(environments(molecule("C"), args), (E{{2246728737u, 0, 0}}));
}

// The rows read from the offsets are the adjacency's own, and an atom past
// them has none.
TEST(MorganEnvironments, OffsetRowsAreTheAdjacencyRows) {
  for (const char* smiles : {"", "C", "CC(=O)O", "c1ccccc1.[Na+]"}) {
    const Molecule m = molecule(smiles);
    const auto& adjacency = m.topology().adjacency();
    const size_t n = m.topology().atom_count();
    const AdjacencyRows rows(adjacency, n + 2);
    std::vector<uint32_t> sizes(n + 2, 7);
    rows.sizes(sizes);
    for (size_t a = 0; a < n + 2; ++a) {
      const auto want = adjacency.neighbors(a);
      const auto got = rows.of(a);
      ASSERT_EQ(got.size(), want.size()) << smiles << " " << a;
      EXPECT_EQ(sizes[a], want.size()) << smiles << " " << a;
      EXPECT_EQ(got.data(), want.empty() ? got.data() : want.data()) << smiles << " " << a;
    }
    EXPECT_TRUE(AdjacencyRows(adjacency, 0).of(0).empty());
  }
}

// Molecules of up to 64 bonds keep their bond sets in one word; the same
// environments, in the same order, must come from the list form, in either
// order of pruning and with the settings that hold atoms back.
TEST(MorganEnvironments, OneWordSetsAgreeWithTheGeneralWidth) {
  auto molecules = testing::muv_molecules(200);
  molecules.push_back(molecule("C12C3C4C5C1C6C7C8C2C9C3C%10C4C5C6C7C8C9%10"));
  molecules.push_back(molecule("[C@@H](F)(Cl)C1CC1.C1CC1.O"));
  for (const Molecule& m : molecules) {
    const FingerprintSource src = operations::fingerprint_source(m);
    std::vector<uint32_t> atom_inv, bond_inv;
    ASSERT_TRUE(invariants::connectivity_invariants(true, m.topology(), src.valences, src.rings, atom_inv));
    invariants::morgan_bond_invariants(true, true, m.topology(), bond_inv);
    FingerprintCallArguments every, odd_atoms;
    odd_atoms.from_atoms.emplace();
    for (uint32_t a = 1; a < m.topology().atom_count(); a += 2) odd_atoms.from_atoms->push_back(a);
    // Radius 6 outgrows the seen table's first size on the larger molecules.
    for (const auto& [radius, chirality, redundant, only_nonzero, call] :
         {std::tuple{4u, false, false, false, &every},
          {4u, true, false, false, &every},
          {4u, false, true, false, &every},
          {4u, true, true, false, &every},
          {6u, false, false, false, &every},
          {4u, false, false, false, &odd_atoms},
          {4u, false, true, true, &odd_atoms}}) {
      MorganArguments args;
      args.radius = radius;
      args.common.includeChirality = chirality;
      args.includeRedundantEnvironments = redundant;
      args.onlyNonzeroInvariants = only_nonzero;
      for (const EnvironmentOrder order : {EnvironmentOrder::Defined, EnvironmentOrder::Any}) {
        std::vector<MorganEnvironment> narrow, wide;
        ASSERT_TRUE(morgan::get_environments(m.topology(), args, *call, atom_inv, &bond_inv, narrow, order));
        ASSERT_TRUE(morgan::get_environments(m.topology(), args, *call, atom_inv, &bond_inv, wide, order,
                                             morgan::BondSetForm::Lists));
        EXPECT_EQ(narrow, wide) << m.topology().bond_count() << " bonds";
      }
    }
  }
}

// Molecules past 64 bonds: hiv molecules of many rings and metals, long
// chains, a ladder of fused rings, a spiro chain and many separate rings.
std::vector<Molecule> large_molecules() {
  std::vector<Molecule> molecules;
  std::ifstream in(BREVANTIS_TEST_DATA "/hiv.smi");
  std::string line;
  for (size_t i = 0; i < 3000 && std::getline(in, line); ++i) {
    auto m = Molecule::from_smiles_with_params(line.substr(0, line.find(' ')), {});
    if (m && m->topology().bond_count() > 64) molecules.push_back(std::move(*m));
  }
  EXPECT_GE(molecules.size(), 30u);
  std::string ladder;
  for (int p = 0; p < 200; ++p) {
    ladder += "C";
    if (p >= 3 && (p - 3) % 2 == 0) ladder += (p - 3) % 4 == 0 ? "1" : "2";
    if (p % 2 == 0 && p + 3 < 200) ladder += p % 4 == 0 ? "1" : "2";
  }
  std::string spiro = "C1", rings;
  for (int i = 0; i < 99; ++i) spiro += i % 2 == 0 ? "CC12" : "CC21";
  spiro += "CC2";
  for (int i = 0; i < 60; ++i) rings += i == 0 ? "C1CC1" : ".C1CC1";
  for (const std::string& smiles :
       {std::string(300, 'C'), "C(C(C)(C)C)" + std::string(150, 'C') + "[C@H](F)Cl", ladder, spiro, rings}) {
    molecules.push_back(molecule(smiles));
  }
  return molecules;
}

// Their environments, in either order and under the settings that change the
// pruning, hash to the digest the dense bond sets gave.
TEST(MorganEnvironments, LargeMoleculesKeepTheirEnvironments) {
  const std::vector<Molecule> molecules = large_molecules();
  const auto by_content = [](std::vector<MorganEnvironment> e) {
    std::sort(e.begin(), e.end(), [](const MorganEnvironment& x, const MorganEnvironment& y) {
      return std::tie(x.layer, x.atom, x.code) < std::tie(y.layer, y.atom, y.code);
    });
    return e;
  };
  uint64_t digest = 14695981039346656037ull;
  const auto mix = [&digest](uint64_t v) { digest = (digest ^ v) * 1099511628211ull; };
  for (const Molecule& m : molecules) {
    const FingerprintSource src = operations::fingerprint_source(m);
    std::vector<uint32_t> atom_inv, bond_inv;
    ASSERT_TRUE(invariants::connectivity_invariants(true, m.topology(), src.valences, src.rings, atom_inv));
    invariants::morgan_bond_invariants(true, true, m.topology(), bond_inv);
    FingerprintCallArguments every, odd_atoms;
    odd_atoms.from_atoms.emplace();
    for (uint32_t a = 1; a < m.topology().atom_count(); a += 2) odd_atoms.from_atoms->push_back(a);
    for (const auto& [radius, chirality, redundant, call] : {std::tuple{2u, false, false, &every},
                                                             {3u, true, false, &every},
                                                             {4u, false, true, &every},
                                                             {6u, false, false, &odd_atoms}}) {
      MorganArguments args;
      args.radius = radius;
      args.common.includeChirality = chirality;
      args.includeRedundantEnvironments = redundant;
      for (const EnvironmentOrder order : {EnvironmentOrder::Defined, EnvironmentOrder::Any}) {
        std::vector<MorganEnvironment> out;
        ASSERT_TRUE(get_environments(m.topology(), args, *call, atom_inv, &bond_inv, out, order));
        if (order == EnvironmentOrder::Any) out = by_content(std::move(out));
        mix(out.size());
        for (const MorganEnvironment& e : out)
          mix((uint64_t{e.code} << 32) ^ (uint64_t{e.atom} << 8) ^ e.layer);
      }
    }
  }
  EXPECT_EQ(digest, 9391399835648365909ull);
}

// Dense bond sets of up to 1,024 bonds give the environments the lists give,
// in either order and under every setting that changes the pruning; chains
// of 65, 128, 129 and 1,024 bonds put the highest word's edges and the
// widest dense set among the molecules.
TEST(MorganEnvironments, DenseSetsAgreeWithTheLists) {
  std::vector<Molecule> molecules = large_molecules();
  for (const size_t bonds : {65, 128, 129, 1024}) molecules.push_back(molecule(std::string(bonds + 1, 'C')));
  for (const Molecule& m : molecules) {
    ASSERT_GT(m.topology().bond_count(), 64u);
    ASSERT_LE(m.topology().bond_count(), 1024u);
    const FingerprintSource src = operations::fingerprint_source(m);
    std::vector<uint32_t> atom_inv, bond_inv;
    ASSERT_TRUE(invariants::connectivity_invariants(true, m.topology(), src.valences, src.rings, atom_inv));
    invariants::morgan_bond_invariants(true, true, m.topology(), bond_inv);
    FingerprintCallArguments every, odd_atoms;
    odd_atoms.from_atoms.emplace();
    for (uint32_t a = 1; a < m.topology().atom_count(); a += 2) odd_atoms.from_atoms->push_back(a);
    // Radius 6 outgrows the seen table's first size.
    for (const auto& [radius, chirality, redundant, only_nonzero, call] :
         {std::tuple{4u, false, false, false, &every},
          {4u, true, false, false, &every},
          {4u, false, true, false, &every},
          {4u, true, true, false, &every},
          {6u, false, false, false, &every},
          {4u, false, false, false, &odd_atoms},
          {4u, false, true, true, &odd_atoms}}) {
      MorganArguments args;
      args.radius = radius;
      args.common.includeChirality = chirality;
      args.includeRedundantEnvironments = redundant;
      args.onlyNonzeroInvariants = only_nonzero;
      for (const EnvironmentOrder order : {EnvironmentOrder::Defined, EnvironmentOrder::Any}) {
        std::vector<MorganEnvironment> dense, lists;
        ASSERT_TRUE(get_environments(m.topology(), args, *call, atom_inv, &bond_inv, dense, order,
                                     BondSetForm::Dense));
        ASSERT_TRUE(get_environments(m.topology(), args, *call, atom_inv, &bond_inv, lists, order,
                                     BondSetForm::Lists));
        EXPECT_EQ(dense, lists) << m.topology().bond_count() << " bonds";
      }
    }
  }
}

// The networks for one to four neighbours give the order of the general
// sort, over every arrangement of keys with ties and with the bond half's
// sign bit on either side.
TEST(MorganEnvironments, SortingNetworksOrderAsTheGeneralSort) {
  const std::vector<uint64_t> values{bond_key_high(1) | 5, bond_key_high(1) | 5, bond_key_high(2) | 0,
                                     bond_key_high(0x80000001u) | 7, bond_key_high(12) | 0xffffffffu};
  const auto check = [&]<size_t D>(std::integral_constant<size_t, D>) {
    std::vector<size_t> pick(D, 0);
    for (;;) {
      std::array<uint64_t, D> network;
      for (size_t i = 0; i < D; ++i) network[i] = values[pick[i]];
      std::array<uint64_t, D> general = network;
      sort_keys(general.data(), D);
      sort_network(network);
      EXPECT_EQ(network, general);
      EXPECT_TRUE(std::is_sorted(general.begin(), general.end()));
      size_t i = 0;
      while (i < D && ++pick[i] == values.size()) pick[i++] = 0;
      if (i == D) break;
    }
  };
  check(std::integral_constant<size_t, 1>{});
  check(std::integral_constant<size_t, 2>{});
  check(std::integral_constant<size_t, 3>{});
  check(std::integral_constant<size_t, 4>{});
}

// Folded bits and counts take the environments without their order; the
// pruning must still keep and kill the same ones, also when some atoms may
// not centre an environment (start atoms, zero invariants) and tie with
// those that may.
TEST(MorganEnvironments, UnorderedPruningKeepsTheSameEnvironments) {
  const auto by_content = [](std::vector<MorganEnvironment> e) {
    std::sort(e.begin(), e.end(), [](const MorganEnvironment& x, const MorganEnvironment& y) {
      return std::tie(x.layer, x.atom, x.code) < std::tie(y.layer, y.atom, y.code);
    });
    return e;
  };
  auto molecules = testing::muv_molecules(300);
  molecules.push_back(molecule("CC"));
  molecules.push_back(molecule("C1CC1C1CC1"));
  for (const Molecule& m : molecules) {
    const FingerprintSource src = operations::fingerprint_source(m);
    const size_t n = m.topology().atom_count();
    std::vector<uint32_t> connectivity_inv, feature_inv, bond_inv;
    ASSERT_TRUE(
        invariants::connectivity_invariants(true, m.topology(), src.valences, src.rings, connectivity_inv));
    ASSERT_TRUE(invariants::feature_invariants(m.topology(), src.rings, src.valences, feature_inv));
    invariants::morgan_bond_invariants(true, false, m.topology(), bond_inv);
    FingerprintCallArguments every, odd_atoms;
    odd_atoms.from_atoms.emplace();
    for (uint32_t a = 1; a < n; a += 2) odd_atoms.from_atoms->push_back(a);
    // At radius 4 the unordered path's seen table keeps its first size; at 6
    // and 8 it grows in the middle of a layer.
    for (const uint32_t radius : {4u, 6u, 8u}) {
      for (const auto* atom_inv : {&connectivity_inv, &feature_inv}) {
        for (const auto* call : {&every, &odd_atoms}) {
          for (const bool only_nonzero : {false, true}) {
            for (const bool redundant : {false, true}) {
              MorganArguments args;
              args.radius = radius;
              args.onlyNonzeroInvariants = only_nonzero;
              args.includeRedundantEnvironments = redundant;
              std::vector<MorganEnvironment> sorted, unordered;
              ASSERT_TRUE(get_environments(m.topology(), args, *call, *atom_inv, &bond_inv, sorted));
              ASSERT_TRUE(get_environments(m.topology(), args, *call, *atom_inv, &bond_inv, unordered,
                                           EnvironmentOrder::Any));
              EXPECT_EQ(by_content(sorted), by_content(unordered)) << n << " atoms";
            }
          }
        }
      }
    }
  }
}

TEST(MorganEnvironments, CheckedArguments) {
  auto ethane = molecule("CC");
  std::vector<uint32_t> short_inv{1};
  std::vector<uint32_t> bond_inv{1};
  std::vector<MorganEnvironment> out;
  FingerprintCallArguments call;
  auto r = morgan::get_environments(ethane.topology(), MorganArguments{}, call, short_inv, &bond_inv, out);
  EXPECT_EQ(r.error().message(),
            "Morgan fingerprint error: pre-condition violation: bad atom invariants size");
  std::vector<uint32_t> atom_inv{1, 1};
  r = morgan::get_environments(molecule("C").topology(), MorganArguments{}, call, atom_inv, nullptr, out);
  EXPECT_EQ(r.error().message(),
            "Morgan fingerprint error: pre-condition violation: bad bond invariants size");
  call.from_atoms = std::vector<uint32_t>{2};
  r = morgan::get_environments(ethane.topology(), MorganArguments{}, call, atom_inv, &bond_inv, out);
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(
      r.error().message(),
      "Morgan fingerprint error: pre-condition violation: fromAtoms index 2 is out of range for 2 atoms");
}

MorganFingerprintParams radius(uint32_t r) {
  MorganFingerprintParams p;
  p.generator.radius = r;
  return p;
}

TEST(MorganFingerprint, AtomsPerBitOfButane) {
  auto butane = molecule("CCCC");
  for (bool redundant : {false, true}) {
    auto p = radius(2);
    p.generator.include_redundant_environments = redundant;
    FingerprintAdditionalOutput out;
    out.allocate_atoms_per_bit();
    out.allocate_bit_info_map();
    ASSERT_TRUE(operations::fingerprint_morgan_sparse_count_with_params(butane, p, &out));
    bool centre1 = false, centre0 = false;
    for (const auto& [bit, infos] : *out.bitInfoMap) {
      for (size_t k = 0; k < infos.size(); ++k) {
        if (infos[k] == std::pair<uint32_t, uint32_t>{1, 2}) {
          centre1 = true;
          EXPECT_EQ(out.atomsPerBit->at(bit)[k], (std::vector<uint32_t>{1, 0, 2, 3}));
        }
        if (infos[k] == std::pair<uint32_t, uint32_t>{0, 2}) {
          centre0 = true;
          EXPECT_EQ(out.atomsPerBit->at(bit)[k], (std::vector<uint32_t>{0, 1, 2}));
        }
      }
    }
    EXPECT_TRUE(centre1);
    EXPECT_EQ(centre0, redundant);
  }
}

// Each environment's atoms are those within its radius by the distance
// matrix, found without one: molecules of several fragments, rings and
// long chains.
TEST(MorganFingerprint, AtomsPerBitAreThoseWithinTheRadius) {
  auto molecules = testing::muv_molecules(60);
  molecules.push_back(molecule("CCO.C1CC1.[Na+].c1ccccc1CCCCCCCCCCCC"));
  for (const Molecule& m : molecules) {
    const auto matrix = matrices::distance_matrix(m.topology(), matrices::DistanceMatrixOptions{});
    ASSERT_TRUE(matrix.has_value());
    for (const uint32_t r : {1u, 3u, 6u}) {
      auto p = radius(r);
      FingerprintAdditionalOutput out;
      out.allocate_atoms_per_bit();
      out.allocate_bit_info_map();
      ASSERT_TRUE(operations::fingerprint_morgan_sparse_count_with_params(m, p, &out));
      for (const auto& [bit, infos] : *out.bitInfoMap) {
        for (size_t k = 0; k < infos.size(); ++k) {
          const auto [centre, layer] = infos[k];
          std::vector<uint32_t> expected{centre};
          for (uint32_t j = 0; j < m.topology().atom_count(); ++j) {
            if (layer > 0 && j != centre && matrix->at(centre, j) <= layer) expected.push_back(j);
          }
          EXPECT_EQ(out.atomsPerBit->at(bit)[k], expected) << centre << " " << layer;
        }
      }
    }
  }
}

TEST(MorganFingerprint, FoldingCountsAndSimulation) {
  auto five = molecule("C.C.C.C.C");
  auto p = radius(0);
  p.custom_atom_invariants = std::vector<uint32_t>{3, 3, 3, 3, 3};
  p.generator.count_simulation = true;
  auto fp = operations::fingerprint_morgan_with_params(five, p);
  ASSERT_TRUE(fp.has_value());
  EXPECT_EQ(fp->get_on_bits(), (std::vector<uint32_t>{12, 13, 14}));

  auto pair = molecule("C.C");
  p = radius(0);
  p.custom_atom_invariants = std::vector<uint32_t>{5, 2053};
  auto counts = operations::fingerprint_morgan_count_with_params(pair, p);
  ASSERT_TRUE(counts.has_value());
  EXPECT_EQ(counts->entries(), (std::map<uint32_t, int32_t>{{5, 2}}));
  p.custom_atom_invariants = std::vector<uint32_t>{4294967295u, 0};
  auto sparse = operations::fingerprint_morgan_sparse_with_params(pair, p);
  ASSERT_TRUE(sparse.has_value());
  EXPECT_EQ(sparse->bits, (std::set<int32_t>{0}));

  p.custom_atom_invariants = std::vector<uint32_t>{1, 1};
  p.generator.bits_per_feature = 2;
  auto two = operations::fingerprint_morgan_count_with_params(pair, p);
  EXPECT_EQ(two->entries(), (std::map<uint32_t, int32_t>{{1, 2}, {1406, 2}}));
}

TEST(MorganFingerprint, ArgumentAndPreparationErrors) {
  auto m = molecule("CCO");
  struct Case {
    void (*edit)(MorganFingerprintParams&);
    const char* message;
  };
  const Case cases[] = {
      {[](MorganFingerprintParams& p) { p.generator.bits_per_feature = 0; },
       "Morgan generation failed: Morgan fingerprint error: pre-condition violation: numBitsPerFeature must "
       "be >0"},
      {[](MorganFingerprintParams& p) {
         p.generator.count_simulation = true;
         p.generator.count_bounds = std::vector<uint32_t>{};
       },
       "Morgan generation failed: Morgan fingerprint error: pre-condition violation: bad count bounds "
       "provided"},
      {[](MorganFingerprintParams& p) {
         p.generator.count_simulation = true;
         p.generator.fp_size = 4;
       },
       "Morgan generation failed: Morgan fingerprint error: invalid fingerprint arguments: Count bounds size "
       "is >= "
       "fingerprint size"},
  };
  for (const Case& c : cases) {
    MorganFingerprintParams p;
    c.edit(p);
    auto r = operations::fingerprint_morgan_with_params(m, p);
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().message(), c.message);
  }
  auto unprepared = Molecule::from_owned_parts(m.topology().clone(), {}, {});
  MorganFingerprintParams p;
  p.custom_atom_invariants = std::vector<uint32_t>{1, 2, 3};
  auto r = operations::fingerprint_morgan_with_params(unprepared, p);
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(
      r.error().message(),
      "Morgan preparation failed: Fingerprint preparation requires a valid prepared valence assignment");
}

TEST(MorganFingerprint, ChiralityDistinguishesEnantiomersAndKeepsTheMolecule) {
  auto r = molecule("N[C@@H](C)C(=O)O");
  auto s = molecule("N[C@H](C)C(=O)O");
  auto p = radius(2);
  auto plain_r = operations::fingerprint_morgan_with_params(r, p);
  auto plain_s = operations::fingerprint_morgan_with_params(s, p);
  EXPECT_EQ(*plain_r, *plain_s);
  p.generator.include_chirality = true;
  const auto before = r.topology();
  auto chiral_r = operations::fingerprint_morgan_with_params(r, p);
  auto chiral_s = operations::fingerprint_morgan_with_params(s, p);
  ASSERT_TRUE(chiral_r.has_value());
  EXPECT_NE(*chiral_r, *chiral_s);
  EXPECT_EQ(r.topology(), before);
}

// A molecule whose stereo was never perceived is perceived on a copy; the
// environments must grow on that copy, not on a record gone out of scope.
TEST(MorganFingerprint, ChiralityOnAnUnperceivedMoleculeMatchesThePerceivedOne) {
  auto m = molecule("N[C@@H](C)C(=O)O");
  auto p = radius(2);
  p.generator.include_chirality = true;
  auto perceived = operations::fingerprint_morgan_sparse_count_with_params(m, p);
  FingerprintSource source = operations::fingerprint_source(m);
  const model::properties::MoleculeProperties unmarked;
  source.properties = &unmarked;
  auto fresh = fingerprint_morgan_sparse_count(source, p);
  ASSERT_TRUE(perceived.has_value());
  ASSERT_TRUE(fresh.has_value()) << fresh.error().message();
  EXPECT_EQ(fresh->entries(), perceived->entries());
  EXPECT_EQ(*fingerprint_morgan(source, p), *operations::fingerprint_morgan_with_params(m, p));
}

// The same molecule written from another root atom and read back has its
// atoms in another order; its fingerprints must not change.
// The bit fingerprint sets its bits straight from the folded ids; the folded
// counts go the general way, through sorting and counting.
TEST(MorganFingerprint, BitsAreTheFoldedCountKeys) {
  struct Case {
    uint32_t radius, fp_size, bits_per_feature;
    bool chirality;
  };
  const Case cases[] = {{2, 2048, 1, false}, {3, 64, 3, false}, {0, 1024, 2, true}, {4, 2048, 1, true}};
  const auto lines = testing::muv_lines(100);
  for (size_t k = 0; k < lines.size(); ++k) {
    const std::string& line = lines[k];
    auto m = molecule(line);
    for (const Case& c : cases) {
      auto p = radius(c.radius);
      p.generator.fp_size = c.fp_size;
      p.generator.bits_per_feature = c.bits_per_feature;
      p.generator.include_chirality = c.chirality;
      auto bits = operations::fingerprint_morgan_with_params(m, p);
      auto counts = operations::fingerprint_morgan_count_with_params(m, p);
      ASSERT_TRUE(bits.has_value() && counts.has_value()) << line;
      std::vector<uint32_t> keys;
      for (const auto& [key, count] : counts->entries()) keys.push_back(key);
      EXPECT_EQ(bits->get_on_bits(), keys) << line << " radius " << c.radius << " size " << c.fp_size;
      EXPECT_EQ(bits->on_bit_count(), keys.size()) << line;
    }
  }
}

// Folded bits and counts without a collector take the generator's short
// loop (one bit per feature, environments in any order, written into a list
// that is not cleared first); with a collector they take the general one,
// which must give the same values, and whose bit information names exactly
// the bits set.
TEST(MorganFingerprint, ShortLoopAgreesWithTheCollectingLoop) {
  struct Case {
    uint32_t radius, fp_size;
    bool chirality;
    MorganInvariants invariants = MorganInvariants::Connectivity;
  };
  const Case cases[] = {{2, 2048, false},
                        {3, 1000, false},
                        {1, 64, true},
                        {0, 2048, false},
                        {4, 1, false},
                        {4, 4096, true},
                        {2, 2048, false, MorganInvariants::Features},
                        {3, 64, true, MorganInvariants::Features}};
  std::vector<Molecule> molecules = testing::muv_molecules(120);
  for (const char* smiles : {"CC", "C.C", "[Na+].[Cl-]", "c1ccccc1", "N[C@@H](C)C(=O)O"}) {
    molecules.push_back(molecule(smiles));
  }
  for (const Molecule& m : molecules) {
    for (const Case& c : cases) {
      auto p = radius(c.radius);
      p.generator.fp_size = c.fp_size;
      p.generator.include_chirality = c.chirality;
      p.invariants = c.invariants;
      FingerprintAdditionalOutput bits_out, counts_out;
      bits_out.allocate_bit_info_map();
      counts_out.allocate_atom_counts();
      auto short_bits = operations::fingerprint_morgan_with_params(m, p);
      auto general_bits = operations::fingerprint_morgan_with_params(m, p, &bits_out);
      auto short_counts = operations::fingerprint_morgan_count_with_params(m, p);
      auto general_counts = operations::fingerprint_morgan_count_with_params(m, p, &counts_out);
      ASSERT_TRUE(short_bits && general_bits && short_counts && general_counts);
      EXPECT_EQ(*short_bits, *general_bits) << c.radius << " " << c.fp_size;
      EXPECT_EQ(short_counts->entries(), general_counts->entries()) << c.radius << " " << c.fp_size;
      std::vector<uint32_t> informed;
      for (const auto& [bit, where] : *bits_out.bitInfoMap) informed.push_back(static_cast<uint32_t>(bit));
      EXPECT_EQ(informed, short_bits->get_on_bits()) << c.radius << " " << c.fp_size;
    }
  }
}

// The usual folded-bit call runs on flat rows; its bits must be those of
// the environment list, folded, at every radius and width, with and without
// bond types, on isolated atoms, centres of more than four neighbours, ties
// of equal bond sets, and up to the 64 bonds the form holds. The flat rows
// find sets of the first layer without a table: the fixtures repeat them
// through two atoms bonded only to each other (either one emitting), end
// atoms, centres of end atoms only, and small rings, and repeat later sets
// within a layer.
TEST(MorganFingerprint, FlatLayersAgreeWithTheEnvironments) {
  auto molecules = testing::muv_molecules(300);
  const std::string ring64 = "C1" + std::string(62, 'C') + "C1";
  const std::string ring65 = "C1" + std::string(63, 'C') + "C1";
  const std::vector<std::string> fixtures{"C",
                                          "CC",
                                          "C.C.O",
                                          "[Na+].[Cl-]",
                                          "CO.OC.N#N.C=O.O=C",
                                          "OS(=O)(=O)O.CC(=O)[O-].[Na+]",
                                          "CC(C)C(C)C",
                                          "C1CC1.C1CCC1.C1CC2CC12",
                                          "c1ccccc1",
                                          "C1CC1C1CC1",
                                          "FS(F)(F)(F)(F)F",
                                          "CC(C)(C)C(C)(C)C",
                                          std::string(65, 'C'),
                                          ring64,
                                          ring65};
  for (const std::string& smiles : fixtures) molecules.push_back(molecule(smiles));
  for (const Molecule& m : molecules) {
    const model::TopologyBlock& topology = m.topology();
    const std::vector<uint32_t> atom_inv = connectivity(m);
    for (const bool bond_types : {true, false}) {
      std::vector<uint32_t> bond_inv;
      invariants::morgan_bond_invariants(bond_types, false, topology, bond_inv);
      for (const uint32_t radius : {0u, 1u, 2u, 3u, 6u}) {
        for (const uint32_t width : {2048u, 1000u, 64u}) {
          MorganArguments args;
          args.radius = radius;
          args.common.fpSize = width;
          args.useBondTypes = bond_types;
          const bool applies = flat_layers_apply(args, {}, topology);
          ASSERT_EQ(applies, topology.bond_count() <= 64) << topology.bond_count();
          if (!applies) continue;
          Fingerprint flat(width);
          flat_bits(topology, atom_inv, radius, bond_types, flat);
          std::vector<MorganEnvironment> environments;
          ASSERT_TRUE(get_environments(topology, args, {}, atom_inv, &bond_inv, environments));
          Fingerprint general(width);
          for (const MorganEnvironment& e : environments) general.set_bit_unchecked(e.code % width);
          EXPECT_EQ(flat, general) << topology.atom_count() << " atoms, radius " << radius << ", width "
                                   << width;
        }
      }
    }
  }
}

TEST(MorganFingerprint, IndependentOfAtomOrder) {
  const auto lines = testing::muv_lines(300);
  int checked = 0;
  for (size_t k = 0; k < lines.size(); ++k) {
    const std::string& line = lines[k];
    auto m = molecule(line);
    const size_t n = m.topology().atom_count();
    smiles::SmilesWriteParams w;
    w.canonical = false;
    w.rooted_at_atom = (k * 7919) % n;
    auto text = m.to_smiles_with_params(w);
    ASSERT_TRUE(text.has_value());
    auto shuffled = molecule(*text);
    for (bool chirality : {false, true}) {
      auto p = radius(2);
      p.generator.include_chirality = chirality;
      auto a = operations::fingerprint_morgan_sparse_count_with_params(m, p);
      auto b = operations::fingerprint_morgan_sparse_count_with_params(shuffled, p);
      ASSERT_TRUE(a.has_value() && b.has_value());
      EXPECT_EQ(*a, *b) << line << " vs " << *text;
    }
    ++checked;
  }
  EXPECT_EQ(checked, 300);
}

}  // namespace
}  // namespace brevantis::fingerprints::morgan

namespace brevantis::fingerprints::morgan {
namespace {

// An exception escaping while the settings are locked leaves them in an
// unknown state: every later use of the generator, or of a copy, reports the
// poisoned lock, after the molecule's own preparation faults.
TEST(MorganGenerator, AnEscapingExceptionPoisonsTheSettings) {
  auto generator = MorganFingerprintGenerator::new_({}).value();
  const MorganSettings view = generator.settings();
  const Molecule m = molecule("CCO");
  const FingerprintSource source = operations::fingerprint_source(m);
  ASSERT_TRUE(view.set_radius(1));
  ASSERT_TRUE(generator.fingerprint(source));

  EXPECT_THROW((void)view.edit([](MorganArguments&) { throw std::runtime_error("fault"); }),
               std::runtime_error);

  const std::string poisoned = "Morgan generator state lock was poisoned";
  EXPECT_EQ(generator.arguments().error().message(), poisoned);
  EXPECT_EQ(generator.info_string().error().message(), poisoned);
  EXPECT_EQ(view.set_radius(2).error().message(), poisoned);
  EXPECT_EQ(view.params().error().message(), poisoned);
  EXPECT_EQ(MorganFingerprintGenerator(generator).arguments().error().message(), poisoned);
  EXPECT_EQ(generator.fingerprint(source).error().message(), "Morgan generation failed: " + poisoned);
  const FingerprintSource* entries[] = {&source};
  EXPECT_EQ(generator.fingerprints(entries, 1).error().message(), "Morgan generation failed: " + poisoned);

  auto unprepared = Molecule::from_owned_parts(m.topology().clone(), {}, {});
  EXPECT_EQ(
      generator.fingerprint(operations::fingerprint_source(unprepared)).error().message(),
      "Morgan preparation failed: Fingerprint preparation requires a valid prepared valence assignment");
}

}  // namespace
}  // namespace brevantis::fingerprints::morgan
