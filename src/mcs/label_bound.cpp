/*
 * Links query and target atoms, and likewise bonds, into blocks through the match tables, once per
 * target at construction, and bounds fragment sizes from those blocks. `ceiling` counts a region's
 * members per block, caps each count by what the target has there, and picks among the per-target
 * sums by the threshold. Its scratch vectors belong to the object, so two calls on one object must
 * not overlap.
 */
#include "mcs/label_bound.hpp"

#include <algorithm>
#include <functional>
#include <numeric>

namespace brevantis::mcs {
namespace {

// Components over `left + right` nodes, the right ones after the left; per
// left node its component and per component its count of right nodes.
class Components {
 public:
  Components(size_t left, size_t right) : left_(left), parent_(left + right) {
    std::iota(parent_.begin(), parent_.end(), 0);
  }

  void join(size_t l, size_t r) {
    const size_t a = find(l), b = find(left_ + r);
    if (a != b) parent_[a] = b;
  }

  void assign(std::vector<uint32_t>& block_of_left, std::vector<size_t>& right_in_block) {
    std::vector<uint32_t> id(parent_.size(), UINT32_MAX);
    block_of_left.assign(left_, 0);
    right_in_block.clear();
    // Ids follow first sight, so they index `right_in_block` without gaps. A left node that
    // nothing matches gets a block whose count stays 0 and adds nothing to a ceiling.
    auto block = [&](size_t node) {
      const size_t root = find(node);
      if (id[root] == UINT32_MAX) {
        id[root] = static_cast<uint32_t>(right_in_block.size());
        right_in_block.push_back(0);
      }
      return id[root];
    };
    for (size_t l = 0; l < left_; ++l) block_of_left[l] = block(l);
    for (size_t r = left_; r < parent_.size(); ++r) ++right_in_block[block(r)];
  }

 private:
  // Hangs each visited node on its grandparent on the way up, which keeps later lookups short
  // although `join` ignores tree sizes.
  size_t find(size_t x) {
    while (parent_[x] != x) x = parent_[x] = parent_[parent_[x]];
    return x;
  }

  size_t left_;
  std::vector<size_t> parent_;
};

size_t capped_sum(std::span<const size_t> members, const std::vector<uint32_t>& block_of,
                  const std::vector<size_t>& in_block, std::vector<size_t>& count) {
  count.assign(in_block.size(), 0);
  for (size_t m : members) ++count[block_of[m]];
  size_t sum = 0;
  // Three members in a block with 2 target atoms add 2, one member in a block with 4 adds 1: the
  // sum is 3.
  for (size_t k = 0; k < count.size(); ++k) sum += std::min(count[k], in_block[k]);
  return sum;
}

}  // namespace

LabelBound::LabelBound(const McsInputView& query, std::span<const McsInputView> targets,
                       std::span<const McsMatchTables> tables, size_t threshold)
    : threshold_(threshold) {
  const model::TopologyBlock& qm = *query.topology;
  for (size_t j = 0; j < targets.size() && j < tables.size(); ++j) {
    const model::TopologyBlock& tm = *targets[j].topology;
    const McsMatchTables& t = tables[j];
    Blocks blocks;
    Components atoms(qm.atom_count(), tm.atom_count());
    for (size_t q = 0; q < qm.atom_count(); ++q)
      for (size_t a = 0; a < tm.atom_count(); ++a)
        if (t.atoms.at(q, a)) atoms.join(q, a);
    atoms.assign(blocks.atom_block, blocks.atoms_in_block);
    Components bonds(qm.bond_count(), tm.bond_count());
    for (size_t q = 0; q < qm.bond_count(); ++q) {
      const model::Bond& qb = qm.bonds()[q];
      for (size_t b = 0; b < tm.bond_count(); ++b) {
        if (!t.bonds.at(q, b)) continue;
        const model::Bond& tb = tm.bonds()[b];
        const size_t u = qb.begin.value, v = qb.end.value, x = tb.begin.value, y = tb.end.value;
        // A bond has no direction here, so its ends may match either way round.
        if ((t.atoms.at(u, x) && t.atoms.at(v, y)) || (t.atoms.at(u, y) && t.atoms.at(v, x)))
          bonds.join(q, b);
      }
    }
    bonds.assign(blocks.bond_block, blocks.bonds_in_block);
    targets_.push_back(std::move(blocks));
  }
}

SizeCeiling LabelBound::ceiling(std::span<const size_t> atoms, std::span<const size_t> bonds) const {
  if (targets_.empty() || threshold_ == 0 || threshold_ > targets_.size()) return {};
  std::vector<size_t>& a = per_target_atoms_;
  std::vector<size_t>& b = per_target_bonds_;
  a.clear();
  b.clear();
  for (const Blocks& t : targets_) {
    a.push_back(capped_sum(atoms, t.atom_block, t.atoms_in_block, count_));
    b.push_back(capped_sum(bonds, t.bond_block, t.bonds_in_block, count_));
  }
  // A fragment that `threshold` targets hold fits within the one among them
  // that offers least.
  std::ranges::nth_element(a, a.begin() + static_cast<std::ptrdiff_t>(threshold_ - 1), std::greater<>());
  // Atoms and bonds are ranked apart, so the two limits may come from different targets. With bond
  // sums 4, 9 and 7 and threshold 2, index 1 in descending order gives 7.
  std::ranges::nth_element(b, b.begin() + static_cast<std::ptrdiff_t>(threshold_ - 1), std::greater<>());
  return {a[threshold_ - 1], b[threshold_ - 1]};
}

}  // namespace brevantis::mcs
