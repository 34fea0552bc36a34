/*
 * Checks how a Metal surface configures its layer, hands out drawables and presents or discards
 * them, with the GPU's work run by the fixture's executor. An ordinary frame goes from
 * get_current_texture, which yields a texture and an output, through a submit that is held because
 * it draws into a drawable, to present or discard on the output, which lets the held command
 * buffer go. The tests then read the layer (presents, bytes, drawables out) and the shared record
 * (held, frames). Pausing, hanging or draining the executor decides when work counts as finished,
 * so those calls must keep their places among the submits.
 */
#include "vorn/src/services/own_gpu/surface.h"

#include <gtest/gtest.h>

#include <mutex>

#include "vorn/src/services/own_gpu/handles.h"
#include "vorn/src/services/gpu_backend/with_layer.h"
#include "vorn/tests/services/gpu_backend/metal_fixture.h"

namespace {

namespace surface = vorn::gpu::metal::surface;
using vorn::gpu::testing::MetalFixture;

// The window is a public member so that a test can change its occlusion_state after the surface
// exists.
struct TestView final : metal::LayerDelegate {
  std::shared_ptr<metal::Window> shown = std::make_shared<metal::Window>();
  std::shared_ptr<metal::Window> window() const override { return shown; }
};

// The surface's own layer has no delegate: its window is found only by going up to root and asking
// root's delegate. The occlusion test therefore covers that walk too, and would fail if the
// superlayer link were dropped.
struct MetalSurfaceTest : ::testing::Test {
  MetalFixture f;
  std::shared_ptr<TestView> view = std::make_shared<TestView>();
  std::shared_ptr<metal::Layer> root = std::make_shared<metal::Layer>();
  std::shared_ptr<metal::Layer> layer = std::make_shared<metal::Layer>();
  std::shared_ptr<surface::MetalSurface> s = surface::create(layer);
  MetalSurfaceTest() {
    root->delegate = view;
    layer->superlayer = root;
  }
  // The default latency of 2 gives the layer three drawables, while config(1) gives two. An image
  // is 4 by 2 texels of 4 bytes, so the tests expect 32 bytes.
  gpu::SurfaceConfiguration config(std::uint32_t latency = 2) {
    gpu::SurfaceConfiguration c;
    c.device = f.device;
    c.format = gpu::TextureFormat::Bgra8Unorm;
    c.width = 4;
    c.height = 2;
    c.alpha_mode = gpu::CompositeAlphaMode::Opaque;
    c.desired_maximum_frame_latency = latency;
    return c;
  }
};

TEST_F(MetalSurfaceTest, ConfigurationSetsTheLayer) {
  // The drawable count is the latency plus one, held between 2 and 3: latency 0 would give 1 and
  // is raised to 2, latency 5 would give 6 and is lowered to 3.
  for (auto [latency, drawables] : {std::pair{0u, 2u}, {1u, 2u}, {2u, 3u}, {5u, 3u}}) {
    s->configure(f.device, config(latency));
    EXPECT_EQ(layer->maximum_drawable_count, drawables) << latency;
  }
  EXPECT_TRUE(layer->opaque);
  EXPECT_TRUE(layer->framebuffer_only);
  EXPECT_FALSE(layer->allows_next_drawable_timeout);
  EXPECT_TRUE(layer->display_sync_enabled);
  EXPECT_EQ(layer->pixel_format, 80u);
  auto c = config();
  c.alpha_mode = gpu::CompositeAlphaMode::PreMultiplied;  // leaves opacity as it was
  c.present_mode = gpu::PresentMode::Immediate;
  // Adding a copy usage means the drawable's texture is read as well as drawn into, so
  // framebuffer_only has to go off.
  c.usage |= gpu::TextureUsage::COPY_SRC;
  s->configure(f.device, c);
  EXPECT_TRUE(layer->opaque);
  EXPECT_FALSE(layer->display_sync_enabled);
  EXPECT_FALSE(layer->framebuffer_only);
  // This mode does turn opacity off, which shows that the unchanged value after PreMultiplied was
  // a choice and not a setting written only once.
  c.alpha_mode = gpu::CompositeAlphaMode::PostMultiplied;
  s->configure(f.device, c);
  EXPECT_FALSE(layer->opaque);
  EXPECT_EQ(surface::capabilities().formats.front(), "bgra8unorm");
}

TEST_F(MetalSurfaceTest, AnOccludedWindowGetsNoTextureAndNoPacing) {
  s->configure(f.device, config());
  // The hung executor keeps both frames unsignalled, and the fake clock turns any wait into
  // counted milliseconds, so the test can measure pacing without sleeping.
  f.executor.set_fake_clock(true);
  f.executor.hang();
  f.shared->present();
  f.shared->present();  // two frames pending: a texture now would pace
  view->shown->occlusion_state = 0;
  auto current = s->get_current_texture();
  EXPECT_EQ(current.status, surface::Status::Occluded);
  EXPECT_FALSE(current.texture);
  // Neither a drawable nor fake time was spent, so occlusion is decided before both the pacing and
  // the request to the layer.
  EXPECT_EQ(layer->drawables_handed_out(), 0u);
  EXPECT_EQ(f.executor.fake_elapsed().count(), 0);
  view->shown->occlusion_state = metal::WINDOW_OCCLUSION_VISIBLE;
  current = s->get_current_texture();
  EXPECT_EQ(current.status, surface::Status::Good);
  // The same two pending frames now cost the whole one-second wait. The texture is still handed
  // out although the older frame has not finished.
  EXPECT_EQ(f.executor.fake_elapsed().count(), 1000);
  // Lets the two hung frames finish, so that the fixture's teardown has no stuck work to wait for.
  f.executor.resume();
}

TEST_F(MetalSurfaceTest, AnUnconfiguredSurfaceHandsOutBgraWithoutPacing) {
  auto current = s->get_current_texture();
  ASSERT_EQ(current.status, surface::Status::Good);
  EXPECT_EQ(current.texture->format, "bgra8unorm");
  EXPECT_TRUE(current.texture->drawable);
  // Without configure there is no device record, hence nothing to pace against.
  EXPECT_FALSE(current.output.shared);
}

TEST_F(MetalSurfaceTest, AFramePresentsThroughItsHeldCommandBufferAndADiscardDoesNot) {
  // Latency 1 makes a ring of two drawables, which the end of this test relies on when it runs the
  // ring dry.
  s->configure(f.device, config(1));
  auto current = s->get_current_texture();
  ASSERT_EQ(current.status, surface::Status::Good);
  // No draw is recorded here, so the byte is put straight into the drawable's image to be
  // recognised in what the layer shows.
  current.texture->raw->image(0, 0)[0] = 42;
  // The true makes submit hold the command buffer until a present or a discard.
  f.submit({f.recorded({}, true)});
  surface::present(current.output);
  EXPECT_FALSE(current.output.drawable);
  // The frame carries stamp 1, that of the held command buffer: the present added no command
  // buffer of its own.
  EXPECT_EQ(f.shared->state.frames, std::deque<std::uint64_t>{1});
  f.executor.drain();
  EXPECT_EQ(layer->presented().presents, 1u);
  EXPECT_EQ(layer->presented().bytes[0], 42);
  EXPECT_EQ(layer->drawables_out(), 0u);

  // Paused so that the discarded frame's command buffer stays countable in the queue.
  f.executor.pause();
  auto next = s->get_current_texture();
  f.submit({f.recorded({}, true)});
  EXPECT_TRUE(f.shared->state.held);
  surface::discard(next.output);
  EXPECT_FALSE(f.shared->state.held);
  // A discard still commits the held work. Only the presentation is left out, so the layer's count
  // stays at 1 below.
  EXPECT_EQ(f.executor.queued(), 1u);
  f.executor.resume();
  f.executor.drain();
  EXPECT_EQ(layer->presented().presents, 1u);
  next = {};  // the discarded drawable goes back to the ring
  // Both drawables of a two-drawable ring out: the next request gets none.
  auto a = s->get_current_texture();
  // Both results stay in named variables because a dropped one would return its drawable and let
  // the third request succeed.
  auto b = s->get_current_texture();
  EXPECT_EQ(b.status, surface::Status::Good);
  EXPECT_EQ(s->get_current_texture().status, surface::Status::Timeout);
}

// A frame drawn through the GPU interface into the surface's texture reaches the layer's image
// once presented; with_layer reaches the layer of an own surface and none of a stock one.
TEST_F(MetalSurfaceTest, AFrameDrawnThroughTheInterfaceReachesTheLayersImage) {
  s->configure(f.device, config());
  auto current = s->get_current_texture();
  ASSERT_EQ(current.status, surface::Status::Good);
  auto texture = vorn::gpu::metal::handles::surface_texture(current.texture, gpu::TextureFormat::Bgra8Unorm,
                                                               gpu::TextureUsage::RENDER_ATTACHMENT);
  EXPECT_EQ(texture.width(), 4u);
  auto encoder = f.device.create_command_encoder("frame");
  auto pass = encoder.begin_render_pass({"frame", {texture.create_view(), gpu::LoadOp::Clear, {0, 0, 1, 1}, true}, {}});
  pass.end();
  f.queue.submit(encoder.finish());
  EXPECT_TRUE(f.shared->state.held);  // a pass into a drawable waits for the present
  surface::present(current.output);
  ASSERT_TRUE(f.device.poll(gpu::PollType{true, std::nullopt, std::nullopt}));
  f.executor.drain();  // the drawable is shown after the signal the poll waits for, in the same command buffer
  const auto shown = layer->presented();
  EXPECT_EQ(shown.presents, 1u);
  ASSERT_EQ(shown.bytes.size(), 4u * 2 * 4);
  EXPECT_EQ((std::vector<std::uint8_t>(shown.bytes.begin(), shown.bytes.begin() + 4)),
            (std::vector<std::uint8_t>{255, 0, 0, 255}));  // blue, as BGRA
  // The count of 0 also shows that the drawable went back to the ring once it was shown.
  EXPECT_EQ(vorn::gpu::with_layer(*s, [](metal::Layer& l) { return l.drawables_out(); }), std::optional<std::size_t>(0));
  EXPECT_FALSE(vorn::gpu::with_layer(gpu::Surface(), [](metal::Layer&) { return 1; }));
}

// An interface surface configured with the device draws into a chain of the device's own: a
// frame presented is heard of and becomes the surface's image once the GPU has shown it (the
// image waits for it), under the surface's numbers. A format the layer does not show is a
// validation error that leaves the surface unconfigured.
TEST_F(MetalSurfaceTest, AnInterfaceSurfaceShowsTheFramesItsChainPresents) {
  gpu::Surface surface;
  // The callback may run on another thread than the test's, so both sides take heard_mutex.
  std::vector<std::uint64_t> heard;
  std::mutex heard_mutex;
  surface.on_present([&](std::uint64_t number, std::optional<gpu::Surface::Clock::time_point> at) {
    std::lock_guard lock(heard_mutex);
    // A report without a time is left out, so heard lists only frames that have a presentation
    // time.
    if (at) heard.push_back(number);
  });
  // The scope has to be open before configure, or the validation error would not be there to pop.
  f.device.push_error_scope(gpu::ErrorFilter::Validation);
  auto c = config();
  c.format = gpu::TextureFormat::Rgba8Unorm;
  surface.configure(c);
  auto refused = f.device.pop_error_scope();
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->message, "surface: the Metal layer shows no rgba8unorm drawables");
  EXPECT_EQ(surface.get_current_texture().status, gpu::SurfaceStatus::Other);

