// Biological assemblies and the crystal from Python: BioAssembly with its
// generators and operators, the unit cell, the crystal view, and the
// BioStructure members that hand them out.

#include "bio/spacegroup.hpp"
#include "python/binding/enums.hpp"
#include "python/bio/metadata_classes.hpp"
#include "python/bio/record_fields.hpp"
#include "python/bio/structure_methods.hpp"

namespace brevantis::py {
namespace bio_binding {
namespace {

using ::brevantis::bio::BioAssembly;
using ::brevantis::bio::BioAssemblyGenerator;
using ::brevantis::bio::BioAssemblyOperator;
using ::brevantis::bio::BioCrystalCell;
using ::brevantis::bio::BioStructure;

// Used by both the assembly and the operator tables, so it stays defined until the end of this
// unnamed namespace.
#define BV_DOC_NAME "Stored name of this value."

constexpr GetSetEntry kAssemblyGetSet[] = {
    field_getter<&BioAssembly::name>("name", BV_DOC_NAME),
    field_getter<&BioAssembly::author_determined>(
        "author_determined", "Whether the biological assembly was identified by the structure authors."),
    field_getter<&BioAssembly::software_determined>(
        "software_determined", "Whether the biological assembly was predicted by software."),
    field_getter<&BioAssembly::special_kind>("special_kind", "Special biological-assembly classification."),
    field_getter<&BioAssembly::oligomeric_count>("oligomeric_count",
                                                 "Reported number of subunits in the biological assembly."),
    field_getter<&BioAssembly::oligomeric_details>("oligomeric_details",
                                                   "Source description of the assembly oligomeric state."),
    field_getter<&BioAssembly::software_name>("software_name",
                                              "Name of the software that determined the assembly."),
    field_getter<&BioAssembly::buried_surface_area>("buried_surface_area",
                                                    "Reported buried surface area of the assembly."),
    field_getter<&BioAssembly::surface_area>("surface_area", "Reported assembly surface area."),
    field_getter<&BioAssembly::solvent_free_energy_change>(
        "solvent_free_energy_change", "Reported solvent free-energy change for assembly formation."),
    field_getter<&BioAssembly::generators>("generators",
                                           "Assembly generators selecting subchains and symmetry operators."),
};

// These rows expose the stored selection only. Nothing here applies the operators to the chains,
// so a caller who wants the assembly's coordinates has to combine the two.
constexpr GetSetEntry kGeneratorGetSet[] = {
    field_getter<&BioAssemblyGenerator::chains>("chains",
                                                "Return chain rows/references in stored hierarchy order."),
    field_getter<&BioAssemblyGenerator::subchains>("subchains",
                                                   "Source subchain identifiers associated with the entity."),
    field_getter<&BioAssemblyGenerator::operators>("operators",
                                                   "Spatial operators used by this assembly generator."),
};

// An operator without a name or a type reads None for it.
std::optional<std::string> unless_empty(const std::string& text) {
  // Only a zero-length string becomes None; a string holding a single space is returned as it is.
  // Python callers can therefore test for a missing value with "is None".
  if (text.empty()) return std::nullopt;
  return text;
}
// A direct field getter would hand out the empty string itself, so name and operator_type go
// through these functions while transform is read straight from the field.
std::optional<std::string> operator_name(const BioAssemblyOperator& self) { return unless_empty(self.name); }
std::optional<std::string> operator_type(const BioAssemblyOperator& self) {
  return unless_empty(self.operator_type);
}
constexpr GetSetEntry kOperatorGetSet[] = {
    getter<operator_name>("name", BV_DOC_NAME),
    getter<operator_type>("operator_type", "Source classification of the assembly operator."),
    field_getter<&BioAssemblyOperator::transform>(
        "transform", "Stored spatial transformation associated with this result or structural operator."),
};

constexpr GetSetEntry kCellGetSet[] = {
    field_getter<&BioCrystalCell::a>("a", "Unit-cell edge length a in angstroms."),
    field_getter<&BioCrystalCell::b>("b", "Unit-cell edge length b in angstroms."),
    field_getter<&BioCrystalCell::c>("c", "Unit-cell edge length c in angstroms."),
    field_getter<&BioCrystalCell::alpha>("alpha", "Unit-cell angle alpha in degrees."),
    field_getter<&BioCrystalCell::beta>("beta", "Unit-cell angle beta in degrees."),
    field_getter<&BioCrystalCell::gamma>("gamma", "Unit-cell angle gamma in degrees."),
};

// No range or consistency check: the cell is stored as given.
BioCrystalCell new_cell(Default<Real, 1.0> a, Default<Real, 1.0> b, Default<Real, 1.0> c,
                        Default<Real, 90.0> alpha, Default<Real, 90.0> beta, Default<Real, 90.0> gamma) {
  // Each parameter arrives as a Default wrapper. Passing it to a lambda that takes Real converts
  // it first, and then the plain number is taken out.
  const auto v = [](Real r) { return r.value; };
  // The six values are matched by position, so their order must follow what BioCrystalCell
  // expects; swapping two would still compile. A call giving only a=50 yields 50, 1, 1, 90, 90,
  // 90, and a zero length or an angle of 200 goes through unchanged.
  return BioCrystalCell{v(a), v(b), v(c), v(alpha), v(beta), v(gamma)};
}
// The default texts here are separate from the values in the Default<> parameters of new_cell, and
// nothing ties the two together. Changing a default means editing both, and the rows must keep the
// parameter order.
constexpr auto kNewCell =
    def_static<new_cell>("new", "Construct a BioCrystalCell from its edge lengths and angles.",
                         ParamInfo{"a", "Edge length a in angstroms.", "1.0"},
                         ParamInfo{"b", "Edge length b in angstroms.", "1.0"},
                         ParamInfo{"c", "Edge length c in angstroms.", "1.0"},
                         ParamInfo{"alpha", "Angle alpha in degrees.", "90.0"},
                         ParamInfo{"beta", "Angle beta in degrees.", "90.0"},
                         ParamInfo{"gamma", "Angle gamma in degrees.", "90.0"});

// A view is made only for a structure that has a crystal.
const ::brevantis::bio::BioCrystalInfo& crystal_of(const CrystalView& self) {
  // Dereferences without a check, relying on crystal() below, which returns no view when the
  // structure has no crystal. Any other code that builds a CrystalView must make the same test
  // first.
  return *self.structure.crystal();
}
// The cell is copied out, so the Python object does not depend on the view it came from.
BioCrystalCell crystal_cell(const CrystalView& self) { return crystal_of(self).cell; }
std::optional<int32_t> space_group_number(const CrystalView& self) {
  // The lookup is given the whole crystal record, not just a number, and runs again at each call.
  // A null row means that no space group matched, which reads as None rather than raising.
  const auto* row = ::brevantis::bio::spacegroup::find_space_group(crystal_of(self));
  if (!row) return std::nullopt;
  return row->number;
}
constexpr auto kCrystalCell = def<crystal_cell>("cell", "Crystallographic unit-cell dimensions and angles.");
constexpr auto kSpaceGroupNumber = def<space_group_number>(
    "space_group_number",
    "Crystallographic space-group number, when available.");
constexpr MethodEntry kCrystalMethods[] = {method<kCrystalCell>(), method<kSpaceGroupNumber>()};

std::vector<BioAssembly> assemblies(const BioStructure& self) { return self.assemblies(); }
std::optional<CrystalView> crystal(const BioStructure& self) {
  // This test establishes what crystal_of depends on. A structure without a crystal gives None, so
  // Python callers must check the result before asking for the cell or the space group.
  if (!self.crystal()) return std::nullopt;
  return CrystalView{self};
}
constexpr auto kAssemblies =
    def<assemblies>("assemblies", "Biological assembly definitions and their generators.");
constexpr auto kCrystal = def<crystal>("crystal", "Crystallographic unit cell and space-group information.");
constexpr MethodEntry kAssemblyMethods[] = {method<kAssemblies>(), method<kCrystal>()};

#undef BV_DOC_NAME

}  // namespace

// Constructing a span over a constexpr array is itself constant initialization, so the table can
// be read even while objects in other files are still being initialized.
const std::span<const MethodEntry> kStructureAssemblyMethods = kAssemblyMethods;

}  // namespace bio_binding

BV_BIO_RECORD_CLASS(
    BioAssembly,
    "Biological assembly definition with provenance, oligomeric classification and transformation "
    "generators.",
    kAssemblyGetSet);
BV_BIO_RECORD_CLASS(BioAssemblyGenerator,
                    "Biological assembly generator selecting chains/subchains and operator combinations.",
                    kGeneratorGetSet);
BV_BIO_RECORD_CLASS(BioAssemblyOperator, "Named biological-assembly spatial operator.", kOperatorGetSet);

// Static members of a full specialization are defined without a "template <>" prefix, and exactly
// once in the program, so these definitions belong in a source file and not in a header.
ClassSlot Class<::brevantis::bio::BioCrystalCell>::slot;
// The cell is spelled out instead of using the record macro because it passes a constructor. The
// lambda runs at once, so the spec can be adjusted as a local before it becomes const. The text
// with a=1.0 and alpha=90.0 repeats the defaults of new_cell and has to change with them.
const ClassSpec Class<::brevantis::bio::BioCrystalCell>::spec = [] {
  ClassSpec spec = class_spec<::brevantis::bio::BioCrystalCell>(
      "Crystallographic cell with edge lengths a/b/c in angstroms and alpha/beta/gamma angles in degrees.",
      {}, bio_binding::kCellGetSet, {}, {},
      "BioCrystalCell(a=1.0, b=1.0, c=1.0, alpha=90.0, beta=90.0, gamma=90.0)",
      constructor<bio_binding::kNewCell>);
  // The feature is set on the finished local spec, since the const member cannot be changed
  // afterwards.
  spec.feature = "cap-bio";
  return spec;
}();

ClassSlot Class<bio_binding::CrystalView>::slot;
// The view offers its data through the method table alone, so cell and space_group_number are
// computed when called, unlike the attributes of the cell itself.
const ClassSpec Class<bio_binding::CrystalView>::spec = bio_binding::record_class<bio_binding::CrystalView>(
    "Crystallographic unit-cell and space-group information.", {}, bio_binding::kCrystalMethods);

}  // namespace brevantis::py
