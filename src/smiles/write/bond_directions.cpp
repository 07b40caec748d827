/*
 * Chooses up and down marks for the bonds beside stereo double bonds so that the written text
 * shows their geometry, then removes marks that are not needed. assign_double_bond_directions runs
 * first: it fills DirectionTables, which must be zeroed for the fragment, and the other two passes
 * read those counts. `bond_uses` counts the double-bond ends that rely on a bond's mark, and
 * `atom_uses` counts the marks such an end relies on. Some steps drop a mark by zeroing its
 * `bond_uses` alone; finalize_bond_directions then erases the direction.
 */
#include "smiles/write/bond_directions.hpp"

#include <algorithm>

namespace brevantis::smiles::writer::direction {
namespace {

using model::BondDirection;
using model::BondOrder;
using model::BondStereo;

constexpr uint32_t kNone = UINT32_MAX;

bool usable_stereo_double(const model::Bond& b) {
  return b.order == BondOrder::Double && b.stereo_atoms.size() == 2 &&
         (b.stereo == BondStereo::Z || b.stereo == BondStereo::E || b.stereo == BondStereo::Cis ||
          b.stereo == BondStereo::Trans);
}

// Bonds that may carry a mark for a neighbouring double bond.
bool end_bond_order(BondOrder o) {
  return o == BondOrder::Single || o == BondOrder::Aromatic || o == BondOrder::DativeOne ||
         o == BondOrder::Dative || o == BondOrder::DativeLeft || o == BondOrder::DativeRight;
}

bool single_or_aromatic(BondOrder o) { return o == BondOrder::Single || o == BondOrder::Aromatic; }

BondDirection flipped(BondDirection d) {
  if (d == BondDirection::EndUpRight) return BondDirection::EndDownRight;
  if (d == BondDirection::EndDownRight) return BondDirection::EndUpRight;
  return d;
}

// `atom` must be an end of `b`; for any other atom the result is `begin`.
size_t far_end(const model::Bond& b, size_t atom) {
  return b.begin.value == atom ? b.end.value : b.begin.value;
}

// The first change copies the directions, so unchanged values are not
// written.
void set_direction(WriterRows& rows, size_t bond, BondDirection d) {
  if (rows.direction(bond) != d) rows.set_direction(bond, d);
}

void clear_stereo(WriterRows& rows, size_t bond) {
  const model::Bond& b = rows.bonds[bond];
  if (b.stereo == BondStereo::None && b.stereo_atoms.empty())
    return;
  model::Bond& edited = rows.edit_bonds()[bond];
  edited.stereo = BondStereo::None;
  edited.stereo_atoms.clear();
}

struct EndBonds {
  bool found = false;
  uint32_t first = kNone;
  uint32_t second = kNone;
  bool marks_seen = false;
  bool has_second() const { return second != kNone; }
};

// The bonds at `atom` that can show the side of double bond `d`: the one
// written first, and another.
EndBonds end_bonds(const WriterRows& rows, size_t d, size_t atom, VisitOrders visits,
                   const DirectionTables& t) {
  EndBonds e;
  // mark_double_bond is reached only for ends with two or three neighbours, so beside `d` there
  // are at most two bonds and the two slots suffice. A later find with a smaller visit moves the
  // earlier one to `second`.
  for (const auto& entry : rows.neighbors(atom)) {
    const size_t b = entry.bond.value;
    if (b == d || !end_bond_order(rows.bonds[b].order)) continue;
    const auto bond = static_cast<uint32_t>(b);
    if (!e.found) {
      e.first = bond;
      e.found = true;
    } else if (visits.bonds[b] < visits.bonds[e.first]) {
      e.second = e.first;
      e.first = bond;
    } else {
      e.second = bond;
    }
    if (t.bond_uses[b] > 0) e.marks_seen = true;
  }
  return e;
}

// One double bond being marked: its atoms in written order and what decides
// the orientation of a mark at either.
struct DoubleBond {
  const WriterRows& rows;
  size_t d;
  size_t a1;
  size_t a2;
  VisitOrders visits;
  const DirectionTables& t;

  size_t degree(size_t atom) const { return rows.neighbors(atom).size(); }

