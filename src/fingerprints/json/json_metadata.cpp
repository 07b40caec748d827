/*
 * Turns fingerprint settings into JSON and back. A text read here goes through parse_metadata,
 * which bounds its nesting, has the JSON library check it and builds a MetadataTree of nodes
 * linked by index; the read_ functions then look keys up in that tree and overwrite defaults or a
 * base record. Scalars stay text in the tree, so quoted and bare values read alike, and the
 * writers quote each number and flag. The generator readers demand type names and report a kind
 * they know but do not handle as unsupported, while the _with_json functions patch a flat record.
 */
#include "fingerprints/json/json_metadata.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cstdio>

#include <nlohmann/json.hpp>

#include "fingerprints/features.hpp"
#include "smarts/parse.hpp"
#include "smarts/write.hpp"

namespace brevantis::fingerprints::json {

namespace {

// Every complaint about content, as opposed to syntax, is built here; syntax faults and excess
// nesting become MetadataError::Parse in parse_metadata.
MetadataError invalid_metadata(std::string message) { return MetadataError::Invalid{std::move(message)}; }

// Exactly the four characters JSON treats as white space. read_tree depends on that, since it must
// skip what the library skipped; blank adds form feed and vertical tab by itself.
bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Reads one value of text the JSON reader has accepted, so the shapes are
// known to be well formed. Open containers wait on a stack of positions.
MetadataTree read_tree(std::string_view text) {
  // The one cursor shared by the lambdas below. Each of them leaves it just past what it consumed.
  size_t i = 0;
  auto skip = [&] {
    while (i < text.size() && is_space(text[i])) ++i;
  };
  // Must be entered with the cursor on the opening quote. The slice, quotes included, goes back
  // through the JSON library, which decodes the escapes.
  auto read_string = [&]() {
    const size_t start = i;
    ++i;
    while (i < text.size() && text[i] != '"') i += text[i] == '\\' ? 2 : 1;
    ++i;
    return nlohmann::json::parse(text.substr(start, i - start)).get<std::string>();
  };
  MetadataTree tree;
  // Holds indices into tree.nodes rather than pointers, because adding a node may move the whole
  // vector.
  std::vector<uint32_t> open;
  // Appends a node (under the innermost open container, unless it is the
  // root) and reads its value.
  auto read_value = [&](std::string key) {
    skip();
    // The node's index is fixed before its value is read, so a parent always comes before its
    // children and the root is node 0.
    const uint32_t position = static_cast<uint32_t>(tree.nodes.size());
    tree.nodes.emplace_back();
    if (!open.empty()) {
      // This reference is taken after the emplace_back above, which could have left an earlier one
      // dangling.
      MetadataNode& parent = tree.nodes[open.back()];
      // With duplicate keys the index keeps the first, while children keeps them all. The slot
      // stored is the size of children before the append, so this must run before the
      // emplace_back, which also moves the key away.
      if (parent.is_object && !parent.key_index.contains(key))
        parent.key_index.emplace(key, parent.children.size());
      parent.children.emplace_back(std::move(key), position);
    }
    MetadataNode& node = tree.nodes[position];
    if (text[i] == '"') {
      node.text = read_string();
    } else if (text[i] == '{' || text[i] == '[') {
      // A container is only opened here; its members are added by later turns of the loop below.
      // Its text stays empty, which is why a container given where a number or flag is expected is
      // refused.
      node.is_object = text[i] == '{';
      node.is_array = !node.is_object;
      ++i;
      open.push_back(position);
    } else {
      // Numbers, true, false and null are kept exactly as written. The number 12 and the string
      // "12" therefore give the same text, and null is just the word.
      const size_t start = i;
      while (i < text.size() && !is_space(text[i]) && text[i] != ',' && text[i] != ']' && text[i] != '}') ++i;
      node.text = std::string(text.substr(start, i - start));
    }
  };
  // For {"a":[1,2]} the root is node 0, the array node 1 and the numbers nodes 2 and 3. The root's
  // children are ("a", 1), and the array's are ("", 2) and ("", 3).
  read_value({});
  // Each turn either closes the innermost container or adds one child to it, so nesting costs
  // entries in open and no recursion. A scalar root leaves open empty and skips the loop.
  while (!open.empty()) {
    skip();
    if (text[i] == ',') {
      ++i;
      skip();
    }
    // Which bracket closes is not compared with which was opened, as the text has already been
    // accepted. An empty container reaches this on its first turn.
    if (text[i] == '}' || text[i] == ']') {
      ++i;
      open.pop_back();
      continue;
    }
    std::string key;
    if (tree.nodes[open.back()].is_object) {
      // The white space was skipped above, so the cursor stands on the key's opening quote.
      key = read_string();
      skip();
      ++i;  // the colon
    }
    read_value(std::move(key));
  }
  return tree;
}

// The deepest nesting of brackets and braces outside strings.
size_t nesting_depth(std::string_view text) {
  // This runs on text nobody has checked yet, so brackets are not matched by kind and a closer
  // without an opener is ignored. For {"a":[1,"]]"]} the result is 2, because the brackets inside
  // the string do not count.
  size_t depth = 0, deepest = 0;
  bool in_string = false;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (in_string) {
      if (c == '\\') {
        // Steps over the escaped character, so that \" does not end the string.
        ++i;
      } else if (c == '"') {
        in_string = false;
      }
    } else if (c == '"') {
      in_string = true;
    } else if (c == '{' || c == '[') {
      deepest = std::max(deepest, ++depth);
    } else if ((c == '}' || c == ']') && depth > 0) {
      --depth;
    }
  }
  return deepest;
}

// The reader writes "[json.exception...] parse error at line L, column C:
// description"; the message is the description followed by the position.
std::string parse_message(std::string_view what) {
  const size_t at = what.find(" at line ");
  const size_t colon = what.find(": ", at == std::string_view::npos ? 0 : at);
  // A message without a position, or without a description after it, is passed on whole.
  if (at == std::string_view::npos || colon == std::string_view::npos) return std::string(what);
  unsigned line = 0, column = 0;
  // The slice is copied into a std::string because sscanf needs a terminated string, which a
  // string_view does not promise.
  if (std::sscanf(std::string(what.substr(at, colon - at)).c_str(), " at line %u, column %u", &line,
                  &column) != 2) {
    // The position could not be read as two numbers, so only the description is kept.
    return std::string(what.substr(colon + 2));
  }
  return fmt::format("{} at line {} column {}", what.substr(colon + 2), line, column);
}

}  // namespace

