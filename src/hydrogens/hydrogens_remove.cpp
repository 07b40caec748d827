#include "hydrogens/hydrogens_remove.hpp"

#include <algorithm>
#include <utility>

#include "diagnostics/try.hpp"
#include "hydrogens/hydrogens_computed.hpp"
#include "hydrogens/hydrogens_select.hpp"
#include "model/properties/property_errors.hpp"
#include "model/topology/editor.hpp"
#include "sanitize/sanitize.hpp"
#include "stereo/chirality_inversion.hpp"
#include "stereo/rebuild_topology.hpp"
#include "valence/lenient_cache.hpp"
#include "valence/valence.hpp"

namespace brevantis::hydrogens {
namespace {

using model::BondDirection;
using model::BondOrder;
using model::BondStereo;
using model::ChiralTag;

// The query rows of `topology` after an edit described by `mapping`.
std::expected<model::query::QueryRows, HydrogenError> carry_query_state(
    const model::query::QueryRows& state, const model::TopologyBlock& topology,
    const model::topology::TopologyMapping& mapping) {
  auto rows = model::query::QueryGraph::from_topology(state.view(), topology, mapping, {}, {});
  if (!rows) return std::unexpected(HydrogenError::InvalidQueryState{std::move(rows).error()});
  return std::move(*rows);
}

std::expected<void, HydrogenError> check_query_state(const model::query::QueryRows& state,
                                                     const model::TopologyBlock& topology) {
  auto aligned = model::query::QueryGraph::check_state_alignment(state.atoms, state.bonds, topology);
  if (!aligned) return std::unexpected(HydrogenError::InvalidQueryState{std::move(aligned).error()});
  return {};
}

bool is_aromatic_bond(const model::Bond& b) { return b.is_aromatic || b.order == BondOrder::Aromatic; }

bool is_end_direction(BondDirection d) {
  return d == BondDirection::EndDownRight || d == BondDirection::EndUpRight;
}

template <class T>
void erase_first(std::vector<T>& list, const T& value) {
  auto it = std::find(list.begin(), list.end(), value);
  if (it != list.end()) list.erase(it);
}

// The working state of one pass over the editor's rows.
struct PassState {
  model::topology::TopologyEditor& editor;
  const RemoveHsParams& params;
  const valence::ValenceCache& snapshot;
  std::vector<uint8_t> atom_flags;
  std::vector<uint8_t> bond_flags;
  std::vector<BondId> scratch;

  void active(size_t atom, std::vector<BondId>& out) const {
    active_bonds(editor.adjacency, bond_flags, atom, out);
  }

  // Whether the neighbour keeps the removed hydrogen as an explicit count.
  std::expected<bool, HydrogenError> gains_explicit_hydrogen(size_t x,
                                                             const std::vector<BondId>& x_bonds) const {
    const model::Atom& atom = editor.atoms[x];
    const auto& p = atom.properties;
    if (params.update_explicit_count || p.chiral_tag != ChiralTag::Unspecified || p.no_implicit) return true;
    if (atom.element > 118) {
      return std::unexpected(
          HydrogenError::Valence{valence::ValenceError::PeriodicTableLookup{atom.element, "valences"}});
    }
    if (atom.element == 7 || atom.element == 15) {
      if (p.is_aromatic) return true;
      for (BondId b : x_bonds) {
        if (is_aromatic_bond(editor.bonds[b.value])) return true;
      }
    } else {
      size_t single = 0;
      size_t aromatic = 0;
      bool other = false;
      for (BondId b : x_bonds) {
        const BondOrder o = editor.bonds[b.value].order;
        if (o == BondOrder::Single) {
          ++single;
        } else if (o == BondOrder::Aromatic) {
          ++aromatic;
        } else {
          other = true;
        }
      }
      if (!other && single == 1 && aromatic == 2 &&
          snapshot.explicit_valence[x] + (p.no_implicit ? 0 : snapshot.implicit_hydrogens[x]) == 3) {
        return true;
      }
    }
    const int32_t e = snapshot.explicit_valence[x];
    const int32_t i = p.no_implicit ? 0 : snapshot.implicit_hydrogens[x];
    if (e < 0)
      return std::unexpected(
          HydrogenError::Valence{valence::ValenceError::ExplicitValenceCacheNotInitialized{AtomId(x)}});
    if (i < 0)
      return std::unexpected(
          HydrogenError::Valence{valence::ValenceError::ImplicitValenceCacheNotInitialized{AtomId(x)}});
    auto list = valence::valence_list(atom.element);
    if (!list) return std::unexpected(HydrogenError::Valence{std::move(list).error()});
    return std::find(list->begin() + std::min<size_t>(1, list->size()), list->end(), e + i) != list->end();
  }

