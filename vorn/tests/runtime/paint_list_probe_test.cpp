// The paint-list probe's reader and line writers.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "vorn/src/el/text_spec/text_spec.h"
#include "vorn/tools/paint-list-probe/document.h"
#include "vorn/tools/paint-list-probe/lines.h"
#include "vorn/tools/paint-list-probe/run.h"
#include "vorn/tests/render/png_read.h"

namespace vorn::tools::paint_list_probe {
namespace {

// Syntax errors from the parser and content errors from read_document both end up as one plain
// string, so tests can compare either kind directly.
std::expected<Document, std::string> read(const std::string& text) {
  auto json = json::parse_strict(text);
  if (!json) return std::unexpected(json.error().message);
  return read_document(*json);
}

// Wraps a root element in a valid window, so that a refusal can only come from the root text
// passed in.
std::string with_root(const std::string& root) {
  return R"({"width":100,"height":50,"scale":2,"root":)" + root + "}";
}

// The document sets many paint keys at once, so one unknown or misread key makes the whole read
// fail; the checks after it sample where the values land in the element tree.
TEST(PaintListProbe, ReadsTheWindowTheStateAndEveryPaintKey) {
  auto doc = read(R"({"width":120,"height":80,"scale":2,"dark":true,"srgb_blend":true,
    "state":{"pointer":[3,4],"hovered":"a","pressed":"a","focused":"a/t","focus_visible":true},
    "root":{"key":"a","style":{"width":"100px","display":"flex"},"paint":{
      "fill":"#ff000080","border_width":1.5,"border_color":"#000000","border_bottom_color":"#ffffff",
      "border_dash":[4,2],"radius":[1,2,3,4],"continuous":true,"opacity":0.5,"scale":0.9,"origin":[0.5,1],
      "rotation":0.25,"blur":2,"clip_rounded":6,"hover_color":"#00ff00","press_color":"#0000ff",
      "effect":{"amount":4,"params":[1,2,3,4],"flag":true},"focusable":true,"on_press":true,"help":"Hi"},
      "children":[{"key":"t","text":"Go","paint":{"text_color":"#ffffff","font_size":20}}]}})");
  ASSERT_TRUE(doc) << doc.error();
  EXPECT_EQ(doc->width, 120);
  EXPECT_TRUE(doc->dark && doc->srgb_blend);
  EXPECT_EQ(doc->state.pointer, (std::array<float, 2>{3, 4}));
  EXPECT_EQ(doc->state.focused, "a/t");
  EXPECT_TRUE(doc->state.focus_visible);
  const el::El& root = doc->root;
  EXPECT_EQ(root.key_, "a");
  EXPECT_EQ(root.visual.fill.r, 1.0f);
  // Alpha is linear: hex 80 is 128, giving 128 / 255, or about 0.502, without the sRGB curve that
  // colour channels go through.
  EXPECT_NEAR(root.visual.fill.a, 128 / 255.0f, 1e-6);
  EXPECT_EQ(root.visual.radii, (std::array<float, 4>{1, 2, 3, 4}));
  EXPECT_EQ(root.visual.bytes[0], 1);
  EXPECT_EQ(root.visual.cold->clip_radius, 6);
  EXPECT_EQ(root.visual.cold->border_dash, (std::array<float, 2>{4, 2}));
  EXPECT_EQ(root.visual.cold->effect->params, (std::array<float, 4>{1, 2, 3, 4}));
  EXPECT_TRUE(root.handlers->press);
  EXPECT_EQ(root.help_, "Hi");
  ASSERT_EQ(root.children_.size(), 1u);
  EXPECT_EQ(root.children_[0].text->content, "Go");
  EXPECT_EQ(root.children_[0].text->font.size, 20);
  // Style lengths are kept in points, so "100px" stays 100 although the document's scale is 2.
  EXPECT_EQ(root.style.to_style().width, vorn_layout::style::Dim::points(100));
}

TEST(PaintListProbe, RefusesUnknownKeysAndBadValuesByName) {
  // Messages name the offending key, with its parent for nested ones, as in "effect.size". Limits
  // also apply to combined values: a width of 3000 is allowed alone, but at scale 4 it makes 12000
  // device pixels, over the 8192 limit.
  struct Case {
    std::string input, message;
  } cases[] = {
      {R"({"width":100,"height":50,"root":{},"extra":1})", "unknown key \"extra\""},
      {R"({"width":100,"root":{}})", "the document needs \"width\", \"height\" and \"root\""},
      {R"({"width":0,"height":50,"root":{}})", "\"width\" must be a number from 1 to 8192"},
      {R"({"width":3000,"height":50,"scale":4,"root":{}})", "the window must be at most 8192 device pixels a side"},
      {with_root(R"({"paint":{"glow":1}})"), "unknown paint key \"glow\""},
      {with_root(R"({"paint":{"fill":"red"}})"), "\"fill\" must be a colour \"#rrggbb\" or \"#rrggbbaa\""},
      {with_root(R"({"paint":{"fill":"#12345g"}})"), "\"fill\" must be a colour \"#rrggbb\" or \"#rrggbbaa\""},
      {with_root(R"({"paint":{"radius":[1,2]}})"), "\"radius\" must be an array of 4 numbers from 0 to 1000000"},
      {with_root(R"({"paint":{"opacity":1.5}})"), "\"opacity\" must be a number from 0 to 1"},
      {with_root(R"({"paint":{"font_size":12}})"), "\"font_size\" needs \"text\""},
      {with_root(R"({"paint":{"effect":{"size":1}}})"), "unknown key \"effect.size\""},
      {with_root(R"({"style":{"width":"wide"}})"), ""},  // the layout probe's own message
      {with_root(R"({"colour":1})"), "unknown element key \"colour\""},
      {with_root(R"({"text":3})"), "\"text\" must be a string"},
      {R"({"width":100,"height":50,"state":{"hover":"a"},"root":{}})", "unknown key \"state.hover\""},
  };
  for (const Case& c : cases) {
    auto doc = read(c.input);
    ASSERT_FALSE(doc) << c.input;
    // An empty expected message means only the refusal itself is checked, so wording owned by
    // another reader can change without failing here.
    if (!c.message.empty()) {
      EXPECT_EQ(doc.error(), c.message) << c.input;
    }
  }
}

TEST(PaintListProbe, ColoursLeaveTheSrgbCurve) {
  EXPECT_EQ(read_color("#000000"), (color::Color{0, 0, 0, 1}));
  EXPECT_EQ(read_color("#FFFFFF00"), (color::Color{1, 1, 1, 0}));
  // 128 / 255 is about 0.50196, and ((0.50196 + 0.055) / 1.055) ^ 2.4 gives about 0.21586.
  EXPECT_NEAR(read_color("#808080")->r, 0.2158605f, 1e-6);
  // In turn: empty, three digits, no leading "#", seven digits, and letters that are not
  // hexadecimal.
  for (const char* bad : {"", "#fff", "ffffff", "#fffffff", "#ggffff"}) EXPECT_FALSE(read_color(bad)) << bad;
}

TEST(PaintListProbe, LinesUseShortestFloatsInTheRenderProbesOrder) {
  // Fields left unset show their defaults in the line, which is where the clip of plus and minus
  // 1000000 comes from.
  render::Instance r;
  r.rect = {1.5f, 0.1f, 100, 20};
  // Negative zero must print as plain 0, and 0.2f as 0.2 rather than the longer decimal expansion
  // of the stored float.
  r.fill = {0.2f, 0, -0.0f, 1};
  r.params = {0, 4, 0, 1};
  // The largest 32-bit value shows that fade words are written as integers; a float could not hold
  // 4294967295 exactly.
  r.fade = {1, 2, 3, 4294967295u};
  EXPECT_EQ(record_line(r),
            R"({"rect":[1.5,0.1,100,20],"radii":[0,0,0,0],"fill":[0.2,0,0,1],"border":[0,0,0,0],"params":[0,4,0,1],)"
            R"("uv":[0,0,0,0],"clip":[-1000000,-1000000,1000000,1000000],"fade":[1,2,3,4294967295]})");
  EXPECT_EQ(frame_line(1, 0.25f, 3, 0), R"({"frame":1,"time":0.25,"records":3,"surfaces":0})");
  // Quotes inside a path are escaped to keep the line valid JSON, and the on-screen flag is
  // written as 1, not true.
  EXPECT_EQ(box_line("a/\"b\"", {0, 1, 2, 3}, 0.95f, true), R"({"path":"a/\"b\"","screen":[0,1,2,3],"scale":0.95,"on_screen":1})");
  EXPECT_EQ(hit_line("a", {0, 1, 2.5f, 3}), R"({"hit":"a","rect":[0,1,2.5,3]})");
}

// Every fixture's last frame, drawn, is its committed picture within one 8-bit step. (The
// records themselves are compared byte for byte by the probe's CTest goldens.)
TEST(PaintListProbe, FixturesDrawTheirGoldenPictures) {
  const std::string dir = VORN_SOURCE_DIR "/vorn/tools/paint-list-probe/";
  for (const char* name : {"buttons", "scaled-card", "rotated-card", "translucent-text", "layered-card"}) {
    std::ifstream in(dir + "fixtures/" + name + ".json");
    std::stringstream text;
    text << in.rdbuf();
    auto doc = read(text.str());
    // A failed ASSERT leaves the whole test, so fixtures later in the list are not compared in
    // that run.
    ASSERT_TRUE(doc) << name << ": " << doc.error();
    // The device size is worked out before the document is moved into run below; reading it from
    // doc afterwards would not be reliable.
    const auto width = uint32_t(std::lround(doc->width * doc->scale));
    const auto height = uint32_t(std::lround(doc->height * doc->scale));
    Output out = run(std::move(*doc), {0});
    const auto pixels = draw(*out.runtime, width, height);
    const auto golden = render::golden::read_png(dir + "goldens/" + name + ".png");
    ASSERT_TRUE(golden) << name;
    ASSERT_EQ(golden->width, width) << name;
    // The loop below indexes both buffers with one counter, so their sizes must match first.
    // Together with the equal width, this also pins the height.
    ASSERT_EQ(golden->pixels.size(), pixels.size()) << name;
    // Holds the largest difference found in any single channel, so one bad pixel fails the fixture
    // however many others match.
    int worst = 0;
    for (size_t i = 0; i < pixels.size(); ++i) worst = std::max(worst, std::abs(int(pixels[i]) - int(golden->pixels[i])));
#if defined(__SANITIZE_ADDRESS__)
    // The sanitizer build (-O1) rasterises a few glyph-edge pixels differently from the optimised
    // build that made the pictures; it still draws every fixture, and the optimised build
    // compares them.
    (void)worst;
#else
    EXPECT_LE(worst, 1) << name;
#endif
  }
}

// A half-transparent card is composited as one layer: where its red chip covers its blue fill
// only the chip shows through, half over the white page (green and blue stay equal), instead of
// the chip blended over the already faded card.
TEST(PaintListProbe, ATranslucentCardIsDrawnThroughItsLayer) {
  const std::string dir = VORN_SOURCE_DIR "/vorn/tools/paint-list-probe/";
  std::ifstream in(dir + "fixtures/layered-card.json");
  std::stringstream text;
  text << in.rdbuf();
  auto doc = read(text.str());
  ASSERT_TRUE(doc) << doc.error();
  Output out = run(std::move(*doc), {0});
  // The size is written out here instead of computed from the document, so it must stay equal to
  // the fixture's device size; the 340 in the lookup below is the same row width.
  const auto pixels = draw(*out.runtime, 340, 200);
  // Pixels are stored row by row, four bytes each, so (120, 100) starts at byte (100 * 340 + 120)
  // * 4 = 136480. The pointer refers into pixels and is valid only while that buffer lives.
  const auto at = [&](size_t x, size_t y) { return &pixels[(y * 340 + x) * 4]; };
  const uint8_t* chip = at(120, 100);  // the chip's middle
  EXPECT_GT(int(chip[0]), 200);
  // Any of the card's blue showing through the chip would lift blue above green, so near equality
  // shows that only white lies behind it.
  EXPECT_NEAR(int(chip[1]), int(chip[2]), 1);
  // A fainter red would let more white through and raise green, so an upper bound on green is a
  // lower bound on the chip's strength.
  EXPECT_LT(int(chip[1]), 230) << "the chip shows at half strength, not a quarter";
  const uint8_t* card = at(60, 100);  // the card's fill left of the chip
  // Blue well above green shows that the card's own fill was drawn here, which the chip checks
  // alone would not prove.
  EXPECT_GT(int(card[2]) - int(card[1]), 40);
}

}  // namespace
}  // namespace vorn::tools::paint_list_probe
