/*
 * Turns an evaluator error into a message, a debug record and a cause. All three look for a nested
 * error through one helper: if there is one, the message is that error's own text, otherwise it is
 * put together from the kind and the four optional numbers.
 */
#include "forcefield/forcefield_errors.hpp"

namespace brevantis::forcefield {

namespace {

// The held error itself, skipping the source enumeration that carries it.
const Error* held(const ForceFieldError::Evaluator& e) { return e.source ? (*e.source)->cause() : nullptr; }

// Wraps the pointer so that the debug record prints it like an optional value: a null pointer as
// None, otherwise the nested error inside Some.
struct HeldError {
  const Error* error;
};

void debug_fmt(DebugWriter& w, const HeldError& h) {
  if (h.error) {
    debug_tuple(w, "Some", *h.error);
  } else {
    w.write("None");
  }
}

}  // namespace

void force_field_error_message(std::string& out, const ForceFieldError::Evaluator& e) {
  if (const Error* inner = held(e)) {
    out += inner->message();
    return;
  }
  out += "force field ";
  out += enum_name(e.kind);
  auto field = [&](std::string_view name, const std::optional<size_t>& v) {
    out += name;
    DebugWriter w(out, false);
    ::brevantis::debug_fmt(w, v);
  };
  field(": atom=", e.atom_index);
  field(", component=", e.component);
  field(", actual=", e.actual);
  field(", expected=", e.expected);
}

void force_field_error_debug(DebugWriter& w, const ForceFieldError::Evaluator& e) {
  debug_record(w, "ForceFieldError", "kind", e.kind, "atom_index", e.atom_index, "component", e.component,
               "actual", e.actual, "expected", e.expected, "source", HeldError{held(e)});
}

const Error* force_field_error_cause(const ForceFieldError::Evaluator& e) { return held(e); }

}  // namespace brevantis::forcefield
