/*
 * Builds UFF errors by hand, nested as the force-field layers would nest them, and pins their
 * exact text. Three views are compared: message() for the reader, debug_text() for the full
 * structure, and cause(), which steps one layer inwards and is null at the innermost error. Some
 * types print the variant names they wrap, others pass the inner message through or put a sentence
 * before it, so a change to one type's text can alter the text of those that hold it.
 */
#include <gtest/gtest.h>

#include <string>

#include "forcefield/forcefield_errors.hpp"
#include "forcefield/persistent.hpp"
#include "forcefield/torsion_query.hpp"
#include "forcefield/uff/uff_errors.hpp"
#include "rings/ring_errors.hpp"
#include "threads/threads_errors.hpp"

namespace brevantis::forcefield::uff {
namespace {

using Kernel = ForceFieldKernelError;

bool starts_with(const std::string& s, std::string_view prefix) { return s.starts_with(prefix); }

TEST(UffErrors, WrappedErrorsPrintTheirDebugFormsInside) {
  // Four types are stacked here. Three cause() steps from the outermost error pass the builder and
  // nonbonded layers and land on the preparation error, whose message equals that of the unwrapped
  // value.
  const UffPreparationError prep = UffPreparationError::NeighborMatrixIndexOverflow{70000};
  const UffForceFieldError nested =
      UffForceFieldError::Construction{UffBuilderError::Nonbonded{UffNonbondedError::PairBuilder{prep}}};
  EXPECT_EQ(nested.message(),
            "Construction(Nonbonded(PairBuilder(NeighborMatrixIndexOverflow { n_atoms: 70000 })))");
  EXPECT_EQ(nested.cause()->cause()->cause()->message(), prep.message());

  // The SMARTS string appears quoted because the inner error is printed in debug form. The chain
  // ends after one step: the query error has no cause of its own.
  const UffPreparationError query = UffPreparationError::TorsionBondQuery{
      TorsionBondQueryError::MatchArity{std::string(kTorsionBondSmarts), 3}};
  EXPECT_EQ(query.message(),
            "TorsionBondQuery(MatchArity { smarts: \"[!$(*#*)&!D1]~[!$(*#*)&!D1]\", actual: 3 })");
  EXPECT_EQ(query.cause()->cause(), nullptr);

  const UffTypingError typing = UffTypingError::BondMath{UffBondOrderError::InvalidBondOrder{1.5}};
  EXPECT_EQ(typing.message(), "BondMath(InvalidBondOrder { bond_order: 1.5 })");
  EXPECT_EQ(UffTypingError(UffTypingError::AtomIndexOutOfBounds{9, 4}).message(),
            "AtomIndexOutOfBounds { index: 9, atom_count: 4 }");
}

TEST(UffErrors, RecordsShowTheMessageOfWhatTheyHold) {
  const UffParameterError table(UffParameterCause::ParameterTable{UffParameterTableError::EmptyLine{3}});
  EXPECT_EQ(table.message(), "empty UFF parameter line 3");
  EXPECT_EQ(table.cause()->type_name(), "UffParameterTableError");
  const UffRunError run = UffRunError::Preparation{table};
  EXPECT_EQ(run.message(), table.message());
  EXPECT_EQ(run.cause()->type_name(), "UffParameterError");

  // A cause made of plain values writes its own sentence and has no further cause, while one that
  // holds another error exposes it through cause().
  const UffBoundsError length(UffBoundsCause::AssignmentLength{"hybridization", 3, 4});
  EXPECT_EQ(length.message(), "hybridization assignment has 3 rows; expected 4");
  EXPECT_EQ(length.cause(), nullptr);
  const UffBoundsError math(UffBoundsCause::BondMath{UffBondOrderError::InvalidBondOrder{1.5}});
  EXPECT_EQ(math.message(), "InvalidBondOrder { bond_order: 1.5 }");
  EXPECT_EQ(math.cause()->type_name(), "UffBondOrderError");
}

TEST(UffErrors, RunAndOptimisationChains) {
  // The Single wrapper is absent from the message, yet it still counts as a layer: the steps go to
  // the stage error, then the minimise error, then the kernel error, which ends the chain.
  const UffRunError single =
      UffRunError::Single{SingleStageError::Optimization{MinimizeError::Minimize{Kernel::NotInitialized{}}}};
  EXPECT_EQ(single.message(), "Optimization(Minimize(NotInitialized))");
  EXPECT_EQ(single.cause()->cause()->cause()->message(), "NotInitialized");
  EXPECT_EQ(single.cause()->cause()->cause()->cause(), nullptr);
  const UffSingleError wrapped(single);
  EXPECT_EQ(wrapped.message(), single.message());

  // The selector prints as an option: an empty one gives None, and 2 gives Some(2).
  EXPECT_EQ(UffOptimizationError(UffOptimizationCause::MissingConformer{std::nullopt}).message(),
            "no stored 3D conformer for selector None");
  const UffOptimizationError missing(UffOptimizationCause::MissingConformer{2});
  EXPECT_EQ(missing.message(), "no stored 3D conformer for selector Some(2)");
  EXPECT_EQ(missing.cause(), nullptr);
  const UffOptimizationError optimisation(UffOptimizationCause::Optimization{wrapped});
  EXPECT_EQ(optimisation.message(), single.message());
  EXPECT_EQ(optimisation.cause()->type_name(), "UffSingleError");

  // Dispatch errors add a sentence of their own before the inner debug text, so their message
  // differs from that of their cause.
  const UffDispatchError threads = UffDispatchError::ThreadCount{
      threads::platform_threads::ThreadCountArithmeticError::UndefinedSignedNegation{}};
  EXPECT_EQ(threads.message(), "UFF conformer thread-count resolution failed: UndefinedSignedNegation");
  EXPECT_EQ(threads.cause()->message(), "UndefinedSignedNegation");
  EXPECT_EQ(threads.cause()->cause(), nullptr);
  const UffDispatchError construction =
      UffDispatchError::Construction{UffForceFieldError::Typing{UffTypingError::AtomIndexOutOfBounds{9, 4}}};
  EXPECT_TRUE(starts_with(construction.message(), "UFF force-field construction failed: Typing("));
  EXPECT_EQ(construction.cause()->type_name(), "UffForceFieldError");
}

TEST(UffErrors, EvaluatorErrorsShowTheirSourceOrTheirContext) {
  // The helper leaves the context fields empty, so the atom index is set through the Evaluator
  // alternative of the variant. Without a source error the message lists the kind and the context
  // fields.
  ForceFieldError plain = force_field_error(MolecularForceFieldErrorKind::InvalidAtomIndex);
  std::get<ForceFieldError::Evaluator>(plain.var).atom_index = 7;
  EXPECT_EQ(plain.message(),
            "force field InvalidAtomIndex: atom=Some(7), component=None, actual=None, expected=None");
  EXPECT_EQ(plain.cause(), nullptr);
  // With a source the message is the kernel error's own text, and the context shows up in
  // debug_text() instead. The kernel's bad tolerance maps to kind InvalidTolerance with component
  // 0.
  const ForceFieldError kernel = kernel_failure(Kernel::OptimizerBadTolerance{});
  EXPECT_EQ(kernel.message(), "OptimizerBadTolerance");
  EXPECT_EQ(kernel.cause()->type_name(), "ForceFieldKernelError");
  EXPECT_EQ(kernel.debug_text(),
            "ForceFieldError { kind: InvalidTolerance, atom_index: None, component: Some(0), actual: None, "
            "expected: "
            "None, source: Some(OptimizerBadTolerance) }");
}

}  // namespace
}  // namespace brevantis::forcefield::uff

