// The atom-level fields: labels, values, radicals and atom properties.

#include <algorithm>
#include <map>

#include "model/properties/property_errors.hpp"
#include "model/properties/property_numeric.hpp"
#include "model/properties/property_string.hpp"
#include "smiles/cx/fields.hpp"
#include "smiles/cx/output.hpp"
#include "smiles/read/cleanup.hpp"

namespace brevantis::smiles::cx {

namespace {

std::string text_of(const model::properties::PropertyValue& v) {
  return model::properties::property_string::property_value_text(v);
}

// The sources are tried in a fixed order and the first that applies wins: the generic query label
// for any element, then for element 0 the "Pol" or "Mod" dummy label and the attachment point, and
// last the plain atom label. An empty string means the atom has no label.
std::expected<std::string, SmilesError> atom_label(const model::Atom& atom) {
  const auto& props = atom.properties.props;
  std::string out;
  if (const auto* generic = props.get("_QueryAtomGenericLabel")) {
    escape_cx_text(out, text_of(*generic), kAtomLabelSafe);
    return out + "_p";
  }
  const auto* label = props.get("atomLabel");
  // Real elements stop here, so a dummy label or attachment point stored on one has no effect on
  // its label.
  if (atom.element != 0) {
    if (label) escape_cx_text(out, text_of(*label), kAtomLabelSafe);
    return out;
  }
  if (const auto* dummy = props.get("dummyLabel")) {
    const std::string text = text_of(*dummy);
    if (text == "Pol" || text == "Mod") return text + "_p";
  }
  if (const auto* point = props.get("_fromAttchpt")) {
    auto n = model::properties::property_numeric::as_u32(*point);
    if (!n) return std::unexpected(SmilesError::WriterNumeric{std::move(n).error()});
    // A label naming the same point ("_AP01") is kept as it was read.
    const bool label_names_it = label && attachment_point(text_of(*label)) == static_cast<int32_t>(*n);
    // Only points 1 and 2 have a spelling here; any other number falls through to the plain label.
    if (*n == 1 && !label_names_it) return std::string("_AP1");
    if (*n == 2 && !label_names_it) return std::string("_AP2");
  }
  if (label) escape_cx_text(out, text_of(*label), kAtomLabelSafe);
  return out;
}

// Names that are not repeated as atom properties; the labels and molfile values among them have
// fields of their own.
constexpr std::string_view kNeverAtomProps[] = {"atomLabel",       "molParity",     "molFileValue",
                                                "molRxnExachg",    "molStereoCare", "molAtomMapNumber",
                                                "molInversionFlag"};

}  // namespace

// Entries are matched to atoms by place, so unlabelled atoms still take their separator: three
// atoms with only the middle one labelled "R1" give ";R1;".
std::expected<std::string, SmilesError> write_atom_labels(const model::TopologyBlock& topology,
                                                          std::span<const size_t> atom_order) {
  std::string out;
  bool any = false;
  for (size_t k = 0; k < atom_order.size(); ++k) {
    if (k) out += ';';
    auto label = atom_label(topology.atoms()[atom_order[k]]);
    if (!label) return std::unexpected(std::move(label).error());
    any = any || !label->empty();
    out += *label;
  }
  // Without labels the text would be bare separators such as ";;", which is not empty, so the flag
  // decides instead.
  return any ? out : std::string();
}

// Does not check whether an atom has a value; without any, the result is bare separators, so the
// caller tests for the property first.
std::expected<std::string, SmilesError> write_atom_values(const model::TopologyBlock& topology,
                                                          std::span<const size_t> atom_order) {
  std::string out;
  for (size_t k = 0; k < atom_order.size(); ++k) {
    if (k) out += ';';
    if (const auto* v = topology.atoms()[atom_order[k]].properties.props.get("molFileValue"))
      escape_cx_text(out, text_of(*v), kAtomValueSafe);
  }
  return out;
}

// Numbers are places in the written order, not atom indices. One electron at places 0 and 2 and
// two at place 4 give "^1:0,2,^2:4".
std::string write_radicals(const model::TopologyBlock& topology, std::span<const size_t> atom_order) {
  std::map<int, std::vector<size_t>> groups;
  for (size_t k = 0; k < atom_order.size(); ++k) {
    const int r = topology.atoms()[atom_order[k]].properties.radical_electrons;
    // Zero and counts above three have no code below and are left out; the sorted map fixes the
    // order of the groups.
    if (r > 0 && r < 4) groups[r].push_back(k);
  }
  std::string out;
  for (const auto& [r, positions] : groups) {
    out += r == 1 ? "^1:" : r == 2 ? "^2:" : "^5:";
    for (const size_t k : positions) out += std::to_string(k) + ",";
  }
  // Each number brings its own comma, which also separates the groups, so only the last one has to
  // go.
  if (!out.empty()) out.pop_back();
  return out;
}

std::expected<std::string, SmilesError> write_atom_properties(const model::TopologyBlock& topology,
                                                              std::span<const size_t> atom_order) {
  std::string out;
  for (size_t k = 0; k < atom_order.size(); ++k) {
    const size_t a = atom_order[k];
    if (a >= topology.atom_count()) {
      return std::unexpected(SmilesError::CxAtomPropertyAtomOutOfRange{AtomId(a), topology.atom_count()});
    }
    const auto& atom = topology.atoms()[a];
    const auto& props = atom.properties.props;
    // An attachment point is already stated by its label, so its dummyLabel is skipped below.
    const bool attachment = atom.element == 0 && props.contains("_fromAttchpt");
    auto entries = props.user_entries();
    if (!entries) {
      return std::unexpected(SmilesError::WriterPropertyList{
          AtomId(a), model::properties::to_atom_property_error(
                         model::properties::PropertyError::ComputedListKind{entries.error()})});
    }
    for (const auto& [key, value] : *entries) {
      const std::string_view name = key->view();
      // A leading underscore marks names that are kept out of the written text.
      if (name.starts_with('_')) continue;
      if (std::find(std::begin(kNeverAtomProps), std::end(kNeverAtomProps), name) !=
          std::end(kNeverAtomProps))
        continue;
      const std::string text = text_of(*value);
      if (name == "dummyLabel" && (attachment || text == "*" || text == "Pol" || text == "Mod")) continue;
      // The prefix goes before the first entry only, so two entries read
      // "atomProp:0.name.value:2.name.value".
      out += out.empty() ? "atomProp" : "";
      out += ":" + std::to_string(k) + ".";
      // Name and value are escaped with separate safe sets, as the dots and colons around them
      // delimit the entry.
      escape_cx_text(out, name, kPropertyNameSafe);
      out += '.';
      escape_cx_text(out, text, kLabelSafe);
    }
  }
  return out;
}

}  // namespace brevantis::smiles::cx
