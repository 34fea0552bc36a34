// Glyph atlas, subpixel quantisation, emission, the smoothing rasteriser and its hinting.
#include <gtest/gtest.h>

#include <thread>


#include "vorn/src/text/engine/atlas.h"
#include "vorn/src/text/engine/glyph_emit.h"
#include "vorn/src/text/engine/smoothing/hint.h"
#include "vorn/src/text/engine/smoothing/smoothing.h"
#include "sys/font_collection/font_file.h"
#include "vorn/src/text/engine/testing/geist.h"
#include "vorn/src/text/engine/text_system.h"

using namespace vorn::text;
using atlas::Atlas;
namespace sm = macos::smoothing;

namespace {

// Each test gets its own system, so atlas contents, glyph cache and rasteriser counts start empty.
TextSystem make_glyph_system() { return geist::text_system(); }

SharedLayout lay_glyphs(TextSystem& ts, std::string_view text, std::optional<float> width = std::nullopt,
                        float size = 16) {
  LayoutRequest r;
  r.text = text;
  r.width = width;
  r.font.size = size;
  r.cached = false;
  return ts.layout_keyed(r);
}

// Filled with 200 so that written pixels stand out from the zero border.
std::vector<uint8_t> solid(uint32_t w, uint32_t h) { return std::vector<uint8_t>(size_t(w) * h, 200); }

}  // namespace

TEST(Quantise, PhaseStepsBySize) {
  // Small glyphs get more horizontal positions because a fraction of a pixel shows more on them.
  // The count stops at five, which also covers zero and negative sizes.
  struct Case {
    float px;
    uint32_t steps;
  } cases[] = {{40, 1}, {33.4f, 1}, {20, 2}, {12, 3}, {10, 4}, {8.333f, 5}, {4, 5}, {0, 5}, {-1, 5}};
  for (const Case& c : cases) EXPECT_EQ(glyph_emit::phase_steps(c.px), c.steps) << c.px;
}

TEST(Quantise, PositionsGoDownToTheStepBelow) {
  struct Case {
    float x, px, phase_x, phase_y;
    int64_t pixel;
    uint8_t x_phase, y_phase;
  } cases[] = {
      {10.99f, 12, 0, 0, 10, 40, 0},    // three steps: down to 40 sixtieths
      {10.999f, 12, 0, 0, 11, 0, 0},    // rounds to 11.0 at 1/256 px first
      {10.4f, 40, 0, 0, 10, 0, 0},      // one step: whole pixels
      {10.34f, 12, 0, 0, 10, 20, 0},
      {10.0f, 12, 0.5f, 0.25f, 10, 30, 1},  // the glyph phase adds half a pixel and a quarter
      {10.99f, 12, 0.5f, 0, 11, 10, 0},
  };
  for (const Case& c : cases) {
    // Phases are in sixtieths, which every step count from one to five divides evenly. The
    // position is stepped down first and the glyph phase added after, with a carry: 10.99 becomes
    // 10 + 40/60, and half a pixel more makes 70/60, so pixel 11 and phase 10. The vertical phase
    // counts quarters.
    glyph_emit::Quantised q = glyph_emit::quantise(c.x, 20.4f, c.px, c.phase_x, c.phase_y);
    EXPECT_EQ(q.x, c.pixel) << c.x;
    EXPECT_EQ(q.x_phase, c.x_phase) << c.x;
    EXPECT_EQ(q.y, 20);
    EXPECT_EQ(q.y_phase, c.y_phase);
  }
}

