#pragma once

// What a run of a reaction is given besides the reaction: the reactants as
// it sees them, its limits and the coordinates to carry.

#include <cstdint>
#include <optional>
#include <vector>

#include "model/coordinates.hpp"
#include "model/topology.hpp"
#include "rings/ring_info.hpp"
#include "valence/valence_cache.hpp"

namespace brevantis::reactions::run {

// Which stored conformer of a reactant a run copies into its products.
class ReactionCoordinateSelection {
 public:
  enum class Kind : uint8_t { Auto = 0, TwoD, ThreeD };

  static ReactionCoordinateSelection auto_() { return {Kind::Auto, 0}; }
  static ReactionCoordinateSelection two_d(uint64_t id) { return {Kind::TwoD, id}; }
  static ReactionCoordinateSelection three_d(uint64_t id) { return {Kind::ThreeD, id}; }

  Kind kind() const { return kind_; }
  std::optional<uint64_t> id() const { return kind_ == Kind::Auto ? std::nullopt : std::optional(id_); }
  bool is_auto() const { return kind_ == Kind::Auto; }
  bool is_2d() const { return kind_ == Kind::TwoD; }
  bool is_3d() const { return kind_ == Kind::ThreeD; }
  bool operator==(const ReactionCoordinateSelection&) const = default;

 private:
  ReactionCoordinateSelection(Kind kind, uint64_t id) : kind_(kind), id_(id) {}
  Kind kind_;
  uint64_t id_;
};

struct ReactionRunParams {
  // Bounds the matches kept per reactant template and the combinations
  // built; 0: no limit.
  uint32_t max_products = 1000;
  // Empty: automatic for every reactant; otherwise one per reactant.
  std::vector<ReactionCoordinateSelection> coordinate_selections;
  // Product atoms take the user properties they lack from their reactant atoms.
  bool copy_atom_properties = false;
};

// One reactant as a run reads it; borrowed. Ring information and valences
// are used when the molecule already holds them.
struct ReactantView {
  const model::TopologyBlock* topology = nullptr;
  const model::CoordinateBlock* coordinates = nullptr;
  const rings::RingInfo* ring_info = nullptr;
  const valence::ValenceCache* valences = nullptr;

  size_t atom_count() const { return topology->atom_count(); }
};

}  // namespace brevantis::reactions::run
