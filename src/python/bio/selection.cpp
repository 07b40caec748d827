// Structural selections from Python: BioSelection read from and written as
// CID text, and the selection, translation and projection methods of
// BioStructure and Protein.

#include <array>
#include <vector>

#include "bio/protein.hpp"
#include "bio/selection.hpp"
#include "python/bio/protein.hpp"
#include "python/errors/errors.hpp"

namespace brevantis::py {
namespace bio_binding {

// Three numbers added to every atom position.
struct Offset {
  // The numbers are in x, y, z order, matching the components of a position. A type of its own
  // lets the argument conversion below apply to offsets alone, not to every array of three
  // doubles.
  std::array<double, 3> d;
};

}  // namespace bio_binding

// Conversion has two stages: convert() checks the Python object and fills the holder, then get()
// makes the Offset from it, which is meaningful only after convert() returned true. The
// specialization must stand before the first def<> that takes an Offset, and in this namespace,
// which is why bio_binding is closed and reopened around it.
template <>
struct Arg<bio_binding::Offset> {
  using holder = std::array<double, 3>;
  static constexpr const char* type_text = "typing.Sequence[builtins.float]";
  static bool convert(PyObject* o, holder& out) {
    // Lists and tuples pass, while sets and generators do not. A string passes here too; "abc"
    // even has the right length, but it then fails when its first item is converted to a number.
    if (!PySequence_Check(o)) return not_instance(o, "Sequence");
    const Py_ssize_t n = PySequence_Size(o);
    // A negative size means that the object's own length call raised. Returning before the length
    // test keeps that exception from being replaced by the message about length 3.
    if (n < 0) return false;
    if (n != 3) {
      PyErr_Format(PyExc_TypeError, "expected a sequence of length 3 (got %zd)", n);
      return false;
    }
    for (Py_ssize_t i = 0; i < 3; ++i) {
      // PySequence_GetItem returns a new reference, which Ref releases on each pass. It can still
      // fail after the length test, since a sequence written in Python may raise for any item.
      Ref item(PySequence_GetItem(o, i));
      if (!item) return false;
      out[static_cast<size_t>(i)] = PyFloat_AsDouble(item.get());
      // PyFloat_AsDouble returns -1.0 on error, but -1.0 is also a valid offset, so only a pending
      // exception marks failure. The offset (0, -1.0, 2) is therefore accepted. Integers are
      // converted as well. After a failure the holder may be partly filled and must not be used.
      if (out[static_cast<size_t>(i)] == -1.0 && PyErr_Occurred()) return false;
    }
    return true;
  }
  static bio_binding::Offset get(holder& h) { return {h}; }
};

namespace bio_binding {
namespace {

using ::brevantis::bio::BioOperationError;
using ::brevantis::bio::BioSelection;
using ::brevantis::bio::BioSelectionMatchError;
using ::brevantis::bio::BioStructure;
using ::brevantis::bio::Protein;

// The return type is deduced, so whatever from_cid reports, including a parse failure, goes to the
// binding layer unchanged.
auto from_cid(std::string_view cid) { return BioSelection::from_cid(cid); }
std::string to_cid(const BioSelection& self) { return self.to_cid(); }

// All four translation methods end up here. The reference in the loop is needed so that the stored
// positions change and not copies. Position (1, 2, 3) with offset (10, 0, -1) becomes (11, 2, 2).
// A structure without coordinates is left as it is.
void translate(BioStructure& structure, const Offset& offset) {
  for (auto& p : structure.coordinates_mut()) {
    for (size_t k = 0; k < 3; ++k) p[k] += offset.d[k];
  }
}

std::expected<std::vector<uint32_t>, BioSelectionMatchError> atom_ids(const BioStructure& structure,
                                                                      const BioSelection& selection) {
  auto ids = ::brevantis::bio::selected_atom_ids(structure, selection);
  // The matcher's error is wrapped in the SelectionMatch case, so the structure and protein
  // methods report the same error type.
  if (!ids) return std::unexpected(BioSelectionMatchError::SelectionMatch{std::move(ids).error()});
  // The explicit move is needed because *ids is part of a local object, not a local itself, and
  // would otherwise be copied.
  return std::move(*ids);
}

auto structure_with_selection(const BioStructure& self, const BioSelection& selection) {
  return ::brevantis::bio::with_selection(self, selection);
}
std::expected<void, BioOperationError> structure_retain_selection(BioStructure& self,
                                                                  const BioSelection& selection) {
  // The reduced structure is built in full before self is assigned. If the selection fails, the
  // function returns first and self keeps all its rows. Both structures exist in memory until the
  // assignment is done.
  auto selected = ::brevantis::bio::with_selection(self, selection);
  if (!selected) return std::unexpected(std::move(selected).error());
  self = std::move(*selected);
  return {};
}
BioStructure structure_with_translated(const BioStructure& self, Offset offset) {
  // The shift is applied to a full copy, so the cost includes every table of the structure, not
  // just the coordinates. structure_translate avoids that by changing self.
  BioStructure copy = self;
  translate(copy, offset);
  return copy;
}
void structure_translate(BioStructure& self, Offset offset) { translate(self, offset); }
auto structure_atom_ids(const BioStructure& self, const BioSelection& selection) {
  return atom_ids(self, selection);
}
auto structure_protein(const BioStructure& self) { return ::brevantis::bio::protein(self); }

auto protein_with_selection(const Protein& self, const BioSelection& selection) {
  return self.with_selection(selection);
}
std::expected<void, BioOperationError> protein_retain_selection(Protein& self,
                                                                const BioSelection& selection) {
  // This follows the same build-then-replace order as the structure version, but goes through the
  // protein's own with_selection, so the result is again a Protein.
  auto selected = self.with_selection(selection);
  if (!selected) return std::unexpected(std::move(selected).error());
  self = std::move(*selected);
  return {};
}
Protein protein_with_translated(const Protein& self, Offset offset) {
  Protein copy = self;
  // A protein has no coordinates of its own to shift here; they are reached through the structure
  // it holds.
  translate(copy.structure_mut(), offset);
  return copy;
}
void protein_translate(Protein& self, Offset offset) { translate(self.structure_mut(), offset); }
auto protein_atom_ids(const Protein& self, const BioSelection& selection) {
  return atom_ids(self.structure(), selection);
}

// The parameter descriptions are shared so that the structure and protein methods take the same
// argument names.
constexpr ParamInfo kSelectionParam{"selection", "The structural selection."};
constexpr ParamInfo kOffsetParam{"offset", "The (dx, dy, dz) translation."};

constexpr auto kFromCid = def_static<from_cid>("from_cid", "Parse a structural CID selection expression.",
                                               ParamInfo{"cid", "The CID text."});
constexpr auto kToCid = def<to_cid>("to_cid", "Return the canonical CID text for this structural selection.");
constexpr MethodEntry kSelectionMethods[] = {method<kFromCid>(), method<kToCid>()};

// One text serves both classes, and the macros are undefined again once the last entry has used
// them.
#define BV_DOC_WITH_SELECTION \
  "Return a new structure restricted to the selection; leave the source unchanged."
#define BV_DOC_ATOM_IDS "Return the local atom identifiers matching the selection."
constexpr auto kStructureWithSelection =
    def<structure_with_selection>("with_selection", BV_DOC_WITH_SELECTION, kSelectionParam);
constexpr auto kStructureRetain =
    def<structure_retain_selection>("retain_selection_",
                                    "Retain only the selected structure rows in place, updating hierarchy, "
                                    "coordinates and references together.",
                                    kSelectionParam);
constexpr auto kStructureTranslated = def<structure_with_translated>(
    "with_translated_coordinates",
    "Return a new structure with every atom position translated by the supplied vector; leave source "
    "coordinates unchanged.",
    kOffsetParam);
constexpr auto kStructureTranslate = def<structure_translate>(
    "translate_", "Translate all structural atom positions in place by the supplied vector.", kOffsetParam);
constexpr auto kStructureAtomIds =
    def<structure_atom_ids>("selected_atom_ids", BV_DOC_ATOM_IDS, kSelectionParam);
constexpr auto kStructureProtein =
    def<structure_protein>("protein", "Return a Protein view over the structure protein hierarchy.");

constexpr auto kProteinWithSelection =
    def<protein_with_selection>("with_selection", BV_DOC_WITH_SELECTION, kSelectionParam);
constexpr auto kProteinRetain = def<protein_retain_selection>(
    "retain_selection_",
    "Retain only the selected protein rows in place, updating hierarchy and coordinates together.",
    kSelectionParam);
constexpr auto kProteinTranslated = def<protein_with_translated>(
    "with_translated_coordinates",
    "Return a new protein with translated atom coordinates, preserving hierarchy and metadata.",
    kOffsetParam);
constexpr auto kProteinTranslate = def<protein_translate>(
    "translate_", "Translate protein atom coordinates in place while retaining hierarchy and metadata.",
    kOffsetParam);
constexpr auto kProteinAtomIds = def<protein_atom_ids>("selected_atom_ids", BV_DOC_ATOM_IDS, kSelectionParam);
#undef BV_DOC_WITH_SELECTION
#undef BV_DOC_ATOM_IDS

}  // namespace

// A constexpr variable at namespace scope has internal linkage by default; extern lets other
// source files link to this table. It must also stay outside the unnamed namespace, which would
// make it internal again. When a method is added, the size has to grow here and in every
// declaration of the array.
extern constexpr MethodEntry kStructureSelectionMethods[6] = {
    method<kStructureWithSelection>(), method<kStructureRetain>(),  method<kStructureTranslated>(),
    method<kStructureTranslate>(),     method<kStructureAtomIds>(), method<kStructureProtein>(),
};

// The table has one entry fewer than the structure's because a Protein offers no protein() method.
extern constexpr MethodEntry kProteinSelectionMethods[5] = {
    method<kProteinWithSelection>(), method<kProteinRetain>(),  method<kProteinTranslated>(),
    method<kProteinTranslate>(),     method<kProteinAtomIds>(),
};

}  // namespace bio_binding

ClassSlot Class<::brevantis::bio::BioSelection>::slot;
// The lambda is called on the spot, so the feature field can be set after class_spec has built the
// value while the finished spec stays const.
const ClassSpec Class<::brevantis::bio::BioSelection>::spec = [] {
  ClassSpec spec = class_spec<::brevantis::bio::BioSelection>(
      "Structural selection expressed using CID syntax; applies to hierarchy rows rather than chemical "
      "SMARTS "
      "predicates.",
      bio_binding::kSelectionMethods);
  spec.feature = "cap-bio";
  return spec;
}();

}  // namespace brevantis::py
