/*
 * Checks a reaction's templates by atom map number and stores on product atoms the values their
 * queries ask for. validate_reaction scans the reactant templates first, then the product
 * templates, and last reports the numbers left over; the product checks look up what the reactant
 * scan collected, so this order cannot change. Findings pass through one Recorder into the
 * caller's report, whereas a property that cannot be read or written ends the run with an error
 * value. Product templates are changed in place, which is why validate and with_initialized work
 * on a copy.
 */
#include "reactions/run/validation.hpp"

#include <algorithm>
#include <array>
#include <cstdio>
#include <deque>
#include <limits>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "model/properties/property_errors.hpp"
#include "model/properties/property_numeric.hpp"
#include "reactions/run/template_atoms.hpp"

namespace brevantis::reactions::run {

using model::query::AtomPredicate;
using model::query::AtomQuery;
using model::query::PredicateOp;
using model::query::QueryGraph;

void write_diagnostic(std::string_view text) {
  std::string line(text);
  line.push_back('\n');
  std::fwrite(line.data(), 1, line.size(), stderr);
}

namespace {

// Has to list each key that query_leaf_value can return. A key left out would survive from an
// earlier validation, and annotate_query_values would then compare new leaves with the old value.
constexpr std::array<std::string_view, 4> kQueryKeys{"_QueryFormalCharge", "_QueryHCount", "_QueryMass",
                                                     "_QueryIsotope"};

// Refers to the caller's report without owning it, so it must not outlive that report. The
// severity alone decides which list a finding joins; silent holds back the printing and nothing
// else.
struct Recorder {
  ReactionValidationReport& report;
  bool silent;

