/*
 * Turns text or a file into a structure by choosing a reader and folding its failure into one
 * error type. A file goes through read_structure_file, which settles the format, loads the bytes
 * and checks them as UTF-8, then passes on to read_structure_text. That calls
 * read_structure_with_format, which picks one of the per-format helpers, and converts the dispatch
 * error into a read error. A requested chemical component takes its own branch before this path.
 */
#include "bio/read/read_structure.hpp"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

#include "bio/cif/document.hpp"
#include "bio/mmcif/read_structure.hpp"
#include "bio/pdb/read.hpp"
#include "bio/read/detect.hpp"
#include "bio/read/other_readers.hpp"
#include "diagnostics/io_errors.hpp"
#include "formats/files/files.hpp"
#include "strings/utf8.hpp"

namespace brevantis::bio::read {
namespace {

using Dispatch = StructureDispatchError;

std::expected<BioStructure, Dispatch> read_pdb_text(std::string_view text, std::string_view source) {
  auto s = pdb::read_pdb(text, source, pdb::BioPdbReadParams{});
  if (!s) return std::unexpected(Dispatch::Pdb{std::move(s).error()});
  return std::move(*s);
}

// CIF syntax carries both mmCIF entries and chemical components, so the parsed blocks decide which
// reader runs, even when the caller asked for mmCIF.
std::expected<BioStructure, Dispatch> read_cif_text(std::string_view text, std::string_view source) {
  auto document = cif::parse_document(text, source);
  if (!document) return std::unexpected(Dispatch::Cif{std::move(document).error()});
  if (auto block = find_chem_comp_block(document->blocks)) {
    auto s = read_chem_comp(document->blocks[*block]);
    if (!s) return std::unexpected(Dispatch::ChemComp{std::move(s).error()});
    return std::move(*s);
  }
  auto s = mmcif::read_structure(*document);
  if (!s) return std::unexpected(Dispatch::Mmcif{std::move(s).error()});
  return std::move(*s);
}

std::expected<BioStructure, Dispatch> read_mmjson_text(std::string_view text, std::string_view source) {
  auto document = read_mmjson_document(text, source);
  if (!document) return std::unexpected(Dispatch::Mmjson{std::move(document).error()});
  // mmJSON parses into the same document type as CIF, so the mmCIF reader serves both, and its
  // failures come back as Mmcif rather than Mmjson.
  auto s = mmcif::read_structure(*document);
  if (!s) return std::unexpected(Dispatch::Mmcif{std::move(s).error()});
  return std::move(*s);
}

// Moves the payload into the variant of the same name. Each alternative of the dispatch error
// needs a branch here, or the lambda would end without a return value for it.
StructureReadError converted(Dispatch e) {
  return std::visit(
      [](auto&& v) -> StructureReadError {
        using V = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<V, Dispatch::ChemComp>) return StructureReadError::ChemComp{std::move(v._0)};
        if constexpr (std::is_same_v<V, Dispatch::Pdb>) return StructureReadError::Pdb{std::move(v._0)};
        if constexpr (std::is_same_v<V, Dispatch::Cif>) return StructureReadError::Cif{std::move(v._0)};
        if constexpr (std::is_same_v<V, Dispatch::Mmjson>) return StructureReadError::Mmjson{std::move(v._0)};
        if constexpr (std::is_same_v<V, Dispatch::WrongFormat>) {
          return StructureReadError::WrongFormat{std::move(v.source_name), v.format};
        }
        if constexpr (std::is_same_v<V, Dispatch::Mmcif>) return StructureReadError::Mmcif{std::move(v._0)};
      },
      std::move(e.var));
}

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }

// Only the path is folded, so the ending must be given in lower case.
bool ends_with_folded(std::string_view path, std::string_view ending) {
  if (path.size() < ending.size()) return false;
  const std::string_view tail = path.substr(path.size() - ending.size());
  for (size_t i = 0; i < ending.size(); ++i) {
    if (lower(tail[i]) != ending[i]) return false;
  }
  return true;
}

std::optional<BioCoordinateFormat> format_of_path(std::string_view path) {
  if (ends_with_folded(path, ".cif")) return BioCoordinateFormat::Mmcif;
  if (ends_with_folded(path, ".ent") || ends_with_folded(path, ".pdb")) return BioCoordinateFormat::Pdb;
  // Needs its own test: the last four characters of "x.mmcif" are "mcif", which does not match
  // ".cif".
  if (ends_with_folded(path, ".mmcif")) return BioCoordinateFormat::Mmcif;
  if (ends_with_folded(path, ".json")) return BioCoordinateFormat::Mmjson;
  return std::nullopt;
}

StructureReadError os_error(std::string_view path, int code) {
  return StructureReadError::Io{diagnostics::FilePath(formats::files::shown_path(path)),
                                diagnostics::IoError(std::strerror(code), code)};
}

