// Which adapter and device a window gets: see-through alpha modes, the translucent re-pick, the
// limits asked of low adapters, the device fallback, and the prewarm slot.
#include <gtest/gtest.h>

#include <cstdlib>

#include "sys/gpu/fake.h"
#include "vorn/src/render/renderer/gpu.h"
#include "vorn/src/render/renderer/prewarm.h"
#include "vorn/src/render/renderer/renderer.h"
#include "vorn/src/render/renderer/translucency.h"

namespace vorn::render {
namespace {

using gpu::CompositeAlphaMode;
using gpu::DeviceType;

// Describes an adapter that is opaque only unless told otherwise. It returns the plain
// description, so a test can still set can_present, device_failure or the backend name before a
// fake back end is made from it.
gpu::FakeAdapter fake(std::string name, DeviceType type, std::vector<CompositeAlphaMode> modes = {CompositeAlphaMode::Opaque}) {
  gpu::FakeAdapter a;
  a.info.name = std::move(name);
  a.info.backend = "fake";
  a.info.device_type = type;
  // Derived from the type, so that the two fields can't disagree.
  a.info.integrated = type == DeviceType::IntegratedGpu;
  a.alpha_modes = std::move(modes);
  return a;
}

// Takes the description by value: later changes to the caller's copy do not reach the adapter.
gpu::Adapter adapter_of(gpu::FakeAdapter a) { return gpu::Adapter(gpu::make_fake_backend(std::move(a))); }

TEST(Translucency, ModeOrder) {
  using M = CompositeAlphaMode;
  // The wanted mode stands last in the first two lists, so picking the first one offered, or the
  // first that isn't opaque, would fail. Auto and Opaque alone give no mode at all.
  const struct {
    std::vector<M> offered;
    std::optional<M> want;
  } cases[] = {
      {{M::Opaque, M::Inherit, M::PostMultiplied}, M::PostMultiplied},
      {{M::Inherit, M::PreMultiplied}, M::PreMultiplied},
      {{M::Opaque}, std::nullopt},
      {{M::Auto, M::Opaque}, std::nullopt},
  };
  gpu::Surface surface;
  for (const auto& c : cases) EXPECT_EQ(translucency::mode(surface, adapter_of(fake("a", DeviceType::Other, c.offered))), c.want);
}

// Only a post-multiplied surface takes straight alpha, and on Metal the surface does it itself.
TEST(Translucency, StraightAlphaOnlyForPostMultipliedSurfaces) {
  using gpu::BackendKind;
  using M = CompositeAlphaMode;
  // An empty `configured` stands for no mode having been set, and must give false like the modes
  // that aren't post-multiplied.
  const struct {
    std::optional<M> configured;
    BackendKind backend;
    bool straight;
  } cases[] = {
      {M::PostMultiplied, BackendKind::Cpu, true},  {M::PostMultiplied, BackendKind::Vulkan, true},
      {M::PostMultiplied, BackendKind::Metal, false}, {M::PreMultiplied, BackendKind::Cpu, false},
      {M::Inherit, BackendKind::Cpu, false},        {std::nullopt, BackendKind::Cpu, false},
  };
  for (const auto& c : cases) EXPECT_EQ(translucency::straight_alpha(c.configured, c.backend), c.straight);
}

// prefer_keeps takes the candidate first and the present pick second.
TEST(Translucency, PreferenceFilterAndOrder) {
  gpu::Surface surface;
  const auto hardware = adapter_of(fake("hw", DeviceType::DiscreteGpu));
  const auto software = adapter_of(fake("sw", DeviceType::Cpu));
  const auto soft_clear = adapter_of(fake("sw clear", DeviceType::Cpu, {CompositeAlphaMode::PreMultiplied}));
  auto no_present = fake("np", DeviceType::IntegratedGpu, {CompositeAlphaMode::PreMultiplied});
  no_present.can_present = false;
  // The same software candidate is turned down against a hardware pick and kept against a software
  // one, so the answer depends on both adapters and not on the alpha modes alone.
  EXPECT_FALSE(translucency::prefer_keeps(soft_clear, hardware, surface));
  EXPECT_TRUE(translucency::prefer_keeps(soft_clear, software, surface));
  // Integrated and see-through, yet dropped, because it can't present to the surface.
  EXPECT_FALSE(translucency::prefer_keeps(adapter_of(no_present), hardware, surface));
  // The smaller value is the one preferred: integrated comes before discrete.
  EXPECT_LT(translucency::prefer_order(adapter_of(fake("i", DeviceType::IntegratedGpu))),
            translucency::prefer_order(adapter_of(fake("d", DeviceType::DiscreteGpu))));
}

// Only the three fields set here differ from the default Limits used further down, so they alone
// bring about the lower set of limits.
TEST(GpuSelection, LowAdaptersGetLowerLimits) {
  gpu::Limits adapter;
  adapter.max_color_attachments = 8;
  adapter.max_inter_stage_shader_variables = 15;
  adapter.max_immediate_size = 64;
  const auto l = required_limits(adapter, false);
  EXPECT_EQ(l.max_storage_buffers_per_shader_stage, 4u);
  EXPECT_EQ(l.max_uniform_buffer_binding_size, 16384u);
  // This one is passed on as the adapter has it, while the 8 colour attachments are cut to 4 and
  // the immediate size of 64 to 0.
  EXPECT_EQ(l.max_inter_stage_shader_variables, 15u);
  EXPECT_EQ(l.max_color_attachments, 4u);
  EXPECT_EQ(l.max_compute_workgroup_storage_size, 16352u);
  EXPECT_EQ(l.max_immediate_size, 0u);
  // Default limits are not low: the storage buffers per stage are 8 here against 4 above.
  const auto full = required_limits(gpu::Limits{}, false);
  EXPECT_EQ(full.max_storage_buffers_per_shader_stage, 8u);
  EXPECT_EQ(full.max_uniform_buffer_binding_size, 65536u);
  EXPECT_EQ(full.max_buffers_per_shader_stage, 28u);
}

// Covers the second look for a see-through adapter. In the first case "opaque" has no fitting mode
// and "software" is a CPU adapter, which leaves two, and the integrated one wins although the
// discrete one is listed before it.
TEST(GpuSelection, TranslucentWindowsPreferAnIntegratedSeeThroughAdapter) {
  const auto clear = std::vector{CompositeAlphaMode::PreMultiplied};
  gpu::Surface surface;
  // The default request prefers low power: it picks the opaque integrated adapter.
  auto g = Gpu::try_for(gpu::Instance({gpu::make_fake_backend(fake("opaque", DeviceType::IntegratedGpu)),
                                       gpu::make_fake_backend(fake("discrete", DeviceType::DiscreteGpu, clear)),
                                       gpu::make_fake_backend(fake("integrated", DeviceType::IntegratedGpu, clear)),
                                       gpu::make_fake_backend(fake("software", DeviceType::Cpu, clear))}),
                        &surface, 0, true);
  ASSERT_TRUE(g);
  EXPECT_EQ(g->adapter.info().name, "integrated");
  // The fallback to a see-through adapter stops short of software: an opaque window on hardware is
  // kept over a translucent one on the CPU.
  g = Gpu::try_for(gpu::Instance({gpu::make_fake_backend(fake("opaque", DeviceType::DiscreteGpu)),
                                  gpu::make_fake_backend(fake("software", DeviceType::Cpu, clear))}),
                   &surface, 0, true);
  ASSERT_TRUE(g);
  EXPECT_EQ(g->adapter.info().name, "opaque");  // only software offers one: the pick stays
  g = Gpu::try_for(gpu::Instance({gpu::make_fake_backend(fake("opaque", DeviceType::DiscreteGpu)),
                                  gpu::make_fake_backend(fake("discrete", DeviceType::DiscreteGpu, clear)),
                                  gpu::make_fake_backend(fake("integrated", DeviceType::IntegratedGpu, clear))}),
                   &surface, 0, false);
  ASSERT_TRUE(g);
  EXPECT_EQ(g->adapter.info().name, "integrated");  // the low-power pick, not translucent: no re-pick
}

// Both fakes are named "gpu", so the name can't tell which one was taken; the backend string does.
// The broken one is integrated and so is the low-power first pick, whose device then fails.
TEST(GpuSelection, DeviceFallbackAndDroppedFeatures) {
  auto broken = fake("gpu", DeviceType::IntegratedGpu);
  broken.info.backend = "metal";
  broken.device_failure = "out of memory";
  auto twin = fake("gpu", DeviceType::DiscreteGpu);
  twin.info.backend = "vulkan";
  gpu::Surface surface;
  ::testing::internal::CaptureStderr();
  auto g = Gpu::try_for(gpu::Instance({gpu::make_fake_backend(broken), gpu::make_fake_backend(twin)}), &surface,
                        gpu::Feature::TIMESTAMP_QUERY, false);
  // Compares all of stderr, so any further line, such as one about the dropped feature, would fail
  // the test too.
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "vorn: gpu (metal) made no device (out of memory); using gpu\n");
  ASSERT_TRUE(g);
  EXPECT_EQ(g->adapter.info().backend, "vulkan");
  EXPECT_EQ(g->device.features(), 0u);  // the twin lacks timestamps: dropped, no error

