#include "vorn/src/services/platform/preferences.h"

#include <algorithm>
#include <cmath>
#include <mutex>

#include "vorn/src/services/platform/main_queue.h"
#include "vorn/src/services/platform/main_thread.h"

namespace vorn::platform {

namespace {

struct Cache {
  std::mutex mutex;
  std::shared_ptr<sys::native_ui::SettingsProvider> provider;
  std::function<void()> changed;
  bool read = false;  // a main-thread read filled `settings`
  std::optional<sys::native_ui::DesktopSettings> settings;
  uint64_t generation = 0;  // bumped when the provider is replaced, so late changes of an old one do nothing
};

Cache& cache() {
  static Cache c;
  return c;
}

// The settings as cached, reading them first when on the main thread and nothing is cached.
std::optional<sys::native_ui::DesktopSettings> settings_now(bool force) {
  Cache& c = cache();
  std::unique_lock lock(c.mutex);
  if ((c.read && !force) || !on_main_thread()) return c.settings;
  std::shared_ptr<sys::native_ui::SettingsProvider> provider = c.provider;
  lock.unlock();
  // The provider may block on its service: never under the lock.
  std::optional<sys::native_ui::DesktopSettings> fresh = provider ? provider->read() : std::nullopt;
  lock.lock();
  if (provider == c.provider) {
    c.settings = fresh;
    c.read = true;
  }
  return fresh;
}

}  // namespace

}  // namespace vorn::platform

namespace vorn::platform::accent {

SystemAccent fallback() {
  return {{0.0f, 0.194618f, 1.0f, 1.0f}, {0.003035f, 0.23074f, 1.0f, 1.0f}, {0.0f, 0.194618f, 1.0f, 0.5f},
          {0.003035f, 0.23074f, 1.0f, 0.5f}};
}

color::Color linear_from_srgb(double r, double g, double b, double a) {
  const auto one = [](double c) {
    c = std::clamp(c, 0.0, 1.0);
    return float(c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4));
  };
  return {one(r), one(g), one(b), float(a)};
}

SystemAccent from_settings(const std::optional<sys::native_ui::DesktopSettings>& settings) {
  if (!settings || !settings->accent) return fallback();
  const auto& [r, g, b] = *settings->accent;
  for (double c : {r, g, b})
    if (!(c >= 0 && c <= 1)) return fallback();  // the portal's "no accent" is out of range
  const color::Color accent = linear_from_srgb(r, g, b, 1);
  color::Color focus = accent;
  focus.a *= 0.5f;
  return {accent, accent, focus, focus};
}

SystemAccent system_accent() { return from_settings(settings_now(false)); }

}  // namespace vorn::platform::accent

namespace vorn::platform::preferences {

void set_provider(std::shared_ptr<sys::native_ui::SettingsProvider> provider, std::function<void()> changed) {
  Cache& c = cache();
  uint64_t generation;
  {
    std::lock_guard lock(c.mutex);
    c.provider = provider;
    c.changed = std::move(changed);
    c.read = false;
    c.settings.reset();
    generation = ++c.generation;
  }
  if (!provider) return;
  provider->on_change([generation] {
    // Applied on the main thread: the cache and everything the change touches live there.
    main_queue::on_main([generation] {
      Cache& c = cache();
      std::function<void()> notify;
      {
        std::lock_guard lock(c.mutex);
        if (generation != c.generation) return;
        notify = c.changed;
      }
      settings_now(true);
      if (notify) notify();
    });
  });
}

bool window_dark(std::optional<std::string_view> override_name, bool shell_dark) {
  if (override_name == "dark") return true;
  if (override_name == "light") return false;
  return desktop_dark().value_or(shell_dark);
}

std::optional<bool> desktop_dark() {
  const auto s = settings_now(false);
  if (s && s->color_scheme == 1u) return true;
  if (s && s->color_scheme == 2u) return false;
  return std::nullopt;
}

bool reduced_motion() {
  const auto s = settings_now(false);
  return s && s->enable_animations == false;
}

bool full_keyboard_access() { return true; }

TitlebarAction titlebar_double_click() {
  const auto s = settings_now(false);
  if (!s || !s->double_click_titlebar) return TitlebarAction::ToggleMaximize;
  if (*s->double_click_titlebar == "minimize") return TitlebarAction::Minimize;
  if (*s->double_click_titlebar == "none") return TitlebarAction::None;
  // "toggle-maximize" and the actions this window system has no counterpart for.
  return TitlebarAction::ToggleMaximize;
}

std::optional<sys::native_ui::DesktopSettings> cached() {
  Cache& c = cache();
  std::lock_guard lock(c.mutex);
  return c.settings;
}

std::optional<sys::native_ui::DesktopSettings> reread() { return settings_now(true); }

}  // namespace vorn::platform::preferences

namespace vorn::platform::scroll_bars {

SystemScrollBars make(bool overlay, bool jump_on_click, ShowScrollBars shown) {
  return SystemScrollBars{{uint8_t(overlay), uint8_t(jump_on_click), uint8_t(shown)}};
}

SystemScrollBars defaults() { return make(true, false, ShowScrollBars::WhenScrolling); }

uint32_t packed(SystemScrollBars s) { return uint32_t(s.bytes[0]) | uint32_t(s.bytes[1]) << 8 | uint32_t(s.bytes[2]) << 16; }

namespace {
SystemScrollBars from(const std::optional<sys::native_ui::DesktopSettings>& s) {
  SystemScrollBars out = defaults();
  // Overlay bars show while scrolling; legacy bars as the style decides (always).
  if (s && s->overlay_scrolling)
    out = make(*s->overlay_scrolling, false, *s->overlay_scrolling ? ShowScrollBars::WhenScrolling : ShowScrollBars::Automatic);
  return out;
}
}  // namespace

SystemScrollBars current() { return from(settings_now(false)); }
SystemScrollBars reread() { return from(settings_now(true)); }

}  // namespace vorn::platform::scroll_bars
