// The global-shortcut service over an application's shared record: declarations registered at
// attach (and again at the next attach), errors reported and kept, simulated presses running
// their handler at the next drain, and requests from other threads that never wait forever.
#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "vorn/src/app/builder/app.h"
#include "vorn/src/app/builder/app_handle.h"

namespace vorn::app::service_test {
namespace {

using shortcuts::ShortcutError;
using shortcuts::parse::Shortcut;
using shortcuts::service::Guard;
using Kind = ShortcutError::Kind;

struct Model {
  std::vector<std::string> seen;
};

// The parse result is dereferenced unchecked, so text must be a chord that parses. Parsing is
// looser than registering: "k" parses but is refused at attach.
Shortcut chord(std::string_view text) { return *Shortcut::from_str(text); }

// Each handler records the name paired with its chord, which tells the tests whose handler ran.
// The App is local and ends here; the returned pointer keeps the shared record and its
// declarations alive.
std::shared_ptr<Shared<Model>> declared(std::vector<std::pair<std::string, std::string>> shortcuts) {
  App<Model> app{AppSpec<Model>{}};
  for (auto& [text, name] : shortcuts) {
    app.global_shortcut(text, [name](Model& m, el::tx::Tx&) { m.seen.push_back(name); });
  }
  return app.shared;
}

// Runs the record's queued updates as the window host does.
void drain(Shared<Model>& shared, Model& model) {
  shared.drain([&](Update<Model>& update) {
    el::tx::Tx tx;
    return update(model, tx);
  });
}

// There is no waker, so a test using this guard has to drain by itself. The true selects simulated
// registration, which lets fire() stand in for a key press.
Guard attach_simulated(const std::shared_ptr<Shared<Model>>& shared) {
  return Guard::attach(shared, nullptr, true, 0);
}

std::vector<Kind> kinds(const std::vector<ShortcutError>& errors) {
  std::vector<Kind> out;
  for (const auto& e : errors) out.push_back(e.kind);
  return out;
}

TEST(ShortcutService, ASecondDeclarationOfOneChordConflictsAndTheFirstKeepsWorking) {
  // The two texts differ in modifier order and letter case but parse to the same chord, hence the
  // conflict.
  auto shared = declared({{"alt+shift+k", "first"}, {"Shift+Alt+K", "second"}});
  // Capture has to begin before the attach, because that is when the errors are printed.
  testing::internal::CaptureStderr();
  Guard guard = attach_simulated(shared);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "vorn: shortcut is already registered\n");
  EXPECT_EQ(kinds(shared->shortcuts.errors().errors()), std::vector<Kind>{Kind::Conflict});

  Model model;
  ASSERT_TRUE(shared->shortcuts.fire(chord("alt+shift+k")));
  EXPECT_TRUE(model.seen.empty()) << "a hit runs its handler at the next drain, not inside the press";
  drain(*shared, model);
  EXPECT_EQ(model.seen, std::vector<std::string>{"first"});
}

TEST(ShortcutService, DeclarationsThatCannotBeRegisteredAreReportedAndLeaveNothing) {
  // Shift alone does not count as a modifier for an ordinary key, while f13 is accepted with none.
  // The errors come out in declaration order.
  auto shared = declared({{"shift+k", "shift"}, {"k", "bare"}, {"hyper+k", "bad"}, {"f13", "function key"}});
  testing::internal::CaptureStderr();
  Guard guard = attach_simulated(shared);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "vorn: invalid accelerator: shift+k needs Ctrl, Alt or Super\n"
            "vorn: invalid accelerator: k needs Ctrl, Alt or Super\n"
            "vorn: invalid accelerator: hyper+k\n");
  // Both texts parse, so chord() can build them; firing fails because the attach registered
  // nothing for them.
  for (std::string_view text : {"shift+k", "k"}) {
    auto fired = shared->shortcuts.fire(chord(text));
    ASSERT_FALSE(fired) << text;
    EXPECT_EQ(fired.error().kind, Kind::UnknownId) << text;
  }
  EXPECT_TRUE(shared->shortcuts.fire(chord("f13")));
  Model model;
  drain(*shared, model);
  EXPECT_EQ(model.seen, std::vector<std::string>{"function key"});
}

TEST(ShortcutService, AnUndeclaredChordIsAnUnknownRegistration) {
  auto shared = declared({{"alt+shift+k", "quick"}});
  Guard guard = attach_simulated(shared);
  auto fired = shared->shortcuts.fire(chord("alt+shift+j"));
  ASSERT_FALSE(fired);
  EXPECT_EQ(fired.error().kind, Kind::UnknownId);
}

TEST(ShortcutService, ARestartedWindowRegistersTheDeclarationsAgain) {
  auto shared = declared({{"alt+shift+k", "quick"}});
  Model model;
  {
    // The inner scope ends with the hit still queued, so the guard is gone before the update gets
    // its turn.
    Guard first = attach_simulated(shared);
    ASSERT_TRUE(shared->shortcuts.fire(chord("alt+shift+k")));
  }
  drain(*shared, model);
  EXPECT_TRUE(model.seen.empty()) << "a hit still queued when the guard dropped finds no handler";

  Guard second = attach_simulated(shared);
  ASSERT_TRUE(shared->shortcuts.fire(chord("alt+shift+k")));
  drain(*shared, model);
  // One entry, not two: the hit lost with the first guard does not come back when the chord is
  // registered again.
  EXPECT_EQ(model.seen, std::vector<std::string>{"quick"});
  // A registration left over from the first guard would have shown up here as a conflict.
  EXPECT_TRUE(shared->shortcuts.errors().errors().empty());
}

