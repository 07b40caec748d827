/*
 * Parses two embedded texts into one table of space-group settings, then answers lookups against
 * it and expands a crystal's symmetry into fractional-coordinate images. The table is built on
 * first use and shared by every lookup; malformed text ends in a fatal error. A name starting with
 * a digit goes to the number search, and other names are normalised and compared with the rows in
 * table order, then with a list of alternative symbols. The image setup uses the row found and
 * appends the products of its operations with the NCS operators that were not given.
 */
#include "bio/spacegroup.hpp"

#include <charconv>
#include <cstdint>
#include <limits>

#include "diagnostics/fatal.hpp"
#include "elements/table_lines.hpp"

// The lengths are separate symbols, so the texts need no terminating NUL.
extern "C" const unsigned char brevantis_space_group_settings_text[];
extern "C" const size_t brevantis_space_group_settings_text_size;
extern "C" const unsigned char brevantis_space_group_operations_text[];
extern "C" const size_t brevantis_space_group_operations_text_size;

namespace brevantis::bio::spacegroup {
namespace {

// A setting named by its symbol, qualifier and extension.
struct SettingName {
  std::string_view hm, qualifier;
  char ext;
};

struct Ccp4Number {
  SettingName setting;
  int32_t ccp4;
};

// The CCP4 numbers of settings other than the reference ones (the first row
// of each group number carries the group number itself).
constexpr Ccp4Number kCcp4Numbers[] = {
    {{"P 1 1 2", "c", 0}, 1003},      {{"P 1 1 21", "c", 0}, 1004},    {{"A 1 2 1", "b2", 0}, 2005},
    {{"I 1 2 1", "b3", 0}, 4005},     {{"B 1 1 2", "c2", 0}, 1005},    {{"P 1 1 m", "c", 0}, 1006},
    {{"P 1 1 b", "c3", 0}, 1007},     {{"B 1 1 m", "c2", 0}, 1008},    {{"B 1 1 b", "-c1", 0}, 1009},
    {{"P 1 1 2/m", "c", 0}, 1010},    {{"P 1 1 21/m", "c", 0}, 1011},  {{"B 1 1 2/m", "c2", 0}, 1012},
    {{"P 1 1 2/b", "c3", 0}, 1013},   {{"P 1 21/n 1", "b2", 0}, 2014}, {{"P 1 21/a 1", "b3", 0}, 3014},
    {{"P 1 1 21/b", "c3", 0}, 1014},  {{"B 1 1 2/b", "-c1", 0}, 1015}, {{"P 21 2 2", "cab", 0}, 1017},
    {{"P 2 21 2", "bca", 0}, 2017},   {{"P 2 21 21", "cab", 0}, 3018}, {{"P 21 2 21", "bca", 0}, 2018},
    {{"P m m n", "", '2'}, 1059},     {{"R 3", "", 'R'}, 1146},        {{"R -3", "", 'R'}, 1148},
    {{"R 3 2", "", 'R'}, 1155},       {{"R 3 m", "", 'R'}, 1160},      {{"R 3 c", "", 'R'}, 1161},
    {{"R -3 m", "", 'R'}, 1166},      {{"R -3 c", "", 'R'}, 1167},     {{"I 1 21 1", "b4", 0}, 5005},
    {{"C 1 21 1", "b5", 0}, 3005},    {{"P 21212(a)", "", 0}, 1018},   {{"C 2 2 21a)", "", 0}, 1020},
    {{"C 2 2 2a", "", 0}, 1021},      {{"F 2 2 2a", "", 0}, 1022},     {{"I 2 2 2a", "", 0}, 1023},
    {{"P 42 21 2a", "", 0}, 1094},    {{"I 2 3a", "", 0}, 1197},
};

// `ext` belongs to the older symbol itself, while `target` is the full name of the table row it
// stands for.
struct AltName {
  std::string_view hm;
  char ext;
  SettingName target;
};

// Older symbols (the "e" glide) and a spelling without parentheses, in the
// order they are tried.
constexpr AltName kAltNames[] = {
    {"A e m 2", 0, {"A b m 2", "", 0}},         {"B m e 2", 0, {"B m a 2", "ba-c", 0}},
    {"B 2 e m", 0, {"B 2 c m", "cab", 0}},      {"C 2 m e", 0, {"C 2 m b", "-cba", 0}},
    {"C m 2 e", 0, {"C m 2 a", "bca", 0}},      {"A e 2 m", 0, {"A c 2 m", "a-cb", 0}},
    {"A e a 2", 0, {"A b a 2", "", 0}},         {"B b e 2", 0, {"B b a 2", "ba-c", 0}},
    {"B 2 e b", 0, {"B 2 c b", "cab", 0}},      {"C 2 c e", 0, {"C 2 c b", "-cba", 0}},
    {"C c 2 e", 0, {"C c 2 a", "bca", 0}},      {"A e 2 a", 0, {"A c 2 a", "a-cb", 0}},
    {"C m c e", 0, {"C m c a", "", 0}},         {"C c m e", 0, {"C c m b", "ba-c", 0}},
    {"A e m a", 0, {"A b m a", "cab", 0}},      {"A e a m", 0, {"A c a m", "-cba", 0}},
    {"B b e m", 0, {"B b c m", "bca", 0}},      {"B m e b", 0, {"B m a b", "a-cb", 0}},
    {"C m m e", 0, {"C m m a", "", 0}},         {"A e m m", 0, {"A b m m", "cab", 0}},
    {"B m e m", 0, {"B m c m", "bca", 0}},      {"C c c e", '1', {"C c c a", "", '1'}},
    {"C c c e", '2', {"C c c a", "", '2'}},     {"A e a a", '1', {"A b a a", "cab", '1'}},
    {"A e a a", '2', {"A b a a", "cab", '2'}},  {"B b e b", '1', {"B b c b", "bca", '1'}},
    {"B b e b", '2', {"B b c b", "bca", '2'}},  {"P 21 21 2a", 0, {"P 21212(a)", "", 0}},
};

// Keeps empty fields, also at the end, so n tabs give n + 1 fields and the column checks can count
// on fixed positions. The views point into `line`.
std::vector<std::string_view> split_tabs(std::string_view line) {
  std::vector<std::string_view> fields;
  size_t start = 0;
  for (;;) {
    const size_t tab = line.find('\t', start);
    fields.push_back(
        line.substr(start, tab == std::string_view::npos ? std::string_view::npos : tab - start));
    if (tab == std::string_view::npos) return fields;
    start = tab + 1;
  }
}

// The whole field must be one number: an empty field, trailing characters or a value outside
// int32_t are fatal.
int32_t table_int(std::string_view text) {
  int32_t v = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  if (ec != std::errc() || end != text.data() + text.size()) fatal("space-group table: malformed number");
  return v;
}

// All three parts must agree, because a symbol alone can be shared: "R 3" needs the extension 'R'
// to mean the setting numbered 1146.
bool names(const SpaceGroupRow& row, const SettingName& name) {
  return row.hm == name.hm && row.qualifier == name.qualifier && row.ext == name.ext;
}

size_t row_index(const std::vector<SpaceGroupRow>& rows, const SettingName& name) {
  for (size_t i = 0; i < rows.size(); ++i) {
    if (names(rows[i], name)) return i;
  }
  fatal("space-group table: a named setting is missing");
}

struct Table {
  std::vector<SpaceGroupRow> rows;
  std::vector<size_t> alt_targets;  // by position in kAltNames
};

Table build_table() {
  Table table;
  for (std::string_view line : elements::table_lines(builtin_settings_text())) {
    if (line.empty() || line[0] == '#') continue;
    const auto f = split_tabs(line);
    // The first column must equal the number of rows read so far. Operation lines refer to rows by
    // that index, so a skipped or reordered line would attach operations to the wrong setting. The
    // field count is tested first, which makes the later indexing valid.
    if (f.size() != 6 || static_cast<size_t>(table_int(f[0])) != table.rows.size() || f[4].size() > 1)
      fatal("space-group table: malformed setting line");
    SpaceGroupRow row;
    row.number = table_int(f[1]);
    row.hm = f[2];
    row.qualifier = f[3];
    row.ext = f[4].empty() ? 0 : f[4][0];
    row.hall = f[5];
    table.rows.push_back(std::move(row));
  }
  for (std::string_view line : elements::table_lines(builtin_operations_text())) {
    if (line.empty() || line[0] == '#') continue;
    const auto f = split_tabs(line);
    if (f.size() != 14) fatal("space-group table: malformed operation line");
    const int32_t r = table_int(f[0]);
    if (r < 0 || static_cast<size_t>(r) >= table.rows.size()) fatal("space-group table: operation of no row");
    SpaceGroupOp op;
    // The matrix is stored row by row from column 2, so column 7 (k = 5) goes to rot[1][2]. The
    // three translations follow from column 11.
    for (size_t k = 0; k < 9; ++k) op.rot[k / 3][k % 3] = table_int(f[2 + k]);
    for (size_t k = 0; k < 3; ++k) op.tran[k] = table_int(f[11 + k]);
    table.rows[static_cast<size_t>(r)].operations.push_back(op);
  }
  // Indexed directly by group number, 1 to 230; the range check below has to come before the first
  // access.
  bool seen[231] = {};
  for (SpaceGroupRow& row : table.rows) {
    if (row.number < 1 || row.number > 230) fatal("space-group table: group number out of range");
    if (!seen[row.number]) row.ccp4 = row.number;
    seen[row.number] = true;
    if (!row.operations.empty()) continue;
    // Settings the operation text does not list come from their Hall symbols.
    auto ops = operations_from_hall(row.hall);
    if (!ops) fatal("space-group table: a Hall symbol of the table does not read");
    row.operations = std::move(*ops);
  }
  // Runs after the loop above so that these numbers replace the defaults. A setting that is in
  // neither group keeps 0.
  for (const Ccp4Number& n : kCcp4Numbers) table.rows[row_index(table.rows, n.setting)].ccp4 = n.ccp4;
  for (const AltName& alt : kAltNames) table.alt_targets.push_back(row_index(table.rows, alt.target));
  return table;
}

// The static is built once, on the first call, and never modified afterwards. The row pointers
// returned by the lookups point into it and stay valid while it lives.
const Table& table() {
  static const Table t = build_table();
  return t;
}

// The underscore counts as a blank, so "P_21_21_21" reads like "P 21 21 21".
bool blank(char c) { return c == ' ' || c == '\t' || c == '_'; }

size_t skip_blanks(std::string_view s, size_t i) {
  while (i < s.size() && blank(s[i])) ++i;
  return i;
}

// The character at i, or 0 past the end (the text is cut at its first NUL).
char at(std::string_view s, size_t i) { return i < s.size() ? s[i] : '\0'; }

// The two kinds of match differ for the caller: one with an extension is final, one without still
// lets the cell angles choose between the "H" and "R" settings.
enum class Match { No, WithoutExtension, WithExtension };

// Compares the input after its lattice letter with a symbol: the first
// character against the symbol's third, the rest with blanks skipped on
// both sides; ":" and a character must name the symbol's extension.
Match compare_symbol(std::string_view rest, std::string_view hm, char ext) {
  // The caller has already compared rest[0] with hm[2], so both sides start one character later.
  // For "212121" against "P 21 21 21", a starts at 1 and b at 3, both on '1'.
  size_t a = skip_blanks(rest, 1);
  size_t b = skip_blanks(hm, 3);
  for (;;) {
    // Older tables wrote the cubic groups with "3" for "-3" ("F m 3 m").
    if (b == 4 && at(hm, 4) == '-' && at(hm, 5) == '3' && at(rest, a) == '3') ++b;
    if (b >= hm.size() || at(rest, a) != hm[b]) break;
    a = skip_blanks(rest, a + 1);
    b = skip_blanks(hm, b + 1);
  }
  // Symbol characters left over mean the input is only a prefix of it, as "m m" is of "P m m n".
  if (b < hm.size()) return Match::No;
  if (a >= rest.size()) return Match::WithoutExtension;
  if (rest[a] == ':' && at(rest, skip_blanks(rest, a + 1)) == ext) return Match::WithExtension;
  return Match::No;
}

// The monoclinic short symbols: "P 21" for "P 1 21 1", "B 2" for "B 1 1 2".
bool short_symbol(std::string_view rest, std::string_view hm, char lattice) {
  if (at(hm, 2) != '1' || at(hm, 3) != ' ') return false;
  std::string_view part;
  if (at(hm, 4) != '1') {
    const size_t space = hm.find(' ', 4);
    part = hm.substr(4, space == std::string_view::npos ? std::string_view::npos : space - 4);
  } else if (lattice == 'B' && at(hm, 5) == ' ' && at(hm, 6) != '1' && hm.size() > 6) {
    part = hm.substr(6);
  } else {
    return false;
  }
  // Only blanks may follow the part, so "21/c" does not pass as the short form "21".
  if (rest.substr(0, part.size()) != part) return false;
  return skip_blanks(rest, part.size()) >= rest.size();
}

const SpaceGroupRow* find_by_number(std::string_view digits) {
  uint64_t value = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return nullptr;
    const uint64_t d = static_cast<uint64_t>(c - '0');
    // Tests before multiplying that value * 10 + d stays within the int64_t maximum, so a long
    // digit string gives no row instead of wrapping round to a valid number.
    if (value > (static_cast<uint64_t>(std::numeric_limits<int64_t>::max()) - d) / 10) return nullptr;
    value = value * 10 + d;
  }
  const auto& rows = table().rows;
  // Zero must be handled before the scan, where it would match the first setting whose `ccp4` is
  // 0, meaning none.
  if (value == 0) return &rows[0];
  for (const SpaceGroupRow& row : rows) {
    if (static_cast<uint64_t>(row.ccp4) == value) return &row;
  }
  return nullptr;
}

}  // namespace

