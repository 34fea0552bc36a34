/*
 * Checks how a graphics back end and an adapter are chosen, and how that choice is put into words.
 * `current` and `vulkan` settle the back end from the environment variable first and the
 * application's choice second; `stock_for` and `serves` then hold it against the features a
 * compositor wants and may record a fallback, which `describe` explains. `pick` chooses among the
 * adapters of one instance. The choice, the missing features and the printed notices are state of
 * the whole process, so the tests reset them and change variables through `EnvGuard`.
 */
#include "vorn/src/services/gpu_backend/backend.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

#include "sys/gpu/choice.h"
#include "vorn/src/services/own_gpu/device.h"
#include "vorn/src/services/gpu_backend/pick.h"
#include "vorn/src/services/vulkan_gpu/backend.h"
#include "vorn/tests/services/gpu_backend/env_guard.h"

namespace {

using vorn::gpu::testing::EnvGuard;
namespace backend = vorn::gpu::backend;
namespace pick = vorn::gpu::pick;

// Features the Metal back end has: asking for these alone must not cause a fallback.
constexpr std::uint32_t SERVED = gpu::Feature::TIMESTAMP_QUERY | gpu::Feature::IMMEDIATES;

// Resets on both sides of a test, so that a choice or an already printed notice neither comes in
// from an earlier test nor leaks into a later one.
struct BackendChoice : ::testing::Test {
  void SetUp() override {
    backend::reset_for_tests();
    pick::reset_for_tests();
  }
  void TearDown() override {
    backend::reset_for_tests();
    pick::reset_for_tests();
  }
};

// A recognised value of the variable beats the application: "soft" wins over a chosen Metal. The
// match is exact, so "METAL" counts as no value, and the application's choice, or failing that the
// default, applies.
TEST_F(BackendChoice, CurrentFollowsTheVariableThenTheApplication) {
  struct Case {
    std::optional<std::string> env;
    backend::Choice chosen;
    bool own;
  } cases[] = {
      {"metal", backend::Choice::None, true},    {"soft", backend::Choice::Metal, false},
      {"METAL", backend::Choice::None, backend::OWN_BY_DEFAULT},
      {"METAL", backend::Choice::Metal, true},   {std::nullopt, backend::Choice::Stock, false},
      {"", backend::Choice::None, backend::OWN_BY_DEFAULT},
  };
  for (const auto& c : cases) {
    EnvGuard env(backend::BACKEND_VARIABLE, c.env);
    backend::CHOSEN = c.chosen;
    EXPECT_EQ(backend::current(), c.own) << c.env.value_or("(unset)") << " " << int(c.chosen);
  }
  // With nothing chosen, naming an own adapter chooses the own back end.
  backend::CHOSEN = backend::Choice::None;
  // Clears any device list inherited from the outside, which could change what the adapter names
  // below match.
  EnvGuard devices("VORN_SOFT_METAL_DEVICES", std::nullopt);
  for (auto [name, own] : {std::pair{"soft METAL", true}, {"cpu", false}, {"", backend::OWN_BY_DEFAULT}}) {
    EnvGuard adapter(gpu::ADAPTER_VARIABLE, name);
    EXPECT_EQ(backend::current(), own) << name;
  }
}

// Vulkan draws when the variable or the application asks for it; a window with nothing chosen
// takes it only on a machine whose Vulkan device is a GPU, and headless drawing never does.
TEST_F(BackendChoice, VulkanIsChosenOrAWindowsDefaultOnAGpu) {
  // The expected results are worked out from the machine, so the test holds with and without
  // Vulkan.
  const bool has_vulkan = !vorn::gpu::vulkan::unavailable();
  bool has_gpu = false;
  for (const auto& a : vorn::gpu::vulkan::VulkanInstance().enumerate_adapters()) {
    // A Vulkan device that runs on the processor does not count as a GPU. With just such a device,
    // asking for Vulkan works, but a window with nothing chosen does not get it.
    has_gpu |= a->info().device_type != gpu::DeviceType::Cpu;
  }
  struct Case {
    std::optional<std::string> env;
    backend::Choice chosen;
    bool window, vulkan;
  } cases[] = {
      {"vulkan", backend::Choice::None, false, has_vulkan},    {"vulkan", backend::Choice::Stock, true, has_vulkan},
      {std::nullopt, backend::Choice::Vulkan, false, has_vulkan}, {"soft", backend::Choice::Vulkan, true, false},
      {std::nullopt, backend::Choice::None, false, false},      {std::nullopt, backend::Choice::None, true, has_gpu},
      {std::nullopt, backend::Choice::Stock, true, false},      {"metal", backend::Choice::None, true, false},
  };
  for (const auto& c : cases) {
    EnvGuard env(backend::BACKEND_VARIABLE, c.env);
    backend::CHOSEN = c.chosen;
    EXPECT_EQ(backend::vulkan(c.window), c.vulkan) << c.env.value_or("(unset)") << " " << int(c.chosen) << " " << c.window;
    // Matters most for a window with nothing chosen, where both the own back end and Vulkan could
    // claim the default.
    EXPECT_FALSE(backend::current() && backend::vulkan(c.window)) << "one back end at a time";
  }
}

TEST_F(BackendChoice, AnExplicitChoiceIsNeverOverriddenAndServedFeaturesNeverFallBack) {
  {
    EnvGuard env(backend::BACKEND_VARIABLE, "metal");
    ::testing::internal::CaptureStderr();
    // The variable names Metal outright, so the lacking feature causes no fallback, no notice and
    // no entry in `missing`.
    EXPECT_FALSE(backend::stock_for(gpu::Feature::PASSTHROUGH_SHADERS));
    EXPECT_TRUE(backend::current());
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(backend::missing(), 0u);
  }
  // Not a recognised value, so this counts as no explicit choice and a fallback is possible again.
  EnvGuard env(backend::BACKEND_VARIABLE, "METAL");
  EXPECT_FALSE(backend::stock_for(SERVED));
  ::testing::internal::CaptureStderr();
  // Of the features asked for, the notice and `missing` name just the one that is lacking, not the
  // served ones.
  EXPECT_TRUE(backend::stock_for(gpu::Feature::PASSTHROUGH_SHADERS | SERVED));
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "vorn: the compositor wants PASSTHROUGH_SHADERS, which Vorn's Metal backend lacks; drawing with "
            "the soft back end\n");
  EXPECT_EQ(backend::missing(), gpu::Feature::PASSTHROUGH_SHADERS);
  // Once the application has chosen, the same request no longer makes `stock_for` answer with a
  // fallback.
  backend::choose(vorn::gpu::GpuBackend::Stock);
  EXPECT_FALSE(backend::stock_for(gpu::Feature::PASSTHROUGH_SHADERS));
}

