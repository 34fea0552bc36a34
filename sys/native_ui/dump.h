#pragma once
// JSON dumps of the recording server's state, one stable line each, for tests and probes.
#include <string>

#include "sys/native_ui/native_ui.h"

namespace sys::native_ui {

// One item: title, key, mods (command, shift, option, control as held), tag, enabled, state;
// separators and submenus marked.
std::string dump_item(const MenuItem& item);
// The items of one menu as a JSON array.
std::string dump_items(const Menu& menu);
// Every property of a window or panel as one JSON object.
std::string dump_window(const Window& window);

}  // namespace sys::native_ui
