#pragma once

// mmCIF texts for the tests: the shared fixture file and small blocks
// built from an atom-site loop.

#include <fstream>
#include <sstream>
#include <string>

namespace brevantis::bio::test {

inline std::string fixture_text(const char* name) {
  std::ifstream in(std::string(BREVANTIS_TEST_DATA) + "/bio/" + name);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// A block whose atom sites are `rows` under the minimal set of columns
// (id, type_symbol, label_alt_id, label_asym_id, label_comp_id,
// label_atom_id, label_seq_id, Cartn_x, Cartn_y, Cartn_z), then `extra`.
inline std::string atom_block(const std::string& rows, const std::string& extra = "") {
  return "data_t\n"
         "loop_\n_atom_site.id\n_atom_site.type_symbol\n_atom_site.label_alt_id\n_atom_site.label_asym_id\n"
         "_atom_site.label_comp_id\n_atom_site.label_atom_id\n_atom_site.label_seq_id\n"
         "_atom_site.Cartn_x\n_atom_site.Cartn_y\n_atom_site.Cartn_z\n" +
         rows + extra;
}

}  // namespace brevantis::bio::test
