// Formal charges of Mol2 atoms: read from UNITY_ATOM_ATTR, or derived from the
// charged Tripos groups and then guessed from valences.

#include <cmath>
#include <string>

#include "diagnostics/try.hpp"
#include "elements/periodic_table.hpp"
#include "formats/mol2/mol2_read.hpp"
#include "formats/mol2/mol2_text.hpp"
#include "model/adjacency.hpp"
#include "model/bond_order_values.hpp"
#include "model/properties/property_errors.hpp"
#include "model/properties/property_text_errors.hpp"
#include "rings/ring_families.hpp"

namespace brevantis::formats::mol2 {
namespace {

using model::BondOrder;

// Wraps a message as the Parse kind of reader error, so callers can return it from a function with
// any success type.
std::unexpected<Mol2ReadError> parse_failure(std::string message) {
  return std::unexpected<Mol2ReadError>(Mol2ReadError::Parse{std::move(message)});
}

// Looks up the type text that the atom reader stored under this key. An absent value and a value
// that is not text fail with different errors; neither falls back to a default type.
std::expected<std::string_view, Mol2ReadError> tripos_type(const model::Atom& atom) {
  const model::properties::PropertyValue* value = atom.properties.props.get("_TriposAtomType");
  if (value == nullptr) return parse_failure("Missing _TriposAtomType");
  auto text = value->as_string();
  if (!text) return std::unexpected(Mol2ReadError::PropertyString{model::properties::PropertyProjectionError::UnsupportedKind{value->kind()}});
  return (*text)->view();
}

// Clears the bond's aromatic flag together with its order, so the two cannot disagree. The
// aromatic flags of the end atoms are separate, and callers clear those themselves.
void set_bond(model::Bond& bond, BondOrder order) {
  bond.order = order;
  bond.is_aromatic = false;
}

// Expects `atom` to be one of the bond's ends and does not check it: for an atom that is not on
// the bond, the begin index comes back.
size_t other_end(const model::Bond& bond, size_t atom) {
  return bond.begin.index() == atom ? bond.end.index() : bond.begin.index();
}

// The ring membership of the parse state's atoms.
std::expected<rings::RingInfo, Mol2ReadError> state_rings(const Mol2ParseState& state) {
  // Builds the adjacency from the bonds as they stand at the moment of the call, which costs a
  // full ring perception each time. Callers therefore ask for it only when a decision depends on
  // rings.
  auto adjacency = model::Adjacency::build(state.atoms.size(), state.bonds);
  if (!adjacency) return parse_failure(adjacency.error().message());
  auto info = rings::ring_info_with_families_raw(state.atoms.size(), state.bonds, state.bonds.size(), *adjacency);
  if (!info) return parse_failure(info.error().message());
  return std::move(*info);
}

// Hydrogens on nitrogen `atom`; an oxygen neighbour with a single bond
// notes the nitrogen as the one to carry the double bond.
std::expected<uint32_t, Mol2ReadError> count_hydrogen_neighbours(const Mol2ParseState& state, size_t atom,
                                                                 std::optional<size_t>& note) {
  uint32_t count = 0;
  for (const size_t b : state.bond_lists[atom]) {
    if (b >= state.bonds.size()) return parse_failure("index mismatch");
    const size_t other = other_end(state.bonds[b], atom);
    if (other >= state.atoms.size()) return parse_failure("index mismatch");
    if (state.atoms[other].element == 1) ++count;
    // `note` is written but never cleared here, so a caller that passes the same variable for
    // several nitrogens ends up with the last one that matched. An oxygen counts when its bond
    // list has one entry, whatever the order of that bond.
    if (state.atoms[other].element == 8 && state.bond_lists[other].size() == 1) note = atom;
  }
  return count;
}

// Localises the charge of a C.cat carbon: every bond to a nitrogen is made single, then one chosen
// nitrogen gets the double bond and a charge of +1. Two or three nitrogen neighbours are handled;
// with any other number it returns false before changing a bond.
std::expected<bool, Mol2ReadError> cleanup_cation(Mol2ParseState& state, size_t atom, std::vector<bool>& marked) {
  marked[atom] = true;
  std::vector<std::pair<size_t, size_t>> nitrogens;  // (atom, bond)
  for (const size_t b : state.bond_lists[atom]) {
    const size_t other = other_end(state.bonds[b], atom);
    if (state.atoms[other].element == 7) nitrogens.emplace_back(other, b);
  }
  if (nitrogens.size() != 2 && nitrogens.size() != 3) return false;
  size_t chosen = 0;
  // With two nitrogens the choice falls through three tests: a nitrogen bearing a terminal oxygen,
  // then the one with more hydrogens, then the one in more rings. With 2 and 1 hydrogens the first
  // nitrogen is chosen.
  if (nitrogens.size() == 2) {
    std::optional<size_t> note;
    uint32_t hydrogens[2];
    for (size_t i = 0; i < 2; ++i) {
      const auto [n, b] = nitrogens[i];
      set_bond(state.bonds[b], BondOrder::Single);
      state.atoms[n].properties.is_aromatic = false;
      marked[n] = true;
    }
    // Both nitrogens are examined before choosing, because the shared `note` overrides the
    // hydrogen counts. If both bear a terminal oxygen, the second one wins.
    for (size_t i = 0; i < 2; ++i) hydrogens[i] = BV_TRY(count_hydrogen_neighbours(state, nitrogens[i].first, note));
    if (note) {
      chosen = nitrogens[0].first == *note ? 0 : 1;
    } else if (hydrogens[0] != hydrogens[1]) {
      chosen = hydrogens[0] > hydrogens[1] ? 0 : 1;
    } else {
      // Rings are perceived only when the hydrogen counts are equal. If the ring counts are equal
      // as well, the second nitrogen is taken.
      const rings::RingInfo rings = BV_TRY(state_rings(state));
      chosen = rings.num_atom_rings(nitrogens[0].first) > rings.num_atom_rings(nitrogens[1].first) ? 0 : 1;
    }
  } else {
    // With three nitrogens the least substituted one wins. Each neighbour from helium up scores 1,
    // or 2 if it is a C.cat, so this carbon itself adds 2 to every score. Two NH2 groups and one
    // NH-CH3 score 2, 2 and 3, and the strict comparison keeps the first NH2.
    std::optional<size_t> candidate;
    int best = 100;
    for (size_t i = 0; i < 3; ++i) {
      const auto [n, b] = nitrogens[i];
      set_bond(state.bonds[b], BondOrder::Single);
      // A nitrogen already settled by another group has its bond here made single, but it cannot
      // become the candidate, so it does not receive a second double bond and charge.
      if (marked[n]) continue;
      int score = 0;
      for (const size_t nb : state.bond_lists[n]) {
        const model::Atom& neighbour = state.atoms[other_end(state.bonds[nb], n)];
        if (neighbour.element < 2) continue;
        score += BV_TRY(tripos_type(neighbour)) == "C.cat" ? 2 : 1;
      }
      if (score < best) {
        best = score;
        candidate = i;
      }
      state.atoms[n].properties.is_aromatic = false;
      marked[n] = true;
    }
    // Reached with no candidate when all three nitrogens were already marked.
    if (!candidate) return parse_failure("index mismatch");
    chosen = *candidate;
  }
  const auto [n, b] = nitrogens[chosen];
  set_bond(state.bonds[b], BondOrder::Double);
  state.atoms[n].properties.formal_charge = 1;
  state.atoms[atom].properties.is_aromatic = false;
  return true;
}

// Settles a terminal O.co2 oxygen according to the type of the atom it hangs on. An oxygen with
// more or fewer than one bond, or one on a centre other than C.2, S.o2 or P.3, returns false.
std::expected<bool, Mol2ReadError> cleanup_oxygen(Mol2ParseState& state, size_t atom, std::vector<bool>& marked) {
  if (state.bond_lists[atom].size() != 1) return false;
  const size_t b = state.bond_lists[atom].front();
  if (b >= state.bonds.size()) return parse_failure("index mismatch");
  const size_t centre = other_end(state.bonds[b], atom);
  const std::string_view type = BV_TRY(tripos_type(state.atoms[centre]));
  model::AtomProperties& oxygen = state.atoms[atom].properties;
  if (type == "C.2" || type == "S.o2") {
    // The mark on the centre records that one oxygen has already taken the negative charge. In a
    // carboxylate, the first oxygen visited gets a single bond and -1 and marks the carbon; the
    // second finds the mark and gets the double bond.
    if (marked[centre]) {
      set_bond(state.bonds[b], BondOrder::Double);
    } else {
      set_bond(state.bonds[b], BondOrder::Single);
      oxygen.formal_charge = -1;
      state.atoms[centre].properties.is_aromatic = false;
      marked[centre] = true;
    }
    oxygen.is_aromatic = false;
    marked[atom] = true;
    return true;
  }
  if (type != "P.3") return false;
  set_bond(state.bonds[b], BondOrder::Double);
  oxygen.is_aromatic = false;
  // This oxygen has to be marked before the loop over the phosphorus bonds, or the loop would turn
  // its new double bond back into a single one and charge it.
  marked[atom] = true;
  // All other unmarked O.co2 oxygens on the phosphorus are settled in this one visit. With three
  // of them, the first keeps the double bond and the other two become single with -1 each.
  for (const size_t pb : state.bond_lists[centre]) {
    const size_t other = other_end(state.bonds[pb], centre);
    model::Atom& o = state.atoms[other];
    if (marked[other] || o.element != 8 || BV_TRY(tripos_type(o)) != "O.co2") continue;
    set_bond(state.bonds[pb], BondOrder::Single);
    o.properties.formal_charge = -1;
    o.properties.is_aromatic = false;
    marked[other] = true;
  }
  state.atoms[centre].properties.is_aromatic = false;
  marked[centre] = true;
  return true;
}

// Bond-order contribution to the valence of `atom`; none for orders that
// carry no fixed count.
std::expected<double, Mol2ReadError> order_value(const model::Bond& bond, size_t atom) {
  if (auto value = model::bond_valence_contribution(bond.order, bond.end.index() == atom)) return *value;
  // A bond without a fixed contribution fails the whole guess; it is not counted as zero, which
  // would skew the charge computed from the sum.
  return parse_failure("bad bond type " + std::to_string(bond.id.index()));
}

}  // namespace

// Expects `cursor` just after the section header. Each record is a line with an atom number and a
// line count, followed by that many attribute lines, of which only AtomExpr lines can set a
// charge. The text may end between records, but ending inside one is an error.
std::expected<void, Mol2ReadError> read_formal_charges(std::string_view text, size_t cursor, Mol2ParseState& state) {
  auto required_line = [&]() -> std::expected<std::string_view, Mol2ReadError> {
    if (cursor >= text.size()) return parse_failure("premature EOF in readFormalCharges");
    return next_line(text, cursor);
  };
  std::string_view record = BV_TRY(required_line());
  while (true) {
    Tokens tokens(record);
    const std::optional<int32_t> atom = parse_int(tokens.next().value_or(""));
    const std::optional<int32_t> lines = parse_int(tokens.next().value_or(""));
    if (!atom || !lines) return parse_failure("Cannot process mol2 UnityAtomAttr.");
    for (int32_t i = 0; i < *lines; ++i) {
      Tokens attribute(BV_TRY(required_line()));
      if (attribute.next() != "AtomExpr") continue;
      const std::optional<std::string_view> value = attribute.next();
      if (!value) return parse_failure("Cannot process mol2 formal charge.");
      // A value containing '=' is not a plain integer charge, so the line is passed over and not
      // treated as malformed.
      if (value->find('=') != std::string_view::npos) continue;
      const std::optional<int32_t> charge = parse_int(*value);
      // The limits are those of int8_t, so the narrowing cast below cannot change the value.
      if (!charge || *charge < -128 || *charge > 127) return parse_failure("Cannot process mol2 formal charge.");
      if (*atom < 1 || static_cast<size_t>(*atom) > state.atoms.size()) return parse_failure("index mismatch");
      state.atoms[static_cast<size_t>(*atom) - 1].properties.formal_charge = static_cast<int8_t>(*charge);
    }
    if (cursor >= text.size()) return {};
    record = next_line(text, cursor);
    // An empty line, a new section header or a '#' line ends the section. This test applies from
    // the second record on; the first record is parsed unconditionally.
    if (record.empty() || record.front() == '@' || record.front() == '#') return {};
  }
}

// Makes one pass in atom order, with `marked` shared by the helpers so that a group settled from
// one of its atoms is not settled again from another. On false or an error, the changes made so
// far stay in `state`, which should then be discarded.
std::expected<bool, Mol2ReadError> cleanup_substructures(Mol2ParseState& state) {
  std::vector<bool> marked(state.atoms.size(), false);
  for (size_t atom = 0; atom < state.atoms.size(); ++atom) {
    if (marked[atom]) continue;
    const std::string_view type = BV_TRY(tripos_type(state.atoms[atom]));
    bool handled = true;
    if (type == "N.4") {
      state.atoms[atom].properties.formal_charge = 1;
    } else if (type == "C.cat") {
      handled = BV_TRY(cleanup_cation(state, atom, marked));
    } else if (type == "O.co2") {
      handled = BV_TRY(cleanup_oxygen(state, atom, marked));
    }
    if (!handled) return false;
  }
  return true;
}

// Compares each atom's summed bond orders with its listed valences and takes the difference as the
// charge. Carbon and atoms that already carry a charge are skipped, so the group clean-up has to
// run first for its results to hold.
std::expected<void, Mol2ReadError> guess_formal_charges(Mol2ParseState& state) {
  std::optional<rings::RingInfo> rings;
  const elements::PeriodicTable& table = elements::periodic_table::ensure_loaded();
  for (size_t atom = 0; atom < state.atoms.size(); ++atom) {
    model::Atom& a = state.atoms[atom];
    if (a.properties.formal_charge != 0 || a.element == 6) continue;
    double sum = 0;
    uint32_t aromatic_bonds = 0;
    for (const size_t b : state.bond_lists[atom]) {
      sum += BV_TRY(order_value(state.bonds[b], atom));
      if (state.bonds[b].order == BondOrder::Aromatic) ++aromatic_bonds;
    }
    // The valence tables hold integers, so the sum is rounded: 3.0 stays 3, while 4.5 becomes 5.
    const int32_t total = static_cast<int32_t>(std::round(sum + 0.1));
    // Perceived once, at the first atom that gets this far, then reused. The loop may change bond
    // orders later but not which atoms are bonded, so ring membership stays valid.
    if (!rings) rings = BV_TRY(state_rings(state));
    const std::string_view type = BV_TRY(tripos_type(a));
    // Leaves pyrrole-like atoms neutral. With aromatic bonds counted as 1.5, such a nitrogen with
    // one hydrogen sums to 4 and would otherwise be given +1 against a valence of 3.
    if (a.properties.is_aromatic && type.find("ar") == std::string_view::npos &&
        rings->is_atom_in_ring_of_size(atom, 5)) {
      continue;
    }
    // Three aromatic bonds at 1.5 round up to 5, which would look like a surplus on a nitrogen
    // shared by fused rings.
    if (type == "N.ar" && aromatic_bonds == 3) continue;
    const elements::PeriodicTableRow* row = table.find(a.element);
    if (row == nullptr || row->valences.empty()) return parse_failure("Missing valence list");
    const std::vector<int32_t>& v = row->valences;
    // A negative entry stands for "any valence": an atom that may take any
    // valence needs no charge to explain its bonds, so the guess is 0 (a bare
    // metal ion is never given a charge computed from the placeholder).
    int32_t n;
    if (v.front() < 0) {
      n = 0;
    } else if (row->outer_electrons < 4) {
      // For elements with few outer electrons the sign is reversed, since extra bonds mean a
      // negative charge: boron with four single bonds gives 3 - 4 = -1.
      n = v.front() - total;
    } else {
      // Oxygen with one single bond gives 1 - 2 = -1, and nitrogen with four gives 4 - 3 = +1. A
      // shortfall is kept as it is; only a surplus is tried against the higher valences.
      n = total - v.front();
      if (n > 0) {
        for (const int32_t valence : v) {
          if (valence < 0) {
            n = 0;
            break;
          }
          // Stops at the first valence that leaves a surplus of 0 or 1. For valences 2, 4, 6 a
          // total of 4 gives 2, then 0, so no charge. If none fits, the difference from the last
          // entry stands.
          n = total - valence;
          if (n >= 0 && n <= 1) break;
        }
      }
    }
    if (n == 0) continue;
    // Rounded aromatic sums can overstate the difference, so on an aromatic atom a guess of two or
    // more is cut to one, keeping its sign.
    if (a.properties.is_aromatic && std::abs(n) >= 2) {
      a.properties.formal_charge = n > 0 ? 1 : -1;
    } else {
      if (n < -128 || n > 127) return parse_failure("formal charge out of range");
      a.properties.formal_charge = static_cast<int8_t>(n);
    }
    // Recognises a nitro group drawn with two N=O bonds, where the total is 5 and the surplus over
    // 3 is 2. The second oxygen's bond becomes single and the charges +1 and -1.
    if (total == 5 && n == 2 && a.element == 7) {
      std::vector<size_t> double_oxygens;  // bonds
      for (const size_t b : state.bond_lists[atom]) {
        if (b >= state.bonds.size()) return parse_failure("index mismatch");
        const model::Bond& bond = state.bonds[b];
        if (bond.order == BondOrder::Double && state.atoms[other_end(bond, atom)].element == 8) {
          double_oxygens.push_back(b);
        }
      }
      if (double_oxygens.size() == 2) {
        model::Bond& second = state.bonds[double_oxygens[1]];
        second.order = BondOrder::Single;
        a.properties.formal_charge = 1;
        // The result does not depend on atom order: an oxygen visited earlier was left neutral and
        // is overwritten here, and one visited later is skipped because its charge is no longer
        // zero.
        state.atoms[other_end(second, atom)].properties.formal_charge = -1;
      }
    }
  }
  return {};
}

}  // namespace brevantis::formats::mol2
