// The event loop over the virtual shell with fake hosts: start order and the selected window,
// control flow, the end of the loop, the Dock reopen and the missing session.
#include "vorn/src/engine/windowing/event_loop.h"

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "sys/window_shell/virtual_shell.h"
#include "vorn/src/services/input_facts/time.h"
#include "vorn/src/services/platform/place_request.h"
#include "vorn/src/engine/windowing/services.h"
#include "vorn/tests/engine/windowing/x11_server.h"

namespace vorn::window {
namespace {

namespace shell = sys::window_shell;
using Log = std::vector<std::string>;

// What a fake host answers when the loop asks. It is copied into each spec and host, so a test
// sets it before the handler is built. By default a host keeps the loop alive and asks for neither
// a poll nor a deadline.
struct HostScript {
  bool keeps = true;
  bool finishes_drawing = false;  // finishes in its about_to_wait
  bool poll = false;
  std::optional<shell::Instant> deadline;
  bool handles_reopen = false;
  ReopenCandidate candidate{true, false, std::nullopt, false, true};
};

// Writes each call worth checking into a log shared by both hosts, prefixed with its key. Since
// the log is common, its order shows how calls to different hosts interleave, which is what the
// tests compare.
class FakeHost final : public AnyHost {
 public:
  FakeHost(std::string key, uint64_t id, HostScript script, std::shared_ptr<Log> log)
      : key_(std::move(key)), id_(id), script_(script), log_(std::move(log)) {}
  // Records the moment the host is destroyed, so a test can tell a host that was only told to
  // terminate from one that is gone.
  ~FakeHost() override { note("dropped"); }

  void new_events(Loop&, shell::StartCause) override {}
  std::optional<shell::Instant> wake_deadline() const override { return script_.deadline; }
  void resumed(Loop&) override { note("resumed"); }
  void user_event(Loop&, WakeEvent event) override { note(std::holds_alternative<wake::App>(event) ? "app" : "wake"); }
  bool owns(shell::WindowId id) const override { return id.value == id_; }
  void window_event(Loop& loop, shell::WindowId, const shell::WindowEvent& event) override {
    // Closing only marks the host. Whoever owns it must ask finished() after the event and destroy
    // it then, so "window event" comes before "dropped" in the log.
    if (event.kind == shell::WindowEvent::Kind::CloseRequested) finished_ = true;
    note("window event");
    // An arrival time exists only while an input event is being handled; for other events this
    // adds no line. The age is taken against loop.now, not the real clock, so the logged number is
    // exact.
    if (const auto at = input::time::current())
      note("arrived " + std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(loop.now - *at).count()) +
           " ms before");
  }
  bool about_to_wait(Loop&) override {
    note("about to wait");
    // The mark is set during the call, so the owner has to check finished() after this round as
    // well as after window events.
    if (script_.finishes_drawing) finished_ = true;
    return script_.poll;
  }
  bool finished() const override { return finished_; }
  void terminate(Loop&) override { note("terminate"); }
  void cancel_menus() override {}
  bool keeps_loop() const override { return script_.keeps; }
  ReopenCandidate reopen_candidate() const override { return script_.candidate; }
  bool reopen_hook(bool) override {
    note("reopen hook");
    return script_.handles_reopen;
  }
  void apply_pending(Loop&) override { note("apply pending"); }
  void reopen(Loop&) override { note("reopen"); }

 private:
  void note(const std::string& what) const { log_->push_back(key_ + " " + what); }
  std::string key_;
  uint64_t id_;
  HostScript script_;
  bool finished_ = false;
  std::shared_ptr<Log> log_;
};

// Starts a FakeHost and logs how it was started: its index, whether it is the selected window, and
// whether the run's services reached it.
class FakeSpec final : public windows::ErasedWindow {
 public:
  FakeSpec(std::string key, HostScript script, std::shared_ptr<Log> log)
      : key_(std::move(key)), script_(script), log_(std::move(log)) {}
  std::string key() const override { return key_; }
  std::vector<windows::AnyWindowSpec> take_windows() override { return {}; }
  tooling::args::Args resolve_args(tooling::args::Args launch) override { return launch; }
  std::expected<void, std::string> headless(tooling::args::Args, float) override { return {}; }
  std::shared_ptr<vorn::desktop::window::Member> desktop(tooling::args::Args, bool, float) override { return nullptr; }
  std::unique_ptr<AnyHost> start(tooling::args::Args, windows::StartContext& context) override {
    // The services suffix needs both a services record and a set interaction_flush. Handler passes
    // no services, so its logs lack the suffix; the run that sets the callback has it.
    log_->push_back(key_ + " start " + std::to_string(context.index) + (context.selected ? " selected" : "") +
                    (context.services && context.services->interaction_flush ? " with the run's services" : ""));
    // Window ids are the index plus one: "main" owns window 1 and "quick" window 2. The tests
    // address their events with these numbers.
    return std::make_unique<FakeHost>(key_, context.index + 1, script_, log_);
  }

