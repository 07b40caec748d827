/*
 * Packs an atom's element class, pi electrons and neighbour count, plus its CIP label on request,
 * into one small integer. atom_pair_codes walks the atoms in order and calls atom_code for each,
 * which turns to pi_electrons only for atoms that are neither aromatic nor sp3. The atoms share
 * one working molecule: when labels are needed, label_copy swaps a labelled copy into it and later
 * atoms read that copy. The first failure ends the walk and is passed up.
 */
#include "fingerprints/atom_pair_codes.hpp"

#include <algorithm>
#include <fmt/format.h>

#include "cip/cip_errors.hpp"
#include "cip/labels.hpp"
#include "model/properties/property_string.hpp"
#include "valence/valence_errors.hpp"

namespace brevantis::fingerprints {

std::string info_string(const AtomPairAtomInvGenerator& generator) {
  return fmt::format("AtomPairInvariantGenerator topologicalTorsionCorrection={}",
                     generator.topologicalTorsionCorrection ? 1 : 0);
}

namespace atom_code {

namespace {

std::unexpected<AtomCodeError> valence_error(valence::ValenceError e) {
  return std::unexpected<AtomCodeError>(AtomCodeError::Valence{std::move(e)});
}

// The search stops before the last entry, so an element without a class of its own lands on that
// entry: carbon (6) gives 1, iron (26) gives 15, and so does atomic number 0.
uint32_t atom_type(uint32_t atomic_number) {
  const auto& types = atom_pair_layout::kAtomTypes;
  const auto* it = std::find(types.begin(), types.end() - 1, atomic_number);
  return static_cast<uint32_t>(it - types.begin());
}

// Pi electrons of an atom that is neither aromatic nor sp3: its explicit
// valence less the bonds that count toward it.
std::expected<uint32_t, AtomCodeError> pi_electrons(const model::TopologyBlock& topology, size_t atom,
                                                    std::optional<uint8_t> explicit_valence) {
  const AtomId id(static_cast<uint32_t>(atom));
  if (!explicit_valence) return valence_error(valence::ValenceError::PiElectronExplicitValenceCacheNotInitialized{id});
  const size_t atom_count = topology.atom_count();
  const size_t bond_count = topology.bond_count();
  const auto neighbors = topology.adjacency().neighbors(atom);
  // The whole row is checked before anything is counted, since the second loop indexes the bonds
  // without looking again.
  for (const auto& e : neighbors) {
    if (e.neighbor.value >= atom_count) {
      return valence_error(valence::ValenceError::AdjacencyAtomOutOfRange{id, e.neighbor.value, atom_count});
    }
    if (e.bond.value >= bond_count) {
      return valence_error(valence::ValenceError::AdjacencyBondOutOfRange{id, e.bond, bond_count});
    }
    const model::Bond& b = topology.bonds()[e.bond.value];
    const bool forward = b.begin.value == atom && b.end.value == e.neighbor.value;
    const bool backward = b.end.value == atom && b.begin.value == e.neighbor.value;
    if (!forward && !backward) {
      return valence_error(
          valence::ValenceError::AdjacencyEndpointMismatch{id, e.neighbor.value, e.bond, b.begin, b.end});
    }
  }
  // A counted bond adds one whatever its order, so what the explicit valence holds beyond this
  // count is pi: a carbon with one double bond and no explicit hydrogens has valence 2 and count
  // 1, leaving 1.
  uint32_t physical = topology.atoms()[atom].properties.explicit_hydrogens;
  for (const auto& e : neighbors) {
    const model::Bond& b = topology.bonds()[e.bond.value];
    using model::BondOrder;
    switch (b.order) {
      case BondOrder::Unspecified:
      case BondOrder::Ionic:
      case BondOrder::Hydrogen:
      case BondOrder::Zero:
        break;
      case BondOrder::DativeOne:
      case BondOrder::Dative:
        // A dative bond counts only for the atom at its end; the atom at its beginning gains
        // nothing.
        physical += b.end.value == atom;
        break;
      case BondOrder::ThreeCenter:
      case BondOrder::DativeLeft:
      case BondOrder::DativeRight:
      case BondOrder::Other:
        return valence_error(valence::ValenceError::BadBondType{b.id, b.order});
      default:
        ++physical;
    }
  }
  // The subtraction is unsigned, so a valence below the count would wrap to a huge number.
  if (*explicit_valence < physical) {
    return valence_error(valence::ValenceError::PiElectronInvariant{id, *explicit_valence, physical});
  }
  return *explicit_valence - physical;
}

// Labels a copy of the molecule once, when its chiral atoms may lack labels.
std::expected<void, AtomCodeError> label_copy(PreparedFingerprintMolecule& molecule) {
  auto labelled = cip::assign_cip_labels(*molecule.topology, *molecule.properties, cip::CipLabelOptions{});
  if (!labelled) return std::unexpected<AtomCodeError>(AtomCodeError::Cip{std::move(labelled.error())});
  // A labelling that returns no topology leaves the current one to be cloned. The pointers below
  // must then move to the owned members, or callers would go on reading the unlabelled molecule.
  molecule.owned_topology = labelled->topology ? std::move(*labelled->topology) : molecule.topology->clone();
  molecule.owned_properties = std::move(labelled->properties);
  molecule.topology = &*molecule.owned_topology;
  molecule.properties = &*molecule.owned_properties;
  return {};
}

}  // namespace

std::expected<uint32_t, AtomCodeError> atom_code(PreparedFingerprintMolecule& molecule, size_t atom,
                                                 std::optional<uint8_t> explicit_valence,
                                                 const AtomCodeOptions& options) {
  const size_t atom_count = molecule.topology->atom_count();
  if (atom >= atom_count) {
    return valence_error(valence::ValenceError::AtomOutOfRange{GivenAtomId(atom), atom_count});
  }
  const uint32_t degree = static_cast<uint32_t>(molecule.topology->adjacency().neighbors(atom).size());
  // The remainder by 7 keeps the count inside its three bits: with nothing subtracted, 4
  // neighbours give 4 and 7 give 0. A degree at or below the subtraction gives 0 instead of
  // wrapping.
  const uint32_t branch = degree > options.branch_subtract ? (degree - options.branch_subtract) % 7 : 0;
  const model::Atom& a = molecule.topology->atoms()[atom];
  uint32_t pi = 0;
  if (a.properties.is_aromatic) {
    pi = 1;
  } else if (a.properties.hybridization != model::Hybridization::Sp3) {
    auto counted = pi_electrons(*molecule.topology, atom, explicit_valence);
    if (!counted) return std::unexpected(std::move(counted.error()));
    pi = *counted;
  }
  // Branch count in bits 0 to 2, pi electrons in bits 3 and 4, element class from bit 5: an
  // aromatic carbon with two neighbours gives 2 + 8 + 32 = 42.
  uint32_t code = branch | ((pi % 3) << 3) | (atom_type(a.element) << 5);
  if (options.include_chirality) {
    if (!options.use_legacy_stereo_perception && a.properties.chiral_tag != model::ChiralTag::Unspecified &&
        !molecule.properties->props.contains("_CIPComputed")) {
      if (auto ok = label_copy(molecule); !ok) return std::unexpected(std::move(ok.error()));
    }
    // Looked up afresh because label_copy may have repointed the molecule; `a` still refers to the
    // topology from before.
    const model::Atom& labelled = molecule.topology->atoms()[atom];
    if (const model::properties::PropertyValue* label = labelled.properties.props.get("_CIPCode")) {
      const std::string text = model::properties::property_string::property_value_text(*label);
      if (text == "R") code |= 1u << 9;
      if (text == "S") code |= 2u << 9;
    }
  }
  const uint32_t width = options.include_chirality ? 11 : 9;
  if (code >> width != 0) return std::unexpected<AtomCodeError>(AtomCodeError::Postcondition{"code exceeds number of bits", code});
  return code;
}

}  // namespace atom_code

namespace atom_pair {

std::optional<uint8_t> cached_explicit_valence(const valence::ValenceCache* valences, size_t atom) {
  if (valences == nullptr || atom >= valences->explicit_valence.size()) return std::nullopt;
  // Only the low byte is read, and its top bit means there is no usable value: 4 stays 4, while -1
  // has the low byte 255 and comes back empty.
  const uint8_t low = static_cast<uint8_t>(static_cast<uint32_t>(valences->explicit_valence[atom]) & 0xffu);
  if (low & 0x80u) return std::nullopt;
  return low;
}

std::expected<void, AtomPairGeneratorError> atom_pair_codes(bool include_chirality,
                                                            bool topological_torsion_correction,
                                                            const FingerprintMoleculeContext& context,
                                                            std::vector<uint32_t>& out) {
  const size_t n = context.topology->atom_count();
  out.assign(n, 0);
  // Labelling repoints this local molecule, not the context, and it lives across the loop so that
  // one labelled copy can serve the remaining atoms.
  PreparedFingerprintMolecule molecule;
  molecule.topology = context.topology;
  molecule.properties = context.properties;
  const atom_code::AtomCodeOptions options{0, include_chirality, context.use_legacy_stereo_perception};
  for (size_t i = 0; i < n; ++i) {
    auto code = atom_code::atom_code(molecule, i, cached_explicit_valence(context.valences, i), options);
    if (!code) return std::unexpected<AtomPairGeneratorError>(AtomPairGeneratorError::AtomCode{std::move(code.error())});
    // Boron has class 0, so a code can be below 2: 1 becomes 4294967295, and users of corrected
    // values have to reduce them to a code's width.
    out[i] = topological_torsion_correction ? *code - 2u : *code;
  }
  return {};
}

}  // namespace atom_pair
}  // namespace brevantis::fingerprints
