#pragma once

// Per target, what searches found about the fragments they were run for,
// remembered up to isomorphism. Growth meets the same fragment again along
// other paths, and, in a symmetric or repetitive query, fragments that are
// copies of one another on other atoms. While the final mapping check looks
// at nothing but the fragment (see `mapping_check_is_inherited`), whether a
// target holds a fragment depends only on its shape and on which table
// rows its atoms and bonds have: two fragments that correspond atom for
// atom and bond for bond with equal rows share their verdict, and a
// mapping of one, carried over the correspondence, is a mapping of the
// other. One search answers for all of them.

#include <cstdint>
#include <optional>
#include <span>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "mcs/mapping.hpp"
#include "mcs/params.hpp"
#include "mcs/seed.hpp"
#include "mcs/tables.hpp"
#include "mcs/words_hash.hpp"

namespace brevantis::mcs {

class FragmentMemo {
 public:
  // Until `remember_shapes`, only the bond sets of missing fragments are
  // remembered.
  FragmentMemo(const McsInputView& query, std::span<const McsMatchTables> tables);
  // From now on fragments are remembered by shape too. The labels come
  // from the query's rows in the tables (one per target): atoms (bonds)
  // whose rows agree in every table share a label.
  void remember_shapes();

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
    friend class FragmentMemo;
    const McsSeed& fragment_;
    std::vector<uint64_t> bonds_;
    std::optional<Shape> shape_;
    // The target whose lookup by shape found nothing last, so that what is
    // then remembered for it needs no second look.
    size_t unknown_in_ = SIZE_MAX;
  };

  enum class Known : uint8_t { Nothing, Missing, Held };
  struct Lookup {
    Known known = Known::Nothing;
    // When held: (seed position, target atom) in position order.
    MappingPairs pairs;
  };

  Lookup lookup(size_t target, Probe& probe) const;
  void remember_missing(size_t target, Probe& probe);
  void remember_held(size_t target, Probe& probe, const MappingPairs& pairs);
  // The bond sets remembered as missing, over all targets.
  size_t missing_count() const { return missing_count_; }

 private:
  struct Entry {
    Shape shape;
    // Per seed position of the shape, its target atom; empty when missing.
    std::vector<size_t> image;
    bool held = false;
  };
  struct Target {
    std::unordered_set<std::vector<uint64_t>, WordsHash> missing_bond_sets;
    std::unordered_map<uint64_t, std::vector<Entry>> entries;
  };

  Shape shape_of(const McsSeed& fragment) const;
  const Shape& shape(Probe& probe) const;
  const Entry* find(const Target& t, const Shape& shape, std::vector<uint32_t>& correspondence) const;
  static bool correspond(const Shape& a, const Shape& b, std::vector<uint32_t>& image);

  const McsInputView& query_;
  std::span<const McsMatchTables> tables_;
  bool shapes_ = false;
  std::vector<uint32_t> atom_labels_;
  std::vector<uint32_t> bond_labels_;
  std::vector<Target> targets_;
  size_t missing_count_ = 0;
};

}  // namespace brevantis::mcs
