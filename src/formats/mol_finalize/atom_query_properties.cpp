/*
 * Turns total valences into explicit hydrogen counts and SMARTS data groups into atom queries.
 * Both overloads of apply_total_valences go through total_valence, set_total_valence and
 * drop_total_valence; they differ in where the explicit valence comes from and in how the atoms
 * are reached. The topology has to be taken apart and rebuilt, while the query graph is edited
 * where it lies. The first failure ends a call, and changes made before it are not rolled back.
 */
#include "formats/mol_finalize/atom_query_properties.hpp"

#include <algorithm>
#include <string>
#include <utility>

#include "diagnostics/try.hpp"
#include "formats/mol_finalize/special_groups.hpp"
#include "formats/mol_read/query_lines.hpp"
#include "model/properties/property_errors.hpp"
#include "model/properties/property_numeric.hpp"
#include "valence/valence.hpp"
#include "valence/valence_query.hpp"

namespace brevantis::formats::mol_finalize {

using namespace mol_read;
namespace {

constexpr std::string_view kTotalValenceKey = "molTotValence";

MolPostError representation(std::string_view text) { return MolPostError::Representation{std::string(text)}; }

MolPostError valence_failure(valence::ValenceError e) {
  return MolPostError::Processing{MolProcessingError::Valence{std::move(e)}};
}

// Overflow and a wrong kind are reported with the atom and the key, so the message can point at
// the mark; other numeric errors are passed on whole.
std::expected<int32_t, MolPostError> read_i32(const model::properties::PropertyValue& value, size_t atom,
                                              std::string_view key) {
  auto v = model::properties::property_numeric::as_i32(value);
  if (v) return *v;
  const model::properties::IntegerPropertyError& e = v.error();
  if (const auto* overflow = e.get<model::properties::IntegerPropertyError::UnsignedOverflow>()) {
    return std::unexpected(
        MolPostError::UnsignedPropertyOverflow{AtomId(atom), std::string(key), overflow->value});
  }
  if (const auto* kind = e.get<model::properties::IntegerPropertyError::InvalidKind>()) {
    return std::unexpected(MolPostError::InvalidPropertyKind{AtomId(atom), std::string(key), kind->kind});
  }
  return std::unexpected(MolPostError::Processing{MolProcessingError::PropertyInt{e}});
}

// The total valence v over the explicit valence e: no implicit hydrogens,
// and v - e explicit ones (none for -1 and 15, which mean "no hydrogens").
std::expected<void, MolPostError> set_total_valence(model::AtomProperties& p, int32_t v, int32_t e) {
  p.no_implicit = true;
  // An atom whose bonds already exceed the asked valence gets no hydrogens rather than an error: v
  // = 3 with e = 4 gives 0, while v = 4 with e = 1 goes on to give 3.
  if (v == -1 || v == 15 || v < e) {
    p.explicit_hydrogens = 0;
    return {};
  }
  // The count is stored in eight bits, so a larger difference must fail here instead of being cut
  // by the cast.
  if (v - e > 255) return std::unexpected(representation("molTotValence H count outside u8"));
  p.explicit_hydrogens = static_cast<uint8_t>(v - e);
  return {};
}

// The asked total valence of an atom, or nothing when it has none to apply.
std::expected<std::optional<int32_t>, MolPostError> total_valence(const model::AtomProperties& p,
                                                                  size_t atom) {
  const model::properties::PropertyValue* value = p.props.get(kTotalValenceKey);
  if (value == nullptr) return std::nullopt;
  const int32_t v = BV_TRY(read_i32(*value, atom, kTotalValenceKey));
  // The value is read before this test, so an unreadable one fails the call even on an atom that
  // carries "_ZBO_H". Zero asks for nothing, but the key is still dropped later by
  // drop_total_valence.
  if (v == 0 || p.props.contains("_ZBO_H")) return std::nullopt;
  return v;
}

std::expected<void, MolPostError> drop_total_valence(model::AtomProperties& p) {
  if (!p.props.contains(kTotalValenceKey)) return {};
  auto removed = p.props.remove(kTotalValenceKey);
  if (!removed)
    return std::unexpected(
        MolPostError::Processing{MolProcessingError::AtomProperty{std::move(removed).error()}});
  return {};
}

bool asks_for_smarts(const std::optional<std::string>& query_type) {
  return query_type && (*query_type == "SQ" || *query_type == "SMARTSQ");
}

// The member pointer lets one helper serve both the query type and the operator; a group without
// data gives none for either.
std::optional<model::properties::PropertyText> data_field(const model::SubstanceGroup& g,
                                              std::optional<model::properties::PropertyText> model::SGroupData::*field) {
  if (!g.data) return std::nullopt;
  return (*g.data).*field;
}

}  // namespace

std::expected<void, MolPostError> apply_total_valences(model::TopologyBlock& topology) {
  const bool any_key =
      std::any_of(topology.atoms().begin(), topology.atoms().end(),
                  [](const model::Atom& a) { return a.properties.props.contains(kTotalValenceKey); });
  // Without a single key the topology is not taken apart and rebuilt.
  if (!any_key) return {};
  // Pairs of atom index and asked valence. The explicit valences below run parallel to this list,
  // not to the atoms: if atoms 2 and 5 ask, entry 1 belongs to atom 5.
  std::vector<std::pair<size_t, int32_t>> asked;
  for (size_t i = 0; i < topology.atoms().size(); ++i) {
    if (const std::optional<int32_t> v = BV_TRY(total_valence(topology.atoms()[i].properties, i)))
      asked.emplace_back(i, *v);
  }
  std::vector<int32_t> explicit_valences;
  explicit_valences.reserve(asked.size());
  // All valences are computed while the topology is still whole, since the next step moves its
  // atoms and bonds out. They therefore do not see the hydrogens set afterwards.
  for (const auto& [atom, v] : asked) {
    explicit_valences.push_back(BV_TRY_MAP(
        valence::calc_explicit_valence(valence::TopologyRef(topology), atom, false, false), valence_failure));
  }
  // From here until the rebuilt topology is assigned, the caller's topology is moved from; after a
  // failure in between it must not be used.
  model::TopologyBlock::Parts t = std::move(topology).into_parts();
  for (size_t k = 0; k < asked.size(); ++k) {
    BV_TRY(set_total_valence(t.atoms[asked[k].first].properties, asked[k].second, explicit_valences[k]));
  }
  // Runs over all atoms, not just the asked ones, so that keys with the value 0 or beside "_ZBO_H"
  // go too.
  for (model::Atom& a : t.atoms) BV_TRY(drop_total_valence(a.properties));
  auto rebuilt = model::TopologyBlock::from_parts(std::move(t.atoms), std::move(t.bonds),
                                                  std::move(t.substance_groups), std::move(t.stereo_groups));
  if (!rebuilt)
    return std::unexpected(
        MolPostError::Processing{MolProcessingError::Topology{std::move(rebuilt).error()}});
  topology = std::move(*rebuilt);
  return {};
}

std::expected<void, MolPostError> apply_total_valences(model::query::QueryGraph& graph) {
  std::optional<valence::QueryValenceRows> rows;
  for (size_t i = 0; i < graph.atoms.size(); ++i) {
    model::AtomProperties& p = graph.atoms[i].properties;
    if (const std::optional<int32_t> v = BV_TRY(total_valence(p, i))) {
      // The rows are built at the first atom that asks and reused for the later ones, so a graph
      // without a request does not pay for them.
      if (!rows) rows = BV_TRY_MAP(valence::QueryValenceRows::from_graph(graph), valence_failure);
      const int32_t e = BV_TRY_MAP(valence::query_explicit_valence(*rows, i), valence_failure);
      BV_TRY(set_total_valence(p, *v, e));
    }
    BV_TRY(drop_total_valence(p));
  }
  return {};
}

std::expected<bool, MolPostError> has_smarts_data_group(std::span<const model::SubstanceGroup> groups) {
  // The search ends at the first match, so a later group whose text cannot be read causes no error
  // here.
  for (const model::SubstanceGroup& g : groups) {
    if (g.kind.code != model::SubstanceGroupKindCode::Data) continue;
    if (asks_for_smarts(
            BV_TRY(sgroup_property_text(g, "QUERYTYPE", data_field(g, &model::SGroupData::query_type)))))
      return true;
  }
  return false;
}

std::expected<void, MolPostError> apply_smarts_data_groups(model::query::QueryGraph& graph) {
  // Works on a copy, which is later handed to the removal; the graph keeps its own list until the
  // new one is set at the end.
  std::vector<model::SubstanceGroup> groups = graph.substance_groups;
  // One flag per group, at the same index as in the list.
  std::vector<bool> consumed(groups.size(), false);
  for (size_t k = 0; k < groups.size(); ++k) {
    const model::SubstanceGroup& g = groups[k];
    if (g.kind.code != model::SubstanceGroupKindCode::Data) continue;
    if (!asks_for_smarts(
            BV_TRY(sgroup_property_text(g, "QUERYTYPE", data_field(g, &model::SGroupData::query_type)))))
      continue;
    // Set before the operator and the text are looked at, so that a group skipped or broken off
    // below is still removed.
    consumed[k] = true;
    const std::optional<std::string> op =
        BV_TRY(sgroup_property_text(g, "QUERYOP", data_field(g, &model::SGroupData::query_op)));
    // A missing operator counts as "=".
    if (op && *op != "=") continue;
    const std::vector<std::string> fields = BV_TRY(data_fields(g));
    if (fields.empty() || fields.front().empty()) continue;
    const std::string& smarts = fields.front();
    for (const AtomId a : g.atoms) {
      // The index comes from the group and is checked before it is used. Atoms earlier in the list
      // have already been changed when this fails.
      if (a.value >= graph.atoms.size())
        return std::unexpected(representation("SMARTSQ atom index out of range"));
      // A text that does not parse ends this group; atoms already given
      // the query keep it.
      std::optional<model::query::AtomQuery> condition = smarts_atom_condition(smarts, true);
      if (!condition) break;
      model::query::QueryAtom& row = graph.atoms[a.value];
      // The condition is moved into the row, which is why the text is parsed again for each atom.
      // When two groups list the same atom, the later one wins.
      row.predicate = std::move(*condition);
      // Explicit origin is what makes rebuild_query_graph keep this query after the chemistry;
      // otherwise it would be replaced by one derived from the finished atom.
      row.predicate_origin = model::query::PredicateOrigin::Explicit;
      for (auto [key, value] : {std::pair{"MRV SMA", model::properties::PropertyValue::from_str(smarts)},
                                std::pair{"_MolFileAtomQuery", model::properties::PropertyValue::from_int(1)}}) {
        auto set = row.properties.props.insert(key, std::move(value));
        if (!set)
          return std::unexpected(
              MolPostError::Processing{MolProcessingError::AtomProperty{std::move(set).error()}});
      }
    }
  }
  // With no group consumed, the graph's group list is left as it is.
  if (std::find(consumed.begin(), consumed.end(), true) == consumed.end()) return {};
  std::vector<model::SubstanceGroup> kept = BV_TRY(remove_consumed_sgroups(std::move(groups), consumed));
  auto set = model::query::QueryGraph::set_substance_groups(graph, std::move(kept));
  if (!set)
    return std::unexpected(MolPostError::Processing{MolProcessingError::QueryGraph{std::move(set).error()}});
  return {};
}

}  // namespace brevantis::formats::mol_finalize
