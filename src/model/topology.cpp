#include "model/topology.hpp"

#include <algorithm>
#include <span>

#include "diagnostics/fatal.hpp"
#include "diagnostics/try.hpp"
#include "model/topology_checks.hpp"

namespace brevantis::model {

namespace {

TopologyError from_adjacency_error(AdjacencyError e) {
  if (const auto* range = e.get<AdjacencyError::BondAtomOutOfRange>()) {
    return TopologyError::BondEndpointOutOfRange{range->bond, range->endpoint, range->atom,
                                                 range->atom_count};
  }
  if (const auto* too_many = e.get<AdjacencyError::TooManyEntries>()) {
    return TopologyError::TooManyBonds{too_many->bond_count};
  }
  return TopologyError::AdjacencyMismatch{};
}

}  // namespace

bool TopologyBlock::operator==(const TopologyBlock& other) const {
  return atoms_ == other.atoms_ && bonds_ == other.bonds_ && adjacency_ == other.adjacency_ &&
         substance_groups() == other.substance_groups() && stereo_groups() == other.stereo_groups();
}

std::vector<SubstanceGroup> TopologyBlock::take_substance_groups() {
  if (!groups_) return {};
  std::vector<SubstanceGroup> out = std::exchange(groups_->substance_groups, {});
  if (groups_->stereo_groups.empty()) groups_.reset();
  return out;
}

std::vector<StereoGroup> TopologyBlock::take_stereo_groups() {
  if (!groups_) return {};
  std::vector<StereoGroup> out = std::exchange(groups_->stereo_groups, {});
  if (groups_->substance_groups.empty()) groups_.reset();
  return out;
}

std::vector<Atom> TopologyBlock::atom_rows(size_t capacity) {
  std::vector<Atom> rows;
  rows.reserve(capacity);
  return rows;
}

std::vector<Bond> TopologyBlock::bond_rows(size_t capacity) {
  std::vector<Bond> rows;
  rows.reserve(capacity);
  return rows;
}

namespace detail {

std::expected<void, TopologyError> check_atoms(const std::vector<Atom>& atoms) {
  const size_t n = atoms.size();
  for (size_t i = 0; i < n; ++i) {
    const Atom& atom = atoms[i];
    if (atom.id.value != i) return std::unexpected(TopologyError::AtomIdMismatch{i, atom.id});
    const auto& order = atom.properties.rare().template_attachment_order;
    if (!order) continue;
    for (size_t k = 0; k < order->entries.size(); ++k) {
      AtomId target = order->entries[k].target;
      if (target.value >= n) {
        return std::unexpected(TopologyError::TemplateAttachmentOrder{
            AtomId(i), TemplateAttachmentOrderError::TargetOutOfRange{k, target, n}});
      }
    }
  }
  return {};
}

namespace {

std::expected<void, TopologyError> check_stereo_refs(const Bond& b, BondId id, size_t n) {
  const auto& refs = b.stereo_atoms;
  if (refs.size() == 2) {
    if (refs[0].value >= n || refs[1].value >= n) {
      return std::unexpected(TopologyError::StereoAtomOutOfRange{id, refs[0], refs[1], n});
    }
  } else {
    for (AtomId ref : refs) {
      if (ref.value >= n) return std::unexpected(TopologyError::StereoReferenceOutOfRange{id, ref, n});
    }
  }
  if ((b.stereo == BondStereo::Cis || b.stereo == BondStereo::Trans) && refs.size() != 2) {
    return std::unexpected(TopologyError::StereoAtomsRequired{id, b.stereo});
  }
  return {};
}

}  // namespace

std::expected<void, TopologyError> check_bonds(const std::vector<Bond>& bonds, size_t n) {
  for (size_t j = 0; j < bonds.size(); ++j) {
    const Bond& b = bonds[j];
    const BondId id(j);
    if (b.id.value != j) return std::unexpected(TopologyError::BondIdMismatch{j, b.id});
    if (b.begin.value >= n)
      return std::unexpected(TopologyError::BondEndpointOutOfRange{id, "begin", b.begin, n});
    if (b.end.value >= n) return std::unexpected(TopologyError::BondEndpointOutOfRange{id, "end", b.end, n});
    if (b.begin == b.end) return std::unexpected(TopologyError::SelfLoopBond{id, b.begin});
    BV_TRY(check_stereo_refs(b, id, n));
  }
  return {};
}

namespace {

// No row names a neighbour twice, so no pair of atoms is bonded twice: a
// pair's second bond puts the same neighbour in both its atoms' rows again.
bool rows_name_each_neighbour_once(const Adjacency& adjacency) {
  const std::span<const AdjacencyOffset> offsets = adjacency.offsets();
  const AdjacencyEntry* const entries = adjacency.entries().data();
  const AdjacencyOffset* const bounds = offsets.data();
  const size_t atoms = offsets.size() - 1;
  for (size_t i = 0; i < atoms; ++i) {
    const AdjacencyOffset first = bounds[i];
    const AdjacencyOffset last = bounds[i + 1];
    for (AdjacencyOffset k = first + 1; k < last; ++k) {
      for (AdjacencyOffset l = first; l < k; ++l) {
        if (entries[l].neighbor == entries[k].neighbor) return false;
      }
    }
  }
  return true;
}

}  // namespace

namespace {

// Per atom, its bond count and a filter of the neighbours its bonds have
// named so far: bit k is set once a neighbour whose index is k mod 64 has
// been seen.
struct BondWalkScratch {
  std::vector<uint32_t> degrees;
  std::vector<uint64_t> seen;
};

// The first `n` values of `values`, zeroed in one fill.
template <class T>
T* zeroed(std::vector<T>& values, size_t n) {
  if (values.size() < n) values.resize(n);
  std::fill_n(values.data(), n, T{0});
  return values.data();
}

}  // namespace

std::optional<Adjacency> adjacency_of_valid_bonds(const std::vector<Bond>& bonds, size_t n) {
  BondWalkScratch scratch;
  // Through plain pointers, read once: the counts written on the way would
  // otherwise have the lists' bounds read again for every bond.
  uint32_t* const counts = zeroed(scratch.degrees, n);
  uint64_t* const seen = zeroed(scratch.seen, n);
  const Bond* const rows = bonds.data();
  const size_t m = bonds.size();
  // A pair bonded twice always finds its bit set in the filter of its
  // begin atom on the second bond; a set bit may also be another neighbour
  // of the same residue, so only then are the rows searched.
  bool maybe_repeated = false;
  for (size_t j = 0; j < m; ++j) {
    const Bond& b = rows[j];
    const size_t begin = b.begin.value;
    const size_t end = b.end.value;
    if (b.id.value != j || begin >= n || end >= n || begin == end) return std::nullopt;
    const bool no_stereo_refs =
        b.stereo_atoms.empty() && b.stereo != BondStereo::Cis && b.stereo != BondStereo::Trans;
    if (!no_stereo_refs && !check_stereo_refs(b, BondId(j), n)) return std::nullopt;
    const uint64_t end_bit = uint64_t{1} << (end & 63);
    if ((seen[begin] & end_bit) != 0) maybe_repeated = true;
    seen[begin] |= end_bit;
    seen[end] |= uint64_t{1} << (begin & 63);
    ++counts[begin];
    ++counts[end];
  }
  // Bonds too many for the rows are named by the general build.
  std::expected<Adjacency, AdjacencyError> adjacency =
      Adjacency::build_counted(std::span<const uint32_t>(counts, n), bonds);
  if (!adjacency || (maybe_repeated && !rows_name_each_neighbour_once(*adjacency))) return std::nullopt;
  return std::move(*adjacency);
}

std::expected<void, TopologyError> check_bond_stereo_refs(const std::vector<Bond>& bonds, size_t n) {
  for (size_t j = 0; j < bonds.size(); ++j) BV_TRY(check_stereo_refs(bonds[j], BondId(j), n));
  return {};
}

std::expected<void, TopologyError> check_stereo_groups(const std::vector<StereoGroup>& groups, size_t n,
                                                       size_t m) {
  for (const StereoGroup& group : groups) {
    for (AtomId a : group.atoms) {
      if (a.value >= n) return std::unexpected(TopologyError::StereoGroupAtomOutOfRange{a, n});
    }
    for (BondId b : group.bonds) {
      if (b.value >= m) return std::unexpected(TopologyError::StereoGroupBondOutOfRange{b, m});
    }
    if (auto dup = sgroup::find_stereo_group_duplicate(group.atoms, group.bonds)) {
      return std::unexpected(TopologyError::StereoGroup{std::move(*dup)});
    }
  }
  return {};
}

}  // namespace detail

std::expected<TopologyBlock, TopologyError> TopologyBlock::from_parts(
    std::vector<Atom> atoms, std::vector<Bond> bonds, std::vector<SubstanceGroup> substance_groups,
    std::vector<StereoGroup> stereo_groups) {
  const size_t n = atoms.size();
  const size_t m = bonds.size();
  // Nearly every caller's bonds are valid, and one walk accepts them; the
  // separate checks then run only to name the first violation.
  std::optional<Adjacency> valid = detail::adjacency_of_valid_bonds(bonds, n);
  Adjacency adjacency =
      valid ? std::move(*valid) : BV_TRY_MAP(Adjacency::build(n, bonds), from_adjacency_error);
  BV_TRY(detail::check_atoms(atoms));
  if (!valid) BV_TRY(detail::check_bonds(bonds, n));
  BV_TRY(detail::check_substance_group_ranges<TopologyError>(substance_groups, n, m));
  BV_TRY(detail::check_stereo_groups(stereo_groups, n, m));
  return TopologyBlock(std::move(atoms), std::move(bonds), std::move(adjacency), std::move(substance_groups),
                       std::move(stereo_groups));
}

TopologyBlock TopologyBlock::from_valid_parts(std::vector<Atom>&& atoms, std::vector<Bond>&& bonds,
                                              Adjacency&& adjacency, std::vector<SubstanceGroup>&& substance_groups,
                                              std::vector<StereoGroup>&& stereo_groups) {
  // Rows past the largest id cannot be valid: their ids would repeat.
  if (atoms.size() > AtomId::kMaxIndex || bonds.size() > BondId::kMaxIndex) fatal("topology too large for its ids");
  return TopologyBlock(std::move(atoms), std::move(bonds), std::move(adjacency), std::move(substance_groups),
                       std::move(stereo_groups));
}

std::optional<BondId> TopologyBlock::bond_between(AtomId a, AtomId b) const {
  for (const AdjacencyEntry& e : adjacency_.neighbors(a)) {
    if (e.neighbor == b) return e.bond;
  }
  return std::nullopt;
}

TopologyBlock::Parts TopologyBlock::into_parts() && {
  std::vector<SubstanceGroup> substance_groups = take_substance_groups();
  std::vector<StereoGroup> stereo_groups = take_stereo_groups();
  return Parts{std::move(atoms_), std::move(bonds_), std::move(substance_groups), std::move(stereo_groups),
               std::move(adjacency_)};
}

void debug_fmt(DebugWriter& w, const TopologyBlock& t) {
  debug_record(w, "TopologyBlock", "atoms", t.atoms(), "bonds", t.bonds(), "adjacency", t.adjacency(),
               "substance_groups", t.substance_groups(), "stereo_groups", t.stereo_groups());
}

}  // namespace brevantis::model
