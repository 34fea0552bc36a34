/*
 * Finds sibling elements that share a key, reports them and renames the later ones. A check that
 * builds no messages runs first, so a tree without repeats costs one walk. If it fails, one walk
 * collects the reports while the original keys are still in place, and a second walk renames. The
 * walks share one per-thread hash buffer and skip subtrees that pass the check.
 */
#include "vorn/src/el/key_diagnostics/key_diagnostics.h"

#include <algorithm>
#include <cstdio>

#include "base/src/fx_hash.h"

namespace vorn::input::key_diagnostics {

namespace {

using el::El;

constexpr const char* kUnknownSite = "unknown (build with debug assertions for source locations)";

// A virtual list's rows are windowed elsewhere, which gives repeated row keys new ones.
bool is_virtual_stack(const El& el) { return el.virtual_stack.has_value(); }

// One buffer per thread, kept between calls so its capacity is reused. Its contents last only
// until the next check that fills it.
std::vector<uint64_t>& hashes() {
  thread_local std::vector<uint64_t> scratch;
  return scratch;
}

bool sibling_keys_unique(const El& el, std::vector<uint64_t>& scratch) {
  return is_virtual_stack(el) || unique(el.children_, scratch);
}

std::string child_path(const std::string& path, const El& child, size_t position) {
  return path + "/" + (child.key_ ? *child.key_ : "#" + std::to_string(position));
}

void find_walk(const El& el, const std::string& path, std::vector<uint64_t>& scratch, std::vector<Duplicate>& out) {
  if (!is_virtual_stack(el)) {
    // The views point into the children's own key strings, so no key may change during this walk.
    FxHashMap<std::string_view, size_t> first_seen;
    for (const El& child : el.children_) {
      if (!child.key_) continue;
      // Each repeat after the first gets its own entry: three siblings keyed "a" give two.
      if (!first_seen.emplace(*child.key_, 0).second)
        out.push_back({*child.key_, "duplicate sibling key " + quoted(*child.key_) + " under " + quoted(path) +
                                        ": first at " + kUnknownSite + ", again at " + kUnknownSite +
                                        "; give siblings unique keys"});
    }
  }
  for (size_t i = 0; i < el.children_.size(); ++i)
    if (!clean_with(el.children_[i], scratch)) find_walk(el.children_[i], child_path(path, el.children_[i], i), scratch, out);
}

void rename_children(El& el) {
  std::vector<std::string> keys;
  std::vector<El*> keyed;
  for (El& child : el.children_)
    if (child.key_) {
      keys.push_back(*child.key_);
      keyed.push_back(&child);
    }
  // Positions count keyed children, not all children, which is why keys and keyed are filled side
  // by side.
  for (const auto& [position, previous] : rename_duplicates(keys)) keyed[position]->key_ = keys[position];
}

void repair_walk(El& el, std::vector<uint64_t>& scratch) {
  if (!sibling_keys_unique(el, scratch)) rename_children(el);
  for (El& child : el.children_)
    if (!clean_with(child, scratch)) repair_walk(child, scratch);
}

}  // namespace

bool unique(std::span<const El> siblings, std::vector<uint64_t>& scratch) {
  size_t keyed = 0;
  for (const El& e : siblings) keyed += e.key_.has_value();
  if (keyed < 2) return true;
  // Up to eight keys are compared pair by pair as strings, without touching scratch. Larger groups
  // are hashed and sorted, so equal hashes end up next to each other.
  if (keyed <= 8) {
    for (size_t i = 0; i < siblings.size(); ++i) {
      if (!siblings[i].key_) continue;
      for (size_t j = i + 1; j < siblings.size(); ++j)
        if (siblings[j].key_ && *siblings[j].key_ == *siblings[i].key_) return false;
    }
    return true;
  }
  scratch.clear();
  for (const El& e : siblings)
    if (e.key_) scratch.push_back(FxHasher{}(*e.key_));
  std::sort(scratch.begin(), scratch.end());
  // True is certain, but false may come from two different keys with the same hash.
  return std::adjacent_find(scratch.begin(), scratch.end()) == scratch.end();
}

bool clean_with(const El& root, std::vector<uint64_t>& scratch) {
  // The buffer is finished with before the recursion starts, so every level can reuse it.
  if (!sibling_keys_unique(root, scratch)) return false;
  for (const El& child : root.children_)
    if (!clean_with(child, scratch)) return false;
  return true;
}

bool clean(const El& root) { return clean_with(root, hashes()); }

std::vector<Duplicate> repair(El& root) { return repair_at(root, root.key_ ? *root.key_ : "#0"); }

std::vector<Duplicate> repair_at(El& root, const std::string& path) {
  std::vector<uint64_t>& scratch = hashes();
  if (clean_with(root, scratch)) return {};
  std::vector<Duplicate> found;
  find_walk(root, path, scratch, found);
  // The report compares real strings, so a mere hash collision leaves found empty and the tree
  // untouched.
  if (!found.empty()) repair_walk(root, scratch);
  return found;
}

std::vector<std::pair<size_t, std::string>> rename_duplicates(std::span<std::string> keys) {
  // Holds every original key as well as the new ones, so a new name cannot take a key that appears
  // later. For a, a, a#dup1 the second a becomes a#dup2 and the third entry keeps its name.
  FxHashSet<std::string> taken(keys.begin(), keys.end());
  FxHashSet<std::string> used;
  std::vector<std::pair<size_t, std::string>> renamed;
  for (size_t i = 0; i < keys.size(); ++i) {
    if (used.insert(keys[i]).second) continue;
    for (uint64_t n = 1;; ++n) {
      std::string candidate = keys[i] + "#dup" + std::to_string(n);
      if (taken.contains(candidate)) continue;
      taken.insert(candidate);
      used.insert(candidate);
      renamed.emplace_back(i, std::exchange(keys[i], std::move(candidate)));
      break;
    }
  }
  return renamed;
}

void warn_once(const std::vector<Duplicate>& duplicates) {
  thread_local FxHashSet<std::string> warned;
  for (const Duplicate& d : duplicates) {
    // A key is reported once per thread, even if it repeats under another parent. Once kMaxWarned
    // keys are stored, further ones are dropped silently.
    if (warned.size() >= kMaxWarned || !warned.insert(d.key).second) continue;
    const std::string line = "vorn: " + d.message + "; the later one is renamed " + quoted(d.key + "#dupN") + "\n";
    std::fputs(line.c_str(), stderr);
  }
}

std::string quoted(std::string_view text) {
  std::string out = "\"";
  for (const char c : text) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) {
          char buf[12];
          std::snprintf(buf, sizeof buf, "\\u{%x}", static_cast<unsigned>(static_cast<unsigned char>(c)));
          out += buf;
        } else {
          out.push_back(c);
        }
    }
  }
  out.push_back('"');
  return out;
}

}  // namespace vorn::input::key_diagnostics