// The steps depend on each other: read_tree does no syntax checks of its own and indexes the text
// freely, so it may only run after the library has accepted that text.
std::expected<MetadataTree, MetadataError> parse_metadata(std::string_view text) {
  // Checked before the library parses anything. A text exactly kMaxNesting deep still passes.
  if (nesting_depth(text) > kMaxNesting) {
    return std::unexpected(
        MetadataError::Parse{JsonReadError{fmt::format("JSON nesting deeper than {} levels", kMaxNesting)}});
  }
  try {
    // Parsed only for the exception it may throw. The tree is built from the text instead, which
    // keeps scalars as they were written and retains duplicate keys.
    const nlohmann::json checked = nlohmann::json::parse(text);
    (void)checked;
  } catch (const nlohmann::json::exception& e) {
    return std::unexpected(MetadataError::Parse{JsonReadError{parse_message(e.what())}});
  }
  return read_tree(text);
}

// Goes from the key to a slot in children and from there to a node. Returns null for a missing key
// and for a node that is not an object, whose index is empty. The pointer aims into nodes, so it
// lasts only while the tree lives and gains no nodes.
const MetadataNode* MetadataTree::child(const MetadataNode& node, std::string_view key) const {
  auto it = node.key_index.find(key);
  return it == node.key_index.end() ? nullptr : &nodes[node.children[it->second].second];
}

// Accepts an optional sign and decimal digits with white space around them; an empty text, a lone
// sign, "1.5" and "1e3" all fail. The context only names the value in the message, as in "radius
// must be a 32-bit integer".
std::expected<uint32_t, MetadataError> parse_u32(std::string_view context, std::string_view text) {
  while (!text.empty() && is_space(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_space(text.back())) text.remove_suffix(1);
  bool negative = false;
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  auto fail = [&] {
    return std::unexpected(invalid_metadata(fmt::format("{} must be a 32-bit integer", context)));
  };
  if (text.empty()) return fail();
  uint64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return fail();
    value = value * 10 + static_cast<uint64_t>(c - '0');
    // Tested after each digit, so value is at most 4294967295 before the next one. Ten times that
    // plus nine fits easily in 64 bits, and a long run of digits cannot wrap round unnoticed.
    if (value > 0xFFFFFFFFull) return fail();
  }
  const uint32_t v = static_cast<uint32_t>(value);
  // A minus sign wraps modulo 2^32: "-1" gives 4294967295 and "-4294967295" gives 1.
  return negative ? static_cast<uint32_t>(0u - v) : v;
}

// A missing key is no error and leaves value alone, so callers put the default there beforehand. A
// value that is present but malformed, null included, is an error and also leaves it alone.
std::expected<void, MetadataError> read_u32(const MetadataTree& tree, const MetadataNode& node,
                                            std::string_view key, uint32_t& value) {
  const MetadataNode* child = tree.child(node, key);
  if (child == nullptr) return {};
  auto v = parse_u32(key, child->text);
  if (!v) return std::unexpected(std::move(v.error()));
  value = *v;
  return {};
}

