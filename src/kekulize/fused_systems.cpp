#include <algorithm>
#include <numeric>
#include <optional>

#include "containers/set_roots.hpp"
#include "diagnostics/try.hpp"
#include "kekulize/kekulize_search.hpp"
#include "kekulize/search_scratch.hpp"
#include "ringdecomposer/kept_decomposition.hpp"
#include "scratch/scratch_lease.hpp"

// Rings taken for the search and their grouping into fused systems.

namespace brevantis::kekulize {
namespace detail {

// Rings that hold no aromatic atom belonging to that ring alone.
void flag_rings(const KekuleSearch& s, std::vector<uint8_t>& flagged) {
  const rings::RingInfo& rings = s.rings;
  flagged.assign(rings.atom_rings.size(), 1);
  for (size_t r = 0; r < rings.atom_rings.size(); ++r) {
    for (size_t atom : rings.atom_rings[r]) {
      if (atom >= s.rows.atoms.size()) continue;
      const bool aromatic = s.rows.atoms[atom].properties.is_aromatic || has_aromatic_bond(s.rows, atom);
      if (aromatic && rings.num_atom_rings(atom) == 1) {
        flagged[r] = 0;
        break;
      }
    }
  }
}

// The selected rings with at least one real atom, those holding a wedge's
// begin atom first (rotated to start there, the last met first), each with
// its bonds; rings with an unselected bond are left out.
std::expected<void, KekulizeError> collect_rings(const KekuleSearch& s, SearchScratch& scratch) {
  const size_t n = s.rows.atoms.size();
  const size_t m = s.rows.bonds.size();
  const rings::RingLists& source = s.rings.atom_rings;
  const rings::RingLists& source_bonds = s.rings.bond_rings;
  scratch.front_rings.clear();
  scratch.back_rings.clear();
  scratch.ring_atoms.clear();
  scratch.ring_bonds.clear();
  scratch.ring_start.clear();
  scratch.ring_start.push_back(0);
  for (size_t r = 0; r < source.size(); ++r) {
    const rings::RingRow ring = source[r];
    bool all_selected = !ring.empty();
    bool any_real = false;
    for (size_t atom : ring) {
      if (atom >= n || !s.atom_selection[atom]) {
        all_selected = false;
        break;
      }
      if (!is_set(s.dummy[atom])) any_real = true;
    }
    if (!all_selected || !any_real) continue;
    const bool wedged = s.may_have_wedges && std::any_of(ring.begin(), ring.end(), [&](size_t atom) {
                          return s.wedge_begin[atom] != 0;
                        });
    (wedged ? scratch.front_rings : scratch.back_rings).push_back(r);
  }
  const auto take = [&](size_t r, bool rotate) -> std::expected<void, KekulizeError> {
    const rings::RingRow ring = source[r];
    const size_t first_atom = scratch.ring_atoms.size();
    auto start = ring.begin();
    if (rotate)
      start = std::find_if(ring.begin(), ring.end(), [&](size_t atom) { return s.wedge_begin[atom] != 0; });
    scratch.ring_atoms.insert(scratch.ring_atoms.end(), start, ring.end());
    if (start != ring.begin()) scratch.ring_atoms.insert(scratch.ring_atoms.end(), ring.begin(), start);
    const rings::RingRow atoms(scratch.ring_atoms.data() + first_atom, ring.size());
    // The ring's own bond list names the bond of each step when it has the
    // same length; a listed bond that joins the step's atoms is the one
    // bond between them.
    const size_t offset = static_cast<size_t>(start - ring.begin());
    const rings::RingRow listed = r < source_bonds.size() && source_bonds[r].size() == ring.size()
                                               ? rings::RingRow(source_bonds[r])
                                               : rings::RingRow();
    bool all_bonds_selected = true;
    for (size_t k = 0; k < atoms.size(); ++k) {
      const size_t a = atoms[k];
      const size_t b = k + 1 < atoms.size() ? atoms[k + 1] : atoms[0];
      std::optional<size_t> bond;
      if (!listed.empty()) {
        const size_t at = offset + k < atoms.size() ? offset + k : offset + k - atoms.size();
        const size_t id = listed[at];
        if (id < m) {
          const model::Bond& found = s.rows.bonds[id];
          if ((found.begin.value == a && found.end.value == b) ||
              (found.begin.value == b && found.end.value == a))
            bond = id;
        }
      }
      if (!bond) bond = bond_between(s.rows, a, b);
      if (!bond) {
        return std::unexpected(
            KekulizeError::RingFinding{rings::RingFindingError::ExpectedBondNotFound{AtomId(a), AtomId(b)}});
      }
      scratch.ring_bonds.push_back(*bond);
      if (!s.bond_selection[*bond]) all_bonds_selected = false;
    }
    if (all_bonds_selected) {
      scratch.ring_start.push_back(scratch.ring_atoms.size());
    } else {
      scratch.ring_atoms.resize(first_atom);
      scratch.ring_bonds.resize(first_atom);
    }
    return {};
  };
  for (size_t k = scratch.front_rings.size(); k-- > 0;) {
    if (auto r = take(scratch.front_rings[k], true); !r) return r;
  }
  for (size_t r : scratch.back_rings) {
    if (auto t = take(r, false); !t) return t;
  }
  return {};
}

// Fused systems: rings sharing a bond, collected depth-first from the
// lowest-numbered free ring; each system's atoms in order of first
// appearance.
void fused_systems(SearchScratch& sc, size_t bond_count) {
  const size_t ring_count = sc.ring_start.size() - 1;
  const auto ring_bonds = [&](size_t r) {
    return rings::RingRow(sc.ring_bonds)
        .subspan(sc.ring_start[r], sc.ring_start[r + 1] - sc.ring_start[r]);
  };
  const auto ring_atoms = [&](size_t r) {
    return rings::RingRow(sc.ring_atoms)
        .subspan(sc.ring_start[r], sc.ring_start[r + 1] - sc.ring_start[r]);
  };
  // The rings holding each ring bond, as chains through `bond_ring_next`
  // from `bond_head` (whose entries are none between searches).
  sc.bond_ring_list.clear();
  sc.bond_ring_next.clear();
  for (size_t r = 0; r < ring_count; ++r) {
    for (size_t b : ring_bonds(r)) {
      if (b >= bond_count) continue;
      sc.bond_ring_next.push_back(sc.bond_head[b]);
      sc.bond_ring_list.push_back(r);
      sc.bond_head[b] = sc.bond_ring_list.size() - 1;
    }
  }
  // Rings sharing a bond with each ring, ascending and without repeats.
  sc.neighbor_start.assign(1, 0);
  sc.neighbor_list.clear();
  for (size_t r = 0; r < ring_count; ++r) {
    const size_t first = sc.neighbor_list.size();
    for (size_t b : ring_bonds(r)) {
      if (b >= bond_count) continue;
      for (size_t k = sc.bond_head[b]; k != kNoEntry; k = sc.bond_ring_next[k]) {
        if (sc.bond_ring_list[k] != r) sc.neighbor_list.push_back(sc.bond_ring_list[k]);
      }
    }
    if (sc.neighbor_list.size() - first > 1) {
      const auto begin = sc.neighbor_list.begin() + static_cast<std::ptrdiff_t>(first);
      std::sort(begin, sc.neighbor_list.end());
      sc.neighbor_list.erase(std::unique(begin, sc.neighbor_list.end()), sc.neighbor_list.end());
    }
    sc.neighbor_start.push_back(sc.neighbor_list.size());
  }
  for (size_t b : sc.ring_bonds) {
    if (b < bond_count) sc.bond_head[b] = kNoEntry;
  }
  sc.ring_seen.assign(ring_count, 0);
  // Each ring atom at most once: the rows never move, so the systems can
  // point into them.
  sc.system_atoms.clear();
  sc.system_atoms.reserve(sc.ring_atoms.size());
  sc.systems.clear();
  for (size_t start = 0; start < ring_count; ++start) {
    if (sc.ring_seen[start]) continue;
    sc.ring_order.clear();
    sc.walk.assign(1, {start, sc.neighbor_start[start]});
    sc.ring_seen[start] = 1;
    sc.ring_order.push_back(start);
    while (!sc.walk.empty()) {
      auto& [ring, next] = sc.walk.back();
      if (next == sc.neighbor_start[ring + 1]) {
        sc.walk.pop_back();
        continue;
      }
      const size_t nb = sc.neighbor_list[next++];
      if (sc.ring_seen[nb]) continue;
      sc.ring_seen[nb] = 1;
      sc.ring_order.push_back(nb);
      sc.walk.emplace_back(nb, sc.neighbor_start[nb]);
    }
    const size_t first = sc.system_atoms.size();
    for (size_t r : sc.ring_order) {
      for (size_t atom : ring_atoms(r)) {
        if (is_set(sc.in_system[atom])) continue;
        sc.in_system[atom] = Flag::Set;
        sc.system_atoms.push_back(atom);
      }
    }
    const size_t size = sc.system_atoms.size() - first;
    for (size_t k = first; k < sc.system_atoms.size(); ++k) sc.in_system[sc.system_atoms[k]] = Flag::Clear;
    const bool one_ring = sc.ring_order.size() == 1 && ring_bonds(start).size() == size;
    sc.systems.push_back(RingSystem{rings::RingRow(sc.system_atoms.data() + first, size),
                                    one_ring ? ring_bonds(start) : rings::RingRow(), false});
  }
}

namespace {

// Empty ring tables, with the start of the first ring.
void reset_ring_tables(SearchScratch& sc) {
  sc.ring_atoms.clear();
  sc.ring_bonds.clear();
  sc.ring_start.clear();
  sc.ring_start.push_back(0);
  sc.ring_aromatic.clear();
}

// Whether `bond` joins atoms `a` and `b`, in either direction.
bool joins(const model::Bond& bond, size_t a, size_t b) {
  return (bond.begin.value == a && bond.end.value == b) || (bond.begin.value == b && bond.end.value == a);
}

// The ring record's own tables as the search's rings, for rings consistent
// with the rows: the search reads them where they lie, which stay unchanged
// while it runs. False, with nothing taken, where the record's
// bond rows do not match its atom rows.
bool view_found_rings(const KekuleSearch& s, SearchScratch& sc) {
  const rings::RingLists& source = s.rings.atom_rings;
  const rings::RingLists& source_bonds = s.rings.bond_rings;
  const rings::RingRow all_atoms = source.values_from(0);
  const rings::RingRow all_bonds = source_bonds.values_from(0);
  if (!s.rings_consistent || source_bonds.size() != source.size() || all_bonds.size() != all_atoms.size())
    return false;
  const uint8_t* const aromatic = sc.aromatic;
  sc.ring_atom_view = all_atoms;
  sc.ring_bond_view = all_bonds;
  // Every entry is written below.
  sc.ring_start.resize_for_overwrite(source.size() + 1);
  sc.ring_aromatic.resize_for_overwrite(source.size());
  size_t end = 0;
  for (size_t r = 0; r < source.size(); ++r) {
    const size_t begin = end;
    end += source[r].size();
    sc.ring_start[r + 1] = end;
    uint8_t any_aromatic = 0;
    for (size_t at = begin; at < end && !any_aromatic; ++at) any_aromatic = aromatic[all_atoms[at]];
    sc.ring_aromatic[r] = any_aromatic;
  }
  return true;
}

// The ring record's own tables as the search's rings, for rings handed in:
// they serve as they lie where `copy_rings_in_range` would copy every ring
// whole and unchanged (none empty, every atom in range, and each ring's bond
// row naming, in order, the bond joining its consecutive atoms). False, with
// the ring starts and flags left to be filled again, at the first ring that
// would not be copied so.
bool view_checked_rings(const KekuleSearch& s, SearchScratch& sc) {
  const size_t n = s.rows.atoms.size();
  const size_t m = s.rows.bonds.size();
  const rings::RingLists& source = s.rings.atom_rings;
  const rings::RingLists& source_bonds = s.rings.bond_rings;
  const rings::RingRow all_atoms = source.values_from(0);
  const rings::RingRow all_bonds = source_bonds.values_from(0);
  if (source_bonds.size() != source.size() || all_bonds.size() != all_atoms.size()) return false;
  const uint8_t* const aromatic = sc.aromatic;
  const model::Bond* const bonds = s.rows.bonds.data();
  sc.ring_start.resize_for_overwrite(source.size() + 1);
  sc.ring_aromatic.resize_for_overwrite(source.size());
  size_t end = 0;
  for (size_t r = 0; r < source.size(); ++r) {
    const size_t k = source[r].size();
    if (k == 0 || source_bonds[r].size() != k) return false;
    const rings::RingIndex* const ring = all_atoms.data() + end;
    const rings::RingIndex* const listed = all_bonds.data() + end;
    uint8_t any_aromatic = 0;
    for (size_t i = 0; i < k; ++i) {
      const size_t a = ring[i];
      const size_t b = i + 1 < k ? ring[i + 1] : ring[0];
      const size_t id = listed[i];
      if (a >= n || id >= m) return false;
      if (!joins(bonds[id], a, b)) return false;
      any_aromatic |= aromatic[a];
    }
    end += k;
    sc.ring_start[r + 1] = end;
    sc.ring_aromatic[r] = any_aromatic;
  }
  sc.ring_atom_view = all_atoms;
  sc.ring_bond_view = all_bonds;
  return true;
}

// The record's non-empty rings whose atoms are in range, copied with the
// bond of each step: the one the ring's bond row lists where it joins the
// step's atoms, else the one the adjacency names.
std::expected<void, KekulizeError> copy_rings_in_range(const KekuleSearch& s, SearchScratch& sc) {
  const size_t n = s.rows.atoms.size();
  const size_t m = s.rows.bonds.size();
  const rings::RingLists& source = s.rings.atom_rings;
  const rings::RingLists& source_bonds = s.rings.bond_rings;
  const uint8_t* const aromatic = sc.aromatic;
  const model::Bond* const bonds = s.rows.bonds.data();
  for (size_t r = 0; r < source.size(); ++r) {
    const rings::RingRow ring = source[r];
    const size_t k = ring.size();
    if (k == 0) continue;
    bool in_range = true;
    uint8_t any_aromatic = 0;
    for (size_t atom : ring) {
      if (atom >= n) {
        in_range = false;
        break;
      }
      any_aromatic |= aromatic[atom];
    }
    if (!in_range) continue;
    const rings::RingRow listed = r < source_bonds.size() && source_bonds[r].size() == k
                                               ? rings::RingRow(source_bonds[r])
                                               : rings::RingRow();
    const size_t first = sc.ring_bonds.size();
    sc.ring_bonds.resize(first + k);
    rings::RingIndex* const out = sc.ring_bonds.data() + first;
    for (size_t i = 0; i < k; ++i) {
      const size_t a = ring[i];
      const size_t b = i + 1 < k ? ring[i + 1] : ring[0];
      size_t id = listed.empty() ? m : listed[i];
      if (id >= m || !joins(bonds[id], a, b)) {
        const std::optional<size_t> found = bond_between(s.rows, a, b);
        if (!found) {
          return std::unexpected(KekulizeError::RingFinding{
              rings::RingFindingError::ExpectedBondNotFound{AtomId(a), AtomId(b)}});
        }
        id = *found;
      }
      out[i] = id;
    }
    sc.ring_atoms.insert(sc.ring_atoms.end(), ring.begin(), ring.end());
    sc.ring_start.push_back(sc.ring_atoms.size());
    sc.ring_aromatic.push_back(any_aromatic);
  }
  sc.ring_atom_view = sc.ring_atoms;
  sc.ring_bond_view = sc.ring_bonds;
  return {};
}

// Rings sharing a bond join one component, each rooted at its lowest ring;
// `bond_owner` names the first ring met with each bond.
void join_rings_sharing_bonds(SearchScratch& sc) {
  const size_t ring_count = sc.ring_start.size() - 1;
  sc.ring_root.resize_for_overwrite(ring_count);
  for (size_t r = 0; r < ring_count; ++r) sc.ring_root[r] = r;
  size_t* const root = sc.ring_root.data();
  const rings::RingIndex* const ring_bonds = sc.ring_bond_view.data();
  // Raw pointers: through the scratch's members every store into these
  // rows would make the compiler load the row bounds again.
  size_t* const bond_owner = sc.bond_owner.data();
  const size_t base = sc.owner_base;
  sc.owner_base = base + ring_count;
  const size_t* const starts = sc.ring_start.data();
  for (size_t r = 0; r < ring_count; ++r) {
    const size_t ring_end = starts[r + 1];
    for (size_t at = starts[r]; at < ring_end; ++at) {
      const size_t b = ring_bonds[at];
      const size_t owner = bond_owner[b];
      if (owner < base) {
        bond_owner[b] = base + r;
        continue;
      }
      const size_t x = containers::set_root(root, r);
      const size_t y = containers::set_root(root, owner - base);
      if (x < y) {
        root[y] = x;
      } else if (y < x) {
        root[x] = y;
      }
    }
  }
}

// Chains each component's rings from its root, ascending, and carries the
// aromatic flag to the root.
void chain_components(SearchScratch& sc) {
  const size_t ring_count = sc.ring_start.size() - 1;
  sc.ring_next.resize_for_overwrite(ring_count);
  std::fill(sc.ring_next.begin(), sc.ring_next.end(), kNoEntry);
  // A root is met before the other rings of its component, so its tail is
  // written before it is read.
  sc.ring_tail.resize_for_overwrite(ring_count);
  size_t* const root = sc.ring_root.data();
  size_t* const next = sc.ring_next.data();
  size_t* const tail = sc.ring_tail.data();
  uint8_t* const ring_aromatic = sc.ring_aromatic.data();
  for (size_t r = 0; r < ring_count; ++r) {
    const size_t top = containers::set_root(root, r);
    if (top == r) {
      tail[r] = r;
      continue;
    }
    next[tail[top]] = r;
    tail[top] = r;
    ring_aromatic[top] |= ring_aromatic[r];
  }
}

// Each component's atoms in order of first appearance, ring by ring; a
// component without an aromatic atom gives no system. With `lone_rings_distinct`
// a component of one ring holds each atom once, so its atoms are taken as
// they stand.
void gather_system_atoms(SearchScratch& sc, bool lone_rings_distinct) {
  const size_t ring_count = sc.ring_start.size() - 1;
  const size_t* const root = sc.ring_root.data();
  const size_t* const next = sc.ring_next.data();
  const uint8_t* const ring_aromatic = sc.ring_aromatic.data();
  const size_t* const starts = sc.ring_start.data();
  const rings::RingIndex* const ring_atoms = sc.ring_atom_view.data();
  std::vector<Flag>& in_system = sc.in_system;
  const rings::RingIndex* const ring_bonds = sc.ring_bond_view.data();
  sc.systems.clear();
  // Each ring atom at most once: the row never moves, so the systems can
  // point into it.
  std::vector<rings::RingIndex>& system_atoms = sc.system_atoms;
  system_atoms.clear();
  system_atoms.reserve(sc.ring_atom_view.size());
  for (size_t r = 0; r < ring_count; ++r) {
    if (root[r] != r || !ring_aromatic[r]) continue;
    const bool lone = next[r] == kNoEntry;
    const size_t ring_size = starts[r + 1] - starts[r];
    if (lone && lone_rings_distinct) {
      sc.systems.push_back(
          RingSystem{{ring_atoms + starts[r], ring_size}, {ring_bonds + starts[r], ring_size}, true});
      continue;
    }
    const size_t first = system_atoms.size();
    for (size_t q = r; q != kNoEntry; q = next[q]) {
      for (size_t at = starts[q]; at < starts[q + 1]; ++at) {
        const size_t atom = ring_atoms[at];
        if (is_set(in_system[atom])) continue;
        in_system[atom] = Flag::Set;
        system_atoms.push_back(atom);
      }
    }
    const size_t size = system_atoms.size() - first;
    for (size_t k = first; k < system_atoms.size(); ++k) in_system[system_atoms[k]] = Flag::Clear;
    const size_t bond_count = lone && size == ring_size ? size : 0;
    sc.systems.push_back(
        RingSystem{{system_atoms.data() + first, size}, {ring_bonds + starts[r], bond_count}, true});
  }
}

}  // namespace

// What `collect_rings` and `fused_systems` give together where every atom
// and bond is selected, no atom is a dummy and no bond is wedged, less the
// systems without an aromatic atom (the search skips those either way).
// Rings are then taken in their own order and unrotated; a system's atoms
// come ring by ring in ring order, which the matching run does not depend on
// (it sorts its visit order, and without dummy atoms nothing else reads the
// order).
std::expected<void, KekulizeError> systems_without_dummies_or_wedges(const KekuleSearch& s,
                                                                     SearchScratch& sc) {
  reset_ring_tables(sc);
  const bool consistent = view_found_rings(s, sc);
  if (!consistent && !view_checked_rings(s, sc)) {
    reset_ring_tables(sc);
    BV_TRY(copy_rings_in_range(s, sc));
  }
  join_rings_sharing_bonds(sc);
  chain_components(sc);
  gather_system_atoms(sc, consistent);
  return {};
}

namespace {

// The ring of a component that is one ring: the one ring of its first node,
// or that node's ring that holds its second node as well (two blocks of a
// graph share at most one node), or none.
size_t lone_ring(const rings::RingInfo& rings, std::span<const uint32_t> nodes) {
  const rings::RingRow of_first = rings.atom_rings_of(nodes[0]);
  if (of_first.size() == 1) return of_first[0];
  for (size_t r : of_first) {
    const rings::RingRow ring = rings.atom_rings[r];
    if (ring.size() == nodes.size() && std::find(ring.begin(), ring.end(), nodes[1]) != ring.end()) return r;
  }
  return kNoEntry;
}

}  // namespace

namespace {

// Appends the system of component `c` where it holds an aromatic atom: its
// nodes, or its one ring with that ring's bonds; with `keyed`, also the
// component and, for the one ring, its index. False where a component that
// is one ring names no ring of the record.
template <bool keyed>
bool take_component(const rings::RingInfo& rings, const ringdecomposer::RingComponent& component, size_t c,
                    const uint8_t* aromatic, SearchScratch& sc) {
  const std::span<const uint32_t> nodes = component.original_nodes;
  if (std::none_of(nodes.begin(), nodes.end(), [&](size_t atom) { return aromatic[atom] != 0; })) return true;
  size_t first_ring = kNoEntry;
  if (nodes.size() != component.original_edges.size()) {
    // The component's own nodes: ring rows hold the same 32-bit indices.
    sc.systems.push_back(RingSystem{nodes, {}, true});
  } else {
    first_ring = lone_ring(rings, nodes);
    if (first_ring == kNoEntry) return false;
    sc.systems.push_back(RingSystem{rings.atom_rings[first_ring], rings.bond_rings[first_ring], true});
  }
  if constexpr (keyed) {
    sc.system_component.push_back(c);
    sc.system_first_ring.push_back(first_ring);
  }
  return true;
}

// The lowest ring of each fused system's component: a ring's first bond
// tells its component (a bond is an edge of one component at most), through
// `bond_owner` stamped above `owner_base`. False where one holds no ring.
bool find_first_rings_of_fused(const KekuleSearch& s, SearchScratch& sc) {
  const rings::RingInfo& rings = s.rings;
  const std::vector<ringdecomposer::RingComponent>& components = rings.decomposition->components;
  const size_t m = s.rows.bonds.size();
  size_t* const bond_owner = sc.bond_owner.data();
  const size_t base = sc.owner_base;
  sc.owner_base = base + sc.systems.size();
  size_t unknown = 0;
  for (size_t k = 0; k < sc.systems.size(); ++k) {
    if (sc.system_first_ring[k] != kNoEntry) continue;
    ++unknown;
    for (size_t b : components[sc.system_component[k]].original_edges) {
      if (b < m) bond_owner[b] = base + k;
    }
  }
  for (size_t r = 0; r < rings.bond_rings.size() && unknown > 0; ++r) {
    const rings::RingRow bonds = rings.bond_rings[r];
    if (bonds.empty() || bonds[0] >= m || bond_owner[bonds[0]] < base) continue;
    size_t& first = sc.system_first_ring[bond_owner[bonds[0]] - base];
    if (first != kNoEntry) continue;
    first = r;
    --unknown;
  }
  return unknown == 0;
}

// The systems of a record whose rings may come in another order than its
// components, in the order the grouping of the rings gives them: by the
// lowest ring each holds. False where a fused system's rings are not found.
bool take_components_by_first_ring(const KekuleSearch& s, SearchScratch& sc) {
  const rings::RingInfo& rings = s.rings;
  const std::vector<ringdecomposer::RingComponent>& components = rings.decomposition->components;
  sc.system_component.clear();
  sc.system_first_ring.clear();
  for (size_t c = 0; c < components.size(); ++c) {
    if (!take_component<true>(rings, components[c], c, sc.aromatic, sc)) return false;
  }
  // One system has no order to keep.
  if (sc.systems.size() < 2) return true;
  const std::vector<size_t>& first = sc.system_first_ring;
  if (std::find(first.begin(), first.end(), kNoEntry) != first.end() && !find_first_rings_of_fused(s, sc))
    return false;
  if (std::is_sorted(first.begin(), first.end())) return true;
  sc.ring_order.resize(first.size());
  std::iota(sc.ring_order.begin(), sc.ring_order.end(), size_t{0});
  std::sort(sc.ring_order.begin(), sc.ring_order.end(), [&](size_t a, size_t b) { return first[a] < first[b]; });
  sc.systems_in_order.clear();
  for (size_t k : sc.ring_order) sc.systems_in_order.push_back(sc.systems[k]);
  std::copy(sc.systems_in_order.begin(), sc.systems_in_order.end(), sc.systems.begin());
  return true;
}

}  // namespace

// The record's rings are relevant cycles of the graph's cyclic biconnected
// components, a smallest set of them or all that symmetry asks for. Either
// way they span each component's cycle space and so hold each of its edges;
// were they to split into two sets without a shared bond, a cycle through
// edges of both sets (any two edges of a biconnected component lie on one
// cycle) would be no sum of them. So the rings
// sharing bonds are those of one component, and their atoms are the
// component's nodes. A component with as many nodes as edges is one ring.
// Rings found here come component by component, so the components give the
// systems in their own order; a record sorted otherwise orders them by their
// lowest ring, as the grouping does.
bool systems_from_components(const KekuleSearch& s, SearchScratch& sc) {
  const rings::RingInfo& rings = s.rings;
  if (!s.rings_consistent || rings.decomposition == nullptr) return false;
  const bool symmetrized = rings.find_type == rings::RingFindType::SymmetrizedSssr;
  if (!symmetrized && (s.rings_by_component || rings.find_type != rings::RingFindType::Sssr)) return false;
  const std::vector<ringdecomposer::RingComponent>& components = rings.decomposition->components;
  sc.systems.clear();
  bool taken = true;
  if (s.rings_by_component) {
    // Rings found here come component by component: no reordering.
    for (const ringdecomposer::RingComponent& component : components) {
      if (!(taken = take_component<false>(rings, component, 0, sc.aromatic, sc))) break;
    }
  } else {
    taken = take_components_by_first_ring(s, sc);
  }
  if (!taken) sc.systems.clear();
  return taken;
}

}  // namespace detail

std::expected<std::vector<KekuleRing>, KekulizeError> collect_kekule_rings(const KekuleSearch& s) {
  using namespace detail;
  ScratchLease<SearchScratch> lease(std::max(s.rows.atoms.size(), s.rows.bonds.size()));
  SearchScratch& sc = lease.get();
  sc.size_for(s.rows.atoms.size(), s.rows.bonds.size());
  if (auto r = collect_rings(s, sc); !r) return std::unexpected(std::move(r).error());
  std::vector<KekuleRing> out;
  for (size_t r = 0; r + 1 < sc.ring_start.size(); ++r) {
    const auto from = static_cast<std::ptrdiff_t>(sc.ring_start[r]);
    const auto to = static_cast<std::ptrdiff_t>(sc.ring_start[r + 1]);
    out.push_back(KekuleRing{{sc.ring_atoms.begin() + from, sc.ring_atoms.begin() + to},
                             {sc.ring_bonds.begin() + from, sc.ring_bonds.begin() + to}});
  }
  return out;
}

}  // namespace brevantis::kekulize
