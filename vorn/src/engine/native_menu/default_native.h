#pragma once
// The menu-bar skeleton on the native window server: the main menu and the application menu,
// top-level menus placed by their weight, and the arbitration that lets an application's item take
// a chord from a standard item.
#include <memory>
#include <set>
#include <string>
#include <utility>

#include "sys/native_ui/menu.h"
#include "vorn/src/engine/native_menu/standard.h"

namespace vorn::native_menu::default_native {

using sys::native_ui::Menu;
using sys::native_ui::MenuItem;

// A new top-level menu titled `title`, inserted where `standard::top_index` puts it.
std::pair<std::shared_ptr<MenuItem>, std::shared_ptr<Menu>> add_top(Menu& main, const std::string& title);
// An item without target; the default mask (Command) applies to its key.
std::shared_ptr<MenuItem> item(std::string title, std::string action, std::string key);
// A new main menu whose one item holds an empty application menu, left pending until filled.
std::shared_ptr<Menu> empty_root();
// The main menu, made with a filled application menu when there is none.
std::shared_ptr<Menu> ensure();
// Before the application gets a Dock icon: the main menu exists and a pending application menu is filled.
void promote();
// About, Services, Hide, Hide Others, Show All and Quit, named after the process.
void add_app_items(Menu& app_menu);
// Chords of every item that is not a standard one, in the whole menu tree.
void claims(const Menu& menu, std::set<standard::Equivalent>& chords);
// Standard items give up chords the application's items claim, and take back the others.
void sync_standard();
// Forgets the pending application menu (tests).
void reset_for_tests();

}  // namespace vorn::native_menu::default_native