// Follows the same rule for missing keys as read_u32. The words true and false must be in lower
// case.
std::expected<void, MetadataError> read_bool(const MetadataTree& tree, const MetadataNode& node,
                                             std::string_view key, bool& value) {
  const MetadataNode* child = tree.child(node, key);
  if (child == nullptr) return {};
  std::string_view t = child->text;
  while (!t.empty() && is_space(t.front())) t.remove_prefix(1);
  while (!t.empty() && is_space(t.back())) t.remove_suffix(1);
  if (t == "true" || t == "false") {
    value = t == "true";
    return {};
  }
  // Numeric spellings are reduced to a single digit: "+001" becomes "1" and "-0" becomes "0",
  // while "2" stays and is refused. The loop stops at one character so that "0" itself survives.
  if (!t.empty() && (t.front() == '+' || t.front() == '-')) t.remove_prefix(1);
  while (t.size() > 1 && t.front() == '0') t.remove_prefix(1);
  if (t == "0" || t == "1") {
    value = t == "1";
    return {};
  }
  return std::unexpected(invalid_metadata(fmt::format("{} must be a boolean", key)));
}

// Fields absent from the node keep what the caller put in args, except countBounds, which is
// always replaced. On failure the fields read before the faulty one have already been changed, so
// args should then be discarded.
std::expected<void, MetadataError> read_fingerprint_arguments(const MetadataTree& tree,
                                                              const MetadataNode& node,
                                                              FingerprintArguments& args) {
  if (auto ok = read_bool(tree, node, "countSimulation", args.countSimulation); !ok) return ok;
  if (auto ok = read_u32(tree, node, "fpSize", args.fpSize); !ok) return ok;
  if (auto ok = read_u32(tree, node, "numBitsPerFeature", args.numBitsPerFeature); !ok) return ok;
  if (auto ok = read_bool(tree, node, "includeChirality", args.includeChirality); !ok) return ok;
  // Collected apart and moved in only once every entry has parsed. Without the key, or with the ""
  // that the writer gives for no bounds, there are no children to visit and the list ends up
  // empty.
  std::vector<uint32_t> bounds;
  if (const MetadataNode* list = tree.child(node, "countBounds")) {
    for (const auto& [key, entry] : list->children) {
      (void)key;
      auto v = parse_u32("countBounds entry", tree.at(entry).text);
      if (!v) return std::unexpected(std::move(v.error()));
      bounds.push_back(*v);
    }
  }
  args.countBounds = std::move(bounds);
  return {};
}

// Returns the text with its surrounding quotes, ready to be placed in JSON. The slash is escaped
// too, which JSON permits but does not require.
std::string json_string(std::string_view text) {
  std::string out = "\"";
  for (char c : text) {
    switch (c) {
      case '\b':
        out += "\\b";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\f':
        out += "\\f";
        break;
      case '\r':
        out += "\\r";
        break;
      case '"':
        out += "\\\"";
        break;
      case '/':
        out += "\\/";
        break;
      case '\\':
        out += "\\\\";
        break;
      default:
        if (static_cast<unsigned char>(c) < 0x20) {
          out += fmt::format("\\u{:04X}", static_cast<unsigned>(c));
        } else {
          out += c;
        }
    }
  }
  out += '"';
  return out;
}

namespace {

// Flags are written as strings, quotes included; read_bool sees only the text inside them.
const char* json_flag(bool b) { return b ? "\"true\"" : "\"false\""; }

// Only the key is escaped here. The value must already be valid JSON, such as the result of
// json_flag, number or json_string.
std::string member(std::string_view key, std::string_view value_json) {
  return fmt::format("{}:{}", json_string(key), value_json);
}

std::string number(uint32_t v) { return fmt::format("\"{}\"", v); }

}  // namespace

// Returns bare members without braces, so that each caller can splice them in after its own
// fields.
std::string fingerprint_arguments_members(const FingerprintArguments& args) {
  std::string bounds;
  if (args.countBounds.empty()) {
    // No bounds are written as an empty string, not as []. Bounds 1, 2, 4 and 8 are written as
    // ["1","2","4","8"].
    bounds = "\"\"";
  } else {
    bounds = "[";
    for (size_t i = 0; i < args.countBounds.size(); ++i) {
      if (i) bounds += ',';
      bounds += number(args.countBounds[i]);
    }
    bounds += ']';
  }
  return fmt::format(
      "{},{},{},{},{}", member("countSimulation", json_flag(args.countSimulation)),
      member("fpSize", number(args.fpSize)), member("numBitsPerFeature", number(args.numBitsPerFeature)),
      member("includeChirality", json_flag(args.includeChirality)), member("countBounds", bounds));
}

