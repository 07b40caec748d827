/*
 * Turns SMARTS text, with an optional CX block and name behind it, into a query graph. The entry
 * point splits the text, applies replacements and labels recursive bodies, then runs the scan,
 * parse and finish stages to get a graph that the later steps edit in place. Those steps have a
 * fixed order: the CX block is read while atoms are still numbered as written, then hydrogens are
 * merged, double bond stereo is derived, and bookkeeping properties are removed last. Failures
 * travel back as error values, and the first one ends the parse.
 */
#include "smarts/parse.hpp"

#include <cstdio>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "diagnostics/try.hpp"
#include "model/properties/property_errors.hpp"
#include "model/properties/property_text_errors.hpp"
#include "smarts/cx_lowering.hpp"
#include "smarts/finish.hpp"
#include "smarts/grammar.hpp"
#include "smarts/scanner.hpp"
#include "smiles/read/cleanup.hpp"

namespace brevantis::smarts {

namespace {

using Error = SmartsParseError;
using model::query::QueryGraph;

// Each key gets one pass over the whole text, in the sorted order of the map, so a later key also
// sees what earlier ones inserted. With A to B and B to C, "AB" becomes "BB" and then "CC". Within
// a pass the search runs on the old text, so a value that contains its own key is not expanded
// again.
std::string apply_replacements(std::string text, const std::map<std::string, std::string>& replacements) {
  for (const auto& [key, value] : replacements) {
    // An empty key would match at every position without moving `from` forward, and the loop would
    // never end.
    if (key.empty()) continue;
    std::string out;
    size_t from = 0;
    for (size_t at = text.find(key); at != std::string::npos; at = text.find(key, from)) {
      out.append(text, from, at - from);
      out += value;
      from = at + key.size();
    }
    out.append(text, from, std::string::npos);
    text = std::move(out);
  }
  return text;
}

std::expected<QueryGraph, Error> parse_smarts_part(std::string part, bool bond_bookkeeping,
                                                   bool atom_bookkeeping) {
  // Empty text is a valid query with no atoms; it goes straight to the finish stage without being
  // scanned.
  if (part.empty()) return finish_query_graph(SmartsParserGraph{}, bond_bookkeeping, atom_bookkeeping);
  if (part.size() > kMaxTextBytes) return std::unexpected(Error::Parse{"SMARTS text is longer than 4 GiB"});
  // The scanner takes over the text. The parse below works on views of scanner.text, so the
  // scanner has to live until that call returns.
  const SmartsScanner scanner = scanner_for(std::move(part));
  // Each stage's rows are let go once the next stage has read them: they
  // are many times the text's size, and the query graph comes on top.
  SmartsItems items;
  {
    const std::vector<ScannedToken> tokens = BV_TRY(scan_smarts(scanner));
    items = BV_TRY(parse_token_stream(scanner, tokens));
  }
  SmartsParserGraph graph =
      BV_TRY(parse_molecule_smarts(std::move(items), scanner.text, bond_bookkeeping, atom_bookkeeping));
  return finish_query_graph(std::move(graph), bond_bookkeeping, atom_bookkeeping);
}

}  // namespace

void debug_fmt(DebugWriter& w, const SmartsParseParams& p) {
  debug_record(w, "SmartsParseParams", "allow_cxsmiles", p.allow_cxsmiles, "strict_cxsmiles",
               p.strict_cxsmiles, "parse_name", p.parse_name, "merge_hs", p.merge_hs, "skip_cleanup",
               p.skip_cleanup, "debug_parse", p.debug_parse, "replacements", p.replacements);
}

std::string_view trim_ascii_whitespace(std::string_view text) {
  // Blanks are the space and the codes 9 to 13, that is tab, line feed, vertical tab, form feed
  // and carriage return. Other bytes, such as those of UTF-8 characters, are kept.
  const auto blank = [](char c) { return c == ' ' || (c >= 9 && c <= 13); };
  size_t first = 0;
  size_t last = text.size();
  while (first < last && blank(text[first])) ++first;
  while (last > first && blank(text[last - 1])) --last;
  // A view into the caller's text, empty when the text is all blanks.
  return text.substr(first, last - first);
}

// Writes "_N" behind each recursive body, with the same N for identical source text, counting from
// 100. "[$(CO)][$(CN)][$(CO)]" becomes "[$(CO)_100][$(CN)_101][$(CO)_100]". Inner bodies close
// first and so get the lower numbers, and an outer body is keyed by its source as written, without
// the labels added inside it.
std::string label_recursive_smarts(std::string_view text) {
  enum class Mark : uint8_t { Bottom, Group, Recursion };
  // One mark per open parenthesis, above a Bottom mark that is never popped, so back() is valid
  // throughout.
  std::vector<Mark> marks{Mark::Bottom};
  // Where each open "$(" begins. Plain groups add nothing here, so its size is the recursion
  // depth.
  std::vector<size_t> starts;
  // Keyed by views of the text: nested sources overlap, and copies of them
  // would cost the square of the nesting depth.
  std::unordered_map<std::string_view, size_t> labels;
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '$' && i + 1 < text.size() && text[i + 1] == '(') {
      // Deeper nesting is refused by the parse; unlabelled, it costs nothing
      // on the way there.
      if (starts.size() == kMaxRecursionDepth) return std::string(text);
      marks.push_back(Mark::Recursion);
      starts.push_back(i);
      out += "$(";
      // Steps over the "(" as well; otherwise the next round would push a second mark for the same
      // parenthesis.
      ++i;
      continue;
    }
    if (c == '(') {
      marks.push_back(Mark::Group);
      out += c;
      continue;
    }
    if (c == ')') {
      // A ")" with nothing open means the text is unbalanced. It is handed back unlabelled, and
      // the parse gets to report it.
      if (marks.back() == Mark::Bottom) return std::string(text);
      const Mark mark = marks.back();
      marks.pop_back();
      out += c;
      if (mark != Mark::Recursion) continue;
      const size_t start = starts.back();
      starts.pop_back();
      // A body that already has a label keeps it, and it takes no number from the count.
      if (i + 1 < text.size() && text[i + 1] == '_') continue;
      const std::string_view source = text.substr(start, i + 1 - start);
      const size_t label = labels.try_emplace(source, labels.size() + 100).first->second;
      out += '_';
      out += std::to_string(label);
      continue;
    }
    out += c;
  }
  return out;
}

