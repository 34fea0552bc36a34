#pragma once
// The clipboard worker: one process-wide thread that owns the system's board, so no board call
// ever blocks a window. It carries requests out one at a time with the shared core, writes
// copies as typed items, reads the forms a paste takes, and clears an expiring copy on time.
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "sys/pasteboard/pasteboard.h"
#include "vorn/src/text/clipboard/board.h"
#include "vorn/src/text/clipboard/core.h"
#include "vorn/src/text/clipboard/request.h"
#include "vorn/src/text/clipboard/shutdown.h"

namespace vorn::clipboard::native {

// Form sizes a read accepts.
inline constexpr size_t kMaxHtmlBytes = 4194304;
inline constexpr size_t kMaxRtfBytes = 4194304;

// The core's view of a system board.
class PasteboardBoard final : public Board {
 public:
  explicit PasteboardBoard(sys::pasteboard::Pasteboard& board) : board_(board) {}
  uint64_t change_count() override { return board_.change_count(); }
  std::optional<SecretBuffer> plain_text() override;
  void clear() override { board_.clear(); }
  std::optional<std::string> write(const content::ClipboardContent& content, bool concealed) override;
  std::optional<content::ClipboardContent> read(PasteForms forms) override;

 private:
  sys::pasteboard::Pasteboard& board_;
};

// The items a copy becomes: the text alone (concealed for an expiring copy), or one item per
// file with every other form on the first. An error text when a form cannot be made.
std::optional<std::vector<sys::pasteboard::Item>> items_for(const content::ClipboardContent& content, bool concealed,
                                                            std::string* error);
// HTML as written to the board: with a UTF-8 charset declaration unless its start names one.
std::string with_charset(std::string_view html);

using Opener = std::function<std::unique_ptr<sys::pasteboard::Pasteboard>()>;

class Worker {
 public:
  // None when the thread cannot be started. `open_selection` opens the board a window's selected
  // text goes to (none: selections are not offered).
  static std::unique_ptr<Worker> spawn(Opener open, Opener open_selection = {});
  ~Worker();

  bool send(Request request) { return requests_->send(std::move(request)); }
  // Where a later clear for a copy sent here goes.
  Route route() const;
  // Ends the thread: an expiring copy still unchanged is cleared, a copy we own goes to a
  // clipboard manager, all within 250 ms; a thread that overruns is let go. Later calls return.
  void shutdown();

 private:
  Worker() = default;
  std::shared_ptr<Channel<Request>> requests_;
  std::shared_ptr<Channel<bool>> done_;
  std::optional<std::thread> thread_;
};

inline constexpr std::chrono::milliseconds kShutdownWait{250};

void run_worker(Channel<Request>& requests, const Opener& open, const Opener& open_selection = {});

// The process's worker over the system's board, started on first use; none while it cannot be
// started (asked again at the next request).
Worker* worker();
// The process's worker if it was started, without starting it.
Worker* running_worker();

}  // namespace vorn::clipboard::native
