#include "canon/canon.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <limits>
#include <tuple>

#include "canon/compare/canon_bond_holder.hpp"
#include "canon/compare/canon_compare.hpp"
#include "canon/refine/canon_refine.hpp"
#include "canon/canon_ring_counts.hpp"
#include "canon/refine/canon_words.hpp"
#include "canon/refine/grow_only.hpp"
#include "canon/refine/refiner.hpp"
#include "elements/element.hpp"
#include "rings/rings_sssr.hpp"
#include "scratch/scratch_lease.hpp"

namespace brevantis::canon {

AtomComparisonSettings AtomComparisonSettings::from_options(const CanonicalRankOptions& o) {
  AtomComparisonSettings s;
  s.isotopes = o.include_isotopes;
  s.chirality = o.include_chirality;
  s.ring_stereo_code =
      o.include_chirality && (o.ring_code_follows_special_chirality ? o.special_chirality : true);
  s.atom_maps = o.include_atom_maps;
  s.non_stereo_ranks = o.use_non_stereo_ranks;
  s.chiral_presence = o.include_chiral_presence;
  s.atom_maps_on_dummies = true;
  s.tie_preference = o.tie_preference;
  return s;
}

}  // namespace brevantis::canon

namespace brevantis::canon {
namespace {

using model::BondStereo;
using model::ChiralTag;

constexpr std::string_view kRankNumberKey = "_CanonicalRankingNumber";
constexpr std::string_view kRingStereoKey = "_ringStereoAtoms";

CanonicalRankError protocol_debt(std::string branch, std::string reason) {
  return CanonicalRankError::ProtocolDebt{std::move(branch), std::move(reason)};
}

bool is_ring_stereo(const model::Atom& atom) {
  return model::is_tetrahedral(atom.properties.chiral_tag) && atom.properties.props.contains(kRingStereoKey);
}

bool masked_in(std::optional<std::span<const uint8_t>> mask, size_t i) { return !mask || (*mask)[i] != 0; }

std::span<const int32_t> values_or_empty(const std::vector<int32_t>& v) { return v; }

std::expected<std::vector<int64_t>, CanonicalRankError> rank_prepared(
    const RankInput& input, std::span<const model::StereoGroup> stereo_groups,
    const CanonicalRankOptions& options) {
  auto graph = init_canon_atoms(input, std::nullopt, std::nullopt, std::nullopt, std::nullopt,
                                options.include_chirality);
  if (!graph) return std::unexpected(std::move(graph).error());
  if (options.include_chirality && options.include_stereo_groups) {
    assign_stereo_groups(*graph, stereo_groups, options.groups_read_as_written);
  }
  return rank_canon_atoms(*graph, options);
}

}  // namespace

std::expected<int32_t, CanonicalRankError> non_stereo_rank(const CanonGraph& graph, size_t atom_index) {
  if (graph.rows == nullptr) return 0;
  const model::properties::PropertyValue* value = graph.rows[atom_index].properties.props.get(kRankNumberKey);
  if (value == nullptr) return 0;
  const auto& payload = value->payload();
  switch (value->kind()) {
    case model::PropertyValueKind::Int:
      return std::get<int32_t>(payload);
    case model::PropertyValueKind::UInt: {
      const uint32_t v = std::get<uint32_t>(payload);
      if (v > static_cast<uint32_t>(std::numeric_limits<int32_t>::max())) {
        return std::unexpected(
            CanonicalRankError::UnsignedRankOverflow{atom_index, std::string(kRankNumberKey), v});
      }
      return static_cast<int32_t>(v);
    }
    case model::PropertyValueKind::String: {
      std::string_view text = std::get<model::properties::PropertyText>(payload).view();
      const auto is_space = [](char c) {
        return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
      };
      while (!text.empty() && is_space(text.front())) text.remove_prefix(1);
      while (!text.empty() && is_space(text.back())) text.remove_suffix(1);
      if (!text.empty() && text.front() == '+') text.remove_prefix(1);
      int32_t parsed = 0;
      const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), parsed);
      if (text.empty() || ec != std::errc() || end != text.data() + text.size()) break;
      return parsed;
    }
    default:
      break;
  }
  return std::unexpected(
      CanonicalRankError::InvalidPropertyKind{atom_index, std::string(kRankNumberKey), value->kind()});
}

namespace {

// The first atom (in play under the mask) whose id or prepared values are
// invalid, or the atom count.
size_t first_invalid_atom(valence::TopologyRef topology, std::span<const int32_t> explicit_valences,
                          std::span<const int32_t> implicit_hydrogens,
                          std::optional<std::span<const uint8_t>> atom_mask) {
  const size_t n = topology.atoms.size();
  for (size_t i = 0; i < n; ++i) {
    if (!masked_in(atom_mask, i)) continue;
    const model::Atom& atom = topology.atoms[i];
    if (atom.id.value >= n || !prepared_values_valid(atom, explicit_valences[i], implicit_hydrogens[i])) {
      return i;
    }
  }
  return n;
}

// `prepare_rank_input` with the storage the counted rings go into. With
// `defer_atom_checks` the per-atom checks are left to the atom records,
// which read the same rows in the same order; they still come first when
// the rings fail. With `defer_rings` rings that would be counted are left
// to the records (see `RankInput::rings_pending`).
std::expected<RankInput, CanonicalRankError> prepare_with(valence::TopologyRef topology,
                                                          std::span<const int32_t> explicit_valences,
                                                          std::span<const int32_t> implicit_hydrogens,
                                                          const rings::RingInfo* ring_info,
                                                          std::optional<std::span<const uint8_t>> atom_mask,
                                                          std::vector<uint32_t>&& count_storage,
                                                          std::span<const uint8_t> cycle_bonds = {},
                                                          const rings::RingInfo* known_rings = nullptr,
                                                          bool defer_atom_checks = false,
                                                          bool defer_rings = false) {
  const size_t n = topology.atoms.size();
  const size_t m = topology.bonds.size();
  if (explicit_valences.size() != n || implicit_hydrogens.size() != n) {
    return std::unexpected(
        CanonicalRankError::PreparedValenceLength{n, explicit_valences.size(), implicit_hydrogens.size()});
  }
  const auto atom_checks = [&]() -> std::optional<CanonicalRankError> {
    const size_t invalid = first_invalid_atom(topology, explicit_valences, implicit_hydrogens, atom_mask);
    if (invalid < n) return CanonicalRankError::PreparedValenceInvalid{invalid};
    return std::nullopt;
  };
  // An error found after the atom checks, with them run first when deferred.
  const auto after_atom_checks = [&](CanonicalRankError error) -> std::unexpected<CanonicalRankError> {
    if (defer_atom_checks) {
      if (auto invalid = atom_checks()) return std::unexpected(std::move(*invalid));
    }
    return std::unexpected(std::move(error));
  };
  if (!defer_atom_checks) {
    if (auto invalid = atom_checks()) return std::unexpected(std::move(*invalid));
  }
  RankInput input{topology, explicit_valences, implicit_hydrogens, std::move(count_storage)};
  input.atom_checks_pending = defer_atom_checks;
  if (ring_info != nullptr) {
    if (ring_info->atom_members.size() > n || ring_info->bond_members.size() > m) {
      return after_atom_checks(CanonicalRankError::PreparedRingLength{n, ring_info->atom_members.size(), m,
                                                                      ring_info->bond_members.size()});
    }
    if (ring_info->initialized && ring_info->find_type != rings::RingFindType::Other) {
      input.ring_rows = ring_info;
      return input;
    }
  }
  if (defer_rings) {
    input.rings_pending = true;
    input.cycle_bonds = cycle_bonds;
    input.known_rings = known_rings;
    return input;
  }
  if (auto r = canon::sssr_atom_ring_counts_into(topology, input.ring_counts, cycle_bonds, known_rings,
                                                 &input.ring_rows);
      !r) {
    return after_atom_checks(CanonicalRankError::RingFinding{std::move(r).error()});
  }
  return input;
}

// The records' classes into `out`, four records a step: every ranking ends
// with this copy, and the step's loop overhead is most of a record's cost.
template <class Rank>
void copy_classes(const CanonAtom* atoms, size_t n, Rank* out) {
  size_t i = 0;
  for (; i + 4 <= n; i += 4) {
    out[i] = static_cast<Rank>(atoms[i].index);
    out[i + 1] = static_cast<Rank>(atoms[i + 1].index);
    out[i + 2] = static_cast<Rank>(atoms[i + 2].index);
    out[i + 3] = static_cast<Rank>(atoms[i + 3].index);
  }
  for (; i < n; ++i) out[i] = static_cast<Rank>(atoms[i].index);
}

// The buffers of one ranking, kept per thread between molecules.
struct RankScratch {
  CanonGraph graph;
  std::vector<uint32_t> order;
  std::vector<uint32_t> ring_counts;
  refining::RefineArrays refine;
};

}  // namespace

