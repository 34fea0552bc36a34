#pragma once
// The standard Edit and Window menus on the native window server, and their actions arriving in
// the window as the key presses they stand for: the shell's content view answers the eight
// selectors by replaying (or synthesising) the item's chord into itself.
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "sys/native_ui/native_ui.h"
#include "vorn/src/engine/native_menu/unhandled.h"

namespace vorn::native_menu::standard_native {

// Installs the standard menus once: when forced, or when the main menu is the window shell's
// default one (decided at the first call only).
void install(bool force);
// Every new window: fits the shell's view class with the standard actions when it exists now.
void adopt();
void hook_view_class();
// A standard item fired for `view` (first responder): its chord reaches the view as a key press.
void action(sys::native_ui::ContentView& view, const std::string& selector);
// Ends an input-method composition so it cannot swallow a replayed key press.
void commit_composition(sys::native_ui::ContentView& view);
// Offers the current key press to the key window before a declared item runs: true when it was
// offered (the pick ran only when no element took the key); false when it could not be, and the
// caller runs the pick itself.
bool defer_key(const std::shared_ptr<const std::function<void()>>& pick);
// The pending fallback slot (the only writers are `action` and `defer_key`).
void set_pending(std::optional<char32_t> ch, std::optional<Unhandled> fallback);
void reset_for_tests();

}  // namespace vorn::native_menu::standard_native
