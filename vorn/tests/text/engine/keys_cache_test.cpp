/*
 * Checks the parts of the text engine that decide when a layout can be reused and which fonts and
 * positions it uses. The hash tests cover the chain from shape key to break key, and the cache
 * tests cover which finished layouts are dropped as commits pass. The remaining tests feed small
 * literal inputs to the helpers for family choice, language order, fallback routes, font settings,
 * tab stops and x lookup. Each test builds its own input, but the chosen families outlive a test,
 * so that test compares versions relative to the one it starts with.
 */
#include <gtest/gtest.h>

#include <string>

#include "vorn/src/text/engine/fallback.h"
#include "vorn/src/text/engine/families.h"
#include "vorn/src/text/engine/hash.h"
#include "vorn/src/text/engine/icon.h"
#include "vorn/src/text/engine/language.h"
#include "vorn/src/text/engine/layout_cache.h"
#include "vorn/src/text/engine/run_layout.h"
#include "vorn/src/text/engine/settings.h"
#include "vorn/src/text/engine/tab_stops.h"

using namespace vorn::text;

// The break key is built on top of the shape key. With no width, alignment 0 and no block that
// matters it is the shape key unchanged, so such text has one key for both stages.
TEST(Keys, BreakKeyEqualsShapeKeyOnlyWithoutWidthAlignmentAndBlocks) {
  FontSpec font;
  std::vector<Span> spans(1);
  spans[0].weight = 600.0f;
  spans[0].end = 3;
  uint64_t shape = hash::shape_key("abc", spans, font, false, 2, 0, {});
  EXPECT_EQ(hash::break_key(shape, std::nullopt, 0, {}), shape);
  // Blocks whose first member is 0 leave the key alone, however many there are; a first member of
  // 1 changes it.
  std::vector<Block> plain = {{0, 0}, {0, 3}};
  EXPECT_EQ(hash::break_key(shape, std::nullopt, 0, plain), shape);
  std::vector<Block> list = {{1, 0}};
  EXPECT_NE(hash::break_key(shape, std::nullopt, 0, list), shape);
  EXPECT_NE(hash::break_key(shape, 100.0f, 0, {}), shape);
  EXPECT_NE(hash::break_key(shape, std::nullopt, 3, {}), shape);
  // Anything that shapes differently changes the shape key.
  auto heavier = spans;
  heavier[0].weight = 700;
  EXPECT_NE(hash::shape_key("abc", heavier, font, false, 2, 0, {}), shape);
  auto bigger = spans;
  bigger[0].size = 20;
  EXPECT_NE(hash::shape_key("abc", bigger, font, false, 2, 0, {}), shape);
  static const icon::Icon tag{"tag", "", 16};
  std::vector<PillChip> pill = {{0, 2, &tag, std::nullopt}};
  EXPECT_NE(hash::shape_key("abc", spans, font, false, 2, 0, pill), shape);
  EXPECT_NE(hash::shape_key("abc", spans, font, false, 2, 0, {}, true), shape);
  // The original arguments give the original key again, so the differences above come from the
  // changed input alone.
  EXPECT_EQ(hash::shape_key("abc", spans, font, false, 2, 0, {}), shape);
  // Colours, highlights and underlines are looked up at paint time: they key nothing.
  auto painted = spans;
  painted[0].color = vorn::color::Color{1, 0, 0, 1};
  painted[0].highlight = vorn::color::Color{0, 0, 1, 0.5f};
  painted[0].underline = vorn::color::Color{0, 0, 0, 0};
  painted[0].highlight_pad = 2;
  EXPECT_EQ(hash::shape_key("abc", painted, font, false, 2, 0, {}), shape);
  // Strings are terminated: ("ab","c") and ("a","bc") differ.
  hash::Combiner a, b;
  // Without a terminator both combiners would see the same bytes, "abc".
  a.write_str("ab");
  a.write_str("c");
  b.write_str("a");
  b.write_str("bc");
  EXPECT_NE(a.finish(), b.finish());
  // The inputs differ only in their 17th and last byte, so a short tail must count too.
  EXPECT_NE(hash::digest("0123456789abcdefX"), hash::digest("0123456789abcdefY"));
}

namespace {
using Cache = layout_cache::Cache<int>;
constexpr uint32_t MiB = 1 << 20;

// Sorting makes the result independent of the cache's iteration order, so it can be compared with
// a fixed list.
std::vector<int> survivors(const Cache& c) {
  std::vector<int> out;
  for (auto& [k, e] : c) out.push_back(e.value);
  std::sort(out.begin(), out.end());
  return out;
}
}  // namespace