TEST(Atlas, ShelfPacking) {
  Atlas a;
  auto wide = solid(2046, 1);
  // 2046 is the widest glyph a page takes, since one border pixel is kept on each side. One pixel
  // more, or a width of zero, gives no placement.
  EXPECT_TRUE(a.put(2046, 1, wide, 0, 0));
  std::vector<uint8_t> too_wide(2047, 1);
  EXPECT_FALSE(a.put(2047, 1, too_wide, 0, 0));
  EXPECT_FALSE(a.put(0, 5, {}, 0, 0));

  Atlas b;
  auto g = solid(1000, 10);
  auto first = b.put(1000, 10, g, 3, -4);
  auto second = b.put(1000, 10, g, 0, 0);
  // The second glyph starts at 1 + 1000 + 1 = 1002 and the next would start at 2003, where 1000
  // more pixels do not fit. The third therefore opens a new shelf below the 10 px one, at y = 12.
  auto third = b.put(1000, 12, solid(1000, 12), 0, 0);
  ASSERT_TRUE(first && second && third);
  EXPECT_EQ(first->x, 1u);
  EXPECT_EQ(second->x, 1002u);
  EXPECT_EQ(third->x, 1u);
  EXPECT_EQ(third->y, 1u + 10 + 1);
  EXPECT_EQ(first->left, 3);
  EXPECT_EQ(first->top, -4);
  // A zero border surrounds every glyph.
  const auto& px = b.page(0).pixels;
  // Pixels are stored row by row, so row 1, column 1 is the first glyph's corner. Column 1001 is
  // the gap before the second glyph.
  EXPECT_EQ(px[1 * atlas::kPageSide + 1], 200);
  EXPECT_EQ(px[1 * atlas::kPageSide + 0], 0);
  EXPECT_EQ(px[1 * atlas::kPageSide + 1001], 0);
  EXPECT_TRUE(b.page(0).dirty);
  // The dirty range includes the border row above the glyph, not just the rows with ink.
  EXPECT_EQ(b.page(0).dirty_first, 0u);
}

TEST(Atlas, FullPrimaryPageDrawnLastFrameAddsAPage) {
  Atlas a;
  auto big = solid(2046, 2046);
  ASSERT_TRUE(a.put(2046, 2046, big, 0, 0));
  a.begin_frame(0);  // drawn in the previous frame only: warm, not cold
  // The full page was used in the previous frame, so its glyphs may be needed again and it is not
  // emptied. The new glyph goes to a second page instead.
  auto next = a.put(10, 10, solid(10, 10), 0, 0);
  ASSERT_TRUE(next);
  EXPECT_EQ(next->page, 1);
  EXPECT_EQ(a.page_count(), 2u);
}

TEST(Atlas, ColdPagesAreEmptiedAndEmptyEntriesSurvive) {
  Atlas a;
  auto big = solid(2046, 2046);
  auto placed = a.put(2046, 2046, big, 0, 0);
  atlas::GlyphKey on_page{1, 0, 7}, space{1, 0, 3};
  a.glyphs[on_page] = placed;
  // An entry without a placement records a glyph that has no ink, such as a space.
  a.glyphs[space] = std::nullopt;
  a.begin_frame(0);
  a.begin_frame(0);  // two frames without use: cold
  // Read after the frame starts, so the rise by one below can only come from the put that empties
  // the page.
  uint64_t generation = a.generation();
  auto next = a.put(10, 10, solid(10, 10), 0, 0);
  ASSERT_TRUE(next);
  EXPECT_EQ(next->page, 0);
  EXPECT_EQ(a.evictions(), 1u);
  EXPECT_EQ(a.generation(), generation + 1);
  // Entries that point into the emptied page must go, or they would show whatever is packed there
  // next. The space points to no page and remains valid.
  EXPECT_FALSE(a.glyphs.contains(on_page));
  EXPECT_TRUE(a.glyphs.contains(space));
}

TEST(Atlas, EightTouchedPagesRefuseMore) {
  Atlas a;
  auto big = solid(2046, 2046);
  // No frame starts between the puts, so every page counts as in use and none can be emptied.
  // Eight is the limit, so the ninth request is refused and the caller gets no placement.
  for (int i = 0; i < 8; ++i) ASSERT_TRUE(a.put(2046, 2046, big, 0, 0)) << i;
  EXPECT_EQ(a.page_count(), 8u);
  EXPECT_FALSE(a.put(2046, 2046, big, 0, 0));
}

TEST(Atlas, FrameBudgetTrimsUnpinnedTrailingPages) {
  auto big = solid(2046, 2046);
  for (bool pin_last : {false, true}) {
    Atlas a;
    for (int i = 0; i < 4; ++i) ASSERT_TRUE(a.put(2046, 2046, big, 0, 0));
    a.begin_frame(0);  // the big puts count as drawn: the budget stays high for this frame
    // The argument is a bit mask of pages to keep; 1 << 3 pins page 3. Pages are only dropped from
    // the end, so pinning the last one also holds page 2, and all four stay.
    a.begin_frame(pin_last ? 1u << 3 : 0);  // nothing drawn since: budget 2
    EXPECT_EQ(a.page_count(), pin_last ? 4u : 2u) << pin_last;
  }
}

