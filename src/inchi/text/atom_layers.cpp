/*
 * Checks the text of each atom-naming layer against the formula and gives back either success or a
 * problem text that names the layer. The checks that work per component go through for_each_entry,
 * which cuts the content into entries; a Cursor then walks one entry's text, with
 * highest_atom_number as the limit for its atom numbers. Reading stops at the first problem, and
 * the numbers read are tested but not kept, except for the signed count of check_protons. Since
 * highest_atom_number depends on connections_read, the same text can meet a tighter limit once
 * check_connections has run on the formula.
 */
#include "inchi/text/atom_layers.hpp"

#include <fmt/format.h>

#include <algorithm>

#include "inchi/text/components.hpp"

namespace brevantis::inchi::text {

namespace {

// No atom carries more hydrogens, nor more charge, than it has room for bonds.
constexpr uint32_t kMaxPerAtom = kMaxBondsPerAtom;
// The largest difference of an isotope's mass from the element's average.
constexpr uint32_t kMaxMassShift = 100;

// The end of the text has its own wording because peek() gives '\0' there, which would otherwise
// be printed as the offending character.
Problem syntax(const Cursor& c, std::string_view layer, std::string_view expected) {
  if (c.done()) return fmt::format("the {} ends where {} is expected", layer, expected);
  return fmt::format("the {} has '{}' where {} is expected", layer, c.peek(), expected);
}

Checked<uint32_t> atom(Cursor& c, uint32_t atoms, std::string_view layer) {
  // read_number needs a digit under the cursor; without this test a missing number would be
  // reported as being 0. Accepted numbers run from 1 to `atoms`.
  if (!c.digit()) return std::unexpected(syntax(c, layer, "an atom number"));
  return read_number(c, atoms, fmt::format("an atom number in the {}", layer));
}

// Items separated by ",", each read by `item`.
template <class Item>
Checked<> comma_list(Cursor& c, std::string_view layer, Item item) {
  // The item is read before the end is tested, so after a trailing comma, as in "4+,", the item
  // meets the end of the text and refuses it.
  while (true) {
    if (auto r = item(c); !r) return r;
    if (c.done()) return {};
    if (!c.eat(',')) return std::unexpected(syntax(c, layer, "',' or the end of the entry"));
  }
}

// The short circuit takes at most one mark; when none matches, the cursor stays where it was.
bool eat_parity(Cursor& c) { return c.eat('+') || c.eat('-') || c.eat('?') || c.eat('u'); }

// A mobile group: "(H" [count] ["-" [count]] followed by its atoms, then ")".
Checked<> mobile_group(Cursor& c, uint32_t atoms, std::string_view layer) {
  // The result can be ignored: hydrogen_entry calls this only with '(' under the cursor.
  c.eat('(');
  if (!c.eat('H')) return std::unexpected(syntax(c, layer, "'H' after '('"));
  // A missing count reads as 1, so "(H,1,2)" and "(H2,1,2)" both pass. The value is only held to
  // the limit, not compared with the number of atoms that follow.
  if (auto n = read_count(c, kMaxAtoms, fmt::format("a mobile hydrogen count in the {}", layer)); !n) {
    return std::unexpected(std::move(n).error());
  }
  if (c.eat('-')) {
    if (auto n = read_count(c, kMaxAtoms, fmt::format("a mobile charge count in the {}", layer)); !n) {
      return std::unexpected(std::move(n).error());
    }
  }
  size_t members = 0;
  // The comma comes before each atom, the first included: "(H2,3,4)" gives two members, while
  // "(H2)" gives none and fails below.
  while (c.eat(',')) {
    if (auto a = atom(c, atoms, layer); !a) return std::unexpected(std::move(a).error());
    ++members;
  }
  if (members == 0) return std::unexpected(syntax(c, layer, "',' and an atom number"));
  if (!c.eat(')')) return std::unexpected(syntax(c, layer, "',' or ')'"));
  return {};
}

Checked<> hydrogen_entry(std::string_view text, uint32_t atoms, bool fixed_h, std::string_view layer) {
  Cursor c{text};
  // One flag is enough because a count covers all the atoms listed since the previous count. In
  // "1,2-3H,4H2" the flag is set at 1, stays set through the range 2-3, is cleared by "H", then is
  // set and cleared again for atom 4.
  bool waiting = false;  // atoms listed that have no count yet
  while (true) {
    bool group = false;
    // In the fixed-H layer '(' falls through to atom(), which refuses it, so mobile groups are
    // accepted only in the other hydrogen layer.
    if (c.peek() == '(' && !fixed_h) {
      // A group brings its own count, so atoms still waiting before it, as in "1,(H,2,3)", could
      // not share it.
      if (waiting) return std::unexpected(syntax(c, layer, "a hydrogen count"));
      // Groups may follow one another without a comma, as in "(H,1,2)(H,3,4)".
      while (c.peek() == '(') {
        if (auto r = mobile_group(c, atoms, layer); !r) return r;
      }
      group = true;
    } else {
      auto first = atom(c, atoms, layer);
      if (!first) return std::unexpected(std::move(first).error());
      if (c.eat('-')) {
        auto last = atom(c, atoms, layer);
        if (!last) return std::unexpected(std::move(last).error());
        // Equal ends are refused too: a single atom has to be written "3", not "3-3".
        if (*last <= *first) {
          return std::unexpected(fmt::format("the {} has the empty range {}-{}", layer, *first, *last));
        }
      }
      // Set before looking for 'H', so that atoms without a count of their own wait for a later
      // one.
      waiting = true;
      // The lower-case letter is tried only with `fixed_h`; elsewhere it is left under the cursor
      // and refused as an unexpected character.
      if (c.eat('H') || (fixed_h && c.eat('h'))) {
        if (auto n = read_count(c, kMaxPerAtom, fmt::format("a hydrogen count in the {}", layer)); !n) {
          return std::unexpected(std::move(n).error());
        }
        waiting = false;
      }
    }
    if (c.done()) break;
    if (!c.eat(',')) return std::unexpected(syntax(c, layer, group ? "',' or '('" : "',' or 'H'"));
  }
  // Reached by text such as "1H,2", where the last atom is never followed by a count.
  if (waiting) return std::unexpected(fmt::format("the {} lists atoms without a hydrogen count", layer));
  return {};
}

// A signed number: "+" or "-" and a magnitude of 1 to `max`.
Checked<> signed_number(Cursor& c, uint32_t max, std::string_view what, std::string_view layer) {
  if (!c.eat('+') && !c.eat('-')) return std::unexpected(syntax(c, layer, "'+' or '-'"));
  // Keeps read_number's precondition. A magnitude of 0 is refused there, so "+0" fails.
  if (!c.digit()) return std::unexpected(syntax(c, layer, "a number"));
  if (auto n = read_number(c, max, what); !n) return std::unexpected(std::move(n).error());
  return {};
}

Checked<> whole(const Cursor& c, std::string_view layer) {
  // The readers stop at the first character they do not know, so without this test "+1x" would
  // pass as "+1".
  if (!c.done()) return std::unexpected(syntax(c, layer, "the end of the layer"));
  return {};
}

}  // namespace

Checked<> check_hydrogens(std::string_view content, const Formula& formula, bool fixed_h,
                          bool copies_allowed) {
  const std::string_view layer = fixed_h ? "fixed-H hydrogen layer (/h)" : "hydrogen layer (/h)";
  return for_each_entry(content, formula, layer, copies_allowed, [&](const ComponentEntry& entry) {
    return hydrogen_entry(entry.text, highest_atom_number(formula, entry), fixed_h, layer);
  });
}

Checked<> check_exchangeable_hydrogens(std::string_view content) {
  constexpr std::string_view layer = "exchangeable isotopic hydrogen layer (/i/h)";
  Cursor c{content};
  bool any = false;
  // Each symbol is tried once and in this order: "D2H" passes, while in "HD" the 'D' is left over
  // for whole() to refuse.
  for (const char isotope : {'T', 'D', 'H'}) {
    if (!c.eat(isotope)) continue;
    any = true;
    if (auto n = read_count(c, kMaxAtoms, fmt::format("a hydrogen count in the {}", layer)); !n) {
      return std::unexpected(std::move(n).error());
    }
  }
  // Also catches empty content, where no symbol was eaten.
  if (!any) return std::unexpected(syntax(c, layer, "'T', 'D' or 'H'"));
  return whole(c, layer);
}

Checked<> check_charges(std::string_view content, const Formula& formula, bool copies_allowed) {
  constexpr std::string_view layer = "charge layer (/q)";
  return for_each_entry(
      content, formula, layer, copies_allowed, [&](const ComponentEntry& entry) -> Checked<> {
        Cursor c{entry.text};
        // The limit grows with the atom numbers the entry may use: a highest number of 3 allows a
        // charge of up to 60. The lower bound of 1 keeps the limit from falling to 0.
        const uint32_t max = kMaxPerAtom * std::max<uint32_t>(1, highest_atom_number(formula, entry));
        if (auto r = signed_number(c, max, fmt::format("a charge in the {}", layer), layer); !r) return r;
        return whole(c, layer);
      });
}

Checked<int64_t> check_protons(std::string_view content, const Formula& formula) {
  constexpr std::string_view layer = "proton layer (/p)";
  Cursor c{content};
  // The sign is noted before it is eaten, since it later selects which limit applies and the sign
  // of the result.
  const bool removed = c.peek() == '-';
  if (!c.eat('+') && !c.eat('-')) return std::unexpected(syntax(c, layer, "'+' or '-'"));
  if (!c.digit()) return std::unexpected(syntax(c, layer, "a number"));
  auto n = read_number(c, kMaxAtoms, fmt::format("the proton count of the {}", layer));
  if (!n) return std::unexpected(std::move(n).error());
  if (auto r = whole(c, layer); !r) return std::unexpected(std::move(r).error());
  const uint64_t count = *n;
  uint64_t carriers = 0;
  // A component of hydrogen alone counts as one carrier, so the sum can exceed
  // formula.heavy_atoms: C2H6 beside H2 gives 2 + 1 = 3.
  for (const FormulaComponent& f : formula.components) carriers += f.numbered_atoms();
  // Removing as many protons as there are hydrogens is still accepted. A formula without
  // components has none, so any removal from it is refused.
  if (removed && count > formula.hydrogens) {
    return std::unexpected(fmt::format("the {} removes {} protons from a formula of {} hydrogens", layer,
                                       count, formula.hydrogens));
  }
  // A formula without components skips this test, which leaves kMaxAtoms as the only limit on what
  // is added.
  if (!removed && !formula.components.empty() && count > carriers) {
    return std::unexpected(
        fmt::format("the {} adds {} protons to a formula of {} atoms", layer, count, carriers));
  }
  // The cast comes before the minus because negating the unsigned count would wrap around instead
  // of giving a negative number.
  return removed ? -static_cast<int64_t>(count) : static_cast<int64_t>(count);
}

Checked<> check_double_bonds(std::string_view content, const Formula& formula, bool copies_allowed) {
  constexpr std::string_view layer = "double-bond stereo layer (/b)";
  return for_each_entry(
      content, formula, layer, copies_allowed, [&](const ComponentEntry& entry) -> Checked<> {
        const uint32_t atoms = highest_atom_number(formula, entry);
        Cursor c{entry.text};
        // The inner `c` is the same cursor, handed back by comma_list. In "2-3-,4-5+" the first
        // '-' of an item joins the atoms and the next one is its parity, so the order of reading
        // keeps the two apart.
        return comma_list(c, layer, [&](Cursor& c) -> Checked<> {
          auto a = atom(c, atoms, layer);
          if (!a) return std::unexpected(std::move(a).error());
          if (!c.eat('-')) return std::unexpected(syntax(c, layer, "'-'"));
          auto b = atom(c, atoms, layer);
          if (!b) return std::unexpected(std::move(b).error());
          if (*a == *b) return std::unexpected(fmt::format("the {} joins atom {} to itself", layer, *a));
          if (!eat_parity(c)) return std::unexpected(syntax(c, layer, "a parity ('+', '-', '?' or 'u')"));
          return {};
        });
      });
}

Checked<> check_stereo_centres(std::string_view content, const Formula& formula, bool copies_allowed) {
  constexpr std::string_view layer = "tetrahedral stereo layer (/t)";
  return for_each_entry(content, formula, layer, copies_allowed,
                        [&](const ComponentEntry& entry) -> Checked<> {
                          // For an entry that covers several components this is the lowest of
                          // their limits, so one reading of the text holds for all of them.
                          const uint32_t atoms = highest_atom_number(formula, entry);
                          Cursor c{entry.text};
                          return comma_list(c, layer, [&](Cursor& c) -> Checked<> {
                            if (auto a = atom(c, atoms, layer); !a)
                              return std::unexpected(std::move(a).error());
                            if (!eat_parity(c))
                              return std::unexpected(syntax(c, layer, "a parity ('+', '-', '?' or 'u')"));
                            return {};
                          });
                        });
}

Checked<> check_inverted(std::string_view content, const Formula& formula) {
  constexpr std::string_view layer = "stereo inversion layer (/m)";
  if (content.empty()) return std::unexpected(fmt::format("the {} is empty", layer));
  // Dots separate parts, so the count starts at 1: "1.0" has two. Parts are counted here directly
  // because this layer uses '.' and takes no multipliers, unlike the text for_each_entry splits.
  size_t parts = 1;
  for (const char ch : content) {
    if (ch == '.') {
      ++parts;
    } else if (ch != '0' && ch != '1') {
      return std::unexpected(fmt::format("the {} has '{}' where '0', '1' or '.' is expected", layer, ch));
    }
  }
  // A formula without components may still have one part.
  if (parts > std::max<size_t>(1, formula.components.size())) {
    return std::unexpected(fmt::format("the {} describes more components than the formula's {}", layer,
                                       formula.components.size()));
  }
  return {};
}

Checked<> check_stereo_kind(std::string_view content) {
  // The whole content is compared, so empty text and "12" are refused as well.
  if (content != "1" && content != "2" && content != "3") {
    return std::unexpected(std::string("the stereo kind layer (/s) is not 1, 2 or 3"));
  }
  return {};
}

Checked<> check_isotopic_atoms(std::string_view content, const Formula& formula, bool copies_allowed) {
  constexpr std::string_view layer = "isotopic layer (/i)";
  return for_each_entry(
      content, formula, layer, copies_allowed, [&](const ComponentEntry& entry) -> Checked<> {
        const uint32_t atoms = highest_atom_number(formula, entry);
        Cursor c{entry.text};
        return comma_list(c, layer, [&](Cursor& c) -> Checked<> {
          if (auto a = atom(c, atoms, layer); !a) return std::unexpected(std::move(a).error());
          bool any = false;
          // The sign is only peeked at, since signed_number must eat it itself.
          if (c.peek() == '+' || c.peek() == '-') {
            if (auto r =
                    signed_number(c, kMaxMassShift, fmt::format("a mass difference in the {}", layer), layer);
                !r) {
              return r;
            }
            any = true;
          }
          // These follow the mass difference in a fixed order: "1+1D2H" reads as atom 1, a mass
          // difference of +1, two of 'D' and one of 'H'.
          for (const char isotope : {'T', 'D', 'H'}) {
            if (!c.eat(isotope)) continue;
            any = true;
            if (auto n =
                    read_count(c, kMaxPerAtom, fmt::format("an isotopic hydrogen count in the {}", layer));
                !n) {
              return std::unexpected(std::move(n).error());
            }
          }
          // An atom number alone says nothing isotopic and is refused.
          if (!any) return std::unexpected(syntax(c, layer, "a mass difference or 'T', 'D' or 'H'"));
          return {};
        });
      });
}

Checked<> check_transposition(std::string_view content, const Formula& formula) {
  constexpr std::string_view layer = "transposition layer (/o)";
  const auto components = static_cast<uint32_t>(formula.components.size());
  Cursor c{content};
  // The loop below would not run on empty content and would let it pass.
  if (c.done()) return std::unexpected(fmt::format("the {} is empty", layer));
  while (!c.done()) {
    if (!c.eat('(')) return std::unexpected(syntax(c, layer, "'('"));
    size_t members = 0;
    // At least one number is demanded, so "()" fails at the digit test. Groups follow each other
    // directly, as in "(1,2)(3,4)".
    do {
      if (!c.digit()) return std::unexpected(syntax(c, layer, "a component number"));
      if (auto n = read_number(c, components, fmt::format("a component number in the {}", layer)); !n) {
        return std::unexpected(std::move(n).error());
      }
      ++members;
    } while (c.eat(','));
    // Tested before the closing parenthesis, so "(1" is reported as a group of one rather than as
    // unclosed.
    if (members < 2) return std::unexpected(fmt::format("the {} has a group of one component", layer));
    if (!c.eat(')')) return std::unexpected(syntax(c, layer, "',' or ')'"));
  }
  return {};
}

}  // namespace brevantis::inchi::text
