/*
 * Drives the clipboard client between a runtime and its clipboard. Requests made on a transaction
 * are latched on the runtime, flush hands them to a worker or to a memory clipboard, and receive
 * turns the replies into queued Paste actions. That order matters: flush sees only what was
 * latched, and a paste shows up only after receive. The client gets two callbacks, one that may
 * start a worker and one that only reports a running one.
 */
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "sys/pasteboard/memory_pasteboard.h"
#include "vorn/src/window/clipboard_client/client.h"
#include "vorn/src/text/clipboard/memory.h"
#include "vorn/src/engine/runtime/runtime.h"
#include "vorn/tests/engine/runtime/bare_text.h"

namespace vorn::runtime {
namespace {

struct ClientModel {};

std::unique_ptr<ModelRuntime<ClientModel>> client_runtime() {
  auto rt = ModelRuntime<ClientModel>::with_text({}, nullptr, false, test::bare_text(), 400, 300, 1);
  rt->app.dirty = false;
  return rt;
}

// Reads the queue without draining it and passes over actions of other kinds, so it can be called
// at any point after receive.
std::vector<std::string> pasted_texts(Runtime& rt) {
  std::vector<std::string> out;
  for (const auto& q : rt.frame_input.actions.entries)
    if (const auto* paste = std::get_if<action::Paste>(&q.action)) out.emplace_back(paste->content.text.view());
  return out;
}

TEST(ClipboardClient, SendsTheFramesRequestsToTheWorkerAndPushesReplies) {
  // Shared with the pasteboard that the worker owns, so the test can still look at the board's
  // items at the end.
  auto state = std::make_shared<sys::pasteboard::MemoryState>();
  std::unique_ptr<clipboard::native::Worker> worker = clipboard::native::Worker::spawn(
      [state] { return std::make_unique<sys::pasteboard::MemoryPasteboard>(state); });
  int started = 0;
  bool running = false;
  // Only the first callback counts as a start, which is how the test can tell that a lone clear
  // did not ask for a worker.
  clipboard::Client client({[&] { ++started; running = true; return worker.get(); },
                            [&] { return running ? worker.get() : nullptr; }});
  std::atomic<int> woken{0};
  client.connect([&] { ++woken; });
  auto rt = client_runtime();

  // A clear alone starts nothing.
  el::tx::Tx clear = rt->transaction();
  clear.clear_clipboard();
  rt->latch_requests(clear);
  client.flush(*rt);
  EXPECT_EQ(started, 0);

  el::tx::Tx tx = rt->transaction();
  tx.copy("to the board");
  // Copy and paste go out in one flush, and the write has to reach the board before the read for
  // the paste to return the text just copied.
  tx.paste = true;
  rt->latch_requests(tx);
  client.flush(*rt);
  EXPECT_FALSE(rt->turn.latched.clipboard_write || rt->turn.latched.paste) << "the flush takes what was latched";
  // The reply comes from the worker in its own time, so receive is polled. After two seconds the
  // loop gives up, and a lost reply fails the checks below instead of hanging the test.
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  while (!client.receive(*rt) && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_EQ(pasted_texts(*rt), (std::vector<std::string>{"to the board"}));
  EXPECT_GT(woken, 0);
  ASSERT_EQ(state->items.size(), 1u);
}

TEST(ClipboardClient, AWorkerThatCannotStartFailsTheCopyAndIsAskedAgain) {
  int asked = 0;
  clipboard::Client client({[&]() -> clipboard::native::Worker* { ++asked; return nullptr; },
                            []() -> clipboard::native::Worker* { return nullptr; }});
  auto rt = client_runtime();
  // The second round shows that a failed start is not remembered: the client asks for a worker
  // once per flush, twice in all.
  for (int i = 0; i < 2; ++i) {
    el::tx::Tx tx = rt->transaction();
    // The slot outlives the transaction and is how the caller learns the outcome. Here it already
    // reads Failed after flush, before receive is called.
    const std::shared_ptr<clipboard::Slot> slot = tx.copy_reporting("x");
    rt->latch_requests(tx);
    client.flush(*rt);
    EXPECT_EQ(slot->state(), (clipboard::SecretState{clipboard::SecretState::Kind::Failed, "no clipboard"}));
    EXPECT_TRUE(client.receive(*rt)) << "the window hears of it and draws";
  }
  EXPECT_EQ(asked, 2);
}

TEST(ClipboardClient, AMemoryClipboardAnswersThePasteKeyAtOnce) {
  // Any attempt to start a worker fails the test, so the memory clipboard has to serve both the
  // copy and the read.
  clipboard::Client client({[]() -> clipboard::native::Worker* { ADD_FAILURE() << "no worker for a memory run"; return nullptr; },
                            []() -> clipboard::native::Worker* { return nullptr; }});
  auto rt = client_runtime();
  rt->platform.memory_clipboard = std::make_shared<clipboard::MemoryClipboard>();
  el::tx::Tx tx = rt->transaction();
  tx.copy("kept in memory");
  rt->latch_requests(tx);
  client.flush(*rt);
  client.read(*rt);
  // One call is enough, with no polling: the answer is already there when read returns.
  EXPECT_TRUE(client.receive(*rt));
  EXPECT_EQ(pasted_texts(*rt), (std::vector<std::string>{"kept in memory"}));
}

}  // namespace
}  // namespace vorn::runtime
