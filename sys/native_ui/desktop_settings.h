#pragma once
// The desktop's appearance and behaviour settings a window follows. A provider answers what it
// knows (a missing field is one the desktop did not give) and reports changes; the fixed provider
// is the stand-in for tests and runs without a desktop.
#include <array>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

namespace sys::native_ui {

struct DesktopSettings {
  // 0 no preference, 1 dark, 2 light.
  std::optional<uint32_t> color_scheme;
  // sRGB components 0..1; values outside that range mean "no accent".
  std::optional<std::array<double, 3>> accent;
  std::optional<bool> enable_animations;
  std::optional<bool> overlay_scrolling;
  // "toggle-maximize", "minimize", "none", ...
  std::optional<std::string> double_click_titlebar;
  friend bool operator==(const DesktopSettings&, const DesktopSettings&) = default;
};

class SettingsProvider {
 public:
  using Changed = std::function<void()>;
  virtual ~SettingsProvider() = default;
  // None: no settings service at all (the fallbacks apply).
  virtual std::optional<DesktopSettings> read() = 0;
  // Called, on any thread, after a setting changed; the receiver re-reads.
  virtual void on_change(Changed changed) = 0;
};

// Answers what it was given; `change` swaps the settings and reports it like a desktop would.
class FixedSettings final : public SettingsProvider {
 public:
  explicit FixedSettings(std::optional<DesktopSettings> settings = std::nullopt) : settings_(std::move(settings)) {}
  std::optional<DesktopSettings> read() override {
    std::lock_guard lock(mutex_);
    return settings_;
  }
  void on_change(Changed changed) override {
    std::lock_guard lock(mutex_);
    changed_ = std::move(changed);
  }
  void change(std::optional<DesktopSettings> settings) {
    Changed notify;
    {
      std::lock_guard lock(mutex_);
      settings_ = std::move(settings);
      notify = changed_;
    }
    if (notify) notify();
  }

 private:
  std::mutex mutex_;
  std::optional<DesktopSettings> settings_;
  Changed changed_;
};

}  // namespace sys::native_ui
