/*
 * Gives native enumerations their Python face: a docstring and a table of members, each with a
 * capitalized name, a lower-case text and a number. The tables are specializations of EnumInfo,
 * read by the enumeration classes set up in enums.cpp. A specialization must be visible before its
 * first use, so connections.cpp, whose getters return two of these kinds, includes this header as
 * well. The numbers are typed by hand and must equal those of the native enumerators. The tables
 * are constexpr static members and thus inline, so several files can include them.
 */
#pragma once

// The member tables of the native-backed biomolecular enumeration classes;
// every file that hands out their members sees them.

#include "python/binding/enums.hpp"
#include "python/bio/bio_classes.hpp"

namespace brevantis::py {

template <>
struct EnumInfo<::brevantis::bio::BioSoftwareClassification> {
  static constexpr const char* doc =
      "Classification of the software entry recorded in structural metadata.\n\n"
      "The explicit representation and declaration order preserve the\n"
      "``SoftwareItem::Classification`` integer values.";
  // Unspecified comes last, at 8, so a zero value means data collection and not a missing
  // classification.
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

template <>
struct EnumInfo<::brevantis::bio::BioAssemblySpecialKind> {
  static constexpr const char* doc = "Special assembly classification retained from structural metadata.";
  // Here zero is the neutral member: NotApplicable marks an assembly without a special kind.
  static constexpr EnumMember members[] = {{"NotApplicable", "not_applicable", 0},
                                           {"CompleteIcosahedral", "complete_icosahedral", 1},
                                           {"RepresentativeHelical", "representative_helical", 2},
                                           {"CompletePoint", "complete_point", 3}};
};

template <>
struct EnumInfo<::brevantis::bio::PdbReaderStage> {
  // Python sees this class as BioPdbReadStage, the name given in bio_classes.hpp, and not under
  // its native name.
  static constexpr const char* doc =
      "Reading phase at which PDB input failed: stream access, record parsing or finalization.";
  static constexpr EnumMember members[] = {
      {"Stream", "stream", 0}, {"Record", "record", 1}, {"Finalization", "finalization", 2}};
};

template <>
struct EnumInfo<::brevantis::bio::BioConnectionKind> {
  static constexpr const char* doc = "Relationship kind retained from the ``_struct_conn`` model.";
  // Unknown is 4, so a zero-filled kind would read as covalent.
  static constexpr EnumMember members[] = {{"Covale", "covale", 0},
                                           {"Disulf", "disulf", 1},
                                           {"Hydrog", "hydrog", 2},
                                           {"MetalC", "metal_c", 3},
                                           {"Unknown", "unknown", 4}};
};

template <>
struct EnumInfo<::brevantis::bio::BioHelixClass> {
  static constexpr const char* doc = "PDB helix class values used by the ``Helix`` metadata.";
  // From 1 to 10 the numbers are the helix classes of the PDB HELIX record, so class 5 becomes
  // R310. Zero lies outside that range and stands for an unknown helix. Sorting or renumbering the
  // rows would break this match.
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

template <>
struct EnumInfo<::brevantis::bio::BioAsu> {
  static constexpr const char* doc = "Unit-cell ASU relation for a structural connection.";
  // Any is a member of its own, next to Same and Different, so code that branches on the relation
  // has three cases to handle.
  static constexpr EnumMember members[] = {
      {"Same", "same", 0}, {"Different", "different", 1}, {"Any", "any", 2}};
};

}  // namespace brevantis::py
