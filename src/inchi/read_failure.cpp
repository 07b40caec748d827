#include "inchi/read_failure.hpp"

#include "inchi/to_inchi.hpp"

namespace brevantis::inchi {

namespace {
constexpr std::string_view op = "mol_from_inchi";
}  // namespace

InchiError InchiReadFailure::into_inchi_error() const {
  struct Visitor {
    InchiError operator()(const LibraryLayer& l) const { return library_layer_error(l.name, op); }
    InchiError operator()(const ToolkitFailure& f) const { return toolkit_failure_error(f, op); }
    InchiError operator()(const CleanupError& e) const {
      return inchi_error(InchiErrorKind::InvalidSourceOutput, op, e.debug_text());
    }
    InchiError operator()(const Invariant& i) const {
      return inchi_error(InchiErrorKind::InvalidSourceOutput, op, std::string(i.text));
    }
    InchiError operator()(const BondIndexRangeError& e) const {
      return inchi_error(InchiErrorKind::InvalidSourceOutput, op, e.debug_text());
    }
  };
  return std::visit(Visitor{}, value);
}

}  // namespace brevantis::inchi
