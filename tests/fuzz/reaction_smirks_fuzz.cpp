// Arbitrary bytes into the reaction reader: every input reads or fails with
// an error value, every template of a reaction read is consistent, and a
// reaction read can be written back, with and without its extension block.
// The first byte picks the read options. Seeds are in
// seeds/reaction_smirks/.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "reactions/parse/smirks.hpp"
#include "reactions/reaction.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace brevantis;
  if (size == 0) return 0;
  const uint8_t flags = data[0];
  reactions::ReactionParseParams params;
  params.use_smiles = (flags & 1) != 0;
  params.sanitize = (flags & 2) != 0;
  params.allow_cxsmiles = (flags & 4) == 0;
  if (flags & 8) params.replacements = {{"X", "[$(C=O)]"}};
  const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);

  const auto read = reactions::parse::reaction_from_smirks(text, params, params.use_smiles);
  if (!read) {
    if (read.error().message().empty()) std::abort();
    return 0;
  }
  for (const auto role : {reactions::ReactionRole::Reactant, reactions::ReactionRole::Agent,
                          reactions::ReactionRole::Product}) {
    for (const auto& graph : read->templates(role)) {
      if (!model::query::QueryGraph::validate(graph)) std::abort();
      if (graph.adjacency.size() != graph.atoms.size()) std::abort();
    }
  }
  for (const bool cx : {false, true}) {
    reactions::ReactionWriteParams write;
    write.canonical = (flags & 16) != 0;
    const auto written = cx ? read->to_cx_smirks_with_params(write) : read->to_smirks_with_params(write);
    if (!written && written.error().message().empty()) std::abort();
  }
  return 0;
}
