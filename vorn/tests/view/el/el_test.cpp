// Element value, builders and their copy-on-write parts.
#include <gtest/gtest.h>

#include <cmath>
#include <type_traits>
#include <utility>

#include "vorn/src/view/el/el.h"
#include "vorn/src/view/el/focus.h"
#include "vorn/src/view/el/shape.h"
#include "vorn/src/view/text_spec/text_spec.h"
#include "vorn/src/view/memo/memo.h"
#include "vorn-motion/src/curve.h"
#include "vorn-motion/src/transition.h"

namespace vorn::el {
namespace {

using layout_engine::Dim;
using FullStyle = layout_engine::Style;

// Exercises El as a plain value that builders fill in. Chained builders write into the element
// they are called on and hand it back, so a chain can be assigned to the element it started from.
// Less common settings sit in separate parts (cold, rare, focus, handlers) that stay absent until
// needed, are shared when an element is copied, and are copied again before a write that another
// holder would see. Many checks therefore ask two things: which value came out, and whether a part
// was created or shared.
const color::Color kRed{1, 0, 0, 1};
const color::Color kBlue{0, 0, 1, 1};
// Elements point at this record rather than copying it, so it has to outlive each icon built from
// it.
const IconRecord kIcon{"check", "<path d='M0 0L1 1'/>", 16};

TEST(ElementValue, ConstructorsStartFromTheGroupBase) {
  const El g = group();
  EXPECT_STREQ(g.role, "group");
  // Reading through an absent part gives the default values, so g.rare can be followed here
  // without a rare part existing.
  EXPECT_FALSE(g.key_ || g.label_ || g.rare->help_ || g.text || g.focus || g.rare->input);
  EXPECT_FALSE(g.visual.cold.present());
  EXPECT_FALSE(g.handlers.present());
  EXPECT_EQ(g.visual.opacity, 1.0f);
  EXPECT_EQ(g.visual.scale, 1.0f);
  EXPECT_EQ(g.visual.fill, color::Color{});
  EXPECT_TRUE(g.style.hot_equal(vorn_layout::style::CompactStyle{}));
  EXPECT_FALSE(g.style.is_cold());
  EXPECT_EQ(g.rare->extra_scale, 1.0f);

  // An empty string still makes a text element, with its text part present and the colour white.
  const El t = text("");
  EXPECT_STREQ(t.role, "text");
  ASSERT_TRUE(t.text);
  EXPECT_EQ(t.text->content, "");
  EXPECT_EQ(t.text->color, (color::Color{1, 1, 1, 1}));

  const El s = spacer();
  EXPECT_STREQ(s.role, "group");
  EXPECT_EQ(s.style.to_style().flex_grow, 1.0f);
  EXPECT_EQ(s.style.to_style().flex_shrink, 1.0f);

  const El i = icon(kIcon, 16);
  EXPECT_STREQ(i.role, "icon");
  EXPECT_EQ(i.style.to_style().width, Dim::points(16));
  EXPECT_EQ(i.style.to_style().height, Dim::points(16));
  // The address is compared, not the contents: the icon must refer to the caller's record itself.
  EXPECT_EQ(i.visual.cold->icon, &kIcon);
  EXPECT_EQ(i.visual.cold->icon_color, (color::Color{1, 1, 1, 1}));

  const El c = canvas(shape::Shape{}.line({0, 0}, {10, 0}, false, kRed, 1));
  EXPECT_STREQ(c.role, "image");
  ASSERT_TRUE(c.visual.cold->shape);
  EXPECT_EQ(c.visual.cold->shape->ops.size(), 1u);
}

// The elements a view builds most hold no rare part: a builder that made one for them would
// double what each costs to build and drop.
TEST(ElementValue, CommonElementsHoldNoRarePart) {
  const El card = group().w(240).padding(12).border(1, kRed).radius(8).fill(kBlue).key("card").label("Card");
  const El leaf = text("Save").color(kRed).px(4).py(2).grow(1);
  // The empty help and disabled(false) restate defaults that live in the rare part, and must not
  // create it. The press handler, cursor and focus settings have parts of their own.
  const El button = group()
                        .size(24, 24)
                        .on_press<int>([](int& n) { ++n; })
                        .cursor(Cursor{Cursor::kPointingHand, {}})
                        .focusable(true)
                        .help("")
                        .disabled(false);
  for (const El* e : {&card, &leaf, &button}) EXPECT_FALSE(e->rare.present()) << e->role;

  El row = group();
  row.set_rare(&ElCold::quiet_mount, 0);
  EXPECT_FALSE(row.rare.present()) << "a default written leaves no part";
  row.set_rare(&ElCold::quiet_mount, 1);
  ASSERT_TRUE(row.rare.present());
  EXPECT_EQ(row.rare->quiet_mount, 1);
}

// An empty key or label counts as set, while an empty help text counts as none.
TEST(ElementValue, OptionalTextsTellAbsentFromEmpty) {
  const El e = group().key("").label("").help("");
  ASSERT_TRUE(e.key_);
  EXPECT_EQ(*e.key_, "");
  ASSERT_TRUE(e.label_);
  EXPECT_FALSE(e.rare->help_);

  El flagged = group();
  // Setting a help text puts slot 7 of the flags back to 0, whatever was there before.
  flagged.rare.deref_mut().flags[7] = 1;
  EXPECT_EQ(std::move(flagged).help("Saves the draft").rare->flags[7], 0);
}

TEST(ElementValue, AppendingChildrenCarriesTheSubtreeFlagAndDropsTheMemoBuild) {
  El raised = group();
  raised.subtree_flag = true;

  // Adding unflagged children or an empty list leaves the flag off; one flagged child is enough to
  // turn it on.
  EXPECT_FALSE(group().child(group()).children(std::vector<El>{}).subtree_flag);
  EXPECT_TRUE(group().child(std::move(raised)).subtree_flag);

  std::vector<El> list;
  list.push_back(group());
  list.push_back(group());
  // The flag sits on the last entry, so looking at the first child alone would miss it.
  list.back().subtree_flag = true;
  const El parent = group().children(std::move(list)).children(std::optional<El>(text("x")));
  EXPECT_TRUE(parent.subtree_flag);
  // Each call appends rather than replaces: two from the list and one from the optional make
  // three.
  EXPECT_EQ(parent.children_.size(), 3u);
  EXPECT_STREQ(parent.children_[2].role, "text");

  // Ranges of mapped items, and optional pairs.
  std::vector<std::string> words{"a", "b"};
  // The range makes its elements as it is walked, so they are temporaries that must be taken into
  // the parent one by one.
  const El mapped = group().children(words | std::views::transform([](const std::string& w) { return text(w); }));
  ASSERT_EQ(mapped.children_.size(), 2u);
  EXPECT_EQ(mapped.children_[1].text->content, "b");
  EXPECT_EQ(group().children(std::optional<std::array<El, 2>>{}).children_.size(), 0u);

  // Each of the three ways to append has to drop the stored build, including forms 1 and 2, which
  // add nothing.
  for (int form = 0; form < 3; ++form) {
    El memoised = group();
    memoised.memo_built = Rc<memo::Built>::make();
    if (form == 0) memoised = std::move(memoised).child(group());
    if (form == 1) memoised = std::move(memoised).children(std::vector<El>{});
    if (form == 2) memoised = std::move(memoised).children(std::optional<El>{});
    EXPECT_FALSE(memoised.memo_built) << form;
  }
}

// `child` takes its argument by reference, so the child may still live inside the parent.
TEST(ElementValue, AChildTakenFromInsideTheParent) {
  // The element itself: it becomes its own only child.
  El element = group().key("self").child(text("a"));
  // The argument and the target are the same object. Its old contents must be moved out whole
  // before the child is attached; the old element, with its own child, then becomes the child of
  // what is left.
  element = std::move(element).child(std::move(element));
  ASSERT_EQ(element.children_.size(), 1u);
  EXPECT_EQ(element.children_[0].key_, "self");
  EXPECT_EQ(element.children_[0].children_.size(), 1u);
  // Accepts a missing key as well as an empty one, since the key was moved away into the child.
  EXPECT_EQ(element.key_.value_or(""), "");

  // The element of the memo build the append releases.
  El memoised = group();
  memoised.memo_built = Rc<memo::Built>::make();
  // Forty characters are too long for the inline buffer of common string implementations, so the
  // key lives on the heap and would be lost if the build were released too early.
  memoised.memo_built->el = text("kept").key(std::string(40, 'k'));
  // The child lives inside the memo build that this very append drops, so it has to be moved out
  // before the release.
  memoised = std::move(memoised).child(std::move(memoised.memo_built->el));
  EXPECT_FALSE(memoised.memo_built);
  ASSERT_EQ(memoised.children_.size(), 1u);
  EXPECT_EQ(memoised.children_[0].key_, std::string(40, 'k'));
  EXPECT_EQ(memoised.children_[0].text->content, "kept");
}

TEST(ElementValue, BuildersWriteTheElementInPlace) {
  El element = group().key("a");
  const El* at = &element;
  El&& built = std::move(element).w(4).fill(kRed);
  // The chain returns a reference to the element itself, not a new element.
  EXPECT_EQ(&built, at);

  // A chain assigned back to the element it started from keeps everything the element had.
  element = std::move(element).child(text("x")).child(group());
  // Because the chain ends in the same object, the assignment above is a move onto itself and must
  // not empty the element.
  ASSERT_EQ(element.children_.size(), 2u);
  EXPECT_EQ(element.key_, "a");
  EXPECT_EQ(element.visual.fill, kRed);

  // An element replaced by one of its own children.
  element = std::move(element.children_[0]);
  // The source of this move is owned by the target's child list, so it must be taken out before
  // that list is released.
  EXPECT_EQ(std::string_view(element.role), "text");
  EXPECT_EQ(element.text->content, "x");
  // The old key "a" must not linger: the child had none.
  EXPECT_FALSE(element.key_);
  EXPECT_TRUE(element.children_.empty());
}

TEST(ElementValue, WritingASharedPartLeavesTheOtherHolderAlone) {
  El element = group().border(1, kRed).shadow(4, 12, kRed).focusable(true);
  const El node = element;  // a retained node shares the parts
  ASSERT_TRUE(node.visual.cold.same(element.visual.cold));
  ASSERT_TRUE(node.focus.same(element.focus));

  element = std::move(element).shadow(1, 2, kBlue).default_button();
  // The shadow builder appends, so the written copy holds two shadows while the retained node
  // keeps its one.
  EXPECT_EQ(node.visual.cold->shadows.size(), 1u);
  EXPECT_EQ(element.visual.cold->shadows.size(), 2u);
  EXPECT_FALSE(node.focus->default_button);
  EXPECT_TRUE(element.focus->default_button);

  // An unshared part is written in place.
  const auto* before = element.visual.cold.rc().get();
  // The earlier shadow call already gave the element a copy of its own, so nothing else holds this
  // part and its address must not change.
  element = std::move(element).outline(2, 1, kBlue);
  EXPECT_EQ(element.visual.cold.rc().get(), before);

  // Held only here but still seen weakly: the writer moves to a fresh allocation and the weak
  // holder sees it gone.
  Weak<visual::VisualCold> weak(element.visual.cold.rc());
  element = std::move(element).clip_rounded(3);
  EXPECT_TRUE(weak.expired());
  // The fresh allocation carries the old contents along: both shadows are still there beside the
  // new clip radius.
  EXPECT_EQ(element.visual.cold->clip_radius, 3.0f);
  EXPECT_EQ(element.visual.cold->shadows.size(), 2u);
}

TEST(ElementValue, SharedBoxCopiesOnlyWhenShared) {
  cold::SharedBox<std::string> a(std::string("one"));
  const auto* first = a.rc().get();
  a.deref_mut() += "!";
  EXPECT_EQ(a.rc().get(), first);  // unique: written in place
  cold::SharedBox<std::string> b = a;
  // The write copies first, because a and b share one string at this point.
  b.deref_mut() = "two";
  EXPECT_EQ(*a, "one!");
  EXPECT_EQ(*b, "two");
  EXPECT_FALSE(a.same(b));

  cold::Cold<std::string> absent;
  // Reading an absent part gives an empty default and does not create the part.
  EXPECT_EQ(absent.get(), "");
  EXPECT_FALSE(absent.present());
}

TEST(ElementValue, TextColourIsCopiedOnWrite) {
  El a = text("hello");
  const El b = a;
  // The copy b shares the text part, so the colour change has to go to a new one.
  a = std::move(a).color(kRed);
  EXPECT_EQ(a.text->color, kRed);
  EXPECT_EQ(b.text->color, (color::Color{1, 1, 1, 1}));
}

TEST(LayoutBuilders, WriteTheStyleThroughItsSetters) {
  const El e = group().w_full().w(120).h(30).min_w(10).min_h(5).max_w(300).padding(8).px(2).pt(1).gap(7).grow(1);
  EXPECT_FALSE(e.style.is_cold());  // every value here fits the hot form
  const FullStyle s = e.style.to_style();
  EXPECT_EQ(s.width, Dim::points(120));  // later builders win
  EXPECT_EQ(s.height, Dim::points(30));
  EXPECT_EQ(s.min_width, Dim::points(10));
  EXPECT_EQ(s.min_height, Dim::points(5));
  EXPECT_EQ(s.max_width, Dim::points(300));
  // Sides are listed left, right, top, bottom. Padding 8 sets all four, px(2) replaces left and
  // right, and pt(1) replaces the top, which leaves 8 at the bottom.
  EXPECT_EQ(s.padding, (layout_engine::Sides<Dim>{Dim::points(2), Dim::points(2), Dim::points(1), Dim::points(8)}));
  EXPECT_EQ(s.column_gap, Dim::points(7));
  EXPECT_EQ(s.row_gap, Dim::points(7));
  EXPECT_EQ(s.flex_grow, 1.0f);
  EXPECT_EQ(s.flex_shrink, 1.0f);
  // With a zero basis, flexbox shares the space out by the grow factors alone, regardless of
  // content size.
  EXPECT_EQ(s.flex_basis, Dim::points(0));

  // Fractions run from 0 to 1, so 0.5 is half the parent and w_full equals 1.
  EXPECT_EQ(group().w_frac(0.5f).style.to_style().width, Dim::percent(0.5f));
  EXPECT_TRUE(group().w_full().style.hot_equal(group().w_frac(1.0f).style));
  EXPECT_TRUE(group().size(16, 16).style.hot_equal(group().w(16).h(16).style));
  EXPECT_EQ(group().h_full().style.to_style().height, Dim::percent(1.0f));

  const FullStyle m = group().mx(3).mt(4).mb(5).ml(6).py(9).pb(2).pl(1).pr(0.5f).style.to_style();
  // mx(3) sets left and right, then ml(6) replaces the left one. The padding works the same way:
  // py(9) sets top and bottom, and pb(2) replaces the bottom.
  EXPECT_EQ(m.margin, (layout_engine::Sides<Dim>{Dim::points(6), Dim::points(3), Dim::points(4), Dim::points(5)}));
  EXPECT_EQ(m.padding, (layout_engine::Sides<Dim>{Dim::points(1), Dim::points(0.5f), Dim::points(9), Dim::points(2)}));
  EXPECT_EQ(group().mr(7).style.to_style().margin.right, Dim::points(7));
}

TEST(LayoutBuilders, HotUntilAValueNeedsTheFullStyle) {
  EXPECT_FALSE(group().mt(0).style.is_cold());
  // A margin other than zero has no place in the compact form and moves the style to the full one.
  EXPECT_TRUE(group().mt(4).style.is_cold());
  EXPECT_FALSE(group().gap(7).style.is_cold());
  const El fine = group().gap(0.3f);
  // A gap of 7 fits the compact form but 0.3 does not. The style switches to the full form instead
  // of rounding, so 0.3 reads back unchanged.
  EXPECT_TRUE(fine.style.is_cold());
  EXPECT_EQ(fine.style.to_style().row_gap, Dim::points(0.3f));
}

TEST(LayoutBuilders, PinAndAbsolutePlaceTheElementOutOfFlow) {
  const FullStyle toast = group().pin(0.0f, std::nullopt, 0.0f, 26.0f).style.to_style();
  EXPECT_EQ(toast.position, layout_engine::Position::Absolute);
  // The arguments of pin run left, top, right, bottom, while Sides runs left, right, top, bottom.
  // The missing second argument is therefore the auto in third place.
  EXPECT_EQ(toast.inset, (layout_engine::Sides<Dim>{Dim::points(0), Dim::points(0), Dim::auto_(), Dim::points(26)}));

  const El bare = group().pin(std::nullopt, std::nullopt, std::nullopt, std::nullopt);
  // With no edge given only the position changes, and that still fits the compact form.
  EXPECT_FALSE(bare.style.is_cold());
  EXPECT_EQ(bare.style.to_style().position, layout_engine::Position::Absolute);
  EXPECT_EQ(bare.style.to_style().inset, FullStyle{}.inset);

  const El at = group().absolute(5, 9);
  EXPECT_TRUE(at.style.is_cold());
  // The two arguments are left and top; right and bottom stay auto.
  EXPECT_EQ(at.style.to_style().inset,
            (layout_engine::Sides<Dim>{Dim::points(5), Dim::auto_(), Dim::points(9), Dim::auto_()}));
}

TEST(PaintBuilders, SetTheHotAndColdRecords) {
  const El e = group().border(2, kRed).shadow(4, 12, kBlue).outline(1, 2, kRed).clip_rounded(-3);
  EXPECT_EQ(e.visual.border_width, 2.0f);
  EXPECT_EQ(e.visual.border_color, kRed);
  // The builder's two numbers land in the second and third fields; the others stay at zero and
  // false.
  EXPECT_EQ(e.visual.cold->shadows[0], (Shadow{0, 4, 12, 0, kBlue, false}));
  EXPECT_EQ(e.visual.cold->outline, (Outline{kRed, 1, 2}));
  // A negative clip radius is held at zero.
  EXPECT_EQ(e.visual.cold->clip_radius, 0.0f);

  El bottom = group().border_dash(4, 2);
  bottom.visual.cold.deref_mut().border_bottom_color = kBlue;
  bottom = std::move(bottom).border(1, kRed);
  // A new border colours all sides, so the separate bottom colour is cleared, while the dash
  // pattern stays.
  EXPECT_FALSE(bottom.visual.cold->border_bottom_color);
  EXPECT_EQ(bottom.visual.cold->border_dash, (std::array{4.0f, 2.0f}));
  // A dash with a zero gap removes the pattern.
  EXPECT_FALSE(std::move(bottom).border_dash(4, 0).visual.cold->border_dash);
}

// The hot paint values stay inline; a bad radius or opacity must not flip a corner to the
// continuous kind or hide the element.
TEST(PaintBuilders, HotValuesAndTheirBadInputs) {
  const El e = group().fill(kRed).hover_color(kBlue).press_color(kRed).radius(6).opacity(0.45f);
  EXPECT_EQ(e.visual.fill, kRed);
  EXPECT_EQ(e.visual.hover_color, kBlue);
  EXPECT_EQ(e.visual.press_color, kRed);
  EXPECT_EQ(e.visual.radii, (std::array{6.0f, 6.0f, 6.0f, 6.0f}));
  EXPECT_EQ(e.visual.opacity, 0.45f);
  EXPECT_FALSE(e.visual.cold.present());

  struct Case {
    float radius, opacity;
    float want_radius, want_opacity;
  };
  // Negative, NaN and infinite radii all become 0. Opacity is held between 0 and 1, so -1 gives 0
  // and 7 gives 1, while NaN gives 1 so that the element stays visible.
  for (const Case& c : {Case{-4, -1, 0, 0}, Case{NAN, NAN, 0, 1}, Case{INFINITY, 7, 0, 1}, Case{10.5f, 0, 10.5f, 0}}) {
    const El bad = group().radius(c.radius).opacity(c.opacity);
    EXPECT_EQ(bad.visual.radii[0], c.want_radius) << c.radius;
    EXPECT_EQ(bad.visual.radii[3], c.want_radius) << c.radius;
    EXPECT_EQ(bad.visual.opacity, c.want_opacity) << c.opacity;
  }
}

TEST(ElementValue, ToggledStateAndPassThrough) {
  // Toggled has three states: never set, on and off. Setting false is not the same as leaving it
  // unset.
  EXPECT_EQ(group().rare->a11y.toggled, a11y::kAbsent);
  EXPECT_EQ(group().toggled(true).rare->a11y.toggled, 1);
  EXPECT_EQ(group().toggled(true).toggled(false).rare->a11y.toggled, 0);
  EXPECT_FALSE(group().rare->inert);
  EXPECT_TRUE(group().pass_through().rare->inert);
}

TEST(PaintBuilders, ClearingNeverAllocates) {
  // Each call here either clears something that was never set or writes elsewhere: the spring goes
  // to the rare part and the border to the inline values. None may create the cold or handler
  // part.
  const El cleared = group()
                         .border_dash(4, 0)
                         .border_dash(NAN, 2)
                         .shape(shape::Shape{})
                         .press_scale(1.0f)
                         .press_scale(0)
                         .motion(0.4f, 0.1f)
                         .color(kRed)
                         .border(1, kRed);
  EXPECT_FALSE(cleared.visual.cold.present());
  EXPECT_FALSE(cleared.handlers.present());

  EXPECT_EQ(group().press_scale(0.97f).handlers->press_scale, 0.97f);
  // Scale 1 means no press effect and removes the earlier 0.97.
  EXPECT_FALSE(group().press_scale(0.97f).press_scale(1.0f).handlers->press_scale);
  EXPECT_EQ(group().cursor(Cursor{Cursor::kPointingHand, {}}).handlers->cursor->kind, Cursor::kPointingHand);
}

TEST(PaintBuilders, InstantMotionFlagFollowsTheLastSpring) {
  // A spring this short counts as instant. The next one must clear the flag again, or the element
  // would go on jumping.
  El e = group().motion(0.000001f, 0);
  EXPECT_TRUE(e.visual.cold->instant_motion);
  e = std::move(e).motion(0.3f, 0.2f);
  EXPECT_FALSE(e.visual.cold->instant_motion);
  EXPECT_EQ(e.rare->motion_, (vorn_motion::spring::Spring{0.3f, 0.2f}));
}

TEST(PaintBuilders, ColourTintsTheIconOnlyWhenThereIsOne) {
  const El tinted = icon(kIcon, 16).color(kRed);
  EXPECT_EQ(tinted.visual.cold->icon_color, kRed);
  EXPECT_TRUE(tinted.visual.cold->icon_color_set);

  // The shadow creates the cold part first, so the test shows that colour leaves an existing part
  // alone when it holds no icon.
  const El plain = group().shadow(1, 1, kBlue).color(kRed);
  EXPECT_FALSE(plain.visual.cold->icon_color_set);
  EXPECT_EQ(plain.visual.cold->icon_color, color::Color{});
}

TEST(PaintBuilders, GradientStopsAreCleanedSortedAndCapped) {
  const color::Color a{1, 0, 0, 1}, b{0, 1, 0, 1}, c{0, 0, 1, 1};
  // An angle that isn't a number rejects the whole gradient, even with good stops, and creates no
  // part.
  EXPECT_FALSE(group().linear_gradient(NAN, {{{0, a}, {0.5f, b}, {1, c}}}).visual.cold.present());

  const El e = group().linear_gradient(0.5f, {{{0.5f, a}, {NAN, b}, {0.2f, c}}});
  const Gradient& g = *e.visual.cold->gradient;
  // The stop with a NaN offset is dropped and the other two are sorted by offset.
  ASSERT_EQ(g.stops.size(), 2u);
  EXPECT_EQ(g.stops[0], (GradientStop{0.2f, c}));
  EXPECT_EQ(g.stops[1], (GradientStop{0.5f, a}));
  EXPECT_EQ(std::get<LinearGeometry>(g.geometry).angle, 0.5f);

  std::vector<GradientStop> ten;
  // The stops are added from 0.9 down to 0, so a cap applied before sorting would keep the wrong
  // eight. The expected ones are 0 to 0.7.
  for (int i = 9; i >= 0; --i) ten.push_back({float(i) / 10, color::Color{float(i), 0, 0, 1}});
  const auto capped = normalize_gradient_stops(LinearGeometry{}, ten);
  ASSERT_EQ(capped->stops.size(), 8u);
  for (size_t i = 0; i < 8; ++i) EXPECT_EQ(capped->stops[i].offset, float(i) / 10);

  const auto clamped = normalize_gradient_stops(LinearGeometry{}, {{1.5f, a}, {-1, b}});
  // Offsets are clamped to the range 0 to 1, so 1.5 becomes 1 and -1 becomes 0, and the stops end
  // up in ascending order.
  EXPECT_EQ(clamped->stops[0], (GradientStop{0, b}));
  EXPECT_EQ(clamped->stops[1], (GradientStop{1, a}));

  const auto single = normalize_gradient_stops(LinearGeometry{}, {{0.3f, a}});
  // A single stop is spread over both ends as one flat colour.
  EXPECT_EQ(single->stops, (std::vector<GradientStop>{{0, a}, {1, a}}));
  // With no finite offset left there is no gradient at all.
  EXPECT_FALSE(normalize_gradient_stops(LinearGeometry{}, {{INFINITY, a}}));

  // Equal offsets keep their order.
  const auto stable = normalize_gradient_stops(LinearGeometry{}, {{0.5f, a}, {0.5f, b}, {0.1f, c}});
  EXPECT_EQ(stable->stops[1].color, a);
  EXPECT_EQ(stable->stops[2].color, b);
}

TEST(PaintBuilders, TransitionIsAnOwnedCopy) {
  vorn_motion::transition::Transition t;
  t.enter.opacity = 0;
  El e = group().transition(t);
  // Changing the original afterwards must not reach the element.
  t.enter.opacity = 1;
  ASSERT_TRUE(e.rare->transition_);
  EXPECT_EQ(e.rare->transition_->enter.opacity, 0.0f);
  El copy = e;
  EXPECT_TRUE(copy.rare.same(e.rare));  // shared until one of them writes
  // Asking for write access is enough to split the shared record. The transition inside is copied
  // with it, so the two are equal in value but differ in address.
  copy.rare.deref_mut();
  EXPECT_TRUE(copy.rare->transition_ == e.rare->transition_);
  EXPECT_NE(copy.rare->transition_.get(), e.rare->transition_.get());
  // A part read through a shared record cannot be written: only deref_mut's copy can.
  static_assert(std::is_const_v<std::remove_pointer_t<decltype(std::as_const(e).rare->transition_.get())>>);
  // This holds even though e itself is not const, because the arrow on a shared part gives read
  // access.
  static_assert(std::is_const_v<std::remove_reference_t<decltype(*e.rare->transition_)>>);
}

TEST(ElementValue, OwnedAnimationSpecsCompareByValue) {
  vorn_motion::curve::Anim anim;
  anim.curve = vorn_motion::curve::Timed{0.2f, {}};
  El a = group(), b = group();
  a.rare.deref_mut().group_rest_anim = Owned<vorn_motion::curve::Anim>::make(anim);
  // A spec that is present never equals one that is absent.
  EXPECT_FALSE(a.rare->group_rest_anim == b.rare->group_rest_anim);
  b.rare.deref_mut().group_rest_anim = Owned<vorn_motion::curve::Anim>::make(anim);
  // The two specs were made separately, so this equality has to come from their contents.
  EXPECT_TRUE(a.rare->group_rest_anim == b.rare->group_rest_anim);
  anim.delay = 1;
  b.rare.deref_mut().group_rest_anim = Owned<vorn_motion::curve::Anim>::make(anim);
  EXPECT_FALSE(a.rare->group_rest_anim == b.rare->group_rest_anim);
}

TEST(PaintRecords, EqualityComparesColdPartsByIdentityThenValue) {
  const El a = group().shadow(1, 2, kRed);
  const El b = group().shadow(1, 2, kRed);
  // The two cold parts are separate allocations, so identity fails and their values decide.
  EXPECT_TRUE(a.visual == b.visual);
  EXPECT_FALSE(a.visual == group().shadow(1, 3, kRed).visual);
  // An absent part stands for the defaults.
  El defaults = group();
  // Write access alone creates the part, filled with defaults, and that must still equal an
  // element without one.
  defaults.visual.cold.deref_mut();
  EXPECT_TRUE(defaults.visual == group().visual);

  El nan = group();
  nan.visual.opacity = NAN;
  // The opacity compares as a float, and NaN is not equal to itself.
  EXPECT_FALSE(nan.visual == nan.visual);

  effect::EffectSlot x{1, {0.0f, 1, 2, 3}, false};
  effect::EffectSlot y = x;
  // As floats 0.0 and -0.0 are equal, but their bits differ, so the slots must differ.
  y.params[0] = -0.0f;  // parameters compare bit for bit
  EXPECT_TRUE(x == x);
  EXPECT_FALSE(x == y);
}

TEST(FocusBuilders, CreateOrCopyTheSharedRecord) {
  EXPECT_TRUE(group().focusable(true).focus->focusable);
  // Disabling takes the element out of focus order, even after focusable(true).
  EXPECT_FALSE(group().focusable(true).disabled(true).focus->focusable);

  // Writing the default state creates no focus record, while disabling creates one and also sets
  // the accessibility flag.
  const El off = group().disabled(false);
  EXPECT_FALSE(off.focus);
  EXPECT_FALSE(off.rare->a11y.disabled);
  const El on = group().disabled(true);
  ASSERT_TRUE(on.focus);
  EXPECT_TRUE(on.rare->a11y.disabled);

  El ringed = group();
  ringed.focus_mut().ring = focus::Ring{kRed, 2, 1};
  ringed.focus_mut().ring_within = true;
  // Turning the ring off clears both the ring and its within setting. The highlight is separate
  // and can still be set afterwards.
  ringed = std::move(ringed).no_focus_ring().focus_highlight(kBlue);
  EXPECT_FALSE(ringed.focus->ring);
  EXPECT_FALSE(ringed.focus->ring_within);
  EXPECT_TRUE(ringed.focus->no_ring);
  EXPECT_EQ(ringed.focus->highlight, kBlue);
}

TEST(Accessibility, EqualityAndDerivedValues) {
  a11y::A11y plain, with_empty_more;
  with_empty_more.more = Owned<a11y::A11yMore>::make();
  // Unlike the cold part, an empty record here is not the same as none at all.
  EXPECT_FALSE(plain == with_empty_more);
  EXPECT_TRUE(with_empty_more == a11y::A11y(with_empty_more));

  a11y::Range nan_min{2.0, 0, NAN, 10};
  EXPECT_FALSE(nan_min == nan_min);

  const a11y::Range range{2.0, 2, 0, 10};
  // From 2 toward 7.4 with step 2 is 2.7 steps, rounded to 3. A target of 20 is first held at the
  // maximum 10, which is 4 steps away.
  EXPECT_EQ(range.steps_toward(7.4), 3);
  EXPECT_EQ(range.steps_toward(20), 4);
  EXPECT_FALSE((a11y::Range{std::nullopt, 2, 0, 10}.steps_toward(5)));
  // From 0 toward 5 is 2.5 steps, exactly halfway between two counts, and gives no answer.
  EXPECT_FALSE((a11y::Range{0.0, 2, 0, 10}.steps_toward(5)));

  a11y::A11y region;
  // With no level set, the role decides: 1 for a status, 2 for an alert and 0 for others such as a
  // button. An explicit level overrides the role, even when it is 0.
  EXPECT_EQ(region.politeness("status"), 1);
  EXPECT_EQ(region.politeness("alert"), 2);
  EXPECT_EQ(region.politeness("button"), 0);
  region.live_region = 0;
  EXPECT_EQ(region.politeness("status"), 0);

  const anchor::Anchor x{"menu", 4, {1, 2, 3, 4}};
  anchor::Anchor y = x;
  EXPECT_TRUE(x == y);
  // Changing a single entry of the settings is enough to make two anchors differ.
  y.settings[2] = 0;
  EXPECT_FALSE(x == y);
  y = x;
  y.distance = NAN;
  EXPECT_FALSE(y == y);
}

}  // namespace
}  // namespace vorn::el