TEST(Atlas, InvalidateMarksEveryRowWithoutLosingPlacements) {
  Atlas a;
  auto placed = a.put(5, 5, solid(5, 5), 0, 0);
  // Cleared so that the dirty state checked below can only come from invalidate.
  a.clear_dirty(0);
  a.resident_layers[1] = 2;
  a.invalidate();
  EXPECT_TRUE(a.page(0).dirty);
  // Every row is marked for upload again and the record of resident layers is dropped, while
  // pixels and placements stay, so nothing has to be rasterised anew.
  EXPECT_EQ(a.page(0).dirty_end, atlas::kPageSide);
  EXPECT_TRUE(a.resident_layers.empty());
  EXPECT_EQ(a.page(0).pixels[size_t(placed->y) * atlas::kPageSide + placed->x], 200);
}

TEST(AtlasDeath, ShortCoverageStops) {
  Atlas a;
  std::vector<uint8_t> short_coverage(3);
  // Three bytes cannot cover 2 * 2 pixels; going on would read past the end. The message is a
  // regular expression, hence the escaped star.
  EXPECT_DEATH(a.put(2, 2, short_coverage, 0, 0), "coverage must hold width \\* height bytes");
}

TEST(Smoothing, InkLevels) {
  struct Case {
    vorn::color::Color c;
    uint8_t ink;
  } cases[] = {{{1, 1, 1, 1}, 4}, {{0, 0, 0, 1}, 0}, {{3, 3, 3, 1}, 4}, {{0.5f, 0.5f, 0.5f, 1}, 2}, {{-1, -1, -1, 1}, 0}};
  // Ink levels run from 0 for black to 4 for white, with mid grey at 2. Components outside 0 to 1
  // are clamped.
  for (const Case& c : cases) EXPECT_EQ(sm::ink_of(c.c), c.ink);
  sm::Smoothing s;
  std::optional<vorn::color::Color> spans[] = {std::nullopt, vorn::color::Color{1, 1, 1, 1}};
  // The first level is the base colour's and one per span follows. A span without a colour takes
  // the base level, which gives 0, 0, 4.
  s.set_inks({0, 0, 0, 1}, spans);
  EXPECT_EQ(s.inks, (std::vector<uint8_t>{0, 0, 4}));
}

// Outline points reach the filler rounded to f32, whatever the optimiser does with the pairs of
// doubles they are held in (GCC 12's basic-block vectorizer once dropped exactly this rounding).
TEST(Smoothing, FlatteningRoundsEveryPointToF32) {
  using sm::Cmd;
  // Values such as 0.1 differ between float and double, so a point that skipped the rounding would
  // fail the exact comparison.
  std::vector<Cmd> cmds = {{Cmd::Move, {{0.1, 0.2}}}, {Cmd::Line, {{10.3, 0.7}}}, {Cmd::Line, {{5.1, 9.9}}},
                           {Cmd::Close, {}}};
  std::vector<Cmd> out = sm::flatten(cmds);
  ASSERT_EQ(out.size(), cmds.size());
  // Stops before the closing command, which has no point.
  for (size_t i = 0; i + 1 < cmds.size(); ++i) {
    EXPECT_EQ(out[i].p[0].x, double(float(cmds[i].p[0].x))) << i;
    EXPECT_EQ(out[i].p[0].y, double(float(cmds[i].p[0].y))) << i;
  }
}