  void add(ReactionValidationIssue issue) {
    // Printing comes before the moves below, which take the detail string away with the issue.
    if (!silent) write_diagnostic(issue.detail);
    if (issue.severity == ReactionValidationSeverity::Error) {
      report.errors.push_back(std::move(issue));
    } else {
      report.warnings.push_back(std::move(issue));
    }
  }
};

ReactionValidationIssue issue(ReactionValidationIssueKind kind, ReactionValidationSeverity severity,
                              ReactionRole role, std::string detail) {
  ReactionValidationIssue i;
  i.kind = kind;
  i.severity = severity;
  i.role = role;
  i.detail = std::move(detail);
  return i;
}

ReactionValidationIssue atom_issue(ReactionValidationIssueKind kind, ReactionValidationSeverity severity,
                                   ReactionRole role, size_t tmpl, AtomId atom, std::optional<int32_t> map,
                                   std::string detail) {
  ReactionValidationIssue i = issue(kind, severity, role, std::move(detail));
  i.template_index = tmpl;
  i.atom = atom;
  i.map = map;
  return i;
}

// The views point at string literals, so they stay valid once the predicate is gone. The value is
// held in 64 bits so that annotate_query_values can test its range before narrowing it.
struct QueryLeafValue {
  std::string_view key;
  std::string_view label;
  ReactionValidationIssueKind kind;
  int64_t value;
};

// The annotation a leaf of a product atom's query asks for, if any.
std::optional<QueryLeafValue> query_leaf_value(const AtomPredicate& p) {
  using K = ReactionValidationIssueKind;
  return std::visit(
      [](const auto& leaf) -> std::optional<QueryLeafValue> {
        using T = std::decay_t<decltype(leaf)>;
        if constexpr (std::is_same_v<T, AtomPredicate::FormalCharge>) {
          return QueryLeafValue{"_QueryFormalCharge", "charge", K::MultipleCharge, leaf.value};
        } else if constexpr (std::is_same_v<T, AtomPredicate::NegativeFormalCharge>) {
          // Shares its key with the positive charge, so the two forms are compared with each
          // other: a leaf value of 2 here is recorded as -2 and conflicts with a charge of 2.
          // Widening before the minus sign keeps the lowest 32-bit value from overflowing.
          return QueryLeafValue{"_QueryFormalCharge", "charge", K::MultipleCharge, -int64_t{leaf.value}};
        } else if constexpr (std::is_same_v<T, AtomPredicate::HydrogenCount>) {
          return QueryLeafValue{"_QueryHCount", "H count", K::MultipleHydrogenCount, leaf.value};
        } else if constexpr (std::is_same_v<T, AtomPredicate::Mass>) {
          return QueryLeafValue{"_QueryMass", "mass", K::MultipleMass, leaf.value};
        } else if constexpr (std::is_same_v<T, AtomPredicate::Isotope>) {
          return QueryLeafValue{"_QueryIsotope", "isotope", K::MultipleIsotope, leaf.value};
        } else {
          return std::nullopt;
        }
      },
      p.leaf);
}

// Gathers the annotating leaves of one atom's query, then stores the first value found for each
// key. Later leaves with the same key are only compared: charges 1 and 2 leave 1 stored and add
// one MultipleCharge warning. The caller must have cleared the keys beforehand.
std::expected<void, TemplatePropertyError> annotate_query_values(QueryGraph& product, size_t tmpl, size_t a,
                                                                 Recorder& rec) {
  model::query::QueryAtom& atom = product.atoms[a];
  // Predicates of another origin add no annotations, so such an atom just keeps its keys cleared.
  if (atom.predicate_origin != model::query::PredicateOrigin::Explicit) return {};
  // Breadth first, Not looked through to its operand.
  std::deque<const AtomQuery*> queue{&atom.predicate};
  // Leaves are collected before anything is stored, in breadth-first order, so a value nearer the
  // root of the query wins over a deeper one.
  std::vector<QueryLeafValue> leaves;
  while (!queue.empty()) {
    const AtomQuery* node = queue.front();
    queue.pop_front();
    // A leaf of a kind that query_leaf_value does not know is dropped here without a finding.
    if (const AtomPredicate* leaf = node->leaf_value()) {
      if (auto v = query_leaf_value(*leaf)) leaves.push_back(*v);
      continue;
    }
    for (const AtomQuery& child : node->children()) queue.push_back(&child);
  }
  for (const QueryLeafValue& leaf : leaves) {
    // The annotation is a 32-bit integer, so a value such as 2147483648 stops the validation
    // instead of wrapping round to a negative number.
    if (leaf.value < INT32_MIN || leaf.value > INT32_MAX) {
      return std::unexpected(TemplatePropertyError::QueryArithmetic{tmpl, atom.id});
    }
    const int32_t value = static_cast<int32_t>(leaf.value);
    // scan_product has cleared the keys, so a value found here came from an earlier leaf of this
    // same atom.
    if (const model::properties::PropertyValue* old = atom.properties.props.get(leaf.key)) {
      auto stored = model::properties::property_numeric::as_i32(*old);
      if (!stored) {
        return std::unexpected(TemplatePropertyError::Property{
            ReactionRole::Product, tmpl, atom.id, std::string(leaf.key), std::move(stored).error()});
      }
      // An equal repeat passes without a finding. A different value gives a warning, and the
      // stored one stays as it is.
      if (*stored != value) {
        rec.add(atom_issue(leaf.kind, ReactionValidationSeverity::Warning, ReactionRole::Product, tmpl,
                           atom.id, std::nullopt,
                           "atom " + std::to_string(atom.id.value) + " in product " + std::to_string(tmpl) +
                               " has multiple " + std::string(leaf.label) + " specifications."));
      }
      continue;
    }
    if (auto r = atom.properties.props.insert(leaf.key, model::properties::PropertyValue::from_int(value));
        !r) {
      return std::unexpected(
          TemplatePropertyError::Annotation{tmpl, atom.id, std::string(leaf.key), std::move(r).error()});
    }
  }
  return {};
}

using K = ReactionValidationIssueKind;
using S = ReactionValidationSeverity;

// The atom-map checks across the templates, with what they have seen.
struct MapCheck {
  Reaction& reaction;
  Recorder& rec;
  // Reactant numbers in the order first seen, with the atom carrying each;
  // `unconsumed` keeps those no product atom has claimed yet.
  std::vector<int32_t> reactant_numbers;
  // Runs parallel to reactant_numbers: entry k holds the template index and atom index of the
  // first atom carrying number k. Both lists must grow together, because mark_degree_change finds
  // k in one and reads the other.
  std::vector<std::pair<size_t, size_t>> reactant_carriers;
  std::vector<int32_t> unconsumed;
  // Covers all product templates together, so a number used once in each of two products counts as
  // a duplicate.
  std::vector<int32_t> product_numbers;

  bool is_reactant_number(int32_t n) const {
    return std::find(reactant_numbers.begin(), reactant_numbers.end(), n) != reactant_numbers.end();
  }