TEST_F(BackendChoice, TheFallbackNoticePrintsOnceFromTwoThreads) {
  EnvGuard env(backend::BACKEND_VARIABLE, std::nullopt);
  ::testing::internal::CaptureStderr();
  std::thread a([] { backend::stock_for(gpu::Feature::PASSTHROUGH_SHADERS); });
  std::thread b([] { backend::stock_for(gpu::Feature::PASSTHROUGH_SHADERS); });
  // Both threads must be done before the captured output is read, or a late second notice would go
  // uncounted.
  a.join();
  b.join();
  const std::string printed = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(std::count(printed.begin(), printed.end(), '\n'), 1) << printed;
}

TEST_F(BackendChoice, DescribeNamesBackEndAdapterAndReason) {
  EnvGuard env(backend::BACKEND_VARIABLE, std::nullopt);
  // An entry is a device name and its kind, separated by a colon; semicolons separate entries.
  EnvGuard devices("VORN_SOFT_METAL_DEVICES", "Apple M2:unified");
  gpu::Instance own(std::make_shared<vorn::gpu::metal::MetalInstance>());
  const gpu::Device device = own.request_adapter()->request_device();
  ASSERT_TRUE(backend::is_own(device));
  EXPECT_EQ(backend::describe(device), "Vorn's Metal backend on Apple M2 (the default)");
  backend::choose(vorn::gpu::GpuBackend::Metal);
  EXPECT_EQ(backend::describe(device), "Vorn's Metal backend on Apple M2 (App::gpu_backend chose it)");
  EXPECT_FALSE(backend::stock_for(gpu::Feature::PASSTHROUGH_SHADERS));
  // With Metal chosen explicitly, the device is accepted even for a feature the back end lacks, in
  // line with `stock_for`.
  EXPECT_TRUE(backend::serves(device, gpu::Feature::PASSTHROUGH_SHADERS));

  // Drops the explicit choice, so that the same question to `serves` gets the opposite answer
  // below.
  backend::reset_for_tests();
  gpu::Instance stock;
  const gpu::Device soft = stock.request_adapter()->request_device();
  EXPECT_FALSE(backend::is_own(soft));
  const std::string name = soft.info().name;
  EXPECT_EQ(backend::describe(soft), "the soft back end Cpu on " + name);
  ::testing::internal::CaptureStderr();
  // This call also records the missing feature, which is why the description of the soft device
  // gains a reason further down. The capture around it keeps the notice out of the test's output.
  EXPECT_FALSE(backend::serves(device, gpu::Feature::PASSTHROUGH_SHADERS));
  ::testing::internal::GetCapturedStderr();
  EXPECT_TRUE(backend::serves(soft, gpu::Feature::PASSTHROUGH_SHADERS));
  EXPECT_EQ(backend::describe(soft), "the soft back end Cpu on " + name +
                                          " (a compositor wants PASSTHROUGH_SHADERS, which Vorn's Metal backend lacks)");
  // The variable now gives the reason and takes the place of the recorded missing feature.
  EnvGuard soft_env(backend::BACKEND_VARIABLE, "soft");
  EXPECT_EQ(backend::describe(soft), "the soft back end Cpu on " + name + " (VORN_GPU_BACKEND=soft)");
}