  // Steps a to f for the bond b from hydrogen h to x.
  std::expected<void, HydrogenError> fold_bond(size_t h, BondId b, size_t x) {
    std::vector<BondId> x_bonds;
    active(x, x_bonds);
    model::AtomProperties& xp = editor.atoms[x].properties;

    if (BV_TRY(gains_explicit_hydrogen(x, x_bonds))) {
      if (xp.explicit_hydrogens == 255) {
        return std::unexpected(HydrogenError::ExplicitHydrogenOverflow{AtomId(x), xp.explicit_hydrogens});
      }
      ++xp.explicit_hydrogens;
    }

    if (xp.chiral_tag != ChiralTag::Unspecified) {
      const auto at = std::find(x_bonds.begin(), x_bonds.end(), b);
      const size_t after = at == x_bonds.end() ? 0 : static_cast<size_t>(x_bonds.end() - at - 1);
      if (after % 2 == 1) {
        if (auto r = stereo::invert_chirality(editor.atoms[x]); !r) {
          return std::unexpected(HydrogenError::StereoOrder{std::move(r).error()});
        }
      }
    }

    if (x_bonds.size() == 2) {
      const BondId other = x_bonds[0] == b ? x_bonds[1] : x_bonds[0];
      model::Bond& ob = editor.bonds[other.value];
      if (static_cast<uint8_t>(ob.stereo) > static_cast<uint8_t>(BondStereo::Any)) {
        ob.stereo = BondStereo::None;
        ob.stereo_atoms.clear();
      }
    }

    const model::Bond& hb = editor.bonds[b.value];
    if (is_end_direction(hb.direction)) {
      std::optional<BondId> last_free;
      bool any_directed = false;
      for (BondId o : x_bonds) {
        if (o == b || editor.bonds[o.value].order != BondOrder::Single) continue;
        if (editor.bonds[o.value].direction != BondDirection::None) {
          any_directed = true;
        } else {
          last_free = o;
        }
      }
      if (!any_directed && last_free) {
        model::Bond& target = editor.bonds[last_free->value];
        BondDirection d = hb.direction;
        if (target.begin.value == x && hb.begin.value == x) {
          d = d == BondDirection::EndUpRight ? BondDirection::EndDownRight : BondDirection::EndUpRight;
        }
        target.direction = d;
      }
    } else if (hb.direction == BondDirection::Unknown && hb.begin.value == x) {
      xp.unknown_stereo = true;
    }

    if (x_bonds.size() != 2) BV_TRY(replace_stereo_atom(h, x, x_bonds));

    for (model::SubstanceGroup& g : editor.substance_groups) {
      erase_first(g.bonds, b);
      if (std::find(g.bonds.begin(), g.bonds.end(), b) == g.bonds.end()) g.bond_roles.erase(b);
    }
    return {};
  }

