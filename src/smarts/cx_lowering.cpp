/*
 * Applies CX extension records to a QueryGraph, turning count records and special atom labels into
 * atom predicates and handing other records to the shared molecule lowering. Both entry points,
 * one for text and one for parsed records, go through lower_records, which moves the graph's
 * properties, conformers and groups into a working state, applies the records in order and moves
 * everything back. In between, predicates are edited in the graph itself, while atom and bond rows
 * are edited in the working state. Errors travel as SmartsParseError; lower_cx_records converts
 * them to QueryCompileError, and apply_cx_extensions returns them with the length consumed.
 */
#include "smarts/cx_lowering.hpp"

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>


#include "diagnostics/try.hpp"
#include "elements/periodic_table.hpp"
#include "model/adjacency.hpp"
#include "model/properties/property_errors.hpp"
#include "model/properties/property_string.hpp"
#include "model/query/combine.hpp"
#include "smarts/parse.hpp"
#include "smiles/cx/lowering_state.hpp"
#include "smiles/cx/parse.hpp"

namespace brevantis::smarts {

namespace {

using Error = SmartsParseError;
using model::query::AtomPredicate;
using model::query::AtomQuery;
using model::query::PredicateOrigin;
using model::query::QueryGraph;
namespace cx = smiles::cx;

AtomQuery number(uint8_t n) { return AtomQuery::leaf(AtomPredicate::AtomicNumber{n}); }

AtomQuery any_of(std::initializer_list<uint8_t> numbers) {
  AtomQuery::Children kids;
  for (const uint8_t n : numbers) kids.push_back(number(n));
  return AtomQuery::or_(std::move(kids));
}

Error lowering_error(const smiles::SmilesError& e, const std::optional<cx::detail::LoweringFailure>& why) {
  using Kind = cx::detail::LoweringFailure::Kind;
  // The recorded failure is preferred because it holds the atom and bond ids as values. Without
  // one, the error's own variant is tried, and its message text is the last resort.
  if (why) {
    switch (why->kind) {
      case Kind::BondIndex:
        return Error::CxLowering{QueryCompileError::BondIndex{why->bond}};
      case Kind::BondAtomMismatch:
        return Error::CxLowering{QueryCompileError::BondAtomMismatch{why->atom, why->bond}};
      case Kind::WedgeAtomMismatch:
        return Error::CxLowering{QueryCompileError::WedgeAtomMismatch{why->atom, why->bond}};
      case Kind::Rule:
        return Error::CxLowering{QueryCompileError::InvalidGraph{why->text}};
    }
  }
  if (const auto* cx_error = e.get<smiles::SmilesError::Cx>()) return Error::CxSmiles{cx_error->_0};
  if (const auto* group = e.get<smiles::SmilesError::StereoGroup>()) return Error::StereoGroup{group->_0};
  return Error::CxSmiles{e.message()};
}

Error atom_property_error(model::properties::PropertyError e) { return Error::AtomProperty{std::move(e)}; }

// The predicate of a special label, or none for any other text.
std::optional<AtomQuery> label_predicate(std::string_view label) {
  if (label == "star_e" || label == "AH_p") return AtomQuery::leaf(AtomPredicate::Any{});
  // Hydrogen satisfies "QH_p", which excludes only carbon, but not "Q_e", which excludes hydrogen
  // too.
  if (label == "QH_p") return AtomQuery::not_(number(6));
  if (label == "Q_e") return AtomQuery::not_(any_of({6, 1}));
  if (label == "X_p") return any_of({9, 17, 35, 53, 85});
  if (label == "XH_p") return make_x_h_atom_query();
  if (label == "MH_p") return make_m_h_atom_query();
  // The metal query has the shape NOT(OR(list)), so children()[0] is the OR and its children are
  // the excluded elements. Hydrogen joins a copy of that list and the whole is negated again:
  // "M_p" is "MH_p" without hydrogen.
  if (label == "M_p") {
    AtomQuery metals = make_m_h_atom_query();
    const auto metal_list = metals.children()[0].children();
    AtomQuery::Children kids(metal_list.begin(), metal_list.end());
    kids.push_back(number(1));
    return AtomQuery::not_(AtomQuery::or_(std::move(kids)));
  }
  return std::nullopt;
}

// Puts `predicate` in place of the atom's own, as an explicit query whose
// hydrogens are not implied; the row's properties stay.
void replace_predicate(model::query::QueryAtom& atom, model::AtomProperties& row, AtomQuery predicate) {
  atom.predicate = std::move(predicate);
  // Marking the origin matters later: add_count_condition rebuilds a CarrierDerived predicate from
  // the row, which would discard the label's query.
  atom.predicate_origin = PredicateOrigin::Explicit;
  row.no_implicit = true;
}

// Rows and graph.atoms run in parallel: row k holds the current properties of query atom k, while
// its predicate is in the graph.
std::expected<void, Error> process_labels(QueryGraph& graph, std::vector<model::Atom>& rows) {
  for (size_t k = 0; k < rows.size(); ++k) {
    model::AtomProperties& row = rows[k].properties;
    auto& atom = graph.atoms[k];
    if (const model::properties::PropertyValue* value = row.props.get("atomLabel")) {
      const std::string label = model::properties::property_string::property_value_text(*value);
      // Removed for any label, known or not, and before the insert below, so "Pol_p" ends with
      // "Pol" as its only dummy label.
      BV_TRY_MAP(row.props.remove("dummyLabel"), atom_property_error);
      if (label == "Pol_p" || label == "Mod_p") {
        BV_TRY_MAP(row.props.insert("dummyLabel", model::properties::PropertyValue::from_str(label.substr(0, 3))),
                   atom_property_error);
        // Only these two labels lose "atomLabel"; the ones that become predicates keep it.
        BV_TRY_MAP(row.props.remove("atomLabel"), atom_property_error);
      } else if (auto predicate = label_predicate(label)) {
        replace_predicate(atom, row, std::move(*predicate));
      }
      // A labelled atom never reaches the rule for plain dummies below, even if its label is
      // unknown.
      continue;
    }
    // The rest concerns unlabelled dummy atoms whose predicate still comes from the atom itself;
    // an explicit query is left as written.
    if (atom.identity.atomic_number() != 0 || atom.predicate_origin != PredicateOrigin::CarrierDerived) continue;
    // A dummy with a non-zero isotope, such as 1, keeps its predicate; an isotope of 0 counts as
    // none.
    if (row.rare().isotope && *row.rare().isotope != 0) continue;
    const model::properties::PropertyValue* dummy = row.props.get("dummyLabel");
    // A dummy with no label, or with "*", comes to match anything but hydrogen. Any other dummy
    // label leaves it alone.
    if (dummy == nullptr || model::properties::property_string::property_value_text(*dummy) == "*") {
      replace_predicate(atom, row, AtomQuery::not_(number(1)));
    }
  }
  return {};
}

// The explicit query a row derived from a concrete atom stands for, so that
// a count condition can be joined to it.
std::expected<AtomQuery, Error> explicit_predicate(const model::query::QueryAtom& atom, const model::Atom& row) {
  const uint8_t z = atom.identity.atomic_number();
  // The atomic number is the base and each property that is set is joined with And: nitrogen with
  // charge +1 gives number 7 And charge 1. Zero charge, radicals or isotope add no condition.
  AtomQuery query = number(z);
  const auto join = [&](AtomPredicate leaf) {
    model::query::combine_atom_predicates(query, AtomQuery::leaf(std::move(leaf)), model::query::JoinOp::And);
  };
  const auto& p = row.properties;
  if (p.rare().isotope && *p.rare().isotope != 0)
    join(AtomPredicate::Isotope{static_cast<int32_t>(*p.rare().isotope)});
  if (p.formal_charge != 0) join(AtomPredicate::FormalCharge{p.formal_charge});
  if (p.radical_electrons != 0) join(AtomPredicate::NumRadicalElectrons{static_cast<uint8_t>(p.radical_electrons)});
  if (p.props.contains("_hasMassQuery")) {
    const auto element = elements::Element::from_atomic_number(z);
    // A mass can be looked up only for a real element, so a mass query on anything else is an
    // error, not a condition left out.
    if (!atom.identity.is_element() || !element) {
      return std::unexpected(Error::CxLowering{
          QueryCompileError::InvalidGraph{"source mass lookup: Atomic number not found (" + std::to_string(z) + ")"}});
    }
    double mass = 0.0;
    std::optional<uint16_t> isotope;
    if (p.rare().isotope) isotope = static_cast<uint16_t>(*p.rare().isotope);
    // The table's mass comes first, then the bare isotope number; with neither, the mass stays 0.
    if (auto m = elements::periodic_table::atom_mass(*element, isotope)) {
      mass = *m;
    } else if (isotope && z != 0) {
      mass = *isotope;
    }
    // The clamp keeps the value within uint16_t before the cast, which drops the fraction: 12.9
    // becomes 12.
    join(AtomPredicate::Mass{static_cast<uint16_t>(std::clamp(mass, 0.0, 65535.0))});
  }
  return query;
}

// Stands in for a count that is to be taken from the drawing. As int32_t, the form RingBondCount
// stores, it is -559038737. Conditions that use it are added with as_drawn set, which also flags
// the molecule with "_NeedsQueryScan".
constexpr uint32_t kAsDrawn = 0xDEADBEEF;

// Graph properties are written to `props`: while records are lowered the
// query's store sits with the molecule lowering's rows.
std::expected<void, Error> add_count_condition(QueryGraph& graph, std::vector<model::Atom>& rows,
                                               model::properties::PropertyStore& props, uint64_t a, AtomPredicate leaf,
                                               bool as_drawn) {
  // An atom index beyond the query is ignored and counts as success; returning here also keeps the
  // scan flag from being set for it.
  if (a >= graph.atoms.size()) return {};
  if (as_drawn) {
    BV_TRY_MAP(props.insert("_NeedsQueryScan", model::properties::PropertyValue::from_int(1)),
               [](model::properties::PropertyError e) { return Error(Error::MoleculeProperty{std::move(e)}); });
  }
  auto& atom = graph.atoms[a];
  // Done once per atom: the first condition spells out what the atom stood for, and later ones
  // find an Explicit origin and are only joined. Without this step the condition would be joined
  // to the carrier's own predicate.
  if (atom.predicate_origin == PredicateOrigin::CarrierDerived) {
    // Reads rows[a], not the graph's copy of the properties, because earlier records may have
    // changed the row.
    atom.predicate = BV_TRY(explicit_predicate(atom, rows[a]));
    atom.predicate_origin = PredicateOrigin::Explicit;
  }
  model::query::combine_atom_predicates(atom.predicate, AtomQuery::leaf(std::move(leaf)), model::query::JoinOp::And);
  return {};
}

std::expected<void, Error> lower_count_record(QueryGraph& graph, std::vector<model::Atom>& rows,
                                              model::properties::PropertyStore& props, const cx::CxRecord& record) {
  if (const auto* u = std::get_if<cx::Unsaturation>(&record)) {
    for (const uint64_t a : u->atoms) BV_TRY(add_count_condition(graph, rows, props, a, AtomPredicate::IsUnsaturated{}, false));
  } else if (const auto* rb = std::get_if<cx::RingBondCounts>(&record)) {
    for (const auto& item : rb->items) {
      // Kind 1 is an upper bound, kind 2 is as drawn, and any other kind is an exact count.
      if (item.kind == 1) {
        BV_TRY(add_count_condition(graph, rows, props, item.atom,
                                   AtomPredicate::RingBondCountLessEqual{static_cast<uint8_t>(item.count)}, false));
      } else {
        const bool drawn = item.kind == 2;
        const int32_t value = drawn ? static_cast<int32_t>(kAsDrawn) : static_cast<int32_t>(item.count);
        BV_TRY(add_count_condition(graph, rows, props, item.atom, AtomPredicate::RingBondCount{value}, drawn));
      }
    }
  } else if (const auto* s = std::get_if<cx::SubstitutionCounts>(&record)) {
    for (const auto& item : s->items) {
      // The kinds are split differently from ring bonds: 0 is exact, 2 is as drawn, and everything
      // else is an upper bound.
      if (item.kind == 0 || item.kind == 2) {
        const bool drawn = item.kind == 2;
        BV_TRY(add_count_condition(graph, rows, props, item.atom,
                                   AtomPredicate::NonHydrogenDegree{drawn ? kAsDrawn : item.count}, drawn));
      } else {
        BV_TRY(add_count_condition(graph, rows, props, item.atom, AtomPredicate::NonHydrogenDegreeLessEqual{item.count},
                                   false));
      }
    }
  }
  return {};
}

bool is_count_record(const cx::CxRecord& record) {
  return std::holds_alternative<cx::Unsaturation>(record) || std::holds_alternative<cx::RingBondCounts>(record) ||
         std::holds_alternative<cx::SubstitutionCounts>(record);
}

bool is_sgroup_record(const cx::CxRecord& record) {
  return std::holds_alternative<cx::DataSGroup>(record) || std::holds_alternative<cx::PolymerSGroup>(record);
}

// Lowers `records` onto the query; whatever happens, the rows the molecule
// lowering worked on are put back into the query.
std::expected<void, Error> lower_records(QueryGraph& graph, std::span<const cx::CxRecord> records) {
  smiles::MoleculeParts parts;
  // From here until the stores are moved back, the graph is without its properties, conformers and
  // groups. An early return in between would lose them, so failures are kept in `result` and the
  // loop is left with break.
  parts.properties.props = std::move(graph.props);
  parts.coordinates.conformers_2d = std::move(graph.conformers_2d);
  parts.coordinates.conformers_3d = std::move(graph.conformers_3d);
  parts.coordinates.source_conformer_order = std::move(graph.source_conformer_order);
  std::vector<model::Atom> atoms;
  atoms.reserve(graph.atoms.size());
  // The properties are copied, so the graph's own are stale until they are overwritten after the
  // loop.
  for (const auto& qa : graph.atoms) atoms.emplace_back(qa.properties, qa.id, qa.identity.atomic_number());
  std::vector<model::Bond> bonds;
  bonds.reserve(graph.bonds.size());
  for (const auto& qb : graph.bonds) bonds.push_back(qb.bond);
  // Must come before the Lowering is built, which moves both vectors away.
  auto adjacency = model::Adjacency::build_valid(atoms.size(), bonds);
  cx::detail::Lowering l{parts,
                         std::move(atoms),
                         std::move(bonds),
                         std::move(graph.substance_groups),
                         std::move(graph.stereo_groups),
                         std::move(adjacency),
                         {},
                         0,
                         {}};
  // A moved-from container has no guaranteed content, so both are reset to a known empty state.
  graph.substance_groups.clear();
  graph.props = model::properties::PropertyStore{};

  bool labels_done = false;
  std::expected<void, Error> result;
  for (const auto& record : records) {
    if (is_count_record(record)) {
      result = lower_count_record(graph, l.atoms, parts.properties.props, record);
    } else {
      // Labels become predicates when the first substance group is made, so
      // that the group sees the labelled atoms as the queries they stand for.
      if (is_sgroup_record(record) && !labels_done) {
        // Set before the call so that labels are processed at most once, however many group
        // records follow.
        labels_done = true;
        result = process_labels(graph, l.atoms);
        if (!result) break;
      }
      auto lowered = cx::detail::lower_record(l, record);
      if (!lowered) result = std::unexpected(lowering_error(lowered.error(), l.failure));
    }
    // The first failure ends the run. Records applied before it keep their effect, and later ones
    // are not tried.
    if (!result) break;
  }
  // Covers blocks without a substance group record; after a failure the labels are left
  // unprocessed.
  if (result && !labels_done) result = process_labels(graph, l.atoms);

  // Runs on success and failure alike. Only properties return, since predicates were edited in the
  // graph directly.
  for (size_t k = 0; k < graph.atoms.size(); ++k) graph.atoms[k].properties = std::move(l.atoms[k].properties);
  for (size_t k = 0; k < graph.bonds.size(); ++k) {
    model::Bond& bond = graph.bonds[k].bond;
    bond = std::move(l.bonds[k]);
  }
  // Bonds were changed in place, never added or removed, so the query keeps
  // its adjacency rows and the neighbour order its chiral tags refer to.
  graph.stereo_groups = std::move(l.stereo_groups);
  graph.props = std::move(parts.properties.props);
  graph.conformers_2d = std::move(parts.coordinates.conformers_2d);
  graph.conformers_3d = std::move(parts.coordinates.conformers_3d);
  graph.source_conformer_order = std::move(parts.coordinates.source_conformer_order);
  // The groups are handed back even after a failure, but an error from this call is reported only
  // if nothing failed earlier, so the first error wins.
  auto installed = QueryGraph::set_substance_groups(graph, std::move(l.sgroups));
  if (result && !installed) return std::unexpected(Error::QueryGraph{std::move(installed).error()});
  if (result) {
    // Dropped only after success; a failed run leaves the property in place if it was there.
    BV_TRY_MAP(graph.props.remove("_sgTracker"),
               [](model::properties::PropertyError e) { return Error(Error::MoleculeProperty{std::move(e)}); });
  }
  return result;
}

QueryCompileError to_compile_error(const Error& e) {
  // A lowering failure already wraps a compile error and is simply unwrapped. Other variants map
  // to their counterpart, and those without one keep only their message as InvalidGraph.
  if (const auto* inner = e.get<Error::CxLowering>()) return *inner->_0;
  if (const auto* inner = e.get<Error::StereoGroup>()) return QueryCompileError::StereoGroup{inner->_0};
  if (const auto* inner = e.get<Error::AtomProperty>()) return QueryCompileError::AtomProperty{inner->_0};
  if (const auto* inner = e.get<Error::MoleculeProperty>()) return QueryCompileError::MoleculeProperty{inner->_0};
  if (const auto* inner = e.get<Error::CxSmiles>()) return QueryCompileError::InvalidGraph{inner->message};
  return QueryCompileError::InvalidGraph{e.message()};
}

}  // namespace

// On error the graph is not rolled back: it holds the effects of the records applied before the
// failure.
std::expected<void, QueryCompileError> lower_cx_records(QueryGraph& graph, std::span<const cx::CxRecord> records) {
  if (auto r = lower_records(graph, records); !r) return std::unexpected(to_compile_error(r.error()));
  return {};
}

// Written as one NOT over one OR, a shape label_predicate depends on to extract the element list.
// Atomic number 0 is listed, so dummies do not match, while hydrogen is missing from the list and
// does.
AtomQuery make_m_h_atom_query() {
  return AtomQuery::not_(
      any_of({0, 2, 5, 6, 7, 8, 9, 10, 14, 15, 16, 17, 18, 33, 34, 35, 36, 52, 53, 54, 85, 86}));
}

// Differs from the "X_p" list only by hydrogen.
AtomQuery make_x_h_atom_query() { return any_of({9, 17, 35, 53, 85, 1}); }

CxBlockOutcome apply_cx_extensions(QueryGraph& graph, std::string_view text) {
  // The atom window given to the reader holds 32-bit counts, so a larger graph is refused before
  // any text is read, with 0 characters consumed.
  if (graph.atoms.size() > UINT32_MAX) {
    return {0, cx_atom_count_overflow_error()};
  }
  const cx::CxExtensions ext =
      cx::parse_cx_extensions(text, cx::CxAtomWindow{0, static_cast<uint32_t>(graph.atoms.size())});
  // The records the reader closed, in the order it closed them: a block that
  // breaks off is applied up to the field it broke in.
  std::vector<cx::CxRecord> closed;
  // Checkpoints give closing order, which can differ from the order in `records`: if record 1
  // closes before record 0, it is applied first. A record that was never closed is left out.
  for (const auto& c : ext.checkpoints) {
    if (c.phase == cx::CxPhase::Closed && c.record < ext.records.size())
      closed.push_back(ext.records[c.record]);
  }
  // A lowering error takes precedence over a reader error from the same text, because the closed
  // records are applied before completeness is checked.
  if (auto lowered = lower_records(graph, closed); !lowered)
    return {ext.consumed, std::move(lowered).error()};
  if (!ext.complete) {
    if (ext.diagnostic) cx::write_stderr_line(*ext.diagnostic);
    // If the reader gave no error of its own, a general one is placed where reading stopped.
    const cx::CxParseError error =
        ext.error ? *ext.error : cx::CxParseError{ext.consumed, "failure parsing CXSMILES extensions"};
    return {ext.consumed, Error::CxSmiles{error.message()}};
  }
  // An empty error marks success; the consumed length tells the caller where the block ended.
  return {ext.consumed, std::nullopt};
}

}  // namespace brevantis::smarts