// In fmt format strings a doubled brace stands for one literal brace, so {{ and the last }} here
// are the object's own.
std::string morgan_arguments_json(const morgan::MorganArguments& args) {
  return fmt::format("{{\"type\":\"MorganArguments\",{},{},{}}}",
                     member("onlyNonzeroInvariants", json_flag(args.onlyNonzeroInvariants)),
                     member("radius", number(args.radius)), fingerprint_arguments_members(args.common));
}

namespace {

// Writes each pattern from its query graph and keeps their order. The first one that cannot be
// written fails the whole member, so a partial list is never returned.
std::expected<std::string, MorganGeneratorError> pattern_smarts_member(
    const std::vector<search::CompiledQuery>& patterns) {
  if (patterns.empty()) return member("patternSMARTS", "\"\"");
  smarts::SmartsWriteParams params;
  std::string list = "[";
  for (size_t i = 0; i < patterns.size(); ++i) {
    auto text = smarts::write_query_smarts(patterns[i].query, params);
    if (!text) return std::unexpected<MorganGeneratorError>(MorganGeneratorError::SmartsWrite{std::move(text.error())});
    if (i) list += ',';
    list += json_string(text->text);
  }
  list += ']';
  return member("patternSMARTS", list);
}

}  // namespace

std::expected<std::string, MorganGeneratorError> morgan_generator_json(const morgan::MorganArguments& args) {
  // The object is left open here, since the optional parts below each add a leading comma and
  // their own member. The brace at the end closes it.
  std::string out = fmt::format(
      "{{\"name\":\"FingerprintGenerator\",\"fingerprintArguments\":{},\"atomEnvironmentGenerator\":{{"
      "\"type\":"
      "\"MorganEnvGenerator\"}}",
      morgan_arguments_json(args));
  if (args.hasAtomInvariants) {
    const morgan::AtomInvariantsSelection& inv = args.atomInvariants;
    switch (inv.kind) {
      case morgan::AtomInvariantsKind::Connectivity:
        out += fmt::format(",\"atomInvariantsGenerator\":{{\"type\":\"MorganAtomInvGenerator\",{}}}",
                           member("includeRingMembership", json_flag(inv.includeRingMembership)));
        break;
      case morgan::AtomInvariantsKind::AtomPair:
        out +=
            fmt::format(",\"atomInvariantsGenerator\":{{\"type\":\"AtomPairAtomInvGenerator\",{},{}}}",
                        member("includeChirality", json_flag(inv.includeChirality)),
                        member("topologicalTorsionCorrection", json_flag(inv.topologicalTorsionCorrection)));
        break;
      case morgan::AtomInvariantsKind::Features:
        out += ",\"atomInvariantsGenerator\":{\"type\":\"MorganFeatureAtomInvGenerator\"";
        // No pattern set and an empty one are told apart: the first writes no patternSMARTS
        // member, the second writes it with an empty string. read_atom_invariants relies on the
        // member's presence in the same way.
        if (inv.featurePatterns) {
          auto patterns = pattern_smarts_member(*inv.featurePatterns);
          if (!patterns) return std::unexpected(std::move(patterns.error()));
          out += ',' + *patterns;
        }
        out += '}';
        break;
      // Nothing is written for this kind, so reading the text back gives hasAtomInvariants as
      // false.
      case morgan::AtomInvariantsKind::None:
        break;
    }
  }
  if (args.hasBondInvariants) {
    out += fmt::format(",\"bondInvariantsGenerator\":{{\"type\":\"MorganBondInvGenerator\",{},{}}}",
                       member("useBondTypes", json_flag(args.useBondTypes)),
                       member("useChirality", json_flag(args.bondChirality)));
  }
  out += '}';
  return out;
}

