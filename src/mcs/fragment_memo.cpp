/*
 * Remembers, for each target, whether a fragment is missing from it or held, and with which
 * mapping, so that a later copy can be answered without a search. At first it keeps just the bond
 * sets of missing fragments; after `remember_shapes`, answers of both kinds are also stored by
 * shape and found through a hashed key and a backtracking comparison. `lookup` and the two
 * recording methods share a probe, which caches the shape and notes the target where `lookup`
 * found no entry. A held mapping is translated position by position to the new fragment.
 */
#include "mcs/fragment_memo.hpp"

#include <map>
#include <utility>

namespace brevantis::mcs {
namespace {

// Rounds of refinement: enough to tell most fragments apart by key and to
// leave the correspondence test few choices; the test decides the rest.
constexpr int kRounds = 2;
constexpr uint32_t kNone = UINT32_MAX;

// Per row of `pick(tables[k])` over all tables, a label shared by the rows
// that agree in every table.
template <class Pick>
std::vector<uint32_t> row_labels(size_t rows, std::span<const McsMatchTables> tables, Pick pick) {
  std::map<std::vector<uint8_t>, uint32_t> ids;
  std::vector<uint32_t> labels(rows, 0);
  std::vector<uint8_t> key;
  for (size_t r = 0; r < rows; ++r) {
    key.clear();
    for (const McsMatchTables& t : tables) {
      const McsMatchTable& table = pick(t);
      const auto begin = table.cells.begin() + static_cast<std::ptrdiff_t>(r * table.columns);
      key.insert(key.end(), begin, begin + static_cast<std::ptrdiff_t>(table.columns));
    }
    labels[r] = ids.try_emplace(key, static_cast<uint32_t>(ids.size())).first->second;
  }
  return labels;
}

}  // namespace

FragmentMemo::FragmentMemo(const McsInputView& query, std::span<const McsMatchTables> tables)
    : query_(query), tables_(tables), targets_(tables.size()) {}

// `shape_of` reads the labels built here, so the methods that need a shape check `shapes_` first.
// Bond sets remembered earlier still count but get no entry, so a copy of such a fragment on other
// bonds remains unknown. A second call does nothing.
void FragmentMemo::remember_shapes() {
  if (shapes_) return;
  shapes_ = true;
  atom_labels_ = row_labels(query_.atom_count(), tables_,
                            [](const McsMatchTables& t) -> const McsMatchTable& { return t.atoms; });
  bond_labels_ = row_labels(query_.bond_count(), tables_,
                            [](const McsMatchTables& t) -> const McsMatchTable& { return t.bonds; });
}

FragmentMemo::Probe::Probe(const McsSeed& fragment) : fragment_(fragment) {
  bonds_.assign((fragment.excluded.size() + 63) / 64, 0);
  for (size_t b : fragment.bonds) bonds_[b / 64] |= uint64_t{1} << (b % 64);
}

// Colours refined from the labels by the colours and bond labels of the
// neighbours, summed so that their order does not count; corresponding
// atoms of two such fragments have equal colours.
FragmentMemo::Shape FragmentMemo::shape_of(const McsSeed& fragment) const {
  const size_t n = fragment.atoms.size();
  Shape s;
  s.offsets.assign(n + 1, 0);
  for (const SeedEdge& e : fragment.edges) {
    ++s.offsets[e.a + 1];
    ++s.offsets[e.b + 1];
  }
  for (size_t i = 0; i < n; ++i) s.offsets[i + 1] += s.offsets[i];
  s.neighbours.resize(s.offsets[n]);
  std::vector<uint32_t> fill(s.offsets.begin(), s.offsets.end() - 1);
  for (const SeedEdge& e : fragment.edges) {
    const uint32_t label = bond_labels_[e.bond];
    s.neighbours[fill[e.a]++] = {static_cast<uint32_t>(e.b), label};
    s.neighbours[fill[e.b]++] = {static_cast<uint32_t>(e.a), label};
  }
  s.colours.resize(n);
  for (size_t i = 0; i < n; ++i) s.colours[i] = mix_word(atom_labels_[fragment.atoms[i]]);
  std::vector<uint64_t> next(n);
  for (int round = 0; round < kRounds; ++round) {
    for (size_t i = 0; i < n; ++i) {
      // The unsigned sum wraps and is the same in whatever order the neighbours come, which spares
      // a sort. Each term is mixed first because raw values would cancel out too easily: 1 + 4
      // equals 2 + 3.
      uint64_t around = 0;
      for (uint32_t k = s.offsets[i]; k < s.offsets[i + 1]; ++k)
        around += mix_word(s.colours[s.neighbours[k].first] ^ mix_word(s.neighbours[k].second));
      next[i] = mix_word(s.colours[i] ^ mix_word(around));
    }
    // Swapped after the whole round, so that no atom sees a colour already refined in the same
    // round, which would make the result depend on seed order.
    s.colours.swap(next);
  }
  uint64_t sum = 0;
  for (uint64_t c : s.colours) sum += mix_word(c);
  s.key = mix_word(mix_word(n) ^ fragment.edges.size()) ^ sum;
  return s;
}

const FragmentMemo::Shape& FragmentMemo::shape(Probe& probe) const {
  if (!probe.shape_) probe.shape_ = shape_of(probe.fragment_);
  return *probe.shape_;
}

// Whether the atoms of `a` map one to one onto those of `b`, colours, bonds
// and bond labels kept; `image` is then the map. Atoms are placed in seed
// order, each next to the image of an earlier neighbour where it has one.
bool FragmentMemo::correspond(const Shape& a, const Shape& b, std::vector<uint32_t>& image) {
  const size_t n = a.colours.size();
  if (b.colours.size() != n || a.neighbours.size() != b.neighbours.size()) return false;
  image.assign(n, kNone);
  if (n == 0) return true;
  std::vector<uint8_t> used(n, 0);
  std::vector<uint32_t> anchor(n, kNone), next(n, 0);
  auto bonded = [&](uint32_t p, uint32_t q, uint32_t label) {
    for (uint32_t k = b.offsets[p]; k < b.offsets[p + 1]; ++k)
      if (b.neighbours[k].first == q) return b.neighbours[k].second == label;
    return false;
  };
  auto enter = [&](size_t i) {
    next[i] = 0;
    anchor[i] = kNone;
    for (uint32_t k = a.offsets[i]; k < a.offsets[i + 1]; ++k) {
      if (a.neighbours[k].first < i) {
        anchor[i] = image[a.neighbours[k].first];
        return;
      }
    }
  };
  size_t i = 0;
  enter(0);
  for (;;) {
    // An atom with an earlier neighbour must land next to that neighbour's image: an anchor with 3
    // neighbours leaves 3 candidates instead of n. An atom without one, such as the first, tries
    // every position.
    const bool all = anchor[i] == kNone;
    const uint32_t count = all ? static_cast<uint32_t>(n) : b.offsets[anchor[i] + 1] - b.offsets[anchor[i]];
    bool placed = false;
    while (next[i] < count) {
      const uint32_t k = next[i]++;
      const uint32_t p = all ? k : b.neighbours[b.offsets[anchor[i]] + k].first;
      if (used[p] || b.colours[p] != a.colours[i]) continue;
      bool fits = true;
      for (uint32_t e = a.offsets[i]; e < a.offsets[i + 1] && fits; ++e) {
        const auto [j, label] = a.neighbours[e];
        if (j < i) fits = bonded(p, image[j], label);
      }
      if (!fits) continue;
      image[i] = p;
      used[p] = 1;
      placed = true;
      break;
    }
    if (placed) {
      if (++i == n) return true;
      enter(i);
      continue;
    }
    if (i == 0) return false;
    --i;
    used[image[i]] = 0;
    image[i] = kNone;
  }
}

// The probe's shape goes first, so `correspondence` leads from its positions to those of the
// entry; `lookup` depends on that direction. It is meaningful when an entry is returned.
const FragmentMemo::Entry* FragmentMemo::find(const Target& t, const Shape& shape,
                                              std::vector<uint32_t>& correspondence) const {
  const auto it = t.entries.find(shape.key);
  if (it == t.entries.end()) return nullptr;
  for (const Entry& e : it->second)
    if (correspond(shape, e.shape, correspondence)) return &e;
  return nullptr;
}

FragmentMemo::Lookup FragmentMemo::lookup(size_t target, Probe& probe) const {
  if (target >= targets_.size()) return {};
  const Target& t = targets_[target];
  if (t.missing_bond_sets.contains(probe.bonds_)) return {Known::Missing, {}};
  if (!shapes_) return {};
  std::vector<uint32_t> correspondence;
  const Entry* e = find(t, shape(probe), correspondence);
  if (e == nullptr) {
    // Spares the recording methods a second search of this target. That holds as long as no other
    // probe adds the same shape to the target in between; otherwise the shape would be stored
    // twice.
    probe.unknown_in_ = target;
    return {};
  }
  if (!e->held) return {Known::Missing, {}};
  Lookup out{Known::Held, {}};
  out.pairs.reserve(correspondence.size());
  // Two maps are chained: if position 0 corresponds to position 2 of the entry and `e->image[2]`
  // is 7, the pair is (0, 7).
  for (size_t p = 0; p < correspondence.size(); ++p) out.pairs.emplace_back(p, e->image[correspondence[p]]);
  return out;
}

void FragmentMemo::remember_missing(size_t target, Probe& probe) {
  if (target >= targets_.size()) return;
  Target& t = targets_[target];
  // Counts distinct bond sets, not shapes: two copies on different bonds add 2 here, though they
  // can share one entry.
  if (t.missing_bond_sets.insert(probe.bonds_).second) ++missing_count_;
  if (!shapes_) return;
  std::vector<uint32_t> correspondence;
  const Shape& s = shape(probe);
  if (probe.unknown_in_ != target && find(t, s, correspondence) != nullptr) return;
  probe.unknown_in_ = SIZE_MAX;
  t.entries[s.key].push_back(Entry{s, {}, false});
}

void FragmentMemo::remember_held(size_t target, Probe& probe, const MappingPairs& pairs) {
  if (target >= targets_.size() || !shapes_) return;
  Target& t = targets_[target];
  std::vector<uint32_t> correspondence;
  const Shape& s = shape(probe);
  if (probe.unknown_in_ != target && find(t, s, correspondence) != nullptr) return;
  // The target is about to hold this shape, so the note no longer applies; a repeated call with
  // this probe then finds the entry and adds nothing.
  probe.unknown_in_ = SIZE_MAX;
  // The image is indexed by position in this fragment, and positions that `pairs` does not name
  // stay `kUnmapped`.
  Entry e{s, std::vector<size_t>(s.colours.size(), kUnmapped), true};
  for (const auto& [p, a] : pairs)
    if (p < e.image.size()) e.image[p] = a;
  t.entries[s.key].push_back(std::move(e));
}

}  // namespace brevantis::mcs
