/*
 * Gives the writer tests their input and reads back their output. `StructureBuilder` collects rows
 * and `build` turns them into a structure; `mmcif_text` writes it, `parsed_block` parses the text,
 * and `column`, `has_category` and `loop_tags` query the block. A failing step records a test
 * failure and returns an empty result, so the test runs on instead of dereferencing an error.
 */
#pragma once

// Structures for the mmCIF writer tests, built row by row through
// `BioStructure::from_parts`, and the parsed form of what the writer wrote.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "bio/cif/document.hpp"
#include "bio/cif/values.hpp"
#include "bio/hierarchy.hpp"
#include "bio/mmcif_write/mmcif_write.hpp"

namespace brevantis::bio::test {

// Appends models, chains, residues and atoms in order, keeping every span
// contiguous.
struct StructureBuilder {
  // Public so that tests can change rows directly. Changing values is fine, but adding or removing
  // atoms or residues here would break the spans and indices.
  BioStructureParts parts;

  StructureBuilder() {
    parts.input_format = BioCoordinateFormat::Mmcif;
    parts.source_state.name = "test";
  }
  StructureBuilder& model(std::optional<int32_t> number = 1) {
    // The span starts at the current number of chains with length 0, and each later `chain()` call
    // lengthens it by one.
    parts.models.push_back({{static_cast<uint32_t>(parts.chains.size()), 0}, number});
    return *this;
  }
  StructureBuilder& chain(std::optional<std::string> auth = "A") {
    BioChainRow c;
    // Needs a model to exist: the chain belongs to the last one added. `residue()` and `atom()`
    // depend in the same way on the last chain and the last residue.
    c.model_id = static_cast<uint32_t>(parts.models.size() - 1);
    c.residue_span = {static_cast<uint32_t>(parts.residues.size()), 0};
    if (auth) c.source.auth_chain_id = PdbChainId::from_ascii(*auth);
    parts.chains.push_back(c);
    ++parts.models.back().chain_span.len;
    return *this;
  }
  // The subchain is "A" by default whatever the chain is called; pass `std::nullopt` for a residue
  // without one. `seq` is the author number, while `label_seq` stays unset unless given.
  StructureBuilder& residue(const std::string& name, int32_t seq, std::optional<std::string> subchain = "A",
                            std::optional<int32_t> label_seq = std::nullopt,
                            EntityKind kind = EntityKind::Polymer) {
    BioResidueRow r;
    r.chain_id = static_cast<uint32_t>(parts.chains.size() - 1);
    r.atom_span = {static_cast<uint32_t>(parts.atoms.size()), 0};
    r.name = *ResidueName::from_ascii(name);
    r.entity_kind = kind;
    r.source.seq_id = PdbSeqId{seq, std::nullopt};
    r.source.label_seq_id = label_seq;
    r.source.subchain_id = subchain;
    parts.residues.push_back(r);
    ++parts.chains.back().residue_span.len;
    return *this;
  }
  StructureBuilder& atom(const std::string& name, uint8_t element, BioPosition xyz = {0, 0, 0}) {
    BioAtomRow a;
    a.residue_id = static_cast<uint32_t>(parts.residues.size() - 1);
    a.name = *AtomName::from_ascii(name);
    a.element = element;
    a.occupancy = 1.0;
    a.b_iso = 20.0;
    parts.atoms.push_back(a);
    // Coordinates are kept in a separate list with the same index as the atoms, so both must grow
    // together.
    parts.coordinates.push_back(xyz);
    ++parts.residues.back().atom_span.len;
    return *this;
  }
  BioAtomRow& last_atom() { return parts.atoms.back(); }
  // Refers to the residue added last, so it has to be called before the next `residue()`.
  BioResidueRow& last_residue() { return parts.residues.back(); }

  // Leaves the builder unchanged, so it can be edited and built again. If the rows are rejected,
  // the test is marked as failed and gets a structure made from empty parts.
  BioStructure build() const {
    auto s = BioStructure::from_parts(parts);
    EXPECT_TRUE(s) << (s ? "" : s.error().message());
    return s ? std::move(*s) : *BioStructure::from_parts({});
  }
};

// Two residues of chain A in one model: ALA 1 (N, CA) and GLY 2 (N).
inline StructureBuilder small_protein() {
  StructureBuilder b;
  b.model().chain("A");
  b.residue("ALA", 1, "A", 1).atom("N", 7, {1, 2, 3}).atom("CA", 6, {2.5, 2, 3});
  b.residue("GLY", 2, "A", 2).atom("N", 7, {3, 3, 3});
  return b;
}

inline std::string mmcif_text(const BioStructure& s, const mmcif_write::BioMmcifWriteParams& params = {}) {
  auto text = mmcif_write::write_mmcif_text(s, params);
  EXPECT_TRUE(text) << (text ? "" : text.error().message());
  return text ? *text : std::string();
}

// The text read back by the CIF parser; its first block.
inline cif::Block parsed_block(const std::string& text) {
  auto doc = cif::parse_document(text, "written");
  EXPECT_TRUE(doc) << (doc ? "" : doc.error().message()) << "\n" << text;
  // `at(0)` throws if the text parsed but holds no block.
  return doc ? doc->blocks.at(0) : cif::Block{};
}

// The unquoted values of one tag: a pair's value or a loop's column.
inline std::vector<std::string> column(const cif::Block& block, const std::string& tag) {
  std::vector<std::string> out;
  for (const cif::Item& item : block.items) {
    if (const cif::Pair* p = item.pair(); p && cif::tags_equal(p->tag, tag)) {
      // Quote marks are part of the text, so expected values include them, as in `'a b'`. A pair
      // without a value counts as an empty string.
      out.push_back(p->value ? p->value->text : "");
    } else if (const cif::Loop* l = item.loop()) {
      for (size_t c = 0; c < l->tags.size(); ++c) {
        if (!cif::tags_equal(l->tags[c], tag)) continue;
        // Values are stored row by row, so a column is every n-th value for n tags: with three
        // tags, the second column is at 1, 4, 7.
        for (size_t i = c; i < l->values.size(); i += l->tags.size()) out.push_back(l->values[i].text);
      }
    }
  }
  return out;
}

// Compares the case of the prefix exactly and looks only at the first tag of a loop. End the
// prefix with a dot, or a longer category name would match too.
inline bool has_category(const cif::Block& block, const std::string& prefix) {
  for (const cif::Item& item : block.items) {
    if (const cif::Pair* p = item.pair(); p && p->tag.starts_with(prefix)) return true;
    if (const cif::Loop* l = item.loop(); l && !l->tags.empty() && l->tags[0].starts_with(prefix))
      return true;
  }
  return false;
}

// The tags of the loop whose first tag begins with the prefix.
inline std::vector<std::string> loop_tags(const cif::Block& block, const std::string& prefix) {
  // Returns the first match only, and an empty list if there is none. Categories written as pairs
  // are not found.
  for (const cif::Item& item : block.items) {
    if (const cif::Loop* l = item.loop(); l && !l->tags.empty() && l->tags[0].starts_with(prefix))
      return l->tags;
  }
  return {};
}

inline mmcif_write::BioMmcifWriteParams only_groups(
    std::initializer_list<bool mmcif_write::BioMmcifWriteParams::*> on) {
  mmcif_write::BioMmcifWriteParams p;
  // Clears the groups that are on by default, so a test sees just the categories it asked for.
  mmcif_write::set_all_groups(p, false);
  for (auto flag : on) p.*flag = true;
  return p;
}

}  // namespace brevantis::bio::test
