#include "tautomers/stereo.hpp"

#include <algorithm>
#include <utility>
#include <vector>

#include "diagnostics/try.hpp"
#include "model/properties/property_errors.hpp"
#include "model/properties/property_string.hpp"
#include "model/topology_field_rows.hpp"
#include "rings/rings_sssr.hpp"
#include "stereo/legacy_stereo/legacy_stereo.hpp"

namespace brevantis::tautomers {

namespace {

constexpr std::string_view kCipCode = "_CIPCode";
constexpr std::string_view kStereochemDone = "_StereochemDone";

bool is_direction_mark(model::BondDirection d) {
  return d == model::BondDirection::EndDownRight || d == model::BondDirection::EndUpRight;
}

// The marked single bonds around both ends of a source double bond.
std::vector<size_t> directional_bonds(const model::TopologyBlock& source, const model::Bond& double_bond) {
  std::vector<size_t> out;
  for (const AtomId end : {double_bond.begin, double_bond.end}) {
    for (const auto& entry : source.adjacency().neighbors(end)) {
      if (is_direction_mark(source.bonds()[entry.bond.value].direction)) out.push_back(entry.bond.value);
    }
  }
  return out;
}

bool is_configured(model::BondStereo s) {
  return s == model::BondStereo::Z || s == model::BondStereo::E || s == model::BondStereo::Cis ||
         s == model::BondStereo::Trans;
}

// Whether a double bond of the tautomer keeps a configuration that the mark
// of single bond `marked` helps to carry, other than the modified bonds left
// without one (`unconfigured`, sorted): two double bonds share the mark where
// one single bond joins them, and which bond a text puts the mark on is a
// matter of its atom order.
bool mark_carries_a_configuration(const model::TopologyFieldRows& rows, size_t marked,
                                  const std::vector<size_t>& unconfigured) {
  const model::Bond& m = rows.bonds()[marked];
  for (const AtomId end : {m.begin, m.end}) {
    for (const auto& entry : rows.adjacency().neighbors(end)) {
      const size_t d = entry.bond.value;
      const model::Bond& other = rows.bonds()[d];
      if (d == marked || std::binary_search(unconfigured.begin(), unconfigured.end(), d)) continue;
      if (other.order == model::BondOrder::Double && is_configured(other.stereo)) return true;
    }
  }
  return false;
}

std::expected<void, TautomerRunError> ensure_smallest_rings(TautomerCandidate& candidate) {
  if (candidate.ring_info.initialized && candidate.ring_info.find_type != rings::RingFindType::Other)
    return {};
  const model::TopologyBlock& t = candidate.topology;
  auto found = rings::ring_info_with_sssr(t.atom_count(), t.bonds(), t.bond_count(), t.adjacency());
  if (!found) return std::unexpected(TautomerRunError::Rings{std::move(found).error()});
  candidate.ring_info = std::move(*found);
  return {};
}

// An atom's store reports its failures as the atom form of the error.
TautomerRunError atom_property_error(model::properties::PropertyError error) {
  if (const auto* kind = error.get<model::properties::PropertyError::ComputedListKind>()) {
    return TautomerRunError::AtomProperty{model::properties::AtomPropertyError::ComputedListKind{*kind->_0}};
  }
  return TautomerRunError::AtomProperty{model::properties::AtomPropertyError::EmptyKey{}};
}

}  // namespace

std::expected<bool, TautomerRunError> is_ring_double_bond(TautomerCandidate& candidate, size_t bond) {
  const model::Bond& b = candidate.topology.bonds()[bond];
  if (b.order != model::BondOrder::Double) return false;
  if (!candidate.ring_info.initialized || candidate.ring_info.find_type == rings::RingFindType::Other) {
    if (auto r = ensure_smallest_rings(candidate); !r) return std::unexpected(std::move(r).error());
  }
  const rings::RingInfo& info = candidate.ring_info;
  if (info.num_bond_rings(bond) > 0) return true;
  const model::Bond& again = candidate.topology.bonds()[bond];
  return info.num_atom_rings(again.begin.value) > 0 && info.num_atom_rings(again.end.value) > 0;
}

std::expected<void, TautomerRunError> reassign_tautomer_stereo(TautomerCandidate& candidate) {
  auto assigned = stereo::legacy_stereo::assign_stereochemistry(
      candidate.topology.clone(), candidate.valences, candidate.ring_info, true, false);
  if (!assigned) return std::unexpected(TautomerRunError::LegacyStereo{std::move(assigned).error()});
  candidate.topology = std::move(assigned->topology);
  for (const auto& update : assigned->valence_updates) {
    const size_t i = update.atom.value;
    if (i < candidate.valences.explicit_valence.size())
      candidate.valences.explicit_valence[i] = update.explicit_valence;
    if (i < candidate.valences.implicit_hydrogens.size()) {
      candidate.valences.implicit_hydrogens[i] = update.implicit_hydrogens;
    }
  }
  if (assigned->ring_info) candidate.ring_info = std::move(*assigned->ring_info);
  auto& props = candidate.properties.props;
  if (auto r = props.mark_computed(kStereochemDone); !r) {
    return std::unexpected(TautomerRunError::MoleculeProperty{std::move(r).error()});
  }
  if (auto r = props.insert(kStereochemDone, model::properties::PropertyValue::from_int(1)); !r) {
    return std::unexpected(TautomerRunError::MoleculeProperty{std::move(r).error()});
  }
  return {};
}

namespace {

// Hydrogen totals of the modified atoms, read before the rows are opened
// for editing; 0 where no tracked isotopic hydrogens are kept.
std::expected<std::vector<int64_t>, TautomerRunError> modified_hydrogen_totals(
    const TautomerCandidate& target, const std::set<uint64_t>& modified_atoms,
    const StereoSettlement& flags) {
  std::vector<int64_t> hydrogens;
  hydrogens.reserve(modified_atoms.size());
  for (const uint64_t i : modified_atoms) {
    const auto& tracked = target.topology.atoms()[i].properties.rare().tracked_isotopic_hydrogens;
    if (tracked.empty() || flags.remove_isotopic_hydrogens) {
      hydrogens.push_back(0);
      continue;
    }
    auto total = total_hydrogens(target.topology, target.valences, i);
    if (!total) return std::unexpected(std::move(total).error());
    hydrogens.push_back(*total);
  }
  return hydrogens;
}

// One modified atom: an sp2 centre (or every centre, when sp3 stereo is
// removed) loses its tag and code; any other takes the source's back.
// Says whether its tag changed.
std::expected<bool, TautomerRunError> settle_atom(model::AtomProperties& t, const model::AtomProperties& s,
                                                  int64_t hydrogens, const StereoSettlement& flags) {
  if (!t.rare().tracked_isotopic_hydrogens.empty() && (flags.remove_isotopic_hydrogens || hydrogens == 0)) {
    t.rare_for_edit().tracked_isotopic_hydrogens.clear();
  }
  const model::ChiralTag before = t.chiral_tag;
  if (t.hybridization == model::Hybridization::Sp2 || flags.remove_sp3_stereo) {
    t.chiral_tag = model::ChiralTag::Unspecified;
    if (t.props.contains(kCipCode)) {
      if (auto r = t.props.remove(kCipCode); !r)
        return std::unexpected(atom_property_error(std::move(r).error()));
    }
  } else {
    t.chiral_tag = s.chiral_tag;
    if (const model::properties::PropertyValue* code = s.props.get(kCipCode)) {
      const std::string text = model::properties::property_string::property_value_text(*code);
      if (auto r = t.props.insert(kCipCode, model::properties::PropertyValue::from_str(text)); !r) {
        return std::unexpected(atom_property_error(std::move(r).error()));
      }
    }
  }
  return t.chiral_tag != before;
}

// One modified bond: a double bond on both sides keeps the source's
// configuration and the directions that mark it; any other is left in
// `unconfigured` to be settled once the rows are closed, since the ring test
// may perceive rings, and its marks in `unmarked`, to be cleared once every
// modified bond is settled. Says whether its stereo changed.
bool carry_bond_stereo(model::TopologyFieldRows& rows, const model::TopologyBlock& src, uint64_t b,
                       const StereoSettlement& flags, std::vector<size_t>& unconfigured,
                       std::vector<size_t>& unmarked) {
  const model::Bond& sb = src.bonds()[b];
  model::Bond& tb = rows.bonds()[b];
  std::vector<size_t> marked;
  if (sb.order == model::BondOrder::Double && sb.stereo > model::BondStereo::Any)
    marked = directional_bonds(src, sb);
  const bool both_double = tb.order == model::BondOrder::Double && !flags.remove_bond_stereo &&
                           sb.order == model::BondOrder::Double;
  const bool two_refs = sb.stereo_atoms.size() == 2;
  const bool geometric = is_configured(sb.stereo);
  bool changed = false;
  if (both_double && two_refs && (geometric || sb.stereo == model::BondStereo::Any)) {
    changed = tb.stereo != sb.stereo || tb.stereo_atoms.size() != 2;
    tb.stereo = sb.stereo;
    tb.stereo_atoms = sb.stereo_atoms;
    for (const size_t m : marked) rows.bonds()[m].direction = src.bonds()[m].direction;
  } else if (both_double && sb.stereo == model::BondStereo::Any) {
    changed = tb.stereo != sb.stereo || tb.stereo_atoms.size() != sb.stereo_atoms.size();
    tb.stereo = model::BondStereo::Any;
    for (const size_t m : marked) rows.bonds()[m].direction = src.bonds()[m].direction;
  } else {
    unconfigured.push_back(b);
    unmarked.insert(unmarked.end(), marked.begin(), marked.end());
  }
  return changed;
}

// The marks of the bonds left without configuration go, except those that
// a configuration kept elsewhere relies on too.
void clear_marks(model::TopologyFieldRows& rows, const std::vector<size_t>& unmarked,
                 const std::vector<size_t>& unconfigured) {
  for (const size_t m : unmarked) {
    if (!mark_carries_a_configuration(rows, m, unconfigured))
      rows.bonds()[m].direction = model::BondDirection::None;
  }
}

// A bond without a carried configuration: a double bond outside rings
// becomes "any", every other bond none. Says whether its stereo changed.
std::expected<bool, TautomerRunError> settle_unconfigured_bond(TautomerCandidate& target, size_t b) {
  bool any = false;
  if (target.topology.bonds()[b].order == model::BondOrder::Double) {
    auto in_ring = is_ring_double_bond(target, b);
    if (!in_ring) return std::unexpected(std::move(in_ring).error());
    any = !*in_ring;
  }
  const model::BondStereo next = any ? model::BondStereo::Any : model::BondStereo::None;
  model::TopologyFieldRows edit(std::move(target.topology));
  model::Bond& tb = edit.bonds()[b];
  const bool changed = tb.stereo != next;
  tb.stereo = next;
  tb.stereo_atoms.clear();
  target.topology = std::move(edit).close_flags();
  return changed;
}

std::expected<void, TautomerRunError> check_cis_trans_references(const TautomerCandidate& target,
                                                                 const std::set<uint64_t>& modified_bonds) {
  for (const uint64_t b : modified_bonds) {
    const model::Bond& tb = target.topology.bonds()[b];
    if ((tb.stereo == model::BondStereo::Cis || tb.stereo == model::BondStereo::Trans) &&
        tb.stereo_atoms.size() != 2) {
      return std::unexpected(
          TautomerRunError::BondValue{model::properties::BondPropertyError::StereoAtomsRequired{}});
    }
  }
  return {};
}

// Stereo perceived anew for the tautomer, or the source's kept as done.
std::expected<void, TautomerRunError> finish_stereo(TautomerCandidate& target,
                                                    const std::set<uint64_t>& modified_bonds,
                                                    const StereoSettlement& flags) {
  if (!flags.reassign_stereo) {
    if (auto r =
            target.properties.props.insert(kStereochemDone, model::properties::PropertyValue::from_int(1));
        !r) {
      return std::unexpected(TautomerRunError::MoleculeProperty{std::move(r).error()});
    }
    return {};
  }
  if (auto r = reassign_tautomer_stereo(target); !r) return std::unexpected(std::move(r).error());
  if (!flags.remove_bond_stereo) return {};
  if (auto r = ensure_smallest_rings(target); !r) return std::unexpected(std::move(r).error());
  for (const uint64_t b : modified_bonds) {
    if (auto r = settle_unconfigured_bond(target, b); !r) return std::unexpected(std::move(r).error());
  }
  return {};
}

}  // namespace

std::expected<bool, TautomerRunError> update_tautomer_stereo(const TautomerCandidate& source,
                                                             TautomerCandidate& target,
                                                             const std::set<uint64_t>& modified_atoms,
                                                             const std::set<uint64_t>& modified_bonds,
                                                             const StereoSettlement& flags) {
  const model::TopologyBlock& src = source.topology;
  if (target.topology.atom_count() != src.atom_count()) {
    return std::unexpected(
        TautomerRunError::AtomCountMismatch{src.atom_count(), target.topology.atom_count()});
  }
  if (target.topology.bond_count() != src.bond_count()) {
    return std::unexpected(
        TautomerRunError::BondCountMismatch{src.bond_count(), target.topology.bond_count()});
  }
  const std::vector<int64_t> hydrogens = BV_TRY(modified_hydrogen_totals(target, modified_atoms, flags));
  bool changed = false;
  model::TopologyFieldRows rows(std::move(target.topology));
  size_t k = 0;
  for (const uint64_t i : modified_atoms) {
    auto settled = settle_atom(rows.atoms()[i].properties, src.atoms()[i].properties, hydrogens[k++], flags);
    if (!settled) {
      target.topology = std::move(rows).close_flags();
      return std::unexpected(std::move(settled).error());
    }
    changed = *settled || changed;
  }
  // Visited in ascending order, so `unconfigured` comes out sorted.
  std::vector<size_t> unconfigured;
  std::vector<size_t> unmarked;
  for (const uint64_t b : modified_bonds)
    changed = carry_bond_stereo(rows, src, b, flags, unconfigured, unmarked) || changed;
  clear_marks(rows, unmarked, unconfigured);
  target.topology = std::move(rows).close_flags();
  for (const size_t b : unconfigured) changed = BV_TRY(settle_unconfigured_bond(target, b)) || changed;
  BV_TRY(check_cis_trans_references(target, modified_bonds));
  BV_TRY(finish_stereo(target, modified_bonds, flags));
  return changed;
}

}  // namespace brevantis::tautomers
