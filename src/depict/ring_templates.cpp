/*
 * Turns a text table into ring templates, one SMARTS query per line, grouped by atom count. A line
 * is parsed, its query atoms and bonds are reduced to plain ones, a topology is built from those,
 * and ring families are searched on that topology. The first step that fails ends the whole load
 * with an error carrying the row index.
 */
#include "depict/ring_templates.hpp"

#include <utility>

#include "diagnostics/try.hpp"
#include "model/topology.hpp"
#include "rings/ring_errors.hpp"
#include "rings/ring_families.hpp"
#include "rings/ring_graph_view.hpp"
#include "smarts/parse.hpp"

extern "C" const unsigned char brevantis_ring_template_text[];
extern "C" const size_t brevantis_ring_template_text_size;

namespace brevantis::depict {

namespace {

using TE = Coordinate2DTemplateError;

std::expected<RingTemplate, TE> load_row(std::string_view line, size_t index) {
  auto query = smarts::from_smarts_with_params(line, smarts::SmartsParseParams{});
  if (!query) return std::unexpected(TE(TE::InvalidDefaultRow{index, std::move(query).error()}));
  std::vector<model::Atom> atoms;
  atoms.reserve(query->atoms.size());
  for (const model::query::QueryAtom& q : query->atoms) {
    auto atom = q.to_carrier_atom();
    if (!atom) return std::unexpected(TE(TE::NonElementIdentity{index, std::move(atom).error()}));
    atoms.push_back(std::move(*atom));
  }
  std::vector<model::Bond> bonds;
  bonds.reserve(query->bonds.size());
  for (const model::query::QueryBond& b : query->bonds) bonds.push_back(b.bond);
  auto topology = model::TopologyBlock::from_parts(std::move(atoms), std::move(bonds), {}, {});
  if (!topology) return std::unexpected(TE(TE::InvalidTopology{index, std::move(topology).error()}));
  // The ring info is sized from the topology's own counts before the search below receives it. The
  // topology only serves this step: the result keeps the query and the ring info.
  rings::RingInfo info =
      rings::RingInfo::new_(rings::RingFindType::Other, topology->atom_count(), topology->bond_count());
  if (auto found = rings::find_ring_families(rings::RingGraphView::of_topology(*topology), info, true, false);
      !found) {
    return std::unexpected(TE(TE::RingInitialization{index, std::move(found).error()}));
  }
  return RingTemplate{std::move(*query), std::move(info)};
}

}  // namespace

std::string_view ring_template_table() {
  return std::string_view(reinterpret_cast<const char*>(brevantis_ring_template_text),
                          brevantis_ring_template_text_size);
}

std::expected<RingTemplateLibrary, TE> load_ring_templates() { return load_ring_templates_from(ring_template_table()); }

std::expected<RingTemplateLibrary, TE> load_ring_templates_from(std::string_view table) {
  RingTemplateLibrary library;
  size_t index = 0;
  while (!table.empty()) {
    const size_t end = table.find('\n');
    std::string_view line = table.substr(0, end);
    // On a last line without a newline `end` is npos, and npos + 1 would wrap to 0 and never
    // shorten the table. A final newline adds no row, but a blank line in the middle is loaded as
    // an empty row.
    table.remove_prefix(end == std::string_view::npos ? table.size() : end + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    RingTemplate row = BV_TRY(load_row(line, index));
    // The count is read first because the next line moves `row` away.
    const auto count = static_cast<uint32_t>(row.query.atoms.size());
    library.by_atom_count[count].push_back(std::move(row));
    ++index;
  }
  return library;
}

}  // namespace brevantis::depict
