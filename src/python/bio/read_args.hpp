#pragma once

// The arguments and documentation that the structure readers of
// BioStructure and of Protein share.

#include <string>
#include <string_view>

#include "bio/source_ids.hpp"
#include "python/binding/binding.hpp"
#include "python/binding/convert.hpp"
#include "python/binding/py_enums.hpp"
#include "python/bio/structure_methods.hpp"

namespace brevantis::py {

namespace bio_binding {
// A filesystem path: `str`, `bytes` or `os.PathLike`, with "~" expanded.
struct StructurePath {
  std::string text;
};
// A BioCoordinateFormat given as a member, an integer code or a lower-case name.
struct FormatArgument {
  ::brevantis::bio::BioCoordinateFormat format;
};

inline constexpr const char* kDocFromMmcif =
    "Parse mmCIF text into a structural object, preserving hierarchy, coordinates and supported metadata; "
    "this "
    "argument is text, not a file path.";
inline constexpr const char* kDocFromText =
    "Parse structural text using the requested BioReadParams input format.";
inline constexpr const char* kDocFromTextWithParams =
    "Parse structural text using the requested BioReadParams input format. Uses the supplied configuration "
    "object.";
inline constexpr const char* kDocRead =
    "Read a PDB/mmCIF file from a filesystem path, selecting its format through the read options.";
inline constexpr const char* kDocReadWithFormat =
    "Read a structural file from a filesystem path using an explicit input format.";
}  // namespace bio_binding

template <>
struct Arg<bio_binding::StructurePath> {
  using holder = std::string;
  static constexpr const char* type_text = "typing.Union[builtins.str, builtins.bytes, os.PathLike]";
  static bool convert(PyObject* o, holder& out) {
    PyObject* encoded = nullptr;
    if (PyUnicode_FSConverter(o, &encoded) == 0) return false;
    Ref bytes(encoded);
    const std::string_view raw(PyBytes_AS_STRING(bytes.get()),
                               static_cast<size_t>(PyBytes_GET_SIZE(bytes.get())));
    // The path conversion reads the empty path as ".", a directory the
    // caller never named; it stays empty, so the file's error names it.
    if (raw.empty()) {
      out.clear();
      return true;
    }
    return expand_user_path(raw, out);
  }
  static bio_binding::StructurePath get(holder& h) { return {std::move(h)}; }
};

template <>
struct Arg<bio_binding::FormatArgument> {
  using holder = ::brevantis::bio::BioCoordinateFormat;
  static constexpr const char* type_text = kBioCoordinateFormat;
  static bool convert(PyObject* o, holder& out) { return bio_binding::coordinate_format_from(o, out); }
  static bio_binding::FormatArgument get(holder& h) { return {h}; }
};

}  // namespace brevantis::py
