/*
 * Builds the amino-acid view of a structure in two passes over its source tables. mark_kept first
 * flags the chains, models and entities that stay, checking row spans as it goes; Projection then
 * copies the flagged rows into fresh tables and rewrites the indices between them.
 * BioStructure::from_parts turns those tables into a structure, and an error at any stage ends the
 * projection. The letter lookups at the end are separate and work on single dictionary rows.
 */
#include "bio/protein.hpp"

#include <utility>
#include <vector>

namespace brevantis::bio {
namespace {

// A range test: it relies on the amino-acid kinds lying together in the enum, from AA through MAA.
bool is_amino_acid(ResidueInfoKind kind) {
  return kind >= ResidueInfoKind::AA && kind <= ResidueInfoKind::MAA;
}

std::expected<void, ProteinProjectionError> check_span(BioRowSpan span, size_t table_len) {
  // end() is one past the last row, so a span that ends exactly at the table's size passes: with
  // 10 rows, start 8 and length 2 is accepted, length 3 is not.
  if (span.end() > table_len) {
    return std::unexpected(ProteinProjectionError::Structure{
        BioStructureError::RowSpanOutOfBounds{span.start, span.len, table_len}});
  }
  return {};
}

struct Kept {
  std::vector<bool> chains, models, entities;
};

// Step one and two of the projection: which chains, models and entities
// stay. An entity id outside the table marks nothing, so the chain or
// residue naming it fails to map later.
std::expected<Kept, ProteinProjectionError> mark_kept(const BioStructure& s) {
  const auto& residues = s.residues();
  Kept kept{std::vector<bool>(s.num_chains()), std::vector<bool>(s.num_models()),
            std::vector<bool>(s.num_entities())};
  auto mark_entity = [&](std::optional<BioEntityId> id) {
    if (id && *id < kept.entities.size()) kept.entities[*id] = true;
  };
  for (size_t c = 0; c < s.num_chains(); ++c) {
    const BioChainRow& chain = s.chains()[c];
    // Checked for dropped chains too, so one bad span fails the whole projection. add_chain walks
    // these spans again without a check and depends on this one.
    if (auto ok = check_span(chain.residue_span, residues.size()); !ok) return std::unexpected(ok.error());
    for (uint64_t r = chain.residue_span.start; r < chain.residue_span.end(); ++r) {
      if (!is_amino_acid(residues[r].residue_info_kind)) continue;
      kept.chains[c] = true;
      mark_entity(residues[r].entity_id);
    }
    if (kept.chains[c]) mark_entity(chain.entity_id);
  }
  for (size_t m = 0; m < s.num_models(); ++m) {
    const BioRowSpan span = s.models()[m].chain_span;
    if (auto ok = check_span(span, s.num_chains()); !ok) return std::unexpected(ok.error());
    for (uint64_t c = span.start; c < span.end() && !kept.models[m]; ++c) kept.models[m] = kept.chains[c];
  }
  return kept;
}

using EntityMap = std::vector<std::optional<BioEntityId>>;

// No id is a valid answer and stays empty; an id that has no new row is an error.
std::expected<std::optional<BioEntityId>, ProteinProjectionError> map_entity(const EntityMap& map,
                                                                             std::optional<BioEntityId> id) {
  if (!id) return std::optional<BioEntityId>{};
  if (*id >= map.size() || !map[*id])
    return std::unexpected(ProteinProjectionError::MissingEntityMapping{*id});
  return map[*id];
}

// The source holds fewer than 2^32 rows per table (it is validated), so
// no count of a subset of its rows overflows.
template <class T>
uint32_t count(const std::vector<T>& table) {
  return static_cast<uint32_t>(table.size());
}

// Holds references to the source and the flags, so both must outlive it. run() moves the tables
// out, so each object serves one call.
class Projection {
 public:
  Projection(const BioStructure& source, const Kept& kept) : s_(source), kept_(kept) {}

  std::expected<BioStructureParts, ProteinProjectionError> run() {
    // Entities go first because chains and residues look up their new ids here. Keeping 0 and 2 of
    // three entities gives the map 0, none, 1.
    entity_map_.resize(s_.num_entities());
    for (size_t e = 0; e < s_.num_entities(); ++e) {
      if (!kept_.entities[e]) continue;
      entity_map_[e] = count(out_.entities);
      out_.entities.push_back(s_.entities()[e]);
    }
    for (size_t m = 0; m < s_.num_models(); ++m) {
      if (!kept_.models[m]) continue;
      const BioModelRow& model = s_.models()[m];
      // The span opens at the next free chain row with length 0 and grows by one for each chain
      // added below.
      out_.models.push_back({{count(out_.chains), 0}, model.source_model_number});
      for (uint64_t c = model.chain_span.start; c < model.chain_span.end(); ++c) {
        if (!kept_.chains[c]) continue;
        if (auto ok = add_chain(s_.chains()[c]); !ok) return std::unexpected(std::move(ok).error());
        ++out_.models.back().chain_span.len;
      }
    }
    // From here on the values are copied whole, without filtering by the residues that stay.
    out_.input_format = s_.input_format();
    out_.connections = s_.connections();
    out_.cispeps = s_.cispeps();
    out_.mod_residues = s_.mod_residues();
    out_.helices = s_.helices();
    out_.sheets = s_.sheets();
    out_.metadata = s_.metadata();
    out_.source_state = s_.source_state();
    out_.crystal = s_.crystal();
    out_.ncs_operators = s_.ncs_operators();
    return std::move(out_);
  }

