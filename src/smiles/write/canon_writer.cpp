#include "smiles/write/canon_writer.hpp"

#include <optional>

#include "canon/canon.hpp"
#include "diagnostics/fatal.hpp"
#include "scratch/scratch_lease.hpp"

namespace brevantis::smiles::canonical_rank {
namespace {

using canon::CanonicalRankError;

// The rows of one component's copy, kept per thread between components: a
// molecule of several fragments ranks each on its own, and fresh lists
// would cost several allocations per fragment.
struct ComponentRows {
  std::vector<std::optional<AtomId>> atom_map;
  std::vector<std::optional<size_t>> bond_map;
  std::vector<size_t> component_bonds;
  std::vector<model::Atom> atoms;
  std::vector<model::Bond> bonds;
  std::vector<uint8_t> cycle_bonds;
  std::vector<uint32_t> degrees;
  valence::ValenceCache valences;

  // What the lists hold, so that those grown for a very large molecule are
  // let go.
  size_t held_bytes() const {
    return atom_map.capacity() * sizeof(atom_map[0]) + bond_map.capacity() * sizeof(bond_map[0]) +
           component_bonds.capacity() * sizeof(size_t) +
           atoms.capacity() * sizeof(model::Atom) + bonds.capacity() * sizeof(model::Bond) +
           cycle_bonds.capacity() + degrees.capacity() * sizeof(uint32_t) +
           (valences.explicit_valence.capacity() + valences.implicit_hydrogens.capacity()) * sizeof(int32_t);
  }
};

// The copies let go of what they share with the source rows (property
// stores among it) when the ranking ends, however it ends, as fresh lists
// would.
struct ReleasedCopies {
  ComponentRows& rows;
  ~ReleasedCopies() {
    rows.atoms.clear();
    rows.bonds.clear();
  }
};

// The writer's inputs checked once for either path: valences for every atom,
// and the cycle flags, dropped unless there is one per bond.
std::expected<std::span<const uint8_t>, CanonicalRankError> checked_cycle_bonds(
    valence::TopologyRef topology, const valence::ValenceCache& valences, std::span<const uint8_t> cycle_bonds) {
  const size_t n = topology.atoms.size();
  if (valences.explicit_valence.size() != n || valences.implicit_hydrogens.size() != n) {
    return std::unexpected(CanonicalRankError::PreparedValenceLength{n, valences.explicit_valence.size(),
                                                                     valences.implicit_hydrogens.size()});
  }
  if (cycle_bonds.size() != topology.bonds.size()) return std::span<const uint8_t>{};
  return cycle_bonds;
}

template <class Rank>
std::expected<void, CanonicalRankError> rank_rows(valence::TopologyRef topology,
                                                  std::span<const model::StereoGroup> stereo_groups,
                                                  const canon::CanonicalRankOptions& options,
                                                  const valence::ValenceCache& valences,
                                                  const rings::RingInfo* ring_info, std::vector<Rank>& out,
                                                  std::span<const uint8_t> cycle_bonds,
                                                  const rings::RingInfo* known_rings = nullptr) {
  return canon::rank_rows_into(topology, stereo_groups, options, valences, ring_info, out, cycle_bonds,
                               known_rings);
}

// Whether a component of the one atom `atom` ranks without its copy and a
// ranking: a lone atom's rank is 0, and the ranking's one check that a lone
// atom can fail is that of its prepared values, asked of canon. An atom
// that could be in a stereo group, with template attachments to remap, or
// read for a ranking number of its own still takes the general path.
bool lone_atom_ranks_alone(valence::TopologyRef topology, std::span<const model::StereoGroup> stereo_groups,
                           const canon::CanonicalRankOptions& options, size_t atom) {
  return stereo_groups.empty() && !options.use_non_stereo_ranks &&
         !topology.atoms[atom].properties.rare().template_attachment_order.has_value();
}

// The rank of a lone atom that `lone_atom_ranks_alone` lets rank alone.
std::expected<void, CanonicalRankError> lone_atom_ranks_into(valence::TopologyRef topology,
                                                             const valence::ValenceCache& valences, size_t a,
                                                             std::vector<uint64_t>& out) {
  if (!canon::prepared_values_valid(topology.atoms[a], valences.explicit_valence[a],
                                    valences.implicit_hydrogens[a])) {
    out.clear();
    return std::unexpected(CanonicalRankError::PreparedValenceInvalid{0});
  }
  out.assign(1, 0);
  return {};
}

// Ranks the copy of one component, made in `rows`: its atoms in the order
// of the component, its bonds in source order, its stereo groups as a
// row-by-row copy keeps them.
std::expected<void, CanonicalRankError> rank_component_copy(valence::TopologyRef topology,
                                                            std::span<const model::StereoGroup> stereo_groups,
                                                            const ComponentRowMaps& component,
                                                            const canon::CanonicalRankOptions& options,
                                                            const valence::ValenceCache& valences,
                                                            std::vector<uint64_t>& out,
                                                            std::span<const uint8_t> cycle_bonds,
                                                            ComponentRows& rows) {
  const ReleasedCopies released{rows};
  const std::span<const std::optional<AtomId>> atom_map = component.atom_ids;
  const size_t n = topology.atoms.size();
  std::vector<model::Atom>& atoms = rows.atoms;
  atoms.reserve(component.atoms.size());
  for (size_t j = 0; j < component.atoms.size(); ++j) {
    model::Atom& copy = atoms.emplace_back(topology.atoms[component.atoms[j]]);
    copy.id = AtomId(static_cast<uint32_t>(j));
    if (copy.properties.rare().template_attachment_order) {
      if (auto r = copy.properties.remap_template_attachment_order(atom_map); !r) {
        return std::unexpected(CanonicalRankError::TemplateAttachmentRemap{
            topology.atoms[component.atoms[j]].id, std::move(r).error()});
      }
    }
  }

  std::vector<model::Bond>& bonds = rows.bonds;
  bonds.reserve(component.bonds.size());
  // A cycle lies within one component, so the flags carry over bond by bond.
  std::vector<uint8_t>& component_cycle_bonds = rows.cycle_bonds;
  component_cycle_bonds.clear();
  std::vector<uint32_t>& degrees = rows.degrees;
  degrees.assign(component.atoms.size(), 0);
  for (size_t b : component.bonds) {
    const model::Bond& source = topology.bonds[b];
    const AtomId begin = *atom_map[source.begin.value];
    const AtomId end = *atom_map[source.end.value];
    model::Bond& copy = bonds.emplace_back(source);
    copy.id = BondId(static_cast<uint32_t>(bonds.size() - 1));
    copy.begin = begin;
    copy.end = end;
    ++degrees[begin.value];
    ++degrees[end.value];
    copy.stereo_atoms.clear();
    if (source.stereo_atoms.size() == 2 && atom_map[source.stereo_atoms[0].value] &&
        atom_map[source.stereo_atoms[1].value]) {
      copy.stereo_atoms = {*atom_map[source.stereo_atoms[0].value], *atom_map[source.stereo_atoms[1].value]};
    }
    if (!cycle_bonds.empty()) component_cycle_bonds.push_back(cycle_bonds[b]);
  }

  std::vector<model::StereoGroup> groups;
  for (const model::StereoGroup& g : stereo_groups) {
    std::vector<AtomId> group_atoms;
    std::vector<BondId> group_bonds;
    for (AtomId a : g.atoms) {
      if (a.value < n && atom_map[a.value]) group_atoms.push_back(*atom_map[a.value]);
    }
    for (BondId b : g.bonds) {
      if (b.value < component.bond_ids.size() && component.bond_ids[b.value])
        group_bonds.push_back(BondId(static_cast<uint32_t>(*component.bond_ids[b.value])));
    }
    if ((!g.atoms.empty() && group_atoms.empty()) || (!g.bonds.empty() && group_bonds.empty())) continue;
    auto rebuilt = model::StereoGroup::new_(g.kind, std::move(group_atoms), std::move(group_bonds));
    if (!rebuilt) return std::unexpected(CanonicalRankError::StereoGroup{std::move(rebuilt).error()});
    rebuilt->id = g.id;
    rebuilt->write_id = g.write_id;
    groups.push_back(std::move(*rebuilt));
  }

  // The copied bonds are those of a block among atoms of the component,
  // renumbered in order: ends in range, ids by position, no atom bonded to
  // itself and no pair twice, as the counted build asks.
  auto counted = model::Adjacency::build_counted(degrees, bonds);
  if (!counted) fatal("a component's bonds cannot outnumber its molecule's");
  const model::Adjacency adjacency = std::move(*counted);
  valence::ValenceCache& local = rows.valences;
  local.explicit_valence.resize(component.atoms.size());
  local.implicit_hydrogens.resize(component.atoms.size());
  for (size_t j = 0; j < component.atoms.size(); ++j) {
    local.explicit_valence[j] = valences.explicit_valence[component.atoms[j]];
    local.implicit_hydrogens[j] = valences.implicit_hydrogens[component.atoms[j]];
  }
  // No ring information: the ranking finds the component's smallest rings.
  return rank_rows(valence::TopologyRef(atoms, bonds, adjacency), groups, options, local, nullptr, out,
                   component_cycle_bonds);
}

}  // namespace

canon::CanonicalRankOptions writer_rank_options(bool isomeric_smiles) {
  canon::CanonicalRankOptions o;
  o.break_ties = true;
  o.include_chirality = isomeric_smiles;
  o.include_isotopes = isomeric_smiles;
  o.include_atom_maps = true;
  o.include_chiral_presence = false;
  o.include_stereo_groups = isomeric_smiles;
  o.use_non_stereo_ranks = false;
  o.special_chirality = true;
  // The refinement flag was given explicitly, so the ring-stereo comparison
  // follows it rather than the chirality flag alone.
  o.ring_code_follows_special_chirality = true;
  return o;
}

std::expected<std::vector<uint64_t>, CanonicalRankError> canonical_atom_ranks(
    valence::TopologyRef topology, std::span<const model::StereoGroup> stereo_groups,
    std::span<const size_t> component, const canon::CanonicalRankOptions& options,
    const valence::ValenceCache& valences, const rings::RingInfo* ring_info) {
  std::vector<uint64_t> out;
  if (auto r =
          canonical_atom_ranks_into(topology, stereo_groups, component, options, valences, ring_info, out);
      !r) {
    return std::unexpected(std::move(r).error());
  }
  return out;
}

template <class Rank>
std::expected<void, CanonicalRankError> whole_molecule_ranks_into(
    valence::TopologyRef topology, std::span<const model::StereoGroup> stereo_groups,
    const canon::CanonicalRankOptions& options, const valence::ValenceCache& valences,
    const rings::RingInfo* ring_info, std::vector<Rank>& out, std::span<const uint8_t> cycle_bonds,
    const rings::RingInfo* known_rings) {
  const auto flags = checked_cycle_bonds(topology, valences, cycle_bonds);
  if (!flags) return std::unexpected(flags.error());
  return rank_rows(topology, stereo_groups, options, valences, ring_info, out, *flags, known_rings);
}

template std::expected<void, CanonicalRankError> whole_molecule_ranks_into<uint64_t>(
    valence::TopologyRef, std::span<const model::StereoGroup>, const canon::CanonicalRankOptions&,
    const valence::ValenceCache&, const rings::RingInfo*, std::vector<uint64_t>&, std::span<const uint8_t>,
    const rings::RingInfo*);
template std::expected<void, CanonicalRankError> whole_molecule_ranks_into<int32_t>(
    valence::TopologyRef, std::span<const model::StereoGroup>, const canon::CanonicalRankOptions&,
    const valence::ValenceCache&, const rings::RingInfo*, std::vector<int32_t>&, std::span<const uint8_t>,
    const rings::RingInfo*);

std::expected<void, CanonicalRankError> canonical_atom_ranks_into(
    valence::TopologyRef topology, std::span<const model::StereoGroup> stereo_groups,
    std::span<const size_t> component, const canon::CanonicalRankOptions& options,
    const valence::ValenceCache& valences, const rings::RingInfo* ring_info, std::vector<uint64_t>& out,
    std::span<const uint8_t> cycle_bonds, const rings::RingInfo* known_rings) {
  const size_t n = topology.atoms.size();
  bool whole = component.size() == n;
  for (size_t j = 0; whole && j < component.size(); ++j) whole = component[j] == j;
  if (whole) {
    return whole_molecule_ranks_into(topology, stereo_groups, options, valences, ring_info, out, cycle_bonds,
                                     known_rings);
  }
  const auto flags = checked_cycle_bonds(topology, valences, cycle_bonds);
  if (!flags) return std::unexpected(flags.error());
  cycle_bonds = *flags;
  if (component.size() == 1 && component[0] < n &&
      lone_atom_ranks_alone(topology, stereo_groups, options, component[0])) {
    return lone_atom_ranks_into(topology, valences, component[0], out);
  }

  ScratchLease<ComponentRows> lease(n);
  ComponentRows& rows = lease.get();
  std::vector<std::optional<AtomId>>& atom_map = rows.atom_map;
  atom_map.assign(n, std::nullopt);
  for (size_t t = 0; t < component.size(); ++t) {
    const size_t a = component[t];
    if (a >= n) return std::unexpected(CanonicalRankError::ComponentAtomOutOfRange{a, n});
    if (atom_map[a]) return std::unexpected(CanonicalRankError::DuplicateComponentAtom{a});
    atom_map[a] = AtomId(static_cast<uint32_t>(t));
  }
  std::vector<std::optional<size_t>>& bond_map = rows.bond_map;
  bond_map.assign(topology.bonds.size(), std::nullopt);
  std::vector<size_t>& bonds = rows.component_bonds;
  bonds.clear();
  for (size_t b = 0; b < topology.bonds.size(); ++b) {
    const model::Bond& source = topology.bonds[b];
    if (!atom_map[source.begin.value] || !atom_map[source.end.value]) continue;
    bond_map[b] = bonds.size();
    bonds.push_back(b);
  }
  return rank_component_copy(topology, stereo_groups, ComponentRowMaps{component, bonds, atom_map, bond_map},
                             options, valences, out, cycle_bonds, rows);
}

std::expected<void, CanonicalRankError> component_ranks_into(
    valence::TopologyRef topology, std::span<const model::StereoGroup> stereo_groups,
    const ComponentRowMaps& component, const canon::CanonicalRankOptions& options,
    const valence::ValenceCache& valences, std::vector<uint64_t>& out, std::span<const uint8_t> cycle_bonds) {
  const auto flags = checked_cycle_bonds(topology, valences, cycle_bonds);
  if (!flags) return std::unexpected(flags.error());
  if (component.atoms.size() == 1 &&
      lone_atom_ranks_alone(topology, stereo_groups, options, component.atoms[0])) {
    return lone_atom_ranks_into(topology, valences, component.atoms[0], out);
  }
  ScratchLease<ComponentRows> lease(component.atoms.size());
  return rank_component_copy(topology, stereo_groups, component, options, valences, out, *flags, lease.get());
}

}  // namespace brevantis::smiles::canonical_rank
