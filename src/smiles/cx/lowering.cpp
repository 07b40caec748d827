/*
 * Applies parsed CX extension records to a molecule that is held as loose parts. The entry point
 * first refuses query-only records, then moves the topology rows into a shared working state,
 * applies the records one by one in the given order and assembles the topology again. Each record
 * type has its own lowering step, which edits atoms, bonds, stereo groups, conformers or
 * properties in that state and stops at the first failure. Steps that turn a bond round rebuild
 * the adjacency before they return, because later steps read neighbours from it. Record order
 * matters: a wedge, for example, sees the bond orders that earlier records set.
 */
#include "smiles/cx/lowering.hpp"

#include <algorithm>
#include <cmath>
#include <string>

#include "diagnostics/try.hpp"
#include "model/properties/property_errors.hpp"
#include "model/properties/property_numeric.hpp"
#include "model/properties/property_string.hpp"
#include "smiles/cx/lowering_state.hpp"
#include "smiles/cx/parse.hpp"

namespace brevantis::smiles::cx {

using detail::Lowering;
using model::properties::PropertyValue;

namespace {

// Atom labels that stand for query atoms. The comparison is exact, so "Pol_p" and "Mod_p" are not
// caught here and are handled as dummy atoms by `lower_labels`.
constexpr std::string_view kQueryLabels[] = {"M_p", "X_p", "Q_e", "AH_p", "MH_p", "QH_p", "XH_p", "star_e"};

// Looks through all records before anything is changed and reports the first one that only a query
// could hold. Absent label entries are passed over.
std::expected<void, SmilesError> preflight(std::span<const CxRecord> records) {
  for (const auto& rec : records) {
    if (const auto* labels = std::get_if<AtomLabels>(&rec)) {
      for (const auto& e : labels->entries) {
        if (e && std::find(std::begin(kQueryLabels), std::end(kQueryLabels), *e) != std::end(kQueryLabels)) {
          return std::unexpected(SmilesError::UnsupportedCx{
              "CX special query-atom labels require a QueryGraph and are not representable in a concrete "
              "Molecule"});
        }
      }
    } else if (std::holds_alternative<Unsaturation>(rec)) {
      return std::unexpected(SmilesError::UnsupportedCx{
          "CX atom-query records require a QueryGraph and are not representable in a concrete Molecule"});
    } else if (std::holds_alternative<RingBondCounts>(rec)) {
      return std::unexpected(
          SmilesError::UnsupportedCx{"CX ring-bond query records require a QueryGraph and are not "
                                     "representable in a concrete Molecule"});
    } else if (std::holds_alternative<SubstitutionCounts>(rec)) {
      return std::unexpected(SmilesError::UnsupportedCx{
          "CX substitution query records require a QueryGraph and are not representable in a concrete "
          "Molecule"});
    }
  }
  return {};
}

// Stores a property on an atom and turns a refused insert into the error type this stage returns.
// `set_bond` and `set_molecule` do the same for their own stores, so that callers can pass the
// failure straight on.
std::expected<void, SmilesError> set_atom(model::Atom& atom, std::string_view key, PropertyValue value) {
  auto r = atom.properties.props.insert(key, std::move(value));
  if (!r)
    return std::unexpected(SmilesError::AtomProperty{model::properties::to_atom_property_error(r.error())});
  return {};
}

std::expected<void, SmilesError> set_bond(model::Bond& bond, std::string_view key, PropertyValue value) {
  auto r = bond.properties.insert(key, std::move(value));
  if (!r)
    return std::unexpected(SmilesError::BondProperty{model::properties::to_bond_property_error(r.error())});
  return {};
}

std::expected<void, SmilesError> set_molecule(MoleculeParts& parts, std::string_view key,
                                              PropertyValue value) {
  auto r = parts.properties.props.insert(key, std::move(value));
  if (!r) return std::unexpected(SmilesError::MoleculeProperty{r.error()});
  return {};
}

// The bond a text-order bond number names: ring bonds carry their number,
// every other bond sits at its number less the ring bonds numbered before it.
std::expected<std::optional<size_t>, SmilesError> resolve_bond(const Lowering& l, uint64_t i) {
  // Counts the ring bonds numbered below `i`. With ring bonds numbered 2 and 6, number 6 returns
  // the ring bond itself, while number 5 has one ring bond below it and gives position 4.
  uint64_t below = 0;
  for (size_t b = 0; b < l.m(); ++b) {
    const auto* v = l.bonds[b].properties.get("_cxsmilesBondIdx");
    if (!v) continue;
    // A ring number that cannot be read as an unsigned 32-bit value is an error, unlike a number
    // that matches no bond, which gives an empty result.
    auto idx = model::properties::property_numeric::as_u32(*v);
    if (!idx) return std::unexpected(SmilesError::WriterNumeric{std::move(idx).error()});
    if (*idx == i) return std::optional<size_t>(b);
    if (*idx < i) ++below;
  }
  // The position is computed in 32 bits, so larger numbers are turned away before the cast, and
  // the result must lie inside the bond list.
  if (i <= UINT32_MAX && static_cast<uint32_t>(i - below) < l.m()) {
    return std::optional<size_t>(static_cast<uint32_t>(i - below));
  }
  return std::optional<size_t>();
}

// Adds one conformer with a point for every atom. Atoms whose row is absent or missing stay at the
// origin, and rows beyond the last atom are ignored.
std::expected<void, SmilesError> lower_coordinates(Lowering& l, const Coordinates& rec) {
  if (l.n() > UINT32_MAX) {
    return std::unexpected(SmilesError::Syntax{0, "CX atom count exceeds source unsigned32 domain"});
  }
  model::Conformer3D conformer;
  conformer.id = rec.ordinal;
  conformer.coordinates.assign(l.n(), model::Point3D{0.0, 0.0, 0.0});
  bool deep = false;
  for (size_t k = 0; k < rec.rows.size() && k < l.n(); ++k) {
    const auto& row = rec.rows[k];
    if (!row.present) continue;
    conformer.coordinates[k] = {row.x, row.y, row.z};
    if (std::fabs(row.z) > 0.001) deep = true;
  }
  // The conformer counts as 3D only if the record says so and at least one atom has a z beyond
  // 0.001 either way. A record flagged 3D whose z values are all 0.0005 is therefore marked as
  // flat, though it is still stored in the 3D list.
  conformer.is_3d = rec.is_3d && deep;
  auto& block = l.parts.coordinates;
  // The order list is created on first use from the conformers already there: one 2D and two 3D
  // conformers give TwoD, ThreeD, ThreeD. This has to happen before the new conformer is stored,
  // or it would be counted here and again by the push below.
  if (!block.source_conformer_order) {
    std::vector<model::CoordinateDimension> order(block.conformers_2d.size(),
                                                  model::CoordinateDimension::TwoD);
    order.insert(order.end(), block.conformers_3d.size(), model::CoordinateDimension::ThreeD);
    block.source_conformer_order = std::move(order);
  }
  block.source_conformer_order->push_back(model::CoordinateDimension::ThreeD);
  block.conformers_3d.push_back(std::move(conformer));
  return {};
}

// Entries match atoms by position. Absent or empty entries still use up their position but leave
// the atom as it is, and entries past the last atom are ignored.
std::expected<void, SmilesError> lower_labels(Lowering& l, const AtomLabels& rec) {
  for (size_t k = 0; k < rec.entries.size() && k < l.n(); ++k) {
    const auto& e = rec.entries[k];
    if (!e || e->empty()) continue;
    auto& atom = l.atoms[k];
    if (*e == "Mod_p" || *e == "Pol_p") {
      // The mark names the dummy atom's kind; it is no label of its own and
      // replaces one an earlier label field gave the atom.
      BV_TRY(set_atom(atom, "dummyLabel", PropertyValue::from_str(std::string_view(*e).substr(0, 3))));
      auto removed = atom.properties.props.remove("atomLabel");
      if (!removed)
        return std::unexpected(
            SmilesError::AtomProperty{model::properties::to_atom_property_error(removed.error())});
    } else {
      BV_TRY(set_atom(atom, "atomLabel", PropertyValue::from_str(*e)));
    }
  }
  return {};
}

// Positions work as in `lower_labels`: an absent or empty entry skips its atom without shifting
// the ones after it.
std::expected<void, SmilesError> lower_values(Lowering& l, const AtomValues& rec) {
  for (size_t k = 0; k < rec.entries.size() && k < l.n(); ++k) {
    const auto& e = rec.entries[k];
    if (e && !e->empty()) BV_TRY(set_atom(l.atoms[k], "molFileValue", PropertyValue::from_str(*e)));
  }
  return {};
}

std::expected<void, SmilesError> lower_atom_properties(Lowering& l, const AtomProperties& rec) {
  for (const auto& item : rec.items) {
    // An item with an empty name, an empty value or an atom outside the molecule is dropped
    // without an error.
    if (item.name.empty() || item.value.empty() || item.atom >= l.n()) continue;
    BV_TRY(set_atom(l.atoms[item.atom], item.name, PropertyValue::from_str(item.value)));
  }
  return {};
}

// Sets the listed bonds to dative (kind 0) or hydrogen (any other kind). Pairs with an atom or
// bond number out of range are skipped, but a number in range that finds no bond, or a bond that
// does not touch the atom, fails the record.
std::expected<void, SmilesError> lower_coordinate_bonds(Lowering& l, const CoordinateBonds& rec) {
  const auto order = rec.kind == 0 ? model::BondOrder::Dative : model::BondOrder::Hydrogen;
  for (const auto& [atom, i] : rec.pairs) {
    if (atom >= l.n() || i >= l.m()) continue;
    const auto b = BV_TRY(resolve_bond(l, i));
    if (b && *b >= l.m()) return l.fail({detail::LoweringFailure::Kind::BondIndex, atom, i, {}});
    if (!b || (l.bonds[*b].begin.value != atom && l.bonds[*b].end.value != atom)) {
      write_stderr_line("BOND NOT FOUND! " + std::to_string(i) + " involving atom " + std::to_string(atom));
      return l.fail({detail::LoweringFailure::Kind::BondAtomMismatch, atom, i, {}});
    }
    auto& bond = l.bonds[*b];
    bond.order = order;
    // The atom named in the pair becomes the begin atom, which gives the bond its direction.
    if (bond.end.value == atom) std::swap(bond.begin, bond.end);
  }
  // Begin and end atoms may have changed places, so the adjacency is built again for the records
  // that follow.
  l.rebuild_adjacency();
  return {};
}

// Changes only the bond order and leaves the end atoms alone. Numbers at or above the bond count
// are skipped.
std::expected<void, SmilesError> lower_zero_bonds(Lowering& l, const ZeroBonds& rec) {
  for (const uint64_t i : rec.bonds) {
    if (i >= l.m()) continue;
    const auto b = BV_TRY(resolve_bond(l, i));
    if (!b) {
      write_stderr_line("bond " + std::to_string(i) + " not found, cannot mark as zero order bond.");
      return l.fail({detail::LoweringFailure::Kind::BondIndex, 0, i, {}});
    }
    if (*b >= l.m()) return l.fail({detail::LoweringFailure::Kind::BondIndex, 0, i, {}});
    l.bonds[*b].order = model::BondOrder::Zero;
  }
  return {};
}

// Hands the atoms of one stereo group to the tracker, which works on the shared group list. Atoms
// outside the molecule are left out, and a record with none left adds no group.
std::expected<void, SmilesError> lower_enhanced_stereo(Lowering& l, const EnhancedStereo& rec) {
  std::vector<AtomId> atoms;
  for (const uint64_t a : rec.atoms) {
    if (a < l.n()) atoms.push_back(AtomId(a));
  }
  if (atoms.empty()) return {};
  std::optional<model::PropertyValueKind> tracker_kind;
  // The tracker is told what kind of value "_sgTracker" holds, or nothing when the molecule has no
  // such property.
  if (const auto* v = l.parts.properties.props.get("_sgTracker")) tracker_kind = v->kind();
  auto added = l.stereo_tracker.add_atoms(l.stereo_groups, tracker_kind,
                                          static_cast<model::StereoGroupKind>(rec.kind), rec.number, atoms);
  if (!added) {
    const auto& e = added.error();
    // This one failure keeps its own error type; all others are passed on as message text.
    if (const auto* dup = e.get<model::StereoGroupMergeError::StereoGroup>())
      return std::unexpected(SmilesError::StereoGroup{dup->_0});
    return std::unexpected(SmilesError::Model{e.message()});
  }
  return {};
}

// Collects all link nodes of the record into one text property. The text is stored only after the
// loop, so a record that fails writes nothing, and neither does one whose atoms are all out of
// range.
std::expected<void, SmilesError> lower_link_nodes(Lowering& l, const LinkNodes& rec) {
  std::string text;
  for (const auto& item : rec.items) {
    if (item.atom >= l.n()) continue;
    uint64_t outer1 = item.bond_atom1, outer2 = item.bond_atom2;
    // When the outer atoms are left out they are taken from the neighbours, which is only clear if
    // the atom has exactly two. They are used in adjacency order.
    if (!item.has_bonds) {
      const auto row = l.adjacency.neighbors(item.atom);
      if (row.size() != 2)
        return l.fail({detail::LoweringFailure::Kind::Rule, 0, 0,
                       "CX link-node atom " + std::to_string(item.atom) + " has degree " +
                           std::to_string(row.size()) + ", expected two when outer atoms are omitted"});
      outer1 = row[0].neighbor.value;
      outer2 = row[1].neighbor.value;
    }
    // The range is checked on the 64-bit values before 1 is added to the atom indices below.
    for (const uint64_t v : {item.atom, outer1, outer2, item.min, item.max}) {
      if (v > UINT32_MAX)
        return l.fail({detail::LoweringFailure::Kind::Rule, 0, 0,
                       "CX link-node integer exceeds the source unsigned range"});
    }
    // Entries are joined with a bar, and atoms change from 0-based to 1-based. Atom 1 between
    // atoms 0 and 2, repeated 1 to 3 times, becomes "1 3 2 2 1 2 3": minimum, maximum, the number
    // of bonds, then the two atom pairs.
    if (!text.empty()) text += '|';
    text += std::to_string(item.min) + " " + std::to_string(item.max) + " 2 " +
            std::to_string(item.atom + 1) + " " + std::to_string(outer1 + 1) + " " +
            std::to_string(item.atom + 1) + " " + std::to_string(outer2 + 1);
  }
  if (!text.empty()) BV_TRY(set_molecule(l.parts, "_molLinkNodes", PropertyValue::from_str(text)));
  return {};
}

// Records the possible attachment atoms on the single bond of each centre. A centre with no bond
// or with several fails the record, since there would be no one bond to carry the list.
std::expected<void, SmilesError> lower_variable_attachments(Lowering& l, const VariableAttachments& rec) {
  for (const auto& item : rec.items) {
    if (item.center >= l.n()) continue;
    const auto row = l.adjacency.neighbors(item.center);
    if (row.size() != 1) {
      write_stderr_line("position variation bond to atom with more than one bond");
      return l.fail({detail::LoweringFailure::Kind::Rule, 0, 0,
                     "position variation bond to atom with more than one bond"});
    }
    std::string list;
    size_t count = 0;
    for (const uint64_t a : item.atoms) {
      // Only atoms inside the molecule are listed and counted. In a molecule of 10 atoms, the
      // indices 2, 3 and 40 give "(2 3 4)": two atoms, numbered 3 and 4 from 1. With none left the
      // text is "(0)".
      if (a >= l.n()) continue;
      if (count++) list += ' ';
      list += std::to_string(a + 1);
    }
    const std::string text = count ? "(" + std::to_string(count) + " " + list + ")" : "(0)";
    auto& bond = l.bonds[row[0].bond.value];
    BV_TRY(set_bond(bond, "_MolFileBondEndPts", PropertyValue::from_str(text)));
    BV_TRY(set_bond(bond, "_MolFileBondAttach", PropertyValue::from_str("ANY")));
  }
  return {};
}

// Draws wedge, hash or wavy marks on bonds, each starting at the atom named with it. A mark is
// read from the begin atom, so the bond is turned round first when the named atom is its end.
std::expected<void, SmilesError> lower_wedges(Lowering& l, const Wedges& rec) {
  for (const auto& item : rec.items) {
    if (item.atom >= l.n() || item.bond >= l.m()) continue;
    const auto b = BV_TRY(resolve_bond(l, item.bond));
    if (!b) {
      write_stderr_line("bond " + std::to_string(item.bond) + " not found, wedge from atom " +
                        std::to_string(item.atom) + " cannot be applied.");
      return l.fail({detail::LoweringFailure::Kind::BondIndex, item.atom, item.bond, {}});
    }
    if (*b >= l.m()) return l.fail({detail::LoweringFailure::Kind::BondIndex, item.atom, item.bond, {}});
    auto& bond = l.bonds[*b];
    // The property set further down also serves as the sign that a bond is already marked. It
    // stays on the bond, so a second mark fails even if it comes from a later record.
    if (bond.properties.contains("_MolFileBondCfg")) {
      write_stderr_line("w block attempts to set wedging on bond " + std::to_string(*b) + " more than once.");
      return l.fail({detail::LoweringFailure::Kind::Rule, 0, 0,
                     "w block attempts to set wedging on bond " + std::to_string(*b) + " more than once."});
    }
    if (bond.begin.value != item.atom && bond.end.value != item.atom) {
      write_stderr_line("atom " + std::to_string(item.atom) + " is not associated with bond " +
                        std::to_string(item.bond) + "(" + std::to_string(bond.begin.value) + "-" +
                        std::to_string(bond.end.value) + ") in w block");
      return l.fail({detail::LoweringFailure::Kind::WedgeAtomMismatch, item.atom, item.bond, {}});
    }
    // The slash direction from the SMILES text is saved here because the wedge direction
    // overwrites the same field below.
    const model::BondDirection text_mark = bond.direction;
    const bool reversed = bond.end.value == item.atom;
    if (reversed) std::swap(bond.begin, bond.end);
    BV_TRY(set_bond(bond, "_MolFileBondCfg", PropertyValue::from_uint(item.cfg)));
    // Uses the bond order as it is now. A bond that an earlier record made dative, hydrogen or
    // zero still gets its mark, but keeps no slash direction and asks for no stereo detection.
    const bool single = bond.order == model::BondOrder::Single || bond.order == model::BondOrder::Aromatic;
    // A wedge or hash would lose the slash mark that the text gave the bond, so the mark is kept
    // as a bond property. For example, EndUpRight on a reversed bond is kept as EndDownRight, and
    // on an unreversed bond as it is.
    if (single && item.direction != 0 &&
        (text_mark == model::BondDirection::EndUpRight || text_mark == model::BondDirection::EndDownRight)) {
      // Seen from the new begin atom, a reversed bond's mark points the other way.
      const bool up = (text_mark == model::BondDirection::EndUpRight) != reversed;
      const auto kept = up ? model::BondDirection::EndUpRight : model::BondDirection::EndDownRight;
      BV_TRY(
          set_bond(bond, kWedgedBondEndDirectionKey, PropertyValue::from_uint(static_cast<uint8_t>(kept))));
    }
    // Values other than 1 and 2, including 0 for a wavy bond, give an unknown direction.
    bond.direction = item.direction == 1   ? model::BondDirection::BeginWedge
                     : item.direction == 2 ? model::BondDirection::BeginDash
                                           : model::BondDirection::Unknown;
    if (single) {
      // A wavy bond states that the configuration is unknown, so the chiral tag of its atom is
      // cleared and bond stereo is to be detected again. A wedge or hash asks for atom stereo
      // detection instead. These properties are only requests; no detection runs here.
      if (item.direction == 0) {
        l.atoms[item.atom].properties.chiral_tag = model::ChiralTag::Unspecified;
        BV_TRY(set_molecule(l.parts, "_needsDetectBondStereo", PropertyValue::from_int(1)));
      } else {
        BV_TRY(set_molecule(l.parts, "_needsDetectAtomStereo", PropertyValue::from_int(1)));
      }
    }
  }
  // Needed for the same reason as after coordinate bonds: some bonds may have been turned round.
  l.rebuild_adjacency();
  return {};
}

// The smallest-numbered neighbour of `atom` other than `other`, if any.
std::optional<AtomId> lowest_other_neighbour(const Lowering& l, AtomId atom, AtomId other) {
  // Stays empty when `other` is the only neighbour, which the caller takes to mean that this end
  // of the bond has no reference atom.
  std::optional<AtomId> best;
  for (const auto& e : l.adjacency.neighbors(atom)) {
    if (e.neighbor == other) continue;
    if (!best || e.neighbor.value < best->value) best = e.neighbor;
  }
  return best;
}

// Gives the listed bonds an unspecified, cis or trans configuration (kinds 0, 1 and any other).
// The configuration is relative to one reference atom at each end, so the adjacency must be up to
// date.
std::expected<void, SmilesError> lower_double_bond_stereo(Lowering& l, const DoubleBondStereo& rec) {
  const auto stereo = rec.kind == 0   ? model::BondStereo::Any
                      : rec.kind == 1 ? model::BondStereo::Cis
                                      : model::BondStereo::Trans;
  for (const uint64_t i : rec.bonds) {
    if (i >= l.m()) continue;
    const auto b = BV_TRY(resolve_bond(l, i));
    if (!b) {
      write_stderr_line("bond " + std::to_string(i) + " not found, cannot mark as stereo double bond.");
      return l.fail({detail::LoweringFailure::Kind::BondIndex, 0, i, {}});
    }
    if (*b >= l.m()) return l.fail({detail::LoweringFailure::Kind::BondIndex, 0, i, {}});
    auto& bond = l.bonds[*b];
    const auto s0 = lowest_other_neighbour(l, bond.begin, bond.end);
    const auto s1 = lowest_other_neighbour(l, bond.end, bond.begin);
    // A bond with an end that has no further neighbour is left unchanged, since cis and trans have
    // no meaning there.
    if (!s0 || !s1) continue;
    // The first reference atom belongs to the begin side and the second to the end side. If the
    // begin atom also has neighbours 7 and 3, atom 3 is taken.
    bond.stereo_atoms = {*s0, *s1};
    bond.stereo = stereo;
    BV_TRY(set_molecule(l.parts, "_needsDetectBondStereo", PropertyValue::from_int(1)));
  }
  return {};
}

// Sets the radical electron count and replaces any earlier one. Nothing here can fail, and atoms
// out of range are skipped.
void lower_radicals(Lowering& l, const Radicals& rec) {
  for (const auto& item : rec.items) {
    if (item.atom < l.n())
      l.atoms[item.atom].properties.radical_electrons = static_cast<int8_t>(item.electrons);
  }
}

}  // namespace

// Picks the lowering step from the record's type at compile time. The three substance group
// records are handled by the working state itself.
std::expected<void, SmilesError> detail::lower_record(Lowering& l, const CxRecord& record) {
  return std::visit(
      [&](const auto& rec) -> std::expected<void, SmilesError> {
        using R = std::decay_t<decltype(rec)>;
        if constexpr (std::is_same_v<R, Coordinates>) return lower_coordinates(l, rec);
        if constexpr (std::is_same_v<R, AtomLabels>) return lower_labels(l, rec);
        if constexpr (std::is_same_v<R, AtomValues>) return lower_values(l, rec);
        if constexpr (std::is_same_v<R, AtomProperties>) return lower_atom_properties(l, rec);
        if constexpr (std::is_same_v<R, CoordinateBonds>) return lower_coordinate_bonds(l, rec);
        if constexpr (std::is_same_v<R, ZeroBonds>) return lower_zero_bonds(l, rec);
        if constexpr (std::is_same_v<R, EnhancedStereo>) return lower_enhanced_stereo(l, rec);
        if constexpr (std::is_same_v<R, LinkNodes>) return lower_link_nodes(l, rec);
        if constexpr (std::is_same_v<R, VariableAttachments>) return lower_variable_attachments(l, rec);
        if constexpr (std::is_same_v<R, Wedges>) return lower_wedges(l, rec);
        if constexpr (std::is_same_v<R, DoubleBondStereo>) return lower_double_bond_stereo(l, rec);
        // This step returns nothing, so control runs on to the success value at the end.
        if constexpr (std::is_same_v<R, Radicals>) lower_radicals(l, rec);
        if constexpr (std::is_same_v<R, DataSGroup>) return l.data_sgroup(rec);
        if constexpr (std::is_same_v<R, PolymerSGroup>) return l.polymer_sgroup(rec);
        if constexpr (std::is_same_v<R, SGroupHierarchy>) return l.sgroup_hierarchy(rec);
        // Also reached by record types with no branch above, such as the query records, which are
        // then ignored. `lower_cxsmiles_extensions` has already refused those in `preflight`.
        return {};
      },
      record);
}

std::expected<void, SmilesError> lower_cxsmiles_extensions(MoleculeParts& parts,
                                                           std::span<const CxRecord> records,
                                                           std::optional<std::span<const size_t>> offsets,
                                                           size_t& offset_slot) {
  // Runs before the topology is taken apart, so a refused record leaves `parts` and `offset_slot`
  // as they were.
  BV_TRY(preflight(records));
  // The topology is moved out here and put back further down. Nothing in between returns early,
  // because `parts` would then be left without its atoms and bonds.
  auto rows = std::move(parts.topology).into_parts();
  auto adjacency = model::Adjacency::build_valid(rows.atoms.size(), rows.bonds);
  Lowering l{parts,
             std::move(rows.atoms),
             std::move(rows.bonds),
             std::move(rows.substance_groups),
             std::move(rows.stereo_groups),
             std::move(adjacency),
             {},
             0,
             {}};
  std::expected<void, SmilesError> result;
  for (size_t k = 0; k < records.size(); ++k) {
    // Set before the record is lowered, so after a failure the slot holds the offset of the record
    // that failed. Records beyond the end of `offsets` leave the last value in place.
    if (offsets && k < offsets->size()) offset_slot = (*offsets)[k];
    result = detail::lower_record(l, records[k]);
    if (!result) break;
  }
  // The changes made so far stay, also after a failure: the hand-off works
  // on copies when it must undo them.
  l.rebuild_adjacency();
  parts.topology =
      model::TopologyBlock::from_valid_parts(std::move(l.atoms), std::move(l.bonds), std::move(l.adjacency),
                                             std::move(l.sgroups), std::move(l.stereo_groups));
  // The main coordinate dimension is settled only on success. A 3D list with any entry wins over
  // the 2D list, and without conformers the value is left alone.
  if (result) {
    auto& block = parts.coordinates;
    if (!block.conformers_3d.empty()) {
      block.source_coordinate_dim = model::CoordinateDimension::ThreeD;
    } else if (!block.conformers_2d.empty()) {
      block.source_coordinate_dim = model::CoordinateDimension::TwoD;
    }
  }
  return result;
}

}  // namespace brevantis::smiles::cx
