#pragma once

// What the mmCIF reader stages between its stages and materialisation: the
// atom sites as models, chains, residues and atoms in source order, the
// anisotropic factors by atom-site id, and the entities.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "bio/hierarchy.hpp"
#include "bio/pdb/fields.hpp"
#include "bio/source_ids.hpp"

namespace brevantis::bio::mmcif {

struct MmcifStagedAtom {
  std::string id_text;
  double x = 0, y = 0, z = 0;
  int32_t serial = 0;
  float occupancy = 1.0f, b_iso = 20.0f, fraction = 0.0f;
  int16_t tls_group_id = -1;  // -1: none
  uint8_t altloc = 0;         // 0: none
  pdb::ElementResult element;
  int8_t formal_charge = 0;
  BioCalcFlag calc_flag = BioCalcFlag::NotSet;
  AtomName name;
};

struct MmcifStagedResidue {
  std::vector<size_t> atoms;  // indices into the staged atoms
  ResidueAddress address;     // sequence number, insertion code and name
  ResidueSourceIds source;
  uint8_t record_letter = 0;
  bool record_recognised = false;
  EntityKind entity_kind = EntityKind::Unknown;
  std::optional<BioSiftsUnpResidue> sifts_unp;
};

struct MmcifStagedChain {
  std::string key;  // the chain-key value of the row that opened it
  std::vector<MmcifStagedResidue> residues;
  std::string label_asym_id;
  std::optional<PdbChainId> auth_chain_id;
};

struct MmcifStagedModel {
  int32_t number = 0;
  std::vector<MmcifStagedChain> chains;
};

struct MmcifStagedAtomSites {
  std::vector<MmcifStagedModel> models;
  std::vector<MmcifStagedAtom> atoms;
};

// U11, U22, U33, U12, U13, U23 by the raw atom-site id text.
using MmcifAnisotropicTable = std::unordered_map<std::string, std::array<float, 6>>;

struct MmcifStagedEntity {
  std::string id;
  std::vector<std::string> full_sequence;  // "ALA,GLY" where the position is heterogeneous
  std::vector<BioEntityDbRef> dbrefs;
  std::vector<std::string> subchains;
  std::vector<std::string> sifts_unp_accessions;
  EntityKind kind = EntityKind::Unknown;
  PolymerKind polymer_kind = PolymerKind::Unknown;
};

// The first entity whose id equals `id` byte for byte.
inline MmcifStagedEntity* find_entity(std::vector<MmcifStagedEntity>& entities, std::string_view id) {
  for (auto& e : entities) {
    if (e.id == id) return &e;
  }
  return nullptr;
}

}  // namespace brevantis::bio::mmcif
