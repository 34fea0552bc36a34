// The Quick card's model: begin and landing, the progress clock, keys and buttons per state, and
// the hot key's road through a worker, the desktop and the two windows' queues.
#include "wrenly-app/src/quick.h"

#include <chrono>
#include <cmath>
#include <thread>

#include <gtest/gtest.h>

#include "vorn/src/view/text_spec/text_spec.h"
#include "wrenly-app/src/app.h"
#include "wrenly-app/src/declare.h"
#include "wrenly-app/src/grab_fake.h"
#include "wrenly-app/src/lang.h"
#include "wrenly-app/src/quick_view.h"
#include "wrenly-app/src/ui.h"
#include "wrenly-app/tests/fake_backend.h"

namespace wrenly_app::quick {
namespace {

using namespace std::chrono_literals;
using vorn::edit::keys::KeyEvent;
using vorn::el::tx::Tx;
using wrenly_test::allowance;
using wrenly_test::FakeBackend;

// Both windows' records, filled here unless another test declared the application first.
template <class M>
vorn::app::Shared<M>& record(vorn::app::OnceSlot<vorn::app::AppHandle<M>>& slot) {
  // The slot can be set once per process, so it is filled only when empty. The queue behind it is
  // then shared by the tests that follow, and for that reason many of them drain it before they
  // begin.
  if (!slot.get()) slot.set(vorn::app::AppHandle<M>(std::make_shared<vorn::app::Shared<M>>()));
  return slot.get()->shared();
}

// Runs the queued updates on the given model. Each gets a fresh Tx that is dropped afterwards, so
// what an update asks of it is lost here, while window requests and the changed flag come back in
// the result.
template <class M>
vorn::app::Drained drain(vorn::app::OnceSlot<vorn::app::AppHandle<M>>& slot, M& model) {
  return record(slot).drain([&](vorn::app::Update<M>& update) {
    Tx tx;
    return update(model, tx);
  });
}

// Drains both records until `done` holds, for at most five seconds.
template <class F>
bool drain_until(Quick& card, App& main, F done) {
  // The steady clock keeps the limit at five seconds even if the wall clock is set meanwhile.
  const auto deadline = std::chrono::steady_clock::now() + 5s;
  while (std::chrono::steady_clock::now() < deadline) {
    // Workers only queue updates. The models change on this thread, inside the drains, so `done`
    // can read them without a lock.
    drain(QUICK, card);
    drain(HANDLE, main);
    if (done()) return true;
    std::this_thread::sleep_for(1ms);
  }
  return false;
}

// Workers the tests run by hand, and a spawner that always fails.
std::vector<std::function<void()>> spawned_work;
// Reports success as if a thread had started, but keeps the work until the test calls it. The test
// can then look at the state before the worker has run.
bool record_spawn(std::function<void()> work) {
  spawned_work.push_back(std::move(work));
  return true;
}
// False tells the caller that no thread could be started.
bool refuse_spawn(std::function<void()>) { return false; }

// Puts a spawner in the global slot for one scope and restores the earlier one on leaving.
// Creating it also empties the recorded work, so count the jobs before making a second one.
struct SpawnWith {
  explicit SpawnWith(Spawner spawner) : before(SPAWN.exchange(spawner)) { spawned_work.clear(); }
  ~SpawnWith() { SPAWN.store(before); }
  Spawner before;
};

// A desktop whose paste-backs are recorded.
struct PasteLog : grab::Desktop {
  std::optional<grab::FrontApp> front_app() override { return std::nullopt; }
  bool trusted() override { return true; }
  std::optional<grab::Grab> selection(const std::optional<grab::FrontApp>&) override { return std::nullopt; }
  // Locked because a paste-back is handed to the spawner and may run on another thread. It reports
  // success in both fields.
  grab::Pasted replace(const grab::Grab& grab, std::string_view text) override {
    std::lock_guard lock(mutex);
    pasted.emplace_back(grab, std::string(text));
    return {true, true};
  }
  std::mutex mutex;
  std::vector<std::pair<grab::Grab, std::string>> pasted;
};

// Installs a desktop for the whole process and removes it at the end of the scope, so one test's
// desktop does not reach the next.
struct DesktopWith {
  explicit DesktopWith(std::shared_ptr<grab::Desktop> desktop) { grab::install(std::move(desktop)); }
  ~DesktopWith() { grab::install(nullptr); }
};

// A main window's model with no disk and no network. Creating both records first gives start() and
// open() queues to post to.
struct Main {
  std::shared_ptr<FakeBackend> fake = std::make_shared<FakeBackend>();
  App app;
  Main() {
    app.store = store::Store::in_memory();
    app.backend = fake;
    record(HANDLE);
    record(QUICK);
  }
};

store::Check natural(std::string original, std::string result) {
  store::Check check;
  check.id = 5;
  check.source = "Mail";
  check.original = std::move(original);
  check.result = std::move(result);
  return check;
}

// A card as it stands after an answer. The grab keeps the text with its outer white space while
// the check holds it trimmed, which lets tests tell which of the two a function used.
Quick ready_card() {
  Quick card;
  card.begin(state::Checking{}, grab::Grab{" Hello there \n", "Mail", 4242, 7}, 3, false);
  card.state = state::Ready{natural("Hello there", "Hi there")};
  return card;
}

// Each press reuses the same card, so the grab, the progress and its clock must not leak into the
// next one. The allowance stays, since it belongs to the user and not to the press.
TEST(QuickModel, BeginKeepsOnlyTheAccount) {
  Quick card = ready_card();
  card.account = allowance(4);
  card.progress = 0.7f;
  card.progress_start = 2;
  card.begin(state::NoSelection{}, std::nullopt, 9, true);
  // A default card with only the account, request and language set.
  Quick expected;
  expected.account = allowance(4);
  expected.request = 9;
  expected.chinese = true;
  EXPECT_EQ(card.account, expected.account);
  EXPECT_EQ(card.state, expected.state);
  EXPECT_EQ(card.grab, std::nullopt);
  EXPECT_EQ(card.request, 9u);
  EXPECT_EQ(card.progress, 0.0f);
  EXPECT_EQ(card.progress_start, std::nullopt);
  EXPECT_TRUE(card.chinese);
}

// An answer is used only if it carries the card's current request and the card is still checking.
// The card here is at request 2, so an answer to 1 is dropped, and so is one that finds the card
// in another state.
TEST(QuickModel, LandingPerRequestAndState) {
  struct Case {
    const char* name;
    uint64_t answered;
    State before;
    api::ReviewAnswer answer;
    State after;
  };
  // The last column is not compared for the first row: its final state holds the new check, whose
  // id comes from the clock, so it is compared with the returned check instead.
  const Case cases[] = {
      {"review", 2, state::Checking{}, wrenly_test::reviewed("Hi there", {}, allowance(7)), state::Checking{}},
      {"failure", 2, state::Checking{}, wrenly_test::failed(api::Trouble::Limit, allowance(0)),
       state::Failed{api::Trouble::Limit}},
      {"older request", 1, state::Checking{}, wrenly_test::reviewed("Hi", {}, allowance(6)), state::Checking{}},
      {"card moved on", 2, state::NoSelection{}, wrenly_test::reviewed("Hi", {}, allowance(6)),
       state::NoSelection{}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Quick card;
    card.account = allowance(14);
    card.begin(c.before, grab::Grab{"  Hello there\n", "Mail", 4242, 7}, 2, false);
    const std::optional<api::Account> reported = c.answer.account;
    std::optional<store::Check> check = card.land(c.answered, c.answer, "strict");
    // The allowance is taken whatever became of the answer.
    EXPECT_EQ(card.account, reported);
    if (std::string_view(c.name) == "review") {
      ASSERT_TRUE(check);
      EXPECT_EQ(check->source, "Mail");
      // The grab held "  Hello there\n"; the check keeps it trimmed.
      EXPECT_EQ(check->original, "Hello there");
      EXPECT_EQ(check->result, "Hi there");
      EXPECT_EQ(check->voice, "strict");
      EXPECT_GT(check->id, 1700000000000u);  // the wall clock in milliseconds
      EXPECT_EQ(card.state, State(state::Ready{*check}));
    } else {
      EXPECT_FALSE(check);
      EXPECT_EQ(card.state, c.after);
    }
  }
}

// While the card is checking, each poll moves the progress along a curve towards 0.92 and asks to
// be woken again. It returns true only if the step is large enough to see.
TEST(QuickProgress, FollowsTheCurveAndRedrawsOnVisibleSteps) {
  Quick card;
  card.begin(state::Checking{}, grab::Grab{"Short text", "Mail", 1, 1}, 1, false);
  Tx first;
  // The first poll only notes the time, and progress is measured from there.
  EXPECT_FALSE(poll(card, first, 10.0));  // the clock starts: nothing to draw yet
  EXPECT_EQ(card.progress_start, 10.0);
  EXPECT_EQ(first.wakes.size(), 1u);
  EXPECT_EQ(first.wakes[0], (vorn::el::tx::WakeDelay{0, 60000000}));
  Tx second;
  EXPECT_TRUE(poll(card, second, 11.0));
  // The grabbed text has 10 characters, so the divisor is 0.02 + 3 = 3.02 and the exponent -1.8 /
  // 3.02, about -0.596. One second in, that gives 0.92 × (1 - 0.551), about 0.413.
  EXPECT_NEAR(card.progress, 0.92 * (1 - std::exp(-0.6 * 3 / (10.0 / 500 + 3))), 1e-6);
  EXPECT_NEAR(card.progress, 0.415, 0.005);
  Tx third;
  EXPECT_FALSE(poll(card, third, 11.001));  // too small a step to draw
  // Even a step too small to draw must ask for the next wake, or the bar would stop moving for
  // good.
  EXPECT_EQ(third.wakes.size(), 1u);
  // However long the service takes, the bar never passes 0.92, so it does not look finished before
  // the answer lands.
  for (double t : {20.0, 100.0, 1e6}) {
    Tx tx;
    poll(card, tx, t);
    EXPECT_LE(card.progress, 0.92f);
  }
  EXPECT_GT(card.progress, 0.915f);

  // A demonstration card stays still although its state is checking, and so does a card without a
  // selection. Neither may ask for wakes, which would keep an idle window busy.
  for (Quick still : {Quick::scene(state::Checking{}, std::string("Hi"), "Mail"), Quick()}) {
    Tx tx;
    const float before = still.progress;
    EXPECT_FALSE(poll(still, tx, 5.0));
    EXPECT_TRUE(tx.wakes.empty());
    EXPECT_EQ(still.progress, before);
  }
}

TEST(QuickKeys, PerState) {
  SpawnWith spawner(record_spawn);
  // What a key is expected to cause, apart from being handled or not. Each effect except None also
  // closes the card.
  enum Effect { None, Close, CopyClose, Settings, Paste, OpenMain };
  struct Case {
    const char* name;
    State state;
    KeyEvent key;
    bool handled;
    Effect effect;
  };
  const auto text = [](const char* t) { return KeyEvent::text(t); };
  // Return and a plain c are handled even where they have nothing to do. A capital C, Tab and
  // other letters are left unhandled.
  const Case cases[] = {
      {"return ready", state::Ready{natural("Hello there", "Hi there")}, KeyEvent{vorn::edit::keys::key::Enter{}}, true,
       Paste},
      {"return needs permission", state::NeedsPermission{}, KeyEvent{vorn::edit::keys::key::Enter{}}, true, Settings},
      {"return no selection", state::NoSelection{}, KeyEvent{vorn::edit::keys::key::Enter{}}, true, None},
      {"return checking", state::Checking{}, KeyEvent{vorn::edit::keys::key::Enter{}}, true, None},
      {"return failed", state::Failed{}, KeyEvent{vorn::edit::keys::key::Enter{}}, true, None},
      {"escape", state::Checking{}, KeyEvent{vorn::edit::keys::key::Escape{}}, true, Close},
      {"c ready", state::Ready{natural("Hello there", "Hi there")}, text("c"), true, CopyClose},
      {"cmd+c ready", state::Ready{natural("Hello there", "Hi there")}, KeyEvent::command(U'c'), true, CopyClose},
      {"c checking", state::Checking{}, text("c"), true, None},
      {"shift c", state::Ready{natural("Hello there", "Hi there")}, text("C"), false, None},
      {"o", state::NoSelection{}, text("o"), true, OpenMain},
      {"cmd+o", state::Failed{}, KeyEvent::command(U'o'), true, OpenMain},
      {"other letter", state::Ready{natural("Hello there", "Hi there")}, text("x"), false, None},
      {"tab", state::Ready{natural("Hello there", "Hi there")}, KeyEvent{vorn::edit::keys::key::Tab{}}, false, None},
  };
  Main main;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Both the recorded work and the main window's queue are emptied, so an effect seen below
    // comes from this row's key.
    spawned_work.clear();
    drain(HANDLE, main.app);
    Quick card = ready_card();
    card.state = c.state;
    const Quick before = card;
    Tx tx;
    EXPECT_EQ(on_key(card, c.key, tx), c.handled);
    const bool closes = c.effect != None;
    EXPECT_EQ(tx.window_request == vorn::el::tx::WindowRequest::Close, closes);
    EXPECT_EQ(tx.clipboard_write.has_value(), c.effect == CopyClose);
    // A link is opened only for Return on the permission card.
    EXPECT_EQ(!tx.links.empty(), c.effect == Settings);
    if (c.effect == Settings) {
      EXPECT_EQ(tx.links[0].link, vorn::el::tx::kAccessibilitySettingsLink);
      EXPECT_EQ(tx.links[0].kind, vorn::el::tx::LinkKind::SystemSettings);
    }
    // The paste itself is left to a worker; here it is only counted and never run.
    EXPECT_EQ(spawned_work.size(), c.effect == Paste ? 1u : 0u);
    // Opening the main window is a request in its queue, so it shows up in the drain and not in
    // the card's Tx.
    const vorn::app::Drained opened = drain(HANDLE, main.app);
    EXPECT_EQ(opened.window == vorn::app::WindowRequest::Open, c.effect == OpenMain);
    // Keys close the card or act elsewhere; the card's own state stays until the next press.
    EXPECT_EQ(card.state, before.state);
  }
}

// With a finished check the main window opens on its result; otherwise it opens a new check with
// the grabbed text in the editor, or an empty editor if there was no grab.
TEST(QuickButtons, OpenShowsTheCheckOrPutsTheGrabInANewCheck) {
  Main main;
  drain(HANDLE, main.app);
  struct Case {
    const char* name;
    Quick card;
    std::string editor;
    bool result_open;
  };
  Quick grabbed;
  // The ends are trimmed for the editor but the line break inside the text stays.
  grabbed.begin(state::Checking{}, grab::Grab{"  Hello\nthere \n", "Mail", 1, 1}, 1, false);
  const Case cases[] = {
      {"no selection", Quick(), "", false},
      {"checking", grabbed, "Hello\nthere", false},
      {"ready", ready_card(), "Hello there", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Set before each row so that the test can see open() leave the settings page, and the session
    // is cleared so that the one found later must be new.
    main.app.settings_open = true;
    main.app.session.reset();
    Quick card = c.card;
    Tx tx;
    open(card, tx);
    EXPECT_EQ(tx.window_request, vorn::el::tx::WindowRequest::Close);
    const vorn::app::Drained drained = drain(HANDLE, main.app);
    EXPECT_EQ(drained.window, vorn::app::WindowRequest::Open);
    // The main window's model changes only in the drain above, when the queued update runs.
    EXPECT_FALSE(main.app.settings_open);
    ASSERT_TRUE(main.app.session);
    EXPECT_EQ(main.app.session->edit.text(), c.editor);
    EXPECT_EQ(main.app.session->open.has_value(), c.result_open);
    // Opening the text must not send it to the service by itself.
    EXPECT_FALSE(main.app.session->checking());
  }
}

TEST(QuickButtons, ReplacePastesTheResultIntoTheGrabbedApplication) {
  auto log = std::make_shared<PasteLog>();
  DesktopWith desktop(log);
  SpawnWith spawner(record_spawn);
  Quick card = ready_card();
  Tx tx;
  replace(card, tx);
  // The card is asked to close at once, and the paste waits in the spawned work.
  EXPECT_EQ(tx.window_request, vorn::el::tx::WindowRequest::Close);
  ASSERT_EQ(spawned_work.size(), 1u);
  // Runs the worker on this thread, so the log can be read straight after.
  spawned_work[0]();
  ASSERT_EQ(log->pasted.size(), 1u);
  // The desktop gets the grab as it was taken, outer white space included, and the text to paste
  // separately.
  EXPECT_EQ(log->pasted[0].first, (grab::Grab{" Hello there \n", "Mail", 4242, 7}));
  EXPECT_EQ(log->pasted[0].second, "Hi there");

  // Without a grab, or before the result, nothing closes and nothing is pasted.
  for (Quick idle : {Quick(), [] {
         Quick q = ready_card();
         q.grab.reset();
         return q;
       }()}) {
    Tx none;
    replace(idle, none);
    EXPECT_FALSE(none.window_request);
  }
  EXPECT_EQ(spawned_work.size(), 1u);

  // A paste whose thread cannot start does nothing, quietly.
  SpawnWith failing(refuse_spawn);
  Tx refused;
  replace(card, refused);
  // The card closes before the outcome of the spawn can matter to it, so the request stands even
  // when no worker starts.
  EXPECT_EQ(refused.window_request, vorn::el::tx::WindowRequest::Close);
}

TEST(QuickButtons, TheHeadlessStandInsPasteBackIsALineOfTheMainWindowsEventLog) {
  Main main;
  // Empties what earlier tests left in the queue, since an old log line would spoil the exact
  // comparison below.
  record(HANDLE).take();
  DesktopWith desktop(grab::stand_in(log_in_main));
  SpawnWith spawner(record_spawn);
  Quick card = ready_card();
  Tx tx;
  replace(card, tx);
  ASSERT_EQ(spawned_work.size(), 1u);
  spawned_work[0]();
  std::vector<std::string> logged;
  // Drains by hand because drain() drops the Tx, and the trace lines are kept in it.
  const vorn::app::Drained drained = record(HANDLE).drain([&](vorn::app::Update<App>& update) {
    Tx main_tx;
    const bool changed = update(main.app, main_tx);
    if (main_tx.trace_events) logged.insert(logged.end(), main_tx.trace_events->begin(), main_tx.trace_events->end());
    return changed;
  });
  // Only the size of the text is logged, not its content: "Hi there" is 8 bytes.
  EXPECT_EQ(logged, std::vector<std::string>{"quick paste-back to Mail, 8 bytes"});
  EXPECT_FALSE(drained.changed) << "a log line rebuilds nothing";
}

TEST(QuickStart, UntrustedShowsThePermissionCardUnderThePointer) {
  Main main;
  auto world = grab::fake::mail_with("Hello");
  // The false makes this desktop report that the permission is missing.
  DesktopWith desktop(std::make_shared<grab::fake::Desktop>(world, false));
  Quick card;
  drain(QUICK, card);
  // Starts out wrong on purpose: it turns false below only if start() asks the desktop again.
  main.app.trusted = true;
  main.app.store.settings.language = "zh";
  // Replaces the lookup of the pointer's display, so the place is the same on every machine. It is
  // a global and is cleared right after start().
  vorn::windows::pointer_display = [] { return std::optional<uint32_t>(3); };
  Tx tx;
  start(main.app, tx);
  vorn::windows::pointer_display = nullptr;
  EXPECT_FALSE(main.app.trusted);
  // A single drain is enough, because without the permission the card is queued before start()
  // returns.
  const vorn::app::Drained shown = drain(QUICK, card);
  EXPECT_EQ(card.state, State(state::NeedsPermission{}));
  // The card carries the number of the newest press, which is how later answers are matched to it.
  EXPECT_EQ(card.request, REQUESTS.load());
  EXPECT_TRUE(card.chinese);
  EXPECT_EQ(shown.window, vorn::app::WindowRequest::Show);
  ASSERT_TRUE(shown.place);
  // The place keeps both what was asked for, under the pointer, and what that came to at the
  // press, display 3.
  EXPECT_EQ(shown.place->requested, vorn::windows::ScreenChoice(vorn::windows::UnderPointer{}));
  EXPECT_EQ(shown.place->screen, vorn::windows::ScreenChoice(vorn::windows::OnDisplay{3}));
  EXPECT_EQ(shown.place->frame,
            std::optional<vorn::windows::Frame>(vorn::windows::Anchored{120, 0, vorn::windows::Align::Centre, false}));
}

TEST(QuickStart, AWorkerThatCannotStartShowsTheFailedCard) {
  Main main;
  DesktopWith desktop(std::make_shared<grab::fake::Desktop>(grab::fake::mail_with("Hello"), true));
  // The desktop is trusted and has a selection, so the refused worker is the only thing that can
  // fail.
  SpawnWith spawner(refuse_spawn);
  Quick card;
  drain(QUICK, card);
  Tx tx;
  start(main.app, tx);
  const vorn::app::Drained shown = drain(QUICK, card);
  // The user still gets a card for the press, with the general trouble, since no answer from the
  // service will ever arrive.
  EXPECT_EQ(card.state, State(state::Failed{api::Trouble::Other}));
  EXPECT_EQ(shown.window, vorn::app::WindowRequest::Show);
}

// A desktop that answers at once (the headless stand-in) is asked on the hot key's own thread:
// the card is queued, placed and shown before any worker runs, so a run on virtual time shows
// it at the frame of the press; only the service is asked on the worker.
TEST(QuickStart, ADesktopThatAnswersAtOnceShowsTheCardWithThePress) {
  Main main;
  DesktopWith desktop(grab::stand_in(nullptr));
  SpawnWith spawner(record_spawn);
  Quick card;
  drain(QUICK, card);
  Tx tx;
  start(main.app, tx);
  const vorn::app::Drained shown = drain(QUICK, card);
  EXPECT_EQ(card.state, State(state::Checking{}));
  EXPECT_TRUE(shown.place.has_value());
  EXPECT_EQ(shown.window, vorn::app::WindowRequest::Show);
  ASSERT_EQ(spawned_work.size(), 1u);
  // The service has not been asked yet: that call is in the recorded work, and running it by hand
  // makes exactly one.
  EXPECT_TRUE(main.fake->calls().empty());
  spawned_work[0]();
  EXPECT_EQ(main.fake->calls().size(), 1u);
}

TEST(QuickStart, NothingSelectedShowsTheNoSelectionCard) {
  Main main;
  // White space alone counts as no selection.
  auto world = grab::fake::mail_with(" \n ");
  DesktopWith desktop(std::make_shared<grab::fake::Desktop>(world, true));
  Quick card = ready_card();
  drain(QUICK, card);
  // The card comes with request 3, which could happen to equal the new press number and end the
  // wait early. Zero rules that out.
  card.request = 0;
  card.account = allowance(3);
  Tx tx;
  start(main.app, tx);
  // Read after start(), which gives the press its number.
  const uint64_t press = REQUESTS.load();
  ASSERT_TRUE(drain_until(card, main.app, [&] { return card.request == press; }));
  EXPECT_EQ(card.state, State(state::NoSelection{}));
  EXPECT_EQ(card.account, allowance(3));  // the old allowance line stays
  // With nothing to check, the service must not be called.
  EXPECT_TRUE(main.fake->calls().empty());
}

// Two presses overlap and their answers are let through one at a time. The older answer may change
// the allowance only; the newer one fills the card and, if the setting allows, the main window's
// store.
TEST(QuickStart, OnlyTheNewestPressLandsAndTheMainStoreKeepsIt) {
  for (bool keep : {true, false}) {
    SCOPED_TRACE(keep ? "keeps checks" : "keeps nothing");
    Main main;
    main.app.store.settings.keep_checks = keep;
    main.app.store.settings.voice = "why";
    DesktopWith desktop(std::make_shared<grab::fake::Desktop>(grab::fake::mail_with("  Hello there \n"), true));
    Quick card;
    drain(QUICK, card);
    // Holds the fake service's answers back, so both presses are waiting at the same time.
    main.fake->hold();
    main.fake->script(wrenly_test::reviewed("First answer", {}, allowance(9)));
    main.fake->script(wrenly_test::reviewed("Hi there", {}, allowance(8)));
    Tx tx;
    start(main.app, tx);
    // The second press must come after the first call has reached the service, or the two scripted
    // answers could go to the wrong presses.
    main.fake->wait_for_calls(1);
    start(main.app, tx);
    main.fake->wait_for_calls(2);
    const uint64_t second = REQUESTS.load();
    // Lets the first answer through; the second stays held until the next release.
    main.fake->release();
    ASSERT_TRUE(drain_until(card, main.app, [&] { return card.account == allowance(9); }));
    // The first press's answer came late: dropped, though its allowance is taken.
    EXPECT_EQ(card.request, second);
    // Still waiting for the second press: "First answer" must not appear in the card.
    EXPECT_EQ(card.state, State(state::Checking{}));
    main.fake->release();
    ASSERT_TRUE(drain_until(card, main.app, [&] { return main.app.account == allowance(8); }));
    const auto* ready = std::get_if<state::Ready>(&card.state);
    ASSERT_TRUE(ready);
    EXPECT_EQ(ready->check.result, "Hi there");
    EXPECT_EQ(ready->check.original, "Hello there");
    EXPECT_EQ(ready->check.voice, "why");
    // The service is sent the trimmed text, not the grab with its spaces and line end.
    EXPECT_EQ(main.fake->calls()[1].text, "Hello there");
    // The setting decides only what is stored. The card shows the result in both rounds.
    EXPECT_EQ(main.app.store.checks.size(), keep ? 1u : 0u);
    if (keep) {
      EXPECT_EQ(main.app.store.checks[0], ready->check);
    }
    EXPECT_TRUE(main.app.trusted);
  }
}

TEST(QuickTrust, TheMainWindowGainingFocusReadsThePermissionAgain) {
  DesktopWith desktop(std::make_shared<grab::fake::Desktop>(grab::fake::mail_with("Hi"), false));
  vorn::app::App<App> declared = declare(std::filesystem::path());
  ASSERT_TRUE(declared.on_focus);
  App model;
  // The installed desktop reports no permission, so this turns false only if the focus handler
  // really asks it.
  model.trusted = true;
  Tx tx;
  declared.on_focus(model, false, tx);
  EXPECT_TRUE(model.trusted);  // losing focus asks nothing
  declared.on_focus(model, true, tx);
  EXPECT_FALSE(model.trusted);
}

// Visits an element before its children, in order, so the readers below see the tree from the top
// down.
void card_walk(const vorn::el::El& el, const std::function<void(const vorn::el::El&)>& visit) {
  visit(el);
  for (const vorn::el::El& child : el.children_) card_walk(child, visit);
}

std::vector<std::string> card_texts(const vorn::el::El& root) {
  std::vector<std::string> out;
  card_walk(root, [&](const vorn::el::El& el) {
    if (el.text) out.push_back(el.text->content);
  });
  return out;
}

// Returns the first element with the key, or null. The pointer leads into the tree it was given,
// so that tree must outlive it.
const vorn::el::El* card_find(const vorn::el::El& root, std::string_view key) {
  const vorn::el::El* found = nullptr;
  card_walk(root, [&](const vorn::el::El& el) {
    if (!found && el.key_ == key) found = &el;
  });
  return found;
}

// Compares whole strings, so "40 LEFT" does not match "40 LEFT TODAY".
bool contains(const std::vector<std::string>& texts, std::string_view text) {
  return std::find(texts.begin(), texts.end(), text) != texts.end();
}

TEST(QuickCard, TextsCaptionsAndButtonsPerState) {
  store::Fix fix{"very like", "really like", "用 really", "Use \"really\"."};
  store::Check three = natural("I very like it", "I really like it.");
  // One fix is shown and the other two are only counted, hence "+ 2 more in Wrenly".
  three.fixes = {fix, fix, fix};
  // The original differs from the result only by its outer spaces, which must still read as
  // nothing to change.
  store::Check same = natural(" Fine as it is. ", "Fine as it is.");
  // This one has no fixes either, but its text did change, so the "Already natural" line would be
  // false.
  store::Check translated = natural("我好鍾意", "I really like it.");
  struct Case {
    const char* name;
    bool zh;
    Quick card;
    std::vector<std::string> shown;
    std::vector<std::string> absent;
    std::vector<std::string> buttons;
  };
  Quick nothing_zh;
  nothing_zh.account = api::Account{"free", 15, 3, true};
  Quick nameless;
  // With an empty name the card shows "Wrenly" in its place. The row's absent texts make sure that
  // no empty label is drawn and that no allowance is made up.
  nameless.begin(state::Checking{}, grab::Grab{"Hi", "", 1, 1}, 1, false);
  Quick ready_three = ready_card();
  ready_three.state = state::Ready{three};
  // The pro plan reads "40 LEFT", while the free one above speaks of what is left today.
  ready_three.account = api::Account{"pro", 100, 40, false};
  Quick ready_same = ready_card();
  ready_same.state = state::Ready{same};
  Quick ready_translated = ready_card();
  ready_translated.state = state::Ready{translated};
  const Case cases[] = {
      {"no selection in Chinese", true, nothing_zh,
       {"揀咗字先", "喺任何 app 揀咗你寫嘅字，再撳一次呢組鍵。", "喺 Wrenly 寫", "Alt+Shift+K", "Ctrl+O", "今日仲有 3 次"}, {}, {"quick-open"}},
      {"no name, no account", false, nameless, {"Wrenly", "Hi", "Checking", "Esc"}, {"", "0 LEFT TODAY"}, {}},
      {"three fixes", false, ready_three, {"+ 2 more in Wrenly", "Use \"really\".", "40 LEFT", "MAIL"},
       {"Already natural. Nothing to change."}, {"quick-open", "quick-copy", "quick-replace"}},
      {"nothing to change", false, ready_same, {"Already natural. Nothing to change."}, {}, {}},
      {"translated without fixes", false, ready_translated, {"I really like it."},
       {"Already natural. Nothing to change."}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Look look{false, c.zh};
    Quick model = c.card;
    model.chinese = c.zh;
    const vorn::el::El el = card(look, model);
    const std::vector<std::string> texts = card_texts(el);
    for (const std::string& t : c.shown) EXPECT_TRUE(contains(texts, t)) << t;
    for (const std::string& t : c.absent) EXPECT_FALSE(contains(texts, t)) << t;
    for (const std::string& key : c.buttons) {
      const vorn::el::El* button = card_find(el, key);
      // Stops the test on a missing button, since the next line reads through the pointer.
      ASSERT_NE(button, nullptr) << key;
      EXPECT_TRUE(button->handlers.present() && button->handlers->press) << key;
    }
    // The fix block belongs to the one row whose check has fixes.
    EXPECT_EQ(card_find(el, "quick-fix") != nullptr, std::string_view(c.name) == "three fixes");
  }
}

TEST(QuickCard, CheckingShowsFiveFlatLinesAndAtLeastATrickleOfProgress) {
  const Look look{};
  Quick model;
  // Nine lines in the grab: they are folded into one flowing text first, and the limit of five
  // applies to the lines as drawn.
  model.begin(state::Checking{}, grab::Grab{"one\ntwo\nthree\nfour\nfive\nsix\nseven\neight\nnine\n", "Mail", 1, 1}, 1,
              false);
  // No progress at all must still draw a bar 2% wide, so the card never looks stuck.
  model.progress = 0;
  const vorn::el::El el = card(look, model);
  const std::vector<std::string> texts = card_texts(el);
  ASSERT_TRUE(contains(texts, "one two three four five six seven eight nine"));
  card_walk(el, [](const vorn::el::El& e) {
    if (e.text && e.text->content.starts_with("one two")) {
      EXPECT_EQ(e.text->max_lines, 5u);
    }
  });
  bool bar_seen = false;
  card_walk(el, [&](const vorn::el::El& e) {
    const auto style = e.style.to_style();
    // The bar has no key to look for, so it is recognised as a childless element 3 points high
    // with a width in percent.
    if (e.children_.empty() && style.height == layout_engine::Dim::points(3) &&
        style.width.kind == layout_engine::DimKind::Percent) {
      bar_seen = true;
      EXPECT_NEAR(style.width.value, 0.02f, 1e-6);
    }
  });
  // Fails if no element matched, in which case the width was never checked.
  EXPECT_TRUE(bar_seen);
}

// A card made by scene() draws its buttons like a real one but gives them no press handler, so a
// click on the demonstration cannot paste, copy or open anything.
TEST(QuickCard, ADemonstrationCardHasNoPressHandlers) {
  const Look look{};
  for (Quick model : {Quick::scene(state::Ready{natural("a", "b")}, std::string("a"), "Mail"),
                      Quick::scene(state::NoSelection{}, std::nullopt, ""),
                      Quick::scene(state::NeedsPermission{}, std::nullopt, "")}) {
    const vorn::el::El el = card(look, model);
    int buttons = 0;
    card_walk(el, [&](const vorn::el::El& e) {
      if (e.role == std::string_view("button")) {
        ++buttons;
        EXPECT_FALSE(e.handlers.present() && e.handlers->press);
      }
    });
    // Makes sure that buttons were found; without any, the check inside the walk would never have
    // run.
    EXPECT_GE(buttons, 1);
  }
}

}  // namespace
}  // namespace wrenly_app::quick
