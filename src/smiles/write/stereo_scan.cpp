#include "smiles/write/stereo_scan.hpp"

#include <array>
#include <cstdint>
#include <span>

#include "elements/element.hpp"
#include "smiles/write/smiles_text.hpp"
#include "smiles/write/writer_helpers.hpp"
#include "stereo/potential_stereo/ring_stereo.hpp"

namespace brevantis::smiles::writer {

using stereo::potential_stereo::kRingStereoAtomsKey;

namespace {

using model::BondDirection;
using model::BondOrder;
using model::BondStereo;
using model::ChiralTag;
// What one field value tells the scan below, as bits gathered over all
// atoms or bonds in one pass without branches.
enum ScanBit : uint8_t {
  kRefused = 1,
  kChiral = 2,
  kBondMarks = 8,
  kAnyStereo = 16,
  kDative = 32,
  kMetal = 64,
  kNotOrganic = 128
};
template <class Enum, class F>
constexpr std::array<uint8_t, 256> scan_table(F bits_of) {
  std::array<uint8_t, 256> t{};
  for (size_t code = 0; code < t.size(); ++code) t[code] = bits_of(static_cast<Enum>(code));
  return t;
}
constexpr auto kTagBits = scan_table<ChiralTag>([](ChiralTag t) -> uint8_t {
  if (t == ChiralTag::Other || t == ChiralTag::Tetrahedral || t == ChiralTag::Allene)
    return kRefused | kChiral;
  return t != ChiralTag::Unspecified ? kChiral : 0;
});
constexpr std::array<uint8_t, 256> kElementBits = [] {
  std::array<uint8_t, 256> t{};
  for (size_t z = 0; z < t.size(); ++z) {
    t[z] = (elements::is_metal(z) ? kMetal : 0) | (kOrganicSubset[z] ? 0 : kNotOrganic);
  }
  return t;
}();
// A wavy or crossed mark says the configuration is not known, which the
// text says by writing none: only a wedge or hash, whose configuration the
// text would drop, is refused.
constexpr auto kDirectionBits = scan_table<BondDirection>([](BondDirection d) -> uint8_t {
  if (d == BondDirection::None) return 0;
  return d == BondDirection::BeginWedge || d == BondDirection::BeginDash ? kRefused | kBondMarks : kBondMarks;
});
constexpr auto kStereoBits = scan_table<BondStereo>([](BondStereo s) -> uint8_t {
  if (s == BondStereo::AtropCw || s == BondStereo::AtropCcw) return kRefused;
  if (s == BondStereo::Any) return kAnyStereo;
  return model::states_configuration(s) ? kBondMarks : 0;
});

// Past the eight above: a store holding a key an atom's token reads, and
// one that may hold a ring-stereo list.
constexpr uint32_t kTokenKeys = 1024;
constexpr uint32_t kRingStereoList = 2048;

// The order's bits, with two past the eight above: whether the order is a
// real edge of the graph (`graph_edge`), and whether it is not.
constexpr uint32_t kNotEdge = 256;
constexpr unsigned kEdgeShift = 9;
constexpr std::array<uint16_t, 256> kOrderBits = [] {
  std::array<uint16_t, 256> t{};
  for (size_t code = 0; code < t.size(); ++code) {
    const auto order = static_cast<BondOrder>(code);
    const bool edge = graph_edge(order) != 0;
    t[code] = static_cast<uint16_t>((order == BondOrder::Dative ? kDative : 0) |
                                    (edge ? 1u << kEdgeShift : kNotEdge));
  }
  return t;
}();

// What the bond scan marks per bond besides gathering the fields' bits:
// nothing, whether the bond is a real edge, or the ring record's flag
// (`ring_record_flag`), so that the flags take no pass of their own.
enum class BondMarks : uint8_t { None, Edges, RingRecord };

// The bond fields' bits, and with `kMarks` each bond's mark into `flags`.
template <BondMarks kMarks>
uint32_t scan_bonds(std::span<const model::Bond> bonds, uint8_t* flags, const rings::MemberRows* members) {
  uint32_t bits = 0;
  for (size_t b = 0; b < bonds.size(); ++b) {
    const model::Bond& bond = bonds[b];
    const uint32_t order_bits = kOrderBits[static_cast<uint8_t>(bond.order)];
    bits |= order_bits;
    if (bond_stereo_marks(bond) != 0) {
      bits |= kDirectionBits[static_cast<uint8_t>(bond.direction)] |
              kStereoBits[static_cast<uint8_t>(bond.stereo)];
    }
    if constexpr (kMarks == BondMarks::Edges) flags[b] = static_cast<uint8_t>(order_bits >> kEdgeShift);
    if constexpr (kMarks == BondMarks::RingRecord) flags[b] = ring_record_flag(*members, b);
  }
  return bits;
}

// The keys the atom scan asks a store about: the token keys and the
// ring-stereo list.
constexpr model::properties::PropertyKeySet kScannedAtomKeys{kSymbolKey, kBrokenChiralityKey,
                                                             kSupplementalLabelKey, kRingStereoAtomsKey};
// The scan's first test must not pass by an atom holding a token key.
static_assert((kScannedAtomKeys.bits() & smiles::kTokenKeys.bits()) == smiles::kTokenKeys.bits());

}  // namespace

std::expected<StereoScan, SmilesError> refuse_unwritable_stereo(const model::TopologyBlock& topology,
                                                                bool keep_extension_data,
                                                                std::vector<uint8_t>* edges,
                                                                const rings::RingInfo* ring_record) {
  uint32_t atom_bits = 0;
  uint8_t marks = 0;
  // Nearly every atom's store holds computed keys alone: one mask test for
  // all the keys asked about passes it by. The stores that fail it are
  // looked at in a loop of their own, so that the loop over every atom
  // makes no call.
  bool stores_to_look_at = false;
  for (const model::Atom& atom : topology.atoms()) {
    const model::AtomProperties& p = atom.properties;
    // An atom or bond flagged as of unknown configuration is written
    // without a mark, as the text of any unspecified centre is.
    atom_bits |= kTagBits[static_cast<uint8_t>(p.chiral_tag)] | kElementBits[atom.element];
    stores_to_look_at |= p.props.may_hold_any(kScannedAtomKeys);
    marks |= atom_field_marks(p);
  }
  if (stores_to_look_at) {
    for (const model::Atom& atom : topology.atoms()) {
      const model::properties::PropertyStore& props = atom.properties.props;
      if (!props.may_hold_any(kScannedAtomKeys)) continue;
      atom_bits |= (holds_token_keys(props) ? kTokenKeys : 0) |
                   (props.may_hold(kRingStereoAtomsKey) ? kRingStereoList : 0);
    }
  }
  if ((atom_bits & kRefused) != 0) {
    return std::unexpected(SmilesError::UnsupportedWriter{
        "allene, generic, or unknown atom stereochemistry is not modeled by the detached writer"});
  }
  StereoScan scan;
  scan.chiral_atoms = (atom_bits & kChiral) != 0;
  scan.metal_atoms = (atom_bits & kMetal) != 0;
  scan.token_keys = (atom_bits & kTokenKeys) != 0;
  scan.ring_stereo_lists = (atom_bits & kRingStereoList) != 0;
  // With the element, tag and token key bits: `atom_needs_closer_look`.
  scan.unmarked_organic_atoms = marks == 0 && (atom_bits & (kNotOrganic | kChiral | kTokenKeys)) == 0;
  if (keep_extension_data) return scan;
  uint32_t bond_bits = 0;
  if (edges != nullptr && ring_record != nullptr) {
    edges->resize(topology.bond_count());
    bond_bits =
        scan_bonds<BondMarks::RingRecord>(topology.bonds(), edges->data(), &ring_record->bond_members);
    scan.record_flags_marked = true;
  } else if (edges != nullptr) {
    edges->resize(topology.bond_count());
    bond_bits = scan_bonds<BondMarks::Edges>(topology.bonds(), edges->data(), nullptr);
    scan.edges_marked = true;
  } else {
    bond_bits = scan_bonds<BondMarks::None>(topology.bonds(), nullptr, nullptr);
  }
  scan.all_edges = (bond_bits & kNotEdge) == 0;
  if ((bond_bits & kRefused) != 0) {
    return std::unexpected(
        SmilesError::UnsupportedWriter{"unknown, atropisomeric, or non-directional bond stereochemistry is "
                                       "not modeled by the detached writer"});
  }
  scan.bond_marks = (bond_bits & kBondMarks) != 0;
  scan.any_stereo_bonds = (bond_bits & kAnyStereo) != 0;
  scan.dative_bonds = (bond_bits & kDative) != 0;
  return scan;
}

}  // namespace brevantis::smiles::writer
