/*
 * Ties the rotatable-bond selector and two descriptor result records to their Python class names
 * for the binding templates. The selector also gets a table that links its Python members, text
 * names and integers. The static slots and specs behind these declarations are defined in the
 * matching source file, so code that merely uses the types needs just this header.
 */
#pragma once

// The descriptor classes of the Python face: the rotatable-bond definition
// selector and the Crippen and Labute result records.

#include "descriptors/crippen.hpp"
#include "descriptors/labute.hpp"
#include "descriptors/rotatable.hpp"
#include "python/binding/enums.hpp"
#include "python/binding/module.hpp"

namespace brevantis::py {

template <>
struct EnumInfo<::brevantis::descriptors::RotatableBondsOptions> {
  static constexpr const char* doc =
      "Selects which rotatable-bond definition the count functions use.\n\n"
      "NonStrict counts every single or aromatic bond outside rings between two atoms that are neither\n"
      "terminal nor triple-bonded; Default and Strict also leave out bonds to groups that turn\n"
      "indistinguishably (CF3, CCl3, CBr3, tert-butyl, methyl) and amide-like C-N bonds.\n\n"
      "StrictLinkages starts from every non-terminal chain bond and removes hindered aryl-aryl links,\n"
      "bonds next to triple bonds and one bond per amide group.";
  // Each row holds the member name, its text name and its integer: StrictLinkages and
  // "strict_linkages" both stand for 3.
  static constexpr EnumMember members[] = {{"Default", "default", 0},
                                           {"NonStrict", "non_strict", 1},
                                           {"Strict", "strict", 2},
                                           {"StrictLinkages", "strict_linkages", 3}};
  // A member equals only another member, never its integer.
  static constexpr bool compares_only_members = true;
};

BV_PY_CLASS(::brevantis::descriptors::RotatableBondsOptions, "RotatableBondsOptions", Plain);
BV_PY_CLASS(::brevantis::descriptors::CrippenTotals, "CrippenTotals", Plain);
BV_PY_CLASS(::brevantis::descriptors::LabuteAsaContributions, "LabuteAsaContributions", Plain);

}  // namespace brevantis::py
