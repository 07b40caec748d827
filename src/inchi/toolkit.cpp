/*
 * Turns an adapter graph into the model's topology and coordinate blocks, and writes computed
 * valences back into the graph. Atoms and bonds take their list position as id, so one index means
 * the same atom in the graph, the blocks and the valence cache. The first value that does not fit,
 * or a topology the model rejects, ends the conversion with a ToolkitFailure. `update_valences`
 * builds the blocks just to run perception on them, and `valence_facts` gathers the numbers stored
 * in the atoms for steps that need both on every atom.
 */
#include "inchi/toolkit.hpp"

#include <fmt/format.h>

#include "model/codes.hpp"
#include "model/properties/property_errors.hpp"
#include "model/properties/property_value.hpp"
#include "valence/valence.hpp"

namespace brevantis::inchi::toolkit {

namespace {

constexpr std::string_view kTooLarge = "number too large to fit in target type";
constexpr std::string_view kTooSmall = "number too small to fit in target type";

std::expected<model::Atom, ToolkitFailure> model_atom(const AdapterAtom& r, size_t index) {
  auto element = element_from_atomic_number(r.atomic_number);
  if (!element) return std::unexpected(std::move(element).error());
  // The casts below narrow to 8 and 16 bits, so values outside those ranges have to fail first: a
  // charge of 200 would otherwise turn into -56, and 256 explicit hydrogens into 0.
  if (r.formal_charge < -128) return std::unexpected(ToolkitFailure{std::string(kTooSmall)});
  if (r.formal_charge > 127 || r.explicit_hydrogens > 255 || r.isotope > 65535 || r.radical_electrons > 127) {
    return std::unexpected(ToolkitFailure{std::string(kTooLarge)});
  }
  model::Atom atom = model::Atom::new_(AtomId(index), *element);
  auto& p = atom.properties;
  p.formal_charge = static_cast<int8_t>(r.formal_charge);
  p.explicit_hydrogens = static_cast<uint8_t>(r.explicit_hydrogens);
  p.is_aromatic = r.is_aromatic;
  // An isotope of 0 counts as none given and leaves the atom's rare properties untouched.
  if (r.isotope != 0) p.rare_for_edit().isotope = static_cast<uint16_t>(r.isotope);
  p.radical_electrons = static_cast<int8_t>(r.radical_electrons);
  p.no_implicit = r.no_implicit;
  p.chiral_tag = static_cast<model::ChiralTag>(r.chiral_tag);
  // Tests whether a rank is present, not its value, so a rank of 0 is stored too.
  if (r.cip_rank) {
    if (auto s = p.props.insert("_CIPRank", model::properties::PropertyValue::from_uint(*r.cip_rank)); !s) {
      return std::unexpected(ToolkitFailure{s.error().message()});
    }
    if (auto s = p.props.mark_computed("_CIPRank"); !s)
      return std::unexpected(ToolkitFailure{s.error().message()});
  }
  return atom;
}

}  // namespace

std::expected<uint8_t, ToolkitFailure> element_from_atomic_number(uint32_t atomic_number) {
  // Atomic number 0 passes along with 1 to 118, and the bound keeps the cast to one byte lossless.
  if (atomic_number > 118)
    return std::unexpected(ToolkitFailure{fmt::format("invalid atomic number: {}", atomic_number)});
  return static_cast<uint8_t>(atomic_number);
}

std::expected<std::pair<model::TopologyBlock, model::CoordinateBlock>, ToolkitFailure>
molecule_parts_from_graph(const AdapterGraph& graph) {
  std::vector<model::Atom> atoms;
  atoms.reserve(graph.atoms.size());
  for (size_t i = 0; i < graph.atoms.size(); ++i) {
    auto atom = model_atom(graph.atoms[i], i);
    if (!atom) return std::unexpected(std::move(atom).error());
    atoms.push_back(std::move(*atom));
  }
  std::vector<model::Bond> bonds;
  bonds.reserve(graph.bonds.size());
  for (size_t j = 0; j < graph.bonds.size(); ++j) {
    const AdapterBond& r = graph.bonds[j];
    model::Bond b =
        model::Bond::new_(BondId(j), AtomId(r.begin), AtomId(r.end), static_cast<model::BondOrder>(r.order));
    b.is_aromatic = r.is_aromatic;
    b.direction = static_cast<model::BondDirection>(r.direction);
    b.stereo = static_cast<model::BondStereo>(r.stereo);
    for (const uint32_t s : r.stereo_atoms) b.stereo_atoms.push_back(AtomId(s));
    bonds.push_back(std::move(b));
  }
  auto topology = model::TopologyBlock::from_parts(std::move(atoms), std::move(bonds), {}, {});
  if (!topology) return std::unexpected(ToolkitFailure{topology.error().message()});
  model::CoordinateBlock coordinates;
  for (size_t c = 0; c < graph.coordinates.size(); ++c) {
    model::Conformer3D conformer;
    // The conformer's id is its position in the graph's coordinate list.
    conformer.id = c;
    conformer.is_3d = true;
    conformer.coordinates.assign(graph.coordinates[c].begin(), graph.coordinates[c].end());
    coordinates.conformers_3d.push_back(std::move(conformer));
  }
  return std::pair{std::move(*topology), std::move(coordinates)};
}

std::expected<void, ToolkitFailure> update_valences(AdapterGraph& graph) {
  auto parts = molecule_parts_from_graph(graph);
  if (!parts) return std::unexpected(std::move(parts).error());
  auto cache = valence::update_property_cache(parts->first, false);
  if (!cache) return std::unexpected(ToolkitFailure{cache.error().message()});
  // Both steps that can fail are done by now, so the graph is either filled for every atom or not
  // touched at all. The blocks built above are dropped on return.
  for (size_t i = 0; i < graph.atoms.size(); ++i) {
    graph.atoms[i].explicit_valence = cache->explicit_valence[i];
    graph.atoms[i].implicit_hydrogens = cache->implicit_hydrogens[i];
  }
  return {};
}

// A single atom without either value voids the whole result, while an empty atom list yields empty
// facts rather than nothing.
std::optional<ValenceFacts> valence_facts(const std::vector<AdapterAtom>& atoms) {
  ValenceFacts facts;
  facts.explicit_valence.reserve(atoms.size());
  facts.implicit_hydrogens.reserve(atoms.size());
  for (const AdapterAtom& a : atoms) {
    if (!a.explicit_valence || !a.implicit_hydrogens) return std::nullopt;
    facts.explicit_valence.push_back(*a.explicit_valence);
    facts.implicit_hydrogens.push_back(*a.implicit_hydrogens);
  }
  return facts;
}

}  // namespace brevantis::inchi::toolkit