TEST(Smoothing, RectangleDilatesUpAndOutInEitherDirection) {
  using sm::Cmd;
  // A quarter is exact in binary, so rounding cannot blur the corner comparisons.
  const double d = 0.25;
  std::vector<Cmd> forward = {{Cmd::Move, {{0, 0}}}, {Cmd::Line, {{10, 0}}}, {Cmd::Line, {{10, 5}}},
                              {Cmd::Line, {{0, 5}}}, {Cmd::Close, {}}};
  std::vector<Cmd> backward = {{Cmd::Move, {{0, 0}}}, {Cmd::Line, {{0, 5}}}, {Cmd::Line, {{10, 5}}},
                               {Cmd::Line, {{10, 0}}}, {Cmd::Close, {}}};
  // The bottom edge stays at 0, the sides move out by d and the top rises by 2d, from 5 to 5.5.
  // Each old corner becomes two points, which makes eight.
  const double expected[][2] = {{0, 0}, {10, 0}, {10 + d, d}, {10 + d, 5 + d}, {10, 5 + 2 * d}, {0, 5 + 2 * d},
                                {-d, 5 + d}, {-d, d}};
  for (auto cmds : {forward, backward}) {
    // Dilation depends on the winding direction, so orient has to run first; without it one of the
    // two rectangles would not grow outwards.
    sm::orient(cmds);
    std::vector<Cmd> out = sm::dilate(cmds, float(d));
    // Distinct corners in order, from the first point.
    std::vector<sm::Point> corners;
    for (const Cmd& c : out) {
      if (c.kind == Cmd::Close) continue;
      sm::Point p = c.end();
      // Repeated points are dropped, since pieces of zero length would upset the count.
      if (corners.empty() || corners.back().x != p.x || corners.back().y != p.y) corners.push_back(p);
    }
    ASSERT_GE(corners.size(), 8u);
    // The backward rectangle restarts at its last point; find (0, 0) and read from there.
    size_t start = 0;
    while (start < corners.size() && !(corners[start].x == 0 && corners[start].y == 0)) ++start;
    ASSERT_LT(start, corners.size());
    for (size_t i = 0; i < 8; ++i) {
      const sm::Point& p = corners[(start + i) % corners.size()];
      EXPECT_DOUBLE_EQ(p.x, expected[i][0]) << i;
      EXPECT_DOUBLE_EQ(p.y, expected[i][1]) << i;
    }
  }
}

TEST(Hinting, SizesAndMetrics) {
  sm::hint::HintMetrics m{1000, 500, 700, 950, 0};
  // Hinting is refused for a fractional size and for sizes below and above the range; whole sizes
  // from 7 to 18 are accepted here.
  for (double p : {12.5, 19.0, 6.0}) EXPECT_FALSE(sm::hint::autohint(m, p, 0)) << p;
  for (double p : {7.0, 12.0, 18.0}) EXPECT_TRUE(sm::hint::autohint(m, p, 0)) << p;
  // With x-height equal to cap height there is no stretch between the two to scale, so no map is
  // made.
  sm::hint::HintMetrics flat{1000, 700, 700, 950, 0};
  EXPECT_FALSE(sm::hint::autohint(flat, 12, 0));
}

TEST(Hinting, RowsLandOnPixelsAndTheTopStays) {
  // At 12 px: x-height 5.52 px, cap height 8.4 px. Candidate B (6, 8) scores better than A.
  sm::hint::HintMetrics m{1000, 460, 700, 950, 0};
  auto map = sm::hint::autohint(m, 12, 0);
  ASSERT_TRUE(map);
  double s = 12.0 / 1000;
  EXPECT_DOUBLE_EQ(map->apply(0), 0);
  // The x-height of 460 units is 5.52 px at this size and has to land exactly on the row x1, which
  // is a whole pixel.
  EXPECT_NEAR(map->apply(460 * s), map->x1, 1e-12);
  EXPECT_EQ(map->x1, std::round(map->x1));
  // The font's top, 950 units or 11.4 px, maps to itself, so hinting does not make the tallest
  // glyphs grow.
  EXPECT_NEAR(map->apply(950 * s), 950 * s, 1e-9);
  // The map is continuous at every joint.
  for (double y : {map->z0, map->x0, map->m0, map->c0}) EXPECT_NEAR(map->apply(y - 1e-9), map->apply(y + 1e-9), 1e-6);
}