namespace {

// Hands back the type's text as a copy. The component name serves only for the message; whether
// the type is a known one is left to the caller.
std::expected<std::string, MetadataError> node_type(const MetadataTree& tree, const MetadataNode& node,
                                                    std::string_view component) {
  const MetadataNode* type = tree.child(node, "type");
  if (type == nullptr)
    return std::unexpected(invalid_metadata(fmt::format("{} type not specified in JSON", component)));
  return type->text;
}

std::expected<const MetadataNode*, MetadataError> object_child(const MetadataTree& tree,
                                                               std::string_view key) {
  // The lookup is made at the root only. If the root is not an object it finds nothing, so a text
  // such as [] is reported as a missing node.
  const MetadataNode* node = tree.child(tree.root(), key);
  if (node == nullptr || !node->is_object)
    return std::unexpected(invalid_metadata(fmt::format("missing {} node in JSON", key)));
  return node;
}

// Used for kinds recognised by name but not handled by the reader at hand, so a caller can tell
// them from malformed settings.
MetadataError unsupported(std::string_view component, std::string_view type) {
  return MetadataError::UnsupportedComponent{std::string(component), std::string(type)};
}

// The generator's arguments and environment type, over the defaults.
std::expected<morgan::MorganArguments, MetadataError> read_morgan_arguments(const MetadataTree& tree) {
  // Both nodes and their types are checked before any setting is read, so a text for another
  // generator is refused for its type and not for some odd value.
  auto args_node = object_child(tree, "fingerprintArguments");
  if (!args_node) return std::unexpected(std::move(args_node.error()));
  auto args_type = node_type(tree, **args_node, "FingerprintArguments");
  if (!args_type) return std::unexpected(std::move(args_type.error()));
  if (*args_type != "MorganArguments")
    return std::unexpected(invalid_metadata("JSON does not describe a Morgan fingerprint generator"));
  auto env = object_child(tree, "atomEnvironmentGenerator");
  if (!env) return std::unexpected(std::move(env.error()));
  auto env_type = node_type(tree, **env, "AtomEnvironmentGenerator");
  if (!env_type) return std::unexpected(std::move(env_type.error()));
  // These names are known and give UnsupportedComponent; any other foreign name below is reported
  // as invalid.
  if (*env_type == "PathFPEnvGenerator" || *env_type == "AtomPairEnvGenerator" ||
      *env_type == "TopologicalTorsionEnvGenerator") {
    return std::unexpected(unsupported("atomEnvironmentGenerator", *env_type));
  }
  if (*env_type != "MorganEnvGenerator")
    return std::unexpected(invalid_metadata("Unknown AtomEnvGenerator type: " + *env_type));

  // Starts from the defaults, so a setting the text leaves out keeps its default value.
  morgan::MorganArguments args;
  args.common.countBounds.clear();
  if (auto ok = read_u32(tree, **args_node, "radius", args.radius); !ok)
    return std::unexpected(std::move(ok.error()));
  if (auto ok = read_bool(tree, **args_node, "onlyNonzeroInvariants", args.onlyNonzeroInvariants); !ok) {
    return std::unexpected(std::move(ok.error()));
  }
  if (auto ok = read_fingerprint_arguments(tree, **args_node, args.common); !ok)
    return std::unexpected(std::move(ok.error()));

  return args;
}

// Syntax faults of a caller's pattern text drop that pattern; any other
// refusal ends the reading.
bool skipped_pattern_fault(const smarts::SmartsParseError& e) {
  using E = smarts::SmartsParseError;
  return e.is<E::UnclosedBracket>() || e.is<E::UnexpectedCharacter>() || e.is<E::UnexpectedEnd>() ||
         e.is<E::InvalidAtomPrimitive>() || e.is<E::UnclosedParenthesis>() || e.is<E::UnbalancedRingClosure>() ||
         e.is<E::SelfRingClosure>() || e.is<E::DuplicateRingBond>();
}

// Lifts a MetadataError into the wider error type. As it returns std::unexpected, it can be
// returned from functions whatever their success type.
std::unexpected<MorganGeneratorError> json_failure(MetadataError e) {
  return std::unexpected<MorganGeneratorError>(MorganGeneratorError::Json{std::move(e)});
}

std::expected<void, MorganGeneratorError> read_feature_patterns(const MetadataTree& tree, const MetadataNode& list,
                                                                morgan::AtomInvariantsSelection& sel) {
  std::vector<model::query::QueryGraph> graphs;
  // A dropped pattern leaves no gap: if the second of three has a syntax fault, the third becomes
  // the second. A list node that is a plain string has no children and gives an empty set.
  for (const auto& [key, position] : list.children) {
    auto graph = smarts::from_smarts(tree.at(position).text);
    if (graph) {
      graphs.push_back(std::move(*graph));
    } else if (!skipped_pattern_fault(graph.error())) {
      return std::unexpected<MorganGeneratorError>(MorganGeneratorError::SmartsParse{std::move(graph.error())});
    }
  }
  // Assigned only after the whole list has been read, so an early return leaves the selection's
  // patterns as they were.
  sel.featurePatterns = invariants::compile_patterns(graphs);
  return {};
}

std::expected<void, MorganGeneratorError> read_atom_invariants(const MetadataTree& tree,
                                                               morgan::MorganArguments& args) {
  // The flag goes back to true only at the very end, after the type and its settings have all been
  // accepted. A text without the node is valid and leaves it false.
  args.hasAtomInvariants = false;
  const MetadataNode* inv = tree.child(tree.root(), "atomInvariantsGenerator");
  if (inv == nullptr) return {};
  auto type = node_type(tree, *inv, "AtomInvariantsGenerator");
  if (!type) return json_failure(std::move(type.error()));
  morgan::AtomInvariantsSelection& sel = args.atomInvariants;
  // Clears the selection first, so that fields belonging to other kinds hold their initial values.
  sel = {};
  if (*type == "MorganAtomInvGenerator") {
    sel.kind = morgan::AtomInvariantsKind::Connectivity;
    if (auto ok = read_bool(tree, *inv, "includeRingMembership", sel.includeRingMembership); !ok) {
      return json_failure(std::move(ok.error()));
    }
  } else if (*type == "AtomPairAtomInvGenerator") {
    sel.kind = morgan::AtomInvariantsKind::AtomPair;
    if (auto ok = read_bool(tree, *inv, "includeChirality", sel.includeChirality); !ok)
      return json_failure(std::move(ok.error()));
    if (auto ok = read_bool(tree, *inv, "topologicalTorsionCorrection", sel.topologicalTorsionCorrection); !ok) {
      return json_failure(std::move(ok.error()));
    }
  } else if (*type == "MorganFeatureAtomInvGenerator") {
    sel.kind = morgan::AtomInvariantsKind::Features;
    // Without this member featurePatterns stays as the reset above left it, which differs from a
    // set compiled from an empty list.
    if (const MetadataNode* list = tree.child(*inv, "patternSMARTS")) {
      if (auto ok = read_feature_patterns(tree, *list, sel); !ok) return ok;
    }
  } else if (*type == "PathFPAtomInvGenerator") {
    return json_failure(unsupported("atomInvariantsGenerator", *type));
  } else {
    return json_failure(invalid_metadata("Unknown AtomInvariantsGenerator type: " + *type));
  }
  args.hasAtomInvariants = true;
  return {};
}

std::expected<void, MetadataError> read_bond_invariants(const MetadataTree& tree, morgan::MorganArguments& args) {
  // Same scheme as for the atom invariants: false unless a complete, known node is read.
  args.hasBondInvariants = false;
  if (const MetadataNode* bond = tree.child(tree.root(), "bondInvariantsGenerator")) {
    auto type = node_type(tree, *bond, "BondInvariantsGenerator");
    if (!type) return std::unexpected(std::move(type.error()));
    if (*type != "MorganBondInvGenerator")
      return std::unexpected(invalid_metadata("Unknown BondInvariantsGenerator type: " + *type));
    // The fallbacks for missing flags are set here explicitly, so they do not depend on the
    // defaults of MorganArguments.
    args.useBondTypes = true;
    args.bondChirality = false;
    if (auto ok = read_bool(tree, *bond, "useBondTypes", args.useBondTypes); !ok)
      return std::unexpected(std::move(ok.error()));
    if (auto ok = read_bool(tree, *bond, "useChirality", args.bondChirality); !ok)
      return std::unexpected(std::move(ok.error()));
    args.hasBondInvariants = true;
  }
  return {};
}

}  // namespace

