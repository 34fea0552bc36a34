#pragma once
// Windows follow the desktop's appearance: the settings provider's colour scheme becomes the
// window shell's theme, and every change the provider reports reaches each window as the shell's
// ThemeChanged, on the main thread, where its host reads the other settings again.
#include <memory>

#include "sys/native_ui/desktop_settings.h"
#include "sys/window_shell/shell.h"

namespace vorn::window {

// Installs `provider` (none: the fallbacks) as the process's settings and tells `shell` the
// desktop's theme now. `shell` must outlive the provider's installation: `stop_following` first.
void follow_desktop(sys::window_shell::Shell& shell, std::shared_ptr<sys::native_ui::SettingsProvider> provider);
void stop_following();

}  // namespace vorn::window