TEST(Hinting, GeistIsMeasuredAsTrueType) {
  auto face = sm::FontFace::open(geist::font(geist::kSans), 0);
  ASSERT_TRUE(face);
  auto m = sm::hint::truetype_metrics(*face, {});
  ASSERT_TRUE(m);
  // Baseline, x-height, cap height and top have to rise in this order for the hint map to have
  // stretches of positive height.
  EXPECT_GT(m->cap_height, m->x_height);
  EXPECT_GT(m->y_max, m->cap_height);
}

TEST(Hinting, AFaceOutlivesTheThreadThatOpenedIt) {
  // The thread's own objects go when it ends (the main thread's before static destruction):
  // a face kept past that must still read outlines and close without touching freed memory.
  std::unique_ptr<sm::FontFace> face;
  // The join guarantees that the opening thread and its thread-local objects are gone before the
  // face is used.
  std::thread([&] { face = sm::FontFace::open(geist::font(geist::kSans), 0); }).join();
  ASSERT_TRUE(face);
  const uint32_t a = face->glyph_for('a');
  // Glyph 0 stands for a missing character, so it would not test a real outline.
  ASSERT_NE(a, 0u);
  EXPECT_TRUE(face->outline(a, 1.0));
  face.reset();
}

TEST(Emission, ASpaceIsRasterisedOnce) {
  TextSystem ts = make_glyph_system();
  SharedLayout l = lay_glyphs(ts, "a a");
  std::vector<atlas::GlyphQuad> quads;
  ts.glyphs_for_layout(*l, 0, 0, false, quads);
  EXPECT_EQ(quads.size(), 2u);  // the space draws nothing
  uint64_t calls = ts.smoothing().rasterize_calls();
  quads.clear();
  ts.glyphs_for_layout(*l, 0, 0, false, quads);
  // The second draw finds both the letter and the empty entry of the space in the atlas.
  EXPECT_EQ(ts.smoothing().rasterize_calls(), calls);
  EXPECT_EQ(quads.size(), 2u);
  EXPECT_TRUE(std::any_of(ts.atlas().glyphs.begin(), ts.atlas().glyphs.end(), [](auto& e) { return !e.second; }));
  TextSystem fresh = make_glyph_system();
  SharedLayout space = lay_glyphs(fresh, " ");
  fresh.glyphs_for_layout(*space, 0, 0, false, quads);
  fresh.glyphs_for_layout(*space, 0, 0, false, quads);
  // A space alone isolates the rule: if its empty result were not remembered, the second draw
  // would rasterise again and the count would be 2.
  EXPECT_EQ(fresh.smoothing().rasterize_calls(), 1u);
}

TEST(Emission, DilationFollowsTheSwitch) {
  TextSystem ts = make_glyph_system();
  SharedLayout l = lay_glyphs(ts, "ab");
  std::vector<atlas::GlyphQuad> quads;
  // White has the highest ink level, so its glyphs are thickened and carry a dilation in their
  // key.
  ts.set_glyph_inks({1, 1, 1, 1}, {});
  ts.glyphs_for_layout(*l, 0, 0, false, quads);
  for (const auto& [key, placed] : ts.atlas().glyphs) EXPECT_NE(key.dilation, 0u);
  ts.smoothing().dilate = false;
  // Old entries keep their dilation in the key, so they are removed before the loop looks at the
  // new ones.
  ts.atlas().glyphs.clear();
  ts.glyphs_for_layout(*l, 0, 0, false, quads);
  for (const auto& [key, placed] : ts.atlas().glyphs) EXPECT_EQ(key.dilation, 0u);
}

