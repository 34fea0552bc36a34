// Broken invariants of the scene stop the program with their fixed message.
#include <cmath>
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "vorn-motion/tests/scene_fixture.h"

using namespace scene_test;

// EXPECT_DEATH runs each case in a child process and matches the message as a regular expression,
// which is why the parentheses in the messages are escaped.
TEST(SceneDeathTest, BrokenInvariantsStopWithTheirMessage) {
  struct Case {
    std::function<void()> run;
    std::string message;
  };
  // The scene is built inside the returned closure, so it is created only in the process that is
  // meant to stop. It holds one node, in slot 0, which makes slots 1, 3 and 7 out of bounds. `f`
  // is captured by value because the closure outlives this call.
  auto with_node = [](const std::function<void(Scene&)>& f) {
    return [f] {
      Scene s;
      s.insert_delayed(id(1), laid({}), false, 0);
      f(s);
    };
  };
  // width_leads shortens the horizontal spring, and a spring that isn't valid stops the program
  // there.
  auto leads = [](Spring spring) {
    return [spring] {
      LayoutAnim a;
      a.x.curve = spring;
      a.width_leads();
    };
  };
  const Case cases[] = {
      {with_node([](Scene& s) { s.insert_delayed(id(5), laid({}, 9), true, 0); }),
       "insert NodeId\\(5\\): parent NodeId\\(9\\) isn't in the scene"},
      {leads(Spring{std::nanf(""), 0}), "spring duration must be positive seconds"},
      {leads(Spring{20000, 0}), "spring duration must be positive seconds"},
      {leads(Spring{0.5f, 1}), "spring bounce must be in \\(-1, 1\\)"},
      {with_node([](Scene& s) { s.values(0, PropId{12}); }), "index out of bounds: the scene caches no property 12"},
      {with_node([](Scene& s) { s.remove_now(3); }), "index out of bounds: no slot 3 in the scene"},
      {with_node([](Scene& s) { s.revive(7); }), "index out of bounds: no slot 7 in the scene"},
      {with_node([](Scene& s) { s.world_dual(1); }), "index out of bounds: no slot 1 in the scene"},
      {with_node([](Scene& s) {
         // The first use of a property fixes its number of lanes: one for a float, two for a Vec2.
         // A later use with another type must stop rather than read or write the wrong lanes.
         s.set<float>(id(1), kOpacity, 3, 0.5f);
         s.set<Vec2>(id(1), kOpacity, 3, Vec2{1, 2});
       }),
       "property PropId\\(0\\) of NodeId\\(1\\) was created with 1 lanes, used with 2"},
      {with_node([](Scene& s) {
         s.set<Vec2>(id(1), kScroll, 0, Vec2{1, 2});
         s.animate<float>(id(1), kScroll, 0, 3.0f, Spring{0.3f, 0});
       }),
       "property PropId\\(9\\) of NodeId\\(1\\) was created with 2 lanes, used with 1"},
  };
  for (const auto& c : cases) EXPECT_DEATH(c.run(), c.message) << c.message;
  // Accepted at the edge: a spring that stays valid when shortened.
  LayoutAnim a;
  // Just inside the limits the other way: 9999 passes where 20000 doesn't, and comes back as about
  // 7799 s.
  a.x.curve = Spring{9999, -0.99f};
  EXPECT_EQ(std::get<Spring>(a.width_leads().x.curve).duration, 9999 * 0.78f);
}
