#pragma once

// Per-atom electron counting and the candidate test that decide whether an
// atom may sit in an aromatic ring and how many electrons it gives it.

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <limits>
#include <optional>
#include <span>
#include <string_view>

#include "aromaticity/aromaticity_errors.hpp"
#include "kekulize/kekulize.hpp"
#include "rings/ring_info.hpp"
#include "valence/valence.hpp"

namespace brevantis::aromaticity {

// How many electrons an atom can give to a pi system.
enum class PiDonorClass : uint8_t { Vacant = 0, One = 1, Two = 2, OneOrTwo = 3, Any = 4, NotDonor = 5 };

inline constexpr std::array<std::string_view, 6> kPiDonorClassNames{"Vacant",   "One", "Two",
                                                                    "OneOrTwo", "Any", "NotDonor"};
constexpr std::string_view enum_name(PiDonorClass c) { return kPiDonorClassNames[static_cast<uint8_t>(c)]; }

// Rule bits of the aromatic candidate test.
struct CandidateRules {
  static constexpr uint64_t third_row = 1ull << 0;
  static constexpr uint64_t triple_bonds = 1ull << 8;
  static constexpr uint64_t selenium_tellurium = 1ull << 16;
  static constexpr uint64_t carbon_nitrogen_only = 1ull << 24;
  static constexpr uint64_t exocyclic_multiple_bonds = 1ull << 32;

  uint64_t bits = 0;

  constexpr bool has(uint64_t bit) const { return (bits & bit) != 0; }
  friend constexpr bool operator==(CandidateRules, CandidateRules) = default;
};

// The rules of the Standard model and the SetAromaticity step.
inline constexpr CandidateRules kStandardCandidateRules{
    CandidateRules::third_row | CandidateRules::triple_bonds | CandidateRules::selenium_tellurium |
    CandidateRules::exocyclic_multiple_bonds};
inline constexpr CandidateRules kMdlCandidateRules{CandidateRules::carbon_nitrogen_only};

// Query rows of the bonds, indexed by bond id, when the molecule carries a
// query; none for a molecule without queries.
using QueryBondRows = kekulize::QueryBonds;

// Electrons the atom can put into a pi system; -1 when it gives none.
std::expected<int32_t, AromaticityError> available_pi_electrons(valence::TopologyRef topology,
                                                                const valence::ValenceCache& valences, size_t atom,
                                                                QueryBondRows query_bonds = std::nullopt);

// Whether the atom's explicit valence exceeds its count of bonded partners.
std::expected<bool, AromaticityError> incident_multiple_bond(valence::TopologyRef topology,
                                                             const valence::ValenceCache& valences, size_t atom);

std::expected<bool, AromaticityError> incident_cyclic_multiple_bond(valence::TopologyRef topology,
                                                                    const rings::MemberRows& bond_members,
                                                                    size_t atom);

// Whether element `a` is more electronegative than element `b`.
std::expected<bool, AromaticityError> more_electronegative(uint32_t a, uint32_t b);

std::expected<bool, AromaticityError> is_aromatic_candidate(valence::TopologyRef topology,
                                                            const rings::MemberRows& bond_members,
                                                            const valence::ValenceCache& valences, size_t atom,
                                                            PiDonorClass donor, CandidateRules rules);

std::expected<PiDonorClass, AromaticityError> electron_donor_class(valence::TopologyRef topology,
                                                                   const rings::MemberRows& bond_members,
                                                                   const valence::ValenceCache& valences, size_t atom,
                                                                   bool steal_exocyclic,
                                                                   QueryBondRows query_bonds = std::nullopt);

// A ring atom's donor class and whether it is a candidate under the Standard
// rules: electron_donor_class and is_aromatic_candidate in one, with a
// neutral two-connected O or S that has no multiple bond taken as no donor
// when first met in a ring of 9 or more atoms (`large_ring`), an ether-like
// link in a macrocycle.
struct RingAtomClass {
  PiDonorClass donor = PiDonorClass::NotDonor;
  bool candidate = false;

