#include "formats/mol_write/mol_block.hpp"

#include <fmt/format.h>

#include "formats/mol_write/mol_lines.hpp"
#include "formats/mol_write/v2000.hpp"
#include "formats/mol_write/v3000.hpp"
#include "formats/sdf/property_lists.hpp"
#include "scratch/scratch_lease.hpp"

namespace brevantis::formats::mol_write {
namespace {

// The lists of the last prepared block, kept per thread: the next block's
// copy of its molecule, its points and its aromatic bond flags are written
// into them instead of into new ones.
struct KeptTopology {
  PreparedTopology::Storage rows;
  std::vector<std::array<double, 3>> points;
  std::vector<uint8_t> aromatic_bonds;

  size_t held_bytes() const {
    return rows.block.atoms().capacity() * sizeof(model::Atom) +
           rows.block.bonds().capacity() * sizeof(model::Bond) + rows.bonds.capacity() * sizeof(model::Bond) +
           points.capacity() * sizeof(points[0]) + aromatic_bonds.capacity();
  }
};

// Prepares the molecule into a block that starts from the thread's kept
// lists, runs `write` on it, and keeps its lists again.
template <class Write>
std::expected<void, MolWriteError> write_prepared(const MolWriteSource& source,
                                                  const MolBlockWriteParams& params,
                                                  const CoordinateRequest& request, Write&& write) {
  ScratchLease<KeptTopology> lease(source.topology->atom_count());
  KeptTopology& kept = lease.get();
  PreparedMolBlock mol;
  mol.topology = PreparedTopology(std::move(kept.rows));
  mol.point_storage = std::move(kept.points);
  mol.aromatic_bonds = std::move(kept.aromatic_bonds);
  BV_TRY(prepare_molecule_into(mol, source, params.include_stereo, params.kekulize, request));
  BV_TRY(write(mol));
  kept.rows = std::move(mol.topology).release();
  kept.points = mol.points ? std::move(*mol.points) : std::move(mol.point_storage);
  kept.aromatic_bonds = std::move(mol.aromatic_bonds);
  return {};
}

bool needs_v3000(const PreparedMolBlock& mol) {
  for (const model::Bond& bond : mol.topology.bonds()) {
    if (bond.order == model::BondOrder::Dative) return true;
  }
  return mol.topology.atom_count() > 999 || mol.topology.bond_count() > 999 ||
         mol.topology.substance_groups().size() > 999 || !mol.topology.stereo_groups().empty() ||
         mol.taken_point_facts.exceed_v2000;
}

// A value ends at the first empty line and a record at a line that begins
// with "$$$$", so neither may occur inside a value; a leading or trailing
// line feed would be an empty line too, and the reader takes a carriage
// return off the end of every line.
bool value_reads_back(std::string_view value) {
  if (value.empty()) return true;
  if (value.front() == '\n' || value.back() == '\n') return false;
  size_t start = 0;
  while (start <= value.size()) {
    size_t end = value.find('\n', start);
    if (end == std::string_view::npos) end = value.size();
    const std::string_view line = value.substr(start, end - start);
    if (line.empty() || line.back() == '\r' || begins_record_end(line)) return false;
    start = end + 1;
  }
  return true;
}

// A header without a name reads as no item at all, and one with a line break
// or a '>' in its name reads another name.
bool name_reads_back(std::string_view name) {
  return !name.empty() && name.find_first_of("\n\r>") == std::string_view::npos;
}

using DataItem = std::pair<model::properties::PropertyText, model::properties::PropertyText>;

const model::properties::SdfPropertyList* kept_list(const DataItemRows& rows,
                                                    const sdf::PropertyListName& list) {
  for (const model::properties::SdfPropertyList& kept : rows.lists) {
    if (kept.target == list.target && kept.name.view() == list.property) return &kept;
  }
  return nullptr;
}

// Whether a later item fills the same list, and so overrides this one.
bool overridden(std::span<const DataItem> items, size_t i, const sdf::PropertyListName& list) {
  for (size_t j = i + 1; j < items.size(); ++j) {
    const auto later = sdf::property_list_name(items[j].first.view());
    if (later && later->target == list.target && later->property == list.property) return true;
  }
  return false;
}

// How item `i` is written when it holds a property list that the molecule
// keeps: the list follows the molecule through edits, the item's text does
// not, so a text that no longer reads as the kept list (rows added, removed
// or renumbered) is spelled anew from the list. An earlier item of the same
// list, which the later one overrides, need only still read: when its rows
// changed it is spelled as missing throughout. A list over no rows has no
// text that reads, and carries nothing: its item is left out.
struct ItemText {
  enum class Kind { Stored, Rebuilt, Dropped } kind = Kind::Stored;
  std::string text;
};

std::expected<ItemText, MolWriteError> item_text(std::span<const DataItem> items, size_t i,
                                                 const DataItemRows& rows) {
  const auto& [name, value] = items[i];
  const std::optional<sdf::PropertyListName> list = sdf::property_list_name(name.view());
  if (!list) return ItemText{};
  const model::properties::SdfPropertyList* kept = kept_list(rows, *list);
  if (kept == nullptr) return ItemText{};
  const size_t n = list->target == model::properties::SdfPropertyListTarget::Atom ? rows.atoms : rows.bonds;
  const sdf::PropertyListEntries read = sdf::read_property_list_entries(list->kind, value.view(), n);
  const bool later_one_reads = overridden(items, i, *list);
  if (read.fits && (later_one_reads || read.values == kept->values)) return ItemText{};
  if (n == 0) return ItemText{ItemText::Kind::Dropped, {}};
  std::optional<std::string> text;
  if (later_one_reads) {
    const std::vector<std::optional<model::properties::PropertyValue>> missing(n);
    text = sdf::write_property_list_entries(list->kind, missing);
  } else if (kept->values.size() == n) {
    text = sdf::write_property_list_entries(list->kind, kept->values);
  }
  if (!text) {
    return std::unexpected(
        MolWriteError::Value{fmt::format("property list of data item {:?} cannot be written", name.bytes)});
  }
  return ItemText{ItemText::Kind::Rebuilt, std::move(*text)};
}

DataItemRows data_item_rows(const MolWriteSource& source) {
  if (source.properties == nullptr || source.properties->sdf_property_lists.empty() ||
      source.topology == nullptr)
    return {};
  return {source.properties->sdf_property_lists, source.topology->atom_count(),
          source.topology->bond_count()};
}

}  // namespace

std::expected<std::string, MolWriteError> write_auto_block(const MolWriteSource& source,
                                                           const CoordinateRequest& request,
                                                           const MolBlockWriteParams& params) {
  std::string out;
  BV_TRY(write_prepared(source, params, request, [&](const PreparedMolBlock& mol) {
    // The facts gathered as the points were taken serve the choice of form
    // and the V2000 block's test of them.
    return needs_v3000(mol) ? write_v3000_block(out, mol, params.precision) : write_v2000_block(out, mol);
  }));
  return out;
}

std::expected<std::string, MolWriteError> write_mol_block(const MolWriteSource& source,
                                                          const MolBlockWriteParams& params) {
  const CoordinateRequest request = CoordinateRequest::from_params(params);
  if (params.format != SdfFormat::V3000) return write_auto_block(source, request, params);
  std::string out;
  BV_TRY(write_prepared(source, params, request, [&](const PreparedMolBlock& mol) {
    return write_v3000_block(out, mol, params.precision);
  }));
  return out;
}

std::expected<void, MolWriteError> append_sdf_data_items(std::string& block, std::span<const DataItem> items,
                                                         const DataItemRows& rows) {
  // Most molecules keep no property list, and every item is then written as
  // stored.
  std::vector<ItemText> texts;
  if (!rows.lists.empty()) texts.reserve(items.size());
  for (size_t i = 0; i < items.size(); ++i) {
    const auto& [name, value] = items[i];
    if (!name_reads_back(name.view())) {
      return std::unexpected(
          MolWriteError::Value{fmt::format("data item name {:?} cannot be written", name.bytes)});
    }
    if (!rows.lists.empty()) texts.push_back(BV_TRY(item_text(items, i, rows)));
    const std::string_view text =
        texts.empty() || texts.back().kind == ItemText::Kind::Stored ? value.view() : texts.back().text;
    if (!value_reads_back(text)) {
      return std::unexpected(
          MolWriteError::Value{fmt::format("value of data item {:?} cannot be written", name.bytes)});
    }
  }
  for (size_t i = 0; i < items.size(); ++i) {
    const auto& [name, value] = items[i];
    if (!texts.empty() && texts[i].kind == ItemText::Kind::Dropped) continue;
    block += ">  <";
    block += name.bytes;
    block += ">  \n";
    block += texts.empty() || texts[i].kind == ItemText::Kind::Stored ? value.view() : texts[i].text;
    block += "\n\n";
  }
  block += "$$$$\n";
  return {};
}

std::expected<std::string, MolWriteError> write_sdf_record(const MolWriteSource& source,
                                                           const MolBlockWriteParams& params) {
  std::string out = BV_TRY(write_mol_block(source, params));
  if (source.properties != nullptr) {
    BV_TRY(append_sdf_data_items(out, source.properties->sdf_data_fields, data_item_rows(source)));
  } else {
    BV_TRY(append_sdf_data_items(out, {}));
  }
  return out;
}

namespace {

std::expected<std::string, MolWriteError> write_with_request(const MolWriteSource& source,
                                                             const CoordinateRequest& request,
                                                             const MolBlockWriteParams& params) {
  std::string out;
  if (params.format == SdfFormat::V3000) {
    BV_TRY(write_prepared(source, params, request, [&](const PreparedMolBlock& mol) {
      return write_v3000_block(out, mol, params.precision);
    }));
  } else {
    out = BV_TRY(write_auto_block(source, request, params));
  }
  if (source.properties != nullptr) {
    BV_TRY(append_sdf_data_items(out, source.properties->sdf_data_fields, data_item_rows(source)));
  } else {
    BV_TRY(append_sdf_data_items(out, {}));
  }
  return out;
}

}  // namespace

std::expected<std::string, MolWriteError> write_sdf_2d_record(const MolWriteSource& source,
                                                              const MolBlockWriteParams& params) {
  MolBlockWriteParams flat = params;
  flat.force_2d = true;
  CoordinateRequest request{CoordinateRequest::Mode::None, std::nullopt};
  if (flat.include_coordinates) {
    if (flat.coordinate_selection.kind == MolCoordinateSelection::Kind::ThreeD) {
      return std::unexpected(MolWriteError::CoordinateDimensionMismatch{});
    }
    request.mode = CoordinateRequest::Mode::TwoD;
    if (flat.coordinate_selection.kind == MolCoordinateSelection::Kind::TwoD) {
      request.id = flat.coordinate_selection.id;
    } else if (source.coordinates == nullptr || source.coordinates->conformers_2d.empty()) {
      // 3D conformers do not count: the record is drawn from a layout made
      // for it, which the source never receives.
      const model::CoordinateBlock laid_out = BV_TRY(with_generated_layout(source));
      MolWriteSource drawn = source;
      drawn.coordinates = &laid_out;
      drawn.allow_2d_generation = true;
      return write_with_request(drawn, request, flat);
    }
  }
  return write_with_request(source, request, flat);
}

std::expected<std::string, MolWriteError> write_sdf_3d_record(const MolWriteSource& source,
                                                              const MolBlockWriteParams& params) {
  CoordinateRequest request{CoordinateRequest::Mode::None, std::nullopt};
  if (params.include_coordinates) {
    if (params.coordinate_selection.kind == MolCoordinateSelection::Kind::TwoD) {
      return std::unexpected(MolWriteError::CoordinateDimensionMismatch{});
    }
    request.mode = CoordinateRequest::Mode::ThreeD;
    if (params.coordinate_selection.kind == MolCoordinateSelection::Kind::ThreeD) {
      request.id = params.coordinate_selection.id;
    }
  }
  return write_with_request(source, request, params);
}

}  // namespace brevantis::formats::mol_write