TEST(Emission, BandsAndIndices) {
  TextSystem ts = make_glyph_system();
  SharedLayout l = lay_glyphs(ts, "ab\ncd\nef");
  ASSERT_EQ(l->lines().size(), 3u);
  std::vector<atlas::GlyphQuad> quads;
  const auto& middle = l->lines()[1];
  // The band lies one pixel inside the middle line, so neither neighbour may contribute. Its
  // letters are at bytes 3 and 4, after "ab" and the break.
  ts.glyphs_in_band(*l, 0, 0, true, quads, 1, middle.top + 1, middle.bottom - 1);
  ASSERT_EQ(quads.size(), 2u);
  EXPECT_EQ(quads[0].text_index, 3u);
  EXPECT_EQ(quads[1].text_index, 4u);
  quads.clear();
  ts.glyphs_in_band(*l, 0, 0, false, quads, 1, -5, 0);
  EXPECT_EQ(quads.size(), 2u);  // a band at or above the top starts at the first line
  quads.clear();
  ts.glyphs_for_layout(*lay_glyphs(ts, ""), 0, 0, false, quads);
  EXPECT_TRUE(quads.empty());
  // At scale 2 quads are twice as far apart.
  std::vector<atlas::GlyphQuad> one, two;
  SharedLayout ab = lay_glyphs(ts, "ab");
  ts.glyphs_for_layout_scaled(*ab, 0, 0, false, one, 1);
  ts.glyphs_for_layout_scaled(*ab, 0, 0, false, two, 2);
  // Quads sit on whole pixels and start at each bitmap's own left edge, so the distance only
  // roughly doubles.
  EXPECT_NEAR((two[1].x - two[0].x), 2 * (one[1].x - one[0].x), 3);
}

TEST(RunLayout, GraphemesShareOneShapedRun) {
  TextSystem ts = make_glyph_system();
  FontSpec style;
  style.size = 16;
  SharedRun run = ts.run_layout("hello", 42, style, 2);
  // Compares pointers: the same object must come back, not an equal copy.
  EXPECT_EQ(ts.run_layout("hello", 42, style, 2), run) << "a second element reuses the cached run";
  // Five graphemes and a closing entry, which holds the end offset and the total glyph count. A
  // grapheme's glyphs are those from its entry up to the next.
  ASSERT_EQ(run->boundaries.size(), 6u);
  EXPECT_EQ(run->boundaries.back().offset, 5u);
  EXPECT_EQ(run->boundaries.back().glyph, 5u);
  EXPECT_EQ(run->x(0), 0.0f);
  for (size_t i = 1; i < 5; ++i) {
    EXPECT_GT(run->boundaries[i].x, run->boundaries[i - 1].x);
    EXPECT_EQ(run->boundaries[i].x * 64, std::round(run->boundaries[i].x * 64)) << "1/64 px";
  }
  std::vector<atlas::GlyphQuad> quads;
  // The offset is the negative of the grapheme's x in the run, which cancels it so that the "e" is
  // drawn at the origin.
  ts.glyphs_in(*run, 1, -*run->x(1), 0, quads);
  ASSERT_EQ(quads.size(), 1u);
  EXPECT_EQ(quads[0].text_index, 1u);
  EXPECT_NEAR(quads[0].x, 0, 3) << "the grapheme lands at the element's origin";
  quads.clear();
  ts.glyphs_in(*run, 5, 0, 0, quads);  // the closing entry
  EXPECT_TRUE(quads.empty());
}

TEST(RunLayout, CombiningSequencesAndLigatures) {
  TextSystem ts = make_glyph_system();
  FontSpec style;
  SharedRun accent = ts.run_layout("e\xCC\x81x", 1, style, 1);  // e + combining acute, x
  // The text has 4 bytes: "e", two for the accent, and "x". Its boundaries are therefore 0, 3 and
  // the end.
  ASSERT_EQ(accent->boundaries.size(), 3u);
  EXPECT_EQ(accent->boundaries[1].offset, 3u);
  std::vector<atlas::GlyphQuad> quads;
  ts.glyphs_in(*accent, 1, 0, 0, quads);
  EXPECT_TRUE(quads.empty()) << "byte 1 is inside the first grapheme";
  EXPECT_GE(accent->boundaries[1].glyph, 1u);

  // Where a cluster spans two graphemes (a ligature), the second takes the first one's x.
  SharedRun fi = ts.run_layout("fi", 2, style, 1);
  const auto& layout = *fi->layout;
  // Whether "f" and "i" join is up to the font, so the checks apply only when they share one
  // cluster.
  if (layout.clusters().size() == 1) {
    EXPECT_EQ(fi->boundaries[1].x, fi->boundaries[0].x);
    // The second grapheme starts at the closing glyph index, so it has no glyphs of its own and
    // the ligature is drawn once, by the first.
    EXPECT_EQ(fi->boundaries[1].glyph, fi->boundaries[2].glyph);
  }
}