std::expected<RankInput, CanonicalRankError> prepare_rank_input(
    valence::TopologyRef topology, std::span<const int32_t> explicit_valences,
    std::span<const int32_t> implicit_hydrogens, const rings::RingInfo* ring_info,
    std::optional<std::span<const uint8_t>> atom_mask) {
  return prepare_with(topology, explicit_valences, implicit_hydrogens, ring_info, atom_mask, {});
}

std::expected<BondHolder, CanonicalRankError> make_bond_holder(const RankInput& input, size_t bond_index,
                                                               uint32_t neighbor, bool include_chirality,
                                                               ControllingAtoms& controlling) {
  const auto& topo = input.topology;
  const model::Bond& bond = topo.bonds[bond_index];
  BondHolder h;
  const model::BondOrder type = bond.is_aromatic ? model::BondOrder::Aromatic : bond.order;
  h.neighbor = neighbor;
  h.bond_index = static_cast<uint32_t>(bond_index);
  h.set_fields(type, model::BondStereo::None);
  controlling = kNoControllingAtoms;
  if (!include_chirality) return h;
  h.set_fields(type, bond.stereo);
  const size_t b = bond.begin.value;
  const size_t e = bond.end.value;
  if (bond.stereo == BondStereo::Cis || bond.stereo == BondStereo::Trans) {
    if (bond.stereo_atoms.size() != 2) {
      return std::unexpected(protocol_debt("makeBondHolder cis/trans stereo atoms",
                                           "cis/trans bond stereo requires the two stereo atom references"));
    }
    const size_t s0 = bond.stereo_atoms[0].value;
    const size_t s1 = bond.stereo_atoms[1].value;
    controlling[0] = static_cast<uint32_t>(s0);
    controlling[2] = static_cast<uint32_t>(s1);
    const auto last_other = [&](size_t atom, size_t across, size_t stereo_atom) -> uint32_t {
      const auto row = topo.adjacency.neighbors(atom);
      if (row.size() <= 2) return kNoAtom;
      uint32_t found = kNoAtom;
      for (const auto& entry : row) {
        if (entry.neighbor.value != across && entry.neighbor.value != stereo_atom) {
          found = static_cast<uint32_t>(entry.neighbor.value);
        }
      }
      return found;
    };
    controlling[1] = last_other(b, e, s0);
    controlling[3] = last_other(e, b, s1);
  } else if (bond.stereo == BondStereo::AtropCw || bond.stereo == BondStereo::AtropCcw) {
    const auto missing = [] {
      return protocol_debt("Atropisomers::getAtropisomerAtomsAndBonds invariant",
                           "could not find atropisomer controlling atoms");
    };
    if (bond.id.value >= topo.bonds.size()) return std::unexpected(missing());
    const model::Bond& axis = topo.bonds[bond.id.value];
    const size_t ends[2] = {axis.begin.value, axis.end.value};
    for (int side = 0; side < 2; ++side) {
      // Adjacency rows list an atom's bonds in bond order.
      std::vector<std::pair<size_t, size_t>> others;  // (bond, far atom)
      for (const auto& entry : topo.adjacency.neighbors(ends[side])) {
        if (entry.bond.value != axis.id.value) others.emplace_back(entry.bond.value, entry.neighbor.value);
      }
      if (others.empty()) return std::unexpected(missing());
      if (others.size() == 2 && others[1].second < others[0].second) std::swap(others[0], others[1]);
      controlling[2 * side] = static_cast<uint32_t>(others[0].second);
      if (others.size() > 1) controlling[2 * side + 1] = static_cast<uint32_t>(others[1].second);
    }
  }
  return h;
}

std::expected<CanonGraph, CanonicalRankError> init_canon_atoms(
    const RankInput& input, std::optional<std::span<const uint8_t>> atom_mask,
    std::optional<std::span<const uint8_t>> bond_mask,
    std::optional<std::span<const std::string>> atom_symbols,
    std::optional<std::span<const std::string>> bond_symbols, bool include_chirality) {
  CanonGraph graph;
  if (auto r = init_canon_atoms_into(graph, input, atom_mask, bond_mask, atom_symbols, bond_symbols,
                                     include_chirality);
      !r) {
    return std::unexpected(std::move(r).error());
  }
  return graph;
}