  // Collects the map numbers of one reactant template. The lists span the templates, so a number
  // repeated in another reactant is an error too; number 3 on three atoms gives two errors, and
  // the first atom stays its carrier.
  std::expected<void, TemplatePropertyError> scan_reactant(size_t t) {
    const QueryGraph& tmpl = reaction.reactant_templates[t];
    bool any_mapped = false;
    for (size_t a = 0; a < tmpl.atoms.size(); ++a) {
      const auto& atom = tmpl.atoms[a];
      auto m = template_map_number(atom.properties, atom.id, ReactionRole::Reactant, t);
      // Two different empty cases: a failed result means the number could not be read and ends the
      // scan, while an empty optional means the atom carries no number and is skipped.
      if (!m) return std::unexpected(std::move(m).error());
      if (!*m) continue;
      // Set before the duplicate test, so a template whose numbers are all repeats is still not
      // reported as unmapped.
      any_mapped = true;
      if (is_reactant_number(**m)) {
        rec.add(atom_issue(K::DuplicateReactantMap, S::Error, ReactionRole::Reactant, t, atom.id, **m,
                           "reactant atom-mapping number " + std::to_string(**m) + " found multiple times."));
      } else {
        reactant_numbers.push_back(**m);
        reactant_carriers.emplace_back(t, a);
      }
    }
    if (!any_mapped) {
      auto i = issue(K::UnmappedReactant, S::Warning, ReactionRole::Reactant,
                     "reactant " + std::to_string(t) + " has no mapped atoms.");
      i.template_index = t;
      rec.add(std::move(i));
    }
    return {};
  }

  // Marks product atom `a` whose degree differs from that of the reactant
  // atom carrying its number `m`.
  std::expected<void, TemplatePropertyError> mark_degree_change(QueryGraph& product, size_t tmpl, size_t a,
                                                                int32_t m) const {
    // The number must be present in reactant_numbers, or k would lie past the end of the carriers.
    // Both callers ensure it, one through is_reactant_number and the other by finding it in
    // unconsumed, a copy of that list.
    const size_t k = static_cast<size_t>(std::find(reactant_numbers.begin(), reactant_numbers.end(), m) -
                                         reactant_numbers.begin());
    const auto [rt, ra] = reactant_carriers[k];
    const QueryGraph& reactant = reaction.reactant_templates[rt];
    // An atom without an adjacency entry counts as having degree 0. With two neighbours in the
    // reactant and three in the product, the product atom is marked with the value 1.
    const size_t rdeg = ra < reactant.adjacency.size() ? reactant.adjacency[ra].size() : 0;
    const size_t pdeg = a < product.adjacency.size() ? product.adjacency[a].size() : 0;
    if (rdeg == pdeg) return {};
    if (auto r = product.atoms[a].properties.props.insert("_ReactionDegreeChanged",
                                                          model::properties::PropertyValue::from_int(1));
        !r) {
      return std::unexpected(TemplatePropertyError::Annotation{
          tmpl, product.atoms[a].id, "_ReactionDegreeChanged", std::move(r).error()});
    }
    return {};
  }

  static std::expected<void, TemplatePropertyError> clear_query_keys(QueryGraph& tmpl, size_t t) {
    for (auto& atom : tmpl.atoms) {
      for (std::string_view key : kQueryKeys) {
        if (auto r = atom.properties.props.remove(key); !r) {
          return std::unexpected(
              TemplatePropertyError::Annotation{t, atom.id, std::string(key), std::move(r).error()});
        }
      }
    }
    return {};
  }

  // Product atom `a` of template `t`, carrying map number `n`.
  std::expected<void, TemplatePropertyError> check_product_number(QueryGraph& tmpl, size_t t, size_t a,
                                                                  int32_t n) {
    // Sorts the number into one of three cases: seen before in a product, first claim of a
    // reactant number, or unknown to the reactants. The first two go on to compare degrees,
    // provided a reactant carries the number.
    const AtomId id = tmpl.atoms[a].id;
    if (std::find(product_numbers.begin(), product_numbers.end(), n) != product_numbers.end()) {
      rec.add(atom_issue(K::DuplicateProductMap, S::Warning, ReactionRole::Product, t, id, n,
                         "product atom-mapping number " + std::to_string(n) + " found multiple times."));
      // A number missing from the reactants is only a warning the first time, but its second
      // appearance in the products ends the validation. With 7 absent from the reactants, one
      // product atom numbered 7 passes and a second one fails.
      if (!is_reactant_number(n))
        return std::unexpected(TemplatePropertyError::MissingReactingAtom{t, id, n});
      return mark_degree_change(tmpl, t, a, n);
    }
    product_numbers.push_back(n);
    auto it = std::find(unconsumed.begin(), unconsumed.end(), n);
    if (it != unconsumed.end()) {
      // What stays in the list after the last product is what report_unconsumed reports. A later
      // repeat of this number no longer finds it here, hence the separate is_reactant_number
      // lookup above.
      unconsumed.erase(it);
      return mark_degree_change(tmpl, t, a, n);
    }
    rec.add(atom_issue(K::MissingProductMapReactant, S::Warning, ReactionRole::Product, t, id, n,
                       "product atom-mapping number " + std::to_string(n) + " not found in reactants."));
    return {};
  }

