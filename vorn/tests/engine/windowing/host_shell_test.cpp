// The window host's shell pass and drain over the memory shell: pop-up menus and file dialogs
// over the shown window, the cap on rounds of handlers that keep asking, a hidden window's
// polling, a window that fits its content built before it shows, opened at its content's height
// and following it, when a window-frame request's motion starts, the runtime's screen origin
// following the window's moves, and what a hide lets go of (held keys, secure entry); typed keys
// with their physical keys, the Fn key's monitor, the window manager's frame and click-through.
#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "sys/keyboard/keyboard.h"
#include "vorn/src/view/el/input_spec.h"
#include "vorn/src/window/popup_menu/presenter.h"
#include "vorn/tests/engine/windowing/host_fixture.h"

namespace vorn::window {
namespace {

using namespace host_test;
using Kind = shell::WindowEvent::Kind;
using Heard = std::shared_ptr<std::vector<std::string>>;

// A desktop whose pop-ups are the scripted stand-in.
struct ScriptedDesktop {
  std::shared_ptr<popup_menu::ScriptedPopups> popups = std::make_shared<popup_menu::ScriptedPopups>();
  Services services() const {
    Services s;
    s.popups = [p = popups](shell::Shell&, shell::WindowId, float, std::function<bool()>) { return p; };
    return s;
  }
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
  Fixture f(desktop.services());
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

// A window not on screen shows no file dialog: its requests are refused before the loop sleeps,
// and like a key typed to it, the answer is handled then although no frame is drawn.
TEST(HostShell, InputForAWindowNotOnScreenIsHandledBeforeTheLoopSleeps) {
  auto heard = std::make_shared<std::vector<std::string>>();
  Fixture f(false, false, false, {}, [heard](app::App<Bars>& app) {
    app.spec.on_key = [heard](Bars&, const edit::keys::KeyEvent&, el::tx::Tx&) {
      heard->push_back("key");
      return true;
    };
  });
  ASSERT_FALSE(f.host->window());
  ask(f, [heard](el::tx::Tx& tx) {
    el::tx::FileDialogRequest request;
    request.answer = [heard](states::States&, const file_dialog::FileDialogResult& answer, el::tx::Tx&) {
      heard->push_back(answer ? "answered" : answer.error().message);
    };
    tx.file_dialogs.push_back(el::tx::FileDialogCall::make(std::move(request)));
  });
  f.host->handle({.kind = Kind::KeyboardInput, .pressed = true, .key = "a", .key_without_modifiers = "a", .code = "KeyA"},
                 f.loop.now);
  f.host->about_to_wait(f.loop);
  EXPECT_EQ(*heard, (std::vector<std::string>{"key", "cannot open a file dialog while the window is hidden"}));
  EXPECT_TRUE(f.host->runtime()->frame_input.actions.empty());
}

// A callback that asks for a minimize and its menu again each time it is dismissed keeps the
// shell pass going: it stops after eight rounds, and the host goes on.
TEST(HostShell, HandlersThatKeepAskingStopTheShellPassAfterEightRounds) {
  ScriptedDesktop desktop;
  desktop.popups->refuse = true;
  Fixture f(desktop.services());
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
  EXPECT_EQ(f.host->runtime()->reports.window_origin, (std::array<float, 2>{300, 120}));
}

// A window that fits its content opens as tall as its content (one 20-point bar) at its width,
// kept within its bounds; without a minimum of its own it may be 420 wide and as short as that.
TEST(HostShell, AWindowThatFitsItsContentOpensAtItsContentsHeight) {
  using Size = std::array<float, 2>;
  struct Case {
    const char* name;
    std::optional<Size> min, max;
    std::vector<std::string> options;
    std::array<uint32_t, 2> opened;
  };
  const float nan = std::nanf("");
  for (const Case& c : std::vector<Case>{{"no bounds", {}, {}, {}, {420, 20}},
                                         {"a minimum", Size{100, 50}, {}, {}, {200, 50}},
                                         {"a maximum below the default minimum", {}, Size{300, 10}, {}, {300, 10}},
                                         {"bounds that are not numbers", Size{nan, nan}, Size{nan, nan}, {}, {200, 20}},
                                         {"the options' width", Size{100, 0}, {}, {"--size", "250x300"}, {250, 20}}}) {
    SCOPED_TRACE(c.name);
    Fixture f(true, false, false, c.options, [&c](app::App<Bars>& app) {
      app.fit_height = true;
      app.options.min_size = c.min;
      app.options.max_size = c.max;
    });
    ASSERT_TRUE(f.window());
    EXPECT_EQ(f.window()->width, c.opened[0]);
    EXPECT_EQ(f.window()->height, c.opened[1]);
    EXPECT_EQ(f.host->runtime()->window.viewport, (Size{float(c.opened[0]), float(c.opened[1])}));
  }
}

// New content asks for its height and the window follows: in a motion, or at once for a commit
// that jumps; a window that does not fit its content keeps its size.
TEST(HostShell, AWindowThatFitsItsContentFollowsItsHeight) {
  for (const bool fits : {true, false}) {
    for (const bool snap : {false, true}) {
      SCOPED_TRACE(std::string(fits ? "fits" : "fixed") + (snap ? ", snapped" : ", animated"));
      Fixture f(true, false, false, {}, [fits](app::App<Bars>& app) {
        app.fit_height = fits;
        // One bar, 20 points for each of the model's bars.
        app.spec.view = [](const Bars& m, runtime::cx::Cx&) {
          return el::group().w_full().child(el::group().w(20).h(20.0f * float(m.bars)));
        };
      });
      f.vshell->set_monitors(kOneScreen);
      draw_once(f);
      const uint32_t before = f.window()->height;
      f.handle->update([snap](Bars& b, el::tx::Tx& tx) {
        b.bars = 3;
        tx.snap = snap;
      });
      f.host->user_event(f.loop, wake::App{0});
      draw_once(f);
      draw_once(f);
      if (fits && !snap) {
        EXPECT_TRUE(f.host->frame_animating()) << "on its way";
        EXPECT_LT(f.window()->height, 60u);
      }
      turn_frames(f, 40);
      EXPECT_EQ(f.window()->height, fits ? 60u : before);
    }
  }
}

// A key's release reaches the runtime: the keys it counts as held go back to none.
TEST(HostShell, KeyReleasesReachTheRuntime) {
  Fixture f;
  draw_once(f);
  shell::WindowEvent key{.kind = Kind::KeyboardInput, .pressed = true, .key = "a", .key_without_modifiers = "a",
                         .code = "KeyA", .text = "a"};
  f.host->handle(key, f.loop.now);
  draw_once(f);
  EXPECT_EQ(f.host->runtime()->keys.keys_down, 1u);
  key.pressed = false;
  f.host->handle(key, f.loop.now);
  draw_once(f);
  EXPECT_EQ(f.host->runtime()->keys.keys_down, 0u);
}

// Secure entry that records what it was told.
struct CountingSecureEntry final : sys::keyboard::SecureEventApi {
  std::shared_ptr<std::array<int, 2>> calls;  // enables, disables
  explicit CountingSecureEntry(std::shared_ptr<std::array<int, 2>> c) : calls(std::move(c)) {}
  bool enable() override { return ++(*calls)[0], true; }
  void disable() override { ++(*calls)[1]; }
};

// Secure entry is on while the focused window's focused input is a password field; hiding the
// window turns it off and lets go of the modifiers still held, which the handlers hear once.
TEST(HostShell, HidingLetsGoOfHeldModifiersAndSecureEntry) {
  Fixture f(true, true);
  auto calls = std::make_shared<std::array<int, 2>>();
  f.host->use_secure_entry(std::make_unique<CountingSecureEntry>(calls));
  draw_once(f);
  runtime::Runtime& rt = *f.host->runtime();
  el::InputSpec password;
  password.flags[0] = 1;  // concealed entry
  rt.tree.input_specs["password"] = el::Owned<el::InputSpec>::make(std::move(password));
  rt.focus.path = "password";
  const shell::WindowId id = f.host->window()->id;
  f.host->window_event(f.loop, id, {.kind = Kind::Focused, .focused = true});
  EXPECT_TRUE(f.host->secure_entry());
  f.host->window_event(f.loop, id, {.kind = Kind::ModifiersChanged, .modifiers = shell::kModShift});
  EXPECT_EQ(f.host->modifiers(), shell::kModShift);
  EXPECT_TRUE(rt.physical.modifiers.shift);

  rt.frame_input.actions.entries.clear();
  f.host->window_event(f.loop, id, {.kind = Kind::CloseRequested});  // hides on close
  ASSERT_FALSE(f.window()->visible);
  EXPECT_FALSE(f.host->secure_entry());
  EXPECT_EQ(*calls, (std::array<int, 2>{1, 1}));
  EXPECT_EQ(f.host->modifiers(), 0u);
  EXPECT_FALSE(rt.physical.modifiers.shift);
  const auto lost = [&] {
    return std::count_if(rt.frame_input.actions.entries.begin(), rt.frame_input.actions.entries.end(), [](const auto& entry) {
      const auto* physical = std::get_if<runtime::action::Physical>(&entry.action);
      return physical && std::holds_alternative<input::physical_input::Lost>(physical->input);
    });
  };
  EXPECT_EQ(lost(), 1);
  f.host->window_event(f.loop, id, {.kind = Kind::Focused, .focused = false});
  EXPECT_EQ(lost(), 1) << "the focus loss after the hide releases nothing more";
}

// A window whose one element hears raw keys ("code" for a press, "code up" for a release) and
// then the keys routed to it ("key" and the text); neither takes what it hears.
struct RawKeys {
  Heard heard = std::make_shared<std::vector<std::string>>();
  std::unique_ptr<Fixture> f;
  explicit RawKeys(const std::function<void(shell::VirtualShell&)>& prepare = {}, bool hide_on_close = false) {
    f = std::make_unique<Fixture>(true, hide_on_close, false, std::vector<std::string>{}, [h = heard](app::App<Bars>& app) {
      app.spec.view = [h](const Bars&, runtime::cx::Cx&) {
        el::El field = el::group().key("field").focusable(true).w(20).h(20).on_key<Bars>(
            [h](Bars&, const edit::keys::KeyEvent& k, el::tx::Tx&) {
              const auto* text = std::get_if<edit::keys::key::Text>(&k.key);
              h->push_back("key " + (text ? std::string(text->text.view()) : edit::keys::describe(k.key)));
              return false;
            });
        field.handlers.deref_mut().physical_key =
            el::make_callback<bool(states::States&, input::physical_input::PhysicalInput, el::tx::Tx&)>(
                [h](states::States&, input::physical_input::PhysicalInput in, el::tx::Tx&) {
                  if (const auto* k = std::get_if<input::physical_input::KeyChange>(&in)) {
                    h->push_back(std::to_string(k->code) + (k->pressed ? "" : " up"));
                  }
                  return false;
                });
        return el::group().w_full().h_full().child(std::move(field));
      };
    }, prepare);
    draw_once(*f);
    runtime::Runtime& rt = *f->host->runtime();
    for (const runtime::types::Node& n : rt.tree.nodes) {
      if (n.handlers.present() && n.handlers->physical_key) rt.focus.path = n.path;
    }
  }
  void key(std::string key, std::string code, bool pressed, uint32_t mods = 0, bool synthetic = false) {
    const std::string base = key == "A" ? "a" : key;
    f->host->handle({.kind = Kind::KeyboardInput, .pressed = pressed, .key = key, .key_without_modifiers = base,
                     .code = std::move(code), .modifiers = mods, .synthetic = synthetic},
                    f->loop.now);
  }
};

// A typed key reaches the focused element's raw-key handler with its physical key, press and
// release, before the element's key handlers see the key; a modifier key reaches only the raw
// handler, a key the numbering lacks only the key handlers, and a key another client sent nothing.
TEST(HostShell, TypedKeysReachRawKeyHandlersWithTheirPhysicalKeys) {
  RawKeys w;
  ASSERT_TRUE(w.f->host->runtime()->focus.path);
  w.key("a", "KeyA", true);
  draw_once(*w.f);
  w.key("a", "KeyA", false);
  w.key("Shift", "ShiftLeft", true, shell::kModShift);
  w.key("A", "KeyA", true, shell::kModShift);
  draw_once(*w.f);
  w.key("b", "Unidentified", true);
  w.key("c", "KeyC", true, 0, true);
  draw_once(*w.f);
  EXPECT_EQ(*w.heard, (std::vector<std::string>{"0", "key a", "0 up", "88", "0", "key A", "key b"}));
  EXPECT_EQ(w.f->host->runtime()->keys.keys_down, 2u) << "A and b are held";
}

// A key-flag monitor whose record the test writes, as the platform's would.
struct RecordingMonitor final : sys::keyboard::KeyFlagMonitor {
  std::shared_ptr<std::vector<bool>> record;
  explicit RecordingMonitor(std::shared_ptr<std::vector<bool>> r) : record(std::move(r)) {}
  std::vector<bool> take() override { return std::exchange(*record, {}); }
};

// The Fn key's changes the window's monitor recorded reach the runtime in order as physical Fn
// presses and releases before the loop waits, and as the window hides; without a monitor there
// is nothing to take.
TEST(HostShell, TheFnKeysChangesReachTheRuntimeBeforeTheLoopWaits) {
  auto record = std::make_shared<std::vector<bool>>();
  RawKeys w([record](shell::VirtualShell& vs) {
    vs.key_flag_monitors = [record](shell::WindowId) { return std::make_unique<RecordingMonitor>(record); };
  }, true);
  const std::string fn = std::to_string(input::physical_input::code::kFn);
  *record = {true, false};
  draw_once(*w.f);
  EXPECT_EQ(*w.heard, (std::vector<std::string>{fn, fn + " up"}));
  EXPECT_TRUE(record->empty());

  *record = {true};
  runtime::Runtime& rt = *w.f->host->runtime();
  w.f->host->window_event(w.f->loop, w.f->host->window()->id, {.kind = Kind::CloseRequested});  // hides
  ASSERT_FALSE(w.f->window()->visible);
  std::vector<std::string> queued;
  for (const auto& entry : rt.frame_input.actions.entries) {
    const auto* physical = std::get_if<runtime::action::Physical>(&entry.action);
    if (!physical) continue;
    const auto* k = std::get_if<input::physical_input::KeyChange>(&physical->input);
    queued.push_back(k ? std::to_string(k->code) + (k->pressed ? "" : " up") : "lost");
  }
  EXPECT_EQ(queued, (std::vector<std::string>{fn, "lost"})) << "the Fn press, then every key let go";

  RawKeys plain;
  plain.f->host->fn_key();
  EXPECT_TRUE(plain.f->host->runtime()->frame_input.actions.empty());
}

// With a window manager's frame around the window, the window's frame counts it: a frame request
// sizes the content and places the frame, and the runtime's screen origin is the content's.
TEST(HostShell, TheWindowManagersFrameCountsInTheWindowsGeometry) {
  Fixture f;
  f.vshell->set_monitors(kOneScreen);
  draw_once(f);
  const shell::WindowId id = f.host->window()->id;
  f.vshell->set_frame_extents(id, {.left = 4, .right = 6, .top = 30, .bottom = 10});
  f.vshell->set_outer_position(id, 300, 120);
  std::vector<shell::ShellEvent> events;
  f.vshell->pump(events, f.loop.now);
  for (const shell::ShellEvent& e : events) f.host->window_event(f.loop, id, e.event);
  runtime::Runtime& rt = *f.host->runtime();
  EXPECT_EQ(rt.reports.window_origin, (std::array<float, 2>{304, 150}));

  rt.turn.latched.window_frame = runtime::frame::FrameRequest{std::array<float, 2>{600, 450}, std::nullopt, false, true};
  f.host->take_frame_request(false, 0);
  // The 610 by 490 frame sits centred across the screen, a quarter of the free height down.
  EXPECT_EQ(window_frame(*f.window()), (std::array<int32_t, 4>{655, 147, 600, 450}));
  EXPECT_EQ(rt.window.viewport, (std::array<float, 2>{600, 450}));
  EXPECT_EQ(rt.reports.window_origin, (std::array<float, 2>{659, 177}));
}

// A click-through window lets clicks reach what lies below it from the start.
TEST(HostShell, AClickThroughWindowIsMadeSo) {
  for (const bool through : {false, true}) {
    Fixture f(true, false, false, {}, [through](app::App<Bars>& app) { app.options.click_through = through; });
    ASSERT_TRUE(f.window());
    EXPECT_EQ(f.window()->click_through, through);
  }
}

}  // namespace
}  // namespace vorn::window
