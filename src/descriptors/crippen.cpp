#include "descriptors/crippen.hpp"

#include <algorithm>
#include <charconv>
#include <span>
#include <variant>

#include "descriptors/crippen_implicit_hydrogens.hpp"
#include "descriptors/patterns.hpp"
#include "diagnostics/debug.hpp"
#include "diagnostics/fatal.hpp"
#include "diagnostics/try.hpp"
#include "elements/table_lines.hpp"
#include "hydrogens/hydrogens_add.hpp"
#include "search/matcher.hpp"
#include "valence/valence.hpp"

extern "C" const unsigned char brevantis_crippen_text[];
extern "C" const size_t brevantis_crippen_text_size;

namespace brevantis::descriptors::crippen {
namespace {

constexpr std::string_view kColdKernel = "crippen_cold_kernel";

std::string_view embedded_table() {
  return {reinterpret_cast<const char*>(brevantis_crippen_text), brevantis_crippen_text_size};
}

std::vector<std::string_view> fields_of(std::string_view line) {
  std::vector<std::string_view> fields;
  size_t start = 0;
  while (true) {
    size_t tab = line.find('\t', start);
    if (tab == std::string_view::npos) {
      fields.push_back(line.substr(start));
      return fields;
    }
    fields.push_back(line.substr(start, tab - start));
    start = tab + 1;
  }
}

std::optional<double> read_number(std::string_view cell) {
  double v = 0.0;
  const char* end = cell.data() + cell.size();
  auto [ptr, ec] = std::from_chars(cell.data(), end, v);
  if (ec != std::errc() || ptr != end) return std::nullopt;
  return v;
}

const RowPlan& embedded_row_plan() {
  static const RowPlan plan = RowPlan::of(compile_crippen_patterns());
  return plan;
}

ElementSet elements_of(const model::TopologyBlock& topology) {
  ElementSet present;
  for (const model::Atom& atom : topology.atoms()) present.set(atom.element);
  return present;
}

// As a hydrogen-count leaf counts them; -1 where the implicit count is
// unknown.
int32_t total_hydrogens(const search::PreparedTarget& facts, uint32_t a) {
  const model::TopologyBlock& topology = *facts.target.topology;
  const model::Atom& atom = topology.atoms()[a];
  int32_t h = atom.properties.explicit_hydrogens;
  if (!atom.properties.no_implicit) {
    if (!facts.has_valences || a >= facts.implicit_hydrogens.size() || facts.implicit_hydrogens[a] < 0)
      return -1;
    h += facts.implicit_hydrogens[a];
  }
  for (const model::AdjacencyEntry& e : topology.adjacency().neighbors(a))
    h += topology.atoms()[e.neighbor.value].element == 1 ? 1 : 0;
  return h;
}

}  // namespace

std::expected<void, DescriptorError> prepare_target_facts(const model::TopologyBlock& topology,
                                                          const valence::ValenceCache& valences,
                                                          const rings::RingInfo& rings,
                                                          search::PreparedTarget& facts) {
  auto ok = search::target::prepare_target(search::MatchTarget::of(topology, &rings, &valences), rings,
                                           &valences, facts);
  if (!ok)
    return std::unexpected(DescriptorError::Search{std::string(kColdKernel),
                                                   DescriptorSearchError::Context{std::move(ok.error())}});
  return {};
}

std::expected<std::vector<CrippenParameter>, DescriptorError> parse_crippen_table(std::string_view text) {
  std::vector<CrippenParameter> rows;
  const std::vector<std::string_view> lines = elements::table_lines(text);
  for (size_t i = 1; i < lines.size(); ++i) {
    if (!lines[i].empty() && lines[i][0] == '#') continue;
    const std::vector<std::string_view> f = fields_of(lines[i]);
    auto field = [&](size_t k) { return k < f.size() ? f[k] : std::string_view(); };
    CrippenParameter p;
    p.label = std::string(field(0));
    p.smarts = std::string(field(1));
    if (!field(2).empty()) {
      auto v = read_number(field(2));
      if (!v) return std::unexpected(DescriptorError::CrippenParamNumeric{"logp", std::string(field(2))});
      p.logp = *v;
    }
    p.mr = read_number(field(3)).value_or(0.0);
    p.row = static_cast<uint32_t>(rows.size());
    rows.push_back(std::move(p));
  }
  return rows;
}

std::vector<std::shared_ptr<const search::CompiledQuery>> compile_crippen_table(std::string_view text) {
  std::vector<std::shared_ptr<const search::CompiledQuery>> out;
  for (std::string_view line : elements::table_lines(text)) {
    if (!line.empty() && line[0] == '#') continue;
    std::string_view smarts;
    if (size_t first = line.find('\t'); first != std::string_view::npos) {
      size_t second = line.find('\t', first + 1);
      smarts = line.substr(first + 1,
                           second == std::string_view::npos ? std::string_view::npos : second - first - 1);
    }
    out.push_back(compile_crippen_pattern(smarts));
  }
  return out;
}

std::shared_ptr<const search::CompiledQuery> compile_crippen_pattern(std::string_view smarts) {
  auto parsed = smarts::from_smarts_with_params(smarts, descriptor_smarts_params());
  if (!parsed) return nullptr;
  return std::make_shared<const search::CompiledQuery>(
      search::matcher::compute_matching_order(std::move(*parsed)));
}

const std::vector<CrippenParameter>& parse_crippen_parameters() {
  static const std::vector<CrippenParameter> rows = [] {
    auto parsed = parse_crippen_table(embedded_table());
    if (!parsed) fatal("committed Crippen asset has valid logP cells: " + debug_string(parsed.error()));
    return std::move(*parsed);
  }();
  return rows;
}

const std::vector<std::shared_ptr<const search::CompiledQuery>>& compile_crippen_patterns() {
  static const std::vector<std::shared_ptr<const search::CompiledQuery>> patterns =
      compile_crippen_table(embedded_table());
  return patterns;
}

FirstAtomScreen FirstAtomScreen::of(const search::CompiledQuery& pattern) {
  FirstAtomScreen out;
  const search::screen::QueryScreen& screen = pattern.screen;
  if (!screen.atom_elements.empty()) out.element = screen.atom_elements[0];
  if (!screen.atom_aromatic.empty()) out.aromatic = screen.atom_aromatic[0];
  if (!pattern.adjacency.rows.empty()) {
    out.degree = static_cast<uint32_t>(pattern.adjacency.rows[0].size());
    for (auto [neighbour, bond] : pattern.adjacency.rows[0]) {
      (void)bond;
      if (neighbour < screen.atom_elements.size() && screen.atom_elements[neighbour] >= 0)
        out.neighbours.emplace_back(screen.atom_elements[neighbour], screen.atom_aromatic[neighbour]);
    }
  }
  if (pattern.query.atoms.empty() ||
      pattern.query.atoms[0].predicate_origin != model::query::PredicateOrigin::Explicit)
    return out;
  for (const model::query::AtomPredicate* leaf :
       search::screen::required_leaves(pattern.query.atoms[0].predicate))
    if (const auto* h = std::get_if<model::query::AtomPredicate::HydrogenCount>(&leaf->leaf))
      out.hydrogens = h->value;
  return out;
}

bool FirstAtomScreen::admits(const model::TopologyBlock& topology, uint32_t a, int32_t atom_hydrogens) const {
  const auto row = topology.adjacency().neighbors(a);
  if (row.size() < degree) return false;
  if (hydrogens >= 0 && atom_hydrogens >= 0 && atom_hydrogens != hydrogens) return false;
  const auto is = [](const model::Atom& atom, int16_t e, int8_t aromatic) {
    return atom.element == e && (aromatic < 0 || atom.properties.is_aromatic == (aromatic == 1));
  };
  if (element >= 0 && !is(topology.atoms()[a], element, aromatic)) return false;
  for (const auto& [e, aromatic_neighbour] : neighbours)
    if (std::none_of(row.begin(), row.end(), [&](const model::AdjacencyEntry& n) {
          return is(topology.atoms()[n.neighbor.value], e, aromatic_neighbour);
        }))
      return false;
  return true;
}

RowPlan RowPlan::of(const std::vector<std::shared_ptr<const search::CompiledQuery>>& patterns) {
  RowPlan plan;
  plan.by_kind_.resize(2 * ElementSet().size());
  while (plan.compiled_rows < patterns.size() && patterns[plan.compiled_rows]) ++plan.compiled_rows;
  for (size_t r = 0; r < plan.compiled_rows; ++r) {
    const search::CompiledQuery& pattern = *patterns[r];
    const FirstAtomScreen& screen = plan.screens.emplace_back(FirstAtomScreen::of(pattern));
    plan.rooted.push_back(search::matcher::RootedQuery::of(pattern, 0));
    ElementSet& required = plan.required.emplace_back();
    for (uint8_t e : pattern.screen.elements) required.set(e);
    for (size_t kind = 0; kind < plan.by_kind_.size(); ++kind) {
      const int16_t element = static_cast<int16_t>(kind / 2);
      const int8_t aromatic = static_cast<int8_t>(kind % 2);
      const bool element_fits = screen.element < 0 || screen.element == element;
      if (element_fits && (screen.aromatic < 0 || screen.aromatic == aromatic))
        plan.by_kind_[kind].push_back(static_cast<uint32_t>(r));
    }
  }
  return plan;
}

std::span<const uint32_t> RowPlan::rows_for(const model::Atom& atom) const {
  return by_kind_[2 * size_t{atom.element} + (atom.properties.is_aromatic ? 1 : 0)];
}

std::expected<CrippenContributions, DescriptorError> assign_contributions(
    const model::TopologyBlock& topology, const valence::ValenceCache& valences, const rings::RingInfo& rings,
    const std::vector<CrippenParameter>& parameters,
    const std::vector<std::shared_ptr<const search::CompiledQuery>>& patterns) {
  if (topology.atom_count() == 0) return CrippenContributions{};
  search::PreparedTarget facts;
  BV_TRY(prepare_target_facts(topology, valences, rings, facts));
  search::matcher::RootedSearch search(facts, descriptor_match_params());
  return assign_prepared_contributions(search, parameters, patterns);
}

std::expected<CrippenContributions, DescriptorError> assign_prepared_contributions(
    search::matcher::RootedSearch& search, const std::vector<CrippenParameter>& parameters,
    const std::vector<std::shared_ptr<const search::CompiledQuery>>& patterns) {
  const search::PreparedTarget& facts = search.facts();
  const model::TopologyBlock& topology = *facts.target.topology;
  const size_t n = topology.atom_count();
  CrippenContributions out{std::vector<double>(n, 0.0), std::vector<double>(n, 0.0)};
  if (n == 0) return out;
  std::optional<RowPlan> own_plan;
  if (&patterns != &compile_crippen_patterns()) own_plan = RowPlan::of(patterns);
  const RowPlan& plan = own_plan ? *own_plan : embedded_row_plan();
  const size_t rows = std::min(parameters.size(), patterns.size());
  const ElementSet present = elements_of(topology);
  bool unassigned = false;
  for (uint32_t a = 0; a < n; ++a) {
    const int32_t hydrogens = total_hydrogens(facts, a);
    bool assigned = false;
    for (uint32_t r : plan.rows_for(topology.atoms()[a])) {
      if (r >= rows) break;
      if ((plan.required[r] & ~present).any() || !plan.screens[r].admits(topology, a, hydrogens)) continue;
      auto found = search.occurs_at(plan.rooted[r], a);
      if (!found)
        return std::unexpected(DescriptorError::Search{
            std::string(kColdKernel), DescriptorSearchError::Match{std::move(found.error())}});
      if (!*found) continue;
      out.logp[a] = parameters[r].logp;
      out.mr[a] = parameters[r].mr;
      assigned = true;
      break;
    }
    unassigned = unassigned || !assigned;
  }
  // An atom no compiled row typed reaches the row that did not compile.
  if (unassigned && plan.compiled_rows < rows)
    return std::unexpected(
        DescriptorError::MissingCrippenDefaultPattern{static_cast<uint32_t>(plan.compiled_rows)});
  return out;
}

std::expected<CrippenContributions, DescriptorError> assign_contributions_row_by_row(
    const model::TopologyBlock& topology, const valence::ValenceCache& valences, const rings::RingInfo& rings,
    const std::vector<CrippenParameter>& parameters,
    const std::vector<std::shared_ptr<const search::CompiledQuery>>& patterns) {
  const size_t n = topology.atom_count();
  CrippenContributions out{std::vector<double>(n, 0.0), std::vector<double>(n, 0.0)};
  if (n == 0) return out;
  search::PreparedTarget facts;
  BV_TRY(prepare_target_facts(topology, valences, rings, facts));
  // Every permutation of a match is listed, without a cap on their number,
  // so every atom that can stand first in a pattern is reached.
  search::SubstructMatchParams params = descriptor_match_params(0);
  params.uniquify = false;
  std::vector<bool> assigned(n, false);
  size_t left = n;
  const size_t rows = std::min(parameters.size(), patterns.size());
  for (size_t r = 0; r < rows && left > 0; ++r) {
    if (!patterns[r])
      return std::unexpected(DescriptorError::MissingCrippenDefaultPattern{static_cast<uint32_t>(r)});
    auto maps = search::matcher::substruct_atom_maps_compiled(facts, *patterns[r], params);
    if (!maps)
      return std::unexpected(DescriptorError::Search{std::string(kColdKernel),
                                                     DescriptorSearchError::Match{std::move(maps.error())}});
    for (const std::vector<int64_t>& m : *maps) {
      if (m.empty() || m[0] < 0 || static_cast<size_t>(m[0]) >= n) continue;
      const size_t a = static_cast<size_t>(m[0]);
      if (assigned[a]) continue;
      assigned[a] = true;
      --left;
      out.logp[a] = parameters[r].logp;
      out.mr[a] = parameters[r].mr;
    }
  }
  return out;
}

std::expected<CrippenContributions, DescriptorError> crippen_contributions(
    const model::TopologyBlock& topology, const valence::ValenceCache& valences, const rings::RingInfo& rings,
    bool force, DescriptorQueryCache& cache) {
  const size_t n = topology.atom_count();
  if (!force && cache.crippen_logp_contributions) {
    if (!cache.crippen_mr_contributions)
      return std::unexpected(DescriptorError::MissingCrippenMrContributions{"crippen_contributions"});
    if (cache.crippen_logp_contributions->size() == n && cache.crippen_mr_contributions->size() == n)
      return CrippenContributions{*cache.crippen_logp_contributions, *cache.crippen_mr_contributions};
  }
  auto out =
      assign_contributions(topology, valences, rings, parse_crippen_parameters(), compile_crippen_patterns());
  if (!out) return out;
  cache.crippen_logp_contributions = out->logp;
  cache.crippen_mr_contributions = out->mr;
  return out;
}

std::expected<CrippenContributions, DescriptorError> contributions_on_hydrogen_copy(
    const model::TopologyBlock& topology, const model::CoordinateBlock& coordinates,
    const model::properties::MoleculeProperties& properties, const rings::RingInfo& rings) {
  constexpr std::string_view kName = "crippen_totals";
  auto added = hydrogens::add_hs_checked(topology.clone(), coordinates, properties, hydrogens::AddHsParams{});
  if (!added) return std::unexpected(DescriptorError::Hydrogens{std::string(kName), std::move(added.error())});
  // The added hydrogens come after the existing atoms and bonds and lie in
  // no ring, so the input's ring lists hold for the copy.
  const model::TopologyBlock& copy = added->topology;
  auto copy_rings = rings::RingInfo::from_ring_lists(copy.atom_count(), copy.bond_count(),
                                                     rings.atom_rings.to_table(), rings.bond_rings.to_table());
  if (!copy_rings)
    return std::unexpected(DescriptorError::Ring{std::string(kName), std::move(copy_rings.error())});
  auto copy_valences = valence::update_property_cache_lenient(copy);
  if (!copy_valences)
    return std::unexpected(DescriptorError::Unsupported{std::string(kName), copy_valences.error().message()});
  DescriptorQueryCache fresh;
  return crippen_contributions(copy, *copy_valences, *copy_rings, true, fresh);
}

std::expected<CrippenTotals, DescriptorError> crippen_totals(
    const model::TopologyBlock& topology, const model::CoordinateBlock& coordinates,
    const model::properties::MoleculeProperties& properties, const valence::ValenceCache& valences,
    const rings::RingInfo& rings, bool include_hydrogens, bool force, DescriptorQueryCache& cache) {
  constexpr std::string_view kName = "crippen_totals";
  if (!force && cache.crippen_logp_total) {
    if (!cache.crippen_mr_total)
      return std::unexpected(DescriptorError::MissingCrippenMr{std::string(kName)});
    return CrippenTotals{*cache.crippen_logp_total, *cache.crippen_mr_total};
  }
  auto sum = [](const CrippenContributions& c) {
    CrippenTotals t;
    for (double v : c.logp) t.logp += v;
    for (double v : c.mr) t.molar_refractivity += v;
    return t;
  };
  CrippenTotals totals;
  if (!include_hydrogens) {
    auto c = crippen_contributions(topology, valences, rings, force, cache);
    if (!c) return std::unexpected(std::move(c.error()));
    totals = sum(*c);
  } else {
    auto c = contributions_with_implicit_hydrogens(topology, properties, rings, parse_crippen_parameters(),
                                                   compile_crippen_patterns(),
                                                   embedded_implicit_hydrogen_rows());
    if (!c) c = contributions_on_hydrogen_copy(topology, coordinates, properties, rings);
    if (!*c) return std::unexpected(std::move(c->error()));
    totals = sum(**c);
  }
  cache.crippen_logp_total = totals.logp;
  cache.crippen_mr_total = totals.molar_refractivity;
  return totals;
}

}  // namespace brevantis::descriptors::crippen