  // Step e: a double bond at x that names h as a stereo atom names another
  // neighbour of x instead.
  std::expected<void, HydrogenError> replace_stereo_atom(size_t h, size_t x,
                                                         const std::vector<BondId>& x_bonds) {
    for (BondId d : x_bonds) {
      model::Bond& db = editor.bonds[d.value];
      if (db.order != BondOrder::Double ||
          static_cast<uint8_t>(db.stereo) < static_cast<uint8_t>(BondStereo::Z) ||
          db.stereo_atoms.size() != 2) {
        continue;
      }
      const auto slot = std::find(db.stereo_atoms.begin(), db.stereo_atoms.end(), AtomId(h));
      if (slot == db.stereo_atoms.end()) continue;
      const AtomId far = db.other_atom(AtomId(x));
      for (const auto& e : editor.adjacency.neighbors(x)) {
        const size_t n = e.neighbor.value;
        if (bond_flags[e.bond.value] == 0 || e.neighbor == far || n == h || atom_flags[n] == 0) continue;
        *slot = e.neighbor;
        if (db.stereo == BondStereo::Trans) {
          db.stereo = BondStereo::Cis;
        } else if (db.stereo == BondStereo::Cis) {
          db.stereo = BondStereo::Trans;
        }
        if ((db.stereo == BondStereo::Cis || db.stereo == BondStereo::Trans) && db.stereo_atoms.size() != 2) {
          return std::unexpected(HydrogenError::InvalidStereoTransition{
              d, "replacement stereo atoms did not satisfy CIS/TRANS requirements"});
        }
        return {};
      }
    }
    return {};
  }

