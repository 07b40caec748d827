// TopologyBlock and CoordinateBlock: detached, immutable copies of a
// molecule's graph and coordinates, from which molecules and builders are
// put together again.

#include "python/binding/classes.hpp"
#include "python/binding/module.hpp"
#include "python/coordinates/conformer_classes.hpp"
#include "python/formats/format_enums.hpp"
#include "python/values/group_classes.hpp"
#include "python/values/value_classes.hpp"

namespace brevantis::py {
namespace {

using model::CoordinateBlock;
using model::TopologyBlock;
using operations::Molecule;

// A block has no molecule to calculate valences with. Hence block.atoms[0].degree() works, while
// block.atoms[0].explicit_valence() raises ValenceError; Molecule.atoms() is the way to get both.
std::vector<AtomView> topology_atoms(const TopologyBlock& t) { return atom_views_without_valence(t); }
// The braces select the vector's iterator-range constructor, as iterators do not convert to Bond.
// The result is a copy of all bonds, not a list of two items.
std::vector<model::Bond> topology_bonds(const TopologyBlock& t) { return {t.bonds().begin(), t.bonds().end()}; }
// Returning by value copies the groups, so edits to the returned list do not reach the block. The
// stereo groups and both conformer getters work the same way.
std::vector<model::SubstanceGroup> topology_substance_groups(const TopologyBlock& t) { return t.substance_groups(); }
std::vector<model::StereoGroup> topology_stereo_groups(const TopologyBlock& t) { return t.stereo_groups(); }

// These are properties, read without parentheses. Each access runs the getter and copies the list
// again, so a loop should fetch block.atoms once and not on every pass.
constexpr GetSetEntry kTopologyGetSet[] = {
    getter<topology_atoms>("atoms", "Return atom rows in stored graph/hierarchy order."),
    getter<topology_bonds>("bonds", "Return bond rows in graph order."),
    getter<topology_substance_groups>("substance_groups",
                                      "Substance-group annotations referencing graph atoms and bonds."),
    getter<topology_stereo_groups>("stereo_groups", "Enhanced stereochemistry groups referencing graph atoms."),
};

std::optional<model::CoordinateDimension> source_coordinate_dim(const CoordinateBlock& c) {
  return c.source_coordinate_dim;
}
// Records how 2D and 3D conformers were mixed in the source. An order of 2D, 3D, 2D stands for
// conformers_2d[0], conformers_3d[0], conformers_2d[1]: each entry takes the next item of its own
// collection.
std::optional<std::vector<model::CoordinateDimension>> source_conformer_order(const CoordinateBlock& c) {
  return c.source_conformer_order;
}

std::vector<model::Conformer2D> conformers_2d(const CoordinateBlock& c) { return c.conformers_2d; }
std::vector<model::Conformer3D> conformers_3d(const CoordinateBlock& c) { return c.conformers_3d; }

constexpr GetSetEntry kCoordinateGetSet[] = {
    getter<conformers_2d>(
        "conformers_2d",
        "Zero or more 2D conformers.\n\nCoordinates are stored in the same atom-index order as "
        "``TopologyBlock``.\nAny operation changing atom indices must remap or drop this block "
        "through\na topology report. Do not mutate this block directly from operation code."),
    getter<conformers_3d>(
        "conformers_3d", "Return stored 3D conformer values in storage order, preserving each conformer ID."),
    getter<source_coordinate_dim>("source_coordinate_dim",
                                  "Coordinate dimensionality recorded by the source format, when present."),
    getter<source_conformer_order>("source_conformer_order",
                                   "The actual interleaving of source conformer appends. Occurrences index\n"
                                   "each dimension's collection; IDs and is_3d do not encode this fact.\n"
                                   "None is sufficient only when at most one dimension has stored rows."),
};

// The return type makes a copy, so the block Python receives does not depend on the molecule's
// lifetime.
TopologyBlock topology(const Molecule& self) { return self.topology(); }

// Copies of the three parts; their objects stay as they are.
Molecule from_parts(const TopologyBlock& topology, const CoordinateBlock& coordinates,
                    const model::properties::MoleculeProperties& properties) {
  // The topology is copied explicitly into a temporary that from_parts can take over, while the
  // other two parts go in by const reference. The collected block set is then turned into the
  // molecule.
  return Molecule::from_block_set(operations::MoleculeBlocks::from_parts(TopologyBlock(topology), coordinates, properties));
}

constexpr auto kTopology = def<topology>("topology", "Returns the immutable topology value.");
// Static, so it is called on the class and needs no existing molecule.
constexpr auto kFromParts = def_static<from_parts>(
    "from_parts",
    "Construct a value from explicit detached parts; required structural consistency is checked at the public "
    "boundary.",
    ParamInfo{"topology", "The graph."}, ParamInfo{"coordinates", "The conformers."},
    ParamInfo{"properties", "The properties block."});

}  // namespace

// The size is spelled out and must agree with the list. A third entry without a new size does not
// compile, but a larger size with only two entries would leave an empty one at the end.
const MethodEntry kMoleculeBlockMethods[2] = {method<kTopology>(), method<kFromParts>()};

ClassSlot Class<TopologyBlock>::slot;
// The empty braces are the method table: the block offers properties only, through
// kTopologyGetSet.
const ClassSpec Class<TopologyBlock>::spec = class_spec<TopologyBlock>(
    "Detached atoms, bonds, adjacency and group annotations for explicit molecule construction.", {}, kTopologyGetSet);

ClassSlot Class<CoordinateBlock>::slot;
const ClassSpec Class<CoordinateBlock>::spec = class_spec<CoordinateBlock>(
    "Detached coordinate storage with separate 2D and 3D conformer collections.", {}, kCoordinateGetSet);

// Adds the two block classes first and Conformer2D after them under its own heading. The first
// failure returns -1, and the second call's result becomes the function's result.
int register_blocks(PyObject* module) {
  if (add_classes<model::TopologyBlock, model::CoordinateBlock>(module) < 0) return -1;
  return add_classes_under<model::Conformer2D>(module, "cap-conformer");
}

}  // namespace brevantis::py