namespace {

// Clears what the graph kept from its last ranking. Kept records are written
// over field by field later (records and neighbour slots only up to each
// atom's degree), not built anew.
void reset_graph(CanonGraph& graph, size_t n, bool holder_symbols) {
  graph.atoms.resize(n);
  graph.holder_symbols = holder_symbols;
  graph.holder_bond_symbols = {};
  graph.atom_symbols = {};
  graph.atom_maps.clear();
  graph.left_out.clear();
  graph.stereo_groups.clear();
  graph.stereo_group_sides.clear();
  graph.controlling.clear();
  graph.stereo_group_members.clear();
  graph.ylidene_sides.clear();
  graph.neighbor_numbers.clear();
  graph.revisited_neighbors.clear();
  graph.refreshed_at = {};
  graph.stale = {};
  graph.class_epoch = 1;
  graph.packed_invariants = false;
  graph.ring_input = nullptr;
  graph.ring_rows_read = nullptr;
  graph.ring_counts_read = nullptr;
  graph.first_words_ready = false;
}

// What the atom records are filled from, as plain pointers: the loop's byte
// stores would have them reloaded. A row's length is read from its offsets
// as `neighbors` gives it.
struct AtomFill {
  const RankInput& input;
  std::optional<std::span<const uint8_t>> atom_mask;
  std::optional<std::span<const std::string>> atom_symbols;
  bool any_ring_stereo;
  const uint32_t* counted_rings;
  const rings::RingInfo* ring_rows;  // read instead of `counted_rings` when set
  const model::Atom* rows;
  CanonAtom* records;
  const model::AdjacencyOffset* offsets;
  size_t offset_count;
  const int32_t* implicit_counts;
  size_t implicit_length;
  // The explicit valences when the preparation left its atom checks to the
  // records (see `RankInput::atom_checks_pending`), else null.
  const int32_t* pending_explicit;
  // Whether the records take their ring counts now; else `fill_ring_counts`
  // does when they are first read.
  bool read_rings;
  // Filled in: the neighbour slots of all records.
  uint32_t run = 0;
  // The atoms' labels or-ed, which the first sort's words check once for
  // what does not fit them: atom maps, isotopes, elements and chiral tags.
  uint32_t map_bits = 0;
  uint32_t isotope_bits = 0;
  uint32_t element_bits = 0;
  uint32_t tag_bits = 0;
};

// The ring stereo flags of the record of atom `i`, left clear by the fill.
void set_ring_stereo_flags(const valence::TopologyRef& topo, CanonAtom& a, size_t i) {
  a.is_ring_stereo_atom = is_ring_stereo(topo.atoms[i]);
  for (const auto& entry : topo.adjacency.neighbors(i)) {
    if (is_ring_stereo(topo.atoms[entry.neighbor.value])) a.has_ring_stereo_neighbor = true;
  }
}

// The atom records, with their ring counts when `Rings`; their degrees are
// left 0 for the bonds to count. The first in-play atom whose implicit count
// is invalid, or the atom count.
template <bool Rings>
size_t fill_atom_records(AtomFill& f) {
  const RankInput& input = f.input;
  const auto& topo = input.topology;
  const size_t n = topo.atoms.size();
  const auto& atom_mask = f.atom_mask;
  const bool any_ring_stereo = f.any_ring_stereo;
  const uint32_t* const counted_rings = f.counted_rings;
  const rings::RingInfo* const ring_rows = f.ring_rows;
  const model::Atom* const rows = f.rows;
  CanonAtom* const records = f.records;
  const model::AdjacencyOffset* const offsets = f.offsets;
  const size_t offset_count = f.offset_count;
  const int32_t* const implicit_counts = f.implicit_counts;
  const size_t implicit_length = f.implicit_length;
  const int32_t* const pending_explicit = f.pending_explicit;
  uint32_t filled = 0;
  uint32_t map_bits = 0;
  uint32_t isotope_bits = 0;
  uint32_t element_bits = 0;
  uint32_t tag_bits = 0;
  for (size_t i = 0; i < n; ++i) {
    const model::Atom& row = rows[i];
    CanonAtom& a = records[i];
    // The labels as locals: the byte stores below would have them reloaded.
    const uint32_t atom_map = row.properties.rare().atom_map.value_or(0);
    const uint16_t own_isotope = row.properties.rare().isotope.value_or(0);
    const uint8_t element = row.element;
    const int8_t formal_charge = row.properties.formal_charge;
    const ChiralTag chiral_tag = row.properties.chiral_tag;
    // The class (`index`) is left as it is: every ranking gives each atom
    // its first class before reading any.
    a.degree = 0;
    a.run_start = filled;
    a.isotope = own_isotope;
    a.atomic_number = element;
    a.formal_charge = formal_charge;
    a.chiral_tag = chiral_tag;
    map_bits |= atom_map;
    isotope_bits |= own_isotope;
    element_bits |= element;
    tag_bits |= static_cast<uint8_t>(chiral_tag);
    if constexpr (Rings) {
      const uint32_t ring_count = RankInput::ring_count_of(ring_rows, counted_rings, i);
      a.in_ring = ring_count > 0;
      a.in_two_rings = ring_count >= 2;
    }
    // Side by side, in their order, so that they are stored at once.
    a.stereo_group_kind = model::StereoGroupKind::Absolute;
    a.stereo_group_read_as_written = false;
    a.in_play = true;
    a.has_ring_stereo_neighbor = false;
    a.is_ring_stereo_atom = false;
    a.stereo_holders = false;
    a.ylidene_side = 0;
    // The packed invariants are left as they are: nothing reads them before
    // `pack_invariants` writes them.
    a.in_play = masked_in(atom_mask, i);
    if (!a.in_play) {
      // The counts of an atom that takes part are set below. One left out
      // reads no configuration: the text shows none of it.
      a.chiral_tag = ChiralTag::Unspecified;
      a.total_hydrogens = 0;
      a.is_ring_atom = false;
      continue;
    }
    // The preparation's checks, in its order: the same first atom fails.
    if (pending_explicit != nullptr && (row.id.value >= n || pending_explicit[i] < 0)) return i;
    uint32_t implicit = 0;
    if (!row.properties.no_implicit) {
      if (i >= implicit_length || implicit_counts[i] < 0) return i;
      implicit = static_cast<uint32_t>(implicit_counts[i]);
    }
    const auto row_length = i + 1 < offset_count ? static_cast<uint32_t>(offsets[i + 1] - offsets[i]) : 0u;
    // Neighbours not taking part count as hydrogens: the row's length now,
    // less the degree once the bonds are in.
    a.total_hydrogens = row.properties.explicit_hydrogens + implicit + row_length;
    if constexpr (Rings) a.is_ring_atom = a.in_ring;
    if (any_ring_stereo) set_ring_stereo_flags(topo, a, i);
    filled += row_length;
  }
  f.run = filled;
  f.map_bits = map_bits;
  f.isotope_bits = isotope_bits;
  f.element_bits = element_bits;
  f.tag_bits = tag_bits;
  return n;
}

// The atom records by `fill_atom_records`, taking the ring counts or not as
// `fill.read_rings` says; ring stereo atoms are looked for first.
size_t fill_records(AtomFill& fill) {
  fill.any_ring_stereo =
      std::ranges::any_of(fill.input.topology.atoms, [](const model::Atom& atom) { return is_ring_stereo(atom); });
  return fill.read_rings ? fill_atom_records<true>(fill) : fill_atom_records<false>(fill);
}

// The bonds' neighbour slots, written through plain pointers (the buffers
// are sized).
struct BondSlots {
  CanonAtom* atoms;
  uint32_t* neighbors;
  uint8_t* codes;
  uint32_t* slot_bonds;
  const model::Bond* bonds;
  size_t bond_count;
  std::optional<std::span<const uint8_t>> bond_mask;
  // The first sort's words, zeroed, whose records' fields the slots fill
  // (see `first_word_record`); null when no words are built.
  uint64_t* first_words;
};

// The type code of a bond's slots: aromatic for an aromatic bond, else its
// order's. Picked by a mask: which bonds are aromatic follows no pattern a
// branch would learn.
uint8_t slot_code(const model::Bond& bond) {
  const auto aromatic = static_cast<uint8_t>(-static_cast<int>(bond.is_aromatic));
  return static_cast<uint8_t>((model::code(bond.order) & ~aromatic) |
                              (model::code(model::BondOrder::Aromatic) & aromatic));
}

// Fills each taking-part bond into its ends' slots; whether a bond has a
// stereo code. Without masks every
// atom and bond takes part, and the loop skips the checks. With `Words` it
// adds each bond to its ends' first-sort words as it goes.
template <bool Masked, bool Words>
bool add_bond_slots(const BondSlots& slots) {
  CanonAtom* const atoms = slots.atoms;
  uint32_t* const neighbors = slots.neighbors;
  uint8_t* const codes = slots.codes;
  uint32_t* const slot_bonds = slots.slot_bonds;
  const model::Bond* const bonds = slots.bonds;
  const size_t bond_count = slots.bond_count;
  const auto& bond_mask = slots.bond_mask;
  uint64_t* const first_words = slots.first_words;
  bool stereo = false;
  for (size_t k = 0; k < bond_count; ++k) {
    const model::Bond& bond = bonds[k];
    const auto b = static_cast<uint32_t>(bond.begin.value);
    const auto e = static_cast<uint32_t>(bond.end.value);
    CanonAtom& ab = atoms[b];
    CanonAtom& ae = atoms[e];
    if constexpr (Masked) {
      if (!ab.in_play || !ae.in_play || (bond_mask && (*bond_mask)[k] == 0)) continue;
    }
    stereo |= bond.stereo != BondStereo::None;
    const uint8_t code = slot_code(bond);
    const uint32_t at_b = ab.run_start + ab.degree++;
    const uint32_t at_e = ae.run_start + ae.degree++;
    neighbors[at_b] = e;
    codes[at_b] = code;
    slot_bonds[at_b] = static_cast<uint32_t>(k);
    neighbors[at_e] = b;
    codes[at_e] = code;
    slot_bonds[at_e] = static_cast<uint32_t>(k);
    if constexpr (Words) {
      const uint64_t record = uint64_t{first_word_record(code)} << 12;
      first_words[b] += record;
      first_words[e] += record;
    }
  }
  return stereo;
}

// Whether the records' labels, as the fill or-ed them, fit the first sort's
// words under the settings: no atom map read, no element from 128, no
// isotope from 512 read, no chiral tag with chirality read. Atom maps are
// rare, so a map read only on dummy atoms is looked for among those only
// when some atom has one.
// The atoms' map numbers by atom, for a graph where some atom has one.
void fill_atom_maps(CanonGraph& graph, std::span<const model::Atom> rows) {
  graph.atom_maps.resize(rows.size());
  for (size_t i = 0; i < rows.size(); ++i)
    graph.atom_maps[i] = rows[i].properties.rare().atom_map.value_or(0);
}

bool labels_fit_words(const CanonGraph& graph, const AtomFill& fill, const AtomComparisonSettings& settings) {
  if ((fill.element_bits & 0x80u) != 0) return false;
  if (settings.isotopes && (fill.isotope_bits >> 9) != 0) return false;
  if (settings.chirality && fill.tag_bits != 0) return false;
  if (fill.map_bits == 0) return true;
  if (settings.atom_maps) return false;
  if (!settings.atom_maps_on_dummies) return true;
  for (uint32_t i = 0; i < graph.atoms.size(); ++i) {
    if (graph.atoms[i].atomic_number == 0 && graph.atom_map(i) != 0) return false;
  }
  return true;
}

// The first sort's words, when every atom takes part under its own label
// and no caller key or symbol is read (the refiner's conditions), from the
// records just written, with the count fields now that the bonds are in,
// in one pass. Atoms whose fields do not fit (see the refiner) void them all.
// Their records' fields are in already (see `add_bond_slots`).
void fill_first_words(CanonGraph& graph, const AtomFill& fill, const AtomComparisonSettings& settings) {
  const size_t n = graph.atoms.size();
  // The settings as masks; `unfit` gathers bits of what does not fit.
  const uint32_t word_isotopes = settings.isotopes ? 0xFFFF : 0;
  const bool word_presence = settings.chiral_presence;
  uint32_t unfit = labels_fit_words(graph, fill, settings) ? 0 : 1;
  uint32_t largest_degree = 0;
  uint32_t hydrogen_bits = 0;
  uint64_t record_bits = 0;
  uint64_t* const first_words = graph.first_words.data();
  CanonAtom* const atoms = graph.atoms.data();
  for (size_t i = 0; i < n; ++i) {
    CanonAtom& a = atoms[i];
    const uint32_t degree = a.degree;
    const uint32_t hydrogens = a.total_hydrogens - degree;
    a.total_hydrogens = hydrogens;
    const uint32_t element = a.atomic_number;
    const bool tagged = a.chiral_tag != ChiralTag::Unspecified;
    const uint32_t isotope = a.isotope & word_isotopes;
    largest_degree = std::max(largest_degree, degree);
    hydrogen_bits |= hydrogens;
    const uint64_t records = first_words[i];
    record_bits |= records;
    first_words[i] = records |
        first_word_labels(element, isotope, static_cast<uint8_t>(a.formal_charge), word_presence & tagged) |
        first_word_counts(degree, hydrogens, 0) | i;
  }
  // More than four bonds, or 16 hydrogens or more.
  unfit |= static_cast<uint32_t>(largest_degree > 4) | (hydrogen_bits >> 4) |
           static_cast<uint32_t>(!first_word_records_fit(record_bits >> 12));
  graph.first_words_ready = unfit == 0;
  graph.first_words_flags = first_word_flags(settings);
}

// The bond holders of every slot, for records with stereo codes or symbols.
std::expected<void, CanonicalRankError> fill_bond_holders(
    CanonGraph& graph, const RankInput& input, std::optional<std::span<const uint8_t>> bond_mask,
    std::optional<std::span<const std::string>> bond_symbols, bool include_chirality, uint32_t run) {
  const size_t n = graph.atoms.size();
  CanonAtom* const atoms = graph.atoms.data();
  const model::Bond* const bonds = input.topology.bonds.data();
  const size_t bond_count = input.topology.bonds.size();
  graph.holders_ready = true;
  graph.holder_buffer.resize(run);
  BondHolder* const holders = graph.holder_buffer.data();
  graph.controlling.clear();
  graph.holder_bond_symbols = bond_symbols ? *bond_symbols : std::span<const std::string>{};
  for (size_t i = 0; i < n; ++i) atoms[i].degree = 0;
  for (size_t k = 0; k < bond_count; ++k) {
    const model::Bond& bond = bonds[k];
    const auto b = static_cast<uint32_t>(bond.begin.value);
    const auto e = static_cast<uint32_t>(bond.end.value);
    CanonAtom& ab = atoms[b];
    CanonAtom& ae = atoms[e];
    if (!ab.in_play || !ae.in_play || (bond_mask && (*bond_mask)[k] == 0)) continue;
    BondHolder& hb = holders[ab.run_start + ab.degree];
    BondHolder& he = holders[ae.run_start + ae.degree];
    if (include_chirality && bond.stereo != BondStereo::None) {
      if (graph.controlling.empty()) graph.controlling.assign(bond_count, kNoControllingAtoms);
      auto made = make_bond_holder(input, k, e, include_chirality, graph.controlling[k]);
      if (!made) return std::unexpected(std::move(made).error());
      hb = *made;
      made = make_bond_holder(input, k, b, include_chirality, graph.controlling[k]);
      if (!made) return std::unexpected(std::move(made).error());
      he = *made;
      ab.stereo_holders = true;
      ae.stereo_holders = true;
    } else {
      // What `make_bond_holder` gives for a bond without stereo.
      hb.set_fields(bond.is_aromatic ? model::BondOrder::Aromatic : bond.order, BondStereo::None);
      hb.bond_index = static_cast<uint32_t>(k);
      he = hb;
      hb.neighbor = e;
      he.neighbor = b;
    }
    ++ab.degree;
    ++ae.degree;
  }
  sort_all_bond_holders(graph);
  return {};
}

// A double bond with set stereo leaving a ring atom whose other two
// neighbours are ring atoms: the ring end of an ylidene or an oxime. Two of
// them whose ring neighbours are alike (across a ring) are stereogenic only
// together, and the ring branches are told apart by the side of each bond's
// substituent they lie on, whatever the atom order.
struct YlideneEnd {
  size_t bond;
  uint32_t ring_end;
  uint32_t reference;  // the far end's substituent the sides are told against
};

// The far end's neighbour other than the ring end, or of two the one first
// by element, isotope and degree; none when these tie (the ranks alone could
// tell them apart, and those are what is being worked out).
std::optional<uint32_t> far_reference(const valence::TopologyRef& topo, size_t far_end, size_t ring_end) {
  std::array<size_t, 2> others{};
  size_t count = 0;
  for (const auto& entry : topo.adjacency.neighbors(far_end)) {
    if (entry.neighbor.value == ring_end) continue;
    if (count == 2) return std::nullopt;
    others[count++] = entry.neighbor.value;
  }
  if (count == 1) return static_cast<uint32_t>(others[0]);
  if (count != 2) return std::nullopt;
  const auto key = [&](size_t atom) {
    const model::Atom& row = topo.atoms[atom];
    return std::tuple{row.element, row.properties.rare().isotope.value_or(0),
                      topo.adjacency.neighbors(atom).size()};
  };
  const auto a = key(others[0]);
  const auto b = key(others[1]);
  if (a == b) return std::nullopt;
  return static_cast<uint32_t>(a > b ? others[0] : others[1]);
}

// Every bond of the atom takes part in the ranking: a fragment tells sides
// only where it holds both ends of the double bond whole, as the molecule
// does.
bool whole_in_ranking(const valence::TopologyRef& topo, const CanonAtom* records,
                      std::optional<std::span<const uint8_t>> bond_mask, size_t atom) {
  return std::ranges::all_of(topo.adjacency.neighbors(atom), [&](const auto& entry) {
    return records[entry.neighbor.value].in_play && masked_in(bond_mask, entry.bond.value);
  });
}

std::optional<YlideneEnd> ylidene_end(const RankInput& input, const CanonGraph& graph,
                                      std::optional<std::span<const uint8_t>> bond_mask,
                                      const model::Bond& bond) {
  const CanonAtom* const records = graph.atoms.data();
  // Legacy stereo cleaning stores such a pair as cis to chosen references;
  // an E/Z label is the bond's own, from ranks that already differ.
  if (bond.order != model::BondOrder::Double ||
      (bond.stereo != BondStereo::Cis && bond.stereo != BondStereo::Trans) || bond.stereo_atoms.size() != 2)
    return std::nullopt;
  const auto& topo = input.topology;
  for (const auto& [t, u] :
       {std::pair{bond.begin.value, bond.end.value}, std::pair{bond.end.value, bond.begin.value}}) {
    if (!records[t].is_ring_atom || records[u].is_ring_atom) continue;
    const auto near = topo.adjacency.neighbors(t);
    if (near.size() != 3) continue;
    // Ring neighbours that differ in their own invariants are told apart
    // anyway, and the side must not reorder them.
    std::array<size_t, 2> sides{};
    size_t count = 0;
    for (const auto& entry : near) {
      if (entry.neighbor.value == u) continue;
      if (count == 2 || !records[entry.neighbor.value].is_ring_atom) break;
      sides[count++] = entry.neighbor.value;
    }
    if (count != 2) continue;
    const auto own = [&](size_t atom) {
      const model::Atom& row = topo.atoms[atom];
      const CanonAtom& r = records[atom];
      return std::tuple{row.element,
                        row.properties.is_aromatic,
                        topo.adjacency.neighbors(atom).size(),
                        r.total_hydrogens,
                        r.formal_charge,
                        r.isotope,
                        RankInput::ring_count_of(graph.ring_rows_read, graph.ring_counts_read, atom)};
    };
    if (own(sides[0]) != own(sides[1])) continue;
    if (!whole_in_ranking(topo, records, bond_mask, t) || !whole_in_ranking(topo, records, bond_mask, u))
      continue;
    const auto reference = far_reference(topo, u, t);
    if (!reference) continue;
    return YlideneEnd{bond.id.value, static_cast<uint32_t>(t), *reference};
  }
  return std::nullopt;
}

// Whether two bonds may be ylidene ends (see `ylidene_end`): a double bond
// set cis or trans with an end that may be a ring atom, as the graph's
// rings, counted or waiting, tell. Fewer than two set no sides.
bool may_have_ylidene_pair(const RankInput& input, const CanonGraph& graph) {
  uint32_t ends = 0;
  for (const model::Bond& bond : input.topology.bonds) {
    if (bond.stereo != BondStereo::Cis && bond.stereo != BondStereo::Trans) continue;
    if (bond.order != model::BondOrder::Double) continue;
    const auto b = static_cast<uint32_t>(bond.begin.value);
    const auto e = static_cast<uint32_t>(bond.end.value);
    if (may_be_ring_atom(graph, b) || may_be_ring_atom(graph, e)) ++ends;
  }
  return ends >= 2;
}

void mark_ylidene_sides(const RankInput& input, CanonGraph& graph,
                        std::optional<std::span<const uint8_t>> bond_mask) {
  CanonAtom* const records = graph.atoms.data();
  const auto& topo = input.topology;
  std::vector<YlideneEnd> ends;
  for (const model::Bond& bond : topo.bonds) {
    if (bond.stereo == BondStereo::None) continue;
    if (const auto end = ylidene_end(input, graph, bond_mask, bond)) ends.push_back(*end);
  }
  // Ends next to each other tell their ring neighbours apart by the double
  // bonds themselves.
  std::erase_if(ends, [&](const YlideneEnd& end) {
    return std::ranges::any_of(topo.adjacency.neighbors(end.ring_end), [&](const auto& entry) {
      return std::ranges::any_of(
          ends, [&](const YlideneEnd& other) { return other.ring_end == entry.neighbor.value; });
    });
  });
  if (ends.size() < 2) return;
  for (const YlideneEnd& end : ends) {
    const model::Bond& bond = topo.bonds[end.bond];
    const bool ring_end_begins = bond.begin.value == end.ring_end;
    const size_t ring_ref = bond.stereo_atoms[ring_end_begins ? 0 : 1].value;
    const size_t far_ref = bond.stereo_atoms[ring_end_begins ? 1 : 0].value;
    // Cis or trans between the stored references, turned to the chosen
    // substituent at the far end.
    const bool cis_refs = (bond.stereo == BondStereo::Cis) == (far_ref == end.reference);
    for (const auto& entry : topo.adjacency.neighbors(end.ring_end)) {
      if (entry.bond.value == end.bond) continue;
      const bool cis = cis_refs == (entry.neighbor.value == ring_ref);
      graph.ylidene_sides.push_back(
          {static_cast<uint32_t>(entry.neighbor.value), static_cast<uint32_t>(end.ring_end), cis});
      uint8_t& side = records[entry.neighbor.value].ylidene_side;
      const uint8_t cis_count = side >> 2;
      const uint8_t trans_count = side & 3;
      side = cis ? static_cast<uint8_t>((std::min(cis_count + 1, 3) << 2) | trans_count)
                 : static_cast<uint8_t>((cis_count << 2) | std::min(trans_count + 1, 3));
    }
  }
}

// What a fragment leaves out of each atom it holds. A centre held without
// all of its bonds reads no configuration: its tag orders all of its
// neighbours, the fragment sees some, and what it would read of them
// follows the atom order (the writer leaves such a centre's tag out of the
// text too).
void mark_left_out(CanonGraph& graph, const RankInput& input,
                   std::optional<std::span<const uint8_t>> bond_mask) {
  const auto& topo = input.topology;
  for (size_t i = 0; i < graph.atoms.size(); ++i) {
    CanonAtom& a = graph.atoms[i];
    const auto row = topo.adjacency.neighbors(i);
    if (!a.in_play || a.degree >= row.size()) continue;
    if (graph.left_out.empty()) {
      graph.left_out.resize(graph.atoms.size());
      for (size_t k = 0; k < graph.atoms.size(); ++k)
        graph.left_out[k].aromatic = topo.atoms[k].properties.is_aromatic;
    }
    LeftOut& out = graph.left_out[i];
    out.bonds = static_cast<uint32_t>(row.size() - a.degree);
    out.explicit_valence = input.explicit_valences[i];
    for (const auto& entry : row) {
      const bool held = graph.atoms[entry.neighbor.value].in_play && masked_in(bond_mask, entry.bond.value);
      out.to_metal = out.to_metal || (!held && elements::is_metal(topo.atoms[entry.neighbor.value].element));
    }
    a.chiral_tag = ChiralTag::Unspecified;
  }
}

}  // namespace

