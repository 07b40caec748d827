#include "formats/mol_finalize/finalize.hpp"

#include <algorithm>
#include <array>
#include <memory>
#include <span>
#include <utility>
#include <variant>
#include <vector>

#include "diagnostics/try.hpp"
#include "formats/mol_finalize/atom_query_properties.hpp"
#include "formats/mol_finalize/attachment_points.hpp"
#include "formats/mol_finalize/query_form.hpp"
#include "formats/mol_finalize/special_groups.hpp"
#include "formats/mol_finalize/stereo_step_error.hpp"
#include "formats/mol_read/query_lines.hpp"
#include "hydrogens/chemistry_stage.hpp"
#include "hydrogens/chemistry_stage_stereo.hpp"
#include "kekulize/kekulize.hpp"
#include "model/topology_field_rows.hpp"
#include "sanitize/cleanup.hpp"
#include "sanitize/sanitize.hpp"
#include "sanitize/sanitized_topology.hpp"
#include "scratch/scratch_lease.hpp"
#include "search/compiled_query.hpp"
#include "stereo/bond_dirs/bond_dirs.hpp"
#include "stereo/double_stereo/double_stereo.hpp"
#include "stereo/legacy_stereo/legacy_stereo.hpp"
#include "stereo/structure_tags/structure_tags_3d.hpp"
#include "valence/explicit_valence_table.hpp"
#include "valence/lenient_cache.hpp"
#include "valence/valence.hpp"

