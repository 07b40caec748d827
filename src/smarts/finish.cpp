/*
 * Turns the parser's graph into a validated query graph and rewrites its chirality from text order
 * to storage order. The finishing step first settles numbered tetrahedral classes, then takes the
 * fragment starts and ring closures out of the parser graph, and only then hands that graph over
 * to be assembled, because assembly consumes it. Chirality is adjusted afterwards, since it
 * compares the text's neighbour order with the adjacency rows that assembly builds. Fragment
 * starts and ring closures are written onto the atoms last, and only on request. Failures return
 * as errors along the way, and the partly built graph is dropped with them.
 */
#include "smarts/finish.hpp"

#include <algorithm>
#include <span>
#include <string>

#include "diagnostics/fatal.hpp"
#include "diagnostics/try.hpp"
#include "model/properties/property_errors.hpp"
#include "model/properties/property_text_errors.hpp"
#include "stereo/parser_stereo_order/parser_stereo_order.hpp"

namespace brevantis::smarts {

namespace {

using Error = SmartsParseError;
using model::BondOrder;
using model::ChiralTag;
using model::query::QueryGraph;

// Wraps the failures of the chirality steps in one error kind, so that inconsistent bookkeeping
// and failed order mapping reach the caller in the same form.
Error carrier_error(std::string message) {
  return Error::ParserCarrier{model::properties::PropertyStringError::Model{std::move(message)}};
}

// Decides both which atoms keep their facts in `take` and which atoms `adjust_chirality` visits.
// The two must agree: an atom visited there but filtered out here would lose its ring bonds and
// its fragment-start mark.
bool is_chiral(ChiralTag tag) { return model::is_tetrahedral(tag) || model::is_non_tetrahedral(tag); }

// The parse-only facts of the atoms, read once the graph is assembled.
struct AtomBookkeeping {
  // The ascending order is what the binary search in `starts_fragment` relies on; filtering keeps
  // it.
  std::vector<uint32_t> fragment_starts;  // ascending
  // (atom, bond), ordered by atom and, for each atom, in text order.
  std::vector<std::pair<uint32_t, int32_t>> ring_closures;

