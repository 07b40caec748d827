/*
 * Checks how a molecule is split into its connected pieces, through get_mol_frags and through the
 * fast_subset_copy beneath it. The tests tell the routes apart by what a fragment still carries: a
 * subset copy loses the name and the conformer properties, while the other copies keep them.
 * Source molecules are built so that every row can be recognised after the split, and the mappings
 * are checked against the same indices. The last two tests sanitize finished pieces again and
 * expect no difference, which is the property that lets fragment building skip a second run.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "diagnostics/debug.hpp"
#include "fragments/fragment_errors.hpp"
#include "fragments/fragments.hpp"
#include "fragments/subset_copy.hpp"
#include "model/errors.hpp"
#include "model/properties/property_errors.hpp"
#include "model/topology_field_rows.hpp"
#include "paths/components.hpp"
#include "sanitize/sanitize.hpp"
#include "smiles/read/parse.hpp"

namespace brevantis::fragments {
namespace {

// A molecule read without sanitization, named, with a user property, a
// computed property, and one 2D conformer (row i at (i, 0)) with a property.
smiles::MoleculeParts molecule(const std::string& text) {
  smiles::SmilesParseParams params;
  // Sanitization is off so that anything perceived in a fragment must come from the split, not
  // from the reader.
  params.sanitize = false;
  params.remove_hs = false;
  auto parsed = smiles::parse_smiles(text, params, true);
  EXPECT_TRUE(parsed.has_value()) << text;
  smiles::MoleculeParts parts = std::move(*parsed);
  parts.properties.name = model::properties::PropertyText("source");
  EXPECT_TRUE(parts.properties.props.insert("user", model::properties::PropertyValue::from_int(7)).has_value());
  EXPECT_TRUE(
      parts.properties.props.set_computed("perceived", model::properties::PropertyValue::from_int(1)).has_value());
  model::Conformer2D drawing;
  drawing.id = 5;
  for (size_t i = 0; i < parts.topology.atom_count(); ++i) drawing.coords.push_back({double(i), 0.0});
  drawing.props["label"] = "drawn";
  parts.coordinates.conformers_2d.push_back(std::move(drawing));
  return parts;
}

// Splits with default options. A failure is recorded here and yields an empty list, so the size
// assertion in the caller then stops the test before it indexes a fragment.
FragmentList split(const smiles::MoleculeParts& m) {
  auto r = get_mol_frags(m.topology, m.coordinates.to_view(), m.properties, {});
  EXPECT_TRUE(r.has_value()) << r.error().message();
  return r ? std::move(*r) : FragmentList{};
}

TEST(Fragments, OneComponentIsAWholeSanitizedCopy) {
  // A molecule without atoms has no components, so the result is an empty list and not one empty
  // fragment.
  EXPECT_TRUE(split(molecule("")).empty());

  // Phenol in Kekule form: six ring atoms and the oxygen make 7 atoms, six ring bonds and the C-O
  // bond make 7 bonds, hence identity(7, 7) below.
  const smiles::MoleculeParts m = molecule("C1=CC=CC=C1O");
  const FragmentList frags = split(m);
  ASSERT_EQ(frags.size(), 1u);
  const FragmentParts& f = frags[0].first;
  EXPECT_EQ(f.properties.name, model::properties::PropertyText("source"));
  EXPECT_TRUE(f.properties.props.contains("user"));
  // User properties survive the whole copy, but computed ones describe the source as it was
  // perceived and are dropped.
  EXPECT_FALSE(f.properties.props.contains("perceived"));
  EXPECT_EQ(f.coordinates.conformers_2d.at(0).props.at("label"), "drawn");
  EXPECT_EQ(f.mapping, model::topology::TopologyMapping::identity(7, 7));
  EXPECT_EQ(f.source_atoms, (std::vector<size_t>{0, 1, 2, 3, 4, 5, 6}));
  EXPECT_TRUE(f.topology.atoms()[0].properties.is_aromatic);  // sanitized
  ASSERT_TRUE(frags[0].second.state.has_value());
  EXPECT_EQ(frags[0].second.state->first.implicit_hydrogens.size(), 7u);
  // The rings are handed back in the perception next to the parts, so the slot in the parts
  // themselves stays empty.
  EXPECT_FALSE(f.ring_info.has_value());
}

TEST(Fragments, RouteDecidesWhatIsCarried) {
  // One row per mixture; source_atoms and keeps_properties run parallel, with one entry per
  // expected fragment in order of its lowest source atom.
  struct Case {
    const char* smiles;
    std::vector<std::vector<size_t>> source_atoms;
    std::vector<bool> keeps_properties;  // name and conformer properties
  };
  // The number of pieces decides first. With three, the two-atom pieces keep their properties and
  // the lone sodium does not. With four, even the four-atom chain loses them, and only the piece
  // with the chiral centre still keeps its own.
  const Case cases[] = {
      // One-atom pieces take the subset copy even among two or three.
      {"CC.[Na+].CO", {{0, 1}, {2}, {3, 4}}, {true, false, true}},
      {"C.CC.CCC.CCCC", {{0}, {1, 2}, {3, 4, 5}, {6, 7, 8, 9}}, {false, false, false, false}},
      // Stereo sends a piece down the copy with deletion.
      {"CC.C[C@H](F)Cl.CC.CC", {{0, 1}, {2, 3, 4, 5}, {6, 7}, {8, 9}}, {false, true, false, false}},
  };
  for (const Case& c : cases) {
    const FragmentList frags = split(molecule(c.smiles));
    ASSERT_EQ(frags.size(), c.source_atoms.size()) << c.smiles;
    for (size_t i = 0; i < frags.size(); ++i) {
      const FragmentParts& f = frags[i].first;
      EXPECT_EQ(f.source_atoms, c.source_atoms[i]) << c.smiles << " " << i;
      EXPECT_EQ(f.topology.atom_count(), c.source_atoms[i].size());
      EXPECT_EQ(f.properties.name.has_value(), c.keeps_properties[i]) << c.smiles << " " << i;
      // Computed properties are gone on either route, so this holds whatever keeps_properties
      // says.
      EXPECT_FALSE(f.properties.props.contains("perceived"));
      ASSERT_EQ(f.coordinates.conformers_2d.size(), 1u);
      const model::Conformer2D& drawing = f.coordinates.conformers_2d[0];
      EXPECT_EQ(drawing.id, 5u);
      EXPECT_EQ(drawing.props.empty(), !c.keeps_properties[i]);
      // The x coordinate of a source row is its atom index, so it identifies the row after the
      // copy. In CC.[Na+].CO the last fragment must show x = 3 and 4, with new atoms 0 and 1
      // mapping to old 3 and 4 and back.
      for (size_t k = 0; k < c.source_atoms[i].size(); ++k) {
        EXPECT_EQ(drawing.coords[k][0], double(c.source_atoms[i][k]));
        EXPECT_EQ(f.mapping.atom_new_to_old[k], c.source_atoms[i][k]);
        EXPECT_EQ(f.mapping.atom_old_to_new[c.source_atoms[i][k]], k);
      }
    }
  }
}

TEST(Fragments, SdfPropertyListsFollowTheAtoms) {
  smiles::MoleculeParts m = molecule("CCC.CC");
  model::properties::SdfPropertyList list;
  list.name = model::properties::PropertyText("charge");
  // One distinct text per source atom, so a slice that is shifted or taken from the wrong piece
  // cannot pass. The first fragment gets a, b, c and the second d, e.
  const std::vector<std::string_view> texts{"a", "b", "c", "d", "e"};
  list.values.resize(texts.size());
  for (size_t i = 0; i < texts.size(); ++i) list.values[i].emplace(model::properties::PropertyValue::from_str(texts[i]));
  m.properties.sdf_property_lists.push_back(list);
  const FragmentList frags = split(m);
  ASSERT_EQ(frags.size(), 2u);
  // Copies the values out; at(0) throws if the fragment lost its list, which fails the test
  // instead of reading past the end.
  const auto values = [](const FragmentParts& f) {
    std::vector<std::optional<model::properties::PropertyValue>> out = f.properties.sdf_property_lists.at(0).values;
    return out;
  };
  EXPECT_EQ(values(frags[0].first),
            (std::vector<std::optional<model::properties::PropertyValue>>(list.values.begin(), list.values.begin() + 3)));
  EXPECT_EQ(values(frags[1].first),
            (std::vector<std::optional<model::properties::PropertyValue>>(list.values.begin() + 3, list.values.end())));
}

TEST(Fragments, SanitizationFailuresNameTheFragment) {
  // In both rows a carbon has five carbon neighbours, one more than its valence allows. With two
  // pieces the copy succeeds and the final sanitization reports fragment 0; with four the subset
  // copy sanitizes the piece itself and reports component 1.
  const struct {
    const char* smiles;
    const char* prefix;
  } cases[] = {
      {"C(C)(C)(C)(C)C.CC", "final sanitation failed for fragment 0: "},
      {"C.C(C)(C)(C)(C)C.C.C", "fast subset construction failed for component 1: "},
  };
  for (const auto& c : cases) {
    const smiles::MoleculeParts m = molecule(c.smiles);
    auto r = get_mol_frags(m.topology, m.coordinates.to_view(), m.properties, {});
    ASSERT_FALSE(r.has_value()) << c.smiles;
    // rfind with position 0 can match only at the start, so this tests for a prefix and leaves the
    // rest of the message free.
    EXPECT_EQ(r.error().message().rfind(c.prefix, 0), 0u) << r.error().message();
  }
}

TEST(FastSubsetCopy, CopyFailuresReportTheirCauseOrPassItOn) {
  // A held error that has no cause of its own is the source where the
  // wrapper reports it, and there is none where the wrapper passes it on.
  const FastSubsetError group = FastSubsetError::StereoGroup{model::StereoGroupError::DuplicateAtom{}};
  const BondCopyError bond = BondCopyError::Stereo{model::properties::BondPropertyError::StereoAtomsRequired{}};
  const FastSubsetError copy = FastSubsetError::BondCopy{
      BondCopyError::Stereo{model::properties::BondPropertyError::StereoAtomsRequired{}}};
  // The table holds references, so the three errors above are named locals that outlive it. The
  // last row wraps a BondCopyError, yet its cause is the BondPropertyError further in: the wrapper
  // passes the held error's cause on and does not name the held error.
  const struct {
    const Error& error;
    const char* source;
  } cases[] = {{group, "StereoGroupError"}, {bond, "BondPropertyError"}, {copy, "BondPropertyError"}};
  for (const auto& c : cases) {
    ASSERT_NE(c.error.cause(), nullptr) << c.error.message();
    EXPECT_EQ(c.error.cause()->type_name(), c.source);
  }
  EXPECT_EQ(group.message(), "Duplicate atom in StereoGroup");
}

TEST(FastSubsetCopy, AMissingEndpointReadsTheFixedTextWithoutItsFields) {
  const BondCopyError e = BondCopyError::MissingEndpointMapping{BondId(3), AtomId(7)};
  EXPECT_EQ(e.message(), "copyMolSubset: subset bonds contain atoms not contained in subset atoms");
  // The ids appear in the debug text alone, so a caller who needs to know which bond and atom were
  // involved cannot get them from the message.
  EXPECT_EQ(e.debug_text(), "MissingEndpointMapping { bond: BondId(3), atom: AtomId(7) }");
}

TEST(FastSubsetCopy, OneAtomKeepsItsStereoGroupAndLosesSharedSubstanceGroups) {
  smiles::MoleculeParts m = molecule("C[C@H](F)Cl.[C@@H](F)(Cl)Br");
  // The topology is taken apart to add rows the SMILES text does not express, and from_parts
  // builds it anew below. Until that assignment m.topology is moved from and must not be read.
  model::TopologyBlock::Parts rows = std::move(m.topology).into_parts();
  model::StereoGroup group =
      model::StereoGroup::new_(model::StereoGroupKind::And, {AtomId(1), AtomId(4)}, {}).value();
  group.id = 9;
  group.write_id = 3;
  rows.stereo_groups.push_back(group);
  model::SubstanceGroup shared =
      model::SubstanceGroup::new_(SubstanceGroupId(0), model::SubstanceGroupKind{});
  // Atoms 4 and 5 both lie in the second piece, but the mask below selects atom 4 alone, so this
  // group is cut by the copy.
  shared.atoms = {AtomId(4), AtomId(5)};
  rows.substance_groups.push_back(shared);
  model::SubstanceGroup empty = model::SubstanceGroup::new_(SubstanceGroupId(1), model::SubstanceGroupKind{});
  rows.substance_groups.push_back(empty);
  m.topology =
      model::TopologyBlock::from_parts(std::move(rows.atoms), std::move(rows.bonds),
                                       std::move(rows.substance_groups), std::move(rows.stereo_groups))
          .value();
  // The mask has one flag per source atom. It need not cover a whole component: here atom 4 is
  // taken without the three halogens bonded to it.
  std::vector<bool> mask(m.topology.atom_count(), false);
  mask[4] = true;
  auto r = fast_subset_copy(m.topology, m.coordinates.to_view(), mask, {});
  ASSERT_TRUE(r.has_value()) << r.error().message();
  ASSERT_EQ(r->topology.atom_count(), 1u);
  ASSERT_EQ(r->topology.stereo_groups().size(), 1u);
  const model::StereoGroup& carried = r->topology.stereo_groups()[0];
  // Member 1 is left out and old atom 4 becomes new atom 0, so the group shrinks to one member
  // while its two ids stay 9 and 3.
  EXPECT_EQ(carried.atoms, (std::vector<AtomId>{AtomId(0)}));
  EXPECT_EQ(carried.id, 9u);
  EXPECT_EQ(carried.write_id, 3u);
  // Only the group naming no atom at all travels.
  ASSERT_EQ(r->topology.substance_groups().size(), 1u);
  EXPECT_TRUE(r->topology.substance_groups()[0].atoms.empty());
  EXPECT_EQ(r->mapping.atom_old_to_new[4], 0u);
  // Row 4 of the source drawing was placed at x = 4, which shows that the coordinates follow the
  // atom and not its new index.
  EXPECT_EQ(r->coordinates.conformers_2d[0].coords, (std::vector<model::Point2D>{{4.0, 0.0}}));
  EXPECT_FALSE(r->properties.name.has_value());
}

TEST(FastSubsetCopy, RowPropertiesKeepWhatTheUserSetAndLoseWhatWasComputed) {
  smiles::MoleculeParts m = molecule("CO.[Na+]");
  // The rows are edited in a separate object that takes over the topology; close gives it back,
  // and value() throws if that fails.
  model::TopologyFieldRows rows(std::move(m.topology));
  using model::properties::PropertyValue;
  for (model::properties::PropertyStore* store :
       {&rows.atoms()[1].properties.props, &rows.bonds()[0].properties}) {
    // The same pair goes into an atom's store and a bond's store, so both kinds of row are held to
    // the same rule.
    ASSERT_TRUE(store->insert("user", PropertyValue::from_int(2)).has_value());
    ASSERT_TRUE(store->set_computed("seen", PropertyValue::from_int(3)).has_value());
  }
  m.topology = std::move(rows).close().value();
  // The mask takes atoms 0 and 1, and with them bond 0 between them, and leaves out the sodium.
  auto r = fast_subset_copy(m.topology, m.coordinates.to_view(), {true, true, false}, {});
  ASSERT_TRUE(r.has_value()) << r.error().message();
  for (const model::properties::PropertyStore* store :
       {&r->topology.atoms()[1].properties.props, &r->topology.bonds()[0].properties}) {
    EXPECT_TRUE(store->contains("user"));
    EXPECT_FALSE(store->contains("seen"));
  }
  // The neighbour lists must match the copied rows as well: the carbon still sees its one oxygen.
  EXPECT_EQ(r->topology.adjacency().neighbors(0).size(), 1u);
}

// Fragment building takes what the subset copy sanitized as final. Sanitizing
// it again must change no field of any row and perceive the same valences
// and rings, for every piece of the collections' mixtures and salts, read
// sanitized or not.
TEST(FastSubsetCopy, SanitizingItsResultAgainChangesNothing) {
  // Counts the pieces that were really compared. The loops skip lines and pieces for several
  // reasons, so without the floor at the end the test could pass having compared nothing.
  size_t checked = 0;
  for (const char* file : {"muv.smi", "hiv.smi"}) {
    std::ifstream in(std::string(BREVANTIS_TEST_DATA) + "/" + file);
    ASSERT_TRUE(in) << file;
    std::string line;
    while (std::getline(in, line)) {
      // The SMILES ends at the first space or tab. Without either, find_first_of gives npos and
      // substr takes the whole line.
      const std::string text = line.substr(0, line.find_first_of(" \t"));
      if (text.find('.') == std::string::npos) continue;
      // Read sanitized, the copy starts from perceived rows; read unsanitized, it must do all the
      // perceiving itself. Both have to end in a settled state.
      for (bool sanitized_input : {true, false}) {
        smiles::SmilesParseParams params;
        params.sanitize = sanitized_input;
        auto parsed = smiles::parse_smiles(text, params, true);
        if (!parsed) continue;
        const model::TopologyBlock& t = parsed->topology;
        auto components = paths::connected_components(t);
        ASSERT_TRUE(components.has_value()) << text;
        // One mask serves all components of the molecule. It must be all false between pieces, so
        // each round resets just the atoms it set.
        std::vector<bool> mask(t.atom_count(), false);
        for (const std::vector<size_t>& atoms : components->components) {
          for (size_t a : atoms) mask[a] = true;
          auto first = fast_subset_copy(t, parsed->coordinates.to_view(), mask, {});
          // The reset comes before the check for failure; after it, a refused piece would leave
          // its atoms selected for the next one.
          for (size_t a : atoms) mask[a] = false;
          if (!first) continue;
          ASSERT_TRUE(first->final_sanitization.has_value());
          const FinalSanitization& done = *first->final_sanitization;
          // sanitize_mol takes its topology by value, so it gets a clone and the first result
          // stays available for the comparison.
          auto again = sanitize::sanitize_mol(first->topology.clone(), sanitize::SanitizeOperations::kAllBits);
          ASSERT_TRUE(again.has_value()) << text;
          EXPECT_TRUE(again->topology == first->topology) << text;
          EXPECT_EQ(again->strict_valences, done.strict_valences) << text;
          ASSERT_EQ(again->ring_info.has_value(), done.ring_info.has_value()) << text;
          // Ring facts are compared through their debug text, which also shows the difference when
          // they disagree. The assertion above guarantees that both sides have them.
          if (done.ring_info) {
            EXPECT_EQ(debug_string(*again->ring_info), debug_string(*done.ring_info)) << text;
          }
          ++checked;
        }
      }
    }
  }
  EXPECT_GT(checked, 10000u);
}

// Fragments built by the subset copy are not sanitized a second time. That
// holds because sanitization settles: each step is a function of the rows of
// one connected piece alone (valences, rings, Kekule forms and aromaticity,
// conjugation, hybridization, clean-ups, hydrogen counts), so sanitizing a
// piece gives the piece of the sanitized whole, and sanitizing what
// sanitization gave changes nothing. Its first step clears the computed
// properties, as the copy did after its own run. Each case here is a mixture
// of four or more plain pieces, so that every piece takes the subset copy;
// each fragment must equal a fresh sanitization of it, read sanitized or not.
TEST(Fragments, SubsetCopiedFragmentsAreWhatSanitizingThemAgainGives) {
  struct Case {
    const char* name;
    const char* smiles;
  };
  // The rows cover chemistry that sanitization rewrites. The nitro row, for instance, holds both
  // spellings, [N+](=O)[O-] and N(=O)=O, so in an unsanitized read the second still has to be
  // charge-separated by the copy.
  const Case cases[] = {
      {"charged pieces", "[NH4+].[O-]C(=O)c1ccccc1.[Na+].[Cl-].C[N+](C)(C)C"},
      {"charge-separated nitro", "C[N+](=O)[O-].CN(=O)=O.O.C"},
      {"aromatic rings split off", "c1ccccc1.c1ccncc1.c1cc[nH]c1.o1cccc1.Cc1ccccc1"},
      {"fused aromatic systems", "c1ccc2ccccc2c1.c1ccc2[nH]ccc2c1.c1ccc2cccc2cc1.c1cc2ccc3cccc4ccc(c1)c2c34"},
      {"aromatic rings written in Kekule form", "C1=CC=C2C=CC=CC2=C1.C1=CC=C2C=CC=C2C=C1.C1=CC=NC=C1.O"},
      {"aromatic ions", "c1cc[cH-]c1.c1cc[cH-]c1.[Fe+2].c1cc[o+]cc1.[Cl-]"},
      {"dative bonds", "N->[Pt](<-N)(Cl)Cl.CN(C)(C)->[B-](F)(F)F.CN(C)C->[Cu].O.C"},
      {"metals bonded and apart", "C[Mg]Br.CC(=O)O[Na].[Fe].[Cu+2].[Cl-].[Cl-]"},
      {"radicals", "[CH3].[O].[N]=O.C"},
  };
  for (const Case& c : cases) {
    for (bool sanitized_input : {true, false}) {
      // The trace adds the case and the way it was read to any failure in this scope, including
      // one raised inside split.
      SCOPED_TRACE(std::string(c.name) + (sanitized_input ? ", read sanitized" : ", read unsanitized"));
      smiles::SmilesParseParams params;
      params.sanitize = sanitized_input;
      auto parsed = smiles::parse_smiles(c.smiles, params, true);
      ASSERT_TRUE(parsed.has_value()) << c.smiles;
      // The name is set to show the route: if a fragment still has it below, the piece did not
      // take the subset copy and the case proves nothing.
      parsed->properties.name = model::properties::PropertyText("source");
      auto components = paths::connected_components(parsed->topology);
      ASSERT_TRUE(components.has_value());
      // Guards the table itself: with fewer than four pieces, plain ones of two atoms or more
      // would be copied another way.
      ASSERT_GE(components->components.size(), 4u);
      const FragmentList frags = split(*parsed);
      ASSERT_EQ(frags.size(), components->components.size());
      for (const auto& [parts, perception] : frags) {
        ASSERT_FALSE(parts.properties.name.has_value());  // the subset copy keeps no name
        auto again = sanitize::sanitize_mol(parts.topology.clone(), sanitize::SanitizeOperations::kAllBits);
        ASSERT_TRUE(again.has_value()) << again.error().message();
        EXPECT_TRUE(again->topology == parts.topology) << debug_string(parts.topology);
        // The state pairs the strict valences with the ring information, both from the copy's own
        // run, and both must match what a fresh run finds.
        ASSERT_TRUE(perception.state.has_value());
        EXPECT_EQ(again->strict_valences, perception.state->first);
        ASSERT_TRUE(again->ring_info.has_value());
        EXPECT_EQ(debug_string(*again->ring_info), debug_string(perception.state->second));
      }
    }
  }
}

}  // namespace
}  // namespace brevantis::fragments
