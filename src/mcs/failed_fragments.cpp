/*
 * Remembers, for each target, fragments that a search did not find in it, so that a copy of one
 * can be turned away without another search. The constructor turns table rows into labels, and a
 * shape folds those labels into refined colours and one key. `contains` tries the probe's bond set
 * first and builds the shape when that misses; a shared key alone does not decide, as `same_shape`
 * then looks for an actual correspondence. `insert` stores both forms. The probe caches its shape,
 * so one probe can serve a fragment across its targets.
 */
#include "mcs/failed_fragments.hpp"

#include <algorithm>
#include <map>
#include <utility>

namespace brevantis::mcs {
namespace {

uint64_t mix(uint64_t x) {
  x += 0x9e3779b97f4a7c15ull;
  x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ull;
  x = (x ^ (x >> 27)) * 0x94d049bb133111ebull;
  return x ^ (x >> 31);
}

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
    // `ids.size()` is read before the insertion, so a new row pattern takes the next free number
    // and a known one keeps its own: patterns X, Y, X give labels 0, 1, 0.
    labels[r] = ids.try_emplace(key, static_cast<uint32_t>(ids.size())).first->second;
  }
  return labels;
}

// Rounds of refinement: enough to tell most fragments apart by key and to
// leave the correspondence test few choices; the test decides the rest.
constexpr int kRounds = 3;

}  // namespace

FailedFragments::FailedFragments(const McsInputView& query, std::span<const McsMatchTables> tables)
    : atom_labels_(row_labels(query.atom_count(), tables,
                              [](const McsMatchTables& t) -> const McsMatchTable& { return t.atoms; })),
      bond_labels_(row_labels(query.bond_count(), tables,
                              [](const McsMatchTables& t) -> const McsMatchTable& { return t.bonds; })),
      held_(tables.size()) {}

// Colours refined from the labels by the colours and bond labels of the
// neighbours; corresponding atoms of two such fragments have equal colours.
FailedFragments::Shape FailedFragments::shape_of(const McsSeed& fragment) const {
  const size_t n = fragment.atoms.size();
  Shape s;
  s.offsets.assign(n + 1, 0);
  for (const SeedEdge& e : fragment.edges) {
    ++s.offsets[e.a + 1];
    ++s.offsets[e.b + 1];
  }
  // For a path 0-1-2 the counts, stored one slot late, read 0, 1, 2, 1 and sum to 0, 1, 3, 4, so
  // atom 1 owns slots 1 and 2.
  for (size_t i = 0; i < n; ++i) s.offsets[i + 1] += s.offsets[i];
  s.neighbours.resize(s.offsets[n]);
  std::vector<uint32_t> fill(s.offsets.begin(), s.offsets.end() - 1);
  for (const SeedEdge& e : fragment.edges) {
    const uint32_t label = bond_labels_[e.bond];
    s.neighbours[fill[e.a]++] = {static_cast<uint32_t>(e.b), label};
    s.neighbours[fill[e.b]++] = {static_cast<uint32_t>(e.a), label};
  }
  s.colours.resize(n);
  for (size_t i = 0; i < n; ++i) s.colours[i] = mix(atom_labels_[fragment.atoms[i]]);
  std::vector<uint64_t> next(n), around;
  for (int round = 0; round < kRounds; ++round) {
    for (size_t i = 0; i < n; ++i) {
      around.clear();
      for (uint32_t k = s.offsets[i]; k < s.offsets[i + 1]; ++k)
        around.push_back(mix(s.colours[s.neighbours[k].first] ^ mix(s.neighbours[k].second)));
      // Two copies of a fragment may list their neighbours in different orders; without the sort
      // their colours, and so their keys, could differ.
      std::ranges::sort(around);
      uint64_t h = mix(s.colours[i]);
      for (uint64_t x : around) h = mix(h ^ x);
      next[i] = h;
    }
    s.colours.swap(next);
  }
  std::vector<uint64_t> sorted = s.colours;
  std::ranges::sort(sorted);
  s.key = mix(n ^ mix(fragment.edges.size()));
  for (uint64_t c : sorted) s.key = mix(s.key ^ c);
  return s;
}

// Whether the atoms of `a` map one to one onto those of `b`, colours, bonds
// and bond labels kept. Atoms are placed in seed order, each next to the
// image of an earlier neighbour where it has one.
bool FailedFragments::same_shape(const Shape& a, const Shape& b) {
  const size_t n = a.colours.size();
  // `neighbours` lists each bond twice. With equal totals, once every bond of `a` has landed on a
  // bond of `b`, none of `b` is left over, so the search below need not look for extra bonds.
  if (b.colours.size() != n || a.neighbours.size() != b.neighbours.size()) return false;
  if (n == 0) return true;
  constexpr uint32_t kNone = UINT32_MAX;
  std::vector<uint32_t> image(n, kNone);
  std::vector<uint8_t> used(n, 0);
  std::vector<uint32_t> anchor(n, kNone), next(n, 0);
  auto bonded = [&](uint32_t p, uint32_t q, uint32_t label) {
    for (uint32_t k = b.offsets[p]; k < b.offsets[p + 1]; ++k)
      if (b.neighbours[k].first == q) return b.neighbours[k].second == label;
    return false;
  };
  // Runs on each step forward, not on a step back. The anchor is read afresh because the earlier
  // neighbour may have been given another image since the last visit.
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
    // Stepping back leaves `next[i]` past the candidate that led nowhere, so the search resumes
    // with the following one and does not repeat itself.
    --i;
    used[image[i]] = 0;
    image[i] = kNone;
  }
}

// The width comes from `excluded`: a size of 65 gives 2 words, and bond 64 becomes bit 0 of word
// 1. Bond indices must lie below that size. The fragment is kept by reference and its shape is
// built later, so it must stay alive and unchanged while the probe is in use.
FailedFragments::Probe::Probe(const McsSeed& fragment) : fragment_(fragment) {
  bonds_.assign((fragment.excluded.size() + 63) / 64, 0);
  for (size_t b : fragment.bonds) bonds_[b / 64] |= uint64_t{1} << (b % 64);
}

size_t FailedFragments::BondSetHash::operator()(const std::vector<uint64_t>& bits) const {
  uint64_t h = bits.size();
  for (uint64_t w : bits) h = mix(h ^ w);
  return static_cast<size_t>(h);
}

const FailedFragments::Shape& FailedFragments::shape(Probe& probe) const {
  if (!probe.shape_) probe.shape_ = shape_of(probe.fragment_);
  return *probe.shape_;
}

bool FailedFragments::holds_shape(const Held& held, const Shape& shape) const {
  const auto it = held.shapes.find(shape.key);
  if (it == held.shapes.end()) return false;
  return std::ranges::any_of(it->second, [&](const Shape& h) { return same_shape(shape, h); });
}

bool FailedFragments::contains(size_t target, Probe& probe) const {
  if (target >= held_.size()) return false;
  const Held& held = held_[target];
  if (held.bond_sets.contains(probe.bonds_)) return true;
  return holds_shape(held, shape(probe));
}

void FailedFragments::insert(size_t target, Probe& probe) {
  if (target >= held_.size()) return;
  Held& held = held_[target];
  // The exact set is stored even when the shape is already held, so that meeting these same bonds
  // again is answered without building a shape.
  held.bond_sets.insert(probe.bonds_);
  const Shape& s = shape(probe);
  if (holds_shape(held, s)) return;
  held.shapes[s.key].push_back(s);
  ++count_;
}

}  // namespace brevantis::mcs
