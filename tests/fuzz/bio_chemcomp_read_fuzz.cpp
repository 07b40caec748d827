// Arbitrary bytes as a chemical-component CIF file: every block the parser
// gives is read as a component, which is a structure of one-residue models
// whose tables validate, or an error with a message.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "bio/chemcomp/read_chem_comp.hpp"
#include "bio/cif/document.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace brevantis::bio;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  auto doc = cif::parse_document(text, "<fuzz>");
  if (!doc) return 0;
  for (const auto& block : doc->blocks) {
    auto structure = chemcomp::read_chem_comp(block);
    if (!structure) {
      if (structure.error().message().empty()) std::abort();
      continue;
    }
    if (!structure->validate()) std::abort();
    if (structure->input_format() != BioCoordinateFormat::ChemComp) std::abort();
    if (structure->num_residues() != structure->num_models() ||
        structure->num_chains() != structure->num_models())
      std::abort();
    if (structure->coordinates().size() != structure->num_atoms()) std::abort();
  }
  return 0;
}