 private:
  std::string key_;
  HostScript script_;
  std::shared_ptr<Log> log_;
};

// Accepts every event and forwards none. Tests built on Handler call the handler's methods
// directly, so nothing needs to be delivered.
class NoProxy final : public EventLoopProxy {
 public:
  bool send_event(WakeEvent) override { return true; }
};

// Two windows, "main" then "quick", with their scripts.
SpecBuilder two(std::shared_ptr<Log> log, HostScript main = {}, HostScript quick = {}) {
  // Captures by value because the builder is called after this function has returned. The scripts
  // are copied, while the log pointer still refers to the test's own log.
  return [=](std::vector<windows::Display>) {
    std::vector<windows::AnyWindowSpec> specs;
    specs.push_back(std::make_unique<FakeSpec>("main", main, log));
    specs.push_back(std::make_unique<FakeSpec>("quick", quick, log));
    return specs;
  };
}

// Drives Windows by hand on a bare core, with no loop running, so a test decides exactly which
// callback comes next. Once built, the log already holds the start and resume lines; most tests
// clear it first.
struct Handler {
  std::shared_ptr<Log> log = std::make_shared<Log>();
  // Declared before `windows` so that it is destroyed after it and outlives the hosts.
  shell::Core loop;
  std::unique_ptr<Windows> windows;

