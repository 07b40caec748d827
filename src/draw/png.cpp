#include <cairo.h>
#include <dlfcn.h>
#include <fontconfig/fontconfig.h>
#include <librsvg/rsvg.h>
#include <pango/pangocairo.h>
#include <pango/pangofc-fontmap.h>
#include <sys/mman.h>
#include <unistd.h>
#include <zlib.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>

#include "diagnostics/try.hpp"
#include "draw/prepare.hpp"

extern "C" const unsigned char brevantis_drawing_font[];
extern "C" const size_t brevantis_drawing_font_size;

namespace brevantis::draw {
namespace {

// The rasteriser's libraries are opened on the first PNG rather than linked:
// with what they pull in (pango, glib, fontconfig, X11 and more) they would
// otherwise cost every load of the library, drawing or not, most of its
// load time. Each row: the library's soname, then the functions taken from it.
// clang-format off
#define BV_RASTER_LIBRARIES(L, F)                                                                           \
  L("libglib-2.0.so.0") F(g_error_free)                                                                     \
  L("libgobject-2.0.so.0") F(g_object_ref) F(g_object_unref)                                                \
  L("libcairo.so.2") F(cairo_create) F(cairo_destroy) F(cairo_image_surface_create)                         \
      F(cairo_image_surface_get_data) F(cairo_image_surface_get_stride) F(cairo_surface_destroy)            \
      F(cairo_surface_flush) F(cairo_surface_status)                                                        \
  L("libfontconfig.so.1") F(FcConfigAppFontAddFile) F(FcConfigCreate) F(FcConfigDestroy)                    \
  L("libpangoft2-1.0.so.0") F(pango_fc_font_map_set_config)                                                 \
  L("libpangocairo-1.0.so.0") F(pango_cairo_font_map_get_default) F(pango_cairo_font_map_new_for_font_type) \
      F(pango_cairo_font_map_set_default)                                                                   \
  L("librsvg-2.so.2") F(rsvg_handle_get_intrinsic_size_in_pixels) F(rsvg_handle_new_from_data)              \
      F(rsvg_handle_render_document)
// clang-format on

#define BV_RASTER_SKIP(soname)
#define BV_RASTER_MEMBER(name) decltype(&::name) name = nullptr;
struct Raster {
  BV_RASTER_LIBRARIES(BV_RASTER_SKIP, BV_RASTER_MEMBER)
};
#undef BV_RASTER_SKIP
#undef BV_RASTER_MEMBER

// Opens the libraries (kept open for the process) and finds the functions;
// the loader's message when one is missing.
std::expected<Raster, std::string> load_raster() {
  Raster r;
  void* library = nullptr;
  std::string failure;
  auto open = [&](const char* soname) {
    if (!failure.empty()) return;
    library = dlopen(soname, RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) failure = dlerror();
  };
  auto find = [&](auto& function, const char* name) {
    if (!failure.empty()) return;
    function = reinterpret_cast<std::remove_reference_t<decltype(function)>>(dlsym(library, name));
    if (function == nullptr) failure = std::string("missing ") + name;
  };
#define BV_RASTER_OPEN(soname) open(soname);
#define BV_RASTER_FIND(name) find(r.name, #name);
  BV_RASTER_LIBRARIES(BV_RASTER_OPEN, BV_RASTER_FIND)
#undef BV_RASTER_OPEN
#undef BV_RASTER_FIND
  if (!failure.empty()) return std::unexpected("the rasteriser could not be loaded: " + failure);
  return r;
}

// Loaded once, by the first thread that renders.
const std::expected<Raster, std::string>& raster() {
  static const std::expected<Raster, std::string> loaded = load_raster();
  return loaded;
}

// Only called once the rasteriser has loaded.
const Raster& api() { return *raster(); }

struct HandleRelease {
  void operator()(RsvgHandle* h) const { api().g_object_unref(h); }
};
struct SurfaceRelease {
  void operator()(cairo_surface_t* s) const { api().cairo_surface_destroy(s); }
};
struct ContextRelease {
  void operator()(cairo_t* c) const { api().cairo_destroy(c); }
};

// The font the library carries: an image must not depend on the fonts a
// machine has installed, or whether it has any.
std::string_view embedded_font() {
  return {reinterpret_cast<const char*>(brevantis_drawing_font), brevantis_drawing_font_size};
}

// The font library and the text shaper open fonts by file name only, so the
// carried font is copied once into an anonymous in-memory file, kept open for
// the life of the process, and named through the process's own descriptor
// table. Empty when no such file can be made.
std::string embedded_font_path() {
  const int fd = memfd_create("brevantis-drawing-font", MFD_CLOEXEC);
  if (fd < 0) return {};
  std::string_view rest = embedded_font();
  while (!rest.empty()) {
    const ssize_t written = write(fd, rest.data(), rest.size());
    if (written <= 0) {
      close(fd);
      return {};
    }
    rest.remove_prefix(static_cast<size_t>(written));
  }
  return "/proc/self/fd/" + std::to_string(fd);
}

// Labels are set in Noto Sans Regular alone, whatever else the machine has.
FcConfig* drawing_font_config() {
  static FcConfig* const config = [] {
    const std::string path = embedded_font_path();
    if (path.empty()) return static_cast<FcConfig*>(nullptr);
    const Raster& x = api();
    FcConfig* c = x.FcConfigCreate();
    if (c != nullptr && x.FcConfigAppFontAddFile(c, reinterpret_cast<const FcChar8*>(path.c_str()))) return c;
    if (c != nullptr) x.FcConfigDestroy(c);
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
    const Raster& x = api();
    previous_ = x.pango_cairo_font_map_get_default();
    // Parenthesised: glib also defines g_object_ref as a macro.
    if (previous_ != nullptr) (x.g_object_ref)(previous_);
    map_ = x.pango_cairo_font_map_new_for_font_type(CAIRO_FONT_TYPE_FT);
    if (map_ == nullptr) return;
    // The map is made as a cairo font map over fontconfig, so these views of
    // it need no checked casts.
    x.pango_fc_font_map_set_config(reinterpret_cast<PangoFcFontMap*>(map_), config);
    x.pango_cairo_font_map_set_default(reinterpret_cast<PangoCairoFontMap*>(map_));
  }
  ~DrawingFontScope() {
    if (map_ == nullptr) return;
    const Raster& x = api();
    x.pango_cairo_font_map_set_default(reinterpret_cast<PangoCairoFontMap*>(previous_));
    if (previous_ != nullptr) x.g_object_unref(previous_);
    x.g_object_unref(map_);
  }
  DrawingFontScope(const DrawingFontScope&) = delete;
  DrawingFontScope& operator=(const DrawingFontScope&) = delete;

 private:
  PangoFontMap* previous_ = nullptr;
  PangoFontMap* map_ = nullptr;
};

std::string take_message(GError* error, const char* fallback) {
  std::string text = error != nullptr && error->message != nullptr ? error->message : fallback;
  if (error != nullptr) api().g_error_free(error);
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
  const unsigned char* pixels = api().cairo_image_surface_get_data(surface);
  const int stride = api().cairo_image_surface_get_stride(surface);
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

std::expected<std::string, DrawingError> render_png(const DrawingSource& source, uint32_t width,
                                                    uint32_t height) {
  const std::string document = BV_TRY(prepare_mol_for_drawing(source, width, height, false));
  if (!raster()) return std::unexpected(DrawingError::PngEncode{RenderFailure{raster().error()}});
  const Raster& x = *raster();
  GError* error = nullptr;
  std::unique_ptr<RsvgHandle, HandleRelease> handle(
      x.rsvg_handle_new_from_data(reinterpret_cast<const guint8*>(document.data()), document.size(), &error));
  if (!handle) {
    return std::unexpected(
        DrawingError::SvgParse{RenderFailure{take_message(error, "the SVG reader failed")}});
  }
  gdouble doc_width = 0, doc_height = 0;
  if (!x.rsvg_handle_get_intrinsic_size_in_pixels(handle.get(), &doc_width, &doc_height)) {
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
      x.cairo_image_surface_create(CAIRO_FORMAT_ARGB32, static_cast<int>(w), static_cast<int>(h)));
  if (x.cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS) {
    return std::unexpected(DrawingError::PixmapAllocation{w, h});
  }
  {
    const DrawingFontScope fonts;
    std::unique_ptr<cairo_t, ContextRelease> cr(x.cairo_create(surface.get()));
    const RsvgRectangle viewport{0.0, 0.0, static_cast<double>(w), static_cast<double>(h)};
    if (!x.rsvg_handle_render_document(handle.get(), cr.get(), &viewport, &error)) {
      return std::unexpected(DrawingError::SvgParse{
          RenderFailure{take_message(error, "the SVG document could not be rendered")}});
    }
  }
  x.cairo_surface_flush(surface.get());
  auto png = encode_png(surface.get(), w, h);
  if (!png) return std::unexpected(DrawingError::PngEncode{RenderFailure{std::move(png).error()}});
  return std::move(*png);
}

}  // namespace brevantis::draw
