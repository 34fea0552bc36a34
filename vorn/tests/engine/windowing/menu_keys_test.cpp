// A window host's place on the desktop: key presses meet the menu bar before the window routes
// them (shell keys as key equivalents, Control as Command; declared chords run their item once, or
// reach a focused element first when the item defers its key; typed through XTEST into a real X11
// window too); the server's screens and pointer in the native records; the cursor the runtime
// wants while the pointer is in the window; the application icon; a panel's window; reopen's
// activation.
#include "vorn/src/host/window_host/menu_keys.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "sys/native_ui/native_ui.h"
#include "sys/vblank/vblank.h"
#include "sys/window_shell/virtual_shell.h"
#include "sys/window_shell/x11/shell.h"
#include "sys/window_shell/x11/xtest.h"
#include "vorn/src/engine/native_menu/standard_native.h"
#include "vorn/src/host/window_host/host.h"
#include "vorn/src/host/window_host/native_screens.h"
#include "vorn/src/engine/windowing/key_mapping.h"
#include "vorn/src/engine/windowing/window_icon.h"
#include "vorn/tests/engine/windowing/x11_server.h"

namespace vorn::window {
namespace {

namespace shell = sys::window_shell;
namespace ui = sys::native_ui;

// Each test starts with a native window server and standard menus of its own.
class MenuKeys : public testing::Test {
 protected:
  void SetUp() override {
    ui::reset();
    native_menu::standard_native::reset_for_tests();
  }
};

shell::WindowEvent shell_key(std::string key, std::string base, uint32_t modifiers, bool pressed = true) {
  shell::WindowEvent e;
  e.kind = shell::WindowEvent::Kind::KeyboardInput;
  e.key = std::move(key);
  e.key_without_modifiers = std::move(base);
  e.modifiers = modifiers;
  e.pressed = pressed;
  return e;
}

TEST_F(MenuKeys, ShellKeysReadAsKeyEquivalents) {
  struct Case {
    const char* key;
    const char* base;
    uint32_t modifiers;
    std::optional<ui::KeyEvent> want;
  };
  const Case cases[] = {
      {"n", "n", shell::kModControl, ui::KeyEvent{true, "n", "n", ui::kCommandMask, 0, 7}},
      {"Z", "z", shell::kModControl | shell::kModShift,
       ui::KeyEvent{true, "Z", "z", ui::kCommandMask | ui::kShiftMask, 0, 7}},
      {",", ",", shell::kModAlt | shell::kModControl,
       ui::KeyEvent{true, ",", ",", ui::kCommandMask | ui::kOptionMask, 0, 7}},
      {"Enter", "Enter", shell::kModControl, ui::KeyEvent{true, "\r", "\r", ui::kCommandMask, 0, 7}},
      {"F5", "F5", 0, ui::KeyEvent{true, "\xEF\x9C\x88", "\xEF\x9C\x88", 0, 0, 7}},  // U+F708
      {"ArrowLeft", "ArrowLeft", shell::kModControl, ui::KeyEvent{true, "\xEF\x9C\x82", "\xEF\x9C\x82", ui::kCommandMask, 0, 7}},
      {" ", " ", shell::kModControl, ui::KeyEvent{true, " ", " ", ui::kCommandMask, 0, 7}},
      {"Shift", "Shift", shell::kModShift, std::nullopt},
      {"Dead", "Dead", 0, std::nullopt},
      {"F25", "F25", 0, std::nullopt},
  };
  for (const Case& c : cases) {
    const auto got = host::native_key_event(shell_key(c.key, c.base, c.modifiers), 7);
    ASSERT_EQ(got.has_value(), c.want.has_value()) << c.key;
    if (!got) continue;
    EXPECT_EQ(got->characters, c.want->characters) << c.key;
    EXPECT_EQ(got->characters_ignoring_modifiers, c.want->characters_ignoring_modifiers) << c.key;
    EXPECT_EQ(got->modifiers, c.want->modifiers) << c.key;
    EXPECT_EQ(got->window_number, 7) << c.key;
    // The key the bar sends back into the window is the one typed.
    const auto back = host::key_of_native(*got);
    const auto typed = keys::map_key_event({keys::logical_key(c.key), keys::logical_key(c.base)}, c.modifiers);
    ASSERT_TRUE(back && typed) << c.key;
    EXPECT_EQ(*back, *typed) << c.key;
  }
}

struct Counts {
  int picked = 0;       // the menu item ran
  int window_keys = 0;  // the window's key handler took the chord
};

struct Chords {
  std::shared_ptr<Counts> counts;
  bool take = false;  // the window's key handler takes Command-N
  uint8_t cursor = el::Cursor::kArrow;
};

struct ChordOptions {
  bool defer = false, take = false, panel = false, menu = true, hide_on_close = false;
  uint8_t cursor = el::Cursor::kArrow;
};

class MenuKeysProxy final : public EventLoopProxy {
 public:
  bool send_event(WakeEvent) override { return true; }
};

// A window host of a model that declares "New" on Command-N (deferring its key or not), its
// whole window asking for one cursor.
struct ChordHost {
  std::shared_ptr<shell::VirtualShell> vshell = std::make_shared<shell::VirtualShell>();
  shell::Core loop;
  std::shared_ptr<Counts> counts = std::make_shared<Counts>();
  std::optional<app::AppHandle<Chords>> handle;
  std::unique_ptr<host::HostCore> host;

