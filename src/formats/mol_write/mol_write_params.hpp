#pragma once
// What a MOL block is written from: the writer's parameters, the coordinate
// request built from them, the borrowed view of a molecule, and the private
// prepared copy (Kekulé bonds, wedges, chosen coordinates, valences, rings)
// that both block forms read.

#include <array>
#include <cmath>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <vector>

#include "diagnostics/try.hpp"
#include "formats/mol_write/mol_write_errors.hpp"
#include "formats/mol_write/prepared_topology.hpp"
#include "model/coordinates.hpp"
#include "model/properties/molecule_properties.hpp"
#include "model/topology.hpp"
#include "rings/ring_info.hpp"
#include "stereo/wedges/wedge_select.hpp"
#include "valence/valence_cache.hpp"

namespace brevantis::model::query {
struct QueryGraph;
}  // namespace brevantis::model::query

namespace brevantis::formats::mol_write {

struct MolCoordinateSelection {
  enum class Kind : uint8_t { Auto = 0, TwoD, ThreeD };
  Kind kind = Kind::Auto;
  uint64_t id = 0;  // for TwoD and ThreeD

  static MolCoordinateSelection auto_() { return {}; }
  static MolCoordinateSelection two_d(uint64_t id) { return {Kind::TwoD, id}; }
  static MolCoordinateSelection three_d(uint64_t id) { return {Kind::ThreeD, id}; }
  bool operator==(const MolCoordinateSelection& o) const {
    return kind == o.kind && (kind == Kind::Auto || id == o.id);
  }
};

enum class SdfFormat : uint8_t { V2000 = 0, V3000 = 1 };

struct MolBlockWriteParams {
  MolCoordinateSelection coordinate_selection;
  uint64_t precision = 6;  // decimals of V3000 coordinates
  // V3000 forces that form; V2000 lets the writer change to V3000 when the
  // molecule does not fit.
  SdfFormat format = SdfFormat::V2000;
  bool force_2d = false;
  bool include_stereo = true;
  bool kekulize = true;
  bool include_coordinates = true;
};

struct CoordinateRequest {
  enum class Mode : uint8_t { Auto = 0, TwoD, ThreeD, None };
  Mode mode = Mode::Auto;
  std::optional<uint64_t> id;

  static CoordinateRequest from_params(const MolBlockWriteParams& params);
};

// Borrowed parts of a molecule; none is ever changed.
struct MolWriteSource {
  const model::TopologyBlock* topology = nullptr;
  const model::CoordinateBlock* coordinates = nullptr;
  const model::properties::MoleculeProperties* properties = nullptr;
  // Filled for `topology` as it is (a molecule's valid cache); none:
  // computed.
  const valence::ValenceCache* valences = nullptr;
  const rings::RingInfo* rings = nullptr;  // none: created empty
  // Whether a 2D layout may be generated for a molecule without coordinates
  // (the "depict" capability); the molecule entry points grant it.
  bool allow_2d_generation = false;
  // Set when `rings` is, like `valences`, a molecule's valid cache for
  // `topology` as it is; the Kekulé copy then trusts its rings.
  bool rings_current = false;
  // The query rows of an SDF record that holds a query, one per atom and
  // bond of `topology`, which is built from them.
  const model::query::QueryGraph* query = nullptr;
};

// What one pass over the points tells: whether every coordinate is a finite
// number, and whether one lies outside the range the V2000 columns hold.
struct PointFacts {
  bool finite = true;
  bool exceed_v2000 = false;

  void add(const std::array<double, 3>& point) {
    for (const double v : point) {
      finite = finite && std::isfinite(v);
      // A NaN lies in no range, so it never counts as outside this one.
      exceed_v2000 = exceed_v2000 || v <= -10000.0 || v >= 100000.0;
    }
  }
};

struct PreparedMolBlock {
  enum class ConformerKind : uint8_t { None = 0, TwoD, ThreeD };
  PreparedTopology topology;
  // The source's coordinates, or `own_coordinates` when a layout was
  // generated for writing (the source never receives it).
  const model::CoordinateBlock* coordinates = nullptr;
  std::shared_ptr<const model::CoordinateBlock> own_coordinates;
  const model::properties::MoleculeProperties* properties = nullptr;
  // The source's valences when it has them (they are only read), else
  // `own_valences` computed for the prepared topology.
  const valence::ValenceCache* given_valences = nullptr;
  valence::ValenceCache own_valences;
  // The source's rings (the source outlives the block), or those the wedge
  // step perceived.
  stereo::wedges::WedgeRings rings;
  ConformerKind conformer_kind = ConformerKind::None;
  uint64_t conformer_id = 0;
  // One point per atom; absent when no coordinates are written. A 2D layout
  // gives z = 0.
  std::optional<std::vector<std::array<double, 3>>> points;
  // Lists that `points` is taken into when given, so that a block written
  // after another reuses the last one's; their entries are all rewritten.
  std::vector<std::array<double, 3>> point_storage;
  // Those of `points`, gathered as they were taken.
  PointFacts taken_point_facts;
  bool is_3d = false;
  // The source's query rows, checked against the topology.
  const model::query::QueryGraph* query = nullptr;
  // Per bond: whether it was aromatic before kekulization. A byte a bond, so
  // that the many bonds asked cost a load each.
  std::vector<uint8_t> aromatic_bonds;
  stereo::wedges::WedgeResult wedges;
  // Position of the selected conformer in its list of the coordinates.
  size_t conformer_index = 0;
  // The selected conformer's rows, for the wedge geometry.
  stereo::wedges::ConformerChoice conformer() const;
  bool was_aromatic(BondId bond) const {
    return bond.value < aromatic_bonds.size() && aromatic_bonds[bond.value] != 0;
  }
  const valence::ValenceCache& valences() const {
    return given_valences != nullptr ? *given_valences : own_valences;
  }
};

// The source's coordinates, which hold no 2D layout, with a generated one
// (id 0) appended and recorded in the conformer order; MissingCapability
// when the source does not allow generation.
std::expected<model::CoordinateBlock, MolWriteError> with_generated_layout(const MolWriteSource& source);

std::expected<PreparedMolBlock, MolWriteError> prepare_molecule(const MolWriteSource& source,
                                                                bool include_stereo, bool kekulize,
                                                                const CoordinateRequest& request);
// The same into `out`, so that the writers read it where it was made rather
// than after a move of all its parts. `out` is a new block except that its
// topology may hold the rows of an earlier molecule, kept for their lists:
// this molecule's rows, kekulized or not, are copied into them, so that
// their capacity is reused.
std::expected<void, MolWriteError> prepare_molecule_into(PreparedMolBlock& out, const MolWriteSource& source,
                                                         bool include_stereo, bool kekulize,
                                                         const CoordinateRequest& request);

}  // namespace brevantis::formats::mol_write