  friend bool operator==(const RingAtomClass&, const RingAtomClass&) = default;
};

std::expected<RingAtomClass, AromaticityError> standard_ring_atom(const valence::TopologyRef& topology,
                                                                  const rings::MemberRows& bond_members,
                                                                  const valence::ValenceCache& valences, size_t atom,
                                                                  bool large_ring,
                                                                  const QueryBondRows& query_bonds);

// A ring atom's class as one byte, as BlockRingAtoms keeps it per atom: the
// verdict bits (judged, ruled out, dummy) in bits 0-2 and the donor class
// above; None stands for no answer. A byte of its own type, so that storing
// one cannot alias the rows being read and their loads stay out of the loops.
enum class Verdict : uint8_t { None = 0 };
constexpr uint8_t bits_of(Verdict v) { return static_cast<uint8_t>(v); }

// The facts a ring atom's class depends on, packed into one word: its row's
// facts (see BlockRingAtoms::of), the element, charge, radicals, explicit
// and implicit hydrogens, explicit valence, degree and whether the ring is
// large. Only an atom with fewer than 16 neighbours, fewer than 16 implicit
// hydrogens and an explicit valence below 32 has a key; the element is never
// 0 in a key, so no key is 0.
struct RingAtomKey {
  // Fields of the row's facts, as BlockRingAtoms gathers them: entries whose
  // bond does not count at the atom, double or triple bonds, a multiple ring
  // bond, a multiple bond outside rings and its partner's element.
  static constexpr unsigned kUncountedShift = 45;
  static constexpr unsigned kDoubleOrTripleShift = 49;
  static constexpr uint64_t kCyclicMultiple = uint64_t{1} << 53;
  static constexpr uint64_t kExocyclic = uint64_t{1} << 55;
  static constexpr unsigned kExoElementShift = 56;

  uint64_t word = 0;

  static RingAtomKey of(uint64_t row_facts, const model::Atom& a, int32_t implicit_hydrogens,
                        int32_t explicit_valence, uint64_t degree, bool large_ring) {
    return {row_facts | a.element | uint64_t{static_cast<uint8_t>(a.properties.formal_charge)} << 8 |
            uint64_t{static_cast<uint8_t>(a.properties.radical_electrons)} << 16 |
            uint64_t{a.properties.explicit_hydrogens} << 24 | static_cast<uint64_t>(implicit_hydrogens) << 32 |
            static_cast<uint64_t>(explicit_valence) << 36 | degree << 41 | uint64_t{large_ring} << 54};
  }
  friend bool operator==(RingAtomKey, RingAtomKey) = default;
};

// Answers of the ring-atom rule by key, a slot per hash of the key holding
// the last answer stored there. A molecule's ring atoms mostly repeat a few
// kinds, so most atoms are answered here.
class RingAtomMemo {
 public:
  struct Slot {
    RingAtomKey key;
    Verdict value = Verdict::None;
  };

  Slot& slot(RingAtomKey key) {
    return slots_[(key.word * 0x9E3779B97F4A7C15ull) >> (64 - kBits)];
  }

 private:
  static constexpr unsigned kBits = 8;
  std::array<Slot, size_t{1} << kBits> slots_{};
};

// The answers of standard_ring_atom for many atoms of one block without
// query rows, kept in a memo by the facts they depend on: what every atom
// shares is read once, so an atom mostly costs its row's facts and a memo
// read. Declines a dummy atom, an atom whose row holds an order the scans
// refuse, and an atom the rule reports a fault for.
class BlockRingAtoms {
 public:
  // The verdict kept per atom once judged: the atom may or may not be an
  // aromatic candidate, and may be a dummy atom. Verdicts of a ring combine
  // by and-ing and or-ing them (see RunVerdicts).
  static constexpr uint8_t kJudged = 1;
  static constexpr uint8_t kRuledOut = 2;
  static constexpr uint8_t kDummy = 4;

  static constexpr Verdict verdict_of(bool candidate, bool dummy) {
    return static_cast<Verdict>(kJudged | (candidate ? 0 : kRuledOut) | (dummy ? kDummy : 0));
  }

  // A verdict with the atom's donor class above it, in bits 3-5, as
  // verdict_for keeps it; the verdict's own bits combine as before.
  static constexpr Verdict with_donor(Verdict verdict, PiDonorClass donor) {
    return static_cast<Verdict>(bits_of(verdict) | static_cast<uint8_t>(donor) << 3);
  }

  // The verdicts of the atoms of one ring met so far, and-ed and or-ed.
  struct RunVerdicts {
    uint8_t all = 0xff;
    uint8_t any = 0;

    void add(Verdict verdict) {
      all &= bits_of(verdict);
      any |= bits_of(verdict);
    }
    bool all_candidates() const { return (any & kRuledOut) == 0; }
    bool all_dummy() const { return (all & kDummy) != 0; }
  };

