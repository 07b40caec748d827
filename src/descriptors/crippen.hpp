#pragma once

// Wildman-Crippen logP and molar refractivity: each atom takes the values
// of the first row of the embedded atom-type table whose pattern matches
// with that atom as the pattern's first atom.

#include <bitset>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "descriptors/descriptor_errors.hpp"
#include "descriptors/query_cache.hpp"
#include "model/coordinates.hpp"
#include "model/properties/molecule_properties.hpp"
#include "model/topology.hpp"
#include "rings/ring_info.hpp"
#include "search/compiled_query.hpp"
#include "search/rooted_rows.hpp"
#include "search/target.hpp"
#include "valence/valence_cache.hpp"

namespace brevantis::descriptors {

struct CrippenTotals {
  double logp = 0.0;
  double molar_refractivity = 0.0;
  bool operator==(const CrippenTotals&) const = default;
};

namespace crippen {

struct CrippenParameter {
  std::string label;
  std::string smarts;
  double logp = 0.0;
  double mr = 0.0;
  uint32_t row = 0;
};

// Per atom, in atom order.
struct CrippenContributions {
  std::vector<double> logp;
  std::vector<double> mr;
};

// Parses a table text: the first line and every line starting with '#' are
// skipped; an empty logP cell reads 0, an invalid one fails; an empty or
// invalid MR cell reads 0.
std::expected<std::vector<CrippenParameter>, DescriptorError> parse_crippen_table(std::string_view text);
// One compiled query per data row, absent where the row's SMARTS did not
// parse.
std::vector<std::shared_ptr<const search::CompiledQuery>> compile_crippen_table(std::string_view text);

// One row's SMARTS compiled as the table compiles it; null when it does not
// parse.
std::shared_ptr<const search::CompiledQuery> compile_crippen_pattern(std::string_view smarts);

// The process-wide lists of the embedded table, built once.
const std::vector<CrippenParameter>& parse_crippen_parameters();
const std::vector<std::shared_ptr<const search::CompiledQuery>>& compile_crippen_patterns();

// What a row's first pattern atom requires of every target atom it maps
// to, read from the compiled query's own screen: an element (-1: any), an
// aromaticity (-1: either) and at least as many neighbours as it has in the
// pattern; and the total hydrogen count (-1: any) a hydrogen-count leaf
// that its predicate requires names. It
// assumes what that screen assumes: targets without element overrides or
// query rows, with rings and valences at hand.
struct FirstAtomScreen {
  int16_t element = -1;
  int8_t aromatic = -1;
  uint32_t degree = 0;
  int32_t hydrogens = -1;
  // The element and aromaticity (-1: either) of each pattern neighbour of
  // the first atom that names one: the atom needs a neighbour of each.
  std::vector<std::pair<int16_t, int8_t>> neighbours;

  static FirstAtomScreen of(const search::CompiledQuery& pattern);
  // `hydrogens`: the atom's total hydrogen count, implicit and explicit
  // ones and hydrogen neighbours, as a hydrogen-count leaf counts them;
  // -1 when unknown, which the screen then admits.
  bool admits(const model::TopologyBlock& topology, uint32_t atom, int32_t hydrogens) const;
};

// Elements by atomic number.
using ElementSet = std::bitset<256>;

// A table made ready for assigning, once per table: per row its first-atom
// screen, its pattern rooted at the first atom and the elements its pattern
// requires; per element and aromaticity the rows whose first atom may be
// such an atom, in table order, up to the first row that did not compile.
struct RowPlan {
  std::vector<FirstAtomScreen> screens;
  std::vector<search::matcher::RootedQuery> rooted;
  std::vector<ElementSet> required;
  // The number of rows before the first that did not compile.
  size_t compiled_rows = 0;

  // `patterns` must outlive the plan.
  static RowPlan of(const std::vector<std::shared_ptr<const search::CompiledQuery>>& patterns);
  std::span<const uint32_t> rows_for(const model::Atom& atom) const;

 private:
  // Index: element * 2 + aromatic.
  std::vector<std::vector<uint32_t>> by_kind_;
};

// Assigns each atom the first row that matches with the atom first. An atom
// tries only the rows its element and aromaticity admit, and of those only
// the rows whose required elements the molecule holds and whose first-atom
// screen admits it.
std::expected<CrippenContributions, DescriptorError> assign_contributions(
    const model::TopologyBlock& topology, const valence::ValenceCache& valences, const rings::RingInfo& rings,
    const std::vector<CrippenParameter>& parameters,
    const std::vector<std::shared_ptr<const search::CompiledQuery>>& patterns);

// The matcher's facts of a target with these valences and rings.
std::expected<void, DescriptorError> prepare_target_facts(const model::TopologyBlock& topology,
                                                          const valence::ValenceCache& valences,
                                                          const rings::RingInfo& rings,
                                                          search::PreparedTarget& facts);

// `assign_contributions` on the target of a search made beforehand.
std::expected<CrippenContributions, DescriptorError> assign_prepared_contributions(
    search::matcher::RootedSearch& search, const std::vector<CrippenParameter>& parameters,
    const std::vector<std::shared_ptr<const search::CompiledQuery>>& patterns);

// The same rule without the screen: every row matched against the whole
// target, every mapping listed. The reference the screened assignment is
// checked against.
std::expected<CrippenContributions, DescriptorError> assign_contributions_row_by_row(
    const model::TopologyBlock& topology, const valence::ValenceCache& valences, const rings::RingInfo& rings,
    const std::vector<CrippenParameter>& parameters,
    const std::vector<std::shared_ptr<const search::CompiledQuery>>& patterns);

// The per-atom values, from the cache when it holds both vectors of the
// current length (unless `force`); stored in the cache.
std::expected<CrippenContributions, DescriptorError> crippen_contributions(
    const model::TopologyBlock& topology, const valence::ValenceCache& valences, const rings::RingInfo& rings,
    bool force, DescriptorQueryCache& cache);

// The embedded table's values on a copy whose hydrogen counts are atoms:
// the atoms first, then the hydrogens in the order they are appended.
std::expected<CrippenContributions, DescriptorError> contributions_on_hydrogen_copy(
    const model::TopologyBlock& topology, const model::CoordinateBlock& coordinates,
    const model::properties::MoleculeProperties& properties, const rings::RingInfo& rings);

// The totals; with `include_hydrogens` the values of the hydrogen-adding
// copy, taken without the copy where the table and the molecule allow it. A cached total is returned unless `force`, whatever
// `include_hydrogens` says.
std::expected<CrippenTotals, DescriptorError> crippen_totals(
    const model::TopologyBlock& topology, const model::CoordinateBlock& coordinates,
    const model::properties::MoleculeProperties& properties, const valence::ValenceCache& valences,
    const rings::RingInfo& rings, bool include_hydrogens, bool force, DescriptorQueryCache& cache);

}  // namespace crippen
}  // namespace brevantis::descriptors
