// The ring tables that dropped records leave for the next records of the
// thread. Molecules are perceived and dropped one after another, each with
// records of six tables; kept together, a record gives and takes them in
// one step, each table fitting the same role again. The thread's shelf
// keeps a bounded number of table sets of bounded size, so memory stays
// flat.

#include <utility>

#include "rings/ring_info.hpp"
#include "support/spare_storage.hpp"

namespace brevantis::rings {

namespace {

struct SpareTables {
  MemberRows atom_members;
  MemberRows bond_members;
  RingLists atom_rings;
  RingLists bond_rings;
  RingLists atom_ring_families;
  RingLists bond_ring_families;
};

using TableShelf = support::SpareShelf<SpareTables>;

// Moves the six tables of `from` (a record or a kept set) into `to`, whose
// tables hold no storage, one move each.
template <class To, class From>
void move_tables(To& to, From& from) noexcept {
  to.atom_members = std::move(from.atom_members);
  to.bond_members = std::move(from.bond_members);
  to.atom_rings = std::move(from.atom_rings);
  to.bond_rings = std::move(from.bond_rings);
  to.atom_ring_families = std::move(from.atom_ring_families);
  to.bond_ring_families = std::move(from.bond_ring_families);
}

}  // namespace

void RingInfo::shelve_tables() noexcept {
  const size_t bytes = atom_members.storage_bytes() + bond_members.storage_bytes() + atom_rings.storage_bytes() +
                       bond_rings.storage_bytes() + atom_ring_families.storage_bytes() +
                       bond_ring_families.storage_bytes();
  TableShelf::give_by(bytes, [&](SpareTables& slot) {
    atom_members.clear();
    bond_members.clear();
    atom_rings.clear();
    bond_rings.clear();
    atom_ring_families.clear();
    bond_ring_families.clear();
    move_tables(slot, *this);
  });
}

void RingInfo::adopt_spare_tables() {
  if (holds_table_storage()) return;
  TableShelf::take_by([&](SpareTables& slot) { move_tables(*this, slot); });
}

}  // namespace brevantis::rings
