// The main model driven headless: commands, landing, the worker threads' road back through the
// real cross-thread queue, poll and keys.
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <memory>

#include <gtest/gtest.h>

#include "sys/accessibility/accessibility.h"
#include "vorn/src/text/clipboard/slot.h"
#include "wrenly-app/src/app.h"
#include "wrenly-app/src/lang.h"
#include "wrenly-app/tests/fake_backend.h"
#include "wrenly-app/tests/temp_dir.h"

namespace wrenly_app {
namespace {

using namespace std::chrono_literals;
using vorn::el::tx::Tx;
using vorn::el::tx::WakeDelay;
using wrenly_test::allowance;
using wrenly_test::failed;
using wrenly_test::FakeBackend;
using wrenly_test::reviewed;

// The main window's side of the queue: one shared record for the process, a waker that counts.
class Loop {
 public:
  // Never destroyed: a worker the test left running may still wake it while the process exits.
  static Loop& get() {
    static Loop& loop = *new Loop;
    return loop;
  }
  // Waits for `n` more wakes than were seen at the last drain, then runs what is queued.
  bool drain(App& app, int n) {
    {
      std::unique_lock lock(mutex_);
      // The predicate counts wakes since the last drain, so one that came before this wait is not
      // missed. The result is not looked at: after five seconds the queue is drained as it stands,
      // and it is left to the caller's expectations to notice.
      woke_.wait_for(lock, 5s, [&] { return wakes_ - seen_ >= n; });
      // Wakes beyond `n` are used up too; the next drain counts from here. The lock ends with this
      // block because the waker takes the same mutex, and a wake sent from this thread during an
      // update would otherwise lock it twice.
      seen_ = wakes_;
    }
    // An update is handed the app given here, not the one that asked, so an answer left in the
    // queue by one test would land in the next test's model. Its Tx is dropped afterwards,
    // together with any wake or clipboard write it asked for.
    return shared_->drain([&](vorn::app::Update<App>& update) {
      Tx tx;
      return update(app, tx);
    }).changed;
  }

