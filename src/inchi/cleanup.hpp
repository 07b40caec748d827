#pragma once

// Charge-separated groups in structures the InChI engine rebuilds, rewritten
// into their conventional forms by a fixed list of rules per element: five-
// valent and oddly charged nitrogen (nitro groups, N-oxides, azides, diazo
// groups, tetrazolides, charged rings), seven-valent sulfur anions,
// chlorine, bromine and iodine doubly bonded to oxygens alone (perchlorates,
// chlorates, chlorites and their acids), thio chlorides, and bromine bonded
// to selenium. Only bond
// orders, formal charges, explicit hydrogen counts and cached explicit
// valences change; no atom or bond is added or removed.

#include <cstdint>
#include <expected>
#include <vector>

#include "inchi/adapter_graph.hpp"
#include "inchi/inchi_errors.hpp"

namespace brevantis::inchi {

// Visits every atom once in index order; changes made for earlier atoms are
// seen by later ones. A bond whose valence contribution is undefined on an N,
// S, Cl, Br or I atom fails, keeping the changes made before it.
std::expected<void, CleanupError> clean_up(AdapterGraph& g);

// The unique matches of the oxadiazine ring around the marked atom, slots
// p0 to p6 (see `marked_pattern_matches`).
std::vector<std::vector<uint32_t>> find_oxadiazine_matches(const AdapterGraph& g);

}  // namespace brevantis::inchi