  // All of the facts, or only those of the chiral atoms, which alone read
  // them when they are not put on the atoms: a long text's ring closures are
  // not held while its adjacency is built.
  static std::expected<AtomBookkeeping, Error> take(SmartsParserGraph& parsed, bool all) {
    // While a ring is open, the grammar stores the complement of its number, so ring 1 is held as
    // -2; resolving the ring overwrites that with a bond index of zero or more. A negative value
    // here is therefore not a bond, and casting it to an index later would go far out of range.
    for (const auto& [a, b] : parsed.ring_closures) {
      if (b < 0)
        return std::unexpected(
            carrier_error("query ring closure remained unresolved during chirality adjustment"));
    }
    AtomBookkeeping out{std::move(parsed.fragment_starts), std::move(parsed.ring_closures)};
    if (!all) {
      // Reads the tags from the parser graph, so this has to run before assembly moves the atoms
      // away.
      const auto not_chiral = [&](uint32_t a) { return !is_chiral(parsed.atoms[a].properties.chiral_tag); };
      std::erase_if(out.fragment_starts, not_chiral);
      std::erase_if(out.ring_closures, [&](const auto& c) { return not_chiral(c.first); });
      out.fragment_starts.shrink_to_fit();
      out.ring_closures.shrink_to_fit();
    }
    // The sort must be stable: it groups the closures by atom for `closures_of` and
    // `put_atom_bookkeeping`, while those of one atom stay in the order they were written, which
    // chirality depends on.
    std::stable_sort(out.ring_closures.begin(), out.ring_closures.end(),
                     [](const auto& x, const auto& y) { return x.first < y.first; });
    return out;
  }
  bool starts_fragment(size_t atom) const {
    return std::binary_search(fragment_starts.begin(), fragment_starts.end(), atom);
  }
  std::span<const std::pair<uint32_t, int32_t>> closures_of(size_t atom) const {
    const auto [first, last] =
        std::equal_range(ring_closures.begin(), ring_closures.end(),
                         std::pair<uint32_t, int32_t>(static_cast<uint32_t>(atom), 0),
                         [](const auto& x, const auto& y) { return x.first < y.first; });
    return {first, last};
  }
};

std::vector<size_t> ring_closure_bonds(const AtomBookkeeping& book, size_t atom) {
  std::vector<size_t> out;
  for (const auto& [a, b] : book.closures_of(atom)) out.push_back(static_cast<size_t>(b));
  return out;
}

// The facts as properties of the atoms they speak of, for a caller that
// reads them or removes them itself: the fragment-start mark, then the
// ring closures' bonds in text order.
void put_atom_bookkeeping(QueryGraph& graph, const AtomBookkeeping& book) {
  for (uint32_t a : book.fragment_starts) {
    if (!graph.atoms[a].properties.props.insert(kSmilesStartKey,
                                                model::properties::PropertyValue::from_int(1))) {
      fatal("the internal fragment-start property key is non-empty");
    }
  }
  // Sorted closures make each atom one unbroken run, so each atom gets a single property. For
  // example (1,5), (1,6), (4,5) gives atom 1 the list 5, 6 and atom 4 the list 5. The inner loop
  // takes at least one entry, so the outer one needs no step of its own.
  for (size_t k = 0; k < book.ring_closures.size();) {
    const uint32_t a = book.ring_closures[k].first;
    std::vector<int32_t> bonds;
    for (; k < book.ring_closures.size() && book.ring_closures[k].first == a; ++k) {
      bonds.push_back(book.ring_closures[k].second);
    }
    if (!graph.atoms[a].properties.props.insert(
            kRingClosuresKey, model::properties::PropertyValue::from_int_vector(std::move(bonds)))) {
      fatal("the internal ring-closure property key is non-empty");
    }
  }
}

// An atom's bonds in the order the text lists its neighbours: earlier
// neighbours, its ring closures as written, then later neighbours.
std::expected<std::vector<size_t>, Error> smiles_bond_order(size_t atom, const QueryGraph& graph,
                                                            const std::vector<size_t>& ring_bonds) {
  struct Entry {
    size_t neighbour;
    std::optional<size_t> bond;
  };
  // The atom itself is entered without a bond, to mark where its ring closures belong once the
  // entries are sorted. Atom 1 with chain bonds 0 to atom 0 and 1 to atom 2, and ring bond 5,
  // gives the order 0, 5, 1.
  std::vector<Entry> entries{{atom, std::nullopt}};
  for (const auto& [n, b] : graph.adjacency[atom]) {
    // Ring bonds are left out here because they are placed by their digits, not by the index of
    // the atom at the far end; keeping them would list them twice.
    if (std::find(ring_bonds.begin(), ring_bonds.end(), b) == ring_bonds.end()) entries.push_back({n, b});
  }
  std::stable_sort(entries.begin(), entries.end(),
                   [](const Entry& x, const Entry& y) { return x.neighbour < y.neighbour; });
  std::vector<size_t> order;
  for (const Entry& e : entries) {
    if (e.bond) {
      order.push_back(*e.bond);
    } else {
      order.insert(order.end(), ring_bonds.begin(), ring_bonds.end());
    }
  }
  for (size_t b : order) {
    const auto& bond = graph.bonds[b].bond;
    if (bond.begin.value != atom && bond.end.value != atom) {
      return std::unexpected(carrier_error("SMILES bond ordering contains a non-incident bond"));
    }
  }
  return order;
}

// Expects the adjacency rows to be built and numbered tetrahedral tags to be settled. Atoms
// without a chiral tag are left alone. An error can leave earlier atoms already rewritten, so the
// graph is not usable after one.
std::expected<void, Error> adjust_chirality(QueryGraph& graph, const AtomBookkeeping& book) {
  std::vector<std::pair<size_t, std::vector<size_t>>> chiral_ring_bonds;
  for (size_t a = 0; a < graph.atoms.size(); ++a) {
    if (is_chiral(graph.atoms[a].properties.chiral_tag)) {
      chiral_ring_bonds.emplace_back(a, ring_closure_bonds(book, a));
    }
  }
  // Each atom's result reads only its own chirality, so it is written as
  // soon as it is known.
  for (auto& [a, ring_bonds] : chiral_ring_bonds) {
    model::AtomProperties& p = graph.atoms[a].properties;
    const bool start = book.starts_fragment(a);
    const auto& row = graph.adjacency[a];
    std::pair<ChiralTag, std::optional<uint32_t>> result{p.chiral_tag, p.rare().chiral_permutation};
    if (model::is_tetrahedral(p.chiral_tag)) {
      const std::vector<size_t> text = BV_TRY(smiles_bond_order(a, graph, ring_bonds));
      std::vector<size_t> storage;
      for (const auto& e : row) storage.push_back(e.bond);
      if (text.size() != storage.size()) {
        return std::unexpected(carrier_error("SMILES and storage bond orderings are not permutations"));
      }
      // Counts the exchanges that turn the stored order into the text order; after step m the
      // first m + 1 places agree. Only the parity matters, and it is the same for any sequence of
      // exchanges. Stored 0, 1, 5 against text 0, 5, 1 takes one.
      size_t swaps = 0;
      for (size_t m = 0; m < text.size(); ++m) {
        if (storage[m] == text[m]) continue;
        auto it = std::find(storage.begin() + static_cast<std::ptrdiff_t>(m) + 1, storage.end(), text[m]);
        if (it == storage.end()) {
          return std::unexpected(carrier_error("SMILES and storage bond orderings are not permutations"));
        }
        std::iter_swap(storage.begin() + static_cast<std::ptrdiff_t>(m), it);
        ++swaps;
      }
      // With three bonds the fourth position has no bond to count, so its effect on parity is
      // added by hand. The two conditions exclude each other through the hydrogen count, so at
      // most one swap is added. In the example of one swap with a single ring bond, no `multiple`
      // bond and no explicit hydrogen, the total becomes two and the tag stays.
      if (row.size() == 3) {
        const bool multiple = std::any_of(row.begin(), row.end(), [&](const auto& e) {
          const auto code = static_cast<uint8_t>(graph.bonds[e.bond].bond.order);
          return code >= 2 && code <= 12;
        });
        if ((p.explicit_hydrogens == 1 && start) ||
            (!multiple && ring_bonds.size() == 1 && p.explicit_hydrogens != 1)) {
          ++swaps;
        }
      }
      // An odd number of exchanges mirrors the arrangement, so the tag flips; an even number
      // leaves it as written.
      if (swaps % 2 == 1) {
        result.first =
            p.chiral_tag == ChiralTag::TetrahedralCw ? ChiralTag::TetrahedralCcw : ChiralTag::TetrahedralCw;
      }
    } else if (model::is_non_tetrahedral(p.chiral_tag)) {
      const std::vector<size_t> text = BV_TRY(smiles_bond_order(a, graph, ring_bonds));
      // Slots are optional because these geometries can have positions without a bond. The tag
      // stays the same here and only the permutation number is mapped, with an absent one passed
      // as 0.
      std::vector<std::optional<BondId>> probe;
      for (size_t b : text) probe.emplace_back(BondId(static_cast<uint32_t>(b)));
      stereo::parser_stereo_order::insert_empty_ligand_slots(probe, p.chiral_tag, start);
      std::vector<BondId> storage;
      for (const auto& e : row) storage.emplace_back(e.bond);
      auto mapped = stereo::parser_stereo_order::map_parser_neighbor_order(
          p.rare().chiral_permutation.value_or(0), p.chiral_tag, graph.bonds.size(), storage, probe, true);
      if (!mapped) return std::unexpected(carrier_error(mapped.error().message()));
      result.second = *mapped;
    }
    p.chiral_tag = result.first;
    p.set_rare(&model::AtomRareFields::chiral_permutation, result.second);
  }
  return {};
}

// Gives the highest permutation accepted for a tag, inclusive: 3 passes for square planar and 4 is
// refused. The default covers whatever other tags the caller lets through.
uint32_t permutation_limit(ChiralTag tag) {
  switch (tag) {
    case ChiralTag::Tetrahedral:
    case ChiralTag::Allene:
      return 2;
    case ChiralTag::SquarePlanar:
      return 3;
    case ChiralTag::TrigonalBipyramidal:
      return 20;
    default:
      return 30;
  }
}

}  // namespace

std::expected<QueryGraph, SmartsParseError> assemble_query_graph(SmartsParserGraph parsed, bool bookkeeping) {
  const size_t m = parsed.bonds.size();
  // The per-bond arrays are indexed alongside the bonds below, so their lengths are checked first;
  // they are exempt when the parser did not keep them. Atom ids must equal their positions because
  // bonds refer to atoms by index.
  bool aligned = !parsed.keeps_bond_bookkeeping ||
                 (parsed.cx_bond_indices.size() == m && parsed.unspecified_order.size() == m);
  for (size_t i = 0; aligned && i < parsed.atoms.size(); ++i) aligned = parsed.atoms[i].id.value == i;
  if (!aligned) return std::unexpected(Error::Parse{"SMARTS parser state has misaligned graph arrays"});
  const size_t n = parsed.atoms.size();
  for (size_t i = 0; i < m; ++i) {
    model::Bond& bond = parsed.bonds[i].bond;
    // Checked before the adjacency is built, since that is given `n` atoms and uses these ends to
    // place its entries.
    if (bond.begin.value >= n || bond.end.value >= n) {
      return std::unexpected(
          Error::Parse{"SMARTS bond " + std::to_string(i) + " references an atom outside the graph"});
    }
    if (!bookkeeping || !parsed.keeps_bond_bookkeeping) continue;
    const auto cx_index = model::properties::PropertyValue::from_uint(parsed.cx_bond_indices[i]);
    if (!bond.properties.insert(kCxBondIndexKey, cx_index)) {
      fatal("the internal CXSMARTS bond-index property key is non-empty");
    }
    // Only bonds written without a symbol get this mark; the others have no such property at all,
    // rather than one holding 0.
    if (parsed.unspecified_order[i] == 1 &&
        !bond.properties.insert(kUnspecifiedOrderKey, model::properties::PropertyValue::from_int(1))) {
      fatal("the internal unspecified-order property key is non-empty");
    }
  }
  QueryGraph graph;
  graph.atoms = std::move(parsed.atoms);
  graph.bonds = std::move(parsed.bonds);
  // Read into the bonds' properties above: not held while the adjacency is built.
  parsed = SmartsParserGraph{};
  graph.adjacency = model::query::adjacency_of_bonds(n, graph.bonds);
  BV_TRY_MAP(QueryGraph::validate(graph),
             [](model::query::QueryGraphError e) { return Error(Error::QueryGraph{std::move(e)}); });
  return graph;
}

std::expected<QueryGraph, SmartsParseError> finish_query_graph(SmartsParserGraph parsed, bool bookkeeping,
                                                               bool atom_bookkeeping) {
  for (size_t a = 0; a < parsed.atoms.size(); ++a) {
    model::AtomProperties& p = parsed.atoms[a].properties;
    // Skips tags ordered before `Tetrahedral` as well as atoms without a permutation number, so
    // the range check and the dereference below are reached only with a number present.
    if (static_cast<uint8_t>(p.chiral_tag) < static_cast<uint8_t>(ChiralTag::Tetrahedral) ||
        !p.rare().chiral_permutation) {
      continue;
    }
    if (*p.rare().chiral_permutation > permutation_limit(p.chiral_tag)) {
      return std::unexpected(Error::Parse{"Invalid chiral specification on atom " + std::to_string(a)});
    }
    // Permutations 0 and 1 become counterclockwise and 2 becomes clockwise. The number is then
    // cleared because the tag now says it all, and the later parity flip changes the tag alone.
    if (p.chiral_tag == ChiralTag::Tetrahedral) {
      p.chiral_tag = *p.rare().chiral_permutation < 2 ? ChiralTag::TetrahedralCcw : ChiralTag::TetrahedralCw;
      p.rare_for_edit().chiral_permutation.reset();
    }
  }
  // Must come before the graph is moved into assembly. When the facts are to be put on the atoms,
  // those of all atoms are kept, not just the chiral ones.
  const AtomBookkeeping book = BV_TRY(AtomBookkeeping::take(parsed, atom_bookkeeping));
  QueryGraph graph = BV_TRY(assemble_query_graph(std::move(parsed), bookkeeping));
  BV_TRY(adjust_chirality(graph, book));
  if (atom_bookkeeping) put_atom_bookkeeping(graph, book);
  return graph;
}

}  // namespace brevantis::smarts
