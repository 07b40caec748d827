// The fields that describe groups of atoms: link nodes, stereo groups and
// substance groups with their hierarchy.

#include <algorithm>
#include <map>
#include <variant>

#include "diagnostics/try.hpp"
#include "model/properties/property_errors.hpp"
#include "model/properties/property_numeric.hpp"
#include "model/properties/property_string.hpp"
#include "smiles/cx/fields.hpp"
#include "smiles/cx/output.hpp"
#include "smiles/cx/parse.hpp"
#include "stereo/atropisomer/stereo_group_atoms.hpp"

namespace brevantis::smiles::cx {

namespace {

// Turns groups of atoms into text fields: link nodes, stereo groups, data and polymer substance
// groups, and the parent links between the latter. Each writer inverts the output order to get
// written positions and drops atoms that have none; the hierarchy writer instead refers to groups
// by their place among the written records. Its numbering therefore depends on the data and
// polymer writers emitting one record per matching group, data groups first. Malformed link nodes
// are reported and skipped, while unreadable properties of substance groups end the call with an
// error.
std::string sgroup_value_text(const model::properties::PropertyValue& v) {
  return model::properties::property_string::property_value_text(v);
}

// Empty parts are dropped, so `a||b` gives two parts and an empty text gives none. The parts are
// views into `text`, which must outlive them.
std::vector<std::string_view> split(std::string_view text, char sep) {
  std::vector<std::string_view> parts;
  size_t start = 0;
  while (start <= text.size()) {
    const size_t end = std::min(text.find(sep, start), text.size());
    if (end > start) parts.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return parts;
}

// The written positions of a group's atoms. An atom a fragment leaves out
// has no position: it is left out too, rather than named by a position
// that holds another atom.
std::string joined_positions(std::span<const AtomId> atoms,
                             const std::vector<std::optional<size_t>>& position) {
  std::string out;
  for (const AtomId atom : atoms) {
    const size_t a = atom.value;
    if (a >= position.size() || !position[a]) continue;
    if (!out.empty()) out += ',';
    // The group's own atom order is kept: atoms 4, 9 and 2 at positions 0, none and 5 give `0,5`.
    out += std::to_string(*position[a]);
  }
  return out;
}

// Atom fields are zero-based. After `read_link_node` accepts an entry, `min` is at least 1 and not
// above `max`, and both outer atoms are bonded to `atom`.
struct LinkNode {
  uint32_t atom, outer1, outer2, min, max;
};

// The link node an entry describes, or the issue that rejects it.
std::variant<LinkNode, LinkNodeIssue> read_link_node(const model::TopologyBlock& topology,
                                                     std::string_view entry) {
  const auto issue = [&](LinkNodeIssueKind kind, uint32_t atom = 0) {
    return LinkNodeIssue{std::string(entry), kind, atom};
  };
  std::vector<uint32_t> v;
  // The whole entry is converted before any other check, so a bad number is reported ahead of a
  // bad length.
  for (const auto token : split(entry, ' ')) {
    const auto n = parse_unsigned_text(token);
    if (!n) return issue(LinkNodeIssueKind::NotUnsigned);
    v.push_back(*n);
  }
  // The third value says how many atom pairs follow, so two pairs need seven values. The sum is
  // done in 64 bits because doubling a large 32-bit count could wrap and let a short entry
  // through.
  if (v.size() < 5 || v.size() < 3 + 2 * uint64_t{v.size() >= 3 ? v[2] : 0})
    return issue(LinkNodeIssueKind::NotEnoughValues);
  if (v[0] == 0 || v[0] > v[1]) return issue(LinkNodeIssueKind::BadCounts);
  // This must precede the reads of `v[5]` and `v[6]`: an entry with a pair count of 0 or 1 may
  // have only five values.
  if (v[2] != 2) return issue(LinkNodeIssueKind::NotTwoBonds);
  if (v[3] != v[5]) return issue(LinkNodeIssueKind::DifferentStartAtoms);
  // The text counts atoms from 1. A written 0 wraps to the largest 32-bit value and is then
  // rejected by the range check. Example: `1 3 2 5 4 5 6` gives atom 4, outer atoms 3 and 5, and
  // counts 1 to 3.
  const uint32_t a = v[3] - 1, b1 = v[4] - 1, b2 = v[6] - 1;
  for (const uint32_t outer : {b1, b2}) {
    for (const uint32_t atom : {outer, a}) {
      if (atom >= topology.atom_count()) return issue(LinkNodeIssueKind::AtomNotFound, atom);
    }
    // Both atoms have passed the range check by now, so the bond lookup only sees existing atoms.
    if (!topology.bond_between(AtomId(outer), AtomId(a))) return issue(LinkNodeIssueKind::BondNotFound);
  }
  return LinkNode{a, b1, b2, v[0], v[1]};
}

}  // namespace

std::expected<std::string, SmilesError> write_link_nodes(const model::TopologyBlock& topology,
                                                         const model::properties::PropertyStore& properties,
                                                         std::span<const size_t> atom_order) {
  const auto* stored = properties.get("_molLinkNodes");
  if (!stored) return std::string();
  const std::string text = sgroup_value_text(*stored);
  std::vector<LinkNode> nodes;
  std::vector<LinkNodeIssue> issues;
  for (const auto entry : split(text, '|')) {
    auto read = read_link_node(topology, entry);
    if (auto* issue = std::get_if<LinkNodeIssue>(&read)) {
      record_link_node_issue(issues, issue->kind, issue->text, issue->atom);
      write_stderr_line(link_node_issue_message(issues.back()));
      continue;
    }
    nodes.push_back(std::get<LinkNode>(read));
  }
  // Leaving here means that the atom order is checked only when there is a node to write.
  if (nodes.empty()) return std::string();
  for (const size_t a : atom_order) {
    if (a >= topology.atom_count())
      return std::unexpected(SmilesError::CxLinkAtomOutOfRange{a, topology.atom_count()});
  }
  const auto position = invert_output_order(atom_order, topology.atom_count());
  const auto pos = [&](uint32_t a) { return std::to_string(*position[a]); };
  std::string out;
  for (const auto& n : nodes) {
    // A fragment that leaves out one of a node's atoms leaves out the node.
    if (!position[n.atom] || !position[n.outer1] || !position[n.outer2]) continue;
    out += out.empty() ? "LN:" : ",";
    out += pos(n.atom) + ":" + std::to_string(n.min) + "." + std::to_string(n.max);
    if (topology.adjacency().degree(AtomId(n.atom)) > 2) out += "." + pos(n.outer1) + "." + pos(n.outer2);
  }
  return out;
}

// Works out which atoms each group covers, with the wedge choices taken into account, and leaves
// the formatting to `write_stereo_groups_covering`.
std::expected<std::string, SmilesError> write_stereo_groups(const model::TopologyBlock& topology,
                                                            std::span<const size_t> atom_order,
                                                            const WedgeMap& wedges,
                                                            std::span<const uint8_t> unstated) {
  if (topology.stereo_groups().empty()) return std::string();
  auto covered = stereo::atropisomer::stereo_group_atom_ids(topology, topology.stereo_groups(), &wedges);
  if (!covered) return std::unexpected(SmilesError::WriterStereo{covered.error().message()});
  if (!unstated.empty()) {
    for (std::vector<AtomId>& atoms : *covered) {
      // Atoms are removed inside each list, but an emptied list stays in place, because the lists
      // are matched to the stereo groups by index.
      std::erase_if(atoms, [&](AtomId a) { return a.value < unstated.size() && unstated[a.value] != 0; });
    }
  }
  return write_stereo_groups_covering(topology, atom_order, *covered);
}

// `covered[g]` must belong to stereo group `g`, and there may be no more lists than groups, as one
// index serves both.
std::string write_stereo_groups_covering(const model::TopologyBlock& topology,
                                         std::span<const size_t> atom_order,
                                         std::span<const std::vector<AtomId>> covered) {
  if (topology.stereo_groups().empty()) return std::string();
  const auto position = invert_output_order(atom_order, topology.atom_count());
  struct Record {
    model::StereoGroupKind kind;
    uint32_t write_id;
    std::vector<size_t> positions;
  };
  std::vector<Record> records;
  for (size_t g = 0; g < covered.size(); ++g) {
    std::vector<size_t> positions;
    for (const AtomId a : covered[g]) {
      if (position[a.value]) positions.push_back(*position[a.value]);
    }
    // A group with no written atom is dropped entirely, so no label appears without positions.
    if (positions.empty()) continue;
    std::sort(positions.begin(), positions.end());
    const auto& group = topology.stereo_groups()[g];
    records.push_back({group.kind, group.write_id, std::move(positions)});
  }
  // Sorting by kind, id and then positions makes the text independent of the order in which the
  // groups are stored. The positions were sorted first so that they compare alike whatever the
  // atom order in the group.
  std::stable_sort(records.begin(), records.end(), [](const Record& x, const Record& y) {
    if (x.kind != y.kind) return x.kind < y.kind;
    if (x.write_id != y.write_id) return x.write_id < y.write_id;
    return x.positions < y.positions;
  });
  std::vector<StereoGroupWriteEntry> entries;
  for (const auto& r : records) entries.push_back({r.kind, r.write_id});
  // The entries run parallel to the records. The number printed for a group is the one in its
  // entry after this call, not the one in its record.
  dedupe_stereo_group_ids(entries);
  std::string out;
  for (size_t k = 0; k < records.size(); ++k) {
    if (k) out += ',';
    switch (records[k].kind) {
      case model::StereoGroupKind::Absolute:
        // Absolute groups carry no number, whereas an Or group numbered 1 at positions 2 and 5
        // reads `o1:2,5`.
        out += "a";
        break;
      case model::StereoGroupKind::Or:
        out += "o" + std::to_string(entries[k].write_id);
        break;
      case model::StereoGroupKind::And:
        out += "&" + std::to_string(entries[k].write_id);
        break;
    }
    out += ':';
    for (size_t p = 0; p < records[k].positions.size(); ++p)
      out += (p ? "," : "") + std::to_string(records[k].positions[p]);
  }
  return out;
}

std::expected<std::string, SmilesError> write_data_sgroups(const model::TopologyBlock& topology,
                                                           std::span<const size_t> atom_order) {
  const auto position = invert_output_order(atom_order, topology.atom_count());
  std::string out;
  for (const auto& g : topology.substance_groups()) {
    if (!is_data_sgroup(g)) continue;
    if (!out.empty()) out += ',';
    // A group whose atoms are all left out still gets a record, with an empty atom list. Skipping
    // it would shift the places that `write_sgroup_hierarchy` counts.
    out += "SgD:" + joined_positions(g.atoms, position) + ":";
    escape_cx_text(out, data_sgroup_field_text(g, "FIELDNAME"), kLabelSafe);
    out += ':';
    std::vector<std::string> values;
    // The first source present supplies all the values; they are never merged. A `DATAFIELDS`
    // property wins even when its list is empty.
    if (const auto* fields = g.props.get("DATAFIELDS")) {
      auto list = fields->as_string_vector();
      if (!list) return std::unexpected(SmilesError::WriterPropertyKind{list.error()});
      for (const auto& v : **list) values.emplace_back(v.view());
    } else if (g.data && !g.data->values.empty()) {
      for (const auto& v : g.data->values) values.emplace_back(v.view());
    } else {
      for (const auto& v : g.data_fields) values.emplace_back(v.view());
    }
    for (size_t k = 0; k < values.size(); ++k) {
      if (k) out += ',';
      escape_cx_text(out, values[k], kLabelSafe);
    }
    out += ':' + data_sgroup_field_text(g, "QUERYOP") + ':';
    escape_cx_text(out, data_sgroup_field_text(g, "FIELDINFO"), kLabelSafe);
    // Empty parts keep their colon, since a part is known only by its place in the record.
    out += ':';
    if (const auto* tag = g.props.get("FIELDTAG")) escape_cx_text(out, sgroup_value_text(*tag), kLabelSafe);
    out += ':';
  }
  return out;
}

std::expected<std::string, SmilesError> write_polymer_sgroups(const model::TopologyBlock& topology,
                                                              std::span<const size_t> atom_order,
                                                              std::span<const size_t> bond_order) {
  const auto position = invert_output_order(atom_order, topology.atom_count());
  std::vector<std::optional<size_t>> bond_position(topology.bond_count());
  // This inverts the bond order, from bond id to written position. Each entry indexes the table
  // directly and so must be below the bond count.
  for (size_t i = 0; i < bond_order.size(); ++i) bond_position[bond_order[i]] = i;
  std::string out;
  for (const auto& g : topology.substance_groups()) {
    auto label = polymer_type_label(g);
    if (!label) return std::unexpected(std::move(label).error());
    // An empty label means the group isn't a polymer group, which is different from the error
    // above.
    if (!*label) continue;
    // The written position of a crossing bond, or nothing for one a
    // fragment leaves out.
    const auto bond_text = [&](BondId b) -> std::expected<std::optional<std::string>, SmilesError> {
      if (b.value >= bond_position.size()) {
        return std::unexpected(SmilesError::Model{"SGroup " + std::to_string(g.id.value) + " crossing bond " +
                                                  std::to_string(b.value) +
                                                  " cannot index the CX bond order"});
      }
      if (!bond_position[b.value]) return std::nullopt;
      return std::to_string(*bond_position[b.value]);
    };
    const auto put_bonds = [&](std::span<const BondId> list, size_t first,
                               size_t step) -> std::expected<void, SmilesError> {
      // The comma depends on what was actually written, not on `k`, so a left-out first bond
      // leaves no leading comma.
      bool put = false;
      for (size_t k = first; k < list.size(); k += step) {
        auto t = bond_text(list[k]);
        if (!t) return std::unexpected(std::move(t).error());
        if (!*t) continue;
        out += (put ? "," : "") + **t;
        put = true;
      }
      return {};
    };
    if (!out.empty()) out += ',';
    out += "Sg:" + **label + ":" + joined_positions(g.atoms, position) + ":";
    if (g.label) {
      escape_cx_text(out, g.label->view(), kLabelSafe);
    } else if (const auto* l = g.props.get("LABEL")) {
      escape_cx_text(out, sgroup_value_text(*l), kLabelSafe);
    }
    out += ':';
    std::string connect;
    // The typed connection takes precedence over the `CONNECT` property. An unknown code passes
    // its own text through.
    if (g.connection) {
      switch (g.connection->code) {
        case model::SGroupConnectionCode::HeadToHead:
          connect = "hh";
          break;
        case model::SGroupConnectionCode::HeadToTail:
          connect = "ht";
          break;
        case model::SGroupConnectionCode::Either:
          connect = "eu";
          break;
        case model::SGroupConnectionCode::Unknown:
          connect = std::string(g.connection->unknown.view());
          break;
      }
    } else if (const auto* c = g.props.get("CONNECT")) {
      connect = sgroup_value_text(*c);
    }
    // Only ASCII capitals change, so a stored `HT` matches the `ht` produced from the typed code.
    for (char& ch : connect) {
      if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
    }
    out += connect + ":";
    if (g.head_crossing_bonds.size() >= 2) BV_TRY(put_bonds(g.head_crossing_bonds, 0, 1));
    out += ':';
    // Starting at 1 with step 2 writes the second bond of each pair: from bonds a, b, c, d come b
    // and d. A single pair writes nothing, but the colon still follows.
    if (g.crossing_bond_correspondence.size() > 2) BV_TRY(put_bonds(g.crossing_bond_correspondence, 1, 2));
    out += ':';
  }
  return out;
}

// The flags must say which of the two group fields are in the text, because the places count only
// those records.
std::expected<std::string, SmilesError> write_sgroup_hierarchy(const model::TopologyBlock& topology,
                                                               bool data_groups, bool polymer_groups) {
  const auto& groups = topology.substance_groups();
  const auto number = [&](const model::SubstanceGroup& g) -> std::expected<uint32_t, SmilesError> {
    const auto* index = g.props.get("index");
    // A group without an `index` property goes by its id, so parents and children are matched by
    // the same kind of number.
    if (!index) return static_cast<uint32_t>(g.id.value);
    auto n = model::properties::property_numeric::as_u32(*index);
    if (!n) return std::unexpected(SmilesError::WriterNumeric{std::move(n).error()});
    return *n;
  };
  std::map<uint32_t, size_t> positions;
  size_t next = 0;
  if (data_groups) {
    for (const auto& g : groups) {
      if (!is_data_sgroup(g)) continue;
      auto n = number(g);
      if (!n) return std::unexpected(std::move(n).error());
      // `next` advances once per record, in the order the data and then the polymer writer emit
      // them.
      positions[*n] = next++;
    }
  }
  if (polymer_groups) {
    for (const auto& g : groups) {
      auto label = polymer_type_label(g);
      if (!label) return std::unexpected(std::move(label).error());
      if (!*label) continue;
      auto n = number(g);
      if (!n) return std::unexpected(std::move(n).error());
      positions[*n] = next++;
    }
  }
  std::map<size_t, std::vector<size_t>> children;
  for (const auto& g : groups) {
    auto n = number(g);
    if (!n) return std::unexpected(std::move(n).error());
    const auto child = positions.find(*n);
    if (child == positions.end()) continue;
    std::optional<uint32_t> parent;
    if (g.parent) {
      // `parent` is an index into the groups and has to be turned into that group's number, while
      // the `PARENT` property already holds such a number. An index out of range leaves the group
      // without a parent; the property isn't tried.
      if (g.parent->value < groups.size()) {
        auto p = number(groups[g.parent->value]);
        if (!p) return std::unexpected(std::move(p).error());
        parent = *p;
      }
    } else if (const auto* stored = g.props.get("PARENT")) {
      auto p = model::properties::property_numeric::as_u32(*stored);
      if (!p) return std::unexpected(SmilesError::WriterNumeric{std::move(p).error()});
      parent = *p;
    }
    if (!parent) continue;
    const auto at = positions.find(*parent);
    // A link is kept only if both ends are written. If data records 0 and 1 have the polymer
    // record 2 as parent, the result is `SgH:2:0.1`.
    if (at != positions.end()) children[at->second].push_back(child->second);
  }
  if (children.empty()) return std::string();
  std::string out = "SgH:";
  bool first = true;
  for (const auto& [parent, list] : children) {
    if (!first) out += ',';
    first = false;
    out += std::to_string(parent) + ":";
    for (size_t k = 0; k < list.size(); ++k) out += (k ? "." : "") + std::to_string(list[k]);
  }
  return out;
}

}  // namespace brevantis::smiles::cx
