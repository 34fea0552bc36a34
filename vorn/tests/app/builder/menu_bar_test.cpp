// The menu bar on the native window server: top-level order, the standard items and the chords
// declared items take from them, the declared items' build, the standard actions replayed as key
// presses, and the guard that builds the bar from the declarations.
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "sys/native_ui/dump.h"
#include "sys/native_ui/native_ui.h"
#include "vorn/src/app/builder/native_menu_guard.h"
#include "vorn/src/engine/native_menu/dbus_bar.h"
#include "vorn/src/engine/native_menu/default_native.h"
#include "vorn/src/engine/native_menu/key_equivalent.h"
#include "vorn/src/engine/native_menu/native.h"
#include "vorn/src/engine/native_menu/standard.h"
#include "vorn/src/engine/native_menu/standard_native.h"

namespace vorn::native_menu {
namespace {

namespace ui = sys::native_ui;
using shortcuts::parse::Shortcut;

// A fresh native window server and menu slots for each test.
struct MenuBar : ::testing::Test {
  MenuBar() {
    ui::reset();
    default_native::reset_for_tests();
    standard_native::reset_for_tests();
    native::reset_for_tests();
    ui::server().process_name = "Wrenly";
    ui::server().delegate = ui::Delegate{"ShellDelegate", {}};
  }

