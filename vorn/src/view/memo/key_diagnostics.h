#pragma once
// Duplicate sibling keys. Two siblings with one key would share a key path, and with it their
// identity, animations and state. Before a freshly built tree is flattened it is checked; when a
// sibling list repeats a key, every later duplicate is renamed "{key}#dup{n}" and the caller
// warns once per key on standard error. The check of a clean tree is one cheap pass (pairwise
// comparison for small sibling lists, a table of hashes in a reused scratch list for larger ones)
// because it runs on every view build.
#include <cstdint>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "vorn/src/view/el/el.h"

namespace vorn::memo::key_diagnostics {

struct Duplicate {
  std::string key;      // the repeated key as the view gave it
  std::string message;  // where it repeats
};

// True when no sibling list of the tree repeats a key. An element's sibling list is its memo's
// children followed by its own; a memo's content is trusted as its body checked it, unless it is
// marked `keys_unchecked`.
bool clean(const el::El& root);
bool clean_with(const el::El& root, std::vector<uint64_t>& scratch);
// Whether the keyed elements of one sibling list (a memo's children, then own children) all
// differ. A hash collision reads as "not unique"; the exact search then finds nothing to repair.
bool unique(std::span<const el::El> memo_children, std::span<const el::El> own, std::vector<uint64_t>& scratch);
// What a memo body checks once when it builds its content: no list in it repeats a key.
bool content_clean(std::span<const el::El> children);

// Renames duplicates in place and describes them as they were; nothing for a clean tree. The
// root's path is its key, or "#0".
std::vector<Duplicate> repair(el::El& root);
std::vector<Duplicate> repair_at(el::El& root, const std::string& path);
// Gives every later duplicate a new key "{key}#dup{n}" that no key of the list has; returns the
// (position, previous key) of each renamed one.
std::vector<std::pair<size_t, std::string>> rename_duplicates(std::span<std::string> keys);

// Warns on standard error once per key and thread; after `kMaxWarned` distinct keys it stops
// warning, so data-made keys cannot grow the set for the life of the process.
inline constexpr size_t kMaxWarned = 1024;
void warn_once(const std::vector<Duplicate>& duplicates);

}  // namespace vorn::memo::key_diagnostics
