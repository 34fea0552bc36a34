#include "vorn/src/engine/native_menu/native.h"

#include <cstdio>
#include <optional>

#include "sys/native_ui/native_ui.h"
#include "vorn/src/engine/native_menu/default_native.h"
#include "vorn/src/engine/native_menu/key_equivalent.h"
#include "vorn/src/engine/native_menu/standard.h"
#include "vorn/src/engine/native_menu/standard_native.h"

namespace vorn::native_menu::native {

namespace ui = sys::native_ui;

namespace {

thread_local bool t_native_owned = false;
thread_local std::shared_ptr<ui::Menu> t_native_dock;
thread_local std::optional<std::string> t_native_hooked;

// The target of one declared item: it calls the pick callback with the item's identifier.
class MenuTarget final : public ui::MenuTarget {
 public:
  MenuTarget(std::string id, PickCallback pick, bool enabled, bool defer)
      : id_(std::move(id)), pick_(std::move(pick)), enabled_(enabled), defer_(defer) {}

  void perform() override {
    if (!enabled_) return;
    auto run = std::make_shared<const std::function<void()>>([id = id_, pick = pick_] { run_pick(*pick, id); });
    if (defer_ && standard_native::defer_key(run)) return;
    (*run)();
  }
  bool validate() const override { return enabled_; }

 private:
  // A failure escaping the callback must not unwind into the platform's menu handling.
  static void run_pick(const std::function<void(const std::string&)>& pick, const std::string& id) {
    try {
      pick(id);
    } catch (...) {
      std::fprintf(stderr, "vorn: native menu callback panicked\n");
    }
  }

  std::string id_;
  PickCallback pick_;
  bool enabled_;
  bool defer_;
};

MenuError native_failed(std::string text) { return MenuError{MenuError::Kind::NativeFailed, std::move(text)}; }

// The application delegate answers the Dock-menu request; installed once per delegate class.
std::expected<void, MenuError> native_hook_dock() {
  ui::Server& server = ui::server();
  if (!server.delegate) return std::unexpected(native_failed("missing application delegate"));
  if (server.delegate->class_name == t_native_hooked) return {};
  if (server.delegate->answers.contains(kDockSelector)) {
    return std::unexpected(native_failed("application delegate already supplies a Dock menu"));
  }
  server.delegate->answers.insert(kDockSelector);
  t_native_hooked = server.delegate->class_name;
  ++server.delegate_resets;  // set again so the platform sees the new method
  return {};
}

}  // namespace

std::expected<Native, MenuError> Native::make() {
  if (t_native_owned) return std::unexpected(MenuError{MenuError::Kind::Owned, {}});
  t_native_owned = true;
  Native n;
  n.live_ = true;
  return n;
}

Native::Native(Native&& other) noexcept
    : live_(std::exchange(other.live_, false)),
      inserted_(std::move(other.inserted_)),
      tops_(std::move(other.tops_)),
      targets_(std::move(other.targets_)) {}

Native::~Native() {
  if (!live_) return;
  clear();
  t_native_owned = false;
}

std::expected<void, MenuError> Native::set(const std::vector<Description>& items, const PickCallback& pick) {
  bool dock = false;
  for (const Description& d : items) dock = dock || std::holds_alternative<location::Dock>(d.location);
  if (dock) {
    if (auto hooked = native_hook_dock(); !hooked) return hooked;
  }

  struct Entry {
    const Description* description;
    std::shared_ptr<ui::MenuItem> item;
    std::shared_ptr<ui::MenuTarget> target;
  };
  std::vector<Entry> entries;
  for (const Description& d : items) {
    if (d.separator) {
      entries.push_back({&d, ui::MenuItem::make_separator(), nullptr});
      continue;
    }
    auto target = std::make_shared<MenuTarget>(d.id, pick, d.enabled, d.defer_key);
    auto item = ui::MenuItem::make(d.title, "vornMenuAction:", "");
    item->target = target;
    item->enabled = d.enabled;
    item->state = d.checked ? 1 : 0;
    key_equivalent::set_key_equivalent(*item, d.key);
    entries.push_back({&d, std::move(item), std::move(target)});
  }

  clear();
  ui::Server& server = ui::server();
  // Standard items give their chords up for now; the arbitration at the end gives back those no
  // declared item claims.
  if (server.main_menu) {
    for (const auto& top : server.main_menu->items) {
      if (!top->submenu) continue;
      for (const auto& it : top->submenu->items) {
        if (it->tag == standard::kStandardTag && standard::by_action(it->action)) it->key_equivalent.clear();
      }
    }
  }

  size_t app_index = 0;
  for (Entry& e : entries) {
    std::shared_ptr<ui::Menu> menu;
    if (std::holds_alternative<location::Dock>(e.description->location)) {
      if (!t_native_dock) t_native_dock = ui::Menu::make();
      menu = t_native_dock;
      menu->add(e.item);
    } else {
      auto main = default_native::ensure();
      if (main->items.empty()) tops_.push_back({main, default_native::add_top(*main, "Application").first});
      if (std::holds_alternative<location::App>(e.description->location)) {
        if (!main->items[0]->submenu) {
          auto [top, sub] = default_native::add_top(*main, "Application");
          tops_.push_back({main, top});
          menu = sub;
        } else {
          menu = main->items[0]->submenu;
        }
        menu->insert(e.item, app_index++);
      } else {
        const std::string& title = std::get<location::Menu>(e.description->location).title;
        std::shared_ptr<ui::MenuItem> found;
        for (const auto& top : main->items) {
          if (top->title == title) {
            found = top;
            break;
          }
        }
        if (found && found->submenu) {
          menu = found->submenu;
        } else {
          auto [top, sub] = default_native::add_top(*main, title);
          tops_.push_back({main, top});
          menu = sub;
        }
        menu->add(e.item);
      }
    }
    inserted_.push_back({menu, e.item});
    if (e.target) targets_.push_back(std::move(e.target));
  }
  default_native::sync_standard();
  return {};
}

void Native::clear() {
  for (auto& [menu, item] : std::exchange(inserted_, {})) {
    item->target.reset();
    item->action.clear();
    menu->remove(item.get());
  }
  for (auto& [main, top] : std::exchange(tops_, {})) {
    if (top->submenu && !top->submenu->items.empty()) continue;  // someone else put items there
    if (main->index_of(top.get()) >= 0) main->remove(top.get());
  }
  targets_.clear();
  t_native_dock.reset();
  default_native::sync_standard();
}

std::shared_ptr<ui::Menu> dock_menu() { return t_native_dock; }

void reset_for_tests() {
  t_native_owned = false;
  t_native_dock.reset();
  t_native_hooked.reset();
}

}  // namespace vorn::native_menu::native