  std::expected<void, HydrogenError> fold_hydrogen(size_t h) {
    std::vector<BondId> h_bonds;
    active(h, h_bonds);
    for (BondId b : h_bonds) {
      const model::Bond& bond = editor.bonds[b.value];
      const size_t x = bond.other_atom(AtomId(h)).value;
      BV_TRY(fold_bond(h, b, x));
    }
    for (model::SubstanceGroup& g : editor.substance_groups) {
      erase_first(g.atoms, AtomId(h));
      erase_first(g.parent_atoms, AtomId(h));
      for (auto& ap : g.attach_points) {
        if (ap.leaving_atom == AtomId(h)) ap.leaving_atom.reset();
      }
    }
    atom_flags[h] = 0;
    for (BondId b : h_bonds) bond_flags[b.value] = 0;
    return {};
  }
};

model::topology::RowMap compose(const model::topology::RowMap& first, const model::topology::RowMap& second) {
  model::topology::RowMap out(first.size());
  for (size_t i = 0; i < first.size(); ++i) {
    if (first[i] && *first[i] < second.size()) out[i] = second[*first[i]];
  }
  return out;
}

}  // namespace

void active_bonds(const model::Adjacency& adjacency, std::span<const uint8_t> bond_flags, size_t atom,
                  std::vector<BondId>& out) {
  out.clear();
  for (const auto& e : adjacency.neighbors(atom)) {
    if (e.bond.value < bond_flags.size() && bond_flags[e.bond.value] != 0) out.push_back(e.bond);
  }
}

model::topology::TopologyMapping RemovalMapping::rows() const& {
  return rows_ ? *rows_ : model::topology::TopologyMapping::identity(atom_count_, bond_count_);
}

RemovalMapping::operator model::topology::TopologyMapping() && {
  if (rows_) return std::move(*rows_);
  return model::topology::TopologyMapping::identity(atom_count_, bond_count_);
}

void RemovalMapping::then(RemovalMapping next) {
  // An identity on either side leaves the other as it is.
  if (next.is_identity()) return;
  rows_ = rows_ ? compose_mappings(*rows_, *next.rows_) : std::move(next.rows_);
}

model::topology::TopologyMapping compose_mappings(const model::topology::TopologyMapping& first,
                                                  const model::topology::TopologyMapping& second) {
  return model::topology::TopologyMapping{compose(first.atom_old_to_new, second.atom_old_to_new),
                                          compose(second.atom_new_to_old, first.atom_new_to_old),
                                          compose(first.bond_old_to_new, second.bond_old_to_new),
                                          compose(second.bond_new_to_old, first.bond_new_to_old)};
}

std::expected<bool, HydrogenError> reset_chiral_explicit_hydrogens(model::TopologyBlock& topology,
                                                                   valence::ValenceCache& valences) {
  auto qualifies = [](const model::Atom& a) {
    const auto& p = a.properties;
    return !p.no_implicit && p.chiral_tag != ChiralTag::Unspecified && p.explicit_hydrogens >= 2;
  };
  if (std::none_of(topology.atoms().begin(), topology.atoms().end(), qualifies)) return false;
  const model::Adjacency adjacency = topology.adjacency();
  auto parts = std::move(topology).into_parts();
  std::expected<bool, HydrogenError> result = true;
  for (size_t i = 0; i < parts.atoms.size() && result; ++i) {
    if (!qualifies(parts.atoms[i])) continue;
    parts.atoms[i].properties.explicit_hydrogens = 0;
    const valence::TopologyRef view(parts.atoms, parts.bonds, adjacency);
    model::SourceAtomValenceFacts cells = parts.atoms[i].properties.source_valence_facts;
    auto v = valence::calc_atom_valences(view, i, cells, false);
    parts.atoms[i].properties.source_valence_facts = cells;
    if (!v) {
      result = std::unexpected(HydrogenError::Valence{std::move(v).error()});
    } else if (i < valences.explicit_valence.size() && i < valences.implicit_hydrogens.size()) {
      valences.explicit_valence[i] = v->first;
      valences.implicit_hydrogens[i] = v->second;
    }
  }
  topology = stereo::detail::rebuild_topology(std::move(parts));
  return result;
}

namespace {

// The candidates must be hydrogens of the topology, listed once each in
// ascending order.
std::expected<void, HydrogenError> check_candidates(const std::vector<AtomId>& candidates,
                                                    const model::TopologyBlock& topology) {
  const size_t n = topology.atom_count();
  for (size_t k = 0; k < candidates.size(); ++k) {
    const AtomId a = candidates[k];
    const char* reason = nullptr;
    if (a.value >= n) {
      reason = "atom id is out of range";
    } else if (topology.atom(a).element != 1) {
      reason = "candidate is not hydrogen";
    } else if (k > 0 && a == candidates[k - 1]) {
      reason = "candidate id is duplicated";
    } else if (k > 0 && a.value < candidates[k - 1].value) {
      reason = "candidate ids are not in strict source order";
    }
    if (reason != nullptr) return std::unexpected(HydrogenError::InvalidRemovalCandidate{k, a, reason});
  }
  return {};
}

// Records on each heavy atom the isotopes of the isotopic hydrogens bonded
// to it, replacing what it tracked before.
void track_isotopic_hydrogens(model::topology::TopologyEditor& editor) {
  for (model::Atom& atom : editor.atoms)
    atom.properties.set_rare(&model::AtomRareFields::tracked_isotopic_hydrogens,
                             containers::ThinVector<uint16_t>());
  for (const model::Bond& bond : editor.bonds) {
    const model::Atom& a = editor.atoms[bond.begin.value];
    const model::Atom& b = editor.atoms[bond.end.value];
    auto isotopic_h = [](const model::Atom& x) {
      return x.element == 1 && x.properties.rare().isotope.value_or(0) != 0;
    };
    if (isotopic_h(a) && b.element != 1) {
      editor.atoms[b.id.value].properties.rare_for_edit().tracked_isotopic_hydrogens.push_back(
          *a.properties.rare().isotope);
    } else if (isotopic_h(b) && a.element != 1) {
      editor.atoms[a.id.value].properties.rare_for_edit().tracked_isotopic_hydrogens.push_back(
          *b.properties.rare().isotope);
    }
  }
}

// The values of `snapshot` moved to the atoms' new places; -1 for an atom
// no old atom maps to.
valence::ValenceCache carry_valences(const valence::ValenceCache& snapshot,
                                     const model::topology::TopologyMapping& mapping, size_t kept) {
  valence::ValenceCache moved{std::vector<int32_t>(kept, -1), std::vector<int32_t>(kept, -1)};
  for (size_t old = 0; old < snapshot.explicit_valence.size(); ++old) {
    const auto& to = mapping.atom_old_to_new[old];
    if (!to || *to >= kept) continue;
    moved.explicit_valence[*to] = snapshot.explicit_valence[old];
    moved.implicit_hydrogens[*to] = snapshot.implicit_hydrogens[old];
  }
  return moved;
}

// Whether the pass reads the valence snapshot: to fold hydrogens into their
// neighbours, or as its result when no sanitization replaces it.
bool snapshot_read(const std::vector<AtomId>& candidates, size_t atom_count, const RemoveHsParams& params) {
  return !candidates.empty() || atom_count == 0 || !(params.remove_nonimplicit && params.sanitize);
}

// A sanitization's failure to clear the rows' computed properties, which is
// the pass's own failure when the pass left that step to it. Where the pass
// cleared them itself, nothing is left that could fail so.
HydrogenError row_clearing_error(sanitize::SanitizeError e) {
  if (const auto* atom = e.get<sanitize::SanitizeError::AtomProperty>())
    return HydrogenError::AtomProperty{*atom->_0};
  if (const auto* bond = e.get<sanitize::SanitizeError::BondProperty>())
    return HydrogenError::BondProperty{*bond->_0};
  return HydrogenError::Sanitize{std::move(e)};
}

// Sanitizes what the removal left, with the query rows of `results` taking
// part in kekulization, and takes its strict valences, aromatic ring count
// and rings into `results`.
std::expected<void, HydrogenError> sanitize_after_removal(model::TopologyBlock& topology,
                                                          model::properties::MoleculeProperties& properties,
                                                          RemovalResults& results, rings::RingInfo* known_rings) {
  valence::ValenceCache& valences = results.valences;
  std::optional<model::query::QueryRows>& query_state = results.query_state;
  std::optional<rings::RingInfo>& ring_info = results.rings_slot();
  kekulize::QueryBonds query_bonds;
  std::vector<kekulize::KekulizeQueryBond> bond_rows;
  if (query_state) {
    BV_TRY(check_query_state(*query_state, topology));
    for (const model::query::QueryBond& row : query_state->bonds) {
      bond_rows.push_back({&row.predicate, row.predicate_origin == model::query::PredicateOrigin::Explicit});
    }
    query_bonds = std::span<const kekulize::KekulizeQueryBond>(bond_rows);
  }
  // The steps work on the caller's block and leave the rings in its slot;
  // on failure the block is dropped by every caller.
  std::optional<uint64_t> aromatic_ring_count;
  std::optional<valence::ValenceCache> strict_valences;
  std::optional<valence::ValenceCache> lenient_valences;
  const sanitize::SanitizeTargets targets{topology,         aromatic_ring_count,
                                          ring_info,        strict_valences,
                                          lenient_valences, results.first_explicit_valences,
                                          results.input_rows_without_computed};
  // Clean-ups that would leave the block as it is need not run.
  using Ops = sanitize::SanitizeOperations;
  const uint32_t operations = results.input_cleanup_settled
                                  ? (Ops::ALL & ~(Ops::CLEANUP | Ops::CLEANUP_ORGANOMETALLICS)).bits
                                  : Ops::ALL.bits;
  if (auto r = sanitize::sanitize_in_place(targets, operations, query_bonds, known_rings,
                                           results.input_rings_perceived);
      !r)
    return std::unexpected(row_clearing_error(std::move(r).error()));
  if (aromatic_ring_count) {
    auto count = sanitize::num_arom_value(*aromatic_ring_count);
    if (!count) return std::unexpected(HydrogenError::Sanitize{std::move(count).error()});
    if (auto r = sanitize::set_num_arom_property(properties, *count); !r) {
      return std::unexpected(HydrogenError::InvalidProperty{std::move(r).error()});
    }
  }
  if (!strict_valences) {
    return std::unexpected(
        HydrogenError::MissingSourceState{"sanitizeMol default PROPERTIES", "valence assignment"});
  }
  valences = std::move(*strict_valences);
  if (query_state) {
    BV_TRY(check_query_state(*query_state, topology));
    const auto identity =
        model::topology::TopologyMapping::identity(topology.atom_count(), topology.bond_count());
    query_state = BV_TRY(carry_query_state(*query_state, topology, identity));
  }
  return {};
}

// Whether carrying the blocks through an identity mapping leaves them as
// they are: the conformers are kept whole and there is no per-atom or
// per-bond property list to size.
bool follows_identity_unchanged(const model::CoordinateBlock& coordinates, size_t atom_count,
                                const model::properties::MoleculeProperties& properties) {
  if (!properties.sdf_property_lists.empty()) return false;
  // Most molecules carry no conformer at all; that needs no sweep.
  if (coordinates.conformers_2d.empty() && coordinates.conformers_3d.empty() &&
      !coordinates.source_conformer_order)
    return true;
  return identity_keeps_coordinates(coordinates, atom_count);
}

// One pass over `topology`, edited in place: selection, neighbour updates,
// one edit, then the finish (computed properties cleared, sanitization on
// request, chiral reset). `properties` is changed in place;
// `results.query_state`, when present, is aligned with `topology` and comes
// back aligned with the pass's topology; the pass's mapping follows
// `results.mapping`, its warnings are appended, and the valences, rings and
// strictness are the pass's own. `input_rings` as for `remove_hs`.
std::expected<void, HydrogenError> remove_hs_pass(model::TopologyBlock& topology,
                                                  model::properties::MoleculeProperties& properties,
                                                  const RemoveHsParams& params, RemovalResults& results,
                                                  rings::RingInfo* input_rings = nullptr) {
  const size_t n = topology.atom_count();
  const size_t m = topology.bond_count();
  std::optional<model::query::QueryRows>& query_state = results.query_state;
  // The selection reads nothing the snapshot gives, so it goes first and
  // tells whether the snapshot is needed beyond its possible failure.
  std::vector<uint8_t> explicit_query_atoms;
  if (query_state) {
    for (const model::query::QueryAtom& row : query_state->atoms) {
      explicit_query_atoms.push_back(row.predicate_origin == model::query::PredicateOrigin::Explicit ? 1 : 0);
    }
  }
  RemovalSelection selection = results.input_hydrogen_free
                                   ? RemovalSelection{}
                                   : select_removal_candidates(topology, params, explicit_query_atoms);
  const std::vector<AtomId>& candidates = selection.candidates;
  // Left empty when only its failure would matter and it cannot fail.
  valence::ValenceCache snapshot;
  const bool computed =
      snapshot_read(candidates, n, params) ||
      !(results.input_valences_known_valid || valence::valences_cannot_fail(topology));
  if (computed) {
    auto snapshot_result = valence::update_property_cache(topology, false);
    if (!snapshot_result) return std::unexpected(HydrogenError::Valence{std::move(snapshot_result).error()});
    snapshot = std::move(*snapshot_result);
  }
  BV_TRY(check_candidates(candidates, topology));
  if (computed && snapshot.explicit_valence.size() != n) {
    return std::unexpected(
        HydrogenError::ValenceAssignmentLength{"explicit_valence", n, snapshot.explicit_valence.size()});
  }
  if (computed && snapshot.implicit_hydrogens.size() != n) {
    return std::unexpected(
        HydrogenError::ValenceAssignmentLength{"implicit_hydrogens", n, snapshot.implicit_hydrogens.size()});
  }

  RemovalMapping mapping = RemovalMapping::identity(n, m);
  valence::ValenceCache& valences = results.valences;
  if (candidates.empty()) {
    valences = std::move(snapshot);
  } else {
    // The edit renumbers the graph the rings were perceived on, and changes
    // hydrogen counts the clean-up rules read.
    input_rings = nullptr;
    results.input_cleanup_settled = false;
    results.input_rows_without_computed = false;
    model::topology::TopologyEditor editor =
        model::topology::TopologyEditor::from_topology(std::move(topology));
    if (params.remove_and_track_isotopes) track_isotopic_hydrogens(editor);
    PassState state{editor, params, snapshot, std::vector<uint8_t>(n, 1), std::vector<uint8_t>(m, 1), {}};
    for (auto it = candidates.rbegin(); it != candidates.rend(); ++it) BV_TRY(state.fold_hydrogen(it->value));
    for (AtomId a : candidates) {
      if (auto r = editor.remove_atom(a); !r)
        return std::unexpected(HydrogenError::TopologyEdit{std::move(r).error()});
    }
    auto edited = model::topology::apply_edit(std::move(editor));
    if (!edited) return std::unexpected(HydrogenError::TopologyEdit{std::move(edited).error()});
    topology = std::move(edited->first);
    valences = carry_valences(snapshot, edited->second, topology.atom_count());
    mapping = RemovalMapping(std::move(edited->second));
  }
  if (query_state) query_state = BV_TRY(carry_query_state(*query_state, topology, mapping.rows()));

  // A sanitization without query rows clears the computed properties of the
  // atoms and bonds first thing, in the same order and with the same
  // failures as the pass would, and nothing reads them in between; only the
  // molecule's own store is cleared here then.
  const bool sanitizing = n > 0 && params.remove_nonimplicit && params.sanitize;
  const bool rows_cleared = !sanitizing || query_state.has_value();
  BV_TRY(rows_cleared ? clear_computed(topology, properties) : clear_computed_rows({}, {}, properties));

  // Resetting hydrogen counts leaves the graph, and so the rings, as they are.
  // Input rings the caller's slot holds are the sanitization's to take or
  // drop.
  if (results.rings_into == nullptr) {
    results.ring_info.reset();
  } else if (std::optional<rings::RingInfo>& slot = *results.rings_into;
             !(input_rings != nullptr && slot && &*slot == input_rings)) {
    slot.reset();
  }
  // An empty molecule's table is the strict one; a sanitization ends with
  // the strict table, which stays so unless an atom is reset afterwards.
  bool strict = n == 0;
  if (n > 0) {
    if (sanitizing) {
      BV_TRY(sanitize_after_removal(topology, properties, results, input_rings));
    }
    const bool reset = BV_TRY(reset_chiral_explicit_hydrogens(topology, valences));
    strict = sanitizing && !reset;
  }
  results.mapping.then(std::move(mapping));
  for (auto& w : selection.warnings) results.warnings.push_back(std::move(w));
  results.valences_strict = strict;
  return {};
}

}  // namespace

std::expected<void, HydrogenError> remove_hs_in_place(model::TopologyBlock& topology,
                                                      model::CoordinateBlock& coordinates,
                                                      model::properties::MoleculeProperties& properties,
                                                      const RemoveHsParams& params, RemovalResults& results,
                                                      const model::query::QueryGraph* query,
                                                      rings::RingInfo* input_rings) {
  // The passes' mappings are composed onto the identity, which a pass's
  // mapping composed after it leaves as that mapping.
  results.mapping = RemovalMapping::identity(topology.atom_count(), topology.bond_count());
  results.query_state.reset();
  results.warnings.clear();
  std::optional<model::query::QueryRows>& query_state = results.query_state;
  if (query != nullptr) {
    const auto identity =
        model::topology::TopologyMapping::identity(topology.atom_count(), topology.bond_count());
    // Rows that do not stand for the topology cannot be carried through a
    // mapping; they are reported by the alignment test rather than as a
    // mapping fault.
    auto aligned = model::query::QueryGraph::check_state_alignment(query->atoms, query->bonds, topology);
    if (!aligned) return std::unexpected(HydrogenError::InvalidQueryState{std::move(aligned).error()});
    query_state =
        BV_TRY(carry_query_state(model::query::QueryRows{query->atoms, query->bonds}, topology, identity));
  }

  const bool two_passes =
      params.remove_and_track_isotopes &&
      std::any_of(topology.atoms().begin(), topology.atoms().end(), [](const model::Atom& a) {
        return a.element == 1 && a.properties.rare().isotope.value_or(0) == 0;
      });
  if (two_passes) {
    // The first pass removes atoms, so its output's graph is not the input's.
    input_rings = nullptr;
    results.input_cleanup_settled = false;
    results.input_rows_without_computed = false;
    results.input_valences_known_valid = false;
    results.input_hydrogen_free = false;
    RemoveHsParams first = params;
    first.remove_isotopes = false;
    first.remove_and_track_isotopes = false;
    first.sanitize = false;
    if (query_state) BV_TRY(check_query_state(*query_state, topology));
    BV_TRY(remove_hs_pass(topology, properties, first, results));
  }
  if (query_state) BV_TRY(check_query_state(*query_state, topology));
  BV_TRY(remove_hs_pass(topology, properties, params, results, input_rings));
  results.input_cleanup_settled = false;
  results.input_rows_without_computed = false;
  results.input_valences_known_valid = false;
  results.input_rings_perceived = false;
  results.input_hydrogen_free = false;

  if (!results.mapping.is_identity() ||
      !follows_identity_unchanged(coordinates, topology.atom_count(), properties)) {
    model::topology::TopologyMapping rows = std::move(results.mapping);
    if (auto r = coordinates.subset_rows(rows.atom_old_to_new, topology.atom_count()); !r) {
      return std::unexpected(HydrogenError::InvalidCoordinates{std::move(r).error()});
    }
    model::topology::remap_property_lists(properties, rows.atom_new_to_old, rows.bond_new_to_old);
    results.mapping = RemovalMapping(std::move(rows));
  }
  return {};
}

// The lists hold one conformer or a few: plain loops, which the library's
// unrolled searches would spend more on.
bool identity_keeps_coordinates(const model::CoordinateBlock& coordinates, size_t atom_count) {
  const auto& two_d = coordinates.conformers_2d;
  const auto& three_d = coordinates.conformers_3d;
  if (const auto& order = coordinates.source_conformer_order) {
    size_t planar = 0;
    for (const model::CoordinateDimension d : *order) planar += d == model::CoordinateDimension::TwoD ? 1 : 0;
    if (planar != two_d.size() || order->size() - planar != three_d.size()) return false;
  } else if (!two_d.empty() && !three_d.empty()) {
    return false;
  }
  for (const model::Conformer2D& c : two_d)
    if (c.coords.size() != atom_count) return false;
  for (const model::Conformer3D& c : three_d)
    if (c.coordinates.size() != atom_count) return false;
  return true;
}

std::expected<HydrogenRemovalOutput, HydrogenError> remove_hs(model::TopologyBlock topology,
                                                              model::CoordinateBlock coordinates,
                                                              model::properties::MoleculeProperties properties,
                                                              const RemoveHsParams& params,
                                                              const model::query::QueryGraph* query,
                                                              rings::RingInfo* input_rings) {
  // The blocks are edited where the output holds them.
  std::expected<HydrogenRemovalOutput, HydrogenError> out(std::in_place, RemovalResults{}, std::move(topology),
                                                          std::move(coordinates), std::move(properties));
  auto done = remove_hs_in_place(out->topology, out->coordinates, out->properties, params, *out, query,
                                 input_rings);
  if (!done) return std::unexpected(std::move(done).error());
  return out;
}

}  // namespace brevantis::hydrogens