namespace brevantis::forcefield::uff {
namespace {

// Debug text follows the shape of the type: UffParameterError prints a named cause field in
// braces, while the evaluation, single and optimisation errors print their content in parentheses.
TEST(UffErrors, WrappingRecordsDebugAsTheirTypes) {
  const UffParameterError table(UffParameterCause::ParameterTable{UffParameterTableError::EmptyLine{3}});
  EXPECT_EQ(table.debug_text(), "UffParameterError { cause: ParameterTable(EmptyLine { line_number: 3 }) }");
  const UffEvaluationError missing(UffEvaluationCause::MissingConformer{2});
  EXPECT_EQ(missing.debug_text(), "UffEvaluationError(MissingConformer { requested: Some(2) })");
  const UffRunError run = UffRunError::Preparation{table};
  EXPECT_EQ(UffSingleError(run).debug_text(), "UffSingleError(Preparation(" + table.debug_text() + "))");
  // The same string is quoted inside the debug text and bare in the message.
  const UffOptimizationError rings(UffOptimizationCause::Rings{rings::RingFindingError::Value{"no rings"}});
  EXPECT_EQ(rings.debug_text(), "UffOptimizationError(Rings(Value { message: \"no rings\" }))");
  EXPECT_EQ(rings.message(), "no rings");
}

}  // namespace
}  // namespace brevantis::forcefield::uff