// The invariants readers fill in the record that read_morgan_arguments made, so they come after
// it. read_atom_invariants already returns the wider error type and is passed on as it is; the
// other errors are wrapped by json_failure.
std::expected<morgan::MorganArguments, MorganGeneratorError> read_morgan_generator(std::string_view text) {
  auto tree = parse_metadata(text);
  if (!tree) return json_failure(std::move(tree.error()));
  auto args = read_morgan_arguments(*tree);
  if (!args) return json_failure(std::move(args.error()));
  if (auto ok = read_atom_invariants(*tree, *args); !ok) return std::unexpected(std::move(ok.error()));
  if (auto ok = read_bond_invariants(*tree, *args); !ok) return json_failure(std::move(ok.error()));
  return std::move(*args);
}

// Goes through MorganArguments so that parameters and generators share one writer. Only the fields
// copied here and the type name reach the text.
std::string morgan_params_json(const morgan::MorganParams& params) {
  morgan::MorganArguments args;
  args.radius = params.radius;
  args.onlyNonzeroInvariants = params.only_nonzero_invariants;
  args.common.countSimulation = params.count_simulation;
  args.common.fpSize = params.fp_size;
  args.common.numBitsPerFeature = params.bits_per_feature;
  args.common.includeChirality = params.include_chirality;
  args.common.countBounds = params.count_bounds;
  return morgan_arguments_json(args);
}

namespace {

// A text of white space only names no change: the record comes back whole.
bool blank(std::string_view text) {
  // An empty text counts as blank too, since all_of holds for no characters. parse_metadata would
  // refuse it as a syntax error.
  return std::ranges::all_of(text, [](char c) { return is_space(c) || c == '\f' || c == '\v'; });
}

}  // namespace

