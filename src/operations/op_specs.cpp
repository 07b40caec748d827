/*
 * Holds the table of operation declarations as constant data and finds entries in it by method
 * name. The two lookups differ in how they treat an unknown name: one returns null, the other ends
 * in a fatal call.
 */
#include "operations/op_spec.hpp"

#include <algorithm>
#include <array>

#include "diagnostics/fatal.hpp"

namespace brevantis::operations {
namespace {

constexpr FunctionStatus kNative{FunctionStatus::Native{}};
constexpr FunctionStatus kExperimental{FunctionStatus::Experimental{}};

// The declarations, in declaration order, generated from op_specs.toml.
constexpr std::array kSpecs = std::to_array<MoleculeOpSpec>({
#include "operations/op_specs_table.inc"
});

// A table entry that breaks either rule stops the build, so code reading a declaration can rely on
// both.
static_assert(std::ranges::all_of(kSpecs,
                                  [](const MoleculeOpSpec& s) {
                                    return s.may_mutate == s.access.write && empty(s.semantic_preconditions);
                                  }),
              "every declaration may change exactly the blocks it writes and has no semantic precondition");

}  // namespace

std::span<const MoleculeOpSpec> operation_specs() { return kSpecs; }

const MoleculeOpSpec* find_operation_spec(std::string_view method) {
  const auto it = std::ranges::find(kSpecs, method, &MoleculeOpSpec::method);
  // The pointer aims into static data, so it stays valid for the whole run.
  return it == kSpecs.end() ? nullptr : &*it;
}

const MoleculeOpSpec& operation_spec(std::string_view method) {
  const MoleculeOpSpec* spec = find_operation_spec(method);
  if (spec == nullptr) fatal("operation declaration missing from the table");
  return *spec;
}

}  // namespace brevantis::operations
