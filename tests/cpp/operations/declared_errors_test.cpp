/*
 * Checks how error types from many modules describe themselves through the shared Error interface:
 * message, debug text, kind, type name and cause. The errors are built directly as nested values,
 * so no molecule is processed and no file is opened; paths such as /x/a.pdb are only text. What
 * matters is which layer adds a prefix and which error comes out as the cause. A wrapping variant
 * either reports the error it holds or passes on that error's own cause, which may be none. The
 * tables refer to errors declared before them, so those objects must outlive the loops.
 */
#include <gtest/gtest.h>

#include <string>

#include "alignment/alignment_errors.hpp"
#include "bio/bio_errors.hpp"
#include "bio/mmcif_write/mmcif_write_errors.hpp"
#include "cip/stereoisomers/stereoisomer_errors.hpp"
#include "conformers/conformers_errors.hpp"
#include "diagnostics/io_errors.hpp"
#include "draw/draw_errors.hpp"
#include "fingerprints/fingerprint_errors.hpp"
#include "formats/mol2/mol2_errors.hpp"
#include "formats/mol_read/mol_read_errors.hpp"
#include "formats/mol_write/mol_write_errors.hpp"
#include "formats/xyz/xyz_errors.hpp"
#include "model/coordinate_errors.hpp"
#include "model/errors.hpp"
#include "model/properties/property_errors.hpp"
#include "model/properties/property_text_errors.hpp"
#include "model/query/query_errors.hpp"
#include "operations/draw/draw_output_errors.hpp"
#include "operations/sdf_errors.hpp"
#include "search/search_errors.hpp"
#include "smarts/smarts_errors.hpp"
#include "smiles/smiles_errors.hpp"
#include "smiles/writer_errors.hpp"
#include "stereo/atropisomer/atropisomer_errors.hpp"
#include "stereo/bond_dirs/bond_dirs_errors.hpp"
#include "stereo/stereo_errors.hpp"
#include "stereo/wedges/wedge_errors.hpp"
#include "strings/utf8.hpp"
#include "tautomers/tautomer_errors.hpp"
#include "threads/poison_errors.hpp"
#include "valence/valence_errors.hpp"

