/*
 * Keeps a substance group's bond roles in step with its bonds, and prints the group and its parts
 * as debug text. The printing overloads nest: the group's record prints its fields through their
 * own overloads, and points are first turned into plain number lists.
 */
#include "model/substance_group.hpp"

#include <unordered_set>

namespace brevantis::model {

// Roles are dropped for bonds that leave the group. With roles on bonds 1 and 3, setting bonds 3
// and 4 erases the role of 1, keeps that of 3 and adds none for 4.
void SubstanceGroup::set_bonds(std::vector<BondId> new_bonds) {
  // The set is filled before new_bonds is moved from, and makes each role's lookup constant time
  // on average.
  std::unordered_set<BondId> kept(new_bonds.begin(), new_bonds.end());
  std::erase_if(bond_roles, [&](const auto& entry) { return !kept.contains(entry.first); });
  bonds = std::move(new_bonds);
}

namespace {

// A point prints as a list of three floats.
std::vector<double> as_list(const Point3& p) { return {p[0], p[1], p[2]}; }

}  // namespace

void debug_fmt(DebugWriter& w, const SubstanceGroupKind& k) {
  // The generic value is printed only under this code; for other codes the name alone is written.
  if (k.code == SubstanceGroupKindCode::Generic) {
    debug_tuple(w, "Generic", k.generic);
  } else {
    w.write(enum_name(k.code));
  }
}

void debug_fmt(DebugWriter& w, const SGroupConnection& c) {
  // An unknown code prints its stored value with it, so that differing unknown connections can be
  // told apart in the text.
  if (c.code == SGroupConnectionCode::Unknown) {
    debug_tuple(w, "Unknown", c.unknown);
  } else {
    w.write(enum_name(c.code));
  }
}

void debug_fmt(DebugWriter& w, const SGroupBracketStyle& s) {
  if (s.code == SGroupBracketStyleCode::Unknown) {
    debug_tuple(w, "Unknown", s.unknown);
  } else {
    w.write(enum_name(s.code));
  }
}

void debug_fmt(DebugWriter& w, const SGroupBracket& b) {
  std::vector<std::vector<double>> points;
  // Points keep their stored order, and a bracket without points prints an empty list.
  for (const Point3& p : b.points) points.push_back(as_list(p));
  debug_record(w, "SGroupBracket", "points", points);
}

void debug_fmt(DebugWriter& w, const SGroupDisplay& d) {
  std::optional<std::vector<double>> position;
  // A missing position stays an empty optional, which keeps it distinct from a point at 0, 0, 0.
  if (d.field_position) position = as_list(*d.field_position);
  debug_record(w, "SGroupDisplay", "brackets", d.brackets, "field_position", position, "display_tag",
               d.display_tag);
}

void debug_fmt(DebugWriter& w, const SGroupData& d) {
  debug_record(w, "SGroupData", "field_name", d.field_name, "field_type", d.field_type, "field_info",
               d.field_info, "field_display", d.field_display, "units", d.units, "query_type", d.query_type,
               "query_op", d.query_op, "values", d.values);
}

void debug_fmt(DebugWriter& w, const SGroupAttachPoint& a) {
  debug_record(w, "SGroupAttachPoint", "atom", a.atom, "leaving_atom", a.leaving_atom, "label", a.label,
               "order", a.order);
}

void debug_fmt(DebugWriter& w, const SGroupCState& c) {
  debug_record(w, "SGroupCState", "bond", c.bond, "vector", as_list(c.vector));
}

void debug_fmt(DebugWriter& w, const SubstanceGroup& g) {
  // The label "class" stands for the member class_, whose underscore avoids the C++ keyword.
  debug_record(w, "SubstanceGroup", "id", g.id, "sequence_id", g.sequence_id, "external_id", g.external_id,
               "kind", g.kind, "atoms", g.atoms, "bonds", g.bonds, "bond_roles", g.bond_roles,
               "head_crossing_bonds", g.head_crossing_bonds, "crossing_bond_correspondence",
               g.crossing_bond_correspondence, "parent_atoms", g.parent_atoms, "parent", g.parent, "label",
               g.label, "connection", g.connection, "subtype", g.subtype, "bracket_style", g.bracket_style,
               "expansion_state", g.expansion_state, "class", g.class_, "component_number",
               g.component_number, "display", g.display, "data", g.data, "attach_points", g.attach_points,
               "cstates", g.cstates, "props", g.props, "data_fields", g.data_fields);
}

}  // namespace brevantis::model
