// Arrival time: what the event loop makes current around a window event, and scopes.
#include <gtest/gtest.h>

#include "vorn/src/services/input_facts/time.h"

namespace vorn::input::time {
namespace {

using namespace std::chrono_literals;
using Kind = sys::window_shell::WindowEvent::Kind;

sys::window_shell::WindowEvent event(Kind kind, Instant stamp) {
  sys::window_shell::WindowEvent e;
  e.kind = kind;
  e.timestamp = stamp;
  return e;
}

TEST(ArrivalTime, StampedEventsArriveWhenTheirStampSaysUnlessItLiesAhead) {
  const Instant now = Instant{} + 100s;
  struct Case {
    const char* name;
    Kind kind;
    Instant stamp;
    Instant arrival;
  };
  for (const Case& c : std::vector<Case>{{"a key 30 ms old", Kind::KeyboardInput, now - 30ms, now - 30ms},
                                         {"a stamp from the future", Kind::PointerButton, now + 5ms, now},
                                         {"a stamp of exactly now", Kind::Wheel, now, now},
                                         {"no stamp at all", Kind::Pinch, Instant{}, now},
                                         {"a rotation", Kind::Rotation, now - 1s, now - 1s}}) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(current(), std::nullopt);
    {
      std::optional<Scope> scope = arrived(event(c.kind, c.stamp), now);
      ASSERT_TRUE(scope);
      EXPECT_EQ(current(), c.arrival);
    }
    EXPECT_EQ(current(), std::nullopt) << "the event's scope puts the previous value back";
  }
}

TEST(ArrivalTime, UnstampedEventsLeaveTheCurrentArrivalAlone) {
  const Instant before = Instant{} + 7s;
  const Scope outer = scope(before);
  for (const Kind kind : {Kind::PointerEntered, Kind::PanGesture, Kind::Resized, Kind::Focused}) {
    EXPECT_FALSE(arrived(event(kind, Instant{} + 50s), Instant{} + 60s));
    EXPECT_EQ(current(), before);
  }
}

TEST(ArrivalTime, NestedScopesRestoreInReverseOrder) {
  const Instant a = Instant{} + 1s, b = Instant{} + 2s;
  {
    const Scope outer = scope(a);
    {
      const Scope inner = scope(b);
      EXPECT_EQ(current(), b);
      {
        const Scope none = scope(std::nullopt);
        EXPECT_EQ(current(), std::nullopt);
      }
      EXPECT_EQ(current(), b);
    }
    EXPECT_EQ(current(), a);
  }
  EXPECT_EQ(current(), std::nullopt);
}

}  // namespace
}  // namespace vorn::input::time
