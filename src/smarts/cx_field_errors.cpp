/*
 * Translates a SmilesError from a shared CX field writer into a SmartsWriteError, and checks a
 * topology for conditions that fail the block on their own. A translator first asks which variant
 * the error holds; where that variant names no row, it walks the atoms, bonds or groups again and
 * repeats the read until one fails. An error that no branch recognises is wrapped whole in a
 * general variant, so its content is kept. The checks take no error, stop at the first failure and
 * return an empty expected on success. Nothing here changes the topology.
 */
#include "smarts/cx_field_errors.hpp"

#include <string>

#include "model/properties/property_errors.hpp"
#include "model/properties/property_numeric.hpp"
#include "smiles/cx/output.hpp"
#include "stereo/wedges/wedge_state.hpp"

namespace brevantis::smarts {

namespace {

using Error = SmartsWriteError;
using smiles::SmilesError;
namespace numeric = model::properties::property_numeric;

}  // namespace

SmartsWriteError field_error(SmilesError e) { return Error::CanonicalTraversal{std::move(e)}; }

SmartsWriteError coordinate_output_error(SmilesError e) { return Error::CxCoordinateOutput{std::move(e)}; }

// Only the attachment-point number of a dummy atom is read as a number; the
// block names the first one that is not a signed 32-bit integer.
SmartsWriteError atom_label_error(const model::TopologyBlock& topology, std::span<const size_t> atom_order,
                                  SmilesError e) {
  // Only a numeric failure can come from the property searched for below, so any other error is
  // wrapped without a search.
  if (e.get<SmilesError::WriterNumeric>() == nullptr) return field_error(std::move(e));
  // Walking in output order makes the reported atom the first failing one in the written string,
  // not the one with the lowest index.
  for (const size_t a : atom_order) {
    const model::Atom& atom = topology.atoms()[a];
    const auto* point = atom.properties.props.get("_fromAttchpt");
    // A carbon that carries an unreadable "_fromAttchpt" is passed over, so it cannot be blamed
    // for a dummy atom's failure.
    if (atom.element != 0 || point == nullptr) continue;
    if (auto n = numeric::as_i32(*point); !n)
      return Error::CxAtomPropertyInt{AtomId(a), "_fromAttchpt", n.error()};
  }
  // Reached when every candidate reads well: the number that failed lies elsewhere, and the
  // original error is all there is to report.
  return field_error(std::move(e));
}

SmartsWriteError atom_property_error(SmilesError e) {
  // This variant already names its atom, so no topology is needed to find the row again.
  if (const auto* list = e.get<SmilesError::WriterPropertyList>()) {
    return Error::CxPropertyList{list->atom, *list->source};
  }
  return Error::CxAtomPropertyOutput{std::move(e)};
}

// Only a bond's stored mark "_MolFileBondCfg" is read as a number, and only
// the mark of a bond chosen for a centre is read from the conformer.
SmartsWriteError wedge_field_error(const model::TopologyBlock& topology, std::span<const size_t> bond_order,
                                   const stereo::atropisomer::WedgeMap& wedges,
                                   const stereo::atropisomer::ConformerChoice& conformer, SmilesError e) {
  // The stereo error is matched by its text alone, so each centre's direction is worked out again
  // until one fails with the same message. If two bonds fail alike, the first in map order is
  // named.
  if (const auto* drawn = e.get<SmilesError::WriterStereo>()) {
    for (const auto& [bond, mark] : wedges) {
      const auto* chiral = std::get_if<stereo::atropisomer::WedgeInfo::Chiral>(&mark.var);
      if (chiral == nullptr) continue;
      auto d = stereo::wedges::wedge_direction_from_centre(topology, bond.value, chiral->centre, conformer);
      if (!d && d.error().message() == drawn->_0) return Error::CxWedge{std::move(d).error()};
    }
  }
  // A stereo error that matched no wedge also arrives here and, not being numeric, goes out
  // through field_error.
  if (e.get<SmilesError::WriterNumeric>() == nullptr) return field_error(std::move(e));
  for (const size_t b : bond_order) {
    const model::Bond& bond = topology.bonds()[b];
    const auto* cfg = bond.properties.get("_MolFileBondCfg");
    if (cfg == nullptr) continue;
    if (auto n = numeric::as_u32(*cfg); !n)
      return Error::CxBondPropertyUInt{bond.id, "_MolFileBondCfg", n.error()};
  }
  return field_error(std::move(e));
}

SmartsWriteError bond_list_error(SmilesError e) {
  // Typed and zero-order bonds fail with separate variants but share one result, since both carry
  // the bond and the bond count.
  if (const auto* typed = e.get<SmilesError::CxTypedBondOutOfRange>()) {
    return Error::CxSourceBondOutOfRange{typed->bond, typed->bond_count};
  }
  if (const auto* zero = e.get<SmilesError::CxZeroBondOutOfRange>()) {
    return Error::CxSourceBondOutOfRange{zero->bond, zero->bond_count};
  }
  return field_error(std::move(e));
}

// The group fields read "DATAFIELDS" as a list of strings and a group's
// "index" and "PARENT" as numbers; a crossing bond must be written.
SmartsWriteError substance_group_error(const model::TopologyBlock& topology,
                                       std::span<const size_t> bond_order, SmilesError e) {
  if (const auto* kind = e.get<SmilesError::WriterPropertyKind>()) return Error::PropertyValue{*kind->_0};
  const auto& groups = topology.substance_groups();
  if (e.get<SmilesError::WriterNumeric>() != nullptr) {
    // The key is the outer loop, so every group's "index" is tried before any "PARENT". If group 0
    // has a bad "PARENT" and group 1 a bad "index", group 1 is reported.
    for (const std::string_view key : {"index", "PARENT"}) {
      for (const model::SubstanceGroup& g : groups) {
        const auto* value = g.props.get(key);
        // A group whose own parent field is set is not tested for the "PARENT" property.
        if (value == nullptr || (key == "PARENT" && g.parent)) continue;
        if (auto n = numeric::as_u32(*value); !n) {
          return Error::CxSgroupPropertyUInt{g.id, std::string(key), n.error()};
        }
      }
    }
  }
  if (e.get<SmilesError::Model>() != nullptr) {
    for (const model::SubstanceGroup& g : groups) {
      for (const auto* list : {&g.head_crossing_bonds, &g.crossing_bond_correspondence}) {
        for (const BondId b : *list) {
          // With 5 entries in bond_order, bond 4 passes and bond 5 is the first to be reported.
          if (b.value >= bond_order.size()) return Error::CxSourceBondOutOfRange{b, bond_order.size()};
        }
      }
    }
  }
  return field_error(std::move(e));
}

std::expected<void, SmartsWriteError> check_ring_bond_stereo(const model::TopologyBlock& topology,
                                                             std::span<const size_t> atom_order,
                                                             std::span<const size_t> bond_order,
                                                             const rings::RingInfo& rings) {
  // Indexed by topology atom; the entry tests false for an atom that has no place in atom_order.
  const auto position = smiles::cx::invert_output_order(atom_order, topology.atom_count());
  for (const size_t b : bond_order) {
    const model::Bond& bond = topology.bonds()[b];
    // The smallest ring decides: a bond shared by rings of 6 and 12 is skipped. Ring membership is
    // tested first, so the size is asked only of ring bonds.
    if (rings.num_bond_rings(b) == 0 || rings.min_bond_ring_size(b) < 8) continue;
    if (bond.order != model::BondOrder::Double && bond.order != model::BondOrder::Aromatic) continue;
    if (bond.stereo != model::BondStereo::Cis && bond.stereo != model::BondStereo::Trans) continue;
    // The order must match stereo_atoms, whose entry 0 is used for the begin atom and entry 1 for
    // the end atom.
    const std::pair<AtomId, AtomId> sides[] = {{bond.begin, bond.end}, {bond.end, bond.begin}};
    for (size_t side = 0; side < 2; ++side) {
      const auto [atom, partner] = sides[side];
      const auto row = topology.adjacency().neighbors(atom);
      // With two neighbours or fewer, an end has at most one besides its partner, so there is
      // nothing to compare. Missing reference atoms are therefore accepted here.
      if (row.size() <= 2) continue;
      if (bond.stereo_atoms.size() != 2)
        return std::unexpected(Error::CxRingStereoReferenceMissing{bond.id, side});
      const AtomId reference = bond.stereo_atoms[side];
      for (const auto& e : row) {
        // For neighbours partner, reference and X, only X is left to compare, and then both X and
        // the reference need a position.
        if (e.neighbor == partner || e.neighbor == reference) continue;
        for (const AtomId compared : {e.neighbor, reference}) {
          if (!position[compared.value]) {
            return std::unexpected(Error::CxRingAtomOrderIndex{compared.value, atom_order.size()});
          }
        }
      }
    }
  }
  return {};
}

std::expected<void, SmartsWriteError> check_polymer_crossing_properties(
    const model::TopologyBlock& topology) {
  for (const model::SubstanceGroup& g : topology.substance_groups()) {
    auto label = smiles::cx::polymer_type_label(g);
    // A group whose label lookup fails, or that has no label, is passed over without an error.
    if (!label || !*label) continue;
    for (const std::string_view key : {"XBHEAD", "XBCORR"}) {
      // Presence alone is the failure; the stored value is not read, only its kind is reported.
      if (const auto* value = g.props.get(key)) {
        return std::unexpected(
            Error::CxSgroupVectorCast{g.id, std::string(key), value->kind(), "vector<unsigned int>"});
      }
    }
  }
  return {};
}

std::expected<void, SmartsWriteError> check_output_index(const model::properties::PropertyStore& properties) {
  const auto* index = properties.get("_cxsmilesOutputIndex");
  if (index == nullptr) return {};
  // The number itself is dropped: only whether it can be read matters, and an absent counter
  // passes.
  if (auto n = numeric::as_u32(*index); !n) {
    return std::unexpected(Error::CxMoleculePropertyUInt{"_cxsmilesOutputIndex", n.error()});
  }
  return {};
}

}  // namespace brevantis::smarts
