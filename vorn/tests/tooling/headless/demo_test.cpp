// The demonstration window as the headless runner drives it: half a second in, its named box
// moves into the other column and flies there.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "vorn/src/core/rewind/replay.h"
#include "vorn/src/tooling/headless/headless.h"
#include "vorn/samples/demo/demo.h"

namespace {

// The drawn left edge of the box, wherever it stands (its key path names its column).
std::optional<float> box_x(const vorn::runtime::Runtime& rt) {
  for (size_t i = 0; i < rt.tree.nodes.size() && i < rt.drawn.boxes.size(); ++i) {
    const std::string_view path = rt.tree.nodes[i].path;
    if (path.ends_with("/flyer") && !rt.subtree_exiting(i)) return rt.drawn.boxes[i][0];
  }
  return std::nullopt;
}

TEST(DemoWindow, TheNamedBoxFliesBetweenItsTwoPlaces) {
  auto app = vorn_demo::declare();
  auto parts = std::move(app).into_parts(std::nullopt);
  auto idle = std::make_shared<const std::function<void()>>([] {});
  auto rt = vorn::tooling::runtime_for(parts.spec, std::move(parts.model), false, idle, 640, 400, 1);

  std::vector<float> xs;
  for (int frame = 0; frame < 90; ++frame) {
    rt->frame(1.0 / 60);
    const auto x = box_x(*rt);
    ASSERT_TRUE(x) << "frame " << frame;
    xs.push_back(*x);
  }
  const float from = xs.front(), to = xs.back();
  ASSERT_GT(to - from, 100) << "the right-hand column lies one column further right";
  const bool between = std::any_of(xs.begin(), xs.end(), [&](float x) { return x > from + 1 && x < to - 1; });
  EXPECT_TRUE(between) << "some frame shows the box on its way";

  // The window recorded its frames on the model's tape: replayed, the box (a track for each of
  // its two places) starts where it stood and ends where it landed.
  const auto& demo = static_cast<vorn::runtime::ModelRuntime<vorn_demo::Demo>&>(*rt).model;
  ASSERT_TRUE(demo.tape) << "the first poll made the tape";
  const vorn::rewind::Rewind::Guard tape = demo.tape->lock();
  std::vector<size_t> boxes;
  for (size_t i = 0; i < tape->track_names.size(); ++i)
    if (tape->track_names[i].ends_with("/flyer")) boxes.push_back(i);
  ASSERT_EQ(boxes.size(), 2u) << "one track a column";
  vorn::rewind::Replay replay(*tape);
  std::vector<float> replayed;  // the box's left edge each frame, from the newest track drawn
  while (replay.next()) {
    std::optional<float> x;
    for (const size_t track : boxes)
      if (track < replay.state().size() && replay.state()[track]) x = float((*replay.state()[track])[0]) / 100;
    if (x) replayed.push_back(*x);
  }
  ASSERT_EQ(replayed.size(), xs.size()) << "one sample a frame";
  EXPECT_NEAR(replayed.front(), from, 0.01);
  EXPECT_NEAR(replayed.back(), to, 0.01);
}

}  // namespace
