#include "sys/gpu/gpu.h"

#include <gtest/gtest.h>

#include "sys/gpu/cpu/fill_once.h"
#include "sys/gpu/cpu/kernel.h"
#include "sys/gpu/cpu/kernels/uber_math.h"

#include <atomic>
#include <bit>
#include <cmath>
#include <limits>
#include <thread>
#include <vector>

namespace {

struct Fixture {
  gpu::Instance instance;
  gpu::Device device = instance.request_adapter()->request_device();
  gpu::Queue queue = device.queue();
};

TEST(Gpu, ShaderWithoutKernelIsAValidationError) {
  Fixture f;
  f.device.push_error_scope(gpu::ErrorFilter::Validation);
  auto module = f.device.create_shader_module("odd", "@fragment fn fs() {}");
  auto error = f.device.pop_error_scope();
  ASSERT_TRUE(error);
  EXPECT_NE(error->message.find("no kernel"), std::string::npos);
  EXPECT_EQ(module->digest.size(), 64u);
  EXPECT_EQ(module->program, nullptr);
}

TEST(Gpu, UncapturedErrorsReachTheHandler) {
  Fixture f;
  std::string seen;
  f.device.on_uncaptured_error([&](const gpu::Error& e) { seen = e.message; });
  f.device.create_shader_module("odd", "x");
  EXPECT_NE(seen.find("shader module \"odd\""), std::string::npos);
}

TEST(Gpu, BufferCopiesMustBeWholeFourByteUnits) {
  Fixture f;
  auto src = f.device.create_buffer({"src", 16, gpu::BufferUsage::COPY_SRC, false});
  auto dst = f.device.create_buffer({"dst", 16, gpu::BufferUsage::COPY_DST, false});
  for (auto [size, offset, ok] : {std::tuple{6u, 0u, false}, {8u, 2u, false}, {8u, 8u, true}}) {
    f.device.push_error_scope(gpu::ErrorFilter::Validation);
    auto encoder = f.device.create_command_encoder();
    encoder.copy_buffer_to_buffer(src, 0, dst, offset, size);
    f.queue.submit(encoder.finish());
    EXPECT_EQ(!f.device.pop_error_scope().has_value(), ok) << size << " at " << offset;
  }
}

TEST(Gpu, TextureRoundTripWithRowPitch) {
  Fixture f;
  auto tex = f.device.create_texture({"t", 3, 2, 1, 1, 1, gpu::TextureFormat::Rgba8Unorm,
                                      gpu::TextureUsage::COPY_DST | gpu::TextureUsage::COPY_SRC});
  auto up = f.device.create_buffer({"up", 512, gpu::BufferUsage::COPY_SRC | gpu::BufferUsage::MAP_WRITE, true});
  for (int i = 0; i < 12; ++i) up.mapped_range()[i] = std::uint8_t(i + 1), up.mapped_range()[256 + i] = std::uint8_t(100 + i);
  up.unmap();
  auto down = f.device.create_buffer({"down", 512, gpu::BufferUsage::COPY_DST | gpu::BufferUsage::MAP_READ, false});
  auto encoder = f.device.create_command_encoder();
  encoder.copy_buffer_to_texture(up, {0, 256, std::nullopt}, tex, {}, {3, 2, 1});
  encoder.copy_texture_to_buffer(tex, {}, down, {0, 256, std::nullopt}, {3, 2, 1});
  bool mapped = false;
  encoder.map_buffer_on_submit(down, gpu::MapMode::Read, [&](gpu::MapStatus s) { mapped = s == gpu::MapStatus::Success; });
  f.queue.submit(encoder.finish());
  EXPECT_FALSE(mapped);  // completes on poll
  f.device.poll();
  ASSERT_TRUE(mapped);
  auto bytes = down.mapped_range();
  EXPECT_EQ(bytes[0], 1);
  EXPECT_EQ(bytes[11], 12);
  EXPECT_EQ(bytes[256], 100);
  EXPECT_EQ(bytes[267], 111);
}

TEST(Gpu, MapsOfAnUnsubmittedEncoderFail) {
  Fixture f;
  auto buffer = f.device.create_buffer({"b", 16, gpu::BufferUsage::COPY_SRC | gpu::BufferUsage::MAP_WRITE, false});
  int failed = 0;
  {
    auto encoder = f.device.create_command_encoder();
    encoder.map_buffer_on_submit(buffer, gpu::MapMode::Write, [&](gpu::MapStatus s) { failed += s == gpu::MapStatus::Failed; });
    auto dropped = encoder.finish();
  }
  EXPECT_EQ(failed, 1);
}

TEST(Gpu, HalfFloatConversionRoundsToNearestEven) {
  using gpu::float_to_half;
  EXPECT_EQ(float_to_half(1.0f), 0x3C00);
  EXPECT_EQ(float_to_half(65504.0f), 0x7BFF);
  EXPECT_EQ(float_to_half(-2.0f), 0xC000);
  EXPECT_EQ(float_to_half(1.0f + 1.0f / 2048.0f), 0x3C00);  // tie goes to even
  EXPECT_EQ(float_to_half(1.0f + 3.0f / 2048.0f), 0x3C02);
  EXPECT_EQ(gpu::half_to_float(0x3555), 0.333251953125f);
}

// The kernels' floor without a library call must be std::floor to the bit, signed zeros, NaN,
// infinities and the edges of exact truncation included.
TEST(Gpu, KernelFloorIsStdFloor) {
  const float inf = std::numeric_limits<float>::infinity();
  const float cases[] = {0.0f, -0.0f, 0.5f, -0.5f, 1.0f, -1.0f, 2.999999f, -2.000001f, 8388607.5f, -8388607.5f,
                         8388608.0f, -8388609.0f, 3e9f, -3e9f, 1e-40f, -1e-40f, inf, -inf,
                         std::nextafter(1.0f, 0.0f), -std::nextafter(1.0f, 0.0f)};
  for (float v : cases) {
    EXPECT_EQ(std::bit_cast<std::uint32_t>(gpu::cpu::uber::floor_exact(v)), std::bit_cast<std::uint32_t>(std::floor(v))) << v;
  }
  EXPECT_TRUE(std::isnan(gpu::cpu::uber::floor_exact(std::numeric_limits<float>::quiet_NaN())));
}

// Workers racing for the same slots: each slot is filled once a generation, a worker told the
// slot is ready sees the filled value, and a new generation empties every slot.
TEST(Gpu, FillOnceFillsEachSlotOncePerGeneration) {
  constexpr int SLOTS = 64, WORKERS = 4;
  gpu::cpu::FillOnce filled;
  std::vector<int> values(SLOTS);
  std::vector<std::atomic<int>> fills(SLOTS);
  for (int generation = 1; generation <= 3; ++generation) {
    filled.reset(SLOTS);
    std::atomic<int> wrong{0};
    std::vector<std::thread> workers;
    for (int w = 0; w < WORKERS; ++w) {
      workers.emplace_back([&] {
        for (int round = 0; round < 50; ++round) {
          for (int s = 0; s < SLOTS; ++s) {
            bool ready = filled.ready_or_fill(std::size_t(s), [&] {
              values[std::size_t(s)] = generation * 1000 + s;
              ++fills[std::size_t(s)];
            });
            if (ready && values[std::size_t(s)] != generation * 1000 + s) ++wrong;
          }
        }
      });
    }
    for (auto& t : workers) t.join();
    EXPECT_EQ(wrong, 0);
    for (int s = 0; s < SLOTS; ++s) EXPECT_EQ(fills[std::size_t(s)], generation) << s;
  }
}

}  // namespace
