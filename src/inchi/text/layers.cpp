/*
 * Walks InChI text from front to back and stops at the first layer that breaks a rule.
 * check_inchi_text trims the line end, tests size, bytes and prefix, splits the rest at slashes
 * and hands the pieces to one Walk. The Walk remembers which structure and section it is in and
 * how far that section's layers have got, and picks the content check from these. It has to be
 * driven in order: start with the formula if there is one, layer for each further piece, finish,
 * then facts.
 */
#include "inchi/text/layers.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <optional>
#include <vector>

#include "inchi/text/atom_layers.hpp"
#include "inchi/text/connections.hpp"
#include "inchi/text/formula.hpp"

namespace brevantis::inchi::text {

namespace {

// The values index kOrder, so the enumerators and the strings there must keep the same order.
enum class Section : uint8_t { Main, Isotopic, FixedH, FixedHIsotopic };

// The layers of each section after its opening layer, in the order the
// library reads them.
constexpr std::string_view kOrder[] = {"chqpbtms", "hbtms", "hqbtmso", "btmso"};

// Standard, non-standard, and the library's beta form (structures of more
// than 1,024 atoms).
constexpr std::string_view kPrefixes[] = {"InChI=1S/", "InChI=1/", "InChI=1B/"};

// The library's reader, as published, copies the text into a buffer one
// byte too short when the text is 32,768 bytes or longer. The vendored copy
// no longer does (third_party/inchi/LOCAL_CHANGES.md); the limit stays what
// the reader accepts.
constexpr size_t kMaxTextBytes = 32767;

// The library's reading time grows with the square of a structure's atoms
// and components (a chain of 4,096 atoms takes it under a second, one of
// 16,000 over ten), so text may describe no larger structure than this.
constexpr uint64_t kMaxReadAtoms = 4096;

Checked<> within_reading_limit(uint64_t atoms) {
  if (atoms <= kMaxReadAtoms) return {};
  return std::unexpected(fmt::format(
      "the InChI text describes {} atoms other than hydrogen; at most {} are read", atoms, kMaxReadAtoms));
}

uint64_t numbered_atoms(const Formula& f) {
  uint64_t atoms = 0;
  for (const FormulaComponent& c : f.components) atoms += c.numbered_atoms();
  return atoms;
}

// Accepts the bytes 0x21 to 0x7e, so a space (0x20), a tab or a byte of a UTF-8 sequence is
// refused. The index in the message counts from the start of the text, prefix included.
Checked<> printable(std::string_view text) {
  for (size_t i = 0; i < text.size(); ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if (byte < 0x21 || byte > 0x7e) {
      return std::unexpected(fmt::format("InChI text holds the byte 0x{:02x} at index {}", byte, i));
    }
  }
  return {};
}

// The pieces are views into the text. Empty pieces are kept, so that the caller can refuse them:
// "a//b" gives "a", "", "b", and a slash at the end gives a last empty piece. The result holds at
// least one piece.
std::vector<std::string_view> split_layers(std::string_view text) {
  std::vector<std::string_view> layers;
  size_t start = 0;
  while (true) {
    const size_t end = text.find('/', start);
    layers.push_back(
        text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
    if (end == std::string_view::npos) return layers;
    start = end + 1;
  }
}

// A digit counts because a formula can open with a multiplier, as in "2H2O". The rest of the layer
// is left to read_formula.
bool starts_formula(std::string_view layer) {
  return !layer.empty() && ((layer[0] >= 'A' && layer[0] <= 'Z') || (layer[0] >= '0' && layer[0] <= '9'));
}

// One structure (the main one, or the reconnected one) and where its layers
// have got to.
struct Structure {
  Formula formula;
  // Set when an /f layer brings a formula of its own; after an empty /f it stays unset.
  std::optional<Formula> fixed_h;
  Section section = Section::Main;
  // The search for the next letter starts here, so layers may be skipped but not repeated or put
  // back in order.
  size_t next = 0;  // position in kOrder[section]
};

class Walk {
 public:
  // The text must not be empty, since its first byte is read at once; check_inchi_text refuses
  // empty layers beforehand.
  Checked<> layer(std::string_view text) {
    const char letter = text[0];
    const std::string_view content = text.substr(1);
    Structure& s = current();
    const std::string_view order = kOrder[static_cast<size_t>(s.section)];
    if (letter != 'c') {
      if (auto r = without_connections(s); !r) return r;
    }
    // Example in the main section, "chqpbtms": after /h next is 2, /t is found at 5 and next
    // becomes 6. A second /t is searched from 6, not found, and falls through to the refusal at
    // the end.
    if (const size_t at = order.find(letter, s.next); at != std::string_view::npos) {
      s.next = at + 1;
      return check(s, letter, content);
    }
    // The letters i, f and r stand in no kOrder string, so they get here and move the walk to
    // another section or structure. Since next starts again at 0 there, /h may come once more
    // after /i or /f.
    if (letter == 'i' && s.section == Section::Main) return open(s, Section::Isotopic, content);
    if (letter == 'f' && (s.section == Section::Main || s.section == Section::Isotopic)) {
      return open(s, Section::FixedH, content);
    }
    if (letter == 'i' && s.section == Section::FixedH) return open(s, Section::FixedHIsotopic, content);
    // Allowed from every section, but once: afterwards the reconnected structure is the current
    // one.
    if (letter == 'r' && !reconnected_) return reconnect(content);
    if (letter == 'z') return std::unexpected(std::string("polymer layers (/z) are not supported"));
    return std::unexpected(fmt::format("the layer /{} is unknown or out of place", letter));
  }

  Checked<> start(std::string_view formula) {
    auto f = read_formula(formula, "formula layer");
    if (!f) return std::unexpected(std::move(f).error());
    if (auto r = within_reading_limit(numbered_atoms(*f)); !r) return r;
    main_.formula = std::move(*f);
    return {};
  }

  // Closes the last structure. If there is a reconnected one, reconnect has already closed the
  // main one.
  Checked<> finish() { return end_structure(current()); }

  // The counts come from the main structure even when the walk ended in another; the last field
  // tells the caller whether they are the whole story.
  LayerFacts facts() const {
    return {main_.formula.heavy_atoms, main_.formula.hydrogens, protons_, !other_structure_};
  }

 private:
  Structure& current() { return reconnected_ ? *reconnected_ : main_; }

  // An empty or absent /f formula means the fixed-H layers are measured against the structure's
  // own formula.
  const Formula& fixed_h_formula(const Structure& s) const { return s.fixed_h ? *s.fixed_h : s.formula; }

  // The connection layer is the first after the formula: a structure whose
  // next layer is another, or that ends, has none.
  Checked<> without_connections(Structure& s) {
    if (s.formula.connections_read) return {};
    // nullopt says that there is no connection layer, which differs from a /c layer with empty
    // content.
    return check_connections(std::nullopt, s.formula);
  }

  Checked<> end_structure(Structure& s) { return without_connections(s); }

  // The section changes before the content is checked. A failure therefore leaves the walk half
  // moved, which is harmless as long as the caller stops at the first error, as check_inchi_text
  // does.
  Checked<> open(Structure& s, Section section, std::string_view content) {
    s.section = section;
    s.next = 0;
    switch (section) {
      case Section::Isotopic:
        return check_isotopic_atoms(content, s.formula, true);
      case Section::FixedH: {
        // Set even for an empty /f, so the hydrogens then no longer pass as counted.
        other_structure_ = true;
        if (content.empty()) return {};
        auto f = read_formula(content, "fixed-H formula layer (/f)");
        if (!f) return std::unexpected(std::move(f).error());
        if (auto r = within_reading_limit(numbered_atoms(*f)); !r) return r;
        // Protons the proton layer moved may stand as components of their own.
        if (f->heavy_atoms != s.formula.heavy_atoms) {
          return std::unexpected(
              std::string("the fixed-H formula layer (/f) does not describe the formula's atoms"));
        }
        s.fixed_h = std::move(*f);
        return {};
      }
      case Section::FixedHIsotopic:
        return check_isotopic_atoms(content, fixed_h_formula(s), true);
      case Section::Main:
        break;
    }
    return {};
  }

  Checked<> reconnect(std::string_view content) {
    // Must come before reconnected_ is filled: from then on current() no longer reaches the main
    // structure, and its missing connections would go unchecked.
    if (auto r = end_structure(main_); !r) return r;
    auto f = read_formula(content, "reconnected formula layer (/r)");
    if (!f) return std::unexpected(std::move(f).error());
    if (auto r = within_reading_limit(numbered_atoms(*f)); !r) return r;
    if (f->heavy_atoms != main_.formula.heavy_atoms) {
      return std::unexpected(
          std::string("the reconnected formula layer (/r) does not describe the formula's atoms"));
    }
    reconnected_.emplace();
    other_structure_ = true;
    reconnected_->formula = std::move(*f);
    return {};
  }

  // The letter has already been found in this section's kOrder string, so what is not handled by
  // name here is a stereo letter.
  Checked<> check(Structure& s, char letter, std::string_view content) {
    switch (s.section) {
      case Section::Main:
        return check_main(s, letter, content);
      case Section::Isotopic:
        if (letter == 'h') return check_exchangeable_hydrogens(content);
        return check_stereo(s.formula, letter, content, true);
      case Section::FixedH:
        if (letter == 'h') return check_hydrogens(content, fixed_h_formula(s), true, true);
        if (letter == 'q') return check_charges(content, fixed_h_formula(s), true);
        if (letter == 'o') return check_transposition(content, fixed_h_formula(s));
        return check_stereo(fixed_h_formula(s), letter, content, true);
      case Section::FixedHIsotopic:
        if (letter == 'o') return check_transposition(content, fixed_h_formula(s));
        return check_stereo(fixed_h_formula(s), letter, content, true);
    }
    return {};
  }

  Checked<> check_main(Structure& s, char letter, std::string_view content) {
    switch (letter) {
      case 'c':
        return check_connections(content, s.formula);
      case 'h':
        return check_hydrogens(content, s.formula, false, false);
      case 'q':
        return check_charges(content, s.formula, false);
      case 'p': {
        auto protons = check_protons(content, s.formula);
        if (!protons) return std::unexpected(std::move(protons).error());
        // Without a formula the protons are the structure's atoms.
        if (s.formula.components.empty()) {
          // A negative count is raised to 0 before the cast; -1 would otherwise become a huge
          // unsigned number and be refused as too large.
          if (auto r = within_reading_limit(static_cast<uint64_t>(std::max<int64_t>(*protons, 0))); !r)
            return r;
        }
        // A /p layer of the reconnected structure is checked too but does not replace the count
        // that facts reports.
        if (&s == &main_) protons_ = *protons;
        return {};
      }
      default:
        return check_stereo(s.formula, letter, content, false);
    }
  }

  static Checked<> check_stereo(const Formula& formula, char letter, std::string_view content, bool copies) {
    switch (letter) {
      case 'b':
        return check_double_bonds(content, formula, copies);
      case 't':
        return check_stereo_centres(content, formula, copies);
      case 'm':
        return check_inverted(content, formula);
      case 's':
        return check_stereo_kind(content);
      default:
        return {};
    }
  }

  Structure main_;
  std::optional<Structure> reconnected_;
  int64_t protons_ = 0;
  bool other_structure_ = false;  // a fixed-H or reconnected structure was opened
};

}  // namespace

// The returned text is a view into the caller's buffer, which must outlive it.
Checked<CheckedText> check_inchi_text(std::string_view text) {
  // The two-byte ending is tried first, because removing the newline alone would leave a carriage
  // return for printable to refuse. One line end is removed; a second one is refused as a byte.
  if (text.ends_with("\r\n")) {
    text.remove_suffix(2);
  } else if (text.ends_with('\n')) {
    text.remove_suffix(1);
  }
  if (text.size() > kMaxTextBytes) {
    return std::unexpected(fmt::format("InChI text of {} bytes is longer than the {} that are read",
                                       text.size(), kMaxTextBytes));
  }
  if (auto r = printable(text); !r) return std::unexpected(std::move(r).error());
  std::optional<std::string_view> rest;
  for (const std::string_view prefix : kPrefixes) {
    if (text.starts_with(prefix)) rest = text.substr(prefix.size());
  }
  if (!rest) {
    if (text.starts_with("InChI=")) {
      return std::unexpected(
          std::string(R"(InChI text must begin with "InChI=1S/", "InChI=1/" or "InChI=1B/")"));
    }
    return std::unexpected(std::string(R"(the text does not begin with "InChI=")"));
  }
  if (rest->empty()) return std::unexpected(std::string("the InChI text has no layers"));
  const std::vector<std::string_view> layers = split_layers(*rest);
  // All layers are tested before the first is used, since the code below and Walk::layer read the
  // first byte unasked.
  for (const std::string_view layer : layers) {
    if (layer.empty()) return std::unexpected(std::string("the InChI text has an empty layer"));
  }
  Walk walk;
  size_t first = 0;
  if (starts_formula(layers[0])) {
    if (auto r = walk.start(layers[0]); !r) return std::unexpected(std::move(r).error());
    first = 1;
  } else if (layers[0][0] != 'q' && layers[0][0] != 'p') {
    // Text without a formula may open with /q or /p, as the bare proton "InChI=1S/p+1" does. Then
    // first stays 0 and that layer goes through the walk against an empty formula.
    return std::unexpected(std::string("the InChI text has no formula layer"));
  }
  for (size_t i = first; i < layers.size(); ++i) {
    if (auto r = walk.layer(layers[i]); !r) return std::unexpected(std::move(r).error());
  }
  if (auto r = walk.finish(); !r) return std::unexpected(std::move(r).error());
  return CheckedText{text, walk.facts()};
}

}  // namespace brevantis::inchi::text
