/*
 * Builds assembly records from four tables of an mmCIF block: properties, generators, operators
 * and the assemblies themselves. read_assemblies first turns the operator rows into a list, then
 * walks the assembly rows and, for a row whose details text is known, gathers the property and
 * generator rows that carry its id. A generator's operator expression goes through
 * select_operators, which copies the named operators out of that list. A value that fails to parse
 * on the way ends the whole read with an error, and no partial list is returned.
 */
#include "bio/mmcif/assemblies.hpp"

#include <algorithm>
#include <limits>
#include <string>

#include "bio/cif/values.hpp"
#include "bio/mmcif/rows.hpp"
#include "diagnostics/try.hpp"

namespace brevantis::bio::mmcif {
namespace {

AssemblyReadError cif_error(CifReadError e) { return AssemblyReadError::Cif{std::move(e)}; }

// Blanks, then decimal digits; no digit gives 0.
std::expected<int64_t, AssemblyOperationRangeError> leading_number(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r'))) ++i;
  int64_t value = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    value = value * 10 + (text[i] - '0');
    // Testing after each digit keeps value small enough that the next multiplication by ten can't
    // overflow 64 bits. 2147483647 passes, 2147483648 is an error.
    if (value > std::numeric_limits<int32_t>::max()) {
      return std::unexpected(AssemblyOperationRangeError::SourceUndefinedIntegerOverflow{});
    }
  }
  return value;
}

struct DetailsKind {
  std::string_view text;
  bool author, software;
  BioAssemblySpecialKind special;
};

// Details are matched whole and case-sensitively against these texts, and read_assemblies drops an
// assembly that matches none, so an entry added here lets more rows through. The special kinds set
// neither the author nor the software flag.
constexpr DetailsKind kDetails[] = {
    {"", false, false, BioAssemblySpecialKind::NotApplicable},
    {"author_defined_assembly", true, false, BioAssemblySpecialKind::NotApplicable},
    {"software_defined_assembly", false, true, BioAssemblySpecialKind::NotApplicable},
    {"author_and_software_defined_assembly", true, true, BioAssemblySpecialKind::NotApplicable},
    {"complete icosahedral assembly", false, false, BioAssemblySpecialKind::CompleteIcosahedral},
    {"representative helical assembly", false, false, BioAssemblySpecialKind::RepresentativeHelical},
    {"complete point assembly", false, false, BioAssemblySpecialKind::CompletePoint},
};

// Empty pieces are kept: "A,,B" gives three items and an empty text gives one empty item, so the
// result is never empty.
std::vector<std::string> split_commas(const std::string& text) {
  std::vector<std::string> out;
  for (size_t start = 0;;) {
    const size_t comma = text.find(',', start);
    out.push_back(text.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
    // The return has to come before start moves on, because npos + 1 wraps to 0 and the split
    // would begin again.
    if (comma == std::string::npos) return out;
    start = comma + 1;
  }
}

}  // namespace

std::expected<std::vector<BioAssemblyOperator>, AssemblyOperationRangeError> select_operators(
    std::string_view expression, const std::vector<BioAssemblyOperator>& operators) {
  // Reduces "(1,2)" to "1,2". Without a closing bracket find gives npos, and substr then keeps the
  // whole rest.
  if (!expression.empty() && expression[0] == '(') {
    expression.remove_prefix(1);
    expression = expression.substr(0, expression.find(')'));
  }
  auto first_named = [&](std::string_view name) -> const BioAssemblyOperator* {
    for (const auto& op : operators) {
      if (op.name == name) return &op;
    }
    return nullptr;
  };
  std::vector<BioAssemblyOperator> selected;
  // Items are not merged with one another: "1,1-2" selects operator 1 twice, then operator 2.
  for (const std::string& item : split_commas(std::string(expression))) {
    const size_t dash = item.find('-');
    if (dash == std::string::npos) {
      if (const auto* op = first_named(item)) selected.push_back(*op);
      continue;
    }
    // Parsing stops at the first byte that is not a digit, so "2-5" read from its start gives 2,
    // and read from after the dash gives 5.
    const int64_t first = BV_TRY(leading_number(item));
    const int64_t last = BV_TRY(leading_number(std::string_view(item).substr(dash + 1)));
    if (last == std::numeric_limits<int32_t>::max()) {
      return std::unexpected(AssemblyOperationRangeError::SourceUndefinedRangeIncrement{});
    }
    // The range names the decimal texts first..last; only those that are
    // operator names can select anything.
    std::vector<int64_t> numbers;
    for (const auto& op : operators) {
      // Lets through just the names that std::to_string could write. "01" is passed over because
      // the number 1 is written "1", and ten digits, enough for any 32-bit value, can't overflow
      // std::stoll.
      if (op.name.empty() || op.name.size() > 10 || (op.name[0] == '0' && op.name.size() > 1)) continue;
      if (op.name.find_first_not_of("0123456789") != std::string::npos) continue;
      const int64_t n = std::stoll(op.name);
      if (n >= first && n <= last) numbers.push_back(n);
    }
    std::sort(numbers.begin(), numbers.end());
    numbers.erase(std::unique(numbers.begin(), numbers.end()), numbers.end());
    // Numbers rise whatever the table order: operators stored as 3, 1, 2 give 1, 2, 3 for "1-3",
    // while "3-1" selects nothing. The pointer is not null here, since n came from an operator
    // name with exactly this text.
    for (int64_t n : numbers) selected.push_back(*first_named(std::to_string(n)));
  }
  return selected;
}

std::expected<std::vector<BioAssembly>, AssemblyReadError> read_assemblies(const cif::Block& block) {
  const CifTagTable props =
      BV_TRY_MAP(cif::find_values(block, "_pdbx_struct_assembly_prop.", {"biol_id", "type", "value"}), cif_error);
  const CifTagTable gens = BV_TRY_MAP(
      cif::find_values(block, "_pdbx_struct_assembly_gen.", {"assembly_id", "oper_expression", "asym_id_list"}),
      cif_error);
  std::vector<std::string> oper_tags = transform_tags("matrix", "vector");
  // These two must follow the transform tags, which have to number twelve: the loop below reads
  // the id as column 12 and the type as column 13.
  oper_tags.push_back("id");
  oper_tags.push_back("type");
  const CifTagTable opers = BV_TRY_MAP(cif::find_values(block, "_pdbx_struct_oper_list.", oper_tags), cif_error);
  std::vector<BioAssemblyOperator> operators;
  for (size_t row = 0; row < opers.row_count(); ++row) {
    BioAssemblyOperator op;
    op.name = unquoted_value(opers, row, 12);
    op.operator_type = unquoted_value(opers, row, 13);
    auto transform = read_transform_row(opers, row);
    if (!transform) {
      return std::unexpected(AssemblyReadError::Transform{MmcifBioError::Cif{std::move(transform).error()}});
    }
    op.transform = *transform;
    operators.push_back(std::move(op));
  }
  const CifTagTable table = BV_TRY_MAP(
      cif::find_values(block, "_pdbx_struct_assembly.",
                       {"id", "details", "method_details", "oligomeric_details", "oligomeric_count"}),
      cif_error);
  std::vector<BioAssembly> assemblies;
  for (size_t row = 0; row < table.row_count(); ++row) {
    BioAssembly a;
    a.name = unquoted_value(table, row, 0);
    const std::string details = unquoted_value(table, row, 1);
    const DetailsKind* kind = nullptr;
    for (const auto& k : kDetails) {
      if (k.text == details) kind = &k;
    }
    // Skipping here, before the count, properties and generators are read, means that a bad number
    // belonging to an unknown kind of assembly does not fail the read.
    if (!kind) continue;
    a.author_determined = kind->author;
    a.software_determined = kind->software;
    a.special_kind = kind->special;
    if (kind->software && has_value(table, row, 2)) a.software_name = unquoted_value(table, row, 2);
    a.oligomeric_details = unquoted_value(table, row, 3);
    if (has_value(table, row, 4)) a.oligomeric_count = BV_TRY_MAP(cif::as_int(raw_value(table, row, 4)), cif_error);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // NaN marks a quantity for which no property row is found, which keeps it apart from a stated
    // zero.
    a.buried_surface_area = a.surface_area = a.solvent_free_energy_change = nan;
    for (size_t p = 0; p < props.row_count(); ++p) {
      if (unquoted_value(props, p, 0) != a.name) continue;
      // The value is parsed before the type is looked at, so an unreadable number fails the read
      // even under a type that is not kept. If a type repeats for one assembly, the later row
      // wins.
      const double value = BV_TRY_MAP(read_real(props, p, 2), cif_error);
      const std::string type = unquoted_value(props, p, 1);
      if (type == "ABSA (A^2)") a.buried_surface_area = value;
      if (type == "SSA (A^2)") a.surface_area = value;
      if (type == "MORE") a.solvent_free_energy_change = value;
    }
    for (size_t g = 0; g < gens.row_count(); ++g) {
      if (unquoted_value(gens, g, 0) != a.name) continue;
      BioAssemblyGenerator gen;
      gen.subchains = split_commas(unquoted_value(gens, g, 2));
      auto selected = select_operators(unquoted_value(gens, g, 1), operators);
      if (!selected) return std::unexpected(AssemblyReadError::OperationExpr{std::move(selected).error()});
      gen.operators = std::move(*selected);
      // A generator is stored even when its expression named no known operator; its operator list
      // is then empty.
      a.generators.push_back(std::move(gen));
    }
    assemblies.push_back(std::move(a));
  }
  return assemblies;
}

}  // namespace brevantis::bio::mmcif
