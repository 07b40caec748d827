#pragma once

// The whole SVG document of a prepared drawing at a pixel size.

#include <cstdint>
#include <expected>
#include <string>

#include "draw/draw_errors.hpp"
#include "draw/draw_pass.hpp"

namespace brevantis::draw {

// Namespace names declared in the header; the metadata namespace is the
// system's own for SVG text and the alternative one on the PNG path.
inline constexpr std::string_view kSvgNamespace = "http://www.w3.org/2000/svg";
inline constexpr std::string_view kXlinkNamespace = "http://www.w3.org/1999/xlink";
inline constexpr std::string_view kProductNamespace = "https://brevantis.dev/drawing";
inline constexpr std::string_view kExtNamespace = "https://brevantis.dev/drawing/ext";

std::expected<std::string, DrawingError> write_svg_document(const PreparedDrawing& prepared, uint32_t width,
                                                            uint32_t height, bool product_namespace);

}  // namespace brevantis::draw
