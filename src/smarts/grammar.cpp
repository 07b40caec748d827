// Bond expressions and the molecule structure of SMARTS.

#include "smarts/grammar.hpp"

#include <algorithm>
#include <numeric>
#include <string>

#include "diagnostics/try.hpp"
#include "model/properties/property_errors.hpp"
#include "model/query/combine.hpp"
#include "smarts/finish.hpp"

namespace brevantis::smarts {

namespace {

using Error = SmartsParseError;
using model::BondDirection;
using model::BondOrder;
using model::query::BondPredicate;
using model::query::BondQuery;
using model::query::JoinOp;

BondQuery single_or_aromatic() {
  return BondQuery::leaf(BondPredicate::OrderIn{{BondOrder::Single, BondOrder::Aromatic}});
}

// "->" and "<-" are one dative bond, stored in the direction of the arrow:
// the bond and its test become plain Dative, whichever way the arrow was
// written, and the caller puts the arrow's source atom first. Returns
// whether the arrow pointed left, or nothing for any other bond.
std::optional<bool> settle_dative(ParsedBond& bond) {
  const bool left = bond.order == BondOrder::DativeLeft;
  if (!left && bond.order != BondOrder::DativeRight) return std::nullopt;
  bond.order = BondOrder::Dative;
  bond.predicate = BondQuery::leaf(BondPredicate::Order{BondOrder::Dative});
  return left;
}

std::expected<ParsedBond, Error> parse_bond_primitive(SmartsItemCursor& cursor) {
  size_t nots = 0;
  while (cursor.current().kind == ItemKind::Not) {
    ++nots;
    ++cursor.position;
  }
  const SmartsItem& item = cursor.current();
  if (item.kind == ItemKind::Unexpected) {
    return std::unexpected(
        unexpected_character(cursor.span(item), item.byte, "unexpected character in SMARTS string"));
  }
  if (item.kind != ItemKind::Bond)
    return std::unexpected(expected_item_error(cursor, "expected bond query primitive"));
  ParsedBond bond;
  const auto order = [&](BondOrder o) {
    bond.order = o;
    bond.predicate = BondQuery::leaf(BondPredicate::Order{o});
  };
  if (item.bond == BondItemKind::DativeRight) {
    order(BondOrder::DativeRight);
  } else if (item.bond == BondItemKind::DativeLeft) {
    order(BondOrder::DativeLeft);
  } else {
    switch (item.byte) {
      case '-':
        order(BondOrder::Single);
        break;
      case '=':
        order(BondOrder::Double);
        break;
      case '#':
        order(BondOrder::Triple);
        break;
      case '$':
        order(BondOrder::Quadruple);
        break;
      case ':':
        order(BondOrder::Aromatic);
        break;
      case '~':
        bond.order = BondOrder::Unspecified;
        break;
      case '@':
        bond.order = BondOrder::Unspecified;
        bond.predicate = BondQuery::leaf(BondPredicate::IsInRing{true});
        break;
      default:  // '/' and '\'
        bond.order = BondOrder::Single;
        bond.predicate = single_or_aromatic();
        break;
    }
  }
  ++cursor.position;
  for (size_t k = 0; k < nots; ++k) model::query::toggle_bond_negation(bond.predicate);
  return bond;
}

bool starts_unary(ItemKind k) { return k == ItemKind::Bond || k == ItemKind::Not; }

// One precedence level: operands of the next tighter level joined by `sep`
// (adjacency when `sep` is End).
template <class Next>
std::expected<ParsedBond, Error> bond_level(SmartsItemCursor& cursor, ItemKind sep, JoinOp op, Next next) {
  ParsedBond first = BV_TRY(next(cursor));
  while (true) {
    const ItemKind k = cursor.current().kind;
    if (sep == ItemKind::End ? !starts_unary(k) : k != sep) break;
    if (sep != ItemKind::End) ++cursor.position;
    ParsedBond more = BV_TRY(next(cursor));
    model::query::combine_bond_predicates(first.predicate, std::move(more.predicate), op);
  }
  return first;
}

BondDirection direction_ahead(const SmartsItemCursor& cursor) {
  size_t p = cursor.position;
  while (cursor.at(p).kind == ItemKind::Not) ++p;
  const SmartsItem& item = cursor.at(p);
  if (item.kind != ItemKind::Bond || item.bond != BondItemKind::Char) return BondDirection::None;
  if (item.byte == '/') return BondDirection::EndUpRight;
  if (item.byte == '\\') return BondDirection::EndDownRight;
  return BondDirection::None;
}

uint32_t next_cx_index(SmartsItemCursor& cursor) { return static_cast<uint32_t>((*cursor.cx_counter)++); }

void record_ring_closure(SmartsItemCursor& cursor, SmartsParserGraph& graph, uint32_t ring, size_t atom,
                         ParsedBond bond, BondDirection direction, bool explicit_bond) {
  uint32_t& count = cursor.ring_digit_counts[ring];
  RingClosureOccurrence o;
  o.direction = direction;
  o.bond = std::move(bond);
  o.atom = static_cast<uint32_t>(atom);
  o.ring = ring;
  graph.ring_closures.emplace_back(static_cast<uint32_t>(atom), static_cast<int32_t>(~ring));
  if (explicit_bond || count % 2 == 1) {
    o.has_cx_index = true;
    o.cx_index = static_cast<int32_t>(next_cx_index(cursor));
  }
  ++count;
  cursor.ring_digits.push_back(std::move(o));
}

BondDirection swapped(BondDirection d) {
  if (d == BondDirection::EndUpRight) return BondDirection::EndDownRight;
  if (d == BondDirection::EndDownRight) return BondDirection::EndUpRight;
  return d;
}

bool carrier_aromatic(const SmartsParserGraph& g, size_t a) { return g.atoms[a].properties.is_aromatic; }

// The places of the ring digits in the order they are resolved: ring
// numbers ascending, each number's digits in text order, paired two by two.
std::vector<uint32_t> resolving_order(const std::vector<RingClosureOccurrence>& digits) {
  std::vector<uint32_t> order(digits.size());
  std::iota(order.begin(), order.end(), uint32_t{0});
  std::stable_sort(order.begin(), order.end(),
                   [&](uint32_t x, uint32_t y) { return digits[x].ring < digits[y].ring; });
  return order;
}

// One past the last digit, in resolving order, of the ring number at `first`.
size_t ring_end(const std::vector<uint32_t>& order, const std::vector<RingClosureOccurrence>& digits,
                size_t first) {
  size_t last = first;
  while (last < order.size() && digits[order[last]].ring == digits[order[first]].ring) ++last;
  return last;
}

// For each ring closure, in the order they are resolved, whether its atoms
// are bonded already: by a chain bond or by an earlier closure. Only the
// pairs that close rings are looked up, so a text of few rings and many
// bonds sorts few pairs.
std::vector<uint8_t> duplicate_ring_bonds(const std::vector<uint32_t>& order,
                                          const std::vector<RingClosureOccurrence>& digits,
                                          const SmartsParserGraph& graph) {
  using Key = std::pair<uint32_t, uint32_t>;
  const auto key = [](size_t a, size_t b) {
    return Key(static_cast<uint32_t>(std::min(a, b)), static_cast<uint32_t>(std::max(a, b)));
  };
  std::vector<std::pair<Key, uint32_t>> closures;  // (atoms, place in resolving order)
  for (size_t first = 0; first < order.size();) {
    const size_t last = ring_end(order, digits, first);
    for (size_t k = first; k + 1 < last; k += 2) {
      closures.emplace_back(key(digits[order[k]].atom, digits[order[k + 1]].atom),
                            static_cast<uint32_t>(closures.size()));
    }
    first = last;
  }
  std::sort(closures.begin(), closures.end());
  std::vector<uint8_t> chain_bonded(closures.size(), 0);
  for (const model::query::QueryBond& bond : graph.bonds) {
    const Key k = key(bond.bond.begin.value, bond.bond.end.value);
    const auto at = std::lower_bound(closures.begin(), closures.end(), std::pair(k, uint32_t{0}));
    if (at != closures.end() && at->first == k) chain_bonded[static_cast<size_t>(at - closures.begin())] = 1;
  }
  std::vector<uint8_t> duplicate(closures.size(), 0);
  for (size_t i = 0; i < closures.size(); ++i) {
    const bool first_of_pair = i == 0 || closures[i - 1].first != closures[i].first;
    duplicate[closures[i].second] = first_of_pair ? chain_bonded[i] : 1;
  }
  return duplicate;
}

std::expected<void, Error> resolve_rings(SmartsItemCursor& cursor, SmartsParserGraph& graph) {
  std::vector<RingClosureOccurrence>& digits = cursor.ring_digits;
  if (digits.empty()) return {};
  const std::vector<uint32_t> order = resolving_order(digits);
  const std::vector<uint8_t> duplicate = duplicate_ring_bonds(order, digits, graph);
  size_t closure = 0;
  for (size_t first = 0; first < order.size();) {
    const size_t last = ring_end(order, digits, first);
    const uint32_t ring = digits[order[first]].ring;
    if ((last - first) % 2 == 1) return std::unexpected(Error::Parse{"unclosed ring"});
    for (size_t k = first; k < last; k += 2, ++closure) {
      const uint32_t d1 = order[k];
      const uint32_t d2 = order[k + 1];
      RingClosureOccurrence& o1 = digits[d1];
      RingClosureOccurrence& o2 = digits[d2];
      if (o1.atom == o2.atom) return std::unexpected(Error::SelfRingClosure{ring, o1.atom});
      if (duplicate[closure] != 0) return std::unexpected(Error::DuplicateRingBond{ring, o1.atom, o2.atom});
      int32_t cx_index;
      if (o2.has_cx_index) {
        cx_index = o2.cx_index;
      } else if (o1.has_cx_index) {
        cx_index = o1.cx_index;
      } else {
        return std::unexpected(Error::Parse{"closed SMARTS ring has no source bond index"});
      }
      const bool second = o1.bond.unspecified_order;
      RingClosureOccurrence& chosen = second ? o2 : o1;
      RingClosureOccurrence& other = second ? o1 : o2;
      BondDirection direction = chosen.direction;
      if (direction == BondDirection::None) direction = swapped(other.direction);
      size_t begin = chosen.atom;
      size_t end = other.atom;
      ParsedBond bond = std::move(chosen.bond);
      if (const auto left = settle_dative(bond)) {
        if (*left) std::swap(begin, end);
      } else if (bond.unspecified_order) {
        bond.order = carrier_aromatic(graph, begin) && carrier_aromatic(graph, end) ? BondOrder::Aromatic
                                                                                    : BondOrder::Single;
      }
      const size_t index = graph.bonds.size();
      if (index > INT32_MAX)
        return std::unexpected(Error::Parse{"ring bond index exceeds the source signed carrier"});
      graph.add_bond(begin, end, std::move(bond), direction, static_cast<uint32_t>(cx_index));
      graph.ring_closures[d1].second = static_cast<int32_t>(index);
      graph.ring_closures[d2].second = static_cast<int32_t>(index);
    }
    first = last;
  }
  digits.clear();
  cursor.ring_digit_counts.clear();
  return {};
}

// The bodies of its recursive SMARTS are parsed before a bracket atom: when
// they have not been, the atom is not added and none is returned.
std::expected<std::optional<size_t>, Error> add_atom(SmartsItemCursor& cursor, SmartsParserGraph& graph,
                                                     bool start) {
  if (cursor.bodies_item != cursor.position) {
    const SmartsItem& item = cursor.current();
    std::vector<RecursiveBody> bodies;
    if (item.kind == ItemKind::BracketAtom) bodies = find_recursive_bodies(cursor.text_of(item));
    if (!bodies.empty()) {
      cursor.bodies_item = cursor.position;
      cursor.bodies = std::move(bodies);
      cursor.next_body = 0;
      return std::nullopt;
    }
  }
  ParsedAtom parsed = BV_TRY(parse_atom_expression(cursor));
  const size_t index = graph.atoms.size();
  parsed.atom.id = AtomId(static_cast<uint32_t>(index));
  parsed.atom.properties.set_rare(&model::AtomRareFields::atom_map, parsed.atom_map);
  if (start) graph.fragment_starts.push_back(static_cast<uint32_t>(index));
  graph.atoms.push_back(std::move(parsed.atom));
  return index;
}

bool is_ring_number(ItemKind k) { return k == ItemKind::RingDigit || k == ItemKind::RingNumber; }

// Where the chain of one level stands; it lives across the pauses in which
// the recursive SMARTS of the next bracket atom are parsed.
struct ChainState {
  bool started = false;
  size_t prev = 0;
  std::vector<size_t> branch_roots;
};

// The chain of one level, from where it stopped. Returns false when it
// stopped again before a bracket atom whose recursive SMARTS are to be parsed
// first; the step is then taken again from its start. Branches are kept on an
// explicit stack so that deep nesting does not deepen the call stack.
std::expected<bool, Error> parse_chain(SmartsItemCursor& cursor, SmartsParserGraph& graph,
                                       ChainState& chain) {
  if (!chain.started) {
    const std::optional<size_t> first = BV_TRY(add_atom(cursor, graph, true));
    if (!first) return false;
    chain.started = true;
  }
  size_t& prev = chain.prev;
  std::vector<size_t>& branch_roots = chain.branch_roots;
  while (true) {
    const size_t step_start = cursor.position;
    const auto pause = [&] {
      cursor.position = step_start;
      return false;
    };
    const SmartsItem& item = cursor.current();
    switch (item.kind) {
      case ItemKind::End:
      case ItemKind::BranchClose:
        if (branch_roots.empty()) return true;
        if (item.kind != ItemKind::BranchClose) {
          return std::unexpected(expected_item_error(cursor, "expected close parenthesis"));
        }
        ++cursor.position;
        prev = branch_roots.back();
        branch_roots.pop_back();
        break;
      case ItemKind::Symbol:
      case ItemKind::AromaticSymbol:
      case ItemKind::Wildcard:
      case ItemKind::BracketAtom:
      case ItemKind::Unexpected:
      case ItemKind::Or: {
        const std::optional<size_t> atom = BV_TRY(add_atom(cursor, graph, false));
        if (!atom) return pause();
        ParsedBond bond;
        bond.order = carrier_aromatic(graph, prev) && carrier_aromatic(graph, *atom) ? BondOrder::Aromatic
                                                                                     : BondOrder::Single;
        bond.predicate = single_or_aromatic();
        bond.unspecified_order = true;
        graph.add_bond(prev, *atom, std::move(bond), BondDirection::None, next_cx_index(cursor));
        prev = *atom;
        break;
      }
      case ItemKind::Bond:
      case ItemKind::Not:
      case ItemKind::AndHigh:
      case ItemKind::AndLow: {
        const BondDirection direction = direction_ahead(cursor);
        ParsedBond bond = BV_TRY(parse_bond_expression(cursor));
        const SmartsItem& next = cursor.current();
        if (is_ring_number(next.kind)) {
          ++cursor.position;
          record_ring_closure(cursor, graph, next.number, prev, std::move(bond), direction, true);
          break;
        }
        const bool left = settle_dative(bond).value_or(false);
        const std::optional<size_t> atom = BV_TRY(add_atom(cursor, graph, false));
        if (!atom) return pause();
        if (left) {
          graph.add_bond(*atom, prev, std::move(bond), direction, next_cx_index(cursor));
        } else {
          graph.add_bond(prev, *atom, std::move(bond), direction, next_cx_index(cursor));
        }
        prev = *atom;
        break;
      }
      case ItemKind::RingDigit:
      case ItemKind::RingNumber: {
        const uint32_t ring = item.number;
        ++cursor.position;
        ParsedBond bond;
        bond.predicate = single_or_aromatic();
        bond.unspecified_order = true;
        record_ring_closure(cursor, graph, ring, prev, std::move(bond), BondDirection::None, false);
        break;
      }
      case ItemKind::BranchOpen: {
        ++cursor.position;
        const ItemKind k = cursor.current().kind;
        if (k == ItemKind::BranchOpen || k == ItemKind::BranchClose || is_ring_number(k) ||
            k == ItemKind::Dot || k == ItemKind::End) {
          return std::unexpected(expected_item_error(cursor, "expected atom expression"));
        }
        branch_roots.push_back(prev);
        break;
      }
      case ItemKind::Dot: {
        ++cursor.position;
        const std::optional<size_t> atom = BV_TRY(add_atom(cursor, graph, true));
        if (!atom) return pause();
        prev = *atom;
        break;
      }
    }
  }
}

// One level of the parse: the whole text, or the body of one recursive SMARTS.
struct SmartsLevel {
  SmartsItems items;  // a body's own items
  SmartsItemCursor cursor;
  SmartsParserGraph graph;
  ChainState chain;
};

// Room for the atoms and bonds the level's items can give, so that the rows
// of a long text are not left with up to twice the room they need.
void reserve_rows(SmartsLevel& level) {
  const SmartsItems& items = *level.cursor.items;
  SmartsParserGraph& graph = level.graph;
  size_t atoms = 0, ring_numbers = 0, dots = 0;
  for (const SmartsItem& item : items.items) {
    switch (item.kind) {
      case ItemKind::Symbol:
      case ItemKind::AromaticSymbol:
      case ItemKind::Wildcard:
      case ItemKind::BracketAtom:
        ++atoms;
        break;
      case ItemKind::RingDigit:
      case ItemKind::RingNumber:
        ++ring_numbers;
        break;
      case ItemKind::Dot:
        ++dots;
        break;
      default:
        break;
    }
  }
  // Each component's first atom has no bond to the one before it.
  const size_t components = dots + 1;
  const size_t bonds = (atoms > components ? atoms - components : 0) + ring_numbers / 2;
  graph.atoms.reserve(atoms);
  graph.bonds.reserve(bonds);
  graph.cx_bond_indices.reserve(bonds);
  graph.unspecified_order.reserve(bonds);
  graph.ring_closures.reserve(ring_numbers);
  level.cursor.ring_digits.reserve(ring_numbers);
}

// Runs the level's chain on; true once the level is complete, false when it
// paused for the bodies of a bracket atom.
std::expected<bool, Error> advance_level(SmartsLevel& level) {
  SmartsItemCursor& cursor = level.cursor;
  if (!BV_TRY(parse_chain(cursor, level.graph, level.chain))) return false;
  const SmartsItem& item = cursor.current();
  if (item.kind == ItemKind::Unexpected) {
    return std::unexpected(
        unexpected_character(cursor.span(item), item.byte, "unexpected character in SMARTS string"));
  }
  if (item.kind != ItemKind::End) {
    return std::unexpected(expected_item_error(cursor, "unexpected trailing token in molecule SMARTS"));
  }
  BV_TRY(resolve_rings(cursor, level.graph));
  return true;
}

}  // namespace

SmartsItemCursor new_item_cursor(const SmartsItems& items, std::string_view text) {
  SmartsItemCursor cursor;
  cursor.items = &items;
  cursor.text = text;
  return cursor;
}

void SmartsParserGraph::add_bond(size_t begin, size_t end, ParsedBond bond, BondDirection direction,
                                 uint32_t cx_index) {
  model::query::QueryBond row;
  row.bond =
      model::Bond::new_(BondId(static_cast<uint32_t>(bonds.size())), AtomId(static_cast<uint32_t>(begin)),
                        AtomId(static_cast<uint32_t>(end)), bond.order);
  row.bond.direction = direction;
  row.predicate = std::move(bond.predicate);
  bonds.push_back(std::move(row));
  cx_bond_indices.push_back(cx_index);
  unspecified_order.push_back(bond.unspecified_order ? 1 : 0);
}

std::expected<ParsedBond, SmartsParseError> parse_bond_expression(SmartsItemCursor& cursor) {
  const auto and_term = [](SmartsItemCursor& c) {
    return bond_level(c, ItemKind::End, JoinOp::And, parse_bond_primitive);
  };
  const auto or_term = [&](SmartsItemCursor& c) {
    return bond_level(c, ItemKind::AndHigh, JoinOp::And, and_term);
  };
  const auto group = [&](SmartsItemCursor& c) { return bond_level(c, ItemKind::Or, JoinOp::Or, or_term); };
  return bond_level(cursor, ItemKind::AndLow, JoinOp::And, group);
}

// Recursive SMARTS nest levels on an explicit stack: a level pauses before a
// bracket atom with "$(...)" primitives, each body is parsed as a level of its
// own, and the level resumes with their queries in hand. Bodies are parsed in
// the text order the primitives meet them, so bond CX indices and the first
// error reported are those of a left-to-right reading.
std::expected<SmartsParserGraph, SmartsParseError> parse_molecule_smarts(SmartsItemCursor& cursor) {
  std::vector<std::unique_ptr<SmartsLevel>> levels;
  levels.push_back(std::make_unique<SmartsLevel>());
  levels.back()->cursor = std::move(cursor);
  reserve_rows(*levels.back());
  while (true) {
    SmartsLevel& level = *levels.back();
    SmartsItemCursor& at = level.cursor;
    if (at.next_body < at.bodies.size()) {
      RecursiveBody& body = at.bodies[at.next_body];
      auto items = tokenize_recursive_smarts(body.inner);
      if (!items) {
        body.query = std::unexpected(std::move(items).error());
        ++at.next_body;
        continue;
      }
      auto nested = std::make_unique<SmartsLevel>();
      nested->items = std::move(*items);
      nested->cursor = new_item_cursor(nested->items, body.inner);
      nested->cursor.cx_counter = at.cx_counter;
      reserve_rows(*nested);
      levels.push_back(std::move(nested));
      continue;
    }
    const std::expected<bool, Error> advanced = advance_level(level);
    if (advanced && !*advanced) continue;
    if (levels.size() == 1) {
      if (!advanced) return std::unexpected(advanced.error());
      return std::move(level.graph);
    }
    // Finished like a whole query: its chirality marks speak of the text's
    // neighbour order too, and are matched in stored order.
    std::expected<model::query::QueryGraph, Error> query =
        advanced ? finish_query_graph(std::move(level.graph)) : std::unexpected(advanced.error());
    levels.pop_back();
    SmartsItemCursor& outer = levels.back()->cursor;
    outer.bodies[outer.next_body++].query = std::move(query);
  }
}

std::expected<SmartsItems, SmartsParseError> tokenize_recursive_smarts(std::string_view inner) {
  const SmartsScanner scanner = scanner_for(inner);
  auto tokens = BV_TRY(scan_smarts(scanner));
  return parse_token_stream(scanner, tokens);
}

}  // namespace brevantis::smarts
