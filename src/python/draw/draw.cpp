// Drawing from Python: the Molecule methods that return or write SVG text
// and PNG images.

#include <string>
#include <string_view>

#include "diagnostics/io_errors.hpp"
#include "formats/files/files.hpp"
#include "operations/draw/ops_draw.hpp"
#include "operations/op_spec.hpp"
#include "python/binding/classes.hpp"
#include "python/binding/convert.hpp"
#include "python/binding/module.hpp"
#include "python/errors/errors.hpp"

namespace brevantis::py {

namespace drawing {
// PNG file contents handed out, already a `bytes` object.
struct PngBytes {
  Ref object;
};
PyObject* to_py(PngBytes b) { return b.object.release(); }

// The outcome of a file write: None, or the exception of its failure.
struct WriteOutcome {
  std::expected<void, ::brevantis::draw::DrawingWriteError> result;
};
PyObject* to_py(WriteOutcome outcome);
}  // namespace drawing

template <>
struct ResultType<drawing::PngBytes> {
  static constexpr const char* text = "builtins.bytes";
};
template <>
struct ResultType<drawing::WriteOutcome> {
  static constexpr const char* text = "None";
};

namespace drawing {
namespace {

using ::brevantis::draw::DrawingError;
using ::brevantis::draw::DrawingWriteError;
using operations::Molecule;

// OSError(errno, the system's text, the path): the interpreter fills errno,
// strerror and filename, and renders them as it renders its own.
PyObject* file_failure(const DrawingWriteError::Io& io) {
  PyObject* cls = exception_class(Exc::DrawingWriteError);
  if (cls == nullptr) return nullptr;
  Ref code(io.source->code ? PyLong_FromLong(*io.source->code) : Py_NewRef(Py_None));
  const std::string message = io.source->message();
  Ref text(PyUnicode_DecodeUTF8(message.data(), static_cast<Py_ssize_t>(message.size()), "replace"));
  Ref path(file_path_to_py(io.path.bytes));
  if (!code || !text || !path) return nullptr;
  Ref exc(PyObject_CallFunctionObjArgs(cls, code.get(), text.get(), path.get(), nullptr));
  if (!exc) return nullptr;
  Ref domain(PyUnicode_FromString("drawing")), kind(PyUnicode_FromString("Io"));
  if (!domain || !kind || PyObject_SetAttrString(exc.get(), "domain", domain.get()) < 0 ||
      PyObject_SetAttrString(exc.get(), "kind", kind.get()) < 0) {
    return nullptr;
  }
  return exc.release();
}

std::expected<std::string, DrawingError> to_svg(const Molecule& self, uint32_t width, uint32_t height) {
  return operations::drawing::to_svg(self, width, height);
}

std::expected<PngBytes, DrawingError> to_png(const Molecule& self, uint32_t width, uint32_t height) {
  auto png = operations::drawing::to_png(self, width, height);
  if (!png) return std::unexpected(std::move(png).error());
  return PngBytes{Ref(PyBytes_FromStringAndSize(png->data(), static_cast<Py_ssize_t>(png->size())))};
}

// The path is expanded once every argument has been read, as every file
// writer expands it ("~//x" is HOME/x); an unset or empty HOME fails before
// anything is drawn.
template <auto Write>
PyObject* write_with(const Molecule& self, std::string_view path, uint32_t width, uint32_t height) {
  auto expanded = ::brevantis::formats::files::expand_home_path(path);
  if (!expanded) {
    PyErr_SetString(PyExc_ValueError, "cannot expand '~': HOME is not set");
    return nullptr;
  }
  return to_py(WriteOutcome{Write(self, *expanded, width, height)});
}

PyObject* write_svg(const Molecule& self, std::string_view path, uint32_t width, uint32_t height) {
  return write_with<operations::drawing::write_svg>(self, path, width, height);
}
PyObject* write_png(const Molecule& self, std::string_view path, uint32_t width, uint32_t height) {
  return write_with<operations::drawing::write_png>(self, path, width, height);
}

#define BV_DOC_WRITE_IMAGE(kind)                                                        \
  "Write " kind                                                                         \
  " output to the supplied filesystem path/directory using the selected options. This " \
  "writes files rather than returning serialized text."

constexpr ParamInfo kWidth{"width", "Image width in pixels."};
constexpr ParamInfo kHeight{"height", "Image height in pixels."};
constexpr ParamInfo kPath{"path", "The file's path; a leading ~ is the home directory."};

// The SVG output matches the reference drawing library's, except for the
// metadata namespace the document declares.
constexpr operations::FunctionStatus kSvgParity{operations::FunctionStatus::ParityWithDifferences{
    "reference-toolkit drawing library, current revision",
    "The public SVG declares the brevantis metadata namespace instead of the reference renderer's "
    "identity."}};

constexpr auto kToSvg =
    def<to_svg>("to_svg", "Experimental SVG; required dimensions follow the current registry.", kWidth,
                kHeight)
        .committed_to(kSvgParity);
constexpr auto kToPng =
    def<to_png>("to_png", "Experimental PNG bytes from the same public drawing owner.", kWidth, kHeight);
constexpr auto kWriteSvg = def<write_svg>("write_svg", BV_DOC_WRITE_IMAGE("SVG"), kPath, kWidth, kHeight)
                               .reports<DrawingWriteError>()
                               .committed_to(kSvgParity);
constexpr auto kWritePng = def<write_png>("write_png", BV_DOC_WRITE_IMAGE("PNG"), kPath, kWidth, kHeight)
                               .reports<DrawingWriteError>();

}  // namespace

PyObject* to_py(WriteOutcome outcome) {
  if (!outcome.result) return raise_error(outcome.result.error());
  Py_RETURN_NONE;
}

}  // namespace drawing

PyObject* drawing_write_error_to_pyerr(const Error& e) {
  using ::brevantis::draw::DrawingWriteError;
  const auto& error = static_cast<const DrawingWriteError&>(e);
  if (const auto* drawn = std::get_if<DrawingWriteError::Drawing>(&error.var))
    return error_to_pyerr(*drawn->_0);
  PyObject* exc = drawing::file_failure(std::get<DrawingWriteError::Io>(error.var));
  return exc != nullptr ? exc : take_pending();
}

namespace drawing {

const MethodEntry kMoleculeDrawMethods[] = {method<kToSvg>(), method<kToPng>(), method<kWriteSvg>(),
                                            method<kWritePng>()};
const size_t kMoleculeDrawMethodCount = std::size(kMoleculeDrawMethods);

}  // namespace drawing
}  // namespace brevantis::py
