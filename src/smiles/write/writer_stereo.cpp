#include "smiles/write/writer_stereo.hpp"

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <string>
#include <unordered_set>

#include "diagnostics/try.hpp"
#include "elements/element.hpp"
#include "model/codes.hpp"
#include "model/properties/property_errors.hpp"
#include "model/properties/property_numeric.hpp"
#include "rings/ring_families.hpp"
#include "smiles/write/group_readings.hpp"
#include "smiles/write/stereo_preparation.hpp"
#include "smiles/write/writer_helpers.hpp"
#include "smiles/write/writer_props.hpp"
#include "stereo/chirality_inversion.hpp"
#include "stereo/parser_stereo_order/parser_stereo_order.hpp"
#include "stereo/potential_stereo/potential_stereo_candidates.hpp"

namespace brevantis::smiles::writer {
namespace {

using model::BondDirection;
using model::BondOrder;
using model::BondStereo;
using model::ChiralTag;

using elements::kNitrogen;

void invert(model::Atom& atom) {
  ChiralTag& t = atom.properties.chiral_tag;
  if (t == ChiralTag::TetrahedralCw) {
    t = ChiralTag::TetrahedralCcw;
  } else if (t == ChiralTag::TetrahedralCcw) {
    t = ChiralTag::TetrahedralCw;
  }
}

bool has_broken_chirality(const model::Atom& atom) {
  return atom.properties.props.contains("_brokenChirality");
}

// The bond's neighbours of a centre in written order: the traversal list,
// completed by the bonds it does not hold in adjacency order.
void output_order(const WriterRows& rows, const TraversalState& traversal, size_t atom,
                  std::vector<uint32_t>& out) {
  out.clear();
  traversal.atom_traversal_bond_order.for_each(atom, [&](uint32_t b) { out.push_back(b); });
  const auto row = rows.neighbors(atom);
  if (out.size() >= row.size()) return;
  for (const auto& e : row) {
    bool listed = false;
    for (uint32_t b : out) listed = listed || b == e.bond.value;
    if (!listed) out.push_back(e.bond.value);
  }
}

std::expected<uint32_t, SmilesError> count_swaps(const WriterRows& rows, size_t atom,
                                                 std::span<const uint32_t> order,
                                                 std::vector<uint32_t>& ref) {
  const auto row = rows.neighbors(atom);
  if (row.size() != order.size()) {
    return std::unexpected(SmilesError::WriterStereoOrder{
        stereo::StereoOrderError::PermutationLength{row.size(), order.size()}});
  }
  ref.clear();
  for (const auto& e : row) ref.push_back(e.bond.value);
  uint32_t swaps = 0;
  for (size_t i = 0; i < ref.size(); ++i) {
    if (ref[i] == order[i]) continue;
    size_t j = i + 1;
    while (j < ref.size() && ref[j] != order[i]) ++j;
    if (j == ref.size()) {
      return std::unexpected(SmilesError::WriterStereoOrder{stereo::StereoOrderError::MissingProbeValue{i}});
    }
    std::swap(ref[i], ref[j]);
    ++swaps;
  }
  return swaps;
}

bool has_double_to_aromatic_bond(const WriterRows& rows, size_t atom) {
  for (const auto& e : rows.neighbors(atom)) {
    const uint8_t c = code(rows.bonds[e.bond.value].order);
    if (c >= 2 && c <= 12) return true;
  }
  return false;
}

}  // namespace

std::expected<bool, SmilesError> is_potential_tetrahedral_center(const WriterRows& rows,
                                                                 const valence::ValenceCache& valences,
                                                                 CentreTest& test, size_t atom) {
  // Of all centres only a nitrogen with three neighbours looks at rings. Its
  // bridgehead test reads the symmetrized rings: the smallest rings keep one
  // of several equal rings by atom order, and a centre missed in one order
  // would have its mark written unadjusted, as its mirror image.
  if (!test.rings && rows.atoms[atom].element == kNitrogen) {
    auto found = rings::ring_info_with_families_raw(rows.atoms.size(), rows.bonds, rows.bonds.size(),
                                                    rows.adjacency());
    if (!found) return std::unexpected(SmilesError::WriterStereo{found.error().message()});
    test.rings = std::move(*found);
  }
  auto centre = stereo::potential_stereo::is_potential_tetrahedral_center(
      test.source, rows.view(), valences, test.rings ? &*test.rings : nullptr, test.rings_validated, atom);
  if (!centre) return std::unexpected(SmilesError::WriterPotentialStereo{std::move(centre).error()});
  return *centre;
}

void StereoWorkTables::reset(size_t atom_count, size_t bond_count) {
  parity.assign(atom_count, 0);
  out_permutation.assign(atom_count, 0);
  atom_visit_orders.assign(atom_count, 0);
  bond_visit_orders.assign(bond_count, 0);
  ring_stereo_adjusted.assign(atom_count, 0);
  written_clockwise.clear();
  ring_stereo_as_stands.clear();
  directions.reset(atom_count, bond_count);
}

void StereoWorkTables::size_group_tables(size_t atom_count) {
  if (written_clockwise.size() == atom_count) return;
  written_clockwise.assign(atom_count, 0);
  ring_stereo_as_stands.assign(atom_count, 0);
}

void StereoWorkTables::reset_fragment(const WriterRows& rows, std::span<const size_t> fragment) {
  for (size_t a : fragment) {
    parity[a] = 0;
    out_permutation[a] = 0;
    atom_visit_orders[a] = 0;
    ring_stereo_adjusted[a] = 0;
    if (a < written_clockwise.size()) {
      written_clockwise[a] = 0;
      ring_stereo_as_stands[a] = 0;
    }
    for (const auto& e : rows.neighbors(a)) bond_visit_orders[e.bond.value] = 0;
  }
  directions.reset_fragment(rows, fragment);
}

namespace {

// Negates the side `atom`'s ring-stereo list gives `partner`.
std::expected<void, SmilesError> negate_ring_stereo_entry(WriterRows& rows, size_t atom, size_t partner) {
  const model::properties::PropertyValue* list = rows.atoms[atom].properties.props.get("_ringStereoAtoms");
  if (list == nullptr || list->kind() != model::PropertyValueKind::IntVector) return {};
  std::vector<int32_t> entries = std::get<std::vector<int32_t>>(list->payload());
  for (int32_t& e : entries) {
    if (static_cast<size_t>(std::llabs(static_cast<int64_t>(e)) - 1) == partner) e = -e;
  }
  if (auto r = rows.edit_atoms()[atom].properties.props.insert(
          "_ringStereoAtoms", model::properties::PropertyValue::from_int_vector(std::move(entries)));
      !r) {
    return std::unexpected(SmilesError::AtomProperty{model::properties::AtomPropertyError::EmptyKey{}});
  }
  return {};
}

}  // namespace

std::expected<void, SmilesError> invert_stereo_group(WriterRows& rows, std::span<const AtomId> atoms,
                                                     std::span<const BondId> bonds) {
  std::vector<size_t> members;
  members.reserve(atoms.size());
  for (AtomId a : atoms) {
    if (a.value >= rows.atoms.size()) {
      return std::unexpected(SmilesError::TraversalStateIndex{"stereoGroupAtom", a.value, rows.atoms.size()});
    }
    members.push_back(a.value);
  }
  std::sort(members.begin(), members.end());
  const auto member = [&](size_t a) { return std::binary_search(members.begin(), members.end(), a); };
  for (size_t a : members) {
    if (auto r = stereo::invert_chirality(rows.edit_atoms()[a]); !r)
      return std::unexpected(SmilesError::WriterStereoOrder{std::move(r).error()});
    const model::properties::PropertyValue* list = rows.atoms[a].properties.props.get("_ringStereoAtoms");
    if (list == nullptr) continue;
    const std::vector<RingStereoEntry> entries = BV_TRY(decode_ring_stereo_atoms(*list, rows.atoms.size()));
    for (const RingStereoEntry& e : entries) {
      if (member(e.atom)) continue;
      BV_TRY(negate_ring_stereo_entry(rows, a, e.atom));
      BV_TRY(negate_ring_stereo_entry(rows, e.atom, a));
    }
  }
  for (BondId b : bonds) {
    const BondStereo s = rows.bonds[b.value].stereo;
    if (s == BondStereo::AtropCw || s == BondStereo::AtropCcw) {
      rows.edit_bonds()[b.value].stereo =
          s == BondStereo::AtropCw ? BondStereo::AtropCcw : BondStereo::AtropCw;
    }
  }
  return {};
}

std::expected<std::map<size_t, size_t>, SmilesError> canonicalize_stereo_groups(
    WriterRows& rows, std::span<const int32_t> ranks) {
  std::map<size_t, size_t> lowest_ranked;
  if (rows.stereo_groups.empty()) return lowest_ranked;
  auto bond_key = [&](BondId b) {
    const model::Bond& bond = rows.bonds[b.value];
    const int32_t r1 = ranks[bond.begin.value];
    const int32_t r2 = ranks[bond.end.value];
    return std::pair{std::max(r1, r2), std::min(r1, r2)};
  };
  std::vector<model::StereoGroup> rebuilt;
  rebuilt.reserve(rows.stereo_groups.size());
  for (size_t g = 0; g < rows.stereo_groups.size(); ++g) {
    const model::StereoGroup& group = rows.stereo_groups[g];
    if (!model::is_relative_configuration(group.kind)) {
      rebuilt.push_back(group);
      continue;
    }
    std::vector<AtomId> atoms = group.atoms;
    std::vector<BondId> bonds = group.bonds;
    std::sort(atoms.begin(), atoms.end(),
              [&](AtomId x, AtomId y) { return ranks[x.value] < ranks[y.value]; });
    std::sort(bonds.begin(), bonds.end(), [&](BondId x, BondId y) { return bond_key(x) < bond_key(y); });
    // A group with atoms is read in the walk, where the written order of
    // its first member is known.
    if (!atoms.empty()) {
      lowest_ranked[atoms.front().value] = g;
    } else if (!bonds.empty() && rows.bonds[bonds.front().value].stereo != BondStereo::AtropCcw) {
      BV_TRY(invert_stereo_group(rows, group.atoms, group.bonds));
    }
    auto made = model::StereoGroup::new_(group.kind, std::move(atoms), std::move(bonds));
    if (!made) return std::unexpected(SmilesError::StereoGroup{std::move(made).error()});
    rebuilt.push_back(std::move(*made));
  }
  rows.stereo_groups = std::move(rebuilt);
  return lowest_ranked;
}

namespace {

// Reusable lists for the centres of one fragment.
struct CentreLists {
  std::vector<uint32_t> order;
  std::vector<uint32_t> ref;
  std::vector<std::optional<BondId>> slots;
  std::vector<BondId> incident;
};

// The parity of a tetrahedral centre's neighbours as written against their
// stored order; `first_atom` is where the walk starts. Nothing is recorded
// for an atom that is no centre.
std::expected<void, SmilesError> record_tetrahedral_parity(const WriterRows& rows,
                                                           const valence::ValenceCache& valences,
                                                           const TraversalState& traversal, size_t a,
                                                           size_t first_atom, CentreTest& centre_test,
                                                           CentreLists& lists, StereoWorkTables& work) {
  const model::Atom& atom = rows.atoms[a];
  auto centre = is_potential_tetrahedral_center(rows, valences, centre_test, a);
  if (!centre) return std::unexpected(std::move(centre).error());
  if (!*centre) return {};
  output_order(rows, traversal, a, lists.order);
  auto swaps = count_swaps(rows, a, lists.order, lists.ref);
  if (!swaps) return std::unexpected(std::move(swaps).error());
  uint32_t count = *swaps;
  const size_t degree = rows.neighbors(a).size();
  const uint8_t explicit_h = atom.properties.explicit_hydrogens;
  const int32_t implicit_h = a < valences.implicit_hydrogens.size() ? valences.implicit_hydrogens[a] : 0;
  // A hydrogen written inside the brackets takes the place right after
  // the atom written before the centre; at the first atom it leads. An
  // implicit hydrogen is written there just as an explicit one is, so both
  // count: a molecule whose centre keeps its hydrogen implicit (built,
  // enumerated or read from a block) would otherwise be written as its
  // mirror image when the walk starts at the centre.
  if (degree == 3 && ((a == first_atom && explicit_h + implicit_h == 1) ||
                      (implicit_h != 1 && traversal.atom_ring_closures.count(a) == 1 && explicit_h != 1 &&
                       !has_double_to_aromatic_bond(rows, a)))) {
    ++count;
  }
  work.parity[a] = count % 2;
  work.out_permutation[a] = 0;
  return {};
}

// The atom's properties that a text written of it shows: those of the
// extension block (every name without a leading underscore, and the two
// labels that have one), by name.
std::vector<const model::properties::PropertyStore::Entry*> written_properties(const model::Atom& atom) {
  std::vector<const model::properties::PropertyStore::Entry*> shown;
  for (const auto* e : atom.properties.props.sorted_entries()) {
    const std::string_view name = e->key.view();
    if (!name.starts_with('_') || name == "_fromAttchpt" || name == "_QueryAtomGenericLabel")
      shown.push_back(e);
  }
  return shown;
}

// Whether two atoms are written alike: what their tokens and the extension
// block say of them is the same.
bool written_alike(const model::Atom& x, const model::Atom& y) {
  const model::AtomProperties& p = x.properties;
  const model::AtomProperties& q = y.properties;
  if (x.element != y.element || p.formal_charge != q.formal_charge ||
      p.explicit_hydrogens != q.explicit_hydrogens || p.no_implicit != q.no_implicit ||
      p.is_aromatic != q.is_aromatic || p.radical_electrons != q.radical_electrons ||
      p.chiral_tag != q.chiral_tag || p.rare().isotope != q.rare().isotope ||
      p.rare().atom_map != q.rare().atom_map || p.rare().chiral_permutation != q.rare().chiral_permutation) {
    return false;
  }
  const auto shown_x = written_properties(x);
  const auto shown_y = written_properties(y);
  return std::equal(shown_x.begin(), shown_x.end(), shown_y.begin(), shown_y.end(),
                    [](const auto* a, const auto* b) { return *a == *b; });
}

// Whether the ligands across bonds `x` and `y` of `centre` can trade
// places without changing the molecule: both end there, neither is in a
// substance group, and atoms and bonds are written alike.
bool interchangeable_ligands(const WriterRows& rows, size_t centre, BondId x, BondId y) {
  const model::Bond& bx = rows.bonds[x.value];
  const model::Bond& by = rows.bonds[y.value];
  const AtomId centre_id(static_cast<uint32_t>(centre));
  const size_t nx = bx.other_atom(centre_id).value;
  const size_t ny = by.other_atom(centre_id).value;
  if (nx == ny || rows.neighbors(nx).size() != 1 || rows.neighbors(ny).size() != 1) return false;
  const auto in_group = [&](size_t atom) {
    return std::any_of(rows.substance_groups.begin(), rows.substance_groups.end(), [&](const auto& g) {
      return std::find(g.atoms.begin(), g.atoms.end(), AtomId(static_cast<uint32_t>(atom))) != g.atoms.end();
    });
  };
  if (in_group(nx) || in_group(ny)) return false;
  const model::Atom& ax = rows.atoms[nx];
  const model::Atom& ay = rows.atoms[ny];
  // Which end a bond begins at tells only for bonds that point.
  const bool points = bx.direction != model::BondDirection::None || bx.order == model::BondOrder::DativeOne ||
                      bx.order == model::BondOrder::Dative || bx.order == model::BondOrder::DativeLeft ||
                      bx.order == model::BondOrder::DativeRight;
  return written_alike(ax, ay) && (!points || (bx.begin == centre_id) == (by.begin == centre_id)) &&
         bx.order == by.order && bx.is_aromatic == by.is_aromatic && bx.direction == by.direction &&
         bx.stereo == by.stereo && bx.unknown_stereo == by.unknown_stereo;
}

// The smallest number the written order `slots` can take when ligands that
// can trade places do so: each such arrangement is one configuration, and
// the smallest number is the one every atom order writes.
std::expected<uint32_t, SmilesError> smallest_equivalent_permutation(
    const WriterRows& rows, size_t centre, uint32_t stored, ChiralTag tag, std::span<const BondId> incident,
    std::vector<std::optional<BondId>>& slots) {
  // Positions of the slots holding a ligand with a partner, and the first
  // partner's bond standing for the ligand's kind.
  std::vector<size_t> positions;
  std::vector<uint32_t> kinds;
  for (size_t i = 0; i < slots.size(); ++i) {
    if (!slots[i]) continue;
    for (size_t j = 0; j < slots.size(); ++j) {
      if (j != i && slots[j] && interchangeable_ligands(rows, centre, *slots[i], *slots[j])) {
        positions.push_back(i);
        break;
      }
    }
  }
  for (size_t i : positions) {
    uint32_t kind = slots[i]->value;
    for (size_t j : positions) {
      if (interchangeable_ligands(rows, centre, *slots[i], *slots[j])) kind = std::min(kind, slots[j]->value);
    }
    kinds.push_back(kind);
  }
  const auto map = [&](std::span<const std::optional<BondId>> probe) -> std::expected<uint32_t, SmilesError> {
    auto mapped = stereo::parser_stereo_order::map_parser_neighbor_order(stored, tag, rows.bonds.size(),
                                                                         incident, probe, false);
    if (!mapped) return std::unexpected(SmilesError::WriterParserStereoOrder{std::move(mapped).error()});
    return *mapped;
  };
  uint32_t best = BV_TRY(map(slots));

  if (positions.empty()) return best;
  std::vector<std::optional<BondId>> original = slots;
  std::vector<size_t> pick(positions.size());
  for (size_t k = 0; k < pick.size(); ++k) pick[k] = k;
  while (std::next_permutation(pick.begin(), pick.end())) {
    bool same_kinds = true;
    for (size_t k = 0; k < pick.size() && same_kinds; ++k) same_kinds = kinds[pick[k]] == kinds[k];
    if (!same_kinds) continue;
    for (size_t k = 0; k < pick.size(); ++k) slots[positions[k]] = original[positions[pick[k]]];
    const uint32_t number = BV_TRY(map(slots));

    if (number != 0 && (best == 0 || number < best)) best = number;
  }
  slots = std::move(original);
  return best;
}

// The permutation of a non-tetrahedral centre's neighbours as written.
std::expected<void, SmilesError> record_output_permutation(const WriterRows& rows,
                                                           const TraversalState& traversal, size_t a,
                                                           size_t first_atom, CentreLists& lists,
                                                           StereoWorkTables& work) {
  const model::Atom& atom = rows.atoms[a];
  const ChiralTag tag = atom.properties.chiral_tag;
  auto stored = atom_chiral_permutation(atom);
  if (!stored) return std::unexpected(std::move(stored).error());
  output_order(rows, traversal, a, lists.order);
  lists.slots.clear();
  for (uint32_t b : lists.order) lists.slots.emplace_back(BondId(b));
  stereo::parser_stereo_order::insert_empty_ligand_slots(lists.slots, tag, a == first_atom);
  uint32_t permutation = 0;
  if (*stored > 0) {
    lists.incident.clear();
    for (const auto& e : rows.neighbors(a)) lists.incident.push_back(e.bond);
    permutation = BV_TRY(smallest_equivalent_permutation(rows, a, static_cast<uint32_t>(*stored), tag,
                                                         lists.incident, lists.slots));
  }
  work.out_permutation[a] = permutation;
  work.parity[a] = 0;
  return {};
}

// Each stack item's place in the output; direction marks of single bonds are
// cleared here, to be set afresh for the double bonds they configure.
void record_visit_orders(WriterRows& rows, std::span<const TraversalStackItem> stack,
                         StereoWorkTables& work) {
  for (size_t pos = 0; pos < stack.size(); ++pos) {
    const TraversalStackItem& item = stack[pos];
    if (item.kind == TraversalStackItem::Atom) {
      work.atom_visit_orders[item.item] = pos + 1;
    } else if (item.kind == TraversalStackItem::Bond) {
      work.bond_visit_orders[item.item] = pos + 1;
      const BondDirection d = rows.direction(item.item);
      if (d == BondDirection::EndDownRight || d == BondDirection::EndUpRight) {
        rows.set_direction(item.item, BondDirection::None);
      }
    }
  }
}

// A centre of a ring-stereo list sets the tags of its partners written after
// it, relative to its own. With `relative` the first one written is always
// counter-clockwise, one form for both mirror images of the relation; that
// form is canonical only when the walk starts where the ranks say, so any
// other walk writes the first one's own configuration, keeping the
// molecule's.
std::expected<void, SmilesError> adjust_ring_stereo_partners(WriterRows& rows, size_t a,
                                                             const model::properties::PropertyValue& list,
                                                             bool relative, StereoWorkTables& work) {
  if (list.kind() != model::PropertyValueKind::IntVector) {
    return std::unexpected(SmilesError::PropertyKind{
        model::properties::PropertyValueError{model::PropertyValueKind::IntVector, list.kind()}});
  }
  if (!work.ring_stereo_adjusted[a]) {
    if (relative && !work.ring_stereo_written_as_stands(a)) {
      rows.edit_atoms()[a].properties.chiral_tag = ChiralTag::TetrahedralCcw;
    } else if (work.parity[a]) {
      invert(rows.edit_atoms()[a]);
    }
    work.ring_stereo_adjusted[a] = 1;
  }
  const std::vector<int32_t> partners = std::get<std::vector<int32_t>>(list.payload());
  for (int32_t entry : partners) {
    if (entry == 0) {
      return std::unexpected(
          SmilesError::WriterCanonicalInvariant{"invalid source ring stereo neighbor index"});
    }
    const auto n = static_cast<size_t>(std::llabs(static_cast<int64_t>(entry)) - 1);
    if (n >= rows.atoms.size()) {
      return std::unexpected(
          SmilesError::TraversalStateIndex{"ringStereoChemAdjusted", n, rows.atoms.size()});
    }
    if (work.ring_stereo_adjusted[n] || work.atom_visit_orders[n] <= work.atom_visit_orders[a]) continue;
    model::Atom& partner = rows.edit_atoms()[n];
    partner.properties.chiral_tag = rows.atoms[a].properties.chiral_tag;
    if (entry < 0) invert(partner);
    if (work.parity[a] != work.parity[n]) invert(partner);
    work.ring_stereo_adjusted[n] = 1;
  }
  return {};
}

// The stereo group of an atom: from the caller's map, else from the atom's
// own property.
std::expected<std::optional<size_t>, SmilesError> stereo_group_of(const model::Atom& atom, size_t a,
                                                                  const std::map<size_t, size_t>& group_map) {
  if (auto it = group_map.find(a); it != group_map.end()) return it->second;
  if (const model::properties::PropertyValue* g = atom.properties.props.get("_stereoGroup")) {
    auto read = model::properties::property_numeric::as_usize(*g);
    if (!read) return std::unexpected(SmilesError::WriterULong{std::move(read).error()});
    return static_cast<size_t>(*read);
  }
  return std::nullopt;
}

// Re-expresses one centre's tag for the order its neighbours are written in.
std::expected<void, SmilesError> apply_output_order(WriterRows& rows, size_t a, bool relative_ring_stereo,
                                                    StereoWorkTables& work) {
  model::Atom& atom = rows.edit_atoms()[a];
  if (const model::properties::PropertyValue* v = atom.properties.props.get("_ringStereoAtoms")) {
    return adjust_ring_stereo_partners(rows, a, *v, relative_ring_stereo, work);
  }
  if (is_tetrahedral(atom.properties.chiral_tag)) {
    if (work.parity[a]) invert(atom);
  } else if (is_non_tetrahedral(atom.properties.chiral_tag) && work.out_permutation[a] != 0) {
    if (auto r = atom.properties.props.insert(
            "_chiralPermutation", model::properties::PropertyValue::from_uint(work.out_permutation[a]));
        !r) {
      return std::unexpected(SmilesError::AtomProperty{model::properties::AtomPropertyError::EmptyKey{}});
    }
  }
  return {};
}

// A tetrahedral centre of the walk whose written tag the text shows.
bool is_written_centre(const WriterRows& rows, const StereoWorkTables& work, size_t a) {
  const model::Atom& atom = rows.atoms[a];
  return is_tetrahedral(atom.properties.chiral_tag) && work.atom_visit_orders[a] != 0 &&
         !has_broken_chirality(atom);
}

// The ring-stereo set of `member` as the walk writes it: its first written
// atom, which gives its tag to the others, then those others.
std::expected<JointInversion, SmilesError> ring_stereo_set(const WriterRows& rows,
                                                           const StereoWorkTables& work, size_t member) {
  auto partners = [&](size_t a) -> std::expected<std::vector<RingStereoEntry>, SmilesError> {
    const model::properties::PropertyValue* list = rows.atoms[a].properties.props.get("_ringStereoAtoms");
    if (list == nullptr) return std::vector<RingStereoEntry>{};
    return decode_ring_stereo_atoms(*list, rows.atoms.size());
  };
  size_t first = member;
  for (const RingStereoEntry& e : BV_TRY(partners(member))) {
    const bool listed = rows.atoms[e.atom].properties.props.contains("_ringStereoAtoms");
    if (is_written_centre(rows, work, e.atom) && listed &&
        work.atom_visit_orders[e.atom] < work.atom_visit_orders[first]) {
      first = e.atom;
    }
  }
  JointInversion set{{first}};
  for (const RingStereoEntry& e : BV_TRY(partners(first))) {
    const bool after = work.atom_visit_orders[e.atom] > work.atom_visit_orders[first];
    if (is_written_centre(rows, work, e.atom) && after) {
      set.atoms.push_back(e.atom);
    }
  }
  return set;
}

// Whether inverting the atoms of ring-stereo set `set` alone may name
// another molecule under some reading of the groups: inverting them is the
// same molecule when the ring paths between them are alike, and a group
// member on those paths or on what hangs from them (anything reached from
// the ring without passing a set atom) can make them unlike. A set of more
// than two atoms is the same molecule inverted by a symmetry that moves its
// atoms, which may take a group's members to atoms outside the group: with
// the group read the other way the inverted set names the mirror image.
// Only what the walk writes counts: a member a fragment leaves out, or
// reaches by a bond it leaves out, shows no configuration that could make
// the written paths unlike.
bool set_read_by_groups(const WriterRows& rows, const TraversalState& traversal, const StereoWorkTables& work,
                        const JointInversion& set, std::span<const size_t> group_members) {
  std::vector<size_t> in_set(set.atoms.begin(), set.atoms.end());
  std::sort(in_set.begin(), in_set.end());
  const auto is_set_atom = [&](size_t a) { return std::binary_search(in_set.begin(), in_set.end(), a); };
  const auto is_member = [&](size_t a) {
    return std::binary_search(group_members.begin(), group_members.end(), a);
  };
  const auto written = [&](const auto& e) {
    const bool bond_in_play = !traversal.bonds_in_play || e.bond.value >= traversal.bonds_in_play->size() ||
                              (*traversal.bonds_in_play)[e.bond.value] != 0;
    return bond_in_play && work.atom_visit_orders[e.neighbor.value] != 0 && !is_set_atom(e.neighbor.value);
  };
  if (set.atoms.size() > 2 && std::any_of(set.atoms.begin(), set.atoms.end(), is_member)) return true;
  std::vector<size_t> stack;
  std::unordered_set<size_t> seen;
  for (size_t a : set.atoms) {
    for (const auto& e : rows.neighbors(a)) {
      if (e.bond.value < traversal.ring_bonds.size() && traversal.ring_bonds[e.bond.value] && written(e)) {
        stack.push_back(e.neighbor.value);
      }
    }
  }
  while (!stack.empty()) {
    const size_t a = stack.back();
    stack.pop_back();
    if (!seen.insert(a).second) continue;
    if (is_member(a)) return true;
    for (const auto& e : rows.neighbors(a)) {
      if (written(e)) stack.push_back(e.neighbor.value);
    }
  }
  return false;
}

// Marks the ring-stereo sets of the walk that `set_read_by_groups` finds:
// they are written as they stand.
std::expected<void, SmilesError> mark_sets_read_by_groups(const WriterRows& rows,
                                                          const TraversalState& traversal,
                                                          std::span<const TraversalStackItem> stack,
                                                          StereoWorkTables& work) {
  std::vector<size_t> members;
  for (const model::StereoGroup& group : rows.stereo_groups) {
    if (!model::is_relative_configuration(group.kind)) continue;
    for (AtomId a : group.atoms) {
      if (a.value < rows.atoms.size() && is_written_centre(rows, work, a.value)) members.push_back(a.value);
    }
  }
  if (members.empty()) return {};
  std::sort(members.begin(), members.end());
  for (const TraversalStackItem& item : stack) {
    if (item.kind != TraversalStackItem::Atom) continue;
    const auto a = static_cast<size_t>(item.item);
    if (!is_written_centre(rows, work, a) || !rows.atoms[a].properties.props.contains("_ringStereoAtoms")) {
      continue;
    }
    const JointInversion set = BV_TRY(ring_stereo_set(rows, work, a));
    if (set.atoms.front() != a || !set_read_by_groups(rows, traversal, work, set, members)) continue;
    for (size_t x : set.atoms) work.ring_stereo_as_stands[x] = 1;
  }
  return {};
}

// Reads each "or" and "and" group the walk holds in its canonical form
// (`groups_to_invert`) and inverts the groups read the other way. With
// `relative` the ring-stereo sets are written in one form for both readings
// of their relation, so they take part in the choice.
std::expected<void, SmilesError> read_stereo_groups(WriterRows& rows, const TraversalState& traversal,
                                                    std::span<const TraversalStackItem> stack,
                                                    size_t first_atom,
                                                    const std::map<size_t, size_t>& stereo_group_map,
                                                    bool relative, CentreLists& lists,
                                                    StereoWorkTables& work) {
  std::vector<size_t> found;
  for (const TraversalStackItem& item : stack) {
    if (item.kind != TraversalStackItem::Atom) continue;
    const auto a = static_cast<size_t>(item.item);
    const model::Atom& atom = rows.atoms[a];
    if (atom.properties.chiral_tag == ChiralTag::Unspecified) continue;
    const std::optional<size_t> group = BV_TRY(stereo_group_of(atom, a, stereo_group_map));
    if (group && *group < rows.stereo_groups.size()) found.push_back(*group);
  }
  if (found.empty()) return {};
  std::sort(found.begin(), found.end());
  found.erase(std::unique(found.begin(), found.end()), found.end());

  // Each group by its written members, in the order of its list (by rank
  // when canonical); the groups in the order their first members are written.
  std::vector<std::pair<size_t, JointInversion>> read;
  for (size_t g : found) {
    JointInversion members;
    for (AtomId m : rows.stereo_groups[g].atoms) {
      if (m.value >= rows.atoms.size()) {
        return std::unexpected(
            SmilesError::TraversalStateIndex{"stereoGroupAtom", m.value, rows.atoms.size()});
      }
      if (is_written_centre(rows, work, m.value)) members.atoms.push_back(m.value);
    }
    if (!members.atoms.empty()) read.emplace_back(g, std::move(members));
  }
  std::sort(read.begin(), read.end(), [&](const auto& x, const auto& y) {
    return work.atom_visit_orders[x.second.atoms.front()] < work.atom_visit_orders[y.second.atoms.front()];
  });
  std::vector<JointInversion> groups;
  for (auto& [g, members] : read) groups.push_back(members);

  std::vector<JointInversion> sets;
  if (relative) {
    std::vector<size_t> firsts;
    for (const JointInversion& group : groups) {
      for (size_t a : group.atoms) {
        if (!rows.atoms[a].properties.props.contains("_ringStereoAtoms")) continue;
        JointInversion set = BV_TRY(ring_stereo_set(rows, work, a));
        if (work.ring_stereo_as_stands[set.atoms.front()]) continue;
        if (std::find(firsts.begin(), firsts.end(), set.atoms.front()) != firsts.end()) continue;
        firsts.push_back(set.atoms.front());
        sets.push_back(std::move(set));
      }
    }
  }
  auto note_written = [&](const JointInversion& inversion) {
    for (size_t a : inversion.atoms) {
      const bool stored_clockwise = rows.atoms[a].properties.chiral_tag == ChiralTag::TetrahedralCw;
      work.written_clockwise[a] = stored_clockwise != (work.parity[a] != 0);
    }
  };
  for (const JointInversion& group : groups) note_written(group);
  for (const JointInversion& set : sets) note_written(set);

  const std::vector<uint8_t> invert =
      groups_to_invert(groups, sets, work.written_clockwise, work.atom_visit_orders);
  for (size_t k = 0; k < read.size(); ++k) {
    if (!invert[k]) continue;
    const model::StereoGroup& group = rows.stereo_groups[read[k].first];
    BV_TRY(invert_stereo_group(rows, group.atoms, group.bonds));
    // A permutation-numbered member's written number follows its new one.
    for (AtomId m : group.atoms) {
      const model::Atom& atom = rows.atoms[m.value];
      if (is_non_tetrahedral(atom.properties.chiral_tag) && work.atom_visit_orders[m.value] != 0 &&
          !has_broken_chirality(atom)) {
        BV_TRY(record_output_permutation(rows, traversal, m.value, first_atom, lists, work));
      }
    }
  }
  return {};
}

}  // namespace

bool has_bond_left_out(const WriterRows& rows, size_t atom, std::span<const uint8_t> bonds_in_play) {
  const auto row = rows.neighbors(atom);
  return std::any_of(row.begin(), row.end(), [&](const auto& e) { return !bonds_in_play[e.bond.value]; });
}

std::expected<void, SmilesError> canonicalize_fragment_stereo(
    WriterRows& rows, const valence::ValenceCache& valences, std::span<const TraversalStackItem> stack,
    const TraversalState& traversal, std::span<const size_t> fragment, bool isomeric_smiles,
    bool relative_ring_stereo, const std::map<size_t, size_t>& stereo_group_map, CentreTest& centre_test,
    StereoWorkTables& work, std::span<const uint8_t> bonds_in_play) {
  if (stack.empty() || stack.front().kind != TraversalStackItem::Atom) {
    return std::unexpected(
        SmilesError::WriterCanonicalInvariant{"Empty or corrupted stack. First element should be an atom."});
  }
  const size_t first_atom = static_cast<size_t>(stack.front().item);

  // Only a tagged atom of the fragment re-expresses a tag, its own or its
  // partners'; most fragments with double-bond marks have none.
  bool any_tagged = false;
  CentreLists lists;
  if (isomeric_smiles) {
    for (size_t a : fragment) {
      const model::Atom& atom = rows.atoms[a];
      const ChiralTag tag = atom.properties.chiral_tag;
      if (tag == ChiralTag::Unspecified) continue;
      any_tagged = true;
      if (!bonds_in_play.empty() && !has_broken_chirality(atom)) {
        if (has_bond_left_out(rows, a, bonds_in_play)) {
          if (auto r = rows.edit_atoms()[a].properties.props.insert(
                  "_brokenChirality", model::properties::PropertyValue::from_bool(true));
              !r) {
            return std::unexpected(
                SmilesError::AtomProperty{model::properties::AtomPropertyError::EmptyKey{}});
          }
        }
      }
      if (has_broken_chirality(rows.atoms[a])) continue;
      if (is_tetrahedral(tag)) {
        BV_TRY(record_tetrahedral_parity(rows, valences, traversal, a, first_atom, centre_test, lists, work));
      } else if (is_non_tetrahedral(tag)) {
        BV_TRY(record_output_permutation(rows, traversal, a, first_atom, lists, work));
      }
    }
  }

  record_visit_orders(rows, stack, work);
  const direction::VisitOrders visits{work.atom_visit_orders, work.bond_visit_orders};
  direction::assign_double_bond_directions(rows, stack, visits, work.directions);

  if (isomeric_smiles && any_tagged) {
    if (!rows.stereo_groups.empty()) {
      work.size_group_tables(rows.atoms.size());
      if (relative_ring_stereo) BV_TRY(mark_sets_read_by_groups(rows, traversal, stack, work));
      BV_TRY(read_stereo_groups(rows, traversal, stack, first_atom, stereo_group_map, relative_ring_stereo,
                                lists, work));
    }
    for (const TraversalStackItem& item : stack) {
      if (item.kind != TraversalStackItem::Atom) continue;
      const size_t a = static_cast<size_t>(item.item);
      if (rows.atoms[a].properties.chiral_tag == ChiralTag::Unspecified ||
          has_broken_chirality(rows.atoms[a]))
        continue;
      BV_TRY(apply_output_order(rows, a, relative_ring_stereo, work));
    }
  }

  direction::clear_directions_near_plain_double_bonds(rows, stack, visits, work.directions);
  direction::finalize_bond_directions(rows, stack, work.directions);
  return {};
}

}  // namespace brevantis::smiles::writer
