#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model/properties/property_errors.hpp"
#include "valence/valence.hpp"
#include "smiles/write/canon_writer.hpp"
#include "smiles/write/writer_helpers.hpp"
#include "writer_fixtures.hpp"

namespace brevantis::smiles::writer {
namespace {

using testing::parse_topology;

// Ranks taken with the writer's cycle flags are the ranks taken without
// them, for a whole molecule and for each of its components cut out on its
// own (whose bonds get the flags of the bonds they were cut from). The ring
// systems are symmetric; in the last the ring counts split classes.
TEST(CanonicalRanks, CycleFlagsGiveTheSameRanks) {
  const std::string cases[] = {
      "C1CC2CCC1CC2",
      "CCO.C1CC2CCC1CC2",
      "C1CC12CC2.C12C3C4C1C5C2C3C45",
      "c1ccc2ccccc2c1.O.C1CC2(C1)CCC2",
      "C1CCC2(CC1)CCC1(CC2)CCCCC1",
      "[Na+].[O-]C(=O)C1CC2CCC1C2",
      "O.C1CN2CN1CN1CCN(C1)C2",
  };
  for (const bool isomeric : {true, false}) {
    const auto options = canonical_rank::writer_rank_options(isomeric);
    for (const std::string& text : cases) {
      const auto t = parse_topology(text);
      const auto v = *valence::update_property_cache_lenient(t);
      const std::vector<uint8_t> flags = cycle_bond_flags(t.bonds(), t.adjacency(), t.atom_count());
      std::vector<std::vector<size_t>> parts;
      std::vector<size_t> whole(t.atom_count());
      for (size_t a = 0; a < whole.size(); ++a) whole[a] = a;
      parts.push_back(whole);
      const Components components = connected_components(t.adjacency(), t.atom_count());
      for (std::span<const size_t> c : components) parts.emplace_back(c.begin(), c.end());
      for (const auto& part : parts) {
        std::vector<uint64_t> plain;
        std::vector<uint64_t> flagged;
        ASSERT_TRUE(canonical_rank::canonical_atom_ranks_into(t, t.stereo_groups(), part, options, v, nullptr,
                                                              plain));
        ASSERT_TRUE(canonical_rank::canonical_atom_ranks_into(t, t.stereo_groups(), part, options, v, nullptr,
                                                              flagged, flags));
        EXPECT_EQ(flagged, plain) << text << " (" << part.size() << " atoms)";
      }
    }
  }
}

// The writer ranks a molecule its components find whole without looking
// through the component's atoms; that gives the ranks (and the errors) of
// the component of every atom in order, as 64-bit ranks or as the walk's
// 32-bit ones. Components are whole exactly when the molecule is connected.
TEST(CanonicalRanks, WholeMoleculeRanksAreTheRanksOfItsOneComponent) {
  const std::string cases[] = {"C1CC2CCC1CC2", "c1ccc2ccccc2c1", "C[C@H](N)C(=O)O", "F/C=C/C=C\\Cl",
                               "CCO.C1CC2CCC1CC2", "[Na+].[Cl-]"};
  for (const bool isomeric : {true, false}) {
    const auto options = canonical_rank::writer_rank_options(isomeric);
    for (const std::string& text : cases) {
      const auto t = parse_topology(text);
      const auto v = *valence::update_property_cache_lenient(t);
      const Components components = connected_components(t.adjacency(), t.atom_count());
      EXPECT_EQ(components.whole(), components.size() == 1) << text;
      std::vector<size_t> every(t.atom_count());
      for (size_t a = 0; a < every.size(); ++a) every[a] = a;
      const std::vector<uint8_t> flags = cycle_bond_flags(t.bonds(), t.adjacency(), t.atom_count());
      std::vector<uint64_t> listed;
      std::vector<uint64_t> whole;
      ASSERT_TRUE(canonical_rank::canonical_atom_ranks_into(t, t.stereo_groups(), every, options, v, nullptr,
                                                            listed, flags));
      ASSERT_TRUE(canonical_rank::whole_molecule_ranks_into(t, t.stereo_groups(), options, v, nullptr, whole,
                                                            flags));
      EXPECT_EQ(whole, listed) << text;
      // The walk's own 32-bit ranks, filled in place over what it held.
      std::vector<int32_t> walk(t.atom_count(), -7);
      ASSERT_TRUE(canonical_rank::whole_molecule_ranks_into(t, t.stereo_groups(), options, v, nullptr, walk,
                                                            flags));
      EXPECT_EQ(std::vector<uint64_t>(walk.begin(), walk.end()), listed) << text;
      valence::ValenceCache short_cache = v;
      short_cache.implicit_hydrogens.pop_back();
      const auto listed_error = canonical_rank::canonical_atom_ranks_into(t, t.stereo_groups(), every, options,
                                                                          short_cache, nullptr, listed);
      const auto whole_error = canonical_rank::whole_molecule_ranks_into(t, t.stereo_groups(), options,
                                                                         short_cache, nullptr, whole);
      ASSERT_FALSE(listed_error);
      ASSERT_FALSE(whole_error);
      EXPECT_EQ(whole_error.error().message(), listed_error.error().message()) << text;
    }
  }
}

// A component of one atom ranks 0 without being cut out and ranked; that is
// the rank (or the error) of the same atom ranked as a molecule of its own,
// with valid prepared values and with a negative valence or hydrogen count
// (which an atom taking no implicit hydrogens may have).
TEST(CanonicalRanks, LoneAtomRanksAsTheAtomAlone) {
  enum class Fault { None, Valence, Hydrogens };
  const std::string cases[] = {"[Na+].[Cl-]", "CCO.[Cl-]", "[NH4+].O", "C.[2H]", "[13CH3:4]C.[Fe+2]"};
  for (const bool isomeric : {true, false}) {
    const auto options = canonical_rank::writer_rank_options(isomeric);
    for (const std::string& text : cases) {
      const auto t = parse_topology(text);
      const Components components = connected_components(t.adjacency(), t.atom_count());
      for (std::span<const size_t> c : components) {
        if (c.size() != 1) continue;
        const size_t a = c[0];
        for (const Fault fault : {Fault::None, Fault::Valence, Fault::Hydrogens}) {
          SCOPED_TRACE(text + " atom " + std::to_string(a) + " fault " +
                       std::to_string(static_cast<int>(fault)));
          auto v = *valence::update_property_cache_lenient(t);
          if (fault == Fault::Valence) v.explicit_valence[a] = -1;
          if (fault == Fault::Hydrogens) v.implicit_hydrogens[a] = -1;
          model::Atom atom = t.atoms()[a];
          atom.id = AtomId(0);
          const auto alone = *model::TopologyBlock::from_parts({atom}, {}, {}, {});
          const valence::ValenceCache alone_values{{v.explicit_valence[a]}, {v.implicit_hydrogens[a]}};
          std::vector<uint64_t> lone;
          std::vector<uint64_t> general;
          const std::vector<size_t> part{a};
          const auto lone_result = canonical_rank::canonical_atom_ranks_into(t, t.stereo_groups(), part,
                                                                             options, v, nullptr, lone);
          const auto general_result = canonical_rank::whole_molecule_ranks_into(
              alone, alone.stereo_groups(), options, alone_values, nullptr, general);
          ASSERT_EQ(lone_result.has_value(), general_result.has_value());
          if (lone_result) {
            EXPECT_EQ(lone, general);
          } else {
            EXPECT_EQ(lone_result.error().message(), general_result.error().message());
          }
          EXPECT_EQ(lone_result.has_value(), fault == Fault::None || (fault == Fault::Hydrogens &&
                                                                        atom.properties.no_implicit));
        }
      }
    }
  }
}

}  // namespace
}  // namespace brevantis::smiles::writer
