/*
 * Fits CX records indexed over a whole reaction to one template, then hands them to
 * lower_cx_records. The records are copied first, and a variant visitor cuts and renumbers the
 * copy using two half-open windows, one over atoms and one over bonds. Plain index lists, per-atom
 * slots and structured items have separate filters because position carries meaning only for
 * slots. Nothing touches the graph until the whole list has been renumbered, so a failure on the
 * way leaves the query as it was.
 */
#include "smarts/cx_offsets.hpp"

#include <algorithm>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "smarts/cx_lowering.hpp"

namespace brevantis::smarts {

namespace {

namespace cx = smiles::cx;

// A half-open index range in reaction-wide numbering; a count of zero contains nothing.
struct Window {
  uint64_t start = 0;
  uint64_t count = 0;
  // The first test keeps the unsigned subtraction from wrapping, and comparing the difference
  // avoids forming start + count. With start 3 and count 2, indices 3 and 4 are inside and 5 is
  // not.
  bool contains(uint64_t i) const { return i >= start && i - start < count; }
};

// Keeps the entries inside the window, renumbered, in order.
void keep_indices(std::vector<uint64_t>& indices, Window w) {
  std::vector<uint64_t> kept;
  for (const uint64_t i : indices) {
    if (w.contains(i)) kept.push_back(i - w.start);
  }
  indices = std::move(kept);
}

// Slots per atom (coordinate rows, labels): row k of the copy is local atom k.
template <class Row>
void keep_slots(std::vector<Row>& rows, Window w) {
  // A slot list may be shorter than the atom count, so a template can begin past its end; it then
  // has no slots at all.
  if (w.start >= rows.size()) {
    rows.clear();
    return;
  }
  // With start 3 and count 4, ten rows give the slice 3 to 6, while five rows give only 3 and 4.
  const size_t end = w.start + w.count < rows.size() ? w.start + w.count : rows.size();
  rows = std::vector<Row>(rows.begin() + static_cast<ptrdiff_t>(w.start),
                          rows.begin() + static_cast<ptrdiff_t>(end));
}

// `keep` gets a mutable reference, so it can renumber an item in place before the item is moved
// into the result.
template <class Item, class Keep>
void keep_items(std::vector<Item>& items, Keep keep) {
  std::vector<Item> kept;
  for (Item& item : items) {
    if (keep(item)) kept.push_back(std::move(item));
  }
  items = std::move(kept);
}

// Makes link-node items local to the template. Items without explicit neighbours get them here
// from the atom's adjacency row, which is possible only when the atom has exactly two. The first
// failure returns before rec.items is replaced.
std::expected<void, QueryCompileError> renumber_link_nodes(cx::LinkNodes& rec, Window atoms,
                                                           const model::query::QueryGraph& graph) {
  std::vector<cx::LinkNodeItem> kept;
  for (cx::LinkNodeItem item : rec.items) {
    if (!atoms.contains(item.atom)) continue;
    const uint64_t c = item.atom - atoms.start;
    if (item.has_bonds) {
      // Neighbour indices are narrowed to 32 bits below, so a larger value is refused instead of
      // being truncated to some other atom.
      if (item.bond_atom1 > UINT32_MAX || item.bond_atom2 > UINT32_MAX) {
        return std::unexpected(QueryCompileError::InvalidGraph{"CX index exceeds source unsigned range"});
      }
      const auto offset = static_cast<uint32_t>(atoms.start);
      // The subtraction is modulo 2^32: with offset 5, neighbour 7 becomes 2, and neighbour 3
      // becomes 4294967294. Only the link atom itself is tested against the window.
      item.bond_atom1 = static_cast<uint32_t>(static_cast<uint32_t>(item.bond_atom1) - offset);
      item.bond_atom2 = static_cast<uint32_t>(static_cast<uint32_t>(item.bond_atom2) - offset);
    } else {
      // The adjacency rows belong to the template's graph, so they are read with the local index
      // and their atoms need no shift.
      const auto& row = graph.adjacency[c];
      if (row.size() != 2) {
        return std::unexpected(QueryCompileError::InvalidGraph{"CX link-node atom " + std::to_string(c) +
                                                               " does not have degree two"});
      }
      item.bond_atom1 = row[0].atom;
      item.bond_atom2 = row[1].atom;
      item.has_bonds = true;
    }
    item.atom = c;
    kept.push_back(item);
  }
  rec.items = std::move(kept);
  return {};
}

// Dispatches on the record's type at compile time. Types with no branch here pass through
// unchanged, and only link nodes can fail.
std::expected<void, QueryCompileError> renumber(cx::CxRecord& record, Window atoms, Window bonds,
                                                const model::query::QueryGraph& graph) {
  const auto local_atom = [&](uint64_t& a) {
    if (!atoms.contains(a)) return false;
    a -= atoms.start;
    return true;
  };
  const auto local_bond = [&](uint64_t& b) {
    if (!bonds.contains(b)) return false;
    b -= bonds.start;
    return true;
  };
  return std::visit(
      [&](auto& rec) -> std::expected<void, QueryCompileError> {
        using R = std::decay_t<decltype(rec)>;
        if constexpr (std::is_same_v<R, cx::Coordinates>) keep_slots(rec.rows, atoms);
        if constexpr (std::is_same_v<R, cx::AtomLabels> || std::is_same_v<R, cx::AtomValues>) {
          keep_slots(rec.entries, atoms);
        }
        if constexpr (std::is_same_v<R, cx::AtomProperties>) {
          keep_items(rec.items, [&](auto& item) { return local_atom(item.atom); });
        }
        if constexpr (std::is_same_v<R, cx::CoordinateBonds>) {
          keep_items(rec.pairs, [&](auto& p) {
            // Both ends are tested before either is shifted, so an entry is renumbered as a pair
            // or dropped as a pair.
            if (!atoms.contains(p.atom) || !bonds.contains(p.bond)) return false;
            return local_atom(p.atom) && local_bond(p.bond);
          });
        }
        if constexpr (std::is_same_v<R, cx::ZeroBonds> || std::is_same_v<R, cx::DoubleBondStereo>) {
          keep_indices(rec.bonds, bonds);
        }
        if constexpr (std::is_same_v<R, cx::EnhancedStereo> || std::is_same_v<R, cx::Unsaturation>) {
          keep_indices(rec.atoms, atoms);
        }
        if constexpr (std::is_same_v<R, cx::RingBondCounts> || std::is_same_v<R, cx::SubstitutionCounts> ||
                      std::is_same_v<R, cx::Radicals>) {
          keep_items(rec.items, [&](auto& item) { return local_atom(item.atom); });
        }
        if constexpr (std::is_same_v<R, cx::VariableAttachments>) {
          keep_items(rec.items,
                     [&](auto& row) { return shift_variable_attachment_row(atoms.start, atoms.count, row); });
        }
        if constexpr (std::is_same_v<R, cx::Wedges>) {
          keep_items(rec.items, [&](auto& w) {
            if (!atoms.contains(w.atom) || !bonds.contains(w.bond)) return false;
            return local_atom(w.atom) && local_bond(w.bond);
          });
        }
        if constexpr (std::is_same_v<R, cx::DataSGroup>) keep_indices(rec.atoms, atoms);
        if constexpr (std::is_same_v<R, cx::PolymerSGroup>) {
          keep_indices(rec.atoms, atoms);
          const auto outside = [&](uint64_t b) { return !bonds.contains(b); };
          // A group whose crossing bonds lie in another template has no
          // atoms here, so the lowering drops it but still counts it.
          if (std::any_of(rec.head_crossings.begin(), rec.head_crossings.end(), outside) ||
              std::any_of(rec.tail_crossings.begin(), rec.tail_crossings.end(), outside)) {
            // The crossing lists keep their reaction-wide numbers in this case; only the emptied
            // atom list marks the group as absent.
            rec.atoms.clear();
          } else {
            keep_indices(rec.head_crossings, bonds);
            keep_indices(rec.tail_crossings, bonds);
          }
        }
        if constexpr (std::is_same_v<R, cx::LinkNodes>) return renumber_link_nodes(rec, atoms, graph);
        return {};
      },
      record);
}

}  // namespace

// The centre decides whether the row stays; a row whose members all lie outside still stays, with
// an empty list. For offset 4 and count 3, centre 5 with members 4, 6 and 9 becomes centre 1 with
// members 0 and 2. A rejected row is left unmodified.
bool shift_variable_attachment_row(uint64_t atom_offset, uint64_t atom_count,
                                   smiles::cx::AttachmentItem& row) {
  const Window w{atom_offset, atom_count};
  if (!w.contains(row.center)) return false;
  row.center -= atom_offset;
  keep_indices(row.atoms, w);
  return true;
}

std::expected<void, QueryCompileError> lower_template_cx_records(
    model::query::QueryGraph& graph, std::span<const smiles::cx::CxRecord> records, uint64_t atom_offset,
    uint64_t bond_offset) {
  // Every index is already the template's own; out-of-range ones are passed
  // over by the lowering.
  if (atom_offset == 0 && bond_offset == 0) return lower_cx_records(graph, records);
  // The window lengths come from the template's own graph, so its atoms and bonds must already be
  // in place when this is called.
  const Window atoms{atom_offset, graph.atoms.size()};
  const Window bonds{bond_offset, graph.bonds.size()};
  std::vector<cx::CxRecord> local(records.begin(), records.end());
  for (auto& record : local) {
    if (auto r = renumber(record, atoms, bonds, graph); !r) return r;
  }
  return lower_cx_records(graph, local);
}

}  // namespace brevantis::smarts
