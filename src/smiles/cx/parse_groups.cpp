// Readers of the link-node, substance-group and variable-attachment fields.

#include <algorithm>
#include <array>

#include "smiles/cx/parse_state.hpp"

namespace brevantis::smiles::cx::detail {

bool CxReader::read_link_nodes() {
  if (!starts_with("LN:")) return fail(pos, "invalid CX link-node record");
  pos += 3;
  auto& rec = open(LinkNodes{});
  checkpoint(CxPhase::Opened);
  // A separator must have a byte after it.
  auto separator = [&](char c, const char* message) {
    if (!at(c) || pos + 1 >= text.size()) return fail(pos, message);
    ++pos;
    return true;
  };
  while (at_digit()) {
    LinkNodeItem item;
    uint32_t v = 0;
    if (!read_uint(v)) return false;
    item.atom = v;
    if (!separator(':', "expected ':' in CX link node") || !read_uint(v)) return false;
    item.min = v;
    if (!separator('.', "expected '.' in CX link node") || !read_uint(v)) return false;
    item.max = v;
    if (at('.')) {
      ++pos;
      if (!read_uint(v)) return false;
      item.bond_atom1 = v;
      if (!at_end()) ++pos;
      if (!read_uint(v)) return false;
      item.bond_atom2 = v;
      item.has_bonds = true;
    }
    if (at(',')) ++pos;
    rec.items.push_back(item);
    item_done(rec.items.size() - 1);
  }
  closed();
  return true;
}

// The atom list is collected in a local group first, so a failure inside it leaves no record
// behind. Five colon-terminated texts follow in the fixed order of the array, then optional
// coordinates.
bool CxReader::read_data_sgroup() {
  if (!starts_with("SgD:")) return fail(pos, "invalid CX data SGroup record");
  pos += 4;
  DataSGroup group;
  while (!at_end()) {
    if (at_digit()) {
      uint32_t v = 0;
      if (!read_uint(v)) return false;
      group.atoms.push_back(v);
    }
    if (!at(',')) break;
    ++pos;
  }
  auto& rec = open(std::move(group));
  checkpoint(CxPhase::Opened);
  // Steps over the byte that ended the atom list, normally the colon.
  if (!at_end()) ++pos;
  const std::array<std::string*, 5> fields{&rec.field_name, &rec.data_fields, &rec.query_op, &rec.field_info,
                                           &rec.field_tag};
  for (size_t k = 0; k < fields.size(); ++k) {
    if (at_end()) return fail(pos, "parse_data_sgroup_attr: first >= last");
    // A bar is not consumed, so the remaining fields stay empty yet still get their checkpoints:
    // "SgD:0,1:NAME:5:|" fills two fields and reports all five.
    if (!at('|')) {
      if (!read_text(*fields[k], ":")) return false;
      if (!at_end()) ++pos;
    }
    item_done(k);
  }
  if (at('(')) {
    std::string coords;
    // The position is still on "(", so the stored text keeps it but lacks the closing one: "(1,2)"
    // is stored as "(1,2".
    if (!read_text(coords, ")")) return false;
    rec.coords = std::move(coords);
    if (!at_end()) ++pos;
    item_done(5);
  }
  closed();
  return true;
}

// Stops at the first byte that is neither digit nor comma, so an empty list succeeds. The caller's
// counter runs on across the lists, which keeps item ordinals unique within the record.
bool CxReader::read_polymer_index_list(std::vector<uint64_t>& list, uint64_t& counter) {
  while (true) {
    if (at_digit()) {
      uint32_t v = 0;
      if (!read_uint(v)) return false;
      list.push_back(v);
      item_done(counter++);
    }
    if (!at(',')) return true;
    ++pos;
  }
}

// Parts after the atoms are optional but positional, each reachable only through the colon before
// it. "Sg:n:1,2:lab:ht:3:4" reports atoms as items 0 and 1, label 2, connect 3, head crossing 4
// and tail crossing 5.
bool CxReader::read_polymer_sgroup() {
  static constexpr std::array<std::string_view, 15> kLabels{
      "n", "c", "f", "co", "xl", "alt", "any", "blk", "gen", "grf", "mer", "mix", "mod", "mon", "ran"};
  if (!starts_with("Sg:")) return fail(pos, "invalid CX polymer SGroup record");
  pos += 3;
  PolymerSGroup group;
  if (!read_text(group.type_label, ":")) return false;
  if (!at_end()) ++pos;
  // Tested before the record is opened, so an unknown type adds no record.
  if (std::find(kLabels.begin(), kLabels.end(), group.type_label) == kLabels.end())
    return fail(pos, "unknown CX polymer SGroup type");
  auto& rec = open(std::move(group));
  checkpoint(CxPhase::Opened);
  uint64_t counter = 0;
  if (!read_polymer_index_list(rec.atoms, counter)) return false;
  if (at(':')) {
    ++pos;
    if (!read_text(rec.label, ":|")) return false;
    if (!rec.label.empty()) item_done(counter++);
    if (at(':')) {
      ++pos;
      // A comma ends the connect text, whereas the label above may contain one.
      if (!read_text(rec.connect, ":|,")) return false;
      if (!rec.connect.empty()) item_done(counter++);
      if (at(':')) {
        ++pos;
        if (!read_polymer_index_list(rec.head_crossings, counter)) return false;
        if (at(':')) {
          ++pos;
          if (!read_polymer_index_list(rec.tail_crossings, counter)) return false;
        }
      }
    }
  }
  closed();
  return true;
}

// "SgH:0:1.2,3:4" gives parent 0 the children 1 and 2, and parent 3 the child 4. Child ordinals
// run through the whole record, here 0 to 2, and do not restart with each parent.
bool CxReader::read_sgroup_hierarchy() {
  if (!starts_with("SgH:")) return fail(pos, "invalid CX SGroup hierarchy record");
  pos += 4;
  auto& rec = open(SGroupHierarchy{});
  checkpoint(CxPhase::Opened);
  uint64_t child_ordinal = 0;
  while (true) {
    uint32_t parent = 0;
    if (!read_uint(parent)) return false;
    rec.items.push_back(HierarchyItem{{}, parent});
    checkpoint(CxPhase::Opened, rec.items.size() - 1);
    if (!require(':')) return false;
    auto& children = rec.items.back().children;
    while (at_digit() || at('.')) {
      if (at('.')) {
        ++pos;
      } else {
        uint32_t child = 0;
        if (!read_uint(child)) return false;
        children.push_back(child);
      }
    }
    // Reported only once the parent's list is complete, so a failure within the list reports none
    // of its children.
    for (size_t k = 0; k < children.size(); ++k) item_done(child_ordinal++);
    if (!at(',')) break;
    // A comma always announces another parent here, as the loop returns straight to reading a
    // number.
    ++pos;
  }
  closed();
  return true;
}

// Every item uses two ordinals, one for the center and one for its finished atom list:
// "m:0:1.2,3:4.5" reports 0 to 3. The center is stored before its colon is checked, so a failure
// there keeps it with no atoms.
bool CxReader::read_variable_attachments() {
  if (!starts_with("m:")) return fail(pos, "invalid CX variable-attachment record");
  pos += 2;
  auto& rec = open(VariableAttachments{});
  checkpoint(CxPhase::Opened);
  uint64_t counter = 0;
  while (at_digit()) {
    uint32_t center = 0;
    if (!read_uint(center)) return false;
    rec.items.push_back(AttachmentItem{{}, center});
    item_done(counter++);
    if (!at(':')) return fail(pos, "improperly formatted m: block");
    ++pos;
    auto& atoms = rec.items.back().atoms;
    while (at_digit()) {
      uint32_t v = 0;
      if (!read_uint(v)) return false;
      atoms.push_back(v);
      if (at('.')) ++pos;
    }
    item_done(counter++);
    if (at(',')) ++pos;
  }
  closed();
  return true;
}

}  // namespace brevantis::smiles::cx::detail