// Derives cis or trans for double bonds from the directional bonds beside them. Both ends need
// such a bond; otherwise the stereo of the double bond stays as it was, and a bond marked Any is
// not touched at all.
std::expected<void, SmartsParseError> detect_bond_stereo_from_directions(QueryGraph& graph) {
  BV_TRY_MAP(graph.props.remove("_needsDetectBondStereo"),
             [](model::properties::PropertyError e) { return Error(Error::MoleculeProperty{std::move(e)}); });
  const auto adjacency_error = [] {
    return Error(Error::QueryGraph{model::query::QueryGraphError::AdjacencyMismatch{}});
  };
  for (size_t b = 0; b < graph.bonds.size(); ++b) {
    model::Bond& bond = graph.bonds[b].bond;
    if (bond.order != model::BondOrder::Double || bond.stereo == model::BondStereo::Any) continue;
    const size_t c = bond.begin.value;
    const size_t d = bond.end.value;
    // The rows are indexed by atom below, so an adjacency that is too short is reported as an
    // error before it is read.
    if (c >= graph.adjacency.size() || d >= graph.adjacency.size()) return std::unexpected(adjacency_error());
    // The first directional single bond on the row of `atom`.
    const auto directional = [&](size_t atom) -> std::expected<std::optional<size_t>, Error> {
      for (const auto& [n, k] : graph.adjacency[atom]) {
        if (k >= graph.bonds.size() || n >= graph.atoms.size()) return std::unexpected(adjacency_error());
        const model::Bond& nb = graph.bonds[k].bond;
        // The double bond under study is on this row too, and it is no substituent of its own end.
        if (nb.order == model::BondOrder::Double) continue;
        if (nb.direction != model::BondDirection::EndDownRight &&
            nb.direction != model::BondDirection::EndUpRight) {
          continue;
        }
        if (nb.begin.value != atom && nb.end.value != atom) return std::unexpected(adjacency_error());
        return k;
      }
      return std::nullopt;
    };
    const std::optional<size_t> b1 = BV_TRY(directional(c));
    const std::optional<size_t> b2 = BV_TRY(directional(d));
    if (!b1 || !b2) continue;
    const model::Bond& first = graph.bonds[*b1].bond;
    const model::Bond& second = graph.bonds[*b2].bond;
    const AtomId s1 = first.other_atom(AtomId(static_cast<uint32_t>(c)));
    const AtomId s2 = second.other_atom(AtomId(static_cast<uint32_t>(d)));
    const auto flip = [](model::BondDirection dir) {
      return dir == model::BondDirection::EndUpRight ? model::BondDirection::EndDownRight
                                                     : model::BondDirection::EndUpRight;
    };
    // The stored direction depends on which atom the bond begins at. Both are turned to read along
    // the path s1, c, d, s2: the first from s1 towards c, the second from d towards s2. Equal
    // directions then mean trans. In F/C=C/F both bonds begin at the left atom and neither is
    // flipped, so they agree and give trans; F/C=C\F differs and gives cis.
    const model::BondDirection dir1 = first.begin.value == c ? flip(first.direction) : first.direction;
    const model::BondDirection dir2 = second.begin.value != d ? flip(second.direction) : second.direction;
    const model::BondStereo stereo = dir1 == dir2 ? model::BondStereo::Trans : model::BondStereo::Cis;
    BV_TRY_MAP(bond.set_stereo(stereo, {s1, s2}), [](model::properties::BondPropertyError e) {
      return Error(Error::BondProperty{std::move(e)});
    });
  }
  return {};
}

