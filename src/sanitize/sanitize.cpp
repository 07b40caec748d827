#include "sanitize/sanitize.hpp"

#include <algorithm>
#include <array>
#include <climits>
#include <utility>
#include <variant>

#include "aromaticity/aromaticity.hpp"
#include "aromaticity/conjugation.hpp"
#include "aromaticity/hybridization.hpp"
#include "containers/pod_buffer.hpp"
#include "diagnostics/fatal.hpp"
#include "diagnostics/try.hpp"
#include "model/properties/property_errors.hpp"
#include "model/topology_field_rows.hpp"
#include "rings/ring_families.hpp"
#include "rings/ring_graph_view.hpp"
#include "rings/rings_sssr.hpp"
#include "sanitize/cleanup.hpp"
#include "sanitize/kekulization_changes_nothing.hpp"
#include "sanitize/known_valences.hpp"
#include "sanitize/sanitize_valence_reuse.hpp"
#include "sanitize/sanitized_topology.hpp"
#include "scratch/scratch_lease.hpp"
#include "stereo/atropisomer/atropisomer_cleanup.hpp"
#include "stereo/structure_tags/structure_tags.hpp"
#include "valence/hcount.hpp"
#include "valence/lenient_cache.hpp"
#include "valence/radicals.hpp"
#include "valence/valence.hpp"
#include "valence/valence_table.hpp"

