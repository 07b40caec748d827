// The ring tables that dropped records leave for the next records of the
// thread. Molecules are perceived and dropped one after another, each with
// records of six tables; kept together, a record gives and takes them in
// one step, each table fitting the same role again. The thread's spare storage
// keeps a bounded number of table sets of bounded size, so memory stays
// flat. A record kept for long gives back what its tables do not use.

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

using SpareTableStorage = support::SpareStorage<SpareTables>;

// Exchanges the six tables of a record and a kept set, one of which holds
// no storage, so that nothing is let go: an exchange is a few plain words
// where a move must check for storage to drop.
template <class To, class From>
void swap_tables(To& to, From& from) noexcept {
  swap(to.atom_members, from.atom_members);
  swap(to.bond_members, from.bond_members);
  swap(to.atom_rings, from.atom_rings);
  swap(to.bond_rings, from.bond_rings);
  swap(to.atom_ring_families, from.atom_ring_families);
  swap(to.bond_ring_families, from.bond_ring_families);
}

}  // namespace

void RingInfo::give_tables_to_spares() noexcept {
  const size_t bytes = atom_members.storage_bytes() + bond_members.storage_bytes() + atom_rings.storage_bytes() +
                       bond_rings.storage_bytes() + atom_ring_families.storage_bytes() +
                       bond_ring_families.storage_bytes();
  SpareTableStorage::give_by(bytes, [&](SpareTables& slot) {
    atom_members.clear();
    bond_members.clear();
    atom_rings.clear();
    bond_rings.clear();
    atom_ring_families.clear();
    bond_ring_families.clear();
    swap_tables(slot, *this);
  });
}

void RingInfo::fit_storage() {
  atom_members.fit_storage();
  bond_members.fit_storage();
  atom_rings.fit_storage();
  bond_rings.fit_storage();
  atom_ring_families.fit_storage();
  bond_ring_families.fit_storage();
  fused_rings.shrink_to_fit();
  num_fused_bonds.shrink_to_fit();
}

void RingInfo::adopt_spare_tables() {
  if (holds_table_storage()) return;
  SpareTableStorage::take_by([&](SpareTables& slot) { swap_tables(*this, slot); });
}

}  // namespace brevantis::rings