  // Whether a mark on `bond` reads from `atom` towards the double bond's
  // other side as written: a ring-closure bond is read from the digit.
  bool flag(size_t bond, size_t atom) const {
    if (bond == kNone) return false;
    const size_t far = far_end(rows.bonds[bond], atom);
    // For a chain F, C, C, F visited 1 to 4, the test is 2 < 1 at a1 and 4 < 3 at a2, so both
    // flags are false. With the first F written as a branch, a1 is 1 and F is 2, and its flag
    // turns true.
    const bool ordered = atom == a1 ? visits.atoms[a1] < visits.atoms[far] : visits.atoms[far] < visits.atoms[a2];
    return ordered != (t.ring_closure[bond] != 0);
  }

  bool leads_to_reference(size_t bond, size_t atom) const {
    const model::Bond& dbl = rows.bonds[d];
    const size_t far = far_end(rows.bonds[bond], atom);
    return dbl.stereo_atoms[0].value == far || dbl.stereo_atoms[1].value == far;
  }

  // The direction `to_bond` at `to` needs, given the mark of `from_bond` at
  // `from`.
  BondDirection required(size_t from, size_t from_bond, size_t to, size_t to_bond) const {
    const model::Bond& dbl = rows.bonds[d];
    // With equal flags, Z and Cis need opposite directions, E and Trans the same one. At an end
    // with three neighbours the bond may lead to the substituent opposite the stereo atom, which
    // swaps the side once; two such swaps cancel. For Z with both bonds leading to stereo atoms
    // and equal flags, EndUpRight at `from` asks for EndDownRight at `to`.
    bool flip = dbl.stereo == BondStereo::Z || dbl.stereo == BondStereo::Cis;
    if (dbl.stereo_atoms.size() == 2) {
      if (degree(from) == 3 && !leads_to_reference(from_bond, from)) flip = !flip;
      if (degree(to) == 3 && !leads_to_reference(to_bond, to)) flip = !flip;
    }
    if (flag(from_bond, from) != flag(to_bond, to)) flip = !flip;
    const BondDirection d0 = rows.direction(from_bond);
    return flip ? flipped(d0) : d0;
  }

