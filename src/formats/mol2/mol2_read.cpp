/*
 * Turns the first molecule of a Mol2 text into topology, one conformer and properties, then runs
 * the chemistry on them. One scan records where each section starts; atoms are read before bonds,
 * because bonds refer to atoms through an index map that the atom reader fills. Formal charges are
 * settled on the plain parse state while bond orders can still be edited, and only then is the
 * topology built. Chirality from the coordinates comes next, followed, if sanitizing is asked for,
 * by clean-up, optional hydrogen removal and stereo perception. Errors travel as values, and those
 * from the chemistry carry the name of the step that failed.
 */
#include "formats/mol2/mol2_read.hpp"

#include <charconv>
#include <span>
#include <string>
#include <variant>

#include "diagnostics/fatal.hpp"
#include "diagnostics/try.hpp"
#include "elements/element.hpp"
#include "formats/mol2/mol2_text.hpp"
#include "formats/mol_finalize/stereo_step_error.hpp"
#include "formats/mol_read/mol_read_errors.hpp"
#include "hydrogens/chemistry_stage.hpp"
#include "hydrogens/chemistry_stage_stereo.hpp"
#include "model/properties/property_value.hpp"
#include "sanitize/sanitize_operations.hpp"
#include "sanitize/sanitize_stage.hpp"
#include "stereo/legacy_stereo/legacy_stereo.hpp"
#include "stereo/structure_tags/structure_tags_3d.hpp"
#include "valence/valence.hpp"

