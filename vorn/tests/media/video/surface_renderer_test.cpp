/*
 * Draws small hand-made pictures through SurfaceRenderer on a GPU device and checks the resulting
 * target bytes, upload counts and timing reports. Most tests push a frame into a NativeSurface,
 * place that surface in a SurfaceDraw and hand it to draw_once, which runs prepare, the blended
 * draws and submit in that order and then reads the target back. Reports of finished frames come
 * from another thread, so tests that look at them first wait in completed and then read the
 * surface's shared state under its mutex. The placement maths is tested apart, without a device,
 * by calling uniforms_for directly.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <future>
#include <mutex>
#include <thread>

#include "vorn/src/services/native_surface_draws/surface_renderer.h"
#include "sys/gpu/fake.h"
#include "vorn/src/render/renderer/shaders.h"

namespace vorn::native_surface::pipeline {
namespace {

// The surface shader builds on the renderer's clip maths, as the renderer hands it over.
const std::string_view TEST_CLIP_WGSL = render::CLIP_WGSL;

Frame frame_of(uint32_t w, uint32_t h, Orient orient = {}) {
  Frame f;
  f.width = w;
  f.height = h;
  f.orient = orient;
  return f;
}

// With both flags false the picture is fitted inside the rectangle. The surface member is replaced
// as a whole by most tests, which also replaces the placement set here, so `natural` lasts only
// where the new surface doesn't overwrite it.
SurfaceDraw draw_at(float x, float y, float w, float h, bool fill = false, bool natural = false) {
  SurfaceDraw d;
  d.rect = {x, y, w, h};
  d.fill = fill;
  d.surface.placement.natural = natural;
  return d;
}

// Expected rectangles are x, y, width, height. Fit takes the smaller scale: 400/1920 makes 1080
// rows 225 high, and (400 - 225)/2 leaves 87.5 above. Fill takes the larger, 400/1080, so the
// width becomes 711.11 and starts at (400 - 711.11)/2 = -155.56. Natural keeps the frame's size
// and rounds the origin from (10.3, 20.7) to (10, 21). The quarter turn swaps the sides before
// fitting, which gives 225 by 400.
TEST(SurfaceUniforms, PlacesThePictureByFitFillNaturalAndTurn) {
  struct Case {
    const char* what;
    SurfaceDraw d;
    Frame f;
    std::array<float, 4> image;
    float exact;
  } cases[] = {
      {"fit", draw_at(0, 0, 400, 400), frame_of(1920, 1080), {0, 87.5f, 400, 225}, 0},
      {"fill", draw_at(0, 0, 400, 400, true), frame_of(1920, 1080), {-155.55556f, 0, 711.1111f, 400}, 0},
      {"natural", draw_at(10.3f, 20.7f, 640, 360, false, true), frame_of(640, 360), {10, 21, 640, 360}, 1},
      {"portrait", draw_at(0, 0, 400, 400), frame_of(1920, 1080, {0, 1, -1, 0}), {87.5f, 0, 225, 400}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Uniforms u = uniforms_for(c.d, c.f, false, 800, 600, false);
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(u.image[i], c.image[i], 0.001f) << i;
    // Only the natural case sets this flag: its texels fall one to one on target pixels, while the
    // other cases scale the picture.
    EXPECT_EQ(u.sampling[0], c.exact);
    EXPECT_EQ(u.viewport, (std::array<float, 4>{800, 600, 0, 0}));
  }
  Frame nv12 = frame_of(64, 64);
  nv12.kind = PixelKind::Nv12Full;
  nv12.bt709 = true;
  nv12.transfer709 = true;
  SurfaceDraw d = draw_at(0, 0, 64, 64);
  d.opacity = 0.5f;
  // The four values are the pixel kind, the matrix flag, the transfer mode and the opacity. The
  // last argument of uniforms_for changes only the transfer mode here, from 1 to 2.
  EXPECT_EQ(uniforms_for(d, nv12, true, 64, 64, false).color, (std::array<float, 4>{2, 1, 1, 0.5f}));
  EXPECT_EQ(uniforms_for(d, nv12, true, 64, 64, true).color[2], 2) << "an encoded target keeps samples encoded";
  EXPECT_EQ(uniforms_for(d, nv12, true, 64, 64, false).sampling[3], 1) << "mirrored";
}

// Members are initialised in the order they are declared, so the device must stay above the queue
// that is taken from it.
struct Gpu {
  gpu::Device device = gpu::Instance().request_adapter()->request_device();
  gpu::Queue queue = device.queue();
};

// A device of the stock rasteriser without timestamp queries.
gpu::Device untimed_device() {
  gpu::FakeAdapter fake;
  fake.info.name = "untimed";
  return gpu::Instance({gpu::make_fake_backend(fake)}).request_adapter()->request_device();
}

// Completion reports arrive from the completion thread: waits (at most 10 s) until `surface`
// has had `n` of them.
bool completed(const NativeSurface& surface, uint64_t n) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (std::chrono::steady_clock::now() < until) {
    {
      // The inner block drops the lock before the sleep, so the mutex is free for the reporting
      // thread between two looks.
      std::lock_guard lock(surface.shared()->mutex);
      if (surface.shared()->completed_reports >= n) return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return false;
}

// Draws `surface` into a `w` × `h` target of `format` cleared to transparent, returns its bytes.
std::vector<uint8_t> draw_once(Gpu& g, SurfaceRenderer& r, const std::vector<SurfaceDraw>& draws, uint32_t w,
                               uint32_t h, gpu::TextureFormat format) {
  // This has to come first: it fills r.prepared(), which the loop in the pass walks by index.
  r.prepare(g.device, g.queue, draws, w, h);
  gpu::TextureDescriptor desc;
  desc.label = "target";
  desc.width = w;
  desc.height = h;
  desc.format = format;
  desc.usage = gpu::TextureUsage::RENDER_ATTACHMENT | gpu::TextureUsage::COPY_SRC;
  const gpu::Texture target = g.device.create_texture(desc);
  auto encoder = g.device.create_command_encoder("surfaces");
  {
    gpu::RenderPassDescriptor pass_desc;
    pass_desc.color.view = target.create_view();
    // The renderer supplies the timestamp writes for the pass, and they are what later yields
    // gpu_begin and gpu_end in the timing report.
    pass_desc.timestamps = r.main_pass_timestamps();
    auto pass = encoder.begin_render_pass(pass_desc);
    for (size_t i = 0; i < r.prepared().size(); ++i) r.draw_blended(pass, i, format, false);
    pass.end();
  }
  // The submission goes through the renderer and not straight to the queue, so that the renderer
  // can issue the submitted and completed reports for the surfaces it drew.
  r.submit(g.queue, encoder);
  // The bytes can be read at once because this back end runs the pass during submit. Rows are
  // tightly packed, so pixel (x, y) starts at (y * w + x) * 4.
  return {target.state().bytes.begin(), target.state().bytes.end()};
}

TEST(SurfaceRenderer, ABgraFrameDrawnNaturalShowsItsBytesExactly) {
  Gpu g;
  SurfaceRenderer r(g.device, gpu::TextureFormat::Bgra8Unorm, TEST_CLIP_WGSL);
  // Samples stay encoded on their way to a target that is not sRGB, which a byte for byte
  // comparison needs.
  r.keep_encoded = true;
  const auto surface = NativeSurface::make();
  ByteFrame f;
  f.width = 3;
  f.height = 2;
  for (int i = 0; i < 6; ++i) f.plane0.insert(f.plane0.end(), {uint8_t(10 * i), uint8_t(200 - i), uint8_t(33 + i), 255});
  // The copy is taken before the frame is moved into the surface, as f.plane0 can't be relied on
  // afterwards.
  const auto pixels = f.plane0;
  ASSERT_TRUE(surface.push_bytes(std::move(f), 1));
  SurfaceDraw d = draw_at(1, 1, 3, 2, false, true);
  d.surface = surface;
  const auto out = draw_once(g, r, {d}, 5, 4, gpu::TextureFormat::Bgra8Unorm);
  // The picture sits at (1, 1) in a target 5 wide, so its pixel (0, 0) is expected at byte (1 * 5
  // + 1) * 4 = 24. Its alpha is 255, so blending over the transparent clear leaves the colours as
  // they were.
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 3; ++x)
      for (int c = 0; c < 4; ++c)
        EXPECT_EQ(out[((y + 1) * 5 + x + 1) * 4 + c], pixels[(y * 3 + x) * 4 + c]) << x << "," << y << " " << c;
  EXPECT_EQ(out[0 + 3], 0) << "outside the picture nothing is drawn";
  ASSERT_TRUE(completed(surface, 1));
  std::lock_guard lock(surface.shared()->mutex);
  const auto& state = *surface.shared();
  EXPECT_EQ(state.submitted_reports, 1u);
  EXPECT_EQ(state.completed_reports, 1u);
  EXPECT_EQ(state.latest_timing->sequence, 1u);
  // The main pass's two timestamps, in seconds of the monotonic clock, around the draw.
  ASSERT_TRUE(state.latest_timing->gpu_begin && state.latest_timing->gpu_end);
  EXPECT_LE(*state.latest_timing->gpu_begin, *state.latest_timing->gpu_end);
  // This back end runs the pass when the frame is submitted.
  auto seconds = [](std::chrono::steady_clock::time_point t) {
    return std::chrono::duration<double>(t.time_since_epoch()).count();
  };
  EXPECT_LE(seconds(state.latest_timing->submitted), *state.latest_timing->gpu_begin);
  EXPECT_LE(*state.latest_timing->gpu_end, seconds(*state.latest_timing->completed));
}

TEST(SurfaceRendererTiming, WithoutTimestampsEverySurfaceStillGetsBothReportsAndTheNinthFrameInFlightNoSlot) {
  {
    Gpu g;
    // Replacing the device means taking the queue again too, since the one made by Gpu belongs to
    // the earlier device.
    g.device = untimed_device();
    g.queue = g.device.queue();
    SurfaceRenderer r(g.device, gpu::TextureFormat::Rgba8Unorm, TEST_CLIP_WGSL);
    // No value means that the device can't time passes at all, as opposed to 0, which means that
    // every slot is in use.
    EXPECT_EQ(r.free_timing_slots(), std::nullopt);
    std::vector<SurfaceDraw> draws;
    // Two surfaces share one frame, at x = 0 and x = 2 of a target 4 wide, to show that each of
    // them gets its own reports.
    for (int k = 0; k < 2; ++k) {
      SurfaceDraw d = draw_at(float(2 * k), 0, 2, 2);
      d.surface = NativeSurface::make();
      ASSERT_TRUE(d.surface.push_bytes(ByteFrame{std::vector<uint8_t>(16, 9), {}, 2, 2}, 1));
      draws.push_back(d);
    }
    draw_once(g, r, draws, 4, 2, gpu::TextureFormat::Rgba8Unorm);
    for (const auto& d : draws) {
      ASSERT_TRUE(completed(d.surface, 1));
      std::lock_guard lock(d.surface.shared()->mutex);
      EXPECT_EQ(d.surface.shared()->submitted_reports, 1u);
      EXPECT_FALSE(d.surface.shared()->latest_timing->gpu_begin);
    }
  }
  // Nine frames submitted while the completion thread is held: the eight slots are in flight,
  // so the ninth frame is drawn without timestamps and reports no GPU times.
  Gpu g;
  SurfaceRenderer r(g.device, gpu::TextureFormat::Rgba8Unorm, TEST_CLIP_WGSL);
  EXPECT_EQ(r.free_timing_slots(), 8u);
  SurfaceDraw d = draw_at(0, 0, 2, 2);
  d.surface = NativeSurface::make();
  std::mutex mutex;
  std::vector<std::pair<uint64_t, bool>> completions;  // sequence, with GPU times
  // The callback is also called for reports without a completion time, which are passed over here.
  // It may run on another thread, hence the lock around the vector.
  d.surface.set_on_timing([&](const FrameTiming& t) {
    std::lock_guard lock(mutex);
    if (t.completed) completions.emplace_back(t.sequence, t.gpu_begin.has_value());
  });
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  // This callback is queued before any frame and blocks the thread that delivers completions until
  // the promise is set. The completions of the nine frames wait behind it, so no slot is given
  // back meanwhile.
  g.queue.on_submitted_work_done([released] { released.wait(); }, gpu::Delivery::AnyThread);
  for (uint64_t seq = 1; seq <= 9; ++seq) {
    ASSERT_TRUE(d.surface.push_bytes(ByteFrame{std::vector<uint8_t>(16, uint8_t(seq)), {}, 2, 2}, seq));
    draw_once(g, r, {d}, 2, 2, gpu::TextureFormat::Rgba8Unorm);
  }
  EXPECT_EQ(r.free_timing_slots(), 0u);
  // The thread must be let go before the wait below, or no completion could arrive and completed
  // would give up after its 10 seconds.
  release.set_value();
  ASSERT_TRUE(completed(d.surface, 9));
  std::lock_guard lock(mutex);
  // Sorting by sequence keeps the check independent of the order in which the completions arrived.
  std::sort(completions.begin(), completions.end());
  ASSERT_EQ(completions.size(), 9u);
  // Frame 8 must give (8, true) and frame 9 (9, false).
  for (uint64_t seq = 1; seq <= 9; ++seq) EXPECT_EQ(completions[seq - 1], std::pair(seq, seq < 9)) << seq;
}

// Video range puts black at luma 16 and white at 235: (235 - 16) * 255 / 219 = 255. Chroma of 128
// is neutral, so the three colour channels come out equal. Both ends map to themselves under the
// transfer curve, so the result doesn't depend on keep_encoded.
TEST(SurfaceRenderer, VideoRangeBlackAndWhiteConvertToTheEnds) {
  Gpu g;
  SurfaceRenderer r(g.device, gpu::TextureFormat::Rgba8Unorm, TEST_CLIP_WGSL);
  for (const auto& [luma, want] : {std::pair{uint8_t(16), uint8_t(0)}, std::pair{uint8_t(235), uint8_t(255)}}) {
    const auto surface = NativeSurface::make();
    ByteFrame f;
    f.width = f.height = 2;
    f.kind = PixelKind::Nv12Video;
    f.plane0.assign(4, luma);
    // A 2 by 2 picture has a single chroma pair, shared by its four pixels.
    f.plane1.assign(2, 128);
    ASSERT_TRUE(surface.push_bytes(std::move(f), 1));
    SurfaceDraw d = draw_at(0, 0, 2, 2, false, true);
    d.surface = surface;
    const auto out = draw_once(g, r, {d}, 2, 2, gpu::TextureFormat::Rgba8Unorm);
    EXPECT_EQ(out[0], want);
    EXPECT_EQ(out[1], want);
    EXPECT_EQ(out[2], want);
    EXPECT_EQ(out[3], 255);
  }
}

// An upright 4:2:0 picture drawn texel for texel takes a quicker road through the kernel than a
// mirrored one: a frame and its mirror image shown mirrored come out alike, in both ranges and
// matrices, through an sRGB target (decoded samples) and a plain one, clipped and translucent.
TEST(SurfaceRenderer, AnUprightPictureMatchesItsMirrorImageShownMirrored) {
  Gpu g;
  constexpr uint32_t W = 8, H = 6;
  for (const auto kind : {PixelKind::Nv12Video, PixelKind::Nv12Full})
    for (const bool bt709 : {false, true})
      for (const auto format : {gpu::TextureFormat::Rgba8UnormSrgb, gpu::TextureFormat::Rgba8Unorm}) {
        SCOPED_TRACE(testing::Message() << int(kind) << " " << bt709 << " " << int(format));
        std::vector<std::vector<uint8_t>> out;
        for (const bool mirrored : {false, true}) {
          // The target format is fixed when the renderer is made, so each format needs its own.
          SurfaceRenderer r(g.device, format, TEST_CLIP_WGSL);
          ByteFrame f;
          f.width = W;
          f.height = H;
          f.kind = kind;
          f.bt709 = bt709;
          // Luma may pass 255 and then wraps: x = 7, y = 5 gives 289, stored as 33. Both versions
          // wrap alike, so the comparison is unaffected.
          for (uint32_t y = 0; y < H; ++y)
            for (uint32_t x = 0; x < W; ++x) f.plane0.push_back(uint8_t(7 + 31 * (mirrored ? W - 1 - x : x) + 13 * y));
          for (uint32_t y = 0; y < H / 2; ++y)
            for (uint32_t x = 0; x < W / 2; ++x) {
              // Chroma has half the columns, so it is mirrored by pairs: column 0 takes the value
              // of column 3. The two bytes within a pair keep their order.
              const uint32_t c = mirrored ? W / 2 - 1 - x : x;
              f.plane1.insert(f.plane1.end(), {uint8_t(40 + 50 * c + 9 * y), uint8_t(230 - 45 * c - 17 * y)});
            }
          const auto surface = NativeSurface::make();
          surface.set_mirrored(mirrored);
          ASSERT_TRUE(surface.push_bytes(std::move(f), 1));
          SurfaceDraw d = draw_at(1, 1, W, H, false, true);
          d.surface = surface;
          d.opacity = 0.75f;
          // The picture covers x from 1 to 9 and y from 1 to 7. Starting the clip at x = 2 removes
          // its first column, and ending it at y = 6.5 leaves its last row half covered.
          d.clip = {2, 0, 10, 6.5f};
          out.push_back(draw_once(g, r, {d}, 10, 8, format));
        }
        ASSERT_EQ(out[0].size(), out[1].size());
        int differ = 0;
        for (size_t i = 0; i < out[0].size(); ++i) differ = std::max(differ, std::abs(int(out[0][i]) - int(out[1][i])));
        EXPECT_LE(differ, 1);
        // Two empty targets would also match, so this looks at the alpha of pixel (3, 2), well
        // inside both the picture and the clip.
        EXPECT_NE(out[0][((1 + 1) * 10 + 3) * 4 + 3], 0) << "the picture is drawn";
      }
}

// An opaque 4:2:0 picture hides what was drawn beneath it, and only where it is opaque: over a
// picture filling the same small target, with its last row half clipped, it comes out as
// itself alone above that row and blended over the other in it.
TEST(SurfaceRenderer, AnOpaquePictureHidesWhatLiesBeneathOnlyWhereItCoversFully) {
  Gpu g;
  constexpr uint32_t S = 64;
  auto surface_of = [](ByteFrame f) {
    const auto surface = NativeSurface::make();
    // EXPECT is used because an ASSERT can't stand in a function that returns a value.
    EXPECT_TRUE(surface.push_bytes(std::move(f), 1));
    return surface;
  };
  ByteFrame under{{}, {}, S, S};
  for (uint32_t i = 0; i < S * S; ++i) under.plane0.insert(under.plane0.end(), {20, 40, 200, 255});
  ByteFrame over{std::vector<uint8_t>(S * S, 180), {}, S, S};
  over.kind = PixelKind::Nv12Full;
  // One chroma pair serves four pixels, so the plane holds 64 * 64 / 4 = 1024 pairs.
  for (uint32_t i = 0; i < S * S / 4; ++i) over.plane1.insert(over.plane1.end(), {90, 170});
  SurfaceDraw below = draw_at(0, 0, S, S, false, true);
  below.surface = surface_of(std::move(under));
  SurfaceDraw above = draw_at(0, 0, S, S, false, true);
  above.surface = surface_of(std::move(over));
  above.clip = {0, 0, float(S), float(S) - 0.5f};
  SurfaceRenderer both(g.device, gpu::TextureFormat::Rgba8Unorm, TEST_CLIP_WGSL);
  SurfaceRenderer alone(g.device, gpu::TextureFormat::Rgba8Unorm, TEST_CLIP_WGSL);
  // Draws are listed from back to front, so the picture to be hidden comes first.
  const auto stacked = draw_once(g, both, {below, above}, S, S, gpu::TextureFormat::Rgba8Unorm);
  const auto top = draw_once(g, alone, {above}, S, S, gpu::TextureFormat::Rgba8Unorm);
  // Steps of 7 and 9 take a sample of the pixels. The bound S - 1 leaves out row 63, which the
  // clip halves and which is checked separately below.
  for (uint32_t y = 0; y < S - 1; y += 7)
    for (uint32_t x = 0; x < S; x += 9) {
      const size_t at = (size_t(y) * S + x) * 4;
      for (int c = 0; c < 4; ++c) EXPECT_EQ(stacked[at + c], top[at + c]) << x << "," << y;
    }
  // Pixel 5 of row 63 has a coverage of 0.5. Alone over the transparent clear its alpha is about
  // 128, and over the opaque picture it is 0.5 + 1 * (1 - 0.5) = 1, stored as 255.
  const size_t last = (size_t(S - 1) * S + 5) * 4;
  EXPECT_NEAR(top[last + 3], 128, 1) << "half clipped";
  EXPECT_EQ(stacked[last + 3], 255) << "over the picture beneath";
}

TEST(SurfaceRenderer, UnchangedFramesUploadNothingAndSkippedBoxesKeepTheirImport) {
  Gpu g;
  SurfaceRenderer r(g.device, gpu::TextureFormat::Rgba8Unorm, TEST_CLIP_WGSL);
  std::vector<SurfaceDraw> draws;
  for (int k = 0; k < 2; ++k) {
    const auto surface = NativeSurface::make();
    ASSERT_TRUE(surface.push_bytes(ByteFrame{std::vector<uint8_t>(16, 9), {}, 2, 2}, 1));
    SurfaceDraw d = draw_at(float(4 * k), 0, 4, 4);
    d.surface = surface;
    draws.push_back(d);
  }
  r.prepare(g.device, g.queue, draws, 8, 4);
  ASSERT_EQ(r.prepared().size(), 2u);
  const auto group = r.prepared()[0].bind_group;
  // The count runs on over calls to prepare, so staying at 2 below means that nothing more was
  // uploaded.
  EXPECT_EQ(r.uploads(), 2u);
  draws[0].rect[0] = 1;  // moved: new uniforms only
  r.prepare(g.device, g.queue, draws, 8, 4);
  EXPECT_EQ(r.uploads(), 2u);
  EXPECT_EQ(r.prepared()[0].bind_group, group);
  draws[1].rect[2] = 0;  // zero width: skipped, still cached
  r.prepare(g.device, g.queue, draws, 8, 4);
  EXPECT_EQ(r.prepared().size(), 1u);
  EXPECT_EQ(r.cached(), 2u);
  // A surface that is listed but has no area keeps its cache entry, while one that is absent from
  // the list loses it.
  r.prepare(g.device, g.queue, {}, 8, 4);
  EXPECT_EQ(r.cached(), 0u);
}

TEST(SurfaceRenderer, PixelBuffersAreSampledInPlaceAndOversizeFramesFail) {
  Gpu g;
  SurfaceRenderer r(g.device, gpu::TextureFormat::Rgba8Unorm, TEST_CLIP_WGSL);
  r.keep_encoded = true;
  auto buffer = pixel_buffer::create(pixel_buffer::FORMAT_420_FULL, 2, 2);
  ASSERT_TRUE(buffer);
  // Full-range luma 200 with neutral chroma 128 is a grey of 200, which is expected back unchanged
  // as keep_encoded is set.
  std::fill_n((*buffer)->plane(0).data, 4, uint8_t(200));
  std::fill_n((*buffer)->plane(1).data, 2, uint8_t(128));
  const auto surface = NativeSurface::make();
  ASSERT_TRUE(surface.push_oriented(*buffer, 3, {}));
  SurfaceDraw d = draw_at(0, 0, 2, 2, false, true);
  d.surface = surface;
  const auto out = draw_once(g, r, {d}, 2, 2, gpu::TextureFormat::Rgba8Unorm);
  EXPECT_EQ(r.uploads(), 0u) << "no copy of the planes";
  EXPECT_EQ(out[0], 200);
  EXPECT_EQ(out[1], 200);

  const uint32_t limit = g.device.limits().max_texture_dimension_2d;
  const auto big = NativeSurface::make();
  auto large = pixel_buffer::create(pixel_buffer::FORMAT_BGRA, limit + 2, 2);
  ASSERT_TRUE(large);
  // The push itself succeeds, as a surface is not tied to a device. The size is checked against
  // the device's limit in prepare, which leaves the draw out and records the error on the surface.
  ASSERT_TRUE(big.push_oriented(std::move(*large), 1, {}));
  d.surface = big;
  r.prepare(g.device, g.queue, {&d, 1}, 2, 2);
  EXPECT_TRUE(r.prepared().empty());
  EXPECT_EQ(big.shared()->last_error, "video dimensions exceed this GPU device's texture limit");
}

}  // namespace
}  // namespace vorn::native_surface::pipeline
