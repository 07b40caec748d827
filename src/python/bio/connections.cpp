// The inter-atom connections a structure keeps from its source file, from
// Python.

#include <vector>

#include "python/bio/bio_enums.hpp"
#include "python/bio/structure_methods.hpp"

namespace brevantis::py {

namespace bio_binding {
namespace {

namespace bio = ::brevantis::bio;
using bio::BioConnection;

// Returned by value: Python gets its own records, which do not depend on the structure afterwards.
// Each call copies the whole list, so keep the result when looping.
std::vector<BioConnection> connections(const bio::BioStructure& s) { return s.connections(); }
constexpr auto kConnections = def<connections>(
    "connections", "Stored inter-atom connection annotations in source order.");
constexpr MethodEntry kConnectionMethods[] = {method<kConnections>()};

// The string getters return references into the record, which avoids a copy before the binding
// makes the Python value.
const std::string& connection_name(const BioConnection& c) { return c.name; }
const std::string& connection_link_id(const BioConnection& c) { return c.link_id; }
// The two enumeration getters return native values; their member tables come from bio_enums.hpp.
bio::BioConnectionKind connection_kind(const BioConnection& c) { return c.kind; }
bio::BioAsu connection_asu(const BioConnection& c) { return c.asu; }
// The partner is an address, not an atom row, so finding the atom itself takes a separate lookup
// in the structure.
bio::AtomAddress connection_partner1(const BioConnection& c) { return c.partner1; }
bio::AtomAddress connection_partner2(const BioConnection& c) { return c.partner2; }
// The stored number, not a distance measured from the current coordinates.
double connection_distance(const BioConnection& c) { return c.reported_distance; }
// Four 16-bit numbers, passed on without decoding.
std::array<int16_t, 4> connection_sym(const BioConnection& c) { return c.reported_sym; }

constexpr GetSetEntry kConnectionGetters[] = {
    getter<connection_name>("name", kDocName),
    getter<connection_link_id>("link_id", "Connection link identifier retained from structural metadata."),
    getter<connection_kind>(
        "kind", "Return the structural connection type: covalent, disulfide, hydrogen, metal or unknown."),
    getter<connection_asu>("asu",
                           "Whether the structural connection is within one asymmetric unit or between "
                           "symmetry-related units."),
    getter<connection_partner1>("partner1", "Structural address of the first connection partner."),
    getter<connection_partner2>("partner2", "Structural address of the second connection partner."),
    getter<connection_distance>("reported_distance",
                                "Connection distance in angstroms as reported by the source structure."),
    getter<connection_sym>("reported_sym", "Source symmetry annotation associated with the connection."),
};

}  // namespace

// This initializer is a constant expression, so the span is set before any run-time
// initialization. bio.cpp can thus copy it while building its method list, whichever file is
// initialized first.
const std::span<const MethodEntry> kStructureConnectionMethods = kConnectionMethods;

}  // namespace bio_binding

ClassSlot Class<::brevantis::bio::BioConnection>::slot;
// The first empty braces are the method list: a connection offers attributes only.
const ClassSpec Class<::brevantis::bio::BioConnection>::spec =
    in_bio(class_spec<::brevantis::bio::BioConnection>(
        "Typed ``_struct_conn`` relationship with source atom addresses.", {},
        bio_binding::kConnectionGetters));

}  // namespace brevantis::py