TEST(ShortcutService, AWorkersRequestRunsAtTheOwnersDrainAndWakesIt) {
  auto shared = declared({{"alt+shift+k", "quick"}});
  // The counter is atomic because the waker may run on the worker's thread while this one polls
  // it.
  auto wakes = std::make_shared<std::atomic<int>>(0);
  auto waker = std::make_shared<const std::function<void()>>([wakes] { ++*wakes; });
  Guard guard = Guard::attach(shared, waker, true, 0);
  const int before = wakes->load();  // registering on the owner thread wakes too
  // The request is made off the owner's thread, so it waits for an answer until the owner drains;
  // calling get() before that drain would hang the test.
  auto worker = std::async(std::launch::async, [&] { return shared->shortcuts.fire(chord("alt+shift+k")); });
  // Polls up to 5000 times with a pause of 1 ms, so a missing wake fails the test after some five
  // seconds.
  for (int i = 0; i < 5000 && wakes->load() == before; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  ASSERT_GT(wakes->load(), before) << "a queued request wakes the owner's event loop";
  // Two queues are involved: guard.drain() carries out the worker's request, which queues the hit,
  // and the drain of the shared record below then runs the handler.
  guard.drain();
  ASSERT_EQ(worker.wait_for(std::chrono::seconds(5)), std::future_status::ready);
  EXPECT_TRUE(worker.get());
  Model model;
  drain(*shared, model);
  EXPECT_EQ(model.seen, std::vector<std::string>{"quick"});
}

TEST(ShortcutService, AWorkersRequestAnswersNotRunningOnceTheGuardIsGone) {
  // No shortcuts are declared because registering them at attach would wake too, and a promise
  // takes one value: a second set_value() throws std::future_error.
  auto shared = declared({});
  // Queued while the guard lives, then dropped unrun with it.
  std::promise<void> woken;
  auto waker = std::make_shared<const std::function<void()>>([&woken] { woken.set_value(); });
  // Held by pointer so that reset() can end the guard in the middle of the test.
  auto guard = std::make_unique<Guard>(Guard::attach(shared, waker, true, 0));
  auto queued = std::async(std::launch::async, [&] { return shared->shortcuts.register_shortcut(90, chord("ctrl+k")); });
  // Waiting for the wake proves the request is already queued. Dropping the guard sooner could
  // leave the request with no owner from the start, which is the separate case further down.
  ASSERT_EQ(woken.get_future().wait_for(std::chrono::seconds(5)), std::future_status::ready);
  guard.reset();
  ASSERT_EQ(queued.wait_for(std::chrono::seconds(1)), std::future_status::ready);
  // A future gives up its result once, so the answer is stored before it is checked twice.
  auto answer = queued.get();
  ASSERT_FALSE(answer);
  EXPECT_EQ(answer.error().kind, Kind::NotRunning);

  // Asked after the guard dropped: no owner at all.
  auto late = std::async(std::launch::async, [&] { return shared->shortcuts.register_shortcut(91, chord("ctrl+k")); });
  ASSERT_EQ(late.wait_for(std::chrono::seconds(1)), std::future_status::ready);
  auto late_answer = late.get();
  ASSERT_FALSE(late_answer);
  EXPECT_EQ(late_answer.error().kind, Kind::NotRunning);
}

TEST(ShortcutService, ADrainOnAThreadWithoutTheEngineDropsTheRequests) {
  auto shared = declared({});
  std::promise<void> woken;
  auto waker = std::make_shared<const std::function<void()>>([&woken] { woken.set_value(); });
  Guard guard = Guard::attach(shared, waker, true, 0);
  auto queued = std::async(std::launch::async, [&] { return shared->shortcuts.register_shortcut(92, chord("ctrl+j")); });
  ASSERT_EQ(woken.get_future().wait_for(std::chrono::seconds(5)), std::future_status::ready);
  // The join makes sure the drain has ended before the answer is awaited. The guard is still alive
  // at that point, so the NotRunning answer comes from this drain and not from the guard's end.
  std::thread([&] { guard.drain(); }).join();  // that thread has no engine for this owner
  ASSERT_EQ(queued.wait_for(std::chrono::seconds(1)), std::future_status::ready);
  EXPECT_EQ(queued.get().error().kind, Kind::NotRunning);
}

TEST(ShortcutService, WithoutAGlobalShortcutBackEndTheChordIsReportedUnsupported) {
  auto shared = declared({{"alt+shift+k", "quick"}});
  testing::internal::CaptureStderr();
  // With false the real back end of the machine is tried, so the outcome depends on the session
  // running the test.
  Guard guard = Guard::attach(shared, nullptr, false, 0);
  const std::string err = testing::internal::GetCapturedStderr();
  // Where the chord could be registered no error is kept and nothing more is checked; the message
  // and the refused press are tested only in a session without support.
  if (!shared->shortcuts.errors().errors().empty()) {
    EXPECT_EQ(err, "vorn: global shortcuts are unsupported in this desktop session\n");
    EXPECT_FALSE(shared->shortcuts.fire(chord("alt+shift+k")));
  }
}

}  // namespace
}  // namespace vorn::app::service_test
