// The retained node record and the key-path selectors that find nodes by name.
#include <gtest/gtest.h>

#include <cmath>

#include "vorn/src/view/text_flight/selects.h"
#include "vorn/src/engine/runtime/types.h"
#include "vorn/src/text/engine/run_layout.h"

namespace vorn::runtime::types {
namespace {

// The last selector component is compared with the key, and the ones before it with the path,
// walking back from its end. For "x/row/title" on "x/#a/row/#1/title", title is the key, #1 is
// passed over, row matches, #a is passed over and x matches. A selector of one component needs the
// key alone, so the path may be anything.
TEST(Selects, MatchesKeysAndPathSuffixesSkippingGeneratedComponents) {
  struct Case {
    const char* selector;
    const char* path;
    std::optional<std::string_view> key;
    bool selected;
  };
  const Case cases[] = {
      {"row/title", "list/#2/row/title", "title", true},   // only the component before the key is checked
      {"list/row/title", "list/#2/row/title", "title", true},  // #2 is passed over
      {"title", "anything/at/all", "title", true},
      {"row/title", "list/#2/row/title", std::nullopt, false},  // no key: never selected
      {"card/title", "list/#2/row/title", "title", false},
      {"list/#2/row/title", "list/#2/row/title", "title", false},  // generated parts never match
      {"page/list/row/title", "list/row/title", "title", false},   // more selector than path
      {"rowtitle", "list/rowtitle", "title", false},               // no "/" before the key
      {"row/title", "rowtitle", "title", false},
      {"x/row/title", "x/#a/row/#1/title", "title", true},  // generated parts anywhere are passed over
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.selector) + " on " + c.path);
    EXPECT_EQ(flight::selects(c.selector, c.path, c.key), c.selected);
  }
}

// Here the path stops at the node and the item's key comes separately, unlike selects, whose path
// includes the keyed component. "card/link-1" on "page/card" therefore compares card with the end
// of the path. "page/link-1" fails because card, a component that is not generated, stands between
// page and the item.
TEST(Selects, ItemsUnderANodeMatchTheWholeNodePath) {
  EXPECT_TRUE(flight::selects_under("card/link-1", "page/card", "link-1"));
  EXPECT_TRUE(flight::selects_under("link-1", "anything", "link-1"));
  EXPECT_TRUE(flight::selects_under("page/card/link-1", "page/#3/card", "link-1"));
  EXPECT_FALSE(flight::selects_under("page/link-1", "page/card", "link-1"));
  EXPECT_FALSE(flight::selects_under("card/link-2", "page/card", "link-1"));
}

TEST(Node, NamedByItsWholePathOrAKeySelector) {
  Node node;
  node.path = "list/#2/row/title";
  node.key = "title";
  EXPECT_TRUE(node.named("list/#2/row/title"));
  EXPECT_TRUE(node.named("row/title"));
  // A leading part of the path is not a name for the node: the text must be the whole path or a
  // selector that ends in the key.
  EXPECT_FALSE(node.named("list/#2"));
  node.key.reset();
  EXPECT_TRUE(node.named("list/#2/row/title"));  // the exact path needs no key
  EXPECT_FALSE(node.named("title"));
}

TEST(Node, CloneSharesColdPartsAndClearingARunLayoutCopiesFirst) {
  Node node;
  node.path = "a/b";
  node.key = "b";
  // deref_mut gives a cold part that can be written, making one if the node has none; the bare
  // node at the end shows that a new node starts without it.
  node.cold.deref_mut().run_layout = std::make_shared<const text::run::RunLayout>();
  node.cold.deref_mut().label = "Title";

  Node copy = node.clone();
  EXPECT_EQ(copy.path, "a/b");
  // same compares identity, not contents: both nodes hold one shared cold part after clone.
  EXPECT_TRUE(copy.cold.same(node.cold));

  copy.clear_run_layout();
  EXPECT_FALSE(copy.cold->run_layout);
  // The label survives because the whole cold part is copied before the layout is dropped from the
  // copy.
  EXPECT_EQ(copy.cold->label, "Title");
  EXPECT_TRUE(node.cold->run_layout);  // the original keeps its layout
  EXPECT_FALSE(copy.cold.same(node.cold));

  Node bare;
  bare.clear_run_layout();  // nothing to drop: no cold part is made
  EXPECT_FALSE(bare.cold.present());
}

