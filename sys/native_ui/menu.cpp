/*
 * Builds menus and their items and edits a menu's item list. Items are shared, and lookup and
 * removal go by object identity, so two items with the same title stay distinct.
 */
#include "sys/native_ui/menu.h"

#include <algorithm>

namespace sys::native_ui {

std::shared_ptr<MenuItem> MenuItem::make(std::string title, std::string action, std::string key) {
  auto item = std::make_shared<MenuItem>();
  item->title = std::move(title);
  item->action = std::move(action);
  item->key_equivalent = std::move(key);
  return item;
}

std::shared_ptr<MenuItem> MenuItem::make_separator() {
  auto item = std::make_shared<MenuItem>();
  item->separator = true;
  item->key_mask = 0;
  return item;
}

// The target is held weakly; once it is gone this returns false. The locked pointer keeps it alive
// while it performs.
bool MenuItem::choose() const {
  auto t = target.lock();
  if (!t) return false;
  t->perform();
  return true;
}

std::shared_ptr<Menu> Menu::make(std::string title) {
  auto menu = std::make_shared<Menu>();
  menu->title = std::move(title);
  return menu;
}

// An index past the end appends: 10 in a menu of three inserts at 3.
void Menu::insert(std::shared_ptr<MenuItem> item, size_t index) {
  items.insert(items.begin() + static_cast<long>(std::min(index, items.size())), std::move(item));
}

long Menu::index_of(const MenuItem* item) const {
  for (size_t i = 0; i < items.size(); ++i) {
    if (items[i].get() == item) return static_cast<long>(i);
  }
  return -1;
}

// Does nothing when the item is not in this menu.
void Menu::remove(const MenuItem* item) {
  const long i = index_of(item);
  if (i >= 0) items.erase(items.begin() + i);
}

}  // namespace sys::native_ui