TEST_F(BackendChoice, AnAdapterNamePicksAmongTwoAndPrintsTheGpuLine) {
  EnvGuard devices("VORN_SOFT_METAL_DEVICES", "Soft Pro:discrete;Apple M2 Pro:unified");
  // Part of a name is enough and case is ignored: "m2" finds "Apple M2 Pro", the second in the
  // list.
  EnvGuard name(gpu::ADAPTER_VARIABLE, "m2");
  EnvGuard log("VORN_GPU_LOG", std::nullopt);
  // Unset, so that a power preference from outside cannot sway the pick once the name fails to
  // match.
  EnvGuard power(gpu::POWER_VARIABLE, std::nullopt);
  gpu::Instance own(std::make_shared<vorn::gpu::metal::MetalInstance>());
  ::testing::internal::CaptureStderr();
  auto picked = pick::pick(own, nullptr);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "vorn: GPU \"Apple M2 Pro\" (vorn backend; Metal, IntegratedGpu): VORN_GPU_ADAPTER\n");
  ASSERT_TRUE(picked);
  EXPECT_EQ(picked->reason, pick::Reason::AdapterName);
  EXPECT_EQ(picked->adapter.info().name, "Apple M2 Pro");

  // The line prints once a process; a name matching nothing is said and the usual pick follows.
  EnvGuard other(gpu::ADAPTER_VARIABLE, "radeon");
  ::testing::internal::CaptureStderr();
  picked = pick::pick(own, nullptr);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "vorn: no GPU adapter matches VORN_GPU_ADAPTER=\"radeon\"; choosing as usual\n");
  // Falling back to the lowest power selects the unified device over the discrete one, although
  // the discrete one is listed first.
  EXPECT_EQ(picked->reason, pick::Reason::LowestPower);
  EXPECT_EQ(picked->adapter.info().name, "Apple M2 Pro");
}

TEST_F(BackendChoice, PowerPreferenceAndTheLogSwitch) {
  EnvGuard devices("VORN_SOFT_METAL_DEVICES", "Soft M2:unified;Soft Pro:discrete");
  EnvGuard name(gpu::ADAPTER_VARIABLE, std::nullopt);
  gpu::Instance own(std::make_shared<vorn::gpu::metal::MetalInstance>());
  {
    // "0" silences the GPU line without affecting the pick: high performance still selects the
    // discrete device, listed second.
    EnvGuard log("VORN_GPU_LOG", "0");
    EnvGuard power(gpu::POWER_VARIABLE, "high-performance");
    ::testing::internal::CaptureStderr();
    auto picked = pick::pick(own, nullptr);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(picked->reason, pick::Reason::PowerPreference);
    EXPECT_EQ(picked->adapter.info().name, "Soft Pro");
  }
  // A pick has already run in this test with the log off, and the line still has to appear here.
  EnvGuard log("VORN_GPU_LOG", "1");
  EnvGuard power(gpu::POWER_VARIABLE, std::nullopt);
  ::testing::internal::CaptureStderr();
  auto picked = pick::pick(own, nullptr);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "vorn: GPU \"Soft M2\" (vorn backend; Metal, IntegratedGpu): lowest power\n");
  EXPECT_EQ(picked->adapter.info().name, "Soft M2");
}

}  // namespace