namespace brevantis::sanitize {
namespace {

using Ops = SanitizeOperations;
using Stage = SanitizeStage;

bool store_has_computed(const model::properties::PropertyStore& store) {
  return store.contains(model::properties::kComputedPropsKey);
}

// Clears the computed properties of every atom store, then of every bond
// store. Most molecules have none, so the rows are taken apart only when a
// store holds a computed list.
// Closes rows whose changes cannot break an invariant (property values of
// atoms and bonds).
model::TopologyBlock close_field_rows(model::TopologyFieldRows&& rows) {
  auto closed = std::move(rows).close();
  if (!closed) fatal("a property change broke a topology invariant: " + closed.error().message());
  return std::move(*closed);
}

// The storage words of the stores `store_of` picks from `rows`, or'd
// together: zero exactly when none of them holds storage, and a store
// without storage has no computed list. One test per row, with no branch.
template <class Row, class StoreOf>
uintptr_t storage_words(const std::vector<Row>& rows, StoreOf store_of) {
  uintptr_t words = 0;
  for (const Row& row : rows) words |= store_of(row).storage_word();
  return words;
}

// Whether any store `store_of` picks from `rows` may hold a computed list:
// the store's mask of keys tells, read inline with no lookup. Rows of which
// no store holds storage (every row of a molecule read from text) are
// passed by their storage words alone; records read from files often give
// every bond a store, nearly none of which has computed entries, and only
// such rows have their masks read.
template <class Row, class StoreOf>
bool may_hold_computed(const std::vector<Row>& rows, StoreOf store_of) {
  if (storage_words(rows, store_of) == 0) return false;
  constexpr model::properties::PropertyKeySet kComputed{model::properties::kComputedPropsKey};
  bool may = false;
  for (const Row& row : rows) may |= store_of(row).may_hold_any(kComputed);
  return may;
}

std::expected<void, SanitizeError> clear_computed_rows(model::TopologyBlock& topology) {
  const auto atom_store = [](const model::Atom& a) -> auto& { return a.properties.props; };
  const auto bond_store = [](const model::Bond& b) -> auto& { return b.properties; };
  if (!may_hold_computed(topology.atoms(), atom_store) && !may_hold_computed(topology.bonds(), bond_store))
    return {};
  const bool any = std::any_of(topology.atoms().begin(), topology.atoms().end(),
                               [](const model::Atom& a) { return store_has_computed(a.properties.props); }) ||
                   std::any_of(topology.bonds().begin(), topology.bonds().end(),
                               [](const model::Bond& b) { return store_has_computed(b.properties); });
  if (!any) return {};
  model::TopologyFieldRows rows(topology.clone());
  for (model::Atom& atom : rows.atoms()) {
    auto r = atom.properties.props.clear_computed();
    if (!r) return std::unexpected(SanitizeError::AtomProperty{model::properties::to_atom_property_error(r.error())});
  }
  for (model::Bond& bond : rows.bonds()) {
    auto r = bond.properties.clear_computed();
    if (!r) return std::unexpected(SanitizeError::BondProperty{model::properties::to_bond_property_error(r.error())});
  }
  topology = close_field_rows(std::move(rows));
  return {};
}

// Writes one value per atom for the first min(list, atom count) atoms.
template <class T, class Write>
void write_atom_values(model::TopologyBlock& topology, const std::vector<T>& values, Write write) {
  model::TopologyFieldRows rows(std::move(topology));
  const size_t n = std::min(values.size(), rows.atoms().size());
  for (size_t i = 0; i < n; ++i) write(rows.atoms()[i].properties, values[i]);
  topology = close_field_rows(std::move(rows));
}

SanitizeError properties_error(valence::ValenceError e) {
  return SanitizeError::Properties{Stage::Properties, valence::PropertyCacheValenceError::Valence{std::move(e)}};
}

// Whether a bond of each order code is an edge of the ring perception's
// graph (without dative and hydrogen bonds).
const std::array<uint8_t, 256>& ring_graph_orders() {
  static const std::array<uint8_t, 256> takes_part = [] {
    std::array<uint8_t, 256> out{};
    for (size_t code = 0; code < out.size(); ++code)
      out[code] = rings::bond_takes_part(static_cast<model::BondOrder>(code), false, false);
    return out;
  }();
  return takes_part;
}

std::expected<rings::RingInfo, SanitizeError> families(const model::TopologyBlock& topology, Stage stage) {
  auto info = rings::ring_info_with_families(topology, false);
  if (!info) return std::unexpected(SanitizeError::Rings{stage, std::move(info).error()});
  return std::move(*info);
}

// The strict table of the topology, taking the recorded (strict) values of
// the unchanged atoms: their computation would read the same inputs, and
// it succeeded for every one of them. The first changed atom that fails
// gives the error a full computation would give. When every atom is
// unchanged the recorded table itself is handed on. Written into `out`.
std::expected<void, SanitizeError> strict_valences_reusing(const model::TopologyBlock& topology,
                                                           valence::ValenceCache& recorded,
                                                           const FlagRow& unchanged,
                                                           bool all_unchanged,
                                                           std::optional<valence::ValenceCache>& out) {
  const size_t n = topology.atom_count();
  // Usually every atom is as it was; otherwise the changed atoms' entries
  // are replaced in the recorded table, in atom order.
  if (recorded.explicit_valence.size() == n && recorded.implicit_hydrogens.size() == n &&
      unchanged.size() == n) {
    if (!all_unchanged) {
      const valence::TopologyRef view(topology);
      model::SourceAtomValenceFacts cells{-1, -1};
      for (size_t i = 0; i < n; ++i) {
        if (is_set(unchanged[i])) continue;
        auto v = valence::calc_atom_valences(view, i, cells, true);
        if (!v) return std::unexpected(properties_error(std::move(v).error()));
        recorded.explicit_valence[i] = v->first;
        recorded.implicit_hydrogens[i] = v->second;
      }
    }
    out.emplace(std::move(recorded));
    return {};
  }
  valence::ValenceCache cache;
  cache.explicit_valence.reserve(n);
  cache.implicit_hydrogens.reserve(n);
  model::SourceAtomValenceFacts scratch{-1, -1};
  for (size_t i = 0; i < n; ++i) {
    if (is_set(unchanged[i])) {
      cache.explicit_valence.push_back(recorded.explicit_valence[i]);
      cache.implicit_hydrogens.push_back(recorded.implicit_hydrogens[i]);
      continue;
    }
    auto v = valence::calc_atom_valences(topology, i, scratch, true);
    if (!v) return std::unexpected(properties_error(std::move(v).error()));
    cache.explicit_valence.push_back(v->first);
    cache.implicit_hydrogens.push_back(v->second);
  }
  out.emplace(std::move(cache));
  return {};
}

// Whether an atom other than a dummy has its implicit hydrogens suppressed.
bool any_without_implicit_hydrogens(const model::TopologyBlock& topology) {
  // Most molecules have no atom with the flag at all: the flags or'd
  // together, with no branch per atom, tell.
  uint8_t flags = 0;
  for (const model::Atom& a : topology.atoms()) flags |= static_cast<uint8_t>(a.properties.no_implicit);
  if (flags == 0) return false;
  return std::any_of(topology.atoms().begin(), topology.atoms().end(),
                     [](const model::Atom& a) { return a.properties.no_implicit && a.element != 0; });
}

// What kekulization may rewrite, kept as it was before kekulization when an
// aromatic bond is there to kekulize and aromaticity perception follows,
// which may leave it kekulized.
struct KekuleInput {
  bool taken = false;
  kekulize::RewrittenFields fields;
};

// Reusable per-thread buffers of one sanitization (a nested run, a step that
// sanitizes a copy, gets its own).
struct PipelineScratch {
  sanitize::AromaticInputs aromatic_inputs;
  sanitize::ValenceInputs inputs;
  // Atoms whose radical count the radical step changed.
  std::vector<uint32_t> radical_atoms;
  FlagRow unchanged;
  // The table as first computed, and the one the steps work on and update.
  // The run's result takes one table away; whichever stays keeps its
  // storage for the next molecule.
  valence::ValenceCache recorded;
  valence::ValenceCache working;
  valence::ValenceCache known;
  AromaticAtomMask mask;
  containers::detail::PodBuffer<uint32_t> atom_words;
  KekuleInput kekule_input;
};

}  // namespace

void mark_aromatic_atoms(const model::TopologyBlock& topology, AromaticAtomMask& mask) {
  const auto& atoms = topology.atoms();
  for (size_t i = 0; i < atoms.size(); ++i) {
    if (atoms[i].properties.is_aromatic) mask.set(i);
  }
  for (const model::Bond& b : topology.bonds()) {
    if (!b.is_aromatic) continue;
    mask.set(b.begin.value);
    mask.set(b.end.value);
  }
}

std::expected<valence::ValenceCache, SanitizeError> refresh_property_cache(const model::TopologyBlock& topology) {
  auto cache = valence::update_property_cache(topology, true);
  if (!cache) return std::unexpected(properties_error(std::move(cache).error()));
  return std::move(*cache);
}

std::expected<std::vector<model::Hybridization>, SanitizeError> atropisomer_hybridizations(
    const model::TopologyBlock& topology, const std::vector<model::Hybridization>* perceived) {
  const auto& atoms = topology.atoms();
  const size_t n = atoms.size();
  if (n == 0) return std::vector<model::Hybridization>{};
  auto read_atoms = [](const std::vector<model::Atom>& rows) {
    std::vector<model::Hybridization> out;
    out.reserve(rows.size());
    for (const model::Atom& a : rows) out.push_back(a.properties.hybridization);
    return out;
  };
  if (atoms[0].properties.hybridization != model::Hybridization::Unspecified) {
    if (perceived != nullptr && perceived->size() == n) {
      bool same = true;
      for (size_t i = 0; i < n && same; ++i) same = (*perceived)[i] == atoms[i].properties.hybridization;
      if (same) return *perceived;
    }
    return read_atoms(atoms);
  }
  // Perceived on a copy so that the caller's atoms keep what they had.
  auto inner = BV_TRY(sanitize_mol(topology.clone(), (Ops::SET_CONJUGATION | Ops::SET_HYBRIDIZATION).bits));
  return read_atoms(inner.topology.atoms());
}

namespace {

// Room for a row per atom in both lists of the table.
void reserve_table_rows(valence::ValenceCache& table, size_t atoms) {
  table.explicit_valence.reserve(atoms);
  table.implicit_hydrogens.reserve(atoms);
}

// What the steps of one sanitization share: the outcome they fill, the
// buffers they reuse, the valence table computed first with the record of
// its inputs, and the findings one step hands a later one.
struct StepState {
  StepState(const SanitizeTargets& out, Ops ops, kekulize::QueryBonds query_bonds, PipelineScratch& scratch)
      : out(out),
        ops(ops),
        query_bonds(query_bonds),
        scratch(scratch),
        strict(ops.contains(Ops::PROPERTIES)),
        masked(ops.contains(Ops::ADJUST_HS) && ops.intersects(Ops::KEKULIZE | Ops::SET_AROMATICITY)),
        recorded(scratch.recorded),
        current(&scratch.recorded) {}

  const SanitizeTargets& out;
  const Ops ops;
  const kekulize::QueryBonds query_bonds;
  PipelineScratch& scratch;
  // The final table is the strict one.
  const bool strict;
  // AdjustHs is restricted to the atoms in `scratch.mask`.
  const bool masked;
  // The table as first computed, and the one the steps work on and update:
  // the first table itself until a step that may change it takes its own
  // copy (`valences_to_change`). Most molecules read from Kekule forms have
  // no step before the hydrogen adjustment change it.
  valence::ValenceCache& recorded;
  valence::ValenceCache* current;
  // The inputs were recorded in the narrow form (`scratch.aromatic_inputs`).
  bool narrow = false;
  // `scratch.unchanged` is current, and `all_unchanged` says whether every
  // atom is still as recorded.
  bool compared = false;
  bool all_unchanged = false;
  bool atropisomeric_bonds = false;
  // Conjugation and hybridization were done together in one pass.
  bool together = false;
  // Kekulization ran, and may have rewritten hydrogen counts the record
  // holds.
  bool kekulized = false;
  // `scratch.known` is the table of the topology as it stands (strict when
  // `strict`; see known_valences), with `tabled_left_out` atoms left at -1
  // for the full computation.
  bool tabled = false;
  size_t tabled_left_out = 0;
  // Whatever the ring slot holds was perceived by these steps, on the
  // topology as it stood after the clean-up (no step adds or removes an atom
  // or bond before the atropisomer clean-up): not the caller's rings. Set
  // by the caller that knows; unset, the ring record is checked.
  bool rings_perceived_here = false;
  std::optional<std::vector<model::Hybridization>> hybridization;

