#include "vorn/src/tooling/headless/readback.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

using vorn::tooling::record::Readback;

// A 65-pixel-wide target: its rows are 260 bytes, padded to 512 in the ring's buffers.
struct Ring {
  gpu::Instance instance;
  gpu::Device device = instance.request_adapter()->request_device();
  gpu::Queue queue = device.queue();
  vorn::render::Offscreen target =
      vorn::render::Offscreen::with_format(device, 65, 3, gpu::TextureFormat::Rgba8Unorm);
  Readback<int> ring{device, target};

  // Clears the target to `tag`'s colour and captures it, as a frame loop does.
  void capture(int tag) {
    auto encoder = device.create_command_encoder("frame");
    gpu::RenderPassDescriptor pass;
    const auto c = colour(tag);
    pass.color.view = target.view;
    pass.color.clear = {c[0] / 255.0, c[1] / 255.0, c[2] / 255.0, c[3] / 255.0};
    encoder.begin_render_pass(pass).end();
    ring.copy(encoder, target, tag);
    queue.submit(encoder.finish());
    ring.submitted();
  }
  static std::array<std::uint8_t, 4> colour(int tag) {
    return {std::uint8_t(tag * 20), std::uint8_t(255 - tag * 10), std::uint8_t(tag * 3), 255};
  }
  static bool all(const std::vector<std::uint8_t>& pixels, int tag) {
    const auto c = colour(tag);
    for (std::size_t i = 0; i < pixels.size(); i += 4) {
      if (std::memcmp(pixels.data() + i, c.data(), 4) != 0) return false;
    }
    return true;
  }
  static std::vector<int> tags(const std::vector<Readback<int>::Frame>& frames) {
    std::vector<int> out;
    for (const auto& f : frames) out.push_back(f.first);
    return out;
  }
};

TEST(Readback, RowsOfSixtyFivePixelsComeBackTight) {
  Ring r;
  EXPECT_EQ(r.ring.padded_row(), 512u);
  r.capture(4);
  auto frames = r.ring.finish(r.device);
  ASSERT_EQ(frames.size(), 1u);
  EXPECT_EQ(frames[0].second.size(), 65u * 4 * 3);
  EXPECT_TRUE(Ring::all(frames[0].second, 4));  // no padding byte slipped in

  // Each row of 260 bytes is taken from the start of its 512-byte row.
  std::vector<std::uint8_t> padded(512 * 3);
  for (std::size_t i = 0; i < padded.size(); ++i) padded[i] = std::uint8_t(i % 512 < 260 ? 1 + i / 512 : 0xEE);
  auto tight = vorn::tooling::record::unpad(padded, 65, 3, 512);
  ASSERT_EQ(tight.size(), 780u);
  for (std::size_t i = 0; i < tight.size(); ++i) ASSERT_EQ(tight[i], 1 + i / 260) << i;
  EXPECT_TRUE(vorn::tooling::record::unpad(padded, 65, 0, 512).empty());
}

TEST(Readback, ThreeInFlightComeBackInCaptureOrder) {
  Ring r;
  EXPECT_TRUE(r.ring.finish(r.device).empty());
  // Fewer than three in flight: no wait, nothing handed back.
  for (int tag : {10, 11, 12}) {
    EXPECT_TRUE(r.ring.make_room(r.device).empty());
    r.capture(tag);
  }
  // All three slots taken: the oldest comes back, and the fourth copy reuses its slot.
  EXPECT_EQ(Ring::tags(r.ring.make_room(r.device)), std::vector{10});
  r.capture(13);
  EXPECT_EQ(Ring::tags(r.ring.ready(r.device)), (std::vector{11, 12, 13}));
  // `submitted` twice asks each mapping once; the frame comes back with its own pixels.
  r.capture(14);
  r.ring.submitted();
  auto last = r.ring.finish(r.device);
  ASSERT_EQ(Ring::tags(last), std::vector{14});
  EXPECT_TRUE(Ring::all(last[0].second, 14));
}

// A frame read back through the ring is held once on the device side: the target makes no
// read-back buffer of its own unless its own read is asked for.
TEST(Readback, ATargetReadThroughTheRingMakesNoBufferOfItsOwn) {
  Ring r;
  r.capture(5);
  EXPECT_TRUE(Ring::all(r.ring.finish(r.device).at(0).second, 5));
  EXPECT_FALSE(r.target.readback);
  EXPECT_TRUE(Ring::all(r.target.read_rgba(r.device, r.queue), 5));
  EXPECT_TRUE(r.target.readback);
}

using ReadbackDeath = ::testing::Test;

TEST(ReadbackDeath, MisusesStopWithTheirMessages) {
  EXPECT_DEATH(
      {
        Ring r;
        for (int tag : {1, 2, 3, 4}) {
          auto encoder = r.device.create_command_encoder();
          r.ring.copy(encoder, r.target, tag);
        }
      },
      "Readback::make_room first");
  EXPECT_DEATH(
      {
        Ring r;
        auto encoder = r.device.create_command_encoder();
        r.ring.copy(encoder, r.target, 1);
        r.ring.finish(r.device);
      },
      "Readback::submitted after submitting the copy");
}

}  // namespace