// Removes the properties that only the parse stages needed, so it must come after every step that
// reads them. It also records attachment points and, when non-tetrahedral stereo is switched off,
// strips it from the atoms.
std::expected<void, SmartsParseError> cleanup_after_parsing(QueryGraph& graph) {
  const auto carrier = [](model::properties::PropertyError e) {
    return Error(Error::ParserCarrier{
        model::properties::PropertyStringError::AtomProperty{model::properties::to_atom_property_error(e)}});
  };
  for (size_t a = 0; a < graph.atoms.size(); ++a) {
    auto& atom = graph.atoms[a];
    model::properties::PropertyStore& props = atom.properties.props;
    BV_TRY_MAP(props.remove(kRingClosuresKey), carrier);
    BV_TRY_MAP(props.remove(kSmilesStartKey), carrier);
    // Only a dummy atom (atomic number 0) with exactly one neighbour can be an attachment point.
    // Its label must also be a string that attachment_point recognises; other labels stay plain
    // labels.
    if (atom.identity.atomic_number() != 0 || graph.adjacency[a].size() != 1) continue;
    const model::properties::PropertyValue* label = props.get("atomLabel");
    if (label == nullptr) continue;
    const auto text = label->as_string();
    if (!text) continue;
    if (const auto point = smiles::attachment_point((*text)->view())) {
      BV_TRY_MAP(props.insert("_fromAttchpt", model::properties::PropertyValue::from_int(*point)), carrier);
    }
  }
  for (auto& qb : graph.bonds) {
    const auto wrap = [](model::properties::PropertyError e) {
      return Error(Error::BondProperty{model::properties::to_bond_property_error(e)});
    };
    BV_TRY_MAP(qb.bond.properties.remove(kUnspecifiedOrderKey), wrap);
    BV_TRY_MAP(qb.bond.properties.remove(kCxBondIndexKey), wrap);
  }
  for (auto& group : graph.substance_groups) {
    BV_TRY_MAP(group.props.remove("_cxsmilesindex"), [](model::properties::PropertyError e) {
      return Error(Error::MoleculeProperty{std::move(e)});
    });
  }
  if (smiles::nontetrahedral_stereo_disabled()) {
    bool changed = false;
    for (auto& atom : graph.atoms) {
      auto& p = atom.properties;
      // The permutation can sit in the property store, in the rare fields or in both, so either
      // one triggers the removal and both places are cleared.
      if (p.props.contains("_chiralPermutation") || p.rare().chiral_permutation) {
        BV_TRY_MAP(p.props.remove("_chiralPermutation"), carrier);
        p.rare_for_edit().chiral_permutation.reset();
        changed = true;
      }
      // Relies on the numeric order of the tags: values 0 to 3 are kept and higher ones are reset.
      if (static_cast<uint8_t>(p.chiral_tag) > 3) {
        p.chiral_tag = model::ChiralTag::Unspecified;
        changed = true;
      }
    }
    // One message for the whole graph, however many atoms were changed.
    if (changed) {
      std::fputs(
          "ignoring non-tetrahedral stereo specification since setAllowNontetrahedralChirality() is false.\n",
          stderr);
    }
  }
  return {};
}

