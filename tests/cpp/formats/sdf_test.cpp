#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "formats/files/files.hpp"
#include "formats/sdf/data_items.hpp"
#include "formats/sdf/sdf_record.hpp"
#include "formats/sdf/sdf_stream.hpp"
#include "model/properties/property_errors.hpp"
#include "mol_fixtures.hpp"
#include "operations/formats/sdf_record.hpp"

namespace brevantis::formats {
namespace {

using testing::mol_block;
using testing::TempFile;

std::string ethanol() { return mol_block({{0, 0, 0, "C"}, {1.5, 0, 0, "C"}, {3, 0, 0, "O"}}, {{1, 2, 1}, {2, 3, 1}}); }

using Items = std::vector<std::pair<std::string, std::string>>;

// The record's data items, which its properties block holds.
Items items_of(const mol_read::ParsedSdfRecord& record) {
  Items items;
  for (const auto& [name, value] : record.block.properties.sdf_data_fields)
    items.emplace_back(name.view(), value.view());
  return items;
}

TEST(SdfRecord, DataItemsFollowTheBlock) {
  struct Case {
    const char* name;
    std::string items;
    Items expected;
  };
  const Case cases[] = {
      {"none", "$$$$\n", {}},
      {"one number", ">  <MW>\n46.07\n\n$$$$\n", {{"MW", "46.07"}}},
      {"text around the brackets", "> 12 <ID> (1)\nx\n\n$$$$\n", {{"ID", "x"}}},
      {"two lines", "> <a>\nfirst\nsecond\n\n$$$$\n", {{"a", "first\nsecond"}}},
      {"a white-space line stays", "> <a>\nx\n  \ny\n\n", {{"a", "x\n  \ny"}}},
      {"a terminator inside a value", "> <a>\nx\n$$$$\n\n$$$$\n", {{"a", "x\n$$$$"}}},
      {"repeated names", "> <a>\n1\n\n> <a>\n2\n\n$$$$\n", {{"a", "1"}, {"a", "2"}}},
      {"a nameless header is skipped", "> no name\nx\n\n> <b>\n2\n\n", {{"b", "2"}}},
      {"carriage returns", "> <a>\r\nx\r\n\r\n$$$$\r\n", {{"a", "x"}}},
      {"no blank line at the end of the text", "> <a>\nx", {{"a", "x"}}},
      {"a carriage return alone after the last line feed", "> <a>\nx\n\r", {{"a", "x"}}},
  };
  for (const Case& c : cases) {
    auto record = sdf::parse_sdf_record(ethanol() + c.items, {});
    ASSERT_TRUE(record.has_value()) << c.name << ": " << record.error().message();
    // The molecule's list starts in the room the case before left, and
    // holds this record's items alone.
    EXPECT_EQ(items_of(*record), c.expected) << c.name;
  }
  auto record = sdf::parse_sdf_record(ethanol() + "> <a>\n1\n\n> <a>\n2\n\n", {});
  ASSERT_TRUE(record.has_value());
  EXPECT_EQ(*record->block.properties.props.get("a")->as_string().value(), "2");
  EXPECT_EQ(record->block.properties.sdf_data_fields.size(), 2u);
}

TEST(SdfRecord, MalformedDataSectionsFail) {
  struct Case {
    const char* name;
    std::string items;
    bool strict;
    const char* message;
  };
  const Case cases[] = {
      {"stray line", "stray\n$$$$\n", true, "Problems encountered parsing data fields"},
      {"nameless header before the end", "> no name\n$$$$\n", false, "End of data field name not found"},
      {"wrong property-list length", "> <atom.iprop.n>\n1 2\n\n", true, "SDF atom property list 'atom.iprop.n' has 2 values, expected 3"},
  };
  for (const Case& c : cases) {
    mol_read::SdfReadParams params;
    params.strict_parsing = c.strict;
    auto record = sdf::parse_sdf_record(ethanol() + c.items, params);
    ASSERT_FALSE(record.has_value()) << c.name;
    EXPECT_EQ(record.error().message(), c.message) << c.name;
  }
  mol_read::SdfReadParams lenient;
  lenient.strict_parsing = false;
  EXPECT_TRUE(sdf::parse_sdf_record(ethanol() + "stray\n$$$$\n", lenient).has_value());
}

TEST(SdfRecord, PropertyListsBecomeTypedAtomProperties) {
  auto record = sdf::parse_sdf_record(
      ethanol() + "> <atom.iprop.n>\n[NA] 1 NA 3\n\n> <atom.prop.label>\na b n/a\n\n> <atom.bprop.flag>\n1 0 true\n\n",
      {});
  ASSERT_TRUE(record.has_value()) << record.error().message();
  const model::TopologyBlock& t = record->block.topology;
  EXPECT_EQ(t.atom(AtomId(0)).properties.props.get("n")->as_int(), 1);
  EXPECT_EQ(t.atom(AtomId(1)).properties.props.get("n"), nullptr);
  EXPECT_EQ(t.atom(AtomId(2)).properties.props.get("n")->as_int(), 3);
  EXPECT_EQ(*t.atom(AtomId(1)).properties.props.get("label")->as_string().value(), "b");
  EXPECT_EQ(t.atom(AtomId(2)).properties.props.get("label"), nullptr);
  EXPECT_EQ(t.atom(AtomId(1)).properties.props.get("flag")->as_bool(), false);
  EXPECT_EQ(t.atom(AtomId(2)).properties.props.get("flag"), nullptr);

  // Names that only look like lists stay data items and touch no atom or bond.
  auto bare = sdf::parse_sdf_record(ethanol(), {});
  ASSERT_TRUE(bare.has_value());
  for (const char* name : {"atom.x", "atom.iprop.", "bond.", "atomx.iprop.n", "Atom.iprop.n", "bond.size"}) {
    auto plain = sdf::parse_sdf_record(ethanol() + "> <" + name + ">\n1 2 3\n\n", {});
    ASSERT_TRUE(plain.has_value()) << name << ": " << plain.error().message();
    EXPECT_EQ(items_of(*plain), (Items{{name, "1 2 3"}})) << name;
    EXPECT_EQ(plain->block.topology, bare->block.topology) << name;
  }
}

TEST(SdfStream, ABadRecordDoesNotStopTheStream) {
  const std::string first = ethanol() + "> <id>\n1\n\n$$$$\n";
  const std::string bad = "bad\n\n\n  1  0  0  0  0  0  0  0  0  0999 V2000\n    0.0000    0.0000    0.0000 Xx  0  0\nM  END\n> <id>\n2\n\n$$$$\n";
  const std::string third = ethanol() + "> <id>\n3\n\n";
  TempFile file(first + bad + third);
  auto stream = sdf::SdfRecordStream::open_with_params(file.path(), {});
  ASSERT_TRUE(stream.has_value());

  auto r0 = stream->next_record();
  ASSERT_TRUE(r0.has_value() && r0->has_value());
  EXPECT_EQ(items_of(**r0), (Items{{"id", "1"}}));

  auto r1 = stream->next_record();
  ASSERT_FALSE(r1.has_value());
  const size_t first_lines = 14;
  EXPECT_EQ(r1.error().message(), fmt::format("SDF record 1 at byte {}, line {} failed: Element 'Xx' not found",
                                              first.size(), first_lines));

  auto r2 = stream->next_record();
  ASSERT_TRUE(r2.has_value() && r2->has_value());
  EXPECT_EQ(items_of(**r2), (Items{{"id", "3"}}));
  EXPECT_TRUE(stream->is_end());
  EXPECT_EQ(stream->records_consumed(), 3u);
  EXPECT_EQ(stream->bytes_consumed(), first.size() + bad.size() + third.size());

  auto end = stream->next_record();
  ASSERT_TRUE(end.has_value());
  EXPECT_FALSE(end->has_value());
}

// A chain of `n` carbons, drawn along a line.
std::string carbon_chain(int n) {
  std::vector<testing::AtomLine> atoms;
  std::vector<testing::BondLine> bonds;
  for (int i = 0; i < n; ++i) atoms.push_back({1.25 * i, -0.5 * (i % 2), 0, "C"});
  for (int i = 1; i < n; ++i) bonds.push_back({i, i + 1, 1});
  return mol_block(atoms, bonds);
}

// The stream collects a record's lines from its read buffer as the text
// reader sees them in one piece: a block read where the buffer holds it
// that must then read on past a "$$$$" line (an alias's text), into the
// next buffer, a block over many buffers, while the record's text still
// grows, lines longer than the buffer, a query record and a last line
// without a line feed included.
TEST(SdfStream, RecordsReadAsTheirTextReads) {
  const std::string any_bond =
      mol_block({{0, 0, 0, "C"}, {1.5, 0, 0, "C"}, {3, 0, 0, "O"}}, {{1, 2, 8}, {2, 3, 1}});
  std::string dollar_alias = ethanol();
  dollar_alias.insert(dollar_alias.find("M  END"), "A    1\n$$$$\n");
  // The record before it is as long as puts the first buffer's end inside
  // the "M  END" line after the alias.
  const std::string pad_head = ethanol() + "> <pad>\n";
  const std::string pad_tail = "\n\n$$$$\n";
  const size_t alias_end = dollar_alias.find("$$$$\n") + 5;
  const std::string pad =
      pad_head + std::string(sdf::LineReader::kBufferBytes - 3 - alias_end - pad_head.size() - pad_tail.size(), 'x') +
      pad_tail;
  const std::string records[] = {pad, dollar_alias + "> <id>\n0\n\n$$$$\n", carbon_chain(999) + "> <id>\n1\n\n$$$$\n",
                                 ethanol() + "> <long>\n" + std::string(3 * sdf::LineReader::kBufferBytes, 'x') + "\n\n$$$$\n",
                                 std::string(sdf::LineReader::kBufferBytes + 800, ' ') + ethanol().substr(ethanol().find('\n')) + "$$$$\n",
                                 any_bond + "> <id>\n2\n\n$$$$\n", ethanol() + "> <id>\n3"};
  std::string all;
  for (const std::string& r : records) all += r;
  TempFile file(all);
  auto stream = sdf::SdfRecordStream::open_with_params(file.path(), {});
  ASSERT_TRUE(stream.has_value());
  uint64_t bytes = 0;
  size_t query_records = 0;
  for (const std::string& text : records) {
    auto expected = sdf::parse_sdf_record(text, {});
    ASSERT_TRUE(expected.has_value()) << expected.error().message();
    auto read = stream->next_record();
    ASSERT_TRUE(read.has_value() && read->has_value()) << read.error().message();
    EXPECT_EQ(items_of(**read), items_of(*expected));
    EXPECT_EQ((*read)->block.properties.name->view(), expected->block.properties.name->view());
    EXPECT_TRUE((*read)->block.topology == expected->block.topology);
    EXPECT_TRUE((*read)->block.coordinates == expected->block.coordinates);
    ASSERT_EQ((*read)->query_graph.has_value(), expected->query_graph.has_value());
    if (expected->query_graph) {
      ++query_records;
      EXPECT_TRUE((*read)->query_graph->atoms == expected->query_graph->atoms);
      EXPECT_TRUE((*read)->query_graph->bonds == expected->query_graph->bonds);
    }
    bytes += text.size();
    EXPECT_EQ(stream->bytes_consumed(), bytes);
  }
  EXPECT_EQ(query_records, 1u);
  auto end = stream->next_record();
  ASSERT_TRUE(end.has_value());
  EXPECT_FALSE(end->has_value());
}

// Reads `text` through the stream and checks that each record reads as its
// own text `records[i]` reads alone: the same failure, or the same blocks,
// name and data items.
void expect_stream_reads_as_texts(const std::string& text, std::span<const std::string> records) {
  TempFile file(text);
  auto stream = sdf::SdfRecordStream::open_with_params(file.path(), {});
  ASSERT_TRUE(stream.has_value());
  for (const std::string& r : records) {
    auto expected = sdf::parse_sdf_record(r, {});
    auto read = stream->next_record();
    ASSERT_EQ(read.has_value(), expected.has_value()) << r;
    if (!expected) {
      EXPECT_TRUE(read.error().message().ends_with(expected.error().message())) << read.error().message();
      continue;
    }
    ASSERT_TRUE(read->has_value()) << r;
    EXPECT_TRUE((*read)->block.topology == expected->block.topology) << r;
    EXPECT_TRUE((*read)->block.coordinates == expected->block.coordinates) << r;
    const auto& name = (*read)->block.properties.name;
    const auto& expected_name = expected->block.properties.name;
    ASSERT_EQ(name.has_value(), expected_name.has_value()) << r;
    if (name) {
      EXPECT_EQ(name->view(), expected_name->view()) << r;
    }
    EXPECT_EQ(items_of(**read), items_of(*expected)) << r;
  }
}

// The stream notes each line's end as it takes the record's text; the block
// reader then sees the lines the general split gives: carriage returns kept
// where the block reads them, blank header lines, a last line without a line
// feed, and the same failure on the same line.
TEST(SdfStream, NotedLinesAreTheLinesOfTheText) {
  std::string crlf = ethanol() + "> <id>\n1\n\n$$$$\n";
  for (size_t at = crlf.find('\n'); at != std::string::npos; at = crlf.find('\n', at + 2)) crlf.insert(at, "\r");
  std::string bad_bond = ethanol() + "$$$$\n";
  bad_bond.replace(bad_bond.find("  1  2  1"), 9, "  1  9  1");
  const std::string records[] = {crlf, "\n\n" + ethanol().substr(ethanol().find('\n') + 1) + "$$$$\n", bad_bond,
                                 ethanol() + "> <id>\n2"};
  std::string text;
  for (const std::string& r : records) text += r;
  expect_stream_reads_as_texts(text, records);
}

// Whole buffered lines are taken at once where they are valid UTF-8, and
// line by line otherwise: records with wide characters in their blocks and
// data items fall across the read buffer's ends at every offset, and a bad
// byte far into the file, in a block or in a data item, is reported alone,
// after the records before it, as the lines meet it.
TEST(SdfStream, BufferedLinesReadAsLineByLine) {
  std::string text;
  std::vector<std::string> names;
  std::vector<std::string> values;
  std::vector<uint64_t> ends;
  // Some ten buffers' worth of records.
  for (size_t k = 0; k < sdf::LineReader::kBufferBytes / 40; ++k) {
    names.push_back(fmt::format("\xc3\xa9thanol {}", std::string(static_cast<size_t>(k % 13), 'x')));
    values.push_back(fmt::format("{}\xc3\xa9{}", k, std::string(static_cast<size_t>(k % 7), 'y')));
    text += names.back() + ethanol().substr(ethanol().find('\n')) + "> <id>\n" + values.back() + "\n\n$$$$\n";
    ends.push_back(text.size());
  }
  const std::string bad_line = "    0.0000    0.0000    0.0000 C\xff  0  0  0  0  0  0  0  0  0  0  0  0\n";
  std::string bad_block = ethanol() + "$$$$\n";
  bad_block.insert(bad_block.find("    1.5000"), bad_line);
  for (const std::string& bad : {bad_block, ethanol() + "> <id>\n1\n2\xff\n\n$$$$\n"}) {
    TempFile file(text + bad);
    auto stream = sdf::SdfRecordStream::open_with_params(file.path(), {});
    ASSERT_TRUE(stream.has_value());
    for (size_t k = 0; k < names.size(); ++k) {
      auto read = stream->next_record();
      ASSERT_TRUE(read.has_value() && read->has_value()) << k << ": " << read.error().message();
      EXPECT_EQ((*read)->block.properties.name->view(), names[k]);
      EXPECT_EQ(items_of(**read), (Items{{"id", values[k]}}));
      EXPECT_EQ(stream->bytes_consumed(), ends[k]);
      EXPECT_EQ(stream->lines_consumed(), 14 * (k + 1));
    }
    auto failed = stream->next_record();
    ASSERT_FALSE(failed.has_value());
    EXPECT_EQ(failed.error().message(), "stream did not contain valid UTF-8");
    EXPECT_EQ(stream->records_consumed(), names.size());
    EXPECT_EQ(stream->bytes_consumed(), text.size());
  }
}

// The first-byte test lets every line that ends a block through, and keeps
// back the lines that open atom and bond lines and empty lines.
TEST(SdfStream, OnlyLinesThatMayEndABlockAreLookedAt) {
  for (int code = 0; code < 256; ++code) {
    const char c = static_cast<char>(code);
    if (c == 'M' || c == '$') {
      EXPECT_TRUE(sdf::may_end_block(c)) << code;
    }
  }
  for (const char c : {' ', '\n', '0', '1', '2', '3'}) EXPECT_FALSE(sdf::may_end_block(c)) << int{c};
}

// Runs of lines of one length, as a block's atom lines (long) and bond
// lines (short) are, read as the text reader reads them when a line in the
// run is one byte shorter or longer, holds a tab, a carriage return or a
// wide character, is an end marker as long as the others, or is the last
// line the buffer holds.
TEST(SdfStream, RunsOfEqualLinesReadAsTheirTextReads) {
  const std::string chain = carbon_chain(12);
  const size_t first_atom = chain.find("    0.0000");
  const size_t atom_width = chain.find('\n', first_atom) - first_atom + 1;
  const size_t first_bond = first_atom + 12 * atom_width;
  const size_t bond_width = chain.find('\n', first_bond) - first_bond + 1;
  struct Run {
    size_t first;
    size_t width;
    // Where a byte is changed: inside the atom's symbol, or the bond's
    // second atom.
    size_t inner;
    size_t lines;
  };
  std::vector<std::string> records;
  for (const Run run : {Run{first_atom, atom_width, 31, 12}, Run{first_bond, bond_width, 4, 11}}) {
    for (size_t line = 0; line < run.lines; line += 5) {
      const size_t at = run.first + line * run.width;
      std::string longer = chain;
      longer.insert(at + run.inner, "X");
      records.push_back(longer + "> <id>\n1\n\n$$$$\n");
      // As long as the others, with the bytes changed.
      for (const std::string_view change : {"\t", "\r", "\xc3\xa9"}) {
        std::string r = chain;
        r.replace(at + run.inner, change.size(), change);
        records.push_back(r + "> <id>\n1\n\n$$$$\n");
      }
      std::string shorter = chain;
      shorter.erase(at + run.width - 2, 1);
      records.push_back(shorter + "> <id>\n1\n\n$$$$\n");
      std::string ended = chain;
      ended.replace(at, 6, "M  END");
      records.push_back(ended + "> <id>\n1\n\n$$$$\n");
      // A record end as long as the others, with more of the run after it,
      // which starts the next record.
      std::string cut = chain;
      cut.replace(at, 4, "$$$$");
      records.push_back(cut.substr(0, at + run.width));
      records.push_back(cut.substr(at + run.width) + "> <id>\n1\n\n$$$$\n");
    }
  }
  std::string all;
  for (const std::string& r : records) all += r;
  // A last record whose atom lines the buffer's end cuts: the buffer is
  // filled from offsets that are multiples of its size, and a record before
  // it, with a data item as long as it takes, puts one of them in the middle
  // of its sixth atom line.
  const size_t buffer = sdf::LineReader::kBufferBytes;
  const size_t middle = first_atom + 5 * atom_width + atom_width / 2;
  const std::string pad_head = ethanol() + "> <pad>\n";
  const std::string pad_tail = "\n\n$$$$\n";
  const size_t pad = buffer - (all.size() + pad_head.size() + pad_tail.size() + middle) % buffer;
  records.push_back(pad_head + std::string(pad, 'x') + pad_tail);
  all += records.back();
  records.push_back(chain + "$$$$\n");
  all += records.back();
  expect_stream_reads_as_texts(all, records);
}

TEST(SdfStream, EmptyFilesHaveNoRecordsAndBadBytesAreReportedAlone) {
  TempFile empty("\n\n");
  auto stream = sdf::SdfRecordStream::open_with_params(empty.path(), {});
  ASSERT_TRUE(stream.has_value());
  auto r = stream->next_record();
  ASSERT_TRUE(r.has_value());
  EXPECT_FALSE(r->has_value());
  EXPECT_EQ(stream->records_consumed(), 0u);

  TempFile bad_utf8(std::string("t\xff\n") + ethanol().substr(ethanol().find('\n') + 1) + "$$$$\n" + ethanol());
  auto s2 = sdf::SdfRecordStream::open_with_params(bad_utf8.path(), {});
  ASSERT_TRUE(s2.has_value());
  auto failed = s2->next_record();
  ASSERT_FALSE(failed.has_value());
  EXPECT_EQ(failed.error().message(), "stream did not contain valid UTF-8");
  EXPECT_EQ(s2->records_consumed(), 0u);
  EXPECT_EQ(s2->bytes_consumed(), 0u);

  auto missing = sdf::SdfRecordStream::open_with_params("/nonexistent/x.sdf", {});
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error().message(), "/nonexistent/x.sdf: No such file or directory (os error 2)");
}

TEST(Files, HomeExpandsOnlyAtTheStart) {
  const char* saved = std::getenv("HOME");
  const std::string old = saved ? saved : "";
  setenv("HOME", "/home/u", 1);
  struct Case {
    const char* path;
    const char* expanded;
  };
  const Case cases[] = {{"~", "/home/u"},     {"~/a.sdf", "/home/u/a.sdf"}, {"~/", "/home/u/"},
                        {"~//x", "/home/u/x"}, {"~u/a.sdf", "~u/a.sdf"},     {"a~/b", "a~/b"}};
  for (const Case& c : cases) EXPECT_EQ(files::expand_home_path(c.path).value(), c.expanded) << c.path;
  setenv("HOME", "", 1);
  EXPECT_EQ(files::expand_home_path("~/a").error().message(), "path: cannot expand '~': HOME is not set");
  EXPECT_EQ(files::expand_home_path("a").value(), "a");
  if (saved) {
    setenv("HOME", old.c_str(), 1);
  } else {
    unsetenv("HOME");
  }
}

TEST(Files, WritingReplacesTheFileWholeAndReadingChecksUtf8) {
  TempFile file("old");
  ASSERT_TRUE(files::write_text_file(file.path(), "new text").has_value());
  EXPECT_EQ(files::read_text_file(file.path()).value(), "new text");
  ASSERT_TRUE(files::write_text_file(file.path(), "\xff").has_value());
  EXPECT_EQ(files::read_text_file(file.path()).error().message(), file.path() + ": stream did not contain valid UTF-8");
  EXPECT_FALSE(files::write_text_file("/nonexistent/dir/x", "a").has_value());
}

TEST(Files, Utf8IsCheckedWhereverTheFirstWideByteFalls) {
  // The ASCII run before the first wide byte is passed over eight bytes at a
  // time; a sequence at any offset is still decoded and checked.
  struct Sequence {
    std::string bytes;
    bool valid;
  };
  const Sequence sequences[] = {{"\xc3\xa9", true},          {"\xe2\x82\xac", true}, {"\xf0\x9f\x98\x80", true},
                                {"\xff", false},              {"\xc3", false},          {"\xc0\x80", false},
                                {"\xed\xa0\x80", false},      {"\xe2\x82", false}};
  for (const Sequence& q : sequences) {
    for (size_t offset = 0; offset < 20; ++offset) {
      const std::string text = std::string(offset, 'a') + q.bytes + std::string(offset % 11, 'b');
      EXPECT_EQ(files::ascii_prefix_length(text), offset);
      EXPECT_EQ(files::is_valid_utf8(text), q.valid) << offset;
    }
  }
  EXPECT_EQ(files::ascii_prefix_length(std::string(23, 'x')), 23u);
}

TEST(SdfFrontEnds, ReadSdfTakesTheFirstRecordAndReportsEmptyFiles) {
  TempFile file(ethanol() + "> <id>\n1\n\n$$$$\nbroken\n");
  auto m = operations::Molecule::read_sdf_with_params(file.path(), {});
  ASSERT_TRUE(m.has_value()) << m.error().message();
  EXPECT_EQ(m->topology().atom_count(), 3u);
  ASSERT_EQ(m->properties().sdf_data_fields.size(), 1u);

  TempFile empty("");
  auto none = operations::Molecule::read_sdf_with_params(empty.path(), {});
  ASSERT_FALSE(none.has_value());
  EXPECT_EQ(none.error().message(), "SDF found no molecule record");

  auto record = operations::SdfRecord::from_sdf_with_params(ethanol() + "> <a>\n1\n\n> <a>\n2\n\n$$$$\n", {});
  ASSERT_TRUE(record.has_value());
  EXPECT_EQ(record->data_field("a"), "1");
  EXPECT_EQ(record->title, "title");
  // The record's properties are the block its molecule holds, as read, and
  // stay with the record when the molecule is taken.
  EXPECT_EQ(record->properties.block, record->molecule.blocks().properties);
  auto read = sdf::parse_sdf_record(ethanol() + "> <a>\n1\n\n> <a>\n2\n\n$$$$\n", {});
  ASSERT_TRUE(read.has_value());
  const model::properties::MoleculeProperties expected = read->block.properties;
  EXPECT_EQ(*record->properties, expected);
  auto taken = std::move(*record).take_molecule();
  ASSERT_TRUE(taken.has_value());
  EXPECT_EQ(*record->properties, expected);
  EXPECT_EQ(taken->properties(), expected);
}

}  // namespace
}  // namespace brevantis::formats
