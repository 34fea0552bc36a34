// The paint-list probe's reader and line writers.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <fmt/format.h>

#include "base/src/source_dir.h"
#include "vorn/src/view/el/input_spec.h"
#include "vorn/src/view/el/shape.h"
#include "vorn/src/view/text_spec/text_spec.h"
#include "vorn/src/core/pixels/pixels.h"
#include "vorn/tools/paint-list-probe/document.h"
#include "vorn/tools/paint-list-probe/lines.h"
#include "vorn/tools/paint-list-probe/run.h"
#include "vorn/tests/engine/runtime/paint_list_probe_read.h"
#include "vorn/tests/render/renderer/png_read.h"

namespace vorn::tools::paint_list_probe {
namespace {

using testing::read;

std::string with_root(const std::string& root) {
  return R"({"width":100,"height":50,"scale":2,"root":)" + root + "}";
}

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
  EXPECT_NEAR(root.visual.fill.a, 128 / 255.0f, 1e-6);
  EXPECT_EQ(root.visual.radii, (std::array<float, 4>{1, 2, 3, 4}));
  EXPECT_EQ(root.visual.marks.continuous, 1);
  EXPECT_EQ(root.visual.cold->clip_radius, 6);
  EXPECT_EQ(root.visual.cold->border_dash, (std::array<float, 2>{4, 2}));
  EXPECT_EQ(root.visual.cold->effect->params, (std::array<float, 4>{1, 2, 3, 4}));
  EXPECT_TRUE(root.handlers->press);
  EXPECT_EQ(root.rare->help_, "Hi");
  ASSERT_EQ(root.children_.size(), 1u);
  EXPECT_EQ(root.children_[0].text->content, "Go");
  EXPECT_EQ(root.children_[0].text->font.size, 20);
  EXPECT_EQ(root.style.to_style().width, vorn_layout::style::Dim::points(100));
}

TEST(PaintListProbe, RefusesUnknownKeysAndBadValuesByName) {
  struct Case {
    std::string input, message;
  } cases[] = {
      {R"({"width":100,"height":50,"root":{},"extra":1})", "unknown key \"extra\""},
      {R"({"width":100,"root":{}})", "the document needs \"width\", \"height\" and \"root\""},
      {R"({"width":0,"height":50,"root":{}})", "\"width\" must be a number from 1 to 8192"},
      {R"({"width":3000,"height":50,"scale":4,"root":{}})", "the window must be at most 8192 device pixels a side"},
      {with_root(R"({"paint":{"glow":1}})"), "unknown key \"paint.glow\""},
      {with_root(R"({"paint":{"fill":"red"}})"), "\"fill\" must be a colour \"#rrggbb\" or \"#rrggbbaa\""},
      {with_root(R"({"paint":{"fill":"#12345g"}})"), "\"fill\" must be a colour \"#rrggbb\" or \"#rrggbbaa\""},
      {with_root(R"({"paint":{"radius":[1,2]}})"), "\"radius\" must be an array of 4 numbers from 0 to 1000000"},
      {with_root(R"({"paint":{"opacity":1.5}})"), "\"opacity\" must be a number from 0 to 1"},
      {with_root(R"({"paint":{"font_size":12}})"), "\"font_size\" needs \"text\""},
      {with_root(R"({"paint":{"effect":{"size":1}}})"), "unknown key \"effect.size\""},
      {with_root(R"({"style":{"width":"wide"}})"), ""},  // the layout probe's own message
      {with_root(R"({"colour":1})"), "unknown key \"colour\""},
      {with_root(R"({"text":3})"), "\"text\" must be a string"},
      {R"({"width":100,"height":50,"state":{"hover":"a"},"root":{}})", "unknown key \"state.hover\""},
      // Content keys.
      {with_root(R"({"paint":{"image":{"path":"no-such.png"}}})"), "cannot read the PNG \"no-such.png\": "},
      {with_root(std::string(R"({"paint":{"image":{"path":")") + vorn::source_dir() + R"(/CMakeLists.txt"}}})"), "cannot read the PNG "},
      {with_root(R"({"paint":{"image":{"fit":"cover"}}})"), "\"image\" needs \"path\""},
      {with_root(std::string(R"({"paint":{"image":{"path":")") + vorn::source_dir() + R"(/vorn/tools/paint-list-probe/fixtures/bands.png","fit":"stretch"}}})"),
       "\"image.fit\" must be one of \"contain\" \"cover\" \"fill\""},
      {with_root(R"({"paint":{"icon":{"size":16}}})"), "\"icon\" needs \"svg\""},
      {with_root(R"({"paint":{"icon":{"svg":"<path/>","colour":"#000000"}}})"), "unknown key \"icon.colour\""},
      {with_root(R"({"paint":{"shape":[{"op":"fill","points":[[0,0],[1,1]]}]}})"),
       "\"shape.points\" must be an array of at least 3 points [x, y]"},
      {with_root(R"({"paint":{"shape":[{"op":"fill","points":[[0,0],[1,1],[2,0]],"round":true}]}})"),
       "a \"shape\" fill takes no \"round\""},
      {with_root(R"({"paint":{"shape":[{"op":"curve","points":[[0,0],[1,1]]}]}})"),
       "\"shape.op\" must be one of \"fill\" \"stroke\""},
      {with_root(R"({"paint":{"draw_progress":1.5}})"), "\"draw_progress\" must be a number from 0 to 1"},
      {with_root(R"({"paint":{"blocks":[{"kind":"bullet"}]}})"), "\"blocks\" needs \"text\" or \"input\""},
      {with_root(R"({"text":"ab","paint":{"blocks":[{"kind":"bullet","level":4}]}})"),
       "\"blocks.level\" must be a whole number from 0 to 3"},
      {with_root(R"({"text":"ab","paint":{"highlights":[{"start":0,"end":3}]}})"),
       "\"highlights.end\" must be a whole number from 0 to the text's 2 bytes"},
      {with_root(R"({"text":"ab","paint":{"strikes":[{"start":2,"end":1}]}})"),
       "a \"strikes\" entry must not end before it starts"},
      {with_root(R"({"text":"ab","paint":{"chips":[{"start":0}]}})"),
       "every \"chips\" entry needs \"start\" and \"end\""},
      {with_root(R"({"text":"ab","paint":{"placeholder":{"text":"x"}}})"), "\"placeholder\" needs \"input\""},
      {with_root(R"({"text":"ab","input":{}})"), "an element has \"text\" or \"input\", not both"},
      {with_root(R"({"input":{"text":"ab","caret":3}})"),
       "\"input.caret\" must be a whole number from 0 to the text's 2 bytes"},
      {with_root(R"({"input":{"multiline":true}})"), "unknown key \"input.multiline\""},
  };
  for (const Case& c : cases) {
    auto doc = read(c.input);
    ASSERT_FALSE(doc) << c.input;
    // A message ending in a space is the start of one that goes on with the system's reason.
    if (c.message.ends_with(' ')) {
      EXPECT_TRUE(doc.error().starts_with(c.message)) << doc.error();
    } else if (!c.message.empty()) {
      EXPECT_EQ(doc.error(), c.message) << c.input;
    }
  }
}

TEST(PaintListProbe, ReadsEveryContentKey) {
  auto doc = read(with_root(std::string(R"({"key":"r","children":[
    {"key":"pic","paint":{"image":{"path":")") + vorn::source_dir() + R"(/vorn/tools/paint-list-probe/fixtures/bands.png",
      "fit":"contain","align":["start","end"]}}},
    {"key":"ic","paint":{"icon":{"svg":"<path d=\"M0 0H4V4Z\"/>","size":16,"color":"#ff0000","turn":0.5}}},
    {"paint":{"draw_progress":0.25,"shape":[{"op":"fill","points":[[0,0],[4,0],[0,4]],"color":"#00ff00"},
      {"op":"stroke","points":[[0,0],[4,4]],"width":2,"closed":true,"round":true}]}},
    {"key":"t","text":"one\ntwo three","paint":{"blocks":[{"kind":"numbered"},{"kind":"bullet","level":2}],
      "highlights":[{"start":0,"end":3,"color":"#ffff00","text_color":"#000000","ring":{"color":"#0000ff","width":2},"margin":1}],
      "strikes":[{"start":4,"end":7}],"chips":[{"start":8,"end":13,"color":"#cccccc","icon":{"svg":"<path/>"}}]}},
    {"key":"in","input":{"text":"secret","caret":2,"focused":true,"secure":true,"single_line":true},
      "paint":{"placeholder":{"text":"Password","color":"#888888"}}}]})"));
  ASSERT_TRUE(doc) << doc.error();
  const auto& kids = doc->root.children_;
  ASSERT_EQ(kids.size(), 5u);

  const auto& pic = *kids[0].visual.cold;
  ASSERT_TRUE(pic.image && pic.image->pixels);
  EXPECT_EQ(pic.image->pixels->size(), (std::pair<uint32_t, uint32_t>{24, 12}));
  EXPECT_EQ(pic.image_fit, std::optional<bool>(false));
  EXPECT_EQ(pic.image_align, (std::array<uint8_t, 2>{0, 2}));

  const auto& ic = *kids[1].visual.cold;
  ASSERT_NE(ic.icon, nullptr);
  EXPECT_STREQ(ic.icon->svg_body, "<path d=\"M0 0H4V4Z\"/>");
  EXPECT_EQ(ic.icon->design_size, 16);
  EXPECT_EQ(ic.icon_color, (color::Color{1, 0, 0, 1}));
  EXPECT_EQ(ic.icon_turn, 0.5f);

  const auto& drawing = *kids[2].visual.cold->shape;
  ASSERT_EQ(drawing.ops.size(), 2u);
  EXPECT_EQ(std::get<shape::Fill>(drawing.ops[0]).points.size(), 3u);
  const auto& stroke = std::get<shape::Stroke>(drawing.ops[1]);
  EXPECT_TRUE(stroke.closed && stroke.round);
  EXPECT_EQ(stroke.width, 2);
  // Draw progress is kept by key path: an element without a key is known by its place.
  EXPECT_EQ(doc->content.draw_progress, (std::vector<std::pair<std::string, float>>{{"r/#2", 0.25f}}));

  const auto& t = *kids[3].text;
  ASSERT_EQ(t.rare->blocks.size(), 2u);
  EXPECT_EQ(t.rare->blocks[1], (edit::model::Block{edit::model::Bullet, 2}));
  ASSERT_EQ(t.rare->highlights.size(), 1u);
  EXPECT_EQ(t.rare->highlights[0].ring->second, 2);
  EXPECT_EQ(t.rare->highlights[0].text_color, (color::Color{0, 0, 0, 1}));
  ASSERT_EQ(t.rare->strikes.size(), 1u);
  EXPECT_FALSE(t.rare->strikes[0].color);
  ASSERT_EQ(t.rare->pills.size(), 1u);
  ASSERT_NE(t.rare->pills[0].icon, nullptr);
  EXPECT_EQ(t.rare->pills[0].end, 13u);

  const el::El& in = kids[4];
  ASSERT_TRUE(in.rare->input && in.text);
  EXPECT_EQ(in.rare->input->edit.text(), "secret");
  EXPECT_TRUE(in.rare->input->edit.secure() && in.rare->input->edit.focused);
  EXPECT_EQ(in.rare->input->edit.range(), (std::pair<uint64_t, uint64_t>{2, 2}));
  EXPECT_EQ(in.rare->input->flags[1], 1);  // single line
  EXPECT_EQ(in.rare->input->placeholder, "Password");
  EXPECT_NE(in.text->content, "secret");  // concealed
}

TEST(PaintListProbe, ColoursLeaveTheSrgbCurve) {
  EXPECT_EQ(read_color("#000000"), (color::Color{0, 0, 0, 1}));
  EXPECT_EQ(read_color("#FFFFFF00"), (color::Color{1, 1, 1, 0}));
  EXPECT_NEAR(read_color("#808080")->r, 0.2158605f, 1e-6);
  for (const char* bad : {"", "#fff", "ffffff", "#fffffff", "#ggffff"}) EXPECT_FALSE(read_color(bad)) << bad;
}

TEST(PaintListProbe, LinesUseShortestFloatsInTheRenderProbesOrder) {
  render::Instance r;
  r.rect = {1.5f, 0.1f, 100, 20};
  r.fill = {0.2f, 0, -0.0f, 1};
  r.params = {0, 4, 0, 1};
  r.fade = {1, 2, 3, 4294967295u};
  EXPECT_EQ(record_line(r),
            R"({"rect":[1.5,0.1,100,20],"radii":[0,0,0,0],"fill":[0.2,0,0,1],"border":[0,0,0,0],"params":[0,4,0,1],)"
            R"("uv":[0,0,0,0],"clip":[-1000000,-1000000,1000000,1000000],"fade":[1,2,3,4294967295]})");
  EXPECT_EQ(frame_line(1, 0.25f, 3, 0), R"({"frame":1,"time":0.25,"records":3,"surfaces":0})");
  EXPECT_EQ(box_line("a/\"b\"", {0, 1, 2, 3}, 0.95f, true), R"({"path":"a/\"b\"","screen":[0,1,2,3],"scale":0.95,"on_screen":1})");
  EXPECT_EQ(hit_line("a", {0, 1, 2.5f, 3}), R"({"hit":"a","rect":[0,1,2.5,3]})");

  motion_gate::check::paint::Paint p;
  p.fill = {0.5f, 0, 0.5f, 1};
  p.shadow_blur = 18;
  p.radius = 0.1f;
  p.z = 3;
  p.marks = 5;
  p.at_once = 256;
  EXPECT_EQ(paint_line("a/b", false, p),
            R"({"path":"a/b","exiting":false,"image":null,"fill":[0.5,0,0.5,1],"border":[0,0,0,0],)"
            R"("text-color":[0,0,0,0],"shadow":[0,0,0,0],"gradient":[0,0,0,0],"outline":[0,0,0,0],)"
            R"("gradient-end":[0,0,0,0],"overlays":[0,0],"effect":null,"radius":0.1,"border-width":0,"blur":0,)"
            R"("backdrop-blur":0,"shadow-blur":18,"z-order":3,"flags":5,"at-once":256,"mode":0})");
  p.image = std::pair<uint64_t, uint64_t>{7, 2};
  p.effect = std::array<float, 4>{1, 2, 3, 4.5f};
  const std::string line = paint_line("x", true, p);
  EXPECT_NE(line.find(R"("exiting":true,"image":[7,2],)"), std::string::npos) << line;
  EXPECT_NE(line.find(R"("effect":[1,2,3,4.5],)"), std::string::npos) << line;
}

// The frame's caret reaches the content painter: a focused input draws it as its last record,
// whole pixels wide at rest; an input that is not focused draws none.
TEST(PaintListProbe, AFocusedInputsFrameEndsWithItsCaret) {
  for (const bool focused : {true, false}) {
    auto doc = read(with_root(std::string(R"({"key":"in","style":{"width":"80px","height":"20px"},"input":{"text":"abc","caret":1,"focused":)") +
                              (focused ? "true" : "false") + "}}"));
    ASSERT_TRUE(doc) << doc.error();
    Output out = run(std::move(*doc), {0});
    const auto& records = out.runtime->output.instances;
    ASSERT_FALSE(records.empty());
    const render::Instance& last = records.back();
    const bool caret = last.params[1] == 0 && last.rect[2] == 3;  // 1.5 points at scale 2
    EXPECT_EQ(caret, focused);
    if (focused) {
      EXPECT_EQ(last.fill, (render::Vec4{1, 1, 1, 1}));
      EXPECT_EQ(last.rect[0], std::round(last.rect[0]));
    }
  }
}

// The times a fixture is drawn at: its NAME.at beside it ("0.4,0.6"), else 0 alone.
std::vector<double> fixture_times(const std::filesystem::path& fixture) {
  std::ifstream in(std::filesystem::path(fixture).replace_extension(".at"));
  std::vector<double> times;
  for (std::string item; std::getline(in, item, ',');) times.push_back(std::stod(item));
  return times.empty() ? std::vector<double>{0} : times;
}

// Every fixture with a committed picture draws it, as its last frame, within one 8-bit step.
// (The records themselves are compared byte for byte by the probe's CTest goldens.)
TEST(PaintListProbe, FixturesDrawTheirGoldenPictures) {
  const std::filesystem::path dir = std::string(vorn::source_dir()) + "/vorn/tools/paint-list-probe/";
  // Image paths in the fixtures are opened as given, from the fixtures folder.
  struct InFolder {
    std::filesystem::path was = std::filesystem::current_path();
    ~InFolder() { std::filesystem::current_path(was); }
  } back;
  std::filesystem::current_path(dir / "fixtures");
  for (const auto& entry : std::filesystem::directory_iterator(dir / "fixtures")) {
    if (entry.path().extension() != ".json") continue;
    const std::string name = entry.path().stem().string();
    const std::filesystem::path picture = dir / "goldens" / (name + ".png");
    if (!std::filesystem::exists(picture)) continue;  // a picture that needs layer targets
    std::ifstream in(entry.path());
    std::stringstream text;
    text << in.rdbuf();
    auto doc = read(text.str());
    ASSERT_TRUE(doc) << name << ": " << doc.error();
    const auto width = uint32_t(std::lround(doc->width * doc->scale));
    const auto height = uint32_t(std::lround(doc->height * doc->scale));
    Output out = run(std::move(*doc), fixture_times(entry.path()));
    const auto pixels = draw(out);
    const auto golden = render::golden::read_png(picture.string());
    ASSERT_TRUE(golden) << name;
    ASSERT_EQ(golden->width, width) << name;
    ASSERT_EQ(golden->height, height) << name;
    ASSERT_EQ(golden->pixels.size(), pixels.size()) << name;
    int worst = 0;
    for (size_t i = 0; i < pixels.size(); ++i) worst = std::max(worst, std::abs(int(pixels[i]) - int(golden->pixels[i])));
    EXPECT_LE(worst, 1) << name;
  }
}

// The sRGB transfer curve, worked out here so the pixels below are checked against their own
// arithmetic, not against the renderer's.
double to_linear(double encoded) {
  return encoded <= 0.04045 ? encoded / 12.92 : std::pow((encoded + 0.055) / 1.055, 2.4);
}
double to_encoded(double linear) {
  return linear <= 0.0031308 ? linear * 12.92 : 1.055 * std::pow(linear, 1 / 2.4) - 0.055;
}

// A window of one flex row: the page's colour with `children` (JSON elements) in it.
Output run_page(bool srgb_blend, int width, int height, const std::string& children) {
  auto doc = read(fmt::format(R"({{"width":{0},"height":{1},"scale":1,"srgb_blend":{2},
    "root":{{"key":"page","style":{{"display":"flex","width":"{0}px","height":"{1}px"}},
      "paint":{{"fill":"#1f2937"}},"children":[{3}]}}}})",
                              width, height, srgb_blend ? "true" : "false", children));
  if (!doc) ADD_FAILURE() << doc.error();
  return run(std::move(*doc), {0});
}

// Half-strength red over a slate page. Blending in sRGB space mixes the encoded values, as the
// window draws in that mode; blending in linear light mixes the light. Either way the page around
// keeps exactly its own colour: in sRGB-blend mode the target does not encode it a second time.
TEST(PaintListProbe, ATranslucentFillOverAColouredPageInBothBlendModes) {
  const std::array<int, 3> page{0x1f, 0x29, 0x37}, red{0xff, 0, 0};
  const double a = 128 / 255.0;
  for (const bool srgb_blend : {false, true}) {
    SCOPED_TRACE(srgb_blend ? "sRGB blend" : "linear blend");
    Output out = run_page(srgb_blend, 40, 20,
                          R"({"key":"veil","style":{"width":"20px","height":"20px"},"paint":{"fill":"#ff000080"}})");
    const auto pixels = draw(out);
    const uint8_t* outside = &pixels[(10 * 40 + 30) * 4];
    const uint8_t* veiled = &pixels[(10 * 40 + 10) * 4];
    for (int c = 0; c < 3; ++c) {
      EXPECT_EQ(int(outside[c]), page[c]) << "channel " << c;
      const double top = red[c] / 255.0, under = page[c] / 255.0;
      const double mixed = srgb_blend ? top * a + under * (1 - a)
                                      : to_encoded(to_linear(top) * a + to_linear(under) * (1 - a));
      EXPECT_NEAR(int(veiled[c]), mixed * 255, 1.0) << "channel " << c;
    }
    EXPECT_EQ(int(veiled[3]), 255);
  }
}

// A Chinese line in the probe's window draws its characters from the installed fonts behind
// Geist, as the application's windows do. Each glyph is a character of its own (two different
// characters never draw the same picture), and the long vertical stroke of 中 runs through the
// middle of its glyph, where a missing-glyph box is hollow.
TEST(PaintListProbe, AChineseLineDrawsItsCharacters) {
  Output out = run_page(false, 80, 40, R"({"key":"line","text":"中文","paint":{"text_color":"#ffffff","font_size":24}})");
  std::vector<render::Instance> glyphs;
  for (const render::Instance& r : out.runtime->output.instances)
    if (r.params[1] == render::kind::GLYPH) glyphs.push_back(r);
  ASSERT_EQ(glyphs.size(), 2u);
  EXPECT_NE(glyphs[0].uv, glyphs[1].uv) << "two characters, two pictures";
  const auto pixels = draw(out);
  const auto& g = glyphs[0].rect;
  const int x = int(g[0] + g[2] / 2);
  // White ink on the slate page: a pixel is inked when its red is well above the page's.
  const auto inked = [&](int px, int py) { return int(pixels[(size_t(py) * 80 + size_t(px)) * 4]) > 0x1f + 60; };
  int stroke = 0, rows = 0;
  for (int y = int(g[1] + g[3] * 0.3f); y < int(g[1] + g[3] * 0.7f); ++y, ++rows)
    stroke += inked(x - 1, y) || inked(x, y) || inked(x + 1, y) ? 1 : 0;
  ASSERT_GT(rows, 4);
  EXPECT_EQ(stroke, rows) << "the middle stroke of 中";
}

// A half-transparent card is composited as one layer: where its red chip covers its blue fill
// only the chip shows through, half over the white page (green and blue stay equal), instead of
// the chip blended over the already faded card.
TEST(PaintListProbe, ATranslucentCardIsDrawnThroughItsLayer) {
  const std::string dir = std::string(vorn::source_dir()) + "/vorn/tools/paint-list-probe/";
  std::ifstream in(dir + "fixtures/layered-card.json");
  std::stringstream text;
  text << in.rdbuf();
  auto doc = read(text.str());
  ASSERT_TRUE(doc) << doc.error();
  Output out = run(std::move(*doc), {0});
  const auto pixels = draw(out);
  const auto at = [&](size_t x, size_t y) { return &pixels[(y * 340 + x) * 4]; };
  const uint8_t* chip = at(120, 100);  // the chip's middle
  EXPECT_GT(int(chip[0]), 200);
  EXPECT_NEAR(int(chip[1]), int(chip[2]), 1);
  EXPECT_LT(int(chip[1]), 230) << "the chip shows at half strength, not a quarter";
  const uint8_t* card = at(60, 100);  // the card's fill left of the chip
  EXPECT_GT(int(card[2]) - int(card[1]), 40);
}

}  // namespace
}  // namespace vorn::tools::paint_list_probe
