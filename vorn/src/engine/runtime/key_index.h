#pragma once
// A hash index over one node list answering key queries: a key ("title"), a key path
// ("list/row/title") or a tail of one ("row/title"). `first` finds the first node in document
// order that answers to a query, exactly as the linear `scan_first` would; `marked` lists the
// nodes whose text highlights target a query. Keys are compared by their 64-bit hash and
// candidates confirmed with the selector match, so collisions never change an answer of `first`.
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <tuple>
#include <vector>

#include <absl/container/flat_hash_map.h>

#include "vorn/src/engine/runtime/types.h"

namespace vorn::runtime::key_index {

// The query itself, then the text after each "/" from left to right.
std::vector<std::string_view> tails(std::string_view query);
// The framework's string hash: FxHash of the bytes and a 0xFF terminator, rotated left by 26.
uint64_t key_hash(std::string_view key);

std::optional<size_t> scan_first(std::span<const types::Node> nodes, std::string_view query);

class KeyIndex {
 public:
  // (generation, node count, address of the first node): the list an index is valid for.
  using ListId = std::tuple<uint64_t, size_t, const types::Node*>;

  static KeyIndex of(std::span<const types::Node> nodes);
  void build(std::span<const types::Node> nodes);
  // Builds for this list when it pays: more than 8 lookups coming, or the same list as last time.
  void prepare(std::span<const types::Node> nodes, uint64_t generation, size_t lookups);
  bool valid_for(std::span<const types::Node> nodes, uint64_t generation) const {
    return built_for == ListId{generation, nodes.size(), nodes.data()};
  }

  std::optional<size_t> first(std::span<const types::Node> nodes, std::string_view query) const;
  std::vector<size_t> marked(std::string_view query) const;

  std::optional<ListId> built_for;
  std::optional<ListId> seen_last;

 private:
  struct Fx64 {
    size_t operator()(uint64_t h) const { return static_cast<size_t>(h * 0x517cc1b727220a95ull); }
  };
  std::vector<int32_t> next_same_key_;
  std::vector<std::pair<uint32_t, int32_t>> marked_entries_;
  absl::flat_hash_map<uint64_t, uint32_t, Fx64> first_by_key_;
  absl::flat_hash_map<uint64_t, int32_t, Fx64> marked_heads_;
};

}  // namespace vorn::runtime::key_index
