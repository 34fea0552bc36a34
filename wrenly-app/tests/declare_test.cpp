// The application as declared to the framework: both windows' values, the menu in the stored
// language, the key equivalents and the system-wide shortcut.
#include "wrenly-app/src/declare.h"

#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "sys/native_ui/dump.h"
#include "sys/window_shell/virtual_shell.h"
#include "vorn/src/engine/native_menu/default_native.h"
#include "vorn/src/engine/native_menu/standard_native.h"
#include "vorn/src/engine/windowing/event_loop.h"
#include "vorn/src/host/window_host/host.h"
#include "wrenly-app/src/quick.h"
#include "wrenly-app/tests/temp_dir.h"

namespace wrenly_app {
namespace {

using vorn::native_menu::State;

// Builds one line per menu item as "id | title | key", with "-" standing in when an item has no
// key equivalent. An item whose location holds the Menu alternative also gets that menu's title,
// so the settings item yields three parts and the new item four, ending in "File". Everything is
// copied into strings inside the with_menu callback, so the result keeps no reference to the menu
// state.
std::vector<std::string> described(vorn::app::App<App>& app) {
  std::vector<std::string> out;
  app.shared->with_menu([&](State<App>& menu) {
    for (const auto& item : menu.items) {
      std::string line = item.id + " | " + item.title + " | " + (item.key ? item.key->to_string() : "-");
      if (auto* in = std::get_if<vorn::native_menu::location::Menu>(&item.location)) line += " | " + in->title;
      out.push_back(line);
    }
  });
  return out;
}

// Has to run before declare() is given the same folder, because the menu titles are expected to
// follow the language written here. The code is spliced into the JSON without escaping, so pass a
// plain one such as "en" or "zh".
void write_language(const std::filesystem::path& dir, const std::string& language) {
  wrenly_test::write_text(dir / "settings.json", "{\n  \"language\": \"" + language +
                                                     "\",\n  \"keep_checks\": true,\n  \"theme\": \"system\",\n"
                                                     "  \"voice\": \"warm\"\n}");
}

TEST(Declaration, BothWindowsAsTheTableSays) {
  wrenly_test::TempDir dir;
  write_language(dir.path(), "en");
  vorn::app::App<App> app = declare(dir.path());

  EXPECT_EQ(app.spec.title, "Wrenly");
  EXPECT_EQ(app.spec.size, (std::array<float, 2>{1280, 800}));
  EXPECT_EQ(app.spec.min_size, (std::array<float, 2>{900, 600}));
  EXPECT_EQ(app.spec.scenes.size(), 45u);
  EXPECT_EQ(app.spec.sans, "Geist");
  EXPECT_EQ(app.spec.mono, "Geist Mono");
  ASSERT_EQ(app.spec.fonts.size(), 3u);
  // The header contains zero bytes, so it is compared with memcmp over exactly four bytes; a C
  // string comparison would stop at the first one. Each font must therefore hold at least four
  // bytes.
  EXPECT_EQ(std::memcmp(app.spec.fonts[0].data(), "\0\1\0\0", 4), 0);  // TrueType
  EXPECT_EQ(std::memcmp(app.spec.fonts[1].data(), "\0\1\0\0", 4), 0);
  EXPECT_EQ(std::memcmp(app.spec.fonts[2].data(), "wOF2", 4), 0);
  EXPECT_TRUE(app.spec.setup && app.spec.poll && app.spec.on_key && app.spec.view);
  EXPECT_EQ(app.chrome, (vorn::app::Chrome{1, {18, 19}, true, true}));
  EXPECT_TRUE(app.hide_on_close);
  EXPECT_TRUE(app.open_at_start);
  App model;
  vorn::el::tx::Tx tx;
  EXPECT_FALSE(app.on_reopen(model, true, tx));
  EXPECT_TRUE(HANDLE.get());
  EXPECT_TRUE(quick::QUICK.get());

  ASSERT_EQ(app.windows.size(), 1u);
  // The extra windows are held type-erased, so a cast is needed to reach the Quick spec.
  // dynamic_cast gives null when the window belongs to another model type, and the assertion then
  // ends the test before card is dereferenced.
  auto* card = dynamic_cast<vorn::app::Erased<quick::Quick>*>(app.windows[0].get());
  ASSERT_NE(card, nullptr);
  const auto& spec = card->spec();
  EXPECT_EQ(spec.key, "quick");
  EXPECT_EQ(spec.app.spec.title, "Wrenly Quick");
  EXPECT_EQ(spec.app.spec.size, (std::array<float, 2>{540, 460}));
  EXPECT_EQ(spec.app.spec.min_size, std::nullopt);
  EXPECT_TRUE(spec.app.spec.scenes.empty());
  EXPECT_FALSE(spec.app.spec.setup);
  EXPECT_EQ(spec.app.spec.fonts.size(), 3u);
  EXPECT_TRUE(spec.app.panel && spec.app.launcher && spec.app.hide_on_close);
  EXPECT_FALSE(spec.app.open_at_start);
  vorn::windows::WindowOptions options;
  // The minimum size here is an explicit 0 by 0, while the card's own spec above leaves min_size
  // unset; the two are separate values. Options not assigned here are expected to keep their
  // defaults.
  options.min_size = std::array<float, 2>{0, 0};
  options.transparent = options.borderless = true;
  options.click_through = options.floating = options.visible = options.resizable = false;
  EXPECT_EQ(spec.options, options);

  const auto declared = app.shared->shortcuts.declarations();
  ASSERT_EQ(declared.size(), 1u);
  EXPECT_EQ(declared[0].accelerator->to_string(), "alt+shift+k");
}

TEST(Declaration, MenuLabelsFollowTheStoredLanguage) {
  struct Case {
    std::string language;
    std::vector<std::string> menu;
  };
  // In the zh row both item titles change, but the ids, the keys and the "File" location stay the
  // same, so code that looks for the File menu can use one title in either language.
  const Case cases[] = {
      {"en", {"settings | Settings… | ctrl+comma", "new | New Check | ctrl+n | File"}},
      {"zh", {"settings | 設定… | ctrl+comma", "new | 新檢查 | ctrl+n | File"}},
  };
  for (const Case& c : cases) {
    wrenly_test::TempDir dir;
    write_language(dir.path(), c.language);
    vorn::app::App<App> app = declare(dir.path());
    EXPECT_EQ(described(app), c.menu) << c.language;
  }
}

// The menu bar built from the declaration: the application's items above the standard
// application menu, "New Check" in a File menu of its own, and no Edit or Window menu unless the
// standard menus are forced.
TEST(Declaration, TheMenuBarFromTheDeclaration) {
  namespace ui = sys::native_ui;
  wrenly_test::TempDir dir;
  write_language(dir.path(), "en");
  for (bool forced : {false, true}) {
    // The native menu server and both installers are reached through free functions and outlive a
    // pass of this loop. Resetting them first keeps the menus of the unforced pass out of the
    // forced one.
    ui::reset();
    vorn::native_menu::default_native::reset_for_tests();
    vorn::native_menu::standard_native::reset_for_tests();
    ui::server().process_name = "Wrenly";
    vorn::app::App<App> app = declare(dir.path());
    vorn::native_menu::standard_native::install(forced);
    vorn::native_menu::default_native::promote();
    // Held in a local until the end of the pass, so the attachment is still alive while the bar is
    // read below.
    auto guard = vorn::native_menu::Guard<App>::attach(app.handle(), false);
    std::vector<std::string> bar;
    for (const auto& top : ui::server().main_menu->items) {
      std::string line = "[" + top->title + "]";
      for (const auto& item : top->submenu->items) line += " " + ui::dump_item(*item);
      bar.push_back(line);
    }
    // Unforced, the bar holds the application menu and File; forced, Edit and Window follow. This
    // must be an assertion that stops the test, since bar[0] to bar[3] are indexed next.
    ASSERT_EQ(bar.size(), forced ? 4u : 2u);
    // Only the start is compared, so what follows the first separator may vary. The declared
    // ctrl+comma shows up here as the key "," with the command modifier. EXPECT_PRED2 prints both
    // strings on failure, which a bare starts_with check would not.
    EXPECT_PRED2([](const std::string& line, const std::string& start) { return line.starts_with(start); }, bar[0],
                 "[] {\"title\":\"Settings…\",\"key\":\",\",\"mods\":[\"command\"],\"tag\":0,\"enabled\":true,"
              "\"state\":0} {\"title\":\"About Wrenly\",\"key\":\"\",\"mods\":[],\"tag\":0,\"enabled\":true,"
              "\"state\":0} {\"separator\":true}");
    EXPECT_EQ(bar[1],
              "[File] {\"title\":\"New Check\",\"key\":\"n\",\"mods\":[\"command\"],\"tag\":0,\"enabled\":true,"
              "\"state\":0}");
    if (forced) {
      EXPECT_EQ(bar[2].substr(0, 6), "[Edit]");
      EXPECT_EQ(bar[3].substr(0, 8), "[Window]");
    }
  }
}

// Both windows start in the memory shell as the loop starts: the main window shows its first
// frame at once, the Quick card is drawn ahead but stays hidden until it is asked for.
TEST(Declaration, TheWindowsStartInAShell) {
  wrenly_test::TempDir dir;
  write_language(dir.path(), "en");
  vorn::window::host::install<App>();
  vorn::window::host::install<quick::Quick>();
  auto vshell = std::make_shared<sys::window_shell::VirtualShell>();
  sys::window_shell::Core loop;
  // The loop gets a raw pointer, so vshell keeps ownership and must outlive the loop. Declaring it
  // first ensures that, as locals are destroyed in reverse order.
  loop.shell = vshell.get();
  // Reports each wake event as delivered but drops it, so the test moves the loop forward only
  // through the explicit calls below.
  struct NoProxy final : vorn::window::EventLoopProxy {
    bool send_event(vorn::window::WakeEvent) override { return true; }
  };
  const std::filesystem::path folder = dir.path();
  // The size argument takes the place of the declared 1280 by 800, which is why the main window is
  // expected to be 900 wide. The callback calls declare() itself, so the temporary folder must
  // still exist when it runs.
  vorn::window::Windows windows(
      vorn::tooling::args::Args::parse_split({"--scale", "1", "--size", "900x600"}).first, std::make_shared<NoProxy>(),
      [folder](std::vector<vorn::windows::Display>) {
        std::vector<vorn::windows::AnyWindowSpec> specs;
        specs.push_back(std::make_unique<vorn::app::Erased<App>>(
            vorn::app::WindowSpec<App>::from_app("main", declare(folder)), vorn::window::handle::WindowHandle("main"),
            false));
        return specs;
      });
  windows.new_events(loop, sys::window_shell::StartCause::Init);
  windows.resumed(loop);
  windows.about_to_wait(loop);
  // The callback returns a spec for "main" alone; the second host comes from the Quick window
  // declared inside that application. The main window has shell id 1 and the card id 2.
  ASSERT_EQ(windows.hosts().size(), 2u);
  const auto* main = vshell->window({1});
  const auto* card = vshell->window({2});
  ASSERT_TRUE(main && card);
  EXPECT_TRUE(main->visible);
  EXPECT_GE(main->presents, 1u);
  EXPECT_EQ(main->width, 900u);
  EXPECT_FALSE(card->visible);
  EXPECT_FALSE(loop.exiting());
  windows.exiting(loop);
}

}  // namespace
}  // namespace wrenly_app