 private:
  Loop() : shared_(std::make_shared<vorn::app::Shared<App>>()) {
    shared_->connect([this] {
      std::lock_guard lock(mutex_);
      ++wakes_;
      woke_.notify_all();
    });
    HANDLE.set(vorn::app::AppHandle<App>(shared_));
    // Locked only after connect has returned: the callback takes the same mutex, so a wake from
    // within connect would block this thread on itself.
    std::lock_guard lock(mutex_);
    seen_ = wakes_;  // the connect wake
  }
  std::shared_ptr<vorn::app::Shared<App>> shared_;
  std::mutex mutex_;
  std::condition_variable woke_;
  int wakes_ = 0;
  int seen_ = 0;
};

// A model without a window, over an in-memory store and a fake backend that the test and the app
// share. With `sync` true, the answer has landed by the time run() or rewrite() returns; with
// false the call goes to a worker, and the answer reaches the model through Loop::drain() or a
// direct land().
struct Model {
  std::shared_ptr<FakeBackend> fake = std::make_shared<FakeBackend>();
  App app;
  explicit Model(bool sync = true) {
    app.store = store::Store::in_memory();
    app.backend = fake;
    app.sync_backend = sync;
  }
  void type(std::string_view text) {
    if (!app.session) app.new_check();
    app.session->edit.replace_text(text);
  }
};

// The explanations are fixed, so the same words give equal fixes, as the tests that count repeated
// lessons need.
store::Fix fix(std::string before, std::string after) { return {std::move(before), std::move(after), "中", "en"}; }

// ---- the road back from the workers ---------------------------------------------------------

TEST(AppWorkers, AnswersLandThroughTheQueueAndStaleOnesOnlyBringTheirAllowance) {
  Loop& loop = Loop::get();
  Model m(false);
  m.fake->hold();
  m.fake->script(reviewed("first", {}, allowance(9)));
  m.fake->script(reviewed("second", {}, allowance(8)));

  m.type("first text");
  m.app.run();
  EXPECT_EQ(m.app.session->request, 1u);
  // The first worker must be inside the backend before the second starts. Otherwise the two could
  // reach it in either order, and "first" might answer the second text.
  m.fake->wait_for_calls(1);
  // A new check while the first runs makes its answer stale.
  m.app.new_check();
  m.type("second text");
  m.app.run();
  m.fake->wait_for_calls(2);
  EXPECT_EQ(m.fake->calls()[1].text, "second text");

  m.fake->release();  // the first call answers "first"
  // The stale answer still reports a change, because the account went from empty to allowance(9).
  // The session now waits for request 2, so request 1's text is dropped and the check keeps
  // running.
  EXPECT_TRUE(loop.drain(m.app, 1));
  EXPECT_FALSE(m.app.session->open);
  EXPECT_TRUE(m.app.session->checking());
  EXPECT_EQ(m.app.account, allowance(9));

  m.fake->release();
  loop.drain(m.app, 1);
  ASSERT_TRUE(m.app.session->open);
  EXPECT_EQ(m.app.session->open->result, "second");
  EXPECT_EQ(m.app.session->open->original, "second text");
  EXPECT_EQ(m.app.account, allowance(8));
}

TEST(AppWorkers, AnOlderAllowanceNeverReplacesANewerOne) {
  Loop& loop = Loop::get();
  Model m(false);
  m.fake->hold();
  m.fake->set_status(allowance(12));
  setup(m.app);  // asked at start-up, answered late
  m.fake->script(reviewed("one", {}, allowance(7)));
  m.fake->script(reviewed("two", {}, allowance(6)));
  m.type("one");
  m.app.run();
  m.fake->wait_for_calls(1);
  m.app.new_check();
  m.type("two");
  m.app.run();
  m.fake->wait_for_calls(2);

  // Request 2 answers first; request 1's later answer carries an older allowance.
  m.app.land(2, reviewed("two", {}, allowance(6)));
  // Both workers are still held, so landing by hand fixes the order. Request 1's 7 is older than
  // request 2's 6 and is dropped; in the test above request 1's allowance was taken because
  // nothing newer had landed yet.
  m.app.land(1, reviewed("one", {}, allowance(7)));
  EXPECT_EQ(m.app.account, allowance(6));
  loop.drain(m.app, 1);  // the start-up allowance
  EXPECT_EQ(m.app.account, allowance(6));

  m.fake->release(2);  // the two workers finish; their answers are stale now
  // Waiting for both wakes empties the queue, so that neither answer is left to land in a later
  // test's model.
  loop.drain(m.app, 2);
  EXPECT_EQ(m.app.account, allowance(6));
}

TEST(AppWorkers, StartUpAllowanceArrivesThroughTheQueue) {
  Loop& loop = Loop::get();
  Model m(false);
  m.fake->set_status(allowance(12));
  setup(m.app);
  EXPECT_TRUE(loop.drain(m.app, 1));
  EXPECT_EQ(m.app.account, allowance(12));
  EXPECT_EQ(m.app.left(), "12 left today");
}

// ---- sending and landing --------------------------------------------------------------------

TEST(AppCommands, RunNeedsTextAndIdleScreenSendAlwaysCounts) {
  Model m;
  m.app.send("no session", std::nullopt);
  EXPECT_EQ(m.app.counter, 1u);
  EXPECT_TRUE(m.fake->calls().empty());

  m.type("  \n\t ");
  m.app.run();
  EXPECT_EQ(m.app.counter, 1u);

  m.app.session->edit.replace_text("  hello  ");
  m.app.session->work = work::Checking{};
  m.app.run();
  EXPECT_EQ(m.app.counter, 1u);

  m.app.session->work = work::Idle{};
  // An unknown stored voice is sent as "warm". The counter goes from 1 to 2 here, which shows that
  // the blank text and the busy screen were turned away before they were counted. The text is
  // trimmed for the call and for the original alike.
  m.app.store.settings.voice = "anything";
  m.app.run();
  EXPECT_EQ(m.app.counter, 2u);
  ASSERT_EQ(m.fake->calls().size(), 1u);
  EXPECT_EQ(m.fake->calls()[0].text, "hello");
  EXPECT_EQ(m.fake->calls()[0].voice, "warm");
  EXPECT_EQ(m.app.session->open->original, "hello");
}

TEST(AppCommands, TextTypedDuringACheckIsOneUndoAway) {
  // A synchronous backend would land the answer inside run() and leave no time to type. The queue
  // is not drained in this test; the answer is landed by hand with the session's own request
  // number.
  Model m(false);
  m.type("checked text");
  m.app.run();
  m.app.session->edit.replace(0, m.app.session->edit.text().size(), "typed meanwhile", true);
  m.app.land(m.app.session->request, reviewed("Checked text."));
  // Landing puts the checked text back in the field, so that it matches the result's original, and
  // keeps the later typing as an undo step.
  EXPECT_EQ(m.app.session->edit.text(), "checked text");
  m.app.session->edit.undo();
  EXPECT_EQ(m.app.session->edit.text(), "typed meanwhile");
}

TEST(AppCommands, RewritesStackAndUndoUnwinds) {
  Model m;
  m.fake->script(reviewed("Natural.", {fix("a", "b")}));
  m.type("draft");
  m.app.run();
  const store::Check first = *m.app.session->open;

  m.fake->script(reviewed("Formal.", {fix("x", "y")}));
  m.app.rewrite("formal");
  EXPECT_EQ(m.fake->calls().back().text, "Natural.");
  EXPECT_EQ(m.fake->calls().back().style, "formal");
  m.fake->script(reviewed("Casual."));
  m.app.rewrite("casual");
  // Each rewrite pushes the check it replaces: after two the stack holds "Natural." and "Formal.",
  // while "Casual." is open. Undo takes them from the top, so "Formal." returns first.
  ASSERT_EQ(m.app.session->rewrites.size(), 2u);
  const store::Check& shown = *m.app.session->open;
  EXPECT_EQ(shown.result, "Casual.");
  EXPECT_EQ(shown.style, "casual");
  EXPECT_EQ(shown.id, first.id);
  EXPECT_EQ(shown.fixes, first.fixes);  // the rewrite's own fixes are not the check's
  // One history entry for the check and its rewrites; only the first counted its fixes.
  ASSERT_EQ(m.app.store.checks.size(), 1u);
  EXPECT_EQ(m.app.store.checks[0].result, "Casual.");
  // fix("x", "y") came with a rewrite, so it makes no lesson.
  EXPECT_EQ(m.app.store.lessons().size(), 1u);

  m.app.undo_rewrite();
  EXPECT_EQ(m.app.session->open->result, "Formal.");
  m.app.undo_rewrite();
  EXPECT_EQ(*m.app.session->open, first);
  // Undo also writes the restored check back to its history entry, so screen and store agree.
  EXPECT_EQ(m.app.store.checks[0], first);
  m.app.undo_rewrite();  // empty stack: nothing
  EXPECT_EQ(*m.app.session->open, first);
}

TEST(AppCommands, AFailedRewriteBringsBackThePreviousResult) {
  Model m;
  m.type("draft");
  m.app.run();
  const store::Check before = *m.app.session->open;
  m.fake->script(failed(api::Trouble::Busy, allowance(3)));
  m.app.rewrite("shorter");
  // The failure takes the previous check back and leaves the stack empty. It stays in `work`
  // beside the restored result, where undo_rewrite() does not touch it; edit_again() is what
  // clears it. Its allowance is taken as on success.
  EXPECT_EQ(*m.app.session->open, before);
  EXPECT_TRUE(m.app.session->rewrites.empty());
  EXPECT_EQ(m.app.session->work, Work(work::Failed{api::Trouble::Busy}));
  EXPECT_EQ(m.app.account, allowance(3));
  m.app.undo_rewrite();
  EXPECT_EQ(m.app.session->work, Work(work::Failed{api::Trouble::Busy}));
  m.app.edit_again();
  EXPECT_EQ(m.app.session->work, Work(work::Idle{}));
  EXPECT_FALSE(m.app.session->open);
  EXPECT_EQ(m.app.session->edit.text(), "draft");
  EXPECT_TRUE(m.app.session->edit.focused);
}

TEST(AppCommands, ExplainAsRechecksOnlyAnUnstyledCheckWithFixesInANewVoice) {
  Model m;
  m.fake->script(reviewed("Fixed.", {fix("a", "b")}));
  m.type("draft");
  m.app.run();
  const uint64_t id = m.app.session->open->id;
  ASSERT_EQ(m.fake->calls().size(), 1u);

  m.app.explain_as("warm");  // the voice it already has
  EXPECT_EQ(m.fake->calls().size(), 1u);

  m.fake->script(reviewed("Fixed.", {fix("a", "b")}));
  m.app.explain_as("strict");
  EXPECT_EQ(m.app.store.settings.voice, "strict");
  ASSERT_EQ(m.fake->calls().size(), 2u);
  // A re-check sends the original draft again, not the corrected result, and keeps the check's id,
  // so it replaces the history entry. The same fixes are not counted twice: the lesson stays at 1.
  EXPECT_EQ(m.fake->calls()[1].text, "draft");
  EXPECT_EQ(m.fake->calls()[1].voice, "strict");
  EXPECT_EQ(m.app.session->open->id, id);
  EXPECT_EQ(m.app.session->open->voice, "strict");
  EXPECT_FALSE(m.app.session->again);
  ASSERT_EQ(m.app.store.checks.size(), 1u);
  EXPECT_EQ(m.app.store.lessons()[0].times, 1u);

  // Styled: only the voice is stored.
  m.app.rewrite("formal");
  m.app.explain_as("why");
  EXPECT_EQ(m.app.store.settings.voice, "why");
  EXPECT_EQ(m.fake->calls().size(), 3u);
  // No fixes: likewise.
  m.type("clean");
  m.app.new_check();
  m.type("clean");
  m.app.run();
  m.app.explain_as("warm");
  EXPECT_EQ(m.app.store.settings.voice, "warm");
  EXPECT_EQ(m.fake->calls().size(), 4u);
}

TEST(AppCommands, WithKeepChecksOffChecksAreShownNotStoredAndLessonsCount) {
  wrenly_test::TempDir tmp;
  const auto file = tmp.path() / "checks.json";
  Model m;
  m.app.store = store::Store::open(tmp.path());
  m.fake->script(reviewed("Kept before.", {fix("discuss about", "discuss")}));
  m.type("kept before the switch");
  m.app.run();
  ASSERT_EQ(m.app.store.checks.size(), 1u);

  m.app.store.settings.keep_checks = false;
  m.app.store.save_settings();
  m.app.new_check();
  m.fake->script(reviewed("Fixed.", {fix("discuss about", "discuss")}));
  m.type("discuss about it");
  m.app.run();
  ASSERT_TRUE(m.app.session->open);
  EXPECT_EQ(m.app.session->open->result, "Fixed.");
  EXPECT_EQ(m.app.store.checks.size(), 1u);  // shown, not added; the earlier one stays in memory
  ASSERT_EQ(m.app.store.lessons().size(), 1u);
  EXPECT_EQ(m.app.store.lessons()[0].times, 2u);

  // A re-check in another voice does not count the same fixes again; undoing a rewrite adds nothing.
  m.fake->script(reviewed("Fixed.", {fix("discuss about", "discuss")}));
  m.app.explain_as("strict");
  EXPECT_EQ(m.app.store.lessons()[0].times, 2u);
  m.app.rewrite("formal");
  m.app.undo_rewrite();
  // The open check has no history entry of its own, so undo has nothing to write back to and must
  // not add one.
  EXPECT_EQ(m.app.store.checks.size(), 1u);
  EXPECT_EQ(m.app.store.lessons()[0].times, 2u);

  // On disk: the lesson's few words, no written text.
  const std::string bytes = wrenly_test::read_text(file);
  // "discuss about it" is the user's sentence and must be missing, while the shorter "discuss
  // about" belongs to the lesson and must be there. Even the check made before the switch is gone
  // from disk, though memory still holds it.
  for (const char* text : {"kept before the switch", "Kept before.", "discuss about it", "Fixed."})
    EXPECT_EQ(bytes.find(text), std::string::npos) << text;
  EXPECT_NE(bytes.find("discuss about"), std::string::npos);

  // The next id still never collides with the check memory holds.
  EXPECT_GT(m.app.store.new_check_id(0), m.app.store.checks[0].id);
}

TEST(AppCommands, RemoveOpenDeletesTheCheckAndClosesTheScreen) {
  Model m;
  m.type("one");
  m.app.run();
  m.app.new_check();
  m.type("two");
  m.app.run();
  ASSERT_EQ(m.app.store.checks.size(), 2u);
  const uint64_t removed = m.app.session->open->id;
  m.app.remove_open();
  EXPECT_FALSE(m.app.session);
  ASSERT_EQ(m.app.store.checks.size(), 1u);
  EXPECT_NE(m.app.store.checks[0].id, removed);
  EXPECT_EQ(m.app.toast->text, "Removed");

  m.app.store.settings.language = "zh";
  m.app.new_check();
  m.app.remove_open();  // nothing open: only closes
  EXPECT_FALSE(m.app.session);
  EXPECT_EQ(m.app.store.checks.size(), 1u);
  EXPECT_EQ(m.app.toast->text, "已刪除");
}

TEST(AppCommands, OpenAndShowCheckMakeAFreshScreen) {
  Model m;
  m.type("one");
  m.app.run();
  const store::Check stored = *m.app.session->open;
  m.app.settings_open = true;
  m.app.open_check(stored.id + 1);  // unknown: nothing
  EXPECT_TRUE(m.app.settings_open);
  m.app.open_check(stored.id);
  EXPECT_FALSE(m.app.settings_open);
  EXPECT_EQ(*m.app.session->open, stored);
  EXPECT_EQ(m.app.session->edit.text(), "one");
  // Requests are numbered from 1, so a screen at 0 matches no answer. Request 1 belonged to the
  // first screen.
  EXPECT_EQ(m.app.session->request, 0u);
  EXPECT_TRUE(m.app.session->edit.focused);
  // A fresh screen makes the earlier request stale.
  m.app.land(1, reviewed("late"));
  EXPECT_EQ(*m.app.session->open, stored);
}

TEST(AppCommands, LandedCheckIsWrittenExactly) {
  wrenly_test::TempDir tmp;
  Model m;
  m.app.store = store::Store::open(tmp.path());
  // A stored check from the future pins the new id at one millisecond after it.
  store::Check future;
  // A new id must be greater than the stored ones. As long as the clock is behind 4102444800000,
  // the next id is 4102444800001 whatever the time of day, which makes the file's bytes
  // predictable.
  future.id = 4102444800000;
  future.original = "x";
  future.result = "x";
  m.app.store.add(future);
  m.fake->script(reviewed("I really like it.", {{"very like", "really like", "用 really", "Use really"}}));
  m.type("I very like it.");
  m.app.run();
  // The whole file is compared, so key order, spacing and the newest-first order are fixed by this
  // text. "last" equals the new id cut to whole seconds: 4102444800001 / 1000 = 4102444800.
  EXPECT_EQ(wrenly_test::read_text(tmp.path() / "checks.json"),
            R"({"checks":[{"id":4102444800001,"source":"","original":"I very like it.","result":"I really like it.",)"
            R"("translated":false,"from":50,"to":90,"fixes":[{"before":"very like","after":"really like","zh":"用 really","en":"Use really"}],)"
            R"("style":null,"voice":"warm"},{"id":4102444800000,"source":"","original":"x","result":"x","translated":false,)"
            R"("from":0,"to":0,"fixes":[],"style":null,"voice":""}],"learned":[],)"
            R"("seen":[{"fix":{"before":"very like","after":"really like","zh":"用 really","en":"Use really"},"times":1,"last":4102444800}]})");
}

// ---- poll -----------------------------------------------------------------------------------

TEST(AppPoll, ToastShowsFor1_5SecondsAndWakesAt1_6) {
  Model m;
  m.app.toast = Toast{"Copied", std::nullopt};
  Tx first;
  EXPECT_FALSE(poll(m.app, first, 10.0));
  // The age counts from this first poll, at 10.0. Delays are seconds and nanoseconds: 1.6 s is a
  // little past the 1.5 s at which the toast goes, so that poll finds it expired. At 11.49 the age
  // is 1.49 s, and the toast stays.
  EXPECT_EQ(first.wakes, (std::vector<WakeDelay>{{1, 600000000}}));
  Tx middle;
  EXPECT_FALSE(poll(m.app, middle, 11.49));
  EXPECT_TRUE(m.app.toast);
  EXPECT_EQ(middle.wakes, (std::vector<WakeDelay>{{0, 200000000}}));
  Tx last;
  EXPECT_TRUE(poll(m.app, last, 11.5));
  EXPECT_FALSE(m.app.toast);
  EXPECT_TRUE(last.wakes.empty());
}

TEST(AppPoll, ProgressFollowsItsCurve) {
  EXPECT_EQ(progress_at(0, 1000), 0.0f);
  // Five seconds into 1000 characters gives an exponent of 1.8: 0.92 * (1 - e^-1.8) = 0.92 * 0.835
  // = 0.768. However long the answer takes, the curve does not pass 0.92; the 1e-6 below allows
  // for rounding.
  EXPECT_NEAR(progress_at(5, 1000), 0.92 * (1 - std::exp(-1.8)), 1e-6);
  EXPECT_NEAR(progress_at(5, 1000), 0.768, 0.001);
  EXPECT_LT(progress_at(1e9, 10), 0.92f + 1e-6f);

  Model m(false);
  m.fake->hold();
  m.type(std::string(1000, 'a'));
  m.app.session->work = work::Checking{std::nullopt, "a", std::nullopt};
  Tx start;
  EXPECT_FALSE(poll(m.app, start, 100.0));  // the curve begins here
  EXPECT_EQ(std::get<work::Checking>(m.app.session->work).started, 100.0);
  EXPECT_EQ(start.wakes, (std::vector<WakeDelay>{{0, 60000000}}));
  Tx later;
  EXPECT_TRUE(poll(m.app, later, 105.0));
  EXPECT_EQ(m.app.session->progress, progress_at(5, 1000));
  Tx tiny;
  // One millisecond moves the bar too little to report a change, but poll still asks for the next
  // wake; without it nothing would move the bar again.
  EXPECT_FALSE(poll(m.app, tiny, 105.001));  // moved less than 0.004
  EXPECT_EQ(tiny.wakes.size(), 1u);
}

// ---- keys and language ----------------------------------------------------------------------

TEST(AppKeys, Table) {
  namespace keys = vorn::edit::keys;
  using keys::KeyEvent;
  // `given` prepares the model and `then` judges the model and the Tx afterwards. Both are plain
  // function pointers, so the lambdas in the table may not capture anything. `taken` is what
  // on_key() must return: false when it does not handle the key.
  struct Case {
    const char* name;
    KeyEvent event;
    bool selection;
    void (*given)(App&);
    bool taken;
    bool (*then)(const App&, const Tx&);
  };
  // The result is placed directly, without a check, so the counter stays 0 and the Command+Enter
  // rows can tell whether a request was sent.
  auto with_result = [](App& a) {
    a.new_check();
    a.session->open = store::Check{};
    a.session->open->result = "Natural.";
  };
  auto settings = [](App& a) {
    a.settings_open = true;
    a.confirm_clear = true;
  };
  auto draft = [](App& a) {
    a.new_check();
    a.session->edit.replace_text("draft");
  };
  auto nothing = [](App&) {};
  KeyEvent enter{keys::key::Enter{}};
  KeyEvent cmd_enter{keys::key::Enter{}};
  cmd_enter.cmd = true;
  const Case cases[] = {
      {"cmd+comma", KeyEvent::command(U','), false, with_result, true,
       [](const App& a, const Tx&) { return a.settings_open && !a.session; }},
      {"cmd+c with a selection", KeyEvent::command(U'c'), true, with_result, false,
       [](const App& a, const Tx& t) { return !t.clipboard_write && !a.toast; }},
      {"cmd+c on a result", KeyEvent::command(U'c'), false, with_result, true,
       [](const App& a, const Tx& t) { return t.clipboard_write && t.clipboard_write->content.text == "Natural." && a.toast->text == "Copied"; }},
      {"cmd+c with no result", KeyEvent::command(U'c'), false, draft, false,
       [](const App&, const Tx& t) { return !t.clipboard_write; }},
      {"cmd+n", KeyEvent::command(U'n'), false, with_result, true,
       [](const App& a, const Tx&) { return a.session && !a.session->open; }},
      {"cmd+q", KeyEvent::command(U'q'), false, with_result, false,
       [](const App& a, const Tx&) { return a.session && a.session->open; }},
      {"escape on settings", KeyEvent{keys::key::Escape{}}, false, settings, true,
       [](const App& a, const Tx&) { return !a.settings_open && !a.confirm_clear; }},
      {"escape on a check", KeyEvent{keys::key::Escape{}}, false, with_result, true,
       [](const App& a, const Tx&) { return !a.session; }},
      {"escape on the timeline", KeyEvent{keys::key::Escape{}}, false, nothing, false,
       [](const App&, const Tx&) { return true; }},
      {"cmd+enter on a draft", cmd_enter, false, draft, true,
       [](const App& a, const Tx&) { return a.counter == 1 && a.session->open; }},
      {"cmd+enter on a result", cmd_enter, false, with_result, false,
       [](const App& a, const Tx&) { return a.counter == 0; }},
      {"enter alone", enter, false, draft, false, [](const App& a, const Tx&) { return a.counter == 0; }},
      {"tab", KeyEvent{keys::key::Tab{}}, false, draft, false, [](const App&, const Tx&) { return true; }},
  };
  for (const Case& c : cases) {
    Model m;
    c.given(m.app);
    Tx tx;
    tx.has_text_selection = c.selection;
    EXPECT_EQ(on_key(m.app, c.event, tx), c.taken) << c.name;
    EXPECT_TRUE(c.then(m.app, tx)) << c.name;
  }
}

TEST(AppCopy, ARefusedCopyTakesItsToastDown) {
  for (const bool refused : {false, true}) {
    Model m;
    m.app.new_check();
    m.app.session->open = store::Check{};
    m.app.session->open->result = "Natural.";
    Tx tx;
    m.app.copy(tx);
    ASSERT_TRUE(tx.clipboard_write && tx.clipboard_write->completion);
    if (refused) tx.clipboard_write->slot()->set({vorn::clipboard::SecretState::Kind::Failed, "no clipboard"});
    Tx later;
    // This is the toast's first poll, so age cannot be what removes it; only the Failed state in
    // the completion slot does. With the slot untouched the toast stays.
    poll(m.app, later, 1.0);
    EXPECT_EQ(m.app.toast.has_value(), !refused) << refused;
  }
}

TEST(AppLanguage, SystemAndStoredChoice) {
  // Only the first entry of the list decides. Its language part, up to "-" or "_", is trimmed and
  // compared as a whole without regard to case: "zhx" is not Chinese, nor is {"en", "zh"}.
  const std::pair<std::vector<std::string>, bool> systems[] = {
      {{"zh-Hans-CN"}, true}, {{"ZH_tw"}, true}, {{" zh "}, true},   {{"zh"}, true},
      {{"yue-Hant-HK"}, false}, {{"zhx"}, false}, {{"en", "zh"}, false}, {{}, false},
  };
  for (const auto& [list, zh] : systems)
    EXPECT_EQ(lang::system_prefers_chinese(list), zh) << (list.empty() ? "(empty)" : list[0]);

  const std::tuple<std::string, bool, bool> stored[] = {
      {"zh", false, true}, {"en", true, false}, {"ZH", true, true}, {" zh", false, false}, {"", true, true},
  };
  // A stored "zh" or "en" overrides the system. An empty choice follows the system, and so does "
  // zh": its space keeps it from being recognised, and the system's false is the answer.
  for (const auto& [language, system, zh] : stored) {
    App app;
    app.store.settings.language = language;
    app.system_zh = system;
    EXPECT_EQ(app.zh(), zh) << language;
  }

  App app;
  EXPECT_FALSE(app.left());
  app.account = api::Account{"free", 15, 4, false};
  EXPECT_EQ(app.left(), "4 left");
  app.store.settings.language = "zh";
  EXPECT_EQ(app.left(), "仲有 4 次");
  app.account->per_day = true;
  EXPECT_EQ(app.left(), "今日仲有 4 次");
}

TEST(AppSettings, VoiceAndThemeKeys) {
  EXPECT_EQ(voice_key("why"), "why");
  EXPECT_EQ(voice_key("strict"), "strict");
  EXPECT_EQ(voice_key("Strict"), "warm");
  EXPECT_EQ(voice_key(""), "warm");
  // Themes are trimmed before the comparison but stay case-sensitive, so " light\n" is accepted
  // and "Dark" falls back to System.
  EXPECT_EQ(theme_of(" light\n"), Theme::Light);
  EXPECT_EQ(theme_of("dark"), Theme::Dark);
  EXPECT_EQ(theme_of("Dark"), Theme::System);

  Model m;
  m.app.set_voice("Why");
  EXPECT_EQ(m.app.store.settings.voice, "warm");
  m.app.set_voice("why");
  EXPECT_EQ(m.app.store.settings.voice, "why");
}

}  // namespace
}  // namespace wrenly_app

