/*
 * Turns a typed reading failure into an InchiError, choosing the category by the alternative held
 * and reporting each under one operation name.
 */
#include "inchi/read_failure.hpp"

#include "inchi/to_inchi.hpp"

namespace brevantis::inchi {

namespace {
constexpr std::string_view op = "mol_from_inchi";
}  // namespace

InchiError InchiReadFailure::into_inchi_error() const {
  // Each alternative needs an overload, or std::visit does not compile; a new kind of failure must
  // therefore be given its category here.
  struct Visitor {
    InchiError operator()(const LibraryLayer& l) const { return library_layer_error(l.name, op); }
    InchiError operator()(const ToolkitStep& t) const { return toolkit_failure_error(t.failure, op); }
    InchiError operator()(const CleanupFailed& c) const {
      return inchi_error(InchiErrorKind::InvalidSourceOutput, op, c.error.debug_text());
    }
    InchiError operator()(const Invariant& i) const {
      return inchi_error(InchiErrorKind::InvalidSourceOutput, op, std::string(i.text));
    }
    InchiError operator()(const BondDirections& b) const {
      return inchi_error(InchiErrorKind::InvalidSourceOutput, op, b.error.debug_text());
    }
  };
  return std::visit(Visitor{}, value);
}

}  // namespace brevantis::inchi
