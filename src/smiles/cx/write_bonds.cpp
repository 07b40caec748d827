// The wedge field and the ring double-bond fields.

#include <map>
#include <utility>

#include "model/properties/property_numeric.hpp"
#include "smiles/cx/fields.hpp"
#include "smiles/cx/output.hpp"
#include "stereo/wedges/wedge_state.hpp"

namespace brevantis::smiles::cx {

namespace {

// Builds two bond-related text fields: wedge, hash and wavy marks, and the cis, trans or unknown
// state of ring double bonds. Both writers walk the bonds in output order and name atoms and bonds
// by written position, so a bond's number is its index in the order passed in, not its id. Stored
// stereo refers to atom ids, so each writer counts how often written order disagrees with it and
// flips the result when the count is odd. They share no state and return an empty string when
// nothing qualifies.
enum class WedgeKind : uint8_t { None, Wedge, Hash, Wavy };

WedgeKind kind_of(model::BondDirection d) {
  switch (d) {
    case model::BondDirection::BeginWedge:
      return WedgeKind::Wedge;
    case model::BondDirection::BeginDash:
      return WedgeKind::Hash;
    case model::BondDirection::Unknown:
      return WedgeKind::Wavy;
    default:
      return WedgeKind::None;
  }
}

bool is_atropisomer(model::BondStereo s) {
  return s == model::BondStereo::AtropCw || s == model::BondStereo::AtropCcw;
}

}  // namespace

// The mark comes from the first source that has one: an atropisomer entry in `wedges`, the bond's
// own direction, a chiral entry in `wedges`, then the `_MolFileBondCfg` property. A bond adds at
// most one item, and a failing direction or number ends the call with an error instead of a
// partial field.
std::expected<std::string, SmilesError> write_bond_configuration(
    const model::TopologyBlock& topology, std::span<const size_t> atom_order,
    std::span<const size_t> bond_order, bool has_coordinates, bool atropisomer_only, const WedgeMap& wedges,
    const stereo::atropisomer::ConformerChoice& conformer, std::span<const uint8_t> unstated) {
  const auto position = invert_output_order(atom_order, topology.atom_count());
  // Centres that carry a drawn mark keep it; the others take the chosen bond.
  auto drawn_from = [&](AtomId centre) {
    for (const auto& e : topology.adjacency().neighbors(centre)) {
      const auto& x = topology.bonds()[e.bond.value];
      // A mark belongs to the atom its bond begins at, so a wedge that merely ends at the centre
      // doesn't count.
      if (x.begin == centre &&
          (x.direction == model::BondDirection::BeginWedge || x.direction == model::BondDirection::BeginDash))
        return true;
    }
    return false;
  };
  // The map sorts its labels, so the output order is fixed: `w`, then `wD`, then `wU`. Within a
  // label, items keep the bond output order.
  std::map<std::string, std::vector<std::string>> groups;
  for (size_t i = 0; i < bond_order.size(); ++i) {
    const auto& b = topology.bonds()[bond_order[i]];
    if (b.order != model::BondOrder::Single && b.order != model::BondOrder::Aromatic) continue;
    WedgeKind kind = kind_of(b.direction);
    AtomId start = b.begin;
    // An atropisomer entry replaces both the drawn direction and the start atom, because its mark
    // may begin at either end of the bond.
    if (const auto it = wedges.find(b.id); it != wedges.end() && it->second.is_atropisomer()) {
      const auto& mark = std::get<stereo::atropisomer::WedgeInfo::Atropisomer>(it->second.var);
      kind = kind_of(mark.direction);
      start = mark.begin;
    } else if (it != wedges.end() && kind == WedgeKind::None && !atropisomer_only) {
      const AtomId centre = std::get<stereo::atropisomer::WedgeInfo::Chiral>(it->second.var).centre;
      if (!drawn_from(centre)) {
        auto d = stereo::wedges::wedge_direction_from_centre(topology, b.id.value, centre, conformer);
        if (!d) return std::unexpected(SmilesError::WriterStereo{d.error().message()});
        kind = kind_of(*d);
        start = centre;
      }
    }
    // This stands ahead of the property lookup, so in atropisomer-only mode `_MolFileBondCfg` is
    // never consulted.
    if (atropisomer_only && kind == WedgeKind::None) continue;
    bool write = false;
    if (kind == WedgeKind::Wedge || kind == WedgeKind::Hash) {
      std::optional<BondId> axis;
      for (const auto& e : topology.adjacency().neighbors(start)) {
        // The bond itself is passed over: the axis has to be another bond at the start atom. The
        // first one found is used.
        if (e.bond != b.id && is_atropisomer(topology.bonds()[e.bond.value].stereo)) {
          axis = e.bond;
          break;
        }
      }
      if (!axis) {
        // With no axis the mark describes an ordinary centre and is written only beside
        // coordinates.
        write = !atropisomer_only && has_coordinates;
      } else if (has_coordinates) {
        write = true;
      } else {
        // Without coordinates a mark next to an axis is read against the
        // written order of the axis ends and of the far side's neighbours.
        // The axis's stereo refers to those neighbours by atom index, the
        // reader by written position: where the two orders differ, the
        // mark's sense turns.
        const auto& x = topology.bonds()[axis->value];
        unsigned parity = 0;
        // An atom that isn't written sorts behind all written ones, since no real position reaches
        // the order's size.
        const auto pos = [&](AtomId a) { return position[a.value].value_or(atom_order.size()); };
        if (pos(x.begin) > pos(x.end)) ++parity;
        const AtomId far = x.begin == start ? x.end : x.begin;
        std::vector<AtomId> others;
        for (const auto& e : topology.adjacency().neighbors(far)) {
          if (e.bond != x.id) others.push_back(e.neighbor);
        }
        // Two far neighbours are put in atom id order first, so the next test sees whether written
        // order disagrees with it. Example: axis ends written at 4 and 2 add one; far atoms 5 and
        // 7 written at 0 and 1 add nothing; the parity is 1 and a wedge becomes a hash.
        if (others.size() == 2 && others[1] < others[0]) std::swap(others[0], others[1]);
        if (others.size() == 2 && pos(others[0]) > pos(others[1])) ++parity;
        if (parity % 2) kind = kind == WedgeKind::Wedge ? WedgeKind::Hash : WedgeKind::Wedge;
        write = true;
      }
    } else if (kind == WedgeKind::Wavy) {
      write = !atropisomer_only;
    } else if (const auto* cfg = b.properties.get("_MolFileBondCfg")) {
      auto n = model::properties::property_numeric::as_u32(*cfg);
      if (!n) return std::unexpected(SmilesError::WriterNumeric{std::move(n).error()});
      // 1 and 3 give wedge and hash, which need coordinates; 2 gives a wavy mark, which doesn't.
      // Other values leave the bond unmarked.
      if (*n == 1 || *n == 3) {
        kind = *n == 1 ? WedgeKind::Wedge : WedgeKind::Hash;
        write = has_coordinates;
      } else if (*n == 2) {
        kind = WedgeKind::Wavy;
        write = true;
      }
    }
    // A bond with no mark of its own gets one only from the wedge selection
    // for chiral centres, which hands its choices in `wedges`.
    if (!write || !position[start.value]) continue;
    // A centre the text states no configuration of gets no mark either.
    if (start.value < unstated.size() && unstated[start.value] != 0) continue;
    const std::string label = kind == WedgeKind::Wavy ? "w" : kind == WedgeKind::Hash ? "wD" : "wU";
    // A wedge from the atom at position 3 along bond 5 becomes `3.5` under `wU`.
    groups[label].push_back(std::to_string(*position[start.value]) + "." + std::to_string(i));
  }
  std::string out;
  for (const auto& [label, items] : groups) {
    if (!out.empty()) out += ',';
    out += label + ":";
    for (size_t k = 0; k < items.size(); ++k) out += (k ? "," : "") + items[k];
  }
  return out;
}

std::string write_ring_double_bond_stereo(const model::TopologyBlock& topology,
                                          std::span<const size_t> atom_order,
                                          std::span<const size_t> bond_order, const rings::RingInfo& rings) {
  const auto position = invert_output_order(atom_order, topology.atom_count());
  const auto pos = [&](AtomId a) { return position[a.value].value_or(atom_order.size()); };
  std::vector<size_t> cis, trans, unknown;
  for (size_t i = 0; i < bond_order.size(); ++i) {
    const auto& b = topology.bonds()[bond_order[i]];
    if (b.order != model::BondOrder::Double && b.order != model::BondOrder::Aromatic) continue;
    // The smallest ring decides: a bond shared by a six- and a ten-membered ring is skipped.
    if (rings.num_bond_rings(b.id.value) == 0 || rings.min_bond_ring_size(b.id.value) < 8) continue;
    if (b.stereo == model::BondStereo::Any) {
      unknown.push_back(i);
      continue;
    }
    if ((b.stereo != model::BondStereo::Cis && b.stereo != model::BondStereo::Trans) ||
        b.stereo_atoms.size() != 2)
      continue;
    unsigned parity = 0;
    const std::pair<AtomId, AtomId> sides[] = {{b.begin, b.end}, {b.end, b.begin}};
    for (size_t s = 0; s < 2; ++s) {
      const auto [atom, partner] = sides[s];
      // `stereo_atoms[0]` belongs to the begin atom and `stereo_atoms[1]` to the end atom, the
      // same order as `sides`.
      const AtomId stereo_atom = b.stereo_atoms[s];
      const auto row = topology.adjacency().neighbors(atom);
      // With fewer than three neighbours there is no second substituent, so nothing can change the
      // reference.
      if (row.size() < 3) continue;
      for (const auto& e : row) {
        if (e.neighbor == partner || e.neighbor == stereo_atom) continue;
        if (pos(e.neighbor) < pos(stereo_atom)) ++parity;
      }
    }
    // The inequality acts as an exclusive or. A Cis bond whose stereo atom is written at 6 while
    // the other substituent on that side is at 2 has parity 1 and is listed as trans; a swap on
    // both sides cancels out.
    const bool written_cis = (b.stereo == model::BondStereo::Cis) != (parity % 2 == 1);
    (written_cis ? cis : trans).push_back(i);
  }
  std::string out;
  const auto list = [&](std::string_view label, const std::vector<size_t>& items) {
    if (items.empty()) return;
    if (!out.empty()) out += ',';
    out += label;
    for (size_t k = 0; k < items.size(); ++k) out += (k ? "," : "") + std::to_string(items[k]);
  };
  list("c:", cis);
  list("t:", trans);
  list("ctu:", unknown);
  return out;
}

}  // namespace brevantis::smiles::cx