  Handler(std::vector<std::string> arguments, HostScript main = {}, HostScript quick = {}) {
    auto args = tooling::args::Args::parse_split(std::move(arguments)).first;
    windows = std::make_unique<Windows>(args, std::make_shared<NoProxy>(), two(log, main, quick));
    // The same opening a running loop gives: the init event first, then the resume.
    windows->new_events(loop, shell::StartCause::Init);
    windows->resumed(loop);
  }
};

TEST(EventLoop, HostsStartInOrderAndTheOptionSelectsOne) {
  Handler plain({});
  // Both hosts are created before either is resumed.
  EXPECT_EQ(*plain.log, (Log{"main start 0 selected", "quick start 1", "main resumed", "quick resumed"}));
  Handler quick({"--window", "quick"});
  // Selecting a window changes only the mark; "main" still starts first, at index 0.
  EXPECT_EQ((*quick.log)[0], "main start 0");
  EXPECT_EQ((*quick.log)[1], "quick start 1 selected");

  // A second resume creates nothing.
  quick.log->clear();
  quick.windows->resumed(quick.loop);
  EXPECT_TRUE(quick.log->empty());
}

TEST(EventLoop, PollWinsOverADeadlineAndTheEarliestDeadlineWins) {
  // One instant is the base of all cases, so the expected WaitUntil can be compared for equality.
  const shell::Instant t0 = shell::Clock::now();
  struct Case {
    const char* name;
    HostScript main, quick;
    shell::ControlFlow want;
  };
  // In the second case "main" asks for 2 s and "quick" for 1 s, so the loop waits until t0 + 1 s;
  // taking the first host's deadline would fail here.
  const Case cases[] = {
      {"poll and a deadline", {.poll = true}, {.deadline = t0}, shell::flow::Poll{}},
      {"two deadlines", {.deadline = t0 + std::chrono::seconds(2)}, {.deadline = t0 + std::chrono::seconds(1)},
       shell::flow::WaitUntil{t0 + std::chrono::seconds(1)}},
      {"nothing pending", {}, {}, shell::flow::Wait{}},
  };
  for (const Case& c : cases) {
    Handler h({}, c.main, c.quick);
    h.log->clear();
    h.windows->about_to_wait(h.loop);
    EXPECT_EQ(h.loop.control_flow, c.want) << c.name;
    // Every host gets its turn, even when the first already asked to poll.
    EXPECT_EQ(*h.log, (Log{"main about to wait", "quick about to wait"})) << c.name;
  }
}

TEST(EventLoop, ClosingTheOnlyLoopKeepingHostEndsTheLoop) {
  Handler h({}, {.keeps = true}, {.keeps = false});
  EXPECT_FALSE(h.loop.exiting());
  h.log->clear();
  // Window 1 is "main", the one host that keeps the loop. Once it is dropped, "quick" is told to
  // terminate but stays alive until exiting().
  h.windows->window_event(h.loop, {1}, {shell::WindowEvent::Kind::CloseRequested});
  EXPECT_EQ(*h.log, (Log{"main window event", "main dropped", "quick terminate"}));
  EXPECT_TRUE(h.loop.exit_requested);
  h.windows->exiting(h.loop);
  EXPECT_EQ(h.log->back(), "quick dropped");
  EXPECT_TRUE(h.windows->hosts().empty());
}

// Quitting asks the loop to end; when the last window keeping it then closes, the hosts left
// are terminated as the loop exits, and each once.
TEST(EventLoop, QuittingTerminatesEveryHostOnce) {
  Handler quit({}, {.keeps = true}, {.keeps = false});
  quit.log->clear();
  // The exit is requested before the close here, unlike in the second half. Both orders must leave
  // the same log, with "quick terminate" in it once although two callbacks could send it.
  quit.loop.exit();
  quit.windows->window_event(quit.loop, {1}, {shell::WindowEvent::Kind::CloseRequested});
  quit.windows->exiting(quit.loop);
  EXPECT_EQ(*quit.log, (Log{"main window event", "main dropped", "quick terminate", "quick dropped"}));

  Handler closed({}, {.keeps = true}, {.keeps = false});
  closed.log->clear();
  closed.windows->window_event(closed.loop, {1}, {shell::WindowEvent::Kind::CloseRequested});
  closed.windows->exiting(closed.loop);
  EXPECT_EQ(*closed.log, (Log{"main window event", "main dropped", "quick terminate", "quick dropped"}));
}

// A host that finishes while it draws (a capture, a traced run's last frame) is dropped in the
// same turn: no later event may come to do it, and the loop would wait for ever.
TEST(EventLoop, AHostFinishingAsItDrawsEndsTheLoopAtOnce) {
  Handler h({}, {.keeps = true, .finishes_drawing = true}, {.keeps = false});
  h.log->clear();
  h.windows->about_to_wait(h.loop);
  EXPECT_EQ(*h.log, (Log{"main about to wait", "quick about to wait", "main dropped", "quick terminate"}));
  EXPECT_TRUE(h.loop.exit_requested);
}

// Every host's hook is asked before anything else. If one handles the reopen, or the application
// is an accessory, it stops there; otherwise pending changes are applied to all hosts before at
// most one is reopened.
TEST(EventLoop, DockReopen) {
  struct Case {
    const char* name;
    HostScript quick;
    bool accessory;
    Log want;
  };
  // "main" keeps its default candidate throughout. In the second case the 7 in quick's candidate
  // puts it ahead of "main", which has none; in the third, quick's visible window is enough to
  // stop main from coming back.
  const Case cases[] = {
      {"reopens the first window that keeps the loop",
       {.candidate = {true, false, std::nullopt, false, true}},
       false,
       {"main reopen hook", "quick reopen hook", "main apply pending", "quick apply pending", "main reopen"}},
      {"the most recently hidden window",
       {.candidate = {true, false, 7, false, false}},
       false,
       {"main reopen hook", "quick reopen hook", "main apply pending", "quick apply pending", "quick reopen"}},
      {"a visible window: nothing comes back",
       {.candidate = {true, true}},
       false,
       {"main reopen hook", "quick reopen hook", "main apply pending", "quick apply pending"}},
      {"a host handles it", {.handles_reopen = true}, false, {"main reopen hook", "quick reopen hook"}},
      {"as an accessory", {}, true, {"main reopen hook", "quick reopen hook"}},
  };
  for (const Case& c : cases) {
    Handler h({}, {}, c.quick);
    h.loop.settings.accessory = c.accessory;
    h.log->clear();
    h.windows->user_event(h.loop, wake::Reopen{});
    EXPECT_EQ(*h.log, c.want) << c.name;
  }
}

TEST(EventLoop, WithoutADisplayNothingStarts) {
  // With the virtual session off, the run has to open a real display, which is what fails here.
  shell::set_virtual_session(false);
  const char* saved = std::getenv("DISPLAY");
  // Copied because setenv and unsetenv may invalidate the pointer getenv returned. Afterwards
  // `saved` serves only as a null test.
  const std::string keep = saved ? saved : "";
  const std::pair<const char*, const char*> cases[] = {
      {nullptr, "event loop: no X display: DISPLAY is not set"},
      {"", "event loop: no X display: DISPLAY is not set"},
      {":9732", "event loop: no X display: cannot open \":9732\""},
  };
  for (const auto& [display, want] : cases) {
    // A null entry means the variable is unset, which differs from set but empty; both must give
    // the same message.
    if (display) setenv("DISPLAY", display, 1);
    else unsetenv("DISPLAY");
    // The failure must come before any service callback or window start, so these flags and the
    // log have to stay untouched.
    bool prewarmed = false, created = false;
    Services services{.prewarm_start = [&] { prewarmed = true; }, .on_created = [&](auto&) { created = true; }};
    auto log = std::make_shared<Log>();
    auto result = event_loop::run_configured(two(log), {}, false, std::move(services));
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), want);
    EXPECT_FALSE(prewarmed);
    EXPECT_FALSE(created);
    EXPECT_TRUE(log->empty());
  }
  if (saved) setenv("DISPLAY", keep.c_str(), 1);
  else unsetenv("DISPLAY");
}