  // With no other adapter to turn to, the device's own failure text is returned unchanged.
  auto none = Gpu::try_for(gpu::Instance({gpu::make_fake_backend(broken)}), &surface, 0, false);
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error(), "out of memory");
}

TEST(GpuSelection, ForSurfaceLogsWhenAsked) {
  // "0" and unset are silent but "00" logs, so the variable is compared as text and not read as a
  // number.
  const struct {
    const char* value;
    bool logs;
  } cases[] = {{"0", false}, {"00", true}, {"1", true}, {nullptr, false}};
  for (const auto& c : cases) {
    // Clears the prewarm slot for each case, so that for_surface starts from the same state
    // whatever ran before.
    prewarm::reset_for_tests();
    if (c.value) setenv("VORN_GPU_LOG", c.value, 1);
    else unsetenv("VORN_GPU_LOG");
    ::testing::internal::CaptureStderr();
    // A default-constructed std::expected holds a value, so the callback reports success with an
    // empty Surface and no window is needed.
    auto made = Gpu::for_surface(0, false, [](const gpu::Instance&) { return std::expected<gpu::Surface, std::string>(); });
    // Fetched before the ASSERT, which could return with stderr still captured.
    const std::string err = ::testing::internal::GetCapturedStderr();
    ASSERT_TRUE(made);
    // Comparing the two bools checks both ways: the line must appear when asked for and be absent
    // otherwise.
    EXPECT_EQ(err.find("vorn: a surface draws with the soft back end Cpu on ") != std::string::npos, c.logs)
        << (c.value ? c.value : "unset") << err;
  }
  // The environment belongs to the whole process, so the variable must not outlive this test.
  unsetenv("VORN_GPU_LOG");
}