std::string_view builtin_settings_text() {
  return {reinterpret_cast<const char*>(brevantis_space_group_settings_text),
          brevantis_space_group_settings_text_size};
}

std::string_view builtin_operations_text() {
  return {reinterpret_cast<const char*>(brevantis_space_group_operations_text),
          brevantis_space_group_operations_text_size};
}

std::span<const SpaceGroupRow> space_group_table() { return table().rows; }

const SpaceGroupRow* find_space_group_by_name(std::string_view name, double alpha, double gamma) {
  name = name.substr(0, name.find('\0'));
  const size_t first = skip_blanks(name, 0);
  if (first >= name.size()) return nullptr;
  if (name[first] >= '0' && name[first] <= '9') return find_by_number(name.substr(first));

  // A private copy, since the case is rewritten and a colon may be inserted. `rest` later views
  // this string, so it must not change after that point.
  std::string copy(name.substr(first));
  char lattice = static_cast<char>(copy[0] & ~0x20);
  if (lattice == 0) return nullptr;
  const size_t rest_start = skip_blanks(copy, 1);
  // Symbols are compared in lower case after the lattice letter, extensions in upper case: "p 21/N
  // 1" becomes "21/n 1" and "r 3:h" ends in ":H".
  bool after_colon = false;
  for (size_t i = rest_start; i < copy.size(); ++i) {
    char& c = copy[i];
    if (c == ':') after_colon = true;
    if (!after_colon && c >= 'A' && c <= 'Z') c = static_cast<char>(c | 0x20);
    if (after_colon && c >= 'a' && c <= 'z') c = static_cast<char>(c & ~0x20);
  }
  // "R 3 h" reads as "R 3 :H".
  if (copy.size() > rest_start && (copy.back() == 'r' || copy.back() == 'h')) {
    // A letter after a colon is already upper case here, so "R 3:h" does not get a second colon.
    copy.back() = static_cast<char>(copy.back() & ~0x20);
    copy.insert(copy.size() - 1, 1, ':');
  }
  // Only the letter changes and no extension is added, so for "H 3" the cell angles still decide.
  if (lattice == 'H') lattice = 'R';
  const std::string_view rest = std::string_view(copy).substr(std::min(rest_start, copy.size()));

  const auto& rows = table().rows;
  for (size_t i = 0; i < rows.size(); ++i) {
    const SpaceGroupRow& row = rows[i];
    if (row.hm[0] != lattice) continue;
    Match m = Match::No;
    if (at(rest, 0) == at(row.hm, 2)) {
      m = compare_symbol(rest, row.hm, row.ext);
    } else if (short_symbol(rest, row.hm, lattice)) {
      m = Match::WithoutExtension;
    }
    if (m == Match::WithExtension) return &row;
    if (m == Match::No) continue;
    // A rhombohedral cell chooses the "R" setting that follows the "H" one.
    if (row.ext == 'H' && alpha != 0.0 && gamma < 1.125 * alpha && i + 1 < rows.size()) return &rows[i + 1];
    // With alpha 90 and gamma 120 the limit is 101.25, so the "H" row itself is returned; with
    // both at 75 the limit is 84.375 and the following row was taken.
    return &row;
  }
  // Reached only when no table row matched. The first hit wins, so "C c c e" without an extension
  // gives the '1' setting and "C c c e:2" the '2' one.
  for (size_t k = 0; k < std::size(kAltNames); ++k) {
    const AltName& alt = kAltNames[k];
    if (alt.hm[0] != lattice || at(rest, 0) != at(alt.hm, 2)) continue;
    if (compare_symbol(rest, alt.hm, alt.ext) != Match::No) return &rows[table().alt_targets[k]];
  }
  return nullptr;
}

