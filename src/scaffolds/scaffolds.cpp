/*
 * Cuts a molecule down to its rings and the chains joining them, by three different selections.
 * Each selection picks atoms by ring membership, rewrites fields of the atoms at the cut while the
 * bonds are still there, then drops the rest through `murcko_decompose`, which renumbers topology,
 * coordinates and property lists together. Two of them first freeze hydrogen counts and end in
 * `finish_scaffold`, which rebuilds valences, rings and stereo; `murcko_decomposition` does
 * neither and returns no perception. Atom indices and ring records hold only until a removal, so
 * cached rings are reused only when nothing was removed.
 */
#include "scaffolds/scaffolds.hpp"

#include <limits>
#include <utility>

#include "diagnostics/try.hpp"
#include "matrices/distance_matrix.hpp"
#include "model/bond_order_values.hpp"
#include "model/properties/property_errors.hpp"
#include "model/properties/property_store.hpp"
#include "model/topology/editor.hpp"
#include "model/topology_field_rows.hpp"
#include "rings/rings_fast.hpp"
#include "stereo/legacy_stereo/legacy_stereo.hpp"
#include "valence/radicals.hpp"
#include "valence/valence.hpp"

namespace brevantis::scaffolds {
namespace {

using model::BondOrder;

// Changes atom fields of a block whose bonds stay as they are, in place:
// the adjacency is kept. `change` gets the atom rows, the opened block (for
// its bond rows) and the adjacency. A failed change leaves the rows as it
// left them; the caller drops the molecule.
template <class F>
std::expected<void, ScaffoldError> edit_atoms(model::TopologyBlock& topology, F&& change) {
  // The block is moved out here, so `topology` must not be read inside `change`; the rows handed
  // to it are the live data until one of the closes below puts the block back.
  model::TopologyFieldRows rows(std::move(topology));
  auto result = change(rows.atoms(), rows, rows.adjacency());
  if (!result) {
    topology = std::move(rows).close_flags();
    return result;
  }
  // Closing can fail by itself after a successful change; `topology` is then not assigned and
  // stays moved-from.
  topology = BV_TRY_MAP(std::move(rows).close(),
                        [](model::TopologyError e) { return ScaffoldError::Topology{std::move(e)}; });
  return {};
}

// Hydrogens a neighbour takes over when a terminal atom joined by a bond of
// this order is pruned.
uint8_t hydrogen_contribution(BondOrder order) {
  // Aromatic is settled first and counts as one hydrogen. An order for which `whole_bond_order`
  // gives no value hands over none.
  if (order == BondOrder::Aromatic) return 1;
  return static_cast<uint8_t>(model::whole_bond_order(order).value_or(0));
}

bool in_ring(const rings::RingInfo& info, size_t atom) { return info.num_atom_rings(atom) != 0; }

// Takes the given record when it is initialized and its find type is not `Other`, and otherwise
// runs the fast ring search on the topology. The caller must make sure a given record uses this
// topology's atom numbering, since that is not checked here.
std::expected<rings::RingInfo, ScaffoldError> perceived_or_fast(const model::TopologyBlock& topology,
                                                                const std::optional<rings::RingInfo>& given) {
  if (given && given->initialized && given->find_type != rings::RingFindType::Other) return *given;
  return BV_TRY_MAP(rings::find_rings_fast(topology.atom_count(), topology.bonds(), topology.bond_count(),
                                           topology.adjacency()),
                    [](rings::RingFindingError e) { return ScaffoldError::Rings{std::move(e)}; });
}

// Used both as the error mapper for valence calls and to wrap the overflow error built below.
ScaffoldError valence_failure(valence::ValenceError e) { return ScaffoldError::Valence{std::move(e)}; }

// Makes `implicit` hydrogens of the atom and `handed_over` ones from a pruned
// neighbour explicit; a count past what the atom's field holds fails rather
// than wrapping.
std::expected<void, ScaffoldError> add_explicit_hydrogens(AtomId atom, model::AtomProperties& p,
                                                          uint32_t implicit, uint32_t handed_over) {
  // The sum is taken in 32 bits so that it can be compared before narrowing: 250 explicit, 3
  // implicit and 4 handed over give 257, which is past 255 and fails with the atom's field
  // unchanged.
  const uint32_t total = p.explicit_hydrogens + implicit + handed_over;
  if (total > std::numeric_limits<uint8_t>::max()) {
    return std::unexpected(valence_failure(
        valence::ValenceError::HydrogenCountOverflow{atom, p.explicit_hydrogens, implicit, handed_over}));
  }
  p.explicit_hydrogens = static_cast<uint8_t>(total);
  return {};
}

}  // namespace

// Atoms already marked `no_implicit` are skipped, so a second call finds nothing left to do. For
// the others the count moves into `explicit_hydrogens` and the stored valence facts are computed
// anew.
std::expected<void, ScaffoldError> freeze_hydrogens(model::TopologyBlock& topology,
                                                    const std::optional<valence::ValenceCache>& rows) {
  const size_t n = topology.atom_count();
  if (rows) {
    // Both lengths are checked before the block is opened, so a mismatch returns with the topology
    // untouched, and indexing the rows by atom below stays in range.
    if (rows->explicit_valence.size() != n)
      return std::unexpected(
          ScaffoldError::ValenceRowCount{"explicit_valence", rows->explicit_valence.size(), n});
    if (rows->implicit_hydrogens.size() != n)
      return std::unexpected(
          ScaffoldError::ValenceRowCount{"implicit_hydrogens", rows->implicit_hydrogens.size(), n});
  }
  BV_TRY(edit_atoms(
      topology,
      [&](std::vector<model::Atom>& atoms, model::TopologyFieldRows& parts,
          const model::Adjacency& adjacency) -> std::expected<void, ScaffoldError> {
        const valence::TopologyRef view(atoms, parts.bonds(), adjacency);
        for (size_t a = 0; a < n; ++a) {
          model::AtomProperties& p = atoms[a].properties;
          if (p.no_implicit) continue;
          const int32_t count = rows ? rows->implicit_hydrogens[a] : p.source_valence_facts.implicit_valence;
          // A negative count means none was computed. It has to be caught before the cast, which
          // would turn -1 into 4294967295.
          if (count < 0) return std::unexpected(ScaffoldError::MissingImplicitHydrogens{AtomId(a)});
          BV_TRY(add_explicit_hydrogens(AtomId(a), p, static_cast<uint32_t>(count), 0));
          // The flag is set and the old facts are reset before the recomputation, so that the
          // stored facts describe the atom with its hydrogens explicit and not its earlier state.
          p.no_implicit = true;
          p.source_valence_facts = {};
          BV_TRY_MAP(valence::calc_atom_valences(view, a, p.source_valence_facts, false), valence_failure);
        }
        return {};
      }));
  return {};
}

// For a single search; it makes a stack of its own, where a loop of searches would lend one and
// save the allocations.
bool reaches_ring(const model::TopologyBlock& topology, size_t atom, const rings::RingInfo& ring_info,
                  std::vector<bool>& visited) {
  std::vector<std::pair<size_t, size_t>> stack;
  return reaches_ring(topology, atom, ring_info, visited, stack);
}

// `visited` needs an entry for each atom and works both ways: atoms set on entry are walls to the
// walk, which is how `net_scaffold` confines a search to one branch. The walk stops at the first
// ring atom, so after a true result the marks cover only part of what could be reached.
bool reaches_ring(const model::TopologyBlock& topology, size_t atom, const rings::RingInfo& ring_info,
                  std::vector<bool>& visited, std::vector<std::pair<size_t, size_t>>& stack) {
  // Depth-first over an explicit stack of (atom, next neighbour position),
  // visiting in the order a recursive search would.
  stack.assign(1, {atom, 0});
  visited[atom] = true;
  while (!stack.empty()) {
    // These refer into the top of the stack, so they are dead after a pop or a push. That is why
    // the position is advanced before `emplace_back`, which may reallocate.
    auto& [at, next] = stack.back();
    const auto neighbours = topology.adjacency().neighbors(at);
    // The neighbours of this atom are used up; the search backs up to the atom it came from, whose
    // saved position tells where to go on.
    if (next == neighbours.size()) {
      stack.pop_back();
      continue;
    }
    const size_t x = neighbours[next++].neighbor.value;
    if (visited[x]) continue;
    visited[x] = true;
    if (in_ring(ring_info, x)) return true;
    stack.emplace_back(x, 0);
  }
  return false;
}

// The indices in `atoms` are those of the topology as passed in. The topology is moved into the
// editor and put back as the last step, so after an early error `molecule.topology` is moved-from.
std::expected<void, ScaffoldError> murcko_decompose(ScaffoldMolecule& molecule,
                                                    std::span<const size_t> atoms) {
  const auto edit_failure = [](model::topology::TopologyEditError e) {
    return ScaffoldError::Edit{std::move(e)};
  };
  model::topology::TopologyEditor editor =
      model::topology::TopologyEditor::from_topology(std::move(molecule.topology));
  for (size_t a : atoms) BV_TRY_MAP(editor.remove_atom(AtomId(a)), edit_failure);
  // Has to come after the removals are recorded, since it works from them, and before
  // `apply_edit`, which consumes the editor.
  model::topology::move_stereo_references_off_removals(editor);
  auto [topology, mapping] = BV_TRY_MAP(model::topology::apply_edit(std::move(editor)), edit_failure);
  model::CoordinateBlock& coordinates = molecule.coordinates;
  // Coordinates are renumbered through the old-to-new map, while the property lists below take the
  // new-to-old one; mixing them up would attach rows to the wrong atoms.
  BV_TRY_MAP(coordinates.subset_rows(mapping.atom_old_to_new, topology.atom_count()),
             [](model::CoordinateError e) {
               return ScaffoldError::Edit{model::topology::TopologyEditError::Coordinate{std::move(e)}};
             });
  model::properties::MoleculeProperties& properties = molecule.properties;
  model::topology::remap_property_lists(properties, mapping.atom_new_to_old, mapping.bond_new_to_old);
  BV_TRY_MAP(properties.props.clear_computed(),
             [](model::properties::PropertyError e) { return ScaffoldError::Property{std::move(e)}; });
  // The editor clears the rows' computed properties only when it removed
  // something.
  if (atoms.empty()) {
    // `net_scaffold` and `murcko_decomposition` can get here with nothing to remove;
    // `murcko_scaffold` calls only with a non-empty list.
    BV_TRY(edit_atoms(
        topology,
        [](std::vector<model::Atom>& rows, model::TopologyFieldRows& parts,
           const model::Adjacency&) -> std::expected<void, ScaffoldError> {
          for (model::Atom& atom : rows) {
            BV_TRY_MAP(atom.properties.props.clear_computed(), [](model::properties::PropertyError e) {
              return ScaffoldError::AtomProperty{model::properties::to_atom_property_error(e)};
            });
          }
          for (model::Bond& bond : parts.bonds()) {
            BV_TRY_MAP(bond.properties.clear_computed(), [](model::properties::PropertyError e) {
              return ScaffoldError::BondProperty{model::properties::to_bond_property_error(e)};
            });
          }
          return {};
        }));
  }
  molecule.topology = std::move(topology);
  return {};
}

// The steps build on one another: the stereo step takes the valence rows and rings gathered before
// it. `reuse` must be numbered like the finished topology.
std::expected<ScaffoldPerception, ScaffoldError> finish_scaffold(
    ScaffoldMolecule& molecule, const std::optional<rings::RingInfo>& reuse) {
  model::TopologyBlock& topology = molecule.topology;
  // Computed before the block is opened, because `edit_atoms` moves the topology away while its
  // change runs.
  const std::vector<uint8_t> radicals =
      BV_TRY_MAP(valence::assign_radicals(topology),
                 [](valence::RadicalError e) { return ScaffoldError::Radicals{std::move(e)}; });
  BV_TRY(edit_atoms(
      topology,
      [&](std::vector<model::Atom>& atoms, model::TopologyFieldRows& parts,
          const model::Adjacency& adjacency) -> std::expected<void, ScaffoldError> {
        for (size_t a = 0; a < atoms.size(); ++a)
          atoms[a].properties.radical_electrons = static_cast<int8_t>(radicals[a]);
        // A negative implicit count matters only for an atom that may hold implicit hydrogens.
        // With `no_implicit` set, facts of {3, -1} are complete; without it they are missing.
        bool missing = false;
        for (const model::Atom& atom : atoms) {
          const model::SourceAtomValenceFacts& f = atom.properties.source_valence_facts;
          missing =
              missing || f.explicit_valence < 0 || (f.implicit_valence < 0 && !atom.properties.no_implicit);
        }
        // One incomplete atom causes the facts of the whole molecule to be recomputed; when none
        // is incomplete the stored facts stand, including the {0, 0} that `net_scaffold` gives its
        // dummy atoms.
        if (!missing) return {};
        const valence::TopologyRef view(atoms, parts.bonds(), adjacency);
        for (size_t a = 0; a < atoms.size(); ++a) {
          atoms[a].properties.source_valence_facts = {};
          BV_TRY_MAP(valence::calc_atom_valences(view, a, atoms[a].properties.source_valence_facts, false),
                     valence_failure);
        }
        return {};
      }));

  // The rows are read off the stored facts, except that an atom with `no_implicit` reports zero
  // implicit hydrogens whatever its facts hold.
  ScaffoldPerception perception;
  perception.valences.explicit_valence.reserve(topology.atom_count());
  perception.valences.implicit_hydrogens.reserve(topology.atom_count());
  for (const model::Atom& atom : topology.atoms()) {
    perception.valences.explicit_valence.push_back(atom.properties.source_valence_facts.explicit_valence);
    perception.valences.implicit_hydrogens.push_back(
        atom.properties.no_implicit ? 0 : atom.properties.source_valence_facts.implicit_valence);
  }
  perception.ring_info = BV_TRY(perceived_or_fast(topology, reuse));

  std::optional<rings::RingInfo> ring_slot;
  std::vector<stereo::ValenceFactUpdate> updates;
  BV_TRY_MAP(stereo::legacy_stereo::assign_stereochemistry_impl(
                 topology, perception.valences, perception.ring_info, std::nullopt, std::nullopt, true, false,
                 ring_slot, updates),
             [](stereo::legacy_stereo::StereoError e) { return ScaffoldError::Stereo{std::move(e)}; });
  // The rows were copied out before the stereo step ran, so the valence changes it reports are
  // written over them here.
  for (const auto& u : updates) {
    perception.valences.explicit_valence[u.atom.value] = u.explicit_valence;
    perception.valences.implicit_hydrogens[u.atom.value] = u.implicit_hydrogens;
  }
  // Set at the end because `murcko_decompose` clears computed properties; being a computed
  // property itself, the mark goes with the next such clearing.
  BV_TRY_MAP(molecule.properties.props.set_computed("_StereochemDone",
                                                    model::properties::PropertyValue::from_int(1)),
             [](model::properties::PropertyError e) { return ScaffoldError::Property{std::move(e)}; });
  return perception;
}

// Peels the molecule in rounds. A ring carrying a two-atom chain takes two: the outer atom goes
// and its hydrogens pass to the inner one, then the inner atom goes and the ring atom receives its
// share. Terminal atoms are looked up afresh each round because removal renumbers them.
std::expected<ScaffoldPerception, ScaffoldError> murcko_scaffold(
    ScaffoldMolecule& molecule, const std::optional<valence::ValenceCache>& valences,
    const std::optional<rings::RingInfo>& ring_info) {
  BV_TRY(freeze_hydrogens(molecule.topology, valences));
  bool removed_any = false;
  std::vector<size_t> terminal;
  while (true) {
    terminal.clear();
    for (size_t a = 0; a < molecule.topology.atom_count(); ++a) {
      // No neighbours counts as terminal too, so lone atoms go. In a bonded pair both atoms are
      // terminal in the same round and both are removed.
      if (molecule.topology.adjacency().neighbors(a).size() <= 1) terminal.push_back(a);
    }
    // Each further round removes at least one atom, so the loop ends, at the latest with an empty
    // molecule.
    if (terminal.empty()) break;
    // The atom a pruned one was bonded to keeps its hydrogen count.
    BV_TRY(edit_atoms(molecule.topology,
                      [&](std::vector<model::Atom>& atoms, model::TopologyFieldRows& parts,
                          const model::Adjacency& adjacency) -> std::expected<void, ScaffoldError> {
                        // The hand-over has to precede the removal, which takes away the bond
                        // whose order sets the number of hydrogens.
                        for (size_t a : terminal) {
                          const auto neighbours = adjacency.neighbors(a);
                          // A lone atom has no neighbour to hand hydrogens to.
                          if (neighbours.size() != 1) continue;
                          const AtomId kept = neighbours[0].neighbor;
                          model::AtomProperties& p = atoms[kept.value].properties;
                          uint32_t implicit = 0;
                          if (!p.no_implicit) {
                            if (p.source_valence_facts.implicit_valence < 0)
                              return std::unexpected(ScaffoldError::MissingImplicitHydrogens{kept});
                            implicit = static_cast<uint32_t>(p.source_valence_facts.implicit_valence);
                          }
                          BV_TRY(add_explicit_hydrogens(
                              kept, p, implicit,
                              hydrogen_contribution(parts.bonds()[neighbours[0].bond.value].order)));
                          // Keeps a second terminal on the same atom from adding the implicit
                          // count again: with 0 explicit, 1 implicit and two terminals handing
                          // over 1 each, the count goes to 2 and then 3, not 4.
                          p.no_implicit = true;
                        }
                        return {};
                      }));
    BV_TRY(murcko_decompose(molecule, terminal));
    removed_any = true;
  }
  // Both arms name a held value, so the ring record is not copied here.
  static const std::optional<rings::RingInfo> kNone;
  // The cached rings name atoms by their original indices, so after a removal an empty record is
  // passed and rings are found anew.
  return finish_scaffold(molecule, removed_any ? kNone : ring_info);
}

// Sorts atoms into three kinds: those that stay (rings and linkers), their direct neighbours,
// which become dummy atoms, and the remainder, which is removed. For an ethyl group on a ring, the
// carbon at the ring becomes the dummy and the outer one goes. Without rings nothing stays, so the
// molecule ends up empty.
std::expected<ScaffoldPerception, ScaffoldError> net_scaffold(
    ScaffoldMolecule& molecule, const std::optional<valence::ValenceCache>& valences,
    const std::optional<rings::RingInfo>& ring_info) {
  BV_TRY(freeze_hydrogens(molecule.topology, valences));
  // Taken before the edits and good until `murcko_decompose`, since turning atoms into dummies
  // changes neither bonds nor numbering.
  const rings::RingInfo rings = BV_TRY(perceived_or_fast(molecule.topology, ring_info));
  const model::TopologyBlock& t = molecule.topology;
  const size_t n = t.atom_count();
  std::vector<bool> stays(n, false), visited(n);
  std::vector<std::pair<size_t, size_t>> stack;
  for (size_t a = 0; a < n; ++a) {
    if (in_ring(rings, a)) {
      stays[a] = true;
      continue;
    }
    // A linker: two of its branches lead to rings.
    size_t branches = 0;
    for (const model::AdjacencyEntry& e : t.adjacency().neighbors(a)) {
      // Marks are cleared for each branch, and `a` is marked as a wall so that the walk cannot
      // come back through it and find a ring on another side. Without that, a side-chain atom
      // could count the same ring twice.
      visited.assign(n, false);
      visited[a] = true;
      // The start of a walk does not count as a ring atom, but a neighbour lying in a ring still
      // succeeds through the next atom of that ring. The counter moves only on success, and the
      // second success ends the loop.
      if (reaches_ring(t, e.neighbor.value, rings, visited, stack) && ++branches == 2) break;
    }
    stays[a] = branches >= 2;
  }
  std::vector<size_t> removed;
  BV_TRY(edit_atoms(molecule.topology,
                    [&](std::vector<model::Atom>& atoms, model::TopologyFieldRows&,
                        const model::Adjacency& adjacency) -> std::expected<void, ScaffoldError> {
                      for (size_t a = 0; a < n; ++a) {
                        if (stays[a]) continue;
                        // Judged from `stays` alone, which this loop does not change, so atoms
                        // already turned into dummies do not affect the outcome for later ones.
                        bool next_to_scaffold = false;
                        for (const model::AdjacencyEntry& e : adjacency.neighbors(a))
                          next_to_scaffold = next_to_scaffold || stays[e.neighbor.value];
                        if (!next_to_scaffold) {
                          removed.push_back(a);
                          continue;
                        }
                        model::Atom& atom = atoms[a];
                        atom.element = 0;
                        model::AtomProperties& p = atom.properties;
                        // With `no_implicit` set and both facts at zero, the dummy carries no
                        // hydrogens and does not look incomplete to `finish_scaffold`. Its bond to
                        // the scaffold remains, so the scaffold atom needs no hydrogen in
                        // exchange.
                        p.no_implicit = true;
                        p.formal_charge = 0;
                        p.explicit_hydrogens = 0;
                        p.rare_for_edit().isotope = std::nullopt;
                        p.source_valence_facts = {0, 0};
                        p.unknown_stereo = false;
                        p.implicit_hydrogen = false;
                      }
                      return {};
                    }));
  BV_TRY(murcko_decompose(molecule, removed));
  // Dummies leave ring membership as it was, so the rings found above still fit when no atom was
  // removed; otherwise their indices are stale.
  return finish_scaffold(molecule, removed.empty() ? std::optional(rings) : std::nullopt);
}

std::expected<void, ScaffoldError> murcko_decomposition(ScaffoldMolecule& molecule,
                                                        const std::optional<rings::RingInfo>& ring_info) {
  if (!ring_info || !ring_info->initialized) return std::unexpected(ScaffoldError::MissingRingInfo{});
  const model::TopologyBlock& t = molecule.topology;
  const size_t n = t.atom_count();
  // Guards the n * n sizes below against overflow by dividing instead of multiplying; the zero
  // test comes first to avoid dividing by zero.
  if (n != 0 && n > std::numeric_limits<size_t>::max() / n)
    return std::unexpected(ScaffoldError::MatrixSize{n});
  // A dense matrix with 0 on the diagonal, 1 for bonded pairs whatever the bond order, and
  // unreachable elsewhere. Memory grows with the square of the atom count and the Floyd-Warshall
  // pass with its cube.
  std::vector<double> distances(n * n, matrices::kUnreachable);
  for (size_t a = 0; a < n; ++a) distances[a * n + a] = 0.0;
  for (const model::Bond& b : t.bonds()) {
    distances[b.begin.value * n + b.end.value] = 1.0;
    distances[b.end.value * n + b.begin.value] = 1.0;
  }
  std::vector<size_t> all(n);
  for (size_t a = 0; a < n; ++a) all[a] = a;
  const std::vector<int32_t> predecessors =
      BV_TRY_MAP(matrices::floyd_warshall(n, distances, all),
                 [](matrices::MatrixError e) { return ScaffoldError::Matrix{std::move(e)}; });

  std::vector<bool> kept(n, false);
  for (size_t a = 0; a < n; ++a) kept[a] = in_ring(*ring_info, a);
  const rings::RingLists& ring_atoms = ring_info->atom_rings;
  for (size_t i = 0; i < ring_atoms.size(); ++i) {
    if (ring_atoms[i].empty()) continue;
    for (size_t j = i + 1; j < ring_atoms.size(); ++j) {
      if (ring_atoms[j].empty()) continue;
      // Row `target` of the predecessors gives, for an atom, the one before it on the path from
      // `target`, so following it walks towards `target`. With first atoms 2 and 9 joined through
      // 6 and 7, the walk marks 2, 6 and 7; 9 is a ring atom and already kept. A negative entry
      // ends the walk, as between separate fragments.
      const size_t target = ring_atoms[j][0];
      // Each step moves one atom closer to the other ring's first atom.
      for (int64_t at = static_cast<int64_t>(ring_atoms[i][0]); at >= 0 && static_cast<size_t>(at) != target;
           at = predecessors[target * n + static_cast<size_t>(at)]) {
        kept[static_cast<size_t>(at)] = true;
      }
    }
  }

  // Indices are gathered during the edit and removed afterwards, so numbering and adjacency hold
  // throughout the loop.
  std::vector<size_t> removed;
  BV_TRY(edit_atoms(molecule.topology,
                    [&](std::vector<model::Atom>& atoms, model::TopologyFieldRows& parts,
                        const model::Adjacency& adjacency) -> std::expected<void, ScaffoldError> {
                      for (size_t k = 0; k < n; ++k) {
                        if (kept[k]) continue;
                        bool double_bonded = false;
                        for (const model::AdjacencyEntry& e : adjacency.neighbors(k)) {
                          const size_t x = e.neighbor.value;
                          if (!kept[x]) continue;
                          // An atom double-bonded to a kept one, such as the oxygen of a ring
                          // carbonyl, stays. `kept` is not updated for it, so it does not hold its
                          // own further neighbours in place.
                          if (parts.bonds()[e.bond.value].order == BondOrder::Double) {
                            double_bonded = true;
                            break;
                          }
                          // The kept atom loses a substituent: let its hydrogens follow.
                          model::Atom& atom = atoms[x];
                          model::AtomProperties& p = atom.properties;
                          // An aromatic atom other than carbon, or a carbon charged +1, gets an
                          // explicit hydrogen: the nitrogen of N-methylpyrrole becomes NH. The
                          // count is set and not added to, so losing two substituents still gives
                          // 1.
                          if (p.is_aromatic && (atom.element != 6 || p.formal_charge == 1)) {
                            p.explicit_hydrogens = 1;
                          } else if (p.no_implicit || p.chiral_tag != model::ChiralTag::Unspecified) {
                            // Here the fixed count is dropped and implicit hydrogens are allowed
                            // again, so the count can follow from the remaining bonds. The chiral
                            // tag goes because it described an arrangement that included the lost
                            // substituent.
                            p.no_implicit = false;
                            p.explicit_hydrogens = 0;
                            p.chiral_tag = model::ChiralTag::Unspecified;
                          }
                        }
                        // This also takes atoms with no kept neighbour, so in a molecule without
                        // rings every atom is removed.
                        if (!double_bonded) removed.push_back(k);
                      }
                      return {};
                    }));
  return murcko_decompose(molecule, removed);
}

}  // namespace brevantis::scaffolds