std::expected<QueryGraph, SmartsParseError> from_smarts_with_params(std::string_view text,
                                                                    const SmartsParseParams& params,
                                                                    ParseBookkeeping bookkeeping) {
  if (params.debug_parse)
    return std::unexpected(Error::UnsupportedFeature{"Bison debug_parse diagnostic output"});
  // Both views point into the caller's text, which has to stay alive for the whole call.
  std::string_view part = text;
  std::string_view rest;
  if (params.allow_cxsmiles || params.parse_name) {
    const size_t split = text.find_first_of(" \t");
    // Text that starts with a blank is not split and goes to the parser whole, as does all text
    // when neither a CX block nor a name is allowed. "CCO |...| ethanol" splits into "CCO" and
    // "|...| ethanol".
    if (split != std::string_view::npos && split != 0) {
      part = text.substr(0, split);
      rest = trim_ascii_whitespace(text.substr(split));
    }
  }
  // Replacements touch only the SMARTS part, not the CX block or the name. They run before the
  // labelling so that recursive bodies they bring in are labelled too.
  std::string smarts = apply_replacements(std::string(part), params.replacements);
  smarts = label_recursive_smarts(smarts);
  // The bonds' bookkeeping properties are read by a CX block and seen when
  // the clean-up is skipped; otherwise the clean-up would remove them unread.
  const bool cx_block = params.allow_cxsmiles && !rest.empty() && rest.front() == '|';
  // A value given by the caller wins over these defaults, for bonds and for atoms.
  const bool bond_bookkeeping = bookkeeping.bonds.value_or(params.skip_cleanup || cx_block);
  const bool atom_bookkeeping = bookkeeping.atoms.value_or(params.skip_cleanup);
  QueryGraph graph = BV_TRY(parse_smarts_part(std::move(smarts), bond_bookkeeping, atom_bookkeeping));

  bool name_wanted = params.parse_name;
  // Without CX support all of the remaining text is the name. With it, the branches below decide
  // where the name starts.
  std::string_view name_text = params.allow_cxsmiles ? std::string_view() : rest;
  if (params.allow_cxsmiles && !rest.empty()) {
    if (rest.front() == '|') {
      if (graph.atoms.size() > UINT32_MAX) {
        return std::unexpected(cx_atom_count_overflow_error());
      }
      auto block = apply_cx_extensions(graph, rest);
      if (block.failure) {
        if (params.strict_cxsmiles) return std::unexpected(std::move(*block.failure));
        // In lenient mode a failed block does not fail the parse, but the text behind it is no
        // longer taken as a name.
        name_wanted = false;
      }
      // Has to come before both substr calls below: the first would quietly cut an overlong
      // length, and the second would throw for a start past the end.
      if (block.consumed > rest.size()) return std::unexpected(cx_cursor_overflow_error());
      // Stored even for a block that failed leniently: it is the text the
      // reader went through.
      BV_TRY_MAP(
          QueryGraph::set_cxsmiles_data(graph, rest.substr(0, block.consumed)),
          [](model::properties::PropertyError e) { return Error(Error::MoleculeProperty{std::move(e)}); });
      name_text = rest.substr(block.consumed);
    } else if (!params.parse_name && params.strict_cxsmiles) {
      // Trailing text without a "|" is an error only when it could not be a name and strict mode
      // is on. Otherwise it becomes the candidate name, which is used only if parse_name is set.
      return std::unexpected(Error::CxSmiles{"CXSMILES extension does not start with | and parseName=false"});
    } else {
      name_text = rest;
    }
  }
  const std::string_view name = name_wanted ? trim_ascii_whitespace(name_text) : std::string_view();
  // This renumbers atoms and bonds, so it has to follow the CX block. It also takes away the bonds
  // to merged hydrogens, so directions written on those no longer count in the stereo step that
  // follows.
  if (params.merge_hs) BV_TRY(merge_query_hs(graph));
  BV_TRY(detect_bond_stereo_from_directions(graph));
  if (!params.skip_cleanup) BV_TRY(cleanup_after_parsing(graph));
  if (!name.empty()) graph = QueryGraph::with_name(std::move(graph), name);
  return graph;
}

}  // namespace brevantis::smarts