std::expected<std::string, StructureReadError> read_file_bytes(std::string_view path) {
  const std::string p(path);
  // Reported as a missing file without asking the system.
  if (p.empty()) return std::unexpected(os_error(path, ENOENT));
  // c_str() would end at the NUL, so open would see a shorter name and could read a different
  // file.
  if (p.find('\0') != std::string::npos) {
    return std::unexpected(StructureReadError::Io{
        diagnostics::FilePath(p),
        diagnostics::IoError("file name contained an unexpected NUL byte", std::nullopt)});
  }
  int fd;
  // A signal can interrupt open or read; both are tried again instead of failing.
  do {
    fd = ::open(p.c_str(), O_RDONLY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return std::unexpected(os_error(path, errno));
  std::string bytes;
  char buffer[65536];
  while (true) {
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got < 0) {
      if (errno == EINTR) continue;
      // Saved first, since close may overwrite errno.
      const int code = errno;
      ::close(fd);
      return std::unexpected(os_error(path, code));
    }
    // Zero bytes means end of file; a short read just continues the loop.
    if (got == 0) break;
    bytes.append(buffer, static_cast<size_t>(got));
  }
  ::close(fd);
  return bytes;
}

}  // namespace

std::expected<BioStructure, StructureDispatchError> read_structure_with_format(std::string_view text,
                                                                               std::string_view source_name,
                                                                               BioCoordinateFormat format) {
  switch (format) {
    case BioCoordinateFormat::Unknown:
    case BioCoordinateFormat::Detect:
      switch (detect_format(text)) {
        case DetectedFormat::Mmjson:
          return read_mmjson_text(text, source_name);
        case DetectedFormat::Cif:
          return read_cif_text(text, source_name);
        case DetectedFormat::Pdb:
          return read_pdb_text(text, source_name);
        case DetectedFormat::Unknown:
          // Leaves the inner switch only, landing on the error below it.
          break;
      }
      return std::unexpected(Dispatch::WrongFormat{std::string(source_name), BioCoordinateFormat::Unknown});
    case BioCoordinateFormat::Pdb:
      return read_pdb_text(text, source_name);
    case BioCoordinateFormat::Mmcif:
      return read_cif_text(text, source_name);
    case BioCoordinateFormat::Mmjson:
      return read_mmjson_text(text, source_name);
    // Not served from here: read_structure_file handles this format itself, and other callers get
    // WrongFormat naming it.
    case BioCoordinateFormat::ChemComp:
      break;
  }
  return std::unexpected(Dispatch::WrongFormat{std::string(source_name), format});
}

std::expected<BioStructure, StructureReadError> read_structure_text(std::string_view text,
                                                                    const BioReadParams& params) {
  auto s = read_structure_with_format(text, params.source_name, params.format);
  if (!s) return std::unexpected(converted(std::move(s).error()));
  return std::move(*s);
}

std::expected<BioStructure, mmcif::BioMmcifReadError> read_mmcif_str(std::string_view text) {
  auto document = cif::parse_document(text, "<string>");
  if (!document) {
    return std::unexpected(
        mmcif::BioMmcifReadError(mmcif::BioMmcifReadStage::CifDocument, AnyError::of(std::move(document).error())));
  }
  // Goes straight to the mmCIF reader with no test for a chemical component, unlike read_cif_text.
  return mmcif::read_structure(*document);
}

std::expected<BioStructure, StructureReadError> read_structure_file(std::string_view path,
                                                                    BioCoordinateFormat format) {
  // Detect is not Unknown: it skips the path's ending and lets the content decide later. An
  // unrecognised ending fails before the file is opened.
  if (format == BioCoordinateFormat::Unknown) {
    auto chosen = format_of_path(path);
    if (!chosen)
      return std::unexpected(
          StructureReadError::UnknownFileFormat{diagnostics::FilePath(formats::files::shown_path(path))});
    format = *chosen;
  }
  auto bytes = read_file_bytes(path);
  if (!bytes) return std::unexpected(std::move(bytes).error());
  // The whole file must be valid UTF-8 before a parser sees it.
  if (auto not_text = strings::utf8_error(*bytes)) {
    return std::unexpected(
        StructureReadError::Utf8{diagnostics::FilePath(std::string(path)), std::move(*not_text)});
  }
  // An explicit request, so a document without a component is an error here rather than a fall
  // back to mmCIF.
  if (format == BioCoordinateFormat::ChemComp) {
    auto document = cif::parse_document(*bytes, path);
    if (!document) return std::unexpected(StructureReadError::Cif{std::move(document).error()});
    auto s = read_chem_comp_document(document->blocks);
    if (!s) return std::unexpected(StructureReadError::ChemComp{std::move(s).error()});
    return std::move(*s);
  }
  // The format is no longer Unknown here; Detect still makes the dispatcher look at the text.
  BioReadParams params{format, std::string(path)};
  return read_structure_text(*bytes, params);
}

}  // namespace brevantis::bio::read
