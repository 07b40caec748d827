/*
 * Turns the ring-closure records of a scan into bonds and then rewrites chirality from text order
 * to storage order. Resolution sorts the records by ring number, appends their bonds behind the
 * chain bonds and notes each bond id in the placeholders at its two ends. The chirality step needs
 * those ids and an adjacency built from the complete bond list, so it has to run second. For each
 * chiral atom it lists the bonds as the text does and compares that list with the adjacency row.
 * The work buffers are shared scratch space whose contents change meaning between steps.
 */
#include "smiles/read/ring_closures.hpp"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>

#include "containers/small_key_sort.hpp"
#include "diagnostics/try.hpp"
#include "stereo/parser_stereo_order/parser_stereo_order.hpp"

namespace brevantis::smiles {
namespace {

using model::BondDirection;
using model::BondOrder;
using model::ChiralTag;

BondDirection flipped(BondDirection d) {
  if (d == BondDirection::EndUpRight) return BondDirection::EndDownRight;
  if (d == BondDirection::EndDownRight) return BondDirection::EndUpRight;
  return d;
}

// Puts the smaller atom in the high half, so both directions of a pair give one key: (5, 2) and
// (2, 5) both become 2 << 32 | 5.
uint64_t pair_key(uint32_t a, uint32_t b) {
  const uint32_t lo = std::min(a, b);
  const uint32_t hi = std::max(a, b);
  return (static_cast<uint64_t>(lo) << 32) | hi;
}

// Groups the placeholder indices by atom, keeping text order within an atom.
void index_placeholders(const ScanResult& scan, RingClosureWork& work) {
  // A counting sort. Placeholders on atoms 0, 2, 0 of three atoms give the counts 0, 2, 0, 1, then
  // the offsets 0, 2, 2, 3 and the order 0, 2, 1.
  const size_t n = scan.atoms.size();
  work.placeholder_offsets.assign(n + 1, 0);
  for (const RingPlaceholder& p : scan.placeholders) ++work.placeholder_offsets[p.atom + 1];
  for (size_t i = 0; i < n; ++i) work.placeholder_offsets[i + 1] += work.placeholder_offsets[i];
  work.placeholder_order.resize(scan.placeholders.size());
  // The write cursors are a copy because the offsets must still mark the start of each group when
  // smiles_bond_order reads them.
  work.positions.assign(work.placeholder_offsets.begin(), work.placeholder_offsets.end() - 1);
  for (uint32_t i = 0; i < scan.placeholders.size(); ++i) {
    work.placeholder_order[work.positions[scan.placeholders[i].atom]++] = i;
  }
}

// Parity of the permutation that takes storage order to `work.smiles_order`.
std::expected<bool, SmilesError> odd_permutation(std::span<const model::AdjacencyEntry> row,
                                                 RingClosureWork& work) {
  const auto& order = work.smiles_order;
  const size_t d = row.size();
  if (order.size() != d)
    return std::unexpected(SmilesError::Model{"SMILES and storage bond orderings are not permutations"});
  work.positions.resize(d);
  for (size_t i = 0; i < d; ++i) {
    // Rows list their bonds in increasing bond id.
    const auto it = std::lower_bound(row.begin(), row.end(), order[i],
                                     [](const model::AdjacencyEntry& e, BondId b) { return e.bond < b; });
    if (it == row.end() || it->bond != order[i]) {
      return std::unexpected(SmilesError::Model{"SMILES and storage bond orderings are not permutations"});
    }
    // Entry i now says at which place of the row the i-th bond of the text stands.
    work.positions[i] = static_cast<uint32_t>(it - row.begin());
  }
  // A bond listed twice would pass the lookup above, so a place taken twice is refused here; the
  // cycle walk below counts correctly only on a true permutation.
  work.visited.assign(d, 0);
  for (size_t i = 0; i < d; ++i) {
    if (work.visited[work.positions[i]]) {
      return std::unexpected(SmilesError::Model{"SMILES and storage bond orderings are not permutations"});
    }
    work.visited[work.positions[i]] = 1;
  }
  work.visited.assign(d, 0);
  size_t cycles = 0;
  for (size_t i = 0; i < d; ++i) {
    if (work.visited[i]) continue;
    ++cycles;
    for (size_t j = i; !work.visited[j]; j = work.positions[j]) work.visited[j] = 1;
  }
  // A cycle of length n takes n - 1 swaps, so the swaps add up to d minus the cycles. Places 0, 2,
  // 1 form two cycles and give 3 - 2 = 1, odd; places 1, 2, 0 form one cycle and give 2, even.
  return (d - cycles) % 2 == 1;
}

}  // namespace

std::expected<void, SmilesError> resolve_ring_closures(ScanResult& scan, RingClosureWork& work) {
  const uint32_t chain_bonds = scan.chain_bond_count;
  const size_t count = scan.ring_closures.size();
  scan.ring_bond_index.clear();
  // The ring bonds follow the chain bonds; a second resolution of the same
  // scan replaces those of the first.
  scan.bonds.erase(scan.bonds.begin() + chain_bonds, scan.bonds.end());
  if (count == 0) return {};

  // Closing order is record order, so one sorted key per record gives
  // ascending ring numbers with equal numbers in closing order.
  work.ring_order.clear();
  for (uint32_t k = 0; k < count; ++k) {
    // The ring number fills the high half and the record index the low half, which record_at cuts
    // out again. Rings 2, 1, 1 are thus visited as records 1, 2, 0.
    work.ring_order.push_back((static_cast<uint64_t>(scan.ring_closures[k].ring) << 32) | k);
  }
  containers::sort_small_keys(work.ring_order.data(), work.ring_order.size());
  const auto record_at = [&](size_t s) -> const RingClosureRecord& {
    return scan.ring_closures[static_cast<uint32_t>(work.ring_order[s])];
  };
  // A ring bond that repeats the atom pair of an earlier one: a few are
  // compared with each other directly; among many, sorting (pair, position)
  // puts each repeat right after the first bond of its pair, without a node
  // per ring bond.
  constexpr size_t kFewRings = containers::kFewKeys;
  size_t first_repeat = SIZE_MAX;
  if (count > kFewRings) {
    work.ring_pairs.clear();
    for (uint32_t s = 0; s < count; ++s) {
      const RingClosureRecord& record = record_at(s);
      work.ring_pairs.emplace_back(pair_key(record.opening.atom, record.closing.atom), s);
    }
    std::sort(work.ring_pairs.begin(), work.ring_pairs.end());
    for (size_t k = 1; k < work.ring_pairs.size(); ++k) {
      // The lowest repeated position is enough, since the loop below stops with an error there at
      // the latest. A pair stored at 1, 4 and 6 yields 4.
      if (work.ring_pairs[k].first == work.ring_pairs[k - 1].first)
        first_repeat = std::min<size_t>(first_repeat, work.ring_pairs[k].second);
    }
  }

  for (uint32_t s = 0; s < count; ++s) {
    const RingClosureRecord& record = record_at(s);
    const uint32_t a = record.opening.atom;
    const uint32_t b = record.closing.atom;
    const size_t offset = record.closing.offset;
    if (a == b) {
      return std::unexpected(SmilesError::Syntax{offset, "duplicated ring closure " +
                                                             std::to_string(record.ring) + " bonds atom " +
                                                             std::to_string(a) + " to itself"});
    }
    // A chain bond joins an atom to the atom it followed in the text.
    const bool chain_bond = scan.links[a].parent == b || scan.links[b].parent == a;
    // With few rings first_repeat still holds SIZE_MAX, so this starts out false and the direct
    // comparison decides.
    bool repeat = s == first_repeat;
    if (count <= kFewRings) {
      const uint64_t key = pair_key(a, b);
      for (uint32_t t = 0; t < s && !repeat; ++t) {
        const RingClosureRecord& earlier = record_at(t);
        repeat = pair_key(earlier.opening.atom, earlier.closing.atom) == key;
      }
    }
    if (chain_bond || repeat) {
      return std::unexpected(SmilesError::Syntax{
          offset, "ring closure " + std::to_string(record.ring) + " duplicates bond between atom " +
                      std::to_string(a) + " and atom " + std::to_string(b)});
    }

    // The bond runs from the end that carries a bond symbol, or else from
    // the closing end.
    const bool opening_has_token = record.opening.token != BondToken::None;
    const RingBondEnd& token_side = opening_has_token ? record.opening : record.closing;
    const RingBondEnd& other_side = opening_has_token ? record.closing : record.opening;
    const bool both_aromatic = scan.atoms[a].properties.is_aromatic && scan.atoms[b].properties.is_aromatic;
    // The bond leaves from token_side, so a direction known only at the other end was given from
    // the opposite atom and has to be mirrored. If both ends have one, that of token_side wins.
    const BondDirection direction =
        token_side.direction != BondDirection::None ? token_side.direction : flipped(other_side.direction);
    // The list was cut back to the chain bonds and grows by one each round, so the id is also the
    // bond's index in scan.bonds.
    const uint32_t id = chain_bonds + s;
    write_bond(scan.bonds.emplace_back(), id, token_side.token, both_aromatic, token_side.atom, other_side.atom,
               direction);
    // Entry s belongs to the bond at chain_bonds + s; build_topology relies on this pairing.
    scan.ring_bond_index.push_back(record.bond_index);
    // The chirality step finds ring bonds only through these ids, so both ends need theirs.
    if (record.opening.placeholder != kNoPlaceholder) scan.placeholders[record.opening.placeholder].bond = id;
    if (record.closing.placeholder != kNoPlaceholder) scan.placeholders[record.closing.placeholder].bond = id;
  }
  return {};
}

// Needs the placeholder index of this scan in `work`, which adjust_chirality_to_storage_order
// builds before its first call. Example: atom 2 has chain bonds 1 and 2 to atoms 1 and 3, and ring
// bond 5. Its row reads 1, 2, 5, but the text order is 1, 5, 2, an odd permutation.
std::expected<size_t, SmilesError> smiles_bond_order(uint32_t atom, const ScanResult& scan,
                                                     const model::Adjacency& adjacency,
                                                     RingClosureWork& work) {
  work.smiles_order.clear();
  const auto row = adjacency.neighbors(atom);
  // Chain bonds come before ring bonds in storage, and a row lists bonds in
  // increasing id, so the row's chain part is already in neighbour order.
  size_t i = 0;
  for (; i < row.size() && row[i].bond.value < scan.chain_bond_count && row[i].neighbor.value < atom; ++i) {
    work.smiles_order.push_back(row[i].bond);
  }
  const uint32_t first = work.placeholder_offsets[atom];
  const uint32_t last = work.placeholder_offsets[atom + 1];
  for (uint32_t k = first; k < last; ++k) {
    const RingPlaceholder& p = scan.placeholders[work.placeholder_order[k]];
    if (!p.bond) return std::unexpected(SmilesError::Model{"SMILES atom is absent from bond ordering"});
    work.smiles_order.push_back(BondId(*p.bond));
  }
  for (; i < row.size(); ++i) {
    // Ring bonds were already placed through their placeholders; taking them here would list them
    // twice.
    if (row[i].bond.value >= scan.chain_bond_count) continue;
    if (row[i].neighbor.value < atom) {
      return std::unexpected(SmilesError::Model{"SMILES bond ordering contains a non-incident bond"});
    }
    work.smiles_order.push_back(row[i].bond);
  }
  return last - first;
}

std::expected<void, SmilesError> adjust_chirality_to_storage_order(ScanResult& scan,
                                                                   const model::Adjacency& adjacency,
                                                                   RingClosureWork& work) {
  if (!scan.has_chiral_tags) return {};
  // Checked for the whole scan before the first atom is touched, so this failure leaves the tags
  // as they were.
  for (const RingPlaceholder& p : scan.placeholders) {
    if (!p.bond) {
      return std::unexpected(SmilesError::Model{"ring closure " + std::to_string(p.ring) +
                                                " remained unresolved during chirality adjustment"});
    }
  }
  bool indexed = false;
  for (uint32_t x = 0; x < scan.atoms.size(); ++x) {
    model::AtomProperties& atom = scan.atoms[x].properties;
    const ChiralTag tag = atom.chiral_tag;
    const bool tetrahedral = model::is_tetrahedral(tag);
    if (!tetrahedral && !model::is_non_tetrahedral(tag)) continue;
    // The index is built once, at the first chiral atom, and serves the rest because placeholders
    // do not change here. It uses work.positions as cursors and is done with them before
    // odd_permutation overwrites that buffer.
    if (!indexed) {
      index_placeholders(scan, work);
      indexed = true;
    }
    const size_t ring_count = BV_TRY(smiles_bond_order(x, scan, adjacency, work));
    const auto row = adjacency.neighbors(x);

    if (tetrahedral) {
      bool odd = BV_TRY(odd_permutation(row, work));
      if (row.size() == 3) {
        bool multiple = false;
        for (const auto& e : row) {
          // An order code from 2 to 12 on one of the three bonds rules out the second case below,
          // but not the first.
          const auto code = static_cast<uint8_t>(scan.bonds[e.bond.value].order);
          multiple = multiple || (code >= 2 && code <= 12);
        }
        // With three bonds the fourth ligand is an implicit or bracket
        // hydrogen, or a lone pair; where it stands in the text decides.
        if ((scan.starts_fragment(x) && atom.explicit_hydrogens == 1) ||
            (!multiple && ring_count == 1 && atom.explicit_hydrogens != 1)) {
          // This adds to the parity found above. An atom that opens its fragment with one explicit
          // hydrogen and has its bonds in storage order goes from even to odd and gets the other
          // tag; with an odd order the two cancel and the tag stays.
          odd = !odd;
        }
      }
      if (odd)
        atom.chiral_tag =
            tag == ChiralTag::TetrahedralCw ? ChiralTag::TetrahedralCcw : ChiralTag::TetrahedralCw;
      continue;
    }

    // Slots are optional so that a ligand without a bond can hold a place in the text order. In
    // this branch the tag stays and the permutation number alone is rewritten, a missing one being
    // passed on as 0.
    std::vector<std::optional<BondId>> probe(work.smiles_order.begin(), work.smiles_order.end());
    stereo::parser_stereo_order::insert_empty_ligand_slots(probe, tag, scan.starts_fragment(x));
    std::vector<BondId> storage;
    storage.reserve(row.size());
    for (const auto& e : row) storage.push_back(e.bond);
    auto mapped = stereo::parser_stereo_order::map_parser_neighbor_order(
        atom.rare().chiral_permutation.value_or(0), tag, scan.bonds.size(), storage, probe, true);
    if (!mapped) return std::unexpected(SmilesError::Model{mapped.error().message()});
    atom.rare_for_edit().chiral_permutation = *mapped;
  }
  return {};
}

}  // namespace brevantis::smiles
