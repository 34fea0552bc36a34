/*
 * Checks how desktop settings reach the rest of the program: accent colours, light or dark
 * windows, reduced motion, scroll bars and the application icon. The preference tests install a
 * fixed provider through a scope object, change its settings and then drain the main queue,
 * because a change takes effect only there. The provider and the pending icon are state shared by
 * the whole process, so tests must not leave either behind. The accent and icon decoding tests
 * call plain conversions and need no provider.
 */
#include "vorn/src/services/platform/preferences.h"

#include <gtest/gtest.h>

#include <thread>

#include "vorn/src/services/platform/app_icon.h"
#include "vorn/src/services/platform/main_queue.h"
#include "vorn/tests/services/platform/png_fixture.h"

namespace vorn::platform {
namespace {

using sys::native_ui::DesktopSettings;
using sys::native_ui::FixedSettings;

// Each test installs its own provider; this puts none back.
struct ProviderScope {
  // Work left by an earlier test is drained first, so that it cannot run against the new provider.
  // The test keeps its own pointer to the provider in order to change it later.
  explicit ProviderScope(std::shared_ptr<FixedSettings> p, std::function<void()> changed = {}) {
    main_queue::drain();
    preferences::set_provider(std::move(p), std::move(changed));
  }
  // Draining after the provider is gone empties the queue while the variables captured by the
  // change callback still exist.
  ~ProviderScope() {
    preferences::set_provider(nullptr);
    main_queue::drain();
  }
};

TEST(Accent, FallbackWithoutADesktopAccentAndLinearLightFromOne) {
  const accent::SystemAccent f = accent::fallback();
  EXPECT_EQ(f.light, (color::Color{0.0f, 0.194618f, 1.0f, 1.0f}));
  EXPECT_EQ(f.focus_dark, (color::Color{0.003035f, 0.23074f, 1.0f, 0.5f}));
  EXPECT_EQ(accent::from_settings(std::nullopt), f);
  // A component outside 0 to 1 discards the whole accent, unlike the clamping in linear_from_srgb
  // below.
  EXPECT_EQ(accent::from_settings(DesktopSettings{.accent = std::array<double, 3>{-1, -1, -1}}), f)
      << "the portal's out-of-range accent means none";

  const accent::SystemAccent mine = accent::from_settings(DesktopSettings{.accent = std::array<double, 3>{1.0, 0.5, 0.04}});
  EXPECT_EQ(mine.light, mine.dark);
  EXPECT_FLOAT_EQ(mine.light.r, 1.0f);
  EXPECT_NEAR(mine.light.g, 0.214041, 1e-5);  // ((0.5 + 0.055) / 1.055)^2.4
  // 0.04 lies under the sRGB threshold of 0.04045, so the straight segment applies instead of the
  // power curve.
  EXPECT_NEAR(mine.light.b, 0.04 / 12.92, 1e-7);
  EXPECT_FLOAT_EQ(mine.focus_light.a, 0.5f);
  EXPECT_EQ(accent::linear_from_srgb(2, -1, 0.5, 0.3).r, 1.0f) << "components are clamped";
}

TEST(Preferences, OverridesDecideAndTheDesktopSchemeOtherwise) {
  auto provider = std::make_shared<FixedSettings>(DesktopSettings{.color_scheme = 2u});
  ProviderScope scope(provider);
  EXPECT_FALSE(preferences::window_dark("light", true));
  EXPECT_TRUE(preferences::window_dark("dark", false));
  // Only the exact strings "light" and "dark" decide. With anything else the desktop scheme is
  // asked, and the second argument counts only when that has no preference.
  EXPECT_FALSE(preferences::window_dark("Dark", true)) << "another case is no override: the desktop says light";
  EXPECT_FALSE(preferences::window_dark(std::nullopt, true));
  provider->change(DesktopSettings{.color_scheme = 0u});
  // Without the drain the old scheme, 2, would still answer.
  main_queue::drain();
  EXPECT_TRUE(preferences::window_dark(std::nullopt, true)) << "no preference: the shell's theme";
  EXPECT_TRUE(preferences::full_keyboard_access());
}

TEST(Preferences, ChangesApplyOnTheMainQueueNotOnThePostingThread) {
  auto provider = std::make_shared<FixedSettings>(DesktopSettings{.enable_animations = true});
  int redraws = 0;
  // The callback refers to a local counter, which is declared before the scope and therefore
  // outlives it.
  ProviderScope scope(provider, [&] { ++redraws; });
  EXPECT_FALSE(preferences::reduced_motion());
  // The join guarantees that the change has been posted before the next checks, so they show that
  // it is waiting and not merely late.
  std::thread([&] { provider->change(DesktopSettings{.enable_animations = false, .double_click_titlebar = "minimize"}); }).join();
  EXPECT_FALSE(preferences::reduced_motion()) << "not yet applied";
  EXPECT_EQ(redraws, 0);
  main_queue::drain();
  EXPECT_TRUE(preferences::reduced_motion());
  EXPECT_EQ(preferences::titlebar_double_click(), preferences::TitlebarAction::Minimize);
  // Two settings changed together cause one redraw.
  EXPECT_EQ(redraws, 1);
}

TEST(ScrollBars, DefaultsOffTheMainThreadAndTheDesktopsOverlayChoice) {
  auto provider = std::make_shared<FixedSettings>(DesktopSettings{.overlay_scrolling = false});
  ProviderScope scope(provider);
  scroll_bars::SystemScrollBars off_main;
  // Must come before the main thread's own call below, which reads the provider's settings; the
  // point is that another thread gets the defaults and leaves the cache empty.
  std::thread([&] { off_main = scroll_bars::current(); }).join();
  EXPECT_EQ(off_main, scroll_bars::defaults()) << "nothing read on the main thread yet";
  EXPECT_FALSE(preferences::cached()) << "and nothing cached by that";
  EXPECT_EQ(scroll_bars::packed(scroll_bars::defaults()), 0x010001u);
  const auto legacy = scroll_bars::current();
  EXPECT_EQ(legacy, scroll_bars::make(false, false, scroll_bars::ShowScrollBars::Automatic));
}

TEST(AppIcon, ThePendingIconIsAppliedOnceOnTheMainQueueAfterLaunch) {
  main_queue::drain();
  auto sink = std::make_shared<sys::native_ui::RecordingIconSink>();
  app_icon::apply(*sink);
  EXPECT_TRUE(sink->icons.empty()) << "nothing pending";
  app_icon::set_pending({'n', 'o', 't'});
  app_icon::launched(sink);
  main_queue::drain();
  EXPECT_TRUE(sink->icons.empty()) << "bytes that are no image leave the icon alone";
  // The pending bytes are used up even though they did not decode, so they are not tried again.
  EXPECT_FALSE(app_icon::pending());
}

TEST(AppIcon, DecodesToTheWindowManagerFormAtMost256PixelsASide) {
  // 512 × 300 of opaque red: averaged two by two.
  std::vector<uint8_t> rgba(size_t(512) * 300 * 4, 0);
  // Sets red and alpha of each pixel; green and blue stay 0.
  for (size_t i = 0; i < rgba.size(); i += 4) rgba[i] = rgba[i + 3] = 255;
  const std::vector<uint8_t> png = test::encode_png(rgba, 512, 300);
  const auto icon = app_icon::decode(png);
  ASSERT_TRUE(icon);
  EXPECT_EQ((*icon)[0], 256u);
  EXPECT_EQ((*icon)[1], 150u);
  // Width and height come first, then one 32-bit ARGB word per pixel: 2 + 256 * 150 = 38402 words.
  EXPECT_EQ(icon->size(), 2u + 256 * 150);
  EXPECT_EQ((*icon)[2], 0xFFFF0000u);
  // The PNG signature and header chunk take 8 + 25 = 33 bytes, so 30 bytes end inside the header's
  // checksum.
  EXPECT_FALSE(app_icon::decode(std::span<const uint8_t>(png).first(30)));
}

}  // namespace
}  // namespace vorn::platform