  // "title: item, item" per top-level menu; items as title[key] with their masks.
  static std::vector<std::string> bar() {
    std::vector<std::string> out;
    if (!ui::server().main_menu) return out;
    for (const auto& top : ui::server().main_menu->items) out.push_back(top->title + ": " + ui::dump_items(*top->submenu));
    return out;
  }
  static std::vector<std::string> tops() {
    std::vector<std::string> out;
    for (const auto& top : ui::server().main_menu->items) out.push_back(top->title);
    return out;
  }
  static std::shared_ptr<ui::MenuItem> find(const std::string& title) {
    for (const auto& top : ui::server().main_menu->items) {
      for (const auto& item : top->submenu->items) {
        if (item->title == title) return item;
      }
    }
    return nullptr;
  }
  // The window shell's default bar.
  static void shell_bar() {
    auto main = ui::Menu::make();
    auto top = ui::MenuItem::make("", "", "");
    top->submenu = ui::Menu::make();
    default_native::add_app_items(*top->submenu);
    main->add(top);
    ui::server().main_menu = main;
  }
  static Description item(std::string id, std::string title, Location where = location::App{},
                          const char* key = nullptr) {
    Description d{std::move(id), std::move(title), std::move(where)};
    if (key) d.key = *Shortcut::from_str(key);
    return d;
  }
};

TEST_F(MenuBar, TopIndexOrdersMenusByWeight) {
  auto main = ui::Menu::make();
  main->add(ui::MenuItem::make("App", "", ""));
  for (const char* title : {"Help", "Window", "File", "Tools", "Edit", "help", "More"}) default_native::add_top(*main, title);
  std::vector<std::string> titles;
  for (const auto& top : main->items) titles.push_back(top->title);
  EXPECT_EQ(titles, (std::vector<std::string>{"App", "File", "Edit", "Tools", "help", "More", "Window", "Help"}));
  EXPECT_EQ(standard::top_index("File", std::vector<std::string>{}), 0u);
  EXPECT_EQ(standard::top_index("Help", std::vector<std::string>{"Window"}), 1u);
}

TEST_F(MenuBar, DeclaredChordsSilenceStandardItems) {
  standard_native::install(true);
  struct Case {
    const char* name;
    const char* key;
    uint32_t mask;
    std::string undo, redo;  // the standard items' key equivalents after the arbitration
  };
  const Case cases[] = {
      {"z with Command silences Undo", "z", ui::kCommandMask, "", "z"},
      {"Z claims Redo", "Z", ui::kCommandMask, "z", ""},
      {"z with Command and Shift claims Redo", "z", ui::kCommandMask | ui::kShiftMask, "z", ""},
      {"an Option mask claims nothing", "z", ui::kCommandMask | ui::kOptionMask, "z", "z"},
      {"another key claims nothing", "y", ui::kCommandMask, "z", "z"},
  };
  auto [top, tools] = default_native::add_top(*ui::server().main_menu, "Tools");
  for (const Case& c : cases) {
    auto mine = ui::MenuItem::make("Mine", "", c.key);
    mine->key_mask = c.mask;
    tools->items = {mine};
    default_native::sync_standard();
    EXPECT_EQ(find("Undo")->key_equivalent, c.undo) << c.name;
    EXPECT_EQ(find("Redo")->key_equivalent, c.redo) << c.name;
  }
  tools->items.clear();
  default_native::sync_standard();
  EXPECT_EQ(find("Undo")->key_equivalent, "z");
}

TEST_F(MenuBar, StandardMenusOnlyWhenForcedOrOverTheShellsDefault) {
  standard_native::install(false);
  EXPECT_FALSE(ui::server().main_menu);  // no main menu, not forced: nothing
  standard_native::install(true);
  EXPECT_EQ(tops(), (std::vector<std::string>{"", "Edit", "Window"}));
  EXPECT_TRUE(ui::server().main_menu->items[0]->submenu->items.empty());  // pending until the Dock icon
  default_native::promote();
  EXPECT_EQ(ui::server().main_menu->items[0]->submenu->items.size(), 8u);
  default_native::promote();
  EXPECT_EQ(ui::server().main_menu->items[0]->submenu->items.size(), 8u);
  EXPECT_EQ(ui::dump_items(*ui::server().main_menu->items[1]->submenu),
            "[{\"title\":\"Undo\",\"key\":\"z\",\"mods\":[\"command\"],\"tag\":1448038990,\"enabled\":true,\"state\":0},"
            "{\"title\":\"Redo\",\"key\":\"z\",\"mods\":[\"command\",\"shift\"],\"tag\":1448038990,\"enabled\":true,\"state\":0},"
            "{\"separator\":true},"
            "{\"title\":\"Cut\",\"key\":\"x\",\"mods\":[\"command\"],\"tag\":1448038990,\"enabled\":true,\"state\":0},"
            "{\"title\":\"Copy\",\"key\":\"c\",\"mods\":[\"command\"],\"tag\":1448038990,\"enabled\":true,\"state\":0},"
            "{\"title\":\"Paste\",\"key\":\"v\",\"mods\":[\"command\"],\"tag\":1448038990,\"enabled\":true,\"state\":0},"
            "{\"title\":\"Select All\",\"key\":\"a\",\"mods\":[\"command\"],\"tag\":1448038990,\"enabled\":true,\"state\":0}]");

  // The shell's default bar forces them at the first call; a replaced bar does not, and the test
  // is not repeated.
  for (bool shell : {true, false}) {
    ui::reset();
    standard_native::reset_for_tests();
    if (shell) {
      shell_bar();
    } else {
      ui::server().main_menu = ui::Menu::make();
      default_native::add_top(*ui::server().main_menu, "Theirs");
    }
    standard_native::install(false);
    EXPECT_EQ(tops().size(), shell ? 3u : 1u) << shell;
    if (!shell) {
      shell_bar();
      standard_native::install(false);
      EXPECT_EQ(tops().size(), 1u);
    }
  }
}

TEST_F(MenuBar, KeyEquivalents) {
  struct Case {
    const char* shortcut;
    std::string key;
    uint32_t mask;
  };
  const Case cases[] = {
      {"cmd+comma", ",", ui::kCommandMask},
      {"cmd+n", "n", ui::kCommandMask},
      {"shift+up", "\xEF\x9C\x80", ui::kShiftMask},
      {"ctrl+f5", "\xEF\x9C\x88", ui::kCommandMask},  // Control is the menus' primary modifier
      {"alt+space", " ", ui::kOptionMask},
      {"cmd+backspace", "\x08", ui::kCommandMask},
      {"cmd+7", "7", ui::kCommandMask},
  };
  for (const Case& c : cases) {
    ui::MenuItem item;
    key_equivalent::set_key_equivalent(item, *Shortcut::from_str(c.shortcut));
    EXPECT_EQ(item.key_equivalent, c.key) << c.shortcut;
    EXPECT_EQ(item.key_mask, c.mask) << c.shortcut;
  }
  ui::MenuItem none;
  key_equivalent::set_key_equivalent(none, std::nullopt);
  EXPECT_EQ(none.key_equivalent, "");
  EXPECT_EQ(none.key_mask, 0u);
}

TEST_F(MenuBar, BuildsPlacesAndClearsDeclaredItems) {
  std::vector<std::string> picked;
  auto pick = std::make_shared<const std::function<void(const std::string&)>>(
      [&](const std::string& id) { picked.push_back(id); });
  shell_bar();
  standard_native::install(false);
  auto native = native::Native::make();
  ASSERT_TRUE(native);
  EXPECT_EQ(native::Native::make().error().display(), "another Vorn app owns the native menu");

  Description off = item("off", "Off", location::Menu{"File"});
  off.enabled = false;
  off.checked = true;
  Description separator{};
  separator.separator = true;
  ASSERT_TRUE(native->set({item("a", "A"), item("b", "B"), separator, item("new", "New", location::Menu{"File"}, "cmd+n"),
                           off, item("copy", "Copy All", location::Menu{"Tools"}, "cmd+c")},
                          pick));
  EXPECT_EQ(tops(), (std::vector<std::string>{"", "File", "Edit", "Tools", "Window"}));
  const auto& app_menu = ui::server().main_menu->items[0]->submenu->items;
  EXPECT_EQ(app_menu[0]->title, "A");
  EXPECT_EQ(app_menu[1]->title, "B");
  EXPECT_TRUE(app_menu[2]->separator);
  EXPECT_EQ(app_menu[3]->title, "About Wrenly");
  EXPECT_EQ(ui::dump_item(*find("Off")),
            "{\"title\":\"Off\",\"key\":\"\",\"mods\":[],\"tag\":0,\"enabled\":false,\"state\":1}");
  EXPECT_EQ(find("Copy")->key_equivalent, "");  // Command-C belongs to "Copy All" now

  EXPECT_TRUE(ui::server().send_action(*find("New")));
  ui::server().send_action(*find("Off"));  // a disabled item calls nothing, however it is invoked
  EXPECT_EQ(picked, (std::vector<std::string>{"new"}));
  EXPECT_TRUE(ui::server().perform_key_equivalent({true, "n", "n", ui::kCommandMask}));
  EXPECT_EQ(picked, (std::vector<std::string>{"new", "new"}));

  native->clear();
  EXPECT_EQ(tops(), (std::vector<std::string>{"", "Edit", "Window"}));
  EXPECT_EQ(find("Copy")->key_equivalent, "c");
  EXPECT_EQ(ui::server().main_menu->items[0]->submenu->items.size(), 8u);
}

TEST_F(MenuBar, ApplicationMenuAndDockMenu) {
  auto pick = std::make_shared<const std::function<void(const std::string&)>>([](const std::string&) {});
  // An application-menu item over an empty main menu makes an "Application" menu, gone on clear.
  ui::server().main_menu = ui::Menu::make();
  {
    auto native = native::Native::make();
    ASSERT_TRUE(native->set({item("a", "A")}, pick));
    EXPECT_EQ(tops(), (std::vector<std::string>{"Application"}));
    native->clear();
    EXPECT_TRUE(tops().empty());

    // Dock items need a delegate that does not answer the Dock menu itself; a failure keeps the build.
    ASSERT_TRUE(native->set({item("a", "A")}, pick));
    ui::server().delegate = ui::Delegate{"Theirs", {native::kDockSelector}};
    EXPECT_EQ(native->set({item("d", "D", location::Dock{})}, pick).error().display(),
              "native menu: application delegate already supplies a Dock menu");
    EXPECT_EQ(tops(), (std::vector<std::string>{"Application"}));
    ui::server().delegate.reset();
    EXPECT_EQ(native->set({item("d", "D", location::Dock{})}, pick).error().display(),
              "native menu: missing application delegate");
    ui::server().delegate = ui::Delegate{"ShellDelegate", {}};
    ASSERT_TRUE(native->set({item("d", "D", location::Dock{})}, pick));
    ASSERT_TRUE(native::dock_menu());
    EXPECT_EQ(native::dock_menu()->items[0]->title, "D");
    EXPECT_EQ(ui::server().delegate_resets, 1);
    ASSERT_TRUE(native->set({item("d", "D", location::Dock{})}, pick));
    EXPECT_EQ(ui::server().delegate_resets, 1);  // hooked once per class
  }
  EXPECT_FALSE(native::dock_menu());
  EXPECT_TRUE(native::Native::make());  // the dropped build no longer owns the bar
}

// A shell window whose view records the key presses it receives, taking the pending fallback as
// the window host does.
struct KeyWindow {
  std::shared_ptr<ui::Window> window = ui::server().make_shell_window();
  std::vector<std::string> keys;
  std::optional<Unhandled> fallback;
  bool consume = false;

