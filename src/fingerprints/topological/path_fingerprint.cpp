#include "fingerprints/topological/path_fingerprint.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

#include "containers/flat_index.hpp"
#include "fingerprints/generator.hpp"
#include "fingerprints/rng.hpp"
#include "fingerprints/topological/path_queries.hpp"

namespace brevantis::fingerprints::topological {

namespace {

TopologicalFingerprintError invalid_topological(const char* reason) {
  return TopologicalFingerprintError::InvalidArguments{reason};
}

struct PathFeature {
  // Atoms on the path, ascending.
  std::vector<uint32_t> atoms;
  std::span<const uint32_t> path;
  uint32_t seed = 0;
};

// Path degrees up to this have the hashes of their bonds looked up; a
// bond at an atom with more bonds on the path is hashed on the spot.
constexpr uint32_t kTabledDegree = 4;

// The per-call tables a path is hashed from.
struct PathTables {
  std::span<const uint32_t> invariants;
  std::span<const uint8_t> flags;
  std::vector<std::pair<uint32_t, uint32_t>> ends;
  std::vector<uint32_t> codes;
  // Per bond, its hash for every pair of path degrees of its ends up to
  // `kTabledDegree`, the begin atom's degree major.
  std::vector<uint32_t> hashes;
};

// The hash of bond `b` of a path on which its ends have degrees `db` and
// `de`. No two bonds of a path join the same two atoms, so the bonds
// sharing an end with this one number the two degrees less one each.
uint32_t bond_hash(const PathTables& t, uint32_t b, uint32_t db, uint32_t de) {
  const auto [begin, end] = t.ends[b];
  const uint32_t ib = t.invariants[begin], ie = t.invariants[end];
  const bool begin_first = ib > ie || (ib == ie && db >= de);
  uint32_t h = db + de - 2;
  h = hash_combine(h, t.codes[b]);
  h = hash_combine(h, begin_first ? ib : ie);
  h = hash_combine(h, begin_first ? db : de);
  h = hash_combine(h, begin_first ? ie : ib);
  h = hash_combine(h, begin_first ? de : db);
  return h;
}

void table_bond_hashes(PathTables& t) {
  constexpr uint32_t k = kTabledDegree;
  t.hashes.resize(t.ends.size() * k * k);
  for (uint32_t b = 0; b < t.ends.size(); ++b) {
    for (uint32_t db = 1; db <= k; ++db) {
      for (uint32_t de = 1; de <= k; ++de) t.hashes[(b * k + db - 1) * k + de - 1] = bond_hash(t, b, db, de);
    }
  }
}

// Room for the atoms and bond hashes of the longest path.
struct PathScratch {
  std::vector<uint32_t> degree;
  std::vector<uint32_t> atoms;
  std::vector<uint32_t> bond_hashes;
  size_t atom_count = 0;
};

// Hashes one path into `s.bond_hashes` (the first path-size entries) and
// gathers its atoms; false when the path runs through a complex query.
// `s.degree` is all zero on entry and is left so.
bool hash_path(const PathTables& t, std::span<const uint32_t> path, PathScratch& s) {
  uint32_t* degree = s.degree.data();
  uint32_t* atoms = s.atoms.data();
  size_t count = 0;
  bool keep = true;
  for (uint32_t b : path) {
    const auto [begin, end] = t.ends[b];
    if (degree[begin]++ == 0) atoms[count++] = begin;
    if (degree[end]++ == 0) atoms[count++] = end;
    keep = keep && t.flags[b] == 0;
  }
  s.atom_count = count;
  if (keep) {
    constexpr uint32_t k = kTabledDegree;
    uint32_t* out = s.bond_hashes.data();
    for (uint32_t b : path) {
      const auto [begin, end] = t.ends[b];
      const uint32_t db = degree[begin], de = degree[end];
      *out++ = db <= k && de <= k ? t.hashes[(b * k + db - 1) * k + de - 1] : bond_hash(t, b, db, de);
    }
  }
  for (size_t i = 0; i < count; ++i) degree[atoms[i]] = 0;
  return keep;
}

uint32_t path_seed(std::span<uint32_t> bond_hashes, size_t atom_count) {
  if (bond_hashes.size() == 1) return bond_hashes[0];
  // Paths are short: insertion sort beats the general one here.
  for (size_t i = 1; i < bond_hashes.size(); ++i) {
    const uint32_t v = bond_hashes[i];
    size_t j = i;
    for (; j > 0 && bond_hashes[j - 1] > v; --j) bond_hashes[j] = bond_hashes[j - 1];
    bond_hashes[j] = v;
  }
  uint32_t h = 0;
  for (uint32_t v : bond_hashes) h = hash_combine(h, v);
  return hash_combine(h, static_cast<uint32_t>(atom_count));
}

std::expected<void, TopologicalFingerprintError> check_topological_params(
    const TopologicalFingerprintParams& params) {
  if (params.min_path == 0) return std::unexpected(invalid_topological("minPath==0"));
  if (params.max_path < params.min_path) return std::unexpected(invalid_topological("maxPath<minPath"));
  if (params.fp_size == 0) return std::unexpected(invalid_topological("fpSize==0"));
  if (params.num_bits_per_feature == 0) return std::unexpected(invalid_topological("nBitsPerHash==0"));
  if (!std::isfinite(params.target_density) || params.target_density < 0.0) {
    return std::unexpected(invalid_topological("tgtDensity must be finite and non-negative"));
  }
  return {};
}

// The given atom invariants, or by default twice the element with the
// aromatic flag as the low bit.
std::expected<std::vector<uint32_t>, TopologicalFingerprintError> path_atom_invariants(
    GraphView graph, const TopologicalFingerprintParams& params) {
  const size_t n = graph.atom_count();
  std::vector<uint32_t> invariants;
  if (params.atom_invariants) {
    if (params.atom_invariants->size() < n)
      return std::unexpected(invalid_topological("bad atomInvariants size"));
    invariants.assign(params.atom_invariants->begin(), params.atom_invariants->begin() + n);
    return invariants;
  }
  invariants.resize(n);
  for (size_t a = 0; a < n; ++a) {
    const uint8_t z =
        graph.topology ? graph.topology->atoms()[a].element : graph.query->atoms[a].identity.atomic_number();
    const bool aromatic = graph.topology ? graph.topology->atoms()[a].properties.is_aromatic
                                         : graph.query->atoms[a].properties.is_aromatic;
    invariants[a] = static_cast<uint8_t>(z * 2) | (aromatic ? 1u : 0u);
  }
  return invariants;
}

std::expected<PathRequest, TopologicalFingerprintError> path_request(
    const TopologicalFingerprintParams& params, size_t n) {
  PathRequest request{params.min_path,       params.max_path, params.use_hs,
                      params.branched_paths, std::nullopt,    std::nullopt};
  if (params.ignore_atoms) {
    std::vector<bool> mask(n, false);
    for (uint32_t a : *params.ignore_atoms) {
      if (a >= n) return std::unexpected(invalid_topological("ignoreAtoms atom out of range"));
      mask[a] = true;
    }
    request.ignore_atoms = std::move(mask);
  }
  if (params.from_atoms) {
    for (uint32_t a : *params.from_atoms) {
      if (a >= n) return std::unexpected(invalid_topological("fromAtoms contains atom index out of range"));
    }
    request.from_atoms = params.from_atoms;
  }
  return request;
}

PathTables path_tables(GraphView graph, std::span<const uint32_t> invariants, std::span<const uint8_t> flags,
                       bool use_bond_order) {
  const size_t bond_count = graph.bond_count();
  PathTables tables{invariants, flags, bond_ends(graph), std::vector<uint32_t>(bond_count, 1), {}};
  if (use_bond_order) {
    for (size_t b = 0; b < bond_count; ++b) {
      const model::Bond& bond = graph.bond(b);
      tables.codes[b] = bond.is_aromatic ? 12u : static_cast<uint32_t>(bond.order);
    }
  }
  table_bond_hashes(tables);
  return tables;
}

// The fingerprint the features set bits in, with the bit info and per-atom
// bits when they were asked for. Both list paths and bits in the order of
// the paths by length, while the paths come with lengths mixed (each
// length in its order): the bit info's lists are put in order of length at
// the end, and each atom's bits in order of where they were first set.
class FeatureBits {
 public:
  FeatureBits(const TopologicalFingerprintParams& params, size_t atoms, bool atom_bits, bool bit_info)
      : fp_(params.fp_size), fold_(params.fp_size), bits_per_feature_(params.num_bits_per_feature) {
    if (bit_info) info_.emplace();
    if (atom_bits) per_atom_.emplace(atoms);
  }
  // Whether a feature's atoms must be gathered for the sinks.
  bool sinks() const { return info_ || per_atom_; }
  // The feature's first bit from its seed, the rest from a generator
  // seeded with it.
  void set(const PathFeature& f) {
    set_one(f, static_cast<uint32_t>(fold_(f.seed)));
    if (bits_per_feature_ > 1) {
      rng::MtEngine engine(f.seed);
      for (uint32_t k = 1; k < bits_per_feature_; ++k)
        set_one(f, static_cast<uint32_t>(fold_(engine.next_u32() >> 1)));
    }
  }
  Fingerprint& fingerprint() { return fp_; }
  TopologicalFingerprintResult result() && {
    if (info_) {
      for (auto& [bit, paths] : *info_) std::ranges::stable_sort(paths, {}, &std::vector<uint32_t>::size);
    }
    std::optional<std::vector<std::vector<uint32_t>>> atom_bits;
    if (per_atom_) {
      atom_bit_index_ = {};  // no bit is looked up again
      atom_bits.emplace(per_atom_->size());
      for (size_t a = 0; a < per_atom_->size(); ++a) {
        std::vector<AtomBit>& found = (*per_atom_)[a];
        std::ranges::sort(found, [](const AtomBit& x, const AtomBit& y) {
          return x.length != y.length ? x.length < y.length : x.order < y.order;
        });
        (*atom_bits)[a].reserve(found.size());
        for (const AtomBit& entry : found) (*atom_bits)[a].push_back(entry.bit);
        found = {};
      }
    }
    return TopologicalFingerprintResult{std::move(fp_), std::move(info_), std::move(atom_bits)};
  }

