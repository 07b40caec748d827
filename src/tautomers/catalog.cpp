/*
 * Supplies the lists of compiled tautomer transforms, taken from a built-in table, from a variant
 * of that table with looser patterns, or from tab-separated text. Table rows are compiled
 * together, while text is parsed line by line; either way the first bad row fails the whole list.
 * The result is a shared pointer to a constant vector. The built-in list is compiled once and
 * kept, and the file reader returns that same list for an empty path.
 */
#include "tautomers/catalog.hpp"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "diagnostics/system_io_error.hpp"
#include "strings/utf8.hpp"

namespace brevantis::tautomers {

std::span<const TautomerTransformRow> default_transform_rows() {
  // The engine takes the first atom of a match as hydrogen donor and the last as acceptor, so a
  // pattern must begin and end with those atoms. The third column holds one code per pattern bond
  // and the fourth one per pattern atom; an empty column gives none. "special imine r2" has three
  // bonds and the codes "==-"; "isocyanide f" has two atoms and the charges "-+". Its array is
  // static, so the returned span stays valid after the call.
  static const TautomerTransformRow rows[] = {
      {"1,3 (thio)keto/enol f", "[CX4!H0R{0-2}]-[C;z{1-2}]=[O,S,Se,Te;X1]", "", ""},
      {"1,3 (thio)keto/enol r", "[O,S,Se,Te;X2!H0]-[#6;z{1-2}]=[C,cz{0-1}R{0-1}]", "", ""},
      {"1,5 (thio)keto/enol f", "[CX4z0,NX3;!H0]-[C]=[C][Cz1H0]=[O,S,Se,Te;X1]", "", ""},
      {"1,5 (thio)keto/enol r", "[O,S,Se,Te;X2!H0]-[Cz1H0]=[C]-[C]=[Cz0,N]", "", ""},
      {"aliphatic imine f", "[CX4R{0-2}!H0]-[Cz1]=[NX2;N!H0,$(N-a)]", "", ""},
      {"aliphatic imine r", "[NX3;NH2,$([NH1]-a)]-[C;z{1-2}]=[CX3]", "", ""},
      {"special imine f", "[Nz0!H0]-[C]=[Cz0X3R0]", "", ""},
      {"special imine r", "[Cz0R0X4!H0]-[c]=[nz0]", "", ""},
      {"special imine r2", "[Cz0R0X4!H0]-[cr6](=[cr6])-[nr6H0z0]", "==-", ""},
      {"1,3 aromatic heteroatom H shift f", "[#7+0!H0]-[#6R1]=[O,#7X2+0]", "", ""},
      {"1,3 aromatic heteroatom H shift ", "[O,#7+0;!H0]-[#6R1]=[#7+0X2]", "", ""},
      {"1,3 heteroatom H shift", "[#7+0,S,O,Se,Te;!H0]-[#7X2,#6,#15X3H0]=[#7+0,#16,#8,Se,Te]", "", ""},
      {"1,5 aromatic heteroatom H shift", "[#7+0,#16,#8;!H0]-[#6,#7]=[#6]-[#6,#7]=[#7+0,#16,#8;H0]", "", ""},
      {"1,5 aromatic heteroatom H shift ",
       "[#7+0,#16,#8,Se,Te;!H0]-[#6,nX2]=[#6,nX2]-[#6,#7X2]=[#7X2+0,S,O,Se,Te]", "", ""},
      {"1,5 aromatic heteroatom H shift r",
       "[#7+0,S,O,Se,Te;!H0]-[#6,#7X2]=[#6,nX2]-[#6,nX2]=[#7+0,#16,#8,Se,Te]", "", ""},
      {"1,7 aromatic heteroatom H shift f",
       "[#7+0,#8,#16,Se,Te;!H0]-[#6,#7X2]=[#6,#7X2]-[#6,#7X2]=[#6]-[#6,#7X2]=[#7X2+0,S,O,Se,Te,Cz0X3]", "",
       ""},
      {"1,7 aromatic heteroatom H shift r",
       "[#7+0,S,O,Se,Te,Cz0X4;!H0]-[#6,#7X2]=[#6]-[#6,#7X2]=[#6,#7X2]-[#6,#7X2]=[NX2,S,O,Se,Te]", "", ""},
      {"1,9 aromatic heteroatom H shift f",
       "[#7+0,O;!H0]-[#6,#7X2]=[#6,#7X2]-[#6,#7X2]=[#6,#7X2]-[#6,#7X2]=[#6,#7X2]-[#6,#7X2]=[#7+0,O]", "", ""},
      {"1,11 aromatic heteroatom H shift f",
       "[#7+0,O;!H0]-[#6,nX2]=[#6,nX2]-[#6,nX2]=[#6,nX2]-[#6,nX2]=[#6,nX2]-[#6,nX2]=[#6,nX2]-[#6,nX2]=[#7X2+"
       "0,O]",
       "", ""},
      {"furanone f", "[O,S,N;!H0]-[#6z2r5]=,:[#6X3r5;$([#6]([#6;r5])=,:[#6X3r5])]", "", ""},
      {"furanone r", "[#6r5!H0;$([#6]([#6r5])[#6r5])][#6z2r5]=[O,S,N]", "", ""},
      {"keten/ynol f", "[C!H0]=[C]=[O,S,Se,Te;X1]", "#-", ""},
      {"keten/ynol r", "[O,S,Se,Te;!H0X2]-[C]#[C]", "==", ""},
      {"ionic nitro/aci-nitro f", "[C!H0]-[N+;$([N][O-])]=[O]", "", ""},
      {"ionic nitro/aci-nitro r", "[O!H0]-[N+;$([N][O-])]=[C]", "", ""},
      {"oxim/nitroso f", "[O!H0]-[Nz1]=[C]", "", ""},
      {"oxim/nitroso r", "[C!H0]-[Nz1]=[O]", "", ""},
      {"oxim/nitroso via phenol f", "[O!H0]-[N]=[C]-[C]=[C]-[C]=[OH0]", "", ""},
      {"oxim/nitroso via phenol r", "[O!H0]-[c]=,:[c][c]=,:[c]-[N]=[OH0]", "", ""},
      {"cyano/iso-cyanic acid f", "[O!H0]-[C]#[N]", "==", ""},
      {"cyano/iso-cyanic acid r", "[N!H0]=[C]=[O]", "#-", ""},
      {"formamidinesulfinic acid f", "[O,N;!H0]-[C]=[S,Se,Te;v6]=[O]", "=--", ""},
      {"formamidinesulfinic acid r", "[O!H0]-[S,Se,Te;v4]-[C]=[O,N]", "==-", ""},
      {"isocyanide f", "[C-0!H0]#[N+0]", "#", "-+"},
      {"isocyanide r", "[N+!H0]#[C-]", "#", "-+"},
      {"phosphonic acid f", "[OH]-[PX3H0]", "=", ""},
      {"phosphonic acid r", "[PX4H]=[O]", "-", ""},
  };
  return rows;
}

// Only the pattern is replaced: bond and charge codes come from the default row, so a replacement
// needs the same number of bonds and atoms wherever such codes exist. "phosphonic acid f" keeps
// its single code "=" for its single bond.
std::vector<TautomerTransformRow> v1_transform_rows() {
  // Rows whose pattern differs from the default set, by name.
  static const std::pair<std::string_view, std::string_view> looser[] = {
      {"1,3 (thio)keto/enol f", "[CX4!H0]-[C]=[O,S,Se,Te;X1]"},
      {"1,3 (thio)keto/enol r", "[O,S,Se,Te;X2!H0]-[C]=[C]"},
      {"1,5 (thio)keto/enol f", "[CX4,NX3;!H0]-[C]=[C][CH0]=[O,S,Se,Te;X1]"},
      {"1,5 (thio)keto/enol r", "[O,S,Se,Te;X2!H0]-[CH0]=[C]-[C]=[C,N]"},
      {"aliphatic imine f", "[CX4!H0]-[C]=[NX2]"},
      {"aliphatic imine r", "[NX3!H0]-[C]=[CX3]"},
      {"special imine f", "[N!H0]-[C]=[CX3R0]"},
      {"special imine r", "[CX4!H0]-[c]=[n]"},
      {"1,3 heteroatom H shift", "[#7+0,S,O,Se,Te;!H0]-[#7X2,#6,#15]=[#7+0,#16,#8,Se,Te]"},
      {"1,7 aromatic heteroatom H shift f",
       "[#7+0,#8,#16,Se,Te;!H0]-[#6,#7X2]=[#6,#7X2]-[#6,#7X2]=[#6]-[#6,#7X2]=[#7X2+0,S,O,Se,Te,CX3]"},
      {"1,7 aromatic heteroatom H shift r",
       "[#7+0,S,O,Se,Te,CX4;!H0]-[#6,#7X2]=[#6]-[#6,#7X2]=[#6,#7X2]-[#6,#7X2]=[NX2,S,O,Se,Te]"},
      {"furanone f", "[O,S,N;!H0]-[#6r5]=[#6X3r5;$([#6]([#6r5])=[#6r5])]"},
      {"furanone r", "[#6r5!H0;$([#6]([#6r5])[#6r5])]-[#6r5]=[O,S,N]"},
      {"oxim/nitroso f", "[O!H0]-[N]=[C]"},
      {"oxim/nitroso r", "[C!H0]-[N]=[O]"},
      {"oxim/nitroso via phenol r", "[O!H0]-[c]=[c]-[c]=[c]-[N]=[OH0]"},
      {"phosphonic acid f", "[OH]-[PH0]"},
      {"phosphonic acid r", "[PH]=[O]"},
  };
  std::vector<TautomerTransformRow> rows;
  for (const auto& row : default_transform_rows()) {
    if (row.name == "special imine r2") continue;
    TautomerTransformRow copy = row;
    for (const auto& [name, smarts] : looser) {
      // Names are compared exactly, trailing blanks included. If a default row is renamed without
      // its partner in `looser`, the default pattern is kept and nothing reports it.
      if (row.name == name) copy.smarts = std::string(smarts);
    }
    rows.push_back(std::move(copy));
  }
  return rows;
}

std::expected<TransformList, TautomerCatalogError> transforms_from_rows(std::span<const TautomerTransformRow> rows) {
  auto compiled = compile_transforms(rows);
  if (!compiled) return std::unexpected(TautomerCatalogError::Transform{std::move(compiled).error()});
  return std::make_shared<const std::vector<TautomerTransform>>(std::move(*compiled));
}

const TransformList& builtin_transform_catalog() {
  static const TransformList catalog = [] {
    // The lambda runs while the static is being initialized, so threads that arrive during the
    // first call wait for this one compilation. Nothing called from here may ask for the built-in
    // catalog again.
    auto list = transforms_from_rows(default_transform_rows());
    if (!list) {
      std::fputs("internal error: verified source builtin catalog\n", stderr);
      std::abort();
    }
    return std::move(*list);
  }();
  return catalog;
}

// Drops the reference; the effect is to have the compilation done now and not in the middle of the
// first enumeration.
void ensure_builtin_catalog() { (void)builtin_transform_catalog(); }

std::expected<TransformList, TautomerCatalogError> v1_transform_catalog() {
  const auto rows = v1_transform_rows();
  return transforms_from_rows(rows);
}

namespace {

// Counted in bytes, without the newline.
constexpr size_t kMaxLine = 511;

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};

// Only the space character is dropped; other whitespace stays in the field. A name written as
// "aliphatic imine f" in a file becomes "aliphaticiminef", so names from files do not equal the
// built-in ones.
std::string without_blanks(std::string_view text) {
  std::string out;
  for (const char c : text) {
    if (c != ' ') out.push_back(c);
  }
  return out;
}

// One line of a transform file; false ends the reading with `error` set.
bool take_line(std::string_view line, std::vector<TautomerTransform>& out,
               std::optional<TautomerCatalogError>& error) {
  // A zero byte ends the line before anything else is looked at, so the bytes behind it are
  // neither checked nor parsed.
  if (const size_t nul = line.find('\0'); nul != std::string_view::npos) line = line.substr(0, nul);
  // The encoding is checked ahead of the comment test, so a comment with invalid UTF-8 also ends
  // the reading with an error.
  if (std::optional<strings::FromUtf8Error> bad = strings::utf8_error(line)) {
    error = TautomerCatalogError::InvalidUtf8{std::move(*bad)};
    return false;
  }
  if (line.empty() || line.starts_with("//")) return true;
  std::vector<std::string_view> fields;
  size_t start = 0;
  // Splits at each tab and keeps empty fields: a name, a pattern, nothing and "-+" make four
  // fields, which is how a row gives charges without bond codes.
  for (;;) {
    const size_t tab = line.find('\t', start);
    fields.push_back(line.substr(start, tab == std::string_view::npos ? std::string_view::npos : tab - start));
    if (tab == std::string_view::npos) break;
    start = tab + 1;
  }
  // A line without a tab has no pattern and is passed over without an error.
  if (fields.size() < 2) return true;
  TautomerTransformRow row;
  if (fields.size() <= 4) {
    row.name = without_blanks(fields[0]);
    row.smarts = without_blanks(fields[1]);
    if (fields.size() > 2) row.bonds = without_blanks(fields[2]);
    if (fields.size() > 3) row.charges = without_blanks(fields[3]);
  }
  auto transform = parse_transform_smarts(row.name, row.smarts, row.bonds, row.charges);
  if (!transform) {
    error = TautomerCatalogError::Transform{std::move(transform).error()};
    return false;
  }
  out.push_back(std::move(*transform));
  return true;
}

}  // namespace

