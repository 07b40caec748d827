/*
 * Draws a molecule and, for the write functions, stores the drawing in a file. The drawing is
 * finished as a string in memory before a file is involved, and write_file takes that string or
 * the drawing error in its place, so SVG and PNG share one path to disk. A caller of the write
 * functions can tell a failed drawing from a failed write by the DrawingWriteError alternative it
 * gets.
 */
#include "operations/draw/ops_draw.hpp"

#include "diagnostics/io_errors.hpp"
#include "formats/files/files.hpp"

namespace brevantis::operations::drawing {
namespace {

using ::brevantis::draw::DrawingError;
using ::brevantis::draw::DrawingWriteError;

// Takes the drawing result unopened, so write_svg and write_png can pass on what to_svg and to_png
// return. A drawing error goes back before the path is used.
std::expected<void, DrawingWriteError> write_file(std::string_view path,
                                                  std::expected<std::string, DrawingError> drawn) {
  if (!drawn) return std::unexpected(DrawingWriteError::Drawing{std::move(drawn).error()});
  // Written beside the target and renamed into place, so a failed write
  // leaves any existing file as it was.
  auto written = formats::files::write_text_file(path, *drawn);
  if (written) return {};
  // The failure is split into path and source so that the Io error says which path failed as well
  // as why.
  formats::files::FileFailure failed = formats::files::file_failure(std::move(written).error(), path);
  return std::unexpected(DrawingWriteError::Io{std::move(failed.path), std::move(failed.source)});
}

}  // namespace

::brevantis::draw::DrawingSource drawing_source(const Molecule& molecule) {
  return {molecule.topology(), molecule.coordinates(), molecule.properties(),
          molecule.derived_cache().valid_valence_cache(), molecule.derived_cache().valid_ring_info_a()};
}

std::expected<std::string, DrawingError> to_svg(const Molecule& molecule, uint32_t width, uint32_t height) {
  return ::brevantis::draw::to_svg(drawing_source(molecule), width, height);
}

std::expected<std::string, DrawingError> to_png(const Molecule& molecule, uint32_t width, uint32_t height) {
  return ::brevantis::draw::render_png(drawing_source(molecule), width, height);
}

std::expected<void, DrawingWriteError> write_svg(const Molecule& molecule, std::string_view path, uint32_t width,
                                                 uint32_t height) {
  return write_file(path, to_svg(molecule, width, height));
}

std::expected<void, DrawingWriteError> write_png(const Molecule& molecule, std::string_view path, uint32_t width,
                                                 uint32_t height) {
  return write_file(path, to_png(molecule, width, height));
}

}  // namespace brevantis::operations::drawing