// Keys are looked up at the root, the flat shape morgan_params_json writes, and the type member is
// not examined. Changes go to a copy that is returned only on success. For {"radius":"3"} the
// radius becomes 3 and the other scalar fields keep their base values.
std::expected<morgan::MorganParams, MetadataError> morgan_params_with_json(const morgan::MorganParams& base,
                                                                   std::string_view text) {
  if (blank(text)) return base;
  auto tree = parse_metadata(text);
  if (!tree) return std::unexpected(std::move(tree.error()));
  morgan::MorganParams out = base;
  FingerprintArguments common;
  // The base's count_bounds are not copied, because read_fingerprint_arguments replaces them in
  // any case; a text without countBounds ends with none.
  common.countSimulation = base.count_simulation;
  common.fpSize = base.fp_size;
  common.numBitsPerFeature = base.bits_per_feature;
  common.includeChirality = base.include_chirality;
  if (auto ok = read_u32(*tree, tree->root(), "radius", out.radius); !ok)
    return std::unexpected(std::move(ok.error()));
  if (auto ok = read_bool(*tree, tree->root(), "onlyNonzeroInvariants", out.only_nonzero_invariants); !ok) {
    return std::unexpected(std::move(ok.error()));
  }
  if (auto ok = read_fingerprint_arguments(*tree, tree->root(), common); !ok)
    return std::unexpected(std::move(ok.error()));
  out.count_simulation = common.countSimulation;
  out.fp_size = common.fpSize;
  out.bits_per_feature = common.numBitsPerFeature;
  out.include_chirality = common.includeChirality;
  out.count_bounds = std::move(common.countBounds);
  return out;
}

namespace {

FingerprintArguments common_of(const auto& params) {
  // The values are matched by position, so their order must follow FingerprintArguments.
  // Exchanging the two numbers or the two flags could still compile and would mix up the settings.
  return FingerprintArguments{params.count_bounds, params.fp_size, params.bits_per_feature, params.count_simulation,
                              params.include_chirality};
}

// The reverse of common_of, matched by name. A field added to one needs adding to the other, or it
// is lost on the way through JSON.
void set_common(auto& params, FingerprintArguments common) {
  params.count_bounds = std::move(common.countBounds);
  params.fp_size = common.fpSize;
  params.bits_per_feature = common.numBitsPerFeature;
  params.count_simulation = common.countSimulation;
  params.include_chirality = common.includeChirality;
}

std::string torsion_arguments_json(const torsions::TopologicalTorsionArguments& args) {
  return fmt::format("{{\"type\":\"TopologicalTorsionArguments\",{},{},{}}}",
                     member("torsionAtomCount", number(args.torsionAtomCount)),
                     member("onlyShortestPaths", json_flag(args.onlyShortestPaths)),
                     fingerprint_arguments_members(args.common));
}

// Serves both the flat parameter text and the fingerprintArguments node of a generator, which is
// why the node is passed in.
std::expected<void, MetadataError> read_torsion_arguments(const MetadataTree& tree, const MetadataNode& node,
                                                          torsions::TopologicalTorsionArguments& args) {
  if (auto ok = read_u32(tree, node, "torsionAtomCount", args.torsionAtomCount); !ok) return ok;
  if (auto ok = read_bool(tree, node, "onlyShortestPaths", args.onlyShortestPaths); !ok) return ok;
  return read_fingerprint_arguments(tree, node, args.common);
}

}  // namespace

std::string atom_pair_params_json(const atom_pairs::AtomPairParams& params) {
  return fmt::format(
      "{{\"type\":\"AtomPairArguments\",{},{},{},{}}}", member("use2D", json_flag(params.use_2d)),
      member("minDistance", number(params.min_distance)), member("maxDistance", number(params.max_distance)),
      fingerprint_arguments_members(common_of(params)));
}

std::expected<atom_pairs::AtomPairParams, MetadataError> atom_pair_params_with_json(
    const atom_pairs::AtomPairParams& base, std::string_view text) {
  if (blank(text)) return base;
  auto tree = parse_metadata(text);
  if (!tree) return std::unexpected(std::move(tree.error()));
  atom_pairs::AtomPairParams out = base;
  const MetadataNode& root = tree->root();
  if (auto ok = read_bool(*tree, root, "use2D", out.use_2d); !ok) return std::unexpected(std::move(ok.error()));
  if (auto ok = read_u32(*tree, root, "minDistance", out.min_distance); !ok)
    return std::unexpected(std::move(ok.error()));
  if (auto ok = read_u32(*tree, root, "maxDistance", out.max_distance); !ok)
    return std::unexpected(std::move(ok.error()));
  // Seeds the shared settings from the base, so those missing from the text survive the set_common
  // below; the bounds are again taken from the text alone.
  FingerprintArguments common = common_of(base);
  if (auto ok = read_fingerprint_arguments(*tree, root, common); !ok) return std::unexpected(std::move(ok.error()));
  set_common(out, std::move(common));
  return out;
}

std::string torsion_params_json(const torsions::TopologicalTorsionParams& params) {
  return torsion_arguments_json(torsions::torsion_arguments(params));
}

