/*
 * Ranks atoms by packing element, isotope and map number into one integer and then splitting ties
 * by looking at neighbours. Each atom has an entry, a list of integers compared lexicographically;
 * `iterate_cip_ranks` extends the entries of tied atoms with their neighbours' current ranks,
 * sorts again and renumbers until no tie is left or a pass gains nothing. `order` holds the atoms
 * by entry, and `ranks` is rewritten from it after every sort. `assign_cip_rank_properties` stores
 * the result on the atoms, rebuilding the topology block to do so.
 */
#include "stereo/cip_ranks.hpp"

#include <algorithm>
#include <array>
#include <limits>
#include <string>

#include "core/periodic_table.hpp"
#include "model/property_value.hpp"

namespace brevantis::stereo::cip_ranks {

namespace {

using model::BondOrder;

constexpr std::string_view kCipRankKey = "_CIPRank";

// Twice the bond order; no value for orders the ranking cannot weigh.
std::optional<uint8_t> bond_weight(BondOrder order) {
  switch (order) {
    case BondOrder::Unspecified:
    case BondOrder::Ionic:
    case BondOrder::Hydrogen:
    case BondOrder::Zero:
      // Zero is a valid weight: the neighbour takes a slot but adds nothing to the entry. An empty
      // result, in contrast, makes the ranking fail.
      return 0;
    case BondOrder::Single:
    case BondOrder::DativeOne:
    case BondOrder::Dative:
      return 2;
    case BondOrder::Double:
      return 4;
    case BondOrder::Triple:
      return 6;
    case BondOrder::Quadruple:
      return 8;
    case BondOrder::Quintuple:
      return 10;
    case BondOrder::Hextuple:
      return 12;
    case BondOrder::OneAndHalf:
    case BondOrder::Aromatic:
      return 3;
    case BondOrder::TwoAndHalf:
      return 5;
    case BondOrder::ThreeAndHalf:
      return 7;
    case BondOrder::FourAndHalf:
      return 9;
    case BondOrder::FiveAndHalf:
      return 11;
    case BondOrder::ThreeCenter:
    case BondOrder::DativeLeft:
    case BondOrder::DativeRight:
    case BondOrder::Other:
      return std::nullopt;
  }
  return std::nullopt;
}

// An implicit hydrogen entry as the valence facts store it: one signed byte.
int8_t implicit_entry(std::span<const int32_t> implicit_hydrogens, size_t atom) {
  // The narrowing matters: a count of 200 turns into -56 and is treated as missing, just as an
  // atom past the end gives -1.
  return atom < implicit_hydrogens.size() ? static_cast<int8_t>(implicit_hydrogens[atom]) : int8_t{-1};
}

struct Slot {
  // How many times the neighbour's rank is repeated in the atom's entry.
  uint32_t weight = 0;
  uint32_t neighbor = 0;
};

// Flat neighbour table: kMaxCipNeighbors + 1 slots per atom.
constexpr size_t kStride = kMaxCipNeighbors + 1;

}  // namespace

uint64_t legacy_cip_invariant(const model::Atom& atom) {
  const model::AtomProperties& p = atom.properties;
  // 512 stands for no isotope, the middle of the ten-bit field, leaving room for lighter isotopes
  // below and heavier ones above.
  uint64_t isotope_field = 512;
  if (p.isotope) {
    uint16_t common = 0;
    if (auto element = core::Element::from_atomic_number(atom.element)) {
      common = core::periodic_table::most_common_isotope(*element);
    }
    int64_t d = static_cast<int64_t>(*p.isotope) - common;
    // Skips the value of an unlabelled atom: for carbon, a label of 12 gives 513, 13 gives 514 and
    // 11 gives 511, while no label stays at 512.
    if (d >= 0) ++d;
    isotope_field = d < -512 ? 0 : static_cast<uint64_t>((d + 512) % 1024);
  }
  // The added 1 keeps map number 0 apart from no map number.
  const uint64_t map_field = p.atom_map ? (static_cast<uint64_t>(*p.atom_map) + 1) % 1024 : 0;
  // The element is in the highest bits, so it outweighs the isotope, which outweighs the map
  // number. Plain carbon gives 6 × 1048576 + 512 × 1024 = 6815744. The total stays below 2^27 and
  // so fits the signed 32-bit entries.
  return (static_cast<uint64_t>(atom.element % 128) << 20) | (isotope_field << 10) | map_field;
}

std::expected<void, CipRankError> validate_cip_inputs(const model::TopologyBlock& topology,
                                                      const core::ValenceCache& valences) {
  const size_t n = topology.atom_count();
  if (valences.explicit_valence.size() != n) {
    return std::unexpected(
        CipRankError::ValenceRowCount{"explicit_valence", valences.explicit_valence.size(), n});
  }
  if (valences.implicit_hydrogens.size() != n) {
    return std::unexpected(
        CipRankError::ValenceRowCount{"implicit_hydrogens", valences.implicit_hydrogens.size(), n});
  }
  const auto& atoms = topology.atoms();
  for (size_t i = 0; i < n; ++i) {
    // Such atoms never have their implicit count read by the ranking, so a negative one is
    // accepted.
    if (atoms[i].properties.no_implicit) continue;
    const size_t id = atoms[i].id.value;
    const int32_t value = id < n ? valences.implicit_hydrogens[id] : -1;
    if (implicit_entry(valences.implicit_hydrogens, id) < 0) {
      return std::unexpected(CipRankError::NegativeImplicitHydrogen{atoms[i].id, value});
    }
  }
  for (size_t i = 0; i < n; ++i) {
    const auto& map = atoms[i].properties.atom_map;
    if (map && *map > static_cast<uint32_t>(std::numeric_limits<int32_t>::max())) {
      return std::unexpected(CipRankError::AtomMapOutOfRange{atoms[i].id, *map});
    }
    const size_t degree = topology.adjacency().neighbors(i).size();
    // The slot table has a fixed width per atom, so a higher degree would spill into the next
    // atom's slots.
    if (degree > kMaxCipNeighbors) {
      return std::unexpected(CipRankError::TooManyNeighbors{atoms[i].id, degree, kMaxCipNeighbors});
    }
  }
  return {};
}

std::expected<std::vector<uint32_t>, CipRankError> rank_atoms_by_cip_invariants(
    const model::TopologyBlock& topology, const core::ValenceCache& valences,
    std::optional<CipQueryAtoms> query_atoms) {
  if (auto ok = validate_cip_inputs(topology, valences); !ok) return std::unexpected(std::move(ok).error());
  if (topology.atom_count() == 0) return std::vector<uint32_t>{};
  std::vector<uint64_t> invariants;
  invariants.reserve(topology.atom_count());
  for (const model::Atom& atom : topology.atoms()) invariants.push_back(legacy_cip_invariant(atom));
  return iterate_cip_ranks(topology, valences.implicit_hydrogens, invariants, false, query_atoms);
}

// Gives equal entries the same rank and numbers the ranks without gaps. Sorted entries 5, 5, 9 get
// ranks 0, 0, 1, two distinct values and one tie run covering positions 0 to 1, both ends
// included. `order` must already be sorted by entry, because only adjacent runs are compared.
RankedOrder rank_from_sorted_order(std::span<const std::vector<int32_t>> entries,
                                   std::span<const size_t> order, std::span<uint32_t> ranks) {
  RankedOrder out;
  if (order.empty()) return out;
  size_t run_start = 0;
  uint32_t rank = 0;
  ranks[order[0]] = 0;
  for (size_t pos = 1; pos < order.size(); ++pos) {
    if (entries[order[pos]] == entries[order[run_start]]) {
      ranks[order[pos]] = rank;
      continue;
    }
    if (pos - run_start >= 2) out.ties.emplace_back(run_start, pos - 1);
    run_start = pos;
    ranks[order[pos]] = ++rank;
  }
  // No larger entry follows the last run to close it inside the loop, so it is recorded here.
  if (order.size() - run_start >= 2) out.ties.emplace_back(run_start, order.size() - 1);
  out.distinct = static_cast<size_t>(rank) + 1;
  return out;
}

std::expected<std::vector<uint32_t>, CipRankError> iterate_cip_ranks(
    const model::TopologyBlock& topology, std::span<const int32_t> implicit_hydrogens,
    std::span<const uint64_t> invariants, bool seeded, std::optional<CipQueryAtoms> query_atoms) {
  const size_t n = topology.atom_count();
  if (invariants.size() != n) return std::unexpected(CipRankError::InvariantCount{invariants.size(), n});
  if (n == 0) return std::vector<uint32_t>{};
  const auto& atoms = topology.atoms();
  const auto& bonds = topology.bonds();
  const auto& adjacency = topology.adjacency();

  std::vector<std::vector<int32_t>> entries(n);
  for (size_t i = 0; i < n; ++i) {
    // Entries are signed 32-bit, so a larger invariant would change its value and its place in the
    // order.
    if (invariants[i] > static_cast<uint64_t>(std::numeric_limits<int32_t>::max())) {
      return std::unexpected(
          CipRankError::InvariantOutOfRange{atoms[i].id, static_cast<int64_t>(invariants[i])});
    }
    entries[i].push_back(static_cast<int32_t>(invariants[i]));
  }

  std::vector<size_t> order(n);
  for (size_t i = 0; i < n; ++i) order[i] = i;
  std::sort(order.begin(), order.end(), [&](size_t a, size_t b) { return entries[a] < entries[b]; });
  std::vector<uint32_t> ranks(n, 0);
  RankedOrder ranked = rank_from_sorted_order(entries, order, ranks);

  // The number of leading values that survive when entries are cut back after a pass: the
  // invariant alone when seeded, otherwise the element and the first rank.
  size_t base = 1;
  if (!seeded) {
    base = 2;
    for (size_t i = 0; i < n; ++i)
      entries[i] = {static_cast<int32_t>(atoms[i].element), static_cast<int32_t>(ranks[i])};
  }

  // Neighbour slots and hydrogen counts are fixed for the whole ranking.
  std::vector<Slot> slots(n * kStride);
  std::vector<uint8_t> slot_count(n, 0);
  std::vector<uint32_t> hydrogens(n, 0);
  for (size_t i = 0; i < n; ++i) {
    const auto row = adjacency.neighbors(i);
    if (row.size() > kMaxCipNeighbors) {
      return std::unexpected(CipRankError::TooManyNeighbors{atoms[i].id, row.size(), kMaxCipNeighbors});
    }
    for (const model::AdjacencyEntry& e : row) {
      const model::Bond& bond = bonds[e.bond.value];
      const std::optional<uint8_t> weight = bond_weight(bond.order);
      if (!weight) return std::unexpected(CipRankError::UnsupportedBondOrder{bond.id, bond.order});
      uint32_t w = *weight;
      const size_t nb = e.neighbor.value;
      // A phosphorus with three or four neighbours counts once across a double bond instead of
      // four times. This holds only as seen from its neighbour; the phosphorus itself gives the
      // other atom the full weight.
      if (bond.order == BondOrder::Double && atoms[nb].element == 15) {
        const size_t p_degree = adjacency.neighbors(nb).size();
        if (p_degree == 3 || p_degree == 4) w = 1;
      }
      slots[i * kStride + slot_count[i]++] = Slot{w, static_cast<uint32_t>(nb)};
    }
    const model::AtomProperties& p = atoms[i].properties;
    const bool explicit_query_row =
        query_atoms && i < query_atoms->carrier_derived.size() && !query_atoms->carrier_derived[i];
    // An atom flagged false in `carrier_derived` keeps a hydrogen count of 0. Atoms beyond the end
    // of that list are counted in the normal way.
    if (!explicit_query_row) {
      uint32_t h = p.explicit_hydrogens;
      if (!p.no_implicit)
        h +=
            static_cast<uint32_t>(std::max<int8_t>(implicit_entry(implicit_hydrogens, atoms[i].id.value), 0));
      hydrogens[i] = h;
    }
  }

  std::array<Slot, kStride> sorted{};
  for (size_t pass = 0; !ranked.ties.empty(); ++pass) {
    // Atoms outside tie runs already differ from every other atom in their
    // entry's base, so only tied atoms need their entries extended.
    for (const TieRun& run : ranked.ties) {
      for (size_t pos = run.first; pos <= run.second; ++pos) {
        const size_t atom = order[pos];
        const size_t count = slot_count[atom];
        // Sorts a copy, since the ranks change with each pass and the slots have to be ordered
        // anew.
        std::copy_n(slots.begin() + static_cast<std::ptrdiff_t>(atom * kStride), count, sorted.begin());
        std::stable_sort(sorted.begin(), sorted.begin() + static_cast<std::ptrdiff_t>(count),
                         [&](const Slot& a, const Slot& b) { return ranks[a.neighbor] > ranks[b.neighbor]; });
        std::vector<int32_t>& entry = entries[atom];
        for (size_t s = 0; s < count; ++s) {
          // Adding 1 keeps 0 free for hydrogens, which therefore rank below any neighbour. A
          // double bond to a neighbour of rank 5, a single bond to one of rank 2 and one hydrogen
          // append 6, 6, 6, 6, 3, 3, 0.
          entry.insert(entry.end(), sorted[s].weight, static_cast<int32_t>(ranks[sorted[s].neighbor]) + 1);
        }
        entry.insert(entry.end(), hydrogens[atom], 0);
      }
    }
    for (const TieRun& run : ranked.ties) {
      // Sorting starts only after every tied atom was extended from the same ranks, and stays
      // inside the run, so atoms already told apart keep their positions.
      std::sort(order.begin() + static_cast<std::ptrdiff_t>(run.first),
                order.begin() + static_cast<std::ptrdiff_t>(run.second) + 1,
                [&](size_t a, size_t b) { return entries[a] < entries[b]; });
    }
    const size_t previous = ranked.distinct;
    ranked = rank_from_sorted_order(entries, order, ranks);
    if (ranked.distinct != previous) {
      for (size_t i = 0; i < n; ++i) {
        // The new rank sums up what the neighbours contributed, so the entries can be cut back
        // instead of growing with each pass.
        entries[i].resize(base);
        entries[i].push_back(static_cast<int32_t>(ranks[i]));
      }
    }
    // Atoms that are truly equivalent never separate, so a pass without a new distinct rank ends
    // the loop with ties left in. The bound of n / 2 also limits it: ten atoms get at most six
    // passes.
    if (ranked.ties.empty() || pass >= n / 2 || ranked.distinct <= previous) break;
  }
  return ranks;
}

std::expected<std::vector<uint32_t>, CipRankPropertyError> assign_cip_rank_properties(
    model::TopologyBlock& topology, const core::ValenceCache& valences,
    std::optional<CipQueryAtoms> query_atoms) {
  // Ranking comes before the topology is taken apart, so its errors leave the block untouched.
  auto ranks = rank_atoms_by_cip_invariants(topology, valences, query_atoms);
  if (!ranks) return std::unexpected(CipRankPropertyError::CipRank{std::move(ranks).error()});
  const size_t count = std::min(ranks->size(), topology.atom_count());
  if (count == 0) return std::move(*ranks);
  model::TopologyBlock::Parts parts = std::move(topology).into_parts();
  std::optional<CipRankPropertyError> failure;
  // Stops at the first refused key; atoms handled before it keep their new rank.
  for (size_t i = 0; i < count && !failure; ++i) {
    model::PropertyStore& props = parts.atoms[i].properties.props;
    if (auto ok = props.mark_computed(kCipRankKey); !ok) {
      failure = CipRankPropertyError::AtomProperty{model::to_atom_property_error(ok.error())};
    } else if (auto set = props.insert(kCipRankKey, model::PropertyValue::from_uint((*ranks)[i])); !set) {
      failure = CipRankPropertyError::AtomProperty{model::to_atom_property_error(set.error())};
    }
  }
  // Properties do not take part in the topology's invariants; the block is
  // rebuilt whole even when a store refused a key, so the caller keeps it.
  model::Adjacency adjacency = model::Adjacency::build_valid(parts.atoms.size(), parts.bonds);
  topology = model::TopologyBlock::from_valid_parts(std::move(parts.atoms), std::move(parts.bonds),
                                                    std::move(adjacency), std::move(parts.substance_groups),
                                                    std::move(parts.stereo_groups));
  if (failure) return std::unexpected(std::move(*failure));
  return std::move(*ranks);
}

}  // namespace brevantis::stereo::cip_ranks