namespace wrenly_app {
namespace {

TEST(AppInit, BuildsTheModelFromTheStoreAndTheSystem) {
  wrenly_test::TempDir home;
  store::Settings settings;
  settings.theme = " dark ";
  wrenly_test::write_text(home.path() / "settings.json", store::encode_settings(settings));
  ::setenv("WRENLY_HOME", home.path().c_str(), 1);
  sys::accessibility::set_trusted(true);
  // The count belongs to the whole process, so it is compared with its value before init() and not
  // with zero.
  const uint64_t asked = sys::accessibility::questions_asked();
  App app = init();
  ::unsetenv("WRENLY_HOME");
  sys::accessibility::set_trusted(false);

  EXPECT_EQ(app.theme, Theme::Dark);
  EXPECT_TRUE(app.trusted);
  EXPECT_EQ(sys::accessibility::questions_asked(), asked + 1);
  EXPECT_EQ(app.store.dir, home.path());
  EXPECT_FALSE(app.store.install_id.empty());
  ASSERT_TRUE(app.backend);
  // Calls will go to workers. The account below is still empty because setup(), not init(), asks
  // for the allowance.
  EXPECT_FALSE(app.sync_backend);
  EXPECT_FALSE(app.session || app.quick || app.toast || app.account || app.clock);
  EXPECT_EQ(app.counter, 0u);
}

}  // namespace
}  // namespace wrenly_app
