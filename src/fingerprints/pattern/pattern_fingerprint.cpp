/*
 * Matches a fixed table of small SMARTS patterns against a molecule or a query graph and folds
 * hashes of the matches into a bit vector of the requested width. `pattern_fingerprint` settles
 * the width, the compiled patterns, the topology and the rings in that order, then runs the
 * patterns one after another over a single prepared target. A match sets a bit from a running
 * counter and, unless complex query atoms or bonds rule it out, further bits from the elements and
 * bond orders it covers. A query graph is first turned into a plain topology whose atoms and bonds
 * keep the query's indices, because the flags taken from its predicates are looked up by matched
 * index. Errors pass upwards as values, and a failure part way yields no fingerprint.
 */
#include "fingerprints/pattern/pattern_fingerprint.hpp"

#include <array>
#include <mutex>
#include <optional>
#include <span>
#include <utility>
#include <variant>
#include <vector>

#include "fingerprints/generator.hpp"
#include "fingerprints/topological/path_queries.hpp"
#include "rings/rings_sssr.hpp"
#include "search/compiled_query.hpp"
#include "search/matcher.hpp"
#include "smarts/parse.hpp"

namespace brevantis::fingerprints::pattern {

namespace {

using model::BondOrder;
using model::query::BondPredicate;
using model::query::PredicateOp;

// Pattern 5 keeps one implicit bond: that bond takes the default SMARTS
// bond meaning (single or aromatic).
constexpr std::array<const char*, 13> kPatterns = {
    "[*]~[*]",
    "[*]~[*]~[*]",
    "[R]~1~[R]~[R]~1",
    "[*]~[*](~[*])~[*]",
    "[R]~1[R]~[R]~[R]~1",
    "[*]~[*]~[*](~[*])~[*]",
    "[R]~1~[R]~[R]~[R]~[R]~1",
    "[R]~1~[R]~[R]~[R]~[R]~[R]~1",
    "[R](@[R])(@[R])~[R]~[R](@[R])(@[R])",
    "[R](@[R])(@[R])~[R]@[R]~[R](@[R])(@[R])",
    "[*]~[R](@[R])@[R](@[R])~[*]",
    "[*]~[R](@[R])@[R]@[R](@[R])~[*]",
    "[*]",
};

using CompiledTable = std::expected<std::vector<search::CompiledQuery>, PatternFingerprintError>;

// Compiled once, on the first call, under the language's thread-safe initialisation of function
// statics. A parse error is stored like a result, so later calls return the same error without
// parsing again.
const CompiledTable& compiled_patterns() {
  static const CompiledTable table = []() -> CompiledTable {
    std::vector<search::CompiledQuery> out;
    out.reserve(kPatterns.size());
    // The order of the table is part of the fingerprint: a pattern's index plus one seeds its
    // hashes, so moving or inserting an entry changes the bits of those after it.
    for (const char* text : kPatterns) {
      auto parsed = smarts::from_smarts_with_params(text, smarts::SmartsParseParams{});
      if (!parsed) return std::unexpected(PatternFingerprintError::Smarts{std::move(parsed.error())});
      out.push_back(search::matcher::compute_matching_order(std::move(*parsed)));
    }
    return out;
  }();
  return table;
}

// Looks through one negation at the root, so a negated order list is judged like the plain one.
// The list must hold exactly single, double, aromatic or single, aromatic, in that sequence; the
// same orders arranged otherwise do not count.
bool is_tautomer_bond(const model::query::BondQuery& tree) {
  const model::query::BondQuery* node = &tree;
  if (node->op() == PredicateOp::Not) node = &node->children()[0];
  const BondPredicate* leaf = node->leaf_value();
  if (leaf == nullptr) return false;
  const auto* in = std::get_if<BondPredicate::OrderIn>(&leaf->leaf);
  if (in == nullptr) return false;
  const auto& o = in->orders;
  return (o.size() == 3 && o[0] == BondOrder::Single && o[1] == BondOrder::Double &&
          o[2] == BondOrder::Aromatic) ||
         (o.size() == 2 && o[0] == BondOrder::Single && o[1] == BondOrder::Aromatic);
}

bool is_single_order_leaf(const model::query::BondQuery& tree) {
  const BondPredicate* leaf = tree.leaf_value();
  return leaf != nullptr && std::holds_alternative<BondPredicate::Order>(leaf->leaf);
}

// Bit 1: complex; bit 2: tautomer bond (complex, but not told apart from
// single, double or aromatic in the tautomeric hash).
constexpr uint8_t kComplex = 1, kTautomer = 2;

// A bond asking for one plain order gets 0. Any other predicate is complex: a single-or-aromatic
// list gives 3 in tautomeric mode and 1 outside it, so `kTautomer` never appears without
// `kComplex`.
uint8_t bond_flag(const model::query::BondQuery& tree, bool tautomeric) {
  if (is_single_order_leaf(tree)) return 0;
  return kComplex | (tautomeric && is_tautomer_bond(tree) ? kTautomer : 0);
}

// The width is later a 32-bit modulus, so zero must be refused here, and so must anything above
// 2^32 - 1: the cast would turn 2^32 itself into 0.
std::expected<uint32_t, PatternFingerprintError> checked_width(uint64_t n_bits) {
  if (n_bits == 0) return std::unexpected(PatternFingerprintError::EmptyFingerprint{});
  if (n_bits > 0xFFFFFFFFull) {
    return std::unexpected(
        PatternFingerprintError::InvalidArguments{"Pattern n_bits exceeds source unsigned int width"});
  }
  return static_cast<uint32_t>(n_bits);
}

// A query graph is matched as a molecule of its atoms' elements; an atom no
// element describes is marked complex in `atom_complex`.
std::expected<model::TopologyBlock, PatternFingerprintError> query_carrier(
    const model::query::QueryGraph& q, std::vector<uint8_t>& atom_complex) {
  std::vector<model::Atom> atoms;
  atoms.reserve(q.atoms.size());
  atom_complex.resize(q.atoms.size());
  for (size_t a = 0; a < q.atoms.size(); ++a) {
    const auto& qa = q.atoms[a];
    // Element 0 stands in where the query names no element.
    atoms.push_back(model::Atom{qa.properties, qa.id,
                                qa.identity.is_element() ? qa.identity.atomic_number() : uint8_t{0}});
    atom_complex[a] = topological::path_queries::is_complex_query_atom(qa, false);
  }
  std::vector<model::Bond> bonds;
  bonds.reserve(q.bonds.size());
  // Copied in query order, so that bond b of the carrier is bond b of the query;
  // `pattern_bond_flags` indexes both with one number.
  for (const auto& qb : q.bonds) bonds.push_back(qb.bond);
  auto built = model::TopologyBlock::from_parts(std::move(atoms), std::move(bonds), {}, {});
  if (!built) return std::unexpected(PatternFingerprintError::Topology{std::move(built.error())});
  return std::move(*built);
}

// The supplied ring rows when they are usable, else the smallest set of
// smallest rings perceived into `perceived`; either way checked against the
// topology.
std::expected<const rings::RingInfo*, PatternFingerprintError> usable_rings(
    const model::TopologyBlock& topology, const rings::RingInfo* supplied,
    std::optional<rings::RingInfo>& perceived) {
  // Supplied rows are passed over when absent, uninitialised or of kind `Other`. The returned
  // pointer may point into `perceived`, so the caller has to keep that optional alive and
  // unchanged for as long as it uses the rings.
  const size_t n = topology.atom_count();
  const rings::RingInfo* rings = supplied;
  if (rings == nullptr || !rings->initialized || rings->find_type == rings::RingFindType::Other) {
    auto found = rings::ring_info_with_sssr(n, topology.bonds(), topology.bond_count(), topology.adjacency());
    if (!found) return std::unexpected(PatternFingerprintError::Rings{std::move(found.error())});
    perceived = std::move(*found);
    rings = &*perceived;
  }
  // Only a surplus of rows is refused here, since it would describe atoms or bonds the topology
  // lacks.
  const size_t ra = rings->atom_members.size(), rb = rings->bond_members.size();
  if (ra > n) {
    return std::unexpected(
        PatternFingerprintError::QueryContext{search::MatchContextError::RingMembershipRows{"atoms", n, ra}});
  }
  if (rb > topology.bond_count()) {
    return std::unexpected(PatternFingerprintError::QueryContext{
        search::MatchContextError::RingMembershipRows{"bonds", topology.bond_count(), rb}});
  }
  if (auto ok = search::target::validate_ring_tables(ra, rb, *rings); !ok) {
    return std::unexpected(PatternFingerprintError::QueryContext{std::move(ok.error())});
  }
  return rings;
}

// One flag per topology bond. A query bond whose predicate is not explicit keeps 0, as does a
// molecule bond that carries no query, and both then hash by their stored order.
std::vector<uint8_t> pattern_bond_flags(topological::GraphView graph, const model::TopologyBlock& topology,
                                        bool tautomeric) {
  std::vector<uint8_t> bond_flags(topology.bond_count(), 0);
  for (size_t b = 0; b < bond_flags.size(); ++b) {
    if (graph.query) {
      const auto& qb = graph.query->bonds[b];
      if (qb.predicate_origin == model::query::PredicateOrigin::Explicit)
        bond_flags[b] = bond_flag(qb.predicate, tautomeric);
    } else if (const auto& q = topology.bonds()[b].rare().query) {
      bond_flags[b] = bond_flag(*q, tautomeric);
    }
  }
  return bond_flags;
}

// What the matches of every pattern are hashed from.
struct MatchedGraph {
  // With `graph.query` set, `topology` is the carrier built from that query. The members after it
  // are mostly references to locals of `pattern_fingerprint`, so this struct must not outlive that
  // call.
  topological::GraphView graph;
  const model::TopologyBlock& topology;
  const std::vector<uint8_t>& atom_complex;
  const std::vector<uint8_t>& bond_flags;
  bool tautomeric;
};

// The elements a match covers, hashed from the pattern's number; nothing
// when the match runs through a complex query atom.
std::optional<uint32_t> match_atom_hash(const MatchedGraph& g, uint32_t number,
                                        std::span<const uint32_t> match) {
  // Starting from the pattern's number keeps equal atoms under different patterns apart: a lone
  // carbon under pattern 13 gives `hash_combine(13, 6)`.
  uint32_t a_hash = number;
  for (uint32_t target_atom : match) {
    // `atom_complex` stays empty for a molecule, so emptiness is tested before indexing.
    if (!g.atom_complex.empty() && g.atom_complex[target_atom]) return std::nullopt;
    a_hash = hash_combine(a_hash, g.graph.query ? g.graph.query->atoms[target_atom].identity.atomic_number()
                                                : g.topology.atoms()[target_atom].element);
  }
  return a_hash;
}

// Scans the neighbours of `from`. A mapping should carry each pattern bond onto a target bond, so
// finding none is reported as an error and not skipped.
std::expected<size_t, PatternFingerprintError> bond_between(const model::Adjacency& adjacency, uint32_t from,
                                                            uint32_t to) {
  for (const auto& entry : adjacency.neighbors(from)) {
    if (entry.neighbor.value == to) return entry.bond.value;
  }
  return std::unexpected(
      PatternFingerprintError::InvalidArguments{"Pattern substructure mapping does not preserve query bond"});
}

// The bond orders of one match, hashed on from its element hash into `fp`:
// the hash of each order as it is unless a complex bond covers it, and in
// tautomeric mode the hash that does not tell single, double and aromatic
// apart. A complex bond that is no tautomer bond drops the match.
std::expected<void, PatternFingerprintError> set_match_bond_bits(const MatchedGraph& g,
                                                                 const model::query::QueryGraph& query,
                                                                 std::span<const uint32_t> match,
                                                                 uint32_t a_hash, Fingerprint& fp) {
  const uint32_t width = static_cast<uint32_t>(fp.n_bits());
  // `h` takes the exact orders and `t` the tautomeric view; both continue from the element hash.
  uint32_t h = a_hash, t = a_hash;
  bool h_valid = true;
  for (const auto& qb : query.bonds) {
    auto found = bond_between(g.topology.adjacency(), match[qb.bond.begin.value], match[qb.bond.end.value]);
    if (!found) return std::unexpected(std::move(found.error()));
    const model::Bond& bond = g.topology.bonds()[*found];
    const uint8_t flag = g.bond_flags[*found];
    if (flag & kComplex) {
      h_valid = false;
      // Returns before either hash sets a bit. Outside tautomeric mode no flag has `kTautomer`, so
      // there the first complex bond ends the match.
      if (!(flag & kTautomer)) return {};
    }
    // Interchangeable bonds all feed `t` the same constant. A bond of another order, such as a
    // triple one, adds nothing to `t` and shows only in `h`.
    if (g.tautomeric && ((flag & kTautomer) || bond.is_aromatic || bond.order == BondOrder::Single ||
                         bond.order == BondOrder::Double || bond.order == BondOrder::Aromatic)) {
      t = hash_combine(t, 0xFFFFFFFFu);
    }
    // The aromatic mark wins over the stored order, so a ring bond kept as single or double but
    // marked aromatic still hashes as 12.
    if (h_valid) h = hash_combine(h, bond.is_aromatic ? 12u : static_cast<uint32_t>(bond.order));
  }
  // A tautomer bond spoils `h` but not `t`, so such a match still sets the second bit. For the
  // one-atom pattern no bond is hashed, and both bits are the element hash.
  if (h_valid) fp.set_bit_unchecked(h % width);
  if (g.tautomeric) fp.set_bit_unchecked(t % width);
  return {};
}

// Every match of pattern `p`, each setting its counter bit and its hash
// bits.
std::expected<void, PatternFingerprintError> set_pattern_bits(const MatchedGraph& g,
                                                              const search::PreparedTarget& facts, size_t p,
                                                              const search::CompiledQuery& compiled,
                                                              search::matcher::MatchSink& sink,
                                                              Fingerprint& fp) {
  search::SubstructMatchParams params;
  // Every mapping counts, not every atom set: the two-atom pattern matches a C-O bond as C,O and
  // as O,C, and each advances the counter and is hashed in its own order.
  params.uniquify = false;
  params.max_matches = 100000000;
  const uint32_t width = static_cast<uint32_t>(fp.n_bits());
  const auto& query = compiled.query;
  // The sink is shared by all patterns, so its stride, count and atoms are reset before each
  // search; leftovers would be read as matches of this pattern.
  sink.query_atoms = query.atoms.size();
  sink.count = 0;
  sink.target_atoms.clear();
  auto ran = search::matcher::run_match_search(facts, query, params, nullptr, &compiled.adjacency, sink);
  if (!ran) return std::unexpected(PatternFingerprintError::Match{std::move(ran.error())});
  const uint32_t number = static_cast<uint32_t>(p + 1);
  // The first pattern has 2 atoms and 1 bond, so its counter starts at 1 + 3 = 4.
  uint32_t counter = number + static_cast<uint32_t>(query.atoms.size() + query.bonds.size());
  // Matches lie end to end, `query_atoms` entries each: 6 entries for a two-atom pattern are 3
  // matches.
  const size_t matches = sink.query_atoms == 0 ? 0 : sink.target_atoms.size() / sink.query_atoms;
  for (size_t m = 0; m < matches; ++m) {
    const auto match = sink.match(m);
    // Advanced before the match is examined, so matches dropped below still count. The bit depends
    // only on the pattern, the width and how many matches came before, so more matches keep all
    // the counter bits that fewer would set.
    counter = hash_combine(counter, 0xBEEF);
    fp.set_bit_unchecked(counter % width);
    const std::optional<uint32_t> a_hash = match_atom_hash(g, number, match);
    if (!a_hash) continue;
    if (auto set = set_match_bond_bits(g, query, match, *a_hash, fp); !set) return set;
  }
  return {};
}

}  // namespace

std::expected<Fingerprint, PatternFingerprintError> pattern_fingerprint(topological::GraphView graph,
                                                                        const rings::RingInfo* supplied,
                                                                        uint64_t n_bits, bool tautomeric) {
  auto width = checked_width(n_bits);
  if (!width) return std::unexpected(std::move(width.error()));
  Fingerprint fp(*width);
  const CompiledTable& table = compiled_patterns();
  // Copied, not moved, because the table is shared by all calls.
  if (!table) return std::unexpected(table.error());

  std::optional<model::TopologyBlock> carrier;
  const model::TopologyBlock* topology = graph.topology;
  std::vector<uint8_t> atom_complex;
  if (graph.query) {
    auto built = query_carrier(*graph.query, atom_complex);
    if (!built) return std::unexpected(std::move(built.error()));
    carrier = std::move(*built);
    // Points into `carrier`, which therefore lives to the end of the function.
    topology = &*carrier;
  }
  // Without atoms nothing can match, so the result is all zero bits and ring perception is
  // skipped.
  if (topology->atom_count() == 0) return fp;

  std::optional<rings::RingInfo> perceived;
  auto rings = usable_rings(*topology, supplied, perceived);
  if (!rings) return std::unexpected(std::move(rings.error()));
  const std::vector<uint8_t> bond_flags = pattern_bond_flags(graph, *topology, tautomeric);

  search::PreparedTarget facts;
  facts.assemble(search::MatchTarget::of(*topology, *rings, nullptr));
  const MatchedGraph matched{graph, *topology, atom_complex, bond_flags, tautomeric};
  search::matcher::MatchSink sink;
  for (size_t p = 0; p < table->size(); ++p) {
    if (auto set = set_pattern_bits(matched, facts, p, (*table)[p], sink, fp); !set) {
      return std::unexpected(std::move(set.error()));
    }
  }
  return fp;
}

}  // namespace brevantis::fingerprints::pattern
