/*
 * Ties C++ address, transform and enumeration types to Python class names, so that other binding
 * code can hand out their values. The class declarations are completed in standins.cpp, which
 * defines a slot and a spec for each and adds them to the module in register_bio_standins. The
 * enumerations additionally get a table of member names and integer codes. Code that converts one
 * of these types must include this header first, because a template specialization has to be
 * declared before its first use.
 */
#pragma once

// Classes of the biomolecular interface that the metadata and annotation
// records hand out but whose full classes live with the structure's
// identifier, transform and enumeration bindings: the addresses, sequence
// numbers, transforms and the three metadata enumerations.
// Until those bindings are part of the build these are minimal classes of
// the same names; the declarations match theirs, so they drop in.

#include "bio/hierarchy.hpp"
#include "bio/source_ids.hpp"
#include "python/binding/binding.hpp"
#include "python/binding/enums.hpp"

namespace brevantis::py {

// The quoted text is the name Python sees and is independent of the C++ name. Each type can be
// declared once per translation unit; a second declaration would redefine the specialization.
BV_PY_CLASS(::brevantis::bio::PdbSeqId, "PdbSeqId", Plain);
BV_PY_CLASS(::brevantis::bio::ResidueAddress, "ResidueAddress", Plain);
BV_PY_CLASS(::brevantis::bio::AtomAddress, "AtomAddress", Plain);
BV_PY_CLASS(::brevantis::bio::BioTransform, "BioTransform", Plain);
BV_PY_CLASS(::brevantis::bio::BioSoftwareClassification, "BioSoftwareClassification", Plain);
BV_PY_CLASS(::brevantis::bio::BioAssemblySpecialKind, "BioAssemblySpecialKind", Plain);
BV_PY_CLASS(::brevantis::bio::BioHelixClass, "BioHelixClass", Plain);

// Each row gives the member's name, its lower-case name and its code, as in Phasing, phasing, 6.
// The codes must equal the values of the C++ enumerators, since they are written out by hand.
template <>
struct EnumInfo<::brevantis::bio::BioSoftwareClassification> {
  static constexpr const char* doc =
      "Classification of the software entry recorded in structural metadata.\n\n"
      "The explicit representation and declaration order keep the classification's\n"
      "integer values fixed.";
  // Unspecified is the last code, 8, and not 0: a zero value means DataCollection, so zero cannot
  // serve as a mark for a missing classification.
  static constexpr EnumMember members[] = {{"DataCollection", "data_collection", 0},
                                           {"DataExtraction", "data_extraction", 1},
                                           {"DataProcessing", "data_processing", 2},
                                           {"DataReduction", "data_reduction", 3},
                                           {"DataScaling", "data_scaling", 4},
                                           {"ModelBuilding", "model_building", 5},
                                           {"Phasing", "phasing", 6},
                                           {"Refinement", "refinement", 7},
                                           {"Unspecified", "unspecified", 8}};
};

// Here code 0 is the neutral member, NotApplicable, in contrast to the software classification
// above.
template <>
struct EnumInfo<::brevantis::bio::BioAssemblySpecialKind> {
  static constexpr const char* doc = "Special assembly classification retained from structural metadata.";
  static constexpr EnumMember members[] = {{"NotApplicable", "not_applicable", 0},
                                           {"CompleteIcosahedral", "complete_icosahedral", 1},
                                           {"RepresentativeHelical", "representative_helical", 2},
                                           {"CompletePoint", "complete_point", 3}};
};

template <>
struct EnumInfo<::brevantis::bio::BioHelixClass> {
  static constexpr const char* doc = "PDB helix class values of helix metadata.";
  // Codes 1 to 10 are the helix class numbers of PDB HELIX records, and 0 is added for an unknown
  // class; renumbering would break that match. The lower-case names are spelled out because they
  // follow no single rule: R310 becomes r310, but Helix27 becomes helix_27.
  static constexpr EnumMember members[] = {{"UnknownHelix", "unknown_helix", 0},
                                           {"RAlpha", "r_alpha", 1},
                                           {"ROmega", "r_omega", 2},
                                           {"RPi", "r_pi", 3},
                                           {"RGamma", "r_gamma", 4},
                                           {"R310", "r310", 5},
                                           {"LAlpha", "l_alpha", 6},
                                           {"LOmega", "l_omega", 7},
                                           {"LGamma", "l_gamma", 8},
                                           {"Helix27", "helix_27", 9},
                                           {"HelixPolyProlineNone", "helix_poly_proline_none", 10}};
};

}  // namespace brevantis::py
