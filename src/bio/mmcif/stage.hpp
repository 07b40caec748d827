#pragma once

// The stages of mmCIF reading, in the order the reader runs them. A failed
// read names its stage: by member name in Debug text, by the stage's own
// words in messages.

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string>
#include <string_view>

namespace brevantis::bio::mmcif {

enum class BioMmcifReadStage : uint8_t {
  CifDocument,
  CoordinateBlock,
  CrystalCell,
  Refinement,
  Tls,
  Experimental,
  Reflections,
  Software,
  Ncs,
  FractionalTransform,
  Origx,
  AnisotropicU,
  AtomSites,
  EntitySequence,
  Helices,
  Sheets,
  Connections,
  CisPeptides,
  ModifiedResidues,
  Assemblies,
  SiftsUnp,
  CcdRestoration,
  Materialization,
  StructureValidation,
};

inline constexpr size_t kMmcifStageCount = 24;

struct MmcifStageNames {
  std::string_view member, text;
};

inline constexpr MmcifStageNames kMmcifStageNames[kMmcifStageCount] = {
    {"CifDocument", "CIF document"},
    {"CoordinateBlock", "coordinate block selection"},
    {"CrystalCell", "crystal cell"},
    {"Refinement", "refinement metadata"},
    {"Tls", "TLS metadata"},
    {"Experimental", "experimental metadata"},
    {"Reflections", "reflection metadata"},
    {"Software", "software metadata"},
    {"Ncs", "NCS operators"},
    {"FractionalTransform", "fractional transform"},
    {"Origx", "ORIGX transform"},
    {"AnisotropicU", "anisotropic displacement"},
    {"AtomSites", "atom sites"},
    {"EntitySequence", "entity and sequence metadata"},
    {"Helices", "helices"},
    {"Sheets", "sheets"},
    {"Connections", "connections"},
    {"CisPeptides", "cis peptides"},
    {"ModifiedResidues", "modified residues"},
    {"Assemblies", "assemblies"},
    {"SiftsUnp", "SIFTS UNP mapping"},
    {"CcdRestoration", "CCD code restoration"},
    {"Materialization", "BIO hierarchy materialization"},
    {"StructureValidation", "BIO structure validation"},
};

constexpr std::string_view enum_name(BioMmcifReadStage s) {
  const auto code = static_cast<size_t>(s);
  return code < kMmcifStageCount ? kMmcifStageNames[code].member : "CifDocument";
}

constexpr std::string_view stage_text(BioMmcifReadStage s) {
  const auto code = static_cast<size_t>(s);
  return code < kMmcifStageCount ? kMmcifStageNames[code].text : "CIF document";
}

// Messages show the stage's words; Debug text keeps the member name.
inline void display(std::string& out, BioMmcifReadStage s) { out.append(stage_text(s)); }

}  // namespace brevantis::bio::mmcif
