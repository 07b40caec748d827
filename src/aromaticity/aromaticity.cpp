#include "aromaticity/aromaticity.hpp"

#include <algorithm>
#include <array>
#include <limits>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "aromaticity/aromaticity_fused.hpp"
#include "aromaticity/aromaticity_graph.hpp"
#include "aromaticity/aromaticity_mmff94.hpp"
#include "aromaticity/aromaticity_valences.hpp"
#include "containers/pod_buffer.hpp"
#include "diagnostics/try.hpp"
#include "model/query/query_errors.hpp"
#include "model/topology_checks.hpp"
#include "model/topology_field_rows.hpp"
#include "scratch/scratch_lease.hpp"
#include "valence/valence_errors.hpp"
#include "valence/valence_working_rows.hpp"

namespace brevantis::aromaticity {
namespace {

AromaticityError overflow(std::string_view field) {
  return AromaticityError::IntegerOverflow{std::string(field)};
}

// How the candidate rings are chosen: the Standard/Simple rules or the Mdl ones.
struct CandidateMode {
  size_t min_ring_size = 0;
  size_t max_ring_size = 0;
  bool mdl = false;
  // The record's bond rows are known to list each ring's bonds in ring
  // order, as perception of this topology writes them.
  bool ring_ordered_bonds = false;
};

// Buffers of one perception, kept per thread between molecules and released
// after a molecule that grew them past what ordinary molecules need.
struct Scratch {
  // Per atom, the donor class of every judged atom, unpacked from the
  // verdicts only for a search that reads them (see donor_row).
  containers::detail::PodBuffer<PiDonorClass> donors;
  bool donors_filled = false;
  // Per atom: None while not yet judged, else its verdict with the donor
  // class above it, as BlockRingAtoms packs them.
  containers::detail::PodBuffer<Verdict> verdict;
  // Answers of the ring-atom rule by the facts they depend on, kept between
  // molecules.
  RingAtomMemo memo;
  containers::detail::PodBuffer<uint64_t> row_facts;   // per atom, the facts of its row for BlockRingAtoms
  // The kept rings as positions in the ring record; their rows are copied
  // out (ring_atoms, ring_bonds) only for a search that needs more than
  // each ring alone.
  containers::detail::PodBuffer<size_t> kept;
  RingRows ring_atoms;           // kept rings, atoms in ring order
  RingRows ring_bonds;           // the same rings as bonds, bond k joining atoms k and k+1
  RingRows neighbors;
  std::vector<uint8_t> done;
  std::vector<size_t> system;
  // Per kept ring, whether it passes alone; kUntallied where the electron
  // count is left to ring_passes.
  containers::detail::PodBuffer<uint8_t> passed;
  containers::detail::PodBuffer<uint32_t> stamps;  // per atom, then per bond: the last ring or system that met it
  // Whether the record's bond row of every kept ring lists its bonds in ring
  // order, so that ring_bonds is a copy of those rows.
  bool bonds_found = false;
  // Whether every kept ring is a cycle of three or more distinct atoms.
  bool simple = false;
};

template <class T>
void zero_filled(containers::detail::PodBuffer<T>& buffer, size_t size) {
  buffer.clear();
  buffer.resize(size);
}

// The donor classes of the judged atoms, which their verdicts hold above the
// verdict bits; most molecules settle every ring on its electron count taken
// straight from the verdicts and never ask.
std::span<const PiDonorClass> donor_row(Scratch& sc) {
  if (!sc.donors_filled) {
    const size_t n = sc.verdict.size();
    sc.donors.resize_for_overwrite(n);
    for (size_t i = 0; i < n; ++i) sc.donors[i] = static_cast<PiDonorClass>(bits_of(sc.verdict[i]) >> 3);
    sc.donors_filled = true;
  }
  return {sc.donors.data(), sc.donors.size()};
}

// Keeps candidate ring `r` of the record: its position, whether it is a
// simple cycle, and (`check_bonds`, unless the caller knows it) whether the
// record's bond row lists its bonds in ring order. A block has one bond per
// pair of atoms, so a row bond joining atoms
// k and k+1 and kept at the position of its id is the bond their adjacency
// entry names; otherwise ring_bond_cycles finds the bonds of every kept ring
// afterwards.
template <bool check_bonds>
void keep_ring(const valence::TopologyRef& t, size_t r, rings::RingRow ring, rings::RingRow bond_row,
               Scratch& sc) {
  sc.kept.push_back(r);
  const auto stamp = static_cast<uint32_t>(sc.kept.size());
  const size_t size = ring.size();
  bool repeated = false;
  bool found = sc.bonds_found;
  [[maybe_unused]] const model::Bond* bonds = t.bonds.data();
  uint32_t* const stamps = sc.stamps.data();
  [[maybe_unused]] size_t from = ring[size - 1];
  // The bond closing the ring first, then bond k-1 joining atoms k-1 and k.
  [[maybe_unused]] size_t b = bond_row[size - 1];
  for (size_t k = 0; k < size; ++k) {
    const size_t atom = ring[k];
    repeated |= stamps[atom] == stamp;
    stamps[atom] = stamp;
    if constexpr (check_bonds) {
      // The bond joins `from` and `atom` when its begin is one of them and
      // its ends differ in the bits these two differ in: the end is then
      // the other.
      const model::Bond& bond = bonds[b];
      const size_t begin = bond.begin.value;
      found &= (bond.id.value == b) & ((begin ^ bond.end.value) == (from ^ atom)) &
               ((begin == from) | (begin == atom));
      from = atom;
      b = bond_row[k];
    }
  }
  sc.simple = sc.simple && size >= 3 && !repeated;
  sc.bonds_found = sc.bonds_found && found;
}

// Copies the rows of the kept rings out of the record, the bond rows only
// when they list the bonds in ring order.
void copy_kept_rows(const rings::RingInfo& rings, Scratch& sc) {
  sc.ring_atoms.clear();
  sc.ring_bonds.clear();
  for (const size_t r : sc.kept) {
    sc.ring_atoms.push_row(rings.atom_rings[r]);
    if (sc.bonds_found) sc.ring_bonds.push_row(rings.bond_rings[r]);
  }
}

// Per donor class, the electrons it may add at least and at most and
// whether it is undetermined, as ElectronTally::add counts them, in fields
// of 21 bits.
constexpr std::array<uint64_t, 8> kDonorTally = [] {
  std::array<uint64_t, 8> t{};
  auto entry = [](uint64_t low, uint64_t high, uint64_t any) { return low | high << 21 | any << 42; };
  t[static_cast<size_t>(PiDonorClass::Vacant)] = entry(0, 0, 0);
  t[static_cast<size_t>(PiDonorClass::One)] = entry(1, 1, 0);
  t[static_cast<size_t>(PiDonorClass::Two)] = entry(2, 2, 0);
  t[static_cast<size_t>(PiDonorClass::OneOrTwo)] = entry(1, 2, 0);
  t[static_cast<size_t>(PiDonorClass::Any)] = entry(1, 2, 1);
  t[static_cast<size_t>(PiDonorClass::NotDonor)] = entry(0, 0, 0);
  return t;
}();

// kDonorTally by a whole verdict with its donor class (see
// BlockRingAtoms::with_donor), so that a verdict is added without unpacking.
constexpr std::array<uint64_t, 64> kVerdictTally = [] {
  std::array<uint64_t, 64> t{};
  for (size_t v = 0; v < t.size(); ++v) t[v] = kDonorTally[v >> 3];
  return t;
}();

// Whether a ring of `atoms` atoms passes whose kDonorTally entries add up
// to `sums`, each field short of overflow; a second undetermined atom fails
// it as the tally does.
bool tally_passes(uint64_t sums, size_t atoms) {
  if ((sums >> 42) >= 2) return false;
  constexpr uint64_t field = (uint64_t{1} << 21) - 1;
  return ElectronTally::range_passes(static_cast<uint32_t>(sums & field),
                                     static_cast<uint32_t>((sums >> 21) & field), atoms);
}

// Rings at least this long are counted by ElectronTally, which reports
// overflow; shorter ones keep every sum of kDonorTally within its field.
constexpr size_t kTalliedRingSize = size_t{1} << 19;

constexpr uint8_t kUntallied = 2;

// Fills the donor classes of the ring atoms and the rings whose atoms may all
// take part in an aromatic system. The ring record must have passed
// check_ring_info.
std::expected<void, AromaticityError> candidate_rings(const valence::TopologyRef& t, const rings::RingInfo& rings,
                                                      const valence::ValenceCache& valences, CandidateMode mode,
                                                      QueryBondRows query_bonds, Scratch& sc) {
  // Query rows are read by bond id, so they must stand for every bond.
  if (query_bonds && query_bonds->size() != aromaticity::detail::bond_count(t)) {
    return std::unexpected(AromaticityError::InvalidQueryState{
        model::query::QueryStateError::BondCount{query_bonds->size(), aromaticity::detail::bond_count(t)}});
  }
  const size_t n = aromaticity::detail::atom_count(t);
  sc.donors_filled = false;
  sc.kept.clear();
  sc.passed.clear();
  sc.bonds_found = t.rows_match;
  sc.simple = true;
  // Only ring atoms are judged, so a record without one keeps no ring and
  // needs none of the per-atom rows below.
  bool any_ring_atom = false;
  for (size_t r = 0; r < rings.atom_rings.size() && !any_ring_atom; ++r)
    any_ring_atom = !rings.atom_rings[r].empty();
  if (!any_ring_atom) {
    sc.verdict.clear();
    sc.stamps.clear();
    return {};
  }
  zero_filled(sc.verdict, n);
  zero_filled(sc.stamps, n);
  if (!mode.mdl) sc.row_facts.resize_for_overwrite(n);
  const std::optional<BlockRingAtoms> ring_atom_reader =
      mode.mdl ? std::nullopt
               : BlockRingAtoms::of(t, rings.bond_members, valences, query_bonds, sc.memo,
                                    {sc.row_facts.data(), sc.row_facts.size()});
  // The reader answers nearly every atom; the steps below take the atoms it
  // leaves, and every atom of the Mdl model. Kept out of line so that the
  // loop below keeps its values in registers.
  using Judged = std::expected<Verdict, AromaticityError>;
  auto judge_fully = [&](size_t atom, bool large_ring) -> Judged {
    if (atom >= n) return std::unexpected(AromaticityError::AtomOutOfRange{AtomId(atom), n});
    if (sc.verdict[atom] == Verdict::None) {
      PiDonorClass donor = PiDonorClass::NotDonor;
      bool is_candidate = false;
      if (mode.mdl) {
        donor = BV_TRY(electron_donor_class(t, rings.bond_members, valences, atom, false, query_bonds));
        if (donor == PiDonorClass::One) {
          is_candidate = BV_TRY(aromaticity::is_aromatic_candidate(t, rings.bond_members, valences, atom, donor,
                                                               kMdlCandidateRules));
        }
      } else {
        const RingAtomClass c =
            BV_TRY(standard_ring_atom(t, rings.bond_members, valences, atom, large_ring, query_bonds));
        donor = c.donor;
        is_candidate = c.candidate;
      }
      const Verdict judged = BlockRingAtoms::verdict_of(is_candidate, t.atoms[atom].element == 0);
      sc.verdict[atom] = BlockRingAtoms::with_donor(judged, donor);
    }
    return sc.verdict[atom];
  };
  // Atoms below `limit` are the reader's to judge first.
  const size_t limit = ring_atom_reader ? std::min(ring_atom_reader->atom_count(), n) : 0;
  Verdict* const verdict = sc.verdict.data();
  const size_t ring_count = rings.atom_rings.size();
  // With `every_ring_read` the reader reads every atom first, from the row
  // facts it has gathered, and no ring size is left out: the record has
  // passed check_ring_info, so every ring atom is below n, the reader's atom
  // count, and neither bound applies.
  auto each_ring = [&]<bool every_ring_read>() -> std::expected<void, AromaticityError> {
    for (size_t r = 0; r < ring_count; ++r) {
      const rings::RingRow ring = rings.atom_rings[r];
      if (ring.empty()) continue;
      if constexpr (!every_ring_read) {
        if (ring.size() < mode.min_ring_size) continue;
        if (mode.max_ring_size != 0 && ring.size() > mode.max_ring_size) continue;
      }
      const bool large_ring = ring.size() >= 9;
      BlockRingAtoms::RunVerdicts seen;
      // The ring's electron count alone, read off the verdicts on the way.
      uint64_t sums = 0;
      for (const size_t atom : ring) {
        Verdict v = Verdict::None;
        if constexpr (every_ring_read)
          v = ring_atom_reader->verdict_for<true>(atom, large_ring, verdict);
        else if (atom < limit)
          v = ring_atom_reader->verdict_for(atom, large_ring, verdict);
        if (v == Verdict::None)
          v = BV_TRY(judge_fully(atom, large_ring));
        seen.add(v);
        sums += kVerdictTally[bits_of(v)];
      }
      if (seen.all_candidates() && !seen.all_dummy()) {
        if (mode.ring_ordered_bonds)
          keep_ring<false>(t, r, ring, rings.bond_rings[r], sc);
        else
          keep_ring<true>(t, r, ring, rings.bond_rings[r], sc);
        sc.passed.push_back(ring.size() < kTalliedRingSize ? tally_passes(sums, ring.size()) : kUntallied);
      }
    }
    return {};
  };
  if (limit == n && mode.min_ring_size == 0 && mode.max_ring_size == 0 && n != 0 &&
      ring_atom_reader->has_row_facts())
    BV_TRY(each_ring.template operator()<true>());
  else
    BV_TRY(each_ring.template operator()<false>());
  if (sc.kept.size() >= std::numeric_limits<uint32_t>::max()) sc.simple = false;
  return {};
}

// For each kept ring (atoms in ring order), the bond joining atom k to atom k+1.
std::expected<void, AromaticityError> ring_bond_cycles(const valence::TopologyRef& topology, Scratch& sc) {
  sc.ring_bonds.clear();
  // The rows read in place: an atom past the last has an empty row.
  const std::span<const model::AdjacencyOffset> offsets = topology.adjacency.offsets();
  const model::AdjacencyEntry* entries = topology.adjacency.entries().data();
  for (size_t r = 0; r < sc.ring_atoms.size(); ++r) {
    const std::span<const size_t> ring = sc.ring_atoms[r];
    for (size_t k = 0; k < ring.size(); ++k) {
      const size_t from = ring[k];
      const size_t to = k + 1 == ring.size() ? ring[0] : ring[k + 1];
      const model::AdjacencyOffset end = from + 1 < offsets.size() ? offsets[from + 1] : 0;
      model::AdjacencyOffset i = from + 1 < offsets.size() ? offsets[from] : 0;
      while (i < end && entries[i].neighbor.value != to) ++i;
      if (i == end)
        return std::unexpected(AromaticityError::ExpectedRingBondNotFound{AtomId(from), AtomId(to)});
      sc.ring_bonds.push(entries[i].bond.value);
    }
    sc.ring_bonds.end_row();
  }
  return {};
}

// Searches the candidate rings system by system, marking the atoms and bonds.
std::expected<size_t, AromaticityError> search_systems(model::TopologyFieldRows& rows, Scratch& sc,
                                                       bool fused, size_t min_atoms) {
  size_t total = 0;
  auto add = [&](size_t count) -> std::expected<void, AromaticityError> {
    if (total > std::numeric_limits<size_t>::max() - count)
      return std::unexpected(overflow("aromatic ring count"));
    total += count;
    return {};
  };
  const size_t ring_count = sc.ring_atoms.size();
  if (fused) {
    fused_ring_neighbors(sc.ring_bonds, sc.neighbors);
    sc.done.assign(ring_count, 0);
    for (size_t start = 0; start < ring_count; ++start) {
      if (sc.done[start] != 0) continue;
      sc.system.clear();
      BV_TRY(collect_fused_system(start, sc.neighbors, sc.done, sc.system));
      const size_t count =
          BV_TRY(huckel_fused_system(rows.atoms(), rows.bonds(), sc.ring_atoms, sc.ring_bonds, sc.system,
                                     donor_row(sc), sc.neighbors, min_atoms));
      BV_TRY(add(count));
    }
  } else {
    const RingRows no_neighbors;
    for (size_t r = 0; r < ring_count; ++r) {
      const size_t system[1] = {r};
      const size_t count =
          BV_TRY(huckel_fused_system(rows.atoms(), rows.bonds(), sc.ring_atoms, sc.ring_bonds, system,
                                     donor_row(sc), no_neighbors, min_atoms));
      BV_TRY(add(count));
    }
  }
  return total;
}

// The 4n+2 test of one simple ring, as the subset search makes it.
template <class Row>
std::expected<bool, AromaticityError> ring_passes(const Row& ring, std::span<const PiDonorClass> donors) {
  if (ring.size() < kTalliedRingSize) {
    uint64_t sums = 0;
    for (size_t atom : ring) sums += kDonorTally[static_cast<uint8_t>(donors[atom])];
    return tally_passes(sums, ring.size());
  }
  ElectronTally tally;
  for (size_t atom : ring) {
    const bool open = BV_TRY(tally.add(donors[atom]));
    if (!open) return false;
  }
  return tally.passes();
}

template <class Row>
void mark_ring(std::vector<model::Atom>& atoms, std::vector<model::Bond>& bonds, const Row& ring) {
  for (size_t b : ring) mark_bond_aromatic(atoms, bonds[b]);
}

// mark_ring for a ring read from the record, whose bond k joins atoms k and
// k+1 and whose last bond closes it (keep_ring checked both ends of each, or
// perception wrote the record so).
// Atom k is then an end of bond k, so while the bonds are single or double,
// as in a ring fresh from kekulization, each atom is marked once from the
// atom list rather than through both ends of every bond.
void mark_ring_in_order(std::vector<model::Atom>& atoms, std::vector<model::Bond>& bonds,
                        rings::RingRow ring_atoms, rings::RingRow ring_bonds) {
  const size_t size = ring_bonds.size();
  const rings::RingIndex* const atom_row = ring_atoms.data();
  size_t k = 0;
  for (; k < size; ++k) {
    model::Bond& bond = bonds[ring_bonds[k]];
    if (bond.order != model::BondOrder::Single && bond.order != model::BondOrder::Double)
      break;
    bond.is_aromatic = true;
    bond.order = model::BondOrder::Aromatic;
    // Atom k is an end of bond k; once every bond has turned, every atom
    // is marked.
    atoms[atom_row[k]].properties.is_aromatic = true;
  }
  if (k == size)
    return;
  // The bonds before k were single or double: both their ends are marked as
  // mark_ring marks them, and the rest go through mark_ring.
  for (size_t j = 0; j < k; ++j) {
    const model::Bond& bond = bonds[ring_bonds[j]];
    atoms[bond.begin.value].properties.is_aromatic = true;
    atoms[bond.end.value].properties.is_aromatic = true;
  }
  mark_ring(atoms, bonds, ring_bonds.subspan(k));
}

// The search of search_systems for simple rings and no lower atom bound.
// The subset search tries each ring alone first and stops once the rings
// that pass hold every bond of their system; most systems end there, so each
// ring is tested alone here and only a system with a bond left over is
// searched further. Marking only sets flags, so marking a ring twice changes
// nothing.
// With `in_record` the rings alone are read in place from the record, whose
// bond rows then list every kept ring's bonds (bonds_found), and the rows
// are copied out only for a system searched further; otherwise they have
// been copied out before.
std::expected<size_t, AromaticityError> search_simple_rings(model::TopologyFieldRows& rows,
                                                            const rings::RingInfo& rings, Scratch& sc, bool fused,
                                                            bool in_record) {
  const size_t ring_count = sc.kept.size();
  std::vector<model::Atom>& atoms = rows.atoms();
  std::vector<model::Bond>& bonds = rows.bonds();
  size_t passing = 0;
  for (size_t k = 0; k < ring_count; ++k) {
    const size_t r = sc.kept[k];
    if (sc.passed[k] == kUntallied) {
      const bool passes = BV_TRY(in_record ? ring_passes(rings.atom_rings[r], donor_row(sc))
                                           : ring_passes(sc.ring_atoms[k], donor_row(sc)));
      sc.passed[k] = passes ? 1 : 0;
    }
    if (sc.passed[k] == 0) continue;
    ++passing;
    if (in_record)
      mark_ring_in_order(atoms, bonds, rings.atom_rings[r], rings.bond_rings[r]);
    else
      mark_ring(atoms, bonds, sc.ring_bonds[k]);
  }
  if (!fused || passing == ring_count) return passing;

  if (in_record) copy_kept_rows(rings, sc);

  fused_ring_neighbors(sc.ring_bonds, sc.neighbors);
  sc.done.assign(ring_count, 0);
  zero_filled(sc.stamps, bonds.size());
  uint32_t stamp = 0;
  size_t total = 0;
  for (size_t start = 0; start < ring_count; ++start) {
    if (sc.done[start] != 0) continue;
    sc.system.clear();
    BV_TRY(collect_fused_system(start, sc.neighbors, sc.done, sc.system));
    ++stamp;
    size_t system_passing = 0;
    for (size_t r : sc.system) {
      if (sc.passed[r] == 0) continue;
      ++system_passing;
      for (size_t b : sc.ring_bonds[r]) sc.stamps[b] = stamp;
    }
    bool settled = true;
    for (size_t r : sc.system) {
      for (size_t b : sc.ring_bonds[r]) settled = settled && sc.stamps[b] == stamp;
    }
    if (settled) {
      total += system_passing;
    } else {
      total += BV_TRY(huckel_fused_system(atoms, bonds, sc.ring_atoms, sc.ring_bonds, sc.system, donor_row(sc),
                                          sc.neighbors, 0, {sc.passed.data(), sc.passed.size()}));
    }
  }
  return total;
}

std::expected<model::TopologyBlock, AromaticityError> close_rows(valence::WorkingRows&& rows) {
  auto closed = std::move(rows).close();
  if (!closed) return std::unexpected(AromaticityError::InvalidTopology{std::move(closed).error()});
  return std::move(*closed);
}

// With no candidate ring nothing is rewritten. Opening and closing the rows
// would then only re-check them, which is done here without opening them.
// The block is closed where it lies; only one whose rows must be rebuilt
// is replaced.
std::expected<void, AromaticityError> close_unchanged(model::TopologyBlock& topology) {
  const auto& bonds = topology.bonds();
  bool ids_in_place = true;
  for (size_t j = 0; j < bonds.size(); ++j) ids_in_place = ids_in_place && bonds[j].id.value == j;
  if (!ids_in_place || topology.adjacency().offsets().size() != topology.atom_count() + 1) {
    topology = BV_TRY(close_rows(valence::WorkingRows(std::move(topology))));
    return {};
  }
  auto checked = model::detail::check_atoms(topology.atoms());
  if (checked) checked = model::detail::check_bonds(topology.bonds(), topology.atom_count());
  if (!checked) return std::unexpected(AromaticityError::InvalidTopology{std::move(checked).error()});
  return {};
}

std::expected<AromaticityResult, AromaticityError> perceive_mdl(const model::TopologyBlock& topology,
                                                                const rings::RingInfo& rings,
                                                                QueryBondRows query_bonds) {
  BV_TRY(check_ring_info(topology, rings));
  const valence::ValenceCache valences = BV_TRY(strict_valences(topology));
  ScratchLease<Scratch> lease(std::max(topology.atom_count(), topology.bond_count()));
  Scratch& sc = lease.get();
  const valence::TopologyRef view(topology);
  BV_TRY(candidate_rings(view, rings, valences, CandidateMode{0, 0, true}, query_bonds, sc));
  copy_kept_rows(rings, sc);
  if (!sc.bonds_found) BV_TRY(ring_bond_cycles(view, sc));
  model::TopologyFieldRows rows(topology.clone());
  const size_t count = BV_TRY(search_systems(rows, sc, true, 6));
  model::TopologyBlock perceived = std::move(rows).close_flags();
  return AromaticityResult{std::move(perceived), count};
}

// The dispatcher's checks of a model's result against its input.
std::expected<void, AromaticityError> check_shape(size_t input_atoms, size_t input_bonds,
                                                  const model::TopologyBlock& output) {
  if (output.atom_count() != input_atoms || output.bond_count() != input_bonds) {
    return std::unexpected(AromaticityError::UnexpectedTopologyShape{input_atoms, input_bonds,
                                                                     output.atom_count(), output.bond_count()});
  }
  return {};
}

std::expected<void, AromaticityError> check_ids(const model::TopologyBlock& input,
                                                const model::TopologyBlock& output) {
  for (size_t i = 0; i < aromaticity::detail::atom_count(input); ++i) {
    if (input.atoms()[i].id != output.atoms()[i].id) {
      return std::unexpected(
          AromaticityError::AtomIdentityChanged{i, input.atoms()[i].id, output.atoms()[i].id});
    }
  }
  for (size_t i = 0; i < aromaticity::detail::bond_count(input); ++i) {
    if (input.bonds()[i].id != output.bonds()[i].id) {
      return std::unexpected(
          AromaticityError::BondIdentityChanged{i, input.bonds()[i].id, output.bonds()[i].id});
    }
  }
  return {};
}

std::expected<void, AromaticityError> check_count(AromaticityModel model, uint64_t count,
                                                  const rings::RingInfo& rings) {
  uint64_t maximum = rings.atom_rings.size();
  if (model == AromaticityModel::Mmff94) {
    if (maximum == std::numeric_limits<uint64_t>::max()) {
      return std::unexpected(overflow("MMFF94 aromatic ring count upper bound"));
    }
    ++maximum;
  }
  if (count > maximum) {
    return std::unexpected(AromaticityError::AromaticRingCountOutOfRange{model, count, maximum});
  }
  return {};
}

// Whether every value is below `limit`.
bool all_below(rings::RingRow values, size_t limit) {
  const rings::RingIndex* v = values.data();
  const size_t n = values.size();
  size_t a = 0;
  size_t b = 0;
  size_t i = 0;
  for (; i + 2 <= n; i += 2) {
    a = v[i] > a ? v[i] : a;
    b = v[i + 1] > b ? v[i + 1] : b;
  }
  if (i < n) a = v[i] > a ? v[i] : a;
  return n == 0 || (a < limit && b < limit);
}

// Whether every a[i] is below `a_limit` and every b[i] below `b_limit`, for
// two spans of one length, in one pass.
bool all_below_both(rings::RingRow a, size_t a_limit, rings::RingRow b, size_t b_limit) {
  size_t max_a = 0;
  size_t max_b = 0;
  for (size_t i = 0; i < a.size(); ++i) {
    max_a = a[i] > max_a ? a[i] : max_a;
    max_b = b[i] > max_b ? b[i] : max_b;
  }
  return a.empty() || (max_a < a_limit && max_b < b_limit);
}

}  // namespace

std::expected<void, AromaticityError> check_ring_info(valence::TopologyRef topology, const rings::RingInfo& rings) {
  if (!rings.initialized) return std::unexpected(AromaticityError::RingInfoNotInitialized{});
  const size_t atoms = aromaticity::detail::atom_count(topology);
  const size_t bonds = aromaticity::detail::bond_count(topology);
  if (rings.atom_members.size() > atoms || rings.bond_members.size() > bonds) {
    return std::unexpected(AromaticityError::RingInfoDimensionMismatch{
        rings.atom_members.size(), rings.bond_members.size(), atoms, bonds});
  }
  if (rings.atom_rings.size() != rings.bond_rings.size()) {
    return std::unexpected(
        AromaticityError::RingTableLengthMismatch{rings.atom_rings.size(), rings.bond_rings.size()});
  }
  // A record is nearly always sound: rows of equal lengths and every entry
  // in range are checked over the flat tables first, and the first fault is
  // looked for only when there is one.
  bool same_lengths = true;
  for (size_t r = 0; r < rings.atom_rings.size(); ++r)
    same_lengths = same_lengths && rings.atom_rings[r].size() == rings.bond_rings[r].size();
  if (same_lengths) {
    const rings::RingRow atom_values = rings.atom_rings.values_from(0);
    const rings::RingRow bond_values = rings.bond_rings.values_from(0);
    const bool in_range = atom_values.size() == bond_values.size()
                              ? all_below_both(atom_values, atoms, bond_values, bonds)
                              : all_below(atom_values, atoms) && all_below(bond_values, bonds);
    if (in_range) return {};
  }
  for (size_t r = 0; r < rings.atom_rings.size(); ++r) {
    const rings::RingRow ring_atoms = rings.atom_rings[r];
    const rings::RingRow ring_bonds = rings.bond_rings[r];
    if (ring_atoms.size() != ring_bonds.size()) {
      return std::unexpected(
          AromaticityError::RingRowLengthMismatch{r, ring_atoms.size(), ring_bonds.size()});
    }
    for (size_t a : ring_atoms) {
      if (a >= atoms) return std::unexpected(AromaticityError::RingAtomOutOfRange{r, AtomId(a), atoms});
    }
    for (size_t b : ring_bonds) {
      if (b >= bonds) return std::unexpected(AromaticityError::RingBondOutOfRange{r, BondId(b), bonds});
    }
  }
  return {};
}

namespace {

// The perception on the caller's block, which holds the result; the
// aromatic ring count is returned. On failure the block is unspecified.
std::expected<size_t, AromaticityError> perceive_in_place(model::TopologyBlock& topology,
                                                          const rings::RingInfo& rings, size_t min_ring_size,
                                                          size_t max_ring_size, bool fused,
                                                          QueryBondRows query_bonds,
                                                          const valence::ValenceCache* valences,
                                                          RingRecordFit fit = RingRecordFit::Unknown) {
  const valence::TopologyRef view(topology);
  if (fit != RingRecordFit::PerceivedHere) BV_TRY(check_ring_info(view, rings));
  valence::ValenceCache computed;
  if (valences == nullptr) {
    computed = BV_TRY(strict_valences(view));
    valences = &computed;
  } else {
    BV_TRY(check_valence_rows(*valences, aromaticity::detail::atom_count(view)));
  }
  ScratchLease<Scratch> lease(
      std::max(aromaticity::detail::atom_count(view), aromaticity::detail::bond_count(view)));
  Scratch& sc = lease.get();
  // Perception writes each ring's bonds in ring order.
  const CandidateMode mode{min_ring_size, max_ring_size, false, fit == RingRecordFit::PerceivedHere};
  BV_TRY(candidate_rings(view, rings, *valences, mode, query_bonds, sc));
  if (sc.kept.empty()) {
    BV_TRY(close_unchanged(topology));
    return 0;
  }
  // Simple rings with their bonds in the record are searched from it; any
  // other kept rows are copied out first.
  const bool in_record = sc.simple && sc.bonds_found;
  if (!in_record) {
    copy_kept_rows(rings, sc);
    if (!sc.bonds_found) BV_TRY(ring_bond_cycles(view, sc));
  }
  model::TopologyFieldRows rows(std::move(topology));
  const size_t count = sc.simple ? BV_TRY(search_simple_rings(rows, rings, sc, fused, in_record))
                                 : BV_TRY(search_systems(rows, sc, fused, 0));
  // The search sets aromatic flags and orders only.
  topology = std::move(rows).close_flags();
  return count;
}

// A result made by running an in-place step on the block the caller hands
// over. Every return names the one result object, so that the block is not
// moved again on its way out.
template <class InPlace>
std::expected<AromaticityResult, AromaticityError> result_of_in_place(model::TopologyBlock&& topology,
                                                                      InPlace&& in_place) {
  std::expected<AromaticityResult, AromaticityError> result(std::in_place, std::move(topology), 0);
  auto count = in_place(result->topology);
  if (count) {
    result->aromatic_ring_count = *count;
  } else {
    result = std::unexpected(std::move(count).error());
  }
  return result;
}

// perceive_aromaticity on a block the caller hands over.
std::expected<AromaticityResult, AromaticityError> perceive(model::TopologyBlock&& topology,
                                                            const rings::RingInfo& rings, size_t min_ring_size,
                                                            size_t max_ring_size, bool fused,
                                                            QueryBondRows query_bonds,
                                                            const valence::ValenceCache* valences) {
  return result_of_in_place(std::move(topology), [&](model::TopologyBlock& block) {
    return perceive_in_place(block, rings, min_ring_size, max_ring_size, fused, query_bonds, valences);
  });
}

}  // namespace

std::expected<AromaticityResult, AromaticityError> perceive_aromaticity(
    model::TopologyBlock topology, const rings::RingInfo& rings, size_t min_ring_size, size_t max_ring_size,
    bool fused, QueryBondRows query_bonds, const valence::ValenceCache* valences) {
  return perceive(std::move(topology), rings, min_ring_size, max_ring_size, fused, query_bonds, valences);
}

std::expected<AromaticityResult, AromaticityError> assign_aromaticity(const model::TopologyBlock& topology,
                                                                      const rings::RingInfo& rings,
                                                                      AromaticityModel model,
                                                                      QueryBondRows query_bonds,
                                                                      const valence::ValenceCache* valences) {
  BV_TRY(check_ring_info(topology, rings));
  std::expected<AromaticityResult, AromaticityError> result =
      std::unexpected(AromaticityError::UnsupportedModel{
          AromaticityModel::Custom,
          "custom aromaticity requires a human-approved cross-language callback contract"});
  switch (model) {
    case AromaticityModel::Standard:
      result = perceive_aromaticity(topology.clone(), rings, 0, 0, true, query_bonds, valences);
      break;
    case AromaticityModel::Simple:
      result = perceive_aromaticity(topology.clone(), rings, 5, 6, false, query_bonds, valences);
      break;
    case AromaticityModel::Mdl:
      result = perceive_mdl(topology, rings, query_bonds);
      break;
    case AromaticityModel::Mmff94:
      result = assign_mmff94_aromaticity(topology, rings, query_bonds, false);
      break;
    case AromaticityModel::Custom:
      break;
  }
  if (!result) return result;
  BV_TRY(check_shape(aromaticity::detail::atom_count(topology), aromaticity::detail::bond_count(topology), result->topology));
  BV_TRY(check_ids(topology, result->topology));
  BV_TRY(check_count(model, result->aromatic_ring_count, rings));
  return result;
}

}  // namespace brevantis::aromaticity

namespace brevantis::aromaticity {

std::expected<uint64_t, AromaticityError> set_aromaticity_in_place(model::TopologyBlock& topology,
                                                                   const rings::RingInfo& rings,
                                                                   const valence::ValenceCache* valences,
                                                                   QueryBondRows query_bonds, RingRecordFit fit) {
  const size_t atoms = topology.atom_count();
  const size_t bonds = topology.bond_count();
  const uint64_t count =
      BV_TRY(aromaticity::perceive_in_place(topology, rings, 0, 0, true, query_bonds, valences, fit));
  BV_TRY(aromaticity::check_shape(atoms, bonds, topology));
  BV_TRY(aromaticity::check_count(AromaticityModel::Standard, count, rings));
  return count;
}

std::expected<AromaticityResult, AromaticityError> set_aromaticity_step(model::TopologyBlock topology,
                                                                        const rings::RingInfo& rings,
                                                                        const valence::ValenceCache* valences,
                                                                        QueryBondRows query_bonds) {
  return result_of_in_place(std::move(topology), [&](model::TopologyBlock& block) {
    return set_aromaticity_in_place(block, rings, valences, query_bonds);
  });
}
}  // namespace brevantis::aromaticity
