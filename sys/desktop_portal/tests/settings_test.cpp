// The portal's settings on a private session bus: the test serves the portal's Settings
// interface itself, and its SettingChanged signal reaches the provider's receiver.
#include <gtest/gtest.h>

#include <systemd/sd-bus.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "sys/desktop_portal/settings.h"
#include "sys/desktop_portal/tests/served_portal.h"

namespace sys::desktop_portal {
namespace {

using native_ui::DesktopSettings;
using test::PortalValues;
using test::ServedPortal;

class PortalSettingsTest : public testing::Test {
 protected:
  void SetUp() override {
    if (!std::getenv("DBUS_SESSION_BUS_ADDRESS")) GTEST_SKIP() << "no session bus (run under dbus-run-session)";
  }
};

TEST_F(PortalSettingsTest, WithoutAPortalNothingIsKnown) { EXPECT_FALSE(PortalSettings().read()); }

TEST_F(PortalSettingsTest, TheSettingsWindowsFollowAreReadPlainOrWrapped) {
  for (bool nested : {false, true}) {
    PortalValues values;
    values.nested = nested;
    ServedPortal portal(values);
    ASSERT_TRUE(portal.serving());
    DesktopSettings want;
    want.color_scheme = 2;
    want.accent = std::array<double, 3>{0.2, 0.4, 0.6};
    want.enable_animations = false;
    want.overlay_scrolling = true;
    want.double_click_titlebar = "minimize";
    EXPECT_EQ(PortalSettings().read(), want) << nested;
  }
}

TEST_F(PortalSettingsTest, ChangesOfFollowedNamespacesAreReported) {
  ServedPortal portal({});
  ASSERT_TRUE(portal.serving());
  PortalSettings settings;
  std::atomic<int> heard{0};
  settings.on_change([&] { ++heard; });
  // The listener's match is in place once a signal it hears arrives; keep signalling until then.
  for (int i = 0; i < 100 && heard == 0; ++i) {
    ServedPortal::emit_changed("org.freedesktop.appearance");
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ASSERT_GT(heard, 0);
  const int before = heard;
  ServedPortal::emit_changed("org.example.unrelated");
  ServedPortal::emit_changed("org.gnome.desktop.interface");
  for (int i = 0; i < 100 && heard == before; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(heard, before + 1);  // the unrelated namespace said nothing
}

}  // namespace
}  // namespace sys::desktop_portal