std::expected<torsions::TopologicalTorsionParams, MetadataError> torsion_params_with_json(
    const torsions::TopologicalTorsionParams& base, std::string_view text) {
  if (blank(text)) return base;
  auto tree = parse_metadata(text);
  if (!tree) return std::unexpected(std::move(tree.error()));
  torsions::TopologicalTorsionArguments args = torsions::torsion_arguments(base);
  if (auto ok = read_torsion_arguments(*tree, tree->root(), args); !ok) return std::unexpected(std::move(ok.error()));
  // Starts from the base and not from args, so any parameter that the arguments do not carry is
  // kept.
  torsions::TopologicalTorsionParams out = base;
  out.torsion_atom_count = args.torsionAtomCount;
  out.only_shortest_paths = args.onlyShortestPaths;
  set_common(out, std::move(args.common));
  return out;
}

std::string atom_code_generator_json(const AtomPairAtomInvGenerator& generator) {
  // This is a complete object, so torsion_generator_json can place it directly after its key.
  return fmt::format(
      "{{\"type\":\"AtomPairAtomInvGenerator\",{},{}}}",
      member("includeChirality", json_flag(generator.includeChirality)),
      member("topologicalTorsionCorrection", json_flag(generator.topologicalTorsionCorrection)));
}

std::string torsion_generator_json(const TorsionGeneratorSettings& settings) {
  std::string out = fmt::format(
      "{{\"name\":\"FingerprintGenerator\",\"fingerprintArguments\":{},"
      "\"atomEnvironmentGenerator\":{{\"type\":\"TopologicalTorsionEnvGenerator\"}}",
      torsion_arguments_json(settings.args));
  if (settings.atom_invariants) out += ",\"atomInvariantsGenerator\":" + atom_code_generator_json(*settings.atom_invariants);
  out += '}';
  return out;
}

std::expected<TorsionGeneratorSettings, MetadataError> read_torsion_generator(std::string_view text) {
  auto tree = parse_metadata(text);
  if (!tree) return std::unexpected(std::move(tree.error()));
  // Presence of both nodes is tested before either type, so a text lacking the environment is
  // reported for that even when its arguments have a foreign type.
  const MetadataNode* args_node = tree->child(tree->root(), "fingerprintArguments");
  if (args_node == nullptr || !args_node->is_object)
    return std::unexpected(invalid_metadata("missing FingerprintArguments node in JSON"));
  const MetadataNode* env = tree->child(tree->root(), "atomEnvironmentGenerator");
  if (env == nullptr || !env->is_object)
    return std::unexpected(invalid_metadata("missing AtomEnvironmentGenerator node in JSON"));
  auto args_type = node_type(*tree, *args_node, "FingerprintArguments");
  if (!args_type) return std::unexpected(std::move(args_type.error()));
  if (*args_type != "TopologicalTorsionArguments")
    return std::unexpected(
        invalid_metadata("JSON does not describe a Topological Torsion fingerprint generator"));
  auto env_type = node_type(*tree, *env, "AtomEnvironmentGenerator");
  if (!env_type) return std::unexpected(std::move(env_type.error()));
  if (*env_type != "TopologicalTorsionEnvGenerator")
    return std::unexpected(unsupported("atomEnvironmentGenerator", *env_type));

  TorsionGeneratorSettings settings;
  if (auto ok = read_torsion_arguments(*tree, *args_node, settings.args); !ok)
    return std::unexpected(std::move(ok.error()));
  if (const MetadataNode* inv = tree->child(tree->root(), "atomInvariantsGenerator")) {
    auto type = node_type(*tree, *inv, "AtomInvariantsGenerator");
    if (!type) return std::unexpected(std::move(type.error()));
    if (*type != "AtomPairAtomInvGenerator") return std::unexpected(unsupported("atomInvariantsGenerator", *type));
    // Both flags start as false, so one that is missing from the node reads as false.
    AtomPairAtomInvGenerator flags{false, false};
    if (auto ok = read_bool(*tree, *inv, "includeChirality", flags.includeChirality); !ok)
      return std::unexpected(std::move(ok.error()));
    if (auto ok = read_bool(*tree, *inv, "topologicalTorsionCorrection", flags.topologicalTorsionCorrection); !ok)
      return std::unexpected(std::move(ok.error()));
    // Set only after both flags have been read. Without the node atom_invariants keeps its initial
    // state.
    settings.atom_invariants = flags;
  }
  if (const MetadataNode* bond = tree->child(tree->root(), "bondInvariantsGenerator")) {
    // A bondInvariantsGenerator node is always refused here; its type is read only to be named in
    // the error. A node without a type fails as invalid instead.
    auto type = node_type(*tree, *bond, "BondInvariantsGenerator");
    if (!type) return std::unexpected(std::move(type.error()));
    return std::unexpected(unsupported("bondInvariantsGenerator", *type));
  }
  return settings;
}

}  // namespace brevantis::fingerprints::json
