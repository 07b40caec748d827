#include "hydrogens/hydrogens_attach.hpp"

#include <string>
#include <utility>

#include "diagnostics/try.hpp"
#include "hydrogens/hydrogens_place.hpp"
#include "model/properties/property_errors.hpp"
#include "valence/valence.hpp"

namespace brevantis::hydrogens {
namespace {

constexpr std::string_view kAttachPointKey = "molAttachPoint";
constexpr std::string_view kFromAttachPointKey = "_fromAttchpt";

// The ordinals a value stands for, in the order their dummies are added.
std::span<const char* const> ordinals(int32_t value) {
  static constexpr const char* kFirst[] = {"1"};
  static constexpr const char* kSecond[] = {"2"};
  static constexpr const char* kBoth[] = {"1", "2"};
  switch (value) {
    case 1:
      return kFirst;
    case 2:
      return kSecond;
    case -1:
      return kBoth;
    default:
      return {};
  }
}

std::expected<void, AttachmentExpansionError> check_terminal(const model::TopologyBlock& topology,
                                                             const HydrogenAddition& a) {
  auto fail = [](std::string_view reason) {
    return std::unexpected(AttachmentExpansionError::Placement{
        HydrogenError::InvalidAdditionPlan{std::nullopt, std::string(reason)}});
  };
  if (a.bond.value >= topology.bond_count()) return fail("attachment bond is missing");
  const model::Bond& bond = topology.bond(a.bond);
  const auto row = topology.adjacency().neighbors(a.hydrogen);
  if (a.hydrogen == a.parent || a.hydrogen.value >= topology.atom_count() || bond.end != a.hydrogen ||
      bond.begin != a.parent || row.size() != 1 || row[0].neighbor != a.parent) {
    return fail("terminal attachment preconditions are not satisfied");
  }
  return {};
}

}  // namespace

std::expected<AttachmentExpansionOutput, AttachmentExpansionError> expand_attachment_points(
    model::TopologyBlock topology, model::CoordinateBlock coordinates,
    std::optional<model::query::AlignedQueryState> query, std::span<const std::optional<int32_t>> values) {
  const size_t old_atoms = topology.atom_count();
  const size_t old_bonds = topology.bond_count();
  if (values.size() != old_atoms) {
    return std::unexpected(AttachmentExpansionError::ValueCount{values.size(), old_atoms});
  }
  AttachmentExpansionOutput out{model::TopologyBlock::empty(), {}, {}, {}, {}, {}, {}, std::nullopt};
  for (size_t a = 0; a < old_atoms; ++a) {
    if (!values[a]) continue;
    const auto tags = ordinals(*values[a]);
    if (tags.empty()) {
      out.unsupported_values.emplace_back(AtomId(a), *values[a]);
      continue;
    }
    for (const char* tag : tags) {
      auto parts = std::move(topology).into_parts();
      if (auto r = parts.atoms[a].properties.props.remove(kAttachPointKey); !r) {
        return std::unexpected(AttachmentExpansionError::Property{std::move(r).error()});
      }
      const AtomId dummy(parts.atoms.size());
      const BondId bond(parts.bonds.size());
      model::Atom& atom = parts.atoms.emplace_back();
      atom.id = dummy;
      if (auto r = atom.properties.props.insert(kFromAttachPointKey, model::properties::PropertyValue::from_str(tag));
          !r) {
        return std::unexpected(AttachmentExpansionError::Property{std::move(r).error()});
      }
      parts.bonds.push_back(model::Bond::new_(bond, AtomId(a), dummy, model::BondOrder::Single));
      auto rebuilt =
          model::TopologyBlock::from_parts(std::move(parts.atoms), std::move(parts.bonds),
                                           std::move(parts.substance_groups), std::move(parts.stereo_groups));
      if (!rebuilt) return std::unexpected(AttachmentExpansionError::Topology{std::move(rebuilt).error()});
      topology = std::move(*rebuilt);

      for (model::Conformer2D& c : coordinates.conformers_2d) c.coords.push_back({0.0, 0.0});
      for (model::Conformer3D& c : coordinates.conformers_3d) c.coordinates.push_back({0.0, 0.0, 0.0});

      model::SourceAtomValenceFacts cells;
      auto v = valence::calc_atom_valences(topology, dummy.value, cells, false);
      if (!v) return std::unexpected(AttachmentExpansionError::Valence{std::move(v).error()});
      out.valence_facts.push_back({dummy, v->first, v->second});

      const HydrogenAddition addition{dummy, bond, AtomId(a), false};
      BV_TRY(check_terminal(topology, addition));
      std::vector<std::vector<model::Point3D>> flat = flat_rows(coordinates);
      if (auto r = place_in_conformers(topology, addition, 0, coordinates, flat); !r) {
        return std::unexpected(AttachmentExpansionError::Placement{std::move(r).error()});
      }

      model::query::QueryAtom qa;
      qa.id = dummy;
      qa.identity = model::query::QueryAtomIdentity::element(elements::Element::of(0));
      qa.properties = topology.atom(dummy).properties;
      qa.predicate = model::query::AtomQuery::leaf(model::query::AtomPredicate::Any{});
      qa.predicate_origin = model::query::PredicateOrigin::Explicit;
      out.query_atoms.push_back(std::move(qa));
      model::query::QueryBond qb;
      qb.bond = topology.bond(bond);
      qb.predicate = model::query::BondQuery::leaf(model::query::BondPredicate::Order{model::BondOrder::Single});
      qb.predicate_origin = model::query::PredicateOrigin::CarrierDerived;
      out.query_bonds.push_back(std::move(qb));
    }
  }
  const size_t added = topology.atom_count() - old_atoms;
  out.mapping = model::topology::TopologyMapping::identity_with_appended(old_atoms, old_bonds, added, added);
  if (query) {
    auto rows =
        model::query::QueryGraph::from_topology(*query, topology, out.mapping, out.query_atoms, out.query_bonds);
    if (!rows) return std::unexpected(AttachmentExpansionError::Query{std::move(rows).error()});
    out.query = std::move(*rows);
  }
  out.topology = std::move(topology);
  out.coordinates = std::move(coordinates);
  return out;
}

}  // namespace brevantis::hydrogens
