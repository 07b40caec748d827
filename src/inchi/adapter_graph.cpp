#include "inchi/adapter_graph.hpp"

#include <fmt/format.h>

#include <limits>

#include "model/codes.hpp"

namespace brevantis::inchi {

namespace {

constexpr std::string_view kTooLarge = "number too large to fit in target type";

struct GraphParts {
  std::vector<AdapterAtom> atoms;
  std::vector<AdapterBond> bonds;
  std::vector<std::vector<std::pair<uint32_t, uint32_t>>> adjacency;
};

std::optional<uint32_t> narrow(uint64_t v) {
  if (v > std::numeric_limits<uint32_t>::max()) return std::nullopt;
  return static_cast<uint32_t>(v);
}

std::expected<GraphParts, ToolkitFailure> parts_from_topology(const model::TopologyBlock& topology,
                                                              const ValenceFacts* facts) {
  GraphParts out;
  const auto& atoms = topology.atoms();
  out.atoms.reserve(atoms.size());
  for (size_t i = 0; i < atoms.size(); ++i) {
    const model::Atom& a = atoms[i];
    AdapterAtom r;
    r.atomic_number = a.element;
    r.formal_charge = a.properties.formal_charge;
    r.explicit_hydrogens = a.properties.explicit_hydrogens;
    r.is_aromatic = a.properties.is_aromatic;
    r.no_implicit = a.properties.no_implicit;
    r.radical_electrons = static_cast<uint32_t>(std::max<int>(0, a.properties.radical_electrons));
    r.chiral_tag = static_cast<uint8_t>(a.properties.chiral_tag);
    r.isotope = a.properties.isotope.value_or(0);
    if (const auto* v = a.properties.props.get("_CIPRank")) {
      if (v->kind() == model::PropertyValueKind::UInt) r.cip_rank = std::get<uint32_t>(v->payload());
    }
    if (facts != nullptr && i < facts->explicit_valence.size() && i < facts->implicit_hydrogens.size()) {
      r.explicit_valence = facts->explicit_valence[i];
      r.implicit_hydrogens = facts->implicit_hydrogens[i];
    }
    out.atoms.push_back(r);
  }
  const auto& bonds = topology.bonds();
  out.bonds.reserve(bonds.size());
  for (const model::Bond& b : bonds) {
    AdapterBond r;
    auto begin = narrow(b.begin.value);
    auto end = narrow(b.end.value);
    if (!begin || !end) return std::unexpected(ToolkitFailure{std::string(kTooLarge)});
    r.begin = *begin;
    r.end = *end;
    for (const AtomId s : b.stereo_atoms) {
      auto n = narrow(s.value);
      if (!n) return std::unexpected(ToolkitFailure{std::string(kTooLarge)});
      r.stereo_atoms.push_back(*n);
    }
    r.is_aromatic = b.is_aromatic;
    r.direction = static_cast<uint8_t>(b.direction);
    r.stereo = static_cast<uint8_t>(b.stereo);
    r.order = static_cast<uint8_t>(b.order);
    out.bonds.push_back(std::move(r));
  }
  out.adjacency.assign(out.atoms.size(), {});
  const uint64_t atom_count = out.atoms.size();
  // Each list takes its length at once rather than growing bond by bond.
  std::vector<uint32_t> degree(out.atoms.size(), 0);
  for (const AdapterBond& b : out.bonds) {
    if (b.begin < atom_count) ++degree[b.begin];
    if (b.end < atom_count) ++degree[b.end];
  }
  for (size_t i = 0; i < degree.size(); ++i) out.adjacency[i].reserve(degree[i]);
  for (size_t j = 0; j < out.bonds.size(); ++j) {
    const AdapterBond& b = out.bonds[j];
    auto index = narrow(j);
    if (!index || b.begin >= atom_count || b.end >= atom_count) {
      const uint32_t bad = (!index || b.begin >= atom_count) ? b.begin : b.end;
      return std::unexpected(ToolkitFailure{AdapterGraphError{j, atom_count, bad}.text()});
    }
    out.adjacency[b.begin].emplace_back(b.end, *index);
    out.adjacency[b.end].emplace_back(b.begin, *index);
  }
  return out;
}

// The conformer the InChI engine sees: the first of the kind that was read
// first, or of the only kind present.
std::expected<std::vector<std::vector<std::array<double, 3>>>, ToolkitFailure> chosen_conformer(
    const model::CoordinateBlock& block) {
  std::vector<std::vector<std::array<double, 3>>> out;
  bool two_d = false;
  bool three_d = false;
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
    for (const auto& p : block.conformers_2d.front().coords) rows.push_back({p[0], p[1], 0.0});
  } else if (three_d) {
    auto& rows = out.emplace_back();
    for (const auto& p : block.conformers_3d.front().coordinates) rows.push_back({p[0], p[1], p[2]});
  }
  return out;
}

}  // namespace

std::string AdapterGraphError::text() const {
  return fmt::format("AdapterGraphError {{ bond_index: {}, atom_index: {}, atom_count: {} }}", bond_index,
                     atom_index, atom_count);
}

std::expected<AdapterGraph, ToolkitFailure> AdapterGraph::from_molecule_blocks(
    const model::TopologyBlock& topology, const model::CoordinateBlock& coordinates,
    const ValenceFacts* facts) {
  auto conformer = chosen_conformer(coordinates);
  if (!conformer) return std::unexpected(std::move(conformer).error());
  auto parts = parts_from_topology(topology, facts);
  if (!parts) return std::unexpected(std::move(parts).error());
  AdapterGraph g;
  g.atoms = std::move(parts->atoms);
  g.bonds = std::move(parts->bonds);
  g.adjacency = std::move(parts->adjacency);
  g.coordinates = std::move(*conformer);
  return g;
}

std::expected<void, ToolkitFailure> AdapterGraph::refresh_from_topology(const model::TopologyBlock& topology,
                                                                        const ValenceFacts* facts) {
  auto parts = parts_from_topology(topology, facts);
  if (!parts) return std::unexpected(std::move(parts).error());
  atoms = std::move(parts->atoms);
  bonds = std::move(parts->bonds);
  adjacency = std::move(parts->adjacency);
  return {};
}

std::optional<uint32_t> AdapterGraph::bond_between(
    const std::vector<std::vector<std::pair<uint32_t, uint32_t>>>& adjacency, uint32_t a, uint32_t b) {
  for (const auto& [n, bond] : adjacency[a]) {
    if (n == b) return bond;
  }
  return std::nullopt;
}

void AdapterGraph::add_bond(AdapterBond bond) {
  const auto index = static_cast<uint32_t>(bonds.size());
  adjacency[bond.begin].emplace_back(bond.end, index);
  adjacency[bond.end].emplace_back(bond.begin, index);
  bonds.push_back(std::move(bond));
}

uint32_t AdapterGraph::add_atom(AdapterAtom atom) {
  atoms.push_back(atom);
  adjacency.emplace_back();
  return static_cast<uint32_t>(atoms.size() - 1);
}

}  // namespace brevantis::inchi
