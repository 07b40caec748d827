#pragma once

// The layers that name atoms of a component: hydrogens ("/h"), charges
// ("/q"), double-bond and tetrahedral stereo ("/b", "/t"), isotopic atoms
// ("/i"), and the small layers beside them: removed protons ("/p"),
// inverted stereo ("/m"), stereo kind ("/s"), exchangeable isotopic
// hydrogens ("/i/h") and component transposition ("/o"). Each check reads
// the layer's text after its letter against the formula whose components the
// layer describes; `copies_allowed` says whether entries may name components
// that stay as in a preceding layer ("m", "3m", ...).

#include <cstdint>
#include <string_view>

#include "inchi/text/cursor.hpp"
#include "inchi/text/formula.hpp"

namespace brevantis::inchi::text {

Checked<> check_hydrogens(std::string_view content, const Formula& formula, bool fixed_h,
                          bool copies_allowed);
Checked<> check_exchangeable_hydrogens(std::string_view content);
Checked<> check_charges(std::string_view content, const Formula& formula, bool copies_allowed);
// A proton count that the formula cannot give or take is refused: removing
// more protons than it has hydrogens, or adding more than it has atoms to
// carry them (a formula of no atoms stands for bare protons). Gives the
// signed count.
Checked<int64_t> check_protons(std::string_view content, const Formula& formula);
Checked<> check_double_bonds(std::string_view content, const Formula& formula, bool copies_allowed);
Checked<> check_stereo_centres(std::string_view content, const Formula& formula, bool copies_allowed);
Checked<> check_inverted(std::string_view content, const Formula& formula);
Checked<> check_stereo_kind(std::string_view content);
Checked<> check_isotopic_atoms(std::string_view content, const Formula& formula, bool copies_allowed);
Checked<> check_transposition(std::string_view content, const Formula& formula);

}  // namespace brevantis::inchi::text
