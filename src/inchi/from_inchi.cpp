/*
 * Checks InChI text, lets the engine rebuild a structure from it and copies that structure into an
 * adapter graph that no longer depends on the engine's memory. The text check comes first and
 * yields the atom, hydrogen and proton counts against which the built structure is measured. With
 * the engine mutex held, trailing stray protons are dropped, the sizes compared, and then atoms,
 * bonds, isotopic hydrogens and stereo records copied in that order. Engine atom i becomes graph
 * atom i, which bonds and stereo records rely on. Valences, stereo and finishing run after the
 * engine is released.
 */
#include "inchi/from_inchi.hpp"

#include <fmt/format.h>
#include <inchi_api.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <mutex>
#include <set>
#include <utility>

#include "elements/element.hpp"
#include "elements/periodic_table.hpp"
#include "inchi/engine.hpp"
#include "inchi/read_finish.hpp"
#include "inchi/stereo_0d.hpp"
#include "inchi/text/layers.hpp"
#include "inchi/to_inchi.hpp"
#include "inchi/toolkit.hpp"
#include "inchi/utf8_text.hpp"
#include "model/codes.hpp"

namespace brevantis::inchi {

namespace {

// Owns what the engine allocates inside `out`. The flag stays false until the engine has been
// called, so a struct it never touched is not handed to its free function.
struct EngineStruct {
  inchi_OutputStruct out{};
  bool filled = false;
  ~EngineStruct() {
    if (filled) FreeStructFromINCHI(&out);
  }
};

// What the engine left, copied out of its output so that the engine can be
// released before the chemistry runs.
struct EngineReading {
  AdapterGraph graph;
  size_t mapped_atoms = 0;
  std::vector<Stereo0D> stereo;
};

std::string_view trimmed(std::string_view text) {
  // Text of blanks alone gives an empty view; otherwise a last non-blank must exist too. For "
  // ab\n" the first is 1 and the last 2, so two characters are kept.
  const size_t first = text.find_first_not_of(" \t\r\n");
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

// What the engine says went wrong: its message, else the last line of its
// log when that reports on the structure, else its return code.
std::string engine_failure_text(int code, const inchi_OutputStruct& out) {
  if (out.szMessage != nullptr) {
    if (const std::string_view message = trimmed(out.szMessage); !message.empty()) return utf8_lossy(message);
  }
  if (out.szLog != nullptr) {
    const std::string_view log = trimmed(out.szLog);
    // In a log of one line find_last_of returns npos, and npos + 1 wraps to 0, so the whole log is
    // taken as its last line.
    const std::string_view last = log.substr(log.find_last_of('\n') + 1);
    if (last.starts_with("Structure")) return utf8_lossy(last);
  }
  if (code == inchi_Ret_EOF) return "the InChI engine found no structure in the text";
  return fmt::format("the InChI engine could not read the text (return code {})", code);
}

// The engine rejected the text or its structure.
InchiError no_molecule(int code, const inchi_OutputStruct& out) {
  return inchi_error(InchiErrorKind::InvalidInput, "from_inchi", engine_failure_text(code, out));
}

InchiError refused(std::string detail) {
  return inchi_error(InchiErrorKind::InvalidInput, "from_inchi", std::move(detail));
}

// The length is bounded by the array because the counts run before read_atoms has checked that the
// name ends in a NUL.
bool is_hydrogen(const inchi_Atom& a) {
  return std::string_view(a.elname, strnlen(a.elname, sizeof(a.elname))) == "H";
}

struct AtomCounts {
  uint64_t heavy = 0;
  uint64_t hydrogens = 0;  // hydrogen atoms and the hydrogens on other atoms
};

// The first `n` atoms of the engine's structure, counted.
AtomCounts count_atoms(const inchi_OutputStruct& out, size_t n) {
  AtomCounts counts;
  for (size_t i = 0; i < n; ++i) {
    const inchi_Atom& a = out.atom[i];
    if (is_hydrogen(a)) {
      ++counts.hydrogens;
    } else {
      ++counts.heavy;
    }
    // All four slots count, the plain hydrogens in slot 0 and the isotopic ones in slots 1 to 3. A
    // negative entry adds nothing, where a bare cast to unsigned would make it huge.
    for (const S_CHAR h : a.num_iso_H) counts.hydrogens += h > 0 ? static_cast<uint64_t>(h) : 0;
  }
  return counts;
}

// The engine can build a structure that its text does not describe (a
// proton layer it cannot place, layers that disagree); such a structure is
// refused rather than returned.
std::expected<void, InchiError> check_structure_size(const inchi_OutputStruct& out, size_t n,
                                                     const text::LayerFacts& facts) {
  const auto [heavy, hydrogens] = count_atoms(out, n);
  if (heavy != facts.heavy_atoms) {
    return std::unexpected(
        refused(fmt::format("the InChI engine built {} atoms other than hydrogen where the formula has {}",
                            heavy, facts.heavy_atoms)));
  }
  // A reconstructed radical may take one hydrogen more than its text gave.
  const int64_t given = static_cast<int64_t>(facts.hydrogens) + facts.protons;
  // The heavy count has just been matched, so the allowance is one extra hydrogen per heavy atom.
  // With formula CH4 and no proton layer up to 5 hydrogens pass this test, and 6 are refused.
  const uint64_t most = facts.hydrogens + static_cast<uint64_t>(std::max<int64_t>(facts.protons, 0)) + heavy;
  if (hydrogens > most) {
    return std::unexpected(
        refused(fmt::format("the InChI engine built {} hydrogens where the formula and proton layers give {}",
                            hydrogens, given)));
  }
  // Fewer means hydrogens the text counts were dropped (a formula's
  // hydrogens that no /h layer places, protons the engine could not add);
  // more, where the text takes protons away, means the engine left them.
  // Either way the molecule would not be the one the text names.
  if (!facts.hydrogens_counted) return {};
  // For CH4 with /p-1, 3 hydrogens are due: 4 built pass the upper limit of 5 but are refused
  // here, as the proton was not taken away. Without a proton layer 4 are due, so 3 are refused and
  // 5 accepted.
  const auto built = static_cast<int64_t>(hydrogens);
  if (built < given || (facts.protons < 0 && built > given)) {
    return std::unexpected(refused(fmt::format(
        "the InChI engine built {} hydrogens where the formula and proton layers give {}{}", hydrogens, given,
        facts.protons != 0 ? fmt::format(" (the proton layer /p{:+} was not applied)", facts.protons)
                           : std::string(" (the formula's hydrogens were not all placed)"))));
  }
  return {};
}

// For an ion whose text has no hydrogens to move, the engine can append
// bare protons to its atoms (a chlorate's /q-1 comes back as ClO3- and an
// H+), hydrogens the text does not count. Such trailing protons beyond the
// text's hydrogens are left out; the count of atoms to read is returned.
size_t without_stray_protons(const inchi_OutputStruct& out, size_t n, const text::LayerFacts& facts) {
  if (!facts.hydrogens_counted) return n;
  const int64_t given = static_cast<int64_t>(facts.hydrogens) + facts.protons;
  // For the chlorate the text gives 0 hydrogens and the engine 1, so one is stray and the count
  // goes from 5 atoms to 4.
  int64_t stray = static_cast<int64_t>(count_atoms(out, n).hydrogens) - given;
  // Atoms are dropped from the end only, so the indices of those kept do not move and bonds and
  // stereo records still point at the right ones. The first atom that is not a bare proton ends
  // the loop, and check_structure_size judges any surplus left.
  while (stray > 0 && n > 0) {
    const inchi_Atom& a = out.atom[n - 1];
    const bool bare_proton = is_hydrogen(a) && a.charge == 1 && a.num_bonds == 0 && a.isotopic_mass == 0 &&
                             a.radical == 0 && a.num_iso_H[0] == 0 && a.num_iso_H[1] == 0 &&
                             a.num_iso_H[2] == 0 && a.num_iso_H[3] == 0;
    if (!bare_proton) break;
    --n;
    --stray;
  }
  return n;
}

// Failures sent through here are reported under "mol_from_inchi", while `refused` reports under
// "from_inchi".
InchiError failed(InchiReadFailure failure) { return failure.into_inchi_error(); }

std::unexpected<InchiError> invariant(std::string_view text) {
  return std::unexpected(failed({InchiReadFailure::Invariant{text}}));
}

std::unexpected<InchiError> toolkit_failure(std::string message) {
  return std::unexpected(failed({ToolkitFailure{std::move(message)}}));
}

// The mass arrives as 10000 plus a shift from the nominal mass, and 0 or a zero shift means no
// isotope is named. Carbon's weight of about 12.011 plus 0.5 truncates to 12, so 10001 gives 12 +
// 1 = 13.
uint32_t isotope_from_mass(uint32_t atomic_number, int32_t isotopic_mass) {
  if (isotopic_mass == 0 || isotopic_mass == 10000) return 0;
  const double w = elements::periodic_table::atomic_weight(atomic_number).value_or(0.0) + 0.5;
  int64_t nominal = 0;
  // The clamp comes before the cast because converting a floating value outside the integer's
  // range is undefined; NaN would pass through a clamp, so it is tested apart and leaves the
  // nominal mass at 0.
  if (!std::isnan(w)) nominal = static_cast<int64_t>(std::clamp(w, -2147483648.0, 2147483647.0));
  const int64_t mass = static_cast<int64_t>(isotopic_mass) - 10000 + nominal;
  // A mass number below one names no isotope.
  return mass > 0 ? static_cast<uint32_t>(std::min<int64_t>(mass, std::numeric_limits<int32_t>::max())) : 0;
}

uint8_t direction_from_stereo(int code) {
  using D = model::BondDirection;
  static constexpr D table[13] = {D::BeginWedge, D::None, D::None,       D::None, D::None,
                                  D::BeginDash,  D::None, D::BeginWedge, D::None, D::EitherDouble,
                                  D::Unknown,    D::None, D::BeginDash};
  // Codes -6 to 6 are shifted onto slots 0 to 12. Code 1 reads slot 7, BeginWedge, and its mirror
  // -1 reads slot 5, BeginDash; codes outside the range give None.
  const int index = code + 6;
  return static_cast<uint8_t>(index < 0 || index > 12 ? D::None : table[index]);
}

// Hydrogens of one isotope to be added to one atom. They wait in a list because adding them while
// atoms are still being read would shift the indices of later engine atoms.
struct IsotopicRequest {
  uint32_t isotope;
  uint32_t atom;
  int32_t count;
};

std::expected<void, InchiError> read_atoms(const inchi_OutputStruct& out, size_t n, AdapterGraph& g,
                                           std::vector<IsotopicRequest>& requests,
                                           ReadDiagnostics& diagnostics) {
  for (size_t i = 0; i < n; ++i) {
    const inchi_Atom& in = out.atom[i];
    const auto* nul = static_cast<const char*>(std::memchr(in.elname, '\0', sizeof(in.elname)));
    if (nul == nullptr) return invariant("inchi atom element name is not NUL-terminated");
    const std::string_view symbol(in.elname, static_cast<size_t>(nul - in.elname));
    if (auto bad = utf8_error_text(symbol)) return toolkit_failure(std::move(*bad));
    const auto z = elements::vocabulary::atomic_number_from_symbol(symbol);
    if (!z) return toolkit_failure("unknown element");
    AdapterAtom atom;
    atom.atomic_number = *z;
    atom.isotope = isotope_from_mass(*z, in.isotopic_mass);
    const auto radical = static_cast<uint8_t>(in.radical);
    // The engine's radical code is a spin multiplicity, one more than the number of unpaired
    // electrons: 2 gives 1 electron and 3 gives 2. Other non-zero codes give none and leave a
    // warning.
    atom.radical_electrons = radical == 2 ? 1 : radical == 3 ? 2 : 0;
    if (radical != 0 && radical != 2 && radical != 3) {
      diagnostics.warn(fmt::format("expect radical to be either 2 or 3 while getting {}. Ignore radical.",
                                   static_cast<char>(radical)));
    }
    atom.formal_charge = in.charge;
    atom.explicit_hydrogens = in.num_iso_H[0] > 0 ? static_cast<uint32_t>(in.num_iso_H[0]) : 0;
    // The engine states the hydrogens as counts, so none are left to be inferred from the valence.
    atom.no_implicit = true;
    // The slot number doubles as the hydrogen's mass number: a 2 in slot 2 later becomes two
    // separate hydrogen atoms of isotope 2.
    for (uint32_t k = 1; k <= 3; ++k) {
      if (in.num_iso_H[k] != 0) {
        requests.push_back({k, static_cast<uint32_t>(i), in.num_iso_H[k]});
        break;
      }
    }
    g.add_atom(atom);
  }
  return {};
}

// Each bond once, from the first of its atoms in the engine's order.
std::expected<void, InchiError> read_bonds(const inchi_OutputStruct& out, size_t n, AdapterGraph& g,
                                           ReadDiagnostics& diagnostics) {
  // The engine may list a bond at both of its atoms. The pair is looked up in both orders, so a
  // bond stored as (0, 1) is skipped when atom 1 names atom 0.
  std::set<std::pair<int64_t, int64_t>> made;
  for (size_t i = 0; i < n; ++i) {
    const inchi_Atom& in = out.atom[i];
    // A negative count turns into a large one here and so ends in the MAXVAL error instead of
    // passing for an atom without bonds.
    const auto count = static_cast<uint16_t>(in.num_bonds);
    for (size_t b = 0; b < count; ++b) {
      if (b >= MAXVAL) return invariant("InChI atom bond count exceeds fixed source array");
      const int64_t nb = in.neighbor[b];
      const auto self = static_cast<int64_t>(i);
      if (made.contains({self, nb}) || made.contains({nb, self})) continue;
      made.insert({self, nb});
      const auto type = static_cast<int>(in.bond_type[b]);
      uint8_t order = static_cast<uint8_t>(type);
      // This test must precede the range test, because the ALTERN code lies above the TRIPLE code
      // and would be refused as illegal. Codes from 0 to TRIPLE keep their number as the bond
      // order.
      if (type == INCHI_BOND_TYPE_ALTERN) {
        diagnostics.warn("receive ALTERN bond type which should be avoided. This is treated as aromatic.");
        order = static_cast<uint8_t>(model::BondOrder::Aromatic);
      } else if (type < 0 || type > INCHI_BOND_TYPE_TRIPLE) {
        std::string illegal = fmt::format("illegal bond type ({}) in InChI", type);
        diagnostics.error(illegal);
        const std::string_view message =
            out.szMessage != nullptr ? trimmed(out.szMessage) : std::string_view();
        return std::unexpected(refused(message.empty() ? std::move(illegal) : utf8_lossy(message)));
      }
      // The limit is the count after stray protons were dropped, so a bond cannot lead to an atom
      // that was not copied into the graph.
      if (nb < 0 || static_cast<size_t>(nb) >= n)
        return invariant("source neighbor index is outside atom mapping");
      AdapterBond bond;
      bond.begin = static_cast<uint32_t>(i);
      bond.end = static_cast<uint32_t>(nb);
      bond.order = order;
      bond.is_aromatic = type == INCHI_BOND_TYPE_ALTERN;
      bond.direction = direction_from_stereo(in.bond_stereo[b]);
      g.add_bond(std::move(bond));
    }
  }
  return {};
}

// Isotopic hydrogens become atoms after the engine's, in request order.
void add_isotopic_hydrogens(const std::vector<IsotopicRequest>& requests, AdapterGraph& g) {
  for (const IsotopicRequest& r : requests) {
    // The engine's counts are small; a negative one adds nothing.
    for (int32_t k = 0; k < r.count; ++k) {
      AdapterAtom h;
      h.atomic_number = 1;
      h.isotope = r.isotope;
      // These atoms get indices from the engine's atom count upward, which is how the stereo step
      // tells them from atoms a record can name.
      const uint32_t index = g.add_atom(h);
      AdapterBond bond;
      bond.begin = index;
      bond.end = r.atom;
      bond.order = static_cast<uint8_t>(model::BondOrder::Single);
      g.add_bond(std::move(bond));
    }
  }
}

std::expected<EngineReading, InchiError> run_engine(const text::CheckedText& checked,
                                                    ReadDiagnostics& diagnostics) {
  // The engine's input takes pointers to writable, NUL-terminated text, which a string_view does
  // not promise, so a string of its own is made and kept alive over the call.
  std::string source(checked.text);
  std::string options;
  inchi_InputINCHI input{};
  input.szInChI = source.data();
  input.szOptions = options.data();
  // Declared before `result`, so it is destroyed after it: the engine's output is freed while the
  // mutex is still held, on error returns too.
  std::lock_guard lock(engine_mutex());
  EngineStruct result;
  const int code = GetStructFromINCHI(&input, &result.out);
  // Set before the return code is looked at, so the output of a failed call is freed as well. The
  // error text is built from that output first.
  result.filled = true;
  if (code != inchi_Ret_OKAY && code != inchi_Ret_WARNING)
    return std::unexpected(no_molecule(code, result.out));
  const inchi_OutputStruct& out = result.out;
  EngineReading reading;
  const size_t engine_atoms =
      out.num_atoms > 0 && out.atom != nullptr ? static_cast<size_t>(out.num_atoms) : 0;
  // Stray protons go first, since the size check would otherwise count them. All later steps use
  // this reduced count.
  const size_t n = without_stray_protons(out, engine_atoms, checked.facts);
  if (auto r = check_structure_size(out, n, checked.facts); !r) return std::unexpected(std::move(r).error());
  std::vector<IsotopicRequest> requests;
  if (auto r = read_atoms(out, n, reading.graph, requests, diagnostics); !r)
    return std::unexpected(r.error());
  if (auto r = read_bonds(out, n, reading.graph, diagnostics); !r) return std::unexpected(r.error());
  add_isotopic_hydrogens(requests, reading.graph);
  reading.mapped_atoms = n;
  const size_t records =
      out.num_stereo0D > 0 && out.stereo0D != nullptr ? static_cast<size_t>(out.num_stereo0D) : 0;
  for (size_t k = 0; k < records; ++k) {
    const inchi_Stereo0D& s = out.stereo0D[k];
    Stereo0D r;
    // A negative index wraps to a large value, -1 to 65535, which the stereo step's range checks
    // then reject when a record uses it.
    for (size_t j = 0; j < 4; ++j) r.neighbor[j] = static_cast<uint16_t>(s.neighbor[j]);
    r.central_atom = static_cast<uint16_t>(s.central_atom);
    r.type = static_cast<uint8_t>(s.type);
    r.parity = static_cast<int8_t>(s.parity);
    reading.stereo.push_back(r);
  }
  return reading;
}

}  // namespace

std::expected<AdapterGraph, InchiError> read_inchi_graph(std::string_view text,
                                                         ReadDiagnostics& diagnostics) {
  auto checked = text::check_inchi_text(text);
  if (!checked) return std::unexpected(refused(std::move(checked).error()));
  auto reading = run_engine(*checked, diagnostics);
  if (!reading) return std::unexpected(std::move(reading).error());
  AdapterGraph& g = reading->graph;
  // Valences are brought up to date before stereo is applied, so the atom ranking there works on
  // the updated graph.
  if (auto r = toolkit::update_valences(g); !r) return std::unexpected(failed({std::move(r).error()}));
  if (!reading->stereo.empty()) {
    if (auto r = apply_stereo_0d(g, reading->stereo, reading->mapped_atoms, diagnostics); !r) {
      return std::unexpected(failed(std::move(r).error()));
    }
  }
  return std::move(reading->graph);
}

// The diagnostics live only for this call, so a caller sees the parts or an error but none of the
// warnings.
std::expected<InchiMoleculeParts, InchiError> molecule_parts_from_inchi(std::string_view text,
                                                                        const InchiReadParams& params) {
  ReadDiagnostics diagnostics;
  auto graph = read_inchi_graph(text, diagnostics);
  if (!graph) return std::unexpected(std::move(graph).error());
  return finish_inchi_graph(std::move(*graph), params);
}

}  // namespace brevantis::inchi
