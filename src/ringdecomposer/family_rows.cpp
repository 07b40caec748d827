/*
 * Gathers separate families into one table and copies them back out, keeping their order.
 */
#include "ringdecomposer/family_rows.hpp"

namespace brevantis::ringdecomposer {

FamilyRows::FamilyRows(const std::vector<RingFamily>& families) {
  // Summing first lets one reserve cover all rows: two families of 6 nodes and 6 edges give ids =
  // 24.
  size_t ids = 0;
  for (const RingFamily& f : families) ids += f.nodes.size() + f.edges.size();
  reserve(families.size(), ids);
  for (const RingFamily& f : families) push_back(f);
}

void FamilyRows::fit_storage() { rows_ = containers::FlatRows<uint32_t>(rows_.offsets(), rows_.values()); }

std::vector<RingFamily> FamilyRows::to_families() const {
  std::vector<RingFamily> out;
  out.reserve(size());
  for (const RingFamilyView f : *this) {
    out.push_back({{f.nodes.begin(), f.nodes.end()}, {f.edges.begin(), f.edges.end()}});
  }
  return out;
}

}  // namespace brevantis::ringdecomposer
