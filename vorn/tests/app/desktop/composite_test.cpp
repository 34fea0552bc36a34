// The desktop compositor on the CPU back end: backdrop preparation, slot sizing, and what a
// composited frame shows around a window's corners and under its shadow.
#include "vorn/src/app/desktop/composite.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "vorn/src/app/desktop/backdrop.h"
#include "vorn/src/render/renderer/gpu.h"
#include "vorn/src/render/renderer/offscreen.h"
#include "vorn/src/render/renderer/png.h"
#include "vorn/tests/render/renderer/png_read.h"

#include <nlohmann/json.hpp>

namespace vorn::desktop {
namespace {

namespace fs = std::filesystem;

struct TempDir {
  fs::path path = fs::temp_directory_path() / ("desktop-composite-" + std::to_string(::getpid()));
  TempDir() { fs::create_directories(path); }
  ~TempDir() { fs::remove_all(path); }
};

std::string write_png(const fs::path& path, std::uint32_t w, std::uint32_t h, std::uint8_t grey) {
  std::vector<std::uint8_t> rgba(std::size_t(w) * h * 4, grey);
  for (std::size_t i = 3; i < rgba.size(); i += 4) rgba[i] = 255;
  EXPECT_TRUE(render::write_png(path.string(), w, h, rgba));
  return path.string();
}

TEST(DesktopBackdrop, ACoverCropKeepsTheOutputsShapeCentred) {
  struct Case {
    std::uint32_t sw, sh, w, h;
    backdrop::Crop expected;
  };
  const Case cases[] = {
      {4000, 2000, 1920, 1080, {222, 0, 3556, 2000}},  // wider than the output: full height
      {1000, 3000, 1920, 1080, {0, 1218, 1000, 563}},  // taller: full width
      {1920, 1080, 1920, 1080, {0, 0, 1920, 1080}},
      {1, 5000, 5000, 1, {0, 2499, 1, 1}},  // never below one pixel
  };
  for (const Case& c : cases) {
    EXPECT_EQ(backdrop::cover_crop(c.sw, c.sh, c.w, c.h), c.expected) << c.sw << "x" << c.sh;
  }
}

TEST(DesktopBackdrop, ReadsSizesAndPixelsAndRefusesWhatItCannotUse) {
  TempDir dir;
  const std::string exact = write_png(dir.path / "exact.png", 6, 4, 77);
  EXPECT_EQ(backdrop::image_size(exact), (std::array<std::uint32_t, 2>{6, 4}));
  auto same = backdrop::prepare(exact, 6, 4);
  ASSERT_TRUE(same);
  EXPECT_EQ(*same, backdrop::read_image(exact)->rgba);  // uploaded as it is
  auto scaled = backdrop::prepare(exact, 12, 8);
  ASSERT_TRUE(scaled);
  EXPECT_EQ((*scaled)[4 * 50], 77);  // a flat image stays flat through the resize

  const std::string wide = write_png(dir.path / "wide.png", 20000, 100, 0);
  EXPECT_EQ(backdrop::prepare(wide, 100, 100).error(),
            wide + ": 20000x100 pixels; a backdrop is at most 16384 pixels a side");
  EXPECT_EQ(backdrop::prepare((dir.path / "b.gif").string(), 10, 10).error(),
            (dir.path / "b.gif").string() + ": not a PNG or JPEG file");
  EXPECT_EQ(backdrop::image_size((dir.path / "missing.jpg").string()).error(), "No such file or directory");
  // Only a regular file is read: a pipe is never waited on, a device or folder never read.
  ASSERT_EQ(::mkfifo((dir.path / "pipe.png").c_str(), 0600), 0);
  std::filesystem::create_symlink("/dev/zero", dir.path / "zero.png");
  std::filesystem::create_directory(dir.path / "folder.jpg");
  for (const char* name : {"pipe.png", "zero.png", "folder.jpg"}) {
    EXPECT_EQ(backdrop::image_size((dir.path / name).string()).error(), "not a regular file") << name;
  }
  std::ofstream((dir.path / "bad.jpeg").string()) << "not a jpeg";
  EXPECT_FALSE(backdrop::image_size((dir.path / "bad.jpeg").string()));
  EXPECT_EQ(backdrop::prepare(exact, 4000000000u, 4000000000u).error(), "4000000000x4000000000 pixels is too large");
}

TEST(DesktopComposite, TheShadowMarginReachesThreeDeviationsOfTheFocusedBlur) {
  EXPECT_EQ(composite::pad_texels(2), 21u);
  EXPECT_EQ(composite::pad_texels(1), 11u);
  EXPECT_EQ(composite::mask_texels(101, 40, 21), (std::array<std::uint32_t, 2>{68, 52}));
  EXPECT_EQ(composite::mask_texels(4294967295u, 1, 4294967295u)[0], 4294967295u);  // saturated, not wrapped
}

// A 64 x 48 output over a grey backdrop with one opaque red window of 24 x 16 pixels at (16, 8).
struct Frame {
  render::Gpu gpu = *render::Gpu::headless();
  TempDir dir;
  std::optional<composite::Composite> comp;
  std::optional<composite::Slot> slot;
  render::Offscreen target;

