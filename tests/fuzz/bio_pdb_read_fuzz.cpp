// Arbitrary bytes as the text of a PDB coordinate file: the reader gives a
// structure whose tables validate, which converts to a molecule with one
// atom per kept row, or an error with a message.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "bio/pdb/read.hpp"
#include "bio/to_molecule.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace brevantis::bio;
  using pdb::BioPdbReadParams;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  BioPdbReadParams params;
  params.check_non_ascii = size % 2 == 0;
  params.split_chain_on_ter = size % 3 == 0;
  auto structure = pdb::read_pdb(text, "<fuzz>", params);
  if (!structure) {
    if (structure.error().message().empty()) std::abort();
    return 0;
  }
  if (!structure->validate()) std::abort();
  if (structure->coordinates().size() != structure->num_atoms()) std::abort();
  BioMoleculeParams molecule;
  molecule.sanitize = false;
  auto parts = structure_to_molecule_parts(*structure, molecule);
  if (parts && parts->topology.atom_count() > structure->num_atoms()) std::abort();
  if (!parts && parts.error().message().empty()) std::abort();
  return 0;
}