  // None unless the topology is a block and no query rows are given, with
  // valence rows for every atom. The reader keeps pointers into all three and
  // the memo, whose answers hold for any molecule.
  // Given room for a word per atom, `row_facts` receives the facts of every
  // atom's row from one walk over the bonds, and the reader reads them there
  // rather than walking each atom's row; it keeps a pointer to them too.
  static std::optional<BlockRingAtoms> of(const valence::TopologyRef& topology,
                                          const rings::MemberRows& bond_members,
                                          const valence::ValenceCache& valences,
                                          const QueryBondRows& query_bonds, RingAtomMemo& memo,
                                          std::span<uint64_t> row_facts = {});

  std::optional<RingAtomClass> classify(size_t atom, bool large_ring) const;

  size_t atom_count() const { return atom_count_; }
  // Whether the row facts were gathered, so that verdict_for<true> may read
  // them without asking.
  bool has_row_facts() const { return row_facts_ != nullptr; }

  // The verdict of `atom` with its donor class (see with_donor), the atom
  // below atom_count() and the length of the row: the one `verdict` holds,
  // or else the atom is judged now and its verdict stored. 0, with the row
  // untouched, where the reader declines. With `gathered` the row facts must
  // be there (has_row_facts).
  template <bool gathered = false>
  Verdict verdict_for(size_t atom, bool large_ring, Verdict* verdict) const {
    const Verdict kept = verdict[atom];
    if (kept != Verdict::None) return kept;
    const Verdict packed = judge<gathered>(atom, large_ring);
    if (packed == Verdict::None) return Verdict::None;
    verdict[atom] = packed;
    return packed;
  }

 private:
  // The row-facts word of an atom whose row must be walked in order: bit 0,
  // which the key gives to the element.
  static constexpr uint64_t kRowScan = 1;

  // A class as one byte: the verdict in bits 0-2, the donor class above; 0
  // stands for no answer.
  static constexpr Verdict pack(RingAtomClass c) {
    return with_donor(verdict_of(c.candidate, false), c.donor);
  }

  // The packed class of an atom in range, or 0 where the reader declines.
  template <bool gathered = false>
  Verdict judge(size_t atom, bool large_ring) const;
  Verdict judge_fully(size_t atom, bool large_ring, RingAtomMemo::Slot* slot, RingAtomKey key) const;
  uint64_t scan_row(size_t atom) const;
  valence::TopologyRef topology() const;
  static const uint64_t* gather_row_facts(const valence::TopologyRef& topology, const rings::MemberRows& bond_members,
                                          uint64_t* facts);

  const model::Atom* atoms_ = nullptr;
  const model::Bond* bonds_ = nullptr;
  const model::Adjacency* adjacency_ = nullptr;
  const model::AdjacencyOffset* offsets_ = nullptr;
  const valence::ValenceCache* valences_ = nullptr;
  const int32_t* explicit_valence_ = nullptr;
  const int32_t* implicit_hydrogens_ = nullptr;
  const rings::MemberRows* bond_members_ = nullptr;
  size_t atom_count_ = 0;
  size_t bond_count_ = 0;
  RingAtomMemo* memo_ = nullptr;
  // Per atom, the facts of its row as they sit in the key, or kRowScan where
  // only a walk of the row in order gives them; none without the bond walk.
  const uint64_t* row_facts_ = nullptr;
};

// Inline because it runs once per ring atom of every molecule; the rare
// atoms leave through judge_fully and scan_row.
template <bool gathered>
inline Verdict BlockRingAtoms::judge(size_t atom, bool large_ring) const {
  const model::Atom& a = atoms_[atom];
  const model::AdjacencyOffset begin = offsets_[atom];
  const model::AdjacencyOffset end = offsets_[atom + 1];
  const uint64_t degree = end - begin;
  const int32_t ev = explicit_valence_[atom];
  const int32_t ih = implicit_hydrogens_[atom];
  // The common atom, whose facts fit a key. The dummy and elements the rule
  // reports a fault for are left to judge_fully, which keeps no answer for
  // them; the key names the element, so no kept answer is found for them
  // either.
  const uint64_t small = degree | static_cast<uint32_t>(ih) | static_cast<uint32_t>(ev) >> 1;
  if (small >= 16)
    return judge_fully(atom, large_ring, nullptr, {});
  // The row's facts, gathered beforehand where they could be, else from the
  // row itself.
  uint64_t row = gathered || row_facts_ != nullptr ? row_facts_[atom] : kRowScan;
  if ((row & kRowScan) != 0) {
    row = scan_row(atom);
    if (row == kRowScan) return Verdict::None;
  }
  const RingAtomKey key = RingAtomKey::of(row, a, ih, ev, degree, large_ring);
  RingAtomMemo::Slot& slot = memo_->slot(key);
  if (slot.key == key) return slot.value;
  return judge_fully(atom, large_ring, &slot, key);
}

}  // namespace brevantis::aromaticity