// An entry's age is the commit number minus its last use. Ages 0 and 1 stay whatever their size,
// even at 16 MiB together. Older entries may total 3 MiB; beyond that the oldest go first, and
// among equal ages the larger.
TEST(LayoutCache, EvictionKeepsRecentEntriesWithinTheBudget) {
  struct Entry {
    uint32_t last_used, bytes;
  };
  struct Case {
    const char* name;
    uint32_t commit;
    std::vector<Entry> entries;
    std::vector<int> kept;
  };
  // The subtraction is unsigned: at commit 1 an entry last used at 0xFFFFFFFF has age 2 and can
  // go, while one last used at 0 has age 1 and stays. In the last case 2 + 1.5 + 0.5 MiB is too
  // much, and dropping the 1.5 MiB entry leaves 2.5.
  const Case cases[] = {
      {"recent entries are never trimmed", 10, {{10, 8 * MiB}, {9, 8 * MiB}}, {0, 1}},
      {"one old 4 MiB entry goes", 10, {{5, 4 * MiB}}, {}},
      {"younger of two old 2 MiB entries stays", 10, {{7, 2 * MiB}, {5, 2 * MiB}}, {0}},
      {"exactly the budget stays", 10, {{7, 2 * MiB}, {6, MiB}}, {0, 1}},
      {"one byte over starts eviction", 10, {{7, 2 * MiB}, {6, MiB + 1}}, {0}},
      {"ages wrap around zero", 1, {{0xFFFFFFFFu, 4 * MiB}, {0, 4 * MiB}, {1, 4 * MiB}}, {1, 2}},
      {"a large entry of the cut age goes, a smaller one stays", 10,
       {{8, 2 * MiB}, {7, 3 * MiB / 2}, {7, MiB / 2}}, {0, 2}},
  };
  for (const Case& c : cases) {
    Cache cache;
    for (size_t i = 0; i < c.entries.size(); ++i) {
      // The index is both key and value, so the survivors read as positions in the case's entry
      // list.
      cache[i] = {int(i), 0, c.entries[i].last_used, c.entries[i].bytes};
    }
    layout_cache::evict(cache, c.commit);
    EXPECT_EQ(survivors(cache), c.kept) << c.name;
  }
  // Two old entries of the same age, 2 MiB each: exactly one survives.
  Cache tie;
  // Age and size are equal, so nothing here fixes which entry goes and only the count is checked.
  tie[1] = {1, 0, 3, 2 * MiB};
  tie[2] = {2, 0, 3, 2 * MiB};
  layout_cache::evict(tie, 10);
  EXPECT_EQ(tie.size(), 1u);
  EXPECT_EQ(layout_cache::bytes_for(10), 10u * 64 + 2048);
  // 64 bytes for each of 2^40 units do not fit in 32 bits. The estimate stops at the maximum,
  // because wrapping around would make a huge entry look like 2048 bytes.
  EXPECT_EQ(layout_cache::bytes_for(size_t(1) << 40), 0xFFFFFFFFu);
}

TEST(Families, ChoosingTheSamePairTwiceBumpsTheVersionOnce) {
  auto before = families::chosen().version;
  families::choose_families("Inter", "Menlo");
  families::choose_families("Inter", "Menlo");
  EXPECT_EQ(families::chosen().version, before + 1);
  // Changing just the second name counts as a new choice. Ending on another pair also means that a
  // repeated run in the same process starts with a real change.
  families::choose_families("Inter", "Geist Mono");
  EXPECT_EQ(families::chosen().version, before + 2);
}

TEST(Language, LocaleOrderPrefersFragmentsAndSkipsAvoided) {
  std::vector<std::optional<std::string>> names = {"Hiragino Sans GB", "Hiragino Sans", "PingFang SC", std::nullopt};
  const auto keys = language::hint_keys();
  // The count is asserted before the list is indexed below.
  ASSERT_EQ(keys.size(), 10u);
  EXPECT_EQ(keys[1].locale, "ja");
  // The result holds indexes into names and drops none of them. "Hiragino Sans" is also part of
  // "Hiragino Sans GB", yet for Japanese index 1 comes before index 0. The entry without a name
  // stays last in both orders.
  EXPECT_EQ(language::order(names, *keys[1].hints), (std::vector<size_t>{1, 0, 2, 3}));
  EXPECT_EQ(language::order(names, *keys[0].hints), (std::vector<size_t>{2, 0, 1, 3}));
}

