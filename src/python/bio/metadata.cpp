// Structure metadata from Python: BioMetadata with its experiments,
// reflection statistics, crystals, diffraction and software records, and
// the BioStructure members that hand out the metadata and the shortcuts
// into the source state.

#include "python/binding/enums.hpp"
#include "python/bio/metadata_classes.hpp"
#include "python/bio/record_fields.hpp"
#include "python/bio/structure_methods.hpp"

namespace brevantis::py {
namespace bio_binding {
namespace {

using ::brevantis::bio::BioDiffractionInfo;
using ::brevantis::bio::BioExperimentalCrystalInfo;
using ::brevantis::bio::BioExperimentInfo;
using ::brevantis::bio::BioMetadata;
using ::brevantis::bio::BioReflectionsInfo;
using ::brevantis::bio::BioSoftwareItem;
using ::brevantis::bio::BioStructure;
using ::brevantis::bio::BioTransform;

// Texts shared by several tables below; both macros are undefined after the last table so that
// they do not leak into the rest of the source.
#define BV_DOC_NAME "Stored name of this value."
#define BV_DOC_DESCRIPTION "Source-provided description of this metadata record."

// Each row names a data member through a pointer to member, so renaming the member in C++ breaks
// the build here, while the Python name is a separate string that stays as it is. To expose
// another member, add a row; the class registration at the end takes the whole table.
constexpr GetSetEntry kMetadataGetSet[] = {
    field_getter<&BioMetadata::authors>("authors", "Structure authors in stored order."),
    field_getter<&BioMetadata::experiments>("experiments",
                                            "Experimental method and reflection metadata records."),
    field_getter<&BioMetadata::crystals>("crystals", "Experimental crystal and diffraction records."),
    field_getter<&BioMetadata::refinement>("refinement", "Structure refinement metadata records."),
    field_getter<&BioMetadata::software>(
        "software", "Software metadata records, or the writer option selecting that category."),
    field_getter<&BioMetadata::solved_by>("solved_by", "Method/software reported for solving the structure."),
    field_getter<&BioMetadata::starting_model>("starting_model",
                                               "Starting model description reported in structural metadata."),
    field_getter<&BioMetadata::remark_300_detail>("remark_300_detail",
                                                  "Biological assembly detail retained from PDB REMARK 300."),
};

// An experiment refers to its diffraction datasets by identifier only. The records themselves hang
// below the crystals, so a caller matches an entry of diffraction_ids against the id of the
// records in each crystal's diffractions. Overall statistics are in reflections, and those of the
// single resolution bins are in shells.
constexpr GetSetEntry kExperimentGetSet[] = {
    field_getter<&BioExperimentInfo::method>(
        "method", "Experimental method, or canonical operation name in operation metadata."),
    field_getter<&BioExperimentInfo::number_of_crystals>(
        "number_of_crystals", "Number of crystals contributing to the experiment."),
    field_getter<&BioExperimentInfo::unique_reflections>("unique_reflections",
                                                         "Reported number of unique reflections."),
    field_getter<&BioExperimentInfo::reflections>(
        "reflections", "Overall reflection statistics associated with the experiment."),
    field_getter<&BioExperimentInfo::b_wilson>("b_wilson", "Reported Wilson B factor."),
    field_getter<&BioExperimentInfo::shells>("shells",
                                             "Resolution-shell reflection statistics in stored order."),
    field_getter<&BioExperimentInfo::diffraction_ids>(
        "diffraction_ids", "Source identifiers of diffraction datasets associated with the experiment."),
};

// The two limits are distances in angstroms, so the high-resolution limit is the smaller number:
// data from 50 down to 1.8 angstroms has resolution_low 50 and resolution_high 1.8. The values go
// out as stored, with no conversion of units or sentinels, so a caller must be ready for the
// source's own marks for a missing value.
constexpr GetSetEntry kReflectionsGetSet[] = {
    field_getter<&BioReflectionsInfo::resolution_high>(
        "resolution_high", "High-resolution limit in angstroms reported for this dataset/bin."),
    field_getter<&BioReflectionsInfo::resolution_low>(
        "resolution_low", "Low-resolution limit in angstroms reported for this dataset/bin."),
    field_getter<&BioReflectionsInfo::completeness>(
        "completeness",
        "Reflection completeness reported by the source; source units/sentinels are preserved."),
    field_getter<&BioReflectionsInfo::redundancy>("redundancy", "Reported average reflection multiplicity."),
    field_getter<&BioReflectionsInfo::r_merge>("r_merge", "Reported merging R statistic."),
    field_getter<&BioReflectionsInfo::r_sym>("r_sym", "Reported symmetry-related R statistic."),
    field_getter<&BioReflectionsInfo::mean_i_over_sigma>(
        "mean_i_over_sigma", "Reported mean intensity divided by its uncertainty."),
};

// The crystals own the diffraction records: the path from Python is metadata, then crystals, then
// diffractions. Both pH members are exposed independently, and nothing here derives one from the
// other.
constexpr GetSetEntry kCrystalGetSet[] = {
    field_getter<&BioExperimentalCrystalInfo::id>(
        "id", "Identifier of this experimental crystal in the structural metadata."),
    field_getter<&BioExperimentalCrystalInfo::description>("description", BV_DOC_DESCRIPTION),
    field_getter<&BioExperimentalCrystalInfo::ph>("ph",
                                                  "Crystallization pH reported in the source metadata."),
    field_getter<&BioExperimentalCrystalInfo::ph_range>("ph_range", "Reported crystallization pH range."),
    field_getter<&BioExperimentalCrystalInfo::diffractions>(
        "diffractions", "Diffraction dataset metadata associated with this crystal."),
};

// Collection details of one dataset. The id is the value that an experiment's diffraction_ids
// refers to, so it has to stay as the source wrote it. For mono_or_laue, absence is a NUL byte and
// not None, which callers have to test for.
constexpr GetSetEntry kDiffractionGetSet[] = {
    field_getter<&BioDiffractionInfo::id>(
        "id", "Identifier of this diffraction dataset in the structural metadata."),
    field_getter<&BioDiffractionInfo::temperature>(
        "temperature", "Diffraction collection temperature in kelvin, as recorded."),
    field_getter<&BioDiffractionInfo::source>(
        "source", "Source-format identifiers retained separately from local row identifiers."),
    field_getter<&BioDiffractionInfo::source_type>("source_type",
                                                   "Classification of the diffraction radiation source."),
    field_getter<&BioDiffractionInfo::synchrotron>(
        "synchrotron", "Synchrotron facility name retained from source metadata."),
    field_getter<&BioDiffractionInfo::beamline>("beamline", "Beamline used for diffraction collection."),
    field_getter<&BioDiffractionInfo::wavelengths>(
        "wavelengths", "Radiation wavelengths in angstroms reported for the diffraction dataset."),
    field_getter<&BioDiffractionInfo::scattering_type>(
        "scattering_type", "Scattering/radiation type used by the diffraction experiment."),
    field_getter<&BioDiffractionInfo::mono_or_laue>(
        "mono_or_laue", "The source's single-byte monochromatic/Laue code; NUL means unset."),
    field_getter<&BioDiffractionInfo::monochromator>(
        "monochromator", "Monochromator description recorded for the experiment."),
    field_getter<&BioDiffractionInfo::collection_date>("collection_date",
                                                       "Date of diffraction data collection."),
    field_getter<&BioDiffractionInfo::optics>("optics", "Source description of diffraction beam optics."),
    field_getter<&BioDiffractionInfo::detector>("detector",
                                                "Detector type recorded for the diffraction experiment."),
    field_getter<&BioDiffractionInfo::detector_make>(
        "detector_make", "Detector manufacturer/model recorded for the experiment."),
};

// Descriptive fields of one program entry. The version and date shown here belong to the software
// named in the structure's metadata, not to this library.
constexpr GetSetEntry kSoftwareGetSet[] = {
    field_getter<&BioSoftwareItem::name>("name", BV_DOC_NAME),
    field_getter<&BioSoftwareItem::version>(
        "version", "Return the version identifier recorded by this value or implementation."),
    field_getter<&BioSoftwareItem::date>("date", "Date recorded in the source metadata."),
    field_getter<&BioSoftwareItem::description>("description", BV_DOC_DESCRIPTION),
    field_getter<&BioSoftwareItem::contact_author>("contact_author",
                                                   "Contact author recorded for this software entry."),
    field_getter<&BioSoftwareItem::contact_author_email>(
        "contact_author_email", "Contact-author email recorded for this software entry."),
    field_getter<&BioSoftwareItem::classification>(
        "classification", "Role of the software in collection, processing, model building or refinement."),
};

#undef BV_DOC_NAME
#undef BV_DOC_DESCRIPTION

// Returns by value, so the Python object holds its own BioMetadata and does not point into the
// structure. Each call produces another one; code that reads many fields should keep the first
// result.
BioMetadata metadata(const BioStructure& self) { return self.metadata(); }
// Tells whether origx() is meaningful. The flag and the transform are separate members of the
// source state.
bool has_origx(const BioStructure& self) { return self.source_state().has_origx; }
// Hands out the stored transform without looking at has_origx, so a caller should ask has_origx()
// first to know whether the structure really carries one.
BioTransform origx(const BioStructure& self) { return self.source_state().origx; }
// The identifier has no member of its own; it is looked up in the info map under its mmCIF item
// name. A missing key gives None, whereas a key that is present with an empty value gives an empty
// string.
std::optional<std::string> ncs_oper_identity_id(const BioStructure& self) {
  const auto& info = self.source_state().info;
  // Uses find() because the map is const here and a lookup must not add an entry for a missing
  // key.
  const auto it = info.find("_struct_ncs_oper.id");
  if (it == info.end()) return std::nullopt;
  return it->second;
}
// The number is passed on unchecked, and there is no None for a structure without a resolution:
// the caller sees whatever value the source state holds.
double resolution(const BioStructure& self) { return self.source_state().resolution; }
// The raw status byte, which Python receives as an integer and not as an enum member.
uint8_t ter_status(const BioStructure& self) { return self.source_state().ter_status; }

// These are bound with def and not with getter, so Python has to call them:
// structure.resolution(), not structure.resolution. Turning one into a property would break
// existing callers.
constexpr auto kMetadata =
    def<metadata>("metadata", "Experimental, crystallographic and bibliographic metadata.");
constexpr auto kHasOrigx =
    def<has_origx>("has_origx", "Whether the structure contains an original-coordinate transformation.");
constexpr auto kOrigx = def<origx>("origx", "Original-coordinate transformation stored in the structure.");
constexpr auto kNcsOperIdentityId = def<ncs_oper_identity_id>(
    "ncs_oper_identity_id",
    "Identifier of the identity noncrystallographic-symmetry operator, when available.");
constexpr auto kResolution =
    def<resolution>("resolution", "Experimental resolution in angstroms as recorded in the structure.");
constexpr auto kTerStatus = def<ter_status>("ter_status", "Source TER-record handling state.");

// Only what is listed here reaches the BioStructure class; a def constant without its entry
// compiles but stays invisible to Python.
constexpr MethodEntry kMetadataMethods[] = {
    method<kMetadata>(),          method<kHasOrigx>(),   method<kOrigx>(),
    method<kNcsOperIdentityId>(), method<kResolution>(), method<kTerStatus>(),
};

}  // namespace

// The table itself is local to this source, so this span is what other sources can use. It copies
// nothing and points at the constexpr array, which lives for the whole program.
const std::span<const MethodEntry> kStructureMetadataMethods = kMetadataMethods;

}  // namespace bio_binding

BV_BIO_RECORD_CLASS(BioMetadata, "Source-ordered metadata attached to a biological structure.",
                    kMetadataGetSet);
BV_BIO_RECORD_CLASS(BioExperimentInfo, "Experimental method and its associated reflection statistics.",
                    kExperimentGetSet);
BV_BIO_RECORD_CLASS(BioReflectionsInfo, "Reflection statistics retained from diffraction metadata.",
                    kReflectionsGetSet);
BV_BIO_RECORD_CLASS(BioExperimentalCrystalInfo,
                    "Experimental crystal metadata, distinct from lattice/coordinate crystal state.",
                    kCrystalGetSet);
BV_BIO_RECORD_CLASS(BioDiffractionInfo, "Source-ordered diffraction metadata for an experiment.",
                    kDiffractionGetSet);
BV_BIO_RECORD_CLASS(BioSoftwareItem, "One source-ordered software record from structural metadata.",
                    kSoftwareGetSet);

}  // namespace brevantis::py
