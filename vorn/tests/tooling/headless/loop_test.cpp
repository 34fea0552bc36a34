#include "vorn/src/tooling/headless/loop.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>

#include "vorn/src/desktop/displays.h"
#include "vorn/src/el/el.h"
#include "vorn/src/tooling/headless/headless.h"
#include "vorn/tests/render/png_read.h"

namespace {

namespace headless = vorn::tooling::headless;
using vorn::el::El;

struct Blank {};

// A runtime of a view with one 20 by 10 point red box, and the loop's parts for a 40 by 20 run
// at scale 1 that writes no file.
struct Fixture {
  std::shared_ptr<std::array<std::uint8_t, 3>> style = std::make_shared<std::array<std::uint8_t, 3>>();
  std::unique_ptr<vorn::runtime::ModelRuntime<Blank>> runtime;
  headless::LoopParts parts;

  Fixture() {
    vorn::app::AppSpec<Blank> spec;
    spec.view = [seen = style](const Blank&, vorn::runtime::cx::Cx& cx) {
      *seen = cx.scroll_bar_style;
      El box = vorn::el::group().w(20).h(10);
      box.visual.fill = vorn::color::Color{1, 0, 0, 1};
      return vorn::el::group().w_full().h_full().child(std::move(box));
    };
    auto idle = std::make_shared<const std::function<void()>>([] {});
    runtime = vorn::tooling::runtime_for(spec, Blank{}, true, idle, 40, 20, 1);
    parts.args.scale = 1;
    parts.runtime = runtime.get();
    parts.scale = 1;
    parts.viewport = {40, 20};
    parts.pixel_width = 40;
    parts.pixel_height = 20;
    parts.writer = std::make_unique<vorn::tooling::record::Writer>(40, 20);
  }
};

// The loop copies a host's window settings into the runtime: the scroll-bar visibility reaches
// the view, the declared position becomes the window's origin on the virtual desktop, and a
// transparent window's frame keeps straight alpha, clear where nothing is drawn.
TEST(HeadlessLoop, WindowSettingsReachTheViewTheDesktopAndTheFrame) {
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("vorn-loop-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  Fixture f;
  f.parts.args.snap = (dir / "t.png").string();
  f.parts.args.scroll_bars = vorn::tooling::args::ScrollBarMode::Always;
  f.parts.timeline = *headless::Timeline::of(f.parts.args, {});
  f.parts.transparent = true;
  f.parts.position = std::array<std::int32_t, 2>{300, 200};
  const auto opened = vorn::tooling::desktop(f.parts.args, nullptr)
                          .open_at(vorn::desktop::displays::PixelPoint{300, 200}, 40, 20);
  headless::run_loop(std::move(f.parts));

  EXPECT_EQ((*f.style)[2], 2);
  EXPECT_NE(opened.x, 0);
  EXPECT_EQ(f.runtime->window_origin, (std::array<float, 2>{opened.x, opened.y}));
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

// Each placement the application asks for prints one "vorn-placed " line of the frame's time,
// display and placed frame, and moves the window's origin there.
TEST(HeadlessLoop, PlacementsPrintALineAndMoveTheOrigin) {
  Fixture f;
  f.parts.args.at = 2.0 / 60;  // frames 0, 1 and 2
  f.parts.timeline = *headless::Timeline::of(f.parts.args, {});
  const auto desktop = vorn::tooling::desktop(f.parts.args, nullptr);
  auto request = [](float x) {
    return vorn::windows::PlaceRequest::make(vorn::windows::PrimaryScreen{},
                                             vorn::windows::ExplicitFrame{x, 50, 40, 20});
  };
  int asked = 0;
  f.parts.take_place = [&]() -> std::optional<vorn::windows::PlaceRequest> {
    return asked++ < 2 ? std::optional(request(100.0f + 10.0f * float(asked - 1))) : std::nullopt;
  };
  testing::internal::CaptureStdout();
  headless::run_loop(std::move(f.parts));
  std::istringstream out(testing::internal::GetCapturedStdout());

  std::string line;
  for (int k = 0; k < 2; ++k) {
    ASSERT_TRUE(std::getline(out, line));
    ASSERT_TRUE(line.starts_with("vorn-placed ")) << line;
    const auto record = nlohmann::ordered_json::parse(line.substr(12));
    const auto placed = desktop.place(request(100.0f + 10.0f * float(k)), 40, 20);
    std::vector<std::string> keys;
    for (const auto& [key, value] : record.items()) keys.push_back(key);
    EXPECT_EQ(keys, (std::vector<std::string>{"t", "display", "frame"}));
    EXPECT_DOUBLE_EQ(record["t"].get<double>(), k / 60.0);
    EXPECT_EQ(record["display"], placed.display);
    EXPECT_EQ(record["frame"], nlohmann::json::array({placed.x, placed.y, placed.width, placed.height}));
    if (k == 1) {
      EXPECT_EQ(f.runtime->window_origin, (std::array<float, 2>{placed.x, placed.y}));
    }
  }
  EXPECT_FALSE(std::getline(out, line)) << line;
}

}  // namespace
