/*
 * Expands replacement keys in a text, pass after pass, until a pass finds none of them. Before the
 * first pass the map is searched for keys that lead back to themselves through the values, and
 * their presence after a pass ends the expansion. A set of the texts already seen catches repeats
 * which that search cannot foresee, such as a key formed where a value meets its surroundings.
 */
#include "smiles/read/replacements.hpp"

#include <utility>

namespace brevantis::smiles {
namespace {

bool contains(std::string_view text, std::string_view key) {
  return text.find(key) != std::string_view::npos;
}

// Replaces every occurrence, found left to right without overlap.
std::string replace_all(const std::string& text, std::string_view key, std::string_view value) {
  std::string out;
  size_t from = 0;
  for (size_t at = text.find(key); at != std::string::npos; at = text.find(key, from)) {
    out.append(text, from, at - from);
    out.append(value);
    // Resumes behind the key in the old text, so an inserted value is not searched in this call.
    // An empty key would never advance, which is why apply_replacements refuses it first.
    from = at + key.size();
  }
  out.append(text, from, std::string::npos);
  return out;
}

}  // namespace

bool replacement_key_reaches_itself(const std::string& target, const std::string& current,
                                    const ReplacementMap& map, std::set<std::string>& path) {
  if (path.contains(current)) return current == target;
  // Depth-first along key -> contained key, with an explicit stack of
  // (key, next key to try); only keys on the current path are blocked.
  struct Frame {
    const std::string* key;
    ReplacementMap::const_iterator next;
  };
  std::vector<Frame> stack;
  const auto enter = [&](const std::string& key) {
    path.insert(key);
    stack.push_back(Frame{&key, map.begin()});
  };
  enter(current);
  while (!stack.empty()) {
    Frame& top = stack.back();
    const auto value = map.find(*top.key);
    const std::string* child = nullptr;
    if (value != map.end()) {
      // The step to the next key also runs after a hit, so the frame resumes behind the child it
      // has just tried.
      for (; top.next != map.end() && child == nullptr; ++top.next) {
        if (contains(value->second, top.next->first)) child = &top.next->first;
      }
    }
    if (child == nullptr) {
      path.erase(*top.key);
      stack.pop_back();
      continue;
    }
    if (*child == target) {
      // Both ways out take the entered keys off the path again, which lets cyclic_replacement_keys
      // reuse one set for the whole map.
      for (const Frame& f : stack) path.erase(*f.key);
      return true;
    }
    if (!path.contains(*child)) enter(*child);
  }
  return false;
}

std::vector<std::string> cyclic_replacement_keys(const ReplacementMap& map) {
  std::vector<std::string> out;
  std::set<std::string> path;
  for (const auto& [key, value] : map) {
    if (replacement_key_reaches_itself(key, key, map, path)) out.push_back(key);
  }
  return out;
}

std::expected<std::string, SmilesError> apply_replacements(std::string_view text, const ReplacementMap& map) {
  for (const auto& [key, value] : map) {
    if (key.empty()) return std::unexpected(SmilesError::EmptyReplacementKey{});
  }
  std::string current(text);
  if (map.empty()) return current;

  const std::vector<std::string> cyclic = cyclic_replacement_keys(map);
  std::set<std::string> seen;
  while (true) {
    if (!seen.insert(current).second) {
      std::string key;
      for (const auto& [k, v] : map) {
        if (contains(current, k)) {
          key = k;
          break;
        }
      }
      return std::unexpected(SmilesError::ReplacementCycle{std::move(key)});
    }
    bool changed = false;
    // Later keys see what earlier ones produced: with A to B and B to A, the text A becomes B and
    // then A within one pass, and the check below reports A.
    for (const auto& [key, value] : map) {
      if (contains(current, key)) {
        current = replace_all(current, key, value);
        changed = true;
      }
    }
    if (!changed) return current;
    for (const std::string& key : cyclic) {
      if (contains(current, key)) return std::unexpected(SmilesError::ReplacementCycle{key});
    }
  }
}

}  // namespace brevantis::smiles
