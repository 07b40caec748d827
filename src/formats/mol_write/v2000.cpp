#include "formats/mol_write/v2000.hpp"

#include <fmt/format.h>

#include <cmath>

#include "formats/mol_write/mol_lines.hpp"
#include "model/properties/property_numeric.hpp"

namespace brevantis::formats::mol_write {
namespace {

using model::BondDirection;
using model::BondOrder;
using stereo::wedges::BondWedgeState;

int v2000_stereo(const PreparedMolBlock& mol, const model::Bond& bond, const BondWedgeState& state) {
  switch (state.direction) {
    case BondDirection::BeginWedge:
      return 1;
    case BondDirection::BeginDash:
      return 6;
    case BondDirection::EitherDouble:
      return mol.was_aromatic(bond.id) ? 0 : 3;
    case BondDirection::Unknown:
      return 4;
    default:
      return 0;
  }
}

std::expected<void, MolWriteError> write_atom_line(std::string& out, const PreparedMolBlock& mol, size_t i,
                                                   int32_t parity) {
  const model::Atom& atom = mol.topology.atoms()[i];
  const size_t start = out.size();
  for (int k = 0; k < 3; ++k) {
    const double v = mol.points ? (*mol.points)[i][k] : 0.0;
    append_real(out, v, 10, 4);
  }
  out += ' ';
  out += BV_TRY(atom_symbol(atom, true));
  out += " 0  0";
  append_int(out, parity, 3);
  out += "  0  0";
  append_int(out, BV_TRY(valence_field(mol, i)), 3);
  out += "  0";
  auto role = atom_i32_property(atom, "molRxnRole");
  if (!role) return std::unexpected(MolWriteError::Detached{std::move(role).error()});
  BV_TRY(append_fixed_int(out, *role, 3, "reaction role"));
  auto component = atom_i32_property(atom, "molRxnComponent");
  if (!component) return std::unexpected(MolWriteError::Detached{std::move(component).error()});
  BV_TRY(append_fixed_int(out, *component, 3, "reaction component"));
  BV_TRY(append_fixed_int(out, atom.properties.atom_map.value_or(0), 3, "atom map number"));
  out += "  0  0";
  if (out.size() - start > 127) {
    return std::unexpected(
        MolWriteError::Value{fmt::format("atom line {} is wider than 127 columns", i + 1)});
  }
  out += '\n';
  return {};
}

std::expected<void, MolWriteError> write_atom_block_properties(std::string& out,
                                                               const PreparedMolBlock& mol) {
  const auto& atoms = mol.topology.atoms();
  std::vector<std::pair<size_t, int64_t>> pairs;
  for (const model::Atom& atom : atoms) {
    if (atom.properties.formal_charge != 0) pairs.emplace_back(atom.id.value, atom.properties.formal_charge);
  }
  BV_TRY(write_count_value_lines(out, "CHG", pairs));
  pairs.clear();
  for (size_t i = 0; i < atoms.size(); ++i) {
    if (const auto code = radical_code(mol, i)) pairs.emplace_back(i, *code);
  }
  BV_TRY(write_count_value_lines(out, "RAD", pairs));
  pairs.clear();
  for (const model::Atom& atom : atoms) {
    if (!atom.properties.isotope) continue;
    if (atom.element == 0 && atom.properties.props.contains("_MolFileRLabel")) continue;
    pairs.emplace_back(atom.id.value, *atom.properties.isotope);
  }
  BV_TRY(write_count_value_lines(out, "ISO", pairs));

  std::vector<std::pair<size_t, uint32_t>> rlabels;
  for (const model::Atom& atom : atoms) {
    const model::properties::PropertyValue* label = atom.properties.props.get("_MolFileRLabel");
    if (label == nullptr) continue;
    auto value = model::properties::property_numeric::as_u32(*label);
    if (!value) return std::unexpected(MolWriteError::UnsignedProperty{std::move(value).error()});
    rlabels.emplace_back(atom.id.value, *value);
  }
  if (!rlabels.empty()) {
    out += "M  RGP";
    BV_TRY(append_fixed_int(out, static_cast<int64_t>(rlabels.size()), 3, "R-group count"));
    for (const auto& [i, label] : rlabels) {
      out += ' ';
      append_int(out, static_cast<int64_t>(i + 1), 3);
      out += ' ';
      BV_TRY(append_fixed_int(out, label, 3, "R-group label"));
    }
    out += '\n';
  }
  for (const model::Atom& atom : atoms) {
    const model::properties::PropertyValue* value = atom.properties.props.get("molFileValue");
    if (value == nullptr) continue;
    std::string text = property_text(*value);
    BV_TRY(check_one_line(text, "atom value"));
    out += "V  ";
    append_int(out, static_cast<int64_t>(atom.id.value + 1), 3);
    out += ' ';
    out += text;
    out += '\n';
  }
  for (const model::Atom& atom : atoms) {
    const model::properties::PropertyValue* alias = atom.properties.props.get("molFileAlias");
    if (alias == nullptr) continue;
    std::string text = property_text(*alias);
    if (text.empty()) continue;
    BV_TRY(check_one_line(text, "atom alias"));
    out += "A  ";
    append_int(out, static_cast<int64_t>(atom.id.value + 1), 3);
    out += '\n';
    out += text;
    out += '\n';
  }
  return {};
}

std::expected<void, MolWriteError> write_zero_order_lines(std::string& out, const PreparedMolBlock& mol) {
  std::vector<std::pair<size_t, int64_t>> bonds;
  std::vector<bool> ends(mol.topology.atom_count(), false);
  for (const model::Bond& bond : mol.topology.bonds()) {
    if (bond.order != BondOrder::Zero && !bond.properties.contains("_ZBO")) continue;
    bonds.emplace_back(bond.id.value, 0);
    ends[bond.begin.value] = true;
    ends[bond.end.value] = true;
  }
  if (bonds.empty()) return {};
  BV_TRY(write_count_value_lines(out, "ZBO", bonds));
  std::vector<std::pair<size_t, int64_t>> hydrogens;
  std::vector<std::pair<size_t, int64_t>> charges;
  for (size_t i = 0; i < ends.size(); ++i) {
    if (!ends[i]) continue;
    const model::Atom& atom = mol.topology.atoms()[i];
    const int64_t h = hydrogen_count(mol, i);
    hydrogens.emplace_back(i, h);
    if (atom.properties.formal_charge != 0) charges.emplace_back(i, atom.properties.formal_charge);
  }
  BV_TRY(write_count_value_lines(out, "HYD", hydrogens));
  BV_TRY(write_count_value_lines(out, "ZCH", charges));
  return {};
}

}  // namespace

std::expected<void, MolWriteError> write_count_value_lines(
    std::string& out, std::string_view tag, std::span<const std::pair<size_t, int64_t>> pairs) {
  for (size_t first = 0; first < pairs.size(); first += 8) {
    const size_t count = std::min<size_t>(8, pairs.size() - first);
    out += "M  ";
    out += tag;
    append_int(out, static_cast<int64_t>(count), 3);
    for (size_t k = first; k < first + count; ++k) {
      out += ' ';
      append_int(out, static_cast<int64_t>(pairs[k].first + 1), 3);
      out += ' ';
      BV_TRY(append_fixed_int(out, pairs[k].second, 3, tag));
    }
    out += '\n';
  }
  return {};
}

std::expected<void, MolWriteError> write_v2000_block(std::string& out, const PreparedMolBlock& mol) {
  const auto states = BV_TRY(bond_wedge_states(mol));
  const uint32_t chiral = BV_TRY(chiral_flag(*mol.properties));
  auto sgroups = write_v2000_sgroup_lines(mol.topology);
  if (!sgroups) return std::unexpected(MolWriteError::Detached{std::move(sgroups).error()});
  BV_TRY(check_finite_points(mol));
  // Atom lines take 70 bytes and bond lines 13: one allocation for most blocks.
  out.reserve(out.size() + 160 + 70 * mol.topology.atom_count() + 13 * mol.topology.bond_count() +
              sgroups->size());
  BV_TRY(append_header(out, mol));
  append_int(out, static_cast<int64_t>(mol.topology.atom_count()), 3);
  append_int(out, static_cast<int64_t>(mol.topology.bond_count()), 3);
  out += "  0";
  append_int(out, static_cast<int64_t>(mol.topology.substance_groups().size()), 3);
  BV_TRY(append_fixed_int(out, chiral, 3, "chiral flag"));
  out += "  0  0  0  0  0999 V2000\n";

  const std::vector<int32_t> parities = atom_parities(mol);
  for (size_t i = 0; i < mol.topology.atom_count(); ++i) BV_TRY(write_atom_line(out, mol, i, parities[i]));
  for (const model::Bond& bond : mol.topology.bonds()) {
    const BondWedgeState& state = states[bond.id.value];
    const bool swap = state.reversed;
    append_int(out, static_cast<int64_t>((swap ? bond.end : bond.begin).value + 1), 3);
    append_int(out, static_cast<int64_t>((swap ? bond.begin : bond.end).value + 1), 3);
    append_int(out, bond_type(bond, false), 3);
    out += ' ';
    append_int(out, v2000_stereo(mol, bond, state), 2);
    out += '\n';
  }
  BV_TRY(write_atom_block_properties(out, mol));
  BV_TRY(write_zero_order_lines(out, mol));
  for (const model::Atom& atom : mol.topology.atoms()) {
    const model::properties::PropertyValue* pxa = atom.properties.props.get("_MolFile_PXA");
    if (pxa == nullptr) continue;
    std::string text = property_text(*pxa);
    BV_TRY(check_one_line(text, "PXA text"));
    out += "M  PXA ";
    append_int(out, static_cast<int64_t>(atom.id.value + 1), 3);
    out += text;
    out += '\n';
  }
  out += *sgroups;
  out += "M  END\n";
  return {};
}

}  // namespace brevantis::formats::mol_write
