// Live values: writers on any thread, one wake per burst, never a torn value.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <limits>
#include <thread>
#include <vector>

#include "vorn/src/core/live_values/live.h"

namespace vorn::live {
namespace {

struct Window {
  std::atomic<int> wakes{0};
  std::shared_ptr<Wake> wake = Wake::make([this] { wakes.fetch_add(1); });
};

TEST(LiveValue, SameValueNotifiesOnceAndBadValuesAreRefused) {
  Window window;
  auto source = Source::make();
  source->subscribe(window.wake);
  Live<Lanes> live(source);

  EXPECT_TRUE(live.set({1, 2, 3, 4}));
  EXPECT_FALSE(live.set({1, 2, 3, 4}));
  EXPECT_FALSE(live.set({NAN, 0, 0, 0}));
  EXPECT_EQ(unpack(source->value.load()), (Lanes{1, 2, 3, 4}));
  EXPECT_EQ(window.wakes.load(), 1);

  live.set({-0.0f, INFINITY, -INFINITY, 0});
  const Lanes stored = unpack(source->value.load());
  EXPECT_FALSE(std::signbit(stored[0]));
  EXPECT_EQ(stored[1], std::numeric_limits<float>::max());
  EXPECT_EQ(stored[2], -std::numeric_limits<float>::max());
}

TEST(LiveValue, HiddenWindowsWakeWhenShown) {
  Window window;
  auto source = Source::make();
  source->subscribe(window.wake);
  window.wake->set_visible(false);
  Live<Lanes>(source).set({5, 0, 0, 0});
  EXPECT_TRUE(window.wake->pending.load());
  EXPECT_EQ(window.wakes.load(), 0);
  window.wake->set_visible(false);
  EXPECT_EQ(window.wakes.load(), 0);
  window.wake->set_visible(true);
  EXPECT_EQ(window.wakes.load(), 1);
  window.wake->set_visible(true);  // already visible: no second wake
  EXPECT_EQ(window.wakes.load(), 1);
}

TEST(LiveValue, SubscriptionsAreReusedAndSkippedWhenGone) {
  Window window;
  auto source = Source::make();
  auto first = source->subscribe(window.wake);
  first->active = false;
  auto again = source->subscribe(window.wake);
  EXPECT_EQ(first, again);
  EXPECT_TRUE(again->active.load());
  EXPECT_EQ(again->source_id, source->id);

  auto other = Source::make();
  EXPECT_NE(other->id, source->id);
  {
    Window gone;
    other->subscribe(gone.wake);
  }
  EXPECT_TRUE(Live<Lanes>(other).set({1, 0, 0, 0}));  // the dropped window is skipped silently
}

TEST(LiveValue, BindingsReadSetThenAnimateThenByWriteMode) {
  auto source = Source::make();
  auto token = std::make_shared<const Token>();
  Bound bound{.source = source};
  Live<Lanes> live(source);
  live.set({1, 0, 0, 0});
  EXPECT_EQ(bound.read(token, 0).change, (ReadResult{ReadResult::Set{{1, 0, 0, 0}}}.change));
  EXPECT_TRUE(std::holds_alternative<ReadResult::Unchanged>(bound.read(token, 0).change));
  live.set({2, 0, 0, 0});
  EXPECT_EQ(bound.read(token, 0).change, (ReadResult{ReadResult::Animate{{2, 0, 0, 0}}}.change));

  // A landed write is set at once; a timed one carries its start and duration.
  source->value.store(pack({3, 0, 0, 0}));
  source->bump_seq(1);
  EXPECT_EQ(bound.read(token, 0).change, (ReadResult{ReadResult::Set{{3, 0, 0, 0}}}.change));
  source->timed_start.store(pack({3, 0, 0, 0}));
  source->timed_duration_ns.store(250'000'000);
  source->value.store(pack({9, 0, 0, 0}));
  source->bump_seq(2);
  EXPECT_EQ(bound.read(token, 0).change,
            (ReadResult{ReadResult::Timed{{3, 0, 0, 0}, {9, 0, 0, 0}, 0.25}}.change));
  // The next plain write of the same value still counts: it clears the timed mode.
  EXPECT_TRUE(live.set({9, 0, 0, 0}));
  EXPECT_EQ(source->seq.load() & 3, 0u);
}

TEST(LiveValue, RampsStartPerWindow) {
  auto source = std::make_shared<Source>(std::make_unique<Linear>(Lanes{0, 0, 0, 0}, 2.0));
  Live<Lanes>(source).set({10, 20, 0, 0});
  auto first = std::make_shared<const Token>();
  auto second = std::make_shared<const Token>();
  Bound a{.source = source}, b{.source = source};

  EXPECT_EQ(std::get<ReadResult::Set>(a.read(first, 10).change).value[0], 0);
  const ReadResult mid = a.read(first, 11);
  EXPECT_TRUE(mid.still_moving);
  EXPECT_EQ(std::get<ReadResult::Set>(mid.change).value, (Lanes{5, 10, 0, 0}));
  EXPECT_EQ(std::get<ReadResult::Set>(b.read(second, 11).change).value[0], 0);  // its own start
  const ReadResult done = a.read(first, 12);
  EXPECT_FALSE(done.still_moving);
  EXPECT_EQ(std::get<ReadResult::Set>(done.change).value[0], 10);
  EXPECT_TRUE(std::holds_alternative<ReadResult::Unchanged>(a.read(first, 13).change));

  EXPECT_EQ(a.attach(first, 50), 10);
  second.reset();  // a closed window's start is forgotten
  EXPECT_EQ(source->linear->start(std::make_shared<const Token>(), 40), 40);
  EXPECT_EQ(source->linear->starts.size(), 2u);
}

TEST(LiveValue, LiveTextReportsEachNewStampOnce) {
  LiveText text;
  Word seen = 0;
  EXPECT_FALSE(text.read(seen));
  text.set("draft");
  auto fresh = text.read(seen);
  ASSERT_TRUE(fresh);
  EXPECT_EQ(**fresh, "draft");
  EXPECT_FALSE(text.read(seen));
}

// Many writers, one reader: each lane set of a write is whole, a burst of writes wakes the
// window once until a frame takes the pending flag, and a hidden window wakes when shown.
TEST(LiveValue, ManyWritersOneReader) {
  constexpr int kWriters = 6;
  constexpr int kWrites = 20000;
  Window window;
  auto source = Source::make();
  source->subscribe(window.wake);
  auto token = std::make_shared<const Token>();
  Bound bound{.source = source};

  // Writers only write lanes that are all equal; a reader that ever sees them differ saw a tear.
  auto write_burst = [&](int writes) {
    std::vector<std::thread> writers;
    for (int w = 0; w < kWriters; ++w) {
      writers.emplace_back([&source, w, writes] {
        Live<Lanes> live(source);
        for (int i = 1; i <= writes; ++i) {
          const float v = float(w * writes + i);
          live.set({v, v, v, v});
        }
      });
    }
    for (auto& t : writers) t.join();
  };

  // 1. A burst with no frame in between wakes the window exactly once.
  write_burst(2000);
  EXPECT_EQ(window.wakes.load(), 1);

  // 2. A reader taking frames while writers run: never a torn value, never more wakes than frames.
  window.wake->pending = false;
  const int wakes_before = window.wakes.load();
  int frames = 0, torn = 0, reads = 0;
  {
    std::atomic<int> finished{0};
    std::vector<std::thread> writers;
    for (int w = 0; w < kWriters; ++w) {
      writers.emplace_back([&, w] {
        Live<Lanes> live(source);
        for (int i = 1; i <= kWrites; ++i) {
          const float v = float(w * kWrites + i);
          live.set({v, v, v, v});
        }
        finished.fetch_add(1);
      });
    }
    // At least one read, even when a loaded machine lets every writer finish first.
    do {
      if (window.wake->pending.exchange(false)) ++frames;
      const ReadResult r = bound.read(token, 0);
      Lanes v = unpack(source->value.load());
      if (auto* set = std::get_if<ReadResult::Set>(&r.change)) v = set->value;
      if (auto* anim = std::get_if<ReadResult::Animate>(&r.change)) v = anim->value;
      if (!(v[0] == v[1] && v[1] == v[2] && v[2] == v[3])) ++torn;
      ++reads;
    } while (finished.load() < kWriters);
    for (auto& t : writers) t.join();
  }
  EXPECT_EQ(torn, 0);
  EXPECT_GT(reads, 0);
  const int burst_wakes = window.wakes.load() - wakes_before;
  EXPECT_GE(burst_wakes, 1);
  EXPECT_LE(burst_wakes, frames + 1);

  // 3. Writes while hidden wake nobody; showing the window wakes it once.
  window.wake->pending = false;
  window.wake->set_visible(false);
  const int hidden_before = window.wakes.load();
  write_burst(500);
  EXPECT_EQ(window.wakes.load(), hidden_before);
  EXPECT_TRUE(window.wake->pending.load());
  window.wake->set_visible(true);
  EXPECT_EQ(window.wakes.load(), hidden_before + 1);
}

}  // namespace
}  // namespace vorn::live
