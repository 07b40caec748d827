/*
 * Text or a file is parsed into a ParsedSdfRecord, and from_parsed_record turns that into an
 * SdfRecord by moving its blocks into a Molecule. The Molecule readers take the same path and then
 * keep just the molecule, so a query record, whose graph sits beside an empty molecule, ends as an
 * error there. Query records are written back by write_query from their own graph and rings.
 * Errors of the lower layers are converted where they leave this code.
 */
#include "operations/formats/sdf_record.hpp"

#include <type_traits>

#include "diagnostics/io_errors.hpp"
#include "diagnostics/try.hpp"
#include "formats/files/files.hpp"
#include "formats/mol_write/mol_block.hpp"
#include "formats/mol_write/query_source.hpp"
#include "formats/sdf/sdf_record.hpp"
#include "formats/sdf/sdf_stream.hpp"
#include "strings/utf8.hpp"

namespace brevantis::operations {

using formats::mol_read::MolReadError;
using formats::mol_read::SdfReadParams;

SdfError sdf_error_from_read_error(MolReadError error) {
  // The payload is moved out from behind its pointer, so Post carries the finalization error
  // itself and not the reader's wrapper around it.
  if (auto* post = std::get_if<MolReadError::MolPost>(&error.var)) return SdfError::Post{std::move(*post->_0)};
  if (error.is<MolReadError::QueryRecord>()) return SdfError::QueryRecord{};
  return SdfError::Read{std::move(error)};
}

MolecularIoError io_error_from_file_error(formats::files::FileError error) {
  using formats::files::FileError;
  if (auto* io = std::get_if<FileError::Io>(&error.var)) {
    return MolecularIoError::Io{diagnostics::FilePath(std::move(io->path)),
                                diagnostics::IoError(std::move(io->message), io->os_code)};
  }
  // std::get throws on an alternative other than Parameter, so a further kind of FileError needs
  // its own branch above this line.
  auto& parameter = std::get<FileError::Parameter>(error.var);
  return MolecularIoError::Parameter{std::move(parameter.name), std::move(parameter.detail)};
}

namespace {

// A member made by `make()` where the record being built holds it: the
// record's member is initialized from the call's result itself, where a value
// made first would be moved in and then dropped.
template <class Make>
struct MadeWhereHeld {
  Make make;
  // Converting runs `make`, so an object of this type is to be converted once: the callable used
  // below moves from its sources, and a second run would find them emptied.
  operator std::invoke_result_t<Make&>() { return make(); }  // NOLINT(google-explicit-constructor)
};
template <class Make>
MadeWhereHeld(Make) -> MadeWhereHeld<Make>;

}  // namespace

std::expected<SdfRecord, SdfError> SdfRecord::from_parsed_record(formats::mol_read::ParsedSdfRecord&& record,
                                                                 uint64_t index) {
  formats::mol_read::ParsedMolBlock& block = record.block;
  // A query record's rings are of its query rows; its molecule stays empty.
  std::optional<rings::RingInfo> query_rings;
  // `query_rings` starts empty, so the swap also leaves record.ring_info empty and the molecule
  // made below receives no rings that belong to query rows. For a molecule record nothing is
  // swapped and its rings go to the molecule.
  if (record.query_graph) std::swap(query_rings, record.ring_info);
  // Nothing is moved yet: the lambda runs while `result` is being constructed, which is why the
  // swap above has to come first.
  MadeWhereHeld molecule{[&] {
    return Molecule::from_taken_blocks(std::move(block.topology), std::move(block.coordinates),
                                       std::move(block.properties), std::move(record.ring_info),
                                       std::move(record.valence_cache));
  }};
  // Made where it is returned: a record is not cheap to move.
  std::expected<SdfRecord, SdfError> result(std::in_place, molecule,
                                            SdfRecordProperties(std::shared_ptr<const model::properties::MoleculeProperties>()),
                                            std::nullopt, index, std::nullopt, std::move(record.query_graph));
  // The block the molecule was just made with, and its title, made in place.
  const std::shared_ptr<const model::properties::MoleculeProperties>& properties = result->molecule.blocks().properties;
  // The holder was constructed with a null block because the block can be reached only through the
  // finished molecule. From here the record and its molecule share it.
  result->properties.block = properties;
  // The block is dereferenced without a null test, so a molecule made from taken blocks has to
  // come with one. The title is an owned string, so it does not depend on the block's lifetime.
  if (properties->name) result->title.emplace(properties->name->view());
  std::optional<model::CoordinateDimension>& dim = result->source_coordinate_dim;
  dim = result->molecule.coordinates().source_coordinate_dim;
  result->query_ring_info = std::move(query_rings);
  if (result->query_graph) {
    // The empty molecule's dimension says nothing about a query record, so it is replaced. One 3D
    // conformer is enough for ThreeD; a graph with no conformers at all reads as TwoD.
    dim = result->query_graph->conformers_3d.empty() ? model::CoordinateDimension::TwoD
                                                     : model::CoordinateDimension::ThreeD;
  }
  // Returned by its plain name so that the compiler may build it directly in the caller's storage;
  // wrapping it in std::move would rule that out and force a move.
  return result;
}

std::expected<SdfRecord, SdfError> SdfRecord::from_sdf_with_params(std::string_view text,
                                                                   const SdfReadParams& params) {
  // Read where it stays until the molecule takes its blocks.
  std::optional<formats::mol_read::ParsedSdfRecord> parsed;
  if (auto r = formats::sdf::parse_sdf_record_into(text, params, parsed); !r)
    return std::unexpected(sdf_error_from_read_error(std::move(r).error()));
  // A lone text has no position in a file, so its record gets index 0. The dereference relies on
  // the parser filling `parsed` whenever it reports success.
  return from_parsed_record(std::move(*parsed), 0);
}

// The molecule is moved out, hence the rvalue qualifier: the record is spent afterwards, though
// its properties block stays alive through the shared pointer.
std::expected<Molecule, SdfError> SdfRecord::take_molecule() && {
  if (query_graph) return std::unexpected(SdfError::QueryRecord{});
  return std::move(molecule);
}

// Needs a record with `query_graph` set, as the graph is dereferenced directly.
std::expected<std::string, MolecularIoError> SdfRecord::write_query(
    const formats::mol_write::MolBlockWriteParams& params, bool sdf) const {
  namespace mw = formats::mol_write;
  // Stands in for a missing properties block, so the writers can take a reference in both cases.
  // It is constant and therefore can be shared between calls.
  static const model::properties::MoleculeProperties kNoProperties;
  const model::properties::MoleculeProperties& props = properties.block ? *properties : kNoProperties;
  // The lambda gives BV_TRY a function to return from whose error is MolWriteError, which is
  // wrapped once below. `source` lives until the text is complete, as the writers read through its
  // view.
  auto text = [&]() -> std::expected<std::string, mw::MolWriteError> {
    const mw::QueryRecordSource source = BV_TRY(mw::query_record_source(
        *query_graph, query_ring_info ? &*query_ring_info : nullptr, props, source_coordinate_dim, true));
    return sdf ? mw::write_sdf_record(source.view, params) : mw::write_mol_block(source.view, params);
  }();
  if (!text) return std::unexpected(MolecularIoError::MolWrite{std::move(text).error()});
  // Text that is not valid UTF-8 is refused with the error found, so a returned string has passed
  // this check.
  if (auto bad = strings::utf8_error(*text)) {
    return std::unexpected(MolecularIoError::OutputUtf8{sdf ? "SDF" : "MOL", std::move(*bad)});
  }
  return std::move(*text);
}

// Names are compared whole and exactly, in file order. With the items ID=1, ID=2, asking for ID
// gives 1. A field with an empty value gives an empty view, which differs from the nullopt of a
// missing field.
std::optional<std::string_view> SdfRecord::data_field(std::string_view name) const {
  for (const auto& [key, value] : data_fields()) {
    if (key == name) return value.view();
  }
  return std::nullopt;
}

// Going through an SdfRecord lets take_molecule refuse a query record; the title and the other
// record fields are dropped with it.
std::expected<Molecule, SdfError> Molecule::from_mol_with_params(std::string_view text, const SdfReadParams& params) {
  auto parsed = formats::sdf::parse_mol_text(text, params);
  if (!parsed) return std::unexpected(sdf_error_from_read_error(std::move(parsed).error()));
  SdfRecord record = BV_TRY(SdfRecord::from_parsed_record(std::move(*parsed), 0));
  return std::move(record).take_molecule();
}

std::expected<Molecule, SdfError> Molecule::from_sdf_with_params(std::string_view text, const SdfReadParams& params) {
  SdfRecord record = BV_TRY(SdfRecord::from_sdf_with_params(text, params));
  return std::move(record).take_molecule();
}

std::expected<Molecule, MolecularIoError> Molecule::read_mol_with_params(std::string_view path,
                                                                         const SdfReadParams& params) {
  auto text = formats::files::read_text_file(path);
  if (!text) return std::unexpected(io_error_from_file_error(std::move(text).error()));
  auto molecule = from_mol_with_params(*text, params);
  if (!molecule) return std::unexpected(MolecularIoError::Sdf{std::move(molecule).error()});
  return std::move(*molecule);
}

std::expected<Molecule, MolecularIoError> Molecule::read_sdf_with_params(std::string_view path,
                                                                         const SdfReadParams& params) {
  auto stream = formats::sdf::SdfRecordStream::open_with_params(path, params);
  if (!stream) return std::unexpected(io_error_from_file_error(std::move(stream).error()));
  // Called once, so records after the first are not asked for.
  auto next = stream->next_record();
  if (!next) return std::unexpected(MolecularIoError::Sdf{sdf_error_from_read_error(std::move(next).error())});
  // Input that ends before a first record is an error here, where the stream itself treats it as a
  // normal end.
  if (!*next) return std::unexpected(MolecularIoError::NoRecord{"SDF"});
  auto record = SdfRecord::from_parsed_record(std::move(**next), 0);
  if (!record) return std::unexpected(MolecularIoError::Sdf{std::move(record).error()});
  // A file's first record names the kind of graph it found, unlike the text
  // readers, which refuse a query record outright.
  if (record->query_graph) {
    return std::unexpected(MolecularIoError::Sdf{SdfError::WrongGraphKind{"molecule", "query_graph"}});
  }
  // Query records have already returned above, so the refusal inside take_molecule is not met
  // here; its result still has to be unwrapped.
  auto molecule = std::move(*record).take_molecule();
  if (!molecule) return std::unexpected(MolecularIoError::Sdf{std::move(molecule).error()});
  return std::move(*molecule);
}

}  // namespace brevantis::operations
