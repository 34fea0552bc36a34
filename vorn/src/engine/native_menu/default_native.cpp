#include "vorn/src/engine/native_menu/default_native.h"

#include <vector>

#include "base/src/fatal.h"
#include "sys/native_ui/native_ui.h"

namespace vorn::native_menu::default_native {

namespace ui = sys::native_ui;

namespace {
thread_local std::shared_ptr<Menu> t_pending_app_menu;

std::string default_native_lower(std::string s) {
  for (char& c : s) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return s;
}
}  // namespace

std::pair<std::shared_ptr<MenuItem>, std::shared_ptr<Menu>> add_top(Menu& main, const std::string& title) {
  std::vector<std::string> titles;
  for (const auto& top : main.items) titles.push_back(top->title);
  auto menu = Menu::make(title);
  auto top = MenuItem::make(title, "", "");
  top->submenu = menu;
  main.insert(top, standard::top_index(title, titles));
  return {top, menu};
}

std::shared_ptr<MenuItem> item(std::string title, std::string action, std::string key) {
  return MenuItem::make(std::move(title), std::move(action), std::move(key));
}

std::shared_ptr<Menu> empty_root() {
  auto main = Menu::make();
  auto app_menu = Menu::make();
  auto top = MenuItem::make("", "", "");
  top->submenu = app_menu;
  main->add(top);
  ui::server().main_menu = main;
  t_pending_app_menu = app_menu;
  return main;
}

std::shared_ptr<Menu> ensure() {
  ui::Server& server = ui::server();
  if (server.main_menu) return server.main_menu;
  auto main = empty_root();
  auto app_menu = std::exchange(t_pending_app_menu, nullptr);
  if (!app_menu) vorn::fatal("empty_root leaves its app menu");
  add_app_items(*app_menu);
  return main;
}

void promote() {
  ensure();
  if (auto app_menu = std::exchange(t_pending_app_menu, nullptr)) add_app_items(*app_menu);
}

void add_app_items(Menu& app_menu) {
  ui::Server& server = ui::server();
  const std::string& name = server.process_name;
  app_menu.add(item("About " + name, "orderFrontStandardAboutPanel:", ""));
  app_menu.add(MenuItem::make_separator());
  auto services = item("Services", "", "");
  services->submenu = Menu::make("Services");
  server.services_menu = services->submenu;
  app_menu.add(services);
  app_menu.add(item("Hide " + name, "hide:", "h"));
  auto others = item("Hide Others", "hideOtherApplications:", "h");
  others->key_mask = ui::kCommandMask | ui::kOptionMask;
  app_menu.add(others);
  app_menu.add(item("Show All", "unhideAllApplications:", ""));
  app_menu.add(MenuItem::make_separator());
  app_menu.add(item("Quit " + name, "terminate:", "q"));
}

void claims(const Menu& menu, std::set<standard::Equivalent>& chords) {
  for (const auto& it : menu.items) {
    if (it->tag != standard::kStandardTag && !it->key_equivalent.empty()) {
      const std::string lower = default_native_lower(it->key_equivalent);
      chords.insert({lower, (it->key_mask & ui::kCommandMask) != 0,
                     (it->key_mask & ui::kShiftMask) != 0 || lower != it->key_equivalent,
                     (it->key_mask & ui::kOptionMask) != 0, (it->key_mask & ui::kControlMask) != 0});
    }
    if (it->submenu) claims(*it->submenu, chords);
  }
}

void sync_standard() {
  const auto& main = ui::server().main_menu;
  if (!main) return;
  std::set<standard::Equivalent> chords;
  claims(*main, chords);
  for (const auto& top : main->items) {
    if (!top->submenu) continue;
    for (const auto& it : top->submenu->items) {
      if (it->tag != standard::kStandardTag) continue;
      const standard::StandardItem* row = standard::by_action(it->action);
      if (!row) continue;
      const standard::Equivalent chord{std::string(1, row->key), true, row->shift, false, false};
      it->key_equivalent = chords.contains(chord) ? "" : std::string(1, row->key);
    }
  }
}

void reset_for_tests() { t_pending_app_menu.reset(); }

}  // namespace vorn::native_menu::default_native
