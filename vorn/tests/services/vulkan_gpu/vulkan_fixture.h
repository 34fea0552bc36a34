#pragma once
// A device on the machine's first Vulkan adapter (lavapipe where there is no GPU), with the
// validation layer on; tests skip, saying why, on a machine without one. Every test ends by
// checking that the layer reported nothing.
#include <gtest/gtest.h>
#include <shaderc/shaderc.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "sys/gpu/gpu.h"
#include "vorn/src/services/vulkan_gpu/backend.h"
#include "vorn/src/services/vulkan_gpu/context.h"

namespace vorn::gpu::vulkan::testing {

// SPIR-V of a GLSL stage, compiled by shaderc; the test fails on a compile error.
inline std::vector<std::uint32_t> spirv_of(const char* glsl, shaderc_shader_kind kind) {
  shaderc_compiler_t compiler = shaderc_compiler_initialize();
  shaderc_compilation_result_t r = shaderc_compile_into_spv(compiler, glsl, std::strlen(glsl), kind, "test", "main", nullptr);
  std::vector<std::uint32_t> words;
  if (shaderc_result_get_compilation_status(r) == shaderc_compilation_status_success) {
    words.resize(shaderc_result_get_length(r) / 4);
    std::memcpy(words.data(), shaderc_result_get_bytes(r), words.size() * 4);
  } else {
    ADD_FAILURE() << shaderc_result_get_error_message(r);
  }
  shaderc_result_release(r);
  shaderc_compiler_release(compiler);
  return words;
}

class VulkanTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("VORN_VULKAN_VALIDATION", "1", 0);
    if (auto why = unavailable()) GTEST_SKIP() << "no Vulkan device on this machine: " << *why;
    adapter = ::gpu::Instance(std::make_shared<VulkanInstance>()).request_adapter();
    ASSERT_TRUE(adapter);
    device = adapter->request_device();
    ASSERT_TRUE(device);
    queue = device.queue();
    messages_before = validation_messages();
  }
  void TearDown() override {
    if (device) device.poll(::gpu::PollType{true, std::nullopt, std::nullopt});
    EXPECT_EQ(validation_messages(), messages_before) << "the validation layer reported problems (above)";
  }

  ::gpu::Buffer buffer(std::uint64_t size, std::uint32_t usage, std::string label = "b") const {
    return device.create_buffer({std::move(label), size, usage, false});
  }
  // The buffer's bytes once the work submitted so far is done.
  std::vector<std::uint8_t> read(const ::gpu::Buffer& b) const {
    bool mapped = false;
    b.map_async(::gpu::MapMode::Read, [&](::gpu::MapStatus s) { mapped = s == ::gpu::MapStatus::Success; });
    device.poll(::gpu::PollType{true, std::nullopt, std::nullopt});
    EXPECT_TRUE(mapped);
    auto range = b.mapped_range();
    std::vector<std::uint8_t> out(range.begin(), range.end());
    b.unmap();
    return out;
  }
  // A texture's level-0 texels in tight rows.
  std::vector<std::uint8_t> read(const ::gpu::Texture& t) const {
    const std::uint32_t texel = *::gpu::block_copy_size(t.format());
    const std::uint32_t row = t.width() * texel, padded = (row + 255) / 256 * 256;
    auto staging = buffer(std::uint64_t(padded) * t.height(), ::gpu::BufferUsage::COPY_DST | ::gpu::BufferUsage::MAP_READ);
    auto encoder = device.create_command_encoder();
    encoder.copy_texture_to_buffer(t, {}, staging, {0, padded, std::nullopt}, {t.width(), t.height(), 1});
    queue.submit(encoder.finish());
    auto bytes = read(staging);
    std::vector<std::uint8_t> tight;
    for (std::uint32_t y = 0; y < t.height(); ++y) {
      tight.insert(tight.end(), bytes.begin() + std::ptrdiff_t(y) * padded, bytes.begin() + std::ptrdiff_t(y) * padded + row);
    }
    return tight;
  }

  std::optional<::gpu::Adapter> adapter;
  ::gpu::Device device;
  ::gpu::Queue queue;
  std::uint64_t messages_before = 0;
};

}  // namespace vorn::gpu::vulkan::testing