const SpaceGroupRow* find_space_group(const BioCrystalInfo& crystal) {
  if (crystal.is_placeholder() || !crystal.space_group_hm) return nullptr;
  return find_space_group_by_name(*crystal.space_group_hm, crystal.cell.alpha, crystal.cell.gamma);
}

void setup_symmetry_images(BioCrystalInfo& crystal, const std::vector<BioNcsOperator>& ncs_operators) {
  crystal.symmetry_images.clear();
  crystal.cs_count = 0;
  if (const SpaceGroupRow* group = find_space_group(crystal)) {
    // Leaves out the identity, which the loop below skips. The two agree only if the operations
    // hold the identity exactly once, and the NCS loop relies on the first `cs_count` images being
    // the crystallographic ones.
    crystal.cs_count = static_cast<uint16_t>(group->operations.size() - 1);
    for (const SpaceGroupOp& op : group->operations) {
      if (op.is_identity()) continue;
      BioTransform image;
      for (size_t i = 0; i < 3; ++i) {
        // Operations are stored as integers in 24ths: a rotation entry of 24 is 1.0 and a
        // translation of 12 is half a cell edge.
        for (size_t j = 0; j < 3; ++j) image.matrix[i][j] = op.rot[i][j] / 24.0;
        image.translation[i] = op.tran[i] / 24.0;
      }
      crystal.symmetry_images.push_back(image);
    }
  }
  for (const BioNcsOperator& op : ncs_operators) {
    if (op.given) continue;
    // Placing the operator between the two cell transforms gives an image in the same fractional
    // coordinates as the crystallographic ones, so they can be combined.
    const BioTransform image = crystal.fractional.combine(op.transform.combine(crystal.orthogonal));
    crystal.symmetry_images.push_back(image);
    // Reads only the leading crystallographic images, not those appended here. With `cs_count` 3
    // and two operators not given, the total is 3 + 2 * (1 + 3) = 11; with no group found, each
    // operator adds just its own image.
    for (size_t i = 0; i < crystal.cs_count; ++i) {
      crystal.symmetry_images.push_back(crystal.symmetry_images[i].combine(image));
    }
  }
}

}  // namespace brevantis::bio::spacegroup
