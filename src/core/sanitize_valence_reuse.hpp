#pragma once

// The valences computed at the start of sanitization stay right for an atom
// as long as nothing their computation reads has changed: the atom's
// element, charge, hydrogen and radical counts, its aromatic and
// no-implicit flags, and the order, aromatic flag and ends of each of its
// bonds. Kekulization and aromaticity rewrite ring bonds and usually put
// them back as they were, so the later steps reuse the table atom by atom
// instead of computing every atom again.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/valence_cache.hpp"
#include "model/topology.hpp"

namespace brevantis::core::sanitize {

class ValenceInputs {
 public:
  // Records the inputs of `valences`, computed for `topology`. Bonds that
  // carry a query are not recorded: nothing is reused for such a molecule.
  void record(const model::TopologyBlock& topology, const ValenceCache& valences);

  // One flag per atom of `topology`: 1 where the recorded valences still
  // hold. All 0 when the atoms or bonds no longer line up with the record.
  void unchanged_atoms(const model::TopologyBlock& topology, std::vector<uint8_t>& flags) const;

  // Narrows `flags`, found by `unchanged_atoms` for a topology that has since
  // changed only in explicit hydrogen counts, to that topology.
  void recheck_hydrogens(const model::TopologyBlock& topology, std::vector<uint8_t>& flags) const;

  // The recorded table.
  const ValenceCache& valences() const { return valences_; }

 private:
  // What an atom's valences read of the atom, packed into one word: element,
  // charge, hydrogen and radical counts, aromatic and no-implicit flags.
  static constexpr int kHydrogenShift = 16;
  static uint64_t atom_key(const model::Atom& atom) {
    const model::AtomProperties& p = atom.properties;
    return uint64_t{atom.element} | uint64_t{static_cast<uint8_t>(p.formal_charge)} << 8 |
           uint64_t{p.explicit_hydrogens} << kHydrogenShift |
           uint64_t{static_cast<uint8_t>(p.radical_electrons)} << 24 | uint64_t{p.is_aromatic} << 32 |
           uint64_t{p.no_implicit} << 33;
  }
  // A bond's order and aromatic flag in the low bits, its two atoms above;
  // recorded for molecules whose atom positions fit the field.
  static constexpr int kEndBits = 27, kEndsShift = 9;
  static constexpr uint64_t kOrderBits = (uint64_t{1} << kEndsShift) - 1;
  static uint64_t bond_key(const model::Bond& bond) {
    return uint64_t{static_cast<uint8_t>(bond.order)} | uint64_t{bond.is_aromatic} << 8 |
           bond.begin.value << kEndsShift | bond.end.value << (kEndsShift + kEndBits);
  }

  bool usable_ = false;
  std::vector<uint64_t> atoms_;
  std::vector<uint64_t> bonds_;
  ValenceCache valences_;
};

}  // namespace brevantis::core::sanitize