namespace brevantis::operations {
namespace {

// The conformer operation's error shows the held error's message and
// reports that error, never the choice holding it, as its cause.
TEST(DeclaredErrors, ConformerRunErrorShowsAndReportsTheHeldError) {
  using conformers::ConformerGenerationError;
  using conformers::ConformerRunCause;
  using conformers::ConformerRunError;
  // Four layers are nested here: the seed error, the generation error, the choice and the run
  // error. The message comes through all of them unchanged, while the debug text below names each
  // variant on the way down to the seed of -5.
  const ConformerRunError e(
      ConformerRunCause(ConformerRunCause::Generation{ConformerGenerationError::Seed{
          conformers::SeedError::InvalidRandomSeed{-5}}}));
  EXPECT_EQ(e.message(), "random seed must either be positive, zero, or negative one");
  ASSERT_NE(e.cause(), nullptr);
  EXPECT_EQ(e.cause()->type_name(), "ConformerGenerationError");
  // kind() gives the active variant, Seed, whereas type_name() gives the class that holds it.
  EXPECT_EQ(e.cause()->kind(), "Seed");
  EXPECT_EQ(e.debug_text(), "ConformerRunError(Generation(Seed(InvalidRandomSeed { seed: -5 })))");
}

// The two variants differ in their text but not in their cause. Valence puts its own prefix before
// the held message, Traversal shows the held message as it is, and both report the held error
// itself.
TEST(DeclaredErrors, SmilesTraversalErrorPrefixesAndReportsItsCause) {
  using smiles::SmilesTraversalError;
  const SmilesTraversalError valence(SmilesTraversalError::Valence{
      valence::ValenceError::AtomOutOfRange{AtomId(4), 2}});
  EXPECT_EQ(valence.message(), "SMARTS traversal valence preparation: atom 4 is out of range for 2 atoms");
  ASSERT_NE(valence.cause(), nullptr);
  EXPECT_EQ(valence.cause()->type_name(), "ValenceError");
  const SmilesTraversalError traversal(SmilesTraversalError::Traversal{smiles::SmilesError::TraversalTooManyOpenRings{}});
  EXPECT_EQ(traversal.message(), "Too many rings open at once. SMILES cannot be generated.");
  ASSERT_NE(traversal.cause(), nullptr);
  EXPECT_EQ(traversal.cause()->type_name(), "SmilesError");
}

TEST(DeclaredErrors, DrawingOutputErrorNamesTheRefusedFormat) {
  // This variant holds only the refused name, so there is no cause. The debug text uses
  // parentheses because the field has no name, and it keeps the quotes around the string.
  const DrawingOutputError format(DrawingOutputError::InvalidFormat{"gif"});
  EXPECT_EQ(format.message(), "unsupported image format 'gif', expected 'png' or 'svg'");
  EXPECT_EQ(format.debug_text(), "InvalidFormat(\"gif\")");
  EXPECT_EQ(format.cause(), nullptr);
  // Write adds no words of its own: the path and the system text both come from the held
  // DrawingWriteError, which is also the cause.
  const DrawingOutputError write(DrawingOutputError::Write{draw::DrawingWriteError::Io{
      diagnostics::FilePath("/x/a.png"), diagnostics::IoError("No such file or directory (os error 2)", 2)}});
  EXPECT_EQ(write.message(), "drawing file /x/a.png: No such file or directory (os error 2)");
  ASSERT_NE(write.cause(), nullptr);
  EXPECT_EQ(write.cause()->type_name(), "DrawingWriteError");
}

// A file a writer failed to write is named by the bytes it was given: the
// message shows a byte that is not UTF-8 as U+FFFD, the Debug text as \xHH.
TEST(DeclaredErrors, WriteErrorsNameTheirFileByItsBytes) {
  const diagnostics::IoError missing("No such file or directory (os error 2)", 2);
  // The byte 0xFE never occurs in valid UTF-8. The hex escape ends at the dot; if a hex digit
  // followed instead, the compiler would read it as part of the escape.
  const bio::BioPdbWriteError pdb(bio::BioPdbWriteError::Io{diagnostics::FilePath("/x/\xfe.pdb"), missing});
  const bio::mmcif_write::BioMmcifWriteError mmcif(
      bio::mmcif_write::BioMmcifWriteError::FileWrite{diagnostics::FilePath("/x/\xfe.cif"), missing});
  const draw::DrawingWriteError drawing(
      draw::DrawingWriteError::Io{diagnostics::FilePath("/x/\xfe.svg"), missing});
  struct Case {
    // A reference to the base lets three unrelated error classes share one table without being
    // sliced.
    const Error& error;
    std::string message;
    std::string debug_path;
  };
  // In the messages \xef\xbf\xbd are the three UTF-8 bytes of U+FFFD, so one bad byte turns into
  // one replacement character. In the debug paths the doubled backslash stands for a real one,
  // followed by the letters xFE.
  const Case cases[] = {
      {pdb, "failed to write /x/\xef\xbf\xbd.pdb: No such file or directory (os error 2)",
       "path: \"/x/\\xFE.pdb\""},
      {mmcif, "failed to write mmCIF file /x/\xef\xbf\xbd.cif: No such file or directory (os error 2)",
       "path: \"/x/\\xFE.cif\""},
      {drawing, "drawing file /x/\xef\xbf\xbd.svg: No such file or directory (os error 2)",
       "path: \"/x/\\xFE.svg\""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.error.message(), c.message);
    // Only the path part is searched for, since the rest of the debug text differs from type to
    // type. The full text is streamed so that a failure shows it.
    EXPECT_NE(c.error.debug_text().find(c.debug_path), std::string::npos) << c.error.debug_text();
    ASSERT_NE(c.error.cause(), nullptr);
    EXPECT_EQ(c.error.cause()->type_name(), "IoError");
  }
}

// The finishing step's kind fields print by the kind's name in both texts;
// a query atom it cannot turn into a carrier atom is held whole and shows
// its own message without reporting itself as the cause.
TEST(DeclaredErrors, MolPostErrorsHoldTheirValuesAsTyped) {
  using formats::mol_read::MolPostError;
  const MolPostError atom_kind(
      MolPostError::InvalidPropertyKind{AtomId(4), "molTotValence", model::PropertyValueKind::String});
  // The group is printed in its typed form, SubstanceGroupId(2), even in the message, unlike the
  // bare atom number 4 of the error above.
  const MolPostError group_kind(
      MolPostError::SGroupPropertyKind{SubstanceGroupId(2), "DATAFIELDS", model::PropertyValueKind::Int});
  // The held value appears whole inside the debug text, with its own field names, while the
  // message is that value's text without any prefix.
  const MolPostError query_atom(
      MolPostError::QueryAtomConversion{model::query::NonElementAtomicNumber{AtomId(3), 0}});
  struct Case {
    const MolPostError& error;
    std::string message;
    std::string debug;
  };
  const Case cases[] = {
      {atom_kind, "atom 4 property molTotValence has invalid kind String",
       "InvalidPropertyKind { atom: AtomId(4), property: \"molTotValence\", kind: String }"},
      {group_kind,
       "bad_any_cast reading SGroup SubstanceGroupId(2) property DATAFIELDS kind Int as StringVector",
       "SGroupPropertyKind { group: SubstanceGroupId(2), property: \"DATAFIELDS\", kind: Int }"},
      {query_atom, "query atom 3 has non-Element atomic number 0",
       "QueryAtomConversion(NonElementAtomicNumber { atom: AtomId(3), atomic_number: 0 })"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.error.message(), c.message);
    EXPECT_EQ(c.error.debug_text(), c.debug);
    // This holds for the query atom error too, although it carries another error inside.
    EXPECT_EQ(c.error.cause(), nullptr) << c.debug;
  }
}

// Variants that wrap an error either prefix its message and report it, or
// show its message and pass its own cause on (see-through).
TEST(DeclaredErrors, WrappingVariantsShowAndReportAsTheirRuleSays) {
  // The topology, coordinate and query errors are each put into two different wrappers below, so
  // the rows that share one differ only in the wrapper's prefix and in the cause it reports.
  const model::TopologyError topology(model::TopologyError::SelfLoopBond{BondId(0), AtomId(1)});
  const model::CoordinateError coordinates(model::CoordinateError::Missing3DConformer{4});
  // This error holds a further one, which gives a see-through wrapper something to pass on. Both
  // write_query and terminal show its full message but report TemplateAttachmentOrderError, not
  // QueryGraphError, as their cause.
  const model::query::QueryGraphError query(model::query::QueryGraphError::TemplateAttachmentOrder{
      AtomId(1), model::TemplateAttachmentOrderError::Empty{}});
  // Built in two layers for the same reason. The wedge error shows this message, with 3 reference
  // and 2 probe entries, and reports the inner StereoOrderError.
  const stereo::StereoNormalizationError geometry(
      stereo::StereoNormalizationError::StereoOrder{stereo::StereoOrderError::PermutationLength{3, 2}});
  struct Case {
    const char* name;
    const Error& error;
    std::string message;
    std::string_view cause_type;  // empty: no cause
  };
  using formats::mol2::Mol2ReadError;
  using formats::mol_read::MolReadError;
  using formats::mol_write::MolWriteError;
  using formats::xyz::XyzReadError;
  using stereo::wedges::WedgeError;
  // Holds a capability name and no error, so its row expects no cause.
  const MolReadError read_capability(MolReadError::MissingCapability{"mol"});
  const MolReadError read_coordinates(MolReadError::Coordinates{coordinates});
  const MolWriteError write_query(MolWriteError::QueryGraph{query});
  const Mol2ReadError mol2_topology(Mol2ReadError::Topology{topology});
  const XyzReadError xyz_topology(XyzReadError::Topology{topology});
  const XyzReadError xyz_coordinates(XyzReadError::Coordinates{coordinates});
  const WedgeError wedge_geometry(WedgeError::Geometry{geometry});
  // The traversal error is itself a wrapper. The SMARTS error adds a prefix and reports the layer
  // directly below it, SmilesTraversalError, rather than the SmilesError at the bottom.
  const smarts::SmartsWriteError smarts_traversal(smarts::SmartsWriteError::Traversal{
      smiles::SmilesTraversalError::Traversal{smiles::SmilesError::TraversalTooManyOpenRings{}}});
  // Errors held where a text once stood: the system's I/O error, the
  // alignment error of terminal-group symmetrization, property errors.
  const diagnostics::IoError missing("No such file or directory (os error 2)", 2);
  const diagnostics::IoError spawn("Resource temporarily unavailable (os error 11)", 11);
  // Used twice: in its own row it reports the I/O error it holds, and it is also the error inside
  // embedding further down.
  const conformers::ConformerGenerationError launch(conformers::ConformerGenerationError::WorkerLaunch{spawn});
  const fingerprints::FingerprintWorkerError thread_spawn(fingerprints::FingerprintWorkerError::ThreadSpawn{spawn});
  const bio::BioPdbWriteError pdb_io(bio::BioPdbWriteError::Io{diagnostics::FilePath("/x/a.pdb"), missing});
  // This I/O error has no system error number, so the second argument is empty and the text stands
  // alone.
  const bio::mmcif_write::BioMmcifWriteError mmcif_io(
      bio::mmcif_write::BioMmcifWriteError::Io{diagnostics::IoError("stream did not contain valid UTF-8", std::nullopt)});
  const bio::mmcif_write::BioMmcifWriteError mmcif_file(
      bio::mmcif_write::BioMmcifWriteError::FileWrite{diagnostics::FilePath("/x/a.cif"), missing});
  const MolecularIoError molecular_io(MolecularIoError::Io{diagnostics::FilePath("/x/a.sdf"), missing});
  const conformers::PruningError terminal(
      conformers::PruningError::Terminal{alignment::AlignmentError::QueryGraph{query}});
  // Carries only a property kind and has no cause of its own. The three wrappers around it show
  // the difference between the rules: xyz_property adds a prefix and reports it, while
  // mol2_property and generic_label pass on its missing cause and so expect an empty type name.
  const model::properties::PropertyProjectionError projection(
      model::properties::PropertyProjectionError::UnsupportedKind{model::PropertyValueKind::IntVector});
  const formats::xyz::XyzWriteError xyz_property(formats::xyz::XyzWriteError::Property{projection});
  const Mol2ReadError mol2_property(Mol2ReadError::PropertyString{projection});
  const MolReadError bond_value(MolReadError::BondValue{model::properties::BondPropertyError::EmptyPropertyKey{}});
  // The message names the file but leaves out the system's text, so the reason for the failure can
  // be reached only through the cause.
  const tautomers::TautomerCatalogError transform_file(tautomers::TautomerCatalogError::BadInputFile{"/x/t.txt", missing});
  // Two prefixes add up here: the parser error's own and the "invalid detached model" of the
  // property error, followed by the text "no atoms".
  const smarts::SmartsParseError carrier(
      smarts::SmartsParseError::ParserCarrier{model::properties::PropertyStringError::Model{"no atoms"}});
  const formats::mol_read::MolProcessingError wedges(formats::mol_read::MolProcessingError::BondDirectionStereo{
      stereo::bond_dirs::BondDirectionStereoError::InvalidState{"two wedges"}});
  using smarts::SmartsWriteError;
  // The message has three parts: the SMARTS prefix, the SmilesError prefix about the
  // canonicalization invariant, and the given text.
  const SmartsWriteError smarts_canonical(SmartsWriteError::CanonicalTraversal{
      smiles::SmilesError::WriterCanonicalInvariant{"query cache identity was not representable"}});
  // The message names the field first and the number second, the reverse of the argument order.
  const SmartsWriteError smarts_valence(
      SmartsWriteError::Valence{valence::ValenceError::PeriodicTableLookup{150, "symbol"}});
  // The numbers belong to different layers. The 1 is the template in the outer prefix; the held
  // error supplies 2D conformer 0 with 5 rows where 3 are expected.
  const SmartsWriteError smarts_storage(
      SmartsWriteError::CxCoordinateStorage{1, model::CoordinateError::RowCount{"2D", 0, 5, 3}});
  const SmartsWriteError smarts_groups(SmartsWriteError::CxStereoGroup{
      stereo::atropisomer::AtropisomerError::SourcePrecondition{"source stereo-group atom adjacency row is absent"}});
  const search::MatchError generic_label(search::MatchError::PropertyString{projection});
  // Passes on the cause of launch, so the row expects IoError and not ConformerGenerationError,
  // although the message is that of launch.
  const cip::stereoisomers::EnumerationError embedding(cip::stereoisomers::EnumerationError::Embedding{launch});
  const cip::stereoisomers::EnumerationError poisoned(
      cip::stereoisomers::EnumerationError::RandomSourcePoisoned{threads::PoisonError{}});
  // The byte 0x80 is a UTF-8 continuation byte with no lead byte before it, so the text is invalid
  // after "ab". The result is dereferenced at once, which needs an input that really is invalid; a
  // valid string would leave no error to take.
  const tautomers::TautomerCatalogError catalog_text(
      tautomers::TautomerCatalogError::InvalidUtf8{*strings::utf8_error("ab\x80")});
  const Case cases[] = {
      {"smarts canonical traversal", smarts_canonical,
       "SMARTS canonical traversal: source canonicalization invariant failed: query cache identity was not "
       "representable",
       "SmilesError"},
      {"smarts element symbol", smarts_valence,
       "SMARTS writer periodic-table lookup failed: periodic-table field symbol is unavailable for atomic number 150",
       "ValenceError"},
      {"smarts cx conformer rows", smarts_storage,
       "template 1 source conformer update: 2D conformer 0 has 5 coordinate rows, expected 3", "CoordinateError"},
      {"smarts cx stereo groups", smarts_groups,
       "CX source stereo-group collection: source atropisomer precondition failed: source stereo-group atom "
       "adjacency row is absent",
       "AtropisomerError"},
      {"generic label kind passes on", generic_label,
       "property value kind IntVector has no verified source string projection", ""},
      {"stereoisomer embedding passes on", embedding,
       "embedding worker launch failed: Resource temporarily unavailable (os error 11)", "IoError"},
      {"tautomer transform file", transform_file, "Bad input file /x/t.txt", "IoError"},
      {"tautomer catalog text", catalog_text, "tautomer catalog input is not UTF-8", "FromUtf8Error"},
      {"stereoisomer random source lock", poisoned,
       "stereoisomer random provider lock poisoned: poisoned lock: another task failed inside", "PoisonError"},
      {"smarts parser carrier", carrier, "parser carrier cleanup failed: invalid detached model: no atoms",
       "PropertyStringError"},
      {"mol wedge stereo", wedges, "invalid stereochemistry state: two wedges", "BondDirectionStereoError"},
      {"conformer worker launch", launch, "embedding worker launch failed: Resource temporarily unavailable (os "
       "error 11)", "IoError"},
      {"fingerprint worker spawn", thread_spawn, "fingerprint worker creation failed: Resource temporarily "
       "unavailable (os error 11)", "IoError"},
      {"pdb file write", pdb_io, "failed to write /x/a.pdb: No such file or directory (os error 2)", "IoError"},
      {"mmcif text", mmcif_io, "mmCIF IO error: stream did not contain valid UTF-8", "IoError"},
      {"mmcif file write", mmcif_file, "failed to write mmCIF file /x/a.cif: No such file or directory (os error 2)",
       "IoError"},
      {"molecule file", molecular_io, "/x/a.sdf: No such file or directory (os error 2)", "IoError"},
      {"pruning symmetrization passes on", terminal,
       "query atom 1 has invalid template attachment order: template attachment order must contain at least one "
       "entry",
       "TemplateAttachmentOrderError"},
      {"xyz name property", xyz_property,
       "XYZ name property conversion failed: property value kind IntVector has no verified source string projection",
       "PropertyProjectionError"},
      {"mol2 property string", mol2_property, "property value kind IntVector has no verified source string projection",
       ""},
      {"mol bond value", bond_value, "invalid bond value: bond property key cannot be empty", "BondPropertyError"},
      {"mol read capability", read_capability, "MOL/SDF reading requires the disabled mol capability", ""},
      {"mol read coordinates", read_coordinates, "invalid detached coordinates: 3D conformer id 4 does not exist",
       "CoordinateError"},
      {"mol write query graph", write_query,
       "query atom 1 has invalid template attachment order: template attachment order must contain at least one "
       "entry",
       "TemplateAttachmentOrderError"},
      {"mol2 topology", mol2_topology, "invalid detached MOL2 topology: bond 0 is a self-loop on atom 1",
       "TopologyError"},
      {"xyz topology", xyz_topology, "invalid detached XYZ topology: bond 0 is a self-loop on atom 1",
       "TopologyError"},
      {"xyz coordinates", xyz_coordinates, "invalid detached XYZ coordinates: 3D conformer id 4 does not exist",
       "CoordinateError"},
      {"wedge geometry", wedge_geometry, "stereo-order input is invalid: reference order has 3 entries but probe "
       "order has 2", "StereoOrderError"},
      {"smarts traversal", smarts_traversal,
       "source SMARTS traversal preparation failed: Too many rings open at once. SMILES cannot be generated.",
       "SmilesTraversalError"},
  };
  for (const Case& c : cases) {
    // Adds the row's name to each failure inside the loop, as many messages look alike.
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.error.message(), c.message);
    const Error* cause = c.error.cause();
    // A missing cause is turned into an empty view, so one comparison serves rows with and without
    // a cause and a null pointer is never dereferenced.
    EXPECT_EQ(cause != nullptr ? cause->type_name() : std::string_view(), c.cause_type);
  }
  EXPECT_EQ(debug_string(poisoned), "RandomSourcePoisoned(PoisonError { .. })");
  // With the second argument true the held value goes on its own indented line with a trailing
  // comma. The PoisonError itself has no fields to show and stays on one line as { .. }.
  EXPECT_EQ(debug_string(poisoned, true), "RandomSourcePoisoned(\n    PoisonError { .. },\n)");
  // The lock error ends the chain. The loop has already compared the type name of this cause, but
  // its EXPECT does not stop the test, so the pointer is used here without a check.
  EXPECT_EQ(poisoned.cause()->cause(), nullptr);
}

TEST(DeclaredErrors, TorsionSourceEscapeIsWrittenAfterABackslash) {
  using conformers::TorsionPreferencesError;
  // The escape is held as a single character. The message writes it after one backslash, as \q,
  // which the C++ literal below has to double, while the debug text shows the bare character in
  // single quotes.
  const TorsionPreferencesError e(TorsionPreferencesError::UnsupportedEscapeSequence{"ETKDG_V3", 'q'});
  EXPECT_EQ(e.message(), "CrystalFF parameter source ETKDG_V3 contains unsupported escape sequence \\q");
  EXPECT_EQ(e.debug_text(), "UnsupportedEscapeSequence { constant_name: \"ETKDG_V3\", escape: 'q' }");
}

}  // namespace
}  // namespace brevantis::operations
