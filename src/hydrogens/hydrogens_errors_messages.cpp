/*
 * Appends the text of two hydrogen errors, a mismatched property list and an invalid addition
 * plan, to the caller's string, keeping what it already holds.
 */
#include <string>

#include "diagnostics/debug.hpp"
#include "hydrogens/hydrogens_errors.hpp"

namespace brevantis::hydrogens {

void hydrogen_property_list_message(std::string& out, const HydrogenError::InvalidPropertyList& v) {
  out += "SDF ";
  out += v.target == model::properties::SdfPropertyListTarget::Atom ? "atom" : "bond";
  out += " property list ";
  DebugWriter w(out, false);
  debug_fmt(w, v.name);
  out += " has " + std::to_string(v.actual_rows) + " rows; expected " + std::to_string(v.expected_rows);
}

void hydrogen_addition_plan_message(std::string& out, const HydrogenError::InvalidAdditionPlan& v) {
  // Tests whether a row was given, not its value, so row 0 is still printed as a row.
  if (v.addition) {
    out += "invalid hydrogen addition row " + std::to_string(*v.addition) + ": ";
  } else {
    out += "invalid hydrogen addition plan: ";
  }
  out += v.reason;
}

}  // namespace brevantis::hydrogens
