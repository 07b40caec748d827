/*
 * Joins the query graphs of a reaction's templates into a single graph and writes that graph's
 * extension block. A `Composition` gathers the result: its running atom and bond counts are the
 * offsets added to indices in ids, bond ends, ring-stereo properties, groups and output orders.
 * Templates are added one after another, and the counts advance only once a template is fully
 * added. `assemble` then turns the gathered parts into a validated graph, attaching conformers and
 * substance groups last. The output passed in with each template must have its orders recorded,
 * which `write_template_smarts` does.
 */
#include "smarts/query_cx_composition.hpp"

#include <string>
#include <utility>

#include "diagnostics/try.hpp"
#include "model/coordinate_errors.hpp"
#include "model/properties/property_errors.hpp"
#include "model/properties/property_numeric.hpp"
#include "smiles/cx/parse.hpp"

namespace brevantis::smarts {

namespace {

using Error = SmartsWriteError;
using model::query::QueryGraph;

// Property keys that stand for the two output orders. `compose_reaction_cx` looks for them on a
// template whose output has no recorded order, and `assemble` marks them as computed on the joined
// graph.
constexpr std::string_view kAtomOrderKey = "_smilesAtomOutputOrder";
constexpr std::string_view kBondOrderKey = "_smilesBondOutputOrder";

// A conformer of the joined query in one form for 2D and 3D sources; 2D points get z = 0. Row k
// belongs to joined atom k.
struct ComposedConformer {
  uint64_t id = 0;
  bool is_3d = false;
  std::vector<model::Point3D> rows;
};

// While a template is being added, `atoms` and `bonds` still hold the totals before it, so they
// are that template's offsets, although `graph.atoms` and `graph.bonds` already contain its rows.
// After templates of 3 and 2 atoms, `atoms` is 5 and the next template's atom 0 becomes atom 5.
struct Composition {
  uint64_t atoms = 0;  // A: atoms composed so far
  uint64_t bonds = 0;  // B
  QueryGraph graph;
  std::vector<ComposedConformer> conformers;
  // Stereo groups other than absolute ones. The members of absolute groups go into the two lists
  // below, so that the joined graph gets one absolute group over all templates.
  std::vector<model::StereoGroup> other_groups;
  std::vector<AtomId> absolute_atoms;
  std::vector<BondId> absolute_bonds;
  std::vector<size_t> atom_order;
  std::vector<size_t> bond_order;
};

// Writes warnings without failing. The break limits the hierarchy warning to one line per
// template, however many groups have a parent.
void preflight_warnings(const QueryGraph& t) {
  if (t.props.contains("_molLinkNodes")) {
    smiles::cx::write_stderr_line("CX Extensions: mol has link nodes which are not currently supported");
  }
  for (const auto& group : t.substance_groups) {
    if (group.parent || group.props.contains("PARENT")) {
      smiles::cx::write_stderr_line("CX Extensions: Substance group hierarchy is not always preserved.");
      break;
    }
  }
}

// Moves the atom indices stored inside an atom's ring-stereo properties along with the atom.
// Without this they would still point at atoms of the first template. An absent property is
// skipped, one of the wrong kind is an error, and `t` and `atom` serve only to name the place in
// that error.
std::expected<void, Error> shift_ring_stereo(model::properties::PropertyStore& props, size_t t, size_t atom,
                                             uint64_t offset) {
  const auto write_error = [&](std::string_view key) {
    return [t, atom, key](model::properties::PropertyError e) {
      return Error(Error::CxAtomPropertyWrite{t, AtomId(atom), std::string(key), std::move(e)});
    };
  };
  if (const model::properties::PropertyValue* value = props.get("_ringStereoAtoms")) {
    const auto list = value->as_int_vector();
    if (!list)
      return std::unexpected(Error::CxAtomPropertyKind{t, AtomId(atom), "_ringStereoAtoms", value->kind()});
    // With an offset of 5, an entry 3 becomes 8 and an entry -3 becomes -8. Adding 5 to -3 would
    // give 2, losing both the side and the atom.
    std::vector<int32_t> shifted;
    for (const int32_t x : **list) {
      // The sign marks the side; the magnitude grows by the offset.
      const int64_t moved =
          x >= 0 ? int64_t{x} + static_cast<int64_t>(offset) : int64_t{x} - static_cast<int64_t>(offset);
      shifted.push_back(static_cast<int32_t>(moved));
    }
    BV_TRY_MAP(props.set_computed("_ringStereoAtoms",
                                  model::properties::PropertyValue::from_int_vector(std::move(shifted))),
               write_error("_ringStereoAtoms"));
  }
  if (const model::properties::PropertyValue* value = props.get("_ringStereoOtherAtom")) {
    const uint32_t other = BV_TRY_MAP(
        model::properties::property_numeric::as_u32(*value), [&](model::properties::UnsignedPropertyError e) {
          return Error(Error::CxAtomPropertyUInt{t, AtomId(atom), "_ringStereoOtherAtom", std::move(e)});
        });
    BV_TRY_MAP(props.set_computed("_ringStereoOtherAtom", model::properties::PropertyValue::from_uint(
                                                              static_cast<uint32_t>(other + offset))),
               write_error("_ringStereoOtherAtom"));
  }
  return {};
}

// The template's conformers in the order they were given: its source
// order, or one kind alone when it has only that kind.
std::expected<std::vector<ComposedConformer>, Error> selected_conformers(const QueryGraph& t) {
  // A recorded order decides how the two lists interleave, and its counts of each kind must match
  // the lists exactly, or the `next2` and `next3` cursors below would run past an end or leave
  // conformers out. Without a recorded order, a template holding both kinds is refused, because
  // their relative order is unknown.
  const size_t n2 = t.conformers_2d.size(), n3 = t.conformers_3d.size();
  std::vector<model::CoordinateDimension> order;
  if (t.source_conformer_order) {
    order = *t.source_conformer_order;
    size_t d2 = 0, d3 = 0;
    for (const auto d : order) (d == model::CoordinateDimension::TwoD ? d2 : d3) += 1;
    if (d2 != n2 || d3 != n3) {
      return std::unexpected(
          Error::CxCoordinateSource{model::CoordinateError::SourceConformerOrder{d2, d3, n2, n3}});
    }
  } else if (n2 != 0 && n3 != 0) {
    return std::unexpected(Error::CxCoordinateSource{model::CoordinateError::MissingSourceConformerOrder{}});
  } else {
    // At most one of `n2` and `n3` is nonzero here, so one of these two steps adds nothing. A
    // template without conformers gets an empty order.
    order.assign(n2, model::CoordinateDimension::TwoD);
    order.resize(n2 + n3, model::CoordinateDimension::ThreeD);
  }
  std::vector<ComposedConformer> out;
  // One cursor per list. For the order 2D, 3D, 2D the result is 2D conformer 0, 3D conformer 0,
  // then 2D conformer 1.
  size_t next2 = 0, next3 = 0;
  for (const auto d : order) {
    ComposedConformer c;
    if (d == model::CoordinateDimension::TwoD) {
      const auto& source = t.conformers_2d[next2++];
      c.id = source.id;
      for (const auto& p : source.coords) c.rows.push_back({p[0], p[1], 0.0});
    } else {
      const auto& source = t.conformers_3d[next3++];
      c.id = source.id;
      c.is_3d = source.is_3d;
      c.rows = source.coordinates;
    }
    out.push_back(std::move(c));
  }
  return out;
}

// Runs after the template's atoms were appended but before `c.atoms` advances, so `c.atoms` is the
// row where this template's coordinates start. `index` is used for error reports.
std::expected<void, Error> compose_conformers(Composition& c, const QueryGraph& t, size_t index) {
  auto selected = BV_TRY(selected_conformers(t));
  const size_t n = t.atoms.size();
  // More rows than atoms would write past the template's share of the joined rows. Fewer rows are
  // accepted, and the atoms without one stay at the origin.
  for (const auto& s : selected) {
    if (s.rows.size() > n) {
      return std::unexpected(Error::CxCoordinateStorage{
          index, model::CoordinateError::RowCount{s.is_3d ? "3D" : "2D", s.id, s.rows.size(), n}});
    }
  }
  // The first template that has conformers sets their number, ids and dimension flags for the
  // whole query. Atoms of earlier templates get zero rows: after 2 atoms without conformers, a
  // 3-atom template yields conformers of 5 rows, with its own copied in from row 2.
  if (c.conformers.empty() && !selected.empty()) {
    for (auto& s : selected) {
      ComposedConformer composed{s.id, s.is_3d, std::vector<model::Point3D>(c.atoms + n, model::Point3D{})};
      std::copy(s.rows.begin(), s.rows.end(), composed.rows.begin() + static_cast<ptrdiff_t>(c.atoms));
      c.conformers.push_back(std::move(composed));
    }
  } else if (!c.conformers.empty() && selected.size() == c.conformers.size()) {
    // Conformers are paired by position, and the ids and dimension flags of the first set stay. If
    // the counts differ, neither branch runs and this template's atoms keep the zero rows that
    // `compose_template` appended for them.
    for (size_t k = 0; k < selected.size(); ++k) {
      std::copy(selected[k].rows.begin(), selected[k].rows.end(),
                c.conformers[k].rows.begin() + static_cast<ptrdiff_t>(c.atoms));
    }
  }
  return {};
}

// Must run before `c.atoms` and `c.bonds` advance, since the lambdas read them as offsets through
// the captured reference.
std::expected<void, Error> compose_groups(Composition& c, const QueryGraph& t) {
  const auto shift_atoms = [&](std::span<const AtomId> atoms) {
    std::vector<AtomId> out;
    for (const AtomId a : atoms) out.emplace_back(static_cast<uint32_t>(a.value + c.atoms));
    return out;
  };
  const auto shift_bonds = [&](std::span<const BondId> bonds) {
    std::vector<BondId> out;
    for (const BondId b : bonds) out.emplace_back(static_cast<uint32_t>(b.value + c.bonds));
    return out;
  };
  for (const auto& group : t.stereo_groups) {
    auto atoms = shift_atoms(group.atoms);
    auto bonds = shift_bonds(group.bonds);
    // The members are pooled here, and `assemble` builds one group from them. The group's own id
    // is not carried along.
    if (group.kind == model::StereoGroupKind::Absolute) {
      c.absolute_atoms.insert(c.absolute_atoms.end(), atoms.begin(), atoms.end());
      c.absolute_bonds.insert(c.absolute_bonds.end(), bonds.begin(), bonds.end());
      continue;
    }
    auto rebuilt =
        BV_TRY_MAP(model::StereoGroup::new_(group.kind, std::move(atoms), std::move(bonds)),
                   [](model::StereoGroupError e) { return Error(Error::StereoGroup{std::move(e)}); });
    if (group.id) rebuilt.id = group.id;
    c.other_groups.push_back(std::move(rebuilt));
  }
  for (const auto& source : t.substance_groups) {
    model::SubstanceGroup g = source;
    // Numbered across all templates: if the first one brought two groups, the first group of the
    // second gets id 2.
    g.id = SubstanceGroupId(static_cast<uint32_t>(c.graph.substance_groups.size()));
    g.atoms = shift_atoms(source.atoms);
    g.parent_atoms = shift_atoms(source.parent_atoms);
    g.bonds = shift_bonds(source.bonds);
    g.head_crossing_bonds = shift_bonds(source.head_crossing_bonds);
    g.crossing_bond_correspondence = shift_bonds(source.crossing_bond_correspondence);
    // The bond is the key of this map and a key cannot be changed in place, so the map is rebuilt
    // with shifted keys.
    g.bond_roles.clear();
    for (const auto& [bond, role] : source.bond_roles) {
      g.bond_roles.emplace(BondId(static_cast<uint32_t>(bond.value + c.bonds)), role);
    }
    for (auto& state : g.cstates) state.bond = BondId(static_cast<uint32_t>(state.bond.value + c.bonds));
    for (auto& point : g.attach_points) {
      point.atom = AtomId(static_cast<uint32_t>(point.atom.value + c.atoms));
      if (point.leaving_atom)
        point.leaving_atom = AtomId(static_cast<uint32_t>(point.leaving_atom->value + c.atoms));
    }
    c.graph.substance_groups.push_back(std::move(g));
  }
  return {};
}

// Appends one template's order to the joined one. With an offset of 3, the order {1, 0} adds {4,
// 3}. The range check precedes the narrowing, which would otherwise silently cut off high bits.
std::expected<void, Error> append_order(std::vector<size_t>& out, std::span<const size_t> order,
                                        uint64_t offset, std::string_view kind) {
  for (const size_t entry : order) {
    if (entry > UINT32_MAX) return std::unexpected(Error::CxRowCount{std::string(kind), entry});
    out.push_back(static_cast<uint32_t>(static_cast<uint32_t>(entry) + static_cast<uint32_t>(offset)));
  }
  return {};
}

std::expected<void, Error> compose_template(Composition& c, const QueryGraph& t,
                                            const TemplateSmartsOutput& output, size_t index) {
  // Ids are 32 bits wide while the sums are formed in 64. Refusing larger totals here means that
  // the casts below lose nothing for an index that lies within its template.
  if (c.atoms + t.atoms.size() > UINT32_MAX) {
    return std::unexpected(Error::CxRowCount{"atom", c.atoms + t.atoms.size()});
  }
  if (c.bonds + t.bonds.size() > UINT32_MAX) {
    return std::unexpected(Error::CxRowCount{"bond", c.bonds + t.bonds.size()});
  }
  for (size_t a = 0; a < t.atoms.size(); ++a) {
    model::query::QueryAtom atom = t.atoms[a];
    atom.id = AtomId(static_cast<uint32_t>(atom.id.value + c.atoms));
    // Keeps the conformers already gathered at one row per joined atom. `compose_conformers`
    // relies on these rows existing when it copies this template's coordinates over them.
    for (auto& conformer : c.conformers) conformer.rows.push_back({});
    BV_TRY(shift_ring_stereo(atom.properties.props, index, a, c.atoms));
    c.graph.atoms.push_back(std::move(atom));
  }
  for (const auto& source : t.bonds) {
    model::query::QueryBond qb = source;
    model::Bond& bond = qb.bond;
    bond.id = BondId(static_cast<uint32_t>(bond.id.value + c.bonds));
    bond.begin = AtomId(static_cast<uint32_t>(bond.begin.value + c.atoms));
    bond.end = AtomId(static_cast<uint32_t>(bond.end.value + c.atoms));
    // Only a complete pair of stereo atoms is carried over; a list of another length is emptied.
    if (bond.stereo_atoms.size() == 2) {
      for (AtomId& s : bond.stereo_atoms) s = AtomId(static_cast<uint32_t>(s.value + c.atoms));
    } else {
      bond.stereo_atoms.clear();
    }
    c.graph.bonds.push_back(std::move(qb));
  }
  BV_TRY(compose_conformers(c, t, index));
  BV_TRY(compose_groups(c, t));
  if (!output.order_recorded) {
    return std::unexpected(Error::CxOutputOrderPropertyType{index, std::string(kAtomOrderKey)});
  }
  BV_TRY(append_order(c.atom_order, output.atom_output_order, c.atoms, "atom output order"));
  BV_TRY(append_order(c.bond_order, output.bond_output_order, c.bonds, "bond output order"));
  // Last on purpose: the steps above use the old totals as offsets, and advancing earlier would
  // shift this template's groups, coordinates or orders by its own size.
  c.atoms += t.atoms.size();
  c.bonds += t.bonds.size();
  return {};
}

// Consumes the lists in `c`, apart from the output orders, which the caller still needs for
// writing the text.
std::expected<void, Error> assemble(Composition& c) {
  QueryGraph& g = c.graph;
  // Rebuilt from the shifted bonds, as the templates' own adjacency uses their local numbering. It
  // has to be in place before the validation.
  g.adjacency = model::query::adjacency_of_bonds(g.atoms.size(), g.bonds);
  std::vector<model::StereoGroup> groups = std::move(c.other_groups);
  if (!c.absolute_atoms.empty() || !c.absolute_bonds.empty()) {
    groups.push_back(
        BV_TRY_MAP(model::StereoGroup::new_(model::StereoGroupKind::Absolute, std::move(c.absolute_atoms),
                                            std::move(c.absolute_bonds)),
                   [](model::StereoGroupError e) { return Error(Error::StereoGroup{std::move(e)}); }));
  }
  g.stereo_groups =
      BV_TRY_MAP(model::sgroup::merge_absolute_stereo_groups(std::move(groups)),
                 [](model::StereoGroupError e) { return Error(Error::StereoGroup{std::move(e)}); });
  // Taken out so that the graph is validated without them; they are handed back through their
  // setter once the conformers are in place.
  std::vector<model::SubstanceGroup> substance_groups = std::move(g.substance_groups);
  g.substance_groups.clear();
  const auto composition_error = [](model::query::QueryGraphError e) {
    return Error(Error::CxComposition{std::move(e)});
  };
  BV_TRY_MAP(QueryGraph::validate(g), composition_error);
  for (auto& conformer : c.conformers) {
    BV_TRY_MAP(
        QueryGraph::set_3d_coordinates(g, {conformer.id, conformer.is_3d, std::move(conformer.rows), {}}),
        composition_error);
  }
  BV_TRY_MAP(QueryGraph::set_substance_groups(g, std::move(substance_groups)), composition_error);
  const auto property_error = [](model::properties::PropertyError e) {
    return Error(Error::MoleculePropertyWrite{std::move(e)});
  };
  BV_TRY_MAP(g.props.mark_computed(kAtomOrderKey), property_error);
  BV_TRY_MAP(g.props.mark_computed(kBondOrderKey), property_error);
  return {};
}

}  // namespace

// The final `true` marks the orders as recorded, which `compose_template` requires.
std::expected<TemplateSmartsOutput, SmartsWriteError> write_template_smarts(const QueryGraph& graph,
                                                                            const SmartsWriteParams& params) {
  SmartsWriteOutput written = BV_TRY(write_query_smarts(graph, params));
  return TemplateSmartsOutput{std::move(written.text), std::move(written.atom_output_order),
                              std::move(written.bond_output_order), true};
}

std::expected<ReactionCxComposition, SmartsWriteError> compose_reaction_cx(
    std::span<const CxTemplate> templates, uint32_t fields) {
  // A separate pass over the templates, so a missing order in the last one is reported before a
  // composition error in the first. Warnings for the templates up to the failing one have been
  // written by then.
  for (size_t t = 0; t < templates.size(); ++t) {
    const QueryGraph& graph = *templates[t].graph;
    preflight_warnings(graph);
    if (!templates[t].output->order_recorded &&
        !(graph.props.contains(kAtomOrderKey) && graph.props.contains(kBondOrderKey))) {
      return std::unexpected(Error::CxMissingOutputOrder{t});
    }
  }
  Composition c;
  for (size_t t = 0; t < templates.size(); ++t)
    BV_TRY(compose_template(c, *templates[t].graph, *templates[t].output, t));
  BV_TRY(assemble(c));
  // The text is made while graph and orders still belong to `c`; the return below moves them out.
  std::string text = BV_TRY(append_cx_smarts_extensions(c.graph, c.atom_order, c.bond_order, fields));
  return ReactionCxComposition{std::move(c.graph), std::move(text), std::move(c.atom_order),
                               std::move(c.bond_order)};
}

}  // namespace brevantis::smarts