  // The direction of a second bond at `atom` that agrees with `bond`'s mark.
  BondDirection partner_direction(size_t atom, size_t bond, size_t other) const {
    // The two bonds at one end lie on opposite sides, so equal flags need opposite directions and
    // differing flags need the same one.
    const BondDirection d0 = rows.direction(bond);
    return flag(bond, atom) == flag(other, atom) ? flipped(d0) : d0;
  }
};

// Completes the marks at one end where both ends had marks already; false
// when its two marks contradict each other.
bool complete_end_directions(WriterRows& rows, const DoubleBond& db, size_t atom, const EndBonds& e,
                             DirectionTables& t) {
  if (!e.has_second()) {
    ++t.bond_uses[e.first];
    ++t.atom_uses[atom];
    return true;
  }
  bool consistent = true;
  const bool first_used = t.bond_uses[e.first] > 0;
  const bool second_used = t.bond_uses[e.second] > 0;
  if (first_used && second_used) {
    const bool differ = rows.direction(e.first) != rows.direction(e.second);
    // The rule of partner_direction used as a test: equal flags demand differing marks. Both uses
    // are counted even on a contradiction, so the drop that may follow starts from full counts.
    consistent = db.flag(e.first, atom) != db.flag(e.second, atom) ? !differ : differ;
  } else if (first_used) {
    set_direction(rows, e.second, db.partner_direction(atom, e.first, e.second));
  } else if (second_used) {
    set_direction(rows, e.first, db.partner_direction(atom, e.second, e.first));
  }
  ++t.bond_uses[e.second];
  ++t.bond_uses[e.first];
  t.atom_uses[atom] += 2;
  return consistent;
}

// Where `x`'s two marks contradict each other, drops the one the other end
// does not need.
void drop_redundant_end_direction(const WriterRows& rows, const DoubleBond& db, size_t x, size_t a, size_t b,
                                  size_t y, size_t controlling, DirectionTables& t) {
  auto try_drop = [&](size_t keep, size_t drop) {
    const size_t far = far_end(rows.bonds[drop], x);
    // The far atom must hold exactly 2 uses so that one is left, and the kept mark must already
    // fit the controlling mark at `y`. If neither drop passes, both marks stay.
    if (t.atom_uses[far] != 2 || db.required(y, controlling, x, keep) != rows.direction(keep)) return false;
    t.bond_uses[drop] = 0;
    --t.atom_uses[x];
    --t.atom_uses[far];
    return true;
  };
  if (!try_drop(a, b)) try_drop(b, a);
}

// The end at `atom` already has a mark: the bond it sits on controls the
// other end. `first` gets the mark's direction where it sits on the second.
size_t reuse_end_mark(WriterRows& rows, const DoubleBond& db, size_t atom, const EndBonds& e,
                      DirectionTables& t) {
  if (t.bond_uses[e.first] > 0) {
    ++t.bond_uses[e.first];
    ++t.atom_uses[atom];
    if (e.has_second() && t.bond_uses[e.second] > 0) {
      ++t.bond_uses[e.second];
      ++t.atom_uses[atom];
    }
    return e.first;
  }
  // Only the second bond is marked here, so the first takes its direction from it and the second
  // is returned as the controlling bond.
  set_direction(rows, e.first, db.partner_direction(atom, e.second, e.first));
  ++t.bond_uses[e.second];
  ++t.bond_uses[e.first];
  t.atom_uses[atom] += 2;
  return e.second;
}

void mark_second_bond(WriterRows& rows, const DoubleBond& db, size_t atom, const EndBonds& e,
                      DirectionTables& t) {
  // A second bond that is marked already keeps its direction and its count.
  if (db.degree(atom) != 3 || !e.has_second() || t.bond_uses[e.second] != 0) return;
  set_direction(rows, e.second, db.partner_direction(atom, e.first, e.second));
  t.bond_uses[e.second] = 1;
  ++t.atom_uses[atom];
}

void mark_double_bond(WriterRows& rows, size_t d, VisitOrders visits, DirectionTables& t) {
  const model::Bond& dbl = rows.bonds[d];
  const bool begin_first = visits.atoms[dbl.begin.value] < visits.atoms[dbl.end.value];
  const size_t a1 = begin_first ? dbl.begin.value : dbl.end.value;
  const size_t a2 = begin_first ? dbl.end.value : dbl.begin.value;
  const EndBonds e1 = end_bonds(rows, d, a1, visits, t);
  const EndBonds e2 = end_bonds(rows, d, a2, visits, t);
  if (!e1.found || !e2.found) return;
  const DoubleBond db{rows, d, a1, a2, visits, t};

  // Both ends carry marks from double bonds handled earlier, so no direction is chosen freely:
  // missing partner marks are filled in, and contradictions are answered by dropping marks.
  if (e1.marks_seen && e2.marks_seen) {
    const bool ok1 = complete_end_directions(rows, db, a1, e1, t);
    const bool ok2 = complete_end_directions(rows, db, a2, e2, t);
    if (ok1 && ok2) return;
    if (!ok1 && ok2) {
      if (e1.has_second()) drop_redundant_end_direction(rows, db, a1, e1.first, e1.second, a2, e2.first, t);
      return;
    }
    if (ok1 && !ok2) {
      if (e2.has_second()) drop_redundant_end_direction(rows, db, a2, e2.first, e2.second, a1, e1.first, t);
      return;
    }
    if (!e1.has_second() || !e2.has_second()) return;
    // Each end contradicts itself, so one mark is kept from each: the first pair that agrees and
    // whose two leftover bonds can be spared.
    const std::pair<size_t, size_t> pairs[] = {
        {e1.first, e2.first}, {e1.first, e2.second}, {e1.second, e2.first}, {e1.second, e2.second}};
    for (const auto& [c1, c2] : pairs) {
      if (db.required(a1, c1, a2, c2) != rows.direction(c2)) continue;
      const size_t r1 = c1 == e1.first ? e1.second : e1.first;
      const size_t r2 = c2 == e2.first ? e2.second : e2.first;
      const size_t far1 = far_end(rows.bonds[r1], a1);
      const size_t far2 = far_end(rows.bonds[r2], a2);
      // If both far atoms were the same one, the two decrements below would take its count from 2
      // to 0.
      if (far1 == far2 || t.atom_uses[far1] != 2 || t.atom_uses[far2] != 2) continue;
      t.bond_uses[r1] = 0;
      t.bond_uses[r2] = 0;
      --t.atom_uses[a1];
      --t.atom_uses[a2];
      --t.atom_uses[far1];
      --t.atom_uses[far2];
      return;
    }
    return;
  }

  if (e2.marks_seen) {
    const size_t c2 = reuse_end_mark(rows, db, a2, e2, t);
    set_direction(rows, e1.first, db.required(a2, c2, a1, e1.first));
    ++t.bond_uses[e1.first];
    ++t.atom_uses[a1];
  } else {
    size_t c1 = e1.first;
    if (e1.marks_seen) {
      c1 = reuse_end_mark(rows, db, a1, e1, t);
    } else {
      // With no mark at either end the first direction is a free choice, since flipping all marks
      // describes the same geometry. The other end follows from it: for E with equal flags and two
      // neighbours at each end, both bonds get EndUpRight.
      set_direction(rows, e1.first, BondDirection::EndUpRight);
      ++t.bond_uses[e1.first];
      ++t.atom_uses[a1];
    }
    set_direction(rows, e2.first, db.required(a1, c1, a2, e2.first));
    ++t.bond_uses[e2.first];
    ++t.atom_uses[a2];
  }
  mark_second_bond(rows, db, a1, e1, t);
  mark_second_bond(rows, db, a2, e2, t);
}

void release_bond_direction(WriterRows& rows, size_t bond, size_t atom, DirectionTables& t) {
  // While other ends rely on the mark it stays: a count of 2 becomes 1 and the atom counts do not
  // change. At zero the direction goes too. The far atom may hold no count, as it need not be an
  // end of a marked double bond.
  if (--t.bond_uses[bond] != 0) return;
  set_direction(rows, bond, BondDirection::None);
  --t.atom_uses[atom];
  const size_t far = far_end(rows.bonds[bond], atom);
  if (t.atom_uses[far] > 0) --t.atom_uses[far];
}

// At an atom with two relied-on marks next to a stereo double bond, one of
// them can go when neither leads to an atom that relies on it alone.
void drop_redundant_atom_direction(WriterRows& rows, size_t bond, size_t atom, DirectionTables& t) {
  if (t.atom_uses[atom] < 2) return;
  bool next_to_stereo = false;
  size_t other = kNone;
  for (const auto& entry : rows.neighbors(atom)) {
    const size_t b = entry.bond.value;
    if (b == bond) continue;
    const model::Bond& x = rows.bonds[b];
    if (!next_to_stereo && x.order == BondOrder::Double && static_cast<uint8_t>(x.stereo) >= 2)
      next_to_stereo = true;
    if (other == kNone && single_or_aromatic(x.order)) other = b;
  }
  if (!next_to_stereo || other == kNone) return;
  // A count of 1 means the atom has no other mark to show its side, so a bond touching such an
  // atom must keep its mark.
  auto alone = [&](size_t b) {
    const model::Bond& x = rows.bonds[b];
    return t.atom_uses[x.begin.value] == 1 || t.atom_uses[x.end.value] == 1;
  };
  // The bond with more uses is tried, `other` on a tie; if `other` is tried and cannot go, `bond`
  // is tried instead.
  if (t.bond_uses[other] >= t.bond_uses[bond] && !alone(other)) {
    release_bond_direction(rows, other, atom, t);
  } else if (!alone(bond)) {
    release_bond_direction(rows, bond, atom, t);
  }
}

}  // namespace

void DirectionTables::reset(size_t atom_count, size_t bond_count) {
  bond_uses.assign(bond_count, 0);
  atom_uses.assign(atom_count, 0);
  double_bond_done.assign(bond_count, 0);
  ring_closure.assign(bond_count, 0);
  candidate_of.assign(bond_count, 0);
}

void DirectionTables::reset_fragment(const WriterRows& rows, std::span<const size_t> fragment) {
  // Clears only the entries the fragment touches, so the cost follows its size. `candidate_of` is
  // not among them because assign_double_bond_directions zeroes its own entries before it returns.
  for (size_t a : fragment) {
    atom_uses[a] = 0;
    for (const auto& e : rows.neighbors(a)) {
      bond_uses[e.bond.value] = 0;
      double_bond_done[e.bond.value] = 0;
      ring_closure[e.bond.value] = 0;
    }
  }
}

// Collects the written stereo double bonds with their conjugated partners, orders them, and marks
// outwards from each, so that a partner meets a shared bond that already has its direction.
void assign_double_bond_directions(WriterRows& rows, std::span<const TraversalStackItem> stack,
                                   VisitOrders visits, DirectionTables& t) {
  std::vector<DirectionTables::Candidate>& candidates = t.candidates;
  std::vector<size_t>& conjugated = t.conjugated;
  candidates.clear();
  conjugated.clear();
  for (size_t i = 0; i < stack.size(); ++i) {
    const TraversalStackItem& item = stack[i];
    if (item.kind != TraversalStackItem::Bond) continue;
    const size_t b = item.item;
    // A bond item followed by a ring-closure number is written at the digit;
    // only the marking below reads it.
    if (i + 1 < stack.size() && stack[i + 1].kind == TraversalStackItem::RingClosure) t.ring_closure[b] = 1;
    const model::Bond& bond = rows.bonds[b];
    // A visit of 0 means the atom was not reached, so no side can be shown against it. Bond items
    // of other orders also land here and lose any stereo they hold.
    if (!usable_stereo_double(bond) || visits.atoms[bond.stereo_atoms[0].value] == 0 ||
        visits.atoms[bond.stereo_atoms[1].value] == 0) {
      clear_stereo(rows, b);
      continue;
    }
    const auto begin = static_cast<uint32_t>(conjugated.size());
    // Finds the stereo double bonds one single or aromatic bond away from either end, which may
    // share a mark with this one. They form a range of the shared `conjugated` vector, and
    // duplicates are looked for only within that range.
    for (const size_t atom : {bond.begin.value, bond.end.value}) {
      for (const auto& x : rows.neighbors(atom)) {
        if (!single_or_aromatic(rows.bonds[x.bond.value].order)) continue;
        for (const auto& r : rows.neighbors(x.neighbor.value)) {
          if (r.bond == x.bond || !usable_stereo_double(rows.bonds[r.bond.value])) continue;
          if (std::find(conjugated.begin() + begin, conjugated.end(), r.bond.value) == conjugated.end())
            conjugated.push_back(r.bond.value);
        }
      }
    }
    std::stable_sort(conjugated.begin() + begin, conjugated.end(),
                     [&](size_t x, size_t y) { return visits.bonds[x] < visits.bonds[y]; });
    const auto end = static_cast<uint32_t>(conjugated.size());
    // The complement lets an ascending sort put high partner counts first: counts 2 and 0 are
    // stored as ~2 and ~0, and ~2 is the smaller. Ties go to the earlier visit.
    candidates.push_back({~static_cast<uint64_t>(end - begin), visits.bonds[b], b, begin, end});
  }
  std::sort(candidates.begin(), candidates.end(), [](const auto& x, const auto& y) {
    return x.complement != y.complement ? x.complement < y.complement : x.visit < y.visit;
  });
  // Filled after the sort, which moves the entries; positions are stored plus one so that 0 means
  // no candidate.
  for (size_t i = 0; i < candidates.size(); ++i) t.candidate_of[candidates[i].bond] = static_cast<uint32_t>(i + 1);

  // Breadth-first from each candidate in turn; the queue is read from
  // `head` on, so it keeps first-in first-out order without shifting.
  std::vector<size_t>& queue = t.queue;
  for (const DirectionTables::Candidate& c : candidates) {
    if (t.double_bond_done[c.bond]) continue;
    queue.clear();
    queue.push_back(c.bond);
    for (size_t head = 0; head < queue.size(); ++head) {
      const size_t d = queue[head];
      if (t.double_bond_done[d] || visits.bonds[d] == 0) continue;
      const model::Bond& dbl = rows.bonds[d];
      if (!usable_stereo_double(dbl)) {
        clear_stereo(rows, d);
        t.double_bond_done[d] = 1;
        continue;
      }
      const size_t deg_begin = rows.neighbors(dbl.begin.value).size();
      const size_t deg_end = rows.neighbors(dbl.end.value).size();
      // An end with one neighbour has no bond to carry a mark, and one with more than three would
      // overfill the two slots of EndBonds. Skipped bonds still count as done and still queue
      // their partners.
      if (deg_begin >= 2 && deg_begin <= 3 && deg_end >= 2 && deg_end <= 3) mark_double_bond(rows, d, visits, t);
      t.double_bond_done[d] = 1;
      if (const uint32_t at = t.candidate_of[d]; at != 0) {
        const DirectionTables::Candidate& own = candidates[at - 1];
        for (uint32_t i = own.begin; i < own.end; ++i) {
          const size_t r = conjugated[i];
          if (!t.double_bond_done[r]) queue.push_back(r);
        }
      }
    }
  }
  for (const DirectionTables::Candidate& c : candidates) t.candidate_of[c.bond] = 0;
}

// A double bond without usable stereo would still read as stating a geometry if marks stood on
// both sides of it. At most one mark is dropped for each, the earliest written one that can be
// spared.
void clear_directions_near_plain_double_bonds(WriterRows& rows, std::span<const TraversalStackItem> stack,
                                              VisitOrders visits, DirectionTables& t) {
  std::vector<size_t> marked;
  for (const TraversalStackItem& item : stack) {
    if (item.kind != TraversalStackItem::Bond) continue;
    const model::Bond& b = rows.bonds[item.item];
    if (b.order != BondOrder::Double || usable_stereo_double(b)) continue;
    const size_t begin = b.begin.value;
    const size_t end = b.end.value;
    if (rows.neighbors(begin).size() <= 1 || rows.neighbors(end).size() <= 1) continue;
    marked.clear();
    for (const auto& e : rows.neighbors(begin)) {
      if (t.bond_uses[e.bond.value] > 0) marked.push_back(e.bond.value);
    }
    if (marked.empty()) continue;
    if (t.atom_uses[begin] > 0) marked.clear();
    const size_t from_begin = marked.size();
    for (const auto& e : rows.neighbors(end)) {
      if (t.bond_uses[e.bond.value] > 0) marked.push_back(e.bond.value);
    }
    if (marked.size() == from_begin || t.atom_uses[end] > 0) continue;
    // Which of the double bond's atoms each bond touches, kept through the sort.
    std::vector<std::pair<size_t, size_t>> touching;
    for (size_t i = 0; i < marked.size(); ++i) touching.emplace_back(marked[i], i < from_begin ? begin : end);
    std::stable_sort(touching.begin(), touching.end(), [&](const auto& x, const auto& y) {
      return visits.bonds[x.first] < visits.bonds[y.first];
    });
    for (const auto& [x, atom] : touching) {
      const size_t far = far_end(rows.bonds[x], atom);
      // Exactly 2 uses at the far atom leave it one mark after the drop, hence the count of 1
      // below.
      if (t.atom_uses[far] != 2) continue;
      t.bond_uses[x] = 0;
      set_direction(rows, x, BondDirection::None);
      t.atom_uses[far] = 1;
      break;
    }
  }
}

// Goes over the written bonds once more, thinning doubled marks at both atoms of each marked bond
// and erasing directions without a use, including those whose count an earlier step set to zero.
void finalize_bond_directions(WriterRows& rows, std::span<const TraversalStackItem> stack,
                              DirectionTables& t) {
  for (const TraversalStackItem& item : stack) {
    if (item.kind != TraversalStackItem::Bond) continue;
    const size_t b = item.item;
    const model::Bond& bond = rows.bonds[b];
    if (single_or_aromatic(bond.order) && t.bond_uses[b] > 0) {
      const size_t from = item.from_atom;
      drop_redundant_atom_direction(rows, b, from, t);
      drop_redundant_atom_direction(rows, b, far_end(rows.bonds[b], from), t);
    } else {
      set_direction(rows, b, BondDirection::None);
    }
  }
}

}  // namespace brevantis::smiles::writer::direction
