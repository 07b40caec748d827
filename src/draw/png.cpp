#include <cairo.h>
#include <fontconfig/fontconfig.h>
#include <librsvg/rsvg.h>
#include <pango/pangocairo.h>
#include <pango/pangofc-fontmap.h>
#include <zlib.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string_view>

#include "draw/prepare.hpp"
#include "support/try.hpp"

namespace brevantis::draw {
namespace {

struct HandleRelease {
  void operator()(RsvgHandle* h) const { g_object_unref(h); }
};
struct SurfaceRelease {
  void operator()(cairo_surface_t* s) const { cairo_surface_destroy(s); }
};
struct ContextRelease {
  void operator()(cairo_t* c) const { cairo_destroy(c); }
};

// Labels are set in Noto Sans Regular alone, whatever else the machine has,
// so that an image does not depend on the fonts installed.
constexpr const char* kDrawingFont = "/usr/share/fonts/truetype/noto/NotoSans-Regular.ttf";

FcConfig* drawing_font_config() {
  static FcConfig* const config = [] {
    FcConfig* c = FcConfigCreate();
    if (c != nullptr && FcConfigAppFontAddFile(c, reinterpret_cast<const FcChar8*>(kDrawingFont))) return c;
    if (c != nullptr) FcConfigDestroy(c);
    return static_cast<FcConfig*>(nullptr);
  }();
  return config;
}

// Makes a font map over the drawing font this thread's default for the
// renderer while it lives, and puts the earlier default back.
class DrawingFontScope {
 public:
  DrawingFontScope() {
    FcConfig* config = drawing_font_config();
    if (config == nullptr) return;
    previous_ = pango_cairo_font_map_get_default();
    if (previous_ != nullptr) g_object_ref(previous_);
    map_ = pango_cairo_font_map_new_for_font_type(CAIRO_FONT_TYPE_FT);
    if (map_ == nullptr) return;
    pango_fc_font_map_set_config(PANGO_FC_FONT_MAP(map_), config);
    pango_cairo_font_map_set_default(PANGO_CAIRO_FONT_MAP(map_));
  }
  ~DrawingFontScope() {
    if (map_ == nullptr) return;
    pango_cairo_font_map_set_default(previous_ != nullptr ? PANGO_CAIRO_FONT_MAP(previous_) : nullptr);
    if (previous_ != nullptr) g_object_unref(previous_);
    g_object_unref(map_);
  }
  DrawingFontScope(const DrawingFontScope&) = delete;
  DrawingFontScope& operator=(const DrawingFontScope&) = delete;