  Frame() {
    const std::string grey = write_png(dir.path / "grey.png", 64, 48, 128);
    comp.emplace(gpu, 64, 48, *backdrop::prepare(grey, 64, 48));
    slot.emplace(gpu, *comp, 24, 16, 1.0f);
    target = render::Offscreen::with_format(gpu.device, 64, 48, gpu::TextureFormat::Rgba8UnormSrgb);
    auto encoder = gpu.device.create_command_encoder("window");
    gpu::RenderPassDescriptor desc;
    desc.color = {slot->view(true), gpu::LoadOp::Clear, {1, 0, 0, 1}, true};
    auto pass = encoder.begin_render_pass(desc);
    pass.end();
    gpu.queue.submit(encoder.finish());
  }

  std::vector<std::uint8_t> draw(float radius, bool shadow, float drop = 6) {
    composite::WindowRecord r;
    r.origin = {16, 8};
    r.size = {24, 16};
    r.out_size = {64, 48};
    r.shadow_offset = {0, drop};
    r.mask_size = {float(slot->mask_size()[0]), float(slot->mask_size()[1])};
    r.radius = radius;
    r.pad = float(slot->pad_pixels());
    r.sigma = 14 * 0.25f;
    r.opacity = 1;
    slot->write(gpu.queue, r);
    auto encoder = gpu.device.create_command_encoder("frame");
    const composite::Drawn list[] = {{&*slot, shadow}};
    comp->draw(encoder, target.view, list);
    gpu.queue.submit(encoder.finish());
    return target.read_rgba(gpu.device, gpu.queue);
  }
};

std::array<int, 4> at(const std::vector<std::uint8_t>& px, int x, int y) {
  const std::size_t i = (std::size_t(y) * 64 + std::size_t(x)) * 4;
  return {px[i], px[i + 1], px[i + 2], px[i + 3]};
}

TEST(DesktopComposite, CornersAreCutByTheRadiusAndTheShadowFallsBelow) {
  Frame f;
  const std::array<int, 4> grey{128, 128, 128, 255}, red{255, 0, 0, 255};
  const auto square = f.draw(0, false);
  EXPECT_EQ(at(square, 16, 8), red);    // the corner pixel itself
  EXPECT_EQ(at(square, 27, 15), red);
  EXPECT_EQ(at(square, 15, 8), grey);   // outside, left
  EXPECT_EQ(at(square, 27, 24), grey);  // no shadow: the backdrop as it was below

  const auto round = f.draw(8, false);
  EXPECT_EQ(at(round, 16, 8), grey);  // cut off
  EXPECT_EQ(at(round, 27, 15), red);

  const auto capsule = f.draw(1000, false);  // a radius past half the height: capsule ends
  EXPECT_EQ(at(capsule, 16, 8), grey);
  EXPECT_EQ(at(capsule, 27, 8), red);

  const auto shadowed = f.draw(8, true);
  EXPECT_EQ(at(shadowed, 27, 15), red);
  EXPECT_LT(at(shadowed, 27, 26)[0], 120);  // darkened under the window
  EXPECT_EQ(at(shadowed, 27, 26)[0], at(shadowed, 27, 26)[2]);  // black over grey stays grey
  EXPECT_LT(at(shadowed, 27, 26)[0], at(shadowed, 27, 5)[0]);  // dropped: lighter above the window
}

// The backdrop every seeded desktop lies on, as the browser's drawing makes it: sRGB bytes from
// integer formulas.
std::vector<std::uint8_t> seeded_backdrop(std::uint32_t w, std::uint32_t h) {
  std::vector<std::uint8_t> b(std::size_t(w) * h * 4);
  for (std::uint32_t y = 0; y < h; ++y) {
    for (std::uint32_t x = 0; x < w; ++x) {
      std::uint8_t* p = &b[(std::size_t(y) * w + x) * 4];
      p[0] = std::uint8_t(x * 255 / std::max(w - 1, 1u));
      p[1] = std::uint8_t(y * 255 / std::max(h - 1, 1u));
      p[2] = ((x >> 3) + (y >> 3)) % 2 ? 160 : 96;
      p[3] = 255;
    }
  }
  return b;
}

template <std::size_t N>
std::array<float, N> floats_of(const nlohmann::json& v) {
  std::array<float, N> out{};
  for (std::size_t i = 0; i < N; ++i) out[i] = v.at(i).get<float>();
  return out;
}

// The CPU kernels held to the compositor's WGSL as headless Chromium's WebGPU runs it: seeded
// desktops (vorn/tools/shader-browser/desktop.mjs regenerates them) of one to three windows with
// square, rounded and capsule corners, opaque and half-covered, shadows on and off, focused or
// not, at scales 1 and 2. A desktop agrees when at least 99.9% of its pixels are within one 8-bit
// step of the browser's and none is more than three off.
TEST(DesktopComposite, SeededDesktopsMeetTheBrowsersPictures) {
  const std::string dir = "vorn/tests/app/desktop/composite_goldens/";
  std::ifstream in(dir + "scenes.json");
  ASSERT_TRUE(in) << "run from the source root";
  const nlohmann::json doc = nlohmann::json::parse(in);
  const auto& scenes = doc.at("scenes");
  ASSERT_GE(scenes.size(), 8u);
  render::Gpu gpu = *render::Gpu::headless();
  for (const auto& scene : scenes) {
    const std::string name = scene.at("name");
    SCOPED_TRACE(name);
    const std::uint32_t w = scene.at("width"), h = scene.at("height");
    const float scale = scene.at("scale");
    composite::Composite comp(gpu, w, h, seeded_backdrop(w, h));
    std::vector<std::unique_ptr<composite::Slot>> slots;
    std::vector<composite::Drawn> list;
    for (const auto& win : scene.at("windows")) {
      const auto& r = win.at("record");
      composite::WindowRecord record;
      record.origin = floats_of<2>(r.at("origin"));
      record.size = floats_of<2>(r.at("size"));
      record.out_size = floats_of<2>(r.at("out_size"));
      record.shadow_offset = floats_of<2>(r.at("shadow_offset"));
      record.mask_size = floats_of<2>(r.at("mask_size"));
      record.radius = r.at("radius");
      record.pad = r.at("pad");
      record.sigma = r.at("sigma");
      record.opacity = r.at("opacity");
      auto slot = std::make_unique<composite::Slot>(gpu, comp, std::uint32_t(record.size[0]),
                                                    std::uint32_t(record.size[1]), scale);
      // The browser sized the masks as the run does.
      EXPECT_EQ(float(slot->mask_size()[0]), record.mask_size[0]);
      EXPECT_EQ(float(slot->mask_size()[1]), record.mask_size[1]);
      EXPECT_EQ(float(slot->pad_pixels()), record.pad);
      const auto colour = floats_of<4>(win.at("colour"));
      auto encoder = gpu.device.create_command_encoder("window");
      gpu::RenderPassDescriptor desc;
      desc.color = {slot->view(true), gpu::LoadOp::Clear, {colour[0], colour[1], colour[2], colour[3]}, true};
      encoder.begin_render_pass(desc).end();
      gpu.queue.submit(encoder.finish());
      slot->write(gpu.queue, record);
      list.push_back({slot.get(), win.at("shadow").get<bool>()});
      slots.push_back(std::move(slot));
    }
    render::Offscreen target = render::Offscreen::with_format(gpu.device, w, h, gpu::TextureFormat::Rgba8UnormSrgb);
    auto encoder = gpu.device.create_command_encoder("frame");
    comp.draw(encoder, target.view, list);
    gpu.queue.submit(encoder.finish());
    const std::vector<std::uint8_t> got = target.read_rgba(gpu.device, gpu.queue);
    const auto golden = render::golden::read_png(dir + name + ".png");
    ASSERT_TRUE(golden);
    ASSERT_EQ(golden->pixels.size(), got.size());
    std::size_t within_one = 0;
    int largest = 0;
    for (std::size_t p = 0; p < got.size(); p += 4) {
      int worst = 0;
      for (std::size_t c = 0; c < 4; ++c) worst = std::max(worst, std::abs(int(got[p + c]) - int(golden->pixels[p + c])));
      within_one += worst <= 1;
      largest = std::max(largest, worst);
    }
    EXPECT_GE(double(within_one), 0.999 * double(got.size() / 4)) << within_one << " of " << got.size() / 4;
    EXPECT_LE(largest, 3);
  }
}

}  // namespace
}  // namespace vorn::desktop