TEST(EventLoop, RunsOverTheShellUntilTheLastKeepingWindowCloses) {
  shell::set_virtual_session(true);
  // A process may have one loop, and an earlier test may have claimed it; without the release this
  // run could be refused.
  shell::release_loop_for_tests();
  auto log = std::make_shared<Log>();
  int flushes = 0, shutdowns = 0;
  Services services{.clipboard_shutdown = [&] { ++shutdowns; },
                    .interaction_flush = [&] { ++flushes; },
                    .on_created = [](shell::EventLoop<WakeEvent>& loop) {
                      // Queued before the hosts handle anything. The number is the host's slot,
                      // counted from 0, so App{1} reaches "quick".
                      loop.create_proxy().send_event(wake::App{1});
                      loop.create_proxy().send_event(wake::App{7});  // no such slot: dropped
                      // "quick" closes first while "main" still keeps the loop, so the run goes
                      // on. The close of window 1 then removes the last host, and no terminate is
                      // logged because none is left.
                      loop.inject({2}, {shell::WindowEvent::Kind::CloseRequested});
                      loop.inject({1}, {shell::WindowEvent::Kind::CloseRequested});
                    }};
  auto result = event_loop::run_configured(two(log), {}, false, std::move(services));
  shell::set_virtual_session(false);
  ASSERT_TRUE(result);
  // Every host starts with the run's record.
  EXPECT_EQ(*log, (Log{"main start 0 selected with the run's services", "quick start 1 with the run's services",
                       "main resumed", "quick resumed", "quick app", "quick window event", "quick dropped",
                       "main window event", "main dropped"}));
  // The timing export is flushed after the loop; the clipboard worker ends as the hosts go and
  // again after the loop.
  EXPECT_EQ(flushes, 1);
  EXPECT_EQ(shutdowns, 2);
  // Only one loop per process.
  auto again = event_loop::run_configured(two(log), {}, false, {});
  shell::set_virtual_session(true);
  again = event_loop::run_configured(two(log), {}, false, {});
  shell::set_virtual_session(false);
  ASSERT_FALSE(again);
  // The claim outlasts the run: the first loop has ended, yet a second is refused until the claim
  // is released.
  EXPECT_EQ(again.error(), "event loop: an event loop already exists in this process");
}

