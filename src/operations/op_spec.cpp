/*
 * Renders operation declarations and their parts as debug text, message text and error fields. The
 * printers nest: a declaration prints its fields by name, and a status prints according to the
 * alternative it holds. Bit sets are passed on as their raw number, not as member names. A
 * reference to a declaration prints in full as debug text, but as the method name alone in
 * messages and fields.
 */
#include "operations/op_spec.hpp"

#include <string>

namespace brevantis::operations {

std::string_view FunctionStatus::kind() const {
  // The names must stand in the order of the variant's alternatives, since its index selects one:
  // a Native status has index 2.
  constexpr std::array<std::string_view, 4> names{"Parity", "ParityWithDifferences", "Native",
                                                  "Experimental"};
  return names[var.index()];
}

// Topology and coordinates together, bits 1 and 2, are passed on as 3.
void debug_fmt(DebugWriter& w, BlockSet s) { debug_tuple(w, "BlockSet", s.bits); }

void debug_fmt(DebugWriter& w, const BlockAccess& a) {
  debug_record(w, "BlockAccess", "read", a.read, "write", a.write);
}

void debug_fmt(DebugWriter& w, DerivedState s) { debug_tuple(w, "DerivedState", s.bits); }

void debug_fmt(DebugWriter& w, SemanticPreconditionSet s) {
  debug_tuple(w, "SemanticPreconditionSet", s.bits);
}

void debug_fmt(DebugWriter& w, const DerivedEffects& e) {
  debug_record(w, "DerivedEffects", "recompute", e.recompute, "preserve", e.preserve, "invalidate",
               e.invalidate, "operation_defined", e.operation_defined);
}

void debug_fmt(DebugWriter& w, const FunctionStatus& s) {
  // Only the two alternatives with text get a record; Native and Experimental hold nothing and
  // print as their bare name.
  if (const auto* p = std::get_if<FunctionStatus::Parity>(&s.var)) {
    debug_record(w, "Parity", "reference", p->reference);
  } else if (const auto* d = std::get_if<FunctionStatus::ParityWithDifferences>(&s.var)) {
    debug_record(w, "ParityWithDifferences", "reference", d->reference, "explanation", d->explanation);
  } else {
    w.write(s.kind());
  }
}

void debug_fmt(DebugWriter& w, const MoleculeOpSpec& spec) {
  // The labels are written by hand, so a field added to the struct shows up only if it is added
  // here as well.
  debug_record(w, "MoleculeOpSpec", "method", spec.method, "impl_fn", spec.impl_fn, "output", spec.output,
               "result_type", spec.result_type, "domain", spec.domain, "kind", spec.kind, "access",
               spec.access, "may_mutate", spec.may_mutate, "auto_remap", spec.auto_remap, "derived_effects",
               spec.derived_effects, "cip_state", spec.cip_state, "semantic_preconditions",
               spec.semantic_preconditions, "requires_mapping", spec.requires_mapping, "status", spec.status,
               "parity", spec.parity, "io_roundtrip", spec.io_roundtrip);
}

// The pointer must be set: a default-constructed reference holds null, and this function and the
// next two dereference it.
void debug_fmt(DebugWriter& w, OpSpecRef ref) { debug_fmt(w, *ref.spec); }

void display(std::string& out, OpSpecRef ref) { out.append(ref.spec->method); }

FieldValue to_field(OpSpecRef ref) { return {std::string(ref.spec->method)}; }

void debug_fmt(DebugWriter& w, const UnsupportedFeatureError& e) {
  debug_record(w, "UnsupportedFeatureError", "feature", e.feature, "reason", e.reason);
}

FieldValue to_field(const UnsupportedFeatureError& e) {
  return {std::vector<FieldValue>{FieldValue{e.feature}, FieldValue{e.reason}}};
}

// The qualified name is needed because the overloads in this namespace hide the outer ones, and
// the argument is a plain integer.
FieldValue to_field(DerivedState s) { return brevantis::to_field(s.bits); }

FieldValue to_field(SemanticPreconditionSet s) { return brevantis::to_field(s.bits); }

}  // namespace brevantis::operations
