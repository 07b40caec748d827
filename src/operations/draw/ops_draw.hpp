#pragma once

// Drawing a molecule as SVG text or a PNG image of a pixel size, or writing
// either to a file. The molecule is only read.

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include "draw/draw_errors.hpp"
#include "draw/prepare.hpp"
#include "operations/molecule.hpp"

namespace brevantis::operations::drawing {

// The molecule's blocks, with its valence and ring caches where valid.
::brevantis::draw::DrawingSource drawing_source(const Molecule& molecule);

std::expected<std::string, ::brevantis::draw::DrawingError> to_svg(const Molecule& molecule, uint32_t width,
                                                                   uint32_t height);
std::expected<std::string, ::brevantis::draw::DrawingError> to_png(const Molecule& molecule, uint32_t width,
                                                                   uint32_t height);
std::expected<void, ::brevantis::draw::DrawingWriteError> write_svg(const Molecule& molecule, std::string_view path,
                                                                    uint32_t width, uint32_t height);
std::expected<void, ::brevantis::draw::DrawingWriteError> write_png(const Molecule& molecule, std::string_view path,
                                                                    uint32_t width, uint32_t height);

}  // namespace brevantis::operations::drawing
