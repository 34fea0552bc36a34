/*
 * Builds small layouts with real fonts, breaks them at chosen widths and compares lines, clusters
 * and glyphs with values that follow from the input. The shared Fixture keeps one FontCollection
 * and one LayoutContext for the process, so words shaped in one test may be reused in a later one;
 * shaper counts are therefore compared as differences around a step, not as totals. Tests about
 * reused words make contexts of their own for a result that no earlier build can have influenced.
 * The table of mark runs calls mark_run_cuts directly and needs no font.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <iterator>
#include <tuple>

#include "base/src/source_dir.h"
#include "sys/paragraph/builder.h"
#include "sys/paragraph/mark_runs.h"

using namespace sys::paragraph;
using sys::font_collection::FontCollection;

namespace {

const std::string kGeist = std::string(vorn::source_dir()) + "/deps/npm/node_modules/geist/dist/fonts/geist-sans/Geist-Regular.ttf";
const std::string kCjk = "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc";

// Loading the CJK collection takes a while: every test shares one.
struct Fixture {
  FontCollection fonts;
  LayoutContext context;
  static Fixture& shared() {
    // Created on first use and not deleted, so the faces that layouts point to stay valid for the
    // whole run.
    static Fixture* f = new Fixture();
    return *f;
  }
  Fixture() {
    fonts.load_files(std::vector<std::string>{kGeist, kCjk});
    if (auto cjk = fonts.family_id("Noto Sans CJK SC")) {
      std::vector<sys::font_collection::FamilyId> ids = {*cjk};
      fonts.append_fallbacks("Hani", ids);
    }
  }
  // The set line height of 20 makes vertical checks exact at scale 1 whatever the font's own
  // metrics are. Sizes and line heights are in points, so a scale of 1.5 turns 20 into 30 pixels.
  Layout build(std::string_view text, float size = 16, std::vector<InlineBox> boxes = {}, float scale = 1,
               bool quantise = false, float line_height = 20) {
    Builder b(context, fonts, text, scale, quantise);
    b.push_default(prop::Families{std::make_shared<FamilyStack>(FamilyStack{{"Geist", false}})});
    b.push_default(prop::Size{size});
    b.push_default(prop::LineHeight{line_height});
    for (auto box : boxes) b.push_inline_box(box);
    return b.build();
  }
};

std::string line_text(const Layout& l, const Line& line) { return l.text().substr(line.start, line.end - line.start); }

}  // namespace

TEST(Paragraph, WrapsAtSpacesAndHangsTrailingWhiteSpace) {
  Fixture& f = Fixture::shared();
  ASSERT_TRUE(f.fonts.family_id("Geist")) << "fonts missing: run scripts/setup.sh";
  Layout l = f.build("The quick brown fox jumps over the lazy dog");
  l.break_all_lines(120);
  ASSERT_GT(l.lines().size(), 2u);
  std::string joined;
  for (const Line& line : l.lines()) {
    EXPECT_LE(line.width, 120.0f);
    EXPECT_NE(line_text(l, line).front(), ' ');
    // Joining the lines must give back the text, so no byte is lost or repeated at a break.
    joined += line_text(l, line);
  }
  EXPECT_EQ(joined, l.text());
  EXPECT_EQ(line_text(l, l.lines()[0]).back(), ' ');  // the space stays on the line it ends
  EXPECT_FLOAT_EQ(l.lines()[1].top, 20.0f);
  EXPECT_FLOAT_EQ(l.height(), 20.0f * float(l.lines().size()));
}

TEST(Paragraph, BreakLoopReportsReasons) {
  Fixture& f = Fixture::shared();
  Layout l = f.build("one two\nthree");
  LineBreaker b = l.break_lines();
  EXPECT_EQ(b.break_next(1000, 0, 1000), kParagraph);  // "one two\n"
  // A limit of 20 is too narrow for the word, yet the line ends with the text and so reports
  // kParagraph, not kWrap. The start offset of 5 shows up as the line's x.
  EXPECT_EQ(b.break_next(20, 5, 20), kParagraph);      // "three" overflows whole: no opportunity
  EXPECT_EQ(b.break_next(1000, 0, 1000), kNone);
  ASSERT_EQ(l.lines().size(), 2u);
  EXPECT_FLOAT_EQ(l.lines()[1].x, 5.0f);
  Layout w = f.build("one two three");
  LineBreaker wb = w.break_lines();
  // Measured from a separate layout so that the limit follows the font and no width is written
  // into the test.
  float one_two = 0;
  {
    Layout probe = f.build("one two");
    probe.break_all_lines(1e9f);
    one_two = probe.lines()[0].width;
  }
  // One pixel more than "one two" holds the words and their hanging space but not "three".
  EXPECT_EQ(wb.break_next(one_two + 1, 0, one_two + 1), kWrap);
  EXPECT_EQ(line_text(w, w.lines()[0]), "one two ");
}

TEST(Paragraph, RebreakingDoesNotShapeAgain) {
  Fixture& f = Fixture::shared();
  Layout l = f.build("Re-breaking a shaped paragraph at a new width must not call the shaper again.");
  // Read after the build, which may shape; the two breaks that follow must leave the counter as it
  // is.
  uint64_t shaped = shape_count();
  l.break_all_lines(300);
  size_t wide = l.lines().size();
  l.break_all_lines(100);
  EXPECT_GT(l.lines().size(), wide);
  EXPECT_EQ(shape_count(), shaped);
}

TEST(Paragraph, ChineseFallsBackToCjkAndBreaksBetweenIdeographs) {
  Fixture& f = Fixture::shared();
  if (!f.fonts.family_id("Noto Sans CJK SC")) GTEST_SKIP() << "fonts-noto-cjk not installed";
  Layout l = f.build("Hello 你好世界你好世界你好世界 world");
  bool cjk = false;
  for (const ShapedRun& r : l.runs()) {
    if (r.face && r.face->family.find("CJK") != std::string::npos) cjk = true;
  }
  EXPECT_TRUE(cjk);
  l.break_all_lines(100);
  ASSERT_GT(l.lines().size(), 1u);
  // A line ending inside the ideographs ends between two of them.
  const Line& first = l.lines()[0];
  // "Hello " takes 6 bytes and each ideograph 3 in UTF-8, so a break between ideographs lies at 6
  // plus a multiple of 3, for example 12 after two of them.
  EXPECT_GT(first.end, 6u);
  EXPECT_EQ((first.end - 6) % 3, 0u);
}

// With a set line height the line box is the primary face's: Chinese drawn from the fallback
// face sits on the Latin baseline and the line stays the height asked for, alone or mixed.
TEST(Paragraph, FallbackCharactersKeepThePrimaryFacesLineBox) {
  Fixture& f = Fixture::shared();
  if (!f.fonts.family_id("Noto Sans CJK SC")) GTEST_SKIP() << "fonts-noto-cjk not installed";
  // Latin text alone gives the reference baseline; the texts below have to match it, one drawn by
  // the fallback face alone and one mixing both faces.
  Layout latin = f.build("xx", 40, {}, 1, false, 50);
  latin.break_all_lines(1e9f);
  ASSERT_EQ(latin.lines().size(), 1u);
  for (std::string_view text : {"自然", "x自然x"}) {
    Layout l = f.build(text, 40, {}, 1, false, 50);
    l.break_all_lines(1e9f);
    ASSERT_EQ(l.lines().size(), 1u) << text;
    EXPECT_FLOAT_EQ(l.lines()[0].baseline, latin.lines()[0].baseline) << text;
    EXPECT_FLOAT_EQ(l.height(), 50.0f) << text;
  }
}

TEST(Paragraph, InlineBoxesArePlacedOnTheirLine) {
  Fixture& f = Fixture::shared();
  Layout l = f.build("ab cd", 16, {InlineBox{7, 3, 10, 12}});
  l.break_all_lines(1e9f);
  ASSERT_EQ(l.lines().size(), 1u);
  ASSERT_EQ(l.lines()[0].boxes.size(), 1u);
  const PositionedBox& box = l.lines()[0].boxes[0];
  EXPECT_EQ(box.id, 7u);
  EXPECT_FLOAT_EQ(box.y, l.lines()[0].baseline - 12);
  Layout plain = f.build("ab ");
  plain.break_all_lines(1e9f);
  // The box begins where "ab " ends, with the space counted, hence full_advance and not width.
  EXPECT_NEAR(box.x, plain.lines()[0].full_advance, 1e-4);
  // Aligning at the huge width first checks that a new break starts from fresh positions. The
  // break clears the lines, so the box reference above must not be read after it.
  l.align(Alignment::Right);
  l.break_all_lines(200);
  l.align(Alignment::Right);
  EXPECT_NEAR(l.lines()[0].x + l.lines()[0].width, 200, 1e-3);
}

TEST(Paragraph, RightToLeftRunsComeInVisualOrder) {
  Fixture& f = Fixture::shared();
  Layout l = f.build("ab \xD7\x90\xD7\x91 cd");  // Hebrew in the middle
  l.break_all_lines(1e9f);
  ASSERT_EQ(l.lines().size(), 1u);
  auto runs = l.lines()[0].runs;
  // Latin, Hebrew and Latin text cannot share runs, since a run has one script and one bidi level.
  ASSERT_GE(runs.size(), 3u);
  for (size_t i = 1; i < runs.size(); ++i) EXPECT_GE(runs[i].x, runs[i - 1].x);
}

TEST(Paragraph, EmptyTextHasOneLine) {
  Fixture& f = Fixture::shared();
  Layout l = f.build("");
  l.break_all_lines(100);
  // With no clusters the line takes its height from the empty-line metrics, here the set 20.
  ASSERT_EQ(l.lines().size(), 1u);
  EXPECT_FLOAT_EQ(l.height(), 20.0f);
  Layout nl = f.build("a\n");
  nl.break_all_lines(100);
  EXPECT_EQ(nl.lines().size(), 2u);
}

namespace {

std::string repeat(std::string_view s, size_t n) {
  std::string out;
  out.reserve(s.size() * n);
  for (size_t i = 0; i < n; ++i) out += s;
  return out;
}

}  // namespace

TEST(MarkRuns, CutsAfterThirtyNonStartersCountedAsDecomposed) {
  const std::string acute = "\xCC\x81";          // U+0301, combining class 230
  const std::string dialytika = "\xCD\x84";      // U+0344, decomposes into two non-starters
  const std::string diaeresis = "\xC2\xA8";      // U+00A8, a space and one trailing non-starter
  const std::string visarga = "\xE0\xA4\x83";    // U+0903, a mark of combining class 0: a starter
  struct Case {
    const char* name;
    std::string text;
    // Byte offsets where a new piece starts. An acute takes 2 bytes, so after "a" the thirty-first
    // begins at 1 + 30 * 2 = 61 and the sixty-first at 121. The diaeresis takes 2 bytes and
    // already counts as one, so 29 acutes fill the run and the next begins at 2 + 29 * 2 = 60.
    std::vector<uint32_t> cuts;
  } cases[] = {
      {"thirty marks stay whole", "a" + repeat(acute, 30), {}},
      {"the thirty-first starts a piece", "a" + repeat(acute, 31), {61}},
      {"every thirty marks", "a" + repeat(acute, 61), {61, 121}},
      {"a starter ends the run", "a" + repeat(acute, 20) + "b" + repeat(acute, 20), {}},
      {"two-mark characters count twice", "a" + repeat(dialytika, 15) + acute, {31}},
      {"a trailing non-starter counts", diaeresis + repeat(acute, 30), {60}},
      {"starter marks are not counted", "\xE0\xA4\x95" + repeat(visarga, 100), {}},
      {"a bad byte ends the run", "a" + repeat(acute, 20) + "\xFF" + repeat(acute, 20), {}},
  };
  for (const Case& c : cases) EXPECT_EQ(mark_run_cuts(c.text), c.cuts) << c.name;
}

TEST(MarkRuns, AHundredThousandMarksShapeInBoundedClustersOverTheOriginalText) {
  Fixture& f = Fixture::shared();
  const std::string text = "a" + repeat("\xCC\x81", 100000) + " b";
  Layout l = f.build(text);
  l.break_all_lines(300);
  EXPECT_EQ(l.text(), text);  // nothing inserted: offsets are the caller's
  uint32_t at = 0;
  for (const Cluster& c : l.clusters()) {
    ASSERT_EQ(c.start, at);
    // One base byte plus thirty marks of 2 bytes: 61 at most.
    ASSERT_LE(c.end - c.start, 1u + 2 * kMaxNonStarters);
    at = c.end;
  }
  EXPECT_EQ(at, text.size());
  const Line& last = l.lines().back();
  EXPECT_EQ(last.end, text.size());
  EXPECT_TRUE(std::isfinite(l.width()));
}

// Words shaped apart and reused from earlier builds give exactly the clusters and glyphs of
// shaping each item whole: kerning, ligatures, runs of spaces, a space before a combining
// mark, no-break spaces and ideographs included. A paragraph built again shapes nothing.
TEST(Paragraph, ReusedWordsShapeAsWholeItemsDo) {
  Fixture& f = Fixture::shared();
  const char* texts[] = {
      "AVA To WAVE, Yo! office fix ffi fl",
      "Tea  tea   TEA.\tT.",
      "a \xCC\x81" "b c\xCC\x81 d",           // a space before a combining acute
      "100\xC2\xA0km and 5\xC2\xA0%",         // no-break spaces
      "Mixed 中文文本 and 我们发现 text 我们",
      "the review found natural English sentence the review found",
  };
  for (const char* text : texts) {
    // Keeps no words, so the reference cannot contain anything reused from an earlier build.
    LayoutContext whole(false);
    Builder reference(whole, f.fonts, text, 1.0f, false);
    reference.push_default(prop::Families{std::make_shared<FamilyStack>(FamilyStack{{"Geist", false}})});
    reference.push_default(prop::Size{16});
    // No line height is set here, unlike in Fixture::build; it affects lines, and the test
    // compares clusters and glyphs alone.
    const Layout expected = reference.build();
    // The first pass may shape words or find them from earlier tests; the second has to find them
    // all.
    for (int pass = 0; pass < 2; ++pass) {
      const uint64_t shaped = shape_count();
      const Layout got = f.build(text);
      if (pass == 1) {
        EXPECT_EQ(shape_count(), shaped) << text << ": every word was shaped before";
      }
      ASSERT_EQ(got.clusters().size(), expected.clusters().size()) << text;
      for (size_t i = 0; i < got.clusters().size(); ++i) {
        const Cluster& a = got.clusters()[i];
        const Cluster& b = expected.clusters()[i];
        EXPECT_EQ(std::tie(a.start, a.end, a.advance, a.glyph_start, a.glyph_count),
                  std::tie(b.start, b.end, b.advance, b.glyph_start, b.glyph_count))
            << text << " cluster " << i;
      }
      ASSERT_EQ(got.glyphs().size(), expected.glyphs().size()) << text;
      for (size_t i = 0; i < got.glyphs().size(); ++i) {
        const Glyph& a = got.glyphs()[i];
        const Glyph& b = expected.glyphs()[i];
        EXPECT_EQ(std::tie(a.id, a.x, a.y, a.advance), std::tie(b.id, b.x, b.y, b.advance)) << text << " glyph " << i;
      }
    }
  }
}

// Quantised, every line box lies on whole device pixels: its height is the rounded height and
// its baseline the nearest pixel within it. Unquantised, the fractional metrics stay.
TEST(Paragraph, QuantisedLinesLieOnWholePixels) {
  Fixture& f = Fixture::shared();
  // At scale 1.5 these are 30 and 30.45 pixels: the first case has a whole height and a fractional
  // baseline, the second also needs its height rounded, to 30.
  for (const float line_height : {20.0f, 20.3f}) {
    SCOPED_TRACE(line_height);
    Layout plain = f.build("one two three four five six", 15, {}, 1.5f, false, line_height);
    Layout snapped = f.build("one two three four five six", 15, {}, 1.5f, true, line_height);
    plain.break_all_lines(90);
    snapped.break_all_lines(90);
    ASSERT_GT(plain.lines().size(), 1u);
    ASSERT_EQ(plain.lines().size(), snapped.lines().size());
    // A whole baseline here would let the comparison below pass without any rounding.
    EXPECT_NE(plain.lines()[0].baseline, std::round(plain.lines()[0].baseline)) << "the fixture has fractional metrics";
    for (size_t i = 0; i < snapped.lines().size(); ++i) {
      const Line& p = plain.lines()[i];
      const Line& q = snapped.lines()[i];
      // Measured from each line's own top, because the tops drift apart: at 30.45 the second line
      // starts at 30.45 plain and at 30 snapped.
      EXPECT_EQ(q.baseline - q.top, std::round(p.baseline - p.top)) << i;
      EXPECT_EQ(q.bottom - q.top, std::round(p.bottom - p.top)) << i;
      EXPECT_EQ(q.top, std::round(q.top)) << i;
    }
  }
}

// A variable face's space follows its axes, as its letters do: the optical-size axis of the
// display face narrows the space from 9.04 to 6.60 points at 40. Words are shaped apart and kept
// in a cache the context shares, so a word shaped at one setting must not serve another.
TEST(Paragraph, SpacesOfAVariableFaceFollowItsAxesThroughTheWordCache) {
  FontCollection fonts;
  fonts.load_files(std::vector<std::string>{std::string(vorn::source_dir()) +
                                            "/deps/npm/node_modules/@fontsource-variable/fraunces/files/"
                                            "fraunces-latin-full-normal.woff2"});
  ASSERT_TRUE(fonts.family_id("Fraunces")) << "fonts missing: run scripts/setup.sh";
  auto build = [&fonts](LayoutContext& context, float opsz) {
    Builder b(context, fonts, "Write the way", 1, false);
    b.push_default(prop::Families{std::make_shared<FamilyStack>(FamilyStack{{"Fraunces", false}})});
    b.push_default(prop::Size{40});
    b.push_default(prop::Variations{
        std::make_shared<std::vector<Variation>>(std::vector<Variation>{{make_tag('o', 'p', 's', 'z'), opsz}})});
    Layout l = b.build();
    // Wide enough for one line, so the first line's width covers the whole text.
    l.break_all_lines(10000);
    float space = 0;
    for (const Cluster& c : l.clusters())
      if (l.text()[c.start] == ' ') space = c.advance;
    return std::pair{l.lines()[0].width, space};
  };
  // Sees the setting 9 first and then 144, so a word kept from the first build could wrongly serve
  // the second.
  LayoutContext shared;
  const auto [small_width, small_space] = build(shared, 9);
  const auto [large_width, large_space] = build(shared, 144);
  // Sees 144 alone and so gives the result without earlier words; the exact comparisons below fail
  // if a word shaped at 9 was reused at 144.
  LayoutContext fresh;
  const auto [fresh_width, fresh_space] = build(fresh, 144);
  EXPECT_NEAR(small_space, 9.04f, 0.01f);
  EXPECT_NEAR(large_space, 6.60f, 0.01f);
  EXPECT_EQ(large_space, fresh_space);
  EXPECT_EQ(large_width, fresh_width);
  EXPECT_LT(large_width, small_width);
}