 private:
  // A bit an atom's paths set, and where it was first set in the listed
  // order: by a path of `length` bonds, as the `order`-th bit set in the
  // order of the visits.
  struct AtomBit {
    uint32_t bit;
    uint32_t length;
    uint64_t order;
  };
  void set_one(const PathFeature& f, uint32_t bit) {
    fp_.set_bit_unchecked(bit);
    if (info_) (*info_)[bit].emplace_back(f.path.begin(), f.path.end());
    if (per_atom_) {
      const AtomBit here{bit, static_cast<uint32_t>(f.path.size()), sets_++};
      for (uint32_t a : f.atoms) {
        std::vector<AtomBit>& found = (*per_atom_)[a];
        // Position in the atom's list, plus one; 0 for a bit not yet there.
        uint32_t& at = atom_bit_index_.at(uint64_t{a} << 32 | bit);
        if (at == 0) {
          found.push_back(here);
          at = static_cast<uint32_t>(found.size());
        } else if (here.length < found[at - 1].length) {
          // Paths of one length come in their listed order, so only a
          // shorter path can set the bit earlier in that order.
          found[at - 1] = here;
        }
      }
    }
  }
  Fingerprint fp_;
  IdFolder fold_;
  uint32_t bits_per_feature_;
  std::optional<TopologicalFingerprintResult::BitInfo> info_;
  std::optional<std::vector<std::vector<AtomBit>>> per_atom_;
  containers::FlatIndex atom_bit_index_;
  uint64_t sets_ = 0;
};

// Sets the bits of one path.
std::expected<void, TopologicalFingerprintError> set_bits_of_path(std::span<const uint32_t> path,
                                                                  const PathTables& tables, PathScratch& scratch,
                                                                  FeatureBits& bits) {
  for (uint32_t b : path) {
    if (b >= tables.ends.size()) return std::unexpected(invalid_topological("bond not in cache"));
  }
  if (!hash_path(tables, path, scratch)) return {};
  PathFeature f;
  f.seed = path_seed(std::span(scratch.bond_hashes).first(path.size()), scratch.atom_count);
  f.path = path;
  if (bits.sinks()) {
    f.atoms.assign(scratch.atoms.begin(), scratch.atoms.begin() + scratch.atom_count);
    std::sort(f.atoms.begin(), f.atoms.end());
  }
  bits.set(f);
  return {};
}

// Sets the bits of every path, each hashed as it is found, none kept.
std::expected<void, TopologicalFingerprintError> set_path_bits(GraphView graph, const PathRequest& request,
                                                               const PathTables& tables, FeatureBits& bits) {
  const size_t n = graph.atom_count();
  // No path has more bonds than the graph.
  const size_t longest = std::min<size_t>(request.max_path, tables.ends.size());
  PathScratch scratch{std::vector<uint32_t>(n, 0), std::vector<uint32_t>(2 * longest),
                      std::vector<uint32_t>(longest)};
  std::expected<void, TopologicalFingerprintError> result;
  auto visited = visit_paths(graph, request, [&](std::span<const uint32_t> path) {
    if (result) result = set_bits_of_path(path, tables, scratch, bits);
  });
  if (!visited) return std::unexpected(TopologicalFingerprintError::Paths{std::move(visited.error())});
  return result;
}

// Folds the fingerprint in half until it is dense enough or would fall
// below the smallest size allowed.
std::expected<void, TopologicalFingerprintError> fold_to_density(const TopologicalFingerprintParams& params,
                                                                 Fingerprint& fp) {
  if (params.target_density <= 0.0) return {};
  while (static_cast<double>(fp.on_bit_count()) / fp.n_bits() < params.target_density &&
         uint64_t{fp.n_bits()} >= 2 * uint64_t{params.min_size}) {
    auto folded = fp.fold_in_half();
    if (!folded) return std::unexpected(TopologicalFingerprintError::Value{std::move(folded.error())});
    fp = std::move(*folded);
  }
  return {};
}

}  // namespace

std::expected<TopologicalFingerprintResult, TopologicalFingerprintError> topological_fingerprint(
    GraphView graph, const TopologicalFingerprintParams& params, bool atom_bits, bool bit_info) {
  if (auto ok = check_topological_params(params); !ok) return std::unexpected(std::move(ok.error()));
  const size_t n = graph.atom_count();
  auto invariants = path_atom_invariants(graph, params);
  if (!invariants) return std::unexpected(std::move(invariants.error()));
  auto request = path_request(params, n);
  if (!request) return std::unexpected(std::move(request.error()));
  const std::vector<uint8_t> flags = graph.topology ? path_queries::molecule_bond_flags(*graph.topology)
                                                    : path_queries::query_bond_flags(*graph.query);
  const PathTables tables = path_tables(graph, *invariants, flags, params.use_bond_order);
  FeatureBits bits(params, n, atom_bits, bit_info);
  if (auto set = set_path_bits(graph, *request, tables, bits); !set) return std::unexpected(std::move(set.error()));
  if (auto folded = fold_to_density(params, bits.fingerprint()); !folded) {
    return std::unexpected(std::move(folded.error()));
  }
  return std::move(bits).result();
}

}  // namespace brevantis::fingerprints::topological
