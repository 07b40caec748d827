#include "hydrogens/hydrogens_add.hpp"

#include <algorithm>
#include <limits>
#include <string>
#include <utility>

#include "diagnostics/debug.hpp"
#include "diagnostics/try.hpp"
#include "hydrogens/hydrogens_computed.hpp"
#include "valence/valence.hpp"

namespace brevantis::hydrogens {
namespace {

constexpr uint8_t kHydrogen = 1;

std::expected<void, HydrogenError> check_column(const std::vector<int32_t>& column, std::string_view field,
                                                size_t atom_count) {
  if (column.size() == atom_count) return {};
  return std::unexpected(
      HydrogenError::ValenceAssignmentLength{std::string(field), atom_count, column.size()});
}

// Atoms whose query row, or a bond row at them, states its own predicate
// lose their flag: hydrogens there would change what the query matches.
std::expected<void, HydrogenError> drop_query_atoms(std::vector<uint8_t>& eligible,
                                                    const model::TopologyBlock& topology,
                                                    const model::query::AlignedQueryState& query) {
  auto aligned = model::query::QueryGraph::check_state_alignment(query.atoms, query.bonds, topology);
  if (!aligned) return std::unexpected(HydrogenError::InvalidQueryState{std::move(aligned).error()});
  for (size_t a = 0; a < eligible.size(); ++a) {
    if (eligible[a] == 0) continue;
    bool keep = query.atoms[a].predicate_origin != model::query::PredicateOrigin::Explicit;
    for (const auto& e : topology.adjacency().neighbors(a)) {
      if (!keep) break;
      keep = query.bonds[e.bond.value].predicate_origin != model::query::PredicateOrigin::Explicit;
    }
    if (!keep) eligible[a] = 0;
  }
  return {};
}

// Residue records for the hydrogens bonded to residue atoms, numbered per
// residue and serial-numbered after the largest serial already present.
std::expected<void, HydrogenError> add_residue_records(std::vector<model::Atom>& atoms,
                                                       const model::Adjacency& adjacency) {
  constexpr int64_t kMax = std::numeric_limits<int32_t>::max();
  int64_t serial = 0;
  for (const model::Atom& a : atoms) {
    if (a.properties.rare().pdb_residue_info)
      serial = std::max<int64_t>(serial, a.properties.rare().pdb_residue_info->serial_number);
  }
  int64_t counter = 0;
  std::optional<std::pair<int32_t, model::properties::PropertyText>> residue;
  for (size_t a = 0; a < atoms.size(); ++a) {
    if (!atoms[a].properties.rare().pdb_residue_info) continue;
    for (const auto& e : adjacency.neighbors(a)) {
      model::Atom& h = atoms[e.neighbor.value];
      if (h.element != kHydrogen) continue;
      if (++counter > kMax) {
        return std::unexpected(HydrogenError::InvalidAdditionPlan{
            std::nullopt, "PDB hydrogen residue id exceeds the typed integer range"});
      }
      if (h.properties.rare().pdb_residue_info) continue;
      const model::AtomPdbResidueInfo& r = *atoms[a].properties.rare().pdb_residue_info;
      if (!residue || residue->first != r.residue_number || residue->second != r.chain_id) {
        residue.emplace(r.residue_number, r.chain_id);
        counter = 1;
      }
      model::AtomPdbResidueInfo info;
      info.atom_name = model::properties::PropertyText(hydrogen_residue_name(static_cast<uint64_t>(counter)));
      info.serial_number = static_cast<int32_t>(serial);
      info.residue_name = r.residue_name;
      info.residue_number = r.residue_number;
      info.chain_id = r.chain_id;
      info.is_hetero_atom = r.is_hetero_atom;
      info.occupancy = 1.0;
      info.temp_factor = 0.0;
      h.properties.rare_for_edit().pdb_residue_info = std::move(info);
      if (++serial > kMax) {
        return std::unexpected(HydrogenError::InvalidAdditionPlan{
            std::nullopt, "PDB hydrogen serial exceeds the typed integer range"});
      }
    }
  }
  return {};
}

// The isotope labels a removal left on each heavy atom go to its new
// hydrogens in order, stored-count hydrogens first.
std::expected<void, HydrogenError> restore_tracked_isotopes(std::vector<model::Atom>& atoms,
                                                            const std::vector<uint8_t>& eligible,
                                                            const std::vector<HydrogenAddition>& additions,
                                                            std::vector<HydrogenWarning>& warnings) {
  size_t k = 0;
  for (size_t a = 0; a < eligible.size(); ++a) {
    if (eligible[a] == 0) continue;
    model::AtomProperties& parent = atoms[a].properties;
    std::vector<uint16_t> labels;
    if (parent.rare_fields.made())
      labels = std::exchange(parent.rare_for_edit().tracked_isotopic_hydrogens, {});
    size_t used = 0;
    for (; k < additions.size() && additions[k].parent.value == a; ++k) {
      if (used < labels.size()) {
        const uint16_t mass = labels[used++];
        if (mass != 0) atoms[additions[k].hydrogen.value].properties.rare_for_edit().isotope = mass;
      }
    }
    if (used < labels.size()) {
      warnings.push_back({HydrogenWarning::ExtraTrackedIsotopes{AtomId(a), labels.size() - used}});
    }
  }
  if (k != additions.size()) {
    return std::unexpected(HydrogenError::InvalidAdditionPlan{
        k, "addition parent is absent or out of order in the processed atom sequence"});
  }
  return {};
}

// The checks a recorded addition must pass before it is placed.
std::expected<void, HydrogenError> check_addition(const model::TopologyBlock& topology,
                                                  const HydrogenAddition& a, size_t k) {
  auto fail = [k](std::string_view reason) {
    return std::unexpected(HydrogenError::InvalidAdditionPlan{k, std::string(reason)});
  };
  if (a.hydrogen == a.parent) return fail("degenerate atoms");
  if (a.hydrogen.value >= topology.atom_count()) return fail("terminal atom index is out of range");
  const auto row = topology.adjacency().neighbors(a.hydrogen);
  if (row.size() != 1) return fail("bad atom degree");
  const BondId b = row[0].bond;
  if (b.value >= topology.bond_count()) return fail("no bond between atoms");
  const model::Bond& bond = topology.bond(b);
  if (!((bond.begin == a.hydrogen && bond.end == a.parent) ||
        (bond.begin == a.parent && bond.end == a.hydrogen))) {
    return fail("no bond between atoms");
  }
  if (a.parent.value >= topology.atom_count()) return fail("parent atom index is out of range");
  return {};
}

}  // namespace

void debug_fmt(DebugWriter& w, const AddHsParams& p) {
  debug_record(w, "AddHsParams", "explicit_only", p.explicit_only, "add_coords", p.add_coords,
               "add_residue_info", p.add_residue_info, "skip_queries", p.skip_queries, "only_on_atoms",
               p.only_on_atoms);
}

std::string hydrogen_residue_name(uint64_t counter) {
  std::string digits = std::to_string(counter);
  if (digits.size() > 3) digits.erase(0, digits.size() - 3);
  digits.resize(3, ' ');
  const std::string name = "H" + digits;
  return std::string(1, name[3]) + name.substr(0, 3);
}

std::expected<std::vector<uint8_t>, HydrogenError> eligible_atom_mask(size_t atom_count,
                                                                      const AddHsParams& params) {
  if (!params.only_on_atoms) return std::vector<uint8_t>(atom_count, 1);
  std::vector<uint8_t> mask(atom_count, 0);
  for (size_t a : *params.only_on_atoms) {
    if (a >= atom_count)
      return std::unexpected(HydrogenError::OnlyOnAtomOutOfRange{GivenAtomId(a), atom_count});
    mask[a] = 1;
  }
  return mask;
}

std::expected<AddHsOutput, HydrogenError> add_hs(model::TopologyBlock topology,
                                                 model::CoordinateBlock coordinates,
                                                 model::properties::MoleculeProperties properties,
                                                 const AddHsParams& params,
                                                 std::optional<model::query::AlignedQueryState> query,
                                                 std::optional<valence::ValenceCache> valences) {
  const size_t old_atoms = topology.atom_count();
  const size_t old_bonds = topology.bond_count();
  std::vector<uint8_t> eligible = BV_TRY(eligible_atom_mask(old_atoms, params));
  if (params.skip_queries && query) BV_TRY(drop_query_atoms(eligible, topology, *query));

  auto parts = std::move(topology).into_parts();
  BV_TRY(clear_computed_rows(parts.atoms, parts.bonds, properties));

  valence::ValenceCache columns;
  if (valences) {
    columns = std::move(*valences);
    BV_TRY(check_column(columns.explicit_valence, "explicit_valence", old_atoms));
    BV_TRY(check_column(columns.implicit_hydrogens, "implicit_hydrogens", old_atoms));
  } else {
    columns.explicit_valence.assign(old_atoms, -1);
    columns.implicit_hydrogens.assign(old_atoms, -1);
  }

  size_t total = 0;
  for (size_t a = 0; a < old_atoms; ++a) {
    const model::AtomProperties& p = parts.atoms[a].properties;
    const int32_t entry = columns.implicit_hydrogens[a];
    const int8_t implicit = p.no_implicit ? 0 : static_cast<int8_t>(entry);
    if (!p.no_implicit && (entry < 0 || implicit < 0)) {
      return std::unexpected(
          HydrogenError::Valence{valence::ValenceError::ImplicitValenceCacheNotInitialized{AtomId(a)}});
    }
    if (eligible[a] != 0)
      total += p.explicit_hydrogens + (params.explicit_only ? 0 : static_cast<size_t>(implicit));
  }

  std::vector<HydrogenAddition> additions;
  additions.reserve(total);
  parts.atoms.reserve(old_atoms + total);
  parts.bonds.reserve(old_bonds + total);
  auto append = [&](size_t parent, bool implicit) {
    const AtomId h(parts.atoms.size());
    const BondId b(parts.bonds.size());
    model::Atom& atom = parts.atoms.emplace_back();
    atom.id = h;
    atom.element = kHydrogen;
    atom.properties.implicit_hydrogen = implicit;
    parts.bonds.push_back(model::Bond::new_(b, AtomId(parent), h, model::BondOrder::Single));
    additions.push_back({h, b, AtomId(parent), implicit});
  };
  for (size_t a = 0; a < old_atoms; ++a) {
    if (eligible[a] == 0) continue;
    const size_t stored = parts.atoms[a].properties.explicit_hydrogens;
    for (size_t i = 0; i < stored; ++i) append(a, false);
    parts.atoms[a].properties.explicit_hydrogens = 0;
    if (params.explicit_only || parts.atoms[a].properties.no_implicit) continue;
    const auto implicit = static_cast<size_t>(static_cast<int8_t>(columns.implicit_hydrogens[a]));
    for (size_t i = 0; i < implicit; ++i) append(a, true);
  }

  const size_t new_atoms = parts.atoms.size();
  model::Adjacency adjacency = model::Adjacency::build_valid(new_atoms, parts.bonds);
  std::vector<HydrogenWarning> warnings;
  if (params.add_residue_info) BV_TRY(add_residue_records(parts.atoms, adjacency));
  BV_TRY(restore_tracked_isotopes(parts.atoms, eligible, additions, warnings));
  model::TopologyBlock block = model::TopologyBlock::from_valid_parts(
      std::move(parts.atoms), std::move(parts.bonds), std::move(adjacency), std::move(parts.substance_groups),
      std::move(parts.stereo_groups));

  columns.explicit_valence.resize(new_atoms, -1);
  columns.implicit_hydrogens.resize(new_atoms, -1);
  auto store = [&](size_t atom, bool strict) -> std::expected<void, HydrogenError> {
    model::SourceAtomValenceFacts cells;
    auto v = valence::calc_atom_valences(block, atom, cells, strict);
    if (!v) return std::unexpected(HydrogenError::Valence{std::move(v).error()});
    columns.explicit_valence[atom] = v->first;
    columns.implicit_hydrogens[atom] = v->second;
    return {};
  };
  for (size_t a = 0, k = 0; a < old_atoms; ++a) {
    if (eligible[a] == 0) continue;
    for (; k < additions.size() && additions[k].parent.value == a; ++k)
      BV_TRY(store(additions[k].hydrogen.value, true));
    BV_TRY(store(a, false));
  }

  for (model::Conformer2D& c : coordinates.conformers_2d)
    c.coords.resize(c.coords.size() + total, {0.0, 0.0});
  for (model::Conformer3D& c : coordinates.conformers_3d) {
    c.coordinates.resize(c.coordinates.size() + total, {0.0, 0.0, 0.0});
  }
  if (params.add_coords && !additions.empty()) {
    std::vector<std::vector<model::Point3D>> flat = flat_rows(coordinates);
    for (size_t k = 0; k < additions.size(); ++k) {
      BV_TRY(check_addition(block, additions[k], k));
      BV_TRY(place_in_conformers(block, additions[k], k, coordinates, flat));
    }
  }

  model::topology::TopologyMapping mapping =
      model::topology::TopologyMapping::identity_with_appended(old_atoms, old_bonds, total, total);
  model::topology::remap_property_lists(properties, mapping.atom_new_to_old, mapping.bond_new_to_old);
  return AddHsOutput{std::move(block),    std::move(coordinates), std::move(properties), std::move(mapping),
                     std::move(warnings), std::move(columns),     std::move(additions)};
}

std::expected<AddHsOutput, HydrogenError> add_hs_checked(model::TopologyBlock topology,
                                                         model::CoordinateBlock coordinates,
                                                         model::properties::MoleculeProperties properties,
                                                         const AddHsParams& params) {
  auto cache = valence::update_property_cache_lenient(topology);
  if (!cache) return std::unexpected(HydrogenError::Valence{std::move(cache).error()});
  return add_hs(std::move(topology), std::move(coordinates), std::move(properties), params, std::nullopt,
                std::move(*cache));
}

}  // namespace brevantis::hydrogens
