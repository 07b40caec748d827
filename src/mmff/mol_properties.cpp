/*
 * Turns a topology into MMFF atom types, formal charges and partial charges, with later stages
 * reading what earlier ones stored. The factory works on a clone: it kekulizes when needed,
 * obtains rings, perceives aromaticity, counts valences, types heavy atoms, then hydrogens, and
 * finally spreads charge. Types are shared state: hydrogen typing, formal charges and bond types
 * read them from one vector indexed like the topology's atoms, and partial charges read formal
 * charges as well. An atom left at type 0 stops the work before charges.
 */
#include "mmff/mol_properties.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

#include "aromaticity/aromaticity_errors.hpp"
#include "aromaticity/aromaticity_mmff94.hpp"
#include "diagnostics/try.hpp"
#include "elements/element.hpp"
#include "kekulize/kekulize.hpp"
#include "kekulize/kekulize_errors.hpp"
#include "mmff/param_lookup.hpp"
#include "mmff/typing.hpp"
#include "rings/ring_errors.hpp"
#include "rings/ring_families.hpp"
#include "valence/valence.hpp"
#include "valence/valence_errors.hpp"

namespace brevantis::mmff {
namespace {

constexpr uint8_t kH = 1, kC = 6, kN = 7, kO = 8, kSi = 14, kP = 15, kS = 16;

MmffMolPropertiesError out_of_range(size_t index, size_t atoms) {
  return MmffMolPropertiesError::AtomIndexOutOfRange{index, atoms};
}

bool one_of(uint8_t type, std::initializer_list<uint8_t> set) {
  return std::find(set.begin(), set.end(), type) != set.end();
}

// The type of a hydrogen bonded to an oxygen of type 6: acid, enol,
// phosphorus- or sulfur-bound hydroxyl, or plain alcohol.
uint8_t hydroxyl_hydrogen_type(const model::TopologyBlock& t, size_t oxygen) {
  // The flags are gathered over all neighbours and ranked at the end, so the order of the
  // neighbour list has no effect on the result.
  bool enol = false, acid = false, p = false, s = false;
  for (const AdjacencyEntry& ex : t.adjacency().neighbors(oxygen)) {
    const size_t x = ex.neighbor.value;
    const uint8_t xe = t.atoms()[x].element;
    if (xe == kC) {
      for (const AdjacencyEntry& ey : t.adjacency().neighbors(x)) {
        const size_t y = ey.neighbor.value;
        if (y == oxygen) continue;
        const uint8_t ye = t.atoms()[y].element;
        const model::BondOrder o = t.bonds()[ey.bond.value].order;
        // C=C and C=N both count. Aromatic order is accepted beside Double so that a phenol gets
        // the same answer whether or not its ring is written with alternating bonds.
        if ((ye == kC || ye == kN) && (o == model::BondOrder::Double || o == model::BondOrder::Aromatic)) enol = true;
        if (ye == kO && o == model::BondOrder::Double) acid = true;
      }
    } else if (xe == kP) {
      p = true;
    } else if (xe == kS) {
      s = true;
    }
  }
  // Acid or phosphorus outranks enol, and enol outranks sulfur. Acetic acid has a C=O on the
  // carbon and gives 24, phenol gives 29, and methanol sets no flag and gives 21.
  return acid || p ? 24 : enol ? 29 : s ? 33 : 21;
}

// The last neighbour whose element has a rule decides.
uint8_t hydrogen_type(const model::TopologyBlock& t, const std::vector<MmffAtomProperties>& atoms, size_t h) {
  // Stays 0 when no neighbour has a rule, as for a hydrogen bonded to another hydrogen; that 0
  // makes the whole molecule invalid in new_.
  uint8_t type = 0;
  for (const AdjacencyEntry& e : t.adjacency().neighbors(h)) {
    const size_t n = e.neighbor.value;
    const uint8_t nt = atoms[n].atom_type;
    switch (t.atoms()[n].element) {
      case kC:
      case kSi:
        type = 5;
        break;
      case kN:
        // The nitrogen's own type picks the hydrogen's, so heavy atoms must be typed before this
        // runs; a nitrogen still at 0 would silently give 28.
        type = one_of(nt, {8, 39, 62, 67, 68})               ? 23
               : nt == 9                                      ? 27
               : one_of(nt, {34, 54, 55, 56, 58, 81}) ? 36
                                                              : 28;
        break;
      case kO:
        type = nt == 49 ? 50 : nt == 51 ? 52 : nt == 70 ? 31 : nt == 6 ? hydroxyl_hydrogen_type(t, n) : 21;
        break;
      case kP:
      case kS:
        type = 71;
        break;
      default:
        break;
    }
  }
  return type;
}

// Terminal oxygens and sulfurs share the negative charge of their group.
double terminal_os_charge(const model::TopologyBlock& t, const std::vector<MmffAtomProperties>& atoms, size_t atom) {
  // The first neighbour that meets a rule decides. A terminal atom asking for its charge is itself
  // among those counted in n_os, because it is not skipped around the centre.
  for (const AdjacencyEntry& ec : t.adjacency().neighbors(atom)) {
    const size_t c = ec.neighbor.value;
    size_t n_os = 0, n_n = 0;
    for (const AdjacencyEntry& ey : t.adjacency().neighbors(c)) {
      const size_t y = ey.neighbor.value;
      const uint8_t ye = t.atoms()[y].element;
      const size_t degree = t.adjacency().neighbors(y).size();
      if ((ye == kO || ye == kS) && degree == 1) ++n_os;
      if (ye == kN && degree == 2 && !t.atoms()[y].properties.is_aromatic) ++n_n;
    }
    const double os = static_cast<double>(n_os);
    const uint8_t ct = atoms[c].atom_type;
    const uint8_t ce = t.atoms()[c].element;
    // One terminal atom takes a full -1; several share the charge with one of them counted as
    // neutral. A carboxylate has os = 2, so each oxygen gets -(2 - 1) / 2 = -0.5.
    if (ce == kC && n_os > 0) return n_os == 1 ? -1.0 : -(os - 1.0) / os;
    if (ct == 18 && n_os > 0) {
      // Two of the m atoms count as neutral and the remaining charge is divided over the terminal
      // atoms. A sulfonate has m = 3 and os = 3, giving -1/3 each; a sulfone has m = 2, giving 0.
      // On sulfur with two terminal atoms and one such nitrogen, the nitrogen is left out, which
      // also gives 0.
      const size_t m = (ce == kS && n_os == 2 && n_n == 1) ? n_os : n_os + n_n;
      return m == 2 ? 0.0 : -(static_cast<double>(m) - 2.0) / os;
    }
    // A lone terminal atom is neutral here, unlike on carbon. Four of them, as in phosphate, get
    // -(4 - 1) / 4 = -0.75 each.
    if ((ct == 25 || ct == 73) && n_os > 0) return n_os == 1 ? 0.0 : -(os - 1.0) / os;
    // Exactly three are required, as in nitrate; a nitro group with two matches no rule here and
    // its oxygens stay at 0.
    if (ct == 45 && n_os == 3) return -1.0 / 3.0;
    if (ct == 77 && n_os > 0) return -1.0 / os;
  }
  return 0.0;
}

// Must list the same types as the cation case in assign_formal_charges: a type missing here would
// read a charge of 0 there.
bool shares_cation(uint8_t type) { return type == 55 || type == 56 || type == 81; }

// Each group of cationic nitrogens joined through a central carbon (types 57
// and 80) shares the group's total charge evenly. The groups are found once,
// each by one walk, so large molecules stay linear.
std::vector<double> shared_cation_charges(const model::TopologyBlock& t, const std::vector<MmffAtomProperties>& atoms) {
  std::vector<double> charge(atoms.size(), 0.0);
  std::vector<uint8_t> seen(atoms.size(), 0);
  std::vector<size_t> group;
  for (size_t start = 0; start < atoms.size(); ++start) {
    if (!shares_cation(atoms[start].atom_type) || seen[start] != 0) continue;
    group.assign(1, start);
    seen[start] = 1;
    double sum = 0.0;
    // The group doubles as the queue of the walk. It grows while it is read, so the size is tested
    // anew on each pass and members are reached by index, which survives a reallocation by
    // push_back.
    for (size_t g = 0; g < group.size(); ++g) {
      const size_t a = group[g];
      sum += t.atoms()[a].properties.formal_charge;
      for (const AdjacencyEntry& ex : t.adjacency().neighbors(a)) {
        const size_t x = ex.neighbor.value;
        if (atoms[x].atom_type != 57 && atoms[x].atom_type != 80) continue;
        for (const AdjacencyEntry& ey : t.adjacency().neighbors(x)) {
          const size_t y = ey.neighbor.value;
          if (!shares_cation(atoms[y].atom_type) || seen[y] != 0) continue;
          // Marked when queued rather than when visited, so a nitrogen reachable through two
          // centres is added, and its charge summed, once.
          seen[y] = 1;
          group.push_back(y);
        }
      }
    }
    // In guanidinium three nitrogens hold +1 in total, so each gets 1/3 whichever of them carries
    // the charge in the topology. The group contains at least its start, so the divisor is not
    // zero.
    for (size_t a : group) charge[a] = sum / static_cast<double>(group.size());
  }
  return charge;
}

// Derives charges from the types; the topology's own formal charges enter only through the shared
// cation groups. Types without a case get 0. The types must be final, because some cases also read
// those of neighbours or ring members.
void assign_formal_charges(const model::TopologyBlock& t, const rings::RingInfo& rings,
                           std::vector<MmffAtomProperties>& atoms) {
  const std::vector<double> cation = shared_cation_charges(t, atoms);
  for (size_t i = 0; i < atoms.size(); ++i) {
    double q = 0.0;
    switch (atoms[i].atom_type) {
      case 34: case 49: case 51: case 54: case 58: case 92: case 93: case 94: case 97:
        q = 1.0;
        break;
      case 35: case 62: case 89: case 90: case 91:
        q = -1.0;
        break;
      case 87: case 95: case 96: case 98: case 99:
        q = 2.0;
        break;
      case 88:
        q = 3.0;
        break;
      case 32: case 72:
        q = terminal_os_charge(t, atoms, i);
        break;
      case 55: case 56: case 81:
        q = cation[i];
        break;
      case 61:
        for (const AdjacencyEntry& e : t.adjacency().neighbors(i)) {
          if (atoms[e.neighbor.value].atom_type == 42) q = 1.0;
        }
        break;
      case 76: {
        // A charge of -1 is split over the type 76 atoms of the first ring listed for the atom:
        // four of them get -0.25 each. The atom counts itself, so k is at least 1, and an atom in
        // no ring keeps 0.
        const auto ring_ids = rings.atom_rings_of(i);
        if (ring_ids.empty()) break;
        const auto ring = rings.atom_rings[ring_ids[0]];
        const auto k = std::count_if(ring.begin(), ring.end(), [&](size_t a) { return atoms[a].atom_type == 76; });
        q = -1.0 / static_cast<double>(k);
        break;
      }
      default:
        break;
    }
    atoms[i].formal_charge = q;
  }
}

std::expected<void, MmffMolPropertiesError> assign_partial_charges(const model::TopologyBlock& t,
                                                                   std::vector<MmffAtomProperties>& atoms,
                                                                   const MmffPropTable& prop,
                                                                   const MmffPbciTable& pbci,
                                                                   const MmffBondChargeTable& chg) {
  auto pbci_row = [&](uint8_t type) -> std::expected<MmffPbciRow, MmffMolPropertiesError> {
    // Type n is stored at index n - 1, so 0 has to be refused before the subtraction.
    if (type == 0 || type > pbci.rows.size())
      return std::unexpected(MmffMolPropertiesError::AtomTypePbciMissing{type});
    return pbci.rows[type - 1];
  };
  for (size_t i = 0; i < atoms.size(); ++i) {
    const uint8_t ti = atoms[i].atom_type;
    const MmffPropRow* row = params::find_row(prop, ti);
    if (!row) return std::unexpected(MmffMolPropertiesError::AtomTypePropertiesMissing{ti});
    const MmffPbciRow own = BV_TRY(pbci_row(ti));
    const double crd = row->crd;
    const double u = own.fcadj;
    // A working copy: the stored formal charges stay unchanged because other atoms read them
    // below, which keeps the result independent of atom order.
    double q0 = atoms[i].formal_charge;
    const auto nbrs = t.adjacency().neighbors(i);
    // With fcadj at zero the atom instead takes half of each negative neighbour's charge, divided
    // by that neighbour's bond count. A neighbour at -1 with two bonds adds -0.25.
    if (std::abs(u) < 1e-10) {
      for (const AdjacencyEntry& e : nbrs) {
        const size_t k = e.neighbor.value;
        const double qk = atoms[k].formal_charge;
        if (qk < 0.0) q0 += qk / (2.0 * static_cast<double>(t.adjacency().neighbors(k).size()));
      }
    }
    // Each positive neighbour pushes a type 62 atom further down by half its charge: beside a +1,
    // a q0 of -1 becomes -1.5.
    if (ti == 62) {
      for (const AdjacencyEntry& e : nbrs) {
        const double qk = atoms[e.neighbor.value].formal_charge;
        if (qk > 0.0) q0 -= 0.5 * qk;
      }
    }
    double sw = 0.0;
    double sq = 0.0;
    for (const AdjacencyEntry& e : nbrs) {
      const size_t k = e.neighbor.value;
      const uint8_t tk = atoms[k].atom_type;
      const uint8_t bt = BV_TRY(MmffMolProperties::bond_type(atoms, t.bonds()[e.bond.value], prop));
      // The table is searched with the lower type first, so one row serves both directions. The
      // higher type gains the increment and the lower type loses it, so the two ends of a bond
      // between different types cancel.
      const uint8_t lo = std::min(ti, tk);
      const uint8_t hi = std::max(ti, tk);
      if (const double* bci = params::find_row(chg, lo, hi, bt)) {
        sw += ti > tk ? *bci : -*bci;
      } else {
        // Without a row the increment is the difference of the two pbci values, which also changes
        // sign when seen from the other end.
        sw += own.pbci - BV_TRY(pbci_row(tk)).pbci;
      }
      sq += atoms[k].formal_charge;
    }
    // The atom gives up crd * u of its own charge and takes u of each neighbour's formal charge.
    // With crd 1 and u 0.5, an atom at -1 beside a neutral one has -0.5 before the bond
    // increments.
    atoms[i].partial_charge = (1.0 - crd * u) * q0 + u * sq + sw;
  }
  return {};
}

}  // namespace

MmffMolPropertiesError table_error(const MmffParamParseError& e) {
  return MmffMolPropertiesError::Params{MmffParamsError::Table{e}};
}

std::expected<MmffMolProperties, MmffMolPropertiesError> MmffMolProperties::new_(const model::TopologyBlock& topology,
                                                                                 bool already_sanitized,
                                                                                 std::string_view variant,
                                                                                 const rings::RingInfo* ring_info) {
  // The name is checked before any work on the molecule, so an unknown variant is reported ahead
  // of every chemical error.
  const auto chosen = mmff_variant_from_text(variant);
  if (!chosen) return std::unexpected(MmffMolPropertiesError::UnknownVariant{std::string(variant)});
  MmffMolProperties out;
  out.mmff94s_ = *chosen == MmffVariant::Mmff94s;

  model::TopologyBlock work = topology.clone();
  const auto& atoms_in = work.atoms();
  const bool aromatic =
      std::any_of(atoms_in.begin(), atoms_in.end(), [](const model::Atom& a) { return a.properties.is_aromatic; });
  // The test looks at atom flags, not bond orders: without a flagged atom this step is skipped
  // even for input that is not sanitized.
  if (!already_sanitized && aromatic) {
    kekulize::KekulizeParams kp;
    kp.max_backtracks = 100;
    kp.mark_atoms_bonds = true;
    kp.canonical = true;
    auto kekulized = kekulize::kekulize(work, kp, std::nullopt);
    if (!kekulized) return std::unexpected(MmffMolPropertiesError::Kekulize{std::move(kekulized).error()});
    work = std::move(kekulized->topology);
  }

  if (ring_info == nullptr) {
    auto found = rings::ring_info_with_families(work, false);
    if (!found) return std::unexpected(MmffMolPropertiesError::RingFinding{std::move(found).error()});
    out.ring_info_ = std::move(*found);
  } else {
    out.ring_info_ = *ring_info;
    const size_t ra = ring_info->atom_members.size();
    const size_t rb = ring_info->bond_members.size();
    // Atoms added since the rings were perceived (hydrogens) are in no ring.
    if (ring_info->initialized && (ra < work.atom_count() || rb < work.bond_count()) && ra <= work.atom_count() &&
        rb <= work.bond_count()) {
      out.ring_info_.resize_members(work.atom_count(), work.bond_count());
    }
  }

  auto perceived = aromaticity::assign_mmff94_aromaticity(work, out.ring_info_, std::nullopt, true);
  if (!perceived) return std::unexpected(MmffMolPropertiesError::Aromaticity{std::move(perceived).error()});
  out.topology_ = std::move(perceived->topology);
  out.aromatic_ring_count_ = perceived->aromatic_ring_count;

  // Counted on the topology that aromaticity returned, because the typer reads that topology and
  // these counts together.
  auto valences = valence::update_property_cache_strict(out.topology_);
  if (!valences) return std::unexpected(MmffMolPropertiesError::Valence{std::move(valences).error()});

  const model::TopologyBlock& t = out.topology_;
  out.atoms_.assign(t.atom_count(), MmffAtomProperties{});
  for (size_t a = 0; a < t.atom_count(); ++a) {
    if (t.atoms()[a].element == kH) continue;
    out.atoms_[a].atom_type = BV_TRY(mol_properties::assign_mmff_atom_types(
        t, out.ring_info_, valences->explicit_valence, valences->implicit_hydrogens, a));
  }
  // A separate pass, since hydrogen_type reads the neighbour's type: in a single pass, a hydrogen
  // listed before its nitrogen would see 0.
  for (size_t a = 0; a < t.atom_count(); ++a) {
    if (t.atoms()[a].element == kH) out.atoms_[a].atom_type = hydrogen_type(t, out.atoms_, a);
  }
  out.valid_ = std::all_of(out.atoms_.begin(), out.atoms_.end(),
                           [](const MmffAtomProperties& p) { return p.atom_type != 0; });
  // Leaving here keeps type 0 out of the charge tables, where it would be an error. A molecule
  // without atoms counts as valid, as all_of holds for an empty range.
  if (!out.valid_) return out;

  const auto& prop = params::mmff_prop_table();
  if (!prop) return std::unexpected(table_error(prop.error()));
  const auto& pbci = params::mmff_pbci_table();
  if (!pbci) return std::unexpected(table_error(pbci.error()));
  const auto& chg = params::mmff_bond_charge_table();
  if (!chg) return std::unexpected(table_error(chg.error()));
  assign_formal_charges(t, out.ring_info_, out.atoms_);
  BV_TRY(assign_partial_charges(t, out.atoms_, *prop, *pbci, *chg));
  return out;
}

std::optional<MmffMolPropertiesError> MmffMolProperties::untyped_atom() const {
  const auto untyped = [](const MmffAtomProperties& p) { return p.atom_type == 0; };
  const auto first = std::find_if(atoms_.begin(), atoms_.end(), untyped);
  if (first == atoms_.end()) return std::nullopt;
  const auto atom = static_cast<size_t>(first - atoms_.begin());
  const auto symbol = elements::vocabulary::element_symbol(topology_.atoms()[atom].element);
  // Counting can start at the first hit because nothing before it is untyped. Types 1, 0, 5, 0
  // report atom 1 with a count of 2.
  return MmffMolPropertiesError::UntypedAtom{
      atom, std::string(symbol.value_or("?")),
      static_cast<size_t>(std::count_if(first, atoms_.end(), untyped))};
}

std::expected<uint8_t, MmffMolPropertiesError> MmffMolProperties::atom_type(size_t atom) const {
  if (atom >= atoms_.size()) return std::unexpected(out_of_range(atom, atoms_.size()));
  return atoms_[atom].atom_type;
}

std::expected<std::string, MmffMolPropertiesError> MmffMolProperties::atom_symbol(size_t atom) const {
  const uint8_t type = BV_TRY(atom_type(atom));
  const auto& defs = params::mmff_definition_table();
  if (!defs) return std::unexpected(table_error(defs.error()));
  // Indexed by the type itself, with 0 included, unlike the pbci rows, which are shifted by one.
  return defs->symbols[type];
}

std::expected<double, MmffMolPropertiesError> MmffMolProperties::formal_charge(size_t atom) const {
  if (atom >= atoms_.size()) return std::unexpected(out_of_range(atom, atoms_.size()));
  return atoms_[atom].formal_charge;
}

std::expected<double, MmffMolPropertiesError> MmffMolProperties::partial_charge(size_t atom) const {
  if (atom >= atoms_.size()) return std::unexpected(out_of_range(atom, atoms_.size()));
  return atoms_[atom].partial_charge;
}

// Takes the atoms and the table as arguments so that assign_partial_charges can call it while the
// object is still being built. Types must already be set, since an end whose type has no property
// row is an error.
std::expected<uint8_t, MmffMolPropertiesError> MmffMolProperties::bond_type(std::span<const MmffAtomProperties> atoms,
                                                                            const model::Bond& bond,
                                                                            const MmffPropTable& prop) {
  const MmffPropRow* rows[2];
  const size_t ends[2] = {bond.begin.value, bond.end.value};
  for (size_t n = 0; n < 2; ++n) {
    if (ends[n] >= atoms.size()) return std::unexpected(out_of_range(ends[n], atoms.size()));
    rows[n] = params::find_row(prop, atoms[ends[n]].atom_type);
    if (!rows[n]) return std::unexpected(MmffMolPropertiesError::AtomTypePropertiesMissing{atoms[ends[n]].atom_type});
  }
  const bool single = bond.order == model::BondOrder::Single;
  const bool sbmb = rows[0]->sbmb != 0 && rows[1]->sbmb != 0;
  const bool arom = rows[0]->arom != 0 && rows[1]->arom != 0;
  // The two ends must share the same property: sbmb on one and arom on the other gives 0. The bond
  // between the rings of biphenyl is single with arom at both ends, so it gives 1.
  return single && (sbmb || arom) ? 1 : 0;
}

}  // namespace brevantis::mmff