  const valence::ValenceCache& valences() const { return *current; }
  // The table the sweeps after aromaticity fill, which goes on with the
  // molecule as its strict table.
  valence::ValenceCache& known_to_fill() {
    reserve_table_rows(scratch.known, out.topology.atom_count());
    return scratch.known;
  }
  valence::ValenceCache& valences_to_change() {
    if (current != &scratch.working) {
      scratch.working = *current;
      current = &scratch.working;
    }
    return scratch.working;
  }

  // Calls `f` with whichever record of the valence inputs was kept.
  template <class F>
  decltype(auto) with_inputs(F&& f) {
    return narrow ? f(scratch.aromatic_inputs) : f(scratch.inputs);
  }

  // Whether every atom is still as recorded, with `scratch.unchanged` marked
  // per atom; the atoms whose radicals were rewritten count as changed.
  template <class AtomVisit, class BondVisit>
  bool compare(AtomVisit&& on_atom, BondVisit&& on_bond) {
    bool all = with_inputs([&](auto& inputs) {
      return inputs.unchanged_atoms(out.topology, scratch.unchanged, on_atom, on_bond);
    });
    for (uint32_t i : scratch.radical_atoms) {
      if (i < scratch.unchanged.size()) scratch.unchanged[i] = Flag::Clear;
      all = false;
    }
    return all;
  }
  bool compare() {
    auto no_visit = [](size_t, const auto&) {};
    return compare(no_visit, no_visit);
  }
};

void set_mask_bit(uint64_t* words, size_t atom) { words[atom / 64] |= uint64_t{1} << (atom % 64); }

bool no_atom_marked(const AromaticAtomMask& mask) {
  return std::all_of(mask.words.begin(), mask.words.end(), [](uint64_t w) { return w == 0; });
}

// The run of the steps asks for no report.
std::expected<void, SanitizeError> cleanup_step(
    model::TopologyBlock& topology, Ops ops, cleanup::CleanupReport* report = nullptr) {
  if (!ops.intersects(Ops::CLEANUP | Ops::CLEANUP_ORGANOMETALLICS)) return {};
  bool organometallic_failed = false;
  const cleanup::CleanupSelection selection{.standard = ops.contains(Ops::CLEANUP),
                                            .organometallics = ops.contains(Ops::CLEANUP_ORGANOMETALLICS)};
  auto r = report != nullptr ? cleanup::cleanup_mol_steps(topology, selection, organometallic_failed, *report)
                             : cleanup::cleanup_mol_steps(topology, selection, organometallic_failed);
  if (!r) {
    const Stage stage = organometallic_failed ? Stage::CleanupOrganometallics : Stage::Cleanup;
    return std::unexpected(SanitizeError::Cleanup{stage, std::move(r).error()});
  }
  return {};
}

// own_explicit_valences for the cells clamped at the top of their 8-bit
// range, which may stand for larger values: each is computed again. An exact
// table, the usual one, has none.
std::expected<void, SanitizeError> recompute_clamped_cells(
    const model::TopologyBlock& topology, std::vector<int32_t>& out) {
  for (size_t i = 0; i < out.size(); ++i) {
    if (out[i] < INT8_MAX) continue;
    auto own = valence::calc_explicit_valence(valence::TopologyRef(topology), i, false, false);
    if (!own) return std::unexpected(properties_error(std::move(own).error()));
    out[i] = *own;
  }
  return {};
}

// The explicit valences of `table`, the table of `topology`, as each atom's
// own value: a cell at the top of its range may stand for a larger value,
// which is computed again. An `exact` table (see values_exact) holds none.
std::expected<void, SanitizeError> own_explicit_valences(
    const model::TopologyBlock& topology, const valence::ValenceCache& table, bool exact,
    std::vector<int32_t>& out) {
  out.assign(table.explicit_valence.begin(), table.explicit_valence.end());
  if (exact) return {};
  return recompute_clamped_cells(topology, out);
}

// Computes the table the later steps start from and records its inputs.
// The sweeps that compute it also mark the atoms whose hydrogens AdjustHs may
// change: aromatic ones and the ends of aromatic bonds, before kekulization
// and after aromaticity.
std::expected<void, SanitizeError> record_valences_step(StepState& s) {
  model::TopologyBlock& topology = s.out.topology;
  if (s.masked) s.scratch.mask.words.assign((topology.atom_count() + 63) / 64, 0);
  // The visitor sets bits through a plain pointer taken here: it does so
  // for some atoms only, and a load made only on that branch stays in the
  // loop.
  uint64_t* const mask_words = s.scratch.mask.words.data();
  const bool masked = s.masked;
  s.scratch.radical_atoms.clear();
  // The table goes on with the molecule it is made for.
  reserve_table_rows(s.recorded, topology.atom_count());
  // The narrow record serves the usual molecule; any other has its inputs
  // recorded in full.
  auto first = s.scratch.aromatic_inputs.compute_and_record(
      topology, s.strict, s.recorded, [=](size_t i, const model::Atom& a, bool flagged) {
        if (masked && (a.properties.is_aromatic || flagged)) set_mask_bit(mask_words, i);
      });
  if (!first) return std::unexpected(properties_error(std::move(first).error()));
  if (s.out.first_explicit_valences != nullptr)
    BV_TRY(own_explicit_valences(topology, s.recorded, s.scratch.aromatic_inputs.values_exact(),
                                 *s.out.first_explicit_valences));
  s.narrow = *first;
  s.current = &s.recorded;
  if (!s.narrow) s.scratch.inputs.record(topology, s.recorded);
  return {};
}

// The clean-up and the first table, the table computed first: where it
// reads every atom off the neutral valence table, its explicit valences
// mostly show that the clean-up has nothing to change or report, and the
// clean-up is left out. Otherwise the clean-up runs, and the table is
// computed again when the clean-up changed the topology or the first
// computation failed, so that an error of the clean-up comes first as it
// does when the clean-up runs first.
std::expected<void, SanitizeError> cleaned_and_recorded(StepState& s) {
  const bool recorded = record_valences_step(s).has_value();
  const cleanup::CleanupSelection selection{.standard = s.ops.contains(Ops::CLEANUP),
                                            .organometallics = s.ops.contains(Ops::CLEANUP_ORGANOMETALLICS)};
  if (recorded && s.scratch.aromatic_inputs.values_small() &&
      cleanup::unchanged_by_cleanup_on_neutral_atoms(valence::TopologyRef(s.out.topology), s.recorded.explicit_valence,
                                   selection))
    return {};
  cleanup::CleanupReport report;
  report.tell_no_organometallic_candidates = false;
  BV_TRY(cleanup_step(s.out.topology, s.ops, &report));
  if (recorded && !report.changed) return {};
  return record_valences_step(s);
}

// Kekulizes; tells whether the rings it perceived serve as the symmetrized
// rings.
std::expected<bool, SanitizeError> kekulize_step(StepState& s) {
  KekuleInput& input = s.scratch.kekule_input;
  input.taken = false;
  if (!s.ops.contains(Ops::KEKULIZE)) return false;
  std::optional<rings::RingInfo>& ring_info = s.out.ring_info;
  // The cache was filled for this topology by the recording step. What the
  // steps may have to put back is copied in the step's own sweep over the
  // rows, before anything changes.
  kekulize::RewrittenFields* const kept = s.ops.contains(Ops::SET_AROMATICITY) ? &input.fields : nullptr;
  // Most molecules read from Kekulé forms have nothing aromatic: the step
  // would change nothing, and no bond flagged aromatic is kept. The
  // recording step's words only spare sweeps of the test that the step
  // changes nothing, whose answer they leave as it is; the marks the
  // hydrogen adjustment reads are not touched here.
  const AromaticInputs& table_facts = s.scratch.aromatic_inputs;
  if (!(s.masked && kekulization_changes_nothing(s.out.topology, s.valences(), s.scratch.mask.words, s.query_bonds,
                                      table_facts.values_small(), table_facts.no_aromatic_bond()))) {
    s.kekulized = true;
    // With every slot settled, kekulization rewrites only the entries of
    // atoms whose hydrogens it moves, which the comparison with the record
    // finds changed, or writes an entry's own values again: the steps after
    // read the first table only for atoms found unchanged, so kekulization
    // may take it as its own.
    valence::ValenceCache& table =
        s.narrow && table_facts.values_small() ? *s.current : s.valences_to_change();
    auto r = kekulize::kekulize_sanitize_step(s.out.topology, table, ring_info, s.query_bonds, true, false,
                                              kept, table_facts.values_small());
    if (!r) return std::unexpected(SanitizeError::Kekulize{Stage::Kekulize, std::move(r).error()});
    input.taken = kept != nullptr && kept->any_aromatic_bond;
  }
  // Rings kekulization perceives are the symmetrized rings of the graph it
  // saw; the graph is the same afterwards when no bond entered or left it,
  // which the recorded bond orders tell, and which the narrow record knows
  // without them from the orders kekulization writes.
  if (!(ring_info && ring_info->initialized && ring_info->decomposition &&
        ring_info->find_type == rings::RingFindType::SymmetrizedSssr && s.ops.contains(Ops::SYMM_RINGS)))
    return false;
  return s.narrow ? s.scratch.aromatic_inputs.same_bond_classes_after_kekulization(s.out.topology,
                                                                                  ring_graph_orders())
                  : s.scratch.inputs.same_bond_classes(s.out.topology, ring_graph_orders());
}

std::expected<void, SanitizeError> aromaticity_step(StepState& s);
void survey_after_aromaticity(StepState& s);

// The first kekulization goes in atom order, which is cheaper and settles
// every bond that aromaticity perception then finds aromatic again. Where an
// aromatic bond of the input comes out kekulized, the Kekulé form chosen
// would depend on the input's atom order: the input's bonds and atoms are
// put back, kekulized in canonical order, and aromaticity is perceived again
// on that form, which is then surveyed afresh. Runs after the survey: when
// the survey found every atom as recorded, every bond has the aromatic flag
// it was recorded with, so no bond of the input came out kekulized.
std::expected<void, SanitizeError> settle_kekulized_remainder(StepState& s) {
  const KekuleInput& input = s.scratch.kekule_input;
  if (!input.taken || (s.compared && s.all_unchanged)) return {};
  const kekulize::RewrittenFields& fields = input.fields;
  model::TopologyBlock& topology = s.out.topology;
  const model::Bond* const bonds = topology.bonds().data();
  const kekulize::RewrittenFields::Bond* const kept = fields.bonds.data();
  const size_t m = std::min(topology.bond_count(), fields.bonds.size());
  // Nearly always no bond is left kekulized, so the whole row is read
  // without a branch per bond.
  bool remainder = false;
  for (size_t b = 0; b < m; ++b) remainder |= kept[b].is_aromatic && !bonds[b].is_aromatic;
  if (!remainder) return {};
  model::TopologyFieldRows rows(std::move(topology));
  for (size_t b = 0; b < rows.bonds().size(); ++b) {
    model::Bond& bond = rows.bonds()[b];
    bond.order = fields.bonds[b].order;
    bond.is_aromatic = fields.bonds[b].is_aromatic;
    bond.direction = fields.bonds[b].direction;
  }
  for (size_t i = 0; i < rows.atoms().size(); ++i) {
    model::AtomProperties& p = rows.atoms()[i].properties;
    p.explicit_hydrogens = fields.atoms[i].explicit_hydrogens;
    p.is_aromatic = fields.atoms[i].is_aromatic;
    p.no_implicit = fields.atoms[i].no_implicit;
  }
  topology = close_field_rows(std::move(rows));
  // The survey marked the form now put back; the mask returns to the
  // input's marks, which the recording step set.
  if (s.masked) {
    s.scratch.mask.words.assign((topology.atom_count() + 63) / 64, 0);
    mark_aromatic_atoms(topology, s.scratch.mask);
  }
  s.kekulized = true;
  auto r = kekulize::kekulize_sanitize_step(topology, s.valences_to_change(), s.out.ring_info, s.query_bonds,
                                            false, true);
  if (!r) return std::unexpected(SanitizeError::Kekulize{Stage::Kekulize, std::move(r).error()});
  BV_TRY(aromaticity_step(s));
  s.compared = false;
  survey_after_aromaticity(s);
  return {};
}

std::expected<void, SanitizeError> symm_rings_step(StepState& s, bool kekulize_rings) {
  std::optional<rings::RingInfo>& ring_info = s.out.ring_info;
  // Rings kekulization has just perceived on the same graph are the
  // symmetrized rings already.
  if (!kekulize_rings && s.ops.contains(Ops::SYMM_RINGS)) {
    const model::TopologyBlock& topology = s.out.topology;
    if (!ring_info)
      ring_info = rings::RingInfo::new_(rings::RingFindType::Other, topology.atom_count(), topology.bond_count());
    auto r = rings::find_ring_families(rings::RingGraphView::of_topology(topology), *ring_info, false, false);
    if (!r) return std::unexpected(SanitizeError::Rings{Stage::SymmRings, std::move(r).error()});
  }
  return {};
}

std::expected<void, SanitizeError> find_radicals_step(StepState& s) {
  model::TopologyBlock& topology = s.out.topology;
  // Counts are found for atoms without implicit hydrogens only; every other
  // atom keeps its own.
  if (!s.ops.contains(Ops::FIND_RADICALS) || !any_without_implicit_hydrogens(topology)) return {};
  auto radicals = valence::assign_radicals(topology);
  if (!radicals)
    return std::unexpected(SanitizeError::Radicals{Stage::FindRadicals, std::move(radicals).error()});
  // The counts mostly confirm what the atom holds.
  const auto& atoms = topology.atoms();
  for (size_t i = 0; i < std::min(radicals->size(), atoms.size()); ++i) {
    if (atoms[i].properties.radical_electrons != static_cast<int8_t>((*radicals)[i]))
      s.scratch.radical_atoms.push_back(static_cast<uint32_t>(i));
  }
  if (!s.scratch.radical_atoms.empty()) {
    write_atom_values(topology, *radicals, [](model::AtomProperties& p, uint8_t v) {
      p.radical_electrons = static_cast<int8_t>(v);
    });
  }
  return {};
}

std::expected<void, SanitizeError> aromaticity_step(StepState& s) {
  if (!s.ops.contains(Ops::SET_AROMATICITY)) return {};
  std::optional<rings::RingInfo>& ring_info = s.out.ring_info;
  if (!ring_info) ring_info = BV_TRY(families(s.out.topology, Stage::SetAromaticity));
  auto r = aromaticity::set_aromaticity_in_place(s.out.topology, *ring_info, &s.valences(), s.query_bonds,
                                                 s.rings_perceived_here
                                                     ? aromaticity::RingRecordFit::PerceivedHere
                                                     : aromaticity::RingRecordFit::Unknown);
  if (!r) return std::unexpected(SanitizeError::Aromaticity{Stage::SetAromaticity, std::move(r).error()});
  s.out.aromatic_ring_count = *r;
  return {};
}

bool atropisomeric(const model::Bond& b) {
  return b.stereo == model::BondStereo::AtropCw || b.stereo == model::BondStereo::AtropCcw;
}

// Reads the table the hydrogen adjustment starts from (see known_valences)
// and, in the same pass over the changed atoms' rows, sets the mask bit of
// each changed atom that is aromatic or an end of an aromatic bond. An atom
// still as recorded needs none set here: its own flag and every bond that
// touches it are as recorded (a changed bond clears both its ends), so it
// was aromatic, or on a bond flagged aromatic, when the recording step set
// its bit. The steps before AdjustHs that may run between write no input of
// the table but for the atropisomer clean-up, which drops it.
void table_and_mark_changed_atoms(StepState& s) {
  const model::TopologyBlock& topology = s.out.topology;
  const model::Atom* const atoms = topology.atoms().data();
  uint64_t* const mask_words = s.scratch.mask.words.data();
  const bool exact = s.with_inputs([](auto& inputs) { return inputs.values_exact(); });
  // A molecule read without aromatic bonds has every atom of the rings
  // aromaticity found changed: many rows, summed faster by one sweep.
  const bool by_bond_sweep = s.narrow && s.scratch.aromatic_inputs.no_aromatic_bond();
  s.tabled_left_out = known_detail::known_valences_visiting(
      topology, s.recorded, s.scratch.unchanged, exact, s.known_to_fill(),
      [=](size_t i, bool flagged) {
        if (atoms[i].properties.is_aromatic || flagged) set_mask_bit(mask_words, i);
      },
      by_bond_sweep);
  s.tabled = true;
}

// After aromaticity the steps up to AdjustHs change no valence input (the
// atropisomer clean-up, which may, is followed by a new comparison), so the
// atoms still as recorded are found in one pass, which also looks for
// atropisomeric bonds and makes the bonds' test of whether conjugation and
// hybridization take their one-pass form (nothing before them changes what
// those read; that pass tests the atoms itself); only the atoms found
// changed are then marked for the hydrogen adjustment.
void survey_after_aromaticity(StepState& s) {
  const model::TopologyBlock& topology = s.out.topology;
  const valence::ValenceCache& valences = s.valences();
  const size_t n = topology.atom_count();
  const bool sized = valences.explicit_valence.size() == n && valences.implicit_hydrogens.size() == n;
  const bool one_pass =
      s.ops.contains(Ops::SET_CONJUGATION) && s.ops.contains(Ops::SET_HYBRIDIZATION) && sized;
  if (!(s.masked && s.ops.contains(Ops::SET_AROMATICITY))) {
    s.atropisomeric_bonds = std::any_of(topology.bonds().begin(), topology.bonds().end(), atropisomeric);
    s.together = one_pass && std::ranges::all_of(topology.bonds(), [](const model::Bond& b) {
                   return aromaticity::conjugation::ordinary_bond_order(b.order);
                 });
    return;
  }
  // The recording step saw every bond's order, and the steps since give no
  // bond an order outside single to aromatic, the orders the one-pass form
  // takes; where it saw another, the two steps run apart.
  const AromaticInputs& inputs = s.scratch.aromatic_inputs;
  const bool only_single_to_aromatic_orders = inputs.orders_single_to_aromatic();
  bool atrop = false;
  auto on_bond = [&](size_t, const model::Bond& b) { atrop |= atropisomeric(b); };
  // A record made without aromatic bonds has every atom of the rings
  // aromaticity found changed: the table is read in the comparison's own
  // sweeps. Without such a ring every atom is usually as it was, and the
  // comparison alone tells.
  const bool rings_found = s.out.aromatic_ring_count.has_value() && *s.out.aromatic_ring_count > 0;
  if (s.narrow && inputs.no_aromatic_bond() && rings_found && s.scratch.radical_atoms.empty() &&
      known_detail::sweeps_compare(inputs, topology, s.recorded)) {
    uint64_t* const mask_words = s.scratch.mask.words.data();
    const model::Atom* const atoms = topology.atoms().data();
    // The recording step marked every atom recorded aromatic, and no bond
    // was: with no mark set and no kekulization since, which alone moves
    // hydrogens here, nothing recorded is flagged aromatic, and an atom has
    // changed exactly when it is aromatic or on a bond flagged aromatic,
    // which is what sets its bit.
    if (!s.kekulized && no_atom_marked(s.scratch.mask)) {
      s.tabled_left_out = known_detail::compare_unflagged_and_know_valences_visiting(
          topology, s.recorded, inputs.values_exact(), s.scratch.unchanged, s.all_unchanged,
          s.known_to_fill(), on_bond, [=](size_t i, bool) { set_mask_bit(mask_words, i); });
    } else {
      s.tabled_left_out = known_detail::compare_and_know_valences_visiting(
          inputs, topology, s.recorded, inputs.values_exact(), s.scratch.unchanged, s.all_unchanged,
          s.known_to_fill(), on_bond, [=](size_t i, bool flagged) {
            if (atoms[i].properties.is_aromatic || flagged) set_mask_bit(mask_words, i);
          });
    }
    s.tabled = true;
  } else {
    s.tabled = false;
    s.all_unchanged = s.compare([](size_t, const model::Atom&) {}, on_bond);
    if (!s.all_unchanged) table_and_mark_changed_atoms(s);
  }
  s.compared = true;
  s.atropisomeric_bonds = atrop;
  s.together = one_pass && only_single_to_aromatic_orders;
}

// Whether the atropisomer clean-up runs its rules, given the atoms as the
// steps before it leave them.
bool atropisomer_rules_run(const StepState& s, std::span<const model::Atom> atoms) {
  const bool to_check =
      (!atoms.empty() && atoms[0].properties.hybridization == model::Hybridization::Unspecified) ||
      s.atropisomeric_bonds;
  return s.ops.contains(Ops::CLEANUP_ATROPISOMERS) && to_check;
}

// Both steps only write flags, so their values are gathered first and the
// rows opened once for the two. An ordinary molecule has both done in one
// pass over its atoms, written straight into the rows; any other has the
// fields that pass wrote rewritten by the two steps.
std::expected<void, SanitizeError> conjugation_and_hybridization_step(StepState& s) {
  model::TopologyBlock& topology = s.out.topology;
  std::optional<std::vector<bool>> conjugated;
  if (s.together) {
    model::TopologyFieldRows rows(std::move(topology));
    s.together =
        aromaticity::conjugate_and_hybridize_ordinary_atoms(rows, s.valences(), s.scratch.atom_words);
    topology = std::move(rows).close_flags();
  }
  if (s.ops.contains(Ops::SET_CONJUGATION) && !s.together) {
    auto r = aromaticity::conjugation::set_conjugation(topology, s.valences());
    if (!r) return std::unexpected(SanitizeError::Conjugation{Stage::SetConjugation, std::move(r).error()});
    conjugated = std::move(*r);
  }
  if (s.ops.contains(Ops::SET_HYBRIDIZATION) && !s.together) {
    // With conjugation perceived just now the bonds would hold exactly
    // these flags.
    auto r = conjugated ? aromaticity::hybridization::set_hybridization(topology, s.valences(), *conjugated)
                        : aromaticity::set_hybridization_step(topology, s.valences());
    if (!r)
      return std::unexpected(SanitizeError::Hybridization{Stage::SetHybridization, std::move(r).error()});
    s.hybridization = std::move(*r);
  }
  if (conjugated || s.hybridization) {
    model::TopologyFieldRows rows(std::move(topology));
    if (conjugated) {
      for (size_t b = 0; b < conjugated->size(); ++b) rows.bonds()[b].is_conjugated = (*conjugated)[b];
    }
    if (s.hybridization) {
      const size_t n = std::min(s.hybridization->size(), rows.atoms().size());
      for (size_t i = 0; i < n; ++i) rows.atoms()[i].properties.hybridization = (*s.hybridization)[i];
    }
    topology = std::move(rows).close_flags();
  }
  return {};
}

std::expected<void, SanitizeError> atropisomer_step(StepState& s) {
  model::TopologyBlock& topology = s.out.topology;
  // Without an atropisomeric bond the clean-up changes nothing; it needs the
  // hybridizations only when the atoms do not hold them.
  if (!atropisomer_rules_run(s, topology.atoms())) return {};
  auto hyb = BV_TRY(atropisomer_hybridizations(topology, s.hybridization ? &*s.hybridization : nullptr));
  auto r = stereo::atropisomer::cleanup_atropisomers(std::move(topology), hyb, std::move(s.out.ring_info));
  if (!r) {
    auto& e = r.error();
    if (auto* rings = std::get_if<rings::RingFindingError>(&e)) {
      return std::unexpected(SanitizeError::Rings{Stage::CleanupAtropisomers, std::move(*rings)});
    }
    return std::unexpected(SanitizeError::Atropisomers{
        Stage::CleanupAtropisomers, std::move(std::get<stereo::atropisomer::AtropisomerError>(e))});
  }
  topology = std::move(r->topology);
  s.out.ring_info = std::move(r->ring_info);
  s.compared = false;
  s.tabled = false;
  return {};
}

std::expected<void, SanitizeError> chirality_step(StepState& s) {
  if (!s.ops.contains(Ops::CLEANUP_CHIRALITY)) return {};
  // The one-pass perception accepted only tables sized to the atoms with
  // ordinary entries, and nothing has changed the table since.
  auto r = stereo::structure_tags::cleanup_chirality_in_place(s.out.topology, s.valences(), s.together);
  if (!r) return std::unexpected(SanitizeError::Chirality{Stage::CleanupChirality, std::move(r).error()});
  return {};
}

// The chirality clean-up changes chiral tags only, so the comparison made
// after aromaticity still holds unless the atropisomer clean-up ran.
std::expected<void, SanitizeError> adjust_hs_step(StepState& s) {
  if (!s.ops.contains(Ops::ADJUST_HS)) {
    if (s.strict) s.all_unchanged = s.compare();
    return {};
  }
  model::TopologyBlock& topology = s.out.topology;
  std::optional<std::span<const uint64_t>> words;
  if (s.masked) words = std::span<const uint64_t>(s.scratch.mask.words);
  if (!s.compared) s.all_unchanged = s.compare();
  const valence::ValenceCache* known = &s.scratch.known;
  // The recorded table itself when every value in it is known; otherwise
  // the table the survey after aromaticity read, unless a step since made
  // it stale.
  const bool exact = s.with_inputs([](auto& inputs) { return inputs.values_exact(); });
  if (s.all_unchanged && exact) {
    known = &s.recorded;
  } else if (!s.tabled) {
    s.tabled_left_out = known_valences(topology, s.recorded, s.scratch.unchanged, exact, s.known_to_fill());
    s.tabled = true;
  }
  // Where the adjustment leaves the table the survey read standing (below),
  // the first table is not read again and may take the changes itself; so
  // too where it is the table the adjustment compares with, every atom as
  // recorded: the adjustment then writes each entry's own values again, or
  // changes an atom's hydrogens, which the comparison after it finds.
  const bool known_stays =
      s.tabled && s.narrow && !s.kekulized && s.scratch.radical_atoms.empty() && s.strict;
  valence::ValenceCache& table = known_stays || known == s.current ? *s.current : s.valences_to_change();
  auto r = valence::hcount::adjust_hs_in_place(topology, table, words, known);
  if (!r) return std::unexpected(SanitizeError::AdjustHs{Stage::AdjustHs, std::move(r).error()});
  // The hydrogen adjustment changes nothing but hydrogen counts.
  if (*r) {
    // Without kekulization every count the table read is the recorded one:
    // the table stays right for each atom whose count is still recorded,
    // and the others are left to the full computation.
    if (known_stays) {
      s.tabled_left_out +=
          s.scratch.aromatic_inputs.forget_rehydrogenated(topology, s.scratch.known);
    } else {
      s.tabled = false;
    }
    s.all_unchanged =
        s.with_inputs([&](auto& inputs) { return inputs.recheck_hydrogens(topology, s.scratch.unchanged); });
  }
  return {};
}

// The strict table read off `table` (see known_valences), its atoms left
// out computed in atom order, so that the first that fails gives the error
// the full computation gives.
std::expected<void, SanitizeError> complete_strict_table(const model::TopologyBlock& topology,
                                                         valence::ValenceCache& table, size_t left_out,
                                                         std::optional<valence::ValenceCache>& out) {
  if (auto r = valence::complete_valence_table(valence::TopologyRef(topology), true, left_out, table); !r)
    return std::unexpected(properties_error(std::move(r).error()));
  out.emplace(std::move(table));
  return {};
}

std::expected<void, SanitizeError> final_valences_step(StepState& s) {
  if (!s.strict) {
    s.out.lenient_valences = s.valences();
    return {};
  }
  const model::TopologyBlock& topology = s.out.topology;
  if (s.tabled) return complete_strict_table(topology, s.scratch.known, s.tabled_left_out, s.out.strict_valences);
  return strict_valences_reusing(topology, s.recorded, s.scratch.unchanged, s.all_unchanged,
                                 s.out.strict_valences);
}

// Whether `rings` is a symmetrized ring set with families sized to the
// topology, as perception of its graph leaves one.
bool fits_as_symmetrized_rings(const rings::RingInfo& rings, const model::TopologyBlock& topology) {
  return rings.initialized && rings.find_type == rings::RingFindType::SymmetrizedSssr && rings.decomposition &&
         rings.atom_members.size() == topology.atom_count() && rings.bond_members.size() == topology.bond_count();
}

// Rings the caller perceived before the clean-up steps, put in the ring
// slot where kekulization would perceive them: the clean-up must have left
// every bond's ring-graph membership as it was.
struct KnownRings {
  rings::RingInfo* rings;
  // Ring perception made them from the topology as the caller hands it over.
  bool perceived = false;
  // They are the record the ring slot holds, where they stay when taken.
  bool in_slot = false;
};

// The steps of `sanitize_mol`, in order, run on the block the outcome holds
// and leaving their results in it; the first that fails ends the run.
// `sanitized_topology` repeats the steps up to the first valence table for
// clean-up-only selections: keep the two in step.
std::expected<void, SanitizeError> run_steps(const SanitizeTargets& out, uint32_t operations,
                                             kekulize::QueryBonds query_bonds, KnownRings* known = nullptr) {
  const Ops ops{operations & Ops::kDefinedBits};
  // The steps work on a copy of the first table in kept storage; the table
  // itself serves the hydrogen adjustment and the final strict table for
  // every atom whose inputs the steps in between leave as they were. The
  // lease is taken before the clean-up; the size only decides whether grown
  // buffers are kept.
  ScratchLease<PipelineScratch> lease(std::max(out.topology.atom_count(), out.topology.bond_count()));
  PipelineScratch& scratch = lease.get();
  if (!out.rows_without_computed) BV_TRY(clear_computed_rows(out.topology));
  const bool seeded = known != nullptr && known->rings != nullptr && ops.contains(Ops::KEKULIZE) &&
                      fits_as_symmetrized_rings(*known->rings, out.topology);
  StepState s(out, ops, query_bonds, scratch);
  bool rings_moved_in = false;
  if (seeded || !ops.intersects(Ops::CLEANUP | Ops::CLEANUP_ORGANOMETALLICS)) {
    // The clean-up tells whether the bonds it rewrote kept their ring-graph
    // membership; it adds and removes none.
    cleanup::CleanupReport cleanup_report;
    cleanup_report.tell_no_organometallic_candidates = false;
    BV_TRY(cleanup_step(out.topology, ops, seeded ? &cleanup_report : nullptr));
    if (seeded && cleanup_report.ring_graph_kept) {
      if (!known->in_slot) out.ring_info = std::move(*known->rings);
      rings_moved_in = true;
    }
    BV_TRY(record_valences_step(s));
  } else {
    BV_TRY(cleaned_and_recorded(s));
  }
  // Known rings the slot holds and the steps do not take are dropped, as
  // the slot is emptied for the steps; none before here reads it.
  if (!rings_moved_in && known != nullptr && known->in_slot) out.ring_info.reset();
  // Rings perceived on the topology before a clean-up that kept every bond's
  // ring-graph membership are the rings perception gives after it.
  s.rings_perceived_here = !rings_moved_in || known->perceived;
  const bool kekulize_rings = BV_TRY(kekulize_step(s));
  BV_TRY(symm_rings_step(s, kekulize_rings));
  BV_TRY(find_radicals_step(s));
  BV_TRY(aromaticity_step(s));
  survey_after_aromaticity(s);
  BV_TRY(settle_kekulized_remainder(s));
  BV_TRY(conjugation_and_hybridization_step(s));
  BV_TRY(atropisomer_step(s));
  BV_TRY(chirality_step(s));
  BV_TRY(adjust_hs_step(s));
  return final_valences_step(s);
}

SanitizeTargets targets_of(SanitizeOutcome& out) {
  return SanitizeTargets{out.topology, out.aromatic_ring_count, out.ring_info, out.strict_valences,
                         out.lenient_valences};
}

}  // namespace

std::expected<SanitizeOutcome, SanitizeError> sanitize_mol(model::TopologyBlock topology, uint32_t operations,
                                                           kekulize::QueryBonds query_bonds) {
  // The steps work in the result's own storage: the outcome holds the block
  // and the ring records, which are not cheap to move once more. The one
  // result object is returned on every path, so it is built in the
  // caller's storage.
  std::expected<SanitizeOutcome, SanitizeError> result(std::in_place, std::move(topology));
  if (auto r = run_steps(targets_of(*result), operations, query_bonds); !r)
    result = std::unexpected(std::move(r).error());
  return result;
}

std::expected<SanitizeOutcome, SanitizeError> sanitize_mol_with_rings(model::TopologyBlock topology,
                                                                      uint32_t operations,
                                                                      kekulize::QueryBonds query_bonds,
                                                                      rings::RingInfo rings) {
  std::expected<SanitizeOutcome, SanitizeError> result(std::in_place, std::move(topology));
  KnownRings known{&rings};
  if (auto r = run_steps(targets_of(*result), operations, query_bonds, &known); !r)
    result = std::unexpected(std::move(r).error());
  return result;
}

std::expected<void, SanitizeError> sanitize_in_place(const SanitizeTargets& targets, uint32_t operations,
                                                     kekulize::QueryBonds query_bonds,
                                                     rings::RingInfo* known_rings,
                                                     bool known_rings_perceived) {
  targets.aromatic_ring_count.reset();
  targets.strict_valences.reset();
  targets.lenient_valences.reset();
  if (known_rings == nullptr) {
    targets.ring_info.reset();
    return run_steps(targets, operations, query_bonds);
  }
  const bool in_slot = targets.ring_info && &*targets.ring_info == known_rings;
  if (!in_slot) targets.ring_info.reset();
  KnownRings known{known_rings, known_rings_perceived, in_slot};
  return run_steps(targets, operations, query_bonds, &known);
}

std::expected<model::TopologyBlock, SanitizeError> sanitized_topology(model::TopologyBlock topology,
                                                                      uint32_t operations,
                                                                      kekulize::QueryBonds query_bonds) {
  CleanupOutcome outcome;
  BV_TRY(sanitized_topology_in_place(topology, operations, query_bonds, outcome));
  return topology;
}

std::expected<void, SanitizeError> sanitized_topology_in_place(model::TopologyBlock& topology,
                                                               uint32_t operations,
                                                               kekulize::QueryBonds query_bonds,
                                                               CleanupOutcome& outcome) {
  const Ops ops{operations & Ops::kDefinedBits};
  outcome.changed = false;
  outcome.settled = false;
  outcome.rows_without_computed = false;
  if (!cleanup_only(ops)) {
    auto sanitized = BV_TRY(sanitize_mol(std::move(topology), operations, query_bonds));
    topology = std::move(sanitized.topology);
    return {};
  }
  BV_TRY(clear_computed_rows(topology));
  if (settle_if_known_unchanged(ops, outcome)) return {};
  cleanup::CleanupReport report;
  report.explicit_valences_before_change = outcome.explicit_valences_before_change;
  report.bonds_known_valid = outcome.input_valences_known_valid;
  BV_TRY(cleanup_step(topology, ops, &report));
  tell_cleanup_outcome(outcome, ops, report.changed, report.no_organometallic_candidates);
  // The table reads what a clean-up may change, and nothing else the steps
  // before it do.
  const bool known = outcome.input_valences_known_valid && !report.changed;
  if (!known && !valence::valences_cannot_fail(topology)) {
    auto cache = valence::update_property_cache(topology, false);
    if (!cache) return std::unexpected(properties_error(std::move(cache).error()));
  }
  return {};
}

std::expected<SanitizeOutcome, SanitizeError> sanitize_topology(const model::TopologyBlock& topology,
                                                                uint32_t operations) {
  return sanitize_mol(topology.clone(), operations, std::nullopt);
}

std::expected<int32_t, SanitizeError> num_arom_value(uint64_t count) {
  if (count >= (uint64_t{1} << 31)) {
    return std::unexpected(SanitizeError::Aromaticity{
        Stage::SetAromaticity, aromaticity::AromaticityError::IntegerOverflow{"source numArom int"}});
  }
  return static_cast<int32_t>(count);
}

std::expected<void, SanitizeError> sanitize_for_tautomer(model::TopologyBlock& topology,
                                                         model::properties::MoleculeProperties& properties,
                                                         valence::ValenceCache& valences, rings::RingInfo& ring_info) {
  if (auto r = properties.props.clear_computed(); !r) {
    return std::unexpected(SanitizeError::MoleculeProperty{std::move(r).error()});
  }
  BV_TRY(clear_computed_rows(topology));

  auto cache = valence::update_property_cache(topology, false);
  if (!cache) return std::unexpected(properties_error(std::move(cache).error()));
  valences = std::move(*cache);

  if (auto r = kekulize::kekulize_in_place(topology, valences, ring_info, kekulize::KekulizeParams{}); !r) {
    return std::unexpected(SanitizeError::Kekulize{Stage::Kekulize, std::move(r).error()});
  }

  if (!ring_info.initialized) ring_info = BV_TRY(families(topology, Stage::SetAromaticity));

  auto arom = aromaticity::assign_aromaticity(topology, ring_info, aromaticity::AromaticityModel::Standard, std::nullopt,
                                              &valences);
  if (!arom)
    return std::unexpected(SanitizeError::Aromaticity{Stage::SetAromaticity, std::move(arom).error()});
  topology = std::move(arom->topology);
  const int32_t count = BV_TRY(num_arom_value(arom->aromatic_ring_count));
  if (auto r = sanitize::set_num_arom_property(properties, count); !r) {
    return std::unexpected(SanitizeError::MoleculeProperty{std::move(r).error()});
  }

  auto conjugated = aromaticity::set_conjugation_step(topology.clone(), valences);
  if (!conjugated) {
    return std::unexpected(SanitizeError::Conjugation{Stage::SetConjugation, std::move(conjugated).error()});
  }
  topology = std::move(*conjugated);

  auto hyb = aromaticity::set_hybridization_step(topology, valences);
  if (!hyb)
    return std::unexpected(SanitizeError::Hybridization{Stage::SetHybridization, std::move(hyb).error()});
  write_atom_values(topology, *hyb,
                    [](model::AtomProperties& p, model::Hybridization h) { p.hybridization = h; });

  auto adjusted = valence::hcount::adjust_hs(topology.clone(), valences, std::nullopt);
  if (!adjusted)
    return std::unexpected(SanitizeError::AdjustHs{Stage::AdjustHs, std::move(adjusted).error()});
  topology = std::move(adjusted->topology);
  valences = std::move(adjusted->valences);
  return {};
}

std::expected<void, model::properties::PropertyError> set_num_arom_property(model::properties::MoleculeProperties& properties,
                                                                int32_t count) {
  return properties.props.set_computed_int(kNumAromKey, count);
}

std::expected<void, SanitizeError> clear_computed_row_properties(model::TopologyBlock& topology) {
  return clear_computed_rows(topology);
}

}  // namespace brevantis::sanitize