// The fields set here fall into two groups. Parent, id, slot, motion and the layout results must
// survive in the vacated entry, while path, key, zoom, visuals, cold part and flags must return to
// their defaults. Each starts at a non-default value, so a field treated the wrong way shows up.
TEST(Node, VacatedEntryKeepsOnlyWhatUndoingAMoveNeeds) {
  Node moved;
  moved.parent = 3;
  moved.id = {42};
  moved.slot = 7;
  moved.motion = {0.3f, 0.1f};
  moved.layout_result[0] = 5;
  moved.layout_flags.group_rest = true;
  moved.path = "list/row";
  moved.key = "row";
  moved.zoom = 2;
  moved.inert = true;
  moved.visual.scale = 0.5f;
  moved.cold.deref_mut().label = "Row";
  moved.elided_range = std::pair<uint64_t, uint64_t>{2, 5};
  moved.element_flags = {1, 1, 1};

  // Built beside the moved node, or made in place from what a move left behind.
  Node in_place = moved.clone();
  // Moving out of in_place leaves its plain fields readable but its owned parts taken.
  // become_vacated then has to turn that remainder into the same entry that vacated_from builds
  // from an intact node.
  Node taken(std::move(in_place));
  in_place.become_vacated();
  const Node built = Node::vacated_from(moved);
  // Both ways of making the entry must agree. The cast gives the two pointers one type, which the
  // braced list needs.
  for (const Node* entry : {&built, static_cast<const Node*>(&in_place)}) {
    EXPECT_TRUE(entry->vacated);
    EXPECT_EQ(entry->parent, 3u);
    EXPECT_EQ(entry->id.value, 42u);
    EXPECT_EQ(entry->slot, 7u);
    EXPECT_EQ(entry->motion, moved.motion);
    EXPECT_EQ(entry->layout_result, moved.layout_result);
    EXPECT_TRUE(entry->layout_flags.group_rest);
    EXPECT_TRUE(entry->path.empty());
    EXPECT_FALSE(entry->key || entry->inert || entry->cold.present() || entry->elided_range);
    EXPECT_EQ(entry->element_flags, (std::array<uint8_t, 3>{}));
    EXPECT_EQ(entry->zoom, 1.0f);
    EXPECT_EQ(entry->visual.scale, 1.0f);
    EXPECT_STREQ(entry->role, "group");
    // With the path emptied, the old name no longer finds the vacated entry, so it cannot be
    // mistaken for the node that moved away.
    EXPECT_FALSE(entry->named("list/row"));
  }
  // Vacating the source must not disturb the node that took over its contents.
  EXPECT_EQ(taken.path, "list/row");
}

TEST(ScaleMotion, RasterStepsPinsOrFallsBackToOne) {
  struct Case {
    ScaleMotion motion;
    float scale;
    float raster;
  };
  const Case cases[] = {
      {{ScaleMotion::Stepped{}}, 1.2f, std::exp2(0.25f)},
      {{ScaleMotion::Stepped{}}, 0.0f, 1.0f},  // 0.0001 is far below 1/16
      {{ScaleMotion::Stepped{}}, NAN, 1.0f},
      {{ScaleMotion::Stepped{}}, 3.0f, std::exp2(1.5f)},
      {{ScaleMotion::Follow{}}, 4.0f, 4.0f},
      {{ScaleMotion::Follow{}}, 4.01f, 1.0f},
      {{ScaleMotion::Follow{}}, 0.0625f, 0.0625f},
      {{ScaleMotion::Follow{}}, NAN, 1.0f},
      {{ScaleMotion::Pinned{0.5f}}, 3.0f, 0.5f},
      {{ScaleMotion::Pinned{8.0f}}, 1.0f, 1.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.scale);
    EXPECT_FLOAT_EQ(ScaleMotion::raster(c.motion, c.scale), c.raster);
  }
}

// The order comes from the bits, not from how the mask was written: kVirtualFill is named first in
// the expression but last in the result. 0x3ff sets the ten lowest bits, so index 5 is the name of
// bit 5.
TEST(AnimSource, NamesTheSetBitsInBitOrder) {
  EXPECT_EQ(AnimSource::names(AnimSource::kVirtualFill | AnimSource::kScroll),
            (std::vector<std::string_view>{"scroll", "virtual-fill"}));
  EXPECT_TRUE(AnimSource::names(0).empty());
  EXPECT_EQ(AnimSource::names(0x3ff).size(), 10u);
  EXPECT_EQ(AnimSource::names(0x3ff)[5], "scale-settle");
}

}  // namespace
}  // namespace vorn::runtime::types
