// Windows follow the desktop: its colour scheme, accent, reduced motion and scroll bars reach each
// window's runtime when the window is made and whenever the desktop reports a change; a developer
// theme holds against it; a double press on a title-bar area does what the desktop says; help
// texts become the (recorded) tool tips of native help mode. Last, on a private session bus and
// an X server, a portal the test serves turns a window light.
#include "vorn/src/engine/windowing/desktop_follow.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "sys/desktop_portal/settings.h"
#include "sys/desktop_portal/tests/served_portal.h"
#include "sys/window_shell/virtual_shell.h"
#include "sys/window_shell/x11/shell.h"
#include "vorn/src/view/el/el.h"
#include "vorn/src/services/platform/main_queue.h"
#include "vorn/src/services/platform/preferences.h"
#include "vorn/src/engine/runtime/runtime.h"
#include "vorn/tests/engine/windowing/started_host.h"
#include "vorn/tests/engine/windowing/x11_server.h"

namespace vorn::window {
namespace {

namespace shell = sys::window_shell;
using sys::native_ui::DesktopSettings;
using sys::native_ui::FixedSettings;

struct Page {};

// The page's colour is the appearance's; its top 20 points are a title-bar area.
el::El page_view(const Page&, runtime::cx::Cx& cx) {
  el::El bar = el::group().w_full().h(20).help("Drag to move");
  bar.rare.deref_mut().drag_region = 1;
  el::El root = el::group().w_full().h_full().child(std::move(bar));
  root.visual.fill = cx.dark ? color::Color{0.05f, 0.05f, 0.05f, 1} : color::Color{0.95f, 0.95f, 0.95f, 1};
  return root;
}

// A page's window host, on `on` once `create` is called; options as on the command line.
struct PageHost {
  shell::Core loop;
  std::unique_ptr<host::HostCore> host;