namespace brevantis::formats::mol_finalize {

using namespace mol_read;
namespace {

constexpr uint32_t kSanitizeCleanupOnly = 1;

template <class Wrap>
auto processing() {
  return
      [](auto e) { return MolPostError{MolPostError::Processing{MolProcessingError{Wrap{std::move(e)}}}}; };
}

// The blocks the chemistry works on, where their record keeps them: they
// are not cheap to move from step to step.
struct Chemistry {
  model::TopologyBlock& topology;
  model::CoordinateBlock& coordinates;
  model::properties::MoleculeProperties& properties;
  std::optional<rings::RingInfo>& ring_info;
  // Empty when handed over: the chemistry puts the final table there.
  std::optional<valence::ValenceCache>& valence_cache;
  // For a query record: its rows, kept aligned with `topology` through
  // every step that renumbers it.
  std::optional<model::query::QueryRows>& query;
  // Whether the explicit valences the atoms keep are still to be stored,
  // from the hydrogen removal's sanitization (see
  // `explicit_valences_can_wait`).
  bool explicit_valences_pending = false;
  // Whether the reader guarantees that no bond has a direction (see
  // `mol_read::ParsedMolBlock::without_special_features`).
  bool bonds_undirected = false;
  // Whether no atom is a hydrogen. A pending store found none, and no step
  // before the removal adds an atom or changes an element.
  bool hydrogen_free = false;
  // Whether the clean-ups are known to leave the topology as it is (see
  // `explicit_valences_can_wait`); no step before them changes what they
  // read.
  bool cleanup_changes_nothing = false;
  // Where the rows the hydrogen removal kept go, when it removed any.
  std::optional<model::topology::TopologyMapping>* block_rows = nullptr;
};

// The bonds' queries as kekulization weighs them: an explicit query bond
// may stand for an aromatic bond the carrier does not show.
std::vector<kekulize::KekulizeQueryBond> kekulize_query_bonds(const model::query::QueryRows& rows) {
  std::vector<kekulize::KekulizeQueryBond> out;
  out.reserve(rows.bonds.size());
  for (const model::query::QueryBond& row : rows.bonds) {
    out.push_back({&row.predicate, row.predicate_origin == model::query::PredicateOrigin::Explicit});
  }
  return out;
}

// Writes one explicit valence per atom into the atoms' own valence cells.
void write_explicit_valences(model::TopologyBlock& topology, const std::vector<int32_t>& explicit_valences) {
  for (size_t i = 0; i < topology.atom_count(); ++i)
    topology.source_valence_facts_for_edit(i).explicit_valence = static_cast<int8_t>(explicit_valences[i]);
}

// Each atom's explicit valence, kept in its own valence cells, as the
// chemistry receives the topology: after the total-valence and special
// data-group steps, which change hydrogen counts and bond orders. A record
// read without sanitization keeps them.
std::expected<void, MolPostError> store_explicit_valences(model::TopologyBlock& topology) {
  std::vector<int32_t> explicit_valences;
  BV_TRY_MAP(valence::lenient_explicit_valences(topology, explicit_valences),
             processing<MolProcessingError::Valence>());
  write_explicit_valences(topology, explicit_valences);
  return {};
}

// Whether the explicit valences `store_explicit_valences` keeps can be taken
// from the hydrogen removal's sanitization instead, which computes them
// first thing on the topology the clean-up leaves: the chemistry must
// change nothing they are read from before then, and nothing must read the
// cells in between. No stereo comes from the drawing (those steps read and
// fill the cells, and may add hydrogens), no hydrogen atom is there to be
// removed, and the store cannot fail (its failure comes before any other).
// A clean-up that changes the topology hands over the values it had first.
// For a block read without special features (see
// `mol_read::ParsedMolBlock::without_special_features`) its atoms
// carry no charge and its bonds are single, double, triple or aromatic, each
// with a defined valence: the table cannot fail exactly when each element has a
// list, as `valence::lenient_atom_listed` tells for an uncharged atom. Both
// that and the hydrogen test are read from one table of the elements, in the
// look at the atoms that also tells whether the clean-ups have nothing to do
// there (with the table found safe guaranteeing its bonds).
struct ExplicitValencesWait {
  bool can_wait = false;
  // Whether the clean-ups are known to leave the topology as it is; told
  // only where the values can wait, false otherwise.
  bool cleanup_changes_nothing = false;
};

ExplicitValencesWait explicit_valences_can_wait(const model::TopologyBlock& topology,
                                                const model::CoordinateBlock& coordinates,
                                                bool saw_bond_direction, const MolPostOptions& options,
                                                bool without_special_features) {
  if (!options.sanitize || !options.remove_hs || !options.explicit_valences_from_removal) return {};
  if (saw_bond_direction) return {};
  if (!coordinates.conformers_3d.empty() && coordinates.conformers_3d.front().is_3d) return {};
  if (without_special_features) {
    // 1 for the elements whose atoms have the values stored first: hydrogen
    // and those without a list.
    static const std::array<uint8_t, 256> kStoredFirst = [] {
      std::array<uint8_t, 256> first{};
      for (size_t z = 0; z < first.size(); ++z)
        first[z] = z == 1 || !valence::lenient_atom_listed(static_cast<uint8_t>(z), 0);
      return first;
    }();
    const sanitize::cleanup::CleanupNoChangeAndMarks look =
        sanitize::cleanup::cleanup_no_change_and_marks(valence::TopologyRef(topology), kStoredFirst);
    if (look.marked) return {};
    return {.can_wait = true, .cleanup_changes_nothing = look.cleanup_changes_nothing};
  }
  return {.can_wait = std::none_of(topology.atoms().begin(), topology.atoms().end(),
                                   [](const model::Atom& a) { return a.element == 1; }) &&
                      valence::valences_cannot_fail(topology)};
}

// Stores `explicit_valences`, one per atom, as `store_explicit_valences`
// would have stored them before the chemistry.
std::expected<void, MolPostError> keep_explicit_valences(model::TopologyBlock& topology,
                                                         const std::vector<int32_t>& explicit_valences) {
  if (explicit_valences.size() != topology.atom_count())
    return std::unexpected(
        MolPostError::Representation{"explicit valences missing after mol-post finalization"});
  write_explicit_valences(topology, explicit_valences);
  return {};
}

// A failed step of the readers' chemistry stage, named as this reader
// names it.
MolPostError stage_error(hydrogens::ChemistryStageFailure& failure) {
  return std::visit(
      hydrogens::FailureHandlers{
          [](hydrogens::HydrogenError& e) {
            return processing<MolProcessingError::Hydrogen>()(std::move(e));
          },
          [](sanitize::SanitizeError& e) { return processing<MolProcessingError::Sanitize>()(std::move(e)); },
          [](model::properties::PropertyError& e) {
            return processing<MolProcessingError::MoleculeProperty>()(std::move(e));
          },
          [](hydrogens::StereoStepError& e) {
            return MolPostError{MolPostError::Processing{stereo_step_processing_error(std::move(e))}};
          }},
      failure.step);
}

// Sanitization with every step through the readers' chemistry stage, with
// the query's bonds for kekulization, then the double-bond stereo the
// drawing shows: detection changes no bond, so the rings it perceives into
// the record's slot are the final ones.
std::expected<void, MolPostError> sanitize_every_step_and_detect(Chemistry& m) {
  static constexpr hydrogens::ChemistryStep kSteps[] = {hydrogens::ChemistryStep::Sanitize,
                                                        hydrogens::ChemistryStep::DetectBondStereo};
  std::vector<kekulize::KekulizeQueryBond> bonds;
  hydrogens::ChemistryStageOptions options;
  options.steps = kSteps;
  if (m.query) {
    bonds = kekulize_query_bonds(*m.query);
    options.query_bonds = std::span<const kekulize::KekulizeQueryBond>(bonds);
  }
  hydrogens::ReadParts parts{m.topology, m.coordinates, m.properties};
  parts.rings = &m.ring_info;
  hydrogens::ChemistryStageResult perceived;
  BV_TRY_MAP(hydrogens::run_chemistry_stage_into(parts, options, perceived),
             [](hydrogens::ChemistryStageFailure f) { return stage_error(f); });
  return {};
}

// Chiral tags from wedges and hashes drawn on a flat conformer; tags the
// atom lines carried are replaced by what the drawing shows.
std::expected<void, MolPostError> assign_chiral_tags_from_wedges(model::TopologyBlock& topology,
                                                                 const model::Conformer3D& drawing) {
  auto assigned = stereo::bond_dirs::assign_chiral_types_from_bond_dirs(topology, &drawing, true);
  if (!assigned)
    return std::unexpected(
        processing<MolProcessingError::BondDirectionStereo>()(std::move(assigned).error()));
  return {};
}

// Double-bond stereo from the drawing through the readers' chemistry stage,
// on the topology where it lies; the rings its search perceives go to
// `rings` when given (see `hydrogens::detect_drawn_bond_stereo`).
std::expected<void, MolPostError> detect_bond_stereo(Chemistry& m, std::optional<rings::RingInfo>* rings) {
  static constexpr hydrogens::ChemistryStep kDetection[] = {hydrogens::ChemistryStep::DetectBondStereo};
  hydrogens::ChemistryStageOptions options;
  options.steps = kDetection;
  hydrogens::ReadParts parts{m.topology, m.coordinates, m.properties};
  parts.rings = rings;
  hydrogens::ChemistryStageResult perceived;
  BV_TRY_MAP(hydrogens::run_chemistry_stage_into(parts, options, perceived),
             [](hydrogens::ChemistryStageFailure f) { return stage_error(f); });
  return {};
}

// Whether `info` is a symmetrized ring set with its families, sized to the
// topology's atoms and bonds, as perception of that graph leaves it.
bool symmetrized_rings_of(const rings::RingInfo& info, const model::TopologyBlock& topology) {
  return info.initialized && info.find_type == rings::RingFindType::SymmetrizedSssr && info.decomposition &&
         info.atom_members.size() == topology.atom_count() &&
         info.bond_members.size() == topology.bond_count();
}

// The stage's stereo step on the record's own slots: the strict valence
// table (filled here when no step left it), and the symmetrized rings the
// removal's sanitization or the bond-stereo detection perceived, which
// stand for the final graph since nothing after them adds or drops a bond.
// The stereo assignment may drop a hydrogen with its tag and keeps the
// table in step with it. A failure fails the record, so a partly assigned
// topology is never kept.
std::expected<void, MolPostError> assign_stereo(Chemistry& m) {
  static constexpr hydrogens::ChemistryStep kStereo[] = {hydrogens::ChemistryStep::Stereo};
  hydrogens::ChemistryStageOptions options;
  options.steps = kStereo;
  // A MOL record keeps the strict table: a valence it refuses fails the
  // record instead of reaching the molecule.
  options.stereo.strict_valences = true;
  // Its double bonds took their stereo from the drawing, in the detection
  // step; one the detection left for later keeps "_needsDetectBondStereo"
  // on the molecule, so flagged bonds are not detected again here.
  hydrogens::ReadParts parts{m.topology, m.coordinates, m.properties};
  parts.rings = &m.ring_info;
  parts.valences = &m.valence_cache;
  if (m.query) parts.query = &m.query;
  hydrogens::ChemistryStageResult perceived;
  BV_TRY_MAP(hydrogens::run_chemistry_stage_into(parts, options, perceived),
             [](hydrogens::ChemistryStageFailure f) { return stage_error(f); });
  return {};
}

std::expected<void, MolPostError> finish_chemistry(Chemistry& m, bool saw_bond_direction,
                                                   const MolPostOptions& options) {
  const model::CoordinateBlock& coordinates = m.coordinates;
  // Directions the reader guarantees unset stay so unless a step here takes
  // the drawing's stereo.
  bool undirected = m.bonds_undirected;
  if (!coordinates.conformers_3d.empty()) {
    const model::Conformer3D& first = coordinates.conformers_3d.front();
    if (first.is_3d) {
      const valence::ValenceCache valences = BV_TRY_MAP(valence::update_property_cache(m.topology, true),
                                                        processing<MolProcessingError::Valence>());
      auto tagged = BV_TRY_MAP(stereo::structure_tags::assign_chiral_tags_from_structure(
                                   m.topology, coordinates.conformers_3d, valences, -1, true),
                               processing<MolProcessingError::Stereo>());
      if (tagged.tags_assigned()) {
        m.topology = std::move(tagged.topology);
        undirected = false;
      }
    } else if (saw_bond_direction) {
      BV_TRY(assign_chiral_tags_from_wedges(m.topology, first));
      undirected = false;
    }
  } else if (saw_bond_direction && !coordinates.conformers_2d.empty()) {
    BV_TRY(assign_chiral_tags_from_wedges(m.topology,
                                          hydrogens::lift_2d_coordinates(coordinates.conformers_2d.front())));
    undirected = false;
  }
  if (!undirected) {
    BV_TRY_MAP(stereo::double_stereo::clear_single_bond_dir_flags_in_place(m.topology, false),
               processing<MolProcessingError::DoubleBondStereo>());
  }

  if (!options.sanitize) {
    // A record read without sanitization keeps no rings.
    return detect_bond_stereo(m, nullptr);
  }
  // The strict table of the final topology goes to the record's slot, empty
  // until then: the removal's where it leaves one, or one computed below (a
  // failure drops the record with it).
  if (options.remove_hs) {
    // Only the cleaned topology is kept, and the clean-up reads no query.
    // Detection changes only bonds' stereo, which the clean-ups do not read:
    // when they have nothing to do here, the removal's sanitization need not
    // run them again.
    // A clean-up that changes the topology hands over the explicit valences
    // to store; the removal's sanitization hands them over otherwise.
    // In a buffer the thread keeps from record to record, emptied so that a
    // step that hands nothing over leaves it as a new list would be.
    ScratchLease<std::vector<int32_t>> explicit_valences_scratch(m.topology.atom_count());
    std::vector<int32_t>& explicit_valences = explicit_valences_scratch.get();
    explicit_valences.clear();
    sanitize::CleanupOutcome cleanup;
    if (m.explicit_valences_pending) cleanup.explicit_valences_before_change = &explicit_valences;
    // A pending store found the lenient table safe on these elements,
    // charges and bond orders, which the steps since then leave as they are.
    cleanup.input_valences_known_valid = m.explicit_valences_pending;
    cleanup.input_unchanged_by_cleanup = m.cleanup_changes_nothing;
    BV_TRY_MAP(sanitize::sanitized_topology_in_place(m.topology, kSanitizeCleanupOnly, std::nullopt, cleanup),
               processing<MolProcessingError::Sanitize>());
    // An unsettled record leaves rules to the removal's sanitization that
    // may rewrite bonds before its first valence table: the values are
    // stored now, from the topology the clean-up left as it was.
    if (m.explicit_valences_pending && !cleanup.changed && !cleanup.settled) {
      BV_TRY(store_explicit_valences(m.topology));
      m.explicit_valences_pending = false;
    }
    // The double-bond stereo the drawing shows is detected first, its rings
    // perceived into the record's own slot; the removal reads them there and
    // leaves its own rings there too, without moving them out and back (a
    // ring record is not cheap to move).
    // The blocks are edited where they lie; a failure drops them with the record.
    hydrogens::ReadParts parts{m.topology, m.coordinates, m.properties};
    parts.facts.cleanup_settled = cleanup.settled;
    // Neither detection nor the valence store gives a row a computed property.
    parts.facts.rows_without_computed = cleanup.rows_without_computed;
    // The clean-up's success tells the lenient table of what it left is
    // computed without failure; detection and the valence store change none
    // of the table's inputs.
    parts.facts.valences_known_valid = true;
    parts.facts.hydrogen_free = m.hydrogen_free;
    parts.rings = &m.ring_info;
    const bool had_query = m.query.has_value();
    if (had_query) parts.query = &m.query;
    // Stored by the sanitization where it can, in rows it opens anyway.
    if (m.explicit_valences_pending && !cleanup.changed) parts.explicit_valences = &explicit_valences;
    static constexpr hydrogens::ChemistryStep kDetectionThenRemoval[] = {
        hydrogens::ChemistryStep::DetectBondStereo, hydrogens::ChemistryStep::RemoveHydrogens};
    hydrogens::ChemistryStageOptions removal;
    removal.steps = kDetectionThenRemoval;
    // Filled where it lies: a ring record is not cheap to move.
    hydrogens::ChemistryStageResult removed;
    BV_TRY_MAP(hydrogens::run_chemistry_stage_into(parts, removal, removed),
               [](hydrogens::ChemistryStageFailure f) { return stage_error(f); });
    // No atom was removed, so the values line up with the atoms.
    if (m.explicit_valences_pending) BV_TRY(keep_explicit_valences(m.topology, explicit_valences));
    if (removed.valences_strict) m.valence_cache.emplace(std::move(*removed.valences));
    if (m.block_rows != nullptr) *m.block_rows = std::move(removed.removal_rows);
    if (m.ring_info && !symmetrized_rings_of(*m.ring_info, m.topology)) m.ring_info.reset();
    if (had_query && !m.query)
      return std::unexpected(MolPostError::Representation{"query state missing after mol-post finalization"});
  } else {
    BV_TRY(sanitize_every_step_and_detect(m));
  }
  return assign_stereo(m);
}

// Rows whose query came from the file keep it; the others take the query
// of their finished atom or bond.
std::expected<model::query::QueryGraph, MolPostError> rebuild_query_graph(
    const model::query::QueryGraph& source, Chemistry& m) {
  model::TopologyBlock::Parts parts = std::move(m.topology).into_parts();
  auto graph = model::query::QueryGraph::from_molecule_parts(
      std::move(parts.atoms), std::move(parts.bonds), source.props, std::move(m.coordinates.conformers_2d),
      std::move(m.coordinates.conformers_3d), std::move(m.coordinates.source_conformer_order),
      std::move(parts.stereo_groups), {}, std::move(parts.substance_groups));
  if (!graph)
    return std::unexpected(
        MolPostError::Processing{MolProcessingError::QueryGraph{std::move(graph).error()}});
  const model::query::QueryRows& rows = *m.query;
  for (size_t i = 0; i < graph->atoms.size(); ++i) {
    model::query::QueryAtom& row = graph->atoms[i];
    if (i < rows.atoms.size() && rows.atoms[i].predicate_origin == model::query::PredicateOrigin::Explicit) {
      row.predicate = rows.atoms[i].predicate;
      row.predicate_origin = model::query::PredicateOrigin::Explicit;
      continue;
    }
    const model::AtomProperties& p = row.properties;
    row.predicate =
        query_from_atom(row.identity.atomic_number(), p.rare().isotope, p.formal_charge, p.radical_electrons);
    row.predicate_origin = model::query::PredicateOrigin::CarrierDerived;
  }
  for (size_t i = 0; i < std::min(graph->bonds.size(), rows.bonds.size()); ++i) {
    if (rows.bonds[i].predicate_origin != model::query::PredicateOrigin::Explicit) continue;
    graph->bonds[i].predicate = rows.bonds[i].predicate;
    graph->bonds[i].predicate_origin = model::query::PredicateOrigin::Explicit;
  }
  return std::move(*graph);
}

// Counts the file asked for as drawn are completed on the finished graph,
// whose neighbours are the atoms the record keeps; the mark goes with them,
// and every atom's test stands as it now reads.
std::expected<void, MolPostError> complete_as_drawn_counts(model::query::QueryGraph& graph) {
  if (!search::query_behavior::needs_query_scan(graph)) return {};
  BV_TRY_MAP(graph.props.remove(kNeedsQueryScanKey), processing<MolProcessingError::MoleculeProperty>());
  search::query_behavior::resolve_as_drawn_counts(graph);
  for (model::query::QueryAtom& atom : graph.atoms)
    atom.predicate_origin = model::query::PredicateOrigin::Explicit;
  return {};
}

// The chemistry of a query record runs on the topology its rows describe;
// the rows follow every renumbering, so hydrogens the file gave a query of
// their own stay, and file queries survive on the atoms they were drawn on.
std::expected<ParsedSdfRecord, MolPostError> postprocess_query_record(ParsedSdfRecord record,
                                                                      const MolPostOptions& options) {
  model::query::QueryGraph& graph = *record.query_graph;
  model::TopologyBlock topology = BV_TRY(carrier_topology(graph));
  BV_TRY(apply_special_data_groups(topology));
  BV_TRY(store_explicit_valences(topology));
  model::query::QueryRows rows{graph.atoms, graph.bonds};
  for (size_t i = 0; i < rows.atoms.size(); ++i) rows.atoms[i].properties = topology.atoms()[i].properties;
  for (size_t i = 0; i < rows.bonds.size(); ++i) rows.bonds[i].bond = topology.bonds()[i];

  model::CoordinateBlock coordinates = query_coordinates(graph);
  std::optional<model::query::QueryRows> query(std::move(rows));
  // The rings found on the way are those of the finished query rows, which
  // the record keeps; its valences are the carrier's, which it does not.
  record.ring_info.reset();
  std::optional<valence::ValenceCache> valence_cache;
  Chemistry m{topology, coordinates, record.block.properties, record.ring_info, valence_cache, query};
  BV_TRY(finish_chemistry(m, record.saw_bond_direction, options));
  model::query::QueryGraph finished = BV_TRY(rebuild_query_graph(graph, m));
  if (m.properties.name)
    finished = model::query::QueryGraph::with_name(std::move(finished), m.properties.name->view());
  BV_TRY(complete_as_drawn_counts(finished));
  // The record's molecule stays empty: its graph is the query.
  record.query_graph = std::move(finished);
  return record;
}

}  // namespace

void apply_coordinate_mode(model::CoordinateBlock& c, SdfCoordinateMode mode) {
  if (mode == SdfCoordinateMode::Preserve) return;
  const bool to_3d = mode == SdfCoordinateMode::Require3D;
  if (to_3d) {
    if (!c.conformers_3d.empty()) {
      for (model::Conformer3D& k : c.conformers_3d) k.is_3d = true;
    } else {
      for (model::Conformer2D& k : c.conformers_2d) {
        model::Conformer3D lifted;
        lifted.id = k.id;
        lifted.is_3d = true;
        lifted.props = k.props;
        lifted.coordinates.reserve(k.coords.size());
        for (const model::Point2D& p : k.coords) lifted.coordinates.push_back({p[0], p[1], 0.0});
        c.conformers_3d.push_back(std::move(lifted));
      }
    }
    c.conformers_2d.clear();
  } else {
    if (c.conformers_2d.empty()) {
      for (model::Conformer3D& k : c.conformers_3d) {
        model::Conformer2D flat;
        flat.id = k.id;
        flat.props = k.props;
        flat.coords.reserve(k.coordinates.size());
        for (const model::Point3D& p : k.coordinates) flat.coords.push_back({p[0], p[1]});
        c.conformers_2d.push_back(std::move(flat));
      }
    }
    c.conformers_3d.clear();
  }
  const model::CoordinateDimension dim =
      to_3d ? model::CoordinateDimension::ThreeD : model::CoordinateDimension::TwoD;
  if (c.source_conformer_order) {
    c.source_conformer_order->assign(to_3d ? c.conformers_3d.size() : c.conformers_2d.size(), dim);
  }
  c.source_coordinate_dim = dim;
}

namespace {

// The chemistry of a record without a query graph, in place: the record is
// neither moved nor copied on its way through. With `without_special_features` the
// reader guarantees the block as `ParsedMolBlock::without_special_features` says: no
// atom asks for a total valence and no group for a special step.
std::expected<void, MolPostError> postprocess_record_without_query(ParsedSdfRecord& record,
                                                                   const MolPostOptions& options,
                                                                   bool without_special_features) {
  if (!without_special_features) {
    BV_TRY(apply_total_valences(record.block.topology));
    BV_TRY(apply_special_data_groups(record.block.topology));
  }
  const auto [pending, cleanup_changes_nothing] =
      explicit_valences_can_wait(record.block.topology, record.block.coordinates, record.saw_bond_direction,
                                 options, without_special_features);
  if (!pending) BV_TRY(store_explicit_valences(record.block.topology));
  // The seeds are those this chemistry computes.
  record.ring_info.reset();
  record.valence_cache.reset();
  record.block_rows.reset();
  std::optional<model::query::QueryRows> no_query;
  Chemistry m{record.block.topology,
              record.block.coordinates,
              record.block.properties,
              record.ring_info,
              record.valence_cache,
              no_query,
              pending,
              without_special_features,
              pending,
              cleanup_changes_nothing,
              &record.block_rows};
  return finish_chemistry(m, record.saw_bond_direction, options);
}

}  // namespace

std::expected<ParsedSdfRecord, MolPostError> postprocess_mol_block(ParsedSdfRecord record,
                                                                   const MolPostOptions& options) {
  if (options.expand_attachment_points) record = BV_TRY(expand_attachment_points(std::move(record)));
  if (record.query_graph) return postprocess_query_record(std::move(record), options);
  // An expansion may have added atoms and bonds the reader did not guarantee.
  BV_TRY(postprocess_record_without_query(record, options, false));
  return record;
}

namespace {

// The chemistry of the record without a query that `out` holds, where it
// stays: a record is not cheap to move. A failure leaves `out` empty.
std::expected<void, MolReadError> finalize_block_without_query(const std::optional<MolPostOptions>& post,
                                                               std::optional<ParsedSdfRecord>& out) {
  if (!post) return {};
  ParsedSdfRecord& record = *out;
  if (post->expand_attachment_points) {
    auto finished = postprocess_mol_block(std::move(record), *post);
    if (!finished) {
      out.reset();
      return std::unexpected(MolReadError::MolPost{std::move(finished).error()});
    }
    record = std::move(*finished);
  } else if (auto done = postprocess_record_without_query(
                 record, *post,
                 post->trust_reader_no_special_features && record.block.without_special_features);
             !done) {
    out.reset();
    return std::unexpected(MolReadError::MolPost{std::move(done).error()});
  }
  return {};
}

}  // namespace

std::expected<void, MolReadError> finalize_record_block(std::optional<ParsedSdfRecord>& out,
                                                        SdfCoordinateMode mode,
                                                        std::optional<MolPostOptions> post) {
  const auto fail = [&](MolReadError error) -> std::unexpected<MolReadError> {
    out.reset();
    return std::unexpected(std::move(error));
  };
  ParsedMolBlock& block = out->block;
  apply_coordinate_mode(block.coordinates, mode);
  // Most blocks have no group to look into.
  bool smarts_groups = false;
  if (!block.topology.substance_groups().empty()) {
    std::expected<bool, MolPostError> found = has_smarts_data_group(block.topology.substance_groups());
    if (!found) return fail(MolReadError::MolPost{std::move(found).error()});
    smarts_groups = *found;
  }
  if (block.atom_queries || smarts_groups) {
    // The block keeps only its properties, where the data items go.
    ParsedMolBlock rest;
    rest.properties = block.properties.clone();
    std::expected<model::query::QueryGraph, MolReadError> graph = query_graph_from_block(std::move(block));
    if (!graph) return fail(std::move(graph).error());
    out->block = std::move(rest);
    out->query_graph = std::move(*graph);
    if (!post) return {};
    auto finished = postprocess_mol_block(std::move(*out), *post);
    if (!finished) return fail(MolReadError::MolPost{std::move(finished).error()});
    out.emplace(std::move(*finished));
    return {};
  }
  return finalize_block_without_query(post, out);
}

std::expected<void, MolReadError> finalize_mol_block_into(ParsedMolBlock&& block, bool saw_bond_direction,
                                                          SdfCoordinateMode mode,
                                                          std::optional<MolPostOptions> post,
                                                          std::optional<ParsedSdfRecord>& out) {
  out.emplace(std::move(block), saw_bond_direction);
  return finalize_record_block(out, mode, post);
}

std::expected<ParsedSdfRecord, MolReadError> finalize_mol_block(ParsedMolBlock&& block,
                                                                bool saw_bond_direction,
                                                                SdfCoordinateMode mode,
                                                                std::optional<MolPostOptions> post) {
  std::optional<ParsedSdfRecord> out;
  BV_TRY(finalize_mol_block_into(std::move(block), saw_bond_direction, mode, post, out));
  return std::move(*out);
}

}  // namespace brevantis::formats::mol_finalize