std::expected<TransformList, TautomerCatalogError> transforms_from_text(std::string_view text) {
  std::vector<TautomerTransform> out;
  std::optional<TautomerCatalogError> error;
  size_t start = 0;
  // The loop ends once `start` reaches the end of the text, so a final newline does not produce an
  // extra empty line.
  while (start < text.size()) {
    const size_t end = text.find('\n', start);
    std::string_view line = text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    // A line longer than the limit is cut, and nothing after it is read.
    const bool cut = line.size() > kMaxLine;
    if (cut) line = line.substr(0, kMaxLine);
    if (!take_line(line, out, error)) return std::unexpected(std::move(*error));
    // Tested after the line was taken, so the kept part of a cut line still becomes a row. From a
    // line of 600 bytes the first 511 are parsed, and the reading ends there.
    if (cut || end == std::string_view::npos) break;
    start = end + 1;
  }
  return std::make_shared<const std::vector<TautomerTransform>>(std::move(out));
}

std::expected<TransformList, TautomerCatalogError> read_transform_file(const std::string& path) {
  if (path.empty()) return builtin_transform_catalog();
  // Binary mode hands the bytes over unchanged, so line ends are judged by `transforms_from_text`
  // alone.
  std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "rb"));
  if (!file) return std::unexpected(TautomerCatalogError::BadInputFile{path, diagnostics::system_io_error(errno)});
  std::string text;
  char buffer[8192];
  for (;;) {
    const size_t got = std::fread(buffer, 1, sizeof buffer, file.get());
    text.append(buffer, got);
    // A short read means either end of file or a failure; `ferror` below tells them apart. A file
    // of exactly 16384 bytes takes a third read, which returns 0.
    if (got < sizeof buffer) break;
  }
  if (std::ferror(file.get())) return std::unexpected(TautomerCatalogError::BadStreamContents{diagnostics::system_io_error(errno)});
  return transforms_from_text(text);
}

}  // namespace brevantis::tautomers