namespace {
// Floats are compared exactly on purpose: a cached draw has to repeat the uncached one, not come
// close to it.
bool same_quads(const std::vector<atlas::GlyphQuad>& a, const std::vector<atlas::GlyphQuad>& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (a[i].x != b[i].x || a[i].y != b[i].y || a[i].w != b[i].w || a[i].u != b[i].u || a[i].v != b[i].v ||
        a[i].text_index != b[i].text_index)
      return false;
  }
  return true;
}
}  // namespace

TEST(GlyphCache, CachedDrawsMatchUncachedAndSkipEmission) {
  TextSystem ts = make_glyph_system();
  SharedLayout l = lay_glyphs(ts, "The quick brown fox\njumps over the lazy dog", 120);
  ts.begin_frame_pinned(0);
  std::vector<atlas::GlyphQuad> plain, cached, again;
  // An infinite band takes in all lines, so this uncached draw serves as the reference for both
  // cached ones.
  ts.glyphs_in_band(*l, 3.25f, 7.5f, true, plain, 1, -INFINITY, INFINITY);
  ts.glyphs_in_band_cached(l, 3.25f, 7.5f, true, cached, 1, -INFINITY, INFINITY);
  EXPECT_TRUE(same_quads(plain, cached));
  uint64_t calls = ts.smoothing().rasterize_calls();
  ts.begin_frame_pinned(0);
  ts.glyphs_in_band_cached(l, 3.25f, 7.5f, true, again, 1, -INFINITY, INFINITY);
  EXPECT_TRUE(same_quads(plain, again));
  EXPECT_EQ(ts.smoothing().rasterize_calls(), calls);
  // Both cached draws use the same layout and inks, so they share one entry.
  EXPECT_EQ(ts.glyph_cache().map.size(), 1u);
}

TEST(GlyphCache, SecondScaleInOneFrameGoesUncachedAndInksMakeASecondEntry) {
  TextSystem ts = make_glyph_system();
  SharedLayout l = lay_glyphs(ts, "hello");
  ts.begin_frame_pinned(0);
  std::vector<atlas::GlyphQuad> out;
  ts.glyphs_in_band_cached(l, 0, 0, false, out, 1, -INFINITY, INFINITY);
  // The entry was already used at scale 1 in this frame, so it is kept and this draw goes around
  // the cache. Resetting it would make two scales in one frame throw each other's work away.
  ts.glyphs_in_band_cached(l, 0, 0, false, out, 2, -INFINITY, INFINITY);
  ASSERT_EQ(ts.glyph_cache().map.size(), 1u);
  EXPECT_EQ(ts.glyph_cache().map.begin()->second.scale, 1.0f);
  // The inks are part of the key because they change the glyph bitmaps.
  ts.set_glyph_inks({1, 1, 1, 1}, {});
  ts.glyphs_in_band_cached(l, 0, 0, false, out, 1, -INFINITY, INFINITY);
  EXPECT_EQ(ts.glyph_cache().map.size(), 2u);
  // Two frames later the mismatching scale resets the entry instead.
  ts.begin_frame_pinned(0);
  ts.begin_frame_pinned(0);
  ts.glyphs_in_band_cached(l, 0, 0, false, out, 2, -INFINITY, INFINITY);
  bool found_scale_two = false;
  // Two entries exist and only the one for the white inks, still set, was reset, so both are
  // searched.
  for (const auto& [k, e] : ts.glyph_cache().map) found_scale_two |= e.scale == 2;
  EXPECT_TRUE(found_scale_two);
}