 private:
  std::expected<void, ProteinProjectionError> add_chain(const BioChainRow& chain) {
    auto entity = map_entity(entity_map_, chain.entity_id);
    if (!entity) return std::unexpected(std::move(entity).error());
    BioChainRow row;
    row.model_id = count(out_.models) - 1;
    row.entity_id = *entity;
    row.residue_span = {count(out_.residues), 0};
    row.kind = ChainKind::Protein;
    row.source = chain.source;
    // Pushed before its residues, because add_residue takes the last chain row as the parent.
    out_.chains.push_back(std::move(row));
    for (uint64_t r = chain.residue_span.start; r < chain.residue_span.end(); ++r) {
      const BioResidueRow& residue = s_.residues()[r];
      if (!is_amino_acid(residue.residue_info_kind)) continue;
      if (auto ok = add_residue(residue); !ok) return ok;
      ++out_.chains.back().residue_span.len;
    }
    return {};
  }

  std::expected<void, ProteinProjectionError> add_residue(const BioResidueRow& residue) {
    auto entity = map_entity(entity_map_, residue.entity_id);
    if (!entity) return std::unexpected(std::move(entity).error());
    // Atom spans are checked only here, so the projection does not look at those of dropped
    // residues.
    if (auto ok = check_span(residue.atom_span, s_.num_atoms()); !ok) return ok;
    BioResidueRow row = residue;
    row.chain_id = count(out_.chains) - 1;
    row.entity_id = *entity;
    row.kind = residue_kind_of(residue.residue_info_kind);
    // A kept residue keeps all its atoms, so the length is final at once, unlike the chain and
    // model spans.
    row.atom_span = {count(out_.atoms), residue.atom_span.len};
    out_.residues.push_back(std::move(row));
    for (uint64_t a = residue.atom_span.start; a < residue.atom_span.end(); ++a) {
      BioAtomRow atom = s_.atoms()[a];
      atom.residue_id = count(out_.residues) - 1;
      atom.pdb_coordinate_text.reset();
      out_.atoms.push_back(std::move(atom));
      // Coordinates share the atom's index, so both tables must grow together.
      out_.coordinates.push_back(s_.coordinates()[a]);
    }
    return {};
  }

  const BioStructure& s_;
  const Kept& kept_;
  EntityMap entity_map_;
  BioStructureParts out_;
};

// Indexed by letter minus 'A': 'B' is 1, ASX, and 'U' is 20, SEC. J has no parent, and
// canonical_one_letter_code turns it away before the lookup.
constexpr std::array<std::string_view, 26> kParentNames = {
    "ALA", "ASX", "CYS", "ASP", "GLU", "PHE", "GLY", "HIS", "ILE", "",    "LYS", "LEU", "MET",
    "ASN", "PYL", "PRO", "GLN", "ARG", "SER", "THR", "SEC", "VAL", "TRP", "UNK", "TYR", "GLX"};

}  // namespace

std::expected<Protein, ProteinProjectionError> protein(const BioStructure& structure) {
  auto kept = mark_kept(structure);
  if (!kept) return std::unexpected(std::move(kept).error());
  auto parts = Projection(structure, *kept).run();
  if (!parts) return std::unexpected(std::move(parts).error());
  auto built = BioStructure::from_parts(std::move(*parts));
  if (!built) return std::unexpected(ProteinProjectionError::Structure{std::move(built).error()});
  return Protein(std::move(*built));
}

std::expected<Protein, ProteinReadError> Protein::from_pdb_with_params(std::string_view text,
                                                                       const pdb::BioPdbReadParams& params) {
  return project_read<ProteinReadError::Pdb>(pdb::read_pdb(text, "<string>", params));
}

// The result is wrapped without a new projection, so it relies on a selection not adding other
// residues.
std::expected<Protein, BioOperationError> Protein::with_selection(const BioSelection& selection) const {
  auto selected = bio::with_selection(structure_, selection);
  if (!selected) return std::unexpected(std::move(selected).error());
  return Protein(std::move(*selected));
}

// Lower-case codes fold to the parent's letter, so 'm' gives 'M'.
std::optional<char> canonical_one_letter_code(const ResidueInfo& info) {
  if (!info.is_amino_acid()) return std::nullopt;
  char c = info.one_letter_code;
  if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  if (c < 'A' || c > 'Z' || c == 'J') return std::nullopt;
  return c;
}

std::optional<uint16_t> parent_standard_code(const ResidueInfo& info) {
  const auto letter = canonical_one_letter_code(info);
  if (!letter) return std::nullopt;
  const uint16_t index = find_residue_info_index(kParentNames[static_cast<size_t>(*letter - 'A')]);
  if (index == kResidueNotFound) return std::nullopt;
  return index;
}

}  // namespace brevantis::bio