 private:
  PangoFontMap* previous_ = nullptr;
  PangoFontMap* map_ = nullptr;
};

std::string take_message(GError* error, const char* fallback) {
  std::string text = error != nullptr && error->message != nullptr ? error->message : fallback;
  if (error != nullptr) g_error_free(error);
  return text;
}

// The document's size rounded half away from zero, clamped to u32 and at
// least 1.
uint32_t pixels(double v) {
  const double r = std::round(v);
  if (!(r >= 1.0)) return 1;
  if (r >= 4294967295.0) return std::numeric_limits<uint32_t>::max();
  return static_cast<uint32_t>(r);
}

void put_u32(std::string& out, uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out += static_cast<char>((v >> shift) & 0xFF);
}

void put_chunk(std::string& out, const char (&kind)[5], std::string_view data) {
  put_u32(out, static_cast<uint32_t>(data.size()));
  const size_t start = out.size();
  out.append(kind, 4);
  out.append(data);
  const auto* bytes = reinterpret_cast<const Bytef*>(out.data() + start);
  put_u32(out, static_cast<uint32_t>(crc32(0L, bytes, static_cast<uInt>(out.size() - start))));
}

// Truecolour with alpha, 8 bits a channel, colours no longer premultiplied;
// every row unfiltered, the image data deflated at the default level.
std::expected<std::string, std::string> encode_png(cairo_surface_t* surface, uint32_t w, uint32_t h) {
  const unsigned char* pixels = cairo_image_surface_get_data(surface);
  const int stride = cairo_image_surface_get_stride(surface);
  std::string raw;
  raw.reserve((static_cast<size_t>(w) * 4 + 1) * h);
  for (uint32_t y = 0; y < h; ++y) {
    raw += '\0';
    const auto* row = reinterpret_cast<const uint32_t*>(pixels + static_cast<size_t>(y) * stride);
    for (uint32_t x = 0; x < w; ++x) {
      const uint32_t argb = row[x];
      const uint32_t a = argb >> 24;
      auto straight = [a](uint32_t c) { return a == 0 ? 0u : (c * 255 + a / 2) / a; };
      raw += static_cast<char>(straight((argb >> 16) & 0xFF));
      raw += static_cast<char>(straight((argb >> 8) & 0xFF));
      raw += static_cast<char>(straight(argb & 0xFF));
      raw += static_cast<char>(a);
    }
  }
  uLongf packed_size = compressBound(static_cast<uLong>(raw.size()));
  std::string packed(packed_size, '\0');
  const int rc = compress2(reinterpret_cast<Bytef*>(packed.data()), &packed_size,
                           reinterpret_cast<const Bytef*>(raw.data()), static_cast<uLong>(raw.size()),
                           Z_DEFAULT_COMPRESSION);
  if (rc != Z_OK) return std::unexpected(std::string("deflate failed: ") + zError(rc));
  packed.resize(packed_size);
  std::string out = "\x89PNG\r\n\x1a\n";
  std::string header;
  put_u32(header, w);
  put_u32(header, h);
  // Bit depth 8, colour type 6, deflate, adaptive filtering, no interlace.
  header.append({8, 6, 0, 0, 0});
  put_chunk(out, "IHDR", header);
  put_chunk(out, "IDAT", packed);
  put_chunk(out, "IEND", "");
  return out;
}

}  // namespace

std::expected<std::string, DrawingError> render_png(const DrawingSource& source, uint32_t width, uint32_t height) {
  const std::string document = BV_TRY(prepare_mol_for_drawing(source, width, height, false));
  GError* error = nullptr;
  std::unique_ptr<RsvgHandle, HandleRelease> handle(
      rsvg_handle_new_from_data(reinterpret_cast<const guint8*>(document.data()), document.size(), &error));
  if (!handle) {
    return std::unexpected(DrawingError::SvgParse{RenderFailure{take_message(error, "the SVG reader failed")}});
  }
  gdouble doc_width = 0, doc_height = 0;
  if (!rsvg_handle_get_intrinsic_size_in_pixels(handle.get(), &doc_width, &doc_height)) {
    doc_width = width;
    doc_height = height;
  }
  const uint32_t w = pixels(doc_width), h = pixels(doc_height);
  // Four bytes a pixel must fit a signed 32-bit row length, and the surface
  // must be creatable at all.
  if (w > 536870911u || h > static_cast<uint32_t>(std::numeric_limits<int>::max())) {
    return std::unexpected(DrawingError::PixmapAllocation{w, h});
  }
  std::unique_ptr<cairo_surface_t, SurfaceRelease> surface(
      cairo_image_surface_create(CAIRO_FORMAT_ARGB32, static_cast<int>(w), static_cast<int>(h)));
  if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS) {
    return std::unexpected(DrawingError::PixmapAllocation{w, h});
  }
  {
    const DrawingFontScope fonts;
    std::unique_ptr<cairo_t, ContextRelease> cr(cairo_create(surface.get()));
    const RsvgRectangle viewport{0.0, 0.0, static_cast<double>(w), static_cast<double>(h)};
    if (!rsvg_handle_render_document(handle.get(), cr.get(), &viewport, &error)) {
      return std::unexpected(
          DrawingError::SvgParse{RenderFailure{take_message(error, "the SVG document could not be rendered")}});
    }
  }
  cairo_surface_flush(surface.get());
  auto png = encode_png(surface.get(), w, h);
  if (!png) return std::unexpected(DrawingError::PngEncode{RenderFailure{std::move(png).error()}});
  return std::move(*png);
}

}  // namespace brevantis::draw