std::expected<void, CanonicalRankError> init_canon_atoms_into(
    CanonGraph& graph, const RankInput& input, std::optional<std::span<const uint8_t>> atom_mask,
    std::optional<std::span<const uint8_t>> bond_mask,
    std::optional<std::span<const std::string>> atom_symbols,
    std::optional<std::span<const std::string>> bond_symbols, bool include_chirality,
    const AtomComparisonSettings* word_settings) {
  const auto& topo = input.topology;
  const size_t n = topo.atoms.size();
  reset_graph(graph, n, bond_symbols.has_value());
  graph.rows = topo.atoms.data();
  const bool words = word_settings != nullptr && n < kWordRecordAtoms && !atom_mask && !atom_symbols &&
                     !bond_symbols && first_words_allowed(*word_settings);
  AtomFill fill{input,
                atom_mask,
                atom_symbols,
                false,
                input.ring_counts.data(),
                input.ring_rows,
                topo.atoms.data(),
                graph.atoms.data(),
                topo.adjacency.offsets().data(),
                topo.adjacency.offsets().size(),
                input.implicit_hydrogens.data(),
                input.implicit_hydrogens.size(),
                input.atom_checks_pending ? input.explicit_valences.data() : nullptr,
                // Rings the preparation left uncounted wait until a count
                // is read, which a ranking by first-sort words may never do;
                // a ring search that would fail then fails only when read.
                !input.rings_pending};
  const size_t invalid = fill_records(fill);
  if (invalid < n) return std::unexpected(CanonicalRankError::PreparedValenceInvalid{invalid});
  if (atom_symbols) graph.atom_symbols = *atom_symbols;
  if (fill.map_bits != 0) fill_atom_maps(graph, topo.atoms);
  if (input.rings_pending) {
    graph.ring_input = &input;
  } else {
    graph.ring_rows_read = input.ring_rows;
    graph.ring_counts_read = input.ring_counts.data();
  }
  graph.neighbor_buffer.resize(fill.run);
  // Read through the records' runs only.
  grow_to(graph.slot_codes, fill.run);
  grow_to(graph.slot_bonds, fill.run);
  // The slots add the words' records' fields in.
  if (words) {
    grow_to(graph.first_words, n);
    std::fill_n(graph.first_words.data(), n, 0);
  }
  const BondSlots slots{graph.atoms.data(),
                        graph.neighbor_buffer.data(),
                        graph.slot_codes.data(),
                        graph.slot_bonds.data(),
                        topo.bonds.data(),
                        topo.bonds.size(),
                        bond_mask,
                        graph.first_words.data()};
  const bool masked = atom_mask || bond_mask;
  graph.every_bond_in_play = !masked;
  const bool stereo_records =
      masked ? (words ? add_bond_slots<true, true>(slots) : add_bond_slots<true, false>(slots))
             : (words ? add_bond_slots<false, true>(slots) : add_bond_slots<false, false>(slots));
  if (masked) mark_left_out(graph, input, bond_mask);
  // Bond records without stereo codes or symbols are built when first read (most
  // rankings never do); the others now, and the first sort does not go by
  // words then.
  const bool bond_records_wait = !(include_chirality && stereo_records) && !bond_symbols;
  // Only a bond with a stereo code can set ylidene sides, and only where
  // two of them may leave ring atoms.
  const bool ylidene_sides = include_chirality && stereo_records && may_have_ylidene_pair(input, graph);
  // A ranking by words leaves the ring counts waiting, and so does one
  // whose invariants would go by words but for stereo records, unless the
  // ylidene sides below read them: its comparison reads none.
  if (!words || (!bond_records_wait && ylidene_sides)) {
    if (auto r = fill_ring_counts(graph); !r) return r;
  }
  // The sides read the hydrogen counts as filled, before the degrees are
  // taken off below.
  if (ylidene_sides) mark_ylidene_sides(input, graph, bond_mask);
  if (words && bond_records_wait) {
    fill_first_words(graph, fill, *word_settings);
    if (!graph.first_words_ready) {
      if (auto r = fill_ring_counts(graph); !r) return r;
    }
  } else {
    for (CanonAtom& a : graph.atoms) a.total_hydrogens -= a.degree;
  }
  graph.holders_ready = false;
  if (bond_records_wait) return {};
  return fill_bond_holders(graph, input, bond_mask, bond_symbols, include_chirality, fill.run);
}

