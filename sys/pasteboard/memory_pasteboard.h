#pragma once
// An in-process pasteboard for tests: typed items, a change count, other applications' copies
// and refusals, all set by the test. Shared with the test through a pointer it keeps.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "sys/pasteboard/pasteboard.h"

namespace sys::pasteboard {

struct MemoryState {
  std::vector<Item> items;
  uint64_t change = 0;
  std::optional<std::string> refusal;  // while set, writes fail with it
  bool ours = false;                   // the last write was this process's
  int writes = 0;
};

class MemoryPasteboard final : public Pasteboard {
 public:
  explicit MemoryPasteboard(std::shared_ptr<MemoryState> state) : state_(std::move(state)) {}

  uint64_t change_count() override { return state_->change; }
  std::vector<std::string> types() override;
  std::optional<std::string> read(std::string_view type, size_t max_bytes) override;
  std::vector<std::string> file_urls() override;
  std::optional<std::string> write(std::vector<Item> items) override;
  void clear() override;

  // Another application copies.
  static void copy_from_elsewhere(MemoryState& state, std::vector<Item> items);

 private:
  std::shared_ptr<MemoryState> state_;
};

}  // namespace sys::pasteboard
