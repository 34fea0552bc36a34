#pragma once
// The menu model of the recording window server: menus hold items, an item may hold a submenu,
// and an item reaches its target weakly, as a native menu item does.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace sys::native_ui {

// Modifier bits of a key equivalent's mask and of an event's flags.
inline constexpr uint32_t kShiftMask = 1u << 17;
inline constexpr uint32_t kControlMask = 1u << 18;
inline constexpr uint32_t kOptionMask = 1u << 19;
inline constexpr uint32_t kCommandMask = 1u << 20;

// What a menu item calls when it is chosen and asks when the menu is validated.
class MenuTarget {
 public:
  virtual ~MenuTarget() = default;
  virtual void perform() = 0;
  virtual bool validate() const = 0;
};

struct Menu;

struct MenuItem {
  std::string title;
  std::string action;  // the action's selector name; empty: none
  std::string key_equivalent;
  uint32_t key_mask = kCommandMask;  // the default mask of a new item
  int64_t tag = 0;
  bool enabled = true;
  int state = 0;  // 1: checked
  bool separator = false;
  std::weak_ptr<MenuTarget> target;
  std::shared_ptr<Menu> submenu;

  static std::shared_ptr<MenuItem> make(std::string title, std::string action, std::string key);
  static std::shared_ptr<MenuItem> make_separator();
  // Chooses the item: its target when it has one; answers whether anything ran.
  bool choose() const;
};

struct Menu {
  std::string title;
  std::vector<std::shared_ptr<MenuItem>> items;

  static std::shared_ptr<Menu> make(std::string title = {});
  void add(std::shared_ptr<MenuItem> item) { items.push_back(std::move(item)); }
  void insert(std::shared_ptr<MenuItem> item, size_t index);
  // -1 when the item is not in this menu.
  long index_of(const MenuItem* item) const;
  void remove(const MenuItem* item);
};

}  // namespace sys::native_ui
