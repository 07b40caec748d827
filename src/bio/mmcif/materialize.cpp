/*
 * Flattens the staged tree of models, chains and residues into tables in which a parent row holds
 * the start and length of its children and a child row holds its parent's index. The tree is
 * walked depth first and rows are only appended, which keeps the children of one parent
 * contiguous. Entity rows are built after the walk, because the walk looks entities up by fields
 * that are then moved away. What is not part of the tree is moved across unchanged.
 */
#include "bio/mmcif/materialize.hpp"

#include <algorithm>
#include <limits>
#include <string>

#include "bio/residue.hpp"
#include "diagnostics/try.hpp"

namespace brevantis::bio::mmcif {
namespace {

BioMmcifReadError at_materialization(BioStructureError e) {
  return BioMmcifReadError(BioMmcifReadStage::Materialization, AnyError::of(std::move(e)));
}

// Table indices are 32 bits wide. 4294967295 still passes, and one more is an error instead of
// being cut off.
std::expected<uint32_t, BioMmcifReadError> row_index(size_t value) {
  if (value > std::numeric_limits<uint32_t>::max()) {
    return std::unexpected(at_materialization(BioStructureError::RowIndexTooLarge{value}));
  }
  return static_cast<uint32_t>(value);
}

// A parent without children gets length 0, with its start where they would have begun.
std::expected<BioRowSpan, BioMmcifReadError> span_of(size_t start, size_t len) {
  auto s = row_index(start);
  if (!s) return std::unexpected(std::move(s).error());
  auto l = row_index(len);
  if (!l) return std::unexpected(std::move(l).error());
  return BioRowSpan{*s, *l};
}

// The position in the staged list serves as the id, which holds because materialize_parts appends
// entity rows in that same order. The first match wins, and no match is not an error.
std::optional<BioEntityId> entity_with_id(const std::vector<MmcifStagedEntity>& entities,
                                          const std::optional<std::string>& id) {
  if (!id) return std::nullopt;
  for (size_t e = 0; e < entities.size(); ++e) {
    if (entities[e].id == *id) return static_cast<BioEntityId>(e);
  }
  return std::nullopt;
}

// If several entities list the subchain, the first one is taken.
std::optional<BioEntityId> entity_with_subchain(const std::vector<MmcifStagedEntity>& entities,
                                                const std::string& subchain) {
  for (size_t e = 0; e < entities.size(); ++e) {
    const auto& list = entities[e].subchains;
    if (std::find(list.begin(), list.end(), subchain) != list.end()) return static_cast<BioEntityId>(e);
  }
  return std::nullopt;
}

BioAtomRow atom_row(const MmcifStagedAtom& a, BioResidueId residue, const MmcifAnisotropicTable& anisotropic) {
  BioAtomRow row;
  row.residue_id = residue;
  row.name = a.name;
  row.element = a.element.element;
  // Deuterium is kept as mass number 2 next to the element; for other atoms the field keeps its
  // default.
  if (a.element.deuterium) row.isotope_mass_number = 2;
  if (a.altloc != 0) row.altloc = a.altloc;
  row.formal_charge = a.formal_charge;
  row.calc_flag = a.calc_flag;
  row.occupancy = a.occupancy;
  row.b_iso = a.b_iso;
  // Anisotropic values are joined by the atom's id text, not by row position. An atom without an
  // entry keeps the default `anisou`.
  if (auto it = anisotropic.find(a.id_text); it != anisotropic.end()) {
    for (size_t k = 0; k < 6; ++k) row.anisou[k] = it->second[k];
  }
  row.tls_group_id = a.tls_group_id;
  row.fraction = a.fraction;
  row.source.serial = a.serial;
  return row;
}

}  // namespace

std::expected<BioStructureParts, BioMmcifReadError> materialize_parts(MmcifReadState state) {
  BioStructureParts parts;
  parts.input_format = BioCoordinateFormat::Mmcif;
  // Counted beforehand so that each table is allocated once and does not move its rows as it
  // grows.
  size_t chain_count = 0, residue_count = 0, atom_count = 0;
  for (const auto& m : state.sites.models) {
    chain_count += m.chains.size();
    for (const auto& c : m.chains) {
      residue_count += c.residues.size();
      for (const auto& r : c.residues) atom_count += r.atoms.size();
    }
  }
  parts.models.reserve(state.sites.models.size());
  parts.chains.reserve(chain_count);
  parts.residues.reserve(residue_count);
  parts.atoms.reserve(atom_count);
  parts.coordinates.reserve(atom_count);
  const auto& entities = state.entities;
  const size_t parsed = state.sites.atoms.size();
  for (MmcifStagedModel& model : state.sites.models) {
    const size_t first_chain = parts.chains.size();
    // Taken before the row exists: the model row is appended only after its chains, but no other
    // model is added in between, so the index is already right.
    const auto model_id = BV_TRY(row_index(parts.models.size()));
    for (MmcifStagedChain& chain : model.chains) {
      const size_t first_residue = parts.residues.size();
      const BioChainId chain_id = BV_TRY(row_index(parts.chains.size()));
      BioChainRow chain_row;
      chain_row.model_id = model_id;
      // The chain finds its entity through the subchain lists, while each residue below uses its
      // own entity id, so the two need not agree.
      chain_row.entity_id = entity_with_subchain(entities, chain.label_asym_id);
      chain_row.source.auth_chain_id = chain.auth_chain_id;
      chain_row.source.label_asym_id = chain.label_asym_id;
      // The chain row goes in before its residues and gets its span afterwards, when their number
      // is known.
      parts.chains.push_back(std::move(chain_row));
      for (MmcifStagedResidue& residue : chain.residues) {
        const size_t first_atom = parts.atoms.size();
        const BioResidueId residue_id = BV_TRY(row_index(parts.residues.size()));
        for (size_t a : residue.atoms) {
          // Residues refer to atoms by index into the parsed list, so a wrong index has to stop
          // here, before it is used.
          if (a >= parsed) {
            return std::unexpected(BioMmcifReadError(BioMmcifReadStage::Materialization,
                                                     AnyError::of(MmcifAtomSiteRowOutOfBounds(a, parsed))));
          }
          const MmcifStagedAtom& atom = state.sites.atoms[a];
          parts.atoms.push_back(atom_row(atom, residue_id, state.anisotropic));
          // Pushed together with the atom row, so that atom and coordinates share one index.
          parts.coordinates.push_back({atom.x, atom.y, atom.z});
        }
        BioResidueRow row;
        row.chain_id = chain_id;
        // With 10 atoms before this residue and 14 after it, the span is start 10, length 4.
        row.atom_span = BV_TRY(span_of(first_atom, parts.atoms.size() - first_atom));
        row.name = residue.address.name;
        const ResidueInfo& info = find_residue_info(residue.address.name.raw());
        row.residue_info_kind = info.kind;
        row.kind = residue_kind_of(info.kind);
        row.entity_kind = residue.entity_kind;
        row.entity_id = entity_with_id(entities, residue.source.label_entity_id);
        if (residue.record_letter != 0) row.het_flag = residue.record_letter;
        // Must come after the entity lookup above, which reads `label_entity_id` from the source
        // moved here.
        row.source = std::move(residue.source);
        row.sifts_unp = residue.sifts_unp;
        parts.residues.push_back(std::move(row));
      }
      parts.chains[chain_id].residue_span =
          BV_TRY(span_of(first_residue, parts.residues.size() - first_residue));
    }
    BioModelRow model_row;
    model_row.chain_span = BV_TRY(span_of(first_chain, parts.chains.size() - first_chain));
    model_row.source_model_number = model.number;
    parts.models.push_back(model_row);
  }
  for (MmcifStagedEntity& e : state.entities) {
    BioEntityRow row;
    row.kind = e.kind;
    row.polymer_kind = e.polymer_kind;
    // A comma in one position of the sequence, such as "MET,MSE", marks alternatives there. This
    // has to run before the sequence is moved out below.
    row.reflects_microhetero = std::any_of(e.full_sequence.begin(), e.full_sequence.end(),
                                           [](const std::string& s) { return s.find(',') != std::string::npos; });
    row.full_sequence = std::move(e.full_sequence);
    row.dbrefs = std::move(e.dbrefs);
    row.sifts_unp_accessions = std::move(e.sifts_unp_accessions);
    row.subchains = std::move(e.subchains);
    row.source_entity_id = std::move(e.id);
    parts.entities.push_back(std::move(row));
  }
  parts.connections = std::move(state.connections);
  parts.cispeps = std::move(state.cispeps);
  parts.mod_residues = std::move(state.mod_residues);
  parts.helices = std::move(state.helices);
  parts.sheets = std::move(state.sheets);
  parts.metadata = std::move(state.metadata);
  parts.source_state = std::move(state.source_state);
  parts.crystal = std::move(state.crystal);
  parts.ncs_operators = std::move(state.ncs_operators);
  parts.assemblies = std::move(state.assemblies);
  return parts;
}

}  // namespace brevantis::bio::mmcif
