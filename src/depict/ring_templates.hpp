#pragma once

// The ring-system drawings a 2D layout may take over instead of building a
// ring system from regular polygons: an embedded table of SMARTS queries
// with one coordinate block each, read afresh by every layout that asks for
// it.

#include <cstdint>
#include <expected>
#include <map>
#include <string_view>
#include <vector>

#include "depict/depict_errors.hpp"
#include "model/query/query_graph.hpp"
#include "rings/ring_info.hpp"

namespace brevantis::depict {

struct RingTemplate {
  model::query::QueryGraph query;  // its first conformer is the drawing
  rings::RingInfo ring_info;
};

// Templates by atom count, each list in table order.
struct RingTemplateLibrary {
  std::map<uint32_t, std::vector<RingTemplate>> by_atom_count;

  const std::vector<RingTemplate>* with_atom_count(size_t count) const {
    const auto it = by_atom_count.find(static_cast<uint32_t>(count));
    return it == by_atom_count.end() ? nullptr : &it->second;
  }
  size_t size() const {
    size_t n = 0;
    for (const auto& [count, list] : by_atom_count) n += list.size();
    return n;
  }
};

// The embedded table.
std::string_view ring_template_table();

std::expected<RingTemplateLibrary, Coordinate2DTemplateError> load_ring_templates();
// One template per line of `table`; the first failing line (counted from 0)
// ends the loading.
std::expected<RingTemplateLibrary, Coordinate2DTemplateError> load_ring_templates_from(std::string_view table);

}  // namespace brevantis::depict
