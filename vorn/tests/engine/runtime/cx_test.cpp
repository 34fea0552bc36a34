// The view context's read records: registration without repeats, the moved tests, and merging
// an embedded view's context back.
#include <gtest/gtest.h>

#include "vorn/src/engine/runtime/cx.h"

namespace vorn::runtime::cx {
namespace {

using layout_read::Answer;
using layout_read::LayoutRead;
using layout_read::Same;

TEST(LayoutRead, MovedTestsCountOnlyMoreThanHalfAPoint) {
  struct Case {
    Answer a, b;
    bool moved;
  };
  // A difference of exactly 0.5 doesn't count, 0.75 does. NaN compares false with everything, so
  // it never counts as a move. Gaining a rectangle counts even when that rectangle is a default
  // one, while two missing answers are equal.
  const Case cases[] = {
      {layout_read::Rect{0, 0, 10, 10}, layout_read::Rect{0.5f, 0, 10, 10}, false},
      {layout_read::Rect{0, 0, 10, 10}, layout_read::Rect{0, 0, 10.75f, 10}, true},
      {layout_read::Rect{NAN, 0, 10, 10}, layout_read::Rect{0, 0, 10, 10}, false},
      {std::nullopt, layout_read::Rect{}, true},
      {std::nullopt, std::nullopt, false},
  };
  for (const Case& c : cases) EXPECT_EQ(layout_read::moved(c.a, c.b), c.moved);

  // A test of its own replaces the half-point rule. This one compares only the third number, so a
  // shift of 90 is ignored while 5 to 5.1 counts, although 0.1 is below half a point. It is static
  // because the read is given its address.
  static const layout_read::SameFn same_width = [](const auto& p, const auto& c) { return p[2] == c[2]; };
  const LayoutRead by_width{Same{Same::Static{&same_width, {1, 2}}}, "k", 0};
  EXPECT_FALSE(by_width.moved(layout_read::Rect{0, 0, 5, 5}, layout_read::Rect{90, 90, 5, 5}));
  EXPECT_TRUE(by_width.moved(layout_read::Rect{0, 0, 5, 5}, layout_read::Rect{0, 0, 5.1f, 5}));
  EXPECT_TRUE(by_width.moved(std::nullopt, layout_read::Rect{}));
}

// Two reads are the same when both key and test match; the last argument takes no part and only
// tags each call, so the surviving tags show that the first of each repeat is kept.
TEST(LayoutRead, NoteReadAtDropsTheSameReadOnly) {
  static const layout_read::SameFn any = [](const auto&, const auto&) { return true; };
  const auto shared = std::make_shared<const layout_read::SameFn>(any);
  std::vector<LayoutRead> reads;
  layout_read::note_read_at(reads, "a", std::nullopt, 1);
  layout_read::note_read_at(reads, "a", std::nullopt, 2);                               // repeat
  layout_read::note_read_at(reads, "a", Same{Same::Static{&any, {7, 8}}}, 3);          // another test
  layout_read::note_read_at(reads, "a", Same{Same::Static{&any, {7, 8}}}, 4);          // repeat
  layout_read::note_read_at(reads, "a", Same{shared}, 5);
  layout_read::note_read_at(reads, "a", Same{shared}, 6);                              // same object
  // This wraps the same function in a new shared object, and shared tests are matched by object,
  // so it is kept as a separate read.
  layout_read::note_read_at(reads, "a", Same{std::make_shared<const layout_read::SameFn>(any)}, 7);
  layout_read::note_read_at(reads, "b", std::nullopt, 8);
  std::vector<uint64_t> extras;
  for (const auto& r : reads) extras.push_back(r.extra);
  EXPECT_EQ(extras, (std::vector<uint64_t>{1, 3, 5, 7, 8}));
}

TEST(Cx, RetypeCopiesAndAbsorbMergesBack) {
  Cx outer;
  outer.pixel_scale = 2;
  outer.titlebar = titlebar::TitlebarSet{};
  outer.rects.rects["k"] = layout_read::Rect{1, 2, 3, 4};
  // This read is recorded before the retype, so the inner context starts with it; after the merge
  // it must still appear only once.
  layout_read::note_read_at(outer.reads.borrow_mut().reads(), "k", std::nullopt, 0);

  Cx inner = outer.retype();
  EXPECT_EQ(inner.pixel_scale, 2);
  EXPECT_EQ(inner.rects.selection, outer.rects.selection) << "the rectangle list is shared";
  EXPECT_EQ(inner.reads.borrow().reads().size(), 1u);
  inner.time_scale = 0.5f;
  inner.reduce_motion = true;
  inner.read_layout = true;
  inner.paint_defaults.foreground = color::Color{1, 0, 0, 1};
  // Clearing the inner title bar shows that absorb leaves this field alone, unlike the ones set
  // above.
  inner.titlebar.reset();
  layout_read::note_read_at(inner.reads.borrow_mut().reads(), "other", std::nullopt, 0);

  outer.absorb(std::move(inner));
  EXPECT_EQ(outer.time_scale, 0.5f);
  EXPECT_TRUE(outer.reduce_motion && outer.read_layout);
  EXPECT_TRUE(outer.paint_defaults.foreground);
  EXPECT_TRUE(outer.titlebar) << "the title bar is not taken back";
  const auto& reads = outer.reads.borrow().reads();
  // The inner context held "k" and "other"; a plain append to the outer list would have given
  // three.
  ASSERT_EQ(reads.size(), 2u);
  EXPECT_EQ(reads[1].key, "other");
  // The borrow above was a temporary that ended with its statement, so no borrow may be
  // outstanding here.
  EXPECT_FALSE(outer.reads.borrowed());
}

TEST(Cx, ClashingBorrowsStop) {
  Cx cx;
  // The first borrow is held in a variable and is still alive when the second is asked for. The
  // death test runs the block in a child process and matches the message on its error output, so
  // the other tests go on.
  EXPECT_DEATH(
      {
        auto reading = cx.reads.borrow();
        auto writing = cx.reads.borrow_mut();
      },
      "already borrowed");
}

}  // namespace
}  // namespace vorn::runtime::cx