namespace brevantis::formats::mol2 {
namespace {

using mol_read::MolProcessingError;

// Every step but the clean-up of organometallics.
constexpr uint32_t kSanitizeAllButOrganometallics =
    sanitize::SanitizeOperations::kAllBits &
    ~static_cast<uint32_t>(sanitize::SanitizeStage::CleanupOrganometallics);

std::unexpected<Mol2ReadError> parse_failure(std::string message) {
  return std::unexpected<Mol2ReadError>(Mol2ReadError::Parse{std::move(message)});
}

// Offsets into the text, each empty when its header was not seen. Because they are offsets, the
// sections can be read in the order the reader needs, whatever their order in the text.
struct Sections {
  std::optional<size_t> molecule, atom, bond, unity_atom_attr;
};

// The positions just after each section header of the first molecule.
Sections scan_sections(std::string_view text) {
  Sections found;
  size_t cursor = 0;
  while (cursor < text.size()) {
    // `next_line` moves the cursor past the line it returns, so the value stored below is the
    // start of the section's first data line.
    const std::string_view line = next_line(text, cursor);
    if (line.empty() || line.front() != '@') continue;
    const std::string_view header = first_token(line);
    if (header == "@<TRIPOS>MOLECULE") {
      // A second MOLECULE header ends the scan, so sections of a later molecule cannot mix with
      // the first. Within the first molecule, a repeated section header replaces the earlier
      // position.
      if (found.molecule) break;
      found.molecule = cursor;
    } else if (header == "@<TRIPOS>ATOM") {
      found.atom = cursor;
    } else if (header == "@<TRIPOS>BOND") {
      found.bond = cursor;
    } else if (header == "@<TRIPOS>UNITY_ATOM_ATTR") {
      found.unity_atom_attr = cursor;
    }
  }
  return found;
}

// Widely used files write element types in capitals ("CL", "FE"): a symbol
// that is not found as written is tried once more as "Cl", "Fe".
std::optional<uint8_t> element_of_type(std::string_view element) {
  if (auto number = elements::vocabulary::atomic_number_from_symbol(element)) return number;
  if (element.empty()) return std::nullopt;
  // ASCII only: the host's locale must not change what a file reads as.
  std::string folded(element);
  // Upper-cases the first letter and lower-cases the rest, so "BR" and "br" both become "Br".
  // Characters other than ASCII letters are left alone.
  for (size_t i = 0; i < folded.size(); ++i) {
    char& c = folded[i];
    if (i == 0 && c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (i > 0 && c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return elements::vocabulary::atomic_number_from_symbol(folded);
}

// The offending token is quoted in the message, since the counts line holds more than one number.
std::expected<uint32_t, Mol2ReadError> count_token(std::string_view token) {
  const std::optional<uint32_t> value = parse_unsigned(token);
  if (!value) return parse_failure("Cannot convert " + std::string(token) + " to unsigned int");
  return *value;
}

// Decimal floating point with an optional sign, or inf, infinity and nan.
std::optional<double> parse_coordinate(std::string_view token) {
  std::string_view digits = token;
  // std::from_chars does not accept a leading '+', so it is removed here. The check for a second
  // sign keeps "+-1.5" from being read as -1.5.
  if (!digits.empty() && digits.front() == '+') {
    digits.remove_prefix(1);
    if (!digits.empty() && (digits.front() == '+' || digits.front() == '-')) return std::nullopt;
  }
  if (digits.empty()) return std::nullopt;
  double value = 0;
  const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  // The whole token has to be consumed, so "1.5x" is refused and not read as 1.5; a value out of
  // range for double is refused as well.
  if (ec != std::errc{} || end != digits.data() + digits.size()) return std::nullopt;
  return value;
}

// The text goes in as a string property, and a refused insertion is passed on as an AtomProperty
// error, not dropped.
std::expected<void, Mol2ReadError> set_atom_text(model::Atom& atom, std::string_view key,
                                                 std::string_view value) {
  auto stored = atom.properties.props.insert(
      key, model::properties::PropertyValue::from_text(model::properties::PropertyText(value)));
  if (!stored) return std::unexpected(Mol2ReadError::AtomProperty{std::move(stored).error()});
  return {};
}

// Reads exactly `count` lines and gives `index_map` one entry per line: the atom's index in
// `state`, or empty if it was dropped. The lines C.3, LP, O.3 give 0, empty, 1. Atoms and
// coordinates are appended together, so the two lists stay parallel.
std::expected<void, Mol2ReadError> read_atoms(std::string_view text, size_t cursor, uint32_t count,
                                              Mol2ParseState& state,
                                              std::vector<std::optional<size_t>>& index_map) {
  for (uint32_t k = 0; k < count; ++k) {
    if (cursor >= text.size()) return parse_failure("premature EOF");
    Tokens tokens(next_line(text, cursor));
    // The first token, the atom's number, is checked for presence but its value is not used. Atoms
    // are identified by line position, and bonds refer to them that way too.
    if (!tokens.next()) return parse_failure("no info in mol2 atom line");
    auto need = [&]() -> std::expected<std::string_view, Mol2ReadError> {
      const std::optional<std::string_view> t = tokens.next();
      if (!t) return parse_failure("premature end of mol2 atom line");
      return *t;
    };
    const std::string_view name = BV_TRY(need());
    model::Point3D row{};
    for (double& value : row) {
      const std::optional<double> read = parse_coordinate(BV_TRY(need()));
      if (!read) return parse_failure("Cannot process mol2 coordinates.");
      value = *read;
    }
    const std::string_view type = BV_TRY(need());
    // The element is the part before the first dot: "C.ar" gives "C", and a type without a dot,
    // such as "Na", is used whole.
    const std::string_view element = type.substr(0, type.find('.'));
    // Passes over the seventh and eighth tokens to reach the ninth, the partial charge. All three
    // may be absent; then no charge property is stored.
    tokens.next();
    tokens.next();
    const std::optional<std::string_view> charge = tokens.next();
    // The empty entry is added before the type is examined, so a skipped lone pair still takes up
    // its place and later atom numbers keep their meaning.
    index_map.emplace_back();
    if (element == "LP") continue;
    if (element == "ANY" || element == "HEV" || element == "HET" || element == "HAL" || element == "Du") {
      // Query types match a set of elements and have no atomic number of their own, so the whole
      // read fails; dropping such an atom would alter the molecule.
      return std::unexpected(
          Mol2ReadError::Unsupported{"MOL2 query atom types ANY/Du/HEV/HET/HAL in concrete TopologyBlock"});
    }
    const std::optional<uint8_t> number = element_of_type(element);
    if (!number) return parse_failure("Element '" + std::string(element) + "' not found");
    model::Atom atom = model::Atom::new_(AtomId(state.atoms.size()), *number);
    atom.properties.no_implicit = true;
    BV_TRY(set_atom_text(atom, "_TriposAtomName", name));
    BV_TRY(set_atom_text(atom, "_TriposAtomType", type));
    if (charge) BV_TRY(set_atom_text(atom, "_TriposPartialCharge", *charge));
    // Taken before the push, when the size is the index the atom is about to get. It equals the
    // atom's own id, set a few lines above.
    index_map.back() = state.atoms.size();
    state.atoms.push_back(std::move(atom));
    state.coordinates.push_back(row);
  }
  return {};
}

// Needs a completed `read_atoms`: `index_map` then has `atom_count` entries and the atom list no
// longer grows. Bond ids are positions in `state.bonds`, and each is entered in the lists of both
// end atoms, which the charge steps walk.
std::expected<void, Mol2ReadError> read_bonds(std::string_view text, size_t cursor, uint32_t count,
                                              uint32_t atom_count, Mol2ParseState& state,
                                              const std::vector<std::optional<size_t>>& index_map) {
  state.bond_lists.resize(state.atoms.size());
  for (uint32_t k = 0; k < count; ++k) {
    if (cursor >= text.size()) return parse_failure("premature EOF");
    Tokens tokens(next_line(text, cursor));
    auto need = [&]() -> std::expected<std::string_view, Mol2ReadError> {
      const std::optional<std::string_view> t = tokens.next();
      if (!t) return parse_failure("no info in mol2 bond line");
      return *t;
    };
    auto atom_number = [&]() -> std::expected<uint32_t, Mol2ReadError> {
      const std::optional<uint32_t> n = parse_unsigned(BV_TRY(need()));
      if (!n) return parse_failure("Cannot process mol2 bonds.");
      return *n;
    };
    // The bond's own number is required but ignored; ids are given out in reading order.
    BV_TRY(need());
    const uint32_t origin = BV_TRY(atom_number());
    const uint32_t target = BV_TRY(atom_number());
    const std::string_view type = BV_TRY(need());
    if (origin == 0 || target == 0) return parse_failure("Mol2 bond index starts at 1, not 0.");
    // Checked against the number of atom lines, not of atoms kept, because the numbers in the text
    // count dropped lone pairs too. Together with the zero test it keeps the two lookups below
    // within the map.
    if (origin > atom_count || target > atom_count) return parse_failure("index mismatch");
    const std::optional<size_t> begin = index_map[origin - 1];
    const std::optional<size_t> end = index_map[target - 1];
    // A bond to a dropped lone pair disappears with it and so adds nothing to the other atom's
    // valence.
    if (!begin || !end) continue;
    model::BondOrder order;
    bool aromatic = false;
    // An amide bond is stored as a plain single bond; its special type is not kept.
    if (type == "1" || type == "am") {
      order = model::BondOrder::Single;
    } else if (type == "2") {
      order = model::BondOrder::Double;
    } else if (type == "3") {
      order = model::BondOrder::Triple;
    } else if (type == "ar") {
      order = model::BondOrder::Aromatic;
      aromatic = true;
    } else if (type == "du" || type == "un") {
      order = model::BondOrder::Unspecified;
    } else {
      // Any other type, such as "nc" for not connected, drops the line without an error. There can
      // therefore be fewer bonds than the counts line announces.
      continue;
    }
    if (*begin == *end) return parse_failure("index mismatch");
    const size_t id = state.bonds.size();
    model::Bond bond = model::Bond::new_(BondId(id), AtomId(*begin), AtomId(*end), order);
    bond.is_aromatic = aromatic;
    // Atoms become aromatic only through their bonds here, not through their type text. The charge
    // steps read these flags and clear them on the groups they localise.
    if (aromatic) {
      state.atoms[*begin].properties.is_aromatic = true;
      state.atoms[*end].properties.is_aromatic = true;
    }
    state.bonds.push_back(std::move(bond));
    state.bond_lists[*begin].push_back(id);
    state.bond_lists[*end].push_back(id);
  }
  return {};
}

// The caller must have checked that the molecule and atom positions are present, since both are
// dereferenced here without a test.
std::expected<Mol2ParseState, Mol2ReadError> read_sections(std::string_view text, const Sections& sections,
                                                           uint32_t& bond_count) {
  Mol2ParseState state;
  size_t cursor = *sections.molecule;
  // The lines after the MOLECULE header are taken by position: name, counts, molecule type, charge
  // type. They cannot be reordered or skipped.
  const std::string_view name = trim_end(next_line(text, cursor));
  Tokens counts(next_line(text, cursor));
  const std::optional<std::string_view> atoms_token = counts.next();
  if (!atoms_token) return parse_failure("Empty counts line");
  const uint32_t atom_count = BV_TRY(count_token(*atoms_token));
  bond_count = 0;
  // The bond count may be missing and then stays 0, but a token that is present and not a number
  // is an error.
  if (const std::optional<std::string_view> bonds_token = counts.next())
    bond_count = BV_TRY(count_token(*bonds_token));
  if (atom_count == 0) return parse_failure("molecule has no atoms");
  // Steps over the molecule type line, whose content is not kept.
  next_line(text, cursor);
  const std::string_view charge_type = trim(next_line(text, cursor));

  std::vector<std::optional<size_t>> index_map;
  BV_TRY(read_atoms(text, *sections.atom, atom_count, state, index_map));
  // A missing BOND section is an error only if the counts line promised bonds, so a single ion can
  // do without one.
  if (bond_count > 0 && !sections.bond) return parse_failure("No BOND block found");
  if (bond_count > 0) BV_TRY(read_bonds(text, *sections.bond, bond_count, atom_count, state, index_map));
  // Repeats what `read_bonds` does, for the case where it was not called. Without it a molecule
  // with no bonds would have no lists, and the charge steps would index past the end.
  state.bond_lists.resize(state.atoms.size());

  state.properties.name = model::properties::PropertyText(name);
  auto stored = state.properties.props.insert(
      "_TriposChargeType",
      model::properties::PropertyValue::from_text(model::properties::PropertyText(charge_type)));
  if (!stored) return std::unexpected(Mol2ReadError::MoleculeProperty{std::move(stored).error()});
  return state;
}

// Makes the converter that the error macros apply: it wraps one step's error in the given
// MolProcessingError alternative, together with the step's name. Only the pointer to the name is
// captured, so the string must outlive the converter; the names used here are literals.
template <class Variant>
auto stage(const char* name) {
  return [name](auto error) {
    return Mol2Error{
        Mol2Error::Post{Mol2PostError::Stage{name, MolProcessingError{Variant{std::move(error)}}}}};
  };
}

// A failure of the stereo step, named by what failed in it: the valence
// table, the rings, the stereo mark, or else the step `name`.
Mol2Error stereo_failure(const char* name, hydrogens::StereoStepError error) {
  using Step = hydrogens::StereoStepError;
  // The kind has to be tested before the error is moved into the result below. If none of the
  // three matches, the caller's `name` is reported.
  if (error.is<Step::Valence>()) name = "PropertyCache";
  if (error.is<Step::Rings>()) name = "Rings";
  if (error.is<Step::Properties>()) name = "StereoMetadata";
  return Mol2Error{Mol2Error::Post{
      Mol2PostError::Stage{name, mol_finalize::stereo_step_processing_error(std::move(error))}}};
}

// The chemistry steps with the bond stereo the coordinates give, each with
// the name a failure reports: with removal, the clean-up runs again before
// the hydrogens go, and the bond stereo is read before they go.
struct NamedSteps {
  // The two spans are parallel: the name at a given index belongs to the step at that index. They
  // only refer to the constant arrays below and own nothing.
  std::span<const hydrogens::ChemistryStep> steps;
  std::span<const char* const> names;
};

using hydrogens::ChemistryStep;
constexpr ChemistryStep kWithRemovalSteps[] = {ChemistryStep::Cleanup, ChemistryStep::Cleanup,
                                               ChemistryStep::DetectBondStereo,
                                               ChemistryStep::RemoveHydrogens, ChemistryStep::Sanitize};
// Needs one entry per step, in the same order, because a failure is looked up by index. A step
// added above without a name here would shift the later names or read past the end.
constexpr const char* kWithRemovalNames[] = {"Cleanup", "CleanupBeforeHydrogens", "BondStereo",
                                             "RemoveHydrogens", "Sanitize"};
// With the hydrogens kept, nothing is about to be deleted that the bond stereo might depend on, so
// it is read after sanitizing.
constexpr ChemistryStep kWithoutRemovalSteps[] = {ChemistryStep::Cleanup, ChemistryStep::Sanitize,
                                                  ChemistryStep::DetectBondStereo};
constexpr const char* kWithoutRemovalNames[] = {"Cleanup", "Sanitize", "BondStereo"};
constexpr NamedSteps kWithRemoval{kWithRemovalSteps, kWithRemovalNames};
constexpr NamedSteps kWithoutRemoval{kWithoutRemovalSteps, kWithoutRemovalNames};

std::expected<void, Mol2Error> run_stage(Mol2Molecule& m, const NamedSteps& named) {
  hydrogens::ChemistryStageOptions options;
  options.steps = named.steps;
  options.sanitize_operations = kSanitizeAllButOrganometallics;
  auto done = hydrogens::run_chemistry_stage({m.topology, m.coordinates, m.properties}, options);
  if (done) return {};
  // The index, not the kind of step, picks the name, since Cleanup occurs twice when hydrogens are
  // removed: index 0 reports "Cleanup" and index 1 "CleanupBeforeHydrogens".
  const char* name = named.names[done.error().step_index];
  // One handler for each kind of error a step can return; each moves the error out of `done`,
  // which is not used afterwards.
  return std::unexpected(std::visit(
      hydrogens::FailureHandlers{[name](hydrogens::HydrogenError& e) {
                                   return stage<MolProcessingError::Hydrogen>(name)(std::move(e));
                                 },
                                 [name](sanitize::SanitizeError& e) {
                                   return stage<MolProcessingError::Sanitize>(name)(std::move(e));
                                 },
                                 [name](model::properties::PropertyError& e) {
                                   return stage<MolProcessingError::MoleculeProperty>(name)(std::move(e));
                                 },
                                 [name](hydrogens::StereoStepError& e) {
                                   return Mol2Error{Mol2Error::Post{Mol2PostError::Stage{
                                       name, mol_finalize::stereo_step_processing_error(std::move(e))}}};
                                 }},
      done.error().step));
}

// The stage's stereo step on the molecule's own slots, which it fills: the
// lenient valence table and the symmetrized rings of the final graph,
// perceived after the bond stereo the coordinates give. Hydrogens the
// clean-up drops with a tag that marks no centre count again in the table.
std::expected<void, Mol2Error> assign_stereo(Mol2Molecule& m) {
  static constexpr ChemistryStep kStereo[] = {ChemistryStep::Stereo};
  hydrogens::ChemistryStageOptions options;
  options.steps = kStereo;
  // The double bonds took their stereo from the coordinates in the detection
  // step; one it left for later keeps "_needsDetectBondStereo" on the
  // molecule, so flagged bonds are not detected again here.
  hydrogens::ReadParts parts{m.topology, m.coordinates, m.properties};
  // These pointers direct the rings and valences into the molecule's own optional members, which
  // are empty until this stage has run.
  parts.rings = &m.ring_info;
  parts.valences = &m.valence_cache;
  hydrogens::ChemistryStageResult perceived;
  auto done = hydrogens::run_chemistry_stage_into(parts, options, perceived);
  if (done) return {};
  auto* failed = std::get_if<hydrogens::StereoStepError>(&done.error().step);
  // Only the stereo step was requested, so another kind of error would mean a broken program
  // rather than bad input, and it is not reported as a read failure.
  if (failed == nullptr) fatal("the stereo step fails only with its own error");
  return std::unexpected(stereo_failure("LegacyStereo", std::move(*failed)));
}

// The chemistry after the charges: each stage that fails is reported by name.
std::expected<void, Mol2Error> prepare(Mol2Molecule& m, const Mol2ReadParams& params) {
  {
    // The chirality step needs valences, so they are computed first. They describe the graph
    // before clean-up and hydrogen removal, and the enclosing block drops them before those steps
    // can make them stale.
    const valence::ValenceCache valences = BV_TRY_MAP(valence::update_property_cache(m.topology, false),
                                                      stage<MolProcessingError::Valence>("Valence"));
    auto tagged = BV_TRY_MAP(stereo::structure_tags::assign_chiral_tags_from_structure(
                                 m.topology, m.coordinates.conformers_3d, valences, -1, true),
                             stage<MolProcessingError::Stereo>("StructureStereo"));
    // The topology is replaced only when a tag was really assigned; otherwise the existing one
    // stays in place.
    if (tagged.tags_assigned()) m.topology = std::move(tagged.topology);
  }
  // Without sanitizing, the molecule is returned with its chirality tags but with `ring_info` and
  // `valence_cache` empty, and `remove_hs` has no effect.
  if (!params.sanitize) return {};
  // Has to come before the stereo assignment, which fills rings and valences for the final graph;
  // removing hydrogens later would invalidate them.
  BV_TRY(run_stage(m, params.remove_hs ? kWithRemoval : kWithoutRemoval));
  return assign_stereo(m);
}

}  // namespace

// Three kinds of failure are kept apart: Read for text that cannot be parsed or assembled,
// NoRecord for a charged group that cannot be handled, and Post for a failed chemistry step.
std::expected<Mol2Molecule, Mol2Error> read_mol2(std::string_view text, const Mol2ReadParams& params) {
  // A reading step's error as the reader reports it.
  auto read = []<class T>(std::expected<T, Mol2ReadError> result) -> std::expected<T, Mol2Error> {
    if (!result) return std::unexpected(Mol2Error{Mol2Error::Read{std::move(result).error()}});
    // A void result has no value to move out, so it needs its own branch for the same wrapper to
    // serve every reading step.
    if constexpr (std::is_void_v<T>) {
      return {};
    } else {
      return std::move(*result);
    }
  };
  const Sections sections = scan_sections(text);
  if (!sections.molecule)
    return std::unexpected(
        Mol2Error{Mol2Error::Read{Mol2ReadError::Parse{"No MOLECULE block found in Mol2 data"}}});
  if (!sections.atom)
    return std::unexpected(
        Mol2Error{Mol2Error::Read{Mol2ReadError::Parse{"No ATOM block found in Mol2 data"}}});
  uint32_t bond_count = 0;
  Mol2ParseState state = BV_TRY(read(read_sections(text, sections, bond_count)));

  // A UNITY_ATOM_ATTR section replaces both derived steps, even if it lists only some atoms: the
  // others are not guessed, and `cleanup_substructures` is not consulted.
  if (sections.unity_atom_attr) {
    BV_TRY(read(read_formal_charges(text, *sections.unity_atom_attr, state)));
  } else {
    // With the option off, the short circuit skips the clean-up entirely and the charges come from
    // the valence guess alone.
    if (params.cleanup_substructures && !BV_TRY(read(cleanup_substructures(state)))) {
      return std::unexpected(Mol2Error{Mol2Error::NoRecord{}});
    }
    BV_TRY(read(guess_formal_charges(state)));
  }

  // Takes the atoms and bonds out of `state`; its properties and coordinates are still intact and
  // are moved out separately below.
  auto topology = model::TopologyBlock::from_parts(std::move(state.atoms), std::move(state.bonds), {}, {});
  if (!topology)
    return std::unexpected(Mol2Error{Mol2Error::Read{Mol2ReadError::Topology{std::move(topology).error()}}});
  Mol2Molecule m{std::move(*topology), {}, std::move(state.properties), std::nullopt, std::nullopt};
  // The coordinates were read in atom order, so they match the topology's atoms. They have to be
  // in place before `prepare`, which derives chirality and bond stereo from them.
  m.coordinates.conformers_3d.push_back(model::Conformer3D{0, true, std::move(state.coordinates), {}});
  BV_TRY(prepare(m, params));
  return m;
}

}  // namespace brevantis::formats::mol2
