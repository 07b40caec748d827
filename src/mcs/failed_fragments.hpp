#pragma once

// Per target, the fragments that it was searched for and did not hold,
// remembered up to isomorphism. Growth meets the same fragment again along
// other paths, and, in a symmetric or repetitive query, fragments that are
// copies of one another on other atoms. While the final mapping check looks
// at nothing but the fragment (see `mapping_check_is_inherited`), whether a
// target holds a fragment depends only on its shape and on which table
// rows its atoms and bonds have: two fragments that correspond atom for
// atom and bond for bond with equal rows share their verdict, and one
// search answers for both.

#include <cstdint>
#include <optional>
#include <span>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "mcs/params.hpp"
#include "mcs/seed.hpp"
#include "mcs/tables.hpp"

namespace brevantis::mcs {

class FailedFragments {
 public:
  // The labels come from the query's rows in `tables` (one per target):
  // atoms (bonds) whose rows agree in every table share a label.
  FailedFragments(const McsInputView& query, std::span<const McsMatchTables> tables);

  // A fragment by seed position: each atom's refined colour, and its
  // neighbours with the bond label.
  struct Shape {
    std::vector<uint64_t> colours;
    std::vector<uint32_t> offsets;
    std::vector<std::pair<uint32_t, uint32_t>> neighbours;
    uint64_t key = 0;
  };

  // One fragment as the memo reads it while its targets are tried in turn:
  // its bond set, and its shape only once the bond set is not enough.
  class Probe {
   public:
    explicit Probe(const McsSeed& fragment);

   private:
    friend class FailedFragments;
    const McsSeed& fragment_;
    std::vector<uint64_t> bonds_;
    std::optional<Shape> shape_;
  };

  // Whether `target` was found not to hold the probe's fragment or one of
  // its shape.
  bool contains(size_t target, Probe& probe) const;
  void insert(size_t target, Probe& probe);
  // The fragments held, one per shape and target.
  size_t size() const { return count_; }

 private:
  struct BondSetHash {
    size_t operator()(const std::vector<uint64_t>& bits) const;
  };
  struct Held {
    std::unordered_set<std::vector<uint64_t>, BondSetHash> bond_sets;
    std::unordered_map<uint64_t, std::vector<Shape>> shapes;
  };

  Shape shape_of(const McsSeed& fragment) const;
  const Shape& shape(Probe& probe) const;
  bool holds_shape(const Held& held, const Shape& shape) const;
  static bool same_shape(const Shape& a, const Shape& b);

  std::vector<uint32_t> atom_labels_;
  std::vector<uint32_t> bond_labels_;
  // Per target.
  std::vector<Held> held_;
  size_t count_ = 0;
};

}  // namespace brevantis::mcs
