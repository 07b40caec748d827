// Substance groups from the "SgD", "Sg" and "SgH" records of a block.

#include <string>

#include "diagnostics/try.hpp"
#include "model/properties/property_errors.hpp"
#include "model/properties/property_numeric.hpp"
#include "smiles/cx/lowering_state.hpp"
#include "smiles/cx/parse.hpp"

namespace brevantis::smiles::cx::detail {

using model::properties::PropertyValue;

namespace {

constexpr std::string_view kFieldDisplay = "    0.0000    0.0000    DR    ALL  0       0";

// Wraps a refused insert as a SmilesError, so the record methods can hand it on with BV_TRY. It
// touches the property table alone; typed members such as label or parent are set separately, and
// a change to one form has to be made in the other too.
std::expected<void, SmilesError> set_group(model::SubstanceGroup& group, std::string_view key,
                                           PropertyValue value) {
  auto r = group.props.insert(key, std::move(value));
  if (!r) return std::unexpected(SmilesError::MoleculeProperty{r.error()});
  return {};
}

std::expected<void, SmilesError> set_text(model::SubstanceGroup& group, std::string_view key,
                                          std::string_view text) {
  return set_group(group, key, PropertyValue::from_str(text));
}

// Three outcomes are kept apart: a missing key gives an empty optional, a readable value gives its
// number, and a value that does not convert to a 32-bit unsigned gives an error. sgroup_hierarchy
// passes over groups without a number but stops at one it cannot read.
std::expected<std::optional<uint32_t>, SmilesError> group_uint(const model::SubstanceGroup& group,
                                                               std::string_view key) {
  const auto* v = group.props.get(key);
  if (!v) return std::optional<uint32_t>();
  auto n = model::properties::property_numeric::as_u32(*v);
  if (!n) return std::unexpected(SmilesError::WriterNumeric{std::move(n).error()});
  return std::optional<uint32_t>(*n);
}

// `type` is the text stored under TYPE and `kind` is its typed counterpart. `label` only views the
// caller's text, so it must not outlive the record it came from.
struct PolymerKind {
  std::string_view label;
  model::SubstanceGroupKind kind;
  std::string_view type;
};

// Labels match exactly, case included. An unlisted label gives nothing, which polymer_sgroup turns
// into a failure of the block instead of skipping the record.
std::optional<PolymerKind> polymer_kind(std::string_view label) {
  using K = model::SubstanceGroupKindCode;
  using model::SubstanceGroupKind;
  if (label == "n") return PolymerKind{label, SubstanceGroupKind::of(K::StructuralRepeatUnit), "SRU"};
  if (label == "mon") return PolymerKind{label, SubstanceGroupKind::of(K::Monomer), "MON"};
  // Four labels fold into one kind here. What tells them apart afterwards is the subtype that
  // copolymer_subtype derives from the same label.
  if (label == "alt" || label == "ran" || label == "blk" || label == "co")
    return PolymerKind{label, SubstanceGroupKind::of(K::Copolymer), "COP"};
  if (label == "xl") return PolymerKind{label, SubstanceGroupKind::of(K::Crosslink), "CRO"};
  if (label == "grf") return PolymerKind{label, SubstanceGroupKind::of(K::Graft), "GRA"};
  if (label == "mod") return PolymerKind{label, SubstanceGroupKind::of(K::Modification), "MOD"};
  if (label == "mer") return PolymerKind{label, SubstanceGroupKind::of(K::Mer), "MER"};
  if (label == "any") return PolymerKind{label, SubstanceGroupKind::of(K::AnyPolymer), "ANY"};
  if (label == "mix") return PolymerKind{label, SubstanceGroupKind::of(K::Mixture), "MIX"};
  if (label == "f") return PolymerKind{label, SubstanceGroupKind::of(K::Formulation), "FOR"};
  // "c" and "gen" are carried as generic text. polymer_type_label compares that text with "COM"
  // and "GEN" when it picks a label for output, so the spellings have to agree in both places.
  if (label == "c")
    return PolymerKind{label, SubstanceGroupKind::generic_text(model::properties::PropertyText("COM")),
                       "COM"};
  if (label == "gen")
    return PolymerKind{label, SubstanceGroupKind::generic_text(model::properties::PropertyText("GEN")),
                       "GEN"};
  return std::nullopt;
}

// An empty result means no subtype: for "co", polymer_sgroup then leaves both SUBTYPE and the
// typed subtype unset.
std::string_view copolymer_subtype(std::string_view label) {
  if (label == "alt") return "ALT";
  if (label == "ran") return "RAN";
  if (label == "blk") return "BLO";
  return {};
}

// The bonds of a crossing list, or nothing when one lies past the last bond.
std::optional<std::vector<BondId>> crossing_bonds(const std::vector<uint64_t>& list, size_t bond_count) {
  std::vector<BondId> out;
  for (const uint64_t b : list) {
    // One bad index voids the whole list: with 5 bonds, {1, 5} gives nothing. An empty list gives
    // an empty vector instead, and the caller needs the difference, because nothing drops the
    // group while two empty lists lead to default crossings.
    if (b >= bond_count) return std::nullopt;
    out.push_back(BondId(b));
  }
  return out;
}

struct PolymerConnection {
  model::SGroupConnectionCode code = model::SGroupConnectionCode::Either;
  // ",f" in the text: the tail crossings pair with the head ones in reverse.
  bool flipped = false;
};

std::string_view connection_text(model::SGroupConnectionCode code) {
  return code == model::SGroupConnectionCode::HeadToHead   ? "HH"
         : code == model::SGroupConnectionCode::HeadToTail ? "HT"
                                                           : "EU";
}

// An unknown connection text warns and reads as "eu".
PolymerConnection read_connection(const std::string& connect) {
  PolymerConnection out;
  // A record without connection text keeps the defaults, Either and not flipped, and causes no
  // warning.
  if (connect.empty()) return out;
  std::string text = connect;
  if (text.size() > 1) {
    std::string kept;
    for (size_t k = 0; k < text.size(); ++k) {
      // Each ",f" pair is cut out wherever it stands and the rest is kept, so "ht,f" becomes "ht"
      // with flipped set. The extra step of k passes over the 'f'.
      if (text[k] == ',' && k + 1 < text.size() && text[k + 1] == 'f') {
        out.flipped = true;
        ++k;
        continue;
      }
      kept += text[k];
    }
    text = std::move(kept);
  }
  if (text == "hh") {
    out.code = model::SGroupConnectionCode::HeadToHead;
  } else if (text == "ht") {
    out.code = model::SGroupConnectionCode::HeadToTail;
  } else if (text != "eu") {
    // An unknown text only falls back on the code; a flip found above still holds.
    write_stderr_line("unrecognized CXSMILES CONNECT value: '" + text + "'. Assuming 'eu'");
  }
  return out;
}

// Crossings for a group that lists none: a lone atom's first two bonds, or
// the bonds leaving the group's first atom (head) and its last (tail).
void default_crossings(const model::Adjacency& adjacency, const model::SubstanceGroup& group,
                       size_t atom_count, std::vector<BondId>& head, std::vector<BondId>& tail) {
  // The group must have at least one atom, which polymer_sgroup ensures by returning early. The
  // order of the atoms matters too, as the first and last of them decide where head and tail are
  // looked for.
  const auto& first = group.atoms.front();
  if (group.atoms.size() == 1) {
    // The adjacency row's order decides which bond becomes head and which tail. An atom with one
    // bond gets a head crossing only, and one without bonds gets neither.
    const auto row = adjacency.neighbors(first);
    if (row.size() > 0) head.push_back(row[0].bond);
    if (row.size() > 1) tail.push_back(row[1].bond);
    for (size_t k = 2; k < row.size(); ++k) {
      write_stderr_line(
          " single atom polymer Sgroup has more than two bonds to external atoms. Ignoring all bonds after "
          "the first two.");
    }
    return;
  }
  // Marking the members first makes each neighbour test a single lookup. In a chain 0-1-2-3-4 with
  // group atoms 1, 2, 3, the head is bond 0-1 and the tail is bond 3-4; bonds 1-2 and 2-3 have
  // both ends inside and are left out.
  std::vector<bool> inside(atom_count, false);
  for (const auto a : group.atoms) inside[a.value] = true;
  for (const auto& e : adjacency.neighbors(first)) {
    if (!inside[e.neighbor.value]) head.push_back(e.bond);
  }
  for (const auto& e : adjacency.neighbors(group.atoms.back())) {
    if (!inside[e.neighbor.value]) tail.push_back(e.bond);
  }
}

// The group's bonds are its head crossings then its tail crossings; the
// correspondence pairs them up, head k with tail k.
void set_crossings(model::SubstanceGroup& group, const std::vector<BondId>& head,
                   const std::vector<BondId>& tail, bool flipped) {
  std::vector<BondId> bonds_list = head;
  bonds_list.insert(bonds_list.end(), tail.begin(), tail.end());
  group.set_bonds(std::move(bonds_list));
  group.head_crossing_bonds = head;
  if (!head.empty() && !tail.empty()) {
    // Pairing stops at the shorter list. With head {1, 2} and tail {5, 6} the flat result is 1, 5,
    // 2, 6, or 1, 6, 2, 5 when flipped. A flip counts from the end of the tail, so head {1} with
    // the same tail pairs with 6.
    for (size_t k = 0; k < head.size() && k < tail.size(); ++k) {
      group.crossing_bond_correspondence.push_back(head[k]);
      group.crossing_bond_correspondence.push_back(flipped ? tail[tail.size() - 1 - k] : tail[k]);
    }
  }
}

}  // namespace

std::expected<void, SmilesError> Lowering::data_sgroup(const DataSGroup& rec) {
  // The number is taken before the record can be dropped. If the second of three group records has
  // no usable atom, the third still gets 2, the number by which a hierarchy record finds it
  // through _cxsmilesindex.
  const uint32_t counter = sgroup_counter++;
  std::vector<AtomId> group_atoms;
  for (const uint64_t a : rec.atoms) {
    // Indices past the last atom are dropped without an error, while repeated ones stay. The group
    // itself is dropped only when no atom remains.
    if (a < n()) group_atoms.push_back(AtomId(a));
  }
  if (group_atoms.empty()) return {};
  auto group = model::SubstanceGroup::new_(
      SubstanceGroupId(sgroups.size()), model::SubstanceGroupKind::of(model::SubstanceGroupKindCode::Data));
  group.atoms = std::move(group_atoms);
  model::SGroupData data;
  // The field text is stored whole as a single value, in the typed data and under DATAFIELDS
  // alike.
  if (!rec.data_fields.empty()) data.values.emplace_back(rec.data_fields);
  if (!rec.field_name.empty()) data.field_name = model::properties::PropertyText(rec.field_name);
  if (!rec.field_info.empty()) data.field_info = model::properties::PropertyText(rec.field_info);
  if (!rec.query_op.empty()) data.query_op = model::properties::PropertyText(rec.query_op);
  data.field_display = model::properties::PropertyText(kFieldDisplay);
  // The values are copied to the group before `data` is moved away on the next line; after the
  // move they could no longer be read from it.
  group.data_fields = data.values;
  group.data = std::move(data);
  BV_TRY(set_text(group, "TYPE", "DAT"));
  BV_TRY(set_group(group, "_cxsmilesindex", PropertyValue::from_uint(counter)));
  if (!rec.field_name.empty()) BV_TRY(set_text(group, "FIELDNAME", rec.field_name));
  BV_TRY(set_text(group, "FIELDDISP", kFieldDisplay));
  if (!rec.data_fields.empty()) {
    BV_TRY(set_group(group, "DATAFIELDS",
                     PropertyValue::from_texts({model::properties::PropertyText(rec.data_fields)})));
  }
  if (!rec.query_op.empty()) BV_TRY(set_text(group, "QUERYOP", rec.query_op));
  if (!rec.field_info.empty()) BV_TRY(set_text(group, "FIELDINFO", rec.field_info));
  if (!rec.field_tag.empty()) BV_TRY(set_text(group, "FIELDTAG", rec.field_tag));
  if (rec.coords) BV_TRY(set_text(group, "COORDS", *rec.coords));
  // This number starts at 1, while the group's id starts at 0. Both come from the size before the
  // push, so the first group has id 0 and index 1.
  BV_TRY(set_group(group, "index", PropertyValue::from_uint(static_cast<uint32_t>(sgroups.size() + 1))));
  sgroups.push_back(std::move(group));
  return {};
}

std::expected<void, SmilesError> Lowering::polymer_sgroup(const PolymerSGroup& rec) {
  // Data and polymer records draw from the same counter, so their numbers follow block order
  // across both types.
  const uint32_t counter = sgroup_counter++;
  const auto kind = polymer_kind(rec.type_label);
  if (!kind) return fail({LoweringFailure::Kind::Rule, 0, 0, "unknown CX polymer SGroup type"});
  std::vector<AtomId> group_atoms;
  for (const uint64_t a : rec.atoms) {
    if (a < n()) group_atoms.push_back(AtomId(a));
  }
  if (group_atoms.empty()) return {};
  auto group = model::SubstanceGroup::new_(SubstanceGroupId(sgroups.size()), kind->kind);
  group.atoms = std::move(group_atoms);
  BV_TRY(set_text(group, "TYPE", kind->type));
  BV_TRY(set_group(group, "_cxsmilesindex", PropertyValue::from_uint(counter)));
  if (const std::string_view subtype = copolymer_subtype(rec.type_label); !subtype.empty()) {
    BV_TRY(set_text(group, "SUBTYPE", subtype));
    group.subtype = model::properties::PropertyText(subtype);
  }
  if (!rec.label.empty()) {
    BV_TRY(set_text(group, "LABEL", rec.label));
    group.label = model::properties::PropertyText(rec.label);
  }
  if (!rec.connect.empty()) BV_TRY(set_text(group, "CONNECT", rec.connect));
  auto head = crossing_bonds(rec.head_crossings, m());
  // A crossing past the last bond drops this group and the block goes on, unlike an unknown type
  // label, which fails it. The counter has already moved on, so later groups keep their numbers.
  if (!head) return {};
  auto tail = crossing_bonds(rec.tail_crossings, m());
  if (!tail) return {};
  // The crossing lists are set as computed properties and removed again
  // once the bonds are known, which leaves an empty computed list.
  if (!head->empty() || !tail->empty())
    BV_TRY(set_group(group, "__computedProps", PropertyValue::from_texts({})));
  const PolymerConnection connection = read_connection(rec.connect);
  group.connection = model::SGroupConnection{connection.code, {}};
  // CONNECT holds the normalised code here, not the record's text: "ht,f" is stored as HT, and a
  // record without connection text gets EU.
  BV_TRY(set_text(group, "CONNECT", connection_text(connection.code)));
  // Defaults apply only when both lists are empty. A record that gives one side keeps the other
  // empty, and set_crossings then builds no pairs.
  if (head->empty() && tail->empty()) default_crossings(adjacency, group, n(), *head, *tail);
  set_crossings(group, *head, *tail, connection.flipped);
  BV_TRY(set_group(group, "index", PropertyValue::from_uint(static_cast<uint32_t>(sgroups.size() + 1))));
  sgroups.push_back(std::move(group));
  return {};
}

// Links children to parents by the numbers handed out while the group records were lowered, so
// those records must have been applied before this one. A parent or child number that matches no
// group is skipped.
std::expected<void, SmilesError> Lowering::sgroup_hierarchy(const SGroupHierarchy& rec) {
  auto find_group = [&](uint64_t number) -> std::expected<model::SubstanceGroup*, SmilesError> {
    // The search returns a pointer into sgroups. It stays valid through the loops below because
    // they change groups in place and add none.
    for (auto& g : sgroups) {
      const auto idx = BV_TRY(group_uint(g, "_cxsmilesindex"));
      if (idx && *idx == number) return &g;
    }
    return nullptr;
  };
  for (const auto& item : rec.items) {
    // Refusing larger numbers first keeps the cast to uint32_t below from cutting off high bits.
    if (item.parent > UINT32_MAX)
      return std::unexpected(SmilesError::Model{"number too large to fit in target type"});
    model::SubstanceGroup* parent = BV_TRY(find_group(item.parent));
    if (!parent) continue;
    const auto parent_index = BV_TRY(group_uint(*parent, "index"));
    // PARENT takes the parent's one-based index, or the number from the record when the parent has
    // no index property.
    const uint32_t parent_number = parent_index ? *parent_index : static_cast<uint32_t>(item.parent);
    const SubstanceGroupId parent_id = parent->id;
    for (const uint64_t c : item.children) {
      if (c >= sgroups.size())
        return std::unexpected(SmilesError::Cx{"child id references non-existent SGroup"});
      model::SubstanceGroup* child = BV_TRY(find_group(c));
      if (!child) continue;
      if (!child->props.contains("index"))
        return std::unexpected(SmilesError::Cx{"SGroup child is missing its source index property"});
      // The number itself is not used; the call makes an index that cannot be read as unsigned
      // stop the block before the child is changed.
      BV_TRY(group_uint(*child, "index"));
      BV_TRY(set_group(*child, "PARENT", PropertyValue::from_uint(parent_number)));
      // The typed link holds the parent's id, not the number in PARENT: for the first group of a
      // molecule these are 0 and 1.
      child->parent = parent_id;
    }
  }
  return {};
}

}  // namespace brevantis::smiles::cx::detail