TEST(EventLoop, OnAServerItsEventsAndWakesArriveAndLosingItTerminatesEveryHost) {
  shell::release_loop_for_tests();
  auto loop = shell::EventLoop<WakeEvent>::create({});
  ASSERT_TRUE(loop);
  auto server = std::make_shared<shell::VirtualShell>();
  loop->attach(server);
  auto log = std::make_shared<Log>();
  auto proxy = std::make_shared<ShellProxy>(loop->create_proxy());
  Windows windows({}, proxy, two(log));
  // Injected before the loop runs, yet delivered after the first round of about_to_wait, as the
  // expected log shows.
  server->inject({2}, {shell::WindowEvent::Kind::Focused, true});
  // The loop waits on the server with nothing to do: a send from another thread must wake it,
  // and the server's loss must end it.
  std::thread other([&] {
    // The pauses keep the steps apart: the loop should be waiting when the wake is sent, and
    // should have handled it before the server is lost.
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    proxy->send_event(wake::App{0});
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    server->lose();
  });
  loop->run_app(windows);
  // The thread uses this test's locals by reference, so it must be joined before they go out of
  // scope.
  other.join();
  EXPECT_TRUE(loop->core().server_lost);
  // Three waiting rounds: at the start, after the focus event and after the wake for slot 0.
  // Losing the server then terminates both hosts, although both keep the loop, and drops them only
  // after both were told.
  EXPECT_EQ(*log, (Log{"main start 0 selected", "quick start 1", "main resumed", "quick resumed", "main about to wait",
                       "quick about to wait", "quick window event", "main about to wait", "quick about to wait", "main app",
                       "main about to wait", "quick about to wait", "main terminate", "quick terminate", "main dropped",
                       "quick dropped"}));
}

TEST(EventLoop, AnInputEventIsHandledWithItsArrivalCurrent) {
  Handler h({});
  h.log->clear();
  shell::WindowEvent key{shell::WindowEvent::Kind::KeyboardInput};
  // Derived from the loop's own time, so the 30 ms in the log does not depend on how fast the test
  // runs.
  key.timestamp = h.loop.now - std::chrono::milliseconds(30);
  h.windows->window_event(h.loop, {1}, key);
  shell::WindowEvent resize{shell::WindowEvent::Kind::Resized};
  // The same timestamp as the key press, so the event's kind alone decides that no arrival is set.
  resize.timestamp = key.timestamp;
  h.windows->window_event(h.loop, {1}, resize);  // not an input: no arrival
  EXPECT_EQ(*h.log, (Log{"main window event", "main arrived 30 ms before", "main window event"}));
  EXPECT_EQ(input::time::current(), std::nullopt) << "put back after the event";
}

// On a server, where the pointer is comes from the server while the loop runs, and the question
// is gone with the loop.
TEST(X11EventLoop, WindowsFollowingThePointerAskTheServerWhileTheLoopRuns) {
  if (std::getenv("VORN_X11_TESTS_ELSEWHERE")) GTEST_SKIP() << "the X11 tests run under their own label (ctest -L x11)";
  // A server of the test's own when there can be one: a shared server may reset between clients.
  std::optional<test::OwnServer> own;
  const char* shared = std::getenv("DISPLAY");
  const std::string display = test::have_xvfb() ? own.emplace().display() : shared ? shared : "";
  if (display.empty()) GTEST_SKIP() << "no X server: DISPLAY is not set and Xvfb is not installed";
  // Copied before setenv, which may invalidate the string `shared` points to.
  const std::string saved = shared ? shared : "";
  setenv("DISPLAY", display.c_str(), 1);
  shell::set_virtual_session(false);
  shell::release_loop_for_tests();

  // Two layers: the outer one says whether the question could be asked, the inner one is the
  // answer, which may itself be none.
  std::optional<std::optional<uint32_t>> asked;
  Services services{.on_created = [&](auto&) {
    // The function is empty unless a loop on a server has set it; calling it empty would throw.
    if (windows::pointer_display) asked = windows::pointer_display();
  }};
  auto log = std::make_shared<Log>();
  // Neither host keeps the loop, so the run ends by itself without a close event.
  HostScript leaves{.keeps = false};
  auto result = event_loop::run_configured(two(log, leaves, leaves), {}, false, std::move(services));
  // Restored before the assertions, since a failing ASSERT returns from the test and would leave
  // the changed display to later ones.
  if (shared) setenv("DISPLAY", saved.c_str(), 1);
  else unsetenv("DISPLAY");
  ASSERT_TRUE(result) << result.error();
  ASSERT_TRUE(asked) << "no question reaches the server";
  EXPECT_EQ(*asked, std::optional<uint32_t>(1)) << "a bare server has one monitor, and the pointer is on it";
  EXPECT_FALSE(windows::pointer_display);
}

}  // namespace
}  // namespace vorn::window
