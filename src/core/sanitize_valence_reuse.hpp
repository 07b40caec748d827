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
  struct AtomKey {
    uint8_t element;
    int8_t formal_charge;
    uint8_t explicit_hydrogens;
    int8_t radical_electrons;
    bool is_aromatic;
    bool no_implicit;
    bool operator==(const AtomKey&) const = default;
  };
  struct BondKey {
    uint64_t begin;
    uint64_t end;
    model::BondOrder order;
    bool is_aromatic;
    bool operator==(const BondKey&) const = default;
  };
  static AtomKey atom_key(const model::Atom& atom) {
    const model::AtomProperties& p = atom.properties;
    return AtomKey{atom.element,        p.formal_charge, p.explicit_hydrogens,
                   p.radical_electrons, p.is_aromatic,   p.no_implicit};
  }
  static BondKey bond_key(const model::Bond& bond) {
    return BondKey{bond.begin.value, bond.end.value, bond.order, bond.is_aromatic};
  }

  bool usable_ = false;
  std::vector<AtomKey> atoms_;
  std::vector<BondKey> bonds_;
  ValenceCache valences_;
};

}  // namespace brevantis::core::sanitize
