/*
 * Copies a molecule into the InChI adapter's flat graph of 32-bit indices and plain codes, and
 * lets atoms and bonds be appended to it. Building and refreshing both check the whole topology
 * first and copy afterwards, so the copy can index by bond ends without checks of its own. A build
 * also picks the conformer, while a refresh leaves the coordinates alone. The adjacency lists
 * repeat what the bond list says, so the two have to change together.
 */
#include "inchi/adapter_graph.hpp"

#include <fmt/format.h>

#include <limits>

#include "model/codes.hpp"

namespace brevantis::inchi {

namespace {

constexpr std::string_view kTooLarge = "number too large to fit in target type";

std::optional<uint32_t> narrow(uint64_t v) {
  if (v > std::numeric_limits<uint32_t>::max()) return std::nullopt;
  return static_cast<uint32_t>(v);
}

// The failure that copying the topology into a graph would meet, checked
// before anything is written so that a graph being refreshed stays whole.
std::expected<void, ToolkitFailure> check_topology(const model::TopologyBlock& topology) {
  const auto& bonds = topology.bonds();
  for (const model::Bond& b : bonds) {
    if (!narrow(b.begin.value) || !narrow(b.end.value))
      return std::unexpected(ToolkitFailure{std::string(kTooLarge)});
    for (const AtomId s : b.stereo_atoms) {
      if (!narrow(s.value)) return std::unexpected(ToolkitFailure{std::string(kTooLarge)});
    }
  }
  const uint64_t atom_count = topology.atoms().size();
  for (size_t j = 0; j < bonds.size(); ++j) {
    const auto begin = static_cast<uint32_t>(bonds[j].begin.value);
    const auto end = static_cast<uint32_t>(bonds[j].end.value);
    // With 3 atoms, a bond 0 from atom 1 to atom 3 fails with bond index 0, atom index 3 and atom
    // count 3. If both ends lie outside, the begin atom is the one reported.
    if (!narrow(j) || begin >= atom_count || end >= atom_count) {
      const uint32_t bad = (!narrow(j) || begin >= atom_count) ? begin : end;
      return std::unexpected(ToolkitFailure{AdapterGraphError{j, atom_count, bad}.text()});
    }
  }
  return {};
}

AdapterAtom adapter_atom(const model::Atom& a, CipRanks cip_ranks) {
  AdapterAtom r;
  r.atomic_number = a.element;
  r.formal_charge = a.properties.formal_charge;
  r.explicit_hydrogens = a.properties.explicit_hydrogens;
  r.is_aromatic = a.properties.is_aromatic;
  r.no_implicit = a.properties.no_implicit;
  // A negative count would become a huge unsigned number, so it is floored at 0.
  r.radical_electrons = static_cast<uint32_t>(std::max<int>(0, a.properties.radical_electrons));
  r.chiral_tag = static_cast<uint8_t>(a.properties.chiral_tag);
  r.isotope = a.properties.rare().isotope.value_or(0);
  // Looking the rank up lays out a molecule's deferred rank column, work
  // that a caller who drops the ranks need not pay for.
  if (cip_ranks == CipRanks::Read) {
    if (const auto* v = a.properties.props.get("_CIPRank")) {
      // A rank stored as another kind than `UInt` is passed over and `cip_rank` stays empty, as it
      // does when the property is absent.
      if (v->kind() == model::PropertyValueKind::UInt) r.cip_rank = std::get<uint32_t>(v->payload());
    }
  }
  return r;
}

// Writes the topology's atoms, bonds and adjacency over the graph's, reusing
// the lists' storage; `check_topology` must have passed.
void copy_topology(const model::TopologyBlock& topology, const ValenceFacts* facts, CipRanks cip_ranks,
                   AdapterGraph& g) {
  const auto& atoms = topology.atoms();
  g.atoms.clear();
  g.atoms.reserve(atoms.size());
  for (size_t i = 0; i < atoms.size(); ++i) {
    AdapterAtom r = adapter_atom(atoms[i], cip_ranks);
    // An atom beyond the end of either list gets neither fact, so the two are set together or not
    // at all.
    if (facts != nullptr && i < facts->explicit_valence.size() && i < facts->implicit_hydrogens.size()) {
      r.explicit_valence = facts->explicit_valence[i];
      r.implicit_hydrogens = facts->implicit_hydrogens[i];
    }
    g.atoms.push_back(r);
  }
  const auto& bonds = topology.bonds();
  // Bonds that survive the resize still hold their former values, which is what lets
  // `stereo_atoms` reuse its storage. Each field must therefore be assigned below; one left out
  // would keep the value of the bond that stood there before.
  g.bonds.resize(bonds.size());
  for (size_t j = 0; j < bonds.size(); ++j) {
    const model::Bond& b = bonds[j];
    AdapterBond& r = g.bonds[j];
    r.begin = static_cast<uint32_t>(b.begin.value);
    r.end = static_cast<uint32_t>(b.end.value);
    r.stereo_atoms.clear();
    for (const AtomId s : b.stereo_atoms) r.stereo_atoms.push_back(static_cast<uint32_t>(s.value));
    r.is_aromatic = b.is_aromatic;
    r.direction = static_cast<uint8_t>(b.direction);
    r.stereo = static_cast<uint8_t>(b.stereo);
    r.order = static_cast<uint8_t>(b.order);
  }
  // Each list takes its length at once rather than growing bond by bond.
  std::vector<uint32_t> degree(g.atoms.size(), 0);
  // A bond from an atom to itself counts twice, matching the two entries it gets in the last loop.
  for (const AdapterBond& b : g.bonds) {
    ++degree[b.begin];
    ++degree[b.end];
  }
  g.adjacency.resize(g.atoms.size());
  for (size_t i = 0; i < degree.size(); ++i) {
    g.adjacency[i].clear();
    g.adjacency[i].reserve(degree[i]);
  }
  // Walking the bonds by index is what puts each atom's list in increasing bond order. Bonds 0-1
  // and 2-0 give atom 0 the pairs (1, 0) and (2, 1).
  for (size_t j = 0; j < g.bonds.size(); ++j) {
    const AdapterBond& b = g.bonds[j];
    g.adjacency[b.begin].emplace_back(b.end, static_cast<uint32_t>(j));
    g.adjacency[b.end].emplace_back(b.begin, static_cast<uint32_t>(j));
  }
}

// The conformer the InChI engine sees: the first of the kind that was read
// first, or of the only kind present.
std::expected<std::vector<std::vector<std::array<double, 3>>>, ToolkitFailure> chosen_conformer(
    const model::CoordinateBlock& block) {
  std::vector<std::vector<std::array<double, 3>>> out;
  bool two_d = false;
  bool three_d = false;
  // Only the first entry of a recorded order counts: if it says 2D and no 2D conformer is present,
  // the result is empty even when 3D ones exist. Without a recorded order, having both kinds is an
  // error, because nothing tells which was read first.
  if (block.source_conformer_order) {
    if (block.source_conformer_order->empty()) return out;
    if (block.source_conformer_order->front() == model::CoordinateDimension::TwoD) {
      two_d = !block.conformers_2d.empty();
    } else {
      three_d = !block.conformers_3d.empty();
    }
  } else if (!block.conformers_2d.empty() && !block.conformers_3d.empty()) {
    return std::unexpected(ToolkitFailure{"mixed coordinate collections lack their source conformer order"});
  } else {
    two_d = !block.conformers_2d.empty();
    three_d = !block.conformers_3d.empty();
  }
  if (two_d) {
    auto& rows = out.emplace_back();
    // Flat coordinates get z = 0, so both kinds yield rows of three.
    for (const auto& p : block.conformers_2d.front().coords) rows.push_back({p[0], p[1], 0.0});
  } else if (three_d) {
    auto& rows = out.emplace_back();
    for (const auto& p : block.conformers_3d.front().coordinates) rows.push_back({p[0], p[1], p[2]});
  }
  return out;
}

}  // namespace

std::string AdapterGraphError::text() const {
  // Doubled braces print as single ones. The count is printed last although it comes before
  // `atom_index` in the struct.
  return fmt::format("AdapterGraphError {{ bond_index: {}, atom_index: {}, atom_count: {} }}", bond_index,
                     atom_index, atom_count);
}

std::expected<AdapterGraph, ToolkitFailure> AdapterGraph::from_molecule_blocks(
    const model::TopologyBlock& topology, const model::CoordinateBlock& coordinates,
    const ValenceFacts* facts, CipRanks cip_ranks) {
  // The conformer is chosen before the topology is checked, so when both would fail the coordinate
  // error is the one returned.
  auto conformer = chosen_conformer(coordinates);
  if (!conformer) return std::unexpected(std::move(conformer).error());
  if (auto r = check_topology(topology); !r) return std::unexpected(std::move(r).error());
  AdapterGraph g;
  copy_topology(topology, facts, cip_ranks, g);
  g.coordinates = std::move(*conformer);
  return g;
}

std::expected<void, ToolkitFailure> AdapterGraph::refresh_from_topology(const model::TopologyBlock& topology,
                                                                        const ValenceFacts* facts) {
  if (auto r = check_topology(topology); !r) return r;
  // Atoms are rebuilt from defaults, so valences computed earlier are lost: with null `facts` they
  // end up empty. Ranks are read here even if the graph was built with `CipRanks::Ignore`.
  copy_topology(topology, facts, CipRanks::Read, *this);
  return {};
}

std::optional<uint32_t> AdapterGraph::bond_between(
    const std::vector<std::vector<std::pair<uint32_t, uint32_t>>>& adjacency, uint32_t a, uint32_t b) {
  // `a` must be a valid index, as it is not checked; a `b` outside the graph just finds nothing.
  for (const auto& [n, bond] : adjacency[a]) {
    if (n == b) return bond;
  }
  return std::nullopt;
}

void AdapterGraph::add_bond(AdapterBond bond) {
  // The index is taken before the push, so it is the one the new bond will have. Being the largest
  // so far, it keeps both lists in increasing bond order.
  const auto index = static_cast<uint32_t>(bonds.size());
  adjacency[bond.begin].emplace_back(bond.end, index);
  adjacency[bond.end].emplace_back(bond.begin, index);
  bonds.push_back(std::move(bond));
}

uint32_t AdapterGraph::add_atom(AdapterAtom atom) {
  atoms.push_back(atom);
  // The adjacency must grow with the atoms, or a later `add_bond` to this atom would index past
  // its end. The coordinates get no row for it.
  adjacency.emplace_back();
  return static_cast<uint32_t>(atoms.size() - 1);
}

}  // namespace brevantis::inchi
