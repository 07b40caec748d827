// The options and vocabulary of structure reading from Python: BioReadParams
// and the enumeration that names the stage of a failed mmCIF read.

#include <string>

#include "bio/mmcif/stage.hpp"
#include "bio/read/read_structure.hpp"
#include "python/bio/structure_methods.hpp"
#include "python/binding/classes.hpp"
#include "python/binding/enums.hpp"
#include "python/binding/method_docs.hpp"
#include "python/binding/module.hpp"
#include "python/binding/options.hpp"
#include "python/binding/py_enums.hpp"

namespace brevantis::py {

// Defines what Python sees of structure reading options: the member list of the read stage
// enumeration, the conversion of a format argument, and the option class built from a table of
// fields. The format conversion is shared, since the format option here and the explicit format
// argument of the file readers both go through coordinate_format_from and so accept and refuse the
// same values. The EnumInfo specialization has to stand before the enum class definition that
// makes use of it.
template <>
struct EnumInfo<::brevantis::bio::mmcif::BioMmcifReadStage> {
  static constexpr const char* doc = "Stage of structural mmCIF reading that produced a typed error.";
  // Each entry pairs a member name with its lower-case text and its code, as AtomSites, atom_sites
  // and 12. The codes run from 0 to 23 without a gap and are written by hand, so reordering the
  // C++ enumeration does not move them.
  static constexpr EnumMember members[] = {
      {"CifDocument", "cif_document", 0},
      {"CoordinateBlock", "coordinate_block", 1},
      {"CrystalCell", "crystal_cell", 2},
      {"Refinement", "refinement", 3},
      {"Tls", "tls", 4},
      {"Experimental", "experimental", 5},
      {"Reflections", "reflections", 6},
      {"Software", "software", 7},
      {"Ncs", "ncs", 8},
      {"FractionalTransform", "fractional_transform", 9},
      {"Origx", "origx", 10},
      {"AnisotropicU", "anisotropic_u", 11},
      {"AtomSites", "atom_sites", 12},
      {"EntitySequence", "entity_sequence", 13},
      {"Helices", "helices", 14},
      {"Sheets", "sheets", 15},
      {"Connections", "connections", 16},
      {"CisPeptides", "cis_peptides", 17},
      {"ModifiedResidues", "modified_residues", 18},
      {"Assemblies", "assemblies", 19},
      {"SiftsUnp", "sifts_unp", 20},
      {"CcdRestoration", "ccd_restoration", 21},
      {"Materialization", "materialization", 22},
      {"StructureValidation", "structure_validation", 23},
  };
};

namespace bio_binding {

// Writes out only on success; on a false return the caller's format is unchanged.
bool coordinate_format_from(PyObject* value, ::brevantis::bio::BioCoordinateFormat& out) {
  int64_t code = 0;
  if (!extract_enum_argument(value, kBioCoordinateFormat, code)) return false;
  // This wider test comes first so that the two errors stay apart: 300 or -1 does not fit a byte
  // and raises OverflowError, while 7 fits but names no format and raises ValueError. Codes 0 to 5
  // pass.
  if (code < 0 || code > 255) {
    PyErr_SetString(PyExc_OverflowError, "format code is out of range");
    return false;
  }
  if (code > 5) {
    // The cast matches %lld, because int64_t is plain long on some platforms.
    PyErr_Format(PyExc_ValueError, "invalid BioCoordinateFormat code %lld", static_cast<long long>(code));
    return false;
  }
  out = static_cast<::brevantis::bio::BioCoordinateFormat>(code);
  return true;
}

namespace {

using ::brevantis::bio::read::BioReadParams;

// The defaults are spelled as text for display, so a changed initial value in BioReadParams has to
// be repeated here.
constexpr OptionField<BioReadParams> kReadFields[] = {
    OptionField<BioReadParams>{
        "format", "0", "Input/output format selector accepted by the corresponding operation.", kBioCoordinateFormat,
        [](PyObject* value, BioReadParams& payload) { return coordinate_format_from(value, payload.format); },
        [](const BioReadParams& payload) {
          // The stored format goes back to Python as an enumeration member, whichever accepted
          // form it was set from.
          return module_enum_from_int(kBioCoordinateFormat, static_cast<int64_t>(payload.format));
        }},
    field<&BioReadParams::source_name>("source_name", "\"<string>\"", "Source name retained as input provenance."),
};

}  // namespace

}  // namespace bio_binding

BV_PY_ENUM_CLASS(::brevantis::bio::mmcif::BioMmcifReadStage, Value, "cap-bio");

ClassSlot Class<::brevantis::bio::read::BioReadParams>::slot;
// The field table is a template argument, which is why it must be a constant with static storage.
const ClassSpec Class<::brevantis::bio::read::BioReadParams>::spec =
    option_class<::brevantis::bio::read::BioReadParams, bio_binding::kReadFields>(
        BV_DOC_OPTIONS("PDB/mmCIF structural text or file reading"), "cap-bio");

}  // namespace brevantis::py
