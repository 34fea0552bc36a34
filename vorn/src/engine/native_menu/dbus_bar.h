#pragma once
// This thread's menu bar on the session bus, for desktops with a global menu: its layout is
// published again whenever the bar changes, the application's windows are registered with the
// desktop's menu registrar, and a click runs its item on the main thread as a pick from the bar
// does (so a stale or disabled item changes nothing).
#include <cstdint>
#include <memory>
#include <vector>

#include "sys/dbus_menu/menu_export.h"
#include "sys/native_ui/menu.h"

namespace vorn::native_menu::dbus_bar {

// Starts the export; false (with one line printed) when there is no session bus.
bool start();
void stop();
// Publishes the bar when it differs from what was published last; cheap otherwise.
void sync();
void register_window(uint32_t window);

// The layout of a bar: every item gets the next id in walk order from 1; `items` receives them
// by id - 1. Shortcuts name the key as the desktop does: {"Control", "comma"}.
sys::dbus_menu::Entry layout(const sys::native_ui::Menu& bar, std::vector<std::weak_ptr<sys::native_ui::MenuItem>>& items);
// Runs the item `id` of the published layout `revision` (main thread).
void pick(int32_t id, uint32_t revision);
// Sends the action of item `id` among `items`; false for a separator, a menu, a disabled item or
// an id that names none.
bool choose(const std::vector<std::weak_ptr<sys::native_ui::MenuItem>>& items, int32_t id);

}  // namespace vorn::native_menu::dbus_bar