// Walks the slot through three lives, each begun by a reset: taken before any start, started and
// used by a surface, and started and discarded. Without the reset a closed slot stays closed.
TEST(Prewarm, OneThreadTakenOnce) {
  prewarm::reset_for_tests();
  EXPECT_FALSE(prewarm::take());  // before any start: nothing, and the slot closes
  // A start that comes after the slot has closed must do nothing.
  prewarm::Slot::start();
  EXPECT_EQ(prewarm::state(), prewarm::State::Closed);

  prewarm::reset_for_tests();
  prewarm::Slot::start();
  prewarm::Slot::start();  // still one thread
  // Has to hold however fast the thread is, even if it has finished by now, since nothing has
  // taken its result yet.
  EXPECT_EQ(prewarm::state(), prewarm::State::Running);
  auto made = Gpu::for_surface(0, false, [](const gpu::Instance&) { return std::expected<gpu::Surface, std::string>(); });
  ASSERT_TRUE(made);
  // The third element of the result is the renderer, which is empty when there was no prewarmed
  // one to take.
  EXPECT_TRUE(std::get<2>(*made));  // the prewarmed renderer, taken over
  // The renderer was built before any surface was known, so its format is fixed in advance.
  EXPECT_EQ(std::get<2>(*made)->format(), gpu::TextureFormat::Bgra8Unorm);
  auto second = Gpu::for_surface(0, false, [](const gpu::Instance&) { return std::expected<gpu::Surface, std::string>(); });
  ASSERT_TRUE(second);
  EXPECT_FALSE(std::get<2>(*second));  // never a second prewarm

  prewarm::reset_for_tests();
  prewarm::Slot::start();
  discard_prewarm();  // waits for the thread: nothing runs on after teardown
  // Discarding closes the slot just as taking does, so the take() below finds nothing.
  EXPECT_EQ(prewarm::state(), prewarm::State::Closed);
  EXPECT_FALSE(prewarm::take());
}

}  // namespace
}  // namespace vorn::render
