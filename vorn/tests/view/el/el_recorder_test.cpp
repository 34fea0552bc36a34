/*
 * Builds a recorder element and checks that its one child is bound to the recorder's live level
 * through opacity.
 */
#include <gtest/gtest.h>

#include "vorn/src/view/el/el_recorder.h"

namespace vorn::el {
namespace {

TEST(ElRecorder, ItsLevelChildFollowsTheRecordersLiveLevelWithItsOpacity) {
  const recorder::Element element({.path = "/tmp/unused.wav"});
  const El box = recorder(element);
  EXPECT_STREQ(box.role, "recorder");
  ASSERT_EQ(box.children_.size(), 1u);
  const El& level = box.children_[0];
  EXPECT_EQ(level.key_, "level");
  ASSERT_EQ(level.rare->live.size(), 1u);
  // The child must name the recorder's own live source, or it would follow some other level.
  EXPECT_EQ(level.rare->live[0].source, element.shared()->live);
  EXPECT_EQ(level.rare->live[0].attribute, live::Attribute::Opacity);
}

}  // namespace
}  // namespace vorn::el
