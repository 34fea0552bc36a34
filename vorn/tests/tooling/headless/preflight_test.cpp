/*
 * Checks the functions that answer a frame size, a set of times or an output path with either
 * nothing or a one-line refusal, and the offscreen target's own size error. The first three tests
 * each walk a table of cases. Time and path cases hold a lambda that edits one field of a freshly
 * built Args, so every other field keeps its default. Sizes and times compare the whole text,
 * while paths mostly compare a part of it, since the full paths contain a random folder name. The
 * last test needs a real device and uses no Args.
 */
#include "vorn/src/tooling/headless/preflight.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>

#include "vorn/src/render/renderer/offscreen.h"

namespace {

namespace fs = std::filesystem;
namespace headless = vorn::tooling::headless;
using vorn::tooling::args::Args;

// The limit applies to each side after scaling and is inclusive: 4096 at scale 2 gives 8192 and
// passes, 4097 gives 8194 and is refused. One side over is enough, as 4097x100 shows. At the other
// end, 0.1 at scale 2 is 0.2 of a pixel and is refused too.
TEST(Preflight, FramesFitTheLargestTextureSide) {
  EXPECT_EQ(headless::largest_frame_side(), 8192u);
  const float inf = std::numeric_limits<float>::infinity();
  // `asked` selects the wording: a value is quoted as --size, none as the window's size. The
  // scales 1e30 and infinity give sides that no integer type could hold, so they must be refused
  // while still floating point.
  struct Case {
    std::optional<std::array<float, 2>> asked;
    std::array<float, 2> viewport;
    float scale;
    std::optional<std::string> refusal;
  } cases[] = {
      {std::array<float, 2>{20000, 20000}, {20000, 20000}, 2,
       "vorn: --size 20000x20000 at scale 2 exceeds the largest frame (8192 px a side)"},
      {std::array<float, 2>{4097, 100}, {4097, 100}, 2,
       "vorn: --size 4097x100 at scale 2 exceeds the largest frame (8192 px a side)"},
      {std::array<float, 2>{4096, 4096}, {4096, 4096}, 2, std::nullopt},
      {std::array<float, 2>{8192, 1}, {8192, 1}, 1, std::nullopt},
      {std::nullopt, {1280, 800}, 1000, "vorn: the window's size 1280x800 at scale 1000 exceeds the largest frame (8192 px a side)"},
      {std::nullopt, {1280, 800}, 1e30f, "vorn: the window's size 1280x800 at scale 1e+30 exceeds the largest frame (8192 px a side)"},
      {std::nullopt, {1280, 800}, inf, "vorn: the window's size 1280x800 at scale inf exceeds the largest frame (8192 px a side)"},
      {std::array<float, 2>{0.1f, 100}, {0.1f, 100}, 2, "vorn: --size 0.1x100 at scale 2 is under one pixel a side"},
      {std::nullopt, {1280, 800}, 1e-30f, "vorn: the window's size 1280x800 at scale 1e-30 is under one pixel a side"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(headless::frame_refusal(c.asked, c.viewport, c.scale, 8192), c.refusal)
        << c.viewport[0] << "x" << c.viewport[1] << " at " << c.scale;
  }
}

// The bound is inclusive, so 1e7 passes. NaN compares false with every bound, so it needs a
// finiteness check of its own, and -inf gets that same message rather than the one about the
// longest run. An Auto duration carries no number and is accepted.
TEST(Preflight, TimesAreFiniteAndWithinTenMillionSeconds) {
  struct Case {
    std::function<void(Args&)> edit;
    std::optional<std::string> refusal;
  } cases[] = {
      {[](Args& a) { a.at = 1e5; }, std::nullopt},
      {[](Args& a) { a.at = 1e7; }, std::nullopt},
      {[](Args& a) { a.at = 1.5e7; }, "vorn: --at 15000000 is beyond the longest run (10000000 s)"},
      {[](Args& a) { a.at = 1e308; }, "vorn: --at 1e+308 is beyond the longest run (10000000 s)"},
      {[](Args& a) { a.at = std::nan(""); }, "vorn: --at nan is not a finite time"},
      {[](Args& a) { a.start = -INFINITY; }, "vorn: --start -inf is not a finite time"},
      {[](Args& a) { a.start = 2e7; }, "vorn: --start 20000000 is beyond the longest run (10000000 s)"},
      {[](Args& a) { a.duration = vorn::tooling::args::video_length::Seconds{1e9}; },
       "vorn: --duration 1000000000 is beyond the longest run (10000000 s)"},
      {[](Args& a) { a.duration = vorn::tooling::args::video_length::Auto{}; }, std::nullopt},
  };
  for (const Case& c : cases) {
    Args a;
    c.edit(a);
    EXPECT_EQ(headless::time_refusal(a), c.refusal);
  }
}

// A path is judged by what stands at it, without following links: link.png is refused although it
// leads to a regular file, and folder-link although it leads to a folder. An existing regular file
// may be replaced, and a new name is fine if its parent exists. --out differs in that its folder
// must already be there.
TEST(Preflight, OutputsAreRegularFilesInFoldersThatExist) {
  // mkdtemp overwrites the X's in place, so this has to be a writable array and not a pointer to a
  // literal.
  char name[] = "/tmp/vorn-preflight-XXXXXX";
  const fs::path dir = ::mkdtemp(name);
  std::ofstream(dir / "old.png") << "x";
  fs::create_symlink(dir / "old.png", dir / "link.png");
  fs::create_directory_symlink(dir, dir / "folder-link");
  ASSERT_EQ(::mkfifo((dir / "pipe").c_str(), 0600), 0);
  struct Case {
    std::function<void(Args&)> edit;
    std::optional<std::string> contains;  // part of the refusal, or none when accepted
  } cases[] = {
      {[&](Args& a) { a.snap = (dir / "new.png").string(); }, std::nullopt},
      {[&](Args& a) { a.snap = (dir / "old.png").string(); }, std::nullopt},
      {[&](Args& a) { a.out = dir.string(); }, std::nullopt},
      {[&](Args& a) { a.snap = ""; }, "vorn: the output path is empty"},
      {[&](Args& a) { a.snap = (dir / "no/such/x.png").string(); }, "does not exist"},
      {[&](Args& a) { a.strip = (dir / "pipe").string(); }, "exists and is not a regular file"},
      {[&](Args& a) { a.snap = "/dev/null"; }, "exists and is not a regular file"},
      {[&](Args& a) { a.video = (dir / "link.png").string(); }, "exists and is not a regular file"},
      {[&](Args& a) { a.tree = (dir / "link.png").string(); }, "exists and is not a regular file"},
      {[&](Args& a) { a.tree = "/dev/null"; }, "exists and is not a regular file"},
      {[&](Args& a) { a.trace = (dir / "pipe").string(); }, "exists and is not a regular file"},
      {[&](Args& a) { a.trace = (dir / "new/t.jsonl").string(); }, "does not exist"},
      {[&](Args& a) { a.html = (dir / "folder-link").string(); }, "exists and is not a regular file"},
      {[&](Args& a) { a.trace = (dir / "t.jsonl").string(); }, std::nullopt},
      {[&](Args& a) { a.out = ""; }, "vorn: --out: the output folder is empty"},
      {[&](Args& a) { a.out = (dir / "missing").string(); }, "No such file or directory"},
      {[&](Args& a) { a.out = (dir / "old.png").string(); }, "is not a folder"},
      {[&](Args& a) { a.out = (dir / "folder-link").string(); }, "is not a folder"},
  };
  for (const Case& c : cases) {
    Args a;
    c.edit(a);
    const auto refusal = headless::output_refusal(a);
    if (!c.contains) {
      EXPECT_EQ(refusal, std::nullopt);
    } else {
      // Fatal on purpose, since the next line dereferences the refusal.
      ASSERT_TRUE(refusal) << *c.contains;
      EXPECT_NE(refusal->find(*c.contains), std::string::npos) << *refusal;
    }
  }
  fs::remove_all(dir);
}

// A size from outside that the device cannot make is an error for the caller, never a report to
// the uncaptured-error handler.
TEST(Preflight, AnOffscreenTargetTooLargeIsTheCallersError) {
  // The width of 8193 is one pixel past the limit. The handler is installed before the first
  // attempt, and the flag is read only after both, so a report from either would show. The
  // 64-pixel target proves that the failed attempt leaves the device usable.
  gpu::Instance instance;
  gpu::Device device = instance.request_adapter()->request_device();
  bool uncaptured = false;
  device.on_uncaptured_error([&](const gpu::Error&) { uncaptured = true; });
  auto too_wide = vorn::render::Offscreen::try_with_format(device, 8193, 2, gpu::TextureFormat::Rgba8Unorm);
  ASSERT_FALSE(too_wide);
  EXPECT_EQ(too_wide.error(), "gpu: texture \"offscreen\": invalid descriptor");
  EXPECT_TRUE(vorn::render::Offscreen::try_with_format(device, 64, 2, gpu::TextureFormat::Rgba8Unorm));
  EXPECT_FALSE(uncaptured);
}

}  // namespace
