#include "vorn/src/engine/native_menu/standard_native.h"

#include <cstdio>
#include <utility>

#include "base/src/secret_buffer.h"
#include "base/src/utf8.h"
#include "vorn/src/engine/native_menu/default_native.h"
#include "vorn/src/engine/native_menu/standard.h"

namespace vorn::native_menu {

namespace ui = sys::native_ui;

namespace {

struct PendingFallback {
  std::optional<char32_t> ch;
  Unhandled fallback;
};

thread_local bool t_standard_checked = false;
thread_local bool t_standard_installed = false;
thread_local bool t_standard_hooked = false;
thread_local std::optional<PendingFallback> t_standard_pending;

std::optional<PendingFallback> standard_take_pending() { return std::exchange(t_standard_pending, std::nullopt); }

// The window shell's default menu: one top-level item whose menu runs from About to Quit.
bool standard_is_shell_default(const ui::Menu& main) {
  if (main.items.size() != 1 || !main.items[0]->submenu || main.items[0]->submenu->items.empty()) return false;
  const auto& items = main.items[0]->submenu->items;
  return items.front()->action == "orderFrontStandardAboutPanel:" && items.back()->action == "terminate:";
}

// The key character of a key press, when it types exactly one.
std::optional<char32_t> standard_character(const edit::keys::KeyEvent& key) {
  if (const auto* c = std::get_if<edit::keys::key::Command>(&key.key)) return c->ch;
  if (const auto* t = std::get_if<edit::keys::key::Text>(&key.key)) {
    const std::string_view text = t->text.view();
    if (text.empty()) return std::nullopt;
    const utf8::Char c = utf8::decode(text, 0);
    if (c.length == text.size()) return c.code;
  }
  return std::nullopt;
}

}  // namespace

std::optional<Unhandled> take_unhandled(const std::optional<edit::keys::KeyEvent>& key) {
  if (!key) return std::nullopt;
  auto pending = standard_take_pending();
  if (!pending) return std::nullopt;
  if (!pending->ch) return std::move(pending->fallback);
  if (key->alt || key->ctrl || standard_character(*key) != pending->ch) return std::nullopt;
  return std::move(pending->fallback);
}

namespace standard_native {

void set_pending(std::optional<char32_t> ch, std::optional<Unhandled> fallback) {
  if (fallback) {
    t_standard_pending = PendingFallback{ch, std::move(*fallback)};
  } else {
    t_standard_pending.reset();
  }
}

void install(bool force) {
  if (t_standard_installed) return;
  ui::Server& server = ui::server();
  if (!t_standard_checked) {
    t_standard_checked = true;
    if (server.main_menu && standard_is_shell_default(*server.main_menu)) force = true;
  }
  if (!force) return;
  t_standard_installed = true;
  std::shared_ptr<ui::Menu> root = server.main_menu ? server.main_menu : default_native::empty_root();
  for (const standard::StandardItem& row : standard::STANDARD_ITEMS) {
    std::shared_ptr<ui::Menu> menu;
    for (const auto& top : root->items) {
      if (top->title == row.menu) {
        menu = top->submenu;
        break;
      }
    }
    if (!menu) menu = default_native::add_top(*root, row.menu).second;
    bool present = false;
    for (const auto& it : menu->items) present = present || it->action == row.action;
    if (present) continue;
    if (row.separator_before && !menu->items.empty()) menu->add(ui::MenuItem::make_separator());
    auto it = default_native::item(row.title, row.action, std::string(1, row.key));
    it->key_mask = ui::kCommandMask | (row.shift ? ui::kShiftMask : 0);
    it->tag = standard::kStandardTag;
    menu->add(std::move(it));
  }
  default_native::sync_standard();
  hook_view_class();
}

void adopt() { hook_view_class(); }

void hook_view_class() {
  if (!t_standard_installed || t_standard_hooked) return;
  ui::Server& server = ui::server();
  const auto cls = server.classes.find(ui::kShellViewClass);
  if (cls == server.classes.end()) return;
  for (const standard::StandardItem& row : standard::STANDARD_ITEMS) {
    if (cls->second.contains(row.action)) {
      std::fprintf(stderr, "vorn: standard menus: the window view already answers %s\n", row.action);
      continue;
    }
    cls->second[row.action] = [](ui::ContentView& view, const std::string& selector) { action(view, selector); };
  }
  t_standard_hooked = true;
}

void commit_composition(ui::ContentView& view) {
  if (!view.marked_text) return;
  view.marked_text = false;
  ++view.discarded;
}

void action(ui::ContentView& view, const std::string& selector) {
  const standard::StandardItem* row = standard::by_action(selector);
  if (!row) return;
  ui::Server& server = ui::server();
  auto window = view.window.lock();
  bool window_enabled = false;
  if (window && !window->panel) {
    if (row->index == standard::kCloseRow) window_enabled = window->close_button_enabled;
    if (row->index == standard::kMinimizeRow) window_enabled = window->miniaturize_button_enabled;
  }
  std::optional<standard::KeyDescription> key;
  const bool key_down = server.current_event && server.current_event->down;
  if (key_down) {
    const ui::KeyEvent& e = *server.current_event;
    key = standard::KeyDescription{e.characters_ignoring_modifiers, (e.modifiers & ui::kCommandMask) != 0,
                                   (e.modifiers & ui::kShiftMask) != 0, (e.modifiers & ui::kOptionMask) != 0,
                                   (e.modifiers & ui::kControlMask) != 0};
  }
  const standard::Route r = standard::route(*row, window_enabled, key);
  if (r.window_fallback) {
    set_pending(char32_t(row->key),
                Unhandled{row->index == standard::kCloseRow ? Unhandled::Kind::Close : Unhandled::Kind::Miniaturize, {}});
  } else {
    set_pending(std::nullopt, std::nullopt);
  }
  commit_composition(view);
  if (key_down && r.key_matches) {
    const ui::KeyEvent event = *server.current_event;
    if (view.key_down) view.key_down(event);
  } else {
    std::string chars(1, row->key);
    if (row->shift && chars[0] >= 'a' && chars[0] <= 'z') chars[0] = static_cast<char>(chars[0] - 'a' + 'A');
    ui::KeyEvent down{true, chars, chars, ui::kCommandMask | (row->shift ? ui::kShiftMask : 0u), row->key_code,
                      window ? window->number : 0};
    ui::KeyEvent up = down;
    up.down = false;
    up.modifiers = server.modifier_flags;
    if (view.key_down) view.key_down(down);
    if (view.key_up) view.key_up(up);
  }
  standard_take_pending();
}

bool defer_key(const std::shared_ptr<const std::function<void()>>& pick) {
  ui::Server& server = ui::server();
  if (!server.classes.contains(ui::kShellViewClass) || !server.current_event || !server.current_event->down) return false;
  auto window = server.key_window();
  if (!window || window->panel || !window->view) return false;
  set_pending(std::nullopt, Unhandled{Unhandled::Kind::Menu, pick});
  commit_composition(*window->view);
  const ui::KeyEvent event = *server.current_event;
  if (window->view->key_down) window->view->key_down(event);
  if (auto left = standard_take_pending()) {
    if (left->fallback.action) (*left->fallback.action)();
  }
  return true;
}

void reset_for_tests() {
  t_standard_checked = t_standard_installed = t_standard_hooked = false;
  t_standard_pending.reset();
}

}  // namespace standard_native

}  // namespace vorn::native_menu
