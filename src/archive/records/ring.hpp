#pragma once

// Archived ring information and the ring decomposition behind its ring
// families. The decoders check the encoding only; whether the tables agree
// with each other and with the molecule is judged when the model is rebuilt.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "archive/records/value_codec.hpp"
#include "model/bond.hpp"

namespace brevantis::rings {
class RingInfo;
}  // namespace brevantis::rings
namespace brevantis::ringdecomposer {
struct KeptDecomposition;
}  // namespace brevantis::ringdecomposer

namespace brevantis::archive::records {

using IndexRows = std::vector<std::vector<uint64_t>>;
using EdgeEnds = std::array<uint64_t, 2>;

struct RdlGraph {
  uint64_t node_count = 0;
  // Lower node first, as the decomposition graph stores them.
  std::vector<EdgeEnds> edges;

  static constexpr std::string_view type_name = "RdlGraph";
  static constexpr auto fields() { return std::tuple{field<&RdlGraph::node_count>(0), field<&RdlGraph::edges>(1)}; }
  BV_RECORD_CODERS(RdlGraph);
  bool operator==(const RdlGraph&) const = default;
};

struct RdlFamily {
  uint64_t weight = 0;
  uint64_t root = 0;
  uint64_t p = 0;
  uint64_t q = 0;
  std::optional<uint64_t> x;
  std::vector<bool> prototype;
  bool relevant = false;

  static constexpr std::string_view type_name = "RdlFamily";
  static constexpr auto fields() {
    using F = RdlFamily;
    return std::tuple{field<&F::weight>(0), field<&F::root>(1),      field<&F::p>(2),       field<&F::q>(3),
                      field<&F::x>(4),      field<&F::prototype>(5), field<&F::relevant>(6)};
  }
  BV_RECORD_CODERS(RdlFamily);
  bool operator==(const RdlFamily&) const = default;
};

struct RdlComponent {
  RdlGraph graph;
  std::vector<uint64_t> original_nodes;
  std::vector<uint64_t> original_edges;
  std::vector<std::vector<std::optional<uint64_t>>> predecessor;
  std::vector<std::vector<std::optional<uint64_t>>> distance;
  std::vector<std::vector<bool>> reachable;
  std::vector<IndexRows> directed_paths;
  std::vector<RdlFamily> cycle_families;
  std::vector<uint64_t> prototype_counts;
  std::vector<std::vector<std::vector<bool>>> relations;
  IndexRows urfs;

  static constexpr std::string_view type_name = "RdlComponent";
  static constexpr auto fields() {
    using C = RdlComponent;
    return std::tuple{field<&C::graph>(0),          field<&C::original_nodes>(1),   field<&C::original_edges>(2),
                      field<&C::predecessor>(3),    field<&C::distance>(4),         field<&C::reachable>(5),
                      field<&C::directed_paths>(6), field<&C::cycle_families>(7),   field<&C::prototype_counts>(8),
                      field<&C::relations>(9),      field<&C::urfs>(10)};
  }
  BV_RECORD_CODERS(RdlComponent);
  bool operator==(const RdlComponent&) const = default;
};

struct RdlRecord {
  RdlGraph graph;
  IndexRows urf_nodes;
  IndexRows urf_edges;
  // The count's binary64 bit pattern, not its integer value.
  uint64_t relevant_cycle_count = 0;
  std::vector<RdlComponent> components;

  // The record of a decomposition kept by `info`, whose families it
  // describes, over the graph of the molecule of `bonds` it was computed
  // on: that graph and the record's families are written as the
  // decomposition's own. Absent when the molecule's graph is not the
  // decomposition's or a family bond is not one of its edges.
  static std::optional<RdlRecord> from_decomposition(const ringdecomposer::KeptDecomposition& d,
                                                     const rings::RingInfo& info,
                                                     std::span<const model::Bond> bonds);

  static constexpr std::string_view type_name = "RdlRecord";
  static constexpr auto fields() {
    using R = RdlRecord;
    return std::tuple{field<&R::graph>(0), field<&R::urf_nodes>(1), field<&R::urf_edges>(2),
                      field<&R::relevant_cycle_count>(3), field<&R::components>(4)};
  }
  BV_RECORD_CODERS(RdlRecord);
  bool operator==(const RdlRecord&) const = default;
};

// The ring information's find-type code, carried unchanged.
enum class RingFindRecord : uint8_t { Other = 0, Fast, Sssr, SymmetrizedSssr };

template <>
struct EnumRecordTraits<RingFindRecord> {
  static constexpr std::string_view name = "RingFindRecord";
  static constexpr bool valid(uint8_t v) { return v < 4; }
};

struct RingRecord {
  bool initialized = false;
  RingFindRecord find_type = RingFindRecord::Other;
  uint64_t atom_count = 0;
  uint64_t bond_count = 0;
  IndexRows atom_rings;
  IndexRows bond_rings;
  IndexRows atom_ring_families;
  IndexRows bond_ring_families;
  std::optional<uint64_t> relevant_cycle_count;
  std::vector<std::vector<bool>> fused_rings;
  std::vector<uint64_t> num_fused_bonds;
  std::optional<RdlRecord> decomposition;
  std::optional<IndexRows> atom_members;
  std::optional<IndexRows> bond_members;

  // The decomposition is recorded only when asked for (its tables hold the
  // square of each ring system's size) and when the record's families are
  // its own; `bonds` are those of the molecule the record belongs to.
  static RingRecord from_ring_info(const rings::RingInfo& info, std::span<const model::Bond> bonds,
                                   bool with_decomposition = true);

  static constexpr std::string_view type_name = "RingRecord";
  static constexpr auto fields() {
    using R = RingRecord;
    return std::tuple{field<&R::initialized>(0),
                      field<&R::find_type>(1),
                      field<&R::atom_count>(2),
                      field<&R::bond_count>(3),
                      field<&R::atom_rings>(4),
                      field<&R::bond_rings>(5),
                      field<&R::atom_ring_families>(6),
                      field<&R::bond_ring_families>(7),
                      field<&R::relevant_cycle_count>(8),
                      field<&R::fused_rings>(9),
                      field<&R::num_fused_bonds>(10),
                      field<&R::decomposition>(11, Presence::Defaulted),
                      field<&R::atom_members>(12, Presence::Defaulted),
                      field<&R::bond_members>(13, Presence::Defaulted)};
  }
  BV_RECORD_CODERS(RingRecord);
  // The slot of the derived state: absent, or one record.
  static void encode_wire(WireWriter& w, const std::optional<RingRecord>& slot);
  static Result<std::optional<RingRecord>> decode_wire(WireReader& rd);
  static Result<std::optional<RingRecord>> decode_storage(StorageReader& rd);
  bool operator==(const RingRecord&) const = default;
};

}  // namespace brevantis::archive::records
