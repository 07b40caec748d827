/*
 * Reads the V3000 part of a molfile into a molecule record. One loop pulls lines from the cursor
 * and hands those inside the atom and bond blocks to readers that split them into words and append
 * one entry each. The first error is passed straight up, leaving whatever was already appended in
 * the record. Once the lines are used up or the end mark is met, the entries are checked against
 * the declared counts, which expects a record that starts without atoms or bonds.
 */
#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "avalon/mol_reader.hpp"

namespace brevantis::avalon::molfile {
namespace {

using std::string_view_literals::operator""sv;

// Reference mass for a symbol, subtracted from a MASS= value to get the stored difference.
struct AverageMass {
  std::string_view symbol;
  float mass;
};

// The values decide how differences round, so replacing one with a newer figure can change the
// result for the same input. The search takes the first row with a matching symbol. D has its own
// row, and R has mass 0, so its difference is the given mass itself.
constexpr AverageMass kAverageMasses[] = {
    {"C", 12.01115f}, {"N", 14.0067f}, {"O", 15.9994f},  {"H", 1.00797f}, {"He", 4.0026f},  {"Li", 6.939f},
    {"Be", 9.0122f},  {"B", 10.811f},  {"F", 18.9984f},  {"Ne", 20.183f}, {"Na", 22.9898f}, {"Mg", 24.312f},
    {"Al", 26.9815f}, {"Si", 28.086f}, {"P", 30.9738f},  {"S", 32.064f},  {"Cl", 35.453f},  {"Ar", 39.948f},
    {"K", 39.102f},   {"Ca", 40.08f},  {"Sc", 44.956f},  {"Ti", 47.9f},   {"V", 50.942f},   {"Cr", 51.996f},
    {"Mn", 54.938f},  {"Fe", 55.847f}, {"Co", 58.9332f}, {"Ni", 58.71f},  {"Cu", 63.546f},  {"Zn", 65.37f},
    {"Ga", 69.72f},   {"Ge", 72.59f},  {"As", 74.9216f}, {"Se", 78.96f},  {"Br", 79.904f},  {"Kr", 83.8f},
    {"Rb", 85.47f},   {"Sr", 87.62f},  {"Y", 88.905f},   {"Zr", 91.22f},  {"Nb", 92.906f},  {"Mo", 95.94f},
    {"Tc", 98.9062f}, {"Ru", 101.07f}, {"Rh", 102.905f}, {"Pd", 106.4f},  {"Ag", 107.868f}, {"Cd", 112.4f},
    {"In", 114.82f},  {"Sn", 118.69f}, {"Sb", 121.75f},  {"Te", 127.6f},  {"I", 126.9044f}, {"Xe", 131.3f},
    {"Cs", 132.905f}, {"Ba", 137.33f}, {"La", 138.91f},  {"Ce", 140.12f}, {"Pr", 140.907f}, {"Nd", 144.24f},
    {"Pm", 145.0f},   {"Sm", 150.35f}, {"Eu", 151.96f},  {"Gd", 157.25f}, {"Tb", 158.924f}, {"Dy", 162.5f},
    {"Ho", 164.93f},  {"Er", 167.26f}, {"Tm", 168.934f}, {"Yb", 173.04f}, {"Lu", 174.97f},  {"Hf", 178.49f},
    {"Ta", 180.948f}, {"W", 183.85f},  {"Re", 186.2f},   {"Os", 190.2f},  {"Ir", 192.2f},   {"Pt", 195.09f},
    {"Au", 196.967f}, {"Hg", 200.59f}, {"Tl", 204.37f},  {"Pb", 207.19f}, {"Bi", 208.98f},  {"Po", 209.0f},
    {"At", 210.0f},   {"Rn", 222.0f},  {"Fr", 223.0f},   {"Ra", 226.03f}, {"Ac", 227.0f},   {"Th", 232.038f},
    {"Pa", 231.04f},  {"U", 238.03f},  {"Np", 237.05f},  {"Pu", 244.0f},  {"Am", 243.0f},   {"Cm", 247.0f},
    {"Bk", 247.0f},   {"Cf", 251.0f},  {"Es", 254.0f},   {"Fm", 257.0f},  {"Md", 258.0f},   {"No", 259.0f},
    {"Lr", 260.0f},   {"D", 2.014f},   {"R", 0.0f},
};
// Catches a row dropped or added by accident.
static_assert(std::size(kAverageMasses) == 105);

constexpr std::string_view kEndOfBlock = "unexpected end of MolBlock";

// Spelled out because isspace depends on the locale and is undefined for negative char values.
bool space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

// Words are split at every blank; double quotes have no meaning here.
std::vector<std::string_view> split(std::string_view s) {
  // The words are views into the line, so they must be used before its text goes away.
  std::vector<std::string_view> out;
  size_t i = 0;
  while (i < s.size()) {
    while (i < s.size() && space(s[i])) ++i;
    const size_t start = i;
    while (i < s.size() && !space(s[i])) ++i;
    if (i > start) out.push_back(s.substr(start, i - start));
  }
  return out;
}

std::vector<std::string_view> v3000_words(std::string_view line) {
  // A line without the prefix yields no words, which the atom and bond readers then report as too
  // few arguments.
  if (line.substr(0, 7) != "M  V30 ") return {};
  return split(line.substr(7));
}

std::unexpected<std::string> fail(std::string_view message) { return std::unexpected(std::string(message)); }

// Stores the value only on success; after an error the field keeps what it had.
template <class T>
Status set_from(std::expected<T, std::string> value, T& field) {
  if (!value) return std::unexpected(std::move(value.error()));
  field = *value;
  return {};
}

// Ties a property prefix to the integer field it fills; `name` goes to the parser as the label of
// the value.
struct AtomKey {
  std::string_view prefix;
  int32_t AvalonAtom::*field;
  std::string_view name;
};
// Each prefix includes its equals sign, so a longer key that merely starts alike does not match.
// MASS= is handled apart because it is a real number and needs the atom's symbol.
constexpr AtomKey kAtomKeys[] = {
    {"CHG=", &AvalonAtom::charge, "V3000 atom charge"},
    {"RAD=", &AvalonAtom::radical, "V3000 atom radical"},
    {"HCOUNT=", &AvalonAtom::query_h_count, "V3000 atom HCOUNT"},
    {"CFG=", &AvalonAtom::stereo_parity, "V3000 atom CFG"},
    {"VAL=", &AvalonAtom::valence, "V3000 atom VAL"},
    {"SUBST=", &AvalonAtom::subst_count, "V3000 atom SUBST"},
};

Status read_atom(std::string_view line, AvalonMolecule& m) {
  const auto w = v3000_words(line);
  // The six required words are index, symbol, x, y, z and mapping. The index is not read: an
  // atom's number is its place in the order of reading.
  if (w.size() < 6) return fail("incorrect number of arguments on V3000 atom line");
  if (w[1].size() > 99) return fail("V3000 atom symbol exceeds Avalon's source buffer capacity");
  // At most ten property words, positions 6 to 15, are looked at; later ones are ignored. The
  // length limit below covers unknown keys too.
  const size_t last = std::min<size_t>(w.size(), 16);
  for (size_t i = 6; i < last; ++i) {
    if (w[i].size() >= 20) return fail("V3000 atom property exceeds Avalon's source buffer capacity");
  }
  AvalonAtom a;
  const std::string_view symbol = w[1];
  // Up to three characters are kept as they stand. Longer words are either a bracketed list or
  // become Unk.
  if (symbol.size() < 4) {
    a.atom_symbol = std::string(symbol);
  } else if (const size_t open = symbol.find('['), close = symbol.find(']');
             open != std::string_view::npos && close != std::string_view::npos && close > open) {
    // For "NOT[N,O]" the brackets sit at 3 and 7, so 7 - 3 - 1 = 3 characters remain: "N,O".
    const std::string_view inner = symbol.substr(open + 1, close - open - 1);
    if (inner.size() > 80) return fail("V3000 atom list exceeds Avalon's symbol-list capacity");
    AvalonSymbolList list;
    list.symbols = std::string(inner);
    // The atom itself is appended at the end of this function, so its 1-based number is the
    // current count plus one.
    list.atom =
        static_cast<int32_t>(std::min<size_t>(m.atoms.size() + 1, std::numeric_limits<int32_t>::max()));
    list.inclusive = symbol.substr(0, 3) != "NOT";
    m.symbol_lists.push_back(std::move(list));
    // The symbol L is what sends color_class to the symbol lists.
    a.atom_symbol = "L";
  } else {
    a.atom_symbol = "Unk";
  }
  if (auto s = set_from(parse_real(w[2], "V3000 atom x"), a.x); !s) return s;
  if (auto s = set_from(parse_real(w[3], "V3000 atom y"), a.y); !s) return s;
  if (auto s = set_from(parse_real(w[4], "V3000 atom z"), a.z); !s) return s;
  if (auto s = set_from(parse_int_strict(w[5], "V3000 atom mapping"), a.mapping); !s) return s;
  for (size_t i = 6; i < last; ++i) {
    const std::string_view word = w[i];
    if (word.size() < 4) continue;
    if (word.substr(0, 5) == "MASS=") {
      float mass = 0;
      if (auto s = set_from(parse_real(word.substr(5), "V3000 atom MASS"), mass); !s) return s;
      // Works on the stored symbol, so a list atom (L) or Unk finds no row in the table and keeps
      // the entire mass as its difference.
      a.mass_difference = mass_difference_from_mass(a.atom_symbol, mass);
      continue;
    }
    // A word that matches no key is passed over without an error, while a known key with a bad
    // number fails the line.
    for (const AtomKey& key : kAtomKeys) {
      if (word.substr(0, key.prefix.size()) != key.prefix) continue;
      if (auto s = set_from(parse_int_strict(word.substr(key.prefix.size()), key.name), a.*key.field); !s)
        return s;
      break;
    }
  }
  m.atoms.push_back(std::move(a));
  return {};
}

Status read_bond(std::string_view line, AvalonMolecule& m) {
  const auto w = v3000_words(line);
  // Index, type and the two ends are required. Up to ten further words are checked for length, but
  // their content is not used.
  if (w.size() < 4) return fail("incorrect number of arguments on V3000 bond line");
  const size_t last = std::min<size_t>(w.size(), 14);
  for (size_t i = 4; i < last; ++i) {
    if (w[i].size() >= 20) return fail("V3000 bond property exceeds Avalon's source buffer capacity");
  }
  AvalonBond b;
  if (auto s = set_from(parse_int_strict(w[1], "V3000 bond type"), b.bond_type); !s) return s;
  // Ends are stored as written, without a comparison with the atom count.
  if (auto s = set_from(parse_int_strict(w[2], "V3000 bond begin"), b.atoms[0]); !s) return s;
  if (auto s = set_from(parse_int_strict(w[3], "V3000 bond end"), b.atoms[1]); !s) return s;
  m.bonds.push_back(b);
  return {};
}

}  // namespace

int32_t mass_difference_from_mass(std::string_view symbol, float mass) {
  double d = static_cast<double>(mass);
  for (const AverageMass& row : kAverageMasses) {
    if (row.symbol == symbol) {
      d -= static_cast<double>(row.mass);
      break;
    }
  }
  // A NaN would pass through the clamp, and converting it to an integer is undefined.
  if (std::isnan(d)) return 0;
  // The cast cuts towards zero, so this shift rounds to the nearest integer apart from a narrow
  // band around the halves. Carbon with 13 gives 0.98885 + 0.49 = 1.47885, stored as 1; carbon
  // with 12 gives -0.01115 - 0.49, stored as 0.
  d += d <= 0 ? -0.49 : 0.49;
  // Must come before the cast, which is undefined for values outside the integer range, infinities
  // included.
  d = std::clamp(d, static_cast<double>(std::numeric_limits<int32_t>::min()),
                 static_cast<double>(std::numeric_limits<int32_t>::max()));
  return static_cast<int32_t>(d);
}

// Blocks may come in either order because counts are compared only at the end. Lines outside the
// known blocks are skipped.
Status read_v3000(LineCursor& cursor, AvalonMolecule& m) {
  bool have_counts = false;
  uint64_t atom_count = 0, bond_count = 0;
  while (cursor.next_line()) {
    const std::string_view line = cursor.line();
    if (line == "M  END") {
      // Steps past the end mark; the result is ignored because the input may stop here.
      cursor.next_line();
      break;
    }
    if (line.size() < 14) continue;
    if (line.substr(0, 14) == "M  V30 COUNTS ") {
      // Position 13 is the blank after COUNTS. The first two words are the atom and bond counts
      // and the fifth is the chiral flag.
      const auto w = split(line.substr(13));
      if (w.size() < 5) return fail("V3000 COUNTS has fewer than five fields");
      const auto atoms = parse_unsigned(w[0]);
      if (!atoms) return fail("invalid V3000 atom count");
      const auto bonds = parse_unsigned(w[1]);
      if (!bonds) return fail("invalid V3000 bond count");
      if (auto s = set_from(parse_int_strict(w[4], "V3000 chiral flag"), m.chiral_flag); !s) return s;
      atom_count = *atoms, bond_count = *bonds, have_counts = true;
    } else if (line == "M  V30 BEGIN ATOM") {
      for (;;) {
        // Input that ends inside a block is an error, unlike input that ends between blocks, where
        // the count check decides.
        if (!cursor.next_line()) return fail(kEndOfBlock);
        if (cursor.line() == "M  V30 END ATOM") break;
        if (auto s = read_atom(cursor.line(), m); !s) return s;
      }
      // Lists were appended in atom order, so lists on atoms 2 and 5 end up as 5, then 2.
      std::reverse(m.symbol_lists.begin(), m.symbol_lists.end());
    } else if (line == "M  V30 BEGIN BOND") {
      for (;;) {
        if (!cursor.next_line()) return fail(kEndOfBlock);
        if (cursor.line() == "M  V30 END BOND") break;
        if (auto s = read_bond(cursor.line(), m); !s) return s;
      }
    } else if (line == "M  V30 BEGIN COLLECTION") {
      // Consumes the collection's lines here so that the outer loop does not interpret them.
      for (;;) {
        if (!cursor.next_line()) return fail(kEndOfBlock);
        if (cursor.line() == "M  V30 END COLLECTION") break;
      }
    }
  }
  // A missing COUNTS line fails even when no atoms or bonds were read.
  if (!have_counts || atom_count != m.atoms.size() || bond_count != m.bonds.size()) {
    return fail("V3000 parsed atom or bond count differs from COUNTS");
  }
  // Set only on success, this replaces the version the record held before.
  m.version = "V2000";
  return {};
}

}  // namespace brevantis::avalon::molfile