  surface.configure(config());
  // The second frame clears to no blue, so an image left over from the first one would fail the
  // byte check.
  for (const double blue : {1.0, 0.0}) {
    auto current = surface.get_current_texture();
    ASSERT_EQ(current.status, gpu::SurfaceStatus::Good);
    auto encoder = f.device.create_command_encoder("frame");
    encoder.begin_render_pass({"frame", {current.texture.create_view(), gpu::LoadOp::Clear, {0, 0, blue, 1}, true}, {}}).end();
    f.queue.submit(encoder.finish());
    surface.present();
    const auto image = surface.image();
    EXPECT_EQ(image.number, current.number);
    ASSERT_EQ(image.bytes.size(), 4u * 2 * 4);
    EXPECT_EQ(image.bytes[0], blue ? 255 : 0);  // BGRA
    EXPECT_EQ(image.damage, (std::vector<gpu::PixelRect>{{0, 0, 4, 2}}));
  }
  std::lock_guard lock(heard_mutex);
  // The numbers start at 1 although a configure was refused before: the refusal used none up.
  EXPECT_EQ(heard, (std::vector<std::uint64_t>{1, 2}));
}

TEST_F(MetalSurfaceTest, WithATransactionTheDrawableIsPresentedOnceScheduled) {
  s->configure(f.device, config());
  layer->presents_with_transaction = true;
  auto current = s->get_current_texture();
  EXPECT_TRUE(current.output.transaction);
  surface::present(current.output);
  // Nothing drains the executor first, so in this mode present itself has shown the drawable by
  // the time it returns.
  EXPECT_EQ(layer->presented().presents, 1u);
}

TEST_F(MetalSurfaceTest, StopsOnAnotherDevicesOrColourSpaces) {
  // A default instance gives a device that is not a Metal one, which configure must refuse. Each
  // death check runs its statement in a child process, so the surface here stays unconfigured
  // throughout.
  gpu::Instance stock;
  auto c = config();
  auto other = stock.request_adapter()->request_device();
  EXPECT_DEATH(s->configure(other, c), "a Metal device");
  EXPECT_DEATH(s->configure(f.device, c, surface::ColorSpace::DisplayP3),
               "VORN_GPU_BACKEND=metal: surface color space Display P3");
  EXPECT_DEATH(surface::create(nullptr), "a CALayer");
}

}  // namespace
