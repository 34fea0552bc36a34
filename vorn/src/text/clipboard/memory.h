#pragma once
// The in-process clipboard of runs without a window: a board in memory with the same core as
// the worker, carried out synchronously on the caller's thread. Several runtimes may share one.
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "vorn/src/text/clipboard/board.h"
#include "vorn/src/text/clipboard/core.h"

namespace vorn::clipboard {

// The memory board: the whole payload last written, every form kept.
class MemoryBoard final : public Board {
 public:
  std::optional<content::ClipboardContent> content;
  std::optional<std::string> refusal;  // while present every write fails with it
  uint64_t change = 0;

  uint64_t change_count() override { return change; }
  std::optional<SecretBuffer> plain_text() override;
  void clear() override;
  std::optional<std::string> write(const content::ClipboardContent& written, bool concealed) override;
  std::optional<content::ClipboardContent> read(PasteForms forms) override;
};

struct Memory {
  Core core;
  MemoryBoard board;
};

class MemoryClipboard {
 public:
  MemoryClipboard();
  explicit MemoryClipboard(Core core);

  void handle(Request request);
  std::optional<Reply> answer(const ReadPurpose& purpose);
  // A route for writes carried out here: a later clear of their slot comes back to this board.
  Route route() const;

  // Runs `f` on the locked memory (tests and tooling read and set the board through it).
  template <class F>
  auto with(F&& f) const {
    std::lock_guard lock(shared_->mutex);
    return f(shared_->memory);
  }

  friend bool operator==(const MemoryClipboard& a, const MemoryClipboard& b) { return a.shared_ == b.shared_; }

 private:
  struct Shared {
    std::mutex mutex;
    Memory memory;
  };
  std::shared_ptr<Shared> shared_;
};

}  // namespace vorn::clipboard