std::expected<void, CanonicalRankError> fill_ring_counts(CanonGraph& graph) {
  if (graph.ring_input == nullptr) return {};
  // Set only for rings the preparation left uncounted.
  const RankInput& input = *graph.ring_input;
  graph.ring_input = nullptr;
  const rings::RingInfo* rows = input.ring_rows;
  if (auto r = canon::sssr_atom_ring_counts_into(input.topology, graph.ring_count_buffer, input.cycle_bonds,
                                                 input.known_rings, &rows);
      !r) {
    return std::unexpected(CanonicalRankError::RingFinding{std::move(r).error()});
  }
  const uint32_t* counted = graph.ring_count_buffer.data();
  graph.ring_rows_read = rows;
  graph.ring_counts_read = counted;
  for (size_t i = 0; i < graph.atoms.size(); ++i) {
    CanonAtom& a = graph.atoms[i];
    const uint32_t ring_count = RankInput::ring_count_of(rows, counted, i);
    a.in_ring = ring_count > 0;
    a.in_two_rings = ring_count >= 2;
    a.is_ring_atom = a.in_play && ring_count > 0;
  }
  return {};
}

bool some_atom_has_three_cycle_bonds(const CanonGraph& graph, const RankInput& input) {
  const uint8_t* const flags = input.cycle_bonds.data();
  const bool rows = graph.slot_bonds.empty();
  for (uint32_t i = 0; i < graph.atoms.size(); ++i) {
    const CanonAtom& a = graph.atoms[i];
    if (a.degree < 3) continue;
    uint32_t on_cycles = 0;
    if (rows) {
      for (const auto& entry : input.topology.adjacency.neighbors(i)) {
        on_cycles += flags[entry.bond.value] != 0 ? 1 : 0;
      }
    } else {
      for (uint32_t k = 0; k < a.degree; ++k) {
        on_cycles += flags[graph.slot_bond(a.run_start + k)] != 0 ? 1 : 0;
      }
    }
    if (on_cycles >= 3) return true;
  }
  return false;
}

