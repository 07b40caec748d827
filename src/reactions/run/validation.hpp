#pragma once

// Checking a reaction's atom maps and product-atom queries, and the
// annotations of product templates that product building reads.

#include <expected>

#include "reactions/reaction.hpp"
#include "reactions/reaction_errors.hpp"
#include "reactions/run/run_errors.hpp"
#include "reactions/run/validation_report.hpp"

namespace brevantis::reactions::run {

// Fills `report` (cleared first) and returns whether it holds no error.
// Rewrites the "_Query..." annotations of the product templates and marks
// product atoms whose degree the reaction changes. Unless `silent`, every
// finding is written to standard error as it is recorded.
std::expected<bool, TemplatePropertyError> validate_reaction(Reaction& reaction, bool silent,
                                                             ReactionValidationReport& report);

// Validates a copy; the receiver and its templates stay as they are.
std::expected<ReactionValidationReport, TemplatePropertyError> validate(const Reaction& reaction, bool silent);

// A validated copy with its `needs_initialization` cleared, carrying the
// product-template annotations; a reaction with validation errors fails
// with `Invalid` after "initialization failed" is written to standard error.
std::expected<Reaction, ReactionInitializationError> with_initialized(const Reaction& reaction, bool silent);

// Writes one line to standard error in a single write.
void write_diagnostic(std::string_view text);

}  // namespace brevantis::reactions::run
