/*
 * Hashes each enumerated bond path once per layer and sets the folded result as a bit. Parameters
 * are checked first, then rings are taken or perceived, and per-atom and per-bond tables are
 * filled so that the path visitor reads small arrays. For each path the visitor gathers atoms and
 * degrees, fills one value list per layer, turns the lists into bits and clears the degrees. That
 * scratch state is shared by all paths, so the clearing must finish before the next one. Molecules
 * and query graphs differ in how tables are filled and rings perceived, and share the rest.
 */
#include "fingerprints/topological/layered_fingerprint.hpp"

#include <algorithm>
#include <array>
#include <utility>
#include <variant>

#include "fingerprints/generator.hpp"
#include "fingerprints/topological/path_queries.hpp"
#include "model/adjacency.hpp"
#include "rings/ring_families.hpp"

namespace brevantis::fingerprints::topological::layered {

namespace {

using model::BondOrder;
using model::query::AtomPredicate;
using model::query::PredicateOp;

FingerprintEngineError invalid(const char* reason) {
  return FingerprintEngineError::InvalidArguments{reason};
}

// An atom counts as aromatic through its own flag or through one aromatic bond. Molecules pass
// adjacency, whose entries index bonds; queries pass a null adjacency and their graph, which
// brings its own neighbour lists.
bool atom_aromatic_evidence(const model::Atom& atom, size_t index, std::span<const model::Bond> bonds,
                            const model::Adjacency* adjacency, const model::query::QueryGraph* query) {
  if (atom.properties.is_aromatic) return true;
  auto aromatic_bond = [](const model::Bond& b) { return b.is_aromatic || b.order == BondOrder::Aromatic; };
  if (adjacency) {
    for (const auto& entry : adjacency->neighbors(index)) {
      if (aromatic_bond(bonds[entry.bond.value])) return true;
    }
  } else if (index < query->adjacency.size()) {
    for (auto [nbr, bond] : query->adjacency[index]) {
      (void)nbr;
      if (aromatic_bond(query->bonds[bond].bond)) return true;
    }
  }
  return false;
}

template <class Leaf>
const Leaf* leaf_of(const model::query::AtomQuery& node) {
  const AtomPredicate* p = node.leaf_value();
  return p ? std::get_if<Leaf>(&p->leaf) : nullptr;
}

// What a query atom promises about aromaticity, read from its predicate.
bool query_atom_aromatic(const model::query::QueryGraph& graph, size_t index) {
  const model::query::QueryAtom& qa = graph.atoms[index];
  const bool record_aromatic = qa.properties.is_aromatic;
  // The predicate tree is not read here: a temporary atom with the record's flag goes through the
  // same test as a molecule's atom, so an aromatic bond is enough to make it aromatic.
  if (qa.predicate_origin == model::query::PredicateOrigin::CarrierDerived) {
    model::Atom carrier;
    carrier.properties.is_aromatic = record_aromatic;
    return atom_aromatic_evidence(carrier, index, {}, nullptr, &graph);
  }
  const auto& tree = qa.predicate;
  if (leaf_of<AtomPredicate::AtomicNumber>(tree)) return record_aromatic;
  if (const auto* t = leaf_of<AtomPredicate::AtomType>(tree)) return t->aromatic;
  if (const auto* a = leaf_of<AtomPredicate::IsAromatic>(tree)) return a->value;
  if (tree.op() == PredicateOp::Not) {
    const auto& child = tree.children()[0];
    if (const auto* t = leaf_of<AtomPredicate::AtomType>(child)) return !t->aromatic;
    if (const auto* a = leaf_of<AtomPredicate::IsAromatic>(child)) return !a->value;
    if (leaf_of<AtomPredicate::AtomicNumber>(child)) return record_aromatic;
    return false;
  }
  if (tree.op() == PredicateOp::And) {
    auto kids = tree.children();
    // The match is by position: atomic number first, aromaticity test second, possibly negated.
    // Later children are not looked at, and other shapes of And give false.
    if (kids.size() >= 2 && leaf_of<AtomPredicate::AtomicNumber>(kids[0])) {
      if (const auto* a = leaf_of<AtomPredicate::IsAromatic>(kids[1])) return a->value;
      if (kids[1].op() == PredicateOp::Not) {
        if (const auto* a = leaf_of<AtomPredicate::IsAromatic>(kids[1].children()[0])) return !a->value;
      }
    }
  }
  return false;
}

std::expected<void, FingerprintEngineError> check_params(const LayeredFingerprintParams& params, size_t n) {
  if (params.min_path == 0) return std::unexpected(invalid("minPath==0"));
  if (params.max_path < params.min_path) return std::unexpected(invalid("maxPath<minPath"));
  if (params.fp_size == 0) return std::unexpected(invalid("fpSize==0"));
  if (params.from_atoms) {
    for (uint32_t a : *params.from_atoms) {
      if (a >= n) return std::unexpected(invalid("fromAtoms contains atom index out of range"));
    }
  }
  if (params.atom_counts && params.atom_counts->size() < n)
    return std::unexpected(invalid("bad atomCounts size"));
  // Folded bit positions index this mask directly, so the sizes must agree.
  if (params.set_only_bits && params.set_only_bits->n_bits() != params.fp_size) {
    return std::unexpected(invalid("bad setOnlyBits size"));
  }
  return {};
}

// The symmetrized smallest rings of a query graph, perceived over a
// molecule's bond records built from its bonds.
std::expected<rings::RingInfo, FingerprintEngineError> query_rings(const model::query::QueryGraph& query) {
  const size_t n = query.atoms.size();
  std::vector<model::Bond> rows;
  rows.reserve(query.bonds.size());
  for (const auto& qb : query.bonds)
    rows.push_back(model::Bond::new_(qb.bond.id, qb.bond.begin, qb.bond.end, qb.bond.order));
  auto adjacency = model::Adjacency::build(n, rows);
  if (!adjacency) {
    return std::unexpected(
        FingerprintEngineError::Rings{rings::RingFindingError::Adjacency{std::move(adjacency.error())}});
  }
  auto found = rings::ring_info_with_families_raw(n, rows, rows.size(), *adjacency);
  if (!found) return std::unexpected(FingerprintEngineError::Rings{std::move(found.error())});
  return std::move(*found);
}

// The supplied rings when initialised, else those perceived into
// `perceived`; either way checked against the graph.
std::expected<const rings::RingInfo*, FingerprintEngineError> usable_rings(
    topological::GraphView graph, const rings::RingInfo* rings, std::optional<rings::RingInfo>& perceived) {
  if (rings == nullptr || !rings->initialized) {
    if (graph.topology) {
      auto found = rings::ring_info_with_families(*graph.topology, false);
      if (!found) return std::unexpected(FingerprintEngineError::Rings{std::move(found.error())});
      perceived = std::move(*found);
    } else {
      auto found = query_rings(*graph.query);
      if (!found) return std::unexpected(std::move(found.error()));
      perceived = std::move(*found);
    }
    // The returned pointer then refers to the caller's perceived, which must outlive its use.
    rings = &*perceived;
  }
  if (rings->atom_members.size() > graph.atom_count() || rings->bond_members.size() > graph.bond_count()) {
    return std::unexpected(invalid("ring rows do not match topology"));
  }
  return rings;
}

// Per atom and per bond, what the layers read for every path through it.
struct LayerTables {
  std::vector<uint8_t> flags;
  std::vector<uint8_t> types;
  std::vector<uint8_t> aromatic;
  std::vector<std::pair<uint32_t, uint32_t>> ends;
  // Per bond: its bond-order code, ring membership and smallest ring size.
  std::vector<uint8_t> order_codes;
  std::vector<uint8_t> in_ring;
  std::vector<uint8_t> ring_sizes;
};

void fill_atom_tables(topological::GraphView graph, LayerTables& t) {
  const size_t n = graph.atom_count();
  t.types.resize(n);
  t.aromatic.resize(n);
  for (size_t a = 0; a < n; ++a) {
    if (graph.topology) {
      const model::Atom& atom = graph.topology->atoms()[a];
      t.types[a] = atom.element;
      t.aromatic[a] =
          atom_aromatic_evidence(atom, a, graph.topology->bonds(), &graph.topology->adjacency(), nullptr);
    } else {
      t.types[a] = graph.query->atoms[a].identity.atomic_number();
      t.aromatic[a] = query_atom_aromatic(*graph.query, a);
    }
  }
}

void fill_bond_tables(topological::GraphView graph, const rings::RingInfo& rings, LayerTables& t) {
  const size_t bond_count = graph.bond_count();
  t.flags = graph.topology ? path_queries::molecule_bond_flags(*graph.topology)
                           : path_queries::query_bond_flags(*graph.query);
  t.ends = topological::bond_ends(graph);
  t.order_codes.resize(bond_count);
  t.in_ring.resize(bond_count);
  t.ring_sizes.resize(bond_count);
  for (size_t b = 0; b < bond_count; ++b) {
    const model::Bond& bond = graph.bond(b);
    const uint32_t order = static_cast<uint32_t>(bond.order);
    // Aromatic bonds and order values 1 and 12 share code 1, so exchanging one for another leaves
    // the bond-order code unchanged. Other orders keep their low three bits: 2 stays 2, 8 becomes
    // 0.
    t.order_codes[b] = (bond.is_aromatic || order == 1 || order == 12) ? 1 : (order & 7);
    t.in_ring[b] = rings.num_bond_rings(b) != 0;
    // Three bits hold the size, so it wraps: 6 stays 6, 8 becomes 0 and 9 becomes 1.
    t.ring_sizes[b] = static_cast<uint8_t>(rings.min_bond_ring_size(b) & 7);
  }
}

// One path's atoms and their degrees on it, and the values each layer
// hashes. `degree` is all zero between paths.
struct PathLayers {
  std::vector<uint32_t> degree;
  std::vector<uint32_t> atoms;
  // List i belongs to layer i + 1; the last four stay empty because only six layers are filled.
  std::array<std::vector<uint32_t>, 10> lists;
};

// Gathers the path's atoms with their degrees; the bond flags of the path
// OR-ed together.
uint8_t gather_path_atoms(const LayerTables& t, std::span<const uint32_t> path, PathLayers& p) {
  uint8_t path_flags = 0;
  p.atoms.clear();
  for (uint32_t b : path) {
    path_flags |= t.flags[b];
    const auto [begin, end] = t.ends[b];
    // The count before the increment is 0 only on first sight, so each atom is listed once. Bonds
    // 0-1 and 1-2 give atoms 0, 1, 2 with degrees 1, 2, 1; leftover degrees from an earlier path
    // would keep atoms off the list.
    if (p.degree[begin]++ == 0) p.atoms.push_back(begin);
    if (p.degree[end]++ == 0) p.atoms.push_back(end);
  }
  return path_flags;
}

void fill_layer_values(const LayerTables& t, uint32_t layers, std::span<const uint32_t> path,
                       uint8_t path_flags, PathLayers& p) {
  for (auto& l : p.lists) l.clear();
  // The flags cover the whole path, so a single complex bond empties the bond-order layer for it,
  // and a single complex end atom empties layers 3 to 6, ring layers included. Layer 1 depends on
  // neither.
  const bool order_ok = (path_flags & path_queries::kComplexBond) == 0;
  const bool atoms_ok = (path_flags & (path_queries::kComplexBegin | path_queries::kComplexEnd)) == 0;
  for (uint32_t b : path) {
    const auto [a1, a2] = t.ends[b];
    const uint32_t d1 = p.degree[a1], d2 = p.degree[a2];
    const uint32_t small = std::min(d1, d2) & 7, large = std::max(d1, d2) & 7;
    // No two bonds of a path join the same atoms: the bonds sharing an
    // end with this one number the end degrees less one each.
    const uint32_t nc = (d1 + d2 - 2) & 7;
    // In a linear path of three bonds the middle bond has degrees 2 and 2 and nc 2, giving 2<<6 |
    // 2<<3 | 2 = 146; an end bond has degrees 1 and 2 and nc 1, giving 81.
    if (layers & 0x01) p.lists[0].push_back(small << 6 | large << 3 | nc);
    if ((layers & 0x02) && order_ok)
      p.lists[1].push_back(small << 9 | large << 6 | nc << 3 | t.order_codes[b]);
    if (!atoms_ok) continue;
    if (layers & 0x04) {
      uint32_t t1 = t.types[a1] & 127, t2 = t.types[a2] & 127;
      uint32_t tl = t1, dl = d1, ts = t2, ds = d2;
      // The end with the higher type goes first, then the one with the higher degree, so bond
      // direction does not matter. For oxygen (8, degree 1) and carbon (6, degree 2) nc is 1 and
      // the value is 8 | 6<<7 | 1<<14 | 2<<17 | 1<<20 = 1327880.
      if (t2 > t1 || (t2 == t1 && d2 > d1)) {
        tl = t2, dl = d2, ts = t1, ds = d1;
      }
      p.lists[2].push_back(tl | ts << 7 | (dl & 7) << 14 | (ds & 7) << 17 | nc << 20);
    }
    // Bonds outside rings add nothing, so a path with no ring bond leaves the list empty and sets
    // no bit for this layer; otherwise the number of ones tells how many ring bonds it has.
    if ((layers & 0x08) && t.in_ring[b]) p.lists[3].push_back(1);
    if (layers & 0x10) p.lists[4].push_back(t.ring_sizes[b]);
    if (layers & 0x20) {
      // The low two bits read 3 when both ends are aromatic, 1 when one is and 0 when neither is.
      const uint32_t both = t.aromatic[a1] && t.aromatic[a2], either = t.aromatic[a1] || t.aromatic[a2];
      p.lists[5].push_back(nc << 5 | both << 1 | either);
    }
  }
}

// Sets the bit of every layer with values; the path's atoms are counted
// once when any bit was set.
void set_layer_bits(const LayeredFingerprintParams& params, const IdFolder& fold, PathLayers& p,
                    Fingerprint& fp, std::vector<uint32_t>* counts) {
  bool counted = false;
  for (uint32_t layer = 1; layer <= 10; ++layer) {
    auto& values = p.lists[layer - 1];
    if (values.empty()) continue;
    // Hashing depends on order, so sorting gives the same bit whichever way the path's bonds were
    // listed.
    std::sort(values.begin(), values.end());
    uint32_t h = 0;
    for (uint32_t v : values) h = hash_combine(h, v);
    // The atom count tells closed paths from open ones: three bonds cover three atoms in a
    // triangle and four in a chain.
    h = hash_combine(h, static_cast<uint32_t>(p.atoms.size()));
    // Mixing in the layer number separates layers whose value lists happen to be equal.
    h = hash_combine(h, layer);
    const uint32_t bit = static_cast<uint32_t>(fold(h));
    // A bit missing from set_only_bits is neither set nor counted, so a path that reaches no
    // listed bit leaves the atom counts alone.
    if (params.set_only_bits && !params.set_only_bits->get_bit(bit)) continue;
    fp.set_bit_unchecked(bit);
    if (counts && !counted) {
      for (uint32_t a : p.atoms) ++(*counts)[a];
      counted = true;
    }
  }
}

}  // namespace

std::expected<LayeredFingerprintResult, FingerprintEngineError> layered_fingerprint(
    topological::GraphView graph, const rings::RingInfo* rings, const LayeredFingerprintParams& params) {
  const size_t n = graph.atom_count();
  const size_t bond_count = graph.bond_count();
  if (auto ok = check_params(params, n); !ok) return std::unexpected(std::move(ok.error()));
  std::optional<std::vector<uint32_t>> counts = params.atom_counts;
  // Owns rings perceived here; usable may point into it, so it has to live until the tables are
  // filled.
  std::optional<rings::RingInfo> perceived;
  auto usable = usable_rings(graph, rings, perceived);
  if (!usable) return std::unexpected(std::move(usable.error()));

  LayerTables tables;
  fill_bond_tables(graph, **usable, tables);
  fill_atom_tables(graph, tables);
  // Linear paths are always bond paths: reading atom paths as bond lists
  // would hash unrelated bonds.
  topological::PathRequest request{params.min_path,       params.max_path,   false,
                                   params.branched_paths, params.from_atoms, std::nullopt};
  Fingerprint fp(params.fp_size);
  PathLayers layers;
  layers.degree.assign(n, 0);
  const IdFolder fold(params.fp_size);
  // The bits and the atom counts do not depend on the order of the paths,
  // so each is hashed as it is found and none is kept.
  std::expected<void, FingerprintEngineError> result;
  auto visited = topological::visit_paths(graph, request, [&](std::span<const uint32_t> path) {
    // The callback does not stop the enumeration, so after a failure the remaining paths are
    // skipped here.
    if (!result) return;
    // Checked before any table is read, because flags and ends are indexed by bond without a
    // bounds test.
    for (uint32_t b : path) {
      if (b >= bond_count) {
        result = std::unexpected(invalid("enumerated path contains invalid bond index"));
        return;
      }
    }
    const uint8_t path_flags = gather_path_atoms(tables, path, layers);
    fill_layer_values(tables, params.layers, path, path_flags, layers);
    set_layer_bits(params, fold, layers, fp, counts ? &*counts : nullptr);
    // Resetting just the atoms on this path restores the all-zero state at a cost set by path
    // length, not graph size.
    for (uint32_t a : layers.atoms) layers.degree[a] = 0;
  });
  if (!visited) return std::unexpected(std::move(visited.error()));
  if (!result) return std::unexpected(std::move(result.error()));
  return LayeredFingerprintResult{std::move(fp), std::move(counts)};
}

}  // namespace brevantis::fingerprints::topological::layered
