/*
 * Turns the bytes of a format 2 archive into a checked ArchiveState. read_archive2 splits the
 * container, tests each block's header fields, decodes the metadata, molecule and derived records,
 * and hands the last two to state_from_archive2. That function builds the topology first, since
 * its atom count and bonds are what the coordinates and the stored perception results are tested
 * against. The record converters mostly move out of what they are given, so a record can be
 * converted once. The first failure is returned as an error and no partial state leaves the
 * reader.
 */
#include "archive/format2.hpp"

#include <algorithm>
#include <set>
#include <string>

#include <fmt/format.h>

#include "archive/ring_restore.hpp"
#include "archive/sections.hpp"
#include "model/errors.hpp"
#include "model/properties/property_errors.hpp"

namespace brevantis::archive {

namespace {

using records::Bytes;

// Copies the bytes one for one with the length taken from the range, so embedded zero bytes
// survive and nothing here tests the encoding.
std::string text_of(const Bytes& b) { return std::string(b.begin(), b.end()); }
model::properties::PropertyText property_text(const Bytes& b) {
  return model::properties::PropertyText(text_of(b));
}
// An absent field stays nullopt while an empty one becomes an empty text, so the two remain
// distinct after reading.
std::optional<model::properties::PropertyText> optional_text(const std::optional<Bytes>& b) {
  if (!b) return std::nullopt;
  return property_text(*b);
}

// TwoD is the one value tested for; whatever else the record holds comes out as ThreeD.
model::CoordinateDimension dimension(records::DimensionRecord d) {
  return d == records::DimensionRecord::TwoD ? model::CoordinateDimension::TwoD
                                             : model::CoordinateDimension::ThreeD;
}

// Shared by atoms, bonds, substance groups and the molecule. An empty key is refused before the
// store is touched, and `owner` only shapes that error. The computed mark is made before the value
// goes in, and a refusal of either step is passed on as an invalid-molecule error.
ArchiveResult<void> store_property(model::properties::PropertyStore& store, const std::string& key,
                                   model::properties::PropertyValue value, bool computed,
                                   PropertyOwner owner) {
  if (key.empty()) return std::unexpected(empty_property_key(owner));
  if (computed) {
    if (auto ok = store.mark_computed(key); !ok) return std::unexpected(invalid_molecule(ok.error()));
  }
  if (auto ok = store.insert(key, std::move(value)); !ok)
    return std::unexpected(invalid_molecule(ok.error()));
  return {};
}

// Atom and bond stores: keys are unique, then stored in record order.
ArchiveResult<model::properties::PropertyStore> property_store(std::vector<records::Property> props,
                                                               PropertyOwner owner) {
  // Keys are compared as raw bytes in a pass of their own. A duplicate is therefore reported ahead
  // of any error from the store, and before the first value has been moved out of its record.
  std::set<Bytes> seen;
  for (const auto& p : props) {
    if (!seen.insert(p.key).second) return std::unexpected(invalid_archive("duplicate property key"));
  }
  model::properties::PropertyStore store;
  for (auto& p : props) {
    if (auto ok = store_property(store, text_of(p.key), property_value_from_record(std::move(p.value)),
                                 p.computed, owner);
        !ok) {
      return std::unexpected(std::move(ok).error());
    }
  }
  return store;
}

// Relies on emplace leaving an existing entry alone and reporting it, so a repeated key ends the
// read instead of silently keeping one of the two values.
ArchiveResult<model::ConformerProps> conformer_props(const std::vector<records::TextPair>& pairs) {
  model::ConformerProps out;
  for (const auto& [k, v] : pairs) {
    if (!out.emplace(text_of(k), text_of(v)).second) {
      return std::unexpected(invalid_archive("duplicate text property key"));
    }
  }
  return out;
}

model::AtomPdbResidueInfo pdb_info(const records::PdbInfo& r) {
  model::AtomPdbResidueInfo out;
  out.atom_name = property_text(r.atom_name);
  out.serial_number = r.serial_number;
  out.alt_loc = property_text(r.alt_loc);
  out.residue_name = property_text(r.residue_name);
  out.residue_number = r.residue_number;
  out.chain_id = property_text(r.chain_id);
  out.insertion_code = property_text(r.insertion_code);
  out.occupancy = r.occupancy;
  out.temp_factor = r.temp_factor;
  out.is_hetero_atom = r.is_hetero_atom;
  out.secondary_structure = r.secondary_structure;
  out.segment_number = r.segment_number;
  out.monomer_class = property_text(r.monomer_class);
  return out;
}

template <class Record>
ArchiveResult<Record> decode_block(const ArchiveSection& block) {
  // Codec 2 picks the storage decoder and any other number the wire decoder, so the caller must
  // have narrowed the codec to 2 or 3 first, as read_archive2 does.
  auto decoded = block.codec == 2 ? Record::decode_storage_block(block.payload)
                                  : Record::decode_wire_block(block.payload);
  if (!decoded) {
    return std::unexpected(invalid_archive(
        fmt::format("archive 2 {} decode: {}", block.codec == 2 ? "storage" : "wire", decoded.error().text)));
  }
  return std::move(*decoded);
}

}  // namespace

// Picks the property kind from the exact type the record's variant holds. The tests use is_same_v,
// so no conversion can blur bool, int32_t and uint32_t, and a value keeps the kind it was stored
// with. The last branch takes what remains, the list of byte strings, and turns each entry into a
// text in order. A new variant alternative would land in that branch unless it gets its own test.
model::properties::PropertyValue property_value_from_record(records::Value value) {
  return std::visit(
      []<class T>(T&& x) -> model::properties::PropertyValue {
        using U = std::decay_t<T>;
        if constexpr (std::is_same_v<U, Bytes>) {
          return model::properties::PropertyValue::from_text(property_text(x));
        } else if constexpr (std::is_same_v<U, int32_t>) {
          return model::properties::PropertyValue::from_int(x);
        } else if constexpr (std::is_same_v<U, uint32_t>) {
          return model::properties::PropertyValue::from_uint(x);
        } else if constexpr (std::is_same_v<U, std::vector<int32_t>>) {
          return model::properties::PropertyValue::from_int_vector(std::move(x));
        } else if constexpr (std::is_same_v<U, double>) {
          return model::properties::PropertyValue::from_double(x);
        } else if constexpr (std::is_same_v<U, bool>) {
          return model::properties::PropertyValue::from_bool(x);
        } else {
          std::vector<model::properties::PropertyText> texts;
          texts.reserve(x.size());
          for (const auto& t : x) texts.push_back(property_text(t));
          return model::properties::PropertyValue::from_texts(std::move(texts));
        }
      },
      std::move(value.payload));
}

ArchiveResult<model::Atom> atom_from_record(size_t position, records::AtomRecord r) {
  // Elements 0 to 118 pass and 119 is the first one refused, with the offending number in the
  // error.
  if (r.element >= 119)
    return std::unexpected(ArchiveError(ArchiveError::InvalidEnumValue{r.element, "Element"}));
  model::AtomProperties p;
  // The writer stores the signed charge as an unsigned byte, so the cast restores the sign: a
  // charge of -1 is stored as 255 and read back as -1. The radical count below is treated the same
  // way.
  p.formal_charge = static_cast<int8_t>(r.formal_charge);
  p.explicit_hydrogens = r.explicit_hydrogens;
  p.radical_electrons = static_cast<int8_t>(r.radical_electrons);
  p.chiral_tag = static_cast<model::ChiralTag>(r.chiral_tag);
  p.hybridization = static_cast<model::Hybridization>(r.hybridization);
  p.unknown_stereo = r.unknown_stereo;
  p.is_aromatic = r.is_aromatic;
  p.no_implicit = r.no_implicit;
  p.implicit_hydrogen = r.implicit_hydrogen;
  p.set_rare(&model::AtomRareFields::chiral_permutation, r.chiral_permutation);
  p.set_rare(&model::AtomRareFields::mol_parity, r.mol_parity);
  p.set_rare(&model::AtomRareFields::mol_inversion_flag, r.mol_inversion_flag);
  p.set_rare(&model::AtomRareFields::atom_map, r.atom_map);
  p.set_rare(&model::AtomRareFields::temporary_flags, r.temporary_flags);
  p.set_rare(&model::AtomRareFields::tracked_isotopic_hydrogens, std::move(r.tracked_isotopic_hydrogens));
  if (r.pdb_residue_info) p.set_rare(&model::AtomRareFields::pdb_residue_info, pdb_info(*r.pdb_residue_info));
  // A stored isotope of 0 counts as no isotope, so the rare field is left unset for it just as for
  // an absent one.
  if (r.isotope && *r.isotope != 0) p.set_rare(&model::AtomRareFields::isotope, r.isotope);
  // The archive does not carry what the source said of valences.
  p.source_valence_facts = model::SourceAtomValenceFacts{-1, -1};
  if (r.template_attachment_order) {
    std::vector<model::TemplateAttachment> entries;
    entries.reserve(r.template_attachment_order->size());
    for (auto& a : *r.template_attachment_order) {
      // The target is a bare index turned into an atom id; no atom count is known here to compare
      // it with. The label is moved out of the record.
      entries.push_back({AtomId(static_cast<size_t>(a.target)), std::move(a.label)});
    }
    // The order is built through a factory that can refuse the entries, and its reason is passed
    // on as an invalid-molecule error.
    auto order = model::TemplateAttachmentOrder::new_(std::move(entries));
    if (!order) return std::unexpected(invalid_molecule(order.error()));
    p.set_template_attachment_order(std::move(*order));
  }
  auto props = property_store(std::move(r.props), PropertyOwner::Atom);
  if (!props) return std::unexpected(std::move(props).error());
  p.props = std::move(*props);
  // The id is the atom's position in the record list. It is not stored in the record, so
  // reordering the atom records would change what bonds, groups and attachments refer to.
  return model::Atom(std::move(p), AtomId(position), r.element);
}

// As with atoms, the id is the position in the list. The two ends are converted without a range
// test, because this function sees one bond and not the atom count; the finished rows meet in
// TopologyBlock::from_parts.
ArchiveResult<model::Bond> bond_from_record(size_t position, records::BondRecord r) {
  auto b = model::Bond::new_(BondId(position), AtomId(static_cast<size_t>(r.begin)),
                             AtomId(static_cast<size_t>(r.end)), records::model_bond_order(r.order));
  b.direction = records::model_bond_direction(r.direction);
  b.stereo = static_cast<model::BondStereo>(r.stereo);
  b.is_aromatic = r.is_aromatic;
  b.is_conjugated = r.is_conjugated;
  b.unknown_stereo = r.unknown_stereo;
  b.set_rare(&model::BondRareFields::temporary_flags, r.temporary_flags);
  if (r.query) b.set_rare(&model::BondRareFields::query, records::model_bond_query(*r.query));
  auto props = property_store(std::move(r.properties), PropertyOwner::Bond);
  if (!props) return std::unexpected(std::move(props).error());
  b.properties = std::move(*props);
  // The reference atoms may come as a fixed pair or as a list. Having both is refused, since
  // nothing would say which one counts, and having neither leaves stereo_atoms as the new bond
  // came with it.
  if (r.stereo_atom_pair && r.stereo_atom_list) {
    return std::unexpected(invalid_molecule_text("conflicting bond stereo reference representations"));
  }
  if (r.stereo_atom_pair) {
    b.stereo_atoms = {AtomId(static_cast<size_t>((*r.stereo_atom_pair)[0])),
                      AtomId(static_cast<size_t>((*r.stereo_atom_pair)[1]))};
  } else if (r.stereo_atom_list) {
    b.stereo_atoms = id_list<AtomId>(*r.stereo_atom_list);
  }
  return b;
}

// Rebuilds one group field by field. The kind is either a free text or a plain code, decided by
// whether the record's variant carries text. Bond roles must come after the bonds, because each
// role is tested against the group's own bond list.
ArchiveResult<model::SubstanceGroup> substance_group_from_record(records::SGroup r) {
  const auto kind =
      r.kind.has_text()
          ? model::SubstanceGroupKind::generic_text(property_text(r.kind.text))
          : model::SubstanceGroupKind::of(static_cast<model::SubstanceGroupKindCode>(r.kind.variant));
  auto g = model::SubstanceGroup::new_(SubstanceGroupId(static_cast<size_t>(r.id)), kind);
  g.atoms = id_list<AtomId>(r.atoms);
  g.set_bonds(id_list<BondId>(r.bonds));
  g.sequence_id = r.sequence_id;
  g.external_id = r.external_id;
  g.head_crossing_bonds = id_list<BondId>(r.head_crossing_bonds);
  g.crossing_bond_correspondence = id_list<BondId>(r.crossing_bond_correspondence);
  g.parent_atoms = id_list<AtomId>(r.parent_atoms);
  if (r.parent) g.parent = SubstanceGroupId(static_cast<size_t>(*r.parent));
  g.label = optional_text(r.label);
  if (r.connection) {
    // The text is taken only when the variant carries one; otherwise the connection gets an empty
    // text. The bracket style below follows the same rule.
    g.connection = model::SGroupConnection{
        static_cast<model::SGroupConnectionCode>(r.connection->variant),
        r.connection->has_text() ? property_text(r.connection->text) : model::properties::PropertyText()};
  }
  g.subtype = optional_text(r.subtype);
  if (r.bracket_style) {
    g.bracket_style =
        model::SGroupBracketStyle{static_cast<model::SGroupBracketStyleCode>(r.bracket_style->variant),
                                  r.bracket_style->has_text() ? property_text(r.bracket_style->text)
                                                              : model::properties::PropertyText()};
  }
  g.expansion_state = optional_text(r.expansion_state);
  g.class_ = optional_text(r.class_);
  g.component_number = r.component_number;
  if (r.display) {
    model::SGroupDisplay d;
    for (const auto& bracket : r.display->brackets) d.brackets.push_back({{bracket.begin(), bracket.end()}});
    if (r.display->field_position) {
      // The record keeps the field position as two numbers, so the third coordinate is filled with
      // 0.0.
      d.field_position = model::Point3{(*r.display->field_position)[0], (*r.display->field_position)[1], 0.0};
    }
    d.display_tag = optional_text(r.display->display_tag);
    g.display = std::move(d);
  }
  if (r.data) {
    model::SGroupData d;
    d.field_name = optional_text(r.data->field_name);
    d.field_type = optional_text(r.data->field_type);
    d.field_info = optional_text(r.data->field_info);
    d.field_display = optional_text(r.data->field_display);
    d.units = optional_text(r.data->units);
    d.query_type = optional_text(r.data->query_type);
    d.query_op = optional_text(r.data->query_op);
    for (const auto& v : r.data->values) d.values.push_back(property_text(v));
    g.data = std::move(d);
  }
  for (const auto& a : r.attach_points) {
    model::SGroupAttachPoint point;
    point.atom = AtomId(static_cast<size_t>(a.atom));
    if (a.leaving_atom) point.leaving_atom = AtomId(static_cast<size_t>(*a.leaving_atom));
    point.label = optional_text(a.label);
    point.order = a.order;
    g.attach_points.push_back(std::move(point));
  }
  for (const auto& c : r.cstates) g.cstates.push_back({BondId(static_cast<size_t>(c.bond)), c.vector});
  // A sorted copy serves the lookups, so g.bonds keeps its record order. With bonds 7, 2, 5 the
  // copy is 2, 5, 7: a role for bond 5 is found and stored, a role for bond 4 is refused as not a
  // member, and a second role for bond 5 is refused because emplace finds the key taken.
  std::vector<BondId> members = g.bonds;
  std::sort(members.begin(), members.end());
  for (const auto& [bond, role] : r.bond_roles) {
    const BondId id(static_cast<size_t>(bond));
    const bool member = std::binary_search(members.begin(), members.end(), id);
    if (!member || !g.bond_roles.emplace(id, static_cast<model::SGroupBondRole>(role)).second) {
      return std::unexpected(invalid_archive("invalid or duplicate SGroup role"));
    }
  }
  // Group properties are never marked computed, as their records hold only key and value. An empty
  // key is reported with the Molecule owner.
  for (auto& [key, value] : r.props) {
    if (auto ok = store_property(g.props, text_of(key), property_value_from_record(std::move(value)), false,
                                 PropertyOwner::Molecule);
        !ok) {
      return std::unexpected(std::move(ok).error());
    }
  }
  for (const auto& f : r.data_fields) g.data_fields.push_back(property_text(f));
  return g;
}

// The factory sees kind, atoms and bonds and may refuse them. The two ids are not among its
// arguments, so they are set on the accepted group afterwards.
ArchiveResult<std::vector<model::StereoGroup>> stereo_groups_from_records(
    std::vector<records::StereoRecord> records) {
  std::vector<model::StereoGroup> out;
  out.reserve(records.size());
  for (auto& r : records) {
    auto group = model::StereoGroup::new_(static_cast<model::StereoGroupKind>(r.kind),
                                          id_list<AtomId>(r.atoms), id_list<BondId>(r.bonds));
    if (!group) return std::unexpected(ArchiveError(ArchiveError::StereoGroup{std::move(group).error()}));
    group->id = r.id;
    group->write_id = r.write_id;
    out.push_back(std::move(*group));
  }
  return out;
}

namespace {

// Takes the state by reference and empties its atom, bond and group records while converting them,
// so those lists must not be read again later. Both row counts are tested before any rows are set
// up, so an oversized record is refused without converting a single atom.
ArchiveResult<model::TopologyBlock> topology_from_records(records::MoleculeState& s) {
  if (s.atoms.size() > kMaxElements)
    return std::unexpected(ArchiveError(ArchiveError::TooManyAtoms{s.atoms.size()}));
  if (s.bonds.size() > kMaxElements)
    return std::unexpected(ArchiveError(ArchiveError::TooManyBonds{s.bonds.size()}));
  std::vector<model::Atom> atoms = model::TopologyBlock::atom_rows(s.atoms.size());
  for (size_t i = 0; i < s.atoms.size(); ++i) {
    // Only the element is moved from, not the vector, so s.atoms.size() stays valid as the loop
    // bound. The index handed over becomes the atom's id.
    auto atom = atom_from_record(i, std::move(s.atoms[i]));
    if (!atom) return std::unexpected(std::move(atom).error());
    atoms.push_back(std::move(*atom));
  }
  std::vector<model::Bond> bonds = model::TopologyBlock::bond_rows(s.bonds.size());
  for (size_t i = 0; i < s.bonds.size(); ++i) {
    auto bond = bond_from_record(i, std::move(s.bonds[i]));
    if (!bond) return std::unexpected(std::move(bond).error());
    bonds.push_back(std::move(*bond));
  }
  std::vector<model::SubstanceGroup> groups;
  groups.reserve(s.substance_groups.size());
  for (auto& g : s.substance_groups) {
    auto group = substance_group_from_record(std::move(g));
    if (!group) return std::unexpected(std::move(group).error());
    groups.push_back(std::move(*group));
  }
  auto stereo = stereo_groups_from_records(std::move(s.stereo_groups));
  if (!stereo) return std::unexpected(std::move(stereo).error());
  // The parts are joined only after each has been converted by itself; this is the first place
  // where atoms, bonds and groups are handed over together, and a refusal ends the read.
  auto topology = model::TopologyBlock::from_parts(std::move(atoms), std::move(bonds), std::move(groups),
                                                   std::move(*stereo));
  if (!topology) return std::unexpected(invalid_molecule(topology.error()));
  return std::move(*topology);
}

// Every conformer holds one position per atom.
ArchiveResult<model::CoordinateBlock> coordinates_from_records(records::MoleculeState& s, size_t atom_count) {
  model::CoordinateBlock coordinates;
  coordinates.conformers_2d.reserve(s.conformers_2d.size());
  for (auto& c : s.conformers_2d) {
    // The expected count comes first in the error: 2 positions for a molecule of 3 atoms give a
    // mismatch of 3 and 2. The test runs before the coordinates are moved out.
    if (c.coords.size() != atom_count) {
      return std::unexpected(ArchiveError(ArchiveError::DataLengthMismatch{atom_count, c.coords.size()}));
    }
    auto props = conformer_props(c.props);
    if (!props) return std::unexpected(std::move(props).error());
    coordinates.conformers_2d.push_back({c.id, std::move(c.coords), std::move(*props)});
  }
  coordinates.conformers_3d.reserve(s.conformers_3d.size());
  for (auto& c : s.conformers_3d) {
    if (c.coords.size() != atom_count) {
      return std::unexpected(ArchiveError(ArchiveError::DataLengthMismatch{atom_count, c.coords.size()}));
    }
    auto props = conformer_props(c.props);
    if (!props) return std::unexpected(std::move(props).error());
    coordinates.conformers_3d.push_back({c.id, c.is_3d, std::move(c.coords), std::move(*props)});
  }
  // An absent order stays absent and is not replaced by an empty list. Entries say only whether a
  // conformer was planar or spatial, in sequence.
  if (s.source_conformer_order) {
    std::vector<model::CoordinateDimension> order;
    order.reserve(s.source_conformer_order->size());
    for (auto d : *s.source_conformer_order) order.push_back(dimension(d));
    coordinates.source_conformer_order = std::move(order);
  }
  if (s.source_coordinate_dim) coordinates.source_coordinate_dim = dimension(*s.source_coordinate_dim);
  return coordinates;
}

ArchiveResult<model::properties::MoleculeProperties> molecule_properties_from_records(
    records::MoleculeState& s) {
  model::properties::MoleculeProperties properties;
  if (s.name) properties.name = property_text(*s.name);
  {
    // Same two passes as in property_store, with a message of its own. All keys are compared
    // before the first value is moved out below.
    std::set<Bytes> seen;
    for (const auto& p : s.props) {
      if (!seen.insert(p.key).second) return std::unexpected(invalid_archive("duplicate molecule property"));
    }
  }
  for (auto& p : s.props) {
    if (auto ok =
            store_property(properties.props, text_of(p.key), property_value_from_record(std::move(p.value)),
                           p.computed, PropertyOwner::Molecule);
        !ok) {
      return std::unexpected(std::move(ok).error());
    }
  }
  // Unlike the properties above, data fields are not tested for repeated names; each pair is
  // appended in record order.
  for (const auto& [name, value] : s.sdf_data_fields) {
    properties.sdf_data_fields.emplace_back(property_text(name), property_text(value));
  }
  for (auto& list : s.sdf_property_lists) {
    model::properties::SdfPropertyList out;
    out.target = static_cast<model::properties::SdfPropertyListTarget>(list.target);
    out.name = property_text(list.name);
    out.values.reserve(list.values.size());
    for (auto& v : list.values) {
      // A missing value is kept as nullopt rather than skipped, so the later values of the list
      // keep their positions.
      out.values.push_back(v ? std::optional(property_value_from_record(std::move(*v))) : std::nullopt);
    }
    properties.sdf_property_lists.push_back(std::move(out));
  }
  return properties;
}

// The stored perception results, checked against the topology.
ArchiveResult<ArchiveDerived> derived_from_records(records::DerivedState derived, size_t atom_count,
                                                   std::span<const model::Bond> bonds) {
  ArchiveDerived d;
  if (derived.ring_info) {
    // Both ring slots go through the same conversion against the same atoms and bonds. The writer
    // runs this conversion on its own ring records too, so a stricter rule in it also changes what
    // can be written.
    auto info = ring_info_from_record(std::move(*derived.ring_info), atom_count, bonds);
    if (!info) return std::unexpected(std::move(info).error());
    d.ring_info_a = std::move(*info);
  }
  if (derived.secondary_ring_info) {
    auto info = ring_info_from_record(std::move(*derived.secondary_ring_info), atom_count, bonds);
    if (!info) return std::unexpected(std::move(info).error());
    d.ring_info_b = std::move(*info);
  }
  if (derived.valence) {
    // Both tables need exactly one row per atom. One being short or long is enough to refuse the
    // archive, and an absent valence record skips the test and leaves the cache unset.
    if (derived.valence->explicit_valence.size() != atom_count ||
        derived.valence->implicit_hydrogens.size() != atom_count) {
      return std::unexpected(invalid_archive("valence cache row count differs from topology"));
    }
    d.valence_cache = valence::ValenceCache{std::move(derived.valence->explicit_valence),
                                            std::move(derived.valence->implicit_hydrogens)};
  }
  // The whole value is kept, and bits 8 and 16 are also spread into the two legacy flags. A
  // validity of 9 sets legacy_flag_3 and leaves legacy_flag_4 false; 24 sets both.
  d.explicit_validity = derived.validity;
  d.legacy_flag_3 = (derived.validity & 8) != 0;
  d.legacy_flag_4 = (derived.validity & 16) != 0;
  return d;
}

}  // namespace

ArchiveResult<ArchiveState> state_from_archive2(records::MoleculeState s, records::DerivedState derived) {
  auto topology = topology_from_records(s);
  if (!topology) return std::unexpected(std::move(topology).error());
  // Read now because the topology is moved into the state further down, while the count is still
  // needed by the steps in between.
  const size_t atom_count = topology->atom_count();
  auto coordinates = coordinates_from_records(s, atom_count);
  if (!coordinates) return std::unexpected(std::move(coordinates).error());
  auto properties = molecule_properties_from_records(s);
  if (!properties) return std::unexpected(std::move(properties).error());
  auto d = derived_from_records(std::move(derived), atom_count, topology->bonds());
  if (!d) return std::unexpected(std::move(d).error());

  // The topology may be moved only here: derived_from_records worked on a view of its bonds, which
  // had to stay in place until that call returned.
  ArchiveState state{std::move(*topology), std::move(*coordinates), std::move(*properties), std::move(*d)};
  // The converters look at one part each, so the assembled state gets a last check before it is
  // handed out.
  if (auto ok = check_archive_state(state); !ok) return std::unexpected(std::move(ok).error());
  return state;
}

ArchiveResult<ArchiveState> read_archive2(std::span<const uint8_t> input) {
  // Tested before parsing, so oversized input costs nothing more. Input of exactly the limit,
  // 268435456 bytes, still passes.
  if (input.size() > kFormat2ByteLimit)
    return std::unexpected(invalid_archive("archive 2 byte limit exceeded"));
  auto parsed = parse_sections(input, kFormat2Magic);
  if (!parsed) return std::unexpected(std::move(parsed).error());
  // Only version 2.0 is read; a higher minor number is refused as well, not read on a best-effort
  // basis.
  if (parsed->major != 2 || parsed->minor != 0) {
    return std::unexpected(
        ArchiveError(ArchiveError::UnsupportedArchiveVersion{parsed->major, parsed->minor}));
  }
  std::optional<records::Metadata> metadata;
  std::optional<records::MoleculeState> molecule;
  std::optional<records::DerivedState> derived;
  std::set<uint16_t> seen;
  // Empty until the first known block has been decoded; from then on each known block must use the
  // same codec.
  std::optional<uint8_t> codec;
  for (const auto& block : parsed->sections) {
    // Runs ahead of the other tests, so a repeated kind is refused even when it is an unknown one
    // that would otherwise be skipped.
    if (!seen.insert(block.kind).second)
      return std::unexpected(ArchiveError(ArchiveError::DuplicateSection{block.kind}));
    // An unknown kind may be passed over only if it is not marked required. It is skipped before
    // the codec and version tests, so those do not bind it.
    if (block.kind < 1 || block.kind > 3) {
      if (block.required())
        return std::unexpected(ArchiveError(ArchiveError::UnknownRequiredSection{block.kind}));
      continue;
    }
    // The three known kinds must carry the required mark themselves; a known block without it is
    // refused even if its content would decode.
    if (!block.required()) return std::unexpected(invalid_archive("archive 2 required block flag absent"));
    if ((block.codec != 2 && block.codec != 3) || (codec && *codec != block.codec)) {
      return std::unexpected(invalid_archive("archive 2 block codec mismatch"));
    }
    if (block.version != 1) {
      return std::unexpected(
          ArchiveError(ArchiveError::UnsupportedSectionVersion{block.kind, block.version}));
    }
    // The loop goes by kind and not by position, so it takes the blocks in whatever order they
    // come; completeness is tested after it.
    if (block.kind == 1) {
      auto r = decode_block<records::Metadata>(block);
      if (!r) return std::unexpected(std::move(r).error());
      metadata = std::move(*r);
    } else if (block.kind == 2) {
      auto r = decode_block<records::MoleculeState>(block);
      if (!r) return std::unexpected(std::move(r).error());
      molecule = std::move(*r);
    } else {
      auto r = decode_block<records::DerivedState>(block);
      if (!r) return std::unexpected(std::move(r).error());
      derived = std::move(*r);
    }
    codec = block.codec;
  }
  // Must stay ahead of the next line. Metadata being present proves that a known block was decoded
  // and `codec` was set, so reading through it there is valid.
  if (!metadata) return std::unexpected(ArchiveError(ArchiveError::MissingRequiredSection{1}));
  const std::string_view expected_codec = *codec == 2 ? records::kStorageCodec : records::kWireCodec;
  // The metadata repeats in words what the block headers say in numbers. Its codec name has to
  // match the codec the blocks used, and its contract must be exactly 1.1.
  if (metadata->codec != expected_codec || metadata->contract_major != 1 || metadata->contract_minor != 1) {
    return std::unexpected(invalid_archive("archive 2 metadata disagrees with block contract"));
  }
  if (!molecule) return std::unexpected(ArchiveError(ArchiveError::MissingRequiredSection{2}));
  if (!derived) return std::unexpected(ArchiveError(ArchiveError::MissingRequiredSection{3}));
  return state_from_archive2(std::move(*molecule), std::move(*derived));
}

}  // namespace brevantis::archive