std::expected<bool, CanonicalRankError> has_multi_ring_atoms(CanonGraph& graph) {
  if (graph.ring_input != nullptr) {
    const RankInput& input = *graph.ring_input;
    // An atom in two rings has three cycle bonds, or lies in two rings
    // sharing a bond, which part at an atom with three.
    if (input.cycle_bonds.size() == input.topology.bonds.size() &&
        !some_atom_has_three_cycle_bonds(graph, input)) {
      return false;
    }
    if (auto r = fill_ring_counts(graph); !r) return std::unexpected(std::move(r).error());
  }
  return std::ranges::any_of(graph.atoms, [](const CanonAtom& a) { return a.in_two_rings; });
}

bool may_be_ring_atom(const CanonGraph& graph, uint32_t atom) {
  if (graph.ring_input == nullptr) return graph.atoms[atom].in_ring;
  const RankInput& input = *graph.ring_input;
  if (input.cycle_bonds.size() != input.topology.bonds.size()) return true;
  for (const auto& entry : input.topology.adjacency.neighbors(atom)) {
    if (input.cycle_bonds[entry.bond.value] != 0) return true;
  }
  return false;
}

void assign_stereo_groups(CanonGraph& graph, std::span<const model::StereoGroup> groups,
                          std::span<const uint8_t> read_as_written) {
  graph.stereo_group_members.clear();
  if (groups.empty()) return;
  for (size_t g = 0; g < groups.size(); ++g) {
    const bool as_written = g < read_as_written.size() && read_as_written[g] != 0;
    for (AtomId atom : groups[g].atoms) {
      if (atom.value >= graph.atoms.size()) continue;
      graph.first_words_ready = false;  // built without groups
      if (graph.stereo_groups.empty()) graph.stereo_groups.assign(graph.atoms.size(), 0);
      graph.stereo_groups[atom.value] = static_cast<uint32_t>(g + 1);
      CanonAtom& a = graph.atoms[atom.value];
      a.stereo_group_kind = groups[g].kind;
      a.stereo_group_read_as_written = as_written && model::is_relative_configuration(groups[g].kind);
    }
  }
  graph.stereo_group_sides.assign(graph.stereo_groups.size(), 0);
  graph.stereo_group_members.assign(groups.size(), {});
  for (size_t i = 0; i < graph.stereo_groups.size(); ++i) {
    const uint32_t g = graph.stereo_groups[i];
    if (g != 0) graph.stereo_group_members[g - 1].push_back(static_cast<uint32_t>(i));
  }
  // A graph used again starts its epochs anew: sets of its earlier groups
  // could be taken for these.
  forget_stereo_group_sets(graph);
}