TEST(GlyphCache, AtlasGenerationResetsPlacements) {
  TextSystem ts = make_glyph_system();
  SharedLayout l = lay_glyphs(ts, "hello");
  ts.begin_frame_pinned(0);
  std::vector<atlas::GlyphQuad> first, second;
  ts.glyphs_in_band_cached(l, 0, 0, false, first, 1, -INFINITY, INFINITY);
  // Fill the primary page, let it go cold, and force it to be emptied.
  std::vector<uint8_t> big(size_t(2046) * 2046, 9);
  // A glyph this large needs a page to itself, so it cannot go beside the letters already placed.
  ts.atlas().put(2046, 2046, big, 0, 0);
  ts.begin_frame_pinned(0);
  ts.begin_frame_pinned(0);
  ts.begin_frame_pinned(0);
  // Read after the frame starts, so the rise is measured across the put alone.
  uint64_t generation = ts.atlas().generation();
  ts.atlas().put(2046, 2046, big, 0, 0);
  ASSERT_GT(ts.atlas().generation(), generation);
  // The cached quads still hold atlas positions from before. The entry has to notice the new
  // generation and place its glyphs again, or it would draw from the wrong pixels.
  ts.glyphs_in_band_cached(l, 0, 0, false, second, 1, -INFINITY, INFINITY);
  std::vector<atlas::GlyphQuad> fresh;
  ts.glyphs_in_band(*l, 0, 0, false, fresh, 1, -INFINITY, INFINITY);
  EXPECT_TRUE(same_quads(second, fresh));
  EXPECT_FALSE(same_quads(first, second)) << "the glyphs were placed anew";
}

TEST(GlyphCache, FrameStartRetiresDroppedLayoutsAndTrimsByCount) {
  glyph_cache::GlyphCache cache;
  auto layout = std::make_shared<sys::paragraph::Layout>();
  for (uint64_t i = 0; i < 4097; ++i) {
    glyph_cache::Entry e;
    // The entry does not keep the layout alive, which the reset further down relies on.
    e.layout = layout;
    e.last = i;
    cache.map.emplace(glyph_cache::Key{1, i, 0}, std::move(e));
  }
  cache.begin_frame();
  // 4097 entries are too many, so the 1025 with the lowest last are dropped at once. Trimming well
  // below the limit avoids doing it again every frame.
  EXPECT_EQ(cache.map.size(), 3072u);
  EXPECT_FALSE(cache.map.contains(glyph_cache::Key{1, 0, 0})) << "oldest first";
  // Drops the only owner, so all remaining entries now refer to a layout that is gone.
  layout.reset();
  cache.begin_frame();
  EXPECT_TRUE(cache.map.empty());
  EXPECT_TRUE(cache.spare.has_value());
  cache.begin_frame();
  // The spare from the retired entries lasts for one frame; a frame start that retires nothing
  // lets it go.
  EXPECT_FALSE(cache.spare.has_value());
}

TEST(Emission, ColourGlyphsBecomeImagesOncePerSize) {
  const std::string path = "/usr/share/fonts/truetype/noto/NotoColorEmoji.ttf";
  auto data = sys::font_collection::read_whole_file(path);
  if (!data) GTEST_SKIP() << "no colour emoji font installed";
  auto face_for_lookup = sm::FontFace::open(data, 0);
  ASSERT_TRUE(face_for_lookup);
  uint32_t smile = face_for_lookup->glyph_for(0x1F600);
  ASSERT_NE(smile, 0u);
  TextSystem ts = make_glyph_system();
  glyph_emit::Face face;
  face.data = data;
  // A new id keeps this face's glyph keys apart from those of other fonts.
  face.font = sys::font_collection::next_blob_id();
  face.size = 32;
  std::vector<atlas::GlyphQuad> quads;
  auto first = ts.push_glyph(face, {}, smile, 1, 10.3f, 40, 0, quads);
  // The fractions 0.3 and 0.7 would give an outline glyph different phases. Colour glyphs ignore
  // them, so both draws share one image.
  auto second = ts.push_glyph(face, {}, smile, 1, 50.7f, 40, 0, quads);
  EXPECT_EQ(first.kind, glyph_emit::Emitted::Other);
  EXPECT_EQ(second.kind, glyph_emit::Emitted::Other);
  ASSERT_EQ(quads.size(), 2u);
  EXPECT_EQ(quads[0].color, 1u);
  EXPECT_EQ(quads[1].color, 1u);
  EXPECT_EQ(ts.color_glyph_images().size(), 1u) << "keyed without phases";
  EXPECT_NEAR(quads[0].w, 32, 8);
  // A colour glyph has an image of its own, so its texture coordinates start at 0 rather than at a
  // place in the atlas.
  EXPECT_EQ(quads[0].u, 0);
  EXPECT_EQ(ts.smoothing().rasterize_calls(), 0u);
}
