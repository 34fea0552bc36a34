#include "vorn/src/engine/windowing/desktop_follow.h"

#include "vorn/src/services/platform/preferences.h"

namespace vorn::window {

void follow_desktop(sys::window_shell::Shell& shell, std::shared_ptr<sys::native_ui::SettingsProvider> provider) {
  sys::window_shell::Shell* on = &shell;
  platform::preferences::set_provider(std::move(provider),
                                      [on] { on->set_theme(platform::preferences::desktop_dark()); });
  on->set_theme(platform::preferences::desktop_dark());
}

void stop_following() { platform::preferences::set_provider(nullptr); }

}  // namespace vorn::window