std::expected<std::vector<int64_t>, CanonicalRankError> rank_canon_atoms(
    CanonGraph& graph, const CanonicalRankOptions& options) {
  const AtomComparisonSettings settings = AtomComparisonSettings::from_options(options);
  std::vector<uint32_t> order;
  if (auto r = rank_with_comparator(graph, options.break_ties, options.special_chirality, settings, order);
      !r) {
    return std::unexpected(std::move(r).error());
  }
  std::vector<int64_t> ranks(graph.atoms.size());
  for (size_t i = 0; i < graph.atoms.size(); ++i) ranks[i] = std::max<int64_t>(graph.atoms[i].index, -1);
  return ranks;
}

namespace {

// Ranks the prepared input in the scratch's graph, leaving the classes there.
std::expected<void, CanonicalRankError> rank_in_scratch(RankScratch& sc, const RankInput& input,
                                                        std::span<const model::StereoGroup> stereo_groups,
                                                        const CanonicalRankOptions& options) {
  const AtomComparisonSettings settings = AtomComparisonSettings::from_options(options);
  if (auto r = init_canon_atoms_into(sc.graph, input, std::nullopt, std::nullopt, std::nullopt, std::nullopt,
                                     options.include_chirality, &settings);
      !r) {
    return r;
  }
  if (options.include_chirality && options.include_stereo_groups) {
    assign_stereo_groups(sc.graph, stereo_groups, options.groups_read_as_written);
  }
  return rank_with_comparator(sc.graph, options.break_ties, options.special_chirality, settings, sc.order,
                              sc.refine);
}

}  // namespace