  // On `on` (a real server) when given, else on a memory shell of its own.
  std::shared_ptr<shell::Shell> on;

  explicit ChordHost(ChordOptions o, std::shared_ptr<shell::Shell> server = nullptr) : on(std::move(server)) {
    vblank::set_tick_thread(false);
    app::AppSpec<Chords> spec;
    spec.title = "Chords";
    spec.init = [counts = counts, o] { return Chords{counts, o.take, o.cursor}; };
    spec.view = [](const Chords& m, runtime::cx::Cx&) {
      el::Cursor cursor;
      cursor.kind = m.cursor;
      el::El root = el::group().w_full().h_full().cursor(cursor).on_press<Chords>([](Chords&) {});
      root.visual.fill = color::Color{0.1f, 0.1f, 0.12f, 1};
      return root;
    };
    spec.on_key = [](Chords& m, const edit::keys::KeyEvent& k, el::tx::Tx&) {
      if (!m.take || !k.cmd || k.edit_command() != U'n') return false;
      ++m.counts->window_keys;
      return true;
    };
    spec.size = {120, 80};
    app::App<Chords> application(std::move(spec));
    native_menu::MenuItem<Chords> item("new", "New", [](Chords& m, el::tx::Tx&) { ++m.counts->picked; });
    item = std::move(item).menu("File").with_key(*shortcuts::parse::Shortcut::from_str("cmd+n"));
    item.defer_key = o.defer;
    if (o.menu) application.menu_item(std::move(item));
    application.panel = o.panel;
    application.hide_on_close = o.hide_on_close;
    handle.emplace(application.handle());
    host::install<Chords>();
    windows::StartContext context{std::make_shared<MenuKeysProxy>(), nullptr, 0, false, true};
    auto args = tooling::args::Args::parse_split({"--scale", "1"}).first;
    auto started = app::window_start<Chords>(app::WindowSpec<Chords>::from_app("main", std::move(application)),
                                            handle::WindowHandle("main"), true, args, context);
    host.reset(static_cast<host::HostCore*>(started.release()));
    loop.shell = on ? on.get() : vshell.get();
    host->resumed(loop);
    host->about_to_wait(loop);
  }
  ~ChordHost() {
    host.reset();
    vblank::set_tick_thread(true);
  }
  ChordHost(const ChordHost&) = delete;
  ChordHost& operator=(const ChordHost&) = delete;

