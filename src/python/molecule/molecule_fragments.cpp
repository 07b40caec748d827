// The Molecule methods that split a molecule into its connected pieces and
// reduce it to its ring scaffold; each returns new molecules.

#include <iterator>

#include "operations/fragments/ops_fragments.hpp"
#include "python/binding/classes.hpp"
#include "python/binding/module.hpp"

namespace brevantis::py {
namespace {

using operations::Molecule;

// Forwards Molecule methods to the operations layer and describes them for Python. A one-line
// function takes the molecule by const reference and hands back whatever the operation returns.
// def then ties that function to a Python name and help text in a constexpr value, and method
// turns the value into an entry of the table at the end. The table and its length sit outside the
// unnamed namespace, while the functions and constants stay private to this source.
auto fragments(const Molecule& self) { return operations::molecule_fragments(self); }
auto largest_fragment(const Molecule& self) { return operations::largest_fragment(self); }
auto murcko_scaffold(const Molecule& self) { return operations::murcko_scaffold(self); }
auto net_scaffold(const Molecule& self) { return operations::net_scaffold(self); }
auto murcko_decompose(const Molecule& self) { return operations::murcko_decompose(self); }

constexpr auto kFragments =
    def<fragments>("fragments",
                   "Return sanitized connected components in source order, copying conformers.\n"
                   "The source molecule is unchanged; empty input returns an empty list.");
constexpr auto kLargestFragment = def<largest_fragment>(
    "largest_fragment", "Most atoms, last component on ties; empty input raises OperationError.");
constexpr auto kMurckoScaffold = def<murcko_scaffold>(
    "murcko_scaffold", "Compute the Murcko scaffold by pruning terminal atoms and return a new molecule.");
constexpr auto kNetScaffold = def<net_scaffold>(
    "net_scaffold",
    "Compute the extended Murcko scaffold, retaining adjacent substituents as dummy atoms, as a new "
    "molecule.");
constexpr auto kMurckoDecompose = def<murcko_decompose>(
    "murcko_decompose",
    "Perform the Murcko decomposition, keeping ring-exocyclic and linker double bonds, and return a new "
    "molecule.");

}  // namespace

// A constant above reaches this table by being named here, so a new method needs its function, its
// def constant and a line in this list.
const MethodEntry kMoleculeFragmentMethods[] = {
    method<kFragments>(),   method<kLargestFragment>(), method<kMurckoScaffold>(),
    method<kNetScaffold>(), method<kMurckoDecompose>(),
};
// Taken from the array itself, so the count follows when entries are added or removed.
const size_t kMoleculeFragmentMethodCount = std::size(kMoleculeFragmentMethods);

}  // namespace brevantis::py