// Routes are half-open byte ranges. In the second case x takes one byte, the superscript two and
// the space one, so the math letter covers 4 to 7. Neighbours of the same kind merge into one
// route, while a change of kind starts a new one. Text without a route gives an empty list.
TEST(FallbackRoutes, MathLettersAndEmojiClusters) {
  using fallback::Route;
  using fallback::RouteKind;
  struct Case {
    std::string text;
    std::vector<Route> routes;
  };
  const Case cases[] = {
      {std::string(300, 'a'), {}},
      {"x\xC2\xB2 \xE2\x84\x9D", {{4, 7, RouteKind::Math}}},                         // x² ℝ
      {"\xE2\x84\x9D\xE2\x84\x82", {{0, 6, RouteKind::Math}}},                       // ℝℂ
      {"\xE2\x9D\xA4\xEF\xB8\x8F\xE2\x9D\xA4\xEF\xB8\x8F", {{0, 12, RouteKind::Emoji}}},  // ❤️❤️
      {"\xE2\x9D\xA4\xEF\xB8\x8F\xE2\x84\x9D", {{0, 6, RouteKind::Emoji}, {6, 9, RouteKind::Math}}},
      {"\xE2\x9D\xA4", {}},                                                            // ❤ without FE0F
  };
  for (const Case& c : cases) EXPECT_EQ(fallback::routes(c.text), c.routes) << c.text;
}

TEST(Settings, OpticalSizeModes) {
  constexpr uint32_t opsz = sys::paragraph::make_tag('o', 'p', 's', 'z');
  constexpr uint32_t wght = sys::paragraph::make_tag('w', 'g', 'h', 't');
  FontSpec font;
  font.variation_settings = "'opsz' 9";
  // An 'opsz' in the settings wins over the size argument of 16.
  EXPECT_EQ(variations(font, 16), (std::vector<Variation>{{opsz, 9}}));
  font.variation_settings = "\"opsz\" 9, 'wght' 500, 'bad' 1";
  font.optical_mode = OpticalSize::Fixed;
  font.optical_size = 144;
  // Fixed mode replaces the 'opsz' of 9 with 144 and puts it after the other axes. 'bad' has three
  // letters, not the four of a tag, and is dropped.
  EXPECT_EQ(variations(font, 16), (std::vector<Variation>{{wght, 500}, {opsz, 144}}));
  font.optical_size = 0;
  // A fixed size of 0 leaves the axis out altogether, including the 9 from the settings.
  EXPECT_EQ(variations(font, 16), (std::vector<Variation>{{wght, 500}}));
  font.optical_mode = OpticalSize::Auto;
  font.variation_settings = "";
  EXPECT_EQ(variations(font, 12), (std::vector<Variation>{{opsz, 12}}));
  auto f = feature_list("'liga' 0, 'trak' 0, 'ss01'");
  // Setting 'trak' to 0 becomes a flag instead of a list entry, so 'liga' and 'ss01' are the two
  // that remain.
  EXPECT_TRUE(f.removed_trak);
  EXPECT_FALSE(f.whole);
  EXPECT_EQ(f.features.size(), 2u);
  EXPECT_TRUE(feature_list("").whole);
}

// A stop holds the tab's byte index and the columns it advances, 4 - column % 4. After "abc" that
// is 1; after "abcd" the column is already a multiple of four, so the tab takes a full 4. A
// newline sets the column back to 0.
TEST(TabStops, ColumnsOfFourInMonospacedSpans) {
  std::vector<Span> mono(1);
  mono[0].end = 100;
  mono[0].mono = true;
  struct Case {
    std::string text;
    std::vector<TabStop> stops;
  };
  const Case cases[] = {
      {"a\tb", {{1, 3}}},
      {"abcd\tb", {{4, 4}}},
      {"\t\t", {{0, 4}, {1, 4}}},
      {"abc\t", {{3, 1}}},
      {"ab\n\tx", {{3, 4}}},
  };
  for (const Case& c : cases) EXPECT_EQ(mono_tab_stops(c.text, mono), c.stops) << c.text;
  std::vector<Span> plain(1);
  plain[0].end = 100;
  EXPECT_TRUE(mono_tab_stops("a\tb", plain).empty());
}

TEST(RunLayout, XAtBoundariesOnly) {
  run::RunLayout r;
  // Each boundary starts with a byte index and its x. The step from 1 to 4 is one three-byte
  // grapheme, so index 2 has no entry and no x. The last boundary only closes the run.
  r.boundaries = {{0, 0, 0}, {1, 8, 1}, {4, 16, 2}, {5, 24, 3}};
  EXPECT_EQ(r.x(0), 0.0f);
  EXPECT_EQ(r.x(4), 16.0f);
  EXPECT_FALSE(r.x(2));  // inside a grapheme
  EXPECT_FALSE(r.x(5));  // the closing boundary
  EXPECT_FALSE(r.x(9));
}

