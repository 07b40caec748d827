#include "operations/inchi/ops_inchi.hpp"

#include "inchi/to_inchi.hpp"
#include "operations/op_spec.hpp"

namespace brevantis::operations {

namespace {

// The identifier bytes of the molecule, or the failure under `operation`.
std::expected<std::string, inchi::InchiError> identifier_bytes(const Molecule& molecule,
                                                               std::string_view options,
                                                               std::string_view operation) {
  const DerivedCache& derived = molecule.derived_cache();
  const valence::ValenceCache* facts =
      derived.valence_cache && derived.is_valid(kValenceCache) ? &*derived.valence_cache : nullptr;
  // Nothing the engine is given depends on CIP ranks.
  auto graph = inchi::AdapterGraph::from_molecule_blocks(molecule.topology(), molecule.coordinates(), facts,
                                                         inchi::CipRanks::Ignore);
  if (!graph)
    return std::unexpected(
        inchi::inchi_error(inchi::InchiErrorKind::Toolkit, "inchi_model", graph.error().message));
  auto buffer = inchi::options_buffer(options);
  if (!buffer) {
    return std::unexpected(inchi::inchi_error(buffer.error().error_kind, operation, buffer.error().detail));
  }
  auto bytes = inchi::mol_to_inchi(std::move(*graph), &*buffer);
  if (!bytes) return std::unexpected(bytes.error().into_inchi_error(operation));
  return std::move(*bytes);
}

}  // namespace

std::expected<std::string, inchi::InchiError> to_inchi_with_params(const Molecule& molecule,
                                                                   std::string_view options) {
  auto bytes = identifier_bytes(molecule, options, "mol_to_inchi");
  if (!bytes) return std::unexpected(std::move(bytes).error());
  return inchi::identifier_text(std::move(*bytes), "to_inchi");
}

std::expected<std::string, inchi::InchiError> to_inchi_key_with_params(const Molecule& molecule,
                                                                       std::string_view options) {
  auto bytes = identifier_bytes(molecule, options, "mol_to_inchi_key");
  if (!bytes) return std::unexpected(std::move(bytes).error());
  return inchi::inchi_key_from_text(*bytes, "mol_to_inchi_key", "to_inchi_key");
}

std::expected<std::string, inchi::InchiError> inchi_to_key(std::string_view inchi) {
  return inchi::inchi_key_from_text(inchi, "inchi_to_inchi_key", "inchi_to_key");
}

namespace {

// The layers of an identifier, past its version prefix.
std::string_view layers_of(std::string_view identifier) {
  const size_t slash = identifier.find('/');
  return slash == std::string_view::npos ? std::string_view{} : identifier.substr(slash);
}

// A stereo layer whose every element is unknown ("?") is left out of a
// standard identifier; the molecule read from such a text is faithful when
// the write that keeps unknown stereo gives the text's layers.
bool marks_unknown_stereo_faithfully(std::string_view text, const Molecule& molecule) {
  if (text.find('?') == std::string_view::npos) return false;
  auto marked = to_inchi_with_params(molecule, "/SUU");
  return marked && layers_of(*marked) == layers_of(text);
}

// The engine can build a structure other than the one its text names (a
// tautomer whose mobile hydrogens group otherwise, stereo it could not
// place); such a molecule is refused with the identifier it has rather than
// handed back as the text's. Standard identifiers alone are compared, since
// the writer gives standard ones, and only sanitized molecules, since the
// writer reads their perception.
std::expected<void, inchi::InchiError> check_identifier_read_back(std::string_view text,
                                                                  const Molecule& molecule,
                                                                  const inchi::InchiReadParams& params) {
  if (!params.sanitize) return {};
  if (text.ends_with('\n')) text.remove_suffix(text.ends_with("\r\n") ? 2 : 1);
  if (!text.starts_with("InChI=1S/") && !text.starts_with("InChI=1B/")) return {};
  auto written = to_inchi_with_params(molecule, "");
  if (!written || *written == text) return {};
  if (marks_unknown_stereo_faithfully(text, molecule)) return {};
  return std::unexpected(inchi::inchi_error(
      inchi::InchiErrorKind::InvalidInput, "from_inchi",
      "the InChI engine built a structure whose InChI is " + *written + ", not the text's"));
}

}  // namespace

std::expected<Molecule, inchi::InchiError> from_inchi_with_params(std::string_view text,
                                                                  const inchi::InchiReadParams& params) {
  auto parts = inchi::molecule_parts_from_inchi(text, params);
  if (!parts) return std::unexpected(std::move(parts).error());
  Molecule molecule = Molecule::from_blocks(std::move(parts->topology), {}, {}, std::move(parts->rings),
                                            std::move(parts->valences));
  if (auto checked = check_identifier_read_back(text, molecule, params); !checked) {
    return std::unexpected(std::move(checked).error());
  }
  return molecule;
}

}  // namespace brevantis::operations
