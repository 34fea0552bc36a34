#include "vorn/src/view/memo/key_diagnostics.h"

#include <algorithm>
#include <bit>
#include <cstdio>

#include "base/src/fx_hash.h"
#include "base/src/quoted.h"
#include "vorn/src/view/memo/memo.h"

namespace vorn::memo::key_diagnostics {

namespace {

using el::El;

constexpr const char* kUnknownSite = "unknown (build with debug assertions for source locations)";

// A virtual list's rows are windowed elsewhere, which gives repeated row keys new ones.
bool is_virtual_stack(const El& el) { return el.rare->virtual_stack.has_value(); }

// A memo's content was not checked when its body built it: its keys are compared only here.
bool memo_unchecked(const El& el) { return el.memo && el.memo->keys_unchecked; }

std::span<const El> memo_children(const El& el) {
  if (!el.memo) return {};
  return el.memo->children;
}

std::vector<uint64_t>& hashes() {
  thread_local std::vector<uint64_t> scratch;
  return scratch;
}

// The element's sibling list (its memo's children, then its own) repeats no key. A memo checked
// when it was built needs no second look unless own children joined it.
bool sibling_keys_unique(const El& el, std::vector<uint64_t>& scratch) {
  if (is_virtual_stack(el) || (el.memo && el.children_.empty())) return true;
  return unique(memo_children(el), el.children_, scratch);
}

std::string child_path(const std::string& path, const El& child, size_t position) {
  return path + "/" + (child.key_ ? std::string(*child.key_) : "#" + std::to_string(position));
}

void find_walk(const El& el, const std::string& path, std::vector<uint64_t>& scratch, std::vector<Duplicate>& out) {
  const el::AllChildren siblings = el.all_children();
  if (!is_virtual_stack(el) && (!el.memo || !el.children_.empty() || memo_unchecked(el))) {
    FxHashMap<std::string_view, size_t> first_seen;
    for (size_t i = 0; i < siblings.size(); ++i) {
      const El& child = siblings[i];
      if (!child.key_) continue;
      if (!first_seen.emplace(*child.key_, 0).second)
        out.push_back({std::string(*child.key_), "duplicate sibling key " + quoted(*child.key_) + " under " + quoted(path) +
                                        ": first at " + kUnknownSite + ", again at " + kUnknownSite +
                                        "; give siblings unique keys"});
    }
  }
  for (size_t i = 0; i < siblings.size(); ++i)
    if (!clean_with(siblings[i], scratch)) find_walk(siblings[i], child_path(path, siblings[i], i), scratch, out);
}

void rename_children(El& el) {
  std::vector<std::string> keys;
  std::vector<El*> keyed;
  for (El& child : el.children_)
    if (child.key_) {
      keys.emplace_back(*child.key_);
      keyed.push_back(&child);
    }
  for (const auto& [position, previous] : rename_duplicates(keys)) keyed[position]->key_ = keys[position];
}

// A memo whose keys need renaming, or were never checked, is expanded first: its children
// become the element's own, where they can be renamed without touching the shared content.
void repair_walk(El& el, std::vector<uint64_t>& scratch) {
  const bool repeats = !sibling_keys_unique(el, scratch);
  const bool unchecked = memo_unchecked(el);
  if (repeats || unchecked) el.expand_memo();
  if (repeats || (unchecked && !is_virtual_stack(el))) rename_children(el);
  for (El& child : el.children_)
    if (!clean_with(child, scratch)) repair_walk(child, scratch);
}

}  // namespace

bool unique(std::span<const El> memo_children, std::span<const El> own, std::vector<uint64_t>& scratch) {
  const size_t total = memo_children.size() + own.size();
  const el::AllChildren siblings(memo_children, own);
  const auto at = [&](size_t i) -> const El& { return siblings[i]; };
  size_t keyed = 0;
  for (size_t i = 0; i < total; ++i) keyed += at(i).key_.has_value();
  if (keyed < 2) return true;
  if (keyed <= 8) {
    for (size_t i = 0; i < total; ++i) {
      if (!at(i).key_) continue;
      for (size_t j = i + 1; j < total; ++j)
        if (at(j).key_ && *at(j).key_ == *at(i).key_) return false;
    }
    return true;
  }
  // The hashes go into an open-addressed table at most half full, 0 marking a free entry: one
  // probe or two a key, where sorting them cost a few tens of microseconds for a thousand rows.
  // A hash of 0 stands as 1, which at worst reads as one more collision.
  scratch.assign(std::bit_ceil(2 * keyed), 0);
  const size_t mask = scratch.size() - 1;
  for (size_t i = 0; i < total; ++i) {
    if (!at(i).key_) continue;
    const uint64_t hash = std::max<uint64_t>(FxHasher{}(*at(i).key_), 1);
    for (size_t e = hash & mask;; e = (e + 1) & mask) {
      if (scratch[e] == hash) return false;
      if (scratch[e] == 0) {
        scratch[e] = hash;
        break;
      }
    }
  }
  return true;
}

bool clean_with(const El& root, std::vector<uint64_t>& scratch) {
  if (memo_unchecked(root) || !sibling_keys_unique(root, scratch)) return false;
  for (const El& child : root.children_)
    if (!clean_with(child, scratch)) return false;
  return true;
}

bool clean(const El& root) { return clean_with(root, hashes()); }

bool content_clean(std::span<const El> children) {
  std::vector<uint64_t>& scratch = hashes();
  if (!unique(children, {}, scratch)) return false;
  for (const El& child : children)
    if (!clean_with(child, scratch)) return false;
  return true;
}

std::vector<Duplicate> repair(El& root) { return repair_at(root, std::string(root.key_.value_or("#0"))); }

std::vector<Duplicate> repair_at(El& root, const std::string& path) {
  std::vector<uint64_t>& scratch = hashes();
  if (clean_with(root, scratch)) return {};
  std::vector<Duplicate> found;
  find_walk(root, path, scratch, found);
  if (!found.empty()) repair_walk(root, scratch);
  return found;
}

std::vector<std::pair<size_t, std::string>> rename_duplicates(std::span<std::string> keys) {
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
    if (warned.size() >= kMaxWarned || !warned.insert(d.key).second) continue;
    const std::string line = "vorn: " + d.message + "; the later one is renamed " + quoted(d.key + "#dupN") + "\n";
    std::fputs(line.c_str(), stderr);
  }
}

}  // namespace vorn::memo::key_diagnostics
