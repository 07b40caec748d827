#include "sanitize/cleanup.hpp"

#include <algorithm>
#include <array>
#include <limits>
#include <span>

#include "diagnostics/try.hpp"
#include "elements/element.hpp"
#include "rings/rings_sssr.hpp"
#include "sanitize/cleanup_ranks.hpp"
#include "valence/explicit_valence_table.hpp"
#include "valence/valence_elements.hpp"
#include "valence/valence_rows.hpp"
#include "valence/valence_working_rows.hpp"

namespace brevantis::sanitize::cleanup {

using model::BondOrder;

namespace {

using elements::kBromine;
using elements::kCarbon;
using elements::kChlorine;
using elements::kFluorine;
using elements::kHelium;
using elements::kHydrogen;
using elements::kIodine;
using elements::kNeon;
using elements::kNitrogen;
using elements::kOxygen;
using elements::kPhosphorus;

CleanupRankError wrap(valence::ValenceError e) { return CleanupRankError::Valence{std::move(e)}; }

bool is_dative(BondOrder o) {
  return o == BondOrder::DativeOne || o == BondOrder::Dative || o == BondOrder::DativeLeft ||
         o == BondOrder::DativeRight;
}

// The rows being rewritten, with what is needed to put them back when a
// later step fails. Most molecules need no clean-up, so the block is read as
// it is and opened for changes only at the first one.
class Rewriter {
 public:
  // `valences_before_change`, when given, receives the explicit valences of
  // the block as it stands when the first change opens its rows.
  explicit Rewriter(model::TopologyBlock& block, std::vector<int32_t>* valences_before_change = nullptr)
      : block_(block), valences_before_change_(valences_before_change) {}

  valence::TopologyRef view() const { return rows_ ? rows_->view() : valence::TopologyRef(block_); }
  const std::vector<model::StereoGroup>& stereo_groups() const {
    return rows_ ? rows_->stereo_groups() : block_.stereo_groups();
  }
  const model::Atom& atom(size_t i) { return rows_ ? rows_->atoms()[i] : block_.atoms()[i]; }
  const model::Bond& bond(size_t b) { return rows_ ? rows_->bonds()[b] : block_.bonds()[b]; }
  std::span<const model::AdjacencyEntry> row(size_t i) const { return view().adjacency.neighbors(i); }

  void set_charge(size_t atom, int8_t charge) {
    int8_t& slot = open().atoms()[atom].properties.formal_charge;
    atom_undo_.push_back({atom, slot});
    slot = charge;
  }
  void set_bond(size_t bond, BondOrder order, AtomId begin, AtomId end) {
    model::Bond& b = open().bonds()[bond];
    bond_undo_.push_back({bond, b.order, b.begin, b.end});
    b.order = order;
    b.begin = begin;
    b.end = end;
  }
  void set_order(size_t bond, BondOrder order) {
    const model::Bond& b = this->bond(bond);
    set_bond(bond, order, b.begin, b.end);
  }

  void undo() {
    if (!rows_) return;
    for (auto it = atom_undo_.rbegin(); it != atom_undo_.rend(); ++it) {
      rows_->atoms()[it->atom].properties.formal_charge = it->charge;
    }
    for (auto it = bond_undo_.rbegin(); it != bond_undo_.rend(); ++it) {
      model::Bond& b = rows_->bonds()[it->bond];
      b.order = it->order;
      b.begin = it->begin;
      b.end = it->end;
    }
  }

  // Whether a change opened the rows.
  bool opened() const { return rows_.has_value(); }

  // Whether every rewritten bond is an edge of the ring perception's graph
  // exactly where it was one, read before the rows close. A bond rewritten
  // twice is judged by each of its earlier orders, which may only say no
  // where the first would say yes.
  bool kept_ring_graph() const {
    if (!rows_) return true;
    const std::span<const model::Bond> bonds = rows_->view().bonds;
    for (const BondChange& change : bond_undo_) {
      if (rings::bond_takes_part(change.order, false, false) !=
          rings::bond_takes_part(bonds[change.bond].order, false, false))
        return false;
    }
    return true;
  }

