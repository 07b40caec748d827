/*
 * Builds the MACCS structural key bit vector of a molecule. SMARTS patterns are compiled once per
 * process, each with the cycles a match needs, and then counted against a prepared form of the
 * topology. The raw vector uses the key number as bit index, and separate passes fill it: by
 * element, by presence of a pattern, by match count, by aromatic rings and by fragments. The
 * passes only ever set bits, so their order does not change the result, but the ring, valence and
 * target data must be ready before the pattern passes. The public entry point then shifts the raw
 * keys down by one bit.
 */
#include "fingerprints/maccs/maccs_keys.hpp"

#include <algorithm>
#include <array>
#include <optional>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "paths/components.hpp"
#include "paths/cycle_bounds.hpp"
#include "rings/ring_families.hpp"
#include "search/compiled_query.hpp"
#include "search/matcher.hpp"
#include "search/screen.hpp"
#include "search/target.hpp"
#include "smarts/parse.hpp"
#include "valence/valence.hpp"

namespace brevantis::fingerprints::maccs {

namespace {

// One key number with its pattern text. Lookups take the first row whose key matches, so a key
// must appear only once in the table.
struct KeyRow {
  uint64_t key;
  // Views a string literal, which lives as long as the program, so the row owns nothing.
  std::string_view smarts;
};

// The keys answered by a pattern, in key order. The keys not listed are
// answered by element, aromatic-ring and component passes, or derived from
// another key's match count.
constexpr KeyRow kKeyRows[] = {
    {8, R"([!#6!#1]1~*~*~*~1)"},
    {11, R"(*1~*~*~*~1)"},
    {13, R"([#8]~[#7](~[#6])~[#6])"},
    {14, R"([#16]-[#16])"},
    {15, R"([#8]~[#6](~[#8])~[#8])"},
    {16, R"([!#6!#1]1~*~*~1)"},
    {17, R"([#6]#[#6])"},
    {19, R"(*1~*~*~*~*~*~*~1)"},
    {20, R"([#14])"},
    {21, R"([#6]=[#6](~[!#6!#1])~[!#6!#1])"},
    {22, R"(*1~*~*~1)"},
    {23, R"([#7]~[#6](~[#8])~[#8])"},
    {24, R"([#7]-[#8])"},
    {25, R"([#7]~[#6](~[#7])~[#7])"},
    {26, R"([#6]=@[#6](@*)@*)"},
    {28, R"([!#6!#1]~[CH2]~[!#6!#1])"},
    {30, R"([#6]~[!#6!#1](~[#6])(~[#6])~*)"},
    {31, R"([!#6!#1]~[F,Cl,Br,I])"},
    {32, R"([#6]~[#16]~[#7])"},
    {33, R"([#7]~[#16])"},
    {34, R"([CH2]=*)"},
    {36, R"([#16R])"},
    {37, R"([#7]~[#6](~[#8])~[#7])"},
    {38, R"([#7]~[#6](~[#6])~[#7])"},
    {39, R"([#8]~[#16](~[#8])~[#8])"},
    {40, R"([#16]-[#8])"},
    {41, R"([#6]#[#7])"},
    {43, R"([!#6!#1!H0]~*~[!#6!#1!H0])"},
    {44, R"([!#1;!#6;!#7;!#8;!#9;!#14;!#15;!#16;!#17;!#35;!#53])"},
    {45, R"([#6]=[#6]~[#7])"},
    {47, R"([#16]~*~[#7])"},
    {48, R"([#8]~[!#6!#1](~[#8])~[#8])"},
    {49, R"([!+0])"},
    {50, R"([#6]=[#6](~[#6])~[#6])"},
    {51, R"([#6]~[#16]~[#8])"},
    {52, R"([#7]~[#7])"},
    {53, R"([!#6!#1!H0]~*~*~*~[!#6!#1!H0])"},
    {54, R"([!#6!#1!H0]~*~*~[!#6!#1!H0])"},
    {55, R"([#8]~[#16]~[#8])"},
    {56, R"([#8]~[#7](~[#8])~[#6])"},
    {57, R"([#8R])"},
    {58, R"([!#6!#1]~[#16]~[!#6!#1])"},
    {59, R"([#16]!:*:*)"},
    {60, R"([#16]=[#8])"},
    {61, R"(*~[#16](~*)~*)"},
    {62, R"(*@*!@*@*)"},
    {63, R"([#7]=[#8])"},
    {64, R"(*@*!@[#16])"},
    {65, R"(c:n)"},
    {66, R"([#6]~[#6](~[#6])(~[#6])~*)"},
    {67, R"([!#6!#1]~[#16])"},
    {68, R"([!#6!#1!H0]~[!#6!#1!H0])"},
    {69, R"([!#6!#1]~[!#6!#1!H0])"},
    {70, R"([!#6!#1]~[#7]~[!#6!#1])"},
    {71, R"([#7]~[#8])"},
    {72, R"([#8]~*~*~[#8])"},
    {73, R"([#16]=*)"},
    {74, R"([CH3]~*~[CH3])"},
    {75, R"(*!@[#7]@*)"},
    {76, R"([#6]=[#6](~*)~*)"},
    {77, R"([#7]~*~[#7])"},
    {78, R"([#6]=[#7])"},
    {79, R"([#7]~*~*~[#7])"},
    {80, R"([#7]~*~*~*~[#7])"},
    {81, R"([#16]~*(~*)~*)"},
    {82, R"(*~[CH2]~[!#6!#1!H0])"},
    {83, R"([!#6!#1]1~*~*~*~*~1)"},
    {84, R"([NH2])"},
    {85, R"([#6]~[#7](~[#6])~[#6])"},
    {86, R"([C;H2,H3][!#6!#1][C;H2,H3])"},
    {87, R"([F,Cl,Br,I]!@*@*)"},
    {89, R"([#8]~*~*~*~[#8])"},
    {90, R"([$([!#6!#1!H0]~*~*~[CH2]~*),$([!#6!#1!H0R]1@[R]@[R]@[CH2R]1),$([!#6!#1!H0]~[R]1@[R]@[CH2R]1)])"},
    {91,
     R"([$([!#6!#1!H0]~*~*~*~[CH2]~*),$([!#6!#1!H0R]1@[R]@[R]@[R]@[CH2R]1),$([!#6!#1!H0]~[R]1@[R]@[R]@[CH2R]1),$([!#6!#1!H0]~*~[R]1@[R]@[CH2R]1)])"},
    {92, R"([#8]~[#6](~[#7])~[#6])"},
    {93, R"([!#6!#1]~[CH3])"},
    {94, R"([!#6!#1]~[#7])"},
    {95, R"([#7]~*~*~[#8])"},
    {96, R"(*1~*~*~*~*~1)"},
    {97, R"([#7]~*~*~*~[#8])"},
    {98, R"([!#6!#1]1~*~*~*~*~*~1)"},
    {99, R"([#6]=[#6])"},
    {100, R"(*~[CH2]~[#7])"},
    {101,
     R"([$([R]1@[R]@[R]@[R]@[R]@[R]@[R]@[R]@1),$([R]1@[R]@[R]@[R]@[R]@[R]@[R]@[R]@[R]@1),$([R]1@[R]@[R]@[R]@[R]@[R]@[R]@[R]@[R]@[R]@1),$([R]1@[R]@[R]@[R]@[R]@[R]@[R]@[R]@[R]@[R]@[R]@1),$([R]1@[R]@[R]@[R]@[R]@[R]@[R]@[R]@[R]@[R]@[R]@[R]@1),$([R]1@[R]@[R]@[R]@[R]@[R]@[R]@[R]@[R]@[R]@[R]@[R]@[R]@1),$([R]1@[R]@[R]@[R]@[R]@[R]@[R]@[R]@[R]@[R]@[R]@[R]@[R]@[R]@1)])"},
    {102, R"([!#6!#1]~[#8])"},
    {104, R"([!#6!#1!H0]~*~[CH2]~*)"},
    {105, R"(*@*(@*)@*)"},
    {106, R"([!#6!#1]~*(~[!#6!#1])~[!#6!#1])"},
    {107, R"([F,Cl,Br,I]~*(~*)~*)"},
    {108, R"([CH3]~*~*~*~[CH2]~*)"},
    {109, R"(*~[CH2]~[#8])"},
    {110, R"([#7]~[#6]~[#8])"},
    {111, R"([#7]~*~[CH2]~*)"},
    {112, R"(*~*(~*)(~*)~*)"},
    {113, R"([#8]!:*:*)"},
    {114, R"([CH3]~[CH2]~*)"},
    {115, R"([CH3]~*~[CH2]~*)"},
    {116, R"([$([CH3]~*~*~[CH2]~*),$([CH3]~*1~*~[CH2]1)])"},
    {117, R"([#7]~*~[#8])"},
    {118, R"([$(*~[CH2]~[CH2]~*),$(*1~[CH2]~[CH2]1)])"},
    {119, R"([#7]=*)"},
    {120, R"([!#6R])"},
    {121, R"([#7R])"},
    {122, R"(*~[#7](~*)~*)"},
    {123, R"([#8]~[#6]~[#8])"},
    {124, R"([!#6!#1]~[!#6!#1])"},
    {126, R"(*!@[#8]!@*)"},
    {127, R"(*@*!@[#8])"},
    {128,
     R"([$(*~[CH2]~*~*~*~[CH2]~*),$([R]1@[CH2R]@[R]@[R]@[R]@[CH2R]1),$(*~[CH2]~[R]1@[R]@[R]@[CH2R]1),$(*~[CH2]~*~[R]1@[R]@[CH2R]1)])"},
    {129, R"([$(*~[CH2]~*~*~[CH2]~*),$([R]1@[CH2]@[R]@[R]@[CH2R]1),$(*~[CH2]~[R]1@[R]@[CH2R]1)])"},
    {131, R"([!#6!#1!H0])"},
    {132, R"([#8]~*~[CH2]~*)"},
    {133, R"(*@*!@[#7])"},
    {135, R"([#7]!:*:*)"},
    {136, R"([#8]=*)"},
    {137, R"([!C!cR])"},
    {138, R"([!#6!#1]~[CH2]~*)"},
    {139, R"([O!H0])"},
    {140, R"([#8])"},
    {141, R"([CH3])"},
    {142, R"([#7])"},
    {144, R"(*!:*:*!:*)"},
    {145, R"(*1~*~*~*~*~*~1)"},
    {147, R"([$(*~[CH2]~[CH2]~*),$([R]1@[CH2R]@[CH2R]1)])"},
    {148, R"(*~[!#6!#1](~*)~*)"},
    {149, R"([C;H3,H4])"},
    {150, R"(*!@*@*!@*)"},
    {151, R"([#7!H0])"},
    {152, R"([#8]~[#6](~[#6])~[#6])"},
    {154, R"([#6]=[#8])"},
    {155, R"(*!@[CH2]!@*)"},
    {156, R"([#7]~*(~*)~*)"},
    {157, R"([#6]-[#8])"},
    {158, R"([#6]-[#7])"},
    {162, R"(a)"},
    {165, R"([R])"},
};

// A row of the key table made ready for searching. The bounds are kept beside the query so that a
// molecule lacking the needed cycles is turned away by a plain comparison, before any matching
// starts.
struct MaccsKeyPattern {
  uint64_t key;
  search::CompiledQuery query;
  // What every match needs of the molecule's cycles.
  paths::CycleBounds cycles;
};

// Both needs at once, or either of two.
paths::CycleBounds strictest(paths::CycleBounds a, const paths::CycleBounds& b) {
  // A smaller shortest cycle and a larger cyclic piece are the harder demands. Joining bounds of 5
  // and 5 with bounds of 6 and 6 gives a shortest cycle of 5 and a largest piece of 6, and both
  // inputs are covered.
  a.shortest_cycle = std::min(a.shortest_cycle, b.shortest_cycle);
  a.largest_cyclic_piece = std::max(a.largest_cyclic_piece, b.largest_cyclic_piece);
  return a;
}
paths::CycleBounds weakest(paths::CycleBounds a, const paths::CycleBounds& b) {
  // The mirror image: bounds of 5 and 5 with bounds of 6 and 6 give a shortest cycle of 6 and a
  // largest piece of 5, so a molecule meeting either alternative still passes.
  a.shortest_cycle = std::max(a.shortest_cycle, b.shortest_cycle);
  a.largest_cyclic_piece = std::min(a.largest_cyclic_piece, b.largest_cyclic_piece);
  return a;
}

// Declared ahead because the two overloads call each other: a graph looks into its atom
// predicates, and a recursive leaf holds a graph again.
paths::CycleBounds needed_cycles(const model::query::QueryGraph& query);

// An atom predicate holds only where the graphs of the recursive leaves it
// requires occur: all children of an And, one child of an Or.
paths::CycleBounds needed_cycles(const model::query::AtomQuery& tree) {
  if (const auto* leaf = tree.leaf_value()) {
    const auto* r = std::get_if<model::query::AtomPredicate::RecursiveSmarts>(&leaf->leaf);
    // Leaves other than recursive ones, and recursive ones without a graph, ask for no cycles,
    // which the default bounds stand for.
    return r != nullptr && r->value->query_graph ? needed_cycles(*r->value->query_graph) : paths::CycleBounds{};
  }
  const auto children = tree.children();
  // Under any other operator, such as a negation, a child's graph need not occur in the molecule,
  // so nothing may be demanded. The empty test also protects the access to the first child below.
  if (children.empty() || (tree.op() != model::query::PredicateOp::And && tree.op() != model::query::PredicateOp::Or))
    return {};
  // Starts from the first child rather than from default bounds, because under an Or the default
  // would already be the weakest need and wipe out what all the alternatives share.
  paths::CycleBounds need = needed_cycles(children[0]);
  for (size_t i = 1; i < children.size(); ++i) {
    // Key 90 shows why Or must weaken: its first alternative is an open chain, so the whole
    // pattern may demand no ring although its other alternatives do. A bound set too strict here
    // would make the key read as absent without a search.
    need = tree.op() == model::query::PredicateOp::And ? strictest(need, needed_cycles(children[i]))
                                                      : weakest(need, needed_cycles(children[i]));
  }
  return need;
}

// The key patterns nest recursive leaves one level deep.
paths::CycleBounds needed_cycles(const model::query::QueryGraph& query) {
  // The cycles drawn by the graph itself come first. Every atom of the graph must match, so the
  // needs of all its explicit predicates are then added on top.
  paths::CycleBounds need = paths::cycle_bounds(query);
  for (const auto& atom : query.atoms) {
    if (atom.predicate_origin == model::query::PredicateOrigin::Explicit)
      need = strictest(need, needed_cycles(atom.predicate));
  }
  return need;
}

using CompiledKeyTable = std::expected<std::vector<MaccsKeyPattern>, MaccsFingerprintError>;

// Element keys: the atomic numbers each one stands for.
uint32_t element_key(uint8_t z, bool& halogen) {
  // Set apart from the returned key because a halogen answers two keys: chlorine, 17, returns 103
  // and also raises the flag that leads to key 134. Element 85 is not counted as a halogen here.
  halogen = z == 9 || z == 17 || z == 35 || z == 53;
  switch (z) {
    case 104:
      return 2;
    case 32:
    case 33:
    case 34:
    case 50:
    case 51:
    case 52:
    case 82:
    case 83:
    case 84:
      return 3;
    case 21:
    case 22:
    case 39:
    case 40:
    case 72:
      return 5;
    case 23:
    case 24:
    case 25:
    case 41:
    case 42:
    case 43:
    case 73:
    case 74:
    case 75:
      return 7;
    case 26:
    case 27:
    case 28:
    case 44:
    case 45:
    case 46:
    case 76:
    case 77:
    case 78:
      return 9;
    case 4:
    case 12:
    case 20:
    case 38:
    case 56:
    case 88:
      return 10;
    case 29:
    case 30:
    case 47:
    case 48:
    case 79:
    case 80:
      return 12;
    case 5:
    case 13:
    case 31:
    case 49:
    case 81:
      return 18;
    case 53:
      return 27;
    case 15:
      return 29;
    case 3:
    case 11:
    case 19:
    case 37:
    case 55:
    case 87:
      return 35;
    case 9:
      return 42;
    case 35:
      return 46;
    case 16:
      return 88;
    case 17:
      return 103;
    default:
      // Reached only by elements without a case of their own; the two contiguous ranges are tested
      // below instead of being listed.
      break;
  }
  if (z >= 89 && z <= 103) return 4;
  if (z >= 57 && z <= 71) return 6;
  // Zero means that no element key applies, as for carbon, nitrogen and oxygen. It can serve as a
  // marker because bit 0 of the raw vector is unused.
  return 0;
}

const CompiledKeyTable& compiled_key_patterns() {
  // A function-local static is initialised once, on the first call, and concurrent first callers
  // wait for it. A failure is stored just the same, so each later call returns the same error
  // without compiling again.
  static const CompiledKeyTable table = []() -> CompiledKeyTable {
    std::vector<MaccsKeyPattern> out;
    out.reserve(std::size(kKeyRows));
    for (const KeyRow& row : kKeyRows) {
      auto parsed = smarts::from_smarts_with_params(row.smarts, smarts::SmartsParseParams{});
      if (!parsed) return std::unexpected(MaccsFingerprintError::Smarts{std::move(parsed.error())});
      // Must be read before the next statement, which moves the parsed graph into the compiled
      // query.
      const paths::CycleBounds cycles = needed_cycles(*parsed);
      out.push_back(
          MaccsKeyPattern{row.key, search::matcher::compute_matching_order(std::move(*parsed)), cycles});
    }
    return out;
  }();
  return table;
}

// Finds the pattern by a linear walk over the table and returns its number of matches, at most the
// given limit. A key without a row is an error rather than a count of zero, so a rule naming a
// missing pattern does not pass for an absent feature.
std::expected<uint64_t, MaccsFingerprintError> count_key_matches(uint64_t key,
                                                                 const std::vector<MaccsKeyPattern>& table,
                                                                 const search::PreparedTarget& facts,
                                                                 const paths::CycleBounds& cycles,
                                                                 uint64_t max_matches) {
  for (const MaccsKeyPattern& row : table) {
    if (row.key != key) continue;
    // Zero is the true answer here, not an estimate: the molecule's cycles cannot hold what each
    // match of the pattern needs.
    if (!cycles.could_hold(row.cycles)) return 0;
    search::SubstructMatchParams params;
    params.max_matches = max_matches;
    auto count = search::matcher::substruct_count_compiled(facts, row.query, params);
    if (!count) return std::unexpected(MaccsFingerprintError::Match{std::move(count.error())});
    return *count;
  }
  return std::unexpected(MaccsFingerprintError::MissingPattern{key});
}

// The matches of one key's pattern, counted up to a limit.
struct KeyCounter {
  // All three are references to data owned by the caller, so the counter must not outlive the
  // table, the prepared target or the bounds it was built from.
  const std::vector<MaccsKeyPattern>& table;
  const search::PreparedTarget& facts;
  const paths::CycleBounds& cycles;
  std::expected<uint64_t, MaccsFingerprintError> operator()(uint64_t key, uint64_t max) const {
    return count_key_matches(key, table, facts, cycles, max);
  }
};

// (pattern key, then: at least this many matches, key set); a pattern
// serves every key derived from its count.
struct Threshold {
  // The fewest matches that set the key. Key 118 has a minimum of 2, which is why the presence
  // pass leaves it out.
  uint32_t min;
  uint32_t key;
};
struct CountRule {
  uint32_t pattern;
  // Slots a rule does not fill are zero-initialised, and a key of 0 marks them as unused. The
  // thresholds are tested independently, so their order within a rule is free.
  std::array<Threshold, 4> sets;
};
// Covers the pattern keys that the presence pass skips: 118 and those from 120 up. A new pattern
// row in that range sets nothing until a rule names it, and each pattern named here needs its row
// in the key table.
constexpr CountRule kRules[] = {
    {118, {{{2, 118}}}},
    {120, {{{2, 120}}}},
    {121, {{{1, 121}}}},
    {122, {{{1, 122}}}},
    {123, {{{1, 123}}}},
    {126, {{{1, 126}}}},
    {128, {{{1, 128}}}},
    {129, {{{1, 129}}}},
    {132, {{{1, 132}}}},
    {133, {{{1, 133}}}},
    {135, {{{1, 135}}}},
    {137, {{{1, 137}}}},
    {139, {{{1, 139}}}},
    {144, {{{1, 144}}}},
    {147, {{{1, 147}}}},
    {148, {{{1, 148}}}},
    {150, {{{1, 150}}}},
    {151, {{{1, 151}}}},
    {152, {{{1, 152}}}},
    {154, {{{1, 154}}}},
    {155, {{{1, 155}}}},
    {156, {{{1, 156}}}},
    {157, {{{1, 157}}}},
    {158, {{{1, 158}}}},
    {162, {{{1, 162}}}},
    {165, {{{1, 165}}}},
    {124, {{{1, 124}, {2, 130}}}},
    {127, {{{2, 127}, {1, 143}}}},
    {131, {{{2, 131}}}},
    {136, {{{2, 136}}}},
    {138, {{{2, 138}, {1, 153}}}},
    {140, {{{4, 140}, {3, 146}, {2, 159}, {1, 164}}}},
    {141, {{{3, 141}}}},
    {142, {{{2, 142}, {1, 161}}}},
    {145, {{{2, 145}, {1, 163}}}},
    {149, {{{2, 149}, {1, 160}}}},
};

// Sets the keys that depend on atomic numbers alone, with no search. Several atoms may set the
// same bit, which changes nothing after the first.
void set_element_keys(const model::TopologyBlock& topology, Fingerprint& raw) {
  for (const model::Atom& atom : topology.atoms()) {
    bool halogen = false;
    if (uint32_t key = element_key(atom.element, halogen)) raw.set_bit_unchecked(key);
    if (halogen) raw.set_bit_unchecked(134);
  }
}

// The keys below 120 (but 118) are set by one match of their pattern.
std::expected<void, MaccsFingerprintError> set_presence_keys(const KeyCounter& count, Fingerprint& raw) {
  for (const MaccsKeyPattern& row : count.table) {
    // These keys belong to the count rules. Setting them here on a single match would be wrong for
    // keys such as 120, which needs two.
    if (row.key >= 120 || row.key == 118) continue;
    // One match settles the key, so a limit of 1 lets the search end at the first.
    auto n = count(row.key, 1);
    if (!n) return std::unexpected(std::move(n.error()));
    if (*n >= 1) raw.set_bit_unchecked(static_cast<uint32_t>(row.key));
  }
  return {};
}

std::expected<void, MaccsFingerprintError> set_count_keys(const KeyCounter& count, Fingerprint& raw) {
  for (const CountRule& rule : kRules) {
    // Counting stops at the largest threshold: no answer changes past it.
    uint64_t enough = 0;
    // For pattern 140 the limit becomes 4. A molecule with three oxygens counts 3, which sets keys
    // 146, 159 and 164 but not 140.
    for (const Threshold& t : rule.sets) enough = std::max<uint64_t>(enough, t.min);
    auto n = count(rule.pattern, enough);
    if (!n) return std::unexpected(std::move(n.error()));
    for (const Threshold& t : rule.sets) {
      // The key test is needed because an unused slot has a minimum of 0, which every count
      // reaches, and would set bit 0.
      if (t.key != 0 && *n >= t.min) raw.set_bit_unchecked(t.key);
    }
  }
  return {};
}

// Key 125: at least two rings whose bonds are all aromatic.
void set_aromatic_rings_key(const model::TopologyBlock& topology, const rings::RingInfo& rings, Fingerprint& raw) {
  size_t aromatic_rings = 0;
  const auto& bonds = topology.bonds();
  for (const auto& ring : rings.bond_rings) {
    bool all = true;
    // Ring entries index straight into the bonds of the topology, so the ring data must have been
    // computed for this same topology.
    for (size_t b : ring) all = all && bonds[b].is_aromatic;
    // The counter rises only for a fully aromatic ring, and the walk ends at the second one since
    // more cannot change the key. Naphthalene, with two aromatic six-rings, sets it; benzene does
    // not.
    if (all && ++aromatic_rings == 2) {
      raw.set_bit_unchecked(125);
      return;
    }
  }
}

// Key 166: more than one fragment.
std::expected<void, MaccsFingerprintError> set_fragments_key(const model::TopologyBlock& topology, Fingerprint& raw) {
  // Salts and mixtures held in one topology show up here as two or more connected components.
  auto components = paths::connected_components(topology);
  if (!components) return std::unexpected(MaccsFingerprintError::Paths{std::move(components.error())});
  if (components->components.size() >= 2) raw.set_bit_unchecked(166);
  return {};
}

}  // namespace

// Returns the raw vector, indexed by key number. Rings and valences may be null, in which case
// they are worked out here; when given, they must describe this topology. Any failing step returns
// its error and no partial vector.
std::expected<Fingerprint, MaccsFingerprintError> maccs_keys(const model::TopologyBlock& topology,
                                                             const rings::RingInfo* rings,
                                                             const valence::ValenceCache* valences) {
  const CompiledKeyTable& table = compiled_key_patterns();
  // Copies the error, because the table is shared by all calls and must stay intact. This test
  // comes before the empty-molecule return, so a pattern failure is reported even for a molecule
  // without atoms.
  if (!table) return std::unexpected(table.error());
  // Bits 0 to 166, so that a key number can be used as its bit index without a shift.
  Fingerprint raw(167);
  if (topology.atom_count() == 0) return raw;

  // Holds the ring data when the caller gave none. It sits at function scope because the pointer
  // is then aimed into it and used until the end; the valence cache below follows the same scheme.
  std::optional<rings::RingInfo> perceived;
  if (rings == nullptr) {
    auto found = rings::ring_info_with_families(topology, false);
    if (!found) return std::unexpected(MaccsFingerprintError::Rings{std::move(found.error())});
    perceived = std::move(*found);
    rings = &*perceived;
  }
  std::optional<valence::ValenceCache> computed;
  if (valences == nullptr) {
    auto found = valence::update_property_cache_lenient(topology);
    if (!found) return std::unexpected(MaccsFingerprintError::Valence{std::move(found.error())});
    computed = std::move(*found);
    valences = &*computed;
  }
  // Counted once for all keys: a key whose pattern needs more atoms of an
  // element or degree than the molecule has is answered without a search.
  const search::screen::TargetScreen screen = search::screen::TargetScreen::of(topology);
  search::MatchTarget target = search::MatchTarget::of(topology, rings, valences);
  // The target keeps only a pointer to the local screen, so the screen has to stay alive through
  // the counting passes.
  target.screen = &screen;
  search::PreparedTarget facts;
  if (auto ok = search::target::prepare_target(target, *rings, valences, facts); !ok) {
    return std::unexpected(MaccsFingerprintError::QueryContext{std::move(ok.error())});
  }

  set_element_keys(topology, raw);
  // Computed once for the molecule and compared with the stored needs of each pattern.
  const paths::CycleBounds cycles = paths::cycle_bounds(topology);
  const KeyCounter count{*table, facts, cycles};
  if (auto ok = set_presence_keys(count, raw); !ok) return std::unexpected(std::move(ok.error()));
  if (auto ok = set_count_keys(count, raw); !ok) return std::unexpected(std::move(ok.error()));
  set_aromatic_rings_key(topology, *rings, raw);
  if (auto ok = set_fragments_key(topology, raw); !ok) return std::unexpected(std::move(ok.error()));
  return raw;
}

// The public form of the keys: the raw vector without its unused bit 0, so key 1 lands on bit 0
// and key 166 on bit 165. Only a length of 166 is accepted, and that is checked first, even for an
// empty molecule.
std::expected<Fingerprint, MaccsFingerprintError> maccs_fingerprint(const model::TopologyBlock& topology,
                                                                    const rings::RingInfo* rings,
                                                                    const valence::ValenceCache* valences,
                                                                    uint64_t n_bits) {
  if (n_bits != 166) {
    return std::unexpected(
        MaccsFingerprintError::UnsupportedOption{"MaccsFingerprintParams.n_bits",
                                                 "MACCS keys form a fixed 167-bit raw vector with bit 0 "
                                                 "unused; Brevantis only exposes the exact 166-bit "
                                                 "public projection"});
  }
  Fingerprint out(166);
  // A molecule without atoms gets an all-zero vector at once, without touching the pattern table.
  if (topology.atom_count() == 0) return out;
  auto raw = maccs_keys(topology, rings, valences);
  if (!raw) return std::unexpected(std::move(raw.error()));
  for (uint32_t bit : raw->get_on_bits()) {
    // The bit index is unsigned, so subtracting 1 from 0 would wrap round to 4294967295 instead of
    // going negative.
    if (bit == 0) continue;
    if (auto ok = out.set_bit(bit - 1); !ok)
      return std::unexpected(MaccsFingerprintError::Value{std::move(ok.error())});
  }
  return out;
}

}  // namespace brevantis::fingerprints::maccs