  const shell::VirtualShell::Window& window() const { return *vshell->window(host->window()->id); }
  // One turn on the real server: its events into the host, then the model's queue and a frame.
  void pump() {
    std::vector<shell::ShellEvent> events;
    on->pump(events, shell::Clock::now() + std::chrono::milliseconds(20));
    for (const shell::ShellEvent& e : events) {
      if (host->owns(e.window)) host->handle(e.event, loop.now);
    }
    host->user_event(loop, wake::App{0});
    host->about_to_wait(loop);
  }
  void type(const shell::WindowEvent& e) {
    host->handle(e, loop.now);
    host->user_event(loop, wake::App{0});
    loop.now += std::chrono::milliseconds(20);
    host->about_to_wait(loop);
    host->user_event(loop, wake::App{0});
    host->about_to_wait(loop);
  }
};

TEST_F(MenuKeys, ADeclaredChordRunsItsItemOnceOrReachesTheFocusedElementFirst) {
  struct Case {
    bool defer, take;
    int picked, window_keys;
  };
  // The bar goes first: without deferring, the item runs even when the window would take the
  // key; a deferring item lets the window take it and runs only when nothing did.
  const Case cases[] = {{false, false, 1, 0}, {false, true, 1, 0}, {true, true, 0, 1}, {true, false, 1, 0}};
  for (const Case& c : cases) {
    ChordHost f({c.defer, c.take});
    f.type(shell_key("n", "n", shell::kModControl));
    f.type(shell_key("n", "n", shell::kModControl, false));
    EXPECT_EQ(f.counts->picked, c.picked) << c.defer << c.take;
    EXPECT_EQ(f.counts->window_keys, c.window_keys) << c.defer << c.take;
    // Super is not the primary: the same letter with Super reaches no item.
    f.type(shell_key("n", "n", shell::kModSuper));
    EXPECT_EQ(f.counts->picked, c.picked) << c.defer << c.take;
  }
}

class X11MenuKeys : public MenuKeys {
 protected:
  void SetUp() override {
    MenuKeys::SetUp();
    if (std::getenv("VORN_X11_TESTS_ELSEWHERE")) GTEST_SKIP() << "the X11 tests run under their own label (ctest -L x11)";
    display_ = test::choose_display(own_);
    if (display_.empty()) GTEST_SKIP() << "no X server: DISPLAY is not set and Xvfb is not installed";
  }
  std::optional<test::OwnServer> own_;
  std::string display_;
};

TEST_F(X11MenuKeys, AChordTypedThroughXtestRunsItsItemOnceOrReachesTheFocusedElementFirst) {
  // A server just started may not take connections yet.
  std::optional<shell::x11::Typist> typist;
  std::string refused;
  for (int i = 0; i < 40 && !typist; ++i, std::this_thread::sleep_for(std::chrono::milliseconds(50))) {
    auto opened = shell::x11::Typist::open(display_.c_str());
    if (opened) typist.emplace(std::move(*opened));
    else refused = opened.error();
  }
  ASSERT_TRUE(typist) << refused;
  for (const bool defer : {false, true}) {
    std::shared_ptr<shell::x11::Shell> x11;
    for (int i = 0; i < 40 && !x11; ++i, std::this_thread::sleep_for(std::chrono::milliseconds(50))) {
      if (auto opened = shell::x11::Shell::open(display_.c_str())) x11 = std::move(*opened);
    }
    ASSERT_TRUE(x11);
    ChordHost f({.defer = defer, .take = true}, x11);
    const auto window = uint32_t(f.host->window()->id.value);
    // The focus can go to the window once the server has mapped it.
    const auto mapped = [&] {
      auto* a = xcb_get_window_attributes_reply(x11->connection(), xcb_get_window_attributes(x11->connection(), window),
                                                nullptr);
      const bool viewable = a && a->map_state == XCB_MAP_STATE_VIEWABLE;
      std::free(a);
      return viewable;
    };
    for (int i = 0; i < 100 && !mapped(); ++i) f.pump();
    typist->focus(window, true);
    typist->sync();
    for (int i = 0; i < 100 && !f.host->focused(); ++i) f.pump();
    typist->key("ControlLeft", true);
    typist->key("KeyN", true);
    typist->key("KeyN", false);
    typist->key("ControlLeft", false);
    typist->sync();
    for (int i = 0; i < 100 && f.counts->picked + f.counts->window_keys == 0; ++i) f.pump();
    for (int i = 0; i < 10; ++i) f.pump();  // nothing more comes
    // The window would take Command-N: the item runs first unless it defers its key.
    EXPECT_EQ(f.counts->picked, defer ? 0 : 1) << defer;
    EXPECT_EQ(f.counts->window_keys, defer ? 1 : 0) << defer;
  }
}

TEST_F(MenuKeys, TheWindowShowsTheRuntimesCursorWhileThePointerIsInIt) {
  struct Case {
    uint8_t kind;
    const char* shown;
  };
  const Case cases[] = {{el::Cursor::kPointingHand, "pointer"}, {el::Cursor::kText, "text"}, {el::Cursor::kHidden, "hidden"}};
  for (const Case& c : cases) {
    ChordHost f({.cursor = c.kind});
    EXPECT_EQ(f.window().cursor, "default") << c.shown;  // the pointer is elsewhere
    shell::WindowEvent enter;
    enter.kind = shell::WindowEvent::Kind::PointerEntered;
    enter.x = enter.y = 10;
    f.type(enter);
    enter.kind = shell::WindowEvent::Kind::PointerMoved;
    f.type(enter);
    EXPECT_EQ(f.window().cursor, c.shown);
    shell::WindowEvent left;
    left.kind = shell::WindowEvent::Kind::PointerLeft;
    f.type(left);
    EXPECT_EQ(f.window().cursor, "default") << c.shown;
  }
}

TEST_F(MenuKeys, TheApplicationIconReachesTheWindowWhenItChanges) {
  ChordHost f({});
  EXPECT_TRUE(f.window().icon.empty());
  WindowIconSink sink;
  sink.set_icon({1, 1, 0xff336699});
  f.type(shell_key("a", "a", 0));
  EXPECT_EQ(f.window().icon, (std::vector<uint32_t>{1, 1, 0xff336699}));
  window_icon() = {};
}

TEST_F(MenuKeys, TheServersScreensPointerAndWindowReachTheNativeRecordsBottomUp) {
  // A primary monitor at scale 2 whose top 60 pixels are the desktop's panel, and one above it
  // with no work area named: framework y on the upper one is negative, bottom-up y above the primary.
  shell::Monitor primary{"primary", 1, 0, 0, 2880, 1800, 2};
  primary.work = std::array<int32_t, 4>{0, 60, 2880, 1740};
  const shell::Monitor above{"above", 2, 0, -1600, 2560, 1600, 2};
  ui::Server server;
  ui::Window window;
  host::mirror_server(server, window, {primary, above}, shell::ScreenPointer{200, 300, 1}, {100, 160, 400, 200});
  ASSERT_EQ(server.screens.size(), 2u);
  EXPECT_EQ(server.screens[0].id, 1u);
  EXPECT_EQ(server.screens[0].frame, (ui::Rect{0, 0, 1440, 900}));
  EXPECT_EQ(server.screens[0].visible, (ui::Rect{0, 0, 1440, 870}));
  EXPECT_EQ(server.screens[1].frame, (ui::Rect{0, 900, 1280, 800}));
  EXPECT_EQ(server.screens[1].visible, server.screens[1].frame);
  EXPECT_EQ(window.frame, (ui::Rect{50, 720, 200, 100}));
  EXPECT_EQ(server.pointer_x, 100);
  EXPECT_EQ(server.pointer_y, 750);
  EXPECT_EQ(server.pressed_buttons, 1u);
  // Where the server tells no pointer, the records keep theirs; without monitors nothing changes.
  host::mirror_server(server, window, {primary}, std::nullopt, {0, 0, 2, 2});
  EXPECT_EQ(server.pointer_x, 100);
  EXPECT_EQ(server.screens.size(), 1u);
  host::mirror_server(server, window, {}, shell::ScreenPointer{}, {});
  EXPECT_EQ(server.screens.size(), 1u);
  EXPECT_EQ(server.pointer_x, 100);
}

TEST_F(MenuKeys, AFrameRequestKeepsTheWindowInTheWorkAreaClearOfTheDesktopsPanel) {
  ChordHost f({});
  shell::Monitor screen{"screen", 1, 0, 0, 1920, 1080, 1, 60'000};
  screen.work = std::array<int32_t, 4>{0, 40, 1920, 1040};  // the desktop keeps the top 40 pixels
  f.vshell->set_monitors({screen});
  f.vshell->set_outer_position(f.host->window()->id, 100, 0);
  // Centred: a quarter of the work area's free height below its top, not the monitor's.
  f.handle->update([](Chords&, el::tx::Tx& tx) { tx.window_frame = el::tx::WindowFrameRequest{{{600, 400}}, false, true}; });
  f.host->user_event(f.loop, wake::App{0});
  for (int i = 0; i < 4; ++i) {
    f.loop.now += std::chrono::milliseconds(16);
    f.host->user_event(f.loop, wake::DrawNow{0});
    f.host->about_to_wait(f.loop);
  }
  const shell::VirtualShell::Window& w = f.window();
  EXPECT_EQ((std::array<int64_t, 4>{w.x, w.y, w.width, w.height}), (std::array<int64_t, 4>{660, 200, 600, 400}));
}

TEST_F(MenuKeys, APanelFloatsWithoutTakingTheFocusAndAReopenedWindowIsActivated) {
  ChordHost main({});
  ChordHost card({.panel = true, .menu = false, .hide_on_close = true});
  EXPECT_FALSE(main.window().attributes.panel);
  EXPECT_TRUE(card.window().attributes.panel);
  // The card's record is an adopted panel: non-activating, floating, on every Space, never main.
  std::shared_ptr<ui::Window> panel;
  for (const auto& w : ui::server().windows) {
    if (w->panel && w->view) panel = w;
  }
  ASSERT_TRUE(panel);
  EXPECT_TRUE(panel->style_mask & ui::kNonactivatingPanel);
  EXPECT_EQ(panel->level, 3);
  EXPECT_EQ(panel->collection_behavior, 0x40151u);
  EXPECT_FALSE(panel->may_become_main);
  EXPECT_TRUE(panel->visible);
  // Shown, the card's window is opaque and takes clicks; hidden, it is clear and lets them through.
  EXPECT_EQ(card.window().opacity, 1);
  EXPECT_FALSE(card.window().click_through);
  shell::WindowEvent close;
  close.kind = shell::WindowEvent::Kind::CloseRequested;
  card.host->window_event(card.loop, card.host->window()->id, close);
  EXPECT_FALSE(panel->visible);
  EXPECT_EQ(card.window().opacity, 0);
  EXPECT_TRUE(card.window().click_through);
  // Reopening brings an ordinary window to the front with the focus; a panel is never activated.
  main.host->reopen(main.loop);
  card.host->reopen(card.loop);
  EXPECT_EQ(main.window().activations, 1u);
  EXPECT_EQ(card.window().activations, 0u);
}

}  // namespace
}  // namespace vorn::window
