/*
 * Answers key queries by hashing keys and following chains of indexes stored in flat arrays, with
 * -1 as the end of a chain. `build` fills one set of chains for node keys and another for the keys
 * that text highlights target; both run in ascending node order. A query is split into its tails,
 * each tail is looked up by hash, and `first` confirms its candidates with the selector match.
 * `prepare` decides whether building is worthwhile and records which list the index belongs to.
 * The chains hold positions, so lookups need the same node list that was built.
 */
#include "vorn/src/engine/runtime/key_index.h"

#include <algorithm>
#include <bit>
#include <string>

#include "base/src/fatal.h"
#include "base/src/fx_hash.h"
#include "vorn/src/view/text_spec/text_spec.h"
#include "vorn/src/view/text_flight/selects.h"
#include "vorn/src/engine/runtime/commit/key_path.h"

namespace vorn::runtime::key_index {

namespace {

// Paths hold keys escaped, so the index and its queries use the escaped form too.
std::string_view escaped(std::string_view key, std::string& scratch) {
  // The result views either the key itself or `scratch`, so it is valid until the next call with
  // the same scratch string.
  if (!flatten::key_needs_escape(key)) return key;
  scratch.clear();
  flatten::append_key_segment(scratch, key);
  return scratch;
}

bool answers(const types::Node& node, std::string_view query, std::string& scratch) {
  if (!node.key) return false;
  return flight::selects(query, node.path, escaped(*node.key, scratch));
}

}  // namespace

// A query without a slash yields just itself, and "a/" yields "a/" and an empty tail. The items
// are views into the query and must not outlive it.
std::vector<std::string_view> tails(std::string_view query) {
  std::vector<std::string_view> items{query};
  for (size_t slash = query.find('/'); slash != std::string_view::npos; slash = query.find('/', slash + 1))
    items.push_back(query.substr(slash + 1));
  return items;
}

uint64_t key_hash(std::string_view key) {
  FxState state;
  state.write_str(key);
  return std::rotl(state.finish(), 26);
}

// Needs no index, so it suits a list that has not been built.
std::optional<size_t> scan_first(std::span<const types::Node> nodes, std::string_view query) {
  const std::vector<std::string_view> items = tails(query);
  std::string scratch;
  for (size_t i = 0; i < nodes.size(); ++i) {
    const types::Node& node = nodes[i];
    if (!node.key) continue;
    const std::string_view key = escaped(*node.key, scratch);
    // A cheap filter: the full selector match runs just for nodes whose key equals one of the
    // tails.
    if (std::find(items.begin(), items.end(), key) == items.end()) continue;
    if (flight::selects(query, node.path, key)) return i;
  }
  return std::nullopt;
}

KeyIndex KeyIndex::of(std::span<const types::Node> nodes) {
  KeyIndex index;
  index.build(nodes);
  return index;
}

void KeyIndex::build(std::span<const types::Node> nodes) {
  first_by_key_.clear();
  marked_heads_.clear();
  marked_entries_.clear();
  next_same_key_.assign(nodes.size(), -1);
  // Calling build directly leaves the index unmarked; prepare sets the list id afterwards.
  built_for.reset();
  std::string scratch;
  // Walking backwards and inserting at the head makes chains ascend. Nodes 2, 5 and 9 with one key
  // give 9, then 5 to 9, then 2 to 5 to 9.
  for (size_t n = nodes.size(); n-- > 0;) {
    const types::Node& node = nodes[n];
    const auto n32 = static_cast<uint32_t>(n);
    if (node.key) {
      // Different keys with equal hashes share a chain, which is why `first` checks every
      // candidate.
      auto [at, fresh] = first_by_key_.try_emplace(key_hash(escaped(*node.key, scratch)), n32);
      if (!fresh) {
        next_same_key_[n] = static_cast<int32_t>(at->second);
        at->second = n32;
      }
    }
    // Independent of the key above: a node without a key can still have highlights to index.
    if (!node.text) continue;
    for (const auto& highlight : node.text->rare->highlights) {
      if (!highlight.key) continue;
      auto [head, fresh] = marked_heads_.try_emplace(key_hash(escaped(*highlight.key, scratch)), -1);
      (void)fresh;
      // Checking the head is enough, because a node's highlights are all added before the next
      // node's. Two highlights on node 4 with the same key make one entry.
      if (head->second >= 0 && marked_entries_[static_cast<size_t>(head->second)].first == n32) continue;
      marked_entries_.emplace_back(n32, head->second);
      head->second = static_cast<int32_t>(marked_entries_.size() - 1);
    }
  }
}

// With 3 lookups on a new list, the first call just remembers the list and the second call builds.
// Nine lookups build at once. When nothing is built the old index stays, and valid_for rejects it
// for the new list.
void KeyIndex::prepare(std::span<const types::Node> nodes, uint64_t generation, size_t lookups) {
  const ListId list{generation, nodes.size(), nodes.data()};
  if (built_for != list && (lookups > 8 || seen_last == list)) {
    build(nodes);
    built_for = list;
  }
  seen_last = list;
}

// Keeps the lowest matching node over all tails, since a later tail may have an earlier match.
std::optional<size_t> KeyIndex::first(std::span<const types::Node> nodes, std::string_view query) const {
  std::optional<size_t> best;
  std::string scratch;
  for (std::string_view item : tails(query)) {
    auto found = first_by_key_.find(key_hash(item));
    if (found == first_by_key_.end()) continue;
    for (int64_t c = found->second; c >= 0; c = next_same_key_[static_cast<size_t>(c)]) {
      const auto candidate = static_cast<size_t>(c);
      if (candidate >= nodes.size() || candidate >= next_same_key_.size())
        vorn::fatal("key index used with a node list it was not built for");
      if (best && candidate >= *best) break;  // chains ascend: nothing better on this one
      if (answers(nodes[candidate], query, scratch)) {
        best = candidate;
        break;
      }
    }
  }
  return best;
}

// Returns hash matches without the selector check that `first` makes.
std::vector<size_t> KeyIndex::marked(std::string_view query) const {
  std::vector<size_t> out;
  if (marked_heads_.empty()) return out;
  for (std::string_view item : tails(query)) {
    auto found = marked_heads_.find(key_hash(item));
    if (found == marked_heads_.end()) continue;
    for (int32_t e = found->second; e >= 0; e = marked_entries_[static_cast<size_t>(e)].second)
      out.push_back(marked_entries_[static_cast<size_t>(e)].first);
  }
  // A node may be reached through several tails; sorting restores document order and puts
  // duplicates side by side, as unique requires.
  std::sort(out.begin(), out.end());
  out.erase(std::unique(out.begin(), out.end()), out.end());
  return out;
}

}  // namespace vorn::runtime::key_index