  std::expected<void, TemplatePropertyError> scan_product(size_t t) {
    QueryGraph& tmpl = reaction.product_templates[t];
    if (auto r = clear_query_keys(tmpl, t); !r) return r;
    bool any_mapped = false;
    for (size_t a = 0; a < tmpl.atoms.size(); ++a) {
      auto m = template_map_number(tmpl.atoms[a].properties, tmpl.atoms[a].id, ReactionRole::Product, t);
      if (!m) return std::unexpected(std::move(m).error());
      if (!*m) continue;
      any_mapped = true;
      if (auto r = check_product_number(tmpl, t, a, **m); !r) return r;
    }
    // A separate pass after the map checks, so the map findings of individual atoms precede the
    // query findings of the template. Unmapped atoms are annotated as well.
    for (size_t a = 0; a < tmpl.atoms.size(); ++a) {
      if (auto r = annotate_query_values(tmpl, t, a, rec); !r) return std::unexpected(std::move(r).error());
    }
    if (!any_mapped) {
      auto i = issue(K::UnmappedProduct, S::Warning, ReactionRole::Product,
                     "product " + std::to_string(t) + " has no mapped atoms.");
      i.template_index = t;
      rec.add(std::move(i));
    }
    return {};
  }

  void report_unconsumed() {
    if (unconsumed.empty()) return;
    std::string detail =
        "mapped atoms in the reactants were not mapped in the products.\n  unmapped numbers are: ";
    // Reactant numbers 1, 2 and 3 with products using 1 and 3 leave "2 " at the end of the text.
    // One issue covers all the numbers, so it names no template or atom and carries the list in
    // maps.
    for (int32_t n : unconsumed) detail += std::to_string(n) + " ";
    auto i = issue(K::UnmappedReactantMaps, S::Warning, ReactionRole::Reactant, std::move(detail));
    i.maps = unconsumed;
    rec.add(std::move(i));
  }
};

}  // namespace

// Returns false when the report holds errors, and an error value when the checks could not be
// finished; in that case the report keeps the findings made so far.
std::expected<bool, TemplatePropertyError> validate_reaction(Reaction& reaction, bool silent,
                                                             ReactionValidationReport& report) {
  report.clear();
  Recorder rec{report, silent};
  // An empty side is recorded but does not stop the checks, so the other side's findings still
  // reach the report.
  if (reaction.reactant_templates.empty())
    rec.add(issue(K::MissingReactants, S::Error, ReactionRole::Reactant, "reaction has no reactants"));
  if (reaction.product_templates.empty())
    rec.add(issue(K::MissingProducts, S::Error, ReactionRole::Product, "reaction has no products"));
  MapCheck check{reaction, rec, {}, {}, {}, {}};
  for (size_t t = 0; t < reaction.reactant_templates.size(); ++t) {
    if (auto r = check.scan_reactant(t); !r) return std::unexpected(std::move(r).error());
  }
  // Copied once all reactant templates are scanned. Any earlier, and product numbers from later
  // reactants would be reported as missing.
  check.unconsumed = check.reactant_numbers;
  for (size_t t = 0; t < reaction.product_templates.size(); ++t) {
    if (auto r = check.scan_product(t); !r) return std::unexpected(std::move(r).error());
  }
  check.report_unconsumed();
  return report.errors.empty();
}

std::expected<ReactionValidationReport, TemplatePropertyError> validate(const Reaction& reaction,
                                                                        bool silent) {
  Reaction copy = reaction;
  ReactionValidationReport report;
  // The yes or no answer is dropped because the returned report tells the same through is_valid.
  if (auto r = validate_reaction(copy, silent, report); !r) return std::unexpected(std::move(r).error());
  return report;
}

std::expected<Reaction, ReactionInitializationError> with_initialized(const Reaction& reaction, bool silent) {
  Reaction copy = reaction;
  ReactionValidationReport report;
  auto valid = validate_reaction(copy, silent, report);
  // Checks that could not be finished give Validation with the property error, while finished
  // checks that found errors give Invalid with the full report.
  if (!valid) return std::unexpected(ReactionInitializationError::Validation{std::move(valid).error()});
  if (!*valid) {
    // Written even when silent is set, since that flag reaches only the Recorder.
    write_diagnostic("initialization failed");
    copy.needs_initialization = true;
    return std::unexpected(ReactionInitializationError::Invalid{std::move(report)});
  }
  copy.needs_initialization = false;
  return copy;
}

}  // namespace brevantis::reactions::run