template <class Rank>
std::expected<void, CanonicalRankError> rank_rows_into(
    valence::TopologyRef topology, std::span<const model::StereoGroup> stereo_groups,
    const CanonicalRankOptions& options, const valence::ValenceCache& valences, const rings::RingInfo* ring_info,
    std::vector<Rank>& ranks, std::span<const uint8_t> cycle_bonds, const rings::RingInfo* known_rings) {
  const size_t n = topology.atoms.size();
  if (n == 0) {
    ranks.clear();
    return {};
  }
  ScratchLease<RankScratch> lease(n);
  RankScratch& sc = lease.get();
  auto input = prepare_with(topology, values_or_empty(valences.explicit_valence),
                            values_or_empty(valences.implicit_hydrogens), ring_info, std::nullopt,
                            std::move(sc.ring_counts), cycle_bonds, known_rings, true, true);
  if (!input) {
    ranks.clear();
    return std::unexpected(std::move(input).error());
  }
  auto ranked = rank_in_scratch(sc, *input, stereo_groups, options);
  sc.graph.ring_input = nullptr;  // the input goes out of scope
  sc.ring_counts = std::move(input->ring_counts);
  if (!ranked) {
    ranks.clear();
    return ranked;
  }
  // Every entry is written below: only a longer molecule than the last
  // grows the vector. Every atom takes part, so each class is a position
  // (none negative).
  ranks.resize(n);
  copy_classes(sc.graph.atoms.data(), n, ranks.data());
  return {};
}

template std::expected<void, CanonicalRankError> rank_rows_into<uint64_t>(
    valence::TopologyRef, std::span<const model::StereoGroup>, const CanonicalRankOptions&,
    const valence::ValenceCache&, const rings::RingInfo*, std::vector<uint64_t>&, std::span<const uint8_t>,
    const rings::RingInfo*);
template std::expected<void, CanonicalRankError> rank_rows_into<uint32_t>(
    valence::TopologyRef, std::span<const model::StereoGroup>, const CanonicalRankOptions&,
    const valence::ValenceCache&, const rings::RingInfo*, std::vector<uint32_t>&, std::span<const uint8_t>,
    const rings::RingInfo*);
template std::expected<void, CanonicalRankError> rank_rows_into<int32_t>(
    valence::TopologyRef, std::span<const model::StereoGroup>, const CanonicalRankOptions&,
    const valence::ValenceCache&, const rings::RingInfo*, std::vector<int32_t>&, std::span<const uint8_t>,
    const rings::RingInfo*);

std::expected<std::vector<int64_t>, CanonicalRankError> rank_molecule_atoms(
    const model::TopologyBlock& topology, const CanonicalRankOptions& options, const valence::ValenceCache& valences,
    const rings::RingInfo* ring_info) {
  if (topology.atom_count() == 0) return std::vector<int64_t>{};
  auto input = prepare_rank_input(topology, values_or_empty(valences.explicit_valence),
                                  values_or_empty(valences.implicit_hydrogens), ring_info, std::nullopt);
  if (!input) return std::unexpected(std::move(input).error());
  return rank_prepared(*input, topology.stereo_groups(), options);
}

namespace {

// `rank_fragment_atoms`, comparing the atoms' ranking numbers first when
// `numbers_first` is set.
std::expected<std::vector<int64_t>, CanonicalRankError> rank_masked_atoms(
    valence::TopologyRef topology, std::span<const uint8_t> atom_mask, std::span<const uint8_t> bond_mask,
    std::optional<std::span<const std::string>> atom_symbols,
    std::optional<std::span<const std::string>> bond_symbols, CanonicalRankOptions options,
    const valence::ValenceCache& valences, const rings::RingInfo* ring_info,
    std::span<const model::StereoGroup> stereo_groups, bool numbers_first) {
  const size_t n = topology.atoms.size();
  const size_t m = topology.bonds.size();
  if (atom_mask.size() != n) return std::unexpected(CanonicalRankError::AtomMaskLength{n, atom_mask.size()});
  if (bond_mask.size() != m) return std::unexpected(CanonicalRankError::BondMaskLength{m, bond_mask.size()});
  if (atom_symbols && atom_symbols->size() != n) {
    return std::unexpected(CanonicalRankError::AtomSymbolLength{n, atom_symbols->size()});
  }
  if (bond_symbols && bond_symbols->size() != m) {
    return std::unexpected(CanonicalRankError::BondSymbolLength{m, bond_symbols->size()});
  }
  if (n == 0) return std::vector<int64_t>{};
  auto input = prepare_rank_input(topology, values_or_empty(valences.explicit_valence),
                                  values_or_empty(valences.implicit_hydrogens), ring_info, atom_mask);
  if (!input) return std::unexpected(std::move(input).error());
  auto graph =
      init_canon_atoms(*input, atom_mask, bond_mask, atom_symbols, bond_symbols, options.include_chirality);
  if (!graph) return std::unexpected(std::move(graph).error());
  // A fragment that opens a ring leaves out a bond of some atom it holds,
  // so the records are there wherever a count is not zero.
  if (!graph->left_out.empty() && options.ring_bonds_opened.size() == n) {
    for (size_t i = 0; i < n; ++i) graph->left_out[i].ring_bonds_opened = options.ring_bonds_opened[i];
  }
  options.include_stereo_groups = options.include_stereo_groups && !stereo_groups.empty();
  if (options.include_chirality && options.include_stereo_groups) {
    assign_stereo_groups(*graph, stereo_groups, options.groups_read_as_written);
  }
  options.use_non_stereo_ranks = numbers_first;
  options.ring_code_follows_special_chirality = false;
  return rank_canon_atoms(*graph, options);
}

}  // namespace

std::expected<std::vector<int64_t>, CanonicalRankError> rank_fragment_atoms(
    valence::TopologyRef topology, std::span<const uint8_t> atom_mask, std::span<const uint8_t> bond_mask,
    std::optional<std::span<const std::string>> atom_symbols,
    std::optional<std::span<const std::string>> bond_symbols, CanonicalRankOptions options,
    const valence::ValenceCache& valences, const rings::RingInfo* ring_info,
    std::span<const model::StereoGroup> stereo_groups) {
  return rank_masked_atoms(topology, atom_mask, bond_mask, atom_symbols, bond_symbols, options, valences,
                           ring_info, stereo_groups, false);
}

std::expected<std::vector<int64_t>, CanonicalRankError> rank_fragment_atoms_by_numbers(
    valence::TopologyRef topology, std::span<const uint8_t> atom_mask, std::span<const uint8_t> bond_mask,
    std::optional<std::span<const std::string>> atom_symbols,
    std::optional<std::span<const std::string>> bond_symbols, CanonicalRankOptions options,
    const valence::ValenceCache& valences, std::span<const model::StereoGroup> stereo_groups) {
  return rank_masked_atoms(topology, atom_mask, bond_mask, atom_symbols, bond_symbols, options, valences,
                           nullptr, stereo_groups, true);
}

std::expected<std::vector<int64_t>, CanonicalRankError> rank_atoms_for_cleanup(
    valence::TopologyRef topology, std::span<const model::StereoGroup> stereo_groups,
    const CanonicalRankOptions& options) {
  const size_t n = topology.atoms.size();
  if (n == 0) return std::vector<int64_t>{};
  auto counts = canon::sssr_atom_ring_counts(topology);
  if (!counts) return std::unexpected(CanonicalRankError::RingFinding{std::move(counts).error()});
  auto valences = valence::update_property_cache_lenient(topology);
  if (!valences) return std::unexpected(CanonicalRankError::Valence{std::move(valences).error()});
  RankInput input{topology, valences->explicit_valence, valences->implicit_hydrogens, std::move(*counts)};
  return rank_prepared(input, stereo_groups, options);
}

}  // namespace brevantis::canon
