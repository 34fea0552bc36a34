// The motion step records a frame on the rewind tape a transaction handed in: where each named
// element was drawn and how opaque it was; a detached or suspended tape records nothing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "vorn/src/core/rewind/rewind.h"
#include "vorn/src/engine/runtime/runtime.h"
#include "vorn/tests/engine/runtime/bare_text.h"

namespace vorn::runtime {
namespace {

struct TapeModel {
  bool tall = false;
};

std::unique_ptr<ModelRuntime<TapeModel>> runtime_with_bar() {
  const auto view = [](const TapeModel& m, cx::Cx&) {
    el::El bar = el::group().key("bar").size(120, m.tall ? 60.0f : 20.0f);
    bar.visual.fill = color::Color{0.2f, 0.4f, 0.8f, 1};
    std::vector<el::El> children;
    children.push_back(std::move(bar));
    children.push_back(el::group().size(10, 10));  // no key, no trace name: not recorded
    return el::group().key("root").children(std::move(children));
  };
  return ModelRuntime<TapeModel>::with_text({}, view, false, test::bare_text(), 400, 300, 2);
}

void hand_in(ModelRuntime<TapeModel>& rt, std::optional<rewind::Rewind> handle) {
  rt.update_if([&](TapeModel&, el::tx::Tx& tx) {
    tx.rewind = handle;
    return false;
  });
}

TEST(RewindRecord, EveryMotionStepWritesAFrameOfTheDrawnNamedElements) {
  auto rt = runtime_with_bar();
  rt->frame(1.0 / 60);
  const rewind::Rewind handle(rewind::tape::Tape(10.0, size_t(1) << 20));
  hand_in(*rt, handle);
  for (int i = 0; i < 3; ++i) rt->frame(1.0 / 60);
  {
    auto tape = handle.lock();
    EXPECT_EQ(tape->marks.size(), 3u);
    EXPECT_EQ(tape->track_names, (std::vector<std::string>{"root", "root/bar"}));
    EXPECT_DOUBLE_EQ(tape->marks.back().when, rt->clock.now);
    EXPECT_EQ(tape->marks.back().word_count, 0u) << "a resting window writes nothing after its first frame";
    const size_t bar = rt->tree.node_index.at(rt->tree.node_ids.at("root/bar"));
    EXPECT_EQ(tape->last_values[1], rewind::tape::quantize(rt->drawn.boxes[bar], rt->drawn.opacity[bar]));
  }

  // The bar grows: the frames of its motion record its new heights.
  rt->update_if([](TapeModel& m, el::tx::Tx&) {
    m.tall = true;
    return true;
  });
  for (int i = 0; i < 120; ++i) rt->frame(1.0 / 60);
  {
    auto tape = handle.lock();
    EXPECT_EQ(tape->marks.size(), 123u);
    EXPECT_EQ(tape->last_values[1][3], 6000) << "60 points tall at rest";
    size_t moving_frames = 0;
    for (size_t m = 3; m < tape->marks.size(); ++m) moving_frames += tape->marks[m].word_count > 0;
    EXPECT_GT(moving_frames, 2u);
  }

  // A suspended tape is held still; a detached one is no longer written.
  handle.lock()->suspended = true;
  rt->frame(1.0 / 60);
  EXPECT_EQ(handle.lock()->marks.size(), 123u);
  handle.lock()->suspended = false;
  hand_in(*rt, std::nullopt);
  EXPECT_FALSE(rt->motion.tape);
  rt->frame(1.0 / 60);
  EXPECT_EQ(handle.lock()->marks.size(), 123u);
}

}  // namespace
}  // namespace vorn::runtime
