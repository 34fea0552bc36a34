#include "vorn/src/tooling/headless/loop.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "vorn/src/desktop/displays.h"
#include "vorn/src/el/el.h"
#include "vorn/src/tooling/headless/headless.h"
#include "vorn/tests/render/png_read.h"

namespace {

namespace headless = vorn::tooling::headless;
using vorn::el::El;

struct Blank {};

// The loop copies a host's window settings into the runtime: the scroll-bar visibility reaches
// the view, the declared position becomes the window's origin on the virtual desktop, and a
// transparent window's frame keeps straight alpha, clear where nothing is drawn.
TEST(HeadlessLoop, WindowSettingsReachTheViewTheDesktopAndTheFrame) {
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("vorn-loop-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  auto style = std::make_shared<std::array<std::uint8_t, 3>>();

  vorn::app::AppSpec<Blank> spec;
  spec.view = [style](const Blank&, vorn::runtime::cx::Cx& cx) {
    *style = cx.scroll_bar_style;
    El box = vorn::el::group().w(20).h(10);
    box.visual.fill = vorn::color::Color{1, 0, 0, 1};
    return vorn::el::group().w_full().h_full().child(std::move(box));
  };
  auto idle = std::make_shared<const std::function<void()>>([] {});
  auto runtime = vorn::tooling::runtime_for(spec, Blank{}, true, idle, 40, 20, 1);

  headless::LoopParts parts;
  parts.args.snap = (dir / "t.png").string();
  parts.args.scale = 1;
  parts.args.scroll_bars = vorn::tooling::args::ScrollBarMode::Always;
  parts.runtime = runtime.get();
  parts.timeline = *headless::Timeline::of(parts.args, {});
  parts.scale = 1;
  parts.viewport = {40, 20};
  parts.pixel_width = 40;
  parts.pixel_height = 20;
  parts.writer = std::make_unique<vorn::tooling::record::Writer>(40, 20);
  parts.transparent = true;
  parts.position = std::array<std::int32_t, 2>{300, 200};
  const auto desktop = vorn::tooling::desktop(parts.args, nullptr);
  const auto opened = desktop.open_at(vorn::desktop::displays::PixelPoint{300, 200}, 40, 20);
  headless::run_loop(std::move(parts));

  EXPECT_EQ((*style)[2], 2);
  EXPECT_NE(opened.x, 0);
  EXPECT_EQ(runtime->window_origin, (std::array<float, 2>{opened.x, opened.y}));
  const auto picture = vorn::render::golden::read_png((dir / "t.png").string());
  ASSERT_TRUE(picture);
  ASSERT_EQ(picture->width, 40u);
  auto at = [&](std::uint32_t x, std::uint32_t y) {
    const std::uint8_t* p = &picture->pixels[(std::size_t(y) * 40 + x) * 4];
    return std::array<int, 4>{p[0], p[1], p[2], p[3]};
  };
  EXPECT_EQ(at(5, 5), (std::array<int, 4>{255, 0, 0, 255}));
  EXPECT_EQ(at(30, 15)[3], 0);
  std::filesystem::remove_all(dir);
}

}  // namespace