  KeyWindow() {
    standard_native::adopt();
    ui::server().make_key(*window);
    window->view->key_down = [this](const ui::KeyEvent& e) {
      keys.push_back("down " + e.characters + " " + std::to_string(e.modifiers) + " " + std::to_string(e.key_code));
      edit::keys::KeyEvent press = edit::keys::KeyEvent::command(e.characters_ignoring_modifiers[0] | 0x20);
      press.alt = e.modifiers & ui::kOptionMask;
      fallback = take_unhandled(press);
      if (consume) fallback.reset();
    };
    window->view->key_up = [this](const ui::KeyEvent& e) {
      keys.push_back("up " + e.characters);
      EXPECT_FALSE(take_unhandled(std::nullopt));
    };
  }
};

TEST_F(MenuBar, StandardActionsArriveAsKeyPresses) {
  shell_bar();
  standard_native::install(false);
  KeyWindow w;
  w.window->view->marked_text = true;

  // Edit > Paste by mouse: a synthesised Command-V, key code 9, no fallback; the composition ends.
  EXPECT_TRUE(ui::server().send_action(*find("Paste")));
  EXPECT_EQ(w.keys, (std::vector<std::string>{"down v 1048576 9", "up v"}));
  EXPECT_FALSE(w.fallback);
  EXPECT_EQ(w.window->view->discarded, 1);

  // Redo by mouse synthesises "Z" with Command and Shift; typed, the very event comes back.
  w.keys.clear();
  ui::server().send_action(*find("Redo"));
  EXPECT_EQ(w.keys[0], "down Z 1179648 6");
  w.keys.clear();
  ui::server().perform_key_equivalent({true, "Z", "Z", ui::kCommandMask | ui::kShiftMask, 99});
  EXPECT_EQ(w.keys, (std::vector<std::string>{"down Z 1179648 99"}));

  // Close with an enabled close button: Command-W carries the Close fallback to the window.
  w.keys.clear();
  ui::server().send_action(*find("Close"));
  ASSERT_TRUE(w.fallback);
  EXPECT_EQ(w.fallback->kind, Unhandled::Kind::Close);
  // An element that takes the key drops it; a disabled close button or a panel records none.
  w.consume = true;
  ui::server().send_action(*find("Close"));
  EXPECT_FALSE(w.fallback);
  w.consume = false;
  w.window->close_button_enabled = false;
  ui::server().send_action(*find("Close"));
  EXPECT_FALSE(w.fallback);
  w.window->close_button_enabled = true;
  w.window->panel = true;
  ui::server().send_action(*find("Minimize"));
  EXPECT_FALSE(w.fallback);
  w.window->panel = false;
  ui::server().send_action(*find("Minimize"));
  ASSERT_TRUE(w.fallback);
  EXPECT_EQ(w.fallback->kind, Unhandled::Kind::Miniaturize);

  // Taking the fallback: Option-Command-W drops it; a release leaves it in place.
  standard_native::set_pending(U'w', Unhandled{Unhandled::Kind::Close, {}});
  EXPECT_FALSE(take_unhandled(std::nullopt));
  auto option_w = edit::keys::KeyEvent::command(U'w');
  option_w.alt = true;
  EXPECT_FALSE(take_unhandled(option_w));
  EXPECT_FALSE(take_unhandled(edit::keys::KeyEvent::command(U'w')));  // already dropped
  standard_native::set_pending(U'w', Unhandled{Unhandled::Kind::Close, {}});
  EXPECT_FALSE(take_unhandled(edit::keys::KeyEvent::command(U'q')));
  standard_native::set_pending(U'w', Unhandled{Unhandled::Kind::Close, {}});
  EXPECT_TRUE(take_unhandled(edit::keys::KeyEvent::command(U'w')));
}

TEST_F(MenuBar, DeferredItemsOfferTheKeyToTheWindowFirst) {
  std::vector<std::string> picked;
  auto pick = std::make_shared<const std::function<void(const std::string&)>>(
      [&](const std::string& id) { picked.push_back(id); });
  auto native = native::Native::make();
  Description deferred = item("new", "New", location::Menu{"File"}, "cmd+n");
  deferred.defer_key = true;
  ASSERT_TRUE(native->set({deferred}, pick));
  KeyWindow w;
  w.window->view->key_down = [&](const ui::KeyEvent& e) {
    w.keys.push_back("down " + e.characters);
    auto fallback = take_unhandled(edit::keys::KeyEvent::command(U'n'));
    if (!w.consume && fallback && fallback->action) (*fallback->action)();
  };
  const ui::KeyEvent cmd_n{true, "n", "n", ui::kCommandMask};
  ui::server().perform_key_equivalent(cmd_n);
  EXPECT_EQ(w.keys, (std::vector<std::string>{"down n"}));
  EXPECT_EQ(picked, (std::vector<std::string>{"new"}));  // once: the window did not take it
  w.consume = true;
  ui::server().perform_key_equivalent(cmd_n);
  EXPECT_EQ(picked.size(), 1u);  // a focused element took the key
  ui::server().send_action(*find("New"));  // by mouse: no key to offer
  EXPECT_EQ(picked.size(), 2u);
}

struct BarModel {
  std::vector<std::string> seen;
};

MenuItem<BarModel> bar_item(std::string id, std::string title) {
  return {id, std::move(title), [id](BarModel& m, el::tx::Tx&) { m.seen.push_back(id); }};
}

TEST_F(MenuBar, GuardBuildsTheBarAndARestartedHostFindsItsDeclarations) {
  auto shared = std::make_shared<app::Shared<BarModel>>();
  app::AppHandle<BarModel> handle(shared);
  shared->with_menu([](State<BarModel>& s) {
    s.add(bar_item("settings", "Settings…").with_key(*Shortcut::from_str("cmd+comma")));
    s.add(bar_item("new", "New Check").with_key(*Shortcut::from_str("cmd+n")).menu("File"));
  });
  BarModel model;
  const auto drain = [&] {
    shared->drain([&](app::Update<BarModel>& update) {
      el::tx::Tx tx;
      return update(model, tx);
    });
  };
  for (int start = 0; start < 2; ++start) {
    auto guard = Guard<BarModel>::attach(handle, false);
    ASSERT_TRUE(find("New Check")) << start;
    EXPECT_TRUE(ui::server().send_action(*find("New Check")));
    drain();
    EXPECT_EQ(model.seen.size(), size_t(start + 1));
    // A bar built from older declarations: its picks run nothing.
    auto stale = find("New Check");
    shared->with_menu([](State<BarModel>& s) { s.add(bar_item("help", "Help").menu("Help")); });
    ui::server().send_action(*stale);
    drain();
    EXPECT_EQ(model.seen.size(), size_t(start + 1));
    guard.drain();
    EXPECT_NE(find("New Check"), stale);
    shared->with_menu([](State<BarModel>& s) { s.items.pop_back(); ++s.generation; });
  }
  // The guard is gone: the declarations stay, picks answer that the app is not running.
  shared->with_menu([](State<BarModel>& s) {
    EXPECT_FALSE(s.attached);
    EXPECT_EQ(s.items.size(), 2u);
  });
  EXPECT_EQ(enqueue(handle, "new", std::nullopt).error().display(), "the menu's app is not running");
  EXPECT_FALSE(find("New Check"));
  EXPECT_EQ(model.seen, (std::vector<std::string>{"new", "new"}));
}

// The bar as a desktop's global menu reads it: titles, shortcuts by the desktop's key names,
// submenus; a click runs an item as the bar does, and menus, separators, disabled items and ids
// that name nothing run nothing.
TEST_F(MenuBar, TheGlobalMenuLayoutNamesShortcutsAsTheDesktopDoes) {
  std::vector<std::string> picked;
  auto pick = std::make_shared<const std::function<void(const std::string&)>>(
      [&](const std::string& id) { picked.push_back(id); });
  auto native = native::Native::make();
  Description off = item("export", "Export", location::Menu{"File"}, "cmd+shift+e");
  off.enabled = false;
  ASSERT_TRUE(native->set({item("settings", "Settings…", location::App{}, "cmd+comma"),
                           item("new", "New Check", location::Menu{"File"}, "cmd+n"), off},
                          pick));
  std::vector<std::weak_ptr<ui::MenuItem>> items;
  const sys::dbus_menu::Entry root = dbus_bar::layout(*ui::server().main_menu, items);
  std::map<std::string, std::pair<int32_t, std::vector<std::string>>> seen;
  std::function<void(const sys::dbus_menu::Entry&)> walk = [&](const sys::dbus_menu::Entry& e) {
    if (!e.label.empty()) seen[e.label] = {e.id, e.shortcut};
    for (const auto& c : e.children) walk(c);
  };
  walk(root);
  ASSERT_TRUE(seen.contains("Settings…") && seen.contains("New Check") && seen.contains("File") && seen.contains("Export"));
  EXPECT_EQ(seen["Settings…"].second, (std::vector<std::string>{"Control", "comma"}));
  EXPECT_EQ(seen["New Check"].second, (std::vector<std::string>{"Control", "n"}));
  EXPECT_EQ(seen["Export"].second, (std::vector<std::string>{"Control", "Shift", "e"}));

  EXPECT_TRUE(dbus_bar::choose(items, seen["New Check"].first));
  EXPECT_FALSE(dbus_bar::choose(items, seen["File"].first));
  EXPECT_FALSE(dbus_bar::choose(items, seen["Export"].first));
  EXPECT_FALSE(dbus_bar::choose(items, 0));
  EXPECT_FALSE(dbus_bar::choose(items, int32_t(items.size()) + 1));
  EXPECT_EQ(picked, std::vector<std::string>{"new"});
}

}  // namespace
}  // namespace vorn::native_menu
