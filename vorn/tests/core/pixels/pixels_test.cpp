// The shared image value: versions, ids, the fatal checks and the wake after a change.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <stdexcept>
#include <thread>

#include "vorn/src/core/live_values/live.h"
#include "vorn/src/core/pixels/pixels.h"

namespace vorn::pixels {
namespace {

TEST(Pixels, SetReplacesAndAdvancesTheVersion) {
  Pixels p;
  // The id stays with the image for good, while the version counts calls to set, starting from 0.
  auto [id, version] = p.signature();
  EXPECT_EQ(version, 0u);
  EXPECT_TRUE(p.empty());
  p.set(3, 2, std::vector<uint8_t>(24, 7));
  EXPECT_EQ(p.signature(), (std::pair{id, uint64_t(1)}));
  EXPECT_EQ(p.size(), (std::pair{3u, 2u}));

  Pixels copy = p;
  EXPECT_EQ(copy.source(), p.source()) << "copies share the live source";
  copy.set(1, 1, std::vector<uint8_t>(4, 0));
  EXPECT_EQ(p.size(), (std::pair{1u, 1u})) << "copies share the picture";
  EXPECT_EQ(p.signature(), (std::pair{id, uint64_t(2)}));

  Pixels next;
  // Holds only while no other image is created between p and next, so keep new Pixels out of the
  // lines above.
  EXPECT_EQ(next.id(), id + 1) << "one id per new image, none per copy";
  EXPECT_NE(next.source(), p.source());
}

TEST(Pixels, SetDropsLevels) {
  Pixels p = Pixels::make(2, 2, std::vector<uint8_t>(16));
  p.set_levels({{std::vector<uint8_t>(16), 2, 2}, {std::vector<uint8_t>(4), 1, 1}});
  // The levels pointer is null when there are none, so it has to be tested before its size is
  // read.
  EXPECT_EQ(p.with_frame([](const Frame& f) { return f.levels ? f.levels->size() : 0; }), 2u);
  EXPECT_EQ(p.signature().second, 1u) << "levels show the same picture";
  p.set(2, 2, std::vector<uint8_t>(16));
  EXPECT_EQ(p.with_frame([](const Frame& f) { return f.levels == nullptr; }), true);
}

// The waker runs on the writer's thread and fills seen, a plain pair. Reading it here is sound
// only after the join, which orders that write before the checks.
TEST(Pixels, SetOnAnotherThreadWakesSubscribersAfterUnlocking) {
  Pixels p;
  std::atomic<int> wakes{0};
  std::pair<uint32_t, uint32_t> seen{};
  // The waker reads the image: were the lock still held, this would deadlock.
  auto wake = live::Wake::make([&] {
    seen = p.size();
    wakes.fetch_add(1);
  });
  auto subscription = p.source()->subscribe(wake);
  // The thread owns a copy, yet its set reaches p because copies share one picture and one source.
  std::thread writer([copy = p]() mutable { copy.set(2, 1, std::vector<uint8_t>(8, 1)); });
  writer.join();
  EXPECT_EQ(wakes.load(), 1);
  EXPECT_TRUE(wake->pending.load());
  EXPECT_EQ(seen, (std::pair{2u, 1u}));
}

TEST(PixelsDeath, BrokenContractsStop) {
  struct Case {
    const char* name;
    // Kept as a callable so that the failing call runs inside EXPECT_DEATH, in the child process,
    // and not while the table is built.
    std::function<void()> run;
    // Matched as a regular expression, hence the escaped asterisk.
    const char* message;
  } cases[] = {
      {"23 bytes for 3 x 2", [] { Pixels().set(3, 2, std::vector<uint8_t>(23)); },
       "rgba must hold width \\* height pixels"},
      // 2^30 x 4 x 4 bytes wraps to 0 in 32 bits.
      {"size that overflows", [] { Pixels().set(1u << 30, 4, {}); }, "rgba must hold width \\* height pixels"},
      {"short level", [] { Pixels().set_levels({{std::vector<uint8_t>(3), 1, 1}}); },
       "rgba must hold width \\* height pixels"},
      {"frame left by a failed reader",
       [] {
         // The exception is caught, so it does not end the process itself. It leaves the frame
         // marked unusable, and the next access, size(), is what stops.
         Pixels p;
         try {
           p.with_frame([](const Frame&) -> int { throw std::runtime_error("reader failed"); });
         } catch (const std::runtime_error&) {
         }
         p.size();
       },
       "pixels frame left unusable by a failed thread"},
  };
  for (const Case& c : cases) EXPECT_DEATH(c.run(), c.message) << c.name;
}

}  // namespace
}  // namespace vorn::pixels
