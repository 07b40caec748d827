#include "tautomers/stereo.hpp"

#include <utility>
#include <vector>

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

std::expected<void, TautomerRunError> ensure_smallest_rings(TautomerCandidate& candidate) {
  if (candidate.ring_info.initialized && candidate.ring_info.find_type != rings::RingFindType::Other) return {};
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
  auto assigned = stereo::legacy_stereo::assign_stereochemistry(candidate.topology.clone(), candidate.valences,
                                                                candidate.ring_info, true, false);
  if (!assigned) return std::unexpected(TautomerRunError::LegacyStereo{std::move(assigned).error()});
  candidate.topology = std::move(assigned->topology);
  for (const auto& update : assigned->valence_updates) {
    const size_t i = update.atom.value;
    if (i < candidate.valences.explicit_valence.size()) candidate.valences.explicit_valence[i] = update.explicit_valence;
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

std::expected<bool, TautomerRunError> update_tautomer_stereo(const TautomerCandidate& source,
                                                             TautomerCandidate& target,
                                                             const std::set<uint64_t>& modified_atoms,
                                                             const std::set<uint64_t>& modified_bonds,
                                                             const StereoSettlement& flags) {
  const model::TopologyBlock& src = source.topology;
  if (target.topology.atom_count() != src.atom_count()) {
    return std::unexpected(TautomerRunError::AtomCountMismatch{src.atom_count(), target.topology.atom_count()});
  }
  if (target.topology.bond_count() != src.bond_count()) {
    return std::unexpected(TautomerRunError::BondCountMismatch{src.bond_count(), target.topology.bond_count()});
  }
  bool changed = false;

  // Hydrogen totals are read before the rows are opened for editing.
  std::vector<int64_t> hydrogens;
  hydrogens.reserve(modified_atoms.size());
  for (const uint64_t i : modified_atoms) {
    const auto& tracked = target.topology.atoms()[i].properties.tracked_isotopic_hydrogens;
    if (tracked.empty() || flags.remove_isotopic_hydrogens) {
      hydrogens.push_back(0);
      continue;
    }
    auto total = total_hydrogens(target.topology, target.valences, i);
    if (!total) return std::unexpected(std::move(total).error());
    hydrogens.push_back(*total);
  }

  model::TopologyFieldRows rows(std::move(target.topology));
  size_t k = 0;
  for (const uint64_t i : modified_atoms) {
    model::AtomProperties& t = rows.atoms()[i].properties;
    if (!t.tracked_isotopic_hydrogens.empty() && (flags.remove_isotopic_hydrogens || hydrogens[k] == 0)) {
      t.tracked_isotopic_hydrogens.clear();
    }
    ++k;
    const model::ChiralTag before = t.chiral_tag;
    if (t.hybridization == model::Hybridization::Sp2 || flags.remove_sp3_stereo) {
      t.chiral_tag = model::ChiralTag::Unspecified;
      if (t.props.contains(kCipCode)) {
        if (auto r = t.props.remove(kCipCode); !r) {
          target.topology = std::move(rows).close_flags();
          return std::unexpected(atom_property_error(std::move(r).error()));
        }
      }
    } else {
      const model::AtomProperties& s = src.atoms()[i].properties;
      t.chiral_tag = s.chiral_tag;
      if (const model::properties::PropertyValue* code = s.props.get(kCipCode)) {
        const std::string text = model::properties::property_string::property_value_text(*code);
        if (auto r = t.props.insert(kCipCode, model::properties::PropertyValue::from_str(text)); !r) {
          target.topology = std::move(rows).close_flags();
          return std::unexpected(atom_property_error(std::move(r).error()));
        }
      }
    }
    if (t.chiral_tag != before) changed = true;
  }

  std::vector<size_t> ring_double;
  for (const uint64_t b : modified_bonds) {
    const model::Bond& sb = src.bonds()[b];
    model::Bond& tb = rows.bonds()[b];
    std::vector<size_t> marked;
    if (sb.order == model::BondOrder::Double && sb.stereo > model::BondStereo::Any) marked = directional_bonds(src, sb);
    const bool both_double = tb.order == model::BondOrder::Double && !flags.remove_bond_stereo &&
                             sb.order == model::BondOrder::Double;
    const bool two_refs = sb.stereo_atoms.size() == 2;
    const bool geometric = sb.stereo == model::BondStereo::Z || sb.stereo == model::BondStereo::E ||
                           sb.stereo == model::BondStereo::Cis || sb.stereo == model::BondStereo::Trans;
    if (both_double && two_refs && (geometric || sb.stereo == model::BondStereo::Any)) {
      if (tb.stereo != sb.stereo || tb.stereo_atoms.size() != 2) changed = true;
      tb.stereo = sb.stereo;
      tb.stereo_atoms = sb.stereo_atoms;
      for (const size_t m : marked) rows.bonds()[m].direction = src.bonds()[m].direction;
    } else if (both_double && sb.stereo == model::BondStereo::Any) {
      if (tb.stereo != sb.stereo || tb.stereo_atoms.size() != sb.stereo_atoms.size()) changed = true;
      tb.stereo = model::BondStereo::Any;
      for (const size_t m : marked) rows.bonds()[m].direction = src.bonds()[m].direction;
    } else {
      // Decided after the rows are closed: the ring test may perceive rings.
      ring_double.push_back(b);
      for (const size_t m : marked) rows.bonds()[m].direction = model::BondDirection::None;
    }
  }
  target.topology = std::move(rows).close_flags();

  auto settle_plain = [&](size_t b, bool count_change) -> std::expected<void, TautomerRunError> {
    bool any = false;
    if (target.topology.bonds()[b].order == model::BondOrder::Double) {
      auto in_ring = is_ring_double_bond(target, b);
      if (!in_ring) return std::unexpected(std::move(in_ring).error());
      any = !*in_ring;
    }
    const model::BondStereo next = any ? model::BondStereo::Any : model::BondStereo::None;
    model::TopologyFieldRows edit(std::move(target.topology));
    model::Bond& tb = edit.bonds()[b];
    if (count_change && tb.stereo != next) changed = true;
    tb.stereo = next;
    tb.stereo_atoms.clear();
    target.topology = std::move(edit).close_flags();
    return {};
  };
  for (const size_t b : ring_double) {
    if (auto r = settle_plain(b, true); !r) return std::unexpected(std::move(r).error());
  }
  for (const uint64_t b : modified_bonds) {
    const model::Bond& tb = target.topology.bonds()[b];
    if ((tb.stereo == model::BondStereo::Cis || tb.stereo == model::BondStereo::Trans) &&
        tb.stereo_atoms.size() != 2) {
      return std::unexpected(TautomerRunError::BondValue{model::properties::BondPropertyError::StereoAtomsRequired{}});
    }
  }

  if (flags.reassign_stereo) {
    if (auto r = reassign_tautomer_stereo(target); !r) return std::unexpected(std::move(r).error());
    if (flags.remove_bond_stereo) {
      if (auto r = ensure_smallest_rings(target); !r) return std::unexpected(std::move(r).error());
      for (const uint64_t b : modified_bonds) {
        if (auto r = settle_plain(b, false); !r) return std::unexpected(std::move(r).error());
      }
    }
  } else {
    if (auto r = target.properties.props.insert(kStereochemDone, model::properties::PropertyValue::from_int(1)); !r) {
      return std::unexpected(TautomerRunError::MoleculeProperty{std::move(r).error()});
    }
  }
  return changed;
}

}  // namespace brevantis::tautomers