  explicit PageHost(shell::Shell& on, std::vector<std::string> options = {}) {
    options.insert(options.begin(), {"--scale", "1"});
    host = test_host::started_host<Page>("Page", page_view, {120, 80}, std::move(options));
    loop.shell = &on;
    host->resumed(loop);
    host->create(on, loop.now);
  }
  runtime::Runtime& rt() const { return *host->runtime(); }
  // Hands the host what the shell has for it, waiting up to `wait` for a first event.
  void pump(shell::Shell& on, std::chrono::milliseconds wait = std::chrono::milliseconds(0)) { deliver(on, {this}, wait); }
  // What the shell has, each event to the host whose window it is.
  static void deliver(shell::Shell& on, std::vector<PageHost*> hosts,
                      std::chrono::milliseconds wait = std::chrono::milliseconds(0)) {
    std::vector<shell::ShellEvent> events;
    on.pump(events, shell::Clock::now() + wait);
    for (const shell::ShellEvent& e : events)
      for (PageHost* h : hosts)
        if (h->host->owns(e.window)) h->host->window_event(h->loop, e.window, e.event);
  }
};

// The provider of each test, and none again after it.
struct Following {
  Following(shell::Shell& on, std::shared_ptr<sys::native_ui::SettingsProvider> provider) {
    platform::main_queue::drain();
    follow_desktop(on, std::move(provider));
  }
  ~Following() {
    stop_following();
    platform::main_queue::drain();
  }
};

std::array<color::Color, 4> accents_of(const DesktopSettings& s) {
  const platform::accent::SystemAccent a = platform::accent::from_settings(s);
  return {a.light, a.dark, a.focus_light, a.focus_dark};
}

TEST(DesktopFollow, WindowsTakeTheDesktopsSettingsAtCreationAndAtEachChange) {
  shell::VirtualShell vshell;
  const DesktopSettings dark{.color_scheme = 1, .accent = std::array<double, 3>{0.2, 0.4, 0.6}};
  const auto settings = std::make_shared<FixedSettings>(dark);
  Following following(vshell, settings);
  PageHost page(vshell);
  PageHost held(vshell, {"--theme", "dark", "--scroll-bars", "always"});
  EXPECT_TRUE(page.rt().window.dark);
  EXPECT_EQ(page.rt().window.accent, accents_of(dark));
  EXPECT_FALSE(page.rt().window.motion_pref);
  EXPECT_EQ(page.rt().window.scroll_bars.style, (std::array<uint8_t, 3>{1, 0, 1})) << "overlay bars while scrolling";

  const DesktopSettings light{.color_scheme = 2,
                              .accent = std::array<double, 3>{0.9, 0.1, 0.1},
                              .enable_animations = false,
                              .overlay_scrolling = false};
  settings->change(light);
  EXPECT_FALSE(page.rt().window.accent == accents_of(light)) << "a change is applied on a later turn of the main thread";
  platform::main_queue::drain();
  PageHost::deliver(vshell, {&page, &held});
  EXPECT_FALSE(page.rt().window.dark);
  EXPECT_EQ(page.rt().window.accent, accents_of(light));
  EXPECT_TRUE(page.rt().window.motion_pref);
  EXPECT_EQ(page.rt().window.scroll_bars.style, (std::array<uint8_t, 3>{0, 0, 0})) << "legacy bars, shown as the style says";
  EXPECT_TRUE(page.host->draw(page.loop.now)) << "the change is drawn";

  EXPECT_TRUE(held.rt().window.dark) << "the developer theme holds";
  EXPECT_EQ(held.rt().window.accent, accents_of(light)) << "the accent still follows";
  EXPECT_EQ(held.rt().window.scroll_bars.style, (std::array<uint8_t, 3>{0, 0, 2})) << "the window's own visibility";
}

TEST(DesktopFollow, ADoublePressOnATitleBarAreaDoesWhatTheDesktopSays) {
  struct Case {
    std::optional<std::string> action;
    bool maximized, minimized;
  };
  const Case cases[] = {
      {std::nullopt, true, false}, {"toggle-maximize", true, false}, {"minimize", false, true},
      {"none", false, false},      {"lower", true, false},  // no such action here: the default
  };
  for (const Case& c : cases) {
    shell::VirtualShell vshell;
    Following following(vshell, std::make_shared<FixedSettings>(DesktopSettings{.double_click_titlebar = c.action}));
    PageHost page(vshell);
    ASSERT_TRUE(page.host->draw(page.loop.now, true));
    const shell::WindowId id = page.host->window()->id;
    const auto press = [&](bool down) {
      shell::WindowEvent e;
      e.kind = shell::WindowEvent::Kind::PointerButton;
      e.button = 1;
      e.pressed = down;
      e.x = 60;
      e.y = 10;
      page.host->handle(e, page.loop.now);
    };
    press(true);
    press(false);
    EXPECT_EQ(vshell.window(id)->drags, 1u) << "a first press moves the window";
    press(true);
    press(false);
    EXPECT_EQ(vshell.window(id)->maximized, c.maximized) << c.action.value_or("(none)");
    EXPECT_EQ(vshell.window(id)->minimized, c.minimized) << c.action.value_or("(none)");
  }
}

TEST(DesktopFollow, HelpTextsInNativeHelpModeAreTheWindowsToolTips) {
  shell::VirtualShell vshell;
  PageHost page(vshell);
  page.rt().help.native_mode = true;
  ASSERT_TRUE(page.host->draw(page.loop.now, true));
  const auto& tips = page.host->tool_tips().tips;
  ASSERT_EQ(tips.size(), 1u);
  EXPECT_EQ(tips.begin()->second.second, "Drag to move");
  EXPECT_EQ(tips.begin()->second.first, (std::array<double, 4>{0, 0, 120, 20}));
  page.rt().help.native_mode = false;
  page.rt().app.dirty = true;
  ASSERT_TRUE(page.host->draw(page.loop.now, true));
  EXPECT_TRUE(page.host->tool_tips().tips.empty()) << "leaving native mode removes the tips";
}

// Under dbus-run-session, with an X server: the portal's SettingChanged reaches the X11 window.
TEST(PortalX11Host, APortalServedByTheTestTurnsAWindowLightAndChangesItsAccent) {
  if (std::getenv("VORN_X11_TESTS_ELSEWHERE")) GTEST_SKIP() << "runs under its own label (ctest -L x11)";
  if (!std::getenv("DBUS_SESSION_BUS_ADDRESS")) GTEST_SKIP() << "no session bus (run under dbus-run-session)";
  std::optional<test::OwnServer> own;
  const std::string display = test::choose_display(own);
  if (display.empty()) GTEST_SKIP() << "no X server: DISPLAY is not set and Xvfb is not installed";
  auto opened = test_host::open_x11(display);
  ASSERT_TRUE(opened) << opened.error();
  shell::x11::Shell& server = **opened;

  sys::desktop_portal::test::PortalValues values;
  values.color_scheme = 1;
  sys::desktop_portal::test::ServedPortal portal(values);
  ASSERT_TRUE(portal.serving());
  Following following(server, std::make_shared<sys::desktop_portal::PortalSettings>());
  ASSERT_EQ(server.theme(), std::optional<bool>(true));
  PageHost page(server);
  ASSERT_TRUE(page.host->window());
  EXPECT_TRUE(page.rt().window.dark);

  values.color_scheme = 2;
  values.accent[0] = 0.9;
  values.accent[1] = 0.1;
  values.accent[2] = 0.1;
  portal.set(values);
  // The provider's listener hears signals once its match is in place: signal until one arrives.
  for (int i = 0; i < 200 && page.rt().window.dark; ++i) {
    sys::desktop_portal::test::ServedPortal::emit_changed("org.freedesktop.appearance");
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    platform::main_queue::drain();
    page.pump(server, std::chrono::milliseconds(10));
  }
  EXPECT_FALSE(page.rt().window.dark);
  EXPECT_EQ(server.theme(), std::optional<bool>(false));
  EXPECT_EQ(page.rt().window.accent,
            accents_of(DesktopSettings{.accent = std::array<double, 3>{0.9, 0.1, 0.1}}));
  ASSERT_TRUE(page.host->draw(page.loop.now, true));
  const std::vector<uint8_t> shown = server.capture(page.host->window()->id);
  ASSERT_GE(shown.size(), size_t(120 * 80 * 4));
  const size_t below_bar = (40 * 120 + 60) * 4;
  EXPECT_GT(shown[below_bar + 1], 200) << "the page is drawn light";
}

}  // namespace
}  // namespace vorn::window
