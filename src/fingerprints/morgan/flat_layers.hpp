#pragma once

// The folded bits of the usual Morgan call, grown on flat rows instead of
// through the environment list: every atom centres environments, redundant
// ones are pruned, no chirality and one bit per feature. Each atom's bond
// set is one word, so a molecule of at most 64 bonds takes this form.

#include <cstdint>
#include <span>

#include "fingerprints/generator.hpp"
#include "fingerprints/morgan/morgan.hpp"
#include "fingerprints/values.hpp"
#include "model/topology.hpp"

namespace brevantis::fingerprints::morgan {

// Whether `flat_bits` gives the bits of a call with these settings on this
// molecule, with no collector asked for.
bool flat_layers_apply(const MorganArguments& args, const FingerprintCallArguments& call,
                       const model::TopologyBlock& topology);

// The bits of every environment up to `radius` set into `fp`, folded into
// its width; `atom_invariants` holds one code per atom.
void flat_bits(const model::TopologyBlock& topology, std::span<const uint32_t> atom_invariants, uint32_t radius,
               bool use_bond_types, Fingerprint& fp);

}  // namespace brevantis::fingerprints::morgan
