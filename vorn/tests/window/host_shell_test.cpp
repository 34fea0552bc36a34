// The window host's shell pass and drain over the memory shell: pop-up menus and file dialogs
// over the shown window, the cap on rounds of handlers that keep asking, a hidden window's
// polling, a window that fits its content built before it shows, when a window-frame request's
// motion starts, and the runtime's screen origin following the window's moves.
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "vorn/src/popup_menu/presenter.h"
#include "vorn/src/window/host/popup_hooks.h"
#include "vorn/tests/window/host_fixture.h"

namespace vorn::window {
namespace {

using namespace host_test;
using Kind = shell::WindowEvent::Kind;
using Heard = std::shared_ptr<std::vector<std::string>>;

// The desktop's pop-ups are the scripted stand-in while a test runs.
struct ScriptedDesktop {
  std::shared_ptr<popup_menu::ScriptedPopups> popups = std::make_shared<popup_menu::ScriptedPopups>();
  ScriptedDesktop() {
    host::popup_hooks::native = [p = popups](shell::Shell&, shell::WindowId, float, std::function<bool()>) { return p; };
  }
  ~ScriptedDesktop() { host::popup_hooks::native = nullptr; }
};

// Asks for a menu of "a" and "b" at a point; the callback says what it heard and runs `then`.
void ask_menu(el::tx::Tx& tx, Heard heard, void (*then)(el::tx::Tx&, Heard) = nullptr) {
  tx.popup_menu(popup_menu::PopupMenu::picker({{"a", "A"}, {"b", "B"}}, "a"), popup_menu::PopupAnchor::Point{12, 30},
                el::make_callback<void(states::States&, const std::optional<std::string>&, el::tx::Tx&)>(
                    [heard, then](states::States&, const std::optional<std::string>& pick, el::tx::Tx& t) {
                      heard->push_back(pick.value_or("(none)"));
                      if (then) then(t, heard);
                    }));
}

void ask(Fixture& f, std::function<void(el::tx::Tx&)> body) {
  f.handle->update([body = std::move(body)](Bars&, el::tx::Tx& tx) { body(tx); });
  f.host->user_event(f.loop, wake::App{0});
}

void draw_once(Fixture& f) {
  f.loop.now += std::chrono::milliseconds(20);
  f.host->about_to_wait(f.loop);
}

TEST(HostShell, PopUpMenusOpenOverTheShownWindowAndAnswerOnTheDrain) {
  ScriptedDesktop desktop;
  Fixture f;
  draw_once(f);
  auto heard = std::make_shared<std::vector<std::string>>();
  desktop.popups->script = {{"b"}};
  ask(f, [heard](el::tx::Tx& tx) { ask_menu(tx, heard); });
  ASSERT_EQ(desktop.popups->shown.size(), 0u) << "scheduled by the shell pass, shown after the turn";
  ASSERT_TRUE(desktop.popups->run_next());
  EXPECT_TRUE(heard->empty()) << "the pick waits for the drain";
  f.host->user_event(f.loop, wake::App{0});
  EXPECT_EQ(*heard, std::vector<std::string>{"b"});
  ASSERT_EQ(desktop.popups->shown.size(), 1u);
  EXPECT_EQ(desktop.popups->shown[0].location, (std::array<float, 2>{12, 30}));

  // Hiding dismisses a menu still open; one asked while hidden is dismissed by the next pass.
  ask(f, [heard](el::tx::Tx& tx) { ask_menu(tx, heard); });
  ASSERT_TRUE(desktop.popups->open_next());
  f.host->window_event(f.loop, f.host->window()->id, {.kind = Kind::CloseRequested});
  EXPECT_EQ(*heard, (std::vector<std::string>{"b", "(none)"}));
  Fixture hidden(true, true);
  hidden.host->window_event(hidden.loop, hidden.host->window()->id, {.kind = Kind::CloseRequested});
  ask(hidden, [heard](el::tx::Tx& tx) { ask_menu(tx, heard); });
  EXPECT_EQ(*heard, (std::vector<std::string>{"b", "(none)", "(none)"}));
  EXPECT_EQ(desktop.popups->shown.size(), 2u) << "nothing shown over a hidden window";
}

// Without a desktop pop-up a menu is dismissed at once rather than left waiting for ever.
TEST(HostShell, WithoutADesktopPopUpAMenuIsDismissed) {
  Fixture f;
  draw_once(f);
  auto heard = std::make_shared<std::vector<std::string>>();
  ask(f, [heard](el::tx::Tx& tx) { ask_menu(tx, heard); });
  EXPECT_EQ(*heard, std::vector<std::string>{"(none)"});
  EXPECT_TRUE(f.host->runtime()->turn.latched.popups.empty());
}

TEST(HostShell, AFileDialogIsAnsweredInTheNextFrameThatNoNativeDialogExists) {
  Fixture f;
  draw_once(f);
  auto heard = std::make_shared<std::vector<std::string>>();
  ask(f, [heard](el::tx::Tx& tx) {
    el::tx::FileDialogRequest request;
    request.kind = el::tx::FileDialogKind::Folder;
    request.answer = [heard](states::States&, const file_dialog::FileDialogResult& answer, el::tx::Tx&) {
      heard->push_back(answer ? answer->value_or("cancel") : "error: " + answer.error().message);
    };
    tx.file_dialogs.push_back(el::tx::FileDialogCall::make(std::move(request)));
  });
  EXPECT_TRUE(heard->empty()) << "answered in a frame, not inside the pass";
  EXPECT_FALSE(f.host->runtime()->turn.latched.file_dialog) << "no longer pending";
  draw_once(f);
  EXPECT_EQ(*heard, std::vector<std::string>{"error: file dialogs need Vorn's native-file-dialog feature"});
}

// A callback that asks for a minimize and its menu again each time it is dismissed keeps the
// shell pass going: it stops after eight rounds, and the host goes on.
TEST(HostShell, HandlersThatKeepAskingStopTheShellPassAfterEightRounds) {
  ScriptedDesktop desktop;
  desktop.popups->refuse = true;
  Fixture f;
  draw_once(f);
  auto heard = std::make_shared<std::vector<std::string>>();
  static void (*again)(el::tx::Tx&, Heard) = [](el::tx::Tx& t, Heard h) {
    t.minimize = true;
    ask_menu(t, std::move(h), again);
  };
  ask(f, [heard](el::tx::Tx& tx) { ask_menu(tx, heard, again); });
  EXPECT_EQ(f.host->last_shell_passes(), host::kShellPasses);
  EXPECT_EQ(heard->size(), size_t(host::kShellPasses) * popup_menu::Presenter::kMaxDismissals);
  EXPECT_TRUE(f.window()->minimized);
  f.host->terminate(f.loop);
  EXPECT_TRUE(f.host->runtime()->turn.latched.popups.empty()) << "the rest go with the window";
}

// A window that hides on close tells its model of the close, once: closing it again while hidden
// does nothing more.
TEST(HostShell, ClosingAWindowThatHidesOnCloseTellsTheModelOnce) {
  auto closes = std::make_shared<int>(0);
  Fixture f(true, true, false, {}, [closes](app::App<Bars>& app) {
    app.on_close = [closes](Bars&, el::tx::Tx&) { ++*closes; };
  });
  draw_once(f);
  const shell::WindowId id = f.host->window()->id;
  f.host->window_event(f.loop, id, {.kind = Kind::CloseRequested});
  f.host->window_event(f.loop, id, {.kind = Kind::CloseRequested});
  EXPECT_EQ(*closes, 1);
  EXPECT_FALSE(f.window()->visible);
  EXPECT_FALSE(f.host->finished());
}

// A hidden window draws no frames: its model's poll runs on the wakes that bring it something.
TEST(HostShell, AHiddenWindowPollsOnWakesThatBringSomething) {
  auto polls = std::make_shared<int>(0);
  Fixture f(true, true, false, {}, [polls](app::App<Bars>& app) {
    app.spec.poll = [polls](Bars&, el::tx::Tx&, double) {
      ++*polls;
      return false;
    };
  });
  draw_once(f);
  f.host->window_event(f.loop, f.host->window()->id, {.kind = Kind::CloseRequested});
  const int before = *polls;
  f.handle->update([](Bars& b, el::tx::Tx&) { b.bars = 2; });
  f.host->user_event(f.loop, wake::App{0});
  EXPECT_EQ(*polls, before + 1) << "an update woke it";
  f.handle->update_if([](Bars&, el::tx::Tx&) { return false; });
  f.host->user_event(f.loop, wake::App{0});
  EXPECT_EQ(*polls, before + 1) << "a quiet drain does not poll";
  f.host->apply_pending(f.loop);
  EXPECT_EQ(*polls, before + 1) << "nor does a drain that was not a wake";
}

// A window that fits its content runs what waited while it was hidden before it shows, and opens
// at the size that asks for; any other window shows first and then moves there.
TEST(HostShell, AWindowThatFitsItsContentIsBuiltAndSizedBeforeItShows) {
  const shell::WindowEvent key{.kind = Kind::KeyboardInput, .pressed = true, .key = "a", .key_without_modifiers = "a",
                               .code = "KeyA", .text = "a"};
  for (const bool fits : {true, false}) {
    Fixture f(true, true, false, {}, [fits](app::App<Bars>& app) {
      app.fit_height = fits;
      app.spec.on_key = [](Bars&, const edit::keys::KeyEvent&, el::tx::Tx& tx) {
        tx.window_frame = el::tx::WindowFrameRequest{{{600, 450}}, true, false};
        return true;
      };
    });
    f.vshell->set_monitors(kOneScreen);
    draw_once(f);
    f.host->window_event(f.loop, f.host->window()->id, {.kind = Kind::CloseRequested});
    f.host->handle(key, f.loop.now);  // its handler asks for a new size
    f.handle->show();
    f.host->user_event(f.loop, wake::App{0});
    ASSERT_TRUE(f.window()->visible);
    if (fits) {
      EXPECT_EQ(window_frame(*f.window())[2], 600) << "opened at the size its content asked for";
      EXPECT_EQ(window_frame(*f.window())[3], 450);
      EXPECT_FALSE(f.host->frame_animating());
    } else {
      EXPECT_EQ(f.window()->width, 200u) << "shown at its old size";
      draw_once(f);
      EXPECT_TRUE(f.host->frame_animating()) << "and moving to the new one";
    }
  }
}

// A request a frame's handler makes while the window's frame is still starts its motion at that
// frame's time, whatever the content does; one made while the frame moves starts half a refresh
// back.
TEST(HostShell, AFrameRequestMadeAtRestStartsAtItsFrame) {
  auto width = std::make_shared<float>(600);
  Fixture f(true, false, false, {}, [width](app::App<Bars>& app) {
    app.spec.on_key = [width](Bars&, const edit::keys::KeyEvent&, el::tx::Tx& tx) {
      tx.window_frame = el::tx::WindowFrameRequest{{{*width, 450}}, true, false};
      return true;
    };
  });
  f.vshell->set_monitors(kOneScreen);
  const shell::Instant origin = f.loop.now;
  f.host->about_to_wait(f.loop);
  f.handle->update([](Bars& b, el::tx::Tx&) { b.grown = true; });  // content in motion
  f.host->user_event(f.loop, wake::App{0});
  const shell::WindowEvent key{.kind = Kind::KeyboardInput, .pressed = true, .key = "a", .key_without_modifiers = "a",
                               .code = "KeyA", .text = "a"};
  const auto t_of = [&] { return std::chrono::duration<double>(f.loop.now - origin).count(); };
  f.host->handle(key, f.loop.now);
  draw_once(f);
  ASSERT_TRUE(f.host->frame_anim());
  EXPECT_DOUBLE_EQ(f.host->frame_anim()->start, t_of()) << "started at rest";

  *width = 700;
  f.host->handle(key, f.loop.now);
  draw_once(f);
  ASSERT_TRUE(f.host->frame_anim());
  EXPECT_NEAR(f.host->frame_anim()->start, t_of() - 1.0 / 120, 1e-9) << "the frame was moving";
}

// Whoever moves the window, the runtime's screen coordinates follow it.
TEST(HostShell, TheRuntimesScreenOriginFollowsTheWindowsMoves) {
  Fixture f;
  draw_once(f);
  const shell::WindowId id = f.host->window()->id;
  f.vshell->set_outer_position(id, 300, 120);  // as the window manager would
  std::vector<shell::ShellEvent> events;
  f.vshell->pump(events, f.loop.now);
  ASSERT_FALSE(events.empty());
  for (const shell::ShellEvent& e : events) f.host->window_event(f.loop, id, e.event);
  EXPECT_EQ(f.host->runtime()->window_origin, (std::array<float, 2>{300, 120}));
}

}  // namespace
}  // namespace vorn::window
