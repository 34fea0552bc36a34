/*
 * Checks the surface that passes video frames from producers to a reader. Frames go in through
 * push_bytes or push_oriented, and latest_mirrored returns the newest accepted one together with
 * the mirror flag. A refused push must leave the earlier frame in place. The remaining tests cover
 * orientation matrices, timing reports, the packed presentation word and pushes from several
 * threads at once.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <thread>

#include "vorn/src/services/native_surface/native_surface.h"

namespace vorn::native_surface {
namespace {

// Plane lengths are given apart from the dimensions, so that a test can build frames whose planes
// don't fit their size.
ByteFrame bytes(uint32_t w, uint32_t h, PixelKind kind, size_t p0, size_t p1) {
  ByteFrame f;
  f.width = w;
  f.height = h;
  f.kind = kind;
  f.plane0.assign(p0, 7);
  f.plane1.assign(p1, 9);
  return f;
}

// Where a frame breaks several rules the first check decides: 5x4 NV12 with planes of 1 byte has
// odd width and wrong lengths, and the odd width is reported. A 4x2 NV12 frame needs 8 bytes in
// the first plane and 4 in the second, so 3 fails.
TEST(NativeSurfacePush, ChecksSizesKindsAndPlaneLengthsInOrder) {
  struct Case {
    uint32_t w, h;
    PixelKind kind;
    size_t p0, p1;
    const char* error;  // nullptr: accepted
  } cases[] = {
      {16384, 2, PixelKind::Nv12Video, 16384u * 2, 16384u, nullptr},  {2, 16384, PixelKind::Bgra, 2u * 16384 * 4, 0, nullptr},
      {0, 10, PixelKind::Bgra, 0, 0, "video size must be 1..16384"},
      {16385, 1, PixelKind::Bgra, 16385 * 4, 0, "video size must be 1..16384"},
      {5, 4, PixelKind::Nv12Full, 1, 1, "NV12 requires even dimensions"},
      {2, 2, PixelKind::Bgra, 16, 1, "video plane length does not match dimensions"},
      {4, 2, PixelKind::Nv12Video, 8, 3, "video plane length does not match dimensions"},
      {3, 1, PixelKind::Bgra, 12, 0, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.w << "x" << c.h);
    const auto surface = NativeSurface::make();
    const auto pushed = surface.push_bytes(bytes(c.w, c.h, c.kind, c.p0, c.p1), 4);
    if (c.error) {
      ASSERT_FALSE(pushed);
      EXPECT_EQ(pushed.error(), c.error);
      EXPECT_FALSE(surface.latest_mirrored()) << "a failed push installs nothing";
    } else {
      ASSERT_TRUE(pushed) << pushed.error();
      const auto latest = surface.latest_mirrored();
      ASSERT_TRUE(latest);
      EXPECT_EQ(latest->first->sequence, 4u);
      EXPECT_EQ(latest->first->orient, Orient{});
      EXPECT_EQ(latest->first->kind, c.kind);
    }
  }
}

TEST(NativeSurfacePush, AFailedPushKeepsTheFrameAndCallbacksMayReadTheSurface) {
  const auto surface = NativeSurface::make();
  int calls = 0;
  // The callback reads the surface itself, so notifying while holding a non-recursive lock would
  // hang here.
  surface.set_on_frame([&] {
    ++calls;
    EXPECT_TRUE(surface.latest_mirrored()) << "called outside the lock, after the frame is in";
  });
  // Set before the first frame exists; the flag must still come back with that frame.
  surface.set_mirrored(true);
  ASSERT_TRUE(surface.push_bytes(bytes(1, 1, PixelKind::Bgra, 4, 0), 1));
  EXPECT_FALSE(surface.push_bytes(bytes(1, 1, PixelKind::Bgra, 3, 0), 2));
  EXPECT_EQ(calls, 1);
  const auto latest = surface.latest_mirrored();
  EXPECT_EQ(latest->first->sequence, 1u);
  EXPECT_TRUE(latest->second);
}

TEST(NativeSurfacePush, PixelBuffersAreDescribedOrRefusedAndReleased) {
  const auto surface = NativeSurface::make();
  auto nv12 = pixel_buffer::create(pixel_buffer::FORMAT_420_FULL, 1920, 1080);
  ASSERT_TRUE(nv12);
  pixel_buffer::Buffer* raw = nv12->get();
  // Keeps raw valid after the buffer is moved away and lets the count be read. After the push
  // there are two references, the test's and the frame's.
  raw->retain();  // the test's own look at the count
  ASSERT_TRUE(surface.push_oriented(std::move(*nv12), 9, Orient{0, 1, -1, 0}));
  EXPECT_EQ(raw->references(), 2u) << "the frame holds the pushed reference";
  const auto frame = surface.latest_mirrored()->first;
  EXPECT_EQ(frame->kind, PixelKind::Nv12Full);
  EXPECT_TRUE(frame->bt709);
  EXPECT_TRUE(frame->transfer709);
  EXPECT_EQ(frame->orient, (Orient{0, 1, -1, 0}));
  raw->release();

  auto odd = pixel_buffer::create(0x79757679, 4, 4);  // 'yuvy'
  ASSERT_TRUE(odd);
  raw = odd->get();
  raw->retain();
  const auto refused = surface.push_oriented(std::move(*odd), 10, {});
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "unsupported CVPixelBuffer format 0x79757679; use BGRA, 420v or 420f");
  // Only the test's own reference is left, so the release below is the last one and raw must not
  // be used after it.
  EXPECT_EQ(raw->references(), 1u) << "a refused buffer's reference is released";
  raw->release();
  EXPECT_EQ(surface.latest_mirrored()->first->sequence, 9u);
}

// Entries may be off by a little: -0.9995 is taken as -1, but 0.998 is too far from 1. An eighth
// turn, a scale of 2, a shear, NaN and the zero matrix give the default Orient.
TEST(NativeSurfaceOrient, AcceptsOnlyExactQuarterTurnsAndMirrorings) {
  struct Case {
    double a, b, c, d;
    Orient want;
  } cases[] = {
      {0, 1, -1, 0, {0, 1, -1, 0}},
      {-0.9995, 0, 0, 1, {-1, 0, 0, 1}},
      {0.7071, 0.7071, -0.7071, 0.7071, {}},
      {0.998, 0, 0, 1, {}},
      {2, 0, 0, 2, {}},
      {NAN, 0, 0, 1, {}},
      {1, 1, 0, 1, {}},
      {0, 0, 0, 0, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.a << " " << c.b << " " << c.c << " " << c.d);
    EXPECT_EQ(Orient::from_transform(c.a, c.b, c.c, c.d), c.want);
  }
}

TEST(NativeSurfaceReport, CountsReportsAndKeepsTheLatestSubmission) {
  const auto surface = NativeSurface::make();
  std::vector<uint64_t> seen;
  surface.set_on_timing([&](const FrameTiming& t) { seen.push_back(t.sequence); });
  // A fixed point in time, so the comparisons don't depend on the running clock.
  const auto t0 = std::chrono::steady_clock::time_point{} + std::chrono::seconds(10);
  surface.report({.submitted = t0, .sequence = 1});
  surface.report({.submitted = t0, .sequence = 2});  // equal time: the later report wins
  surface.report({.submitted = t0 - std::chrono::nanoseconds(1), .completed = t0, .sequence = 0});  // older frame
  const auto& state = *surface.shared();
  // A report with a completion time counts as completed and not as submitted, so three reports
  // give 2 and 1. The late one is older by a nanosecond and doesn't replace sequence 2, yet the
  // timing callback still sees it.
  EXPECT_EQ(state.submitted_reports, 2u);
  EXPECT_EQ(state.completed_reports, 1u);
  EXPECT_EQ(state.latest_timing->sequence, 2u);
  EXPECT_EQ(seen, (std::vector<uint64_t>{1, 2, 0}));
}

TEST(NativeSurfacePresentation, PacksPlacementAndFillIntoOneWord) {
  Presentation p;
  p.placement = {true, 0, 2};
  p.fill = true;
  EXPECT_EQ(Presentation::unpack(p.pack()), p);
  // A word not made by pack can hold alignments above 2; unpack must bring them into range.
  EXPECT_EQ(Presentation::unpack(0xFF'FF00).placement.align_x, 2) << "alignments clamp to end";
}

TEST(NativeSurfacePush, ProducersOnOtherThreadsAlwaysLeaveOneWholeFrame) {
  const auto surface = NativeSurface::make();
  std::vector<std::thread> producers;
  for (uint32_t k = 0; k < 4; ++k)
    producers.emplace_back([&, k] {
      // The factor of 1000 keeps the four producers' numbers apart, and the remainder gives the
      // position within one producer's run.
      for (uint32_t i = 0; i < 200; ++i) (void)surface.push_bytes(bytes(2, 2, PixelKind::Bgra, 16, 0), k * 1000 + i);
    });
  for (int i = 0; i < 200; ++i) {
    // There may be no frame yet, as the reader can get here before the first push.
    if (auto latest = surface.latest_mirrored()) {
      ASSERT_EQ(std::get<ByteFrame>(latest->first->pixels).plane0.size(), 16u);
    }
  }
  for (auto& t : producers) t.join();
  // The last push overall is also the last of its own thread, so whichever producer finishes last,
  // the remainder is 199. The joins must come first.
  EXPECT_EQ(surface.latest_mirrored()->first->sequence % 1000, 199u);
}

}  // namespace
}  // namespace vorn::native_surface
