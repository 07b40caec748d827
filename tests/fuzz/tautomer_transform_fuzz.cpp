// Transform definitions from outside (user rows, transform files) into the
// transform parse: the bytes are split at TABs into name, SMARTS, bond codes
// and charge codes. Every definition compiles or fails with an error value,
// and a compiled one has a code per symbol of its texts. The same bytes are
// read as a transform file, and whatever compiles is run on a small
// molecule: any transform either applies or fails with an error value.
// Seeds are in seeds/tautomer_transform/.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "smiles/read/parse.hpp"
#include "tautomers/catalog.hpp"
#include "tautomers/enumerate.hpp"
#include "tautomers/transform.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace brevantis;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  std::vector<std::string_view> fields;
  size_t start = 0;
  while (fields.size() < 3) {
    const size_t tab = text.find('\t', start);
    if (tab == std::string_view::npos) break;
    fields.push_back(text.substr(start, tab - start));
    start = tab + 1;
  }
  fields.push_back(text.substr(start));
  fields.resize(4);
  if (const auto listed = tautomers::transforms_from_text(text); listed && !(*listed)->empty()) {
    static const auto molecule = smiles::parse_smiles("CC(=O)CC(=N)c1cc[nH]c1O", smiles::SmilesParseParams{}, true);
    if (!molecule) std::abort();
    const tautomers::TautomerMoleculeView view{&molecule->topology, &molecule->coordinates, &molecule->properties,
                                               nullptr, nullptr};
    tautomers::TautomerLimits limits;
    limits.max_tautomers = 16;
    limits.max_transforms = 64;
    const auto run = tautomers::enumerate_tautomers(view, **listed, limits, nullptr);
    if (run && run->entries.empty()) std::abort();
    if (!run && run.error().message().empty()) std::abort();
  }
  const auto compiled =
      tautomers::parse_transform_smarts(fields[0], fields[1], fields[2], fields[3]);
  if (!compiled) {
    if (compiled.error().message().empty()) std::abort();
    return 0;
  }
  if (compiled->charges.size() != fields[3].size()) std::abort();
  if (compiled->bond_orders.size() > fields[2].size()) std::abort();
  const auto& query = compiled->query;
  if (query.matching_order.size() != query.query.atoms.size()) std::abort();
  if (!model::query::QueryGraph::validate(query.query)) std::abort();
  return 0;
}
