#include <string>

#include "bio/cid.hpp"
#include "bio/decimal.hpp"
#include "elements/element.hpp"

namespace brevantis::bio {
namespace {

// A bounded number with its insertion code spelled out, so that it reads
// back as written: "12." no code, "12.A" that code, "12.*" any code.
void write_bound(std::string& out, const CidSeqBound& bound) {
  if (!bound.bounded()) return;
  out += std::to_string(bound.seq_num);
  out += '.';
  if (bound.icode != ' ') out += static_cast<char>(bound.icode);
}

// An open start is written only when something must stand before what
// follows: a letter code it keeps, or the "-" of an end (a bare "-" would
// read as a negative number).
void write_open_start(std::string& out, const CidSeqBound& start, bool end_follows) {
  const bool letter = start.icode != '*' && start.icode != ' ';
  if (!letter && !end_follows) return;
  out += '*';
  if (letter) {
    out += '.';
    out += static_cast<char>(start.icode);
  }
}

std::string_view element_text(size_t z) {
  if (z == 0) return "X";
  if (z == 119) return "D";
  return elements::kElementSymbols[z];
}

// The shorter of the two listings: the set entries, or "!" and the unset
// ones. A table with every entry alike has no listing; it is written as
// the two words that make it, so that it reads back.
void write_elements(std::string& out, const std::array<bool, 120>& table) {
  size_t set = 0;
  for (bool b : table) set += b ? 1 : 0;
  if (set == 0) {
    out += "[!metals,nonmetals]";
    return;
  }
  if (set == table.size()) {
    out += "[metals,nonmetals]";
    return;
  }
  const bool inverted = set > 64;
  out += inverted ? "[!" : "[";
  for (size_t z = 0; z < table.size(); ++z) {
    if (table[z] == inverted) continue;
    out += element_text(z);
    out += ',';
  }
  out.back() = ']';
}

char comparison_text(int32_t comparison) { return comparison < 0 ? '<' : comparison == 0 ? '=' : '>'; }

}  // namespace

std::string write_cid_list(const CidList& list) {
  if (list.all) return "*";
  return list.negate ? "!" + list.text : list.text;
}

std::string BioSelection::to_cid() const {
  std::string out = "/";
  if (model != 0) out += std::to_string(model);
  out += '/';
  out += write_cid_list(chains);
  out += '/';
  const bool range = (residue_start.bounded() || residue_end.bounded()) && !(residue_start == residue_end);
  if (residue_start.bounded()) {
    write_bound(out, residue_start);
  } else {
    write_open_start(out, residue_start, range);
  }
  if (!residue_names.all) out += "(" + write_cid_list(residue_names) + ")";
  if (range) {
    out += '-';
    write_bound(out, residue_end);
  }
  out += '/';
  if (!atom_names.all) out += write_cid_list(atom_names);
  if (elements) write_elements(out, *elements);
  if (!altlocs.all) out += ":" + write_cid_list(altlocs);
  if (!entity_types.all) out += ";" + write_cid_list(entity_types);
  for (const CidCondition& c : conditions) {
    out += ';';
    out += static_cast<char>(c.property);
    out += comparison_text(c.comparison);
    out += cif::write_float_general(c.value, 9);
  }
  return out;
}

}  // namespace brevantis::bio
