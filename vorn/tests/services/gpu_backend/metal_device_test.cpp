/*
 * Covers the way from an operating system version and a list of Metal devices to an adapter and a
 * device. Adapters are picked by power preference and report their features and limits, and device
 * requests are measured against these and answered with a device or an error text. The last test
 * covers cases that end the process instead, such as Metal failing to create a queue. Device lists
 * come from an environment variable and the system version from a settable value, so each has to
 * be in place before the object that reads it is made.
 */
#include "vorn/src/services/own_gpu/device.h"

#include <gtest/gtest.h>

#include "sys/gpu/pipeline_cache.h"
#include "vorn/src/services/own_gpu/encode.h"

#include "vorn/src/services/own_gpu/refusal.h"
#include "vorn/tests/services/gpu_backend/env_guard.h"

namespace {

using vorn::gpu::testing::EnvGuard;
namespace vm = vorn::gpu::metal;

TEST(MetalDevice, ShadingLanguageFollowsTheSystemsMajorVersion) {
  // The number before the first dot decides: 14 gives 3.1, 15 gives 3.2, 26 and 27 give 4.0, and
  // 13 or unreadable text gives 3.0. Spaces and a plus sign are tolerated, so " +14 .2" reads as
  // 14, but "-15" and "15x.1" fall back to 3.0. The third value packs the version as major * 65536
  // + minor, for example 0x30002 for 3.2.
  struct Case {
    std::optional<std::string> os;
    vm::MslVersion msl;
  } cases[] = {
      {"15.4.1", {3, 2, 0x30002}}, {"26.0", {4, 0, 0x40000}}, {"27", {4, 0, 0x40000}},
      {"14.7", {3, 1, 0x30001}},   {" +14 .2", {3, 1, 0x30001}}, {"13.6", {3, 0, 0x30000}},
      {"junk", {3, 0, 0x30000}},   {"", {3, 0, 0x30000}},        {std::nullopt, {3, 0, 0x30000}},
      {"-15", {3, 0, 0x30000}},    {"15x.1", {3, 0, 0x30000}},
  };
  for (const auto& c : cases) EXPECT_EQ(vm::msl_for_os(c.os), c.msl) << c.os.value_or("(unreadable)");
  metal::set_os_product_version("26.0");
  auto shared = vm::device::make_shared_record(std::make_shared<metal::Device>("d", true));
  // The version changes after the record was made, and the record must keep the language it chose
  // then: 4.0, not 3.2.
  metal::set_os_product_version("15.4.1");
  EXPECT_EQ(shared->msl, (vm::MslVersion{4, 0, 0x40000}));
}

TEST(MetalDevice, AdapterRequestsGoByUnifiedMemory) {
  // High performance prefers a discrete device, and low power or no preference a unified one,
  // whatever the order of the list. A lone device is picked even when it does not suit the
  // preference.
  struct Case {
    const char* devices;
    gpu::PowerPreference preference;
    const char* picked;
  } cases[] = {
      {"One:unified", gpu::PowerPreference::HighPerformance, "One"},
      {"One:unified", gpu::PowerPreference::LowPower, "One"},
      {"Int:unified;Dis:discrete", gpu::PowerPreference::HighPerformance, "Dis"},
      {"Int:unified;Dis:discrete", gpu::PowerPreference::LowPower, "Int"},
      {"Dis:discrete;Int:unified", gpu::PowerPreference::None, "Int"},
      {"Dis:discrete", gpu::PowerPreference::LowPower, "Dis"},
  };
  for (const auto& c : cases) {
    // Set before the instance exists, and anew on each turn of the loop, so every case sees its
    // own list.
    EnvGuard env("VORN_SOFT_METAL_DEVICES", c.devices);
    gpu::Instance instance(std::make_shared<vm::MetalInstance>());
    EXPECT_EQ(instance.request_adapter(c.preference)->info().name, c.picked) << c.devices;
  }
}

TEST(MetalDevice, AdapterReportsItsInformationFeaturesAndLimits) {
  EnvGuard env("VORN_SOFT_METAL_DEVICES", "Soft Pro:discrete");
  gpu::Instance instance(std::make_shared<vm::MetalInstance>());
  auto adapter = *instance.request_adapter();
  const auto info = adapter.info();
  EXPECT_EQ(info.name, "Soft Pro");
  EXPECT_EQ(info.kind, gpu::BackendKind::Metal);
  EXPECT_EQ(info.device_type, gpu::DeviceType::DiscreteGpu);
  EXPECT_EQ(info.driver, "vorn metal");
  EXPECT_EQ(info.pci_bus_id, "");
  EXPECT_EQ(adapter.features(), gpu::Feature::IMMEDIATES | gpu::Feature::TIMESTAMP_QUERY);
  EXPECT_EQ(adapter.limits().max_texture_dimension_2d, 16384u);
  EXPECT_EQ(adapter.limits().max_immediate_size, 4096u);
  // Asks for one of the adapter's two features; the device must report what was requested, not all
  // that the adapter could give.
  auto made = adapter.request_device(gpu::Feature::IMMEDIATES, adapter.limits());
  // The request returns either a device or an error text, and std::get throws on the wrong one, so
  // the kind is asserted first.
  ASSERT_TRUE(std::holds_alternative<gpu::Device>(made));
  EXPECT_EQ(std::get<gpu::Device>(made).features(), gpu::Feature::IMMEDIATES);
}

// A device asked for more than the adapter offers used to be made and report the request;
// it fails now, as on the stock back end.
TEST(MetalDevice, RequestsBeyondTheAdapterFail) {
  gpu::Instance instance(std::make_shared<vm::MetalInstance>());
  auto adapter = *instance.request_adapter();
  gpu::Limits big = adapter.limits();
  // Twice the 16384 that the adapter offers.
  big.max_texture_dimension_2d = 32768;
  EXPECT_EQ(std::get<std::string>(adapter.request_device(0, big)), "requested limits beyond the adapter's");
  gpu::Limits tiny_alignment = adapter.limits();
  // Alignments count the other way round: a smaller minimum offset alignment demands more of the
  // adapter, so going below its value is refused too.
  tiny_alignment.min_uniform_buffer_offset_alignment = 64;
  EXPECT_TRUE(std::holds_alternative<std::string>(adapter.request_device(0, tiny_alignment)));
  // The limits are the adapter's own here, which leaves the feature as the sole reason to fail.
  EXPECT_EQ(std::get<std::string>(adapter.request_device(gpu::Feature::PASSTHROUGH_SHADERS, adapter.limits())),
            "requested features the adapter lacks");
}

// The back end accepts a pipeline cache and keeps nothing in it; the stock back end, which compiles
// nothing, gives an empty one too.
TEST(MetalDevice, PipelineCachesAreAcceptedAndHoldNothing) {
  gpu::Instance instance(std::make_shared<vm::MetalInstance>());
  const gpu::Device device = instance.request_adapter()->request_device();
  const std::uint8_t earlier[] = {1, 2, 3};
  auto cache = gpu::create_pipeline_cache(device, {"cache", earlier, true});
  ASSERT_NE(dynamic_cast<vm::encode::Inert*>(cache.custom()), nullptr);
  EXPECT_EQ(dynamic_cast<vm::encode::Inert*>(cache.custom())->debug(), "Inert");
  // Not even the three bytes handed in at creation come back.
  EXPECT_FALSE(cache.data());
  gpu::Instance stock;
  const gpu::Device soft = stock.request_adapter()->request_device();
  EXPECT_FALSE(gpu::create_pipeline_cache(soft, {"cache", {}, true}).data());
}

TEST(MetalDeviceDeathTest, RefusalsAndCreationsThatGiveNothingStop) {
  EXPECT_EQ(vm::refusal_text("render bundles"),
            "Vorn's Metal backend has no render bundles; choose the stock back end with App::gpu_backend or "
            "VORN_GPU_BACKEND=soft");
  EXPECT_DEATH(vm::refuse("ray tracing"), "Vorn's Metal backend has no ray tracing; choose the stock back end");
  // Each call makes a new soft device that refuses a single kind of creation, so the message can
  // be tied to that one step.
  auto refusing = [](metal::Creation what) {
    auto d = std::make_shared<metal::Device>("d", true);
    d->refuse(what, true);
    return d;
  };
  // Making the record already asks for the queue and the shared event; the command buffer case
  // needs a further call to command_buffer().
  EXPECT_DEATH(vm::device::make_shared_record(refusing(metal::Creation::CommandQueue)), "a Metal command queue");
  EXPECT_DEATH(vm::device::make_shared_record(refusing(metal::Creation::SharedEvent)), "a Metal shared event");
  EXPECT_DEATH(
      {
        auto shared = vm::device::make_shared_record(refusing(metal::Creation::CommandBuffer));
        shared->command_buffer();
      },
      "a Metal command buffer");
  EnvGuard none("VORN_SOFT_METAL_DEVICES", "");
  EXPECT_DEATH(vm::MetalInstance().request_adapter(gpu::PowerPreference::None),
               "Vorn's Metal backend needs a Metal device");
}

}  // namespace
