/*
 * Writes the values of the structure model as diagnostic text through a DebugWriter. Each
 * debug_fmt overload makes one call that passes a type name and then the contents, for records as
 * labels and values in turn. Where the printed shape differs from the stored one, a small form
 * struct in the unnamed namespace stands in for the field: identifiers get a wrapper name, spans a
 * marker, and the coordinates and entity source a nested record. The enum_name overloads look
 * words up in tables indexed by the enum value. Calls share no state but the writer.
 */
#include "bio/debug_forms.hpp"

#include <optional>
#include <string>
#include <vector>

namespace brevantis::bio {
namespace {

// The bound N comes from the table itself, so adding a name widens the range with no other edit. A
// value past the table gives "Unknown", and so does a negative one, since the cast to size_t makes
// it huge. With five names, 4 gives the last name and 5 gives "Unknown". Nothing ties a name to
// its enumerator but its position, so the order of a table must follow the numeric values of the
// enum.
template <class E, size_t N>
std::string_view pick(const std::string_view (&names)[N], E v) {
  const auto i = static_cast<size_t>(v);
  return i < N ? names[i] : std::string_view("Unknown");
}

// A value written as a one-field wrapper: Name(value).
template <class T>
struct Wrapped {
  // A view, not a copy, so the name must outlive the form. The callers here pass string literals,
  // which do.
  std::string_view name;
  // Held by value, so the wrapper does not depend on the row field it was made from.
  T value;
};
template <class T>
void debug_fmt(DebugWriter& w, const Wrapped<T>& x) {
  debug_tuple(w, x.name, x.value);
}
template <class T>
Wrapped<T> wrapped(std::string_view name, T value) {
  return {name, value};
}
// Chosen over the overload above for an optional argument, being the more specialized template.
// The wrapper goes inside the optional: an empty one stays an empty optional, and one holding 7
// becomes an optional of Name(7), not Name around an optional.
template <class T>
std::optional<Wrapped<T>> wrapped(std::string_view name, const std::optional<T>& value) {
  if (!value) return std::nullopt;
  return Wrapped<T>{name, *value};
}

// A span with the fixed text naming the rows it counts.
struct SpanForm {
  BioRowSpan span;
  std::string_view marker;
};
// Prints under the name of the span type, with the marker as a third field: a span of 4 atoms
// starting at 10 shows start 10, len 4 and marker "atoms".
void debug_fmt(DebugWriter& w, const SpanForm& s) {
  debug_record(w, "BioRowSpan", "start", s.span.start, "len", s.span.len, "marker", s.marker);
}

// The source identifiers of an entity row: a record of the one text.
struct EntitySourceForm {
  // A reference into the entity row, so the form must not outlive the row. It is built inside the
  // debug_record call and is gone when that statement ends.
  const std::string& source_entity_id;
};
void debug_fmt(DebugWriter& w, const EntitySourceForm& e) {
  debug_record(w, "EntitySourceIds", "source_entity_id", e.source_entity_id);
}

// The element of an atom row prints as the element value it stands for.
struct ElementForm {
  uint8_t atomic_number;
};
void debug_fmt(DebugWriter& w, const ElementForm& e) { debug_record(w, "Element", "atomic_number", e.atomic_number); }

// The coordinates of the parts print as the coordinate block they make.
struct CoordinateBlockForm {
  // Refers to the vector in the parts instead of copying it, which matters for a structure with
  // many atoms. It is valid only while the parts live.
  const std::vector<BioPosition>& positions;
};
void debug_fmt(DebugWriter& w, const CoordinateBlockForm& c) {
  debug_record(w, "BioCoordinateBlock", "positions", c.positions);
}

// An empty text the source did not give prints as absent.
std::optional<std::string> given_text(const std::string& s) {
  // Only a text of length zero counts as absent; a single space is still given. The result is a
  // copy and does not depend on the row.
  if (s.empty()) return std::nullopt;
  return s;
}

// Shared by the three short name types, whose overloads add only the type name. It needs members
// called bytes and len; bytes is passed whole, not cut to len.
template <class Id>
void short_id(DebugWriter& w, std::string_view name, const Id& v) {
  debug_record(w, name, "bytes", v.bytes, "len", v.len);
}

}  // namespace

// The table's own "Unknown" at index 8 reads the same as the fallback for 9 and above, so the text
// does not tell them apart.
std::string_view enum_name(ChainKind v) {
  static constexpr std::string_view k[] = {
      "Protein",   "Dna",   "Rna",    "ProteinDnaComplex", "ProteinRnaComplex", "LigandOnly",
      "WaterOnly", "Mixed", "Unknown"};
  return pick(k, v);
}
std::string_view enum_name(ResidueKind v) {
  static constexpr std::string_view k[] = {"AminoAcid", "Dna",    "Rna",    "Saccharide",
                                           "Water",     "Buffer", "Ligand", "Unknown"};
  return pick(k, v);
}
// Here "Unknown" is the name for 0, so a zero value and one past the table, such as 5, print the
// same word.
std::string_view enum_name(EntityKind v) {
  static constexpr std::string_view k[] = {"Unknown", "Polymer", "NonPolymer", "Branched", "Water"};
  return pick(k, v);
}
// Zero gives "Unknown" and the last entry, 10, gives "Other"; from 11 on the fallback applies.
std::string_view enum_name(PolymerKind v) {
  static constexpr std::string_view k[] = {
      "Unknown",      "PeptideL",    "PeptideD",    "Dna", "Rna",
      "DnaRnaHybrid", "SaccharideD", "SaccharideL", "Pna", "CyclicPseudoPeptide",
      "Other"};
  return pick(k, v);
}
// No entry of this table is "Unknown", so that word in the text means a value outside 0 to 4.
std::string_view enum_name(BioCalcFlag v) {
  static constexpr std::string_view k[] = {"NotSet", "NoHydrogen", "Determined", "Calculated", "Dummy"};
  return pick(k, v);
}
// Debug text spells the dictionary kinds as words, not as the dictionary's
// upper-case codes.
std::string_view enum_name(ResidueInfoKind v) {
  // Twelve words for the values 0 to 11. A new kind belongs at the place of its numeric value,
  // since a name inserted elsewhere shifts the meaning of those after it.
  static constexpr std::string_view k[] = {"Unknown", "Aa",  "Aad", "Paa", "Maa", "Rna",
                                           "Dna",     "Buf", "Hoh", "Pyr", "Ket", "Els"};
  return pick(k, v);
}
std::string_view enum_name(BioConnectionKind v) {
  static constexpr std::string_view k[] = {"Covale", "Disulf", "Hydrog", "MetalC", "Unknown"};
  return pick(k, v);
}
std::string_view enum_name(BioAsu v) {
  static constexpr std::string_view k[] = {"Same", "Different", "Any"};
  return pick(k, v);
}
// The fallback "Unknown" differs from the entry "UnknownHelix" at index 0, so the text shows
// whether the value was zero or outside the table.
std::string_view enum_name(BioHelixClass v) {
  static constexpr std::string_view k[] = {"UnknownHelix",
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
  return pick(k, v);
}
std::string_view enum_name(BioAssemblySpecialKind v) {
  static constexpr std::string_view k[] = {"NotApplicable", "CompleteIcosahedral", "RepresentativeHelical",
                                           "CompletePoint"};
  return pick(k, v);
}
// "Unspecified", index 8, is a regular entry; "Unknown" appears only for values outside the table.
std::string_view enum_name(BioSoftwareClassification v) {
  static constexpr std::string_view k[] = {"DataCollection", "DataExtraction", "DataProcessing",
                                           "DataReduction",  "DataScaling",    "ModelBuilding",
                                           "Phasing",        "Refinement",     "Unspecified"};
  return pick(k, v);
}

void debug_fmt(DebugWriter& w, const PdbChainId& v) { short_id(w, "PdbChainId", v); }
void debug_fmt(DebugWriter& w, const ResidueName& v) { short_id(w, "ResidueName", v); }
void debug_fmt(DebugWriter& w, const AtomName& v) { short_id(w, "AtomName", v); }

void debug_fmt(DebugWriter& w, const PdbSeqId& v) {
  debug_record(w, "PdbSeqId", "seq_num", v.seq_num, "ins_code", v.ins_code);
}

// As with the short names, segment is passed whole beside segment_len rather than cut to that
// length.
void debug_fmt(DebugWriter& w, const ResidueAddress& v) {
  debug_record(w, "ResidueAddress", "sequence_number", v.sequence_number, "insertion_code", v.insertion_code,
               "segment", v.segment, "segment_len", v.segment_len, "name", v.name);
}

// altloc is passed on bare here, while BioAtomRow wraps its own altloc in AltLocLabel, so the two
// texts differ in shape.
void debug_fmt(DebugWriter& w, const AtomAddress& v) {
  debug_record(w, "AtomAddress", "chain_name", v.chain_name, "residue", v.residue, "logical_atom_name",
               v.logical_atom_name, "altloc", v.altloc);
}

// The marker "chains" tells the reader that start and len count chain rows, not residues or atoms.
void debug_fmt(DebugWriter& w, const BioModelRow& v) {
  debug_record(w, "BioModelRow", "chain_span", SpanForm{v.chain_span, "chains"}, "source_model_number",
               v.source_model_number);
}

void debug_fmt(DebugWriter& w, const ChainSourceIds& v) {
  debug_record(w, "ChainSourceIds", "auth_chain_id", v.auth_chain_id, "label_asym_id", v.label_asym_id);
}

// Both identifiers carry their type name, so a model and an entity index are not mistaken for each
// other in the text.
void debug_fmt(DebugWriter& w, const BioChainRow& v) {
  debug_record(w, "BioChainRow", "model_id", wrapped("BioModelId", v.model_id), "entity_id",
               wrapped("BioEntityId", v.entity_id), "residue_span", SpanForm{v.residue_span, "residues"},
               "kind", v.kind, "source", v.source);
}

void debug_fmt(DebugWriter& w, const ResidueSourceIds& v) {
  debug_record(w, "ResidueSourceIds", "seq_id", v.seq_id, "label_seq_id", v.label_seq_id, "segment_id",
               v.segment_id, "subchain_id", v.subchain_id, "label_entity_id", v.label_entity_id);
}

void debug_fmt(DebugWriter& w, const BioSiftsUnpResidue& v) {
  debug_record(w, "BioSiftsUnpResidue", "residue", v.residue, "accession_index", v.accession_index, "number",
               v.number);
}

// One level below the chain row: chain_id refers up to the chain, and atom_span, marked "atoms",
// refers down to the atom rows.
void debug_fmt(DebugWriter& w, const BioResidueRow& v) {
  debug_record(w, "BioResidueRow", "chain_id", wrapped("BioChainId", v.chain_id), "atom_span",
               SpanForm{v.atom_span, "atoms"}, "name", v.name, "residue_info_kind", v.residue_info_kind,
               "kind", v.kind, "entity_kind", v.entity_kind, "entity_id", wrapped("BioEntityId", v.entity_id),
               "het_flag", v.het_flag, "source", v.source, "sifts_unp", v.sifts_unp);
}

// A record with one wrapped field, so the text nests twice: AtomSourceIds holds serial, which
// holds PdbAtomSerial around the value.
void debug_fmt(DebugWriter& w, const AtomSourceIds& v) {
  debug_record(w, "AtomSourceIds", "serial", wrapped("PdbAtomSerial", v.serial));
}

// Three fields change shape on the way: residue_id and altloc get wrapper names, and element
// becomes an Element record, so that 6 shows as atomic_number 6. The others are passed as stored.
void debug_fmt(DebugWriter& w, const BioAtomRow& v) {
  debug_record(w, "BioAtomRow", "pdb_coordinate_text", v.pdb_coordinate_text, "residue_id",
               wrapped("BioResidueId", v.residue_id), "name", v.name, "element", ElementForm{v.element},
               "isotope_mass_number", v.isotope_mass_number, "altloc", wrapped("AltLocLabel", v.altloc),
               "formal_charge", v.formal_charge, "calc_flag", v.calc_flag, "occupancy", v.occupancy, "b_iso",
               v.b_iso, "anisou", v.anisou, "tls_group_id", v.tls_group_id, "fraction", v.fraction, "source",
               v.source);
}

void debug_fmt(DebugWriter& w, const BioEntityDbRef& v) {
  debug_record(w, "BioEntityDbRef", "db_name", v.db_name, "accession_code", v.accession_code, "id_code",
               v.id_code, "isoform", v.isoform, "seq_begin", v.seq_begin, "seq_end", v.seq_end, "db_begin",
               v.db_begin, "db_end", v.db_end, "label_seq_begin", v.label_seq_begin, "label_seq_end",
               v.label_seq_end);
}

// source_entity_id is stored directly in the row but printed one level deeper, under the label
// source, as an EntitySourceIds record. Chain, residue and atom rows have a source member of their
// own, so all four kinds of row show a field of that name.
void debug_fmt(DebugWriter& w, const BioEntityRow& v) {
  debug_record(w, "BioEntityRow", "kind", v.kind, "polymer_kind", v.polymer_kind, "reflects_microhetero",
               v.reflects_microhetero, "full_sequence", v.full_sequence, "dbrefs", v.dbrefs,
               "sifts_unp_accessions", v.sifts_unp_accessions, "subchains", v.subchains, "source",
               EntitySourceForm{v.source_entity_id});
}

void debug_fmt(DebugWriter& w, const BioTransform& v) {
  debug_record(w, "BioTransform", "matrix", v.matrix, "translation", v.translation);
}

void debug_fmt(DebugWriter& w, const BioConnection& v) {
  debug_record(w, "BioConnection", "name", v.name, "link_id", v.link_id, "kind", v.kind, "asu", v.asu,
               "partner1", v.partner1, "partner2", v.partner2, "reported_distance", v.reported_distance,
               "reported_sym", v.reported_sym);
}

void debug_fmt(DebugWriter& w, const BioCisPep& v) {
  debug_record(w, "BioCisPep", "partner_c", v.partner_c, "partner_n", v.partner_n, "model_num", v.model_num,
               "only_altloc", v.only_altloc, "reported_angle", v.reported_angle);
}

void debug_fmt(DebugWriter& w, const BioModRes& v) {
  debug_record(w, "BioModRes", "chain_name", v.chain_name, "res_id", v.res_id, "parent_comp_id",
               v.parent_comp_id, "mod_id", v.mod_id, "details", v.details);
}

void debug_fmt(DebugWriter& w, const BioHelix& v) {
  debug_record(w, "BioHelix", "start", v.start, "end", v.end, "pdb_helix_class", v.pdb_helix_class, "length",
               v.length);
}

void debug_fmt(DebugWriter& w, const BioStrand& v) {
  debug_record(w, "BioStrand", "start", v.start, "end", v.end, "hbond_atom2", v.hbond_atom2, "hbond_atom1",
               v.hbond_atom1, "sense", v.sense, "name", v.name);
}

void debug_fmt(DebugWriter& w, const BioSheet& v) {
  debug_record(w, "BioSheet", "name", v.name, "strands", v.strands);
}

void debug_fmt(DebugWriter& w, const BioNcsOperator& v) {
  debug_record(w, "BioNcsOperator", "id", v.id, "given", v.given, "transform", v.transform);
}

// An empty name or operator_type becomes an empty optional, so a reader sees it as absent rather
// than as an empty text.
void debug_fmt(DebugWriter& w, const BioAssemblyOperator& v) {
  debug_record(w, "BioAssemblyOperator", "name", given_text(v.name), "operator_type",
               given_text(v.operator_type), "transform", v.transform);
}

void debug_fmt(DebugWriter& w, const BioAssemblyGenerator& v) {
  debug_record(w, "BioAssemblyGenerator", "chains", v.chains, "subchains", v.subchains, "operators",
               v.operators);
}

// The assembly's own name, oligomeric_details and software_name are passed as stored, without the
// given_text step used for operators.
void debug_fmt(DebugWriter& w, const BioAssembly& v) {
  debug_record(w, "BioAssembly", "name", v.name, "author_determined", v.author_determined,
               "software_determined", v.software_determined, "special_kind", v.special_kind,
               "oligomeric_count", v.oligomeric_count, "oligomeric_details", v.oligomeric_details,
               "software_name", v.software_name, "buried_surface_area", v.buried_surface_area, "surface_area",
               v.surface_area, "solvent_free_energy_change", v.solvent_free_energy_change, "generators",
               v.generators);
}

void debug_fmt(DebugWriter& w, const BioReflectionsInfo& v) {
  debug_record(w, "BioReflectionsInfo", "resolution_high", v.resolution_high, "resolution_low",
               v.resolution_low, "completeness", v.completeness, "redundancy", v.redundancy, "r_merge",
               v.r_merge, "r_sym", v.r_sym, "mean_i_over_sigma", v.mean_i_over_sigma);
}

void debug_fmt(DebugWriter& w, const BioExperimentInfo& v) {
  debug_record(w, "BioExperimentInfo", "method", v.method, "number_of_crystals", v.number_of_crystals,
               "unique_reflections", v.unique_reflections, "reflections", v.reflections, "b_wilson",
               v.b_wilson, "shells", v.shells, "diffraction_ids", v.diffraction_ids);
}

void debug_fmt(DebugWriter& w, const BioDiffractionInfo& v) {
  debug_record(w, "BioDiffractionInfo", "id", v.id, "temperature", v.temperature, "source", v.source,
               "source_type", v.source_type, "synchrotron", v.synchrotron, "beamline", v.beamline,
               "wavelengths", v.wavelengths, "scattering_type", v.scattering_type, "mono_or_laue",
               v.mono_or_laue, "monochromator", v.monochromator, "collection_date", v.collection_date,
               "optics", v.optics, "detector", v.detector, "detector_make", v.detector_make);
}

void debug_fmt(DebugWriter& w, const BioExperimentalCrystalInfo& v) {
  debug_record(w, "BioExperimentalCrystalInfo", "id", v.id, "description", v.description, "ph", v.ph,
               "ph_range", v.ph_range, "diffractions", v.diffractions);
}

void debug_fmt(DebugWriter& w, const BioBasicRefinementInfo& v) {
  debug_record(w, "BioBasicRefinementInfo", "resolution_high", v.resolution_high, "resolution_low",
               v.resolution_low, "completeness", v.completeness, "reflection_count", v.reflection_count,
               "work_set_count", v.work_set_count, "rfree_set_count", v.rfree_set_count, "r_all", v.r_all,
               "r_work", v.r_work, "r_free", v.r_free, "cc_fo_fc_work", v.cc_fo_fc_work, "cc_fo_fc_free",
               v.cc_fo_fc_free, "fsc_work", v.fsc_work, "fsc_free", v.fsc_free, "cc_intensity_work",
               v.cc_intensity_work, "cc_intensity_free", v.cc_intensity_free);
}

void debug_fmt(DebugWriter& w, const BioRefinementRestraint& v) {
  debug_record(w, "BioRefinementRestraint", "name", v.name, "count", v.count, "weight", v.weight, "function",
               v.function, "dev_ideal", v.dev_ideal);
}

void debug_fmt(DebugWriter& w, const BioTlsSelection& v) {
  debug_record(w, "BioTlsSelection", "chain", v.chain, "res_begin", v.res_begin, "res_end", v.res_end,
               "details", v.details);
}

void debug_fmt(DebugWriter& w, const BioTlsGroup& v) {
  debug_record(w, "BioTlsGroup", "num_id", v.num_id, "id", v.id, "selections", v.selections, "origin",
               v.origin, "t", v.t, "l", v.l, "s", v.s);
}

// basic stays one field, so its values appear a level deeper rather than among those of this
// record.
void debug_fmt(DebugWriter& w, const BioRefinementInfo& v) {
  debug_record(w, "BioRefinementInfo", "basic", v.basic, "id", v.id, "cross_validation_method",
               v.cross_validation_method, "rfree_selection_method", v.rfree_selection_method, "bin_count",
               v.bin_count, "bins", v.bins, "mean_b", v.mean_b, "aniso_b", v.aniso_b, "luzzati_error",
               v.luzzati_error, "dpi_blow_r", v.dpi_blow_r, "dpi_blow_rfree", v.dpi_blow_rfree,
               "dpi_cruickshank_r", v.dpi_cruickshank_r, "dpi_cruickshank_rfree", v.dpi_cruickshank_rfree,
               "restr_stats", v.restr_stats, "tls_groups", v.tls_groups, "remarks", v.remarks);
}

void debug_fmt(DebugWriter& w, const BioSoftwareItem& v) {
  debug_record(w, "BioSoftwareItem", "name", v.name, "version", v.version, "date", v.date, "description",
               v.description, "contact_author", v.contact_author, "contact_author_email",
               v.contact_author_email, "classification", v.classification);
}

// The lists are passed whole, so a single call covers the metadata down through experiments,
// crystals, refinement and software.
void debug_fmt(DebugWriter& w, const BioMetadata& v) {
  debug_record(w, "BioMetadata", "authors", v.authors, "experiments", v.experiments, "crystals", v.crystals,
               "refinement", v.refinement, "software", v.software, "solved_by", v.solved_by, "starting_model",
               v.starting_model, "remark_300_detail", v.remark_300_detail);
}

void debug_fmt(DebugWriter& w, const BioStructureSourceState& v) {
  debug_record(w, "BioStructureSourceState", "name", v.name, "resolution", v.resolution, "conect_map",
               v.conect_map, "has_d_fraction", v.has_d_fraction, "non_ascii_line", v.non_ascii_line,
               "ter_status", v.ter_status, "has_origx", v.has_origx, "origx", v.origx, "info", v.info,
               "raw_remarks", v.raw_remarks);
}

void debug_fmt(DebugWriter& w, const BioCrystalCell& v) {
  debug_record(w, "BioCrystalCell", "a", v.a, "b", v.b, "c", v.c, "alpha", v.alpha, "beta", v.beta, "gamma",
               v.gamma);
}

void debug_fmt(DebugWriter& w, const BioCrystalInfo& v) {
  debug_record(w, "BioCrystalInfo", "cell", v.cell, "space_group_hm", v.space_group_hm, "z_pdb", v.z_pdb,
               "orthogonal", v.orthogonal, "fractional", v.fractional, "volume", v.volume,
               "reciprocal_lengths", v.reciprocal_lengths, "reciprocal_cosines", v.reciprocal_cosines,
               "explicit_matrices", v.explicit_matrices, "cs_count", v.cs_count, "symmetry_images",
               v.symmetry_images);
}

// Covers a whole detached structure in one call. The row tables are passed in full, so the text
// grows with the number of atoms. Only coordinates changes shape: the plain vector of positions is
// shown as a BioCoordinateBlock record with one field. That form refers to v.coordinates and lives
// until the call returns.
void debug_fmt(DebugWriter& w, const BioStructureParts& v) {
  debug_record(w, "BioStructureParts", "input_format", v.input_format, "models", v.models, "chains", v.chains,
               "residues", v.residues, "atoms", v.atoms, "entities", v.entities, "connections", v.connections,
               "cispeps", v.cispeps, "mod_residues", v.mod_residues, "helices", v.helices, "sheets", v.sheets,
               "metadata", v.metadata, "source_state", v.source_state, "coordinates",
               CoordinateBlockForm{v.coordinates}, "crystal", v.crystal, "ncs_operators", v.ncs_operators, "assemblies", v.assemblies);
}

}  // namespace brevantis::bio
