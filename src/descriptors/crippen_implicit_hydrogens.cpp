/*
 * Works out Crippen values for hydrogens held as counts by reading them off the heavy atoms that
 * carry them. The first half grades query graphs: a three-valued judgement says whether a pattern
 * atom could stand for an added hydrogen, and a list of accepted leaf types says whether the rest
 * of the pattern reads the same either way. The table step applies that grading to the rows in
 * order and stores the remainders of hydrogen rows, rooted and ready. The molecule step then
 * checks the molecule, assigns the heavy atoms, and reuses the same search for the hydrogens.
 * Doubt at either step ends in an unusable table or an absent result, so callers need another
 * route for those cases.
 */
#include "descriptors/crippen_implicit_hydrogens.hpp"

#include <algorithm>
#include <cctype>
#include <string_view>
#include <type_traits>
#include <variant>

#include "descriptors/patterns.hpp"
#include "hydrogens/hydrogens_computed.hpp"
#include "search/matcher.hpp"
#include "valence/valence.hpp"

namespace brevantis::descriptors::crippen {
namespace {

using model::query::AtomPredicate;
using model::query::BondPredicate;
using model::query::PredicateOp;

// What a predicate says of an atom or bond known only in part.
enum class Truth : uint8_t { No, Yes, Maybe };

Truth known(bool b) { return b ? Truth::Yes : Truth::No; }

// Evaluates a predicate tree in three-valued logic, with `leaf` deciding the single tests. Maybe
// means the known facts do not settle the answer; callers act only on a definite No, so an
// undecided tree counts as a possible match.
template <class L, class Leaf>
Truth judge(const model::query::Predicate<L>& tree, const Leaf& leaf) {
  if (const L* l = tree.leaf_value()) return leaf(*l);
  const auto kids = tree.children();
  switch (tree.op()) {
    case PredicateOp::Not: {
      if (kids.size() != 1) return Truth::Maybe;
      const Truth t = judge(kids[0], leaf);
      return t == Truth::Maybe ? t : known(t == Truth::No);
    }
    // One No settles the conjunction even after a Maybe: children Maybe, No give No, while Yes,
    // Maybe give Maybe. Without children the result is Yes, and for Or below it is No.
    case PredicateOp::And: {
      Truth out = Truth::Yes;
      for (const auto& k : kids) {
        const Truth t = judge(k, leaf);
        if (t == Truth::No) return t;
        if (t == Truth::Maybe) out = t;
      }
      return out;
    }
    case PredicateOp::Or: {
      Truth out = Truth::No;
      for (const auto& k : kids) {
        const Truth t = judge(k, leaf);
        if (t == Truth::Yes) return t;
        if (t == Truth::Maybe) out = t;
      }
      return out;
    }
    // Holds when exactly one child does, so Yes, Yes gives No. A single undecided child could
    // change the count, hence the early Maybe.
    case PredicateOp::Xor: {
      size_t hits = 0;
      for (const auto& k : kids) {
        const Truth t = judge(k, leaf);
        if (t == Truth::Maybe) return t;
        hits += t == Truth::Yes ? 1 : 0;
      }
      return known(hits == 1);
    }
    default:
      return Truth::Maybe;
  }
}

bool contains(const auto& values, const auto& v) { return std::find(values.begin(), values.end(), v) != values.end(); }

// An added hydrogen: element 1, aliphatic, uncharged, one neighbour, no
// hydrogens of its own, in no ring.
Truth holds_for_added_hydrogen(const AtomPredicate& p) {
  using P = AtomPredicate;
  const auto& l = p.leaf;
  if (std::holds_alternative<P::Any>(l)) return Truth::Yes;
  if (const auto* x = std::get_if<P::AtomicNumber>(&l)) return known(x->value == 1);
  if (const auto* x = std::get_if<P::AtomType>(&l)) return known(x->atomic_number == 1 && !x->aromatic);
  if (const auto* x = std::get_if<P::AtomicNumberIn>(&l)) return known(contains(x->value, uint8_t{1}));
  if (const auto* x = std::get_if<P::AtomicNumberNotIn>(&l)) return known(!contains(x->value, uint8_t{1}));
  if (const auto* x = std::get_if<P::IsAromatic>(&l)) return known(!x->value);
  if (const auto* x = std::get_if<P::FormalCharge>(&l)) return known(x->value == 0);
  if (const auto* x = std::get_if<P::NegativeFormalCharge>(&l)) return known(x->value == 0);
  // The only neighbour of an added hydrogen is its heavy atom, so its own hydrogen count is 0 and
  // its total degree is 1.
  if (const auto* x = std::get_if<P::HydrogenCount>(&l)) return known(x->value == 0);
  if (const auto* x = std::get_if<P::TotalDegree>(&l)) return known(x->value == 1);
  if (std::holds_alternative<P::InRing>(l)) return Truth::No;
  // Leaf types not listed above, recursive patterns among them, stay undecided, which makes the
  // pattern atom a possible hydrogen.
  return Truth::Maybe;
}

// The bond of an added hydrogen: single, not aromatic, in no ring.
Truth holds_for_hydrogen_bond(const BondPredicate& p) {
  using B = BondPredicate;
  const auto& l = p.leaf;
  if (std::holds_alternative<B::Any>(l)) return Truth::Yes;
  if (const auto* x = std::get_if<B::Order>(&l)) return known(x->order == model::BondOrder::Single);
  if (const auto* x = std::get_if<B::OrderIn>(&l)) return known(contains(x->orders, model::BondOrder::Single));
  if (const auto* x = std::get_if<B::IsAromatic>(&l)) return known(!x->value);
  if (const auto* x = std::get_if<B::IsInRing>(&l)) return known(!x->value);
  return Truth::Maybe;
}

template <class T, class... Ts>
constexpr bool is_one_of = (std::is_same_v<T, Ts> || ...);

// Ignores the operators on purpose: if no leaf changes its value when hydrogens become atoms, no
// combination of them can change either.
template <class L, class Keeps>
bool every_leaf(const model::query::Predicate<L>& tree, const Keeps& keeps) {
  if (const L* l = tree.leaf_value()) return keeps(*l);
  return std::all_of(tree.children().begin(), tree.children().end(),
                     [&](const auto& k) { return every_leaf(k, keeps); });
}

// Keeps: the pattern is decided alike both ways. Sibling: alike unless the root carries a second
// hydrogen. Breaks: no such promise can be made.
enum class Fit : uint8_t { Keeps, Sibling, Breaks };

// Declared ahead because the two are mutually recursive: a recursive leaf is checked by grading
// its nested graph, whose leaves go through the same check.
Fit fit_of(const model::query::QueryGraph& g, std::optional<size_t> root, bool sibling_allowed);

// Leaves whose value for a heavy atom is the same with its hydrogens as
// counts and as atoms; a recursive leaf when its own pattern fits.
bool kept_by_adding_hydrogens(const AtomPredicate& p) {
  using P = AtomPredicate;
  // The nested graph is graded without a root, so its first atom gets no exemption and must also
  // be unable to stand for a hydrogen. A nested pattern without a graph is refused.
  if (const auto* r = std::get_if<P::RecursiveSmarts>(&p.leaf))
    return r->value->query_graph && fit_of(*r->value->query_graph, std::nullopt, false) == Fit::Keeps;
  return std::visit(
      [](const auto& leaf) {
        using T = std::decay_t<decltype(leaf)>;
        // A list of accepted types: a leaf type added to the model later counts as not kept until
        // it is named here, which makes the table unusable instead of giving differing values.
        return is_one_of<T, P::Any, P::AtomicNumber, P::AtomType, P::AtomicNumberIn, P::AtomicNumberNotIn,
                         P::FormalCharge, P::NegativeFormalCharge, P::Isotope, P::HydrogenCount, P::TotalDegree,
                         P::TotalValence, P::IsAromatic, P::InRing, P::NumAtomRings, P::InRingOfSize,
                         P::RingBondCount>;
      },
      p.leaf);
}

bool bond_leaf_kept(const BondPredicate& p) {
  using B = BondPredicate;
  return std::visit(
      [](const auto& leaf) {
        using T = std::decay_t<decltype(leaf)>;
        return is_one_of<T, B::Any, B::Order, B::OrderIn, B::IsAromatic, B::IsInRing>;
      },
      p.leaf);
}

// Whether a pattern is decided alike with hydrogens as counts and as atoms:
// every leaf is kept by adding hydrogens and no atom but `root` may stand
// for an added hydrogen (`Sibling`: only atoms bonded to the root alone,
// where `sibling_allowed`).
Fit fit_of(const model::query::QueryGraph& g, std::optional<size_t> root, bool sibling_allowed) {
  // Per atom: (neighbour, bond).
  std::vector<std::vector<std::pair<size_t, size_t>>> rows(g.atoms.size());
  for (size_t b = 0; b < g.bonds.size(); ++b) {
    const size_t u = g.bonds[b].bond.begin.value;
    const size_t v = g.bonds[b].bond.end.value;
    // A bond end outside the atom list or a bond leaf that is not accepted ends the grading before
    // any atom is looked at.
    if (u >= rows.size() || v >= rows.size() || !every_leaf(g.bonds[b].predicate, bond_leaf_kept))
      return Fit::Breaks;
    rows[u].emplace_back(v, b);
    rows[v].emplace_back(u, b);
  }
  Fit out = Fit::Keeps;
  for (size_t i = 0; i < g.atoms.size(); ++i) {
    if (!every_leaf(g.atoms[i].predicate, kept_by_adding_hydrogens)) return Fit::Breaks;
    // The root is exempt from the hydrogen test only; its leaves have already been checked above.
    // The caller decides separately what the root may stand for.
    if (root && i == *root) continue;
    if (judge(g.atoms[i].predicate, holds_for_added_hydrogen) == Truth::No) continue;
    const auto& row = rows[i];
    // A hydrogen has one neighbour, bonded singly.
    if (row.size() >= 2) continue;
    if (row.size() == 1 && judge(g.bonds[row[0].second].predicate, holds_for_hydrogen_bond) == Truth::No)
      continue;
    // For a remainder such as "[#6]~*" rooted at the carbon, the "*" may be a hydrogen and hangs
    // on the root alone, so the result is Sibling. The loop goes on, since a later atom can still
    // turn it into Breaks.
    if (sibling_allowed && root && row.size() == 1 && row[0].first == *root) {
      out = Fit::Sibling;
      continue;
    }
    // Reached by a possible hydrogen that is unbonded or hangs on an atom other than the root, and
    // by one on the root where siblings are not allowed.
    return Fit::Breaks;
  }
  return out;
}

// The text after a leading bare hydrogen that bonds directly to the next
// atom; absent where the row does not start so.
std::optional<std::string_view> after_leading_hydrogen(std::string_view smarts) {
  constexpr std::string_view kHydrogen = "[#1]";
  if (!smarts.starts_with(kHydrogen)) return std::nullopt;
  std::string_view rest = smarts.substr(kHydrogen.size());
  // Accepts a bracket atom or a letter next: "[#1][#6]" gives "[#6]" and "[#1]" gives an empty
  // text, but "[#1]-C" gives nothing. The cast is needed because std::isalpha is undefined for
  // negative char values.
  if (!rest.empty() && rest[0] != '[' && !std::isalpha(static_cast<unsigned char>(rest[0]))) return std::nullopt;
  return rest;
}

}  // namespace

// Every early return leaves `usable` false with the lists only partly filled, so they may be read
// only after checking that flag. One row that does not fit rules out the whole table, because the
// first matching row wins and a skipped row could have been that one.
ImplicitHydrogenRows ImplicitHydrogenRows::of(
    const std::vector<CrippenParameter>& parameters,
    const std::vector<std::shared_ptr<const search::CompiledQuery>>& patterns) {
  ImplicitHydrogenRows out;
  const size_t n = std::min(parameters.size(), patterns.size());
  out.parents.resize(n);
  out.hydrogen_rows.assign(n, false);
  for (size_t r = 0; r < n; ++r) {
    const std::string_view text = parameters[r].smarts;
    if (!patterns[r] || patterns[r]->unsupported || patterns[r]->query.atoms.empty() ||
        text.find('.') != std::string_view::npos)
      return out;
    if (auto rest = after_leading_hydrogen(text)) {
      out.hydrogen_rows[r] = true;
      // `hydrogen_rows` is set while the parent stays null, which later means a match without any
      // search.
      if (rest->empty()) continue;
      auto parent = compile_crippen_pattern(*rest);
      // Cutting the prefix must remove exactly one atom: a pattern of 3 atoms needs a remainder of
      // 2.
      if (!parent || parent->unsupported || parent->query.atoms.size() + 1 != patterns[r]->query.atoms.size())
        return out;
      const Fit fit = fit_of(parent->query, 0, true);
      if (fit == Fit::Breaks) return out;
      if (fit == Fit::Sibling) out.sibling_roots.push_back(FirstAtomScreen::of(*parent).element);
      out.parents[r] = std::move(parent);
      continue;
    }
    const model::query::QueryGraph& g = patterns[r]->query;
    // A row not split above must be certain to reject a hydrogen as its first atom. A row starting
    // with "*" is judged Yes here and makes the table unusable, since hydrogens are later tried
    // only against the split rows.
    if (judge(g.atoms[0].predicate, holds_for_added_hydrogen) != Truth::No) return out;
    if (fit_of(g, 0, false) != Fit::Keeps) return out;
  }
  for (size_t r = 0; r < n; ++r) {
    if (out.hydrogen_rows[r]) out.hydrogen_row_list.push_back(static_cast<uint32_t>(r));
    out.rooted_parents.push_back(out.parents[r] ? search::matcher::RootedQuery::of(*out.parents[r], 0)
                                                : search::matcher::RootedQuery{});
  }
  out.usable = true;
  return out;
}

const ImplicitHydrogenRows& embedded_implicit_hydrogen_rows() {
  // Built on the first call and shared afterwards; initialisation of a local static is
  // thread-safe.
  static const ImplicitHydrogenRows rows =
      ImplicitHydrogenRows::of(parse_crippen_parameters(), compile_crippen_patterns());
  return rows;
}

// `rows` must come from the same `parameters` and `patterns`, since row numbers index all three.
// Failures inside are reported as absence, so a returned value holds contributions and not an
// error.
std::optional<std::expected<CrippenContributions, DescriptorError>> contributions_with_implicit_hydrogens(
    const model::TopologyBlock& topology, const model::properties::MoleculeProperties& properties,
    const rings::RingInfo& rings, const std::vector<CrippenParameter>& parameters,
    const std::vector<std::shared_ptr<const search::CompiledQuery>>& patterns, const ImplicitHydrogenRows& rows) {
  if (!rows.usable) return std::nullopt;
  const std::vector<model::Atom>& atoms = topology.atoms();
  const size_t n = atoms.size();
  if (std::any_of(atoms.begin(), atoms.end(), [](const model::Atom& a) { return a.element == 1; }))
    return std::nullopt;
  if (hydrogens::clearing_computed_may_fail(topology, properties)) return std::nullopt;
  // The counts the copy would turn into atoms, from the same valences.
  auto valences = valence::update_property_cache_lenient(topology);
  if (!valences || valences->implicit_hydrogens.size() != n) return std::nullopt;
  std::vector<uint32_t> counts(n, 0);
  for (size_t a = 0; a < n; ++a) {
    const model::AtomProperties& p = atoms[a].properties;
    const int32_t implicit = valences->implicit_hydrogens[a];
    // The implicit count matters only where the atom allows implicit hydrogens; there, a negative
    // value or one above 127 gives up on the molecule.
    if (!p.no_implicit && (implicit < 0 || implicit > 127)) return std::nullopt;
    // With 1 explicit and 2 implicit hydrogens the count is 3, or 1 when `no_implicit` is set.
    counts[a] = p.explicit_hydrogens + (p.no_implicit ? 0u : static_cast<uint32_t>(implicit));
    // A single hydrogen has no sibling to be confused with, so only counts from 2 matter. With 6
    // in `sibling_roots`, a carbon carrying two hydrogens ends the attempt; a negative entry does
    // so for any element.
    if (counts[a] >= 2 && std::any_of(rows.sibling_roots.begin(), rows.sibling_roots.end(),
                                      [&](int16_t e) { return e < 0 || e == atoms[a].element; }))
      return std::nullopt;
  }
  search::PreparedTarget facts;
  if (!prepare_target_facts(topology, *valences, rings, facts)) return std::nullopt;
  search::matcher::RootedSearch search(facts, descriptor_match_params());
  auto heavy = assign_prepared_contributions(search, parameters, patterns);
  if (!heavy) return std::nullopt;

  // The row every hydrogen of an atom takes: the first whose remainder holds
  // rooted at the atom.
  std::vector<int32_t> row_of(n, -1);
  for (uint32_t a = 0; a < n; ++a) {
    if (counts[a] == 0) continue;
    // The list is in table order, so stopping at the first hit keeps the first-match rule. One
    // search per heavy atom serves all its hydrogens.
    for (uint32_t r : rows.hydrogen_row_list) {
      if (rows.parents[r]) {
        auto found = search.occurs_at(rows.rooted_parents[r], a);
        if (!found) return std::nullopt;
        if (!*found) continue;
      }
      row_of[a] = static_cast<int32_t>(r);
      break;
    }
  }
  CrippenContributions out = std::move(*heavy);
  size_t hydrogens = 0;
  for (uint32_t c : counts) hydrogens += c;
  out.logp.reserve(n + hydrogens);
  out.mr.reserve(n + hydrogens);
  // Hydrogens are appended grouped by heavy atom: counts 3, 0, 1 on three atoms put atom 0's
  // hydrogens at indices 3 to 5 and atom 2's at 6. A hydrogen that no row matched gets 0 for both
  // values but keeps its place.
  for (size_t a = 0; a < n; ++a) {
    const double logp = row_of[a] < 0 ? 0.0 : parameters[static_cast<size_t>(row_of[a])].logp;
    const double mr = row_of[a] < 0 ? 0.0 : parameters[static_cast<size_t>(row_of[a])].mr;
    out.logp.insert(out.logp.end(), counts[a], logp);
    out.mr.insert(out.mr.end(), counts[a], mr);
  }
  return out;
}

}  // namespace brevantis::descriptors::crippen
