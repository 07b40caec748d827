// Refinement metadata from Python: the refinement records with their
// overall and per-bin statistics, restraint statistics and TLS groups.

#include "python/bio/metadata_classes.hpp"
#include "python/bio/record_fields.hpp"
#include "python/bio/structure_methods.hpp"

namespace brevantis::py {
namespace bio_binding {
namespace {

using ::brevantis::bio::BioBasicRefinementInfo;
using ::brevantis::bio::BioRefinementInfo;
using ::brevantis::bio::BioRefinementRestraint;
using ::brevantis::bio::BioTlsGroup;
using ::brevantis::bio::BioTlsSelection;

// Exposes refinement records to Python as read-only properties, with one getter table for each
// record and one class definition for each table. A getter is made from a pointer to member:
// field_getter derives the record and value types from it, and read_member returns the field by
// value, so Python works on a copy. The records form a tree, from a refinement to its statistics,
// bins, restraints and TLS groups, and from a group to its selections. None of the classes has a
// constructor, so Python gets these objects from structure metadata.
#define BV_DOC_NAME "Stored name of this value."
// The diagonal comes first and the upper triangle after it, so the values 1, 2, 3, 4, 5, 6 stand
// for the matrix rows 1 4 5, 4 2 6 and 5 6 3. Reading them as the upper triangle row by row would
// give a different tensor.
#define BV_DOC_SYMMETRIC "Symmetric components in source order: u11, u22, u33, u12, u13, u23."

// The overall statistics sit in the member basic, so Python reads info.basic.resolution_high and
// not info.resolution_high. Because each read copies the field, a loop that asks for info.bins on
// each of 20 passes copies all the bins 20 times; callers do better to keep the first result. The
// stored bin_count is a field of its own and is not computed from the length of bins.
constexpr GetSetEntry kRefinementGetSet[] = {
    field_getter<&BioRefinementInfo::basic>("basic", "The inherited overall refinement statistics."),
    field_getter<&BioRefinementInfo::id>("id",
                                         "Identifier of this refinement record in the structural metadata."),
    field_getter<&BioRefinementInfo::cross_validation_method>(
        "cross_validation_method", "Cross-validation method reported for refinement."),
    field_getter<&BioRefinementInfo::rfree_selection_method>(
        "rfree_selection_method", "Method used to choose the R-free reflection set."),
    field_getter<&BioRefinementInfo::bin_count>("bin_count", "Number of refinement resolution bins."),
    field_getter<&BioRefinementInfo::bins>("bins",
                                           "Per-resolution-bin refinement statistics in stored order."),
    field_getter<&BioRefinementInfo::mean_b>("mean_b", "Reported mean atomic B factor in square angstroms."),
    field_getter<&BioRefinementInfo::aniso_b>("aniso_b", BV_DOC_SYMMETRIC),
    field_getter<&BioRefinementInfo::luzzati_error>("luzzati_error",
                                                    "Reported Luzzati coordinate error estimate."),
    field_getter<&BioRefinementInfo::dpi_blow_r>(
        "dpi_blow_r", "Blow diffraction precision index calculated from the R factor."),
    field_getter<&BioRefinementInfo::dpi_blow_rfree>(
        "dpi_blow_rfree", "Blow diffraction precision index calculated from R-free."),
    field_getter<&BioRefinementInfo::dpi_cruickshank_r>(
        "dpi_cruickshank_r", "Cruickshank diffraction precision index calculated from the R factor."),
    field_getter<&BioRefinementInfo::dpi_cruickshank_rfree>(
        "dpi_cruickshank_rfree", "Cruickshank diffraction precision index calculated from R-free."),
    field_getter<&BioRefinementInfo::restr_stats>("restr_stats",
                                                  "Refinement restraint statistics in stored order."),
    field_getter<&BioRefinementInfo::tls_groups>("tls_groups", "TLS refinement groups in stored order."),
    field_getter<&BioRefinementInfo::remarks>("remarks", "Source refinement remarks."),
};

// The getters pass on the stored numbers without checking or combining them. The three reflection
// counts are separate fields, so work_set_count and rfree_set_count need not add up to
// reflection_count, and a sentinel for a value the source did not report comes through unchanged.
constexpr GetSetEntry kBasicGetSet[] = {
    field_getter<&BioBasicRefinementInfo::resolution_high>(
        "resolution_high", "High-resolution limit in angstroms reported for this dataset/bin."),
    field_getter<&BioBasicRefinementInfo::resolution_low>(
        "resolution_low", "Low-resolution limit in angstroms reported for this dataset/bin."),
    field_getter<&BioBasicRefinementInfo::completeness>(
        "completeness",
        "Reflection completeness reported by the source; source units/sentinels are preserved."),
    field_getter<&BioBasicRefinementInfo::reflection_count>(
        "reflection_count", "Number of reflections used in this refinement record."),
    field_getter<&BioBasicRefinementInfo::work_set_count>(
        "work_set_count", "Number of reflections in the refinement working set."),
    field_getter<&BioBasicRefinementInfo::rfree_set_count>(
        "rfree_set_count", "Number of reflections in the R-free validation set."),
    field_getter<&BioBasicRefinementInfo::r_all>("r_all", "Reported R factor over all reflections."),
    field_getter<&BioBasicRefinementInfo::r_work>("r_work", "Reported working-set R factor."),
    field_getter<&BioBasicRefinementInfo::r_free>("r_free", "Reported free-set R factor."),
    field_getter<&BioBasicRefinementInfo::cc_fo_fc_work>(
        "cc_fo_fc_work", "Observed/calculated structure-factor correlation for the working set."),
    field_getter<&BioBasicRefinementInfo::cc_fo_fc_free>(
        "cc_fo_fc_free", "Observed/calculated structure-factor correlation for the free set."),
    field_getter<&BioBasicRefinementInfo::fsc_work>(
        "fsc_work", "Reported Fourier-shell correlation for the working set."),
    field_getter<&BioBasicRefinementInfo::fsc_free>("fsc_free",
                                                    "Reported Fourier-shell correlation for the free set."),
    field_getter<&BioBasicRefinementInfo::cc_intensity_work>(
        "cc_intensity_work", "Reported intensity correlation for the working set."),
    field_getter<&BioBasicRefinementInfo::cc_intensity_free>(
        "cc_intensity_free", "Reported intensity correlation for the free set."),
};

// A statistic is told apart by its name. The refinement record gives these in stored order and
// offers no lookup by name, so a caller who wants one restraint type searches the sequence.
constexpr GetSetEntry kRestraintGetSet[] = {
    field_getter<&BioRefinementRestraint::name>("name", BV_DOC_NAME),
    field_getter<&BioRefinementRestraint::count>(
        "count", "Number of restraints represented by this refinement statistic."),
    field_getter<&BioRefinementRestraint::weight>("weight",
                                                  "Residue molecular weight from the residue dictionary."),
    field_getter<&BioRefinementRestraint::function>(
        "function", "Name of the restraint function or failing chemical function."),
    field_getter<&BioRefinementRestraint::dev_ideal>("dev_ideal",
                                                     "Reported deviation from ideal restraint geometry."),
};

// Test num_id for -1 before using it as a number, since Python would take -1 as the index of the
// last element. The tensors t and l are symmetric and need six values, whereas s is not symmetric
// in general and keeps all nine, row by row.
constexpr GetSetEntry kTlsGroupGetSet[] = {
    field_getter<&BioTlsGroup::num_id>("num_id",
                                       "Source's small numeric ID; ``-1`` means no numeric ID was assigned."),
    field_getter<&BioTlsGroup::id>("id",
                                   "Identifier of this TLS refinement group in the structural metadata."),
    field_getter<&BioTlsGroup::selections>("selections", "Residue selections included in this TLS group."),
    field_getter<&BioTlsGroup::origin>("origin", "Cartesian origin of the TLS group in angstroms."),
    field_getter<&BioTlsGroup::t>("t", BV_DOC_SYMMETRIC),
    field_getter<&BioTlsGroup::l>("l", BV_DOC_SYMMETRIC),
    field_getter<&BioTlsGroup::s>("s", "Full row-major 3x3 S matrix."),
};

// An end of the range is a residue address, not a bare number: it carries an insertion code too,
// so 52 and 52A are different ends and comparing numbers alone would confuse them.
constexpr GetSetEntry kTlsSelectionGetSet[] = {
    field_getter<&BioTlsSelection::chain>("chain",
                                          "Return the chain reference for a local chain identifier."),
    field_getter<&BioTlsSelection::res_begin>("res_begin", "Beginning residue address of the TLS selection."),
    field_getter<&BioTlsSelection::res_end>("res_end", "Ending residue address of the TLS selection."),
    field_getter<&BioTlsSelection::details>("details", "Source-provided annotation detail text."),
};

#undef BV_DOC_NAME
#undef BV_DOC_SYMMETRIC

}  // namespace

}  // namespace bio_binding

// The macro defines two static members of a Class specialization, so it has to be used in this
// namespace, outside bio_binding. It adds the bio_binding prefix to the table name and the
// ::brevantis::bio prefix to the record name, which is why both are written bare.
BV_BIO_RECORD_CLASS(
    BioRefinementInfo,
    "Overall refinement metadata, including the source-defined per-bin and\nrestraint records.",
    kRefinementGetSet);
BV_BIO_RECORD_CLASS(BioBasicRefinementInfo,
                    "Refinement statistics shared by overall refinement and per-bin values.", kBasicGetSet);
// The spec is the result of record_class, an ordinary function that is not constexpr, so code that
// runs during the static initialization of another source file should not count on finding it
// filled in.
BV_BIO_RECORD_CLASS(BioRefinementRestraint, "One named restraint statistic in refinement metadata.",
                    kRestraintGetSet);
BV_BIO_RECORD_CLASS(BioTlsGroup, "Tensor, origin, and ordered selections for one TLS group.",
                    kTlsGroupGetSet);
BV_BIO_RECORD_CLASS(
    BioTlsSelection,
    "Residue range selected for TLS refinement, with chain name, sequence endpoints and insertion "
    "codes.",
    kTlsSelectionGetSet);

}  // namespace brevantis::py
