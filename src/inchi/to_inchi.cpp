/*
 * Turns a molecule graph into the InChI engine's input records, runs the engine and gives back its
 * text, or a typed error. mol_to_inchi works on its own copy of the graph: it completes valences
 * and kekulizes, fills the atom records, adds bonds and stereo records to them, and then calls the
 * engine; each step relies on the one before. Failures travel as InchiWriteFailure until
 * into_inchi_error gives them an operation name. An empty string means that no identifier was
 * made, and identifier_text turns it into an error. Both engine calls hold the mutex from
 * engine_mutex.
 */
#include "inchi/to_inchi.hpp"

#include <fmt/format.h>
#include <inchi_api.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <iterator>
#include <limits>
#include <memory>
#include <new>
#include <set>

#include "elements/element.hpp"
#include "elements/periodic_table.hpp"
#include "inchi/engine.hpp"
#include "inchi/toolkit.hpp"
#include "inchi/utf8_text.hpp"
#include "kekulize/kekulize.hpp"
#include "model/codes.hpp"
#include "valence/valence.hpp"

namespace brevantis::inchi {

namespace {

constexpr std::string_view kNoIdentifier = "the InChI engine returned no identifier";
// The fewest atoms for which the engine makes no identifier unless given its
// switch for large structures (beyond 1,024 atoms their identifiers begin
// "InChI=1B/").
constexpr size_t kLargeStructure = 1024;
constexpr std::string_view kLargeMolecules = "LargeMolecules";

// library_layer_error compares these names as text to choose the error kind, so a name changed
// here must be changed there too.
std::string_view library_layer_name(uint32_t code) {
  switch (code) {
    case 3:
      return "AllocationFailed";
    case 15:
      return "UnsupportedSourceBehavior";
    default:
      return "EngineFailure";
  }
}

InchiWriteFailure as_failure(ToolkitFailure f) { return InchiWriteFailure{std::move(f)}; }

// The element's weight plus one half, truncated: the engine's nominal mass.
int32_t rounded_weight(uint32_t atomic_number) {
  // Chlorine: 35.45 + 0.5 = 35.95, truncated to 35. An element without a known weight gives 0.5
  // and so 0.
  const double w = elements::periodic_table::atomic_weight(atomic_number).value_or(0.0) + 0.5;
  // NaN and values outside the range are sorted out before the cast, because converting them to an
  // integer is undefined behaviour. NaN needs its own test, as it fails both comparisons below.
  if (std::isnan(w)) return 0;
  if (w >= static_cast<double>(std::numeric_limits<int32_t>::max()))
    return std::numeric_limits<int32_t>::max();
  if (w <= static_cast<double>(std::numeric_limits<int32_t>::min()))
    return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(w);
}

// Carbon, nitrogen, oxygen and the halogens from fluorine to iodine: for these fill_engine_atom
// can leave the hydrogen count to the engine.
bool self_adds_hydrogens(uint32_t z) {
  switch (z) {
    case 6:
    case 7:
    case 8:
    case 9:
    case 17:
    case 35:
    case 53:
      return true;
    default:
      return false;
  }
}

// Perchlorate-style groups written as Cl(+3) with O(-1) single bonds become
// the engine's neutral double-bonded form; true when a group changed.
bool normalize_chlorine_oxygen(AdapterGraph& g) {
  struct Match {
    uint32_t o1, cl, o2, o3, o4;
  };
  // Bounds the search, which runs through ordered triples of oxygens around each chlorine. All
  // matches are collected before the first change, so the search sees the graph as it came.
  constexpr size_t kMaxMatches = 1000;
  std::vector<Match> matches;
  // Holds the sorted atom numbers of each group, so that a group counts once. Four O(-1) around
  // one chlorine would otherwise match in 24 orders.
  std::set<std::array<uint32_t, 5>> seen;
  auto single_to = [&](uint32_t bond) { return g.bonds[bond].order == 1; };
  for (uint32_t o1 = 0; o1 < g.atoms.size() && matches.size() < kMaxMatches; ++o1) {
    if (g.atoms[o1].atomic_number != 8 || g.atoms[o1].formal_charge != -1) continue;
    for (const auto& [cl, b1] : g.adjacency[o1]) {
      if (matches.size() >= kMaxMatches) break;
      if (g.atoms[cl].atomic_number != 17 || g.atoms[cl].formal_charge != 3 || !single_to(b1)) continue;
      std::vector<uint32_t> oxygens;
      for (const auto& [o, b] : g.adjacency[cl]) {
        if (o != o1 && g.atoms[o].atomic_number == 8 && single_to(b)) oxygens.push_back(o);
      }
      for (const uint32_t o2 : oxygens) {
        if (g.atoms[o2].formal_charge != -1) continue;
        for (const uint32_t o3 : oxygens) {
          if (o3 == o2 || g.atoms[o3].formal_charge != -1) continue;
          for (const uint32_t o4 : oxygens) {
            // o1, o2 and o3 must carry -1, while o4 may have another charge, such as the neutral
            // oxygen of an acid group. It cannot be o1, which was left out of the list.
            if (o4 == o2 || o4 == o3 || matches.size() >= kMaxMatches) continue;
            std::array<uint32_t, 5> key{o1, cl, o2, o3, o4};
            std::sort(key.begin(), key.end());
            if (seen.insert(key).second) matches.push_back({o1, cl, o2, o3, o4});
          }
        }
      }
    }
  }
  bool changed = false;
  for (const Match& m : matches) {
    if (g.atoms[m.cl].formal_charge != 3) return changed;
    const std::array<uint32_t, 4> os{m.o1, m.o2, m.o3, m.o4};
    const auto neutral =
        std::count_if(os.begin(), os.end(), [&](uint32_t o) { return g.atoms[o].formal_charge == 0; });
    if (neutral >= 2) return changed;
    // The oxygen that keeps its single bond: the neutral one if there is one, else o1. With four
    // O(-1) the charges 3 - 4 = -1 become one O(-1), three neutral double-bonded oxygens and
    // Cl(0), again -1. With three O(-1) and one neutral oxygen the sum is 0 before and after.
    uint32_t keep = m.o1;
    for (const uint32_t o : os) {
      if (g.atoms[o].formal_charge == 0) keep = o;
    }
    for (const uint32_t o : os) {
      const auto bond = AdapterGraph::bond_between(g.adjacency, m.cl, o);
      if (!bond) continue;
      if (o == keep) {
        g.bonds[*bond].order = 1;
        if (neutral == 0) g.atoms[o].formal_charge = -1;
      } else {
        g.bonds[*bond].order = 2;
        g.atoms[o].formal_charge = 0;
      }
    }
    g.atoms[m.cl].formal_charge = 0;
    changed = true;
  }
  return changed;
}

// One atom without a usable count is enough for prepare_graph to compute the valences of the whole
// graph again. Atoms marked no_implicit need no implicit count.
bool valences_complete(const AdapterGraph& g) {
  return std::all_of(g.atoms.begin(), g.atoms.end(), [](const AdapterAtom& a) {
    if (!a.explicit_valence || *a.explicit_valence < 0) return false;
    return a.no_implicit || (a.implicit_hydrogens && *a.implicit_hydrogens >= 0);
  });
}

// The strict implicit hydrogen count of a stereo centre; `topology` is the
// graph's.
std::expected<int32_t, ToolkitFailure> strict_implicit(const model::TopologyBlock& topology,
                                                       const AdapterGraph& g, size_t atom) {
  // A stored explicit valence is used when it is there and not negative, else it is computed. The
  // implicit count is computed afresh each time, whatever the atom already holds.
  int32_t explicit_valence = 0;
  if (g.atoms[atom].explicit_valence && *g.atoms[atom].explicit_valence >= 0) {
    explicit_valence = *g.atoms[atom].explicit_valence;
  } else {
    auto ev = valence::calc_explicit_valence(topology, atom, true, false);
    if (!ev) return std::unexpected(ToolkitFailure{ev.error().message()});
    explicit_valence = *ev;
  }
  auto iv = valence::calc_implicit_valence(topology, atom, explicit_valence, true, false);
  if (!iv) return std::unexpected(ToolkitFailure{iv.error().message()});
  return *iv;
}

bool is_dative(uint8_t order) {
  switch (static_cast<model::BondOrder>(order)) {
    case model::BondOrder::DativeOne:
    case model::BondOrder::Dative:
    case model::BondOrder::DativeLeft:
    case model::BondOrder::DativeRight:
      return true;
    default:
      return false;
  }
}

// The engine's bond type: single, double and triple as they are; a dative
// bond, which the engine has no type for, as a single bond (the engine
// refuses a structure with bonds of type 0); every other order as 0.
S_CHAR engine_bond_type(uint8_t order) {
  if (order <= 3) return static_cast<S_CHAR>(order);
  return is_dative(order) ? static_cast<S_CHAR>(INCHI_BOND_TYPE_SINGLE) : S_CHAR{0};
}

// Either end of the bond counts, donor and acceptor alike.
bool on_dative_bond(const AdapterGraph& g, size_t atom) {
  return std::any_of(g.adjacency[atom].begin(), g.adjacency[atom].end(),
                     [&](const auto& entry) { return is_dative(g.bonds[entry.second].order); });
}

// Owns what the engine allocates for its output. The flag keeps FreeINCHI from running on a record
// the engine was not given.
struct EngineOutput {
  inchi_Output out{};
  bool filled = false;
  ~EngineOutput() {
    if (filled) FreeINCHI(&out);
  }
};

}  // namespace

InchiError inchi_error(InchiErrorKind kind, std::string_view operation, std::string detail) {
  return InchiError(std::move(detail), std::string(operation), kind);
}

InchiError library_layer_error(std::string_view name, std::string_view operation) {
  const auto kind = name == "AllocationFailed"            ? InchiErrorKind::AllocationFailed
                    : name == "UnsupportedSourceBehavior" ? InchiErrorKind::UnsupportedState
                                                          : InchiErrorKind::SourcePort;
  return inchi_error(kind, operation, std::string(name));
}

// The failure's name alone decides the kind; both name and message go into the detail text.
InchiError toolkit_failure_error(const ToolkitFailure& f, std::string_view operation) {
  const auto kind =
      f.name == "MolSanitizeException" ? InchiErrorKind::SanitizeFailed : InchiErrorKind::Toolkit;
  return inchi_error(kind, operation, fmt::format("{}: {}", f.name, f.message));
}

InchiError InchiWriteFailure::into_inchi_error(std::string_view operation) const {
  // std::visit needs an overload for each alternative of the variant, so a new kind of failure
  // does not compile until it has a text here.
  struct Visitor {
    std::string_view op;
    InchiError operator()(const LibraryLayer& l) const {
      return library_layer_error(library_layer_name(l.code), op);
    }
    InchiError operator()(const ToolkitFailure& f) const { return toolkit_failure_error(f, op); }
    InchiError operator()(InvalidOptionBytes) const {
      return inchi_error(InchiErrorKind::InvalidInput, op, "invalid InChI option bytes");
    }
    InchiError operator()(ConformerRowCountMismatch) const {
      return inchi_error(InchiErrorKind::InvalidInput, op,
                         "the first conformer row count does not match the atom count");
    }
    InchiError operator()(ElementSymbolField) const {
      return inchi_error(InchiErrorKind::InvalidInput, op,
                         "the toolkit element symbol does not fit the official InChI field");
    }
  };
  return std::visit(Visitor{operation}, value);
}

// Produces the NUL-terminated form that copy_options_text requires. Running out of memory becomes
// an error value rather than an exception.
std::expected<std::vector<char>, InchiError> options_buffer(std::string_view options) {
  try {
    std::vector<char> buffer(options.begin(), options.end());
    buffer.push_back('\0');
    return buffer;
  } catch (const std::bad_alloc&) {
    return std::unexpected(inchi_error(InchiErrorKind::AllocationFailed, "mol_to_inchi", "AllocationFailed"));
  }
}

// Reads up to the first NUL; bytes after it are ignored. Slashes become dashes, so "/FixedH
// /RecMet" is copied as "-FixedH -RecMet". When the result is not Copied, the destination is
// untouched.
CopyOptionsOutcome copy_options_text(std::span<const char> source, std::span<char> destination) {
  const auto nul = std::find(source.begin(), source.end(), '\0');
  if (nul == source.end()) return CopyOptionsOutcome::NoNul;
  const auto length = static_cast<size_t>(nul - source.begin());
  // Equal is already too long, because the NUL needs a byte: 7 characters need a destination of 8.
  if (length >= destination.size()) return CopyOptionsOutcome::DoesNotFit;
  for (size_t i = 0; i < length; ++i) destination[i] = source[i] == '/' ? '-' : source[i];
  destination[length] = '\0';
  return CopyOptionsOutcome::Copied;
}

std::expected<uint32_t, ToolkitFailure> total_hydrogen_count(const std::vector<AdapterAtom>& atoms,
                                                             size_t atom) {
  if (atom >= atoms.size()) return std::unexpected(ToolkitFailure{"atom index out of range"});
  const AdapterAtom& a = atoms[atom];
  // The implicit count is ignored here even when one is stored. For other atoms it must be known
  // and not negative, since a negative one would turn into a huge number in the unsigned sum
  // below.
  if (a.no_implicit) return a.explicit_hydrogens;
  if (!a.implicit_hydrogens) return std::unexpected(ToolkitFailure{"implicit valence is not initialized"});
  if (*a.implicit_hydrogens < 0)
    return std::unexpected(ToolkitFailure{"number too small to fit in target type"});
  return a.explicit_hydrogens + static_cast<uint32_t>(*a.implicit_hydrogens);
}

namespace {

// Valences filled in, the graph kekulized, and perchlorate-style groups in
// the engine's form. The kekulized topology comes back while it still
// describes the graph (no group changed), so that the stereo centres need
// not build it again.
std::expected<std::optional<model::TopologyBlock>, InchiWriteFailure> prepare_graph(AdapterGraph& g) {
  if (!valences_complete(g)) {
    if (auto r = toolkit::update_valences(g); !r) return std::unexpected(as_failure(std::move(r).error()));
  }
  auto parts = toolkit::molecule_parts_from_graph(g);
  if (!parts) return std::unexpected(as_failure(std::move(parts).error()));
  kekulize::KekulizeParams params;
  params.max_backtracks = 100;
  params.mark_atoms_bonds = false;
  params.canonical = false;
  // Must come before the chlorine step, which looks for bonds of order 1, and before the bonds are
  // handed over: engine_bond_type turns an order above 3 that is not dative into type 0.
  auto kekulized = kekulize::kekulize(parts->first, params, std::nullopt);
  if (!kekulized) return std::unexpected(as_failure(ToolkitFailure{kekulized.error().message()}));
  const auto facts = toolkit::valence_facts(g.atoms);
  if (auto r = g.refresh_from_topology(kekulized->topology, facts ? &*facts : nullptr); !r) {
    return std::unexpected(as_failure(std::move(r).error()));
  }
  // The rewritten charges and bond orders are missing from the kekulized topology, so it is
  // dropped; add_engine_atoms builds a new one if a stereo centre needs it.
  if (normalize_chlorine_oxygen(g)) return std::nullopt;
  return std::move(kekulized->topology);
}

// Coordinates, element, isotope, charge and hydrogens of one engine atom.
std::expected<void, InchiWriteFailure> fill_engine_atom(const AdapterGraph& g, size_t i, inchi_Atom& out) {
  const AdapterAtom& a = g.atoms[i];
  // The first coordinate set is used, and mol_to_inchi has checked that it has a row for each
  // atom. Without coordinates the position stays at zero.
  if (!g.coordinates.empty()) {
    const auto& row = g.coordinates.front()[i];
    out.x = row[0];
    out.y = row[1];
    out.z = row[2];
  }
  auto element = toolkit::element_from_atomic_number(a.atomic_number);
  if (!element) return std::unexpected(as_failure(std::move(element).error()));
  const std::string_view symbol = elements::kElementSymbols[*element];
  // The field must hold the symbol and its closing NUL, and a NUL inside the symbol would cut it
  // short for the engine.
  if (symbol.find('\0') != std::string_view::npos || symbol.size() + 1 > sizeof(out.elname)) {
    return std::unexpected(InchiWriteFailure{InchiWriteFailure::ElementSymbolField{}});
  }
  std::memcpy(out.elname, symbol.data(), symbol.size());
  out.elname[symbol.size()] = '\0';
  if (a.isotope != 0) {
    // The field takes 10000 plus the difference from the nominal mass: carbon-13 gives 10000 + 13
    // - 12 = 10001, chlorine-37 gives 10000 + 37 - 35 = 10002. An atom without an isotope leaves
    // the field 0.
    const int64_t mass = 10000 + static_cast<int64_t>(a.isotope) - rounded_weight(a.atomic_number);
    out.isotopic_mass = static_cast<AT_NUM>(
        std::clamp<int64_t>(mass, std::numeric_limits<AT_NUM>::min(), std::numeric_limits<AT_NUM>::max()));
  }
  // The field is one signed byte; a charge beyond its range is held at the nearest end instead of
  // wrapping to the other sign.
  out.charge = static_cast<S_CHAR>(std::clamp(a.formal_charge, -128, 127));
  // The engine would count a dative bond, given as single, against the
  // atom's valence and give a donor one hydrogen too few: such an atom
  // passes its own count, as a radical does.
  if (self_adds_hydrogens(a.atomic_number) && a.radical_electrons == 0 && !on_dative_bond(g, i)) {
    // -1 asks the engine to add hydrogens by its own valence rules. The other branch states the
    // count, which fails if the atom's implicit count is not known.
    out.num_iso_H[0] = -1;
  } else {
    auto h = total_hydrogen_count(g.atoms, i);
    if (!h) return std::unexpected(as_failure(std::move(h).error()));
    out.num_iso_H[0] = static_cast<S_CHAR>(std::min<uint32_t>(*h, 127));
  }
  return {};
}

bool tetrahedral(const AdapterAtom& a) {
  const auto tag = static_cast<model::ChiralTag>(a.chiral_tag);
  return tag == model::ChiralTag::TetrahedralCw || tag == model::ChiralTag::TetrahedralCcw;
}

// The tetrahedral record of a chiral atom with three or four substituents;
// `topology` is the graph's. The atom's strict implicit hydrogen count is
// stored on the graph as a side effect.
std::expected<std::optional<inchi_Stereo0D>, InchiWriteFailure> tetrahedral_record(
    const model::TopologyBlock& topology, AdapterGraph& g, size_t i) {
  const auto tag = static_cast<model::ChiralTag>(g.atoms[i].chiral_tag);
  auto implicit = strict_implicit(topology, g, i);
  if (!implicit) return std::unexpected(as_failure(std::move(implicit).error()));
  // total_hydrogen_count reads this value just below. The atom's engine record has been filled by
  // now, so its own hydrogen count is not affected.
  g.atoms[i].implicit_hydrogens = *implicit;
  const size_t d = g.adjacency[i].size();
  auto h = total_hydrogen_count(g.atoms, i);
  if (!h) return std::unexpected(as_failure(std::move(h).error()));
  // Neighbours in the graph plus hydrogens that are not atoms of it: three neighbours and one
  // hydrogen make 4, a sulfoxide sulfur with three neighbours makes 3. Any other sum yields no
  // record, which is not an error.
  const size_t t = d + *h;
  if (t != 3 && t != 4) return std::nullopt;
  inchi_Stereo0D record{};
  record.central_atom = static_cast<AT_NUM>(i);
  record.type = INCHI_StereoType_Tetrahedral;
  const bool cw = tag == model::ChiralTag::TetrahedralCw;
  if (d == 4) {
    // The parity holds for the neighbours in adjacency order; writing them in an order that
    // differs by one swap would reverse it.
    for (size_t k = 0; k < 4; ++k) record.neighbor[k] = static_cast<AT_NUM>(g.adjacency[i][k].first);
    record.parity = cw ? INCHI_PARITY_EVEN : INCHI_PARITY_ODD;
  } else if (d == 3) {
    // The centre itself takes the place of the hydrogen or lone pair that is no atom of the graph.
    // It stands first and shifts the three neighbours by one place; moving an entry past three
    // others is an odd permutation, hence the parity opposite to that of the branch above.
    record.neighbor[0] = static_cast<AT_NUM>(i);
    for (size_t k = 0; k < 3; ++k) record.neighbor[k + 1] = static_cast<AT_NUM>(g.adjacency[i][k].first);
    record.parity = cw ? INCHI_PARITY_ODD : INCHI_PARITY_EVEN;
  } else {
    for (size_t k = 0; k < d; ++k) record.neighbor[k] = static_cast<AT_NUM>(g.adjacency[i][k].first);
    record.parity = cw ? INCHI_PARITY_ODD : INCHI_PARITY_EVEN;
  }
  return record;
}

// The engine's wedge code of a bond seen from its lower atom; `sign` is -1
// when the bond begins at the higher atom.
S_CHAR wedge_code(uint8_t direction, int sign) {
  // A wedge that begins at the lower atom gives 1 and one that begins at the higher atom -1; a
  // dash gives 6 or -6. The sign tells the engine at which end the narrow point lies.
  switch (static_cast<model::BondDirection>(direction)) {
    case model::BondDirection::BeginWedge:
      return static_cast<S_CHAR>(sign);
    case model::BondDirection::BeginDash:
      return static_cast<S_CHAR>(6 * sign);
    case model::BondDirection::Unknown:
      return static_cast<S_CHAR>(4 * sign);
    // Belongs to the double bond as a whole, so it takes no sign.
    case model::BondDirection::EitherDouble:
      return 3;
    default:
      return 0;
  }
}

// Takes the first match in adjacency order. An end of a double bond without another neighbour
// gives nothing.
std::optional<uint32_t> other_neighbour(const AdapterGraph& g, uint32_t atom, uint32_t excluded) {
  for (const auto& [nb, _] : g.adjacency[atom]) {
    if (nb != excluded) return nb;
  }
  return std::nullopt;
}

// The four atoms are written as a chain: a neighbour of lo, lo, hi, a neighbour of hi. The parity
// refers to the two outer ones.
inchi_Stereo0D double_bond_record(uint32_t x, uint32_t lo, uint32_t hi, uint32_t y, S_CHAR parity) {
  inchi_Stereo0D record{};
  record.neighbor[0] = static_cast<AT_NUM>(x);
  record.neighbor[1] = static_cast<AT_NUM>(lo);
  record.neighbor[2] = static_cast<AT_NUM>(hi);
  record.neighbor[3] = static_cast<AT_NUM>(y);
  record.central_atom = NO_ATOM;
  record.type = INCHI_StereoType_DoubleBond;
  record.parity = parity;
  return record;
}

// The double-bond record of a bond with any or cis/trans stereo. An
// unknown-stereo bond also puts its lower atom on the higher one's position,
// which is how the engine is told the geometry says nothing.
std::optional<inchi_Stereo0D> double_bond_stereo(const AdapterGraph& g, const AdapterBond& b, uint32_t lo,
                                                 uint32_t hi, std::vector<inchi_Atom>& atoms) {
  const auto bond_stereo = static_cast<model::BondStereo>(b.stereo);
  if (bond_stereo == model::BondStereo::Any) {
    // Writes into the atom records, so they must all be filled before the first bond is added; a
    // later fill would overwrite the moved position. The move stays in place even if no record
    // follows.
    atoms[lo].x = atoms[hi].x;
    atoms[lo].y = atoms[hi].y;
    atoms[lo].z = atoms[hi].z;
    const auto x = other_neighbour(g, lo, hi);
    const auto y = other_neighbour(g, hi, lo);
    if (!x || !y) return std::nullopt;
    return double_bond_record(*x, lo, hi, *y, INCHI_PARITY_UNKNOWN);
  }
  if (b.stereo < 2 || b.stereo_atoms.size() < 2) return std::nullopt;
  const uint32_t s0 = b.stereo_atoms[0];
  const uint32_t s1 = b.stereo_atoms[1];
  // The two stereo atoms may come in either order, while the record needs lo's neighbour first.
  // With lo 1, hi 2 and stereo atoms 3 and 0, where 0 is bonded to 1, the record reads 0, 1, 2, 3.
  const bool s0_at_lo = AdapterGraph::bond_between(g.adjacency, lo, s0).has_value();
  const bool cis = bond_stereo == model::BondStereo::Z || bond_stereo == model::BondStereo::Cis;
  return double_bond_record(s0_at_lo ? s0 : s1, lo, hi, s0_at_lo ? s1 : s0,
                            cis ? INCHI_PARITY_ODD : INCHI_PARITY_EVEN);
}

// The atoms and stereo records handed to the engine.
struct EngineInput {
  // Same order and numbering as the graph's atoms; neighbour lists and stereo records name atoms
  // by these positions.
  std::vector<inchi_Atom> atoms;
  std::vector<inchi_Stereo0D> stereo;
};

// `topology` is the graph's when the caller has it, else nothing.
std::expected<void, InchiWriteFailure> add_engine_atoms(AdapterGraph& g, EngineInput& input,
                                                        std::optional<model::TopologyBlock> topology) {
  const size_t n = g.atoms.size();
  input.atoms.resize(n);
  // Later steps count on zeros: num_bonds is counted up from 0, and coordinates and isotopic mass
  // are written when the graph has them.
  std::memset(input.atoms.data(), 0, n * sizeof(inchi_Atom));
  // The topology the stereo centres' valences are read from, built once at
  // the first centre unless given: the records change nothing it holds.
  for (size_t i = 0; i < n; ++i) {
    if (auto r = fill_engine_atom(g, i, input.atoms[i]); !r) return std::unexpected(std::move(r).error());
    if (!tetrahedral(g.atoms[i])) continue;
    if (!topology) {
      auto parts = toolkit::molecule_parts_from_graph(g);
      if (!parts) return std::unexpected(as_failure(std::move(parts).error()));
      topology = std::move(parts->first);
    }
    auto record = tetrahedral_record(*topology, g, i);
    if (!record) return std::unexpected(std::move(record).error());
    if (*record) input.stereo.push_back(**record);
  }
  return {};
}

// False when an atom has more bonds than the engine's fields hold.
bool add_engine_bonds(const AdapterGraph& g, EngineInput& input) {
  for (const AdapterBond& b : g.bonds) {
    // Each bond is entered once, at its lower atom, so num_bonds counts that atom's bonds to
    // higher ones. For a bond from 5 to 2, atom 2 gets neighbour 5, and its wedge code takes the
    // sign -1.
    const uint32_t lo = std::min(b.begin, b.end);
    const uint32_t hi = std::max(b.begin, b.end);
    inchi_Atom& at = input.atoms[lo];
    if (at.num_bonds >= MAXVAL) return false;
    const auto k = static_cast<size_t>(at.num_bonds);
    at.neighbor[k] = static_cast<AT_NUM>(hi);
    at.bond_type[k] = engine_bond_type(b.order);
    at.bond_stereo[k] = wedge_code(b.direction, b.begin == lo ? 1 : -1);
    if (auto record = double_bond_stereo(g, b, lo, hi, input.atoms)) input.stereo.push_back(*record);
    ++at.num_bonds;
  }
  return true;
}

// The options the adapter adds to the caller's: no auxiliary information,
// which it never reads, and, for a structure above the engine's standard
// limit, the switch without which it makes no identifier at all.
void add_adapter_options(std::string& text, size_t atoms) {
  text += " -AuxNone";
  // A caller who already gave the switch, in any mix of cases, does not get it twice. The cast
  // inside is needed because std::tolower is undefined for negative values other than EOF.
  const bool large =
      std::search(
          text.begin(), text.end(), kLargeMolecules.begin(), kLargeMolecules.end(), [](char a, char b) {
            return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
          }) != text.end();
  // At 1,023 atoms nothing is added, at 1,024 the switch is. The leading space parts it from the
  // option before it.
  if (atoms >= kLargeStructure && !large) fmt::format_to(std::back_inserter(text), " -{}", kLargeMolecules);
}

std::expected<std::string, InchiWriteFailure> run_engine(EngineInput& engine,
                                                         const std::vector<char>* options) {
  std::string option_text;
  if (options != nullptr) {
    // One byte longer than the source, so the copy fits whatever it holds; the failure left is a
    // buffer without a NUL.
    std::vector<char> copied(options->size() + 1, '\0');
    if (copy_options_text(*options, copied) != CopyOptionsOutcome::Copied) {
      return std::unexpected(InchiWriteFailure{InchiWriteFailure::InvalidOptionBytes{}});
    }
    option_text = copied.data();
  }
  add_adapter_options(option_text, engine.atoms.size());
  inchi_Input input{};
  input.atom = engine.atoms.data();
  input.num_atoms = static_cast<AT_NUM>(engine.atoms.size());
  // The input record borrows its arrays and the option text, so all of them must stay alive and
  // unchanged until GetINCHI returns.
  input.stereo0D = engine.stereo.empty() ? nullptr : engine.stereo.data();
  input.num_stereo0D =
      static_cast<AT_NUM>(std::min<size_t>(engine.stereo.size(), std::numeric_limits<AT_NUM>::max()));
  input.szOptions = option_text.data();

  // Declared before the output, so the output is destroyed first and FreeINCHI still runs under
  // the lock.
  std::lock_guard lock(engine_mutex());
  EngineOutput output;
  GetINCHI(&input, &output.out);
  // Set whatever the engine returned, so that messages it allocated on failure are freed as well.
  output.filled = true;
  // The text is copied before the destructor frees the engine's buffer. A null pointer becomes the
  // empty string.
  return output.out.szInChI != nullptr ? std::string(output.out.szInChI) : std::string();
}

}  // namespace

std::expected<std::string, InchiWriteFailure> mol_to_inchi(AdapterGraph g, const std::vector<char>* options) {
  // Nothing the engine is given depends on CIP ranks: without them, no
  // topology built on the way carries them.
  for (AdapterAtom& a : g.atoms) a.cip_rank.reset();
  auto topology = prepare_graph(g);
  if (!topology) return std::unexpected(std::move(topology).error());
  const size_t n = g.atoms.size();
  // Must precede add_engine_atoms, which indexes the rows by atom number without a test of its
  // own.
  if (!g.coordinates.empty() && g.coordinates.front().size() != n) {
    return std::unexpected(InchiWriteFailure{InchiWriteFailure::ConformerRowCountMismatch{}});
  }
  // The engine's atom fields are 16-bit.
  if (n > static_cast<size_t>(std::numeric_limits<AT_NUM>::max())) return std::string();
  EngineInput input;
  // Atoms go before bonds, because the bonds are written into the atom records made here. The
  // topology is moved along and may be nothing.
  if (auto r = add_engine_atoms(g, input, std::move(*topology)); !r)
    return std::unexpected(std::move(r).error());
  // An atom with too many bonds is reported like too many atoms: as an empty string, not as a
  // failure.
  if (!add_engine_bonds(g, input)) return std::string();
  return run_engine(input, options);
}

// Tests for empty text first, then for valid UTF-8; text that passes both is returned unchanged.
std::expected<std::string, InchiError> identifier_text(std::string bytes, std::string_view operation) {
  if (bytes.empty())
    return std::unexpected(inchi_error(InchiErrorKind::InvalidInput, operation, std::string(kNoIdentifier)));
  if (auto problem = utf8_error_text(bytes)) {
    return std::unexpected(inchi_error(InchiErrorKind::InvalidSourceOutput, operation, std::move(*problem)));
  }
  return bytes;
}

// Both names label errors: first goes with a key that lacks its NUL, second with an empty or badly
// encoded one.
std::expected<std::string, InchiError> inchi_key_from_text(std::string_view inchi, std::string_view first,
                                                           std::string_view second) {
  std::string source(inchi);
  char key[64] = {};
  char extra1[80] = {};
  char extra2[80] = {};
  int code = 0;
  {
    std::lock_guard lock(engine_mutex());
    // The two zeros ask for no extra hash text; the engine is still given buffers for it.
    code = GetINCHIKeyFromINCHI(source.c_str(), 0, 0, key, extra1, extra2);
  }
  std::string bytes;
  // Any other code leaves the bytes empty, and identifier_text then reports that there is no
  // identifier.
  if (code == INCHIKEY_OK) {
    // The search is bounded by the buffer, so a key without a NUL is found out instead of being
    // read past its end.
    const auto* nul = static_cast<const char*>(std::memchr(key, '\0', sizeof(key)));
    if (nul == nullptr) {
      return std::unexpected(inchi_error(InchiErrorKind::InvalidSourceOutput, first,
                                         "successful InChIKey output is not NUL-terminated"));
    }
    bytes.assign(key, static_cast<size_t>(nul - key));
  }
  return identifier_text(std::move(bytes), second);
}

}  // namespace brevantis::inchi
