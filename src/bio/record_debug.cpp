/*
 * Turns structure records and three of their enums into diagnostic text. Each debug_fmt hands the
 * caller's writer, the record's type name and then alternating labels and values to debug_record,
 * and no state is kept between calls. Nested records and lists are passed whole instead of being
 * taken apart here. Labels are string literals, so renaming a member leaves the text as it was
 * until its label is changed too. The enum_name functions look a value up in a fixed table and
 * have a fallback name for values past its end.
 */
#include "bio/record_debug.hpp"

#include <array>
#include <optional>

namespace brevantis::bio {
namespace {

// An optional text that the record keeps as a string, empty for none.
std::optional<std::string> text_or_none(const std::string& text) {
  // Only a zero-length text counts as none. A text made of blanks is kept and copied into the
  // optional.
  if (text.empty()) return std::nullopt;
  return text;
}

}  // namespace

// The enum's numeric value is the position in kNames, so the names must stay in the numeric order
// of the enumerators. Value 4, for example, gives "DataScaling". The returned view refers to a
// string literal and stays valid for the whole run.
std::string_view enum_name(BioSoftwareClassification c) {
  constexpr std::array<std::string_view, 9> kNames = {"DataCollection", "DataExtraction", "DataProcessing",
                                                      "DataReduction",  "DataScaling",    "ModelBuilding",
                                                      "Phasing",        "Refinement",     "Unspecified"};
  const auto i = static_cast<size_t>(c);
  // Valid positions are 0 to 8. A value of 9 or more, such as one cast from a raw number, gets the
  // fallback instead of a read past the array.
  return i < kNames.size() ? kNames[i] : "Unspecified";
}

// Works by position like the overload above: 1 gives "CompleteIcosahedral", while 4 and higher
// fall back to "NotApplicable", which is also the name of value 0.
std::string_view enum_name(BioAssemblySpecialKind k) {
  constexpr std::array<std::string_view, 4> kNames = {"NotApplicable", "CompleteIcosahedral",
                                                      "RepresentativeHelical", "CompletePoint"};
  const auto i = static_cast<size_t>(k);
  return i < kNames.size() ? kNames[i] : "NotApplicable";
}

// The table has eleven names, for values 0 to 10. Inserting a name in the middle would shift every
// later one, so a new name belongs at the position equal to its enumerator's value.
std::string_view enum_name(BioHelixClass c) {
  constexpr std::array<std::string_view, 11> kNames = {"UnknownHelix",
                                                       "RAlpha",
                                                       "ROmega",
                                                       "RPi",
                                                       "RGamma",
                                                       "R310",
                                                       "LAlpha",
                                                       "LOmega",
                                                       "LGamma",
                                                       "Helix27",
                                                       "HelixPolyProlineNone"};
  const auto i = static_cast<size_t>(c);
  // Value 5 gives "R310" and 10 gives "HelixPolyProlineNone". From 11 on the result is
  // "UnknownHelix", so the text can't tell an out-of-range value from a real 0.
  return i < kNames.size() ? kNames[i] : "UnknownHelix";
}

// The stored bytes and the length go out as two separate fields. They are not joined into a text
// of len characters, so the raw storage can be checked against its length.
void debug_fmt(DebugWriter& w, const PdbChainId& id) {
  debug_record(w, "PdbChainId", "bytes", id.bytes, "len", id.len);
}

void debug_fmt(DebugWriter& w, const ResidueName& name) {
  debug_record(w, "ResidueName", "bytes", name.bytes, "len", name.len);
}

void debug_fmt(DebugWriter& w, const PdbSeqId& id) {
  debug_record(w, "PdbSeqId", "seq_num", id.seq_num, "ins_code", id.ins_code);
}

// segment and segment_len are likewise separate fields, and the segment is not cut to its length
// here.
void debug_fmt(DebugWriter& w, const ResidueAddress& a) {
  debug_record(w, "ResidueAddress", "sequence_number", a.sequence_number, "insertion_code", a.insertion_code,
               "segment", a.segment, "segment_len", a.segment_len, "name", a.name);
}

void debug_fmt(DebugWriter& w, const AtomAddress& a) {
  debug_record(w, "AtomAddress", "chain_name", a.chain_name, "residue", a.residue, "logical_atom_name",
               a.logical_atom_name, "altloc", a.altloc);
}

void debug_fmt(DebugWriter& w, const BioTransform& t) {
  debug_record(w, "BioTransform", "matrix", t.matrix, "translation", t.translation);
}

void debug_fmt(DebugWriter& w, const BioReflectionsInfo& r) {
  debug_record(w, "BioReflectionsInfo", "resolution_high", r.resolution_high, "resolution_low",
               r.resolution_low, "completeness", r.completeness, "redundancy", r.redundancy, "r_merge",
               r.r_merge, "r_sym", r.r_sym, "mean_i_over_sigma", r.mean_i_over_sigma);
}

void debug_fmt(DebugWriter& w, const BioExperimentInfo& e) {
  debug_record(w, "BioExperimentInfo", "method", e.method, "number_of_crystals", e.number_of_crystals,
               "unique_reflections", e.unique_reflections, "reflections", e.reflections, "b_wilson",
               e.b_wilson, "shells", e.shells, "diffraction_ids", e.diffraction_ids);
}

void debug_fmt(DebugWriter& w, const BioDiffractionInfo& d) {
  debug_record(w, "BioDiffractionInfo", "id", d.id, "temperature", d.temperature, "source", d.source,
               "source_type", d.source_type, "synchrotron", d.synchrotron, "beamline", d.beamline,
               "wavelengths", d.wavelengths, "scattering_type", d.scattering_type, "mono_or_laue",
               d.mono_or_laue, "monochromator", d.monochromator, "collection_date", d.collection_date,
               "optics", d.optics, "detector", d.detector, "detector_make", d.detector_make);
}

void debug_fmt(DebugWriter& w, const BioExperimentalCrystalInfo& c) {
  debug_record(w, "BioExperimentalCrystalInfo", "id", c.id, "description", c.description, "ph", c.ph,
               "ph_range", c.ph_range, "diffractions", c.diffractions);
}

// The three counts are passed as stored. Nothing here checks that work_set_count and
// rfree_set_count agree with reflection_count, so the text shows any mismatch unchanged.
void debug_fmt(DebugWriter& w, const BioBasicRefinementInfo& b) {
  debug_record(w, "BioBasicRefinementInfo", "resolution_high", b.resolution_high, "resolution_low",
               b.resolution_low, "completeness", b.completeness, "reflection_count", b.reflection_count,
               "work_set_count", b.work_set_count, "rfree_set_count", b.rfree_set_count, "r_all", b.r_all,
               "r_work", b.r_work, "r_free", b.r_free, "cc_fo_fc_work", b.cc_fo_fc_work, "cc_fo_fc_free",
               b.cc_fo_fc_free, "fsc_work", b.fsc_work, "fsc_free", b.fsc_free, "cc_intensity_work",
               b.cc_intensity_work, "cc_intensity_free", b.cc_intensity_free);
}

void debug_fmt(DebugWriter& w, const BioRefinementRestraint& r) {
  debug_record(w, "BioRefinementRestraint", "name", r.name, "count", r.count, "weight", r.weight, "function",
               r.function, "dev_ideal", r.dev_ideal);
}

void debug_fmt(DebugWriter& w, const BioTlsSelection& s) {
  debug_record(w, "BioTlsSelection", "chain", s.chain, "res_begin", s.res_begin, "res_end", s.res_end,
               "details", s.details);
}

void debug_fmt(DebugWriter& w, const BioTlsGroup& g) {
  debug_record(w, "BioTlsGroup", "num_id", g.num_id, "id", g.id, "selections", g.selections, "origin",
               g.origin, "t", g.t, "l", g.l, "s", g.s);
}

// bin_count is the stored number and is not taken from the size of bins, so the two can differ in
// the text.
void debug_fmt(DebugWriter& w, const BioRefinementInfo& r) {
  debug_record(w, "BioRefinementInfo", "basic", r.basic, "id", r.id, "cross_validation_method",
               r.cross_validation_method, "rfree_selection_method", r.rfree_selection_method, "bin_count",
               r.bin_count, "bins", r.bins, "mean_b", r.mean_b, "aniso_b", r.aniso_b, "luzzati_error",
               r.luzzati_error, "dpi_blow_r", r.dpi_blow_r, "dpi_blow_rfree", r.dpi_blow_rfree,
               "dpi_cruickshank_r", r.dpi_cruickshank_r, "dpi_cruickshank_rfree", r.dpi_cruickshank_rfree,
               "restr_stats", r.restr_stats, "tls_groups", r.tls_groups, "remarks", r.remarks);
}

void debug_fmt(DebugWriter& w, const BioSoftwareItem& s) {
  debug_record(w, "BioSoftwareItem", "name", s.name, "version", s.version, "date", s.date, "description",
               s.description, "contact_author", s.contact_author, "contact_author_email",
               s.contact_author_email, "classification", s.classification);
}

// This form can become long, because the whole lists of experiments, crystals, refinement and
// software are passed on together with the plain fields.
void debug_fmt(DebugWriter& w, const BioMetadata& m) {
  debug_record(w, "BioMetadata", "authors", m.authors, "experiments", m.experiments, "crystals", m.crystals,
               "refinement", m.refinement, "software", m.software, "solved_by", m.solved_by, "starting_model",
               m.starting_model, "remark_300_detail", m.remark_300_detail);
}

// Both texts go through text_or_none, so an empty name or operator_type reaches debug_record as an
// optional without a value and not as an empty string. The temporary optionals last until the
// debug_record call has finished.
void debug_fmt(DebugWriter& w, const BioAssemblyOperator& o) {
  debug_record(w, "BioAssemblyOperator", "name", text_or_none(o.name), "operator_type",
               text_or_none(o.operator_type), "transform", o.transform);
}

void debug_fmt(DebugWriter& w, const BioAssemblyGenerator& g) {
  debug_record(w, "BioAssemblyGenerator", "chains", g.chains, "subchains", g.subchains, "operators",
               g.operators);
}

// The name and the other values are passed directly, without text_or_none, so each is written in
// the form its own type has.
void debug_fmt(DebugWriter& w, const BioAssembly& a) {
  debug_record(w, "BioAssembly", "name", a.name, "author_determined", a.author_determined,
               "software_determined", a.software_determined, "special_kind", a.special_kind,
               "oligomeric_count", a.oligomeric_count, "oligomeric_details", a.oligomeric_details,
               "software_name", a.software_name, "buried_surface_area", a.buried_surface_area, "surface_area",
               a.surface_area, "solvent_free_energy_change", a.solvent_free_energy_change, "generators",
               a.generators);
}

// length is the stored value and is not worked out from start and end.
void debug_fmt(DebugWriter& w, const BioHelix& h) {
  debug_record(w, "BioHelix", "start", h.start, "end", h.end, "pdb_helix_class", h.pdb_helix_class, "length",
               h.length);
}

// hbond_atom2 goes ahead of hbond_atom1. Keep the order of the arguments, since the header
// promises fields in declaration order.
void debug_fmt(DebugWriter& w, const BioStrand& s) {
  debug_record(w, "BioStrand", "start", s.start, "end", s.end, "hbond_atom2", s.hbond_atom2, "hbond_atom1",
               s.hbond_atom1, "sense", s.sense, "name", s.name);
}

void debug_fmt(DebugWriter& w, const BioSheet& s) {
  debug_record(w, "BioSheet", "name", s.name, "strands", s.strands);
}

void debug_fmt(DebugWriter& w, const BioCisPep& c) {
  debug_record(w, "BioCisPep", "partner_c", c.partner_c, "partner_n", c.partner_n, "model_num", c.model_num,
               "only_altloc", c.only_altloc, "reported_angle", c.reported_angle);
}

void debug_fmt(DebugWriter& w, const BioModRes& m) {
  debug_record(w, "BioModRes", "chain_name", m.chain_name, "res_id", m.res_id, "parent_comp_id",
               m.parent_comp_id, "mod_id", m.mod_id, "details", m.details);
}

}  // namespace brevantis::bio
