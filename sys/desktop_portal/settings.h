#pragma once
// The desktop's settings from the desktop portal's Settings interface on the session bus: the
// colour scheme and accent colour, whether animations run, overlay scroll bars and the title bar's
// double-click action. Without a session bus or a portal it knows nothing (the callers' fallbacks
// apply); changes the portal signals are reported from a listening thread of its own.
#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "sys/native_ui/desktop_settings.h"

namespace sys::desktop_portal {

class PortalSettings final : public native_ui::SettingsProvider {
 public:
  PortalSettings() = default;
  ~PortalSettings() override;
  PortalSettings(const PortalSettings&) = delete;
  PortalSettings& operator=(const PortalSettings&) = delete;

  std::optional<native_ui::DesktopSettings> read() override;
  // Starts listening for SettingChanged on the first call; a later call replaces the receiver.
  void on_change(Changed changed) override;

 private:
  void listen();

  std::mutex mutex_;
  Changed changed_;
  std::thread listener_;
  std::atomic<bool> stop_{false};
};

}  // namespace sys::desktop_portal
