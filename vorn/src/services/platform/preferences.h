#pragma once
// What the desktop says about how windows should look and behave: light or dark, the accent
// colour, reduced motion, full keyboard access, the scroll bars and the title-bar double-click
// action. Read from the process's settings provider on the main thread and cached; elsewhere, or
// before the first main-thread read, the fallbacks answer uncached. A change the provider reports
// is applied on the main thread (through the main queue), never on the thread that reported it.
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>

#include "sys/native_ui/desktop_settings.h"
#include "vorn/src/core/color/color.h"
#include "vorn/src/services/platform/scroll_bars.h"

namespace vorn::platform::accent {

// Linear-light accents: under the light and the dark appearance, and the keyboard-focus colours.
struct SystemAccent {
  color::Color light, dark, focus_light, focus_dark;
  friend bool operator==(const SystemAccent&, const SystemAccent&) = default;
};

// #007AFF and #0A84FF, with the focus colours at half alpha.
SystemAccent fallback();
// One sRGB colour (components clamped to 0..1) as linear light; alpha as given.
color::Color linear_from_srgb(double r, double g, double b, double a);
// The desktop's accent for both appearances, focus colours at half its alpha; the fallback when
// the desktop gives none or one outside 0..1.
SystemAccent from_settings(const std::optional<sys::native_ui::DesktopSettings>& settings);

SystemAccent system_accent();

}  // namespace vorn::platform::accent

namespace vorn::platform::preferences {

// The process's settings provider; without one every answer is a fallback. Installing one drops
// what was cached and subscribes to its changes; `changed` (may be empty) runs on the main thread
// after a change was applied, so hosts can mark their windows changed.
void set_provider(std::shared_ptr<sys::native_ui::SettingsProvider> provider, std::function<void()> changed = {});

// A window's appearance: the override "dark" or "light" decides; anything else (case matters)
// follows the desktop's colour scheme, dark unless it says light. `shell_dark` is the window
// shell's own theme answer, used when the desktop has no preference.
bool window_dark(std::optional<std::string_view> override_name, bool shell_dark);
// The desktop's colour scheme: true dark, false light, none when it states no preference.
std::optional<bool> desktop_dark();
bool reduced_motion();
// Tab reaches every control on these desktops.
bool full_keyboard_access();

// What a double press on a title bar does.
enum class TitlebarAction : uint8_t { ToggleMaximize, Minimize, None };
TitlebarAction titlebar_double_click();

// The cached settings as read (none: never read on the main thread yet, or no service).
std::optional<sys::native_ui::DesktopSettings> cached();
// Reads again now when on the main thread; answers the cache elsewhere.
std::optional<sys::native_ui::DesktopSettings> reread();

}  // namespace vorn::platform::preferences

namespace vorn::platform::scroll_bars {

enum class ShowScrollBars : uint8_t { Automatic = 0, WhenScrolling = 1, Always = 2 };
// Overlay bars that show while scrolling; a click in the track pages.
SystemScrollBars defaults();
SystemScrollBars make(bool overlay, bool jump_on_click, ShowScrollBars shown);
// Packed into 24 bits: byte 0 overlay, byte 1 jump_on_click, byte 2 shown.
uint32_t packed(SystemScrollBars settings);
// The desktop's settings: its overlay choice, or the defaults for what it does not say.
SystemScrollBars current();
SystemScrollBars reread();

}  // namespace vorn::platform::scroll_bars