  // Puts the rows back into the block when they were opened.
  std::expected<void, model::TopologyError> close() {
    if (!rows_) return {};
    auto closed = std::move(*rows_).close();
    rows_.reset();
    if (!closed) return std::unexpected(std::move(closed).error());
    block_ = std::move(*closed);
    return {};
  }

 private:
  valence::WorkingRows& open() {
    if (!rows_) {
      if (valences_before_change_ != nullptr &&
          !valence::lenient_explicit_valences(valence::TopologyRef(block_), *valences_before_change_))
        valences_before_change_->clear();
      rows_.emplace(std::move(block_));
    }
    return *rows_;
  }

  struct AtomChange {
    size_t atom;
    int8_t charge;
  };
  struct BondChange {
    size_t bond;
    BondOrder order;
    AtomId begin, end;
  };
  model::TopologyBlock& block_;
  std::vector<int32_t>* valences_before_change_;
  std::optional<valence::WorkingRows> rows_;
  std::vector<AtomChange> atom_undo_;
  std::vector<BondChange> bond_undo_;
};

std::expected<int32_t, CleanupRankError> explicit_valence(const Rewriter& r, size_t atom) {
  return BV_TRY_MAP(valence::calc_explicit_valence(r.view(), atom, false, false), wrap);
}

// Whether the element's own atomic number lacks a valence list, by atomic
// number (also beyond the table).
const std::array<bool, 256>& own_list_missing() {
  static const std::array<bool, 256> missing = [] {
    const valence::ValenceLists& lists = valence::valence_lists();
    std::array<bool, 256> out{};
    for (size_t z = 0; z < out.size(); ++z) out[z] = z > 118 || lists[z].empty();
    return out;
  }();
  return missing;
}

// Whether the element or its effective atomic number (as is or clamped)
// lacks a valence list. A neutral atom's effective atomic number is its own.
bool valence_list_missing(const model::Atom& atom,
                          const std::array<bool, 256>& own_missing) {
  if (atom.properties.formal_charge == 0) return own_missing[atom.element];
  const int32_t eff = int32_t{atom.element} - atom.properties.formal_charge;
  const int32_t clamped = std::clamp(eff, 0, 118);
  auto missing = [&](int32_t z) { return z > 255 || own_missing[static_cast<size_t>(z)]; };
  return missing(atom.element) || missing(clamped) || (eff > 0 && missing(eff));
}

// `half_contribution` of every order code, at the begin atom (even index)
// and at the end atom (odd index).
constexpr std::array<int8_t, 512> kHalves = [] {
  std::array<int8_t, 512> out{};
  for (size_t code = 0; code < 256; ++code) {
    const int8_t c = code < valence::kHalfContribution.size() ? valence::kHalfContribution[code]
                                                               : valence::kNoHalfContribution;
    out[2 * code] = c == valence::kDativeHalves ? 0 : c;
    out[2 * code + 1] = c == valence::kDativeHalves ? 2 : c;
  }
  return out;
}();

// The most half-valences a bond of each order code gives either of its
// atoms, and for an order without a contribution more than any valence a
// rule looks for: summed over an atom's bonds, with its hydrogens, a bound
// of the atom's explicit valence that needs no look at which end the atom
// is (only a dative bond's begin atom is bounded above its own share).
constexpr std::array<uint8_t, 256> kMostHalves = [] {
  std::array<uint8_t, 256> out{};
  for (size_t code = 0; code < out.size(); ++code) {
    const int8_t begin = kHalves[2 * code], end = kHalves[2 * code + 1];
    out[code] = begin < 0 || end < 0 ? 32 : static_cast<uint8_t>(std::max(begin, end));
  }
  return out;
}();

// Whether the explicit valence of an atom with a valence list, whose row is
// the entries [`first`, `last`) into `bonds`, is certainly below `v`, as
// `kMostHalves` bounds it: its bonds' contributions plus its hydrogens,
// rounded up, or less for an aromatic atom.
bool row_valence_below(const model::Bond* bonds, const model::AdjacencyEntry* first,
                       const model::AdjacencyEntry* last, int32_t explicit_hydrogens,
                       int32_t v) {
  int32_t halves = 2 * explicit_hydrogens;
  for (const model::AdjacencyEntry* e = first; e != last; ++e)
    halves += kMostHalves[static_cast<uint8_t>(bonds[valence::entry_bond(*e)].order)];
  return (halves + 1) / 2 < v;
}

// `explicit_valence_below` of an atom whose element and effective atomic
// number are known to have valence lists.
bool listed_explicit_valence_below(const valence::TopologyRef& t, size_t atom,
                                   int32_t v) {
  if (!t.rows_match) return false;
  const std::span<const model::AdjacencyEntry> row = t.adjacency.neighbors(atom);
  return row_valence_below(t.bonds.data(), row.data(), row.data() + row.size(),
                           t.atoms[atom].properties.explicit_hydrogens, v);
}

// Whether the explicit valence of an atom of a block is certainly below
// `v`. Most atoms the rules look at fall short, and the bound is far
// cheaper than the valence. A row the block does not guarantee, a bond
// without a contribution or a missing valence list is left to the full
// computation, which reports what it finds.
bool explicit_valence_below(const valence::TopologyRef& t, size_t atom, int32_t v) {
  if (valence_list_missing(t.atoms[atom], own_list_missing())) return false;
  return listed_explicit_valence_below(t, atom, v);
}

// The least explicit valence a standard rule rewrites on a neutral atom of
// each element, 0 where none does: nitrogen at five (N(=O) and N#N) and
// phosphorus at five (the ylides), a heavy halogen from three (its oxo
// acids at three, five or seven). The rules, the atom scan and both looks
// at the atoms take their bounds from here.
constexpr std::array<uint8_t, 256> kLeastRewritten = [] {
  std::array<uint8_t, 256> out{};
  out[kNitrogen] = 5;
  out[kPhosphorus] = 5;
  for (uint8_t z : {kChlorine, kBromine, kIodine}) out[z] = 3;
  return out;
}();

// What one look at the atoms finds for both clean-ups. Nothing changes
// before the first atom a rule may apply to, and most molecules have none:
// the standard rules start where their atoms begin (the phosphorus and
// halogen rules look at atoms of those elements only, which no rule
// changes); the organometallic one needs to know whether there are metals
// and where the first atom without a valence list is.
struct AtomScan {
  size_t first_nitrogen;  // the first neutral nitrogen whose valence may reach 5
  size_t first_heavy;     // the first phosphorus or heavy halogen
  size_t heavy;           // how many of those
  bool metals;
  size_t first_missing;  // the first atom without a valence list
};

constexpr uint8_t kNitrogenClass = 1, kHeavyClass = 2, kMetalClass = 4, kOwnListMissingClass = 8;
const std::array<uint8_t, 256>& element_classes() {
  static const std::array<uint8_t, 256> classes = [] {
    const std::array<bool, 256>& own_missing = own_list_missing();
    std::array<uint8_t, 256> out{};
    for (uint32_t z = 0; z < out.size(); ++z) {
      if (z == kNitrogen) out[z] |= kNitrogenClass;
      if (z == kPhosphorus || z == kChlorine || z == kBromine || z == kIodine) out[z] |= kHeavyClass;
      if (elements::is_metal(z)) out[z] |= kMetalClass;
      if (own_missing[z]) out[z] |= kOwnListMissingClass;
    }
    return out;
  }();
  return classes;
}

// `standard` asks for the nitrogen search, whose valence sums cost a look at
// the rows.
AtomScan scan_atoms(const valence::TopologyRef& block, size_t n, bool standard) {
  const std::array<uint8_t, 256>& classes = element_classes();
  const std::array<bool, 256>& own_missing = own_list_missing();
  const model::Atom* const atoms = block.atoms.data();
  size_t first_nitrogen = n, first_heavy = n, heavy = 0, first_missing = n;
  uint8_t seen = 0;
  for (size_t i = 0; i < n; ++i) {
    const model::Atom& atom = atoms[i];
    const uint8_t c = classes[atom.element];
    seen |= c;
    // Most atoms are of none of the classes below, and neutral with a list
    // of their own: one test passes them.
    const int8_t charge = atom.properties.formal_charge;
    if (((c & (kNitrogenClass | kHeavyClass | kOwnListMissingClass)) | static_cast<uint8_t>(charge)) == 0) continue;
    if ((c & kNitrogenClass) != 0) {
      // A neutral atom's effective atomic number is its own.
      if (standard && first_nitrogen == n && charge == 0 &&
          ((c & kOwnListMissingClass) != 0 ||
           !listed_explicit_valence_below(block, i, kLeastRewritten[kNitrogen])))
        first_nitrogen = i;
    } else if ((c & kHeavyClass) != 0) {
      if (heavy++ == 0) first_heavy = i;
    }
    // A neutral atom's effective atomic number is its own.
    if (first_missing == n &&
        (charge == 0 ? (c & kOwnListMissingClass) != 0 : valence_list_missing(atom, own_missing)))
      first_missing = i;
  }
  return AtomScan{first_nitrogen, first_heavy, heavy, (seen & kMetalClass) != 0, first_missing};
}

std::expected<void, CleanupRankError> standard_cleanup(Rewriter& r, size_t n, const AtomScan& scan) {
  const size_t first_nitrogen = scan.first_nitrogen;
  const size_t first_heavy = scan.first_heavy;
  size_t heavy = scan.heavy;
  // Five-valent nitrogen: N(=O) becomes [N+][O-] for the first such oxygen.
  std::vector<size_t> marked;
  for (size_t i = first_nitrogen; i < n; ++i) {
    if (r.atom(i).element != kNitrogen || r.atom(i).properties.formal_charge != 0) continue;
    if (explicit_valence_below(r.view(), i, kLeastRewritten[kNitrogen]) ||
        BV_TRY(explicit_valence(r, i)) != 5)
      continue;
    marked.push_back(i);
    for (const auto& e : r.row(i)) {
      const size_t nb = valence::entry_atom(e), b = valence::entry_bond(e);
      if (r.atom(nb).element == kOxygen && r.atom(nb).properties.formal_charge == 0 &&
          r.bond(b).order == BondOrder::Double) {
        r.set_order(b, BondOrder::Single);
        r.set_charge(i, 1);
        r.set_charge(nb, -1);
        break;
      }
    }
  }
  // Azide-like nitrogen: N#N on a marked atom becomes [N+]=[N-].
  for (size_t i : marked) {
    for (const auto& e : r.row(i)) {
      const size_t nb = valence::entry_atom(e), b = valence::entry_bond(e);
      if (r.atom(nb).element == kNitrogen && r.atom(nb).properties.formal_charge == 0 &&
          r.bond(b).order == BondOrder::Triple) {
        r.set_order(b, BondOrder::Double);
        r.set_charge(i, 1);
        r.set_charge(nb, -1);
        break;
      }
    }
  }
  // Phosphorus ylides and halogen oxo-anions.
  for (size_t i = first_heavy; i < n && heavy > 0; ++i) {
    const uint8_t z = r.atom(i).element;
    if (z == kPhosphorus) {
      --heavy;
      if (r.atom(i).properties.formal_charge != 0) continue;
      if (explicit_valence_below(r.view(), i, kLeastRewritten[kPhosphorus]) ||
          BV_TRY(explicit_valence(r, i)) != 5 || r.row(i).size() != 3)
        continue;
      std::optional<size_t> candidate;
      bool double_to_carbon_or_nitrogen = false;
      for (const auto& e : r.row(i)) {
        const size_t nb = valence::entry_atom(e), b = valence::entry_bond(e);
        const model::Atom& other = r.atom(nb);
        if (r.bond(b).order != BondOrder::Double) continue;
        if (other.element == kOxygen && other.properties.formal_charge == 0) {
          candidate = e.bond.index();
        } else if ((other.element == kCarbon || other.element == kNitrogen) && r.row(nb).size() >= 2) {
          double_to_carbon_or_nitrogen = true;
        }
      }
      if (double_to_carbon_or_nitrogen && candidate) {
        const model::Bond& b = r.bond(*candidate);
        const size_t oxygen = b.begin.index() == i ? b.end.index() : b.begin.index();
        r.set_order(*candidate, BondOrder::Single);
        r.set_charge(oxygen, -1);
        r.set_charge(i, 1);
      }
    } else if (z == kChlorine || z == kBromine || z == kIodine) {
      --heavy;
      if (explicit_valence_below(r.view(), i, kLeastRewritten[z])) continue;
      const int32_t ev = BV_TRY(explicit_valence(r, i));
      if (r.atom(i).properties.formal_charge != 0 || (ev != 3 && ev != 5 && ev != 7)) continue;
      const auto row = r.row(i);
      if (!std::all_of(row.begin(), row.end(),
                       [&](const auto& e) { return r.atom(valence::entry_atom(e)).element == kOxygen; })) {
        continue;
      }
      int8_t changed = 0;
      for (const auto& e : row) {
        const size_t b = valence::entry_bond(e);
        if (r.bond(b).order != BondOrder::Double) continue;
        r.set_order(b, BondOrder::Single);
        r.set_charge(valence::entry_atom(e), -1);
        ++changed;
      }
      r.set_charge(i, changed);
    }
  }
  return {};
}

bool excluded_from_dative(uint8_t z) {
  return z == kHydrogen || z == kHelium || z == kFluorine || z == kNeon;
}

std::expected<bool, CleanupRankError> donates_to_metal(Rewriter& r, size_t i) {
  if (!BV_TRY_MAP(is_hypervalent_nonmetal(r.view(), i), wrap)) return false;
  return !excluded_from_dative(r.atom(i).element);
}

bool has_single_bonded_metal(valence::TopologyRef t, size_t i) {
  for (const auto& e : t.adjacency.neighbors(i)) {
    if (elements::is_metal(t.atoms[valence::entry_atom(e)].element) &&
        t.bonds[valence::entry_bond(e)].order == BondOrder::Single) {
      return true;
    }
  }
  return false;
}

// Whether `is_hypervalent_nonmetal` could fail on the atom: a metal never
// does; a non-metal only on a row that no longer matches its bonds, a bond
// without a valence contribution, or an element or effective atomic number
// without a valence list. Lets the search for donors skip the valence work
// on atoms that cannot take part, without losing an error it would report.
bool hypervalence_test_may_fail(valence::TopologyRef t, const std::array<bool, 256>& own_missing, size_t i) {
  const model::Atom& atom = t.atoms[i];
  if (elements::is_metal(atom.element)) return false;
  if (!t.rows_match && !valence::validate_adjacency_row(t, i)) return true;
  for (const auto& e : t.adjacency.neighbors(i)) {
    const model::Bond& b = t.bonds[valence::entry_bond(e)];
    if (valence::half_contribution(b.order, b.end.index() == i) < 0) return true;
  }
  return valence_list_missing(atom, own_missing);
}

// Whether the bond has no valence contribution at its end atom.
bool lacks_end_contribution(const model::Bond& b) {
  return kHalves[2 * size_t{static_cast<uint8_t>(b.order)} + 1] < 0;
}

// Whether the rows match the block and no bond lacks a contribution at its
// end atom: then only a missing valence list can make the donor test fail
// on a molecule without metals. The search is the organometallic pass's
// own, which it keeps in its code.
bool rows_with_end_contributions(const valence::TopologyRef& view) {
  return view.rows_match && std::none_of(view.bonds.begin(), view.bonds.end(),
                                         [](const model::Bond& b) { return lacks_end_contribution(b); });
}

// `rows_with_end_contributions` for the clean-ups' report, searching on its own.
bool reported_rows_with_end_contributions(const valence::TopologyRef& view) {
  return view.rows_match && std::ranges::none_of(view.bonds, lacks_end_contribution);
}

std::expected<void, CleanupRankError> organometallic_cleanup(Rewriter& r, size_t n, const AtomScan& scan) {
  // Nothing is changed until a donor is found, so one view serves the scan;
  // without a metal no atom has a metal neighbour.
  const valence::TopologyRef view = r.view();
  const std::array<bool, 256>& own_missing = own_list_missing();
  const bool metals = scan.metals;
  const size_t first_missing = scan.first_missing;
  if (!metals) {
    // Nothing changes; what is left is an error the donor test would
    // report. With rows that match and no bond lacking a contribution, only
    // a missing valence list can cause one.
    const bool every_bond_contributes = rows_with_end_contributions(view);
    for (size_t i = every_bond_contributes ? first_missing : 0; i < n; ++i) {
      const bool may_fail = every_bond_contributes ? valence_list_missing(view.atoms[i], own_missing)
                                  : hypervalence_test_may_fail(view, own_missing, i);
      if (may_fail) BV_TRY(donates_to_metal(r, i));
    }
    return {};
  }
  bool any = false;
  for (size_t i = 0; i < n && !any; ++i) {
    const bool metal_neighbor = metals && has_single_bonded_metal(view, i);
    if (!metal_neighbor && !hypervalence_test_may_fail(view, own_missing, i)) continue;
    if (!BV_TRY(donates_to_metal(r, i))) continue;
    any = metal_neighbor;
  }
  if (!any) return {};

  const std::vector<int64_t> ranks = BV_TRY(canonical_ranks(r.view(), r.stereo_groups()));
  std::vector<std::pair<size_t, int64_t>> pairs = rank_pairs(ranks);
  sort_pairs_by_rank(pairs);

  std::vector<MetalCandidate> candidates;
  for (const auto& [i, rank] : pairs) {
    // One bond at a time until the atom is within its valences: stopping
    // earlier would leave a form that converts again when read back.
    while (BV_TRY(donates_to_metal(r, i))) {
      candidates.clear();
      for (const auto& e : r.row(i)) {
        const size_t metal = valence::entry_atom(e);
        const bool single = r.bond(valence::entry_bond(e)).order == BondOrder::Single;
        if (!elements::is_metal(r.atom(metal).element) || !single) continue;
        size_t datives = 0;
        for (const auto& me : r.row(metal))
          datives += is_dative(r.bond(valence::entry_bond(me)).order) ? 1 : 0;
        candidates.push_back({metal, datives, metal < ranks.size() ? ranks[metal] : 0});
      }
      if (candidates.empty()) break;
      sort_metal_candidates(candidates);
      const size_t metal = candidates.front().atom;
      for (const auto& e : r.row(i)) {
        if (valence::entry_atom(e) != metal || r.bond(valence::entry_bond(e)).order != BondOrder::Single)
          continue;
        r.set_bond(valence::entry_bond(e), BondOrder::Dative, AtomId(i), AtomId(metal));
        break;
      }
    }
  }
  return {};
}

}  // namespace

std::expected<bool, valence::ValenceError> is_hypervalent_nonmetal(valence::TopologyRef t, size_t i) {
  if (i >= t.atoms.size()) return std::unexpected(valence::ValenceError::AtomOutOfRange{AtomId(i), t.atoms.size()});
  const model::Atom& atom = t.atoms[i];
  if (elements::is_metal(atom.element)) return false;
  const int32_t ev = BV_TRY(valence::calc_explicit_valence(t, i, false, false));
  const int32_t eff = int32_t{atom.element} - atom.properties.formal_charge;
  if (eff <= 0) return false;
  const std::span<const int32_t> list = BV_TRY(valence::valence_list_checked(static_cast<uint32_t>(eff)));
  const int32_t maxv = list.back();
  const int32_t h = BV_TRY(valence::calc_implicit_valence(t, i, ev, false, false));
  if (maxv <= 0) return false;
  const int64_t connections =
      int64_t{static_cast<int64_t>(t.adjacency.neighbors(i).size())} + atom.properties.explicit_hydrogens + h;
  if (h < 0 || connections > std::numeric_limits<int32_t>::max()) return ev > maxv;
  return ev > maxv || (ev == maxv && connections == 4 && atom.properties.is_aromatic);
}

std::vector<std::pair<size_t, int64_t>> rank_pairs(std::span<const int64_t> ranks) {
  std::vector<std::pair<size_t, int64_t>> pairs;
  pairs.reserve(ranks.size());
  for (size_t i = 0; i < ranks.size(); ++i) pairs.emplace_back(i, ranks[i]);
  return pairs;
}

void sort_pairs_by_rank(std::vector<std::pair<size_t, int64_t>>& pairs) {
  std::stable_sort(pairs.begin(), pairs.end(),
                   [](const auto& a, const auto& b) { return a.second < b.second; });
}

bool metal_candidate_less(const MetalCandidate& a, const MetalCandidate& b) {
  if (a.dative_bonds != b.dative_bonds) return a.dative_bonds < b.dative_bonds;
  return a.rank > b.rank;
}

void sort_metal_candidates(std::vector<MetalCandidate>& candidates) {
  std::stable_sort(candidates.begin(), candidates.end(), metal_candidate_less);
}

std::expected<void, CleanupRankError> cleanup_mol(model::TopologyBlock& topology, bool standard,
                                                  bool organometallics) {
  if (!standard && !organometallics) return {};
  const size_t n = topology.atom_count();
  AtomScan scan = scan_atoms(valence::TopologyRef(topology), n, standard);
  Rewriter rewriter(topology);
  std::expected<void, CleanupRankError> result;
  if (standard) result = standard_cleanup(rewriter, n, scan);
  if (result && organometallics) {
    // Charges the standard rules changed move the first atom without a list.
    if (rewriter.opened()) scan = scan_atoms(rewriter.view(), n, false);
    result = organometallic_cleanup(rewriter, n, scan);
  }
  if (!result) rewriter.undo();
  if (auto closed = rewriter.close(); !closed) {
    topology = model::TopologyBlock::empty();
    return std::unexpected(CleanupRankError::InvalidTopology{std::move(closed).error()});
  }
  return result;
}

namespace {

// `cleanup_mol_steps`, filling `report` when `kReport` is set. Made for
// both entry points, so that the one without a report runs the same code
// as if there were none.
template <bool kReport>
std::expected<void, CleanupRankError> run_cleanup_steps(
    model::TopologyBlock& topology, CleanupSelection selection, bool& organometallic_failed,
    CleanupReport* report) {
  const auto [standard, organometallics] = selection;
  organometallic_failed = false;
  if constexpr (kReport) {
    report->changed = false;
    report->ring_graph_kept = true;
    report->no_organometallic_candidates = false;
  }
  if (!standard && !organometallics) return {};
  const size_t n = topology.atom_count();
  AtomScan scan = scan_atoms(valence::TopologyRef(topology), n, standard);
  bool changed = false;
  auto run = [&](auto&& step) -> std::expected<bool, CleanupRankError> {
    // Only the first change takes the valences the report asks for.
    std::vector<int32_t>* valences_before_change = nullptr;
    if constexpr (kReport) {
      if (!changed) valences_before_change = report->explicit_valences_before_change;
    }
    Rewriter rewriter(topology, valences_before_change);
    std::expected<void, CleanupRankError> result = step(rewriter);
    const bool opened = rewriter.opened();
    if constexpr (kReport) report->ring_graph_kept = report->ring_graph_kept && rewriter.kept_ring_graph();
    if (!result) rewriter.undo();
    if (auto closed = rewriter.close(); !closed) {
      topology = model::TopologyBlock::empty();
      return std::unexpected(CleanupRankError::InvalidTopology{std::move(closed).error()});
    }
    if (!result) return std::unexpected(std::move(result).error());
    return opened;
  };
  if (standard) {
    // The standard rules start at the first nitrogen whose valence may
    // reach five and otherwise look at phosphorus and heavy halogens only:
    // without either, most molecules, they find nothing.
    if (scan.first_nitrogen < n || scan.heavy > 0)
      changed = BV_TRY(run([&](Rewriter& r) { return standard_cleanup(r, n, scan); }));
    // Charges the standard rules changed move the first atom without a list.
    if (changed && organometallics) scan = scan_atoms(valence::TopologyRef(topology), n, false);
  }
  if (organometallics) {
    organometallic_failed = true;
    const bool organometallic_changed =
        BV_TRY(run([&](Rewriter& r) { return organometallic_cleanup(r, n, scan); }));
    if constexpr (kReport) changed = changed || organometallic_changed;
    organometallic_failed = false;
  }
  if constexpr (kReport) {
    // The scan stands for the topology left only when nothing changed.
    report->changed = changed;
    report->no_organometallic_candidates =
        report->tell_no_organometallic_candidates && !changed && !scan.metals && scan.first_missing == n &&
        (report->bonds_known_valid || reported_rows_with_end_contributions(valence::TopologyRef(topology)));
  }
  return {};
}

}  // namespace

bool unchanged_by_cleanup_on_neutral_atoms(const valence::TopologyRef& topology, std::span<const int32_t> explicit_valences,
                         CleanupSelection selection) {
  const size_t n = topology.atoms.size();
  if (!topology.rows_match || explicit_valences.size() != n) return false;
  const std::array<uint8_t, 256>& classes = element_classes();
  const model::Atom* const atoms = topology.atoms.data();
  const int32_t* const ev = explicit_valences.data();
  uint8_t seen = 0;
  bool busy = false;
  for (size_t i = 0; i < n; ++i) {
    const uint8_t c = classes[atoms[i].element];
    seen |= c;
    if ((c & (kNitrogenClass | kHeavyClass)) == 0)
      continue;
    busy |= ev[i] >= kLeastRewritten[atoms[i].element];
  }
  // An atom without a valence list of its own is looked into by both.
  if ((seen & kOwnListMissingClass) != 0) return false;
  if (selection.standard && busy) return false;
  return !(selection.organometallics && (seen & kMetalClass) != 0);
}

CleanupNoChangeAndMarks cleanup_no_change_and_marks(const valence::TopologyRef& topology,
                                           const std::array<uint8_t, 256>& marks) {
  const size_t n = topology.atoms.size();
  const model::Atom* const atoms = topology.atoms.data();
  const model::Atom* const end = atoms + n;
  uint8_t marked = 0;
  const std::span<const model::AdjacencyOffset> offsets = topology.adjacency.offsets();
  if (!topology.rows_match || offsets.size() != n + 1) {
    for (const model::Atom* a = atoms; a != end; ++a) marked |= marks[a->element];
    return CleanupNoChangeAndMarks{false, marked != 0};
  }
  const std::array<uint8_t, 256>& classes = element_classes();
  const model::AdjacencyOffset* const rows = offsets.data();
  const model::AdjacencyEntry* const entries = topology.adjacency.entries().data();
  const model::Bond* const bonds = topology.bonds.data();
  uint8_t seen = 0;
  // A charged atom is left to the rules: its valence list is its
  // effective atomic number's.
  uint8_t charges = 0;
  bool busy = false;
  for (const model::Atom* a = atoms; a != end; ++a) {
    const uint8_t c = classes[a->element];
    seen |= c;
    marked |= marks[a->element];
    charges |= static_cast<uint8_t>(a->properties.formal_charge);
    if ((c & (kNitrogenClass | kHeavyClass)) == 0)
      continue;
    const size_t i = static_cast<size_t>(a - atoms);
    busy |= !row_valence_below(bonds, entries + rows[i], entries + rows[i + 1], a->properties.explicit_hydrogens,
                               kLeastRewritten[a->element]);
  }
  return CleanupNoChangeAndMarks{!busy && charges == 0 && (seen & (kMetalClass | kOwnListMissingClass)) == 0,
                             marked != 0};
}

std::expected<void, CleanupRankError> cleanup_mol_steps(model::TopologyBlock& topology,
                                                        CleanupSelection selection,
                                                        bool& organometallic_failed) {
  return run_cleanup_steps<false>(topology, selection, organometallic_failed, nullptr);
}

std::expected<void, CleanupRankError> cleanup_mol_steps(model::TopologyBlock& topology,
                                                        CleanupSelection selection,
                                                        bool& organometallic_failed, CleanupReport& report) {
  return run_cleanup_steps<true>(topology, selection, organometallic_failed, &report);
}

}  // namespace brevantis::sanitize::cleanup
