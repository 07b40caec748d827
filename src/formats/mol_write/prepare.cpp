#include <cmath>

#include "depict/compute_2d.hpp"
#include "formats/mol_write/mol_lines.hpp"
#include "formats/mol_write/mol_write_params.hpp"
#include "kekulize/kekulize.hpp"
#include "model/query/query_graph.hpp"
#include "scratch/scratch_lease.hpp"
#include "valence/valence.hpp"

namespace brevantis::formats::mol_write {
namespace {

using Mode = CoordinateRequest::Mode;
using Kind = PreparedMolBlock::ConformerKind;

// The lists of the last kekulized copy's valences, kept per thread.
struct KeptValences {
  valence::ValenceCache lists;
};

struct Selection {
  Kind kind = Kind::None;
  size_t index = 0;
};

template <class List>
std::optional<size_t> find_id(const List& list, uint64_t id) {
  for (size_t i = 0; i < list.size(); ++i) {
    if (list[i].id == id) return i;
  }
  return std::nullopt;
}

std::expected<Selection, MolWriteError> select_conformer(const model::CoordinateBlock& coords,
                                                         const CoordinateRequest& request) {
  const size_t n2 = coords.conformers_2d.size();
  const size_t n3 = coords.conformers_3d.size();
  switch (request.mode) {
    case Mode::None:
      return Selection{};
    case Mode::Auto:
      if (n2 == 1 && n3 == 0) return Selection{Kind::TwoD, 0};
      if (n2 == 0 && n3 == 1) return Selection{Kind::ThreeD, 0};
      if (n2 == 0 && n3 == 0) return Selection{};
      return std::unexpected(MolWriteError::AmbiguousCoordinates{n2, n3});
    case Mode::TwoD:
      if (request.id) {
        if (auto i = find_id(coords.conformers_2d, *request.id)) return Selection{Kind::TwoD, *i};
        return std::unexpected(
            MolWriteError::MissingCoordinate{model::CoordinateDimension::TwoD, *request.id});
      }
      if (n2 == 0)
        return std::unexpected(MolWriteError::MissingCoordinate{model::CoordinateDimension::TwoD, 0});
      if (n2 > 1) return std::unexpected(MolWriteError::AmbiguousCoordinates{n2, 0});
      return Selection{Kind::TwoD, 0};
    case Mode::ThreeD:
      if (request.id) {
        if (auto i = find_id(coords.conformers_3d, *request.id)) return Selection{Kind::ThreeD, *i};
        return std::unexpected(
            MolWriteError::MissingCoordinate{model::CoordinateDimension::ThreeD, *request.id});
      }
      if (n3 == 0)
        return std::unexpected(MolWriteError::MissingCoordinate{model::CoordinateDimension::ThreeD, 0});
      if (n3 > 1) return std::unexpected(MolWriteError::AmbiguousCoordinates{0, n3});
      return Selection{Kind::ThreeD, 0};
  }
  return Selection{};
}

std::expected<void, MolWriteError> take_points(PreparedMolBlock& out, const model::CoordinateBlock& coords,
                                               Selection selected, size_t atom_count) {
  out.conformer_kind = selected.kind;
  out.conformer_index = selected.index;
  if (selected.kind == Kind::None) return {};
  std::vector<std::array<double, 3>> points = std::move(out.point_storage);
  if (selected.kind == Kind::TwoD) {
    const model::Conformer2D& c = coords.conformers_2d[selected.index];
    if (c.coords.size() != atom_count) {
      return std::unexpected(MolWriteError::Coordinates{
          model::CoordinateError::RowCount{"2D", static_cast<size_t>(c.id), c.coords.size(), atom_count}});
    }
    out.conformer_id = c.id;
    // Sized once and stored by index: a push per point costs more than the
    // point's own copy. The facts are gathered in the same pass. Lists
    // kept from a larger block are only cut.
    points.resize(atom_count);
    PointFacts facts;
    for (size_t i = 0; i < atom_count; ++i) {
      points[i] = {c.coords[i][0], c.coords[i][1], 0.0};
      facts.add(points[i]);
    }
    out.taken_point_facts = facts;
  } else {
    const model::Conformer3D& c = coords.conformers_3d[selected.index];
    if (c.coordinates.size() != atom_count) {
      return std::unexpected(MolWriteError::Coordinates{model::CoordinateError::RowCount{
          "3D", static_cast<size_t>(c.id), c.coordinates.size(), atom_count}});
    }
    out.conformer_id = c.id;
    out.is_3d = c.is_3d;
    points.assign(c.coordinates.begin(), c.coordinates.end());
    out.taken_point_facts = point_facts(points);
  }
  out.points = std::move(points);
  return {};
}

// One byte per bond: whether it is flagged aromatic or of aromatic order.
void record_aromatic_bonds(std::vector<uint8_t>& row, const model::TopologyBlock& topology) {
  const size_t m = topology.bond_count();
  row.resize(m);
  // Plain pointers: a byte store through the vector would make both rows'
  // buffers be loaded again on every bond.
  uint8_t* const flags = row.data();
  const model::Bond* const bond_rows = topology.bonds().data();
  for (size_t k = 0; k < m; ++k) {
    const model::Bond& bond = bond_rows[k];
    flags[k] = bond.is_aromatic || bond.order == model::BondOrder::Aromatic ? 1 : 0;
  }
}

// The Kekulé copy of a query's topology: bonds whose query fixes their order
// keep it.
std::expected<void, MolWriteError> kekulize_query_topology(PreparedMolBlock& out,
                                                           const model::TopologyBlock& topology,
                                                           const model::query::QueryGraph& query,
                                                           const kekulize::KekulizeParams& params) {
  record_aromatic_bonds(out.aromatic_bonds, topology);
  std::vector<kekulize::KekulizeQueryBond> bonds;
  bonds.reserve(query.bonds.size());
  for (const model::query::QueryBond& row : query.bonds) {
    bonds.push_back({&row.predicate, row.predicate_origin == model::query::PredicateOrigin::Explicit});
  }
  auto kekulized = kekulize::kekulize(topology, params, std::span<const kekulize::KekulizeQueryBond>(bonds));
  if (!kekulized) return std::unexpected(MolWriteError::Kekulize{std::move(kekulized).error()});
  out.topology.own(std::move(kekulized->topology));
  return {};
}

}  // namespace

CoordinateRequest CoordinateRequest::from_params(const MolBlockWriteParams& params) {
  if (!params.include_coordinates) return {Mode::None, std::nullopt};
  switch (params.coordinate_selection.kind) {
    case MolCoordinateSelection::Kind::Auto:
      return params.force_2d ? CoordinateRequest{Mode::TwoD, std::nullopt} : CoordinateRequest{};
    case MolCoordinateSelection::Kind::TwoD:
      return {Mode::TwoD, params.coordinate_selection.id};
    case MolCoordinateSelection::Kind::ThreeD:
      return {Mode::ThreeD, params.coordinate_selection.id};
  }
  return {};
}

stereo::wedges::ConformerChoice PreparedMolBlock::conformer() const {
  switch (conformer_kind) {
    case Kind::TwoD:
      return stereo::wedges::ConformerChoice::of(coordinates->conformers_2d[conformer_index]);
    case Kind::ThreeD:
      return stereo::wedges::ConformerChoice::of(coordinates->conformers_3d[conformer_index]);
    case Kind::None:
      break;
  }
  return stereo::wedges::ConformerChoice::none();
}

std::expected<model::CoordinateBlock, MolWriteError> with_generated_layout(const MolWriteSource& source) {
  if (!source.allow_2d_generation) return std::unexpected(MolWriteError::MissingCapability{"depict"});
  static const model::properties::MoleculeProperties kNoProperties;
  const model::properties::MoleculeProperties& properties =
      source.properties != nullptr ? *source.properties : kNoProperties;
  auto layout = depict::compute_2d_coords(*source.topology, properties, depict::Coordinate2DParams{});
  if (!layout) return std::unexpected(MolWriteError::Depict{std::move(layout).error()});
  model::CoordinateBlock coordinates =
      source.coordinates != nullptr ? *source.coordinates : model::CoordinateBlock{};
  auto order = coordinates.conformer_order();
  if (!order) return std::unexpected(MolWriteError::Coordinates{std::move(order).error()});
  // Called only for coordinates without a 2D layout, so id 0 is free.
  layout->id = 0;
  order->push_back(model::CoordinateDimension::TwoD);
  coordinates.source_conformer_order = std::move(*order);
  coordinates.conformers_2d.push_back(std::move(*layout));
  return coordinates;
}

std::expected<PreparedMolBlock, MolWriteError> prepare_molecule(const MolWriteSource& source,
                                                                bool include_stereo, bool kekulize,
                                                                const CoordinateRequest& request) {
  PreparedMolBlock out;
  BV_TRY(prepare_molecule_into(out, source, include_stereo, kekulize, request));
  return out;
}

std::expected<void, MolWriteError> prepare_molecule_into(PreparedMolBlock& out, const MolWriteSource& source,
                                                         bool include_stereo, bool kekulize,
                                                         const CoordinateRequest& request) {
  static const model::CoordinateBlock kNoCoordinates;
  static const model::properties::MoleculeProperties kNoProperties;
  const model::TopologyBlock& topology = *source.topology;
  out.coordinates = source.coordinates != nullptr ? source.coordinates : &kNoCoordinates;
  out.properties = source.properties != nullptr ? source.properties : &kNoProperties;
  out.query = source.query;
  if (source.query != nullptr) {
    // The lines read a query row by its atom's or bond's index.
    auto aligned =
        model::query::QueryGraph::check_state_alignment(source.query->atoms, source.query->bonds, topology);
    if (!aligned) return std::unexpected(MolWriteError::QueryState{std::move(aligned).error()});
  }
  if (kekulize && source.query != nullptr && topology.bond_count() > 0) {
    kekulize::KekulizeParams params;
    params.max_backtracks = 100;
    params.canonical = true;
    BV_TRY(kekulize_query_topology(out, topology, *source.query, params));
  } else if (kekulize) {
    kekulize::KekulizeParams params;
    params.max_backtracks = 100;
    params.canonical = true;
    // The aromatic flags are cleared with the assignment (the default): the
    // bond lines write a flagged single or double bond as type 4, so kept
    // flags would undo the Kekulé orders this step exists to write.
    // The source's rings and valences spare the search its own perception.
    // The run's valences go unread (the block takes the source's or
    // computes its own); their lists are kept for the next run. The pass
    // that finds whether there is anything to kekulize records which bonds
    // were aromatic. Nearly every run changes no atom but for its aromatic
    // flag, which no line reads: the rows then lend the source's atoms, and
    // only the bonds are copied.
    ScratchLease<KeptValences> kept(topology.atom_count());
    auto run = kekulize::kekulize_aromatic_bonds(topology, params, source.rings, source.valences,
                                                 source.valences != nullptr, out.topology.bond_storage(),
                                                 &kept.get().lists, out.aromatic_bonds, source.rings_current);
    if (!run) return std::unexpected(MolWriteError::Kekulize{std::move(run).error()});
    using Outcome = kekulize::AromaticBondsRun::Outcome;
    if (run->outcome == Outcome::Unchanged) {
      out.topology.lend(topology);
    } else if (run->outcome == Outcome::Kekulized) {
      out.topology.lend_atoms(topology);
      if (run->valences) kept.get().lists = std::move(*run->valences);
    } else {
      auto kekulized = kekulize::kekulize_aromatic_copy(
          topology, params, source.rings, source.valences, source.valences != nullptr,
          &out.topology.block_storage(), &kept.get().lists, out.aromatic_bonds, source.rings_current);
      if (!kekulized) return std::unexpected(MolWriteError::Kekulize{std::move(kekulized).error()});
      out.topology.own(std::move(kekulized->topology));
      if (kekulized->valences) kept.get().lists = std::move(*kekulized->valences);
    }
  } else {
    record_aromatic_bonds(out.aromatic_bonds, topology);
    out.topology.lend(topology);
  }

  const bool no_coordinates =
      out.coordinates->conformers_2d.empty() && out.coordinates->conformers_3d.empty();
  if (include_stereo && no_coordinates &&
      (request.mode == Mode::Auto || (request.mode == Mode::TwoD && !request.id))) {
    // Wedges need a drawing: the writer lays the molecule out for itself.
    out.own_coordinates =
        std::make_shared<const model::CoordinateBlock>(BV_TRY(with_generated_layout(source)));
    out.coordinates = out.own_coordinates.get();
  }
  const model::CoordinateBlock& coords = *out.coordinates;
  const Selection selected = BV_TRY(select_conformer(coords, request));
  BV_TRY(take_points(out, coords, selected, topology.atom_count()));

  // The source's rings are read where they lie unless the wedge step needs
  // more. A molecule without a centre or an axis to mark needs no block of
  // its own for it.
  if (auto borrowed = stereo::wedges::borrow_wedge_rings(out.topology.atom_count(), out.topology.bond_count(),
                                                         source.rings, out.rings);
      !borrowed) {
    return std::unexpected(MolWriteError::Wedge{std::move(borrowed).error()});
  }
  if (stereo::wedges::may_pick_bonds(out.topology.atoms(), out.topology.bonds())) {
    auto wedged =
        stereo::wedges::pick_bonds_to_wedge(out.topology.block_for_edit(), out.conformer(), out.rings);
    if (!wedged) return std::unexpected(MolWriteError::Wedge{std::move(wedged).error()});
    out.wedges = std::move(*wedged);
  } else {
    out.wedges = stereo::wedges::WedgeResult{};
  }

  if (source.valences != nullptr) {
    out.given_valences = source.valences;
  } else {
    auto valences = valence::update_property_cache(out.topology.block(), false);
    if (!valences) return std::unexpected(MolWriteError::Valence{std::move(valences).error()});
    out.own_valences = std::move(*valences);
  }
  return {};
}

}  // namespace brevantis::formats::mol_write
