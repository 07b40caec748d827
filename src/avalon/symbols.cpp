/*
 * Maps atom symbols to numeric codes, coarse colours and yes-or-no pattern matches. Colouring
 * settles common one-letter symbols and list atoms itself and sends the rest through the element
 * code, keeping only codes in the element range. Pattern matching works apart from the codes,
 * comparing symbols as text against the pattern's pieces and two constant tables. Colours are
 * stored in the record, so they must be assigned again if symbols or symbol lists change.
 */
#include "avalon/symbols.hpp"

#include <algorithm>
#include <array>
#include <initializer_list>

#include "elements/element.hpp"

namespace brevantis::avalon {
namespace {

using Members = std::initializer_list<std::string_view>;

// An initializer_list does not own its elements. Those of the tables below last as long as the
// tables, which a row built inside a function would not offer.
struct NamedClass {
  std::string_view name;
  Members members;
};

// These names work as single pieces of a comma-separated pattern. The lookup needs three
// characters with a lowercase first, so a new name must keep that form. Classes may overlap: trn
// is tra, trb and tm3 together.
const NamedClass kElementClasses[] = {
    {"alk", {"Li", "Na", "K", "Rb", "Cs", "Fr"}},
    {"gr2", {"Be", "Mg", "Ca", "Sr", "Ba", "Ra"}},
    {"gr3", {"B", "Al", "Ga", "In", "Tl"}},
    {"gr4", {"C", "Si", "Ge", "Sn", "Pb"}},
    {"ons", {"O", "N", "S"}},
    {"on2", {"O", "N", "S", "P", "Se", "Te", "Po"}},
    {"hal", {"F", "Cl", "Br", "I", "At"}},
    {"ha2", {"Cl", "Br", "I", "At"}},
    {"trn", {"Sc", "Ti", "V",  "Cr", "Mn", "Fe", "Co", "Ni", "Cu", "Zn", "Y",  "Zr", "Nb", "Mo", "Tc",
             "Ru", "Rh", "Pd", "Ag", "Cd", "La", "Hf", "Ta", "W",  "Re", "Os", "Ir", "Pt", "Au", "Hg"}},
    {"tra", {"Ti", "V",  "Cr", "Mn", "Fe", "Co", "Ni", "Zr", "Nb", "Mo", "Tc",
             "Ru", "Rh", "Pd", "Hf", "Ta", "W",  "Re", "Os", "Ir", "Pt"}},
    {"trb", {"Cu", "Zn", "Ag", "Cd", "Au", "Hg"}},
    {"tm1", {"Cu", "Ag", "Au"}},
    {"tm2", {"Zn", "Cd", "Hg"}},
    {"tm3", {"Sc", "Y", "La"}},
    {"tm4", {"Ti", "Zr", "Hf"}},
    {"tm5", {"V", "Nb", "Ta"}},
    {"tm6", {"Cr", "Mo", "W"}},
    {"tm7", {"Mn", "Tc", "Re"}},
    {"tm8", {"Fe", "Co", "Ni", "Ru", "Rh", "Pd", "Os", "Ir", "Pt"}},
    {"lan", {"Ce", "Pr", "Nd", "Pm", "Sm", "Eu", "Gd", "Tb", "Dy", "Ho", "Er", "Tm", "Yb", "Lu"}},
    {"ami", {"Ala", "Arg", "Asn", "Asp", "Cys", "Gln", "Glu", "Gly", "His", "Ile",
             "Leu", "Lys", "Met", "Phe", "Pro", "Ser", "Thr", "Trp", "Tyr", "Val"}},
};

// These names count only when they are the entire pattern. In "Q,C" the piece Q matches just the
// literal symbol Q.
const NamedClass kWholePatterns[] = {
    {"G", {"H", "C"}},
    {"M", {"Li", "Be", "Na", "Mg", "Al", "K",  "Ca", "Sc", "Ti", "V",  "Cr", "Mn", "Fe", "Co",
           "Ni", "Cu", "Zn", "Ga", "Rb", "Sr", "Y",  "Zr", "Nb", "Mo", "Tc", "Ru", "Rh", "Pd",
           "Ag", "Cd", "In", "Sn", "Cs", "Ba", "La", "Ce", "Pr", "Nd", "Pm", "Sm", "Eu", "Gd",
           "Tb", "Dy", "Ho", "Er", "Tm", "Yb", "Lu", "Hf", "Ta", "W",  "Re", "Os", "Ir", "Pt",
           "Au", "Hg", "Tl", "Pb", "Bi", "Po", "Fr", "Ra", "Ac", "Th", "Pa", "U",  "Np", "Pu"}},
    {"Q", {"He", "B",  "N",  "O",  "F",  "Ne", "Si", "P", "S",  "Cl",
           "Ar", "As", "Se", "Br", "Kr", "Sb", "Te", "I", "Xe", "At"}},
    {"X", {"F", "Cl", "Br", "I", "At"}},
    {"Qs", {"H", "B", "C", "N", "O", "F", "Si", "P", "S", "Cl", "Se", "Br", "I"}},
    {"ONS", {"O", "N", "S"}},
    {"Ami", {"Ala", "Arg", "Asn", "Asp", "Cys", "Gln", "Glu", "Gly", "His", "Ile",
             "Leu", "Lys", "Met", "Phe", "Pro", "Ser", "Thr", "Trp", "Tyr", "Val"}},
};

bool member(Members members, std::string_view symbol) {
  return std::find(members.begin(), members.end(), symbol) != members.end();
}

// The class an inclusive list implies: only carbon gives 6, only hetero
// atoms (N, O, S or anything unusual) 8, a mixture or hydrogen 0.
int32_t list_class(std::string_view symbols) {
  unsigned bits = 0;
  while (!symbols.empty()) {
    const size_t comma = symbols.find(',');
    const std::string_view piece = symbols.substr(0, comma);
    symbols = comma == std::string_view::npos ? std::string_view{} : symbols.substr(comma + 1);
    if (piece.empty()) continue;
    if (piece == "C")
      bits |= 2;
    else if (piece == "H")
      bits |= 1;
    else if (piece == "N" || piece == "O" || piece == "S")
      bits |= 4;
    else
      bits |= 8;
  }
  // Exactly one kind may be present: "N,O" sets only 4 and gives 8, while "C,N" sets 2 and 4,
  // which makes 6 and gives 0. An empty list also gives 0.
  if (bits == 2) return 6;
  if (bits == 4 || bits == 8) return 8;
  return 0;
}

}  // namespace

int32_t symbol_element_code(std::string_view symbol) {
  if (symbol.size() == 1) {
    switch (symbol[0]) {
      case 'A':
        return 124;
      case 'D':
        return 1;
      case 'T':
        return 1;
      case 'M':
        return 122;
      case 'Q':
        return 121;
      case 'R':
        return 123;
      case 'X':
        return 120;
      case 'C':
        return 6;
      case 'N':
        return 7;
      case 'O':
        return 8;
      default:
        break;
    }
  }
  // Single letters without a case above, such as F or P, still reach this lookup; the length test
  // keeps out longer names.
  if (symbol.empty() || symbol.size() > 3) return 0;
  const auto z = elements::vocabulary::atomic_number_from_symbol(symbol);
  return z && *z < 95 ? *z : 0;
}

int32_t color_class(const AvalonMolecule& molecule, size_t atom) {
  const std::string_view s = molecule.atoms[atom].atom_symbol;
  if (s.size() == 1) {
    switch (s[0]) {
      case 'A':
      case 'D':
      case 'H':
      case 'T':
        return 0;
      case 'C':
        return 6;
      case 'N':
      case 'O':
      case 'Q':
      case 'S':
        return 8;
      case 'L': {
        // Lists name atoms by 1-based number, hence the + 1. An exclusive list ends the search
        // with 0, the last of several inclusive lists wins, and an atom without a list gets 0.
        int32_t cls = 0;
        const int64_t number = static_cast<int64_t>(atom) + 1;
        for (const AvalonSymbolList& list : molecule.symbol_lists) {
          if (list.atom != number) continue;
          if (!list.inclusive) return 0;
          cls = list_class(list.symbols);
        }
        return cls;
      }
      default:
        break;
    }
  }
  const int32_t z = symbol_element_code(s);
  // The lower bound drops unknown symbols (0) and hydrogen (1). The upper bound drops the query
  // codes from 120 up, so M, R and X end as 0 while F, code 9, gives 8.
  return z >= 2 && z <= 114 ? 8 : 0;
}

void assign_color_classes(AvalonMolecule& molecule) {
  for (size_t i = 0; i < molecule.atoms.size(); ++i) molecule.atoms[i].color = color_class(molecule, i);
}

bool symbol_matches_pattern(std::string_view symbol, std::string_view pattern) {
  std::string_view rest = pattern;
  // One piece is tested per turn, the last one included. For "hal,N", Cl matches through the class
  // in the first piece and N literally in the second. An empty piece matches only an empty symbol.
  for (bool more = true; more;) {
    const size_t comma = rest.find(',');
    const std::string_view piece = rest.substr(0, comma);
    more = comma != std::string_view::npos;
    if (more) rest = rest.substr(comma + 1);
    if (piece.size() == 3 && piece[0] >= 'a' && piece[0] <= 'z') {
      for (const NamedClass& c : kElementClasses) {
        if (c.name == piece && member(c.members, symbol)) return true;
      }
    }
    if (symbol == piece) return true;
  }
  // Reached only when no piece matched. A accepts symbols other than H, so D passes, and it has
  // this meaning only as the entire pattern.
  if (pattern == "A") return symbol != "H";
  for (const NamedClass& c : kWholePatterns) {
    if (c.name == pattern) return member(c.members, symbol);
  }
  return false;
}

}  // namespace brevantis::avalon
