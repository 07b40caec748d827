/*
 * Checks the two printed forms of typed errors, the message for people and the Debug text that
 * mirrors the error's fields. The first test runs a table of errors from several modules through
 * the shared Error base, so one loop can compare them all. The second builds a single error by
 * hand and follows it to its cause, where the failed decoding is described on its own.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "cip/stereoisomers/stereoisomer_errors.hpp"
#include "formats/mol_read/mol_read_errors.hpp"
#include "model/codes.hpp"
#include "model/properties/property_text.hpp"
#include "paths/path_errors.hpp"
#include "reactions/reaction_errors.hpp"
#include "smarts/smarts_errors.hpp"
#include "stereo/wedges/wedge_errors.hpp"
#include "strings/utf8_errors.hpp"
#include "tautomers/tautomer_errors.hpp"

namespace brevantis {
namespace {

using model::PropertyValueKind;
using model::properties::PropertyText;
using reactions::ReactionRole;

// Atoms and bonds named by error fields print as the bare number in messages
// and as their id in Debug text, whether the field holds a molecule's id or
// an index a caller gave; a caller's index past any 32-bit id is kept whole.
TEST(IdFieldDebug, IdsPrintBareInMessagesAndAsIdsInDebugText) {
  // An empty message marks a case whose message is not compared; its Debug text still is.
  struct Case {
    const char* shows;
    std::shared_ptr<const Error> error;
    std::string message;
    std::string debug;
  };
  // Taking the error by value makes decltype(e) the concrete error type, so the heap copy keeps
  // its own overrides. The table can then hold unrelated error types behind one base pointer.
  const auto make = [](auto e) -> std::shared_ptr<const Error> { return std::make_shared<decltype(e)>(e); };
  // Two rows need a little arithmetic. 1 << 40 is 1099511627776, which a 32-bit id could not hold,
  // so a cut anywhere on the way to the text would show. PropertyText prints its bytes as numbers,
  // so "12" appears as [49, 50], the codes of the two digits.
  const std::vector<Case> cases = {
      {"path atom", make(paths::PathError(paths::PathError::AtomPathOutOfRange{1, GivenAtomId(7), 3})),
       "atom path row 1 refers to atom 7, outside 3 atoms",
       "AtomPathOutOfRange { position: 1, atom: AtomId(7), atom_count: 3 }"},
      {"wedge bond",
       make(stereo::wedges::WedgeError(stereo::wedges::WedgeError::BondOutOfRange{GivenBondId(5), 2})),
       "bond 5 is out of range for 2 bonds", "BondOutOfRange { bond: BondId(5), bond_count: 2 }"},
      {"flipper atom past 32 bits",
       make(cip::stereoisomers::EnumerationError(
           cip::stereoisomers::EnumerationError::InvalidFlipperAtom{GivenAtomId(uint64_t{1} << 40)})),
       "stereo flipper atom index 1099511627776 is outside the topology",
       "InvalidFlipperAtom { atom: AtomId(1099511627776) }"},
      {"flipper bond",
       make(cip::stereoisomers::EnumerationError(
           cip::stereoisomers::EnumerationError::InvalidFlipperBond{GivenBondId(4)})),
       "stereo flipper bond index 4 is outside the topology", "InvalidFlipperBond { bond: BondId(4) }"},
      {"SMARTS template atom",
       make(smarts::SmartsWriteError(smarts::SmartsWriteError::CxAtomPropertyKind{
           2, AtomId(6), "_ringStereoAtoms", PropertyValueKind::Double})),
       "template 2, atom 6, property _ringStereoAtoms: invalid kind Double",
       "CxAtomPropertyKind { template: 2, atom: AtomId(6), property: \"_ringStereoAtoms\", kind: Double }"},
      {"MOL attachment atom",
       make(formats::mol_read::MolPostError(
           formats::mol_read::MolPostError::AttachmentValue{AtomId(4), PropertyText("12")})),
       "invalid attachment value on atom 4: PropertyText([49, 50])",
       "AttachmentValue { atom: AtomId(4), value: PropertyText([49, 50]) }"},
      {"template atom bounds",
       make(reactions::TemplatePropertyError(
           reactions::TemplatePropertyError::AtomBounds{ReactionRole::Product, 0, GivenAtomId(9), 3})),
       "", "AtomBounds { role: Product, template: 0, atom: AtomId(9), atom_count: 3 }"},
      {"reaction stereo flag atom",
       make(reactions::ReactionParseError(
           reactions::ReactionParseError::StereoInversionFlag{0, AtomId(2), 1})),
       "inconsistent molInversionFlag Some(1) at product 0 atom 2",
       "StereoInversionFlag { product: 0, atom: AtomId(2), flag: Some(1) }"},
      {"tautomer valence atom",
       make(tautomers::TautomerRunError(tautomers::TautomerRunError::MissingValence{AtomId(3)})),
       "tautomer source has no hydrogen cache for atom 3", "MissingValence { atom: AtomId(3) }"},
      {"tautomer match atom stays an index",
       make(tautomers::TautomerRunError(tautomers::TautomerRunError::AtomOutOfRange{8, 5})),
       "tautomer match atom 8 is outside 5 atoms", "AtomOutOfRange { atom: 8, atom_count: 5 }"},
  };
  for (const Case& c : cases) {
    if (!c.message.empty()) EXPECT_EQ(c.error->message(), c.message) << c.shows;
    EXPECT_EQ(c.error->debug_text(), c.debug) << c.shows;
  }
}

// The component's bytes are not text, so both the message and the Debug text
// show them as byte values; the cause is the position of the failure alone.
TEST(IdFieldDebug, ComponentEncodingShowsBytesAndTheDecodingPosition) {
  // 'C' is byte 67 and 0xff is 255, a value that cannot occur in UTF-8. One good byte comes before
  // it, so valid_up_to is 1, and the bad sequence is one byte long, so error_len is 1.
  const reactions::ReactionParseError e = reactions::ReactionParseError::ComponentEncoding{
      ReactionRole::Reactant, 1, PropertyText(std::string("C\xff")), strings::Utf8Error{1, 1}};
  EXPECT_EQ(e.debug_text(),
            "ComponentEncoding { role: Reactant, template: 1, text: PropertyText([67, 255]), "
            "source: Utf8Error { valid_up_to: 1, error_len: Some(1) } }");
  // Just the tail is compared, so the wording in front of the byte list is left open here.
  EXPECT_TRUE(
      e.message().ends_with(": PropertyText([67, 255]): invalid utf-8 sequence of 1 bytes from index 1"))
      << e.message();
  // The fatal form stops the test before the next line would dereference a null cause.
  ASSERT_NE(e.cause(), nullptr);
  EXPECT_EQ(e.cause()->debug_text(), "Utf8Error { valid_up_to: 1, error_len: Some(1) }");
  // No error_len means the input ended inside a sequence, so the message gives a position but no
  // byte count.
  const strings::Utf8Error incomplete{2, std::nullopt};
  EXPECT_EQ(incomplete.message(), "incomplete utf-8 byte sequence from index 2");
}

}  // namespace
}  // namespace brevantis
